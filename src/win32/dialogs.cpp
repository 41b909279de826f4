/*
 * Runs modal dialogs from registered templates and plays the user's part with text commands.
 * DialogBoxParam builds the window and its controls, sends WM_INITDIALOG and then loops: queued
 * messages go through IsDialogMessage, and when the queue is empty RespostaUsuari asks the UI
 * backend for one command and carries it out as window messages. DefDlgProc offers messages to the
 * program's procedure before applying the defaults. EndDialog only sets flags in the per-window
 * state, which the loop tests on its next turn. When recording is on, commands and snapshots of
 * the controls go into a list guarded by a mutex.
 */
#include "win32/dialogs.h"

#include "win32/codepages.h"
#include "win32/notices.h"
#include "win32/paths.h"
#include "win32/ui.h"
#include "win32/ui_backend.h"
#include "win32/gcc_diagnostics.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
std::recursive_mutex g_mutex;
std::vector<const KX_PLANTILLA_DIALEG *> g_plantilles;
std::atomic<std::string (*)(const char *)> g_traduccio{nullptr};
std::vector<KX_DIALEG_GRAVAT> g_gravats;

// Base units of the dialogs' font: a dialog unit is a quarter of the average character width
// and an eighth of its height.
const int kUnitatX = 6, kUnitatY = 13;

// State of one dialog window, created at WM_NCCREATE and deleted at WM_NCDESTROY. The pointer dies
// with the window, and D() then gives null, which is how the modal loop notices that a dialog was
// destroyed without EndDialog.
struct Dialeg
{
    bool acabat = false;
    INT_PTR resultat = 0;
    std::string plantilla;
    int defid = IDOK;
    bool anomenat = false; // its "dialog NAME" line has been taken
    bool vist = false;
    std::string darrera_accio;
    std::vector<KX_CONTROL_GRAVAT> estat_darrer;
    int repeticions = 0;
    // Index into g_gravats, or -1 when nothing is recorded. An index stays valid when a nested
    // dialog adds its own record and the vector moves its elements; a stored pointer would not.
    int gravat = -1;
    // Why the user's last command could not be carried out (a disabled button), until one is.
    std::string refusada;
};

bool EsDialeg(HWND h)
{
    char classe[16];
    return GetClassName(h, classe, sizeof classe) && strcmp(classe, "#32770") == 0;
}

Dialeg *D(HWND h)
{
    // The class is checked first so that the private data of some other kind of window is not cast
    // to Dialeg.
    return EsDialeg(h) ? static_cast<Dialeg *>(KxDadesPrivadesFinestra(h)) : nullptr;
}

const KX_PLANTILLA_DIALEG *CercaPlantilla(LPCSTR nom)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // Searched from the newest registration back, so a template registered later replaces an
    // earlier one with the same name or number.
    for (auto it = g_plantilles.rbegin(); it != g_plantilles.rend(); ++it)
    {
        const KX_PLANTILLA_DIALEG *p = *it;
        if (IS_INTRESOURCE(nom))
        {
            // A numeric name is a small integer passed in the pointer, so it must be recognised
            // before anything reads it as a string. A template whose numero is 0 has no number and
            // cannot be found this way.
            if (p->numero && p->numero == static_cast<WORD>(reinterpret_cast<uintptr_t>(nom))) return p;
        }
        else if (nom && p->nom && KxIgualsSenseCas1252(p->nom, nom))
            return p;
    }
    return nullptr;
}

std::string NomPlantilla(const KX_PLANTILLA_DIALEG *p)
{
    if (p->nom) return p->nom;
    return "#" + std::to_string(p->numero);
}

std::string Tradueix(const char *text)
{
    if (!text) return std::string();
    std::string (*traduccio)(const char *) = g_traduccio.load();
    return traduccio ? traduccio(text) : std::string(text);
}

bool Iguals(const std::vector<KX_CONTROL_GRAVAT> &a, const std::vector<KX_CONTROL_GRAVAT> &b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].text != b[i].text || a[i].estil != b[i].estil ||
            a[i].marcat != b[i].marcat || a[i].habilitat != b[i].habilitat || a[i].visible != b[i].visible)
            return false;
    return true;
}

std::string Titol(HWND h)
{
    const std::string *t = KxTextFinestra(h);
    return t ? *t : std::string();
}

KX_DIALEG_GRAVAT *Gravat(Dialeg *d)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // Null when the dialog is not recorded, or when the list was emptied while the dialog was open
    // and the index now lies past its end.
    if (!d || d->gravat < 0 || static_cast<size_t>(d->gravat) >= g_gravats.size()) return nullptr;
    return &g_gravats[static_cast<size_t>(d->gravat)];
}

void Informa(HWND dlg, const std::string &que)
{
    Dialeg *d = D(dlg);
    KxAvisa("[%s] dialog %s: %s\n", Titol(dlg).c_str(), d ? d->plantilla.c_str() : "?", que.c_str());
}

// ---- carrying out the user's commands ----

bool Usable(HWND c)
{
    return c && IsWindowEnabled(c) && IsWindowVisible(c);
}

bool ClasseEs(HWND h, const char *nom)
{
    char classe[32];
    return GetClassName(h, classe, sizeof classe) && KxIgualsSenseCas1252(classe, nom);
}

// Reads an integer after any spaces and leaves `i` just past it. The number must end at a space or
// at the end of the text: "12 to" gives 12 with `i` at 2, while "12a" and a lone "-" fail.
bool LlegeixId(const std::string &s, size_t &i, int &id)
{
    while (i < s.size() && s[i] == ' ')
        ++i;
    size_t j = i;
    if (j < s.size() && s[j] == '-') ++j;
    while (j < s.size() && isdigit(static_cast<unsigned char>(s[j])))
        ++j;
    if (j == i || (j == i + 1 && s[i] == '-')) return false;
    id = atoi(s.substr(i, j - i).c_str());
    i = j;
    return i == s.size() || s[i] == ' ';
}

// Why the control cannot take the user's command: "" when it can.
std::string MotiuNoUsable(HWND c, int id)
{
    if (!c) return "it has no control " + std::to_string(id);
    char text[64] = "";
    GetWindowText(c, text, sizeof text);
    std::string nom;
    // Mnemonic marks are dropped, so a button "&Open" with id 5 is reported as "Open" (5). A
    // control without text is named by its id alone.
    for (const char *t = text; *t; ++t)
        if (*t != '&') nom += *t;
    nom = nom.empty() ? "control " + std::to_string(id) : "\"" + nom + "\" (" + std::to_string(id) + ")";
    if (!IsWindowEnabled(c)) return "its button " + nom + " is disabled";
    if (!IsWindowVisible(c)) return "its button " + nom + " is hidden";
    return "";
}

// Enter; false (with the reason) when the default button is disabled: it ignores Enter.
bool PremBotoDefecte(HWND dlg, std::string &motiu)
{
    LRESULT r = SendMessage(dlg, DM_GETDEFID, 0, 0);
    // The dialog may answer that it has no default button; Enter then stands for IDOK. If no
    // control has that id the command is still sent, with a null handle, so a dialog without an OK
    // button can react to Enter.
    int id = HIWORD(r) == DC_HASDEFID ? LOWORD(r) : IDOK;
    HWND c = GetDlgItem(dlg, id);
    if (c && !Usable(c))
    {
        motiu = MotiuNoUsable(c, id);
        return false;
    }
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(c));
    return true;
}

bool Cancella(HWND dlg, std::string &motiu)
{
    HWND c = GetDlgItem(dlg, IDCANCEL);
    // Only a disabled Cancel button stops the command. A hidden or absent one does not, because
    // Escape, WM_CLOSE and the "cancel" command must still reach the procedure as IDCANCEL.
    if (c && !IsWindowEnabled(c))
    {
        motiu = MotiuNoUsable(c, IDCANCEL);
        return false;
    }
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(c));
    return true;
}

void PremBotoDefecte(HWND dlg)
{
    std::string motiu;
    PremBotoDefecte(dlg, motiu);
}

void Cancella(HWND dlg)
{
    std::string motiu;
    Cancella(dlg, motiu);
}

// Carries out one command as the user would; false when the dialog does not allow it, with the
// reason in `motiu` when it is a control that cannot be used.
bool Executa(HWND dlg, const std::string &ordre, bool convertir_utf8, std::string &motiu)
{
    std::string o = ordre;
    size_t esp = o.find(' ');
    std::string paraula = o.substr(0, esp);
    size_t i = esp == std::string::npos ? o.size() : esp;
    if (paraula == "ok" || paraula == "default") return PremBotoDefecte(dlg, motiu);
    if (paraula == "cancel") return Cancella(dlg, motiu);
    if (paraula == "close")
    {
        SendMessage(dlg, WM_CLOSE, 0, 0);
        return true;
    }
    int id;
    // From here on each command names a control by its id, and that control must exist, be enabled
    // and be visible. After the call `i` stands just past the id, where the rest of the command is
    // parsed.
    if (!LlegeixId(o, i, id)) return false;
    HWND c = GetDlgItem(dlg, id);
    if (!Usable(c))
    {
        // Only a click gets a reason, since MotiuNoUsable words it as being about a button.
        if (paraula == "click") motiu = MotiuNoUsable(c, id);
        return false;
    }
    if (paraula == "click")
    {
        if (i != o.size() || !ClasseEs(c, "BUTTON")) return false;
        SendMessage(c, BM_CLICK, 0, 0);
        return true;
    }
    if (paraula == "set")
    {
        // The text may be empty, with or without the last space. In "set 101 to" `i` is 7 and the
        // length is 10, so i + 4 lies past the end and the text is taken as empty.
        if (o.compare(i, 4, " to ") != 0 && o.substr(i) != " to") return false;
        std::string text = i + 4 <= o.size() ? o.substr(i + 4) : std::string();
        if (convertir_utf8 && KxEsUtf8NoAscii(text)) text = KxUtf8AAnsi(text);
        SetFocus(c);
        if (ClasseEs(c, "EDIT"))
        {
            // EM_REPLACESEL would change a read-only edit as well, which a user at the keyboard
            // cannot do.
            if (GetWindowLongPtr(c, GWL_STYLE) & ES_READONLY) return false;
            // Typing replaces the selected text and notifies the change.
            SendMessage(c, EM_SETSEL, 0, -1);
            SendMessage(c, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
        }
        else
            SetWindowText(c, text.c_str());
        return true;
    }
    if (paraula == "select" || paraula == "dblclick")
    {
        int n;
        if (!LlegeixId(o, i, n) || i != o.size() || n < 0) return false;
        if (paraula == "dblclick" && !ClasseEs(c, "LISTBOX")) return false;
        SetFocus(c);
        if (ClasseEs(c, "LISTBOX"))
        {
            if (n >= SendMessage(c, LB_GETCOUNT, 0, 0)) return false;
            // LB_SETCURSEL works only on single-selection lists; the others take LB_SETSEL, which
            // adds the item to what is already selected.
            if (GetWindowLongPtr(c, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))
                SendMessage(c, LB_SETSEL, TRUE, n);
            else
                SendMessage(c, LB_SETCURSEL, static_cast<WPARAM>(n), 0);
            if (GetWindowLongPtr(c, GWL_STYLE) & LBS_NOTIFY)
            {
                // A list box does not notify its parent of a selection made by message, so the
                // notification a real click would cause is sent by hand, provided the list has
                // LBS_NOTIFY.
                SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(c));
                // A double click selects the item and then tells so.
                if (paraula == "dblclick")
                    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, LBN_DBLCLK), reinterpret_cast<LPARAM>(c));
            }
            return true;
        }
        if (ClasseEs(c, WC_LISTVIEW))
        {
            if (n >= SendMessage(c, LVM_GETITEMCOUNT, 0, 0)) return false;
            LVITEM it{};
            // The mask limits the change to these two state bits; the item's other state is left
            // as it was.
            it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            it.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessage(c, LVM_SETITEMSTATE, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(&it));
            return true;
        }
        return false;
    }
    return false;
}

// Tells dialog commands from other input lines. It must be kept in step with Executa: a word
// missing here is never taken by KxOrdreDeLinies, even if Executa knows it.
bool EsOrdre(const std::string &paraula)
{
    return paraula == "set" || paraula == "click" || paraula == "select" || paraula == "dblclick" ||
           paraula == "ok" || paraula == "default" || paraula == "cancel" || paraula == "close";
}

std::string PrimeraParaula(const std::string &l)
{
    return l.substr(0, l.find(' '));
}

bool EsEditContrasenya(HWND c)
{
    return c && ClasseEs(c, "EDIT") && (GetWindowLongPtr(c, GWL_STYLE) & ES_PASSWORD);
}

// A command as it may be recorded or shown: what is typed into a password edit never is, nor
// what is meant for a control the dialog lacks (a mistyped id of the password's).
std::string OrdreVisible(HWND dlg, const std::string &ordre)
{
    if (ordre.compare(0, 4, "set ") != 0) return ordre;
    size_t i = 4;
    int id = 0;
    if (!LlegeixId(ordre, i, id)) return ordre;
    HWND c = GetDlgItem(dlg, id);
    if (c && !EsEditContrasenya(c)) return ordre;
    // `i` stands just past the id, so "set 12 to abc" becomes "set 12 to ***".
    return ordre.substr(0, i) + " to ***";
}

// The modal loop has nothing to do: the user answers.
void RespostaUsuari(HWND dlg)
{
    Dialeg *d = D(dlg);
    if (!d) return;
    const KX_OPERACIONS_UI &ui = KxOperacionsUI();
    if (!d->vist)
    {
        // This first idle moment comes after WM_INITDIALOG and after the queue has been emptied,
        // so the recorded initial state includes whatever the procedure set up while starting.
        d->vist = true;
        if (KX_DIALEG_GRAVAT *g = Gravat(d))
        {
            g->inicial = KxEstatDialeg(dlg);
            // The caption as the user first saw it: the procedure may have set its own.
            g->titol = Titol(dlg);
        }
    }
    std::string ordre;
    KX_PREGUNTA_DIALEG pregunta{dlg, d->plantilla, d->anomenat};
    if (!ui.ordre_dialeg(pregunta, ordre))
    {
        // The answer given was refused: that, not a missing answer, is why the dialog ends.
        Informa(dlg, (d->refusada.empty() ? ui.sense_resposta() : d->refusada) + "; cancelled");
        if (KX_DIALEG_GRAVAT *g = Gravat(d)) g->sense_resposta = true;
        // With no answer to be had the dialog is cancelled through the normal path, so its
        // procedure still receives IDCANCEL and can clean up.
        ordre = "cancel";
    }
    std::string motiu;
    // Worked out before the command runs, while the target control is sure to be there to tell
    // whether the text is a password.
    const std::string visible = OrdreVisible(dlg, ordre);
    bool fet = Executa(dlg, ordre, ui.ordres_utf8, motiu);
    if (KX_DIALEG_GRAVAT *g = Gravat(d)) g->accions.push_back(fet ? visible : "refused: " + visible);
    if (!fet) Informa(dlg, "cannot do \"" + visible + "\"" + (motiu.empty() ? "" : ": " + motiu));
    if ((d = D(dlg)) != nullptr)
        d->refusada = fet || motiu.empty() ? "" : "the answer \"" + visible + "\" was refused: " + motiu;
    if (!(d = D(dlg)) || d->acabat) return;
    // The same answer again with nothing changed: the dialog would wait for ever.
    std::vector<KX_CONTROL_GRAVAT> estat = KxEstatDialeg(dlg);
    // The command is compared as given, not in its masked form, because two different passwords
    // look the same once masked.
    if (ordre == d->darrera_accio && Iguals(estat, d->estat_darrer))
        ++d->repeticions;
    else
        d->repeticions = 0;
    d->darrera_accio = ordre;
    d->estat_darrer = estat;
    // repeticions counts the repeats after the first answer, hence the + 1. With a limit of 3, the
    // third equal answer finds repeticions at 2 and ends the dialog.
    if (d->repeticions + 1 >= KX_MAXIM_RESPOSTES_IGUALS)
    {
        Informa(dlg, "answered \"" + ordre + "\" " + std::to_string(KX_MAXIM_RESPOSTES_IGUALS) +
                         " times with nothing changing; ended as cancelled");
        if (KX_DIALEG_GRAVAT *g = Gravat(d)) g->aturat = true;
        EndDialog(dlg, IDCANCEL);
    }
}

// For these messages the value returned by the dialog procedure is itself the result, such as the
// brush for a colour message. For others a nonzero return only means "handled", and the result is
// read from DWLP_MSGRESULT.
bool RetornaDirecte(UINT m)
{
    return m == WM_INITDIALOG || m == WM_CTLCOLOREDIT || m == WM_CTLCOLORLISTBOX || m == WM_CTLCOLORBTN ||
           m == WM_CTLCOLORDLG || m == WM_CTLCOLORSTATIC;
}

// Moves the default mark from the old button to the new one. The type bits are compared under
// BS_TYPEMASK so that only push buttons are restyled: a check box or radio button keeps its type.
// defid changes even when no control has the new id.
void CanviaDefecte(HWND dlg, int nou)
{
    Dialeg *d = D(dlg);
    if (!d) return;
    HWND vell = GetDlgItem(dlg, d->defid);
    if (vell && ClasseEs(vell, "BUTTON") &&
        (static_cast<UINT>(GetWindowLongPtr(vell, GWL_STYLE)) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
        SendMessage(vell, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    HWND nou_boto = GetDlgItem(dlg, nou);
    if (nou_boto && ClasseEs(nou_boto, "BUTTON") &&
        (static_cast<UINT>(GetWindowLongPtr(nou_boto, GWL_STYLE)) & BS_TYPEMASK) == BS_PUSHBUTTON)
        SendMessage(nou_boto, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    d->defid = nou;
}

// Usable controls with WS_TABSTOP, in sibling order. That order is the tab order, so the order of
// the controls in the template matters.
std::vector<HWND> ControlsTab(HWND dlg)
{
    std::vector<HWND> v;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if ((GetWindowLongPtr(c, GWL_STYLE) & WS_TABSTOP) && Usable(c)) v.push_back(c);
    return v;
}
} // namespace

// Takes the next command for this dialog from a stream of lines. `mira` shows the next line
// without consuming it and `avanca` consumes it, so a line that is not for this dialog stays for
// whoever it is meant for. Given "dialog OPTIONS" and "click 1", the first line is consumed and
// sets anomenat, and the second is returned in `ordre`.
bool KxOrdreDeLinies(KX_PREGUNTA_DIALEG &pregunta, bool (*mira)(std::string &), void (*avanca)(),
                     std::string &ordre)
{
    std::string l;
    while (mira(l))
    {
        std::string p = PrimeraParaula(l);
        if (p == "dialog")
        {
            std::string nom = l.size() > 7 ? l.substr(7) : std::string();
            while (!nom.empty() && nom.front() == ' ')
                nom.erase(0, 1);
            if (!KxIgualsSenseCas1252(nom, pregunta.plantilla)) return false; // meant for another dialog
            avanca();
            pregunta.anomenat = true;
            continue;
        }
        // A command is accepted only after a "dialog NAME" line has matched, so commands cannot
        // slip into a dialog that opened unexpectedly.
        if (!EsOrdre(p) || !pregunta.anomenat) return false;
        avanca();
        ordre = l;
        return true;
    }
    return false;
}

void KxInformaDialeg(HWND dialeg, const std::string &que)
{
    Informa(dialeg, que);
}

void KxRegistraPlantillaDialeg(const KX_PLANTILLA_DIALEG *plantilla)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (plantilla) g_plantilles.push_back(plantilla);
}

void KxPosaTraduccioTextsDialeg(std::string (*traduccio)(const char *text))
{
    // No lock: this may run while the program's static objects are built.
    g_traduccio.store(traduccio);
}

LRESULT DefDlgProc(HWND dlg, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_NCCREATE)
    {
        // The state must exist before any later message, since D() and everything built on it look
        // it up. The program's procedure sees neither this message nor WM_NCDESTROY.
        KxPosaDadesPrivadesFinestra(dlg, new Dialeg);
        return DefWindowProc(dlg, m, w, l);
    }
    if (m == WM_NCDESTROY)
    {
        delete static_cast<Dialeg *>(KxDadesPrivadesFinestra(dlg));
        KxPosaDadesPrivadesFinestra(dlg, nullptr);
        return 0;
    }
    DLGPROC proc = reinterpret_cast<DLGPROC>(GetWindowLongPtr(dlg, DWLP_DLGPROC));
    if (proc)
    {
        // Cleared first so that a procedure which returns TRUE without setting a result yields 0
        // rather than the value left by an earlier message.
        SetWindowLongPtr(dlg, DWLP_MSGRESULT, 0);
        INT_PTR r = proc(dlg, m, w, l);
        // The procedure may have destroyed the window, so its DWLP_MSGRESULT is read only while
        // the handle is still valid.
        if (r) return RetornaDirecte(m) ? r : (IsWindow(dlg) ? GetWindowLongPtr(dlg, DWLP_MSGRESULT) : 0);
        if (!IsWindow(dlg)) return 0;
    }
    switch (m)
    {
    case WM_INITDIALOG:
        return 0;
    case WM_CLOSE:
        // Closing becomes an IDCANCEL command and destroys nothing here: the dialog stays open
        // unless its procedure calls EndDialog.
        Cancella(dlg);
        return 0;
    case DM_GETDEFID:
    {
        Dialeg *d = D(dlg);
        return d && d->defid ? MAKELONG(d->defid, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID:
        CanviaDefecte(dlg, static_cast<int>(w));
        return TRUE;
    case WM_NEXTDLGCTL:
    {
        // A nonzero low word means that `w` is the control to focus; otherwise `w` is a direction,
        // zero for the next control and nonzero for the previous one.
        if (LOWORD(l))
        {
            SetFocus(reinterpret_cast<HWND>(w));
            return 0;
        }
        std::vector<HWND> v = ControlsTab(dlg);
        if (v.empty()) return 0;
        auto it = std::find(v.begin(), v.end(), GetFocus());
        size_t i = it == v.end() ? 0 : static_cast<size_t>(it - v.begin());
        // Wraps at both ends. With three controls and the focus on the first, previous gives (0 +
        // 3 - 1) % 3 = 2 and next gives 1. When the focus is on none of them, next goes to the
        // first and previous to the last.
        i = w ? (i + v.size() - 1) % v.size() : (it == v.end() ? 0 : (i + 1) % v.size());
        SetFocus(v[i]);
        return 0;
    }
    case WM_GETDLGCODE:
        return 0;
    default:
        return DefWindowProc(dlg, m, w, l);
    }
}

// Returns the value given to EndDialog, -1 when the template, procedure or a window is missing, or
// 0 when the dialog was destroyed or WM_QUIT arrived before it ended.
INT_PTR DialogBoxParam(HINSTANCE instance, LPCSTR template_name, HWND owner, DLGPROC proc, LPARAM param)
{
    const KX_PLANTILLA_DIALEG *p = CercaPlantilla(template_name);
    if (!p || !proc)
    {
        SetLastError(p ? ERROR_INVALID_PARAMETER : ERROR_RESOURCE_NAME_NOT_FOUND);
        return -1;
    }
    if (owner && !IsWindow(owner)) owner = nullptr;
    // A dialog's owner is the top-level window of the given one.
    while (owner && (GetWindowLongPtr(owner, GWL_STYLE) & WS_CHILD))
        owner = GetParent(owner);

    // WS_VISIBLE is held back so that the window appears only after WM_INITDIALOG has filled it
    // in.
    DWORD estil = (p->estil & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
    // The template gives the client area in dialog units. A size of 200 by 80 becomes 200 * 6 / 4
    // = 300 by 80 * 13 / 8 = 130 pixels, and AdjustWindowRectEx then adds the frame.
    RECT r{0, 0, p->cx, p->cy};
    MapDialogRect(nullptr, &r);
    AdjustWindowRectEx(&r, estil, FALSE, 0);
    int w = r.right - r.left, h = r.bottom - r.top;
    // The template position is relative to the owner's client area, or to the screen when there is
    // no owner. DS_CENTER ignores it and centres on the screen.
    POINT pos{p->x * kUnitatX / 4, p->y * kUnitatY / 8};
    if (p->estil & DS_CENTER)
        pos = {(GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2};
    else if (owner)
        ClientToScreen(owner, &pos);
    std::string titol = Tradueix(p->titol);
    HWND dlg = CreateWindowEx(0, "#32770", titol.c_str(), estil, pos.x, pos.y, w, h, owner, nullptr, instance,
                              nullptr);
    if (!dlg) return -1;
    Dialeg *d = D(dlg);
    KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
    d->plantilla = NomPlantilla(p);
    KX_FI_SENSE_AVIS_RESTRICT
    if (KxOperacionsUI().grava)
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        KX_DIALEG_GRAVAT g;
        g.plantilla = d->plantilla;
        g.titol = titol;
        g_gravats.push_back(g);
        d->gravat = static_cast<int>(g_gravats.size() - 1);
    }
    bool te_defecte = false;
    for (size_t i = 0; i < p->nombre_controls; ++i)
    {
        const KX_CONTROL_DIALEG &c = p->controls[i];
        // Edges are scaled rather than sizes, so neighbours still meet after rounding: x 5 and
        // width 5 give edges 7 and 15, and a control starting at 10 begins at 15 too.
        RECT rc{c.x, c.y, c.x + c.cx, c.y + c.cy};
        MapDialogRect(dlg, &rc);
        std::string text = Tradueix(c.text);
        HWND hc = CreateWindowEx(0, c.classe, text.c_str(), c.estil | WS_CHILD, rc.left, rc.top,
                                 rc.right - rc.left, rc.bottom - rc.top, dlg,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(c.id)), instance, nullptr);
        // The owner has not been disabled yet, so destroying the half-built dialog is all the
        // undoing needed.
        if (!hc)
        {
            DestroyWindow(dlg);
            return -1;
        }
        // The first default push button in the template sets the default id; without one it stays
        // IDOK.
        if (!te_defecte && ClasseEs(hc, "BUTTON") && (c.estil & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
        {
            d->defid = c.id;
            te_defecte = true;
        }
    }
    // Set only now, so the procedure receives nothing before WM_INITDIALOG and finds all its
    // controls in place by then.
    SetWindowLongPtr(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    std::vector<HWND> tab = ControlsTab(dlg);
    HWND primer = tab.empty() ? nullptr : tab.front();
    // The owner is enabled again at the end only if it was enabled here; one already disabled, for
    // instance by another modal dialog, stays so.
    bool owner_actiu = owner && IsWindowEnabled(owner);
    if (owner_actiu) EnableWindow(owner, FALSE);
    // TRUE from WM_INITDIALOG asks for the default focus; FALSE means that the procedure has
    // placed the focus itself. The control is checked again because the procedure may have
    // destroyed it.
    if (SendMessage(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(primer), param) && primer &&
        IsWindow(primer))
        SetFocus(primer);
    bool quit = false;
    int codi_quit = 0;
    // A dialog ended during WM_INITDIALOG is never shown, and the loop below does not run.
    if ((d = D(dlg)) && !d->acabat) ShowWindow(dlg, SW_SHOWNORMAL);
    while ((d = D(dlg)) && !d->acabat)
    {
        MSG msg;
        // The null window takes messages for all windows of the thread, so the rest of the program
        // keeps painting and timing while the dialog is open. The user is asked only once the
        // queue is empty, when the effects of the previous command have been processed.
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            if (msg.message == WM_QUIT)
            {
                // The quit request ends the modal loop and goes on to the program's own loop.
                quit = true;
                codi_quit = static_cast<int>(msg.wParam);
                break;
            }
            if (!IsDialogMessage(dlg, &msg))
            {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            continue;
        }
        RespostaUsuari(dlg);
    }
    INT_PTR resultat = 0;
    if ((d = D(dlg)))
    {
        resultat = d->acabat ? d->resultat : 0;
        if (KX_DIALEG_GRAVAT *g = Gravat(d))
        {
            // The final state is read here because the controls disappear with DestroyWindow
            // below.
            g->final = KxEstatDialeg(dlg);
            g->resultat = resultat;
        }
        // The owner is enabled before the dialog is hidden; with the owner still disabled,
        // activation would pass to some other window.
        if (owner_actiu) EnableWindow(owner, TRUE);
        ShowWindow(dlg, SW_HIDE);
        DestroyWindow(dlg);
    }
    else if (owner_actiu)
        EnableWindow(owner, TRUE);
    if (owner && IsWindow(owner)) SetActiveWindow(owner);
    if (quit) PostQuitMessage(codi_quit);
    return resultat;
}

// Only marks the dialog as finished; DialogBoxParam destroys it later. The procedure can therefore
// still read its controls after this call, and a second call replaces the result.
BOOL EndDialog(HWND dialog, INT_PTR result)
{
    Dialeg *d = D(dialog);
    if (!d)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    d->acabat = true;
    d->resultat = result;
    return TRUE;
}

// FALSE leaves the message for the caller to dispatch. TRUE means it was consumed as a dialog key
// or already dispatched here, so the caller must not dispatch it again.
BOOL IsDialogMessage(HWND dialog, LPMSG msg)
{
    if (!msg || !D(dialog) || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))) return FALSE;
    if (msg->message == WM_KEYDOWN)
    {
        HWND focus = GetFocus();
        LRESULT codi =
            focus ? SendMessage(focus, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)) : 0;
        switch (msg->wParam)
        {
        case VK_RETURN:
            // Enter presses the focused push button when that is not the default one; from any
            // other control it goes to the default button.
            if (focus && (codi & DLGC_UNDEFPUSHBUTTON))
                SendMessage(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED),
                            reinterpret_cast<LPARAM>(focus));
            else
                PremBotoDefecte(dialog);
            return TRUE;
        case VK_ESCAPE:
            Cancella(dialog);
            return TRUE;
        case VK_TAB:
            // A control that claims Tab for itself gets the key through the normal dispatch below.
            if (!(codi & (DLGC_WANTTAB | DLGC_WANTALLKEYS)))
            {
                SendMessage(dialog, WM_NEXTDLGCTL, 0, 0);
                return TRUE;
            }
            break;
        case VK_SPACE:
            if (focus && (codi & DLGC_BUTTON))
            {
                SendMessage(focus, BM_CLICK, 0, 0);
                return TRUE;
            }
            break;
        default:
            break;
        }
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
    return TRUE;
}

// Looks at direct children only, and when an id is repeated the first in sibling order wins.
HWND GetDlgItem(HWND dialog, int id)
{
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (GetDlgCtrlID(c) == id) return c;
    SetLastError(IsWindow(dialog) ? ERROR_CONTROL_ID_NOT_FOUND : ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text)
{
    HWND c = GetDlgItem(dialog, id);
    return c ? SetWindowText(c, text) : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size)
{
    HWND c = GetDlgItem(dialog, id);
    if (!c)
    {
        // The caller gets an empty string rather than stale buffer contents when the control is
        // missing.
        if (buffer && size > 0) buffer[0] = '\0';
        return 0;
    }
    return static_cast<UINT>(GetWindowText(c, buffer, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed)
{
    // The longest value, "-2147483648", needs 12 bytes with its terminator.
    char buf[16];
    if (is_signed)
        snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
    else
        snprintf(buf, sizeof buf, "%u", value);
    return SetDlgItemText(dialog, id, buf);
}

// The whole text must be a number, apart from blanks around it: " 12 " gives 12 and "12a" fails.
// Failure also returns 0, so `translated` is the only way to tell it from a real zero.
UINT GetDlgItemInt(HWND dialog, int id, BOOL *translated, BOOL is_signed)
{
    if (translated) *translated = FALSE;
    HWND c = GetDlgItem(dialog, id);
    if (!c) return 0;
    int n = GetWindowTextLength(c);
    std::string text(static_cast<size_t>(n) + 1, '\0');
    GetWindowText(c, text.data(), n + 1);
    text.resize(static_cast<size_t>(n));
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return 0;
    size_t fi = text.find_last_not_of(" \t");
    std::string s = text.substr(i, fi - i + 1);
    bool negatiu = false;
    size_t k = 0;
    // A sign is accepted only for signed reads; in an unsigned one the '-' reaches the digit test
    // and fails.
    if (is_signed && (s[0] == '-' || s[0] == '+'))
    {
        negatiu = s[0] == '-';
        k = 1;
    }
    if (k >= s.size()) return 0;
    unsigned long long v = 0;
    for (; k < s.size(); ++k)
    {
        if (!isdigit(static_cast<unsigned char>(s[k]))) return 0;
        v = v * 10 + static_cast<unsigned>(s[k] - '0');
        // Tested after each digit, so `v` is below 2^32 before the next multiplication and cannot
        // overflow 64 bits however long the text is.
        if (v > 0xFFFFFFFFull) return 0;
    }
    // The negative range is one larger: "-2147483648" is accepted and "2147483648" is not.
    if (is_signed && v > (negatiu ? 0x80000000ull : 0x7FFFFFFFull)) return 0;
    if (translated) *translated = TRUE;
    return negatiu ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    HWND c = GetDlgItem(dialog, id);
    if (!c) return FALSE;
    SendMessage(c, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    HWND c = GetDlgItem(dialog, id);
    return c ? static_cast<UINT>(SendMessage(c, BM_GETCHECK, 0, 0)) : 0;
}

// Checks one button of the range and clears the others. Ids without a control are skipped, and a
// `check` outside the range leaves every button clear.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check)
{
    if (!IsWindow(dialog)) return FALSE;
    for (int id = first; id <= last; ++id)
        if (HWND c = GetDlgItem(dialog, id))
            SendMessage(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam)
{
    HWND c = GetDlgItem(dialog, id);
    return c ? SendMessage(c, message, wparam, lparam) : 0;
}

// The window is ignored because all dialogs share the same base units. The divisions drop
// fractions.
BOOL MapDialogRect(HWND, LPRECT rect)
{
    if (!rect) return FALSE;
    rect->left = rect->left * kUnitatX / 4;
    rect->right = rect->right * kUnitatX / 4;
    rect->top = rect->top * kUnitatY / 8;
    rect->bottom = rect->bottom * kUnitatY / 8;
    return TRUE;
}

LONG GetDialogBaseUnits()
{
    return MAKELONG(kUnitatX, kUnitatY);
}

std::vector<KX_DIALEG_GRAVAT> KxGravadoraDialegs()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return g_gravats;
}

void KxGravadoraBuidaDialegs()
{
    {
        // The inner block releases the mutex before the call below, so no foreign code runs while
        // it is held.
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        g_gravats.clear();
    }
    KxBuidaOrdresDialegsGravadora();
}

// Lists the direct children in sibling order. The snapshot serves both the recording and the test
// for answers that change nothing.
std::vector<KX_CONTROL_GRAVAT> KxEstatDialeg(HWND dialog)
{
    std::vector<KX_CONTROL_GRAVAT> v;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    {
        KX_CONTROL_GRAVAT g;
        g.id = GetDlgCtrlID(c);
        char classe[64];
        GetClassName(c, classe, sizeof classe);
        g.classe = classe;
        const std::string *t = KxTextFinestra(c);
        g.text = t ? *t : std::string();
        g.estil = static_cast<DWORD>(GetWindowLongPtr(c, GWL_STYLE));
        // A password is listed as typed or not, never as its text.
        if (g.classe == "EDIT" && (g.estil & ES_PASSWORD) && !g.text.empty()) g.text = "***";
        g.marcat = g.classe == "BUTTON" ? static_cast<UINT>(SendMessage(c, BM_GETCHECK, 0, 0)) : 0;
        g.habilitat = IsWindowEnabled(c);
        // Taken from the control's own style bit, since IsWindowVisible also depends on whether
        // its parents are shown.
        g.visible = (g.estil & WS_VISIBLE) != 0;
        v.push_back(g);
    }
    return v;
}

// Also forgets the templates, so DialogBoxParam fails with ERROR_RESOURCE_NAME_NOT_FOUND until
// they are registered again. The translation function is kept.
void KxReiniciaDialegs()
{
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        g_plantilles.clear();
        g_gravats.clear();
    }
    KxBuidaOrdresDialegsGravadora();
}

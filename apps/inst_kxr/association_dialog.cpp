/*
 * Runs the modal dialog that sets, for each row of a document type table, whether its extension is
 * linked, kept with its current program or left alone. MostraDialegEnllacExtensions registers the
 * template and passes the caller's table as the creation parameter; WM_INITDIALOG wraps it in a
 * small heap state that hangs from DWLP_USER until WM_DESTROY. Clicks reach Ordre, which writes
 * each radio choice straight into the table, and the visible page is redrawn from there, so the
 * controls hold no row state of their own. The check boxes are read only on OK. Cancel does not
 * roll the table back, so the caller must go by the result.
 */
#include "inst_kxr/association_dialog.h"

#include "inst_kxr/dialog_controls.h"
#include "general/associations.h"
#include "general/library_state.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "messages/general.h"
#include "messages/inst_kxr.h"
#include "win32/windows.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace
{
const int kFilesPagina = 5;
// Fixed, not derived from N_TIPUS_DOCUMENT: 9 pages of 5 rows reach table indexes 0 to 44, and a
// longer table needs a larger value here for its last rows to be shown.
const int kPagines = 9;

// Controls of a row slot k.
const int ID_ICONA = 141;
// Each per-row id is a base plus k, and the bases lie as close as five apart: 100 to 104 here,
// then 105 to 109 for ID_ANTERIOR. A sixth row slot would make ids collide unless the bases are
// moved too.
const int ID_EXTENSIO = 100;
const int ID_VERBS = 116;
const int ID_ANTERIOR = 105;
const int ID_BOTO_DRET = 121;
const int ID_OBRE_AMB = 126;
// The three ids of a slot must stay consecutive and in this order, as Ordre uses the offset as an
// index and CheckRadioButton takes them as a range. The last slot, k = 4, uses 452 to 454.
const int ID_ENLLACA = 412; // + 10k; keep 413, leave alone 414
const int ID_PAGINA = 170;
const int ID_EXPLICACIO = 200;
const int ID_ANTERIOR_PAGINA = 300;
const int ID_SEGUENT_PAGINA = 301;
const int ID_MOSTRA_TOTES = 171;
const int ID_MOSTRA_PROPIES = 172;
const int ID_SOBREESCRIU_USUARI = 173;
const int ID_TOTS_USUARIS = 180;
const int ID_NOMES_USUARI = 181;

// State of one open dialog: the table it works on and the page shown.
struct ESTAT_DIALEG_ENLLAC
{
    // Borrowed from the caller and edited in place; the dialog never frees it.
    TAULA_TIPUS_DOCUMENT *taula;
    // Counted from 1, so the first table index shown is (pagina - 1) * kFilesPagina.
    int pagina;
};

// Auto radio buttons clear the others of their group on a click, so the groups must be delimited
// by WS_GROUP in the control order.
const DWORD kRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;
const DWORD kText = WS_VISIBLE | SS_LEFT;

// The nine controls of a row slot k, from its top y: icon, description, then the three radios
// with the texts that follow them.
void AfegeixFilaEnllac(std::vector<KX_CONTROL_DIALEG> &v, int k, short y)
{
    const short y10 = static_cast<short>(y + 10), y20 = static_cast<short>(y + 20),
                y30 = static_cast<short>(y + 30);
    // WS_GROUP on the icon closes the radio group of the row before; the one on the first radio
    // opens this row's own. The order of these calls is therefore part of the behaviour, not only
    // the tab order.
    v.push_back({ID_ICONA + k, "STATIC", "", WS_VISIBLE | SS_ICON | WS_GROUP, 6, y, 20, 20});
    v.push_back({ID_EXTENSIO + k, "STATIC", "", kText, 30, y, 384, 9});
    v.push_back({ID_ENLLACA + 10 * k, "BUTTON", "", kRadio | WS_GROUP | WS_TABSTOP, 30, y10, 132, 10});
    v.push_back({ID_VERBS + k, "STATIC", "", kText, 164, static_cast<short>(y + 11), 250, 9});
    v.push_back({ID_ENLLACA + 10 * k + 1, "BUTTON", "", kRadio, 30, y20, 132, 10});
    v.push_back({ID_ANTERIOR + k, "STATIC", "", kText, 164, static_cast<short>(y + 21), 150, 9});
    v.push_back({ID_BOTO_DRET + k, "STATIC", "", kText, 316, static_cast<short>(y + 21), 98, 9});
    v.push_back({ID_OBRE_AMB + k, "STATIC", "", kText, 164, y30, 150, 9});
    v.push_back({ID_ENLLACA + 10 * k + 2, "BUTTON", "", kRadio, 30, y30, 132, 10});
}

// Rows start at y = 30, 74, 118, 162 and 206. The last one ends at 206 + 40 = 246, just above the
// paging buttons at 252, so another row or a larger step means moving everything below.
std::vector<KX_CONTROL_DIALEG> ControlsDialeg()
{
    std::vector<KX_CONTROL_DIALEG> v;
    for (int k = 0; k < kFilesPagina; ++k)
        AfegeixFilaEnllac(v, k, static_cast<short>(30 + 44 * k));
    // The explanation text carries WS_GROUP to end the radio group of the fifth row, and OK does
    // the same for the pair of user radios. OK starts disabled because PaginaSeguent enables it on
    // reaching the last page.
    const KX_CONTROL_DIALEG resta[] = {
        {ID_EXPLICACIO, "STATIC", "", kText | WS_GROUP, 6, 4, 408, 22},
        {ID_PAGINA, "STATIC", "", kText, 6, 254, 60, 9},
        {ID_ANTERIOR_PAGINA, "BUTTON", "<<", WS_VISIBLE | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON, 70, 252,
         40, 14},
        {ID_SEGUENT_PAGINA, "BUTTON", ">>", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 114, 252, 40, 14},
        {ID_MOSTRA_TOTES, "BUTTON", "", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 6, 272, 250, 10},
        {ID_MOSTRA_PROPIES, "BUTTON", "", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 6, 284, 250, 10},
        {ID_SOBREESCRIU_USUARI, "BUTTON", "", WS_VISIBLE | WS_TABSTOP | WS_DISABLED | BS_AUTOCHECKBOX, 6, 296,
         408, 10},
        {ID_TOTS_USUARIS, "BUTTON", "", kRadio | WS_GROUP | WS_TABSTOP, 262, 272, 152, 10},
        {ID_NOMES_USUARI, "BUTTON", "", kRadio, 262, 284, 152, 10},
        {IDOK, "BUTTON", "OK", WS_VISIBLE | WS_TABSTOP | WS_DISABLED | WS_GROUP | BS_PUSHBUTTON, 300, 312, 54,
         14},
        {IDCANCEL, "BUTTON", "Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 360, 312, 54, 14},
    };
    v.insert(v.end(), std::begin(resta), std::end(resta));
    return v;
}

// Must stay defined before kPlantilla, whose initializer takes data() and size() from it; within
// one source file such objects are initialized in order of definition.
const std::vector<KX_CONTROL_DIALEG> kControls = ControlsDialeg();

// The caption (message Gestio_extensions), filled when the template is registered.
char g_titol[256] = "";

// Holds pointers to g_titol and to the vector's storage, so neither may be reallocated, while text
// written later into g_titol is still seen through the template.
const KX_PLANTILLA_DIALEG kPlantilla = {NOM_DIALEG_ENLLAC_EXTENSIONS,
                                        0,
                                        g_titol,
                                        WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
                                        0,
                                        0,
                                        420,
                                        332,
                                        kControls.data(),
                                        kControls.size()};

// Null until WM_INITDIALOG has stored the state and again after WM_DESTROY, so a caller that can
// run outside that span has to check it.
ESTAT_DIALEG_ENLLAC *Estat(HWND dialeg)
{
    return reinterpret_cast<ESTAT_DIALEG_ENLLAC *>(GetWindowLongPtr(dialeg, DWLP_USER));
}

bool NomesUsuari(const TAULA_TIPUS_DOCUMENT *taula)
{
    return (taula->opcions & OPCIO_TAULA_NOMES_USUARI) != 0;
}

// True when some row is flagged as having a choice made by the user; that decides whether the
// overwrite box is of use at all.
bool AlgunaTriaUsuari(const TAULA_TIPUS_DOCUMENT *taula)
{
    for (const TIPUS_DOCUMENT &t : taula->tipus)
        if (t.flags_associacio & ENLLAC_USUARI_TRIA) return true;
    return false;
}

void PosaIcona(HWND dialeg, int id, const char *recurs)
{
    // Icons from LoadIcon are shared and need no DestroyIcon. A null or empty resource name yields
    // a null icon, which clears the one left by the page before.
    HICON icona = recurs && recurs[0] ? LoadIcon(INSTANCIA_PROGRAMA, recurs) : nullptr;
    SendDlgItemMessage(dialeg, id, STM_SETICON, reinterpret_cast<WPARAM>(icona), 0);
    SetDlgItemText(dialeg, id, recurs ? recurs : "");
}

// A slot beyond the last row.
void BuidaFilaEnllac(HWND dialeg, int k)
{
    PosaIcona(dialeg, ID_ICONA + k, nullptr);
    const int textos[] = {ID_EXTENSIO + k,         ID_VERBS + k,           ID_ANTERIOR + k,
                          ID_BOTO_DRET + k,        ID_OBRE_AMB + k,        ID_ENLLACA + 10 * k,
                          ID_ENLLACA + 10 * k + 1, ID_ENLLACA + 10 * k + 2};
    for (int id : textos)
        SetDlgItemText(dialeg, id, "");
    for (int i = 0; i < 3; ++i)
    {
        // The control still carries the mark of the row shown there before, so it is cleared as
        // well as disabled.
        CheckDlgButton(dialeg, ID_ENLLACA + 10 * k + i, BST_UNCHECKED);
        Habilita(dialeg, ID_ENLLACA + 10 * k + i, false);
    }
}

// Redraws the whole slot from the table row, with no memory of what it showed before. The row is
// not const: in per-user mode a "keep" state becomes "leave alone" in the table itself, so going
// back to all users does not bring it back. Only rows that get drawn are converted.
void MostraFilaEnllac(HWND dialeg, TIPUS_DOCUMENT *t, int k, bool nomes_usuari)
{
    // Keeping another program's link has no per-user form.
    if (nomes_usuari && (t->estat & ESTAT_MANTE)) t->estat = (t->estat & ~ESTAT_MASCARA) | ESTAT_NO_TOCA;
    // The presence of an earlier program picks the wording of the second and third radios: keep
    // that link and add a menu entry, or, without one, make no link but add the entry.
    const bool altre = t->programa_anterior != nullptr;
    const std::string obre_amb =
        DonaTextMissatge(msg_inst_kxr::Verb_obrir_amb) + " " + (t->nom_curt ? t->nom_curt : "");
    const int enllaca = ID_ENLLACA + 10 * k, mante = enllaca + 1, no_toca = enllaca + 2;

    PosaIcona(dialeg, ID_ICONA + k, t->recurs_icona);
    SetDlgItemText(dialeg, ID_EXTENSIO + k, FormataMissatge(msg_inst_kxr::Extensio_s, t->descripcio).c_str());
    // The per-user branch of EnllacaExtensions stores just a program choice and registers no
    // verbs, so the verb list is left blank in that mode.
    SetDlgItemText(dialeg, ID_VERBS + k, nomes_usuari || !t->llista_verbs ? "" : t->llista_verbs);
    SetDlgItemText(dialeg, enllaca,
                   nomes_usuari ? DonaTextMissatge(msg_inst_kxr::Enllacar).c_str()
                                : (DonaTextMissatge(msg_inst_kxr::Enllacar_amb_opcions) + ":").c_str());
    SetDlgItemText(dialeg, mante,
                   DonaTextMissatge(altre ? msg_inst_kxr::Mantenir_enllac_actual
                                          : msg_inst_kxr::No_enllacar_afegir_boto_dret)
                       .c_str());
    if (altre)
    {
        // EscurcaCami shortens the buffer it is given, so it works on a copy and the path in the
        // table stays whole.
        char anterior[MIDA_CAMI];
        snprintf(anterior, sizeof anterior, "%s", t->programa_anterior);
        EscurcaCami(anterior, 38);
        SetDlgItemText(dialeg, ID_ANTERIOR + k, anterior);
        SetDlgItemText(dialeg, ID_BOTO_DRET + k, DonaTextMissatge(msg_inst_kxr::I_afegir_boto_dret).c_str());
        SetDlgItemText(dialeg, ID_OBRE_AMB + k, obre_amb.c_str());
    }
    else
    {
        SetDlgItemText(dialeg, ID_ANTERIOR + k, obre_amb.c_str());
        SetDlgItemText(dialeg, ID_BOTO_DRET + k, obre_amb.c_str());
        SetDlgItemText(dialeg, ID_OBRE_AMB + k, "");
    }
    SetDlgItemText(dialeg, no_toca,
                   DonaTextMissatge(altre ? msg_inst_kxr::No_canviar : msg_inst_kxr::No_enllacar).c_str());

    // Either the row itself forbids keeping or the per-user mode does. The texts beside the radio
    // are hidden together with it, since they only describe that option.
    const bool sense_mantenir = (t->estat & ESTAT_SENSE_MANTENIR) || nomes_usuari;
    Habilita(dialeg, enllaca, true);
    Habilita(dialeg, mante, !sense_mantenir);
    for (int id : {ID_ANTERIOR + k, ID_BOTO_DRET + k, ID_OBRE_AMB + k})
        Mostra(dialeg, id, !sense_mantenir);
    Habilita(dialeg, no_toca, !(t->estat & ESTAT_SENSE_NO_ENLLACAR));

    // Linking is the fallback when neither other bit is set, and "keep" wins if both are.
    int marcat = enllaca;
    if (t->estat & ESTAT_MANTE)
        marcat = mante;
    else if (t->estat & ESTAT_NO_TOCA)
        marcat = no_toca;
    CheckRadioButton(dialeg, enllaca, no_toca, marcat);
}

// Page 2 gives primera = 5 and shows rows 5 to 9. Slots past the end of the table are emptied
// rather than skipped, or they would go on showing rows of the page before.
void MostraFilesEnllac(HWND dialeg, ESTAT_DIALEG_ENLLAC *e)
{
    const int primera = (e->pagina - 1) * kFilesPagina;
    const bool nomes_usuari = NomesUsuari(e->taula);
    for (int k = 0; k < kFilesPagina; ++k)
        if (primera + k < N_TIPUS_DOCUMENT)
            MostraFilaEnllac(dialeg, &e->taula->tipus[primera + k], k, nomes_usuari);
        else
            BuidaFilaEnllac(dialeg, k);
    const std::string pagina =
        FormataText("%s %hd/%hd", DonaTextMissatge(msg_inst_kxr::Pagina), e->pagina, kPagines);
    SetDlgItemText(dialeg, ID_PAGINA, pagina.c_str());
}

// Takes the default border off a button that is about to lose that role; DM_SETDEFID alone may
// leave the old button drawn as default. TRUE asks for an immediate redraw.
void TreuEstilDefecte(HWND dialeg, int id)
{
    SendDlgItemMessage(dialeg, id, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
}

// Runs once the state is stored. The focus is set last, on the next-page button, which is why
// WM_INITDIALOG returns FALSE.
void IniciaDialeg(HWND dialeg, ESTAT_DIALEG_ENLLAC *e)
{
    SetWindowText(dialeg, DonaTextMissatge(msg_inst_kxr::Gestio_extensions).c_str());
    SetDlgItemText(dialeg, ID_EXPLICACIO,
                   (DonaTextMissatge(msg_inst_kxr::Explicacio_enllac_1) + " " +
                    DonaTextMissatge(msg_inst_kxr::Explicacio_enllac_2))
                       .c_str());
    SetDlgItemText(dialeg, ID_MOSTRA_TOTES, DonaTextMissatge(msg_inst_kxr::Mostra_totes_extensions).c_str());
    SetDlgItemText(dialeg, ID_MOSTRA_PROPIES,
                   DonaTextMissatge(msg_inst_kxr::Mostra_extensions_keraxon).c_str());
    SetDlgItemText(dialeg, ID_SOBREESCRIU_USUARI,
                   DonaTextMissatge(msg_inst_kxr::Sobreescriu_registre_usuari).c_str());
    SetDlgItemText(dialeg, ID_TOTS_USUARIS, DonaTextMissatge(msg_inst_kxr::Visible_tots_usuaris).c_str());
    SetDlgItemText(dialeg, ID_NOMES_USUARI, DonaTextMissatge(msg_inst_kxr::Visible_usuari_actual).c_str());
    SetDlgItemText(dialeg, IDOK, DonaTextMissatge(msg_general::T__Ok).c_str());
    SetDlgItemText(dialeg, IDCANCEL, DonaTextMissatge(msg_general::T__Cancel).c_str());
    CheckDlgButton(dialeg, ID_MOSTRA_TOTES, EsVisibleExtensioExplorador() ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialeg, ID_MOSTRA_PROPIES, BST_CHECKED);
    // Without any user choice in the table the box stays disabled and unchecked, and Accepta then
    // adds no flag.
    if (AlgunaTriaUsuari(e->taula))
    {
        Habilita(dialeg, ID_SOBREESCRIU_USUARI, true);
        CheckDlgButton(dialeg, ID_SOBREESCRIU_USUARI, BST_CHECKED);
    }
    CheckRadioButton(dialeg, ID_TOTS_USUARIS, ID_NOMES_USUARI,
                     NomesUsuari(e->taula) ? ID_NOMES_USUARI : ID_TOTS_USUARIS);
    Habilita(dialeg, ID_ANTERIOR_PAGINA, false);
    Habilita(dialeg, IDOK, false);
    SendMessage(dialeg, DM_SETDEFID, ID_SEGUENT_PAGINA, 0);
    MostraFilesEnllac(dialeg, e);
    SetFocus(GetDlgItem(dialeg, ID_SEGUENT_PAGINA));
}

// The tests look at the page being left, as the counter moves only at the end. Going from 8 to 9
// enables OK, which stays enabled when paging back, since by then every page has been shown once.
void PaginaSeguent(HWND dialeg, ESTAT_DIALEG_ENLLAC *e)
{
    if (e->pagina >= kPagines) return;
    if (e->pagina == 1) Habilita(dialeg, ID_ANTERIOR_PAGINA, true);
    if (e->pagina + 1 == kPagines)
    {
        TreuEstilDefecte(dialeg, ID_SEGUENT_PAGINA);
        Habilita(dialeg, IDOK, true);
        // The focus must leave the button before it is disabled below, otherwise the keyboard
        // would be left on a control that takes no input.
        SetFocus(GetDlgItem(dialeg, IDOK));
        SendMessage(dialeg, DM_SETDEFID, IDOK, 0);
        Habilita(dialeg, ID_SEGUENT_PAGINA, false);
    }
    ++e->pagina;
    MostraFilesEnllac(dialeg, e);
}

// Mirror of PaginaSeguent. Arriving at page 1 hands default and focus to the next-page button
// before disabling this one; leaving the last page enables next-page again and moves the default
// from OK to the previous-page button.
void PaginaAnterior(HWND dialeg, ESTAT_DIALEG_ENLLAC *e)
{
    if (e->pagina <= 1) return;
    if (e->pagina - 1 == 1)
    {
        TreuEstilDefecte(dialeg, ID_ANTERIOR_PAGINA);
        SendMessage(dialeg, DM_SETDEFID, ID_SEGUENT_PAGINA, 0);
        SetFocus(GetDlgItem(dialeg, ID_SEGUENT_PAGINA));
        Habilita(dialeg, ID_ANTERIOR_PAGINA, false);
    }
    if (e->pagina == kPagines)
    {
        Habilita(dialeg, ID_SEGUENT_PAGINA, true);
        TreuEstilDefecte(dialeg, IDOK);
        SendMessage(dialeg, DM_SETDEFID, ID_ANTERIOR_PAGINA, 0);
    }
    --e->pagina;
    MostraFilesEnllac(dialeg, e);
}

// Turns the check boxes into row flags; the associations are written later, by the caller. The
// setting for showing all extensions is the exception: it is applied here and does not travel in
// the table.
void Accepta(HWND dialeg, ESTAT_DIALEG_ENLLAC *e)
{
    // The flag is only ever added, so an unchecked box leaves alone a row that already had it.
    if (IsDlgButtonChecked(dialeg, ID_MOSTRA_PROPIES) == BST_CHECKED)
        for (TIPUS_DOCUMENT &t : e->taula->tipus)
            t.flags_associacio |= ENLLAC_MOSTRA_EXTENSIO;
    EstableixVisibleExtensioExplorador(IsDlgButtonChecked(dialeg, ID_MOSTRA_TOTES) == BST_CHECKED ? 1 : 0);
    // A disabled box still reads as checked. In per-user mode the flag then has no effect, because
    // EnllacaExtensions takes the branch that never calls RegistraExtensio.
    if (IsDlgButtonChecked(dialeg, ID_SOBREESCRIU_USUARI) == BST_CHECKED)
        for (TIPUS_DOCUMENT &t : e->taula->tipus)
            if (t.flags_associacio & ENLLAC_USUARI_TRIA) t.flags_associacio |= ENLLAC_TREU_TRIA_USUARI;
    EndDialog(dialeg, IDOK);
}

// Radio ids are tried first, then the single buttons. Id 433 on page 3 is slot k = 2, radio i = 1,
// so row 2 * 5 + 2 = 12 becomes ESTAT_MANTE.
void Ordre(HWND dialeg, ESTAT_DIALEG_ENLLAC *e, int id)
{
    for (int k = 0; k < kFilesPagina; ++k)
        for (int i = 0; i < 3; ++i)
            if (id == ID_ENLLACA + 10 * k + i)
            {
                const int fila = (e->pagina - 1) * kFilesPagina + k;
                if (fila >= N_TIPUS_DOCUMENT) return;
                // In the order of the radios' id offsets 0, 1 and 2.
                static const uint32_t estats[] = {ESTAT_ENLLACA, ESTAT_MANTE, ESTAT_NO_TOCA};
                TIPUS_DOCUMENT &t = e->taula->tipus[fila];
                // Bits outside ESTAT_MASCARA are preserved; exactly one of the three choices is
                // put in.
                t.estat = (t.estat & ~ESTAT_MASCARA) | estats[i];
                return;
            }
    switch (id)
    {
    case ID_SEGUENT_PAGINA:
        PaginaSeguent(dialeg, e);
        break;
    case ID_ANTERIOR_PAGINA:
        PaginaAnterior(dialeg, e);
        break;
    case ID_NOMES_USUARI:
        // The option has to change before the redraw, because the rows read it to choose their
        // texts and which radios are enabled.
        e->taula->opcions |= OPCIO_TAULA_NOMES_USUARI;
        Habilita(dialeg, ID_SOBREESCRIU_USUARI, false);
        MostraFilesEnllac(dialeg, e);
        break;
    case ID_TOTS_USUARIS:
        e->taula->opcions &= ~OPCIO_TAULA_NOMES_USUARI;
        MostraFilesEnllac(dialeg, e);
        if (AlgunaTriaUsuari(e->taula))
        {
            Habilita(dialeg, ID_SOBREESCRIU_USUARI, true);
            // The box is checked again on each switch back to all users, even if it had been
            // cleared before.
            CheckDlgButton(dialeg, ID_SOBREESCRIU_USUARI, BST_CHECKED);
        }
        break;
    case IDOK:
        Accepta(dialeg, e);
        break;
    // Escape and the close box arrive here too, as the dialog manager turns them into an IDCANCEL
    // command.
    case IDCANCEL:
        EndDialog(dialeg, IDCANCEL);
        break;
    default:
        break;
    }
}
} // namespace

// Has to run before DialogBoxParam looks the template up by name. The caption is cut at 255
// characters.
void RegistraPlantillaDialegEnllacExtensions()
{
    snprintf(g_titol, sizeof g_titol, "%s", DonaTextMissatge(msg_inst_kxr::Gestio_extensions).c_str());
    KxRegistraPlantillaDialeg(&kPlantilla);
}

INT_PTR CALLBACK ProcDialegEnllacExtensions(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    switch (missatge)
    {
    case WM_INITDIALOG:
    {
        TAULA_TIPUS_DOCUMENT *taula = reinterpret_cast<TAULA_TIPUS_DOCUMENT *>(lparam);
        // Nothing has been stored yet, so the later WM_DESTROY deletes a null pointer, which does
        // nothing.
        if (!taula)
        {
            EndDialog(dialeg, IDCANCEL);
            return TRUE;
        }
        // Owned by the window until WM_DESTROY and stored before the controls are filled, so that
        // a command sent meanwhile finds its state.
        ESTAT_DIALEG_ENLLAC *e = new ESTAT_DIALEG_ENLLAC{taula, 1};
        SetWindowLongPtr(dialeg, DWLP_USER, reinterpret_cast<LONG_PTR>(e));
        IniciaDialeg(dialeg, e);
        return FALSE; // the focus is set
    }
    case WM_COMMAND:
    {
        ESTAT_DIALEG_ENLLAC *e = Estat(dialeg);
        // Drops notifications other than clicks. BN_CLICKED is 0, so the commands that Enter and
        // Escape produce pass as well.
        if (!e || HIWORD(wparam) != BN_CLICKED) return FALSE;
        Ordre(dialeg, e, LOWORD(wparam));
        return TRUE;
    }
    case WM_DESTROY:
        delete Estat(dialeg);
        // Cleared so that a message after the deletion finds null instead of a dangling pointer.
        SetWindowLongPtr(dialeg, DWLP_USER, 0);
        return FALSE;
    default:
        return FALSE;
    }
}

INT_PTR MostraDialegEnllacExtensions(HWND propietari, TAULA_TIPUS_DOCUMENT *taula)
{
    RegistraPlantillaDialegEnllacExtensions();
    INT_PTR r = DialogBoxParam(INSTANCIA_PROGRAMA, NOM_DIALEG_ENLLAC_EXTENSIONS, propietari,
                               ProcDialegEnllacExtensions, reinterpret_cast<LPARAM>(taula));
    // Also maps a failure of DialogBoxParam, 0 or -1, to a cancel; the caller only has to compare
    // with 1, the value of IDOK.
    return r == IDOK ? IDOK : IDCANCEL;
}

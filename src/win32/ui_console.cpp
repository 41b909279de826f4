// The console backend: a user at a terminal reads each box, dialog and common dialog on
// standard error and types the answer on standard input.

#include "win32/ui_backend.h"

#include "win32/codepages.h"
#include "win32/dialogs.h"
#include "win32/notices.h"

#include <cerrno>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace
{
void Inicia(const char *) {}

// One line typed by the user, without its line end; false at the end of the input.
bool LlegeixLinia(size_t mida, std::string &linia)
{
    std::string buf(mida, '\0');
    if (!fgets(buf.data(), static_cast<int>(mida), stdin)) return false;
    // Cuts the buffer at the null that fgets wrote. At most mida - 1 characters are taken, and the
    // rest of a longer line is left for the next read.
    linia = buf.c_str();
    return true;
}

int Caixa(HWND, const char *text, const char *titol, UINT estil)
{
    std::vector<int> botons = KxBotonsCaixa(estil);
    int defecte = KxBotoPerDefecte(estil);
    KxAvisa("\n[%s]\n%s\n", titol ? titol : "", text ? text : "");
    // With one button there is nothing to ask, so no input is consumed.
    if (botons.size() == 1)
    {
        KxAvisa("(%s)\n", KxNomBoto(botons[0]));
        return botons[0];
    }
    // Builds the prompt with a star on the default: MB_YESNO with MB_DEFBUTTON2 reads "Answer
    // IDYES IDNO*: ".
    std::string pregunta = "Answer";
    for (int b : botons)
        pregunta += std::string(" ") + KxNomBoto(b) + (b == defecte ? "*" : "");
    pregunta += ": ";
    for (;;)
    {
        KxAvisa("%s", pregunta.c_str());
        std::string s;
        // The end of the input must leave the loop here, or the question would repeat forever.
        if (!LlegeixLinia(128, s)) return defecte;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
            s.pop_back();
        if (s.empty()) return defecte;
        int r = KxBotoDeText(s, estil);
        // KxBotoDeText knows the names of all buttons, not just those shown: "cancel" at a yes/no
        // box gives IDCANCEL, which is not returned here.
        for (int b : botons)
            if (b == r) return r;
        // Accept the first letter of a button name as well.
        for (int b : botons)
            if (KxMajuscula1252(static_cast<unsigned char>(s[0])) == KxNomBoto(b)[2]) return b;
    }
}

void So(UINT) {}

// What the user sees of a dialog: its title, template and controls.
void MostraDialeg(const KX_PREGUNTA_DIALEG &p)
{
    // The low word holds the default button's identifier only when the high word is DC_HASDEFID;
    // otherwise 0 stands for none.
    LRESULT r = SendMessage(p.dialeg, DM_GETDEFID, 0, 0);
    int defid = HIWORD(r) == DC_HASDEFID ? LOWORD(r) : 0;
    const std::string *titol = KxTextFinestra(p.dialeg);
    KxAvisa("\n[%s] dialog %s\n", titol ? titol->c_str() : "", p.plantilla.c_str());
    for (const KX_CONTROL_GRAVAT &c : KxEstatDialeg(p.dialeg))
    {
        if (!c.visible) continue;
        std::string marca;
        if (c.classe == "BUTTON")
        {
            // Push buttons and group boxes have no check state to show; the other button styles
            // get a mark.
            UINT t = c.estil & BS_TYPEMASK;
            if (t != BS_PUSHBUTTON && t != BS_DEFPUSHBUTTON && t != BS_GROUPBOX)
                marca = c.marcat == BST_CHECKED ? "[x] " : c.marcat == BST_INDETERMINATE ? "[-] " : "[ ] ";
        }
        KxAvisa("  %5d %-8s %s'%s'%s%s\n", c.id, c.classe.c_str(), marca.c_str(), c.text.c_str(),
                c.habilitat ? "" : " (disabled)", c.id == defid ? " (default)" : "");
    }
}

// The first control with this identifier decides. An unknown identifier gives false, and the
// command then goes on as typed.
bool EsEditContrasenya(HWND dialeg, int id)
{
    for (const KX_CONTROL_GRAVAT &c : KxEstatDialeg(dialeg))
        if (c.id == id) return c.classe == "EDIT" && (c.estil & ES_PASSWORD);
    return false;
}

// A line typed without being shown on the terminal (as typed when the input is no terminal).
bool LlegeixLiniaSenseEco(std::string &linia)
{
    termios abans{};
    // Fails when the input is a file or a pipe; the line is then read plainly and no settings are
    // touched.
    const bool terminal = tcgetattr(STDIN_FILENO, &abans) == 0;
    if (terminal)
    {
        termios sense = abans;
        sense.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // Tried again when a signal interrupts it. TCSAFLUSH also drops unread input, so keys
        // typed ahead do not end up in the hidden text.
        while (tcsetattr(STDIN_FILENO, TCSAFLUSH, &sense) != 0 && errno == EINTR)
        {
        }
    }
    // The result is kept rather than returned at once, because the echo must come back even when
    // the input has ended.
    const bool llegit = LlegeixLinia(1024, linia);
    if (terminal)
    {
        while (tcsetattr(STDIN_FILENO, TCSAFLUSH, &abans) != 0 && errno == EINTR)
        {
        }
        // The user's Enter was not echoed, so the cursor is still on the prompt's line.
        KxAvisa("\n");
    }
    // Only the line end goes: blanks may belong to a password.
    while (!linia.empty() && (linia.back() == '\n' || linia.back() == '\r'))
        linia.pop_back();
    return llegit;
}

bool OrdreDialeg(KX_PREGUNTA_DIALEG &p, std::string &ordre)
{
    MostraDialeg(p);
    KxAvisa("Command (set ID to TEXT, click ID, select ID N, dblclick ID N, ok, cancel, close; a password: "
            "set ID, then the text unseen): ");
    if (!LlegeixLinia(1024, ordre)) return false;
    // Trailing blanks stay, as they may be part of the text of a "set" command.
    while (!ordre.empty() && (ordre.back() == '\n' || ordre.back() == '\r'))
        ordre.pop_back();
    size_t k = ordre.find_first_not_of(" \t");
    // A blank line means "ok"; otherwise leading blanks are dropped so that the command word comes
    // first.
    ordre = k == std::string::npos ? std::string("ok") : ordre.substr(k);
    // "set ID" alone for a password edit: its text is read without echo.
    int id = 0;
    char resta = 0;
    // The %c detects anything after the number. "set 604" converts one item and passes; "set 604
    // to x" converts two and is left alone.
    if (sscanf(ordre.c_str(), "set %d%c", &id, &resta) == 1 && EsEditContrasenya(p.dialeg, id))
    {
        KxAvisa("Text (not shown): ");
        std::string text;
        if (!LlegeixLiniaSenseEco(text)) return false;
        // Yields the same form as a command typed in full, "set 604 to TEXT", so whoever carries
        // it out needs no special case.
        ordre += " to " + text;
    }
    return true;
}

bool RespostaComuna(const KX_PREGUNTA_COMUNA &p, std::string &resposta)
{
    KxAvisa("\n%s%s", p.descripcio.c_str(), p.pregunta);
    std::string l;
    if (!LlegeixLinia(1024, l)) return false;
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r' || l.back() == ' ' || l.back() == '\t'))
        l.pop_back();
    size_t i = l.find_first_not_of(" \t");
    l = i == std::string::npos ? std::string() : l.substr(i);
    // An empty line takes the dialog's own answer. A line that starts with an accepted word is
    // kept whole, and anything else gets the first accepted word put before it, so a bare file
    // name is enough. The word list must therefore not be empty.
    if (l.empty())
        resposta = p.buida;
    else if (KxRespostaAcceptada(l, p.paraules))
        resposta = KxAnsiDeTeclejat(l);
    else
        resposta = p.paraules.front() + " " + KxAnsiDeTeclejat(l);
    return true;
}
} // namespace

// Dialog commands leave here as typed, hence ordres_utf8, whereas RespostaComuna has already
// converted what the user typed.
const KX_OPERACIONS_UI KX_UI_OPS_CONSOLA = {.tipus = KX_UI_CONSOLA,
                                            .inicia = Inicia,
                                            .caixa = Caixa,
                                            .so = So,
                                            .ordre_dialeg = OrdreDialeg,
                                            .ordres_utf8 = true,
                                            .resposta_comuna = RespostaComuna,
                                            .sense_resposta = KxNinguNoRespon,
                                            .grava = false};

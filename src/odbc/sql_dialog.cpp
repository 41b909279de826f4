/*
 * Runs a modal dialog where the user picks a catalog table of a connection or writes an SQL
 * statement, and remembers the choice for the next run. The parameter is a text that the
 * initialization sorts out: a command to forget the choice, a command to preset it, or two
 * addresses that start a real run. The remembered choice is in g_tria, and the pointers of the
 * current run are in g_dialeg, which is cleared when the dialog ends. A real run returns the
 * table's position plus one, -1 for a statement or 0 on cancel.
 */
#include "odbc/sql_dialog.h"

#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/sql_names.h"
#include "odbc/sql_statements.h"
#include "win32/codepages.h"
#include "win32/ui.h"
#include "win32/gcc_diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The edit text is read in steps of this size.
const size_t kPasBufferSQL = 128;

// The choice remembered between runs.
struct TRIA_RECORDADA
{
    // Holds the identifier of the chosen radio button, so it can be compared with control
    // identifiers directly.
    int mode = ID_MODE_TAULA_ODBC;
    bool te_sentencia = false; // a statement buffer exists
    std::string sentencia;
    bool te_taula = false;
    std::string taula;
    int posicio = -1;
};
// Changed by the radio buttons, by accepting and by the two commands. When both a position and a
// table name are remembered, the position is tried first.
TRIA_RECORDADA g_tria;

// The run in progress (the dialog is modal: one at a time).
struct DIALEG_EN_CURS
{
    CONNEXIO_ODBC *con = nullptr;
    char **escrit = nullptr;
};
// Both pointers are the caller's and are set by Inicialitza; the handlers use them without a
// check.
DIALEG_EN_CURS g_dialeg;

const DWORD kEstilDialeg = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
// The labels are empty here and are filled in at initialization. ES_WANTRETURN lets Enter start a
// new line in the statement instead of pressing the default button. The list must stay unsorted,
// because its positions are used as catalog indexes.
const KX_CONTROL_DIALEG kControls[] = {
    {ID_MODE_TAULA_ODBC, "BUTTON", "", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 7, 7, 120,
     10},
    {ID_LLISTA_TAULES_ODBC, "LISTBOX", "", WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 7,
     20, 240, 90},
    {ID_MODE_SQL_ODBC, "BUTTON", "", WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON, 7, 116, 120, 10},
    {ID_TEXT_SQL_ODBC, "EDIT", "",
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 7, 129,
     240, 50},
    {IDOK, "BUTTON", "", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 140, 186, 50, 14},
    {IDCANCEL, "BUTTON", "", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 197, 186, 50, 14},
};
const KX_PLANTILLA_DIALEG kPlantilla = {PLANTILLA_TRIA_TAULA_O_SQL,
                                        0,
                                        "",
                                        kEstilDialeg,
                                        0,
                                        0,
                                        254,
                                        207,
                                        kControls,
                                        sizeof kControls / sizeof kControls[0]};

// A table "roads" of kind TABLE shows as "roads  -  T"; one of unknown kind shows its name and a
// blank.
std::string LiniaTaula(const TAULA_ODBC *t)
{
    std::string nom = t->taula ? t->taula : "";
    char lletra = DonaLletraTipusTaulaODBC(t);
    return lletra == ' ' ? nom + lletra : nom + "  -  " + lletra;
}

void Inicialitza(HWND dialeg, const char *parametre)
{
    void *con = nullptr, *escrit = nullptr;
    // The two addresses, the connection and the place for the written statement, travel as text
    // and must be printed with the same "%p %p" form. Both must be present and not null.
    if (sscanf(parametre, "%p %p", &con, &escrit) != 2 || !con || !escrit)
    {
        MostraErrorMissatge(msg_general::Error_intern_s_s, parametre, " !=2");
        EndDialog(dialeg, 1);
        return;
    }
    g_dialeg.con = static_cast<CONNEXIO_ODBC *>(con);
    g_dialeg.escrit = static_cast<char **>(escrit);
    const CONNEXIO_ODBC *c = g_dialeg.con;
    // The title shows the database name, or the DSN file name when there is none.
    const char *nom = c->DB_Nom && c->DB_Nom[0] ? c->DB_Nom : c->szNomFitxerDSN;
    SetWindowText(dialeg, FormataMissatge(msg_general::Tria_taula_o_SQL_de_s, nom).c_str());

    HWND llista = GetDlgItem(dialeg, ID_LLISTA_TAULES_ODBC);
    // Each line is inserted at the top, so going from last to first leaves the list in catalog
    // order. Accepting relies on line k being catalog entry k.
    for (uint16_t k = c->NTaulesCataleg; c->TaulaCataleg && k > 0; k--)
        SendMessage(llista, LB_INSERTSTRING, 0,
                    reinterpret_cast<LPARAM>(LiniaTaula(&c->TaulaCataleg[k - 1]).c_str()));
    int n = static_cast<int>(SendMessage(llista, LB_GETCOUNT, 0, 0));
    int seleccio = 0;
    // The remembered position wins while it lies within the list; next comes the remembered name,
    // compared without case, and otherwise the first line.
    if (g_tria.posicio != -1 && g_tria.posicio < n)
        seleccio = g_tria.posicio;
    else if (g_tria.te_taula)
        for (int k = 0; k < n; k++)
            if (c->TaulaCataleg[k].taula && KxIgualsSenseCas1252(c->TaulaCataleg[k].taula, g_tria.taula))
            {
                seleccio = k;
                break;
            }
    SendMessage(llista, LB_SETCURSEL, static_cast<WPARAM>(seleccio), 0);

    SetDlgItemText(dialeg, ID_MODE_TAULA_ODBC, DonaTextMissatge(msg_general::T_Taula_cataleg).c_str());
    SetDlgItemText(dialeg, ID_MODE_SQL_ODBC, DonaTextMissatge(msg_general::T_Sentencia_SQL).c_str());
    SetDlgItemText(dialeg, IDOK, DonaTextMissatge(msg_general::T__Ok).c_str());
    SetDlgItemText(dialeg, IDCANCEL, DonaTextMissatge(msg_general::T__Cancel).c_str());
    g_tria.te_sentencia = true;
    if (!g_tria.sentencia.empty()) SetDlgItemText(dialeg, ID_TEXT_SQL_ODBC, g_tria.sentencia.c_str());
    CheckRadioButton(dialeg, ID_MODE_TAULA_ODBC, ID_MODE_SQL_ODBC, g_tria.mode);
    // Only the edit control depends on the mode. The list stays enabled, since a double click on
    // it inserts a table name into the statement.
    EnableWindow(GetDlgItem(dialeg, ID_TEXT_SQL_ODBC), g_tria.mode == ID_MODE_SQL_ODBC);
}

// The text of the edit control, whole: the buffer grows while the text fills it.
std::string TextEdicio(HWND dialeg)
{
    std::vector<char> b(kPasBufferSQL, '\0');
    for (;;)
    {
        UINT n = GetDlgItemText(dialeg, ID_TEXT_SQL_ODBC, b.data(), static_cast<int>(b.size()));
        // The count leaves out the NUL, so a full buffer may mean a cut text. With 128 bytes, 126
        // characters are accepted, while 127 cause another reading with 256.
        if (n + 1 < b.size()) return b.data();
        b.assign(b.size() + kPasBufferSQL, '\0');
    }
}

// The statement on one line: every line end one blank, no blanks at its ends.
std::string UnaLinia(std::string s)
{
    // Pairs go first, so that "\r\n" gives one blank and leaves no stray CR; lone line feeds
    // follow.
    for (size_t p; (p = s.find("\r\n")) != std::string::npos;)
        s.replace(p, 2, " ");
    for (char &c : s)
        if (c == '\n') c = ' ';
    // TreuBlancsExtrems works in place on a text ended by NUL, hence the copy in a writable
    // buffer.
    std::vector<char> b(s.begin(), s.end());
    b.push_back('\0');
    TreuBlancsExtrems(b.data());
    return b.data();
}

// A missing choice is reported and the dialog stays open for another try.
void Accepta(HWND dialeg)
{
    if (g_tria.mode == ID_MODE_TAULA_ODBC)
    {
        LRESULT sel = SendDlgItemMessage(dialeg, ID_LLISTA_TAULES_ODBC, LB_GETCURSEL, 0, 0);
        const CONNEXIO_ODBC *c = g_dialeg.con;
        // The position is checked against the catalog too, because it is used to index it.
        if (sel == LB_ERR || sel < 0 || sel >= c->NTaulesCataleg)
        {
            MostraErrorMissatge(msg_general::Cal_triar_taula_o_escriure_SQL);
            return;
        }
        g_tria.posicio = static_cast<int>(sel);
        g_tria.taula = c->TaulaCataleg[sel].taula ? c->TaulaCataleg[sel].taula : "";
        g_tria.te_taula = true;
        // One is added because 0 means cancel: the first table returns 1.
        EndDialog(dialeg, sel + 1);
        return;
    }
    // Remembered as typed, with its line ends, so the next run shows it the same way; the caller
    // gets the version on one line.
    g_tria.sentencia = TextEdicio(dialeg);
    if (EsCadenaEnBlanc(g_tria.sentencia.c_str()))
    {
        MostraErrorMissatge(msg_general::Cal_triar_taula_o_escriure_SQL);
        return;
    }
    KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
    char *copia = strdup(UnaLinia(g_tria.sentencia).c_str());
    KX_FI_SENSE_AVIS_RESTRICT
    if (!copia)
    {
        MostraSenseMemoria();
        return;
    }
    // The old text is released only once the new copy exists, so lack of memory leaves it
    // untouched. The caller's pointer must hold null or memory from malloc, and the caller owns
    // the new text.
    free(*g_dialeg.escrit);
    *g_dialeg.escrit = copia;
    EndDialog(dialeg, -1);
}

// A double click in SQL mode puts the table's name, delimited for the connection, at the caret.
void InsereixNomTaula(HWND dialeg)
{
    LRESULT sel = SendDlgItemMessage(dialeg, ID_LLISTA_TAULES_ODBC, LB_GETCURSEL, 0, 0);
    const CONNEXIO_ODBC *c = g_dialeg.con;
    if (sel == LB_ERR || sel < 0 || sel >= c->NTaulesCataleg) return;
    std::string nom = DelimitaNomCampSQL(c->TaulaCataleg[sel].taula, c);
    // Replaces the selected text if there is some, and TRUE lets the user undo the insertion.
    SendDlgItemMessage(dialeg, ID_TEXT_SQL_ODBC, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(nom.c_str()));
}
} // namespace

INT_PTR CALLBACK TriaTaula_o_SQL_DlgProc(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    switch (missatge)
    {
    case WM_INITDIALOG:
    {
        const char *parametre = reinterpret_cast<const char *>(lparam);
        if (!parametre) parametre = "";
        // The two commands only change the remembered choice. Ending the dialog during its
        // initialization returns without waiting for the user.
        if (KxIgualsSenseCas1252(parametre, "allibera"))
        {
            g_tria.sentencia.clear();
            g_tria.te_sentencia = false;
            g_tria.mode = ID_MODE_TAULA_ODBC;
            g_tria.taula.clear();
            g_tria.te_taula = false;
            EndDialog(dialeg, 1);
        }
        else if (strncmp(parametre, "reserva", 7) == 0)
        {
            // The command needs at least the separator after its 7 letters; ReservaTriaTaula_o_SQL
            // always adds it.
            if (strlen(parametre) <= 7)
            {
                ErrorIntern(__LINE__, "odbc_sql");
                EndDialog(dialeg, 0);
                return TRUE;
            }
            // Skips the 7 letters and the separator: "reserva roads" gives "roads", and "reserva "
            // gives an empty text.
            const char *text = parametre + 8 <= parametre + strlen(parametre) ? parametre + 8 : "";
            // The text itself decides the mode: a SELECT statement presets the SQL mode, anything
            // else is taken as a table name.
            if (EsSentenciaSELECT(text))
            {
                g_tria.sentencia = text;
                g_tria.te_sentencia = true;
                g_tria.mode = ID_MODE_SQL_ODBC;
            }
            else
            {
                g_tria.taula = text;
                g_tria.te_taula = true;
                // The preset name is what the next run selects.
                g_tria.posicio = -1;
                g_tria.mode = ID_MODE_TAULA_ODBC;
            }
            EndDialog(dialeg, 1);
        }
        else
            Inicialitza(dialeg, parametre);
        return TRUE;
    }
    case WM_COMMAND:
    {
        int id = LOWORD(wparam), codi = HIWORD(wparam);
        if (id == IDCANCEL)
            EndDialog(dialeg, 0);
        else if ((id == ID_MODE_TAULA_ODBC || id == ID_MODE_SQL_ODBC) && codi == BN_CLICKED)
        {
            // The mode follows the button that ended up checked, and the edit control is enabled
            // or disabled to match.
            if (IsDlgButtonChecked(dialeg, id) == BST_CHECKED) g_tria.mode = id;
            EnableWindow(GetDlgItem(dialeg, ID_TEXT_SQL_ODBC), g_tria.mode == ID_MODE_SQL_ODBC);
        }
        else if (id == IDOK)
            Accepta(dialeg);
        else if (id == ID_LLISTA_TAULES_ODBC && codi == LBN_DBLCLK)
        {
            // In table mode a double click does the same as the OK button.
            if (g_tria.mode == ID_MODE_TAULA_ODBC)
                Accepta(dialeg);
            else
                InsereixNomTaula(dialeg);
        }
        else
            return FALSE;
        return TRUE;
    }
    }
    return FALSE;
}

INT_PTR DialegTriaTaula_o_SQL(const char *parametre)
{
    // The template must be registered before DialogBoxParam looks it up.
    KxRegistraPlantillaDialeg(&kPlantilla);
    INT_PTR r = DialogBoxParam(nullptr, PLANTILLA_TRIA_TAULA_O_SQL, GetActiveWindow(),
                               TriaTaula_o_SQL_DlgProc, reinterpret_cast<LPARAM>(parametre));
    // The pointers belong to the run that has just ended, so none is kept for the next one.
    g_dialeg = DIALEG_EN_CURS{};
    return r;
}

INT_PTR ReservaTriaTaula_o_SQL(const char *text)
{
    // The blank is the separator that the dialog procedure skips. A null text still passes its
    // length check and presets an empty table name.
    std::string parametre = std::string("reserva") + " " + (text ? text : "");
    return DialegTriaTaula_o_SQL(parametre.c_str());
}

INT_PTR AlliberaTriaTaula_o_SQL()
{
    return DialegTriaTaula_o_SQL("allibera");
}

// The kind is compared whole and without case, so "view" gives 'V' while "SYSTEM TABLE" gives a
// blank, as does a missing table or kind.
char DonaLletraTipusTaulaODBC(const TAULA_ODBC *taula)
{
    if (!taula || !taula->tipus_taula) return ' ';
    struct
    {
        const char *tipus;
        char lletra;
    } const lletres[] = {{"TABLE", 'T'}, {"VIEW", 'V'}, {"SELECT", 'S'}, {"UPDATE", 'U'}};
    for (const auto &l : lletres)
        if (KxIgualsSenseCas1252(taula->tipus_taula, l.tipus)) return l.lletra;
    return ' ';
}

// Not to be called while the dialog is open, since its handlers would then find a null connection.
void ReiniciaTriaTaula_o_SQL()
{
    g_tria = TRIA_RECORDADA{};
    g_dialeg = DIALEG_EN_CURS{};
}

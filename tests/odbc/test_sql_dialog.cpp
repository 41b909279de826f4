// The table-or-SQL dialog driven by the recorder's script: its lines, texts and caption, the
// remembered choice, presetting and forgetting it, a typed statement made one line, a double
// click in each mode, and the messages that keep it open or end it.
#include "messages/general.h"
#include "helpers/odbc_fixture.h"

#include <map>

namespace kxodbc
{
namespace
{
// Runs the dialog against a connection built in memory, with no database behind it: four named
// catalog tables, a quote delimiter and a DSN file name. Each run queues its script first, then
// starts the dialog, which uses up the commands and returns. The tests read the result as a
// one-based table position, -1 for a statement left in the string the fixture owns, or 0 for
// cancel. The choice outlives a run, so the order of runs inside a test matters. A spy procedure
// wraps the real one to copy out what the list and caption hold.
class DialegSQL : public OdbcTest
{
  protected:
    CONNEXIO_ODBC con;
    TAULA_ODBC cataleg[4];
    // Receives the accepted statement through its address and stays null until there is one.
    // TearDown releases it with free.
    char *escrit = nullptr;

    void SetUp() override
    {
        OdbcTest::SetUp();
        // Zeroing leaves DB_Nom null, which makes the caption fall back to the DSN file name.
        memset(&con, 0, sizeof con);
        memset(cataleg, 0, sizeof cataleg);
        // The arrays end with SetUp but the literals they point to do not, so the catalog may keep
        // these pointers. They must not be written through. The last name has a space, to need
        // delimiters, and its type is in lower case.
        const char *noms[] = {"A", "B", "C", "nom carrer"};
        const char *tipus[] = {"TABLE", "VIEW", "SYSTEM TABLE", "table"};
        for (int i = 0; i < 4; i++)
        {
            cataleg[i].taula = const_cast<char *>(noms[i]);
            cataleg[i].tipus_taula = const_cast<char *>(tipus[i]);
        }
        con.TaulaCataleg = cataleg;
        con.NTaulesCataleg = 4;
        con.DelimitadorCampSQL = '"';
        strcpy(con.szNomFitxerDSN, "c:\\dades\\font.dsn");
    }
    void TearDown() override
    {
        free(escrit);
        OdbcTest::TearDown();
    }

    // Runs the dialog on the catalog with the commands given.
    INT_PTR Executa(std::initializer_list<const char *> ordres)
    {
        // The script must be queued before the call below, which returns only once the dialog has
        // ended.
        KxGravadoraDialeg("dialog " PLANTILLA_TRIA_TAULA_O_SQL);
        for (const char *o : ordres)
            KxGravadoraDialeg(o);
        char parametre[64];
        // The connection and the output pointer travel as text, two addresses separated by a
        // space. Two 64-bit addresses take at most 37 characters with their 0x prefixes, so 64
        // bytes are enough.
        snprintf(parametre, sizeof parametre, "%p %p", static_cast<void *>(&con),
                 static_cast<void *>(&escrit));
        return DialegTriaTaula_o_SQL(parametre);
    }
    // Indexes the recorded controls by id; a repeated id keeps the last one. Looking up an absent
    // id with [] gives an empty control instead of failing.
    static std::map<int, KX_CONTROL_GRAVAT> Controls(const std::vector<KX_CONTROL_GRAVAT> &v)
    {
        std::map<int, KX_CONTROL_GRAVAT> m;
        for (const KX_CONTROL_GRAVAT &c : v)
            m[c.id] = c;
        return m;
    }
};

// What the list holds while the dialog is up, taken through the procedure itself.
std::vector<std::string> g_linies;
// -2 is neither a position nor LB_ERR (-1), so a spy that never ran can be told from an empty
// selection.
int g_seleccio = -2;
std::string g_titol;
INT_PTR CALLBACK ProcEspia(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    // The real procedure goes first, so that at WM_INITDIALOG the list and caption are already
    // filled when they are read.
    INT_PTR r = TriaTaula_o_SQL_DlgProc(dialeg, missatge, wparam, lparam);
    if (missatge == WM_INITDIALOG)
    {
        HWND llista = GetDlgItem(dialeg, ID_LLISTA_TAULES_ODBC);
        g_linies.clear();
        int n = static_cast<int>(SendMessage(llista, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; i++)
        {
            // LB_GETTEXT takes no buffer size, so every line must fit in 128 bytes with its
            // terminator.
            char b[128] = {0};
            SendMessage(llista, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(b));
            g_linies.push_back(b);
        }
        g_seleccio = static_cast<int>(SendMessage(llista, LB_GETCURSEL, 0, 0));
        char titol[256] = {0};
        GetWindowText(dialeg, titol, sizeof titol);
        g_titol = titol;
    }
    return r;
}

TEST_F(DialegSQL, LinesTextsAndTheFirstChoice)
{
    AlliberaTriaTaula_o_SQL(); // registers the template
    char parametre[64];
    snprintf(parametre, sizeof parametre, "%p %p", static_cast<void *>(&con), static_cast<void *>(&escrit));
    // Drops dialogs recorded earlier, so that the count of one below is this run's.
    KxGravadoraBuidaDialegs();
    KxGravadoraDialeg("dialog " PLANTILLA_TRIA_TAULA_O_SQL);
    KxGravadoraDialeg("cancel");
    EXPECT_EQ(0, DialogBoxParam(nullptr, PLANTILLA_TRIA_TAULA_O_SQL, nullptr, ProcEspia,
                                reinterpret_cast<LPARAM>(parametre)));
    EXPECT_EQ((std::vector<std::string>{"A  -  T", "B  -  V", "C ", "nom carrer  -  T"}), g_linies);
    EXPECT_EQ(0, g_seleccio);
    // A copy taken before the second run, so d[0] still describes the first dialog when its
    // controls are checked.
    std::vector<KX_DIALEG_GRAVAT> d = KxGravadoraDialegs();
    ASSERT_EQ(1u, d.size());
    EXPECT_EQ(FormataMissatge(msg_general::Tria_taula_o_SQL_de_s, "c:\\dades\\font.dsn"), g_titol);
    // A database name takes precedence over the DSN file in the caption.
    con.DB_Nom = const_cast<char *>("cadastre");
    KxGravadoraDialeg("dialog " PLANTILLA_TRIA_TAULA_O_SQL);
    KxGravadoraDialeg("cancel");
    DialogBoxParam(nullptr, PLANTILLA_TRIA_TAULA_O_SQL, nullptr, ProcEspia,
                   reinterpret_cast<LPARAM>(parametre));
    EXPECT_EQ(FormataMissatge(msg_general::Tria_taula_o_SQL_de_s, "cadastre"), g_titol);
    con.DB_Nom = nullptr;
    auto c = Controls(d[0].inicial);
    EXPECT_EQ(Msg(msg_general::T_Taula_cataleg), c[ID_MODE_TAULA_ODBC].text);
    EXPECT_EQ(Msg(msg_general::T_Sentencia_SQL), c[ID_MODE_SQL_ODBC].text);
    EXPECT_EQ(Msg(msg_general::T__Ok), c[IDOK].text);
    EXPECT_EQ(Msg(msg_general::T__Cancel), c[IDCANCEL].text);
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), c[ID_MODE_TAULA_ODBC].marcat);
    EXPECT_FALSE(c[ID_TEXT_SQL_ODBC].habilitat);
    EXPECT_EQ(nullptr, escrit);

    // Case does not matter, and a kind without a letter, or a null one, gives a space; that is why
    // C's line above ends in a blank.
    const std::pair<const char *, char> lletres[] = {{"TABLE", 'T'},  {"view", 'V'},         {"Select", 'S'},
                                                     {"UPDATE", 'U'}, {"SYSTEM TABLE", ' '}, {nullptr, ' '}};
    for (const auto &[tipus, lletra] : lletres)
    {
        TAULA_ODBC t;
        memset(&t, 0, sizeof t);
        t.tipus_taula = const_cast<char *>(tipus);
        EXPECT_EQ(lletra, DonaLletraTipusTaulaODBC(&t)) << (tipus ? tipus : "null");
    }
}

TEST_F(DialegSQL, TheChoiceIsRemembered)
{
    EXPECT_EQ(2, Executa({"select 121 1", "ok"}));
    // Opened again: B is selected; cancelling keeps the choice.
    Executa({"cancel"});
    EXPECT_EQ(2, Executa({"ok"}));
    // The same name on another catalog: found by name, without regard to case.
    cataleg[0].taula = const_cast<char *>("b");
    cataleg[1].taula = const_cast<char *>("X");
    // With one table left, the old position 2 no longer exists; only the name can lead to 1.
    con.NTaulesCataleg = 1;
    EXPECT_EQ(1, Executa({"ok"}));
    con.NTaulesCataleg = 4;
    // The mode at the moment of OK decides: the typed statement is passed over and the result is
    // b's position, not -1.
    EXPECT_EQ(1, Executa({"click 102", "set 131 to SELECT 1", "click 101", "ok"}));
    EXPECT_EQ(1, AlliberaTriaTaula_o_SQL());
    EXPECT_EQ(0, Executa({"cancel"}));
    auto c = Controls(KxGravadoraDialegs().back().inicial);
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), c[ID_MODE_TAULA_ODBC].marcat);
    EXPECT_EQ("", c[ID_TEXT_SQL_ODBC].text);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DialegSQL, PresetStatementsAndTables)
{
    EXPECT_EQ(1, ReservaTriaTaula_o_SQL("SELECT * FROM t"));
    EXPECT_EQ(-1, Executa({"ok"}));
    ASSERT_NE(nullptr, escrit);
    EXPECT_STREQ("SELECT * FROM t", escrit);
    auto c = Controls(KxGravadoraDialegs().back().inicial);
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), c[ID_MODE_SQL_ODBC].marcat);
    EXPECT_TRUE(c[ID_TEXT_SQL_ODBC].habilitat);
    EXPECT_EQ("SELECT * FROM t", c[ID_TEXT_SQL_ODBC].text);

    // A statement on three lines comes back on one.
    EXPECT_EQ(1, ReservaTriaTaula_o_SQL("SELECT a,\r\nb\nFROM t  "));
    EXPECT_EQ(-1, Executa({"ok"}));
    // The CR LF pair becomes a single space, like the lone LF, and the trailing blanks go.
    EXPECT_STREQ("SELECT a, b FROM t", escrit);

    // A table name presets table mode on that table.
    EXPECT_EQ(1, ReservaTriaTaula_o_SQL("C"));
    EXPECT_EQ(3, Executa({"ok"}));
    // Forgetting: table mode, no statement.
    EXPECT_EQ(1, AlliberaTriaTaula_o_SQL());
    EXPECT_EQ(3, Executa({"ok"})); // the position chosen last stays
    c = Controls(KxGravadoraDialegs().back().inicial);
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), c[ID_MODE_TAULA_ODBC].marcat);
    EXPECT_EQ("", c[ID_TEXT_SQL_ODBC].text);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DialegSQL, DoubleClicks)
{
    // Table mode: a double click chooses.
    EXPECT_EQ(4, Executa({"dblclick 121 3"}));
    // SQL mode: the name goes into the statement, delimited for the connection.
    EXPECT_EQ(-1, Executa({"click 102", "set 131 to SELECT * FROM ", "dblclick 121 3", "ok"}));
    // Only the name with a space is quoted; B, below, goes in bare.
    EXPECT_STREQ("SELECT * FROM \"nom carrer\"", escrit);
    // No click on 102 is needed: SQL mode is remembered from the run before.
    EXPECT_EQ(-1, Executa({"set 131 to SELECT * FROM ", "dblclick 121 1", "ok"}));
    EXPECT_STREQ("SELECT * FROM B", escrit);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DialegSQL, NothingChosenKeepsTheDialogOpen)
{
    // A blank statement.
    EXPECT_EQ(0, Executa({"click 102", "set 131 to    ", "ok", "cancel"}));
    // OK only shows the message; the dialog stays up to take the cancel, which gives the 0.
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Cal_triar_taula_o_escriure_SQL)}), Caixes());
    // No table in the list.
    KxGravadoraBuida();
    con.NTaulesCataleg = 0;
    // The click on 101 forces table mode, whatever mode the earlier run left.
    EXPECT_EQ(0, Executa({"click 101", "ok", "cancel"}));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Cal_triar_taula_o_escriure_SQL)}), Caixes());
    EXPECT_EQ(nullptr, escrit);
}

TEST_F(DialegSQL, ParametersThatEndTheDialog)
{
    EXPECT_EQ(0, DialegTriaTaula_o_SQL("reserva"));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find("module 'odbc_sql'"));
    KxGravadoraBuida();
    // Text that is neither a known word nor two addresses also returns 1, so the message is what
    // distinguishes this case from a first table chosen.
    EXPECT_EQ(1, DialegTriaTaula_o_SQL("una cosa"));
    EXPECT_EQ((std::vector<std::string>{FormataMissatge(msg_general::Error_intern_s_s, "una cosa", " !=2")}),
              Caixes());
    KxGravadoraBuida();
    EXPECT_EQ(1, DialegTriaTaula_o_SQL("ALLIBERA"));
    EXPECT_TRUE(Caixes().empty());
}
} // namespace
} // namespace kxodbc

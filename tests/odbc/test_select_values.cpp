// Field values by SELECT: the statement with its bound condition values, and the rows that the
// real driver gives compared with what sqlite3 gives for the same SELECT with the values
// written in; no temporary query or statement stays on the data source.
#include "general/arrays.h"
#include "messages/general.h"
#include "odbc/join_values.h"
#include "odbc/select_values.h"
#include "odbc_tables_fixture.h"
#include "sql_fixture.h"

namespace kxodbc
{
namespace
{
// Fixture for the values read by SELECT. Some tests only compose the statement over a hand-made
// table, while others call ObreMunicipis and read real rows through Llegeix. Llegeix also checks
// at each call that the data source ends with as many queries and statements as it had before.
class ValorsSelect : public SqlTest
{
  protected:
    BD_ODBC *bd = nullptr;

    void TearDown() override
    {
        AlliberaBDODBC(bd);
        // The tests change global settings, such as the one that treats blanks as null, and may
        // leave them set; this keeps them from reaching the next test.
        ReiniciaValorsCampsODBC();
        SqlTest::TearDown();
    }

    // The test database with a table of towns; query 0 reads it.
    void ObreMunicipis()
    {
        CreaBaseProva();
        // The rows are chosen for the conditions: a repeated name for DISTINCT, a quote, a null
        // name, populations of different lengths that would sort wrongly as text, and notes with
        // blanks at the end and at the start.
        CreaBaseDades(db,
                      "create table municipis(codi integer, nom varchar(30), pob integer, nota varchar(10));"
                      "insert into municipis values(1,'Sant Cugat',90000,'a  ');"
                      "insert into municipis values(2,'Girona',100000,'  b');"
                      "insert into municipis values(3,'L''Hospitalet',250000,null);"
                      "insert into municipis values(4,'Santa Coloma',120000,'c');"
                      "insert into municipis values(5,'Girona',99,'');"
                      "insert into municipis values(6,null,5,'d');"
                      "insert into municipis values(7,'Olot',35000,'e');");
        bd = ObreFont(dir / "dades" / "prova.dsn");
        ASSERT_NE(nullptr, bd);
        ASSERT_NE(nullptr, ObreTaulaOSelectODBC(bd, 0, 0, 0, nullptr, "municipis", 0));
        // The count has to be made here, because a first query with no records makes the reading
        // return nothing.
        ASSERT_EQ(0, ComptaRegistresConsultaODBC(bd, 0, 0));
        KxGravadoraBuida();
    }

    // The values of the rows, joined by '|' (each value read at its place).
    static std::vector<std::string> Valors(char **files, uint32_t n, const uint32_t *amplades, uint32_t k,
                                           bool amb_nul)
    {
        std::vector<std::string> v;
        for (uint32_t r = 0; r < n; r++)
        {
            std::string l;
            uint32_t lloc = 0;
            for (uint32_t i = 0; i < k; i++)
            {
                if (i) l += "|";
                // Without a NUL after each value, one that fills its width runs straight into the
                // next, so the length is limited to the width.
                l += std::string(files[r] + lloc, strnlen(files[r] + lloc, amplades[i]));
                // With widths 3 and 4 the second value starts at byte 4 when each value has its
                // NUL, and at byte 3 when it has none.
                lloc += amplades[i] + (amb_nul ? 1 : 0);
            }
            v.push_back(l);
        }
        return v;
    }

    // The rows of LlegeixValorsCampsODBC, in Windows-1252; the query and statement counts are
    // those of before the call.
    std::vector<std::string> Llegeix(std::vector<uint32_t> camps, uint32_t camp_condicio, uint8_t operador,
                                     const char *valor, uint8_t opcions = VALORS_ODBC_ACABA_AMB_NUL,
                                     int resultat = 1)
    {
        uint32_t consultes = bd->NConsultesSQL, sentencies = bd->Connexio[0].NSentencies;
        char **files = nullptr;
        // The 99 is there to be overwritten: finding 0 later proves that the function set the
        // count even when it gave no rows.
        uint32_t n = 99, *amplades = nullptr;
        EXPECT_EQ(resultat,
                  LlegeixValorsCampsODBC(bd, static_cast<uint32_t>(camps.size()), camps.data(), camp_condicio,
                                         operador, valor, &files, &n, &amplades, opcions));
        // Holds for failures too: the temporary query and its statement must be gone whatever the
        // result.
        EXPECT_EQ(consultes, bd->NConsultesSQL);
        EXPECT_EQ(sentencies, bd->Connexio[0].NSentencies);
        std::vector<std::string> v;
        if (files)
            v = Valors(files, n, amplades, static_cast<uint32_t>(camps.size()),
                       opcions & VALORS_ODBC_ACABA_AMB_NUL);
        // No rows means a null matrix, null widths and a count of 0, all three together.
        if (!files)
        {
            EXPECT_EQ(nullptr, amplades);
            EXPECT_EQ(0u, n);
        }
        // Both results belong to the caller and are released in different ways: the matrix with
        // its own function and the widths with free.
        AlliberaMatriu2D(files);
        free(amplades);
        return v;
    }
};

TEST_F(ValorsSelect, TheStatementHoldsMarkersAndTheValuesAreBound)
{
    TAULA_ODBC *t =
        NovaTaulaODBC("SELECT * from MUNICIPIS",
                      {{"CODI", SQL_INTEGER, 10}, {"NOM", SQL_VARCHAR, 30}, {"POB", SQL_INTEGER, 10}});
    // Duplicated on the heap because the table is released together with bd and must not point at
    // a literal.
    t->taula = strdup("MUNICIPIS");
    t->nregistres = 3;
    bd = NovaBDODBC(t);
    // The operators seen here are 0 =, 1 <>, 2 <, 3 >, 4 <=, 5 >=, 6 a range, 7 LIKE and 8 NOT
    // LIKE; 42 and 99 add no condition. Option 4 adds DISTINCT and ORDER BY. Each parameter is a
    // value and whether it is bound as a number: "25" is one for POB>=?, but not for POB=? nor for
    // the text field NOM.
    struct CAS
    {
        std::vector<uint32_t> camps;
        uint32_t camp;
        uint8_t operador;
        const char *valor;
        uint8_t opcions;
        uint8_t nul;
        std::string text;
        std::vector<std::pair<std::string, bool>> parametres;
    } casos[] = {
        {{0, 1}, 0, 99, nullptr, 4, 0, "SELECT DISTINCT CODI, NOM from MUNICIPIS ORDER BY CODI, NOM", {}},
        {{0}, 2, 0, "25", 0, 0, "SELECT CODI from MUNICIPIS WHERE (POB=?)", {{"25", false}}},
        {{0}, 2, 5, "25", 0, 0, "SELECT CODI from MUNICIPIS WHERE (POB>=?)", {{"25", true}}},
        {{0}, 2, 2, "x", 0, 0, "SELECT CODI from MUNICIPIS WHERE (POB<?)", {{"x", false}}},
        {{0}, 1, 3, "25", 0, 0, "SELECT CODI from MUNICIPIS WHERE (NOM>?)", {{"25", false}}},
        {{0}, 2, 4, " 7.5 ", 0, 0, "SELECT CODI from MUNICIPIS WHERE (POB<=?)", {{" 7.5 ", true}}},
        {{0},
         2,
         6,
         "10,20",
         0,
         0,
         "SELECT CODI from MUNICIPIS WHERE (POB>=? AND POB<=?)",
         {{"10", true}, {"20", true}}},
        {{0},
         2,
         6,
         "10",
         0,
         0,
         "SELECT CODI from MUNICIPIS WHERE (POB>=? AND POB<=?)",
         {{"10", true}, {"10", true}}},
        {{1}, 1, 7, "Sant", 0, 0, "SELECT NOM from MUNICIPIS WHERE (NOM LIKE ?)", {{"%Sant%", false}}},
        {{1}, 1, 8, "Sant", 0, 0, "SELECT NOM from MUNICIPIS WHERE (NOM NOT LIKE ?)", {{"%Sant%", false}}},
        {{1},
         1,
         7,
         "5%_!",
         0,
         0,
         "SELECT NOM from MUNICIPIS WHERE (NOM LIKE ? ESCAPE '!')",
         {{"%5!%!_!!%", false}}},
        {{1},
         1,
         8,
         "a_b",
         0,
         1,
         "SELECT NOM from MUNICIPIS WHERE (NOM NOT LIKE ? ESCAPE '!' OR NOM is null)",
         {{"%a!_b%", false}}},
        {{1},
         1,
         8,
         "Sant",
         0,
         1,
         "SELECT NOM from MUNICIPIS WHERE (NOM NOT LIKE ? OR NOM is null)",
         {{"%Sant%", false}}},
        {{1}, 1, 0, " ", 0, 0, "SELECT NOM from MUNICIPIS WHERE (NOM=?)", {{" ", false}}},
        {{1}, 1, 0, " ", 0, 1, "SELECT NOM from MUNICIPIS WHERE (NOM is null)", {}},
        {{1}, 1, 1, "", 0, 1, "SELECT NOM from MUNICIPIS WHERE (NOM is NOT null)", {}},
        {{1},
         1,
         1,
         "Olot",
         0,
         1,
         "SELECT NOM from MUNICIPIS WHERE (NOM<>? OR NOM is null)",
         {{"Olot", false}}},
        {{1}, 1, 1, "Olot", 0, 0, "SELECT NOM from MUNICIPIS WHERE (NOM<>?)", {{"Olot", false}}},
        {{1}, 1, 42, "Olot", 0, 0, "SELECT NOM from MUNICIPIS", {}},
        {{}, 0, 99, nullptr, 0, 0, "SELECT from MUNICIPIS", {}},
        {{0xFFFFFFFFu}, 0, 99, nullptr, 4, 0, "SELECT DISTINCT * from MUNICIPIS ORDER BY CODI, NOM, POB", {}},
    };
    for (const CAS &c : casos)
    {
        // The setting is global and changes the statement: a blank value gives "NOM=?" with 0 and
        // "NOM is null" with 1, and then there is nothing to bind. It is set in every case, so the
        // order of the cases does not matter.
        VALOR_BLANC_ES_NULL_ODBC = c.nul;
        std::string text;
        std::vector<PARAMETRE_SQL_ODBC> p;
        // The largest 32-bit value in the list marks the case of all fields. The call then gets
        // TOTS_ELS_CAMPS_ODBC as the count instead of the size of the list; the statement has a
        // '*', but ORDER BY still names each field.
        bool tots = c.camps.size() == 1 && c.camps[0] == 0xFFFFFFFFu;
        ASSERT_EQ(1, ComposaSelectValorsCampsODBC(bd, tots ? TOTS_ELS_CAMPS_ODBC : uint32_t(c.camps.size()),
                                                  c.camps.data(), c.camp, c.operador, c.valor, c.opcions,
                                                  text, p));
        EXPECT_EQ(c.text, text);
        std::vector<std::pair<std::string, bool>> parametres;
        // Compared apart from the text, since the values must travel only as parameters and never
        // be written into the statement.
        for (const PARAMETRE_SQL_ODBC &x : p)
            parametres.push_back({x.valor, x.numeric});
        EXPECT_EQ(c.parametres, parametres) << c.text;
    }
    EXPECT_TRUE(Caixes().empty());

    // A field out of range is an internal error.
    std::string text;
    std::vector<PARAMETRE_SQL_ODBC> p;
    // The table has three fields, so index 3 is the first one out of range. The second call uses
    // only the valid index 0 and fails through its condition field, 9; each call leaves one
    // message.
    uint32_t massa[] = {0, 3};
    EXPECT_EQ(0, ComposaSelectValorsCampsODBC(bd, 2, massa, 0, 99, nullptr, 0, text, p));
    EXPECT_EQ(0, ComposaSelectValorsCampsODBC(bd, 1, massa, 9, 0, "1", 0, text, p));
    ASSERT_EQ(2u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find("'odbc_sql'"));
    EXPECT_NE(std::string::npos, Caixes()[0].find(" j>taula_odbc_ori->ncamps"));
}

TEST_F(ValorsSelect, AQueryThatIsAStatementIsReadThroughItsTextWithAnAliasOnSQLServer)
{
    // No table name is set here, so the SELECT has to be read as a subquery in parentheses. The
    // field name with a blank is put between delimiters both in the list and in the condition.
    TAULA_ODBC *t =
        NovaTaulaODBC("SELECT * from t where x>1", {{"X", SQL_INTEGER, 10}, {"NOM LLARG", SQL_VARCHAR, 30}});
    bd = NovaBDODBC(t);
    std::string text;
    std::vector<PARAMETRE_SQL_ODBC> p;
    uint32_t camps[] = {1};
    ASSERT_EQ(1, ComposaSelectValorsCampsODBC(bd, 1, camps, 1, 0, "a", 0, text, p));
    EXPECT_EQ("SELECT \"NOM LLARG\" from (SELECT * from t where x>1) WHERE (\"NOM LLARG\"=?)", text);
    // SQL Server does not accept a subquery in FROM without an alias, hence the "as" expected from
    // here on. The name is duplicated because it is released with the connection.
    bd->Connexio[0].DBMS_Nom = strdup("Microsoft SQL Server");
    ASSERT_EQ(1, ComposaSelectValorsCampsODBC(bd, 1, camps, 0, 99, nullptr, 0, text, p));
    EXPECT_EQ("SELECT \"NOM LLARG\" from (SELECT * from t where x>1) as KeraXonInternalTable", text);
}

TEST_F(ValorsSelect, RowsEqualWhatSqliteGivesForTheSameSelect)
{
    ObreMunicipis();
    // The last member is the same query with the values written in by hand, which the sqlite3 tool
    // runs on the same file. The name field is null in row 6, so neither <> nor NOT LIKE selects
    // it, in either program.
    struct CAS
    {
        std::vector<uint32_t> camps;
        uint32_t camp;
        uint8_t operador;
        const char *valor;
        uint8_t opcions;
        std::string sqlite;
    } casos[] = {
        {{1}, 0, 99, nullptr, 6, "SELECT DISTINCT nom FROM municipis ORDER BY nom"},
        {{0, 1}, 0, 99, nullptr, 2, "SELECT codi, nom FROM municipis"},
        {{0}, 1, 0, "Girona", 2, "SELECT codi FROM municipis WHERE nom='Girona'"},
        {{0}, 1, 0, "L'Hospitalet", 2, "SELECT codi FROM municipis WHERE nom='L''Hospitalet'"},
        {{1, 2}, 1, 7, "Sant", 2, "SELECT nom, pob FROM municipis WHERE nom LIKE '%Sant%'"},
        {{1}, 1, 8, "Sant", 2, "SELECT nom FROM municipis WHERE nom NOT LIKE '%Sant%'"},
        {{0}, 2, 5, "100000", 2, "SELECT codi FROM municipis WHERE pob>=100000"},
        {{0}, 2, 2, "99", 2, "SELECT codi FROM municipis WHERE pob<99"},
        {{0}, 2, 6, "99,90000", 2, "SELECT codi FROM municipis WHERE pob>=99 AND pob<=90000"},
        {{0}, 1, 1, "Girona", 2, "SELECT codi FROM municipis WHERE nom<>'Girona'"},
        {{2, 0},
         1,
         3,
         "Olot",
         6,
         "SELECT DISTINCT pob, codi FROM municipis WHERE nom>'Olot' ORDER BY pob, codi"},
    };
    // The rows come in Windows-1252 and the tool answers in UTF-8, so they are converted before
    // the comparison.
    for (const CAS &c : casos)
        EXPECT_EQ(Sqlite(c.sqlite), AUTF8(Llegeix(c.camps, c.camp, c.operador, c.valor, c.opcions)))
            << c.sqlite;
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ValorsSelect, WildcardsInAValueStandForThemselves)
{
    ObreMunicipis();
    using V = std::vector<std::string>;
    // Unescaped, "t_C" would find "Sant Cugat" and "%" every name.
    EXPECT_EQ((V{}), Llegeix({0}, 1, 7, "t_C"));
    EXPECT_EQ((V{}), Llegeix({0}, 1, 7, "%"));
    // These three characters really are inside "Sant Cugat", which shows that the search still
    // works when nothing has to be escaped.
    EXPECT_EQ((V{"1"}), Llegeix({0}, 1, 7, "t C"));
    // No name contains a percent sign, so every name that is not null passes; an unescaped "%"
    // would have matched them all and left nothing.
    EXPECT_EQ(Sqlite("SELECT codi FROM municipis WHERE nom IS NOT NULL"), Llegeix({0}, 1, 8, "%"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ValorsSelect, AValueThatLooksLikeSqlSelectsNothing)
{
    ObreMunicipis();
    // Each text would widen the condition or add a statement if it were pasted into the SELECT.
    // Bound as a value it is only compared.
    const char *valors[] = {"x') OR ('1'='1", "x' OR '1'='1", "1 OR 1=1",
                            "Girona'; DROP TABLE municipis; --"};
    for (const char *v : valors)
    {
        EXPECT_TRUE(Llegeix({0}, 1, 0, v).empty()) << v;
        // The field is an integer and the value does not read as a number. SQLite places every
        // number before any text, so no population is greater than or equal to it.
        EXPECT_TRUE(Llegeix({0}, 2, 5, v).empty()) << v;
        EXPECT_TRUE(Llegeix({0}, 1, 7, v).empty()) << v;
    }
    EXPECT_EQ(Sqlite("SELECT count(*) FROM municipis"), std::vector<std::string>{"7"});
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ValorsSelect, BlankIsNullAndTrimmingSettings)
{
    ObreMunicipis();
    using V = std::vector<std::string>;
    // With the setting off, the empty value is compared as it is, and no name in the table is
    // empty; the null one in row 6 does not equal it.
    EXPECT_EQ((V{}), Llegeix({0}, 1, 0, ""));
    VALOR_BLANC_ES_NULL_ODBC = 1;
    EXPECT_EQ((V{"6"}), Llegeix({0}, 1, 0, ""));
    // Row 6 enters through the "is null" part that the setting adds; a plain <> would give 1, 3, 4
    // and 7.
    EXPECT_EQ((V{"1", "3", "4", "6", "7"}), Llegeix({0}, 1, 1, "Girona"));
    // Only Girona, in rows 2 and 5, has no 't' in its name; row 6 is added because its name is
    // null.
    EXPECT_EQ((V{"2", "5", "6"}), Llegeix({0}, 1, 8, "t"));
    VALOR_BLANC_ES_NULL_ODBC = 0;
    EXPECT_EQ((V{"2", "5"}), Llegeix({0}, 1, 8, "t"));

    // Trailing blanks go with bit 0, leading blanks with the left-trim setting.
    EXPECT_EQ((V{"1|a  ", "2|  b"}), Llegeix({0, 3}, 0, 4, "2"));
    EXPECT_EQ((V{"1|a", "2|  b"}),
              Llegeix({0, 3}, 0, 4, "2", VALORS_ODBC_ACABA_AMB_NUL | VALORS_ODBC_TREU_BLANCS_DRETA));
    // The other setting is off again by now, so the change from "  b" to "b" comes from this one
    // alone.
    TREU_BLANCS_ESQUERRA_VALORS_ODBC = 1;
    EXPECT_EQ((V{"1|a", "2|b"}),
              Llegeix({0, 3}, 0, 4, "2", VALORS_ODBC_ACABA_AMB_NUL | VALORS_ODBC_TREU_BLANCS_DRETA));
}

TEST_F(ValorsSelect, RowsWithAndWithoutANulAfterEachValue)
{
    CreaBaseProva();
    CreaBaseDades(db, "create table dos(p varchar(10), q varchar(10));"
                      "insert into dos values('a','bb');insert into dos values('ccc','dddd');");
    bd = ObreFont(dir / "dades" / "prova.dsn");
    ASSERT_NE(nullptr, ObreTaulaOSelectODBC(bd, 0, 0, 0, nullptr, "dos", 0));
    ASSERT_EQ(0, ComptaRegistresConsultaODBC(bd, 0, 0));
    KxGravadoraBuida();
    // The widths are those of the longest value of each column: 3 for "ccc" and 4 for "dddd".
    uint32_t camps[] = {0, 1};
    for (uint8_t opcions : {uint8_t(VALORS_ODBC_ACABA_AMB_NUL), uint8_t(0)})
    {
        char **files = nullptr;
        uint32_t n = 0, *amplades = nullptr;
        ASSERT_EQ(1, LlegeixValorsCampsODBC(bd, 2, camps, 0, 99, nullptr, &files, &n, &amplades, opcions));
        ASSERT_EQ(2u, n);
        EXPECT_EQ(3u, amplades[0]);
        EXPECT_EQ(4u, amplades[1]);
        if (opcions)
        {
            // A row has 3+1 bytes, 4+1 bytes and a closing NUL, 10 in all. The length is given to
            // the string because its constructor would otherwise stop at the first NUL.
            EXPECT_EQ(std::string("a\0\0\0bb\0\0\0\0", 10), std::string(files[0], 10));
            EXPECT_EQ(std::string("ccc\0dddd\0\0", 10), std::string(files[1], 10));
        }
        else
        {
            // Without the separate NULs it is 3+4 bytes and the closing one, 8 in all. Short
            // values are still filled with NULs up to their width.
            EXPECT_EQ(std::string("a\0\0bb\0\0\0", 8), std::string(files[0], 8));
            EXPECT_EQ(std::string("cccdddd\0", 8), std::string(files[1], 8));
        }
        AlliberaMatriu2D(files);
        free(amplades);
    }
    EXPECT_EQ(1u, bd->NConsultesSQL);
}

TEST_F(ValorsSelect, NoRecordsAndFailuresLeaveNothingBehind)
{
    ObreMunicipis();
    // No row matches, and this is not a failure: the call returns 1 and leaves no message.
    EXPECT_TRUE(Llegeix({0}, 1, 0, "Barcelona").empty());
    EXPECT_TRUE(Caixes().empty());
    // The table goes away under the data source: the opening fails and says so.
    CreaBaseDades(db, "drop table municipis;");
    // The last argument is the expected result, 0 this time. The counts checked inside Llegeix
    // show that the failed opening also cleans up after itself.
    EXPECT_TRUE(Llegeix({0}, 0, 99, nullptr, 0, 0).empty());
    EXPECT_TRUE(HiHaCaixa("Error in SQL execution. No records?"));

    // A first query without records reads nothing.
    bd->ConsultaSQL[0].taula_odbc->nregistres = 0;
    KxGravadoraBuida();
    EXPECT_TRUE(Llegeix({0}, 0, 99, nullptr).empty());
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ValorsSelect, KnownFieldsInMemoryAndTheirPositions)
{
    ObreMunicipis();
    TAULA_BD_MEMORIA m;
    ASSERT_EQ(1, OmpleValorsCampsODBC(bd, &m));
    EXPECT_EQ(4u, m.NCamps);
    EXPECT_EQ(7u, m.NRegistres);
    std::vector<uint32_t> amplades(m.amplada, m.amplada + 4);
    // The 12 comes from "L'Hospitalet" and "Santa Coloma". The note is 3 wide because of "  b",
    // whose leading blanks stay.
    EXPECT_EQ((std::vector<uint32_t>{1, 12, 6, 3}), amplades);
    std::vector<uint32_t> desplacaments(m.desplacament, m.desplacament + 4);
    // Each position is the one before plus its width and one NUL: 0, 0+1+1=2, 2+12+1=15 and
    // 15+6+1=22.
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 15, 22}), desplacaments);
    // The last value ends at 22+3+1=26, and one more NUL closes the row, which makes 27.
    EXPECT_EQ(4u + 1 + 22, m.LongitudFila);
    std::vector<std::string> files;
    for (uint32_t r = 0; r < m.NRegistres; r++)
    {
        std::string l;
        for (uint32_t i = 0; i < m.NCamps; i++)
            l += (i ? "|" : "") + std::string(m.fila[r] + m.desplacament[i]);
        files.push_back(l);
    }
    // The ifnull and rtrim calls reproduce what the reading in memory does: a null becomes empty
    // text and trailing blanks are removed.
    EXPECT_EQ(Sqlite("SELECT codi, ifnull(nom,''), pob, rtrim(ifnull(nota,'')) FROM municipis"),
              AUTF8(files));
    AlliberaTaulaBDMemoria(&m);
    EXPECT_EQ(1u, bd->NConsultesSQL);

    LLISTA_CAMPS_BD llista{m.NCamps, nullptr};
    // The function answers with the place in this list, not in the table. Field 2, "pob", is
    // therefore at 0 and field 1, "nom", at 1.
    uint32_t camps[] = {2, 1};
    llista = {2, camps};
    EXPECT_EQ(1u, CercaPosicioCampODBC(bd, "nom", &llista));
    EXPECT_EQ(0u, CercaPosicioCampODBC(bd, "pob", &llista));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(0xFFFFFFFFu, CercaPosicioCampODBC(bd, "NOM", &llista)); // case counts
    // This field exists in the table but not in the list, so it counts as not found and gives the
    // same message as an unknown name.
    EXPECT_EQ(0xFFFFFFFFu, CercaPosicioCampODBC(bd, "codi", &llista));
    EXPECT_EQ((std::vector<std::string>{MsgS(msg_general::No_trobo_camp_s, "NOM"),
                                        MsgS(msg_general::No_trobo_camp_s, "codi")}),
              Caixes());
}
} // namespace
} // namespace kxodbc

// SQL names and literals: which names stay plain words and how the others are delimited, the
// literals of values by field type, and that a hostile name or value stays one identifier or one
// literal when SQLite runs the text through the driver manager.
#include "dbf/dbf_descriptors.h"
#include "messages/general.h"
#include "odbc/sql_names.h"
#include "odbc/sql_field_values.h"
#include "odbc/table_handle.h"
#include "helpers/odbc_fixture.h"

namespace kxodbc
{
namespace
{
using NomsSQL = OdbcTest;

// The rest of the connection is zero bytes, so its pointers are null and only the delimiter can
// steer the result.
CONNEXIO_ODBC AmbCometa(char c)
{
    CONNEXIO_ODBC con;
    memset(&con, 0, sizeof con);
    con.DelimitadorCampSQL = c;
    return con;
}

TEST_F(NomsSQL, PlainWordsStayOtherNamesAreDelimitedWithTheClosingDelimiterDoubled)
{
    // A connection whose delimiter is a blank or 0 is expected to fall back to double quotes,
    // while no connection at all gives square brackets.
    CONNEXIO_ODBC cometes = AmbCometa('"'), accent = AmbCometa('`'), cap = AmbCometa(' '),
                  buida = AmbCometa(0);
    struct Cas
    {
        const char *nom;
        const CONNEXIO_ODBC *con;
        const char *esperat;
    };
    // Blanks and tabs in front are dropped before the name is judged, so " \tPOBLACIO" stays a
    // plain word. An inner blank, a hyphen, a dot, a digit in front, a byte above 0x7F or an empty
    // name calls for delimiters. Only the closing delimiter is doubled: a]b becomes [a]]b], but
    // a[b becomes [a[b].
    const Cas casos[] = {
        {"POBLACIO", &cometes, "POBLACIO"},
        {"POBLACIO", nullptr, "POBLACIO"},
        {"_x1", &cometes, "_x1"},
        {"NOM CARRER", &cometes, "\"NOM CARRER\""},
        {"NOM CARRER", nullptr, "[NOM CARRER]"},
        {"NOM-CARRER", &cometes, "\"NOM-CARRER\""},
        {"NOM-CARRER", nullptr, "[NOM-CARRER]"},
        {" \tPOBLACIO", &cometes, "POBLACIO"},
        {"a\"b", &cometes, "\"a\"\"b\""},
        {"a]b", nullptr, "[a]]b]"},
        {"a[b", nullptr, "[a[b]"},
        {"Poblaci\xF3", &cometes, "\"Poblaci\xF3\""},
        {"1a", &cometes, "\"1a\""},
        {"t.c", &cometes, "\"t.c\""},
        {"a`b c", &accent, "`a``b c`"},
        {"a b", &cap, "\"a b\""},
        {"a b", &buida, "\"a b\""},
        {"", &cometes, "\"\""},
    };
    for (const Cas &c : casos)
    {
        EXPECT_EQ(c.esperat, DelimitaNomSQL(c.nom, c.con)) << c.nom;
        EXPECT_EQ(c.esperat, DelimitaNomCampSQL(c.nom, c.con)) << c.nom;
    }
    // A null name gives an empty pair of delimiters, as an empty name does.
    EXPECT_EQ("[]", DelimitaNomSQL(nullptr, nullptr));
    // A name holding a NUL stops there, so the delimited name still closes in the text the driver
    // gets.
    EXPECT_EQ("\"CA\x01\"", DelimitaIdentificadorSQL(std::string("CA\x01\0\0x y", 7), '"', '"'));
    // The blank goes and the NUL cuts off the bracket, which leaves CA, a plain word that needs no
    // delimiters.
    EXPECT_EQ("CA", DelimitaIdentificadorSQL(std::string(" CA\0]", 5), '[', ']'));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(NomsSQL, ValuesByFieldType)
{
    BASE_DADES_XP *bd = CreaBDXP(5);
    ASSERT_NE(nullptr, bd);
    const char tipus[] = {'C', 'N', 'D', 'L', 'F'};
    // Field i takes letter i, so the field number in the cases below also picks the type: 0 is C,
    // 1 is N, 2 is D, 3 is L and 4 is F.
    for (uint32_t i = 0; i < 5; i++)
        bd->Camp[i].TipusCamp = tipus[i];
    TAULA_BD taula;
    InicialitzaTaulaBD(&taula, TAULA_BD_DBF, bd, 0);
    struct Cas
    {
        uint32_t camp;
        const char *valor;
        const char *literal; // null: refused
    };
    // Text keeps its characters and doubles its quotes. A number is written anew from its value,
    // so " 12.50 " gives 12.5 and 1e3 gives 1000. Anything left over after the number, an empty
    // text or nan is refused.
    const Cas casos[] = {
        {0, "O'Neil", "'O''Neil'"},
        {0, "", "''"},
        {0, "x'); DROP TABLE t; --", "'x''); DROP TABLE t; --'"},
        {1, "12.5", "12.5"},
        {1, " 12.50 ", "12.5"},
        {1, "+7", "7"},
        {1, "-0.25", "-0.25"},
        {1, "1e3", "1000"},
        {1, "12; DROP TABLE t", nullptr},
        {1, "12 13", nullptr},
        {1, "", nullptr},
        {1, "nan", nullptr},
        {2, "2004-07-31", "'2004-07-31'"},
        {3, "T", "'T'"},
        {4, "3.5", "3.5"},
        {4, "3.5'", nullptr},
    };
    for (const Cas &c : casos)
    {
        // Emptied for each case, or the box of a refused value would be counted against the next
        // one.
        KxGravadoraBuida();
        // A starting text shows that an accepted value replaces the string and is not appended to
        // it.
        std::string literal = "previous";
        bool ok = DelimitaValorSQLCampBD(c.valor, &taula, 0, c.camp, literal);
        if (c.literal)
        {
            EXPECT_TRUE(ok) << c.valor;
            EXPECT_EQ(c.literal, literal) << c.valor;
            EXPECT_TRUE(Caixes().empty()) << c.valor;
        }
        else
        {
            EXPECT_FALSE(ok) << c.valor;
            EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Caracters_invalids_camp_N)}), Caixes())
                << c.valor;
        }
    }
    // In the order of the field types above: quotes for C, D and L, nothing for N and F.
    const char *delimitadors[] = {"'", "", "'", "'", ""};
    for (uint32_t i = 0; i < 5; i++)
    {
        EXPECT_STREQ(delimitadors[i], DonaDelimitadorInicialValorSQL(&taula, 0, i)) << i;
        EXPECT_STREQ(delimitadors[i], DonaDelimitadorFinalValorSQL(&taula, 0, i)) << i;
    }
    AlliberaTaulaBD(&taula);
}

// Names and values that try to end their identifier or literal reach SQLite as one name and one
// value: the table is found and nothing else runs.
TEST_F(NomsSQL, HostileNamesAndValuesStayWhole)
{
    fs::create_directories(dir / "dades");
    CreaBaseDades(dir / "dades" / "h.db", "create table \"we\"\"ird t\"(\"k\"\"\" varchar(20));"
                                          "insert into \"we\"\"ird t\" values('O''Neil');"
                                          "create table keep(x integer);");
    fs::path dsn = dir / "dades" / "h.dsn";
    Escriu(dsn, "[ODBC]\nDriver={SQLite3}\nDatabase=h.db\n");
    BD_ODBC *bd = ObreFont(dsn);
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ('"', bd->Connexio[0].DelimitadorCampSQL);
    const CONNEXIO_ODBC *con = &bd->Connexio[0];
    // The statement reads SELECT "k""" FROM "we""ird t" WHERE "k"""='O''Neil'.
    std::string sql = "SELECT " + DelimitaNomCampSQL("k\"", con) + " FROM " +
                      DelimitaNomSQL("we\"ird t", con) + " WHERE " + DelimitaNomCampSQL("k\"", con) + "=" +
                      LiteralTextSQL("O'Neil");
    EXPECT_EQ("O'Neil", Consulta(bd, 0, 0, sql.c_str()));
    // The whole text becomes one name, "keep""; DROP TABLE keep; --", and no table is called that,
    // so an error is the right answer.
    std::string hostil = "SELECT count(*) FROM " + DelimitaNomSQL("keep\"; DROP TABLE keep; --", con);
    EXPECT_EQ("<error>", Consulta(bd, 0, 0, hostil.c_str()));
    // A count of 0, and not an error, shows that the table is still there.
    EXPECT_EQ("0", Consulta(bd, 0, 0, "SELECT count(*) FROM keep"));
    AlliberaBDODBC(bd);
}
} // namespace
} // namespace kxodbc

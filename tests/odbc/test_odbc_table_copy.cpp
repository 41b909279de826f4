// Copying a table between two SQLite databases, checked with the sqlite3 tool (schema and rows),
// with a value that looks like SQL arriving as data and an existing destination refused before
// anything is made; the column definitions and values of the database systems SQLite cannot play
// (ACCESS, EXCEL, Oracle) through the functions that take them.
#include "sql_fixture.h"

#include "general/strings.h"
#include "messages/general.h"
#include "odbc/odbc_data_types.h"
#include "odbc/odbc_table_copy.h"

namespace kxodbc
{
namespace
{
// Fixture for the copy tests. CreaBases makes a source and a destination database, the copy runs
// between their two paths, and Sqlite3 reads schema and rows back with the separate command-line
// tool. What is compared therefore never passes through the code under test on its way back.
class CopiaTaula : public SqlTest
{
  protected:
    fs::path font, desti;

    void CreaBases()
    {
        // The folder has to exist before the two files are made, because SQLite creates a missing
        // database file but not the folder that holds it.
        fs::create_directories(dir / "dades");
        font = dir / "dades" / "font.db";
        desti = dir / "dades" / "desti.db";
        // Each row has its part. Row 1 holds a quote, row 2 an accented letter in UTF-8, SQL text
        // in the numeric column (SQLite keeps it as text, since it does not read as a number), a
        // date before 1900 and an empty note, and row 3 is null in all but the id.
        CreaBaseDades(font,
                      "create table t(id integer not null, nom varchar(20), import numeric(30,2), "
                      "data date, moment timestamp, nota text);"
                      "insert into t values(1,'l''Hospitalet',12.5,'2004-07-31','2004-07-31 10:30:00','x');"
                      "insert into t values(2,'Girona \xC3\xA0','1); DROP TABLE t; --','1850-03-01',null,'');"
                      "insert into t values(3,null,null,null,null,null);");
        // The mixed case of this name matters: the refusal test asks for it in three spellings and
        // expects the message to give it as written here.
        CreaBaseDades(desti, "create table Existent(a integer);");
    }
    std::vector<std::string> Sqlite3(const fs::path &db, const std::string &sql)
    {
        // Each row comes back as one line with its columns joined by '|'. The tool prints NULL as
        // empty text, so a NULL and an empty string cannot be told apart in these lines.
        return Linies(Executa({"sqlite3", "-separator", "|", db.string(), sql}));
    }
};

TEST_F(CopiaTaula, TableCopiedWithItsTypesAndEveryRowAsData)
{
    CreaBases();
    // The copy returns 0 when it succeeds and 1 when it is refused or fails. The last argument is
    // a plain table name here and a whole SELECT in the next test.
    ASSERT_EQ(0, CopiaTaulaEntreFontsODBC(W(desti).c_str(), "copia", W(font).c_str(), "t"));
    std::vector<std::string> schema = Sqlite3(desti, ".schema copia");
    ASSERT_EQ(1u, schema.size());
    const std::string &s = schema[0];
    EXPECT_NE(std::string::npos, s.find("CREATE TABLE copia (id ")) << s;
    // The types come from the two catalogs (the driver gives no NOT NULL for a result column).
    for (const char *columna : {"nom varchar(20)", "data date", "moment timestamp", "import "})
        EXPECT_NE(std::string::npos, s.find(columna)) << s;
    // One query serves both tables, with the name put in place of %s. The datetime() call brings
    // the timestamps to one form without fractions of a second, so only the moment itself is
    // compared, and the order by id lines the rows up.
    const char *files = "select id,nom,import,data,datetime(moment),nota from %s order by id";
    EXPECT_EQ(Sqlite3(font, FormataText(files, "t")), Sqlite3(desti, FormataText(files, "copia")));
    // The text in the numeric column arrived as a value; the source keeps its table.
    EXPECT_EQ(std::vector<std::string>{"1); DROP TABLE t; --"},
              Sqlite3(desti, "select import from copia where id=2"));
    EXPECT_EQ(std::vector<std::string>{"3"}, Sqlite3(font, "select count(*) from t"));
    // Blanks and NULLs are written as NULL.
    EXPECT_EQ(std::vector<std::string>{"2"}, Sqlite3(desti, "select count(*) from copia where nota is null"));
}

TEST_F(CopiaTaula, SelectCopiedIntoTheSameSource)
{
    CreaBases();
    // The source is also the destination, so the new table is written to the database that the
    // SELECT reads. The condition id<3 leaves out the row of nulls.
    ASSERT_EQ(0, CopiaTaulaEntreFontsODBC(W(font).c_str(), "Sel", W(font).c_str(),
                                          "SELECT id, nom FROM t WHERE id<3"));
    EXPECT_EQ((std::vector<std::string>{"1|l'Hospitalet", "2|Girona \xC3\xA0"}),
              Sqlite3(font, "select id, nom from Sel order by id"));
}

TEST_F(CopiaTaula, ExistingDestinationRefusedBeforeAnythingIsMade)
{
    CreaBases();
    // Taken once before the loop: every pass must leave the destination exactly as it was at the
    // start.
    const std::vector<std::string> abans = Sqlite3(desti, ".schema");
    // SQLite ignores the case of ASCII letters in table names, so the three spellings all name the
    // table that exists. The message is expected with the stored name, not with the one asked for.
    for (const char *nom : {"EXISTENT", "existent", "Existent"})
    {
        // The recorded messages are emptied in each pass, or the message of the first spelling
        // would satisfy the check for the other two.
        KxGravadoraBuida();
        EXPECT_EQ(1, CopiaTaulaEntreFontsODBC(W(desti).c_str(), nom, W(font).c_str(), "t")) << nom;
        EXPECT_TRUE(HiHaCaixa(MsgS(msg_general::Taula_s_ja_existeix_desti, "Existent"))) << nom;
        EXPECT_EQ(abans, Sqlite3(desti, ".schema"));
        EXPECT_EQ(std::vector<std::string>{}, Sqlite3(desti, "select * from Existent"));
    }
}

TEST_F(CopiaTaula, MissingSourceTableFails)
{
    CreaBases();
    EXPECT_EQ(1, CopiaTaulaEntreFontsODBC(W(desti).c_str(), "copia", W(font).c_str(), "no_hi_es"));
    EXPECT_FALSE(Caixes().empty());
    // The destination name was free, so the failure comes from the source; the schema shows that
    // no empty "copia" was left behind.
    EXPECT_EQ(std::vector<std::string>{"CREATE TABLE Existent(a integer);"}, Sqlite3(desti, ".schema"));
}

TEST_F(CopiaTaula, PlainTypeNames)
{
    // The accepted names are words of letters separated by blanks, with at most one closing list
    // of numbers in parentheses. Thus "numeric(10, 2) " passes with its blanks, while "A(1) B"
    // fails for the text after the list, "A()" for the empty list and "TIME_STAMP" for the
    // underscore.
    const std::pair<const char *, bool> casos[] = {
        {"VARCHAR", true},
        {"LONG VARCHAR ", true},
        {"DOUBLE PRECISION", true},
        {"NUMBER(19,0)", true},
        {"RAW(1)", true},
        {"varchar(20)", true},
        {"numeric(10, 2) ", true},
        {"", false},
        {"1INT", false},
        {"INT; DROP", false},
        {"x) ; --", false},
        {"A(1)(2)", false},
        {"A(1) B", false},
        {"A()", false},
        {"A(1", false},
        {"TIME_STAMP", false},
        {"A(x)", false},
        {"N\"X\"", false},
    };
    for (const auto &[nom, pla] : casos)
        EXPECT_EQ(pla, EsNomTipusSQLPla(nom)) << nom;
    EXPECT_FALSE(EsNomTipusSQLPla(nullptr));
}

// A hand-made connection of a database system, with a catalog of one DECIMAL type.
struct CONNEXIO_PROVA
{
    CONNEXIO_ODBC con{};
    TIPUS_ODBC decimal{};
    // The connection and the type point into these arrays of the same object, so a CONNEXIO_PROVA
    // must stay where it was built: a copy would still point at the arrays of the first one.
    char nom_sgbd[32];
    char nom_tipus[16] = "DECIMAL";
    char parametres[32] = "precision, scale";

    explicit CONNEXIO_PROVA(const char *sgbd, bool cataleg)
    {
        CopiaCadenaLimitada(nom_sgbd, sgbd, sizeof nom_sgbd);
        con.DBMS_Nom = nom_sgbd;
        con.DelimitadorCampSQL = '"';
        decimal.TYPE_NAME = nom_tipus;
        decimal.DATA_TYPE = SQL_DECIMAL;
        decimal.COLUMN_SIZE = 38;
        // The text names two parameters, which is what lets a field of precision 10 and scale 2
        // become DECIMAL(10,2) when the catalog is used.
        decimal.CREATE_PARAMS = parametres;
        if (cataleg)
        {
            // The single type serves as an array of one element. Without a catalog the pointer
            // stays null and the count zero from the initialisation of con.
            con.Tipus = &decimal;
            con.NTipus = 1;
        }
    }
};

CAMP_ODBC Camp(char *nom, int16_t tipus, char *original, uint32_t precisio, uint16_t escala,
               uint16_t nullable)
{
    // Fields not set below stay zero. The name and type pointers are kept as given, so the
    // caller's arrays must outlive the returned field.
    CAMP_ODBC c{};
    c.nom = nom;
    c.TipusDadaSQL = tipus;
    c.TipusOriginal = original;
    c.Precisio = precisio;
    c.Escala = c.Escala_Original = escala;
    c.Nullable = nullable;
    return c;
}

TEST_F(CopiaTaula, ColumnDefinitionsOfOtherSystems)
{
    char memo[] = "memo", nom[] = "nom", import[] = "import", m[] = "m";
    char tipus_memo[] = "LONGCHAR", tipus_text[] = "VARCHAR", tipus_decimal[] = "decimal",
         tipus_m[] = "timestamp";
    // Each case gives a field, the two systems, whether both connections have the catalog, and the
    // exact definition expected. The lengths 300 and 200 lie on either side of the 255 characters
    // that an Access text column can hold.
    struct
    {
        CAMP_ODBC camp;
        const char *font, *desti;
        bool cataleg;
        const char *esperat;
    } casos[] = {
        // A memo column to Oracle without catalog types: the blank of the name stays.
        {Camp(memo, SQL_LONGVARCHAR, tipus_memo, 0, 0, SQL_NULLABLE), "ACCESS", "Oracle", false,
         "memo LONG VARCHAR "},
        // A long VARCHAR into ACCESS from another system: LONGTEXT without parameters.
        {Camp(nom, SQL_VARCHAR, tipus_text, 300, 0, SQL_NULLABLE), "SQLite", "ACCESS", true, "nom LONGTEXT"},
        {Camp(nom, SQL_VARCHAR, tipus_text, 300, 0, SQL_NULLABLE), "SQLite", "Oracle", false,
         "nom VARCHAR(300)"},
        {Camp(nom, SQL_VARCHAR, tipus_text, 200, 0, SQL_NO_NULLS), "SQLite", "EXCEL", false,
         "nom VARCHAR(200)"},
        // NOT NULL kept except on EXCEL.
        {Camp(nom, SQL_VARCHAR, tipus_text, 200, 0, SQL_NO_NULLS), "SQLite", "ACCESS", false,
         "nom VARCHAR(200) NOT NULL"},
        // The catalog type and its two parameters.
        {Camp(import, SQL_DECIMAL, tipus_decimal, 10, 2, SQL_NULLABLE), "SQLite", "Oracle", true,
         "import DECIMAL(10,2)"},
        // Without catalog: no parameters of a DECIMAL on ACCESS, both elsewhere.
        {Camp(import, SQL_DECIMAL, tipus_decimal, 10, 2, SQL_NULLABLE), "SQLite", "ACCESS", false,
         "import NUMERIC"},
        {Camp(import, SQL_DECIMAL, tipus_decimal, 10, 0, SQL_NULLABLE), "SQLite", "Oracle", false,
         "import DECIMAL(10)"},
        {Camp(m, SQL_TYPE_TIMESTAMP, tipus_m, 23, 3, SQL_NULLABLE), "SQLite", "Oracle", false,
         "m TIMESTAMP(3)"},
        {Camp(m, SQL_TYPE_TIMESTAMP, tipus_m, 23, 3, SQL_NULLABLE), "SQLite", "EXCEL", false, "m TIMESTAMP"},
    };
    for (auto &c : casos)
    {
        // Both connections are built anew for each case with the same catalog flag, so a result
        // depends on nothing left by an earlier case.
        CONNEXIO_PROVA font(c.font, c.cataleg), desti(c.desti, c.cataleg);
        std::string definicio;
        EXPECT_TRUE(DonaDefinicioColumnaCopiaODBC(&c.camp, &font.con, &desti.con, true, definicio))
            << c.esperat;
        EXPECT_EQ(c.esperat, definicio);
    }
}

TEST_F(CopiaTaula, TypeNameThatIsNotPlainRefused)
{
    char nom[] = "g", tipus[] = "x) ; DROP TABLE t; --";
    CAMP_ODBC camp{};
    camp.nom = nom;
    // With no catalog on either side, the type text of the field itself is what gets checked, and
    // the message quotes that text and the field name.
    camp.TipusDadaSQL = SQL_GUID;
    camp.TipusOriginal = tipus;
    CONNEXIO_PROVA font("SQLite", false), desti("SQLite", false);
    // It starts with some text so that finding it empty afterwards proves that the refusal cleared
    // it, and no half-built definition can reach a CREATE TABLE.
    std::string definicio = "x";
    EXPECT_FALSE(DonaDefinicioColumnaCopiaODBC(&camp, &font.con, &desti.con, true, definicio));
    EXPECT_TRUE(definicio.empty());
    EXPECT_TRUE(HiHaCaixa(MsgS(msg_general::Tipus_SQL_s_camp_s_no_valid, tipus, "g")));
}

TEST_F(CopiaTaula, DatesBefore1900AreNullOnExcelOnly)
{
    CONNEXIO_PROVA excel("EXCEL", false), access("ACCESS", false);
    // The last two members are the answers expected on each system. The type counts as well as the
    // text: 1850-03-01 becomes null on EXCEL as a date but stays a value as VARCHAR. Blank text is
    // null on both, whatever its type, and "0" is not blank.
    struct
    {
        const char *valor;
        int16_t tipus;
        bool excel, access;
    } casos[] = {
        {"1850-03-01", SQL_TYPE_DATE, true, false},
        {"1850-03-01 10:00:00", SQL_TYPE_TIMESTAMP, true, false},
        {"1900-01-01", SQL_TYPE_DATE, false, false},
        {"1850-03-01", SQL_VARCHAR, false, false},
        {"", SQL_VARCHAR, true, true},
        {" \t", SQL_INTEGER, true, true},
        {nullptr, SQL_TYPE_DATE, true, true},
        {"0", SQL_INTEGER, false, false},
    };
    for (const auto &c : casos)
    {
        EXPECT_EQ(c.excel, ValorCopiaNulODBC(c.valor, c.tipus, &excel.con)) << (c.valor ? c.valor : "null");
        EXPECT_EQ(c.access, ValorCopiaNulODBC(c.valor, c.tipus, &access.con)) << (c.valor ? c.valor : "null");
    }
}
} // namespace
} // namespace kxodbc

// Opening a table or a SELECT: statement kinds and tables of origin as tables of cases, the rules
// of the database systems SQLite cannot play as functions of their names, and the three roads
// (statement, table name, dialog) on a real SQLite database with its column descriptions, long
// text lengths, repeated names, counts and failures.
#include "messages/general.h"
#include "general/dialog_helpers.h"
#include "odbc_tables_fixture.h"
#include "sql_fixture.h"

namespace kxodbc
{
namespace
{
using ObreSQL = SqlTest;

TEST_F(ObreSQL, StatementKinds)
{
    // The kind keeps the letter case of the text and puts one blank between its words. DISTINCT
    // and INDEX count only when something follows them: "SELECT DISTINCT" alone gives SELECT, and
    // "CREATE UNIQUE INDEX" alone gives CREATE UNIQUE. A second word that is not expected, as in
    // "drop view v", is left out.
    const std::pair<const char *, const char *> casos[] = {
        {"  select   distinct a from t", "select distinct"},
        {"CREATE UNIQUE INDEX i ON t(a)", "CREATE UNIQUE INDEX"},
        {"CREATE UNIQUE index i ON t(a)", "CREATE UNIQUE index"},
        {"CREATE UNIQUE CLUSTERED i ON t", "CREATE UNIQUE"},
        {"CREATE UNIQUE INDEX", "CREATE UNIQUE"},
        {"create table t(a int)", "create table"},
        {"UPDATE t SET a=1", "UPDATE"},
        {"DELETE FROM t WHERE a=1", "DELETE FROM"},
        {"delete t", "delete"},
        {"INSERT INTO t VALUES(1)", "INSERT INTO"},
        {"drop view v", "drop"},
        {"SELECT", "SELECT"},
        {"SELECT *", "SELECT"},
        {"SELECT DISTINCT", "SELECT"},
        {"SELECT INTO x FROM t", "SELECT INTO"},
        {"\t ALTER  TABLE t ADD b int", "ALTER TABLE"},
        {"", ""},
    };
    for (const auto &[text, tipus] : casos)
    {
        // The function gets a writable copy that includes the terminator, so even the empty text
        // has one byte to point at.
        std::vector<char> b(text, text + strlen(text) + 1);
        EXPECT_STREQ(tipus, DonaTipusSentenciaSQL(b.data())) << text;
    }
    // Blanks and tabs before the word are skipped, but the word must be followed by a blank: a tab
    // or a line break there gives 0, and so does a null text.
    const std::pair<const char *, int> selects[] = {
        {"SELECT * FROM t", 1}, {"  \tselect a from t", 1}, {"SELECT\ta FROM t", 0}, {"SELECT\na FROM t", 0},
        {"SELECT", 0},          {"SELECTa FROM t", 0},      {"UPDATE t SET a=1", 0}, {nullptr, 0},
    };
    // A null text is replaced in the message, because streaming a null char pointer is undefined.
    for (const auto &[text, es] : selects)
        EXPECT_EQ(es, EsSentenciaSELECT(text)) << (text ? text : "null");
}

TEST_F(ObreSQL, TablesOfOrigin)
{
    CONNEXIO_ODBC con;
    memset(&con, 0, sizeof con);
    con.DelimitadorCampSQL = '"';
    TAULA_ODBC cataleg[5];
    memset(cataleg, 0, sizeof cataleg);
    // The names are beginnings of one another on purpose, so that a search that stops at the first
    // match would pick Road where Roads or Roadsides is meant.
    const char *noms[] = {"Road", "Roads", "Road side", "t", "Roadsides"};
    // The catalog only borrows the literals, and nothing in this test may free them.
    for (int i = 0; i < 5; i++)
        cataleg[i].taula = const_cast<char *>(noms[i]);
    con.TaulaCataleg = cataleg;
    con.NTaulesCataleg = 5;
    // The result is the position in the catalog counted from 1, with 0 for no table. Roads gives 2
    // although Road, at 1, also begins the text. Letter case does not matter, and square brackets
    // are accepted although the connection delimits with double quotes. Extra blanks are allowed
    // after FROM, but not before SELECT or between the star and FROM.
    const std::pair<const char *, int> casos[] = {
        {"SELECT * FROM Roads WHERE x=1", 2},
        {"SELECT * FROM  Roads WHERE x=1", 2},
        {"SELECT *  FROM Roads WHERE x=1", 0},
        {" SELECT * FROM Roads", 0},
        {"select * from road", 1},
        {"SELECT * FROM \"Road side\" WHERE x=1", 3},
        {"SELECT * FROM [Roads]", 2},
        {"SELECT * FROM Roadside", 0}, // a longer name is no table of the catalog
        {"SELECT * FROM Roadsides", 5},
        {"SELECT * FROM t,u", 4},
        {"SELECT * FROMt", 0},
        {"SELECT a FROM t", 0},
        {"SELECT * FROM", 0},
    };
    for (const auto &[text, k] : casos)
        EXPECT_EQ(k, CercaTaulaDeSELECT(text, &con, 1)) << text;
    // With 0 as the last argument the name must end the statement, so the same table followed by
    // WHERE is not found.
    EXPECT_EQ(4, CercaTaulaDeSELECT("SELECT * from t", &con, 0));
    EXPECT_EQ(0, CercaTaulaDeSELECT("SELECT * from t WHERE a=1", &con, 0));
    // Without a connection there is no catalog to search, and the answer is 0.
    EXPECT_EQ(0, CercaTaulaDeSELECT("SELECT * from t", nullptr, 1));
}

// Rules of the database systems SQLite cannot play, as functions of their names.
TEST_F(ObreSQL, DatabaseSystemRules)
{
    // Each row holds two answers for one result code: whether the opening goes on, and whether a
    // measured maximum length may be used.
    struct CasExecucio
    {
        SQLRETURN r;
        const char *dbms;
        bool obre, longitud;
    };
    // SQL_SUCCESS and SQL_NO_DATA pass both checks here. SQL_SUCCESS_WITH_INFO depends on the
    // system: Microsoft SQL Server passes both in either letter case, Oracle passes only the
    // opening, and DBASE or an unknown name passes neither. SQL_ERROR is refused even for Oracle.
    const CasExecucio execucions[] = {
        {SQL_SUCCESS, "DBASE", true, true},
        {SQL_NO_DATA, "SQLite", true, true},
        {SQL_SUCCESS_WITH_INFO, "Microsoft SQL Server", true, true},
        {SQL_SUCCESS_WITH_INFO, "microsoft sql server", true, true},
        {SQL_SUCCESS_WITH_INFO, "Oracle", true, false},
        {SQL_SUCCESS_WITH_INFO, "DBASE", false, false},
        {SQL_SUCCESS_WITH_INFO, nullptr, false, false},
        {SQL_ERROR, "Oracle", false, false},
    };
    for (const CasExecucio &c : execucions)
    {
        EXPECT_EQ(c.obre, AcceptaExecucioODBC(c.r, c.dbms)) << c.r << (c.dbms ? c.dbms : "");
        EXPECT_EQ(c.longitud, AcceptaExecucioLongitudMaximaODBC(c.r, c.dbms))
            << c.r << (c.dbms ? c.dbms : "");
    }

    // The first five fields are what the driver describes, the last two what the adjustment must
    // leave.
    struct CasColumna
    {
        int16_t tipus;
        uint16_t escala;
        uint32_t radix, precisio;
        const char *dbms;
        uint16_t escala_esperada;
        uint32_t precisio_esperada;
    };
    const CasColumna columnes[] = {
        {SQL_FLOAT, 0, 10, 15, "SQLite", 16, 15},  {SQL_FLOAT, 0, 10, 15, "DBASE", 0, 15},
        {SQL_REAL, 0, 10, 7, "SQLite", 7, 7},      {SQL_DOUBLE, 0, 10, 15, nullptr, 16, 15},
        {SQL_DOUBLE, 3, 10, 15, "SQLite", 3, 15},  {SQL_INTEGER, 0, 10, 10, "SQLite", 0, 10},
        {SQL_FLOAT, 0, 2, 126, "Oracle", 16, 418}, {SQL_FLOAT, 0, 2, 126, "SQLite", 16, 126},
        {SQL_DECIMAL, 0, 10, 38, "Oracle", 0, 38},
    };
    for (const CasColumna &c : columnes)
    {
        CAMP_ODBC camp;
        memset(&camp, 0, sizeof camp);
        camp.TipusDadaSQL = c.tipus;
        // Both scales start from the driver's value, and only Escala may change. The check on
        // Escala_Original below makes sure that the driver's answer can still be read afterwards.
        camp.Escala = camp.Escala_Original = c.escala;
        camp.Radix = c.radix;
        camp.Precisio = c.precisio;
        AjustaColumnaDescritaODBC(&camp, c.dbms);
        EXPECT_EQ(c.escala_esperada, camp.Escala) << c.tipus << (c.dbms ? c.dbms : "");
        EXPECT_EQ(c.escala, camp.Escala_Original);
        EXPECT_EQ(c.precisio_esperada, camp.Precisio) << c.tipus << (c.dbms ? c.dbms : "");
    }

    // SQL Server demands a name for a derived table, while Oracle does not accept AS before one,
    // so the alias is written only for the first.
    EXPECT_EQ("SELECT COUNT(*) AS NUMREG from (SELECT * FROM t) as KeraXonInternalTable",
              TextComptaRegistresODBC("SELECT * FROM t", "Microsoft SQL Server"));
    EXPECT_EQ("SELECT COUNT(*) AS NUMREG from (SELECT * FROM t)",
              TextComptaRegistresODBC("SELECT * FROM t", "Oracle"));

    // It is the blank in the name that calls for the question, not its length: LLARGISSIM has ten
    // letters and is not asked about. The extension makes no difference, and neither does the
    // letter case of the system name, since "dBase" is enough.
    const std::pair<const char *, bool> dbase[] = {{"CARRERS", false},
                                                   {"NOM CARRER", true},
                                                   {"CARRERS.DBF", false},
                                                   {"A B.DBF", true},
                                                   {"LLARGISSIM", false}};
    for (const auto &[nom, pregunta] : dbase)
    {
        EXPECT_EQ(pregunta, CalPreguntaTaulaDBASEODBC("dBase", nom)) << nom;
        EXPECT_FALSE(CalPreguntaTaulaDBASEODBC("SQLite", nom)) << nom;
    }

    // The question itself: No unless the user says Yes.
    KxGravadoraResposta(IDYES);
    EXPECT_TRUE(PreguntaTaulaDBASEODBC());
    // Only one answer was queued, so this second question gets none and must count as No.
    EXPECT_FALSE(PreguntaTaulaDBASEODBC());
    std::vector<KX_CAIXA_GRAVADA> caixes = KxGravadoraCaixes();
    ASSERT_EQ(2u, caixes.size());
    EXPECT_EQ(Msg(msg_general::Nom_taula_dBASE_amb_blancs), caixes[0].text);
    EXPECT_EQ(Msg(msg_general::T_Atencio), caixes[0].titol);
    // MB_DEFBUTTON2 puts the default on No, so a careless Enter does not open the table.
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION), caixes[0].estil);
    KxGravadoraBuida();

    // A negative size means that the driver gave none, and 255 is taken. Other sizes are cut at
    // 8192 for the short types and at 2097152 for the long ones: 10000 becomes 8192 as
    // SQL_VARCHAR, while 3000 stays as it is as SQL_LONGVARCHAR.
    const struct
    {
        int64_t display;
        int16_t tipus;
        uint32_t esperat;
    } displays[] = {
        {-1, SQL_VARCHAR, 255},
        {10, SQL_VARCHAR, 10},
        {8191, SQL_CHAR, 8191},
        {10000, SQL_VARCHAR, 8192},
        {3000, SQL_LONGVARCHAR, 3000},
        {3000000, SQL_LONGVARCHAR, 2097152},
        {3000000, SQL_WLONGVARCHAR, 2097152},
        {2097152, SQL_LONGVARCHAR, 2097152},
        {-4, SQL_LONGVARCHAR, 255},
    };
    for (const auto &d : displays)
        EXPECT_EQ(d.esperat, LimitaDisplaySizeODBC(d.display, d.tipus)) << d.display;
}

// The same rules on a SQLite connection that calls itself by another system's name.
TEST_F(ObreSQL, RulesOfOtherSystemsOnARealConnection)
{
    BD_ODBC *bd = ObreProva();
    ASSERT_NE(nullptr, bd);
    // This adds a table to the database that is already open. The tables made by the fixture stay,
    // and tipus is queried further down.
    CreaBaseDades(db,
                  "create table \"nom carrer\"(Codi integer, Nom varchar(10)); insert into \"nom carrer\" "
                  "values(1,'u');");
    // The old name is freed before a new one from the same heap takes its place.
    free(bd->Connexio[0].DBMS_Nom);
    bd->Connexio[0].DBMS_Nom = strdup("DBASE");
    // A name with blanks that is not 8.3: the question; "No" cancels.
    EXPECT_EQ(nullptr, ObreTaulaOSelectODBC(bd, 0, 0, 0, nullptr, "nom carrer", 0));
    // No answer was queued, so the question counts as No, and that is reported as a cancel and not
    // as an error.
    EXPECT_EQ(ERROR_OBRE_TAULA_ODBC_CANCEL_LAT, DonaErrorObreTaulaODBC());
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Nom_taula_dBASE_amb_blancs)}), Caixes());
    KxGravadoraBuida();
    KxGravadoraResposta(IDYES);
    ASSERT_NE(nullptr, ObreTaulaOSelectODBC(bd, 0, 0, 0, nullptr, "nom carrer", 0));
    // The pointer belongs to query slot 0. The next opening uses slot 1, so this one is not
    // replaced.
    const TAULA_ODBC *t = bd->ConsultaSQL[0].taula_odbc;
    // Field names in capitals, descriptions as the driver gives them; no scale for a double.
    EXPECT_STREQ("CODI", t->Camp[0].nom);
    EXPECT_STREQ("Codi", t->Camp[0].descripcio.text[0]);
    ASSERT_NE(nullptr,
              ObreTaulaOSelectODBC(bd, 1, 0, NOVA_SENTENCIA_ODBC, "SELECT alt FROM tipus", nullptr, 0));
    // Under the name SQLite the same column would get a scale of 16.
    EXPECT_EQ(0, bd->ConsultaSQL[1].taula_odbc->Camp[0].Escala);

    // Counting with the alias of a derived table.
    free(bd->Connexio[0].DBMS_Nom);
    bd->Connexio[0].DBMS_Nom = strdup("Microsoft SQL Server");
    // The last argument is the query slot. SQLite accepts the alias too, so the text meant for SQL
    // Server can run here.
    ASSERT_EQ(0, ComptaRegistresConsultaODBC(bd, 0, 1));
    EXPECT_EQ(4u, bd->ConsultaSQL[1].taula_odbc->nregistres);
    // And the long text measured through it.
    ASSERT_NE(nullptr, ObreTaulaOSelectODBC(bd, 1, 0, 1, "SELECT nota FROM tipus WHERE id > 2", nullptr, 0));
    // The condition keeps row 3, which holds the longest text. A failed measurement would have
    // left 255.
    EXPECT_EQ(3000u, bd->ConsultaSQL[1].taula_odbc->Camp[0].Display_Size);
    AlliberaBDODBC(bd);
}

TEST_F(ObreSQL, SourceOfAQueryForAFromClause)
{
    // The query is built by hand and no driver takes part, so these are checks on text alone.
    BD_ODBC *bd = NovaBDODBC(NovaTaulaODBC("SELECT a FROM t WHERE a>1", {{"a", SQL_INTEGER, 10}}));
    // The length a buffer for it takes: the text before delimiting and 2 bytes for delimiters.
    EXPECT_EQ("(SELECT a FROM t WHERE a>1)", EscriuOrigenFromODBC(bd, 0, 0));
    // The text has 27 characters, so the length is 29. The 2 bytes are added even though a query
    // in parentheses gets no delimiters.
    EXPECT_EQ(strlen("(SELECT a FROM t WHERE a>1)") + 2, DonaLongitudOrigenFromODBC(bd, 0, 0));
    bd->Connexio[0].DBMS_Nom = strdup("Microsoft SQL Server");
    EXPECT_EQ("(SELECT a FROM t WHERE a>1) as KeraXonInternalTable", EscriuOrigenFromODBC(bd, 0, 0));
    // The alias is part of the source, so the length must grow with it.
    EXPECT_EQ(EscriuOrigenFromODBC(bd, 0, 0).size() + 2, DonaLongitudOrigenFromODBC(bd, 0, 0));
    TAULA_ODBC origen;
    memset(&origen, 0, sizeof origen);
    origen.taula = const_cast<char *>("nom \"carrer\"");
    // With a table of origin set, its delimited name takes the place of the query in parentheses.
    bd->ConsultaSQL[0].taula_odbc_ori = &origen;
    EXPECT_EQ("\"nom \"\"carrer\"\"\"", EscriuOrigenFromODBC(bd, 0, 0));
    EXPECT_EQ(strlen("nom \"carrer\"") + 2, DonaLongitudOrigenFromODBC(bd, 0, 0));
    // There is no query 1, and a slot that does not exist gives 0.
    EXPECT_EQ(0u, DonaLongitudOrigenFromODBC(bd, 0, 1));
    // The fn form is the ODBC escape for scalar functions, which the driver turns into its own
    // syntax. The column name is delimited because of its blank, but the source goes in as it is
    // given.
    EXPECT_EQ("SELECT Max({fn LENGTH(\"a b\")}) AS MaximaLongCamp FROM x",
              TextLongitudMaximaODBC("a b", "x", &bd->Connexio[0]));
    // The origin lives on the stack and its name is a literal, so the query lets go of it before
    // it is released.
    bd->ConsultaSQL[0].taula_odbc_ori = nullptr;
    AlliberaBDODBC(bd);
}

TEST_F(ObreSQL, DesiredWidths)
{
    CAMP_ODBC c;
    memset(&c, 0, sizeof c);
    // This name has 17 letters, more than the display size of 10, and a column is made at least
    // wide enough for its name.
    c.nom = const_cast<char *>("NOM_DE_17_LLETRES");
    c.Display_Size = 10;
    EXPECT_EQ(17u, DonaAmpladaDesitjadaCampODBC(&c));
    c.Display_Size = 200;
    // The cap follows the screen: 3/32 of its width, which is 75 for 800 pixels and 96 for 1024.
    EXPECT_EQ(75u, DonaAmpladaDesitjadaCampODBC(&c));
    PIXELS_PANTALLA_X = 1024;
    EXPECT_EQ(96u, DonaAmpladaDesitjadaCampODBC(&c));
    PIXELS_PANTALLA_X = 0;
    // With no screen width known, the cap is 80.
    EXPECT_EQ(80u, DonaAmpladaDesitjadaCampODBC(&c));
    PIXELS_PANTALLA_X = 4000; // would not fit the byte that keeps it
    // The display size is raised as well, or it would limit the result to 200 before the cap
    // could. The cap would be 4000 * 3 / 32 = 375, which is cut to 255.
    c.Display_Size = 400;
    EXPECT_EQ(255u, DonaAmpladaDesitjadaCampODBC(&c));
    // A real width, when there is one, is used in place of the display size, so 400 no longer
    // counts.
    c.AmpladaReal = 30;
    EXPECT_EQ(30u, DonaAmpladaDesitjadaCampODBC(&c));
    c.descripcio.text[0] = const_cast<char *>("Una descripcio de trenta-sis lletres");
    // The description has 36 letters and widens the column beyond the real width of 30, just as
    // the name did above.
    EXPECT_EQ(36u, DonaAmpladaDesitjadaCampODBC(&c));
    // The width is a global, so it is set back for the tests that run after this one.
    PIXELS_PANTALLA_X = 800;
}

TEST_F(ObreSQL, ATableNameOpensAllItsColumnsDescribed)
{
    BD_ODBC *bd = ObreProva();
    ASSERT_NE(nullptr, bd);
    SQLHSTMT h = ObreTaulaOSelectODBC(bd, 0, 0, 0, nullptr, "tipus", 0);
    ASSERT_NE(nullptr, h);
    // The handle returned is the one that the connection keeps, not a second one.
    EXPECT_EQ(bd->Connexio[0].hstmt[0], h);
    const TAULA_ODBC *t = bd->ConsultaSQL[0].taula_odbc;
    // The statement built from the name is kept in remarks and its kind in tipus_taula, as for a
    // statement that the caller typed.
    EXPECT_STREQ("SELECT * from tipus", t->remarks);
    EXPECT_STREQ("SELECT", t->tipus_taula);
    EXPECT_STREQ("tipus", t->taula);
    EXPECT_EQ(nullptr, bd->ConsultaSQL[0].taula_odbc_ori); // the catalog was not read
    ASSERT_EQ(7u, t->ncamps);
    struct Esperat
    {
        const char *nom;
        char lletra;
        uint32_t display;
        const char *tipus_original;
        uint8_t tractament;
    };
    // Numbers take treatment 3, text and dates 1. The BLOB has no field letter, so its size and
    // its treatment are 0 and it is hidden.
    const Esperat esperats[] = {
        {"id", 'N', 10, "INTEGER", 3},
        {"nom", 'C', 20, "varchar", 1},
        {"import", 'N', 10, "numeric", 3},
        {"alt", 'N', 54, "double", 3},
        {"data", 'D', 10, "date", 1},
        {"nota", 'C', 3000, "TEXT", 1}, // the longest value, not the driver's size
        {"foto", '-', 0, "BLOB", 0},
    };
    for (uint32_t i = 0; i < 7; i++)
    {
        const CAMP_ODBC &c = t->Camp[i];
        EXPECT_STREQ(esperats[i].nom, c.nom);
        EXPECT_STREQ(esperats[i].nom, c.descripcio.text[0]);
        EXPECT_EQ(esperats[i].lletra, DonaTipusDBFDeCampODBC(&c)) << c.nom;
        EXPECT_EQ(esperats[i].display, c.Display_Size) << c.nom;
        EXPECT_STREQ(esperats[i].tipus_original, c.TipusOriginal) << c.nom;
        EXPECT_EQ(esperats[i].tractament, c.TractamentVariable) << c.nom;
        EXPECT_EQ(esperats[i].lletra != '-' ? 1 : 0, c.visible) << c.nom;
        // Numbers start with "?" as their unit, since the driver tells none. The other columns
        // have an empty one.
        EXPECT_STREQ(esperats[i].tractament == 3 ? "?" : "", c.unitats) << c.nom;
    }
    EXPECT_EQ(16, t->Camp[3].Escala); // a double without decimals
    EXPECT_EQ(0, t->Camp[3].Escala_Original);
    EXPECT_EQ(10u, t->Camp[0].AmpladaDesitjada);
    // The value is 3000 long, but the width on screen stops at the cap of 75. The field id above
    // gets its full display size of 10.
    EXPECT_EQ(75u, t->Camp[5].AmpladaDesitjada);
    // This asks the database itself, so that the 3000 expected above rests on the data and not on
    // a limit in the code.
    EXPECT_EQ(Sqlite("select max(length(nota)) from tipus"), std::vector<std::string>{"3000"});
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(0, DonaErrorObreTaulaODBC());
    AlliberaBDODBC(bd);
}

TEST_F(ObreSQL, LongTextLengths)
{
    BD_ODBC *bd = ObreProva();
    ASSERT_NE(nullptr, bd);
    // All values NULL: nothing to measure.
    ASSERT_NE(nullptr, ObreTaulaOSelectODBC(bd, 0, 0, 0, "SELECT nota FROM tipus WHERE id=2", nullptr, 0));
    EXPECT_EQ(255u, bd->ConsultaSQL[0].taula_odbc->Camp[0].Display_Size);
    // The length is measured on the statement's own rows.
    ASSERT_NE(nullptr, ObreTaulaOSelectODBC(bd, 0, 0, 0, "SELECT nota FROM tipus WHERE id<>3", nullptr, 0));
    // Row 3, which holds the 3000 characters, is left out, and the longest value among the others
    // has 12. Measuring the whole table would give 3000 here.
    EXPECT_EQ(12u, bd->ConsultaSQL[0].taula_odbc->Camp[0].Display_Size);
    // A column that is an expression cannot be measured by its name.
    ASSERT_NE(nullptr, ObreTaulaOSelectODBC(bd, 0, 0, 0, "SELECT nota || 'x' FROM tipus", nullptr, 0));
    const CAMP_ODBC &c = bd->ConsultaSQL[0].taula_odbc->Camp[0];
    // The driver decides which type it reports for an expression. The size is checked only when it
    // is long text, because other types are not measured.
    if (c.TipusDadaSQL == SQL_LONGVARCHAR)
    {
        EXPECT_EQ(255u, c.Display_Size);
    }
    EXPECT_TRUE(Caixes().empty());
    // The length is measured through a further statement, and it must be gone after each opening.
    // Only the one that the queries share is left.
    EXPECT_EQ(1u, bd->Connexio[0].NSentencies);
    AlliberaBDODBC(bd);
}

TEST_F(ObreSQL, RepeatedColumnNamesTakeSuffixes)
{
    BD_ODBC *bd = ObreProva();
    ASSERT_NE(nullptr, bd);
    // Names are compared without regard to case. The second column becomes id_1. The third tries
    // Id_1, which is now taken, and ends as Id_1_2. The fourth is already called id_1, so it
    // becomes id_1_1.
    const char *sql = "SELECT id AS ID, id AS id, nom AS Id, nom AS id_1 FROM tipus";
    ASSERT_NE(nullptr, ObreTaulaOSelectODBC(bd, 0, 0, 0, sql, nullptr, 0));
    const TAULA_ODBC *t = bd->ConsultaSQL[0].taula_odbc;
    ASSERT_EQ(4u, t->ncamps);
    EXPECT_STREQ("ID", t->Camp[0].nom);
    EXPECT_STREQ("id_1", t->Camp[1].nom);
    EXPECT_STREQ("Id_1_2", t->Camp[2].nom); // suffixes accumulate
    EXPECT_STREQ("id_1_1", t->Camp[3].nom);
    // The labels stay as the driver gives them.
    EXPECT_STREQ("Id", t->Camp[2].descripcio.text[0]);
    // There is one warning for each clash, not for each column, and it shows the name as it was at
    // that moment. The third column therefore gives two, for Id and for Id_1.
    const std::vector<std::string> esperades = {MsgS(msg_general::Columna_SQL_repetida_s_s, sql, "id"),
                                                MsgS(msg_general::Columna_SQL_repetida_s_s, sql, "Id"),
                                                MsgS(msg_general::Columna_SQL_repetida_s_s, sql, "Id_1"),
                                                MsgS(msg_general::Columna_SQL_repetida_s_s, sql, "id_1")};
    EXPECT_EQ(esperades, Caixes());

    KxGravadoraBuida();
    // With this flag the repeated names are kept as the driver gives them and no warning is shown.
    // Code that looks a column up by name can then meet the same name twice.
    CONSERVA_NOMS_CAMPS_REPETITS_ODBC = 1;
    ASSERT_NE(nullptr, ObreTaulaOSelectODBC(bd, 0, 0, 0, sql, nullptr, 0));
    t = bd->ConsultaSQL[0].taula_odbc;
    EXPECT_STREQ("id", t->Camp[1].nom);
    EXPECT_STREQ("Id", t->Camp[2].nom);
    EXPECT_TRUE(Caixes().empty());
    AlliberaBDODBC(bd);
}

TEST_F(ObreSQL, TheCatalogTableGivesItsDescriptions)
{
    BD_ODBC *bd = ObreProva();
    ASSERT_NE(nullptr, bd);
    uint16_t s = 0;
    // The catalog is read through a statement, so one must exist first. Its index comes back in s
    // and is used again to read the fields.
    ASSERT_EQ(1, CreaSentenciaODBC(bd, 0, -1, &s));
    ASSERT_EQ(1, CarregaTaulesConnexioODBC(bd, 0, &s));
    EXPECT_NE(nullptr, bd->Connexio[0].hstmt[s]);
    CONNEXIO_ODBC &con = bd->Connexio[0];
    ASSERT_EQ(3u, con.NTaulesCataleg);
    uint16_t k = 0;
    // The order of the tables in the catalog is not relied on, so the position is searched for.
    while (k < con.NTaulesCataleg && strcmp(con.TaulaCataleg[k].taula, "tipus") != 0)
        k++;
    ASSERT_EQ(1, LlegeixCampsTaulaODBC(bd, 0, s, k));
    TAULA_ODBC &cat = con.TaulaCataleg[k];
    // What a ".rel" would give the fields of the table.
    cat.Camp[1].descripcio.text[0] = strdup("Nom del municipi");
    // The texts are heap copies, so that the catalog can own them like its other strings.
    cat.Camp[1].descripcio.text[2] = strdup("Municipality");
    // A width set in the catalog must win over the one worked out from the name and the display
    // size.
    cat.Camp[1].AmpladaDesitjada = 33;
    strcpy(cat.Camp[2].unitats, "EUR");
    cat.Camp[2].MostrarUnitats = 1;

    ASSERT_NE(nullptr, ObreTaulaOSelectODBC(bd, 0, 0, 0, nullptr, "tipus", 0));
    // The query points into the catalog array and has no copy of it, so the catalog must not be
    // freed or moved while the query is open.
    EXPECT_EQ(&cat, bd->ConsultaSQL[0].taula_odbc_ori);
    const TAULA_ODBC *t = bd->ConsultaSQL[0].taula_odbc;
    EXPECT_STREQ("Nom del municipi", t->Camp[1].descripcio.text[0]);
    EXPECT_STREQ("Municipality", t->Camp[1].descripcio.text[2]);
    EXPECT_EQ(33u, t->Camp[1].AmpladaDesitjada);
    EXPECT_STREQ("EUR", t->Camp[2].unitats);
    EXPECT_EQ(1, t->Camp[2].MostrarUnitats);

    // A table of origin found in a statement: the longest catalog name it begins with.
    ASSERT_NE(nullptr, ObreTaulaOSelectODBC(bd, 1, 0, NOVA_SENTENCIA_ODBC, "SELECT * from moltes WHERE n<3",
                                            nullptr, 0));
    // The condition after the name does not prevent the search from finding the table.
    EXPECT_STREQ("moltes", bd->ConsultaSQL[1].taula_odbc_ori->taula);
    // Another query of the same fields lends its descriptions.
    ASSERT_NE(nullptr, ObreTaulaOSelectODBC(bd, 2, 0, NOVA_SENTENCIA_ODBC, "SELECT * from tipus WHERE id=1",
                                            nullptr, 0));
    EXPECT_STREQ("Nom del municipi", bd->ConsultaSQL[2].taula_odbc->Camp[1].descripcio.text[0]);
    // Fewer source fields than the result: the rest take their labels.
    ASSERT_NE(nullptr,
              ObreTaulaOSelectODBC(bd, 3, 0, NOVA_SENTENCIA_ODBC, "SELECT * from buida, moltes", nullptr, 0));
    const TAULA_ODBC *u = bd->ConsultaSQL[3].taula_odbc;
    // The star over both tables gives four columns, more than buida, the table of origin, can
    // describe. Reading its descriptions by the column number of the result would run past its
    // end.
    ASSERT_EQ(4u, u->ncamps);
    EXPECT_STREQ("t", u->Camp[3].descripcio.text[0]);
    EXPECT_TRUE(Caixes().empty());
    AlliberaBDODBC(bd);
}

TEST_F(ObreSQL, StatementsThatAreNotSelects)
{
    BD_ODBC *bd = ObreProva();
    ASSERT_NE(nullptr, bd);
    ASSERT_NE(nullptr,
              ObreTaulaOSelectODBC(bd, 0, 0, 0, "  update moltes set t='x' where n<=3  ", nullptr, 0));
    const TAULA_ODBC *t = bd->ConsultaSQL[0].taula_odbc;
    // The kind is in capitals although the statement was typed in small letters. The text in
    // remarks keeps its case and loses only the blanks around it.
    EXPECT_STREQ("UPDATE", t->tipus_taula);
    EXPECT_STREQ("update moltes set t='x' where n<=3", t->remarks);
    EXPECT_EQ(0u, t->ncamps);
    EXPECT_EQ(3u, t->nregistres); // the rows it changed
    // The count is taken outside this connection, so it shows that the change has reached the
    // database file.
    EXPECT_EQ(Sqlite("select count(*) from moltes where t='x'"), std::vector<std::string>{"3"});
    // Counting something that is not a SELECT succeeds and gives 0. It replaces the 3 changed
    // rows, so a caller who needs that number must read it first.
    EXPECT_EQ(0, ComptaRegistresConsultaODBC(bd, 0, 0));
    EXPECT_EQ(0u, bd->ConsultaSQL[0].taula_odbc->nregistres);
    EXPECT_TRUE(Caixes().empty());
    AlliberaBDODBC(bd);
}

TEST_F(ObreSQL, RecordsAreCounted)
{
    BD_ODBC *bd = ObreProva();
    ASSERT_NE(nullptr, bd);
    const char *sqls[] = {"SELECT * FROM moltes", "SELECT * FROM moltes WHERE n % 7 = 0",
                          "SELECT * FROM buida", "SELECT * FROM tipus"};
    for (const char *sql : sqls)
    {
        // The same slot and the same statement serve each round, so this also shows that an open
        // query can be replaced.
        ASSERT_NE(nullptr, ObreTaulaOSelectODBC(bd, 0, 0, 0, sql, nullptr, 0)) << sql;
        ASSERT_EQ(0, ComptaRegistresConsultaODBC(bd, 0, 0)) << sql;
        std::string compte = std::string("SELECT COUNT(*) FROM (") + sql + ")";
        // The same query is counted by a separate program, which avoids fixed numbers here.
        EXPECT_EQ(Sqlite(compte),
                  std::vector<std::string>{std::to_string(bd->ConsultaSQL[0].taula_odbc->nregistres)})
            << sql;
        // The counting query and its statement are gone.
        EXPECT_EQ(1u, bd->NConsultesSQL);
        // A counting statement left behind would make this number grow with each round.
        EXPECT_EQ(1u, bd->Connexio[0].NSentencies);
    }
    // Query 5 does not exist: the function returns 1 and shows a single box for the internal
    // error.
    EXPECT_EQ(1, ComptaRegistresConsultaODBC(bd, 0, 5));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Error_intern_objecte_ODBC)}), Caixes());
    AlliberaBDODBC(bd);
}

TEST_F(ObreSQL, FailuresAndTheirKinds)
{
    BD_ODBC *bd = ObreProva();
    ASSERT_NE(nullptr, bd);
    // The driver refuses the statement: its diagnostics, the slot removed, kind 2.
    EXPECT_EQ(nullptr, ObreTaulaOSelectODBC(bd, 0, 0, 0, "SELECT * FROM no_hi_es", nullptr, 0));
    EXPECT_TRUE(HiHaCaixaQueConte("no_hi_es"));
    EXPECT_EQ(0u, bd->NConsultesSQL);
    EXPECT_EQ(ERROR_OBRE_TAULA_ODBC_ERROR, DonaErrorObreTaulaODBC());
    // Reading the kind also clears it, so a second call finds nothing. A caller who needs it twice
    // must keep it.
    EXPECT_EQ(ERROR_OBRE_TAULA_ODBC_CAP, DonaErrorObreTaulaODBC());
    // With the keep-slot flag the empty slot stays and the kind is left as it was.
    EXPECT_EQ(nullptr, ObreTaulaOSelectODBC(bd, 1, 0, 0, "SELECT * FROM no_hi_es", nullptr, 1));
    // Opening slot 1 in an empty list makes two slots, and both stay after the failure. The table
    // of such a slot is null, so it must be checked before use.
    EXPECT_EQ(2u, bd->NConsultesSQL);
    EXPECT_EQ(nullptr, bd->ConsultaSQL[1].taula_odbc);
    EXPECT_EQ(ERROR_OBRE_TAULA_ODBC_CAP, DonaErrorObreTaulaODBC());
    // The statement stays usable after a refusal.
    EXPECT_NE(nullptr, ObreTaulaOSelectODBC(bd, 1, 0, 0, "SELECT * FROM buida", nullptr, 1));

    KxGravadoraBuida();
    // Connection 3 and, in the next call, statement 9 do not exist. Each gives a message of its
    // own.
    EXPECT_EQ(nullptr, ObreTaulaOSelectODBC(bd, 2, 3, 0, "SELECT * FROM buida", nullptr, 0));
    EXPECT_EQ(nullptr, ObreTaulaOSelectODBC(bd, 2, 0, 9, "SELECT * FROM buida", nullptr, 0));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Index_connexio_ODBC_fora_rang),
                                        Msg(msg_general::Index_sentencia_ODBC_fora_rang)}),
              Caixes());
    // The two failures are read as one, since only the latest kind is kept.
    EXPECT_EQ(ERROR_OBRE_TAULA_ODBC_ERROR, DonaErrorObreTaulaODBC());
    // Slot 2 was never added, so the list is as long as before.
    EXPECT_EQ(2u, bd->NConsultesSQL);

    // A name longer than the driver takes is refused whole.
    KxGravadoraBuida();
    // The limit is 255 characters and this name has 300. Cutting it could open another table whose
    // name is the first 255, so the whole name is refused and shown in the message.
    std::string llarg(300, 'n');
    EXPECT_EQ(nullptr, ObreTaulaOSelectODBC(bd, 2, 0, 0, nullptr, llarg.c_str(), 0));
    EXPECT_EQ((std::vector<std::string>{FormataMissatge(msg_general::Nom_ODBC_s_massa_llarg_u, llarg, 255u)}),
              Caixes());
    AlliberaBDODBC(bd);
}

TEST_F(ObreSQL, HostileTableNamesStayOneName)
{
    BD_ODBC *bd = ObreProva();
    ASSERT_NE(nullptr, bd);
    // The real name is a"; drop table moltes; --, written here with its quote doubled.
    CreaBaseDades(db,
                  "create table \"a\"\"; drop table moltes; --\"(x integer); insert into \"a\"\"; drop table "
                  "moltes; --\" values(5);");
    ASSERT_NE(nullptr, ObreTaulaOSelectODBC(bd, 0, 0, 0, nullptr, "a\"; drop table moltes; --", 0));
    // The quote inside the name is doubled and the last one closes it, so the semicolons and the
    // dashes remain part of the name.
    EXPECT_STREQ("SELECT * from \"a\"\"; drop table moltes; --\"", bd->ConsultaSQL[0].taula_odbc->remarks);
    // All 250 rows are still there, so the second half of the name did not run.
    EXPECT_EQ(Sqlite("select count(*) from moltes"), std::vector<std::string>{"250"});
    EXPECT_TRUE(Caixes().empty());
    AlliberaBDODBC(bd);
}

TEST_F(ObreSQL, TheDialogRoad)
{
    BD_ODBC *bd = ObreProva();
    ASSERT_NE(nullptr, bd);
    // The catalog lists tipus, buida, moltes: the user picks the third.
    KxGravadoraDialeg("dialog TriaTaula_o_SQL_DlgBox");
    // The steps are queued before the opening because the dialog runs inside that call. Rows are
    // counted from 0, so 2 is the third table.
    KxGravadoraDialeg("select 121 2");
    KxGravadoraDialeg("ok");
    SQLHSTMT h = ObreTaulaOSelectODBC(bd, 0, 0, 0, nullptr, nullptr, 0);
    ASSERT_NE(nullptr, h);
    EXPECT_STREQ("SELECT * from moltes", bd->ConsultaSQL[0].taula_odbc->remarks);
    // The dialog has loaded the catalog, so the table chosen there is found as the origin.
    EXPECT_STREQ("moltes", bd->ConsultaSQL[0].taula_odbc_ori->taula);
    // The catalog was read through a statement of its own, which is gone.
    EXPECT_EQ(1u, bd->Connexio[0].NSentencies);

    // A typed statement.
    KxGravadoraDialeg("dialog TriaTaula_o_SQL_DlgBox");
    KxGravadoraDialeg("click 102");
    // The blanks around the statement are deliberate, and they must be gone from remarks below.
    KxGravadoraDialeg("set 131 to   SELECT nom FROM tipus WHERE id=1  ");
    KxGravadoraDialeg("ok");
    ASSERT_NE(nullptr, ObreTaulaOSelectODBC(bd, 0, 0, 0, nullptr, nullptr, 0));
    EXPECT_STREQ("SELECT nom FROM tipus WHERE id=1", bd->ConsultaSQL[0].taula_odbc->remarks);

    // Cancelled: kind 1.
    KxGravadoraDialeg("dialog TriaTaula_o_SQL_DlgBox");
    KxGravadoraDialeg("cancel");
    EXPECT_EQ(nullptr, ObreTaulaOSelectODBC(bd, 0, 0, 0, nullptr, nullptr, 0));
    EXPECT_EQ(ERROR_OBRE_TAULA_ODBC_CANCEL_LAT, DonaErrorObreTaulaODBC());
    // Three openings gave three dialogs, so none of them was shown a second time.
    EXPECT_EQ(3u, KxGravadoraDialegs().size());
    EXPECT_TRUE(Caixes().empty());
    AlliberaBDODBC(bd);

    // A source without tables.
    CreaBaseDades(dir / "dades" / "buida.db", "create table x(a integer); drop table x;");
    Escriu(dir / "dades" / "buida.dsn", "[ODBC]\nDriver={SQLite3}\nDatabase=buida.db\n");
    // The earlier source was released above, so the variable is free to hold the new one.
    bd = ObreFont(dir / "dades" / "buida.dsn");
    ASSERT_NE(nullptr, bd);
    KxGravadoraBuida();
    // No dialog is queued: the opening must stop before it would ask, since there is nothing to
    // choose from.
    EXPECT_EQ(nullptr, ObreTaulaOSelectODBC(bd, 0, 0, 0, nullptr, nullptr, 0));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Font_ODBC_sense_taules)}), Caixes());
    // This counts as an error and not as a cancel, because the user was never asked.
    EXPECT_EQ(ERROR_OBRE_TAULA_ODBC_ERROR, DonaErrorObreTaulaODBC());
    AlliberaBDODBC(bd);
}

TEST_F(ObreSQL, ATableReadWholeFromItsSource)
{
    fs::path dsn = CreaBaseProva();
    BD_ODBC *bd = nullptr;
    // A null pointer on entry makes the function open the source itself and hand it back through
    // the argument. The caller then owns it and must release it.
    ASSERT_EQ(0, ObreTaulaDeFontODBC(&bd, W(dsn).c_str(), nullptr, "tipus", nullptr, 0, 0, 0));
    KxGravadoraBuida();
    ASSERT_NE(nullptr, bd);
    ASSERT_EQ(1u, bd->NConsultesSQL);
    const CONSULTA_SQL &q = bd->ConsultaSQL[0];
    // The star is qualified with an alias that is given to the table.
    EXPECT_STREQ("SELECT TAULA_KXM.* from tipus TAULA_KXM", q.taula_odbc->remarks);
    EXPECT_EQ(nullptr, q.taula_odbc_ori);
    EXPECT_EQ(4u, q.taula_odbc->nregistres);
    // The rows counted and the rows read agree, so the whole table is in memory.
    EXPECT_EQ(4u, q.NFilesLlegides);
    EXPECT_NE(nullptr, q.EstatFila);
    // isql cuts long values: the long text is checked against sqlite3.
    std::vector<std::string> files = AUTF8(Files(q)), curtes;
    // The long text is the last field of each row, so cutting at the last bar removes just that
    // one and leaves the five that isql shows whole.
    for (const std::string &f : files)
        curtes.push_back(f.substr(0, f.rfind('|')));
    EXPECT_EQ(curtes, Isql("SELECT id, nom, import, alt, data FROM tipus"));
    EXPECT_EQ(files, Sqlite("SELECT id, nom, import, alt, data, nota FROM tipus"));

    // Reused: at most 100 rows without counting, rowset by rowset.
    ASSERT_EQ(0, ObreTaulaFontODBC(&bd, nullptr, nullptr, "moltes", nullptr, 16, 0, 1, 100));
    // The source is used again and not opened anew. The earlier query and its statement were
    // replaced, or there would be two of each.
    EXPECT_EQ(1u, bd->NConsultesSQL);
    EXPECT_EQ(1u, bd->Connexio[0].NSentencies);
    // The table has 250 rows, so it is the limit that stops the reading.
    EXPECT_EQ(100u, bd->ConsultaSQL[0].NFilesLlegides);
    EXPECT_EQ(nullptr, bd->ConsultaSQL[0].EstatFila);
    // The last row is 100|fila100, and skipping 4 characters removes the number and its bar.
    EXPECT_EQ("fila100", Files(bd->ConsultaSQL[0]).back().substr(4));

    // An empty table: counted, nothing read.
    ASSERT_EQ(0, ObreTaulaDeFontODBC(&bd, nullptr, nullptr, "buida", nullptr, 0, 0, 0));
    EXPECT_EQ(0u, bd->ConsultaSQL[0].NFilesLlegides);
    // No row buffer is made for an empty table, so the number of rows read must be looked at
    // before the rows are touched.
    EXPECT_EQ(nullptr, bd->ConsultaSQL[0].fila);

    // A statement, all rows in one rowset.
    ASSERT_EQ(0, ObreTaulaDeFontODBC(&bd, nullptr, nullptr, nullptr, "SELECT n FROM moltes WHERE n > 240", 0,
                                     0, 0));
    EXPECT_EQ(Files(bd->ConsultaSQL[0]), Sqlite("SELECT n FROM moltes WHERE n > 240"));

    // No table nor statement: the source open with no query.
    ASSERT_EQ(0, ObreTaulaDeFontODBC(&bd, nullptr, nullptr, nullptr, nullptr, 0, 0, 0));
    // The query left by the call before is removed, while the source stays open for the next one.
    EXPECT_EQ(0u, bd->NConsultesSQL);
    EXPECT_EQ(1, ObreTaulaDeFontODBC(&bd, nullptr, nullptr, "no_hi_es", nullptr, 0, 0, 0));
    // A failed opening on a source that was already open does not close it, so the caller still
    // has to release it.
    EXPECT_NE(nullptr, bd);
    AlliberaBDODBC(bd);

    // Through the database file.
    bd = nullptr;
    // The path of the database goes in the third argument and the one for the DSN stays null. The
    // pointer was reset first, because the released source must not be taken for an open one.
    ASSERT_EQ(0, ObreTaulaDeFontODBC(&bd, nullptr, W(db).c_str(), "buida", nullptr, 0, 0, 0));
    AlliberaBDODBC(bd);
}
} // namespace
} // namespace kxodbc

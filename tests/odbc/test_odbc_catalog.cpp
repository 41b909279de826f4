// The catalog of a real SQLite database (tables and views, the columns of a typed table), the
// mapping of SQL types to DBF letters, the row layout, the field and data-source accessors and
// the date texts.
#include "helpers/odbc_fixture.h"

#include "dbf/dbf_descriptors.h"
#include "messages/general.h"

#include <algorithm>
#include <map>

namespace kxodbc
{
namespace
{
class Cataleg : public OdbcTest
{
  protected:
    // A database with a typed table, a view and a table whose name is not ASCII, and its ".dsn".
    fs::path CreaBaseTipada();
};

// Returns the path of the ".dsn", not of the database. The accented names are written in UTF-8 (C3
// A9), while the tests look for the single byte E9, so a missing conversion shows up as a failed
// comparison.
fs::path Cataleg::CreaBaseTipada()
{
    fs::create_directories(dir / "dades");
    CreaBaseDades(dir / "dades" / "tipus.db",
                  "create table typed(i integer not null, s varchar(30) default 'abc', r real, d double,"
                  " dt date, ts timestamp, b blob, bo bit, \"caf\xC3\xA9\" integer);"
                  "create view vista as select i, s from typed;"
                  "create table \"Caf\xC3\xA9\"(x int);");
    fs::path dsn = dir / "dades" / "tipus.dsn";
    // The database is named relative to the ".dsn", so these tests also depend on the opening
    // resolving it against that folder.
    Escriu(dsn, "[ODBC]\nDriver={SQLite3}\nDatabase=tipus.db\nNoCreat=1\n");
    return dsn;
}

TEST_F(Cataleg, TablesAndViewsOfTheSourceWithTheirTypesInTheLibrarysCharacterSet)
{
    BD_ODBC *bd = ObreFont(CreaBaseTipada());
    ASSERT_NE(nullptr, bd);
    // Opening a SQLite source already records a box about an untested driver, so the recorder is
    // emptied before the test can expect no boxes.
    KxGravadoraBuida();
    CONNEXIO_ODBC &con = bd->Connexio[0];
    ASSERT_EQ(1, LlegeixTaulesODBC(bd, 0, 0, 0));
    EXPECT_TRUE(Caixes().empty());
    // Keyed by name, so the order in which the driver lists the tables does not matter.
    std::map<std::string, std::string> taules;
    for (uint16_t i = 0; i < con.NTaulesCataleg; i++)
    {
        const TAULA_ODBC &t = con.TaulaCataleg[i];
        ASSERT_NE(nullptr, t.taula);
        ASSERT_NE(nullptr, t.tipus_taula);
        taules[t.taula] = t.tipus_taula;
        EXPECT_EQ(nullptr, t.remarks);
        // The table list brings no columns; ncamps stays 0 until LlegeixCampsTaulaODBC is called
        // for that table.
        EXPECT_EQ(0u, t.ncamps);
        EXPECT_EQ(0u, t.IdGrafic);
        EXPECT_EQ(2147483647u, t.IdEntitat);
    }
    EXPECT_EQ(
        (std::map<std::string, std::string>{{"Caf\xE9", "TABLE"}, {"typed", "TABLE"}, {"vista", "VIEW"}}),
        taules);
    // The statement is closed and the connection's last one dropped, for the caller to renew.
    EXPECT_EQ(nullptr, con.hstmt[0]);
    // Neither the opening nor the catalog reading may leave the process in the folder of the
    // ".dsn".
    EXPECT_EQ(fs::canonical(cwd_inicial), fs::canonical(fs::current_path()));

    // Slot 0 was emptied by the reading above. Filling it again means the refusal that follows
    // comes from the list already being there and not from a lack of a statement.
    ASSERT_EQ(1, CreaSentenciaODBC(bd, 0, 0, nullptr));
    EXPECT_EQ(0, LlegeixTaulesODBC(bd, 0, 0, 1)); // already read
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Error_intern_objecte_ODBC)}), Caixes());
    AlliberaBDODBC(bd);
}

TEST_F(Cataleg, RowsKeptOfTheTableListDependOnTheTypeAndTheAllTypesFlag)
{
    EXPECT_TRUE(ConservaTaulaCatalegODBC("TABLE", 0));
    EXPECT_TRUE(ConservaTaulaCatalegODBC("VIEW", 0));
    EXPECT_FALSE(ConservaTaulaCatalegODBC("SYSTEM TABLE", 0));
    // The comparison is exact: lower case "table" is dropped with the flag at 0, and is kept at
    // line's end only through the flag at 1.
    EXPECT_FALSE(ConservaTaulaCatalegODBC("table", 0));
    EXPECT_FALSE(ConservaTaulaCatalegODBC("", 0));
    EXPECT_TRUE(ConservaTaulaCatalegODBC("SYSTEM TABLE", 1));
    EXPECT_TRUE(ConservaTaulaCatalegODBC("table", 1));
}

TEST_F(Cataleg, ColumnsOfATypedTable)
{
    BD_ODBC *bd = ObreFont(CreaBaseTipada());
    ASSERT_NE(nullptr, bd);
    ASSERT_EQ(1, LlegeixTaulesODBC(bd, 0, 0, 0));
    // LlegeixTaulesODBC dropped statement 0, and the columns need one to be read with.
    ASSERT_EQ(1, CreaSentenciaODBC(bd, 0, 0, nullptr));
    CONNEXIO_ODBC &con = bd->Connexio[0];
    // UINT16_MAX stands for "not found". The position is searched by name because it depends on
    // the order the driver gives.
    uint16_t i_typed = UINT16_MAX;
    for (uint16_t i = 0; i < con.NTaulesCataleg; i++)
        if (std::string("typed") == con.TaulaCataleg[i].taula) i_typed = i;
    ASSERT_NE(UINT16_MAX, i_typed);
    KxGravadoraBuida();
    ASSERT_EQ(1, LlegeixCampsTaulaODBC(bd, 0, 0, i_typed));
    EXPECT_TRUE(Caixes().empty());
    const TAULA_ODBC *t = &con.TaulaCataleg[i_typed];
    // One expected column. The entries below follow the order of the columns in "create table",
    // since they are compared by index.
    struct ESPERAT
    {
        const char *nom;
        int16_t tipus_sql;
        const char *tipus_original;
        char lletra;
        uint16_t nullable;
    };
    // "real" comes back as SQL_DOUBLE, the blob has no DBF letter and gets '-', and "i" is the one
    // column declared not null. The original type keeps the driver's own spelling, such as
    // "varchar(30)" with its length.
    const std::vector<ESPERAT> esperats = {
        {"i", SQL_INTEGER, "INTEGER", 'N', SQL_NO_NULLS},
        {"s", SQL_VARCHAR, "varchar(30)", 'C', SQL_NULLABLE},
        {"r", SQL_DOUBLE, "REAL", 'N', SQL_NULLABLE},
        {"d", SQL_DOUBLE, "double", 'N', SQL_NULLABLE},
        {"dt", SQL_TYPE_DATE, "date", 'D', SQL_NULLABLE},
        {"ts", SQL_TYPE_TIMESTAMP, "timestamp", 'D', SQL_NULLABLE},
        {"b", SQL_BINARY, "BLOB", '-', SQL_NULLABLE},
        {"bo", SQL_BIT, "bit", 'L', SQL_NULLABLE},
        {"caf\xE9", SQL_INTEGER, "INTEGER", 'N', SQL_NULLABLE},
    };
    // Must stop the test on a mismatch: the loop indexes esperats with the table's own count and
    // would run past its end.
    ASSERT_EQ(esperats.size(), t->ncamps);
    for (uint32_t i = 0; i < t->ncamps; i++)
    {
        const CAMP_ODBC &c = t->Camp[i];
        const ESPERAT &e = esperats[i];
        EXPECT_STREQ(e.nom, c.nom);
        EXPECT_EQ(e.tipus_sql, c.TipusDadaSQL) << e.nom;
        EXPECT_STREQ(e.tipus_original, c.TipusOriginal) << e.nom;
        EXPECT_EQ(e.lletra, DonaTipusCampODBC(t, i)) << e.nom;
        EXPECT_EQ(e.nullable, c.Nullable) << e.nom;
        EXPECT_EQ(c.Escala, c.Escala_Original) << e.nom;
        EXPECT_EQ(nullptr, c.descripcio.text[0]) << e.nom;
    }
    // Precision and length both come from varchar(30), and the default declared as 'abc' is kept
    // without its quotes.
    EXPECT_EQ(30u, t->Camp[1].Precisio);
    EXPECT_EQ(30u, t->Camp[1].Longitud);
    EXPECT_STREQ("abc", t->Camp[1].ValorDefecte);
    // The search ignores the case of the letters: "CAF" finds "caf", with the same E9 byte in
    // both, at index 8, the ninth column.
    EXPECT_EQ(8, DonaIndexCampODBC(t, "CAF\xE9"));

    // The fields are read once; the checks of the catalog come before.
    EXPECT_EQ(0, LlegeixCampsTaulaODBC(bd, 0, 0, i_typed));
    // NTaulesCataleg is one past the last valid index. The call after it uses a valid table but
    // statement 1, which was not created, so each of the three calls fails on a different check.
    EXPECT_EQ(0, LlegeixCampsTaulaODBC(bd, 0, 0, con.NTaulesCataleg));
    EXPECT_EQ(0, LlegeixCampsTaulaODBC(bd, 0, 1, 0));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Error_intern_objecte_ODBC), Msg(msg_general::Index_taula_cataleg_ODBC_fora_rang), Msg(msg_general::Index_sentencia_ODBC_fora_rang)}), Caixes());
    AlliberaBDODBC(bd);
}

TEST_F(Cataleg, ColumnsNeedTheTableListAndAStatement)
{
    BD_ODBC *bd = ObreFont(CreaBaseTipada());
    ASSERT_NE(nullptr, bd);
    KxGravadoraBuida();
    // The opening has left a statement in slot 0, so what is lacking here is the table list.
    EXPECT_EQ(0, LlegeixCampsTaulaODBC(bd, 0, 0, 0));
    // The last argument, 1, drops the statement and empties its slot, which turns the next failure
    // into one about the statement. The calls after it fail earlier still, on the connection index
    // and on the null object.
    ASSERT_EQ(1, AlliberaSentenciaODBC(bd, 0, 0, 1));
    EXPECT_EQ(0, LlegeixTaulesODBC(bd, 0, 0, 0));
    EXPECT_EQ(0, LlegeixTaulesODBC(bd, 1, 0, 0));
    EXPECT_EQ(0, LlegeixTaulesODBC(nullptr, 0, 0, 0));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Error_intern_objecte_ODBC), Msg(msg_general::Sentencia_ODBC_incorrecta), Msg(msg_general::Index_connexio_ODBC_fora_rang), Msg(msg_general::Error_intern_objecte_ODBC)}), Caixes());
    AlliberaBDODBC(bd);
}

TEST_F(Cataleg, DbfLetterOfEverySqlType)
{
    // The bare codes 9, 10 and 11 give 'C', unlike the SQL_TYPE_ date and time codes, which give
    // 'D'. Binary types, the GUID and codes without a mapping, such as 0 and -150, give '-'.
    const std::vector<std::pair<int16_t, char>> casos = {{SQL_CHAR, 'C'},
                                                         {SQL_VARCHAR, 'C'},
                                                         {SQL_LONGVARCHAR, 'C'},
                                                         {SQL_WCHAR, 'C'},
                                                         {SQL_WVARCHAR, 'C'},
                                                         {SQL_WLONGVARCHAR, 'C'},
                                                         {9, 'C'},
                                                         {10, 'C'},
                                                         {11, 'C'},
                                                         {SQL_NUMERIC, 'N'},
                                                         {SQL_DECIMAL, 'N'},
                                                         {SQL_INTEGER, 'N'},
                                                         {SQL_SMALLINT, 'N'},
                                                         {SQL_FLOAT, 'N'},
                                                         {SQL_REAL, 'N'},
                                                         {SQL_DOUBLE, 'N'},
                                                         {SQL_BIGINT, 'N'},
                                                         {SQL_TINYINT, 'N'},
                                                         {SQL_TYPE_DATE, 'D'},
                                                         {SQL_TYPE_TIME, 'D'},
                                                         {SQL_TYPE_TIMESTAMP, 'D'},
                                                         {SQL_BIT, 'L'},
                                                         {0, '-'},
                                                         {SQL_BINARY, '-'},
                                                         {SQL_VARBINARY, '-'},
                                                         {SQL_LONGVARBINARY, '-'},
                                                         {SQL_GUID, '-'},
                                                         {-150, '-'}};
    // Field 0 keeps type 0, whose letter is '-', so an accessor that ignored its index would fail
    // on the types that do have a letter.
    CAMP_ODBC camps[2];
    memset(camps, 0, sizeof camps);
    TAULA_ODBC taula;
    memset(&taula, 0, sizeof taula);
    taula.ncamps = 2;
    taula.Camp = camps;
    for (const auto &[tipus, lletra] : casos)
    {
        camps[1].TipusDadaSQL = tipus;
        EXPECT_EQ(lletra, DonaTipusDBFDeCampODBC(&camps[1])) << tipus;
        EXPECT_EQ(lletra, DonaTipusCampODBC(&taula, 1)) << tipus;
        // A type counts as known exactly when its letter is not '-'; the row layout relies on the
        // same distinction.
        EXPECT_EQ(lletra != '-' ? 1 : 0, EsTipusCampODBCConegut(&taula, 1)) << tipus;
    }
    // Index 2 equals ncamps: out of range answers like an unknown type.
    EXPECT_EQ('-', DonaTipusCampODBC(&taula, 2));
    EXPECT_EQ(0, EsTipusCampODBCConegut(&taula, 2));
}

TEST_F(Cataleg, FloatingColumnsWithoutDecimalsGetTheSuitesScaleExceptOnDBase)
{
    struct CAS
    {
        int16_t tipus;
        uint16_t escala;
        bool dbase;
        uint16_t esperada;
    };
    // A scale of 0 becomes 16 for SQL_FLOAT and SQL_DOUBLE and 7 for SQL_REAL. A scale already
    // given (3) stays, an integer stays at 0, and on dBase even a double keeps its 0.
    for (const CAS &c :
         {CAS{SQL_FLOAT, 0, false, 16}, CAS{SQL_DOUBLE, 0, false, 16}, CAS{SQL_REAL, 0, false, 7},
          CAS{SQL_DOUBLE, 3, false, 3}, CAS{SQL_INTEGER, 0, false, 0}, CAS{SQL_DOUBLE, 0, true, 0}})
    {
        CAMP_ODBC camp;
        memset(&camp, 0, sizeof camp);
        camp.TipusDadaSQL = c.tipus;
        camp.Escala = camp.Escala_Original = c.escala;
        AjustaEscalaCampODBC(&camp, c.dbase);
        EXPECT_EQ(c.esperada, camp.Escala) << c.tipus;
        // The scale reported by the source survives the adjustment in Escala_Original.
        EXPECT_EQ(c.escala, camp.Escala_Original);
    }
}

TEST_F(Cataleg, RowLayoutCountsOnlyFieldsOfKnownType)
{
    CAMP_ODBC camps[3];
    memset(camps, 0, sizeof camps);
    camps[0].TipusDadaSQL = SQL_VARCHAR;
    camps[0].Display_Size = 10;
    camps[1].TipusDadaSQL = SQL_BINARY;
    camps[1].Display_Size = 100;
    camps[2].TipusDadaSQL = SQL_INTEGER;
    camps[2].Display_Size = 5;
    TAULA_ODBC taula;
    memset(&taula, 0, sizeof taula);
    taula.ncamps = 3;
    taula.Camp = camps;
    // Both start at 99 so that a result left unwritten cannot pass for a computed one.
    uint32_t fila = 99, indicadors = 99;
    ASSERT_EQ(0, CalculaDesplacamentsCampsODBC(&taula, &fila, &indicadors));
    // The binary field is skipped: (10 + 1) + (5 + 1) = 17 bytes, each text with its terminator,
    // and 2 known fields with 4 bytes of indicator each make 8.
    EXPECT_EQ(17u, fila);
    EXPECT_EQ(8u, indicadors);
    // Offsets are the sums before a field. Field 1 starts after the 10 of field 0, or 11 with its
    // terminator; field 2 has the same offsets because the 100 of the unknown field adds nothing.
    EXPECT_EQ(10u, camps[1].BytesAcumulatsDisplay_Size);
    EXPECT_EQ(11u, camps[1].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles);
    EXPECT_EQ(10u, camps[2].BytesAcumulatsDisplay_Size);
    EXPECT_EQ(11u, camps[2].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles);
    // The record width, unlike the row layout, does count the unknown field: 10 + 100 + 5 = 115.
    EXPECT_EQ(115u, DonaAmpladaRegistreODBC(&taula));
    // A real width other than 0 wins over the display size, 7 instead of 100. Field 2 has none and
    // falls back to its display size of 5.
    camps[1].AmpladaReal = 7;
    EXPECT_EQ(7u, DonaAmpladaCampTaulaODBC(&taula, 1));
    EXPECT_EQ(5u, DonaAmpladaCampODBC(&camps[2]));
    EXPECT_TRUE(Caixes().empty());

    // With no field of a known type left the function returns 1, sets both totals to 0 and shows a
    // box that names the table's type.
    camps[0].TipusDadaSQL = camps[2].TipusDadaSQL = SQL_GUID;
    char tipus[] = "SELECT";
    taula.tipus_taula = tipus;
    EXPECT_EQ(1, CalculaDesplacamentsCampsODBC(&taula, &fila, &indicadors));
    EXPECT_EQ(0u, fila);
    EXPECT_EQ(0u, indicadors);
    EXPECT_EQ((std::vector<std::string>{MsgS(msg_general::Taula_s_sense_camps_valids, "SELECT")}), Caixes());
}

// A description made the way the catalog makes them, released by the layer's own function.
TAULA_ODBC *TaulaDeProva()
{
    // Zeroed heap memory, as the release function frees the strings and the field array; pointers
    // not set here must be null for it.
    TAULA_ODBC *t = static_cast<TAULA_ODBC *>(calloc(1, sizeof(TAULA_ODBC)));
    t->ncamps = 3;
    t->Camp = static_cast<CAMP_ODBC *>(calloc(3, sizeof(CAMP_ODBC)));
    t->taula = strdup("rius");
    // Longer than the 254 characters DonaNomCampODBC returns, to show the cut.
    t->Camp[0].nom = strdup(std::string(300, 'n').c_str());
    t->Camp[0].descripcio.text[2] = strdup("Name");
    // An empty description differs from a null one in memory, but both must fall back to the
    // field's name.
    t->Camp[0].descripcio.text[1] = strdup("");
    t->Camp[0].EsLink = 1;
    t->Camp[1].nom = strdup("Cabal");
    t->Camp[1].TipusOriginal = strdup("double");
    t->Camp[1].EsEmbed = 2;
    t->Camp[1].EsExpressio = 3;
    // A field with an empty name, which the two searches by name treat differently.
    t->Camp[2].nom = strdup("");
    return t;
}

TEST_F(Cataleg, FieldAccessors)
{
    TAULA_ODBC *t = TaulaDeProva();
    EXPECT_EQ(std::string(254, 'n'), DonaNomCampODBC(t, 0));
    EXPECT_STREQ("", DonaNomCampODBC(t, 3));
    EXPECT_STREQ("Name", DonaDescripcioCampODBC(t, 0, 2));
    // 359 is more than the 300 characters of the name, so substr removes nothing: the description
    // accessor gives the name whole where DonaNomCampODBC cuts it at 254.
    EXPECT_EQ(std::string(300, 'n').substr(0, 359), DonaDescripcioCampODBC(t, 0, 1)); // empty: the name
    EXPECT_STREQ("Cabal", DonaDescripcioCampODBC(t, 1, 0));
    EXPECT_STREQ("", DonaDescripcioCampODBC(t, 5, 0));
    EXPECT_STREQ("Name", DonaDescripcioCampODBCSenseNom(t, 0, 2));
    // This variant does not fall back to the name: field 1 has no description and gives an empty
    // text.
    EXPECT_STREQ("", DonaDescripcioCampODBCSenseNom(t, 1, 0));
    EXPECT_EQ(1, DonaIndexCampODBC(t, "CABAL"));
    EXPECT_EQ(-1, DonaIndexCampODBC(t, "cabals"));
    // DonaIndexCampODBC does find the empty name, at field 2, while ExisteixCampODBC refuses it.
    // The two cannot be exchanged where a name may be empty.
    EXPECT_EQ(2, DonaIndexCampODBC(t, ""));
    EXPECT_EQ(1, ExisteixCampODBC(t, "cabal"));
    EXPECT_EQ(0, ExisteixCampODBC(t, "")); // an empty name never matches
    EXPECT_STREQ("double", DonaTipusOriginalCampODBC(t, 1));
    // Null means a valid field without an original type; an index out of range gives an empty text
    // instead.
    EXPECT_EQ(nullptr, DonaTipusOriginalCampODBC(t, 0));
    EXPECT_STREQ("", DonaTipusOriginalCampODBC(t, 3));
    EXPECT_EQ(1u, DonaCampEnllacODBC(t, 0));
    EXPECT_EQ(2u, DonaCampIncrustatODBC(t, 1));
    EXPECT_EQ(3u, DonaCampExpressioODBC(t, 1));
    EXPECT_EQ(0u, DonaCampEnllacODBC(t, 3));
    EXPECT_EQ(0u, DonaCampIncrustatODBC(t, 3));
    EXPECT_EQ(0u, DonaCampExpressioODBC(t, 3));
    // Releases what the description holds and resets it, but not the structure itself, which the
    // caller still has to free.
    AlliberaTaulaODBC(t);
    EXPECT_EQ(0u, t->ncamps);
    EXPECT_EQ(nullptr, t->Camp);
    free(t);
    AlliberaTaulaODBC(nullptr);
}

TEST_F(Cataleg, TableNameOfTheFirstQuery)
{
    EXPECT_EQ(nullptr, DonaNomTaulaODBC(nullptr));
    // Lengths include the terminator, so a missing name counts 1 and "Rius" below counts 5.
    EXPECT_EQ(1u, DonaLongitudNomTaulaODBC(nullptr));
    BD_ODBC bd;
    memset(&bd, 0, sizeof bd);
    EXPECT_STREQ("", DonaNomTaulaODBC(&bd));
    ASSERT_EQ(1, PreparaConsultaODBC(&bd, 0));
    CONSULTA_SQL &q = bd.ConsultaSQL[0];
    // On the heap because AlliberaConsultesODBC releases this table together with the query.
    q.taula_odbc = static_cast<TAULA_ODBC *>(calloc(1, sizeof(TAULA_ODBC)));
    q.taula_odbc->remarks = strdup("SELECT * FROM rius");
    q.taula_odbc->ncamps = 0;
    // The name is looked for in steps: the origin table's name, then the query table's own, then
    // its remarks. The test fills them from last to first, and each new one hides the one before.
    EXPECT_STREQ("SELECT * FROM rius", DonaNomTaulaODBC(&bd));
    q.taula_odbc->taula = strdup("rius");
    EXPECT_STREQ("rius", DonaNomTaulaODBC(&bd));
    TAULA_ODBC origen;
    memset(&origen, 0, sizeof origen);
    char nom_origen[] = "Rius";
    origen.taula = nom_origen;
    q.taula_odbc_ori = &origen;
    EXPECT_STREQ("Rius", DonaNomTaulaODBC(&bd));
    EXPECT_EQ(5u, DonaLongitudNomTaulaODBC(&bd));
    char copia[8];
    EXPECT_EQ(0, CopiaNomTaulaODBC(copia, &bd));
    EXPECT_STREQ("Rius", copia);
    EXPECT_EQ(1, CopiaNomTaulaODBC(nullptr, &bd));
    EXPECT_EQ(0u, DonaNCampsConsultaODBC(&bd, 0));
    EXPECT_EQ(0u, DonaNCampsConsultaODBC(&bd, 1));
    AlliberaConsultesODBC(&bd); // the table of origin is not the query's
    EXPECT_STREQ("Rius", origen.taula);
}

TEST_F(Cataleg, DateTextsAreTurnedBetweenOdbcAndTheSuitesForm)
{
    CAMP_ODBC camp;
    memset(&camp, 0, sizeof camp);
    char text[32] = "2004-07-31 12:00:00";
    // Mode 0 turns year-month-day into day-month-year, drops the time and sets both widths of the
    // field to the 10 characters left.
    FormataDataODBC_a_Normal(&camp, text, 0);
    EXPECT_STREQ("31-07-2004", text);
    EXPECT_EQ(10u, camp.Display_Size);
    EXPECT_EQ(10u, camp.AmpladaReal);

    strcpy(text, "31-07-2004");
    // Mode 1 goes the other way; a null field is accepted and just leaves no widths to update.
    FormataDataODBC_a_Normal(nullptr, text, 1);
    EXPECT_STREQ("2004-07-31", text);

    char buit[16] = "";
    FormataDataODBC_a_Normal(nullptr, buit, 0);
    // An empty date becomes 8 blanks, so the buffer needs room for 9 bytes even when the text it
    // holds is empty.
    EXPECT_STREQ("        ", buit);

    CAMP_BD_XP *dbf = CreaCampsBDXP(1);
    ASSERT_NE(nullptr, dbf);
    dbf->BytesPerCamp = 10;
    strcpy(text, "2004-07-31");
    // In mode 2 the field passed is a CAMP_BD_XP and not a CAMP_ODBC. The separators go, and its
    // width drops from 10 to 8.
    FormataDataODBC_a_Normal(dbf, text, 2);
    EXPECT_STREQ("20040731", text);
    EXPECT_EQ(8u, dbf->BytesPerCamp);
    // Releases the contents of the field; the block made by CreaCampsBDXP is freed separately.
    AlliberaCampBDXP(dbf);
    free(dbf);
    EXPECT_TRUE(Caixes().empty());

    strcpy(text, "2004-7-3");
    FormataDataODBC_a_Normal(&camp, text, 0);
    EXPECT_STREQ("2004-7-3", text); // shorter than a full date: left as it came
}
} // namespace
} // namespace kxodbc

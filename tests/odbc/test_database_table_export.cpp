// Export of SQLite tables to DBF, read back by dbfdump and python3-dbfread: known and unknown
// types, dates with and without times, float decimals from the values, empty numbers, clashing
// names and accented texts; the change report through the box recorder; an ODBC handle turned
// into a DBF one that reads the same values; the copy of field attributes.
#include "sql_fixture.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_open.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/field_path.h"
#include "odbc_tables_fixture.h"
#include "rel/database_table_export.h"
#include "odbc/table_handle.h"

namespace kxodbc
{
namespace
{
// Fixture for the export tests. A test calls CreaBase to write the SQLite file, exports from it,
// then checks the result through Dbfread, the raw bytes or the recorded boxes.
class ExportaDBF : public SqlTest
{
  protected:
    fs::path bd;

    // The rows are picked for their edge cases: row 1 has a timestamp at midnight and a blob with
    // data, row 2 a null number and an accent at the end of the text, row 3 an accent at the start
    // and nulls from the date onwards. The texts go in as UTF-8, so the export has to convert them
    // to Windows-1252.
    void CreaBase()
    {
        fs::create_directories(dir / "dades");
        bd = dir / "dades" / "exporta.db";
        CreaBaseDades(
            bd,
            "create table e(id integer, nom varchar(12), preu double, quant integer, dia date, "
            "moment timestamp, foto blob);"
            "insert into e values(1,'Lleida',1.50,10,'2004-07-31','2004-07-31 00:00:00',x'00');"
            "insert into e values(2,'Girona \xC3\xA0',2.125,null,'1999-12-31','1999-12-31 10:30:00',null);"
            "insert into e values(3,'\xC3\x80ger',3,7,null,null,null);");
    }

    // The fields and records as python3-dbfread reads them (Windows-1252), one line each.
    std::vector<std::string> Dbfread(const fs::path &dbf)
    {
        // Strict decoding makes python fail on a byte that cp1252 does not define instead of
        // replacing it. repr keeps an absent value (None) apart from an empty text (''), and the F
        // lines come first, so a test can index the fields from 0.
        const char *script = "import sys, dbfread\n"
                             "t = dbfread.DBF(sys.argv[1], encoding='cp1252', char_decode_errors='strict')\n"
                             "for f in t.fields: print('F', f.name, f.type, f.length, f.decimal_count)\n"
                             "for r in t: print('R', '|'.join(repr(v) for v in r.values()))\n";
        int codi = -1;
        std::string sortida = Executa({"/usr/bin/python3", "-c", script, dbf.string()}, &codi);
        EXPECT_EQ(0, codi) << sortida;
        return Linies(sortida);
    }

    // The boxes shown, without the notice of a driver not tested with the suite.
    static std::vector<std::string> CaixesSenseAvis()
    {
        std::vector<std::string> v;
        for (const std::string &t : Caixes())
            if (t.find("has not been tested") == std::string::npos) v.push_back(t);
        return v;
    }
};

TEST_F(ExportaDBF, TableWrittenAndReadBackByIndependentReaders)
{
    CreaBase();
    fs::path dbf = dir / "dades" / "sortida.dbf";
    INFORME_CANVIS_ODBC_DBF informe{};
    BASE_DADES_XP *taula = nullptr;
    // The name goes in without an extension and the file is read back as sortida.dbf, so the
    // export adds it. The last argument receives the resulting table, which the test releases.
    ASSERT_EQ(0, ExportaTaulaODBC_DBF(W(dir / "dades" / "sortida").c_str(), &informe, nullptr, W(bd).c_str(),
                                      "e", nullptr, &taula));
    ASSERT_NE(nullptr, taula);
    EXPECT_EQ(6u, taula->ncamps);
    EXPECT_EQ(3u, taula->nregistres);
    AlliberaBDXP(taula);

    // Widths come from the values, not from the declarations: nom is varchar(12) but takes 8, the
    // length of the Girona text in Windows-1252, and preu is N 5 3 because 2.125 needs five
    // characters and three decimals. The nulls of row 3 read as None in a date field and as '' in
    // a text field.
    EXPECT_EQ((std::vector<std::string>{
                  "F id N 1 0",
                  "F nom C 8 0",
                  "F preu N 5 3",
                  "F quant N 2 0",
                  "F dia D 8 0",
                  "F moment C 23 0",
                  "R 1|'Lleida'|1.5|10|datetime.date(2004, 7, 31)|'31-07-2004 00:00:00'",
                  "R 2|'Girona \xC3\xA0'|2.125|None|datetime.date(1999, 12, 31)|'31-12-1999 10:30:00'",
                  "R 3|'\xC3\x80ger'|3.0|7|None|''",
              }),
              Dbfread(dbf));
    // The bytes: language driver 0x58, numbers right-aligned, an empty number as blanks.
    std::string bytes = Llegeix(dbf);
    ASSERT_GT(bytes.size(), 32u);
    EXPECT_EQ('\x58', bytes[29]);
    // Header length at bytes 8 and 9, record length at 10 and 11, low byte first. The casts to
    // uint8_t keep a byte above 0x7F from being sign-extended.
    const uint16_t capcalera = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
    const uint16_t registre = static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11]) << 8;
    ASSERT_EQ(1u + 1 + 8 + 5 + 2 + 8 + 23, registre);
    // Each record opens with a blank, the mark of a record not deleted. 1.5 is stored as '  1.5',
    // not filled with zeros up to the three decimals of the field. The literal is cut after \xE0
    // because a hex escape takes in the hex digits that follow it, here the 2 of 2.125. The null
    // date and moment of row 3 are 8 and 23 blanks.
    const std::string files = std::string(" 1Lleida    1.51020040731") + "31-07-2004 00:00:00    " +
                              " 2Girona \xE0" + "2.125  19991231" + "31-12-1999 10:30:00    " +
                              " 3\xC0ger      3.0 7        " + std::string(23, ' ') + "\x1A";
    EXPECT_EQ(files, bytes.substr(capcalera));
    EXPECT_EQ('\x1A', bytes.back());
    // dbfdump reads the same records.
    int codi = -1;
    std::string dump = Executa({"dbfdump", dbf.string()}, &codi);
    EXPECT_EQ(0, codi);
    // shapelib's reader: an empty number is NULL, texts come whole.
    const std::vector<std::string> linies = Linies(dump);
    ASSERT_EQ(4u, linies.size()) << dump;
    // dbfdump prints with the decimals of the field, so the stored 1.5 comes out as 1.500.
    EXPECT_EQ(0u, linies[1].find("1  Lleida   1.500 10")) << dump;
    EXPECT_EQ(0u, linies[2].find("2  Girona \xE0 2.125 (NULL)")) << dump;
    EXPECT_NE(std::string::npos, linies[2].find("31-12-1999 10:30:00")) << dump;
    // The report: the blob left out, the timestamp kept as text, names written.
    EXPECT_EQ(6u, informe.NCampsEscrits);
    ASSERT_EQ(1u, informe.NCampsOmesos);
    EXPECT_STREQ("foto", informe.NomsOmesos[0]);
    ASSERT_EQ(1u, informe.NDatesText);
    EXPECT_STREQ("moment", informe.NomsDatesText[0]);
    EXPECT_STREQ("moment", informe.NomsDBF[5]);
    AlliberaInformeCanvisODBC_DBF(&informe);
    EXPECT_EQ(0u, informe.NCampsEscrits);
    EXPECT_EQ(nullptr, informe.NomsODBC);
}

TEST_F(ExportaDBF, ReportShownWithRenamedAndLeftOutFields)
{
    CreaBase();
    // A global switch, set before exporting; the second of two names that differ only in case is
    // then written as CODI_1.
    CONSERVA_NOMS_CAMPS_REPETITS_ODBC = 1;
    fs::path dbf = dir / "dades" / "noms.dbf";
    ASSERT_EQ(0, ExportaTaulaODBC_DBFAmbInforme(W(dbf).c_str(), W(bd).c_str(),
                                                "SELECT id AS codi, nom AS CODI, foto, moment FROM e"));
    ASSERT_EQ(1u, CaixesSenseAvis().size());
    // One box holds the whole report in a fixed order: renamed fields, fields left out, dates kept
    // as text. The query has one case for each section: CODI, foto and moment.
    const std::string esperat =
        Msg(msg_general::Noms_camps_DBF_canviats) + "\n" + Msg(msg_general::Reviseu_taula_resultant) + "\n" +
        MsgS(msg_general::Camp_DBF_s_de_camp_ODBC_s, "CODI_1", "CODI") + "\n" +
        Msg(msg_general::Camps_ODBC_tipus_desconegut_omesos) + "\n" + Msg(msg_general::Camps_afectats) +
        ":\nfoto\n" + Msg(msg_general::Camps_data_amb_hora_com_text) + "\n" +
        Msg(msg_general::Valors_conserven_data_hora) + "\n" + Msg(msg_general::Camps_afectats) +
        ":\nmoment\n";
    EXPECT_EQ(esperat, CaixesSenseAvis()[0]);
    std::vector<std::string> linies = Dbfread(dbf);
    ASSERT_GE(linies.size(), 3u);
    EXPECT_EQ("F codi N 1 0", linies[0]);
    EXPECT_EQ("F CODI_1 C 8 0", linies[1]);
}

TEST_F(ExportaDBF, NothingChangedShowsNoReport)
{
    CreaBase();
    ASSERT_EQ(0, ExportaTaulaODBC_DBFAmbInforme(W(dir / "dades" / "s.dbf").c_str(), W(bd).c_str(),
                                                "SELECT id, nom FROM e"));
    EXPECT_TRUE(CaixesSenseAvis().empty());
}

TEST_F(ExportaDBF, FailedExportLeavesAnEarlierFileAsItWas)
{
    CreaBase();
    fs::path dbf = dir / "dades" / "vell.dbf";
    Escriu(dbf, "contingut anterior");
    EXPECT_EQ(1, ExportaTaulaODBC_DBFAmbInforme(W(dbf).c_str(), W(bd).c_str(), "no_hi_es"));
    EXPECT_FALSE(CaixesSenseAvis().empty());
    EXPECT_EQ("contingut anterior", Llegeix(dbf));
    // A result whose fields DBF cannot hold writes nothing either.
    KxGravadoraBuida();
    // With foto left out there is no field to write, so the export fails with 1, as it did for the
    // missing table. The recorder was emptied first, so the box checked next belongs to this
    // export.
    EXPECT_EQ(1, ExportaTaulaODBC_DBFAmbInforme(W(dbf).c_str(), W(bd).c_str(), "SELECT foto FROM e"));
    EXPECT_FALSE(CaixesSenseAvis().empty());
    EXPECT_EQ("contingut anterior", Llegeix(dbf));
    // Only the file itself is in the folder: no temporary file stays.
    size_t n = 0;
    // rfind with position 0 tests for a prefix, so a leftover such as vell.tmp would be counted,
    // while exporta.db in the same folder is not.
    for (const fs::directory_entry &e : fs::directory_iterator(dir / "dades"))
        n += e.path().filename().string().rfind("vell", 0) == 0 ? 1 : 0;
    EXPECT_EQ(1u, n);
}

TEST_F(ExportaDBF, HandleTurnedIntoDbfReadsTheSameValues)
{
    CreaBase();
    BD_ODBC *odbc = nullptr;
    ASSERT_EQ(0, ObreTaulaDeFontODBC(&odbc, nullptr, W(bd).c_str(), "e", nullptr, 0, 0, 1));
    // Attributes of the ODBC fields that the DBF fields must keep, and indexes that follow them.
    TAULA_ODBC *r = odbc->ConsultaSQL[0].taula_odbc;
    r->Camp[3].TractamentVariable = 1;
    CopiaCadenaLimitada(r->Camp[3].unitats, "kg", sizeof r->Camp[3].unitats);
    // The descriptions are heap strings, so the old one is freed before its replacement goes in.
    // The null one set below tests the fallback to the column name.
    free(r->Camp[1].descripcio.text[0]);
    r->Camp[1].descripcio.text[0] = strdup("Nom del lloc");
    free(r->Camp[0].descripcio.text[0]);
    r->Camp[0].descripcio.text[0] = nullptr;
    r->IdGrafic = 3;
    r->CampRelacional = 6; // the blob: left out
    // The values are copied out before the conversion, because h holds a DBF table afterwards and
    // the ODBC rows can no longer be relied on. Each value is text at the offset of its field
    // inside the row.
    std::vector<std::string> ids, noms;
    for (uint32_t f = 0; f < odbc->ConsultaSQL[0].NFilesLlegides; f++)
    {
        ids.push_back(odbc->ConsultaSQL[0].fila[f] +
                      r->Camp[0].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles);
        noms.push_back(odbc->ConsultaSQL[0].fila[f] +
                       r->Camp[1].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles);
    }
    TAULA_BD h;
    InicialitzaTaulaBD(&h, TAULA_BD_ODBC, odbc, RELACIO_1_N);
    h.NomRel = strdup("taula.rel");
    h.alies = strdup("ALIES");
    h.alies_join = strdup("J");

    fs::path dbf = dir / "dades" / "convertida.dbf";
    ASSERT_EQ(0, ConverteixTaulaBDODBC_DBF(W(dbf).c_str(), &h));
    ASSERT_EQ(TAULA_BD_DBF, h.tipus);
    EXPECT_STREQ("taula.rel", h.NomRel);
    EXPECT_STREQ("ALIES", h.alies);
    EXPECT_STREQ("J", h.alies_join);
    EXPECT_EQ(RELACIO_1_N, h.TipusRelacio);
    auto *b = static_cast<BASE_DADES_XP *>(h.taula);
    ASSERT_EQ(6u, b->ncamps);
    EXPECT_EQ(3u, b->IdGrafic);
    // The DBF fields run from 0 to 5, so 6 equals ncamps and points at no field: the relational
    // field was the blob left out.
    EXPECT_EQ(6u, b->CampRelacional);
    EXPECT_STREQ("id", b->Camp[0].descripcio[0]); // a blank description takes the ODBC name
    EXPECT_STREQ("Nom del lloc", b->Camp[1].descripcio[0]);
    EXPECT_STREQ("kg", b->Camp[3].unitats);
    EXPECT_EQ(1, b->Camp[3].TractamentVariable);
    ASSERT_EQ(3u, DonaNRegistresBD(&h));
    for (uint32_t f = 0; f < 3; f++)
    {
        // Numbers are stored right-aligned and texts left-aligned, so leading blanks are cut from
        // id and trailing ones from nom before comparing. No id is null, so find_first_not_of
        // finds a character.
        char valor[64] = {0};
        ASSERT_EQ(1, LlegeixCellaDBFObrintFitxer(b, 0, f, valor)) << f;
        std::string v = valor;
        EXPECT_EQ(ids[f], v.substr(v.find_first_not_of(' '))) << f;
        ASSERT_EQ(1, LlegeixCellaDBFObrintFitxer(b, 1, f, valor)) << f;
        v = valor;
        EXPECT_EQ(noms[f], v.substr(0, v.find_last_not_of(' ') + 1)) << f;
    }
    AlliberaTaulaBD(&h);
    // Other kinds are refused.
    TAULA_BD buida;
    InicialitzaTaulaBD(&buida, TAULA_BD_BUIDA, nullptr, 0);
    EXPECT_EQ(1, ConverteixTaulaODBCaDBF(W(dbf).c_str(), &buida));
}

TEST_F(ExportaDBF, FieldReachedByAPathCopied)
{
    // A DBF table whose second field carries an ODBC table as its associated table.
    TAULA_ODBC *t =
        NovaTaulaODBC("SELECT * FROM t", {{"codi", SQL_INTEGER, 10}, {"nom llarg", SQL_VARCHAR, 30}});
    free(t->Camp[1].descripcio.text[2]);
    t->Camp[1].descripcio.text[2] = strdup("Long name");
    CopiaCadenaLimitada(t->Camp[1].unitats, "m", sizeof t->Camp[1].unitats);
    BASE_DADES_XP *b = NovaBDXP({{"ID", 'N', 5, 0}, {"CLAU", 'C', 8, 0}});
    // These members go together: the field is marked as a link, the count says how many tables it
    // carries, and the array has room for that many.
    b->Camp[1].visible = CAMP_DBF_LINK_REL4;
    b->Camp[1].NTaulesAssociades = 1;
    b->Camp[1].TaulaAssociada = static_cast<TAULA_BD *>(calloc(1, sizeof(TAULA_BD)));
    InicialitzaTaulaBD(&b->Camp[1].TaulaAssociada[0], TAULA_BD_ODBC, NovaBDODBC(t), 0);
    TAULA_BD h;
    InicialitzaTaulaBD(&h, TAULA_BD_DBF, b, 0);

    // A step is a field and the index of one of its associated tables; ALIES_DARRER_PAS_BD4 in
    // place of the index ends the path. Here: field 1 of the DBF table (CLAU), its table 0, then
    // field 1 there, 'nom llarg'.
    PAS_ACCES_A_CAMP_BD4 passos[2] = {{1, 0}, {1, ALIES_DARRER_PAS_BD4}};
    ACCES_A_CAMP_BD4 cap_odbc = {2, passos};
    CAMP_BD_XP d{};
    ASSERT_EQ(0, CopiaCampAccesBD4(&d, &h, &cap_odbc));
    EXPECT_STREQ("nom llarg", d.NomCamp);
    EXPECT_EQ('C', d.TipusCamp);
    EXPECT_EQ(30u, d.BytesPerCamp);
    EXPECT_STREQ("Long name", d.descripcio[2]);
    EXPECT_STREQ("m", d.unitats);
    AlliberaCampBDXP(&d);

    PAS_ACCES_A_CAMP_BD4 pas_dbf[1] = {{0, ALIES_DARRER_PAS_BD4}};
    ACCES_A_CAMP_BD4 cap_dbf = {1, pas_dbf};
    CAMP_BD_XP e{};
    ASSERT_EQ(0, CopiaCampAccesBD4(&e, &h, &cap_dbf));
    EXPECT_STREQ("ID", e.NomCamp);
    EXPECT_EQ('N', e.TipusCamp);
    AlliberaCampBDXP(&e);

    ACCES_A_CAMP_BD4 buit = {0, nullptr};
    CAMP_BD_XP f{};
    EXPECT_EQ(1, CopiaCampAccesBD4(&f, &h, &buit));
    AlliberaTaulaBD(&h);
}

TEST_F(ExportaDBF, ValueConversionForDbfFields)
{
    BASE_DADES_XP *b = CreaBDXP(4);
    ASSERT_NE(nullptr, b);
    b->Camp[0].TipusCamp = 'N';
    b->Camp[0].BytesPerCamp = 6;
    b->Camp[1].TipusCamp = 'N';
    b->Camp[1].BytesPerCamp = 6;
    b->Camp[1].decimals = 2;
    b->Camp[2].TipusCamp = 'C';
    b->Camp[2].BytesPerCamp = 5;
    b->Camp[3].TipusCamp = 'L';
    b->Camp[3].BytesPerCamp = 1;
    // '1.234,50' with a comma for decimals and a point for thousands becomes 1234.5, exactly the
    // six characters of field 0. A text is trimmed and padded to its width, but one of 11
    // characters in a field of 5 comes back whole. An unknown logical value becomes a blank, and
    // the call still returns 0.
    struct
    {
        uint32_t camp;
        const char *sep_dec, *sep_mil, *valor, *esperat;
    } casos[] = {
        {0, ".", "", " 12.500 ", "  12.5"}, // trailing zeros go, right-aligned
        {0, ".", "", "3.000", "     3"},
        {0, ",", ".", "1.234,50", "1234.5"},
        {0, ".", "", "", "      "},
        {0, ".", "", "  ", "      "},
        {1, ".", "", "3.50", "3.50"}, // a field with decimals keeps the text
        {2, ".", "", "  ab ", "ab   "},
        {2, ".", "", "massa llarg", "massa llarg"},
        {3, ".", "", "true", "T"},
        {3, ".", "", "f", "F"},
        {3, ".", "", "x", " "},
    };
    for (const auto &c : casos)
    {
        // The conversion works in place, so each case needs its own copy.
        std::string text = c.valor;
        EXPECT_EQ(0, ConverteixValorCampBD(b, c.camp, VALOR_CAMP_BD_DBF, c.sep_dec, c.sep_mil, text))
            << c.valor;
        EXPECT_EQ(c.esperat, text) << c.valor;
    }
    AlliberaBDXP(b);
}
} // namespace
} // namespace kxodbc

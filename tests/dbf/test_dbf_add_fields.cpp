// Adding fields first, in the middle and last, filled as they are added, creating a missing
// table, the checks of new fields, switching to the extended form, and write failures that must
// leave the table as it was. Classic results are re-read by Python's dbfread, extended ones by
// our reader.
#include "dbf_rewrite_support.h"
#include "helpers/fixed_clock.h"

#include "dbf/dbf_add_fields.h"
#include "messages/general.h"

#include <cstring>
#include <string>
#include <vector>

using namespace kxdbf;

namespace
{
// The table written by Taula has a header of 32 + 2 * 32 + 1 = 97 bytes and records of 21, and the
// sizes expected in the tests that start from it follow from these.
class DbfAddFieldsTest : public DbfReescripturaTest
{
  protected:
    // "t.dbf": NOM C(10), NUM N(10,2); three records of 21 bytes.
    void Taula()
    {
        BASE_DADES_XP *bd = CreaTaula({{"NOM", 'C', 10, 0}, {"NUM", 'N', 10, 2}});
        // Each string is one whole record: the deletion flag (blank or asterisk), NOM padded on
        // the right and NUM padded on the left, 1 + 10 + 10 bytes. The third record is marked
        // deleted so that the tests can see whether a rewrite keeps it.
        ASSERT_TRUE(EscriuTaula(bd, Nom("t.dbf"),
                                {" alfa          123.45", " beta            7.00", "*gamma         -12.50"}));
        AlliberaBDXP(bd);
    }
    // dbfread's view with the count of deleted records; a memo file may be missing.
    std::string DbfReadAmbEsborrats(const char *fitxer = "t.dbf")
    {
        // Deleted records are counted but their values are not listed, so the expected texts for
        // t.dbf show two rows and then a line with "1".
        return DbfRead(fitxer, ", ignore_missing_memofile=True", true);
    }
    static CAMP_BD_XP Camp(const char *nom, char tipus, uint32_t amplada, uint8_t decimals = 0)
    {
        CAMP_BD_XP c;
        // Initialisation comes before the assignments, which it could otherwise overwrite.
        InicialitzaCampBDXP(&c);
        CopiaCadenaLimitada(c.NomCamp, nom, sizeof c.NomCamp);
        c.TipusCamp = tipus;
        c.BytesPerCamp = amplada;
        c.decimals = decimals;
        return c;
    }
};
} // namespace

TEST_F(DbfAddFieldsTest, AddingLastOnAnOpenTableInBothAccessModes)
{
    // The table is written again in each round, so the second access mode starts from two fields
    // and not from the result of the first.
    for (uint32_t mode : {0u, 1u})
    {
        Taula();
        BASE_DADES_XP *bd = ObreEnMode(mode);
        ASSERT_NE(nullptr, bd);
        // NUM has index 1. A field added after it must not move this index, which is checked again
        // below.
        bd->IdGrafic = 1;
        CAMP_BD_XP c = Camp("NOU", 'C', 10);
        // AfegeixCampsDBF returns 0 on success, the opposite of CreaCamp, which returns 1.
        ASSERT_EQ(0, AfegeixCampsDBF(bd, 1, DESPRES_DARRER_CAMP, &c, 1, 1, 0, 0, 0)) << mode;
        EXPECT_EQ(3u, bd->ncamps);
        EXPECT_EQ(31u, bd->BytesPerRegistre);
        // Field offsets count the deletion byte: 1 + 10 + 10 puts the new field at 21, and its 10
        // bytes bring the record to 31.
        EXPECT_EQ(21u, bd->Camp[2].BytesAcumulats);
        EXPECT_EQ(1u, bd->IdGrafic);
        // A 32-byte header, 32 bytes for each of the three fields and one closing byte give 129.
        const uint64_t h = 32 + 3 * 32 + 1;
        EXPECT_EQ(h, bd->OffsetPrimerRegistre);
        std::string f = Llegeix(dir / "t.dbf");
        // Three records of 31 bytes make 93, and the end mark 0x1A adds one: 129 + 93 + 1 = 223.
        // The deleted record is included in this size.
        ASSERT_EQ(h + 93 + 1, f.size());
        EXPECT_EQ('\x1A', f.back());
        // The caller's handle writes into the new field.
        char nou[] = "nou       ";
        ASSERT_EQ(1, EscriuCellaDBF(bd, 2, 1, nou, 1));
        // The table is closed before dbfread, a separate reader, opens the file.
        TancaIAlliberaBDXP(bd, nullptr, 0);
        EXPECT_EQ("NOMC10.0;NUMN10.2;NOUC10.0\n"
                  "alfa      |    123.45|          \n"
                  "beta      |      7.00|nou       \n"
                  "1\n",
                  DbfReadAmbEsborrats())
            << mode;
    }
    // The text after << is evaluated only if the check fails, so at(0) is not reached when the
    // list is empty.
    EXPECT_TRUE(Caixes().empty()) << Caixes().at(0);
}

TEST_F(DbfAddFieldsTest, AddingFirstAndInTheMiddleByName)
{
    for (uint32_t mode : {0u, 1u})
    {
        Taula();
        BASE_DADES_XP *bd = ObreEnMode(mode);
        ASSERT_NE(nullptr, bd);
        // Both indices point at fields that the insertion moves. With two fields placed before
        // them, 1 must become 3 and 0 must become 2, so the handle still refers to NUM and NOM.
        bd->IdGrafic = 1;
        bd->IdEntitat = 0;
        CAMP_BD_XP dos[] = {Camp("SI", 'L', 1), Camp("DIA", 'D', 8)};
        // Position -1 puts the new fields before the first one, in the order of the array.
        ASSERT_EQ(0, AfegeixCampsDBF(bd, 2, -1, dos, 1, 1, 0, 0, 0)) << mode;
        EXPECT_EQ(3u, bd->IdGrafic);
        EXPECT_EQ(2u, bd->IdEntitat);
        EXPECT_STREQ("NOM", bd->Camp[2].NomCamp);
        TancaIAlliberaBDXP(bd, nullptr, 0);
    }
    CAMP_BD_XP n = Camp("IMPORT", 'N', 6, 1);
    // The file left by the second round holds SI, DIA, NOM and NUM. Position 2 means after NOM, so
    // IMPORT becomes field 3 and NUM moves to 4.
    ASSERT_EQ(1, CreaCamp(Nom("t.dbf").c_str(), 1, 2, &n, 1, 1, 0, 0, 0));
    EXPECT_EQ("SIL1.0;DIAD8.0;NOMC10.0;IMPORTN6.1;NUMN10.2\n"
              " |        |alfa      |      |    123.45\n"
              " |        |beta      |      |      7.00\n"
              "1\n",
              DbfReadAmbEsborrats());
    EXPECT_TRUE(Caixes().empty()) << Caixes().at(0);
}

TEST_F(DbfAddFieldsTest, FieldsFilledAsTheyAreAddedAreTheFieldsAddedThenWritten)
{
    // Both roads date the table they rewrite: one day for both.
    const kxsuport::DataFixa data;
    // The two fields take 4 + 3 = 7 bytes per record. The values are already padded to these
    // widths, and "1234" with "xyz" leaves no blank between neighbours, so a write one byte off
    // would show.
    CAMP_BD_XP nous[] = {Camp("CODI", 'N', 4), Camp("NOTA", 'C', 3)};
    const char *valors[3][2] = {{"   7", "a  "}, {"  42", "bc "}, {"1234", "xyz"}};
    // Added blank, then every cell written through an open handle.
    Taula();
    ASSERT_EQ(1, CreaCamp(Nom("t.dbf").c_str(), 2, DESPRES_DARRER_CAMP, nous, 1, 1, 0, 0, 0));
    BASE_DADES_XP *bd = ObreEnMode(0);
    ASSERT_NE(nullptr, bd);
    // The loop reaches record 2 as well, the deleted one, because the filled table is later
    // compared with this one byte for byte.
    for (uint32_t r = 0; r < 3; r++)
        for (uint32_t k = 0; k < 2; k++)
        {
            // The copy gives the writing call a modifiable buffer, which the string literals are
            // not.
            std::string cella = valors[r][k];
            // NOM and NUM are fields 0 and 1, so the new ones start at index 2.
            ASSERT_EQ(1, EscriuCellaDBF(bd, 2 + k, r, cella.data(), 1)) << r << " " << k;
        }
    TancaIAlliberaBDXP(bd, nullptr, 0);
    // The bytes are kept in memory because the next call to Taula overwrites the file.
    const std::string en_dues_passades = Llegeix(dir / "t.dbf");

    // Filled as the table is rewritten: every record once, in order, the deleted one too.
    Taula();
    std::vector<uint32_t> vistos;
    // For each record the callback receives its index and a pointer to the bytes of the new
    // fields, laid side by side: CODI at 0 to 3 and NOTA at 4 to 6. It copies exactly 7 bytes,
    // without a terminating zero.
    ASSERT_EQ(1, CreaCampOmplert(Nom("t.dbf").c_str(), 2, nous, 0,
                                 [&](uint32_t r, char *camps)
                                 {
                                     vistos.push_back(r);
                                     memcpy(camps, valors[r][0], 4);
                                     memcpy(camps + 4, valors[r][1], 3);
                                 }));
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), vistos);
    // This comparison also covers the values of the deleted record, "1234" and "xyz", which the
    // dbfread listing below does not show.
    EXPECT_EQ(en_dues_passades, Llegeix(dir / "t.dbf"));
    EXPECT_EQ("NOMC10.0;NUMN10.2;CODIN4.0;NOTAC3.0\n"
              "alfa      |    123.45|   7|a  \n"
              "beta      |      7.00|  42|bc \n"
              "1\n",
              DbfReadAmbEsborrats());
    EXPECT_TRUE(Caixes().empty()) << Caixes().at(0);
}

TEST_F(DbfAddFieldsTest, CreatingAMissingTable)
{
    CAMP_BD_XP c = Camp("CODI", 'C', 12);
    ASSERT_EQ(1, CreaCamp(Nom("nova.dbf").c_str(), 1, DESPRES_DARRER_CAMP, &c, 1, 1, 0, 0, 0));
    std::string f = Llegeix(dir / "nova.dbf");
    // 32 + 32 + 1 = 65 bytes of header for one field, no records, and the end mark.
    ASSERT_EQ(66u, f.size());
    EXPECT_EQ(3, f[0]);
    // Bytes 8 and 10 are the low bytes of the header length and the record length: 65, and 1 + 12
    // = 13. The casts keep char from being read as signed.
    EXPECT_EQ(65, static_cast<uint8_t>(f[8]));
    EXPECT_EQ(13, static_cast<uint8_t>(f[10]));
    EXPECT_EQ(0x58, static_cast<uint8_t>(f[29]));
    EXPECT_EQ('\x1A', f.back());
    EXPECT_EQ("CODIC12.0\n0\n", DbfReadAmbEsborrats("nova.dbf"));
    // Then a second field after the first.
    CAMP_BD_XP d = Camp("DATA", 'D', 8);
    // Position 0 means after field 0, so DATA follows CODI.
    ASSERT_EQ(1, CreaCamp(Nom("nova.dbf").c_str(), 1, 0, &d, 1, 1, 0, 0, 0));
    EXPECT_EQ("CODIC12.0;DATAD8.0\n0\n", DbfReadAmbEsborrats("nova.dbf"));
    // A text wider than 254 makes a new table extended; our reader takes it back.
    CAMP_BD_XP w = Camp("LLARG", 'C', 300);
    ASSERT_EQ(1, CreaCamp(Nom("ampla.dbf").c_str(), 1, -1, &w, 1, 1, 0, 0, 0));
    BASE_DADES_XP *bd = ObreDBF(Nom("ampla.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ(VERSIO_DBF_ESTESA, bd->versio);
    EXPECT_EQ(300u, bd->Camp[0].BytesPerCamp);
    AlliberaBDXP(bd);
    EXPECT_TRUE(Caixes().empty()) << Caixes().at(0);
}

TEST_F(DbfAddFieldsTest, RefusedFieldsLeaveTheTableUntouched)
{
    Taula();
    std::string abans = Llegeix(dir / "t.dbf");
    char text[512];
    // The message takes the name of the type and the allowed size, both as text. One buffer serves
    // the three messages, so each is copied to a string before the next is formatted.
    snprintf(text, sizeof text, Msg(msg_general::Mida_camp_no_permesa).c_str(),
             Msg(msg_general::Tipus_Number).c_str(), "21");
    std::string numero = text;
    snprintf(text, sizeof text, Msg(msg_general::Mida_camp_no_permesa).c_str(),
             Msg(msg_general::Tipus_Character).c_str(), "254");
    std::string caracter = text;
    snprintf(text, sizeof text, Msg(msg_general::Mida_camp_no_permesa).c_str(),
             Msg(msg_general::T_Data).c_str(), "8");
    std::string data = text;
    // Each case is one field, the position it should follow and the only message expected. N(5,4)
    // fails while N(5,3) passes further down: the decimals need two places before them, a digit
    // and the point. The name "nom" clashes with NOM because case is ignored, and position 2 fails
    // because the last field has index 1.
    struct CAS
    {
        CAMP_BD_XP camp;
        int32_t despres;
        std::string missatge;
    } casos[] = {
        {Camp("X", 'N', 22), 0, numero},
        {Camp("X", 'N', 5, 4), 0, MsgS(msg_general::Format_camp_s_invalid, "X")},
        {Camp("X", 'N', 1, 1), 0, MsgS(msg_general::Format_camp_s_invalid, "X")},
        {Camp("X", 'C', 5, 2), 0, MsgS(msg_general::Format_camp_s_invalid, "X")},
        {Camp("X", 'C', 0), 0, caracter},
        {Camp("X", 'D', 10), 0, data},
        {Camp("X", 'M', 10), 0, Msg(msg_general::KeraVista_no_suporta_tipus_camp)},
        {Camp("nom", 'C', 3), 0, Msg(msg_general::Noms_camp_repetits)},
        {Camp("X", 'C', 3), 2, "Fields cannot be added after field n: 2"},
        {Camp("X", 'C', 3), -2, Msg(msg_general::Parametre_after_menor_menys_1)},
    };
    for (const CAS &c : casos)
    {
        // The recorder is emptied for each case, so a count of one proves that this case gave a
        // single message.
        KxGravadoraBuida();
        EXPECT_EQ(0, CreaCamp(Nom("t.dbf").c_str(), 1, c.despres, &c.camp, 1, 1, 0, 0, 0)) << c.missatge;
        ASSERT_EQ(1u, Caixes().size()) << c.missatge;
        EXPECT_EQ(c.missatge, Caixes()[0]);
    }
    KxGravadoraBuida();
    // These names are new to the table but repeat each other, ignoring case, so the new fields
    // must also be compared among themselves.
    CAMP_BD_XP repetits[] = {Camp("A", 'C', 1), Camp("a", 'C', 1)};
    EXPECT_EQ(0, CreaCamp(Nom("t.dbf").c_str(), 2, 0, repetits, 1, 1, 0, 0, 0));
    EXPECT_EQ(0, CreaCamp(Nom("t.dbf").c_str(), 1, 0, nullptr, 1, 1, 0, 0, 0));
    // The recorder was not emptied between the two calls, so both messages are there in call
    // order.
    ASSERT_EQ(2u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Noms_camp_repetits), Caixes()[0]);
    EXPECT_EQ(Msg(msg_general::Punter_invalid) + " (CreaCamp).", Caixes()[1]);
    // One comparison at the end is enough for all the refusals: a change made by any of them would
    // still be in the file.
    EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
    // Three decimals in five is accepted; quiet skips the name check.
    KxGravadoraBuida();
    CAMP_BD_XP bo = Camp("X", 'N', 5, 3);
    EXPECT_EQ(1, CreaCamp(Nom("t.dbf").c_str(), 1, 0, &bo, 1, 1, 0, 0, 0));
    CAMP_BD_XP igual = Camp("x2", 'C', 2);
    // "X2" differs only in case from the "x2" added just before, so without the final argument 1
    // it would be refused as repeated.
    CAMP_BD_XP igual2 = Camp("X2", 'C', 2);
    EXPECT_EQ(1, CreaCamp(Nom("t.dbf").c_str(), 1, 0, &igual, 1, 1, 0, 0, 1));
    EXPECT_EQ(1, CreaCamp(Nom("t.dbf").c_str(), 1, 0, &igual2, 1, 1, 0, 0, 1));
    EXPECT_TRUE(Caixes().empty()) << Caixes().at(0);
}

TEST_F(DbfAddFieldsTest, TwoHundredAndSixtyFieldsMakeTheTableExtended)
{
    // The definitions hold pointers into these strings. All names are added before the first
    // c_str() is taken, since a growing vector moves its strings and would leave the pointers
    // dangling.
    std::vector<std::string> noms;
    std::vector<DEFINICIO_CAMP> defs;
    for (int i = 0; i < 250; i++)
        noms.push_back("F" + std::to_string(i));
    for (const std::string &n : noms)
        defs.push_back({n.c_str(), 'C', 1, 0});
    BASE_DADES_XP *bd = CreaTaula(defs);
    ASSERT_TRUE(EscriuTaula(bd, Nom("t.dbf"), {" " + std::string(250, 'a'), " " + std::string(250, 'b')}));
    AlliberaBDXP(bd);
    std::vector<CAMP_BD_XP> nous;
    for (int i = 0; i < 10; i++)
        nous.push_back(Camp(("G" + std::to_string(i)).c_str(), 'N', 4));
    // Position 99 puts the ten fields at indices 100 to 109, so the old F100 moves to 110. Every
    // field is at most 4 bytes wide, so here the extended form does not come from a wide text.
    ASSERT_EQ(1, CreaCamp(Nom("t.dbf").c_str(), 10, 99, nous.data(), 1, 1, 0, 0, 0));
    bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ(VERSIO_DBF_ESTESA, bd->versio);
    ASSERT_EQ(260u, bd->ncamps);
    EXPECT_STREQ("G0", bd->Camp[100].NomCamp);
    EXPECT_STREQ("F100", bd->Camp[110].NomCamp);
    char v[8] = {};
    // Index 259 is the old F249, the last field, and record 1 was filled with "b".
    ASSERT_EQ(1, LlegeixCellaDBFObrintFitxer(bd, 259, 1, v));
    EXPECT_EQ("b", std::string(v, 1));
    // Index 105 is G5, one of the new fields, which must read as four blanks.
    ASSERT_EQ(1, LlegeixCellaDBFObrintFitxer(bd, 105, 0, v));
    EXPECT_EQ("    ", std::string(v, 4));
    AlliberaBDXP(bd);
}

TEST_F(DbfAddFieldsTest, AWriteFailureKeepsTheOriginalTable)
{
    for (uint32_t mode : {0u, 1u})
    {
        Taula();
        std::string abans = Llegeix(dir / "t.dbf");
        BASE_DADES_XP *bd = ObreEnMode(mode);
        ASSERT_NE(nullptr, bd);
        KxGravadoraBuida();
        // The table takes 97 + 63 + 1 = 161 bytes, so the limit is 201. With the new field it
        // would need 129 + 3 * 51 + 1 = 283, so the rewrite cannot finish.
        LimitaMida(abans.size() + 40);
        CAMP_BD_XP c = Camp("NOU", 'C', 30);
        EXPECT_EQ(1, AfegeixCampsDBF(bd, 1, 0, &c, 1, 1, 0, 0, 0)) << mode;
        // The limit is lifted before the checks, so that it cannot affect the file work that
        // follows.
        TreuLimit();
        EXPECT_TRUE(HiHaCaixaQueComenca(Msg(msg_general::Error_escriptura_Disc_ple))) << mode;
        EXPECT_EQ(2u, bd->ncamps);
        char v[16] = {};
        // The handle must still read the old layout after the failure: field 1 of record 2 is the
        // NUM of the deleted record.
        ASSERT_EQ(1, LlegeixCellaDBF(bd, 1, 2, v)) << mode;
        EXPECT_EQ("    -12.50", std::string(v, 10));
        TancaIAlliberaBDXP(bd, nullptr, 0);
        EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
        EXPECT_FALSE(TemporalQueda());
    }
}

TEST_F(DbfAddFieldsTest, NamesAndNumericSuffixes)
{
    // The size includes the terminating zero. With 11 there is room for 10 characters: "_12" takes
    // 3 and the base is cut to 7, "POBLACI". With 5 there is room for 4, so the base disappears
    // and the suffix itself is cut to "_123".
    struct CAS
    {
        const char *base;
        uint32_t numero, mida;
        const char *esperat;
    } casos[] = {
        {"POBLACIO_TOTAL", 12, 11, "POBLACI_12"}, {"AREA", 3, 129, "AREA_3"}, {"AB", 123456, 5, "_123"}};
    for (const CAS &c : casos)
    {
        char *n = CreaNomAmbSufixNumeric(c.base, c.numero, c.mida);
        ASSERT_NE(nullptr, n);
        EXPECT_STREQ(c.esperat, n);
        // The name is allocated for the caller, who releases it with free.
        free(n);
    }
    BASE_DADES_XP *bd = CreaTaula({{"Nom", 'C', 3, 0}, {"Poblacio total", 'N', 5, 0}});
    ASSERT_NE(nullptr, bd);
    // The classic name is set by hand to differ from the full one, so that only the second
    // function can find it.
    CopiaCadenaLimitada(bd->Camp[1].NomCampClassic, "POBLACIO_T", sizeof bd->Camp[1].NomCampClassic);
    EXPECT_EQ(1, HiHaNomCampDBF(bd, "NOM"));
    EXPECT_EQ(0, HiHaNomCampDBF(bd, "poblacio_t"));
    EXPECT_EQ(1, HiHaNomCampOClassicDBF(bd, "poblacio_t"));
    EXPECT_EQ(1, HiHaNomCampOClassicDBF(bd, "POBLACIO TOTAL"));
    EXPECT_EQ(0, HiHaNomCampOClassicDBF(bd, "AREA"));
    AlliberaBDXP(bd);
}

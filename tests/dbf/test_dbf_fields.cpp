// Field names (classes, corrections, unique names, long-name bookkeeping), the sizing of numeric
// fields, display widths and the field accessors.
#include "dbf_fixture.h"

#include "general/strings.h"

#include <cmath>
#include <cstring>

using namespace kxdbf;

namespace
{
// Exercises the functions that work on field definitions in memory, without writing any table to
// disk. Names are first classified, then corrected in place and made unique against the other
// fields of the same table. The rest derives numbers from the definitions: widths, digits,
// offsets, header size and columns on screen. Two tests change global settings, the conversion
// code page and the screen width, so the order of their lines matters.
class DbfFieldsTest : public DbfTest
{
};

// The correction functions rewrite their argument, so each name is copied to a local buffer first.
// The buffer of 200 leaves room for the longest name tried, 150 characters, to reach the function
// whole.
std::string Corregeix(int (*funcio)(char *), const std::string &nom, int *flags)
{
    char t[200];
    CopiaCadenaLimitada(t, nom.c_str(), sizeof t);
    *flags = funcio(t);
    return t;
}
} // namespace

TEST_F(DbfFieldsTest, NameClasses)
{
    // Class 0 is a classic name of up to 10 capitals, digits or underscores, and 1 the same with
    // lower case. Class 2 needs the long-name rules, because of its length, a space, an accent or
    // a leading underscore. Class 3 is not admitted. The limits fall between 10 and 11 characters,
    // and between 128 and 129.
    struct Cas
    {
        std::string nom;
        int classe;
    } casos[] = {{"ID_GRAFIC", 0},
                 {"Id_Grafic", 1},
                 {"_ID", 2},
                 {"\xC0REA", 2},
                 {"NOM[1]", 3},
                 {std::string(128, 'A'), 2},
                 {std::string(129, 'A'), 3},
                 {"", 0},
                 {"ABCDEFGHIJ", 0},
                 {"ABCDEFGHIJK", 2},
                 {"NOM CAMP", 2},
                 {"A`B", 3},
                 {"A\x7F", 3},
                 {"A\xA8", 3},
                 {"A\x1F", 3},
                 {"a]", 3}};
    for (const Cas &c : casos)
        EXPECT_EQ(c.classe, ClasseNomCampDBF(c.nom.c_str())) << c.nom;
}

TEST_F(DbfFieldsTest, NameCorrections)
{
    int f;
    // The name has exactly 10 characters, so nothing is cut. The accented first letter is replaced
    // by 0, the space becomes an underscore and the rest goes to capitals, which sets two flags.
    EXPECT_EQ("0REA_TOTAL", Corregeix(CorregeixNomCampDBFClassic, "\xE0rea total", &f));
    EXPECT_EQ(CORRECCIO_NOM_CARACTERS | CORRECCIO_NOM_PRIMER_CARACTER, f);
    EXPECT_EQ("0X", Corregeix(CorregeixNomCampDBFClassic, "_X", &f));
    EXPECT_EQ(CORRECCIO_NOM_PRIMER_CARACTER, f);
    // The 14 characters are cut to 10, which leaves "POBLACIO_T" once the space is replaced.
    EXPECT_EQ("POBLACIO_T", Corregeix(CorregeixNomCampDBFClassic, "POBLACIO TOTAL", &f));
    EXPECT_EQ(CORRECCIO_NOM_TALLAT | CORRECCIO_NOM_CARACTERS, f);
    // An empty name stays empty but reports the "cut" flag, so the flag alone doesn't prove that
    // characters were lost.
    EXPECT_EQ("", Corregeix(CorregeixNomCampDBFClassic, "", &f));
    EXPECT_EQ(CORRECCIO_NOM_TALLAT, f);
    EXPECT_EQ("NOM_1_", Corregeix(CorregeixNomCampDBF, "NOM[1]", &f));
    EXPECT_EQ(CORRECCIO_NOM_CARACTERS, f);
    // The long-name version keeps up to 128 characters and changes only what class 3 forbids, here
    // the brackets of "NOM[1]".
    EXPECT_EQ(std::string(128, 'B'), Corregeix(CorregeixNomCampDBF, std::string(150, 'B'), &f));
    EXPECT_EQ(CORRECCIO_NOM_TALLAT, f);
    EXPECT_EQ(1, EsNomCampClassic("A_1"));
    EXPECT_EQ(0, EsNomCampClassic("_A"));
    EXPECT_EQ(1, TeMinusculesNomCamp("aB"));
}

TEST_F(DbfFieldsTest, UniqueNamesAndDescriptions)
{
    BASE_DADES_XP *bd =
        CreaTaula({{"NOM", 'C', 1, 0}, {"NOM2", 'C', 1, 0}, {"NOM3", 'C', 1, 0}, {"NOM", 'C', 1, 0}});
    // The result is 1 when something was changed and 0 when the field was already unique, as the
    // second call shows. Numbers start at 2 and skip the names in use: NOM2 and NOM3 exist, so the
    // field becomes NOM4.
    EXPECT_EQ(1, FesUnicNomCamp(&bd->Camp[3], bd, 1, 0));
    EXPECT_STREQ("NOM4", bd->Camp[3].NomCamp);
    EXPECT_EQ(0, FesUnicNomCamp(&bd->Camp[3], bd, 1, 0));
    AlliberaBDXP(bd);

    bd = CreaTaula({{"ABCDEFGHIJ", 'C', 1, 0}, {"ABCDEFGHIJ", 'C', 1, 0}});
    // The last argument limits the size with its terminator, so 11 leaves 10 characters. The name
    // already fills them and gives up its last letter to make room for the 2.
    EXPECT_EQ(1, FesUnicNomCamp(&bd->Camp[1], bd, 1, 11));
    EXPECT_STREQ("ABCDEFGHI2", bd->Camp[1].NomCamp);
    AlliberaBDXP(bd);

    std::vector<std::string> noms = {"X"};
    for (int i = 2; i <= 9; i++)
        noms.push_back("X" + std::to_string(i));
    noms.push_back("X");
    std::vector<DEFINICIO_CAMP> camps;
    for (const std::string &n : noms)
        camps.push_back({n.c_str(), 'C', 1, 0});
    bd = CreaTaula(camps);
    // X2 to X9 are taken, so the number grows to two digits.
    EXPECT_EQ(1, FesUnicNomCamp(&bd->Camp[9], bd, 1, 0));
    EXPECT_STREQ("X10", bd->Camp[9].NomCamp);
    AlliberaBDXP(bd);

    // Descriptions get " (n)" with the number the name received, then the following ones.
    bd = CreaTaula({{"A", 'C', 1, 0}, {"A2", 'C', 1, 0}, {"A", 'C', 1, 0}, {"B", 'C', 1, 0}});
    for (uint32_t i = 0; i < 4; i++)
        CopiaCadenaLimitada(bd->Camp[i].descripcio[0], "Poble", 360);
    // This description occupies the number that the third field's name will receive. The name
    // becomes A3, "Poble (3)" is already in use, and the search goes on to "Poble (4)".
    CopiaCadenaLimitada(bd->Camp[1].descripcio[0], "Poble (3)", 360);
    EXPECT_EQ(1, FesUnicNomCamp(&bd->Camp[2], bd, 0, 0));
    EXPECT_STREQ("A3", bd->Camp[2].NomCamp);
    EXPECT_STREQ("Poble (4)", bd->Camp[2].descripcio[0]);
    // The name B is unique and stays, but its description repeats another one. That alone is
    // enough for a result of 1.
    EXPECT_EQ(1, FesUnicNomCamp(&bd->Camp[3], bd, 0, 0));
    EXPECT_STREQ("B", bd->Camp[3].NomCamp);
    EXPECT_STREQ("Poble (2)", bd->Camp[3].descripcio[0]);
    AlliberaBDXP(bd);
    EXPECT_TRUE(Caixes().empty());

    // No number left: message 486 with the module name.
    camps.clear();
    std::vector<std::string> tots = {"Q"};
    // Q and Q2 to Q255 take 255 fields, and the repeated Q is the one at index 255. The result 2
    // tells this failure from "nothing changed".
    for (int i = 2; i <= 255; i++)
        tots.push_back("Q" + std::to_string(i));
    tots.push_back("Q");
    for (const std::string &n : tots)
        camps.push_back({n.c_str(), 'C', 1, 0});
    bd = CreaTaula(camps);
    EXPECT_EQ(2, FesUnicNomCamp(&bd->Camp[255], bd, 1, 0));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find("'CapcaDBF'"));
    AlliberaBDXP(bd);
}

TEST_F(DbfFieldsTest, NumericWidthsAndDigits)
{
    // The integer part takes at least two characters, a negative minimum adds one for the sign,
    // and decimals add themselves and the point: -5 to 5 with 2 decimals is 1 + 2 + 1 + 2 = 6. The
    // total stops at 20 and decimals give way first: 1e15 has 16 digits, so only 3 of the 5
    // decimals remain.
    struct Cas
    {
        double minim, maxim;
        uint8_t decimals, amplada, decimals_finals;
    } casos[] = {{0, 999, 0, 3, 0},
                 {0, 1000, 0, 4, 0},
                 {-5, 5, 2, 6, 2},
                 {0, 1e15, 5, 20, 3},
                 {0, 1e25, 2, 20, 0},
                 {0, 0, 0, 2, 0},
                 {-1e-20, 1e-20, 0, 3, 0},
                 // Bounds that are not finite (overflowed measures, written blank) take no width.
                 {0, HUGE_VAL, 3, 6, 3},
                 {-HUGE_VAL, 5, 0, 2, 0},
                 {NAN, NAN, 2, 5, 2},
                 {-1e308, 1e308, 0, 20, 0}};
    for (const Cas &c : casos)
    {
        // The decimals go in and come out through the same variable, so each case works on a copy.
        uint8_t d = c.decimals;
        EXPECT_EQ(c.amplada, CalculaAmpladaCampNumeric(c.minim, c.maxim, &d)) << c.minim << " " << c.maxim;
        EXPECT_EQ(c.decimals_finals, d) << c.minim << " " << c.maxim;
    }
    EXPECT_EQ(1u, DonaNXifres(0));
    EXPECT_EQ(1u, DonaNXifres(9));
    EXPECT_EQ(2u, DonaNXifres(10));
    EXPECT_EQ(10u, DonaNXifres(4294967295u));
    EXPECT_EQ(20u, DonaNXifres64(18446744073709551615ull));
    EXPECT_EQ(3, DonaNXifresEnteresRang(-100, 50));
    EXPECT_EQ(2, DonaNXifresEnteresRang(0, 999));
}

TEST_F(DbfFieldsTest, AccessorsOfTheTableAndTheirNeutralResults)
{
    BASE_DADES_XP *bd = CreaTaula({{"Nom", 'C', 8, 0}, {"VAL", 'N', 7, 2}});
    PreparaEstructuraDBF(bd);
    CopiaCadenaLimitada(bd->Camp[0].descripcio[2], "Name", 360);
    CopiaCadenaLimitada(bd->Camp[1].NomCamp, "V\x82", sizeof bd->Camp[1].NomCamp);
    // This value stands for "no link field", so the accessors look at the table itself. The same
    // value is what the search by name returns when it finds nothing.
    const uint32_t T = MAX_TIPUS_NUMERADOR_CAMP_DBF;
    EXPECT_EQ(&bd->Camp[1], DonaPunterCampBDXP(bd, T, 1));
    EXPECT_EQ(7u, DonaAmpladaCampBDXP(bd, T, 1));
    EXPECT_EQ('N', DonaTipusCampBDXP(bd, T, 1));
    EXPECT_EQ(2, DonaDecimalsCampBDXP(bd, T, 1));
    // One byte for the deletion mark plus the 8 of the first field.
    EXPECT_EQ(9u, DonaDesplacamentCampBDXP(bd, T, 1));
    EXPECT_EQ(8u, DonaAmpladaMaximaCampsBDXP(bd, T));
    EXPECT_STREQ("Nom", DonaNomCampBDXP(bd, T, 0, false));
    EXPECT_STREQ("Name", DonaDescripcioCampBDXP(bd, T, 0, false, 2));
    // Language 0 has no description, so the name takes its place. The function on the next line
    // returns the empty text instead.
    EXPECT_STREQ("Nom", DonaDescripcioCampBDXP(bd, T, 0, false, 0));
    EXPECT_STREQ("", DonaDescripcioIdiomaCampBDXP(bd, T, 0, false, 0));
    EXPECT_STREQ("", DonaNomCampBDXP(bd, T, 2, false));
    EXPECT_EQ(0u, EsLinkCampBDXP(bd, T, 5));
    // The OEM flag converts from code page 850 when the setting says 850.
    EXPECT_STREQ("V\xE9", DonaNomCampBDXP(bd, T, 1, true));
    PaginaCodisConversions = 1252;
    EXPECT_STREQ("V\x82", DonaNomCampBDXP(bd, T, 1, true));
    // The field is called "Nom", so the search ignores case.
    EXPECT_EQ(0u, DonaIndexCampBDXP(bd, T, "NOM"));
    EXPECT_EQ(MAX_TIPUS_NUMERADOR_CAMP_DBF, DonaIndexCampBDXP(bd, T, "X"));
    // A link field that is no REL1 link reaches nothing.
    EXPECT_EQ(MAX_TIPUS_NUMERADOR_CAMP_DBF, DonaIndexCampBDXP(bd, 0, "NOM"));
    EXPECT_STREQ("", DonaNomCampBDXP(bd, 0, 0, false));
    char cami[MIDA_CAMI];
    EXPECT_STREQ("", DonaNomFitxerTaulaBDXP(cami, bd, 0));
    EXPECT_EQ(1, EsTipusCampDBFConegut('L'));
    EXPECT_EQ(0, EsTipusCampDBFConegut('M'));
    AlliberaBDXP(bd);
}

TEST_F(DbfFieldsTest, LongNameBookkeeping)
{
    BASE_DADES_XP *bd =
        CreaTaula({{"Poblaci\xF3 total", 'C', 8, 0}, {"X", 'N', 2, 0}, {"nom curt", 'C', 3, 0}});
    EXPECT_EQ(1, TeNomsLlargsBDXP(bd));
    // Two names don't fit the classic form, with 14 and 8 characters; "nom curt" is short but has
    // lower case and a space. The sum counts no terminators.
    EXPECT_EQ(14u + 8, CalculaLongitudNomsLlargsBDXP(bd));
    // The header is 32 bytes, plus 32 for each field and 1 that closes the list. The long names
    // come after it and push the first record further.
    EXPECT_EQ(32u * 3 + 33 + 22, CalculaOffsetPrimerRegistreBDXP(bd));
    EXPECT_EQ(0u, CalculaOffsetPrimerRegistreBDXP(nullptr));
    // 129 is 32 * 3 + 33, the first byte after the field list, where the first long name would
    // start.
    EscriuU32LE(bd->Camp[0].reserved_2 + RESERVAT2_OFFSET_NOM_LLARG, 129);
    EXPECT_EQ(129u, DonaOffsetNomLlargCamp(&bd->Camp[0]));
    EsborraOffsetNomLlargCamp(bd, 0);
    EXPECT_EQ(0u, DonaOffsetNomLlargCamp(&bd->Camp[0]));
    EsborraLongitudNomLlargCamp(bd, 0);
    EsborraLongitudNomLlargCamp(bd, 2);
    EXPECT_EQ(0, TeNomsLlargsBDXP(bd));
    AlliberaBDXP(bd);
}

TEST_F(DbfFieldsTest, DisplayWidths)
{
    CAMP_BD_XP c;
    InicialitzaCampBDXP(&c);
    AssignaCampBDXP(&c, "TEXT", nullptr, 'C', 254, 0, 1);
    struct Pantalla
    {
        // The limit follows the screen width in proportion: 75 columns at 800 pixels give 96 at
        // 1024 and 180 at 1920. An unknown width of 0 falls back to 80.
        int32_t pixels;
        uint32_t limit;
    } pantalles[] = {{800, 75}, {1024, 96}, {1920, 180}, {0, 80}};
    for (const Pantalla &p : pantalles)
    {
        PIXELS_PANTALLA_X = p.pixels;
        EXPECT_EQ(p.limit, CalculaAmpladaVisualCamp(&c)) << p.pixels;
    }
    AssignaCampBDXP(&c, "DATA", nullptr, 'D', 8, 0, 1);
    // A date is stored in 8 characters but shown with two separators.
    EXPECT_EQ(10u, CalculaAmpladaVisualCamp(&c));
    AssignaCampBDXP(&c, "DATA", "Data de la darrera visita", 'D', 8, 0, 1);
    // The column also has to hold its heading, so a description of 25 characters wins over the 10
    // of the date.
    EXPECT_EQ(25u, CalculaAmpladaVisualCamp(&c));
    AssignaCampBDXP(&c, "N", "Poblaci\xF3", 'N', 3, 0, 1);
    EXPECT_EQ(8u, CalculaAmpladaVisualCamp(&c));
    AlliberaCampBDXP(&c);
}

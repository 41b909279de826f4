/*
 * Checks how quality trees travel to and from a section of a REL file. Tests build a tree with
 * AfegeixMesuraQualitat and write it through Desa, or place raw INI text with Escriu, then inspect
 * the file's text or the tree that LlegeixArbre reads back. The fixture holds one tree, refilled
 * by each LlegeixArbre call and released in TearDown, while trees that a test builds itself are
 * released by that test. Messages shown on the way are collected and read through Caixes.
 */
#include "helpers/rel_fixture.h"

#include "docrel/quality_rel.h"
#include "docrel/quality_trees.h"
#include "general/ini.h"
#include "messages/general.h"

#include <cstring>
#include <set>

using namespace kxrel;

namespace
{
class QualitatREL : public RelTest
{
  protected:
    ARBRE_QUALITAT arbre{};
    void TearDown() override
    {
        // GoogleTest calls TearDown even when a failed ASSERT has left the test body early, so the
        // tree read last is still released.
        AlliberaArbreQualitat(&arbre);
        RelTest::TearDown();
    }
    int Desa(const ARBRE_QUALITAT *a, const std::string &fitxer, const char *seccio = "Q")
    {
        int r = EscriuQualitatREL(a, seccio, Nom(fitxer).c_str());
        // Carries no section, key or value, so it adds no entry; the Windows profile functions use
        // the same form to flush their cache. It has to come before a test reads the file's bytes
        // with Llegeix.
        EscriuCadenaINI(nullptr, nullptr, nullptr, Nom(fitxer).c_str());
        return r;
    }
    ARBRE_QUALITAT &LlegeixArbre(const std::string &fitxer, const char *seccio = "Q")
    {
        // The same member is filled again on each call, so its old contents go first. References
        // into the tree from an earlier call are invalid afterwards. The result of the read is not
        // passed on: tests judge it by the tree's contents.
        AlliberaArbreQualitat(&arbre);
        ReiniciaCacheINI();
        LlegeixQualitatREL(&arbre, seccio, Nom(fitxer).c_str());
        return arbre;
    }
    // Indices count from 0 while the keys in the file count from 1, so Mesura(a, 1, 0, 0) is
    // Parameter2Indicator1Measure1. They must exist in the tree, since nothing is checked here.
    static const MESURA_QUALITAT &Mesura(const ARBRE_QUALITAT &a, uint32_t p, uint32_t i, uint32_t m)
    {
        return a.parametre[p].indicador[i].mesura[m];
    }
};
} // namespace

TEST_F(QualitatREL, TheExampleSectionByteForByte)
{
    ARBRE_QUALITAT a{};
    ASSERT_EQ(0, AfegeixMesuraQualitat(&a, "Positional accuracy", "Absolute horizontal accuracy", "RMS", 'F',
                                       "0.5", "m", 0, 0, false));
    ASSERT_EQ(0, Desa(&a, "q.rel", "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:QUALITY"));
    // Fixes the order of the keys and the CR LF line ends as well as the contents. The English
    // names passed in come out as STB# descriptors, while the value stays the text 0.5.
    EXPECT_EQ("[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:QUALITY]\r\n"
              "Parameter1=STB#ExactitudPosicional\r\n"
              "Parameter1Indicator1=STB#ExactitudHoritzontalAbsoluta\r\n"
              "Parameter1Indicator1Measure1=STB#T_RMS\r\n"
              "Parameter1Indicator1Measure1TypeValues=F\r\n"
              "Parameter1Indicator1Measure1ResultValue=0.5\r\n"
              "Parameter1Indicator1Measure1ResultUnits=m\r\n",
              Llegeix("q.rel"));
    ARBRE_QUALITAT &r = LlegeixArbre("q.rel", "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:QUALITY");
    EXPECT_EQ(1, SonIgualsQualitats(&a, &r));
    EXPECT_EQ(TEXT_MULTILINGUE_MISSATGE, r.parametre[0].nom.tipus);
    EXPECT_TRUE(Caixes().empty());
    AlliberaArbreQualitat(&a);
}

TEST_F(QualitatREL, NamesStayMessagesOnlyWhereTheTableHoldsThem)
{
    // A name is judged together with the names above it. Parameter1 matches the table down to
    // Measure1, so those three keep their message numbers. T_RMS is no parameter of the table, so
    // Parameter2 becomes an own text, and so does the T_RMS measure below the own indicator Propi.
    Escriu("n.rel",
           "[Q]\nParameter1=STB#Completesa\nParameter1Indicator1=STB#T_Omissio\n"
           "Parameter1Indicator1Measure1=STB#ErrorOmissio\nParameter1Indicator1Measure1TypeValues=N\n"
           "Parameter1Indicator1Measure2=STB#T_RMS\nParameter1Indicator1Measure2TypeValues=F\n"
           "Parameter2=STB#T_RMS\nParameter2Indicator1=Propi\nParameter2Indicator1Measure1=STB#T_RMS\n"
           "Parameter2Indicator1Measure1TypeValues=C\n");
    ARBRE_QUALITAT &a = LlegeixArbre("n.rel");
    ASSERT_EQ(2u, a.nParametres);
    EXPECT_EQ(TEXT_MULTILINGUE_MISSATGE, a.parametre[0].nom.tipus);
    EXPECT_EQ(6003, a.parametre[0].nom.numero);
    EXPECT_EQ(6007, a.parametre[0].indicador[0].nom.numero);
    EXPECT_EQ(TEXT_MULTILINGUE_MISSATGE, Mesura(a, 0, 0, 0).nom.tipus);
    EXPECT_EQ(6034, Mesura(a, 0, 0, 0).nom.numero);
    // RMS is a message, but not a measure of omission: its text in the current language.
    EXPECT_EQ(TEXT_MULTILINGUE_PROPI, Mesura(a, 0, 0, 1).nom.tipus);
    EXPECT_STREQ("RMS", Mesura(a, 0, 0, 1).nom.text);
    EXPECT_EQ(TEXT_MULTILINGUE_PROPI, a.parametre[1].nom.tipus);
    EXPECT_EQ(TEXT_MULTILINGUE_PROPI, Mesura(a, 1, 0, 0).nom.tipus);
}

TEST_F(QualitatREL, TypeChecksShowTheirMessagesAndMendTheMeasure)
{
    Escriu("t.rel",
           "[Q]\nParameter1=P\nParameter1Indicator1=I\n"
           "Parameter1Indicator1Measure1=sense tipus\nParameter1Indicator1Measure1ResultValue=3\n"
           "Parameter1Indicator1Measure2=V\nParameter1Indicator1Measure2TypeValues=L\n"
           "Parameter1Indicator1Measure2ResultValue=V\nParameter1Indicator1Measure2ResultUnits=\n"
           "Parameter1Indicator1Measure3=paraula\nParameter1Indicator1Measure3TypeValues=L\n"
           "Parameter1Indicator1Measure3ResultValue=potser\nParameter1Indicator1Measure3ResultUnits=\n"
           "Parameter1Indicator1Measure4=unitats\nParameter1Indicator1Measure4TypeValues=L\n"
           "Parameter1Indicator1Measure4ResultValue=T\nParameter1Indicator1Measure4ResultUnits=m\n"
           "Parameter1Indicator1Measure5=sense unitats\nParameter1Indicator1Measure5TypeValues=L\n"
           "Parameter1Indicator1Measure5ResultValue=F\n");
    ARBRE_QUALITAT &a = LlegeixArbre("t.rel");
    // What each of the five measures holds after reading. A missing type becomes C and missing
    // units become "?". For type L, V and T are stored as 1 and F as 0, and units are blanked. The
    // value "potser" is not logical, so that measure turns into C and keeps its text.
    struct Esperat
    {
        char tipus;
        const char *valor;
        const char *unitats;
    } esperat[] = {{'C', "3", "?"}, {'L', "1", ""}, {'C', "potser", ""}, {'L', "1", ""}, {'L', "0", ""}};
    ASSERT_EQ(5u, a.parametre[0].indicador[0].nMesures);
    for (uint32_t m = 0; m < 5; m++)
    {
        EXPECT_EQ(esperat[m].tipus, Mesura(a, 0, 0, m).TipusValor) << m;
        EXPECT_STREQ(esperat[m].valor, Mesura(a, 0, 0, m).valor) << m;
        EXPECT_STREQ(esperat[m].unitats, Mesura(a, 0, 0, m).unitats) << m;
    }
    std::vector<std::string> c = Caixes();
    // Measures 1, 3, 4 and 5 give one box each, in file order. Measure 2 is silent because V is a
    // logical value and its units are present but blank.
    ASSERT_EQ(4u, c.size());
    std::string fitxer = Nom("t.rel");
    EXPECT_EQ(FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, "\"\"",
                              "\"Parameter1Indicator1Measure1TypeValues\"", "Q", fitxer) +
                  "\r\n\r\nType values of this quality parameter will be changed from \"\" to \"Character\".",
              c[0]);
    EXPECT_NE(c[1].find("\"potser\""), std::string::npos) << c[1];
    EXPECT_NE(c[1].find("from \"Logic\" to \"Character\""), std::string::npos) << c[1];
    // Only the units are at fault here and the type stays L, so the box ends without the sentence
    // on the changed type that c[0] has.
    EXPECT_EQ(FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, "\"m\"",
                              "\"Parameter1Indicator1Measure4ResultUnits\"", "Q", fitxer),
              c[2]);
    EXPECT_NE(c[3].find("\"?\""), std::string::npos) << c[3]; // absent units are "?", not blank
}

TEST_F(QualitatREL, WritingOverALargerTreeLeavesNothingBehind)
{
    Escriu("g.rel", "[Q]\nParameter1=A\nParameter1Indicator1=I\n"
                    "Parameter1Indicator1Measure1=m1\nParameter1Indicator1Measure1TypeValues=N\n"
                    "Parameter1Indicator1Measure2=m2\nParameter1Indicator1Measure3=m3\n"
                    "Parameter1Indicator1Measure4=m4\nParameter1Indicator1Measure4ResultValue=4\n"
                    "Parameter1Indicator1Measure5=m5\nParameter1Indicator1Measure5ResultUnits=m\n"
                    "Parameter1Indicator2=J\nParameter1Indicator2Measure1=x\n"
                    "Parameter2=B\nParameter2Indicator1=I\nParameter2Indicator1Measure1=y\n"
                    "Parameter2Indicator1Measure1TypeValues=C\n"
                    "Parameter3=C\nParameter3Indicator1=I\nParameter3Indicator1Measure1=z\n"
                    "[ALTRA]\nclau=valor\n");
    // The new tree has one parameter, one indicator and two measures. Measures 3 to 5, Indicator2,
    // Parameter2 and Parameter3 of the old section must therefore disappear.
    ARBRE_QUALITAT a{};
    ASSERT_EQ(0, AfegeixMesuraQualitat(&a, "A", "I", "m1", 'N', "1", "m", 0, 0, false));
    ASSERT_EQ(0, AfegeixMesuraQualitat(&a, "A", "I", "m2", 'N', "2", "m", 0, 0, false));
    ASSERT_EQ(0, Desa(&a, "g.rel"));
    // Keys written over existing ones keep their place in the file: compare the sets.
    std::set<std::string> esperat = {"Parameter1=A",
                                     "Parameter1Indicator1=I",
                                     "Parameter1Indicator1Measure1=m1",
                                     "Parameter1Indicator1Measure1TypeValues=N",
                                     "Parameter1Indicator1Measure1ResultValue=1",
                                     "Parameter1Indicator1Measure1ResultUnits=m",
                                     "Parameter1Indicator1Measure2=m2",
                                     "Parameter1Indicator1Measure2TypeValues=N",
                                     "Parameter1Indicator1Measure2ResultValue=2",
                                     "Parameter1Indicator1Measure2ResultUnits=m"};
    std::string text = Llegeix("g.rel");
    std::set<std::string> q;
    // The heading and its line end are 5 characters, so i starts at the first key. Each round
    // takes the text up to the CR and moves on by 2 past the CR LF; blank lines are skipped.
    size_t i = text.find("[Q]\r\n") + 5, fi = text.find("[ALTRA]");
    for (size_t j; i < fi; i = j + 2)
    {
        j = text.find("\r\n", i);
        if (j > i) q.insert(text.substr(i, j - i));
    }
    // Any old key left in the section, such as Parameter2=B, would be an extra element and fail
    // the comparison.
    EXPECT_EQ(esperat, q);
    EXPECT_NE(text.find("[ALTRA]\r\nclau=valor\r\n"), std::string::npos);
    AlliberaArbreQualitat(&a);
}

TEST_F(QualitatREL, MeasuresTakenOverAreNotWrittenAndTheRestIsRenumbered)
{
    ARBRE_QUALITAT a{};
    // The last three arguments are two origin bytes and the flag that stores both as given. A
    // measure with both bytes set is not written: "b" and "taken" drop out. "changed" has one byte
    // at 0 and is written.
    ASSERT_EQ(0, AfegeixMesuraQualitat(&a, "A", "I", "m", 'C', "a", "?", 0, 0, false));
    ASSERT_EQ(0, AfegeixMesuraQualitat(&a, "B", "I", "m", 'C', "b", "?", 3, 3, true));
    ASSERT_EQ(0, AfegeixMesuraQualitat(&a, "C", "I", "m", 'C', "c", "?", 0, 0, false));
    ASSERT_EQ(0, AfegeixMesuraQualitat(&a, "C", "I", "taken", 'C', "t", "?", 3, 3, true));
    ASSERT_EQ(0, AfegeixMesuraQualitat(&a, "C", "I", "changed", 'C', "v", "?", 3, 0, true));
    // B has no measure but the one taken over, so nothing of it would be written; C still has two
    // to write.
    EXPECT_EQ(1, ParametreSenseMesuresAEscriure(&a.parametre[1]));
    EXPECT_EQ(0, ParametreSenseMesuresAEscriure(&a.parametre[2]));
    ASSERT_EQ(0, Desa(&a, "r.rel"));
    ARBRE_QUALITAT &r = LlegeixArbre("r.rel");
    // The numbers in the file have no gaps. C, third in memory, comes back as the second
    // parameter, and "changed" moves from third to second measure because "taken" is skipped.
    ASSERT_EQ(2u, r.nParametres);
    EXPECT_STREQ("C", r.parametre[1].nom.text);
    ASSERT_EQ(2u, r.parametre[1].indicador[0].nMesures);
    EXPECT_STREQ("changed", Mesura(r, 1, 0, 1).nom.text);
    EXPECT_EQ(0, Mesura(r, 1, 0, 1).origen); // read back as the record's own
    AlliberaArbreQualitat(&a);
}

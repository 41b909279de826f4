// The list of polygon files built from an arc file, in its "A.rel" and in the ".dva" of the older
// layout: added once, replaced, and read back by Python's configparser.
#include "rel/metadata_reader_fixture.h"

#include "docrel/vector_doc.h"
#include "rel/arc_cycles.h"

using namespace kxrel;

namespace
{
class CiclatArcsTest : public LectorMDTest
{
  protected:
    // The "Ciclat" keys of [OVERVIEW:ASPECTES_TECNICS] as configparser reads them from disk.
    std::string Claus(const std::string &rel)
    {
        return Python(
            "import configparser\n"
            "c = configparser.RawConfigParser(strict=True, interpolation=None)\n"
            "c.optionxform = str\n"
            "c.read(" +
            Literal((dir / rel).string()) +
            ", encoding='cp1252')\n"
            "s = c['OVERVIEW:ASPECTES_TECNICS'] if c.has_section('OVERVIEW:ASPECTES_TECNICS') else {}\n"
            "print(';'.join(k + '=' + v for k, v in s.items() if k.startswith('Ciclat')))\n");
    }
};

const char DOC_ARCS[] = "file title  : Roads\n"
                        "ref. system : UTM-31N-ETRS89\n"
                        "ref. units  : m\n"
                        "unit dist.  : 1.000000\n"
                        "min. X      : 400000\n"
                        "max. X      : 410000\n"
                        "min. Y      : 4600000\n"
                        "max. Y      : 4610000\n"
                        "pos'n error : unknown\n"
                        "resolution  : 1\n"
                        "tolerance   : 0.5\n";

TEST_F(CiclatArcsTest, APolygonFileIsListedOnceInTheArcFilesRel)
{
    EscriuRel("d/xarxaA.rel", Versio() + "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=x\n");
    const std::string arcs = Nom("d/xarxa.arc");
    ASSERT_EQ(0, AfegeixCiclatArcs(arcs.c_str(), Nom("d/zones.pol").c_str()));
    ASSERT_EQ(0, AfegeixCiclatArcs(arcs.c_str(), Nom("d/ZONES.pol").c_str()));
    EXPECT_EQ("Ciclat1=zones.pol\n", Claus("d/xarxaA.rel"));
    // Without extension the polygon file gets one; another folder is written relative.
    ASSERT_EQ(0, AfegeixCiclatArcs(arcs.c_str(), Nom("e/parcels").c_str()));
    EXPECT_EQ("Ciclat1=zones.pol;Ciclat2=..\\e\\parcels.pol\n", Claus("d/xarxaA.rel"));
    ASSERT_EQ(0, AfegeixCiclatArcs(arcs.c_str(), Nom("e/parcels.pol").c_str()));
    EXPECT_EQ("Ciclat1=zones.pol;Ciclat2=..\\e\\parcels.pol\n", Claus("d/xarxaA.rel"));

    // Replacing the list leaves exactly the new file.
    ASSERT_EQ(0, EstableixCiclatArcs(arcs.c_str(), Nom("d/illes.pol").c_str()));
    EXPECT_EQ("Ciclat1=illes.pol\n", Claus("d/xarxaA.rel"));
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

TEST_F(CiclatArcsTest, AnArcPathWithoutTheArcExtensionNamesItsRelWhole)
{
    // Only an extension that is exactly "arc" is taken off.
    EscriuRel("xarxa.ARCA.rel", Versio() + "[OVERVIEW]\nobjects=A\n");
    ASSERT_EQ(0, AfegeixCiclatArcs(Nom("xarxa.ARC").c_str(), Nom("zones.pol").c_str()));
    EXPECT_EQ("Ciclat1=zones.pol\n", Claus("xarxa.ARCA.rel"));
}

TEST_F(CiclatArcsTest, TheOlderLayoutKeepsTheListInTheDva)
{
    Escriu("xarxa.dva", std::string(DOC_ARCS) + "Nr Ciclats  : 1\nCiclat 1    : vell\n");
    const std::string arcs = Nom("xarxa.arc");
    ASSERT_EQ(0, AfegeixCiclatArcs(arcs.c_str(), Nom("zones.pol").c_str()));
    ASSERT_EQ(0, AfegeixCiclatArcs(arcs.c_str(), Nom("zones.pol").c_str()));
    DOC_VECTOR *d = LlegeixDocVector(arcs.c_str(), nullptr, 0);
    ASSERT_NE(nullptr, d);
    ASSERT_EQ(2, d->Nr_Ciclats);
    EXPECT_STREQ("zones.pol", d->Ciclats[1]);
    AlliberaDocVector(d);

    ASSERT_EQ(0, EstableixCiclatArcs(arcs.c_str(), Nom("illes.pol").c_str()));
    d = LlegeixDocVector(arcs.c_str(), nullptr, 0);
    ASSERT_NE(nullptr, d);
    ASSERT_EQ(1, d->Nr_Ciclats);
    EXPECT_STREQ("illes.pol", d->Ciclats[0]);
    AlliberaDocVector(d);
    EXPECT_FALSE(fs::exists(dir / "xarxaA.rel"));
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());

    // Without documentation there is nothing to replace.
    EXPECT_EQ(1, EstableixCiclatArcs(Nom("absent.arc").c_str(), Nom("illes.pol").c_str()));
}
} // namespace

// The metric of the settings record: the reference system and units in which measures are
// shown, read from the parameter file with the reference-system tables of the installation.
#include "refsys_fixture.h"

#include "general/ini_cache.h"
#include "settings/parameter_file.h"
#include "messages/general.h"
#include "settings/metric_settings.h"

using namespace kxsr;

namespace
{
class MetricaTest : public SistRefTest
{
  protected:
    PARAMETRES_GENERALS p{};

    void SetUp() override
    {
        SistRefTest::SetUp();
        ReiniciaCacheINI();
        p.conversor_longitud = 1.0;
        p.conversor_area = 1.0;
    }
    void TearDown() override
    {
        ReiniciaCacheINI();
        SistRefTest::TearDown();
    }
};
} // namespace

TEST_F(MetricaTest, TheUnitsComeFromTheKeyTheSystemOrPixels)
{
    struct CAS
    {
        std::string text;
        const char *sist_ref, *unitats;
    };
    const std::string llarg(80, 'u');
    const std::vector<CAS> casos = {
        // A system whose row has no units takes its projection's.
        {"[Metrica]\nRefSystem=UTM-31N-ETRS89\n", "UTM-31N-ETRS89", "m"},
        {"[Metrica]\nRefSystem=UTM-31N-ETRS89-km\nRefUnits=\n", "UTM-31N-ETRS89-km", "km"},
        {"[Metrica]\nRefSystem=lat/long-WGS84\nRefUnits=ft\n", "lat/long-WGS84", "ft"},
        // "plane" is unknown to the tables: "?", not "pixels".
        {"[KeraXon]\nX=1\n", "plane", "?"},
        {"[Metrica]\nRefUnits=" + llarg + "\n", "plane", nullptr},
    };
    for (const CAS &c : casos)
    {
        ReiniciaCacheINI();
        EscriuText(dir / "KeraXon.par", c.text);
        const std::string f = Windows(dir / "KeraXon.par");
        LlegeixSistRefMetrica(f.c_str(), &p);
        EXPECT_STREQ(c.sist_ref, p.RefSystem) << c.text;
        if (c.unitats)
            EXPECT_STREQ(c.unitats, p.RefUnits) << c.text;
        else
            EXPECT_EQ(llarg.substr(0, 65), p.RefUnits);
    }
    EXPECT_TRUE(TextsCaixes().empty());
}

TEST_F(MetricaTest, WithoutTablesTheUnitsArePixelsAfterTheMessage)
{
    UsaTaules(dir / "cap");
    EscriuText(dir / "KeraXon.par", "[Metrica]\nRefSystem=UTM-31N-ETRS89\n");
    const std::string f = Windows(dir / "KeraXon.par");
    LlegeixSistRefMetrica(f.c_str(), &p);
    EXPECT_STREQ("pixels", p.RefUnits);
    ASSERT_FALSE(TextsCaixes().empty());
    const std::string taules = "m_geodes.dbf " + DonaTextMissatge(msg_general::T_o) + " u_geodes.dbf";
    EXPECT_EQ(FormataMissatge(msg_general::No_puc_obrir_s, taules.c_str()), TextsCaixes().back());
}

TEST_F(MetricaTest, TheSuitesFileAndTheMeasureFactorsAreRead)
{
    EscriuText(dir / "KeraXon.par", "[Metrica]\nRefSystem=lat/long-WGS84\nConversorLong=0.001\nUnitLong=km\n"
                                    "ConversorArea=-5\nUnitArea=ha\n");
    FITXER_PARAMETRES = strdup(Windows(dir / "KeraXon.par").c_str());
    LlegeixSistRefMetrica(nullptr, &p);
    EXPECT_STREQ("lat/long-WGS84", p.RefSystem);
    EXPECT_STREQ("deg", p.RefUnits);
    EXPECT_DOUBLE_EQ(0.001, p.conversor_longitud);
    EXPECT_STREQ("km", p.unitat_longitud);
    // A negative factor becomes 0 and its unit is not read.
    EXPECT_DOUBLE_EQ(0.0, p.conversor_area);
    EXPECT_STREQ("", p.unitat_area);
}

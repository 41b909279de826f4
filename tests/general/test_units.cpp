/*
 * Tests how names of length and area units are resolved, converted, compared and rewritten, and
 * how the user's own factors are read from a parameter file. A name is looked up among synonyms to
 * get an index, and that index selects the standard name and the factor. Names are single-byte
 * ANSI texts, so the superscript two is \xB2 and the degree sign \xB0. The settings tests write a
 * small file, read it over preset values and check which of them changed.
 */
#include "general/units.h"

#include "settings/metric_settings.h"
#include "settings/parameter_file.h"
#include "general/ini_cache.h"
#include "numeric_support.h"
#include "win32/paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
TEST(Units, LengthFactors)
{
    // The factor multiplies a value in the first unit to give the second: 1 km is 1000 m. An
    // unknown name returns 0 but still sets the factor to 1, which the starting -1 makes visible.
    // Two identical texts succeed with 1 even when the unit is unknown, as with "furlong".
    struct
    {
        const char *de, *a;
        int resultat;
        double factor;
    } casos[] = {
        {"km", "m", 1, 1000},
        {"m", "N.M.", 1, 1 / 1852.0},
        {"mile", "ft", 1, 1609.3 / 0.3048},
        {"EPSG:9002", "inch", 1, 12},
        {"Km", "KM", 1, 1},
        {"\xB5m", "nm", 1, 1000},
        {"graus", "m", 1, 111136.5443079},
        {"\xF8", "deg", 1, 1},
        {"''", "\"", 1, 1},
        {"furlong", "m", 0, 1},
        {"m", "furlong", 0, 1},
        {"furlong", "furlong", 1, 1},
        {"M", "m", 1, 1},
    };
    for (const auto &c : casos)
    {
        double f = -1;
        EXPECT_EQ(c.resultat, DonaFactorUnitatsLongitud(c.de, &f, c.a)) << c.de << " " << c.a;
        EXPECT_DOUBLE_EQ(c.factor, f) << c.de << " " << c.a;
    }
    // Every entry is metres(from) / metres(to), the diagonal exactly 1.
    for (int i = 0; i < N_UNITATS_LONGITUD; i++)
    {
        EXPECT_EQ(1.0, FACTORS_UNITATS_LONGITUD[i][i]);
        // Converting there and back must cancel out for each pair of units.
        for (int j = 0; j < N_UNITATS_LONGITUD; j++)
            EXPECT_DOUBLE_EQ(1.0, FACTORS_UNITATS_LONGITUD[i][j] * FACTORS_UNITATS_LONGITUD[j][i]);
    }
    // Fixes the orientation of the table: the row is the unit converted from (12, the mile) and
    // the column the target (5, the metre).
    EXPECT_EQ(1609.3, FACTORS_UNITATS_LONGITUD[12][5]);
}

TEST(Units, AreaFactors)
{
    // A length and an area do not convert into each other, and "sq ft" is not a known name; both
    // return 0 with factor 1. The literal "\xB0" "2" is split because a hexadecimal escape would
    // otherwise swallow the 2 as one more digit.
    struct
    {
        const char *de, *a;
        int resultat;
        double factor;
    } casos[] = {
        {"ha", "m\xB2", 1, 10000},
        {"km\xB2", "ha", 1, 100},
        {"sq mile", "ac", 1, 1609.3 * 1609.3 * 0.000247107},
        {"hectareas", "a", 1, 100},
        {"\xF8\xFD", "\xB0\xB2", 1, 1},
        {"\xB0"
         "2",
         "deg^2", 1, 1},
        {"sq ft", "m\xB2", 0, 1},
        {"m\xB2", "m", 0, 1},
    };
    for (const auto &c : casos)
    {
        double f = -1;
        EXPECT_EQ(c.resultat, DonaFactorUnitatsArea(c.de, &f, c.a)) << c.de << " " << c.a;
        EXPECT_NEAR(c.factor, f, 1e-12 * c.factor) << c.de << " " << c.a;
    }
    // The squares of the linear units: 1 / metres^2.
    const double metres[] = {1e-9,   1e-6,   0.001,  0.01, 0.1,           1, 10, 100, 1000, 0.0254,
                             0.3048, 0.9144, 1609.3, 1852, 111136.5443079};
    for (int i = 0; i < N_UNITATS_LONGITUD; i++)
        EXPECT_NEAR(1 / (metres[i] * metres[i]), UNITATS_AREA_PER_M2[i], 1e-12 * UNITATS_AREA_PER_M2[i]) << i;
}

TEST(Units, EveryNameLeadsToItsUnit)
{
    for (const auto &s : SINONIMS_UNITATS_LONGITUD)
    {
        // 99 matches no expected index, so a lookup that reports success without writing its
        // result is caught.
        uint8_t index = 99;
        ASSERT_EQ(1, DonaIndexUnitatLongitud(s.nom, &index)) << s.nom;
        EXPECT_EQ(s.index, index) << s.nom;
        char text[40];
        strcpy(text, s.nom);
        EXPECT_EQ(1, NormalitzaUnitatLongitud(text, sizeof(text)));
        EXPECT_STREQ(NOMS_UNITATS_LONGITUD[s.index], text);
        EXPECT_TRUE(SonUnitatsLongitudEquivalents(s.nom, NOMS_UNITATS_LONGITUD[s.index]));
    }
    for (const auto &s : SINONIMS_UNITATS_AREA)
    {
        uint8_t index = 99;
        ASSERT_EQ(1, DonaIndexUnitatArea(s.nom, &index)) << s.nom;
        EXPECT_EQ(s.index, index) << s.nom;
        char text[40];
        strcpy(text, s.nom);
        EXPECT_EQ(1, NormalitzaUnitatArea(text, sizeof(text)));
        EXPECT_STREQ(NOMS_UNITATS_AREA[s.index], text);
    }
    // Standard area names must themselves be found, each at its own position, or a name already
    // normalised could not be looked up again.
    for (int i = 0; i < N_UNITATS_AREA; i++)
    {
        uint8_t index = 99;
        EXPECT_EQ(1, DonaIndexUnitatArea(NOMS_UNITATS_AREA[i], &index));
        EXPECT_EQ(i, index);
    }
    uint8_t index;
    EXPECT_EQ(1, DonaIndexUnitatLongitud("yards", &index));
    EXPECT_EQ(11, index);
    // The lookup tells "Yards" from "yards", although "M" and "m" pass as the same unit when two
    // names are compared.
    EXPECT_EQ(0, DonaIndexUnitatLongitud("Yards", &index));
    EXPECT_EQ(0, DonaIndexUnitatLongitud(nullptr, &index));
    EXPECT_EQ(1, DonaIndexUnitatArea("\xE0rees", &index));
    EXPECT_EQ(16, index);
}

TEST(Units, Equivalence)
{
    EXPECT_TRUE(SonUnitatsEquivalents("?", "Unknown"));
    EXPECT_TRUE(SonUnitatsEquivalents("UNKNOWN", "?"));
    EXPECT_TRUE(SonUnitatsEquivalents("M", "m"));
    EXPECT_TRUE(SonUnitatsEquivalents("ha", "hectare"));
    // Metres and feet convert into each other but are not equivalent: that needs a factor of 1.
    EXPECT_FALSE(SonUnitatsEquivalents("m", "ft"));
    EXPECT_FALSE(SonUnitatsEquivalents("?", "pixels"));
    EXPECT_FALSE(SonUnitatsAreaEquivalents("ha", "km\xB2"));
    // Same text, unknown unit: the factor is 1 and known.
    EXPECT_TRUE(SonUnitatsLongitudEquivalents("furlong", "furlong"));

    // True when one side is a pixel name and the other an unknown one, in either order, or when
    // both are unknown but written differently. Upper and lower case count as equal, accented
    // letters included.
    EXPECT_TRUE(SonUnitatsIndefinidesEquivalents("Pixels", "?"));
    EXPECT_TRUE(SonUnitatsIndefinidesEquivalents("?", "P\xCDXELS"));
    EXPECT_TRUE(SonUnitatsIndefinidesEquivalents("unknown", "p\xEDxel"));
    EXPECT_TRUE(SonUnitatsIndefinidesEquivalents("pixel", "Unknown"));
    EXPECT_TRUE(SonUnitatsIndefinidesEquivalents("?", "unknown"));
    // Identical texts are rejected here, unlike in SonUnitatsLongitudEquivalents(), so a caller
    // that wants them accepted must compare the texts itself.
    EXPECT_FALSE(SonUnitatsIndefinidesEquivalents("?", "?"));
    EXPECT_FALSE(SonUnitatsIndefinidesEquivalents("pixel", "pixel"));
    EXPECT_FALSE(SonUnitatsIndefinidesEquivalents("m", "?"));
    EXPECT_FALSE(SonUnitatsIndefinidesEquivalents("pix", "?"));

    EXPECT_TRUE(EsUnitatDesconegudaOPixel("?"));
    EXPECT_TRUE(EsUnitatDesconegudaOPixel("Unknown"));
    EXPECT_TRUE(EsUnitatDesconegudaOPixel("PIXELS"));
    EXPECT_TRUE(EsUnitatDesconegudaOPixel("p\xEDxels"));
    EXPECT_FALSE(EsUnitatDesconegudaOPixel("m"));
    // The whole text has to match: "unknown units", the default that the settings tests below
    // expect, does not count as unknown.
    EXPECT_FALSE(EsUnitatDesconegudaOPixel("unknown units"));
}

TEST(Units, NormalisingNames)
{
    char text[20] = "graus";
    EXPECT_EQ(1, NormalitzaUnitatLongitud(text, sizeof(text)));
    EXPECT_STREQ("\xB0", text);
    strcpy(text, "km");
    EXPECT_EQ(1, NormalitzaUnitatLongitud(text, sizeof(text)));
    EXPECT_STREQ("km", text);
    strcpy(text, "furlong");
    // An unknown name returns 0 and leaves the text as it was.
    EXPECT_EQ(0, NormalitzaUnitatLongitud(text, sizeof(text)));
    EXPECT_STREQ("furlong", text);
    // The replacement keeps within the size.
    char petit[4] = "SM";
    // The standard name is cut to three characters and a NUL to fit the four bytes, and the call
    // still returns 1.
    EXPECT_EQ(1, NormalitzaUnitatLongitud(petit, sizeof(petit)));
    EXPECT_STREQ("S.M", petit);
    strcpy(text, "sq.Km");
    EXPECT_EQ(1, NormalitzaUnitatArea(text, sizeof(text)));
    EXPECT_STREQ("km\xB2", text);
}

TEST(Units, AreaUnitOfALengthUnit)
{
    char text[20];
    // The name is first brought to its standard form and then gets the superscript two, so "feet"
    // gives ft\xB2 and not feet\xB2.
    EXPECT_EQ(1, DonaUnitatAreaDeLongitud(text, "Km", sizeof(text)));
    EXPECT_STREQ("km\xB2", text);
    EXPECT_EQ(1, DonaUnitatAreaDeLongitud(text, "feet", sizeof(text)));
    EXPECT_STREQ("ft\xB2", text);
    EXPECT_EQ(1, DonaUnitatAreaDeLongitud(text, "milla n\xE0utica", sizeof(text)));
    EXPECT_STREQ("N.M.\xB2", text);
    EXPECT_EQ(1, DonaUnitatAreaDeLongitud(text, "deg", sizeof(text)));
    EXPECT_STREQ("\xB0\xB2", text);
    EXPECT_EQ(0, DonaUnitatAreaDeLongitud(text, "furlong", sizeof(text)));
    EXPECT_EQ(0, DonaUnitatAreaDeLongitud(nullptr, "m", sizeof(text)));
    EXPECT_EQ(0, DonaUnitatAreaDeLongitud(text, nullptr, sizeof(text)));
}

// Gives each test a folder of its own and settings preset to metres with factor 1, so a value that
// was not read can be told from one that was.
class UnitSettings : public ::testing::Test
{
  protected:
    std::filesystem::path dir;
    PARAMETRES_GENERALS p{};

    void SetUp() override
    {
        kxnum::PreparaMissatges();
        // The cache is emptied before and after each test, so that contents kept from one
        // parameter file cannot answer for the next.
        ReiniciaCacheINI();
        dir = KxCarpetaPrivadaProva("kx_units_");
        p.conversor_longitud = 1.0;
        strcpy(p.unitat_longitud, "m");
        p.conversor_area = 1.0;
        strcpy(p.unitat_area, "m\xB2");
    }
    void TearDown() override
    {
        ReiniciaCacheINI();
        std::filesystem::remove_all(dir);
    }
    std::string Fitxer(const std::string &contingut)
    {
        std::filesystem::path f = dir / "KeraXon.par";
        // Binary mode keeps the \r\n pairs as written. The temporary stream closes at the end of
        // the statement, so the file is complete before it is read.
        std::ofstream(f, std::ios::binary) << contingut;
        return KxRutaAWindows(f.string());
    }
};

// The 5 and x in [KeraXon] are decoys: once [Metrica] has ConversorLong, length and area both come
// from there.
TEST_F(UnitSettings, ReadFromMetricaWhenItHasTheLengthFactor)
{
    std::string f = Fitxer("[KeraXon]\r\nConversorLong=5\r\nUnitLong=x\r\n"
                           "[Metrica]\r\nConversorLong=0.001\r\nUnitLong=km\r\n"
                           "ConversorArea=1e-6\r\nUnitArea=km\xB2\r\n");
    LlegeixParametresMetrica(f.c_str(), &p);
    EXPECT_EQ(0.001, p.conversor_longitud);
    EXPECT_STREQ("km", p.unitat_longitud);
    EXPECT_EQ(1e-6, p.conversor_area);
    EXPECT_STREQ("km\xB2", p.unitat_area);
    EXPECT_TRUE(kxnum::TextsCaixes().empty());
}

// [Metrica] lacks ConversorLong, so its area values, 7 and ha, are passed over too; the length
// factor alone decides the section for both.
TEST_F(UnitSettings, ElseFromTheMainSectionWithDefaults)
{
    std::string f = Fitxer("[KeraXon]\r\nConversorLong=3.28084\r\n"
                           "[Metrica]\r\nConversorArea=7\r\nUnitArea=ha\r\n");
    LlegeixParametresMetrica(f.c_str(), &p);
    EXPECT_EQ(3.28084, p.conversor_longitud);
    EXPECT_STREQ("unknown units", p.unitat_longitud);
    // Missing in [KeraXon]: the current value stays, its unit defaults.
    EXPECT_EQ(1.0, p.conversor_area);
    EXPECT_STREQ("unknown units", p.unitat_area);
}

// The -2 is stored as 0, and a factor of 0 leaves the unit text alone: the preset m and m\xB2
// remain although the file names ft and ac. The area shows that a plain 0 acts the same way.
TEST_F(UnitSettings, NegativeFactorBecomesZeroAndSkipsTheUnit)
{
    std::string f = Fitxer("[Metrica]\r\nConversorLong=-2\r\nUnitLong=ft\r\n"
                           "ConversorArea=0\r\nUnitArea=ac\r\n");
    LlegeixParametresMetrica(f.c_str(), &p);
    EXPECT_EQ(0.0, p.conversor_longitud);
    EXPECT_STREQ("m", p.unitat_longitud);
    EXPECT_EQ(0.0, p.conversor_area);
    EXPECT_STREQ("m\xB2", p.unitat_area);
}

TEST(Units, Symbols)
{
    // The text "deg" turns into the degree sign, while "degree" comes back unchanged: this is no
    // synonym lookup.
    EXPECT_STREQ("\xB0", DonaSimbolUnitat("deg"));
    EXPECT_STREQ("m", DonaSimbolUnitat("m"));
    EXPECT_STREQ("degree", DonaSimbolUnitat("degree"));
}
} // namespace

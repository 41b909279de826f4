// One-layer maps, the palette and title of a raster, and vector layers added to maps, read back
// with Python's configparser.
#include "kxz_references_fixture.h"

#include "general/ini.h"
#include "kxz/map_writers.h"

using namespace kxztest;

namespace
{
class EscripturaMapes : public ReferenciesKXZ
{
  protected:
    // "section/key=value" of every key, as configparser reads the file.
    std::string Claus(const std::string &windows)
    {
        return Python("import configparser\n"
                      "c = configparser.ConfigParser(interpolation=None)\n"
                      "c.optionxform = str\n"
                      "c.read(r'" +
                      Lloc(windows).string() +
                      "', encoding='cp1252')\n"
                      "for s in c.sections():\n"
                      "    for k, v in c[s].items(): print(s + '/' + k + '=' + v)\n");
    }
    // The two views of the extent 1, 2, 3, 4.5, with 15 significant digits.
    static std::string Vistes()
    {
        std::string v;
        for (const char *s : {"VISTA_GENERAL", "VISTA"})
            for (const char *k : {"MinX=1.00000000000000", "MaxX=2.00000000000000", "MinY=3.00000000000000",
                                  "MaxY=4.50000000000000"})
                v += std::string(s) + "/" + k + "\n";
        return v;
    }
};

TEST_F(EscripturaMapes, OneLayerMaps)
{
    const ENVOLUPANT env{1, 2, 3, 4.5};
    fs::create_directories(Lloc("C:\\m"));
    ASSERT_EQ(0, EscriuMapaRaster("C:\\m\\r.kxm", "C:\\img\\dem.img", "C:\\m\\pal\\a.pal", "Relief", &env));
    EXPECT_EQ("DOCUMENT/Titol=Relief\nRASTER_1/Fitxer=..\\img\\dem.img\nRASTER_1/Paleta=pal\\a.pal\n" +
                  Vistes(),
              Claus("C:\\m\\r.kxm"));
    // "<Automatic>" is no path; an empty palette writes no key.
    ASSERT_EQ(0, EscriuMapaRaster("C:\\m\\a.kxm", "C:\\m\\dem.img", "<Automatic>", "A", &env));
    EXPECT_EQ("<Automatic>", LlegeixValorSencerINI("RASTER_1", "Paleta", "-", "C:\\m\\a.kxm"));
    ASSERT_EQ(0, EscriuMapaRaster("C:\\m\\b.kxm", "C:\\m\\dem.img", "", "B", &env));
    EXPECT_EQ("-", LlegeixValorSencerINI("RASTER_1", "Paleta", "-", "C:\\m\\b.kxm"));
    ASSERT_EQ(0,
              EscriuMapaRGB("C:\\m\\rgb.kxm", "C:\\m\\r.img", "C:\\g\\g.img", "D:\\b.img", "Colour", &env));
    EXPECT_EQ("DOCUMENT/Titol=Colour\nRASTER_RGB_1/FitxerR=r.img\nRASTER_RGB_1/FitxerG=..\\g\\g.img\n"
              "RASTER_RGB_1/FitxerB=D:\\b.img\n" +
                  Vistes(),
              Claus("C:\\m\\rgb.kxm"));
    EXPECT_TRUE(TextsCaixes().empty());
}

TEST_F(EscripturaMapes, AMapThatCannotBeWrittenIsAFailureTold)
{
    const ENVOLUPANT env{1, 2, 3, 4.5};
    EXPECT_EQ(1, EscriuMapaRaster("C:\\absent\\r.kxm", "C:\\img\\dem.img", nullptr, "T", &env));
    const std::vector<std::string> caixes = TextsCaixes();
    ASSERT_EQ(2u, caixes.size());
    EXPECT_NE(std::string::npos, caixes[1].find("C:\\absent\\r.kxm"));
}

TEST_F(EscripturaMapes, PaletteAndTitleOfARaster)
{
    Text("C:\\img\\demI.rel",
         "[VERSIO]\nVersMetaDades=4\n[IDENTIFICATION]\nDatasetTitle=Relief of the valley\n"
         "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1\nNomCamp_1=b1\n"
         "[ATTRIBUTE_DATA:b1]\nNomFitxer=dem.img\n"
         "[COLOR_TEXT:b1]\nColor_Paleta=pal\\a.pal\n");
    Text("C:\\img\\dem.img", "raster");
    char paleta[260], titol[256];
    ASSERT_EQ(0, DonaPaletaITitolRaster(paleta, titol, "C:\\img\\dem.img"));
    EXPECT_STREQ("C:\\img\\pal\\a.pal", paleta);
    EXPECT_STREQ("Relief of the valley", titol);
    Text("C:\\img\\autoI.rel",
         "[VERSIO]\nVersMetaDades=4\n[ATTRIBUTE_DATA]\nIndexsNomsCamps=1\nNomCamp_1=b1\n"
         "[ATTRIBUTE_DATA:b1]\nNomFitxer=auto.img\n[COLOR_TEXT]\nColor_Paleta=<Automatic>\n");
    Text("C:\\img\\auto.img", "raster");
    ASSERT_EQ(0, DonaPaletaITitolRaster(paleta, titol, "C:\\img\\auto.img"));
    EXPECT_STREQ("<Automatic>", paleta);
    EXPECT_STREQ("", titol);
    // No ".rel": failure, with empty outputs.
    EXPECT_EQ(1, DonaPaletaITitolRaster(paleta, titol, "C:\\img\\none.img"));
    EXPECT_STREQ("", paleta);
}

TEST_F(EscripturaMapes, VectorLayersAddedToMaps)
{
    // Without a drawing order: after the numbered sections; first, the order is written.
    Text("C:\\m\\n.kxm", "[VECTOR_1]\nFitxer=a.arc\n[VECTOR_2]\nFitxer=b.arc\n");
    ASSERT_EQ(0, AfegeixCapaVectorMapa("C:\\m\\n.kxm", "C:\\v\\rivers.arc", 0x0000FF, 1.255f,
                                       CAPA_MAPA_PRIMERA | CAPA_MAPA_COLOR_LINIA | CAPA_MAPA_GRUIX_LINIA));
    const std::string n = Claus("C:\\m\\n.kxm");
    EXPECT_NE(std::string::npos, n.find("VISTA/ordre=VECTOR_3,VECTOR_1,VECTOR_2\n")) << n;
    EXPECT_NE(std::string::npos, n.find("VECTOR_3/Fitxer=..\\v\\rivers.arc\n")) << n;
    EXPECT_NE(std::string::npos,
              n.find("VECTOR_3/GruixLinia=1.25\nVECTOR_3/GruixConstant_L=1\nVECTOR_3/UnitatsGruix_L=0\n"))
        << n;
    EXPECT_NE(std::string::npos, n.find("VECTOR_3/ColorConstant_L=1\n")) << n;
    EXPECT_NE(std::string::npos, n.find("VECTOR_3/ColorLinia=")) << n;
    EXPECT_NE(std::string::npos, n.find("VECTOR_3/Simb_Vers=4\n")) << n;
    EXPECT_NE(std::string::npos, n.find("VECTOR_3/Simb_SubVers=5\n")) << n;
    Text("C:\\m\\o.kxm", "[VECTOR_1]\nFitxer=a.arc\n");
    ASSERT_EQ(0, AfegeixCapaVectorMapa("C:\\m\\o.kxm", "C:\\m\\b.pnt", 0, 0, 0));
    EXPECT_EQ("VECTOR_1/Fitxer=a.arc\nVECTOR_2/Fitxer=b.pnt\nVECTOR_2/Simb_Vers=4\nVECTOR_2/Simb_SubVers=5\n",
              Claus("C:\\m\\o.kxm"));

    // With a drawing order: the first free field-map section, at the end or first.
    Text("C:\\m\\d.kxm", "[VISTA]\nordre=VECTOR_1,VECTOR_CAMP_MAPA0\n[VECTOR_1]\nFitxer=a.arc\n"
                         "[VECTOR_CAMP_MAPA0]\nFitxer=c.arc\n");
    ASSERT_EQ(0, AfegeixCapaVectorMapa("C:\\m\\d.kxm", "C:\\m\\e.arc", 0, 0, 0));
    ASSERT_EQ(0, AfegeixCapaVectorMapa("C:\\m\\d.kxm", "C:\\m\\f.arc", 0, 0, CAPA_MAPA_PRIMERA));
    const std::string d = Claus("C:\\m\\d.kxm");
    EXPECT_NE(std::string::npos,
              d.find("VISTA/ordre=VECTOR_CAMP_MAPA2,VECTOR_1,VECTOR_CAMP_MAPA0,VECTOR_CAMP_MAPA1\n"))
        << d;
    EXPECT_NE(std::string::npos, d.find("VECTOR_CAMP_MAPA1/Fitxer=e.arc\n")) << d;
    EXPECT_NE(std::string::npos, d.find("VECTOR_CAMP_MAPA2/Fitxer=f.arc\n")) << d;
    EXPECT_TRUE(TextsCaixes().empty());
}
} // namespace

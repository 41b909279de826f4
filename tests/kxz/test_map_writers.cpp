// One-layer maps, the palette and title of a raster, and vector layers added to maps, read back
// with Python's configparser.
#include "kxz_references_fixture.h"

#include "general/ini.h"
#include "general/ini_cache.h"
#include "kxz/map_writers.h"
#include "win32/ui_backend.h"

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
// The field-map sections run out at 32767: every one taken (as a section, empty or not, or as a
// name among the view's keys) is an internal error and the map stays as it was; the last one
// free is used, and names that only look like a number do not take one.
TEST_F(EscripturaMapes, FieldMapSectionsRunOutAt32767)
{
    const struct
    {
        unsigned seccions;  // sections VECTOR_CAMP_MAPA0 .. n-1 in the map
        const char *vista;  // further keys of the view
        const char *mes;    // further sections
        const char *seccio; // the section written, empty when refused
    } casos[] = {
        // The last number named by the view, in other letters: all taken.
        {32766, "vector_camp_mapa32766=\r\n", "", ""},
        {32766, "", "", "VECTOR_CAMP_MAPA32766"},
        // Names that only look like a number take none.
        {3, "VECTOR_CAMP_MAPA03=1\r\n",
         "[VECTOR_CAMP_MAPA+3]\r\nFitxer=x.arc\r\n[VECTOR_CAMP_MAPA4]\r\nFitxer=y.arc\r\n",
         "VECTOR_CAMP_MAPA3"},
    };
    for (const auto &c : casos)
    {
        std::string mapa = std::string("[VISTA]\r\nordre=VECTOR_CAMP_MAPA0\r\n") + c.vista;
        for (unsigned k = 0; k < c.seccions; k++)
            mapa += "[VECTOR_CAMP_MAPA" + std::to_string(k) + "]\r\n" + (k % 2 ? "Fitxer=a.arc\r\n" : "");
        mapa += c.mes;
        // The map is read afresh: the cache's copy of the case before may carry the same time.
        ReiniciaCacheINI();
        EscriuFitxer(Lloc("C:\\m\\full.kxm"), mapa);
        KxBuidaCaixesGravadora();
        const int r = AfegeixCapaVectorMapa("C:\\m\\full.kxm", "C:\\m\\e.arc", 0, 0, 0);
        const std::vector<std::string> caixes = TextsCaixes();
        const std::string despres = KxLlegeixFitxerProva(Lloc("C:\\m\\full.kxm"));
        if (*c.seccio == '\0')
        {
            EXPECT_EQ(1, r) << c.seccions;
            ASSERT_EQ(1u, caixes.size()) << c.seccions;
            EXPECT_EQ(0u, caixes[0].rfind("Unexpected error in line", 0)) << caixes[0];
            EXPECT_TRUE(despres == mapa) << c.seccions;
        }
        else
        {
            EXPECT_EQ(0, r) << ::testing::PrintToString(caixes);
            EXPECT_NE(std::string::npos,
                      despres.find("ordre=VECTOR_CAMP_MAPA0," + std::string(c.seccio) + "\r\n"));
            EXPECT_NE(std::string::npos, despres.find("[" + std::string(c.seccio) + "]\r\nFitxer=e.arc\r\n"));
        }
    }
}
} // namespace

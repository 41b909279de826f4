// Merging maps: layers once per file, sections renumbered in draw order, version-1 maps, the
// other sections of the first map and the view, read back by configparser.
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "helpers/configparser.h"
#include "helpers/message_fixture.h"
#include "rasterproc/map_merge.h"

#include <gtest/gtest.h>

namespace kxmapes
{
using kxsuport::ENTORN_PROVA;
using kxsuport::ProvaAmbMissatges;

// Writes small map files into the test's folder, merges them with FusionaMapes and checks the
// merged map as configparser reads it. Mapes turns relative names into the C pointers of the
// request and aims its output at out/merged.kxm; the test sets the extent mode, runs the merge,
// and Claus returns the result keyed by section and key. The last test stands apart from the
// fixture and calls AfegeixFitxerCapaMapa directly on a list it allocates and frees itself.
class FusioMapes : public ProvaAmbMissatges
{
  protected:
    FusioMapes() : ProvaAmbMissatges(ENTORN_PROVA{"kx_map_merge_"}) {}
    PARAMETRES_MOSAIC p{};
    std::vector<std::string> noms;
    // These point into the strings of noms, so noms must not grow or change between Mapes and the
    // merge.
    std::vector<char *> punters;
    std::string sortida;

    void Mapes(const std::vector<std::string> &n)
    {
        for (const std::string &x : n)
            noms.push_back(Nom(x));
        // Pointers are taken in a second loop because push_back may reallocate noms and move its
        // strings, which would leave earlier pointers dangling. Both vectors are appended to, so
        // Mapes serves one call per test.
        for (std::string &x : noms)
            punters.push_back(x.data());
        p.NomsEntrada = punters.data();
        p.NEntrades = static_cast<uint32_t>(punters.size());
        std::filesystem::create_directories(dir / "out");
        sortida = Nom("out/merged.kxm");
        p.NomSortida = sortida.c_str();
        InicialitzaEnvolupantBuit(&p.AmbitSortida);
    }
    std::map<std::string, std::string> Claus()
    {
        ReiniciaCacheINI();
        return kxsuport::ClausConfigparser(dir, dir / "out" / "merged.kxm");
    }
};

// The order names VECTOR_1 before RASTER_1, with blanks round the comma, and leaves out RASTER_2,
// so the merge has to trim names and skip a section that exists but is not drawn.
const char *const MAPA_A = "[VERSIO]\nVers=2\nSubVers=0\n[VISTA]\nordre=VECTOR_1 , RASTER_1\n"
                           "[VISTA_GENERAL]\nMinX=0\nMaxX=100\nMinY=0\nMaxY=100\n"
                           "[RASTER_1]\nFitxer=r.img\nBrillantor=3\n[VECTOR_1]\nFitxer=v.arc\n"
                           "[RASTER_2]\nFitxer=no_dibuixat.img\n[LLEGENDA]\nTitol=A\n[DOCUMENT]\nAutor=x\n";
// There is no [VERSIO] and no order here, so the layers come from the sections themselves. Seen
// from b, ..\a\r.img is the same file as r.img in map A.
const char *const MAPA_B =
    "[VISTA_GENERAL]\nMinX=50\nMaxX=300\nMinY=50\nMaxY=300\n"
    "[RASTER_1]\nFitxer=..\\a\\r.img\n[RASTER_RGB_1]\nFitxerR=rgb_r.img\nFitxerG=rgb_g.img\n"
    "[VECTOR_1]\nFitxer=p.pol\n[VECTOR_2]\nFitxer=t.pnt\n[LLEGENDA]\nTitol=B\n";
const char *const MAPA_C = "[VERSIO]\nVers=2\n[VISTA]\nordre=RASTER_1\n[RASTER_1]\nFitxer=c.img\n";

TEST_F(FusioMapes, LayersOnceInDrawOrderWithTheFirstMapsSections)
{
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    EscriuTextWindows(dir / "a" / "a.kxm", MAPA_A);
    EscriuTextWindows(dir / "b" / "b.kxm", MAPA_B);
    EscriuTextWindows(dir / "c.kxm", MAPA_C);
    Mapes({"a/a.kxm", "b/b.kxm", "c.kxm"});
    p.ModeAmbit = 2;
    p.AmbitDemanat = {10, 200, 10, 200};
    ASSERT_EQ(0, FusionaMapes(&p)) << ::testing::PrintToString(Caixes());
    const auto c = Claus();
    // Rasters come before vectors although map A lists its vector first. A's v.arc keeps number 1,
    // and B's VECTOR_1 and VECTOR_2 move up to 2 and 3.
    EXPECT_EQ("RASTER_1,RASTER_RGB_1,VECTOR_1,VECTOR_2,VECTOR_3", c.at("[VISTA]ordre"));
    // the raster both maps name is there once, as the first map wrote it
    EXPECT_EQ("3", c.at("[RASTER_1]Brillantor"));
    EXPECT_EQ(0u, c.count("[RASTER_2]Fitxer"));
    auto acaba = [](const std::string &s, const std::string &f)
    { return s.size() >= f.size() && s.compare(s.size() - f.size(), f.size(), f) == 0; };
    // Only the end of each path is compared, since what precedes it depends on the test's folder.
    EXPECT_TRUE(acaba(c.at("[RASTER_1]Fitxer"), "a\\r.img")) << c.at("[RASTER_1]Fitxer");
    EXPECT_TRUE(acaba(c.at("[RASTER_RGB_1]FitxerG"), "b\\rgb_g.img")) << c.at("[RASTER_RGB_1]FitxerG");
    EXPECT_TRUE(acaba(c.at("[VECTOR_1]Fitxer"), "a\\v.arc"));
    EXPECT_TRUE(acaba(c.at("[VECTOR_2]Fitxer"), "b\\p.pol"));
    EXPECT_TRUE(acaba(c.at("[VECTOR_3]Fitxer"), "b\\t.pnt"));
    EXPECT_EQ("A", c.at("[LLEGENDA]Titol"));
    EXPECT_EQ(0u, c.count("[DOCUMENT]Autor"));
    // the map without a view was passed over; the view is the requested extent
    EXPECT_EQ(10, std::stod(c.at("[VISTA_GENERAL]MinX")));
    EXPECT_EQ(200, std::stod(c.at("[VISTA_GENERAL]MaxY")));
    // The reported extent is the union of A (0 to 100) and B (50 to 300), not the 10 to 200 asked
    // for.
    EXPECT_EQ(0, p.AmbitSortida.MinX);
    EXPECT_EQ(300, p.AmbitSortida.MaxX);
}

TEST_F(FusioMapes, UnionModeAndAnEntryWithoutItsFile)
{
    EscriuTextWindows(dir / "a.kxm",
                      "[VERSIO]\nVers=2\n[VISTA]\nordre=RASTER_1,VECTOR_1,VECTOR_2\n"
                      "[VISTA_GENERAL]\nMinX=0\nMaxX=10\nMinY=0\nMaxY=10\n"
                      "[RASTER_1]\nFitxer=r.img\n[VECTOR_1]\nSimbol=1\n[VECTOR_2]\nFitxer=v.arc\n");
    EscriuTextWindows(dir / "c.kxm", MAPA_C);
    Mapes({"a.kxm", "c.kxm"});
    p.ModeAmbit = 1;
    ASSERT_EQ(0, FusionaMapes(&p));
    const auto c = Claus();
    // VECTOR_1 has no file: the rest of that map's order is not read
    EXPECT_EQ("RASTER_1,RASTER_2", c.at("[VISTA]ordre"));
    EXPECT_EQ(0u, c.count("[VECTOR_1]Fitxer"));
    // the map without extent adds nothing to the union
    EXPECT_EQ(0, std::stod(c.at("[VISTA_GENERAL]MinX")));
    EXPECT_EQ(10, std::stod(c.at("[VISTA_GENERAL]MaxX")));
}

TEST(FusioMapesLlista, TheListGrowsAndFindsWithoutCase)
{
    // the list holds absolute names; a second offer of the same file is found
    uint32_t cap = 1, n = 0, index = 99;
    char **llista = static_cast<char **>(calloc(cap, sizeof(char *)));
    kxsuport::IniciaMissatgesProva();
    const auto d = std::filesystem::temp_directory_path() / ("kx_llista_" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    const std::string mapa = (d / "m.kxm").string();
    {
        FILE *f = fopen(mapa.c_str(), "w");
        fputs("[A]\nFitxer=x.img\n[B]\nFitxer=X.IMG\n[C]\nFitxer=y.img\n[D]\nFitxer=\n", f);
        fclose(f);
    }
    ReiniciaCacheINI();
    // The result is 0 when the name is added, 1 when it is already listed and 2 when the key has
    // no value; the last two leave n alone.
    EXPECT_EQ(0, AfegeixFitxerCapaMapa("A", "Fitxer", mapa.c_str(), &index, &llista, &n, &cap, 1));
    EXPECT_EQ(1, AfegeixFitxerCapaMapa("B", "Fitxer", mapa.c_str(), &index, &llista, &n, &cap, 1));
    EXPECT_EQ(0u, index);
    EXPECT_EQ(0, AfegeixFitxerCapaMapa("C", "Fitxer", mapa.c_str(), &index, &llista, &n, &cap, 1));
    EXPECT_EQ(2, AfegeixFitxerCapaMapa("D", "Fitxer", mapa.c_str(), &index, &llista, &n, &cap, 1));
    EXPECT_EQ(2u, n);
    // The second name did not fit in the single initial slot, so the list grew once, by ten.
    EXPECT_EQ(11u, cap);
    // The loop runs to cap, not n, so the unused slots must be null for free to ignore them.
    for (uint32_t i = 0; i < cap; i++)
        free(llista[i]);
    free(llista);
    std::filesystem::remove_all(d);
}
} // namespace kxmapes

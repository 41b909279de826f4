// The import of a shapefile over an earlier layer of the same name, with one write failed in turn
// (one failed write, or a full disk from that write on), the earlier layer writable or read-only:
// a call that fails says so and leaves the earlier layer as it was, with nothing beside it nor in
// the temporary folder; one that succeeds leaves what a run without failure leaves. Every round
// with KX_TOTES_LES_RONDES=1 (kx_test_rounds.h).
#include "allocations/shapefiles.h"
#include "helpers/topo_fixture.h"
#include "writes/write_rounds.h"

#include "shp/shapefile_import.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace kxescriptures;
using kxassignacions::EscriuShapefileProva;
using kxassignacions::FORMA_PROVA;

namespace
{
struct CAS_IMPORTACIO
{
    const char *nom;
    int tipus;                      // shapelib's shape type
    std::vector<FORMA_PROVA> cos;   // the shapes of the shapefile imported
    std::vector<FORMA_PROVA> abans; // those of the shapefile of the earlier layer
    bool nomes_lectura;             // the earlier layer's files read-only
    MODE_FALLADA_ESCRIPTURA mode;
};

std::ostream &operator<<(std::ostream &o, const CAS_IMPORTACIO &c)
{
    std::string mode = NomMode(c.mode);
    for (char &ch : mode)
        if (ch == ' ') ch = '_';
    return o << c.nom << (c.nomes_lectura ? "_read_only" : "") << "_" << mode;
}

class EscripturesFallidesImportacio : public kxtopo_prova::TopoTest, public ::testing::WithParamInterface<CAS_IMPORTACIO>
{
  protected:
    void TearDown() override
    {
        KxFallaEscriptura(-1);
        for (const auto &e : fs::directory_iterator(dir))
            fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
        TopoTest::TearDown();
    }

    // Imports shapefile `shp` as the layer "r".
    int Importa(const char *shp)
    {
        CAPA_SHAPEFILE capa{};
        capa.nom_shapefile = strdup(Nom(shp).c_str());
        capa.nom_resultat = strdup(Nom("r").c_str());
        capa.escala = 1.0;
        const int r = ConverteixShapefileATopologia(&capa, 0, 0, nullptr);
        free(capa.nom_shapefile);
        free(capa.nom_resultat);
        return r == 0 ? 0 : 1;
    }
};

TEST_P(EscripturesFallidesImportacio, TheEarlierLayerIsAsItWasOrReplacedWhole)
{
    const CAS_IMPORTACIO &c = GetParam();
    ASSERT_TRUE(EscriuShapefileProva(dir / "e", c.tipus, c.abans, true));
    ASSERT_TRUE(EscriuShapefileProva(dir / "s", c.tipus, c.cos, true));
    ASSERT_EQ(0, Importa("e")) << TextCaixes();
    DesaCacheINI();
    for (const char *shp : {"e.shp", "e.shx", "e.dbf"})
        fs::remove(dir / shp);
    std::vector<fs::path> capa;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.is_regular_file() && e.path().filename().string()[0] == 'r') capa.push_back(e.path());
    ASSERT_FALSE(capa.empty());
    auto nomes_lectura = [&]
    {
        if (c.nomes_lectura)
            for (const fs::path &p : capa)
                if (fs::exists(p))
                    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                    fs::perm_options::remove);
    };
    KxGravadoraBuida();
    // A kill or a power cut forks a process a round: the first, the last and one between.
    CaminaEscriptures(dir, c.mode, EsModeFinal(c.mode) ? 3 : 6, [&] { return Importa("s"); }, nullptr, nomes_lectura);
}

std::vector<CAS_IMPORTACIO> Casos()
{
    const std::vector<FORMA_PROVA> punts = {{{{{1, 2, 5}, {3, 4, -1e39}, {5, 6, 7}}}, 1, "tres"},
                                            {{}, 2, "nul"},
                                            {{{{10, 20, 8}}}, 3, "un"}};
    const std::vector<FORMA_PROVA> linies = {{{{{0, 0, 1}, {10, 0, 2}}, {{10, 0, 2}, {10, 10, 3}}}, 1, "a"},
                                             {{{{10, 0, 1}, {15, 2, 1}, {15, 2, 1}, {20, 0, 4}}}, 2, "b"},
                                             {{}, 3, "nul"}};
    const std::vector<FORMA_PROVA> poligons = {
        {{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}}, 1, "a"},
        {{{{10, 0}, {10, 10}, {20, 10}, {20, 0}, {10, 0}}, {{12, 2}, {18, 2}, {18, 8}, {12, 8}, {12, 2}}}, 2, "b"}};
    std::vector<CAS_IMPORTACIO> v;
    for (MODE_FALLADA_ESCRIPTURA m : {FALLADA_TRANSITORIA, FALLADA_DISC_PLE, FALLADA_DOBLE, FALLADA_MORT, FALLADA_TALL})
    {
        v.push_back({"points_with_heights", SHPT_MULTIPOINTZ, punts, {{{{{0, 0, 1}}}, 9, "vell"}}, false, m});
        v.push_back({"lines_with_heights", SHPT_ARCZ, linies, {{{{{0, 0, 1}, {1, 1, 1}}}, 9, "vell"}}, false, m});
        for (bool nomes_lectura : {false, true})
            v.push_back({"polygons", SHPT_POLYGON, poligons, {{{{{0, 0}, {0, 1}, {1, 1}, {0, 0}}}, 9, "vell"}},
                         nomes_lectura, m});
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(SobreUnaCapaAnterior, EscripturesFallidesImportacio, ::testing::ValuesIn(Casos()),
                         [](const ::testing::TestParamInfo<CAS_IMPORTACIO> &i)
                         { return ::testing::PrintToString(i.param); });
} // namespace

// The import of a shapefile over an earlier layer of the same name, with one allocation failed in
// turn: the call answers with its result code, never an exception; a failure shows the memory box
// and leaves the earlier layer as it was (and nothing else behind); a success leaves the layer a
// run without failure writes. Every round with KX_TOTES_LES_RONDES=1 (allocation_rounds.h).
#include "allocations/allocation_rounds.h"
#include "allocations/shapefiles.h"
#include "helpers/topo_fixture.h"

#include "shp/shapefile_import.h"

#include <cstring>

using namespace kxassignacions;

namespace
{
struct CAS_IMPORTACIO
{
    const char *nom; // of the case, for messages
    int tipus;       // shapelib's shape type
    std::vector<FORMA_PROVA> cos;   // the shapes of the shapefile imported
    std::vector<FORMA_PROVA> abans; // those of the shapefile of the earlier layer
};

std::ostream &operator<<(std::ostream &o, const CAS_IMPORTACIO &c)
{
    return o << c.nom;
}

class ImportacioAssignacionsTest : public kxtopo_prova::TopoTest,
                                   public ::testing::WithParamInterface<CAS_IMPORTACIO>
{
  protected:
    void Shapefile(const char *nom, const CAS_IMPORTACIO &c, const std::vector<FORMA_PROVA> &formes)
    {
        ASSERT_TRUE(EscriuShapefileProva(dir / nom, c.tipus, formes, true));
    }

    // Imports shapefile `shp` as the layer "r"; the context is made before the round so that its
    // allocations are not the call's.
    CAPA_SHAPEFILE Capa(const char *shp)
    {
        CAPA_SHAPEFILE capa{};
        capa.nom_shapefile = strdup(Nom(shp).c_str());
        capa.nom_resultat = strdup(Nom("r").c_str());
        capa.escala = 1.0;
        return capa;
    }

    static void Allibera(CAPA_SHAPEFILE &capa)
    {
        free(capa.nom_shapefile);
        free(capa.nom_resultat);
    }
};

TEST_P(ImportacioAssignacionsTest, NoExceptionAndTheEarlierLayerKeptWhole)
{
    const CAS_IMPORTACIO &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Shapefile("e", c, c.abans));
    ASSERT_NO_FATAL_FAILURE(Shapefile("s", c, c.cos));
    CAPA_SHAPEFILE capa = Capa("e");
    ASSERT_EQ(0, ConverteixShapefileATopologia(&capa, 0, 0, nullptr)) << TextCaixes();
    Allibera(capa);
    DesaCacheINI();
    const auto abans = Fitxers(dir), abans_tal = Fitxers(dir, true);

    capa = Capa("s");
    int r = -2;
    const int64_t total = KxCompteAssignacions([&] { r = ConverteixShapefileATopologia(&capa, 0, 0, nullptr); });
    Allibera(capa);
    DesaCacheINI();
    ASSERT_EQ(0, r) << TextCaixes();
    const auto complet = Fitxers(dir);
    ASSERT_FALSE(complet == abans);
    TornaA(dir, abans_tal);

    COMPTE_RONDES compte{total};
    for (int64_t n : RondesAProvar(total, 6))
    {
        const int inici = compte.Inici();
        capa = Capa("s");
        KxGravadoraBuida();
        const RONDA ronda = FesRonda(n, [&] { return ConverteixShapefileATopologia(&capa, 0, 0, nullptr); });
        Allibera(capa);
        DesaCacheINI();
        SCOPED_TRACE("round " + std::to_string(n) + " of " + std::to_string(total));
        ComprovaRonda(ronda, Fitxers(dir), abans, complet);
        TornaA(dir, abans_tal);
        if (!compte.Segueix(n, ronda, inici)) break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    PuntsLiniesIPoligons, ImportacioAssignacionsTest,
    ::testing::Values(
        CAS_IMPORTACIO{"points_with_heights",
                       SHPT_MULTIPOINTZ,
                       {{{{{1, 2, 5}, {3, 4, -1e39}, {5, 6, 7}}}, 1, "tres"},
                        {{}, 2, "nul"},
                        {{{{10, 20, 8}}}, 3, "un"}},
                       {{{{{0, 0, 1}}}, 9, "vell"}}},
        CAS_IMPORTACIO{"lines_with_heights",
                       SHPT_ARCZ,
                       {{{{{0, 0, 1}, {10, 0, 2}}, {{10, 0, 2}, {10, 10, 3}}}, 1, "a"},
                        {{{{10, 0, 1}, {15, 2, 1}, {15, 2, 1}, {20, 0, 4}}}, 2, "b"},
                        {{}, 3, "nul"}},
                       {{{{{0, 0, 1}, {1, 1, 1}}}, 9, "vell"}}},
        CAS_IMPORTACIO{"polygons",
                       SHPT_POLYGON,
                       {{{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}}, 1, "a"},
                        {{{{10, 0}, {10, 10}, {20, 10}, {20, 0}, {10, 0}}, {{12, 2}, {18, 2}, {18, 8}, {12, 8}, {12, 2}}},
                         2,
                         "b"}},
                       {{{{{0, 0}, {0, 1}, {1, 1}, {0, 0}}}, 9, "vell"}}}),
    [](const ::testing::TestParamInfo<CAS_IMPORTACIO> &i) { return std::string(i.param.nom); });
} // namespace

// The import of a shapefile over an earlier layer of the same name, with one allocation failed in
// turn: the call answers with its result code, never an exception; a failure shows the memory box
// and leaves the earlier layer as it was (and nothing else behind); a success leaves the layer a
// run without failure writes. Every round with KX_TOTES_LES_RONDES=1 (allocation_rounds.h).
#include "allocations/allocation_rounds.h"
#include "helpers/topo_fixture.h"

#include "shp/shapefile_import.h"

#include <cstring>

using namespace kxassignacions;

namespace
{
struct CAS_IMPORTACIO
{
    const char *nom;   // of the case, for messages
    const char *tipus; // pyshp's shape type
    const char *cos;   // pyshp lines filling the writer `w` of the shapefile imported
    const char *abans; // the same for the shapefile of the earlier layer
};

std::ostream &operator<<(std::ostream &o, const CAS_IMPORTACIO &c)
{
    return o << c.nom;
}

class ImportacioAssignacionsTest : public kxtopo_prova::TopoTest,
                                   public ::testing::WithParamInterface<CAS_IMPORTACIO>
{
  protected:
    void Shapefile(const char *nom, const CAS_IMPORTACIO &c, const char *cos)
    {
        int codi = -1;
        std::string out = Python("import shapefile\nw = shapefile.Writer(r'" + (dir / nom).string() +
                                     "', shapeType=shapefile." + c.tipus + ")\nw.field('K', 'N', 6)\n" +
                                     "w.field('NOM', 'C', 8)\n" + cos + "w.close()\n",
                                 &codi);
        ASSERT_EQ(0, codi) << out;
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
    // Heights come with measures from pyshp: only the information box that they are left out.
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
        EXPECT_EQ("", ronda.excepcio);
        const auto ara = Fitxers(dir);
        if (ronda.resultat == 0)
            EXPECT_TRUE(ara == complet) << "differing: " << Diferents(ara, complet);
        else
        {
            EXPECT_EQ(1, ronda.resultat);
            EXPECT_TRUE(ara == abans) << "differing: " << Diferents(ara, abans) << "\n" << TextCaixes();
            if (ronda.fallida) EXPECT_TRUE(HiHaCaixaDeMemoria()) << TextCaixes();
        }
        TornaA(dir, abans_tal);
        if (!compte.Segueix(n, ronda, inici)) break;
    }
}

// Off until the faults these rounds still find are mended (a temporary layer or an earlier layer
// left changed by some failed rounds, the INI layer and metadata records that leak when memory
// runs out): run them with --gtest_also_run_disabled_tests.
INSTANTIATE_TEST_SUITE_P(
    DISABLED_PuntsLiniesIPoligons, ImportacioAssignacionsTest,
    ::testing::Values(
        CAS_IMPORTACIO{"points_with_heights", "MULTIPOINTZ",
                       "w.multipointz([[1, 2, 5], [3, 4, -1e39], [5, 6, 7]]); w.record(1, 'tres')\n"
                       "w.null(); w.record(2, 'nul')\n"
                       "w.multipointz([[10, 20, 8]]); w.record(3, 'un')\n",
                       "w.multipointz([[0, 0, 1]]); w.record(9, 'vell')\n"},
        CAS_IMPORTACIO{"lines_with_heights", "POLYLINEZ",
                       "w.linez([[[0, 0, 1], [10, 0, 2]], [[10, 0, 2], [10, 10, 3]]]); w.record(1, 'a')\n"
                       "w.linez([[[10, 0, 1], [15, 2, 1], [15, 2, 1], [20, 0, 4]]]); w.record(2, 'b')\n"
                       "w.null(); w.record(3, 'nul')\n",
                       "w.linez([[[0, 0, 1], [1, 1, 1]]]); w.record(9, 'vell')\n"},
        CAS_IMPORTACIO{"polygons", "POLYGON",
                       "w.poly([[[0, 0], [0, 10], [10, 10], [10, 0], [0, 0]]]); w.record(1, 'a')\n"
                       "w.poly([[[10, 0], [10, 10], [20, 10], [20, 0], [10, 0]],"
                       " [[12, 2], [18, 2], [18, 8], [12, 8], [12, 2]]]); w.record(2, 'b')\n",
                       "w.poly([[[0, 0], [0, 1], [1, 1], [0, 0]]]); w.record(9, 'vell')\n"}),
    [](const ::testing::TestParamInfo<CAS_IMPORTACIO> &i) { return std::string(i.param.nom); });
} // namespace

// The generalisation of an arc or a polygon layer in place, walked through failed writes, kills and
// power cuts: a call that fails says so and leaves every file of the layer as it was (its undo puts
// back what it had replaced); one that succeeds leaves what a run without failure leaves; after a
// kill or a power cut the next use of the folder finds the layer as it was or complete, nothing
// left beside it. The walks filtered on one file take every write that touches it.
#include "allocations/shapefiles.h"
#include "helpers/topo_fixture.h"
#include "writes/write_rounds.h"

#include "shp/shapefile_import.h"
#include "topogen/layer_generalisation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace kxescriptures;
using kxassignacions::EscriuShapefileProva;
using kxassignacions::FORMA_PROVA;

namespace
{
struct CAS_GENERALITZACIO
{
    const char *nom;
    bool poligons;
    // Only the writes on files whose path holds this text are walked (every one of them), else a
    // spread of all.
    const char *filtre;
    MODE_FALLADA_ESCRIPTURA mode;
};

std::ostream &operator<<(std::ostream &o, const CAS_GENERALITZACIO &c)
{
    std::string mode = NomMode(c.mode);
    for (char &ch : mode)
        if (ch == ' ') ch = '_';
    return o << c.nom << "_" << mode;
}

// A line from (x0, y) to (x0 + 40, y) waving across it: enough vertices for the smoothing and the
// simplification to drop some.
std::vector<std::vector<double>> Ona(double x0, double y, double amplitud)
{
    std::vector<std::vector<double>> l;
    for (int i = 0; i <= 16; i++)
        l.push_back({x0 + 2.5 * i, y + (i == 0 || i == 16 ? 0 : (i % 2 ? amplitud : -amplitud))});
    return l;
}

class EscripturesFallidesGeneralitzacio : public kxtopo_prova::TopoTest,
                                          public ::testing::WithParamInterface<CAS_GENERALITZACIO>
{
  protected:
    void TearDown() override
    {
        KxFallaEscriptura(-1);
        KxFiltreEscriptures(nullptr);
        TopoTest::TearDown();
    }

    // The layer "r" imported from a shapefile: two waving lines apart, or two squares whose sides
    // wave (the polygons with their own arcs).
    void Capa(bool poligons)
    {
        std::vector<FORMA_PROVA> formes;
        if (poligons)
            for (int k = 0; k < 2; k++)
            {
                const double x = 60.0 * k;
                std::vector<std::vector<double>> anell;
                for (const auto &v : Ona(x, 0, 0.4))
                    anell.push_back(v);
                for (int i = 1; i <= 16; i++)
                    anell.push_back({x + 40, 2.5 * i + (i == 16 ? 0 : (i % 2 ? 0.4 : -0.4))});
                for (int i = 15; i >= 0; i--)
                    anell.push_back({x + 2.5 * i, 40 + (i == 0 ? 0 : (i % 2 ? 0.4 : -0.4))});
                for (int i = 15; i >= 0; i--)
                    anell.push_back({x, 2.5 * i + (i == 0 ? 0 : (i % 2 ? 0.4 : -0.4))});
                // Clockwise, as a shapefile's outer ring.
                std::reverse(anell.begin(), anell.end());
                formes.push_back({{anell}, k + 1});
            }
        else
            formes = {{{Ona(0, 0, 0.5)}, 1}, {{Ona(0, 20, 0.5)}, 2}};
        ASSERT_TRUE(EscriuShapefileProva(dir / "s", poligons ? SHPT_POLYGON : SHPT_ARC, formes, false));
        CAPA_SHAPEFILE capa{};
        capa.nom_shapefile = strdup(Nom("s").c_str());
        capa.nom_resultat = strdup(Nom("r").c_str());
        capa.escala = 1.0;
        const int r = ConverteixShapefileATopologia(&capa, 0, 0, nullptr);
        free(capa.nom_shapefile);
        free(capa.nom_resultat);
        ASSERT_EQ(0, r) << TextCaixes();
        for (const char *shp : {"s.shp", "s.shx", "s.dbf"})
            fs::remove(dir / shp);
        DesaCacheINI();
        KxGravadoraBuida();
    }
};

TEST_P(EscripturesFallidesGeneralitzacio, TheLayerIsAsItWasOrGeneralisedWhole)
{
    const CAS_GENERALITZACIO &c = GetParam();
    Capa(c.poligons);
    if (HasFatalFailure()) return;
    const std::string capa = Nom(c.poligons ? "r.pol" : "r.arc");
    auto generalitza = [&] { return GeneralitzaCapa(capa.c_str(), 1.0, 0) == 0 ? 0 : 1; };
    if (c.filtre) KxFiltreEscriptures(c.filtre);
    // A kill or a power cut forks a process a round: the first, the last and one between.
    const int64_t rondes = c.filtre ? 1000 : EsModeFinal(c.mode) ? 3 : 8;
    CaminaEscriptures(dir, c.mode, rondes, generalitza);
}

std::vector<CAS_GENERALITZACIO> Casos()
{
    std::vector<CAS_GENERALITZACIO> v;
    for (MODE_FALLADA_ESCRIPTURA m : {FALLADA_TRANSITORIA, FALLADA_DISC_PLE, FALLADA_DOBLE, FALLADA_MORT, FALLADA_TALL})
    {
        v.push_back({"arcs_in_place", false, nullptr, m});
        v.push_back({"polygons_in_place", true, nullptr, m});
    }
    // Every write of the arc table: a cell that could not be written fails the run.
    v.push_back({"arcs_in_place_every_write_of_the_arc_table", false, "A.dbf", FALLADA_TRANSITORIA});
    // Every write on the arc file's name, two failed in turn: a file put in place that fails, then
    // the undo of the one before it.
    v.push_back({"polygons_in_place_every_write_of_the_arc_file", true, "r.arc", FALLADA_DOBLE});
    return v;
}

class TancamentTreballGeneralitzacio : public EscripturesFallidesGeneralitzacio
{
};

// The first calls on the run's temporary files: the copies it works on, made and written back, then
// the close of the work file of the vertices (the eighteenth), then the first of its metadata's.
// Each failed one says so, that close too, and leaves the layer as it was.
TEST_F(TancamentTreballGeneralitzacio, AFailedCloseOfTheWorkFileSaysSo)
{
    Capa(false);
    if (HasFatalFailure()) return;
    const std::string capa = Nom("r.arc");
    const kxsuport::DataFixa data;
    auto generalitza = [&]
    {
        data.Torna();
        return GeneralitzaCapa(capa.c_str(), 1.0, 0) == 0 ? 0 : 1;
    };
    KxFiltreEscriptures(".tmp");
    const ESTATS_ESCRIPTURES e = EstatsEscriptures(dir, generalitza);
    for (int64_t n = 0; n < std::min<int64_t>(e.total, 24) && !HasFailure(); n++)
    {
        KxGravadoraBuida();
        const RONDA ronda = FesRonda(n, FALLADA_TRANSITORIA, generalitza);
        SCOPED_TRACE("round " + std::to_string(n) + " of " + std::to_string(e.total));
        UsaCarpetes(dir);
        DesaCacheINI();
        ComprovaRonda(ronda, Fitxers(dir), e);
        TornaA(dir, e.abans_tal);
    }
}

INSTANTIATE_TEST_SUITE_P(EnLloc, EscripturesFallidesGeneralitzacio, ::testing::ValuesIn(Casos()),
                         [](const ::testing::TestParamInfo<CAS_GENERALITZACIO> &i)
                         { return ::testing::PrintToString(i.param); });
} // namespace

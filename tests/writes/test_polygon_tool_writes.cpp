// The topology tools that rewrite a polygon layer in place through temporary layers beside it (the
// removal of micro-polygons, whose layer ends self-contained) and the labelled polygons of a
// complete topology, walked through failed writes, kills and power cuts: a call that fails says
// so and leaves every file as it was; one that succeeds leaves what a run without failure leaves;
// after a kill or a power cut the next use of the folder finds the files as they were or
// complete, no temporary layer left beside them.
#include "helpers/topo_fixture.h"
#include "topogen/vec_text.h"
#include "writes/write_rounds.h"

#include "conversions/topology_drivers.h"
#include "topo/polygon_building.h"
#include "topogen/micro_polygons.h"

#include <string>
#include <vector>

using namespace kxescriptures;

namespace
{
struct CAS_EINA
{
    const char *nom;
    MODE_FALLADA_ESCRIPTURA mode;
};

std::ostream &operator<<(std::ostream &o, const CAS_EINA &c)
{
    std::string mode = NomMode(c.mode);
    for (char &ch : mode)
        if (ch == ' ') ch = '_';
    return o << c.nom << "_" << mode;
}

class EinesPoligonsProva : public kxtopo_prova::TopoTest
{
  protected:
    void TearDown() override
    {
        KxFallaEscriptura(-1);
        TopoTest::TearDown();
    }

    // A ".vec" of the lines with its ".dvc".
    void Vec(const std::string &nom, const std::vector<std::vector<PUNT_2D>> &linies, const char *tipus)
    {
        Escriu(dir / (nom + ".vec"), kxtopogen::TextVec(linies));
        EscriuTextWindows(dir / (nom + ".dvc"),
                          std::string("file title  : linies\nid type     : long\nfile type   : ascii\nobject type : ") +
                              tipus +
                              "\nref. system : plane\nref. units  : m\nunit dist.  : 1\nmin. X      : 0\n"
                              "max. X      : 100\nmin. Y      : 0\nmax. Y      : 100\npos'n error : unknown\n"
                              "resolution  : unknown\n");
    }

    // Two cells of 40 x 40 side by side, the first cut at its corner by a triangle of area 12.5.
    static std::vector<std::vector<PUNT_2D>> Celles()
    {
        return {{{0, 5}, {5, 0}},     {{0, 0}, {40, 0}},    {{40, 0}, {80, 0}}, {{0, 40}, {40, 40}},
                {{40, 40}, {80, 40}}, {{0, 0}, {0, 40}},    {{40, 0}, {40, 40}}, {{80, 0}, {80, 40}}};
    }

    // "g.pol", polygons on the arcs of another layer, "g_a.arc".
    void CapaPoligons()
    {
        Vec("celles", Celles(), "line");
        const std::string e = Nom("celles.vec");
        const char *entrades[] = {e.c_str()};
        ASSERT_EQ(0, CreaTopologiaCompleta(Nom("g_a.arc").c_str(), entrades, 1, nullptr, 0)) << TextCaixes();
        ASSERT_EQ(0u, CreaPoligonsDesDeArcs(Nom("g.pol").c_str(), Nom("g_a").c_str(), 0)) << TextCaixes();
        for (const char *f : {"celles.vec", "celles.dvc"})
            fs::remove(dir / f);
        DesaCacheINI();
        KxGravadoraBuida();
    }
};

class EscripturesFallidesEinesPoligons : public EinesPoligonsProva, public ::testing::WithParamInterface<CAS_EINA>
{
};

// Polygons under an area of 100 go, with no field chosen for the logical links or merged arcs.
CONDICIO_POLIGONS PerArea100()
{
    CONDICIO_POLIGONS c{};
    c.criteris_eliminacio = ELIMINA_PER_AREA;
    c.llindar_area = 100;
    c.camp_enllac_logic = c.camp_logic = c.camp_enllac_arc_fusio = c.camp_arc_fusio = static_cast<uint32_t>(-1);
    return c;
}

// The micro-polygons of a layer on another layer's arcs removed: the polygons and their own new
// arcs take the layer's names together, the other layer's arcs as they were, or nothing changed.
TEST_P(EscripturesFallidesEinesPoligons, MicroPolygonsRemovedInPlace)
{
    CapaPoligons();
    if (HasFatalFailure()) return;
    const std::string pol = Nom("g.pol");
    const CONDICIO_POLIGONS c = PerArea100();
    const MODE_FALLADA_ESCRIPTURA mode = GetParam().mode;
    // A kill or a power cut forks a process a round: the first, the last and one between.
    CaminaEscriptures(dir, mode, EsModeFinal(mode) ? 3 : 6,
                      [&] { return EliminaMicroPoligons(pol.c_str(), &c) == 0 ? 0 : 1; });
}

std::vector<CAS_EINA> Casos()
{
    std::vector<CAS_EINA> v;
    for (MODE_FALLADA_ESCRIPTURA m : {FALLADA_TRANSITORIA, FALLADA_DISC_PLE, FALLADA_DOBLE, FALLADA_MORT, FALLADA_TALL})
        v.push_back({"micro_polygons", m});
    return v;
}

INSTANTIATE_TEST_SUITE_P(EnLloc, EscripturesFallidesEinesPoligons, ::testing::ValuesIn(Casos()),
                         [](const ::testing::TestParamInfo<CAS_EINA> &i)
                         { return ::testing::PrintToString(i.param); });
} // namespace

// The lines of a run as loaded: a node measured against every element its line comes from (each
// origin on its own, lines without origins as one), through the grid of their segments, whatever
// the store's lines become; lines still as loaded; the places a node near several lines may take.
#include "store_builder.h"
#include "helpers/topo_fixture.h"

#include "topo/input_geometry.h"
#include "topo/line_editing.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

using namespace kxtopo_prova;

namespace
{
class InputGeometryTest : public TopoTest
{
};

struct ALLIBERA_GEOMETRIA
{
    void operator()(GEOMETRIA_ENTRADA *g) const { AlliberaGeometriaEntrada(g); }
};
using GEOMETRIA = std::unique_ptr<GEOMETRIA_ENTRADA, ALLIBERA_GEOMETRIA>;

GEOMETRIA Copia(MAGATZEM_PROVA &p)
{
    GEOMETRIA g(CreaGeometriaEntrada(p.get()));
    EXPECT_NE(nullptr, g);
    EXPECT_TRUE(g && PreparaGeometriaEntrada(g.get()));
    return g;
}
} // namespace

TEST_F(InputGeometryTest, ANodeIsWithinThePrecisionOfEachElementItsLineComesFrom)
{
    const float tol = 0.01f;
    CAPA_ENTRADA_LINIES capa{};
    const ORIGEN_LINIA a{1, &capa}, b{2, &capa};
    MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, tol);
    // A long slanted line over many cells of the grid, a level one crossing it, a line of both
    // origins, a lone point, and two lines without origins.
    p.Linia({{0, 0}, {200, 74}}, {}, 0, {a});
    p.Linia({{0, 50}, {200, 50}}, {}, 0, {b});
    p.Linia({{100, 37}, {150, 50}}, {}, 0, {a, b});
    p.Linia({{70, 70}}, {}, 0, {ORIGEN_LINIA{3, &capa}});
    p.Linia({{0, 80}, {200, 80}});
    p.Linia({{0, 90}, {200, 90}});
    const GEOMETRIA g = Copia(p);
    // Whatever the lines become afterwards, the copy holds them as loaded.
    const PUNT_2D lluny{500, 500};
    uint32_t v = 1;
    SubstitueixVertexLinia(p.get(), 0, &v, &lluny);
    // The point at distance d to the left of the slanted line, a fraction t along it.
    const auto Costat = [](double t, double d)
    {
        const double l = std::hypot(200.0, 74.0);
        return PUNT_2D{200 * t - d * 74 / l, 74 * t + d * 200 / l};
    };
    const PUNT_2D creuament{50 / 0.37, 50};
    struct CAS
    {
        const char *nom;
        uint32_t linia;
        PUNT_2D p;
        bool dins;
    };
    std::vector<CAS> casos;
    for (double t : {0.0, 0.13, 0.5, 0.77, 1.0})
    {
        casos.push_back({"near the slanted line", 0, Costat(t, 0.99 * tol), true});
        casos.push_back({"beyond the slanted line", 0, Costat(t, -1.01 * tol), false});
    }
    casos.push_back({"past its end, within", 0, {200.007, 74.007}, true});
    casos.push_back({"past its end, beyond", 0, {200.008, 74.008}, false});
    // Line 2 comes from both elements: within the precision of each, or no node of it.
    casos.push_back({"at the elements' crossing", 2, creuament, true});
    casos.push_back({"near both", 2, {creuament.x, 50.005}, true});
    casos.push_back({"near the first only", 2, Costat(0.25, 0.005), false});
    casos.push_back({"near the second only", 2, {20, 50.005}, false});
    casos.push_back({"beyond the second", 2, {creuament.x, 50.0105}, false});
    casos.push_back({"the point", 3, {70.007, 70.007}, true});
    casos.push_back({"off the point", 3, {70.008, 70.008}, false});
    casos.push_back({"not a number", 1, {NAN, 50}, false});
    // Lines without origins are one element: any of them will do.
    casos.push_back({"near its own line, without origins", 4, {33, 80.009}, true});
    casos.push_back({"near another line without origins", 4, {33, 89.991}, true});
    casos.push_back({"near a line with origins only", 4, {33, 50.001}, false});
    for (const CAS &c : casos)
        EXPECT_EQ(c.dins, PuntDinsEntradesLinia(g.get(), p.get(), c.linia, c.p)) << c.nom;
}

TEST_F(InputGeometryTest, LinesAsLoadedAndPlacesNearSeveralLines)
{
    CAPA_ENTRADA_LINIES capa{};
    MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 0.01f);
    p.Linia({{0, 0}, {10, 0}}, {}, 0, {ORIGEN_LINIA{1, &capa}});
    p.Linia({{5, -5}, {5, 5}}, {}, 0, {ORIGEN_LINIA{2, &capa}});
    p.Linia({{0, 0.012}, {10, 0.012}}, {}, 0, {ORIGEN_LINIA{3, &capa}});
    const GEOMETRIA g = Copia(p);
    for (uint32_t l = 0; l < 3; l++)
        EXPECT_TRUE(LiniaIntactaEntrada(g.get(), p.get(), l)) << l;
    const PUNT_2D nou{5, 0.001};
    uint32_t v = 1;
    SubstitueixVertexLinia(p.get(), 1, &v, &nou);
    EXPECT_FALSE(LiniaIntactaEntrada(g.get(), p.get(), 1));
    EXPECT_TRUE(LiniaIntactaEntrada(g.get(), p.get(), 2));
    // The elements of lines 0 and 2 near (5, 0.006): each at its nearest segment's distance.
    const PUNT_2D c{5, 0.006};
    const SEGMENTS_ELEMENTS s = SegmentsEntradaLinies(g.get(), p.get(), {0, 2}, c, 0.04);
    EXPECT_EQ(2u, s.n_elements);
    EXPECT_EQ(2u, s.segments.size());
    EXPECT_NEAR(0.006 * 0.006, Distancia2Elements(s, c), 1e-15);
    EXPECT_NEAR(0.006 * 0.006, Distancia2EntradesLinia(g.get(), p.get(), 0, c, 0.04), 1e-15);
    EXPECT_EQ(HUGE_VAL, Distancia2EntradesLinia(g.get(), p.get(), 1, {9, 3}, 0.04));
    // Among the places near the three lines: their crossing, and the middle of the two near
    // parallels.
    const std::vector<PUNT_2D> llocs =
        LlocsProperSegments({{{0, 0}, {10, 0}}, {{5, -5}, {5, 5}}, {{0, 0.012}, {10, 0.012}}}, c);
    const auto Hi = [&](PUNT_2D q)
    {
        return std::any_of(llocs.begin(), llocs.end(),
                           [&](const PUNT_2D &l) { return std::fabs(l.x - q.x) < 1e-12 && std::fabs(l.y - q.y) < 1e-12; });
    };
    EXPECT_TRUE(Hi({5, 0}));
    EXPECT_TRUE(Hi({5, 0.006}));
    EXPECT_TRUE(Hi({10, 0.012}));
}

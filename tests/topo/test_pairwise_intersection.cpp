// Pairwise intersection: crossings, T junctions, shared stretches, self-crossings and the envelope
// pruning of long lines.
#include "store_builder.h"
#include "helpers/topo_fixture.h"

#include "topo/cleaning_steps.h"
#include "topo/pairwise_intersection.h"
#include "topo/sweep_intersection.h"
#include "topo/sweep_state.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>

using namespace kxtopo_prova;

namespace
{
class PairwiseIntersectionTest : public TopoTest
{
};

using TRAM = std::pair<PUNT_2D, PUNT_2D>;
bool Menor(const PUNT_2D &a, const PUNT_2D &b)
{
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

// Every segment of every line, each with its ends in order, sorted: the store's drawing.
std::vector<TRAM> Trams(MAGATZEM_PROVA &p)
{
    std::vector<TRAM> r;
    for (uint32_t i = 0; i < p->n_linies; i++)
    {
        std::vector<PUNT_2D> v = p.Vertexs(i);
        for (size_t k = 1; k < v.size(); k++)
            r.push_back(Menor(v[k], v[k - 1]) ? TRAM{v[k], v[k - 1]} : TRAM{v[k - 1], v[k]});
    }
    std::sort(r.begin(), r.end(),
              [](const TRAM &a, const TRAM &b)
              { return Menor(a.first, b.first) || (a.first == b.first && Menor(a.second, b.second)); });
    return r;
}

// Lines meet only at their ends afterwards: no vertex of one line lies inside another's segment,
// no inner vertex coincides with any vertex of another line, no two segments cross.
void ComprovaNomesExtrems(MAGATZEM_PROVA &p)
{
    for (uint32_t a = 0; a < p->n_linies; a++)
        for (uint32_t b = 0; b < p->n_linies; b++)
        {
            std::vector<PUNT_2D> va = p.Vertexs(a), vb = p.Vertexs(b);
            for (size_t k = 0; k < va.size(); k++)
                for (size_t s = 0; s + 1 < vb.size(); s++)
                {
                    if (a == b && (k == s || k == s + 1)) continue;
                    double peu[2];
                    EXPECT_FALSE(EsPuntSobreSegment(&va[k].x, &vb[s].x, &vb[s + 1].x, peu))
                        << "vertex " << k << " of line " << a << " on segment " << s << " of line " << b;
                }
            if (a >= b) continue;
            for (size_t k = 1; k + 1 < va.size(); k++)
                for (const PUNT_2D &q : vb)
                    EXPECT_FALSE(va[k] == q) << "inner vertex " << k << " of line " << a;
        }
}

// Clusters of crossing, touching and overlapping lines scattered over a wide area, with a few
// lines long enough to cover many cells, on a lattice of quarter units so that points repeat and
// stretches overlap.
void OmpleClusters(MAGATZEM_PROVA &p, uint32_t llavor, int linies)
{
    std::mt19937 g(llavor);
    std::uniform_real_distribution<double> u(0, 1);
    for (int l = 0; l < linies; l++)
    {
        const double cx = std::floor(u(g) * 6) * 40, cy = std::floor(u(g) * 6) * 40;
        const bool llarga = u(g) < 0.05;
        const int n = llarga ? 30 : 2 + static_cast<int>(u(g) * 3);
        std::vector<PUNT_2D> v;
        for (int k = 0; k < n; k++)
        {
            const double s = llarga ? 240 : 8;
            v.push_back({std::round((llarga ? 0 : cx) + u(g) * s * 4) / 4,
                         std::round((llarga ? 0 : cy) + u(g) * s * 4) / 4});
            if (v.size() > 1 && v.back() == v[v.size() - 2]) v.pop_back();
        }
        if (v.size() >= 2) p.Linia(v);
    }
}

// No vertex lies nearer than the tolerance to a segment it is not an end of (by the plain
// distance to the segment, not by the step's own point test). Segments shorter than three times
// the tolerance are left out: there the point test takes a segment within the tolerance of level
// or upright for exactly so, and a cut that would fold it back is not made. Segments are bucketed
// in cells of one unit, so that large stores stay quick to check.
void ComprovaLlunyDeSegments(MAGATZEM_PROVA &p, double tol, const std::string &on)
{
    struct VERTEX
    {
        PUNT_2D q;
        uint32_t linia, k;
    };
    std::vector<std::vector<PUNT_2D>> linies;
    std::vector<VERTEX> vertexs;
    for (uint32_t i = 0; i < p->n_linies; i++)
    {
        linies.push_back(p.Vertexs(i));
        for (uint32_t k = 0; k < linies.back().size(); k++)
            vertexs.push_back({linies.back()[k], i, k});
    }
    std::sort(vertexs.begin(), vertexs.end(), [](const VERTEX &a, const VERTEX &b) { return a.q.x < b.q.x; });
    uint32_t errors = 0;
    for (uint32_t b = 0; b < linies.size(); b++)
        for (uint32_t s = 0; s + 1 < linies[b].size(); s++)
        {
            const PUNT_2D e0 = linies[b][s], e1 = linies[b][s + 1];
            const double dx = e1.x - e0.x, dy = e1.y - e0.y, l2 = dx * dx + dy * dy;
            if (l2 < 9 * tol * tol) continue;
            auto v = std::lower_bound(vertexs.begin(), vertexs.end(), std::min(e0.x, e1.x) - tol,
                                      [](const VERTEX &a, double x) { return a.q.x < x; });
            for (; v != vertexs.end() && v->q.x <= std::max(e0.x, e1.x) + tol; ++v)
            {
                const PUNT_2D q = v->q;
                if (v->linia == b && (v->k == s || v->k == s + 1)) continue;
                if (q == e0 || q == e1 || q.y < std::min(e0.y, e1.y) - tol || q.y > std::max(e0.y, e1.y) + tol)
                    continue;
                const double t = std::clamp(((q.x - e0.x) * dx + (q.y - e0.y) * dy) / l2, 0.0, 1.0);
                const double d = std::hypot(q.x - e0.x - t * dx, q.y - e0.y - t * dy);
                if (d < tol && errors++ < 5)
                    ADD_FAILURE() << on << ": vertex " << v->k << " of line " << v->linia << " (" << q.x << ", "
                                  << q.y << ") lies " << d << " from segment " << s << " of line " << b << " ("
                                  << e0.x << ", " << e0.y << ")-(" << e1.x << ", " << e1.y << ")";
            }
        }
}

struct RESULTAT
{
    uint32_t linies;
    uint8_t canvi;
};

RESULTAT ExecutaParelles(MAGATZEM_PROVA &p)
{
    EXPECT_EQ(0u, IniciaIndexVertexs(&p->index_vertexs));
    uint8_t canvi = 0;
    EXPECT_EQ(0u, CalculaInterseccionsParelles(p.get(), &canvi));
    return {p->n_linies, canvi};
}
} // namespace

TEST_F(PairwiseIntersectionTest, ContactsSplitTheLinesThere)
{
    struct CAS
    {
        const char *nom;
        std::vector<std::vector<PUNT_2D>> linies;
        uint32_t queden;
        std::vector<TRAM> trams; // empty: the drawing is unchanged
    };
    const CAS casos[] = {
        {"X",
         {{{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}},
         4,
         {{{0, 0}, {1, 1}}, {{0, 2}, {1, 1}}, {{1, 1}, {2, 0}}, {{1, 1}, {2, 2}}}},
        // The end of the later line goes onto the foot; a vertex of the earlier line keeps its place.
        {"T onto an earlier line",
         {{{0, 0}, {4, 0}}, {{2, 3}, {2, 0.000001}}},
         3,
         {{{0, 0}, {2, 0}}, {{2, 0}, {2, 3}}, {{2, 0}, {4, 0}}}},
        {"T from the earlier line",
         {{{2, 3}, {2, 0.000001}}, {{0, 0}, {4, 0}}},
         3,
         {{{0, 0}, {2, 0.000001}}, {{2, 0.000001}, {2, 3}}, {{2, 0.000001}, {4, 0}}}},
        {"vertex on vertex", {{{0, 0}, {1, 1}, {2, 0}}, {{0, 2}, {1, 1}, {2, 2}}}, 4, {}},
        {"self-crossing", {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}}, 3, {}},
        {"apart", {{{0, 0}, {1, 0}}, {{0, 1}, {1, 1}}}, 2, {}},
        {"touching ends", {{{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}}, 2, {}},
    };
    for (const CAS &c : casos)
    {
        MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 1e-4f);
        for (const auto &l : c.linies)
            p.Linia(l);
        std::vector<TRAM> abans = Trams(p);
        RESULTAT r = ExecutaParelles(p);
        EXPECT_EQ(c.queden, r.linies) << c.nom;
        EXPECT_EQ(c.queden != c.linies.size() ? 1 : 0, r.canvi) << c.nom;
        if (!c.trams.empty())
        {
            EXPECT_EQ(c.trams, Trams(p)) << c.nom;
        }
        ComprovaNomesExtrems(p);
        ComprovaEnvolupantsDesDeZero(p);
        AlliberaIndexVertexs(&p->index_vertexs);
    }
}

TEST_F(PairwiseIntersectionTest, ACutThatWouldFoldASegmentBackIsNotMade)
{
    // At a tolerance near the segments' lengths the point test takes a segment within the
    // tolerance of upright for upright: B (0.059 from A-C) counts as lying on A-C, and once A-C is
    // cut at B, A (0.054 from B-C) counts as lying on B-C, whose cut gives A-C back. The step ends,
    // leaving both lines as they were; a vertex truly on a short segment still cuts it.
    const PUNT_2D A{0, 0}, B{0.043, 0.0416}, C{-0.048, 0.077}, D{-0.02, 0.13}, E{-0.048, 0.3};
    struct CAS
    {
        const char *nom;
        std::vector<std::vector<PUNT_2D>> linies;
        std::vector<TRAM> trams;
    };
    const CAS casos[] = {
        {"the end of the earlier line near the later one", {{A, B}, {A, C}}, {{C, A}, {A, B}}},
        {"the end of the earlier line reversed", {{B, A}, {C, A}}, {{C, A}, {A, B}}},
        // (onto the foot the point test gives, on the upright through the end farther away)
        {"a vertex on the segment", {{A, E}, {D, {0.5, 0.13}}}, {{{-0.048, 0.13}, E}, {{-0.048, 0.13}, A}, {{-0.048, 0.13}, {0.5, 0.13}}}},
    };
    for (const CAS &c : casos)
    {
        MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 0.05f);
        for (const auto &l : c.linies)
            p.Linia(l);
        const RESULTAT r = ExecutaParelles(p);
        EXPECT_EQ(c.trams.size(), r.linies) << c.nom;
        EXPECT_EQ(c.trams, Trams(p)) << c.nom;
        EXPECT_EQ(0u, p->linies_eliminades) << c.nom;
        AlliberaIndexVertexs(&p->index_vertexs);
    }
}

TEST_F(PairwiseIntersectionTest, ACrossingNearALineEndMeetsThatEnd)
{
    // A segment within the tolerance of upright crosses another 0.17 from that one's last vertex,
    // which the point test does not take as lying on the upright one (its y is at the end of the
    // upright's range): cutting there would leave a part of two coinciding vertices (message 486).
    // The end meets the upright segment at the crossing instead, or at the end itself when the
    // vertex index holds it already (its line came first).
    const PUNT_2D P{0.12, -1}, P1{0.3, 0}, Q{2, -2}, Q1{0, 0}, X{0.12, -0.12};
    struct CAS
    {
        const char *nom;
        std::vector<std::vector<PUNT_2D>> linies;
        std::vector<TRAM> trams;
    };
    const CAS casos[] = {
        {"the upright line first", {{P, P1}, {Q, Q1}}, {{P, X}, {X, P1}, {X, Q}}},
        {"the upright line reversed", {{P1, P}, {Q1, Q}}, {{P, X}, {X, P1}, {X, Q}}},
        {"the upright line last", {{Q, Q1}, {P, P1}}, {{Q1, P}, {Q1, P1}, {Q1, Q}}},
    };
    for (const CAS &c : casos)
    {
        MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 0.2f);
        for (const auto &l : c.linies)
            p.Linia(l);
        const RESULTAT r = ExecutaParelles(p);
        EXPECT_EQ(3u, r.linies) << c.nom;
        EXPECT_EQ(c.trams, Trams(p)) << c.nom;
        ComprovaEnvolupantsDesDeZero(p);
        AlliberaIndexVertexs(&p->index_vertexs);
    }
}

TEST_F(PairwiseIntersectionTest, ASharedStretchSurvivesOnceAfterTheDuplicatePass)
{
    MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 1e-4f);
    p.Linia({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}});
    p.Linia({{1, -1}, {1, 0}, {2, 0}, {3, 0}, {3, 1}});
    p.Linia({{0.5, 0}, {5, 0}}); // overlaps both along y = 0
    ExecutaParelles(p);
    ComprovaNomesExtrems(p);
    EXPECT_EQ(0u, EliminaSegmentsDuplicats(p.get()));
    std::vector<TRAM> t = Trams(p);
    EXPECT_EQ(t.end(), std::adjacent_find(t.begin(), t.end())) << "a stretch kept twice";
    // Along y = 0 the drawing is 0 - 0.5 - 1 - 2 - 3 - 5 once.
    size_t sobre_eix =
        std::count_if(t.begin(), t.end(), [](const TRAM &x) { return x.first.y == 0 && x.second.y == 0; });
    EXPECT_EQ(5u, sobre_eix);
    AlliberaIndexVertexs(&p->index_vertexs);
}

TEST_F(PairwiseIntersectionTest, EverySegmentOfALongLineIsFound)
{
    // A zigzag of 45 segments crossed by a vertical through segment k; the crossings at segments
    // 19 and 39 sit at the edge of a block of 20.
    for (uint32_t k : {0u, 5u, 18u, 19u, 20u, 39u, 44u})
    {
        MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 1e-4f);
        std::vector<PUNT_2D> zig;
        for (uint32_t i = 0; i <= 45; i++)
            zig.push_back({double(i), (i % 2) ? 1.0 : 0.0});
        p.Linia(zig);
        p.Linia({{k + 0.5, -1}, {k + 0.5, 2}});
        RESULTAT r = ExecutaParelles(p);
        EXPECT_EQ(4u, r.linies) << "segment " << k;
        ComprovaNomesExtrems(p);
        AlliberaIndexVertexs(&p->index_vertexs);
    }
}

TEST_F(PairwiseIntersectionTest, RandomLinesEndUpMeetingOnlyAtTheirEnds)
{
    uint32_t llavor = 12345;
    auto aleatori = [&]()
    {
        llavor = llavor * 1103515245u + 12345u;
        return double((llavor >> 8) % 1000) / 100.0;
    };
    for (int prova = 0; prova < 5; prova++)
    {
        MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 1e-4f);
        double longitud = 0;
        for (int l = 0; l < 8; l++)
        {
            std::vector<PUNT_2D> v;
            for (int k = 0; k < 3; k++)
                v.push_back({aleatori(), aleatori()});
            for (size_t k = 1; k < v.size(); k++)
                longitud += std::hypot(v[k].x - v[k - 1].x, v[k].y - v[k - 1].y);
            p.Linia(v);
        }
        ExecutaParelles(p);
        ComprovaNomesExtrems(p);
        ComprovaEnvolupantsDesDeZero(p);
        double despres = 0;
        for (const TRAM &t : Trams(p))
        {
            despres += std::hypot(t.second.x - t.first.x, t.second.y - t.first.y);
        }
        EXPECT_NEAR(longitud, despres, 1e-3) << "trial " << prova;
        // No two segments of the result cross.
        std::vector<TRAM> t = Trams(p);
        for (size_t a = 0; a < t.size(); a++)
            for (size_t b = a + 1; b < t.size(); b++)
            {
                double x[2];
                EXPECT_FALSE(
                    IntersecaSegments(&t[a].first.x, &t[a].second.x, &t[b].first.x, &t[b].second.x, x))
                    << "trial " << prova;
            }
        AlliberaIndexVertexs(&p->index_vertexs);
    }
}

TEST_F(PairwiseIntersectionTest, TheSweepAndThePairwiseStepDrawTheSame)
{
    // Random lines, and a grid whose lines cross at vertices and along shared stretches.
    uint32_t llavor = 777;
    auto aleatori = [&]()
    {
        llavor = llavor * 1103515245u + 12345u;
        return double((llavor >> 8) % 2000) / 100.0;
    };
    std::vector<std::vector<std::vector<PUNT_2D>>> entrades;
    for (int prova = 0; prova < 4; prova++)
    {
        std::vector<std::vector<PUNT_2D>> l;
        for (int k = 0; k < 10; k++)
            l.push_back({{aleatori(), aleatori()}, {aleatori(), aleatori()}, {aleatori(), aleatori()}});
        entrades.push_back(l);
    }
    std::vector<std::vector<PUNT_2D>> graella;
    for (int k = 0; k <= 4; k++)
    {
        graella.push_back({{0, double(k)}, {2, double(k)}, {4, double(k)}});
        graella.push_back({{double(k), 0}, {double(k), 4}});
    }
    graella.push_back({{1, 1}, {3, 1}}); // on top of a grid line
    entrades.push_back(graella);
    for (size_t e = 0; e < entrades.size(); e++)
    {
        SCOPED_TRACE(e);
        MAGATZEM_PROVA a(OPCIO_LINIES_ARCS, 1e-4f), b(OPCIO_LINIES_ARCS, 1e-4f);
        for (const auto &l : entrades[e])
        {
            a.Linia(l);
            b.Linia(l);
        }
        ReiniciaEstatEscombrat();
        double x = 0;
        ASSERT_EQ(ESCOMBRAT_FET, CalculaInterseccionsEscombrat(a.get(), &x));
        ReiniciaEstatEscombrat();
        ExecutaParelles(b);
        ASSERT_EQ(0u, EliminaSegmentsDuplicats(b.get()));
        std::vector<TRAM> ta = Trams(a), tb = Trams(b);
        ASSERT_EQ(ta.size(), tb.size());
        std::vector<bool> usat(tb.size(), false);
        auto prop = [](const PUNT_2D &p, const PUNT_2D &q)
        { return std::hypot(p.x - q.x, p.y - q.y) < 2e-4; }; // the same node within the precision
        for (const TRAM &s : ta)
        {
            size_t k = 0;
            for (; k < tb.size(); k++)
                if (!usat[k] && ((prop(s.first, tb[k].first) && prop(s.second, tb[k].second)) ||
                                 (prop(s.first, tb[k].second) && prop(s.second, tb[k].first))))
                    break;
            ASSERT_LT(k, tb.size()) << "segment " << s.first << " - " << s.second << " only in the sweep";
            usat[k] = true;
        }
        AlliberaIndexVertexs(&b->index_vertexs);
    }
}

namespace
{
CAPA_ENTRADA_LINIES g_capa_comu{};

std::vector<uint32_t> Origens(MAGATZEM_PROVA &p, uint32_t l)
{
    std::vector<uint32_t> r;
    for (uint32_t k = 0; k < p->linies[l].n_origens; k++)
        r.push_back(DonaOrigensLinia(p.get(), &p->linies[l])[k].posicio);
    std::sort(r.begin(), r.end());
    return r;
}

// The line whose vertices are v, either way round; n_linies when there is none.
uint32_t BuscaLinia(MAGATZEM_PROVA &p, std::vector<PUNT_2D> v)
{
    for (int sentit = 0; sentit < 2; sentit++, std::reverse(v.begin(), v.end()))
        for (uint32_t l = 0; l < p->n_linies; l++)
            if (p.Vertexs(l) == v) return l;
    return p->n_linies;
}
} // namespace

TEST_F(PairwiseIntersectionTest, AStretchTwoLinesFollowTogetherIsKeptOnceWithWhatBothCarry)
{
    const PUNT_2D A{0, 0}, B{1, 0}, C{2, 0}, D{3, 1}, E{3, -1}, F{4, 0};
    struct CAS
    {
        const char *nom;
        std::vector<std::vector<PUNT_2D>> linies;
        std::vector<PUNT_2D> comu;     // the stretch kept once (empty: nothing merged)
        std::vector<uint32_t> origens; // its origins
        uint32_t queden, eliminades;
        std::vector<TRAM> trams;
    };
    const CAS casos[] = {
        {"same start",
         {{A, B, C, D}, {A, B, C, E}},
         {A, B, C},
         {0, 1},
         3,
         1,
         {{A, B}, {B, C}, {C, D}, {C, E}}},
        {"one ends where the other starts",
         {{A, B, C, D}, {E, C, B, A}},
         {A, B, C},
         {0, 1},
         3,
         1,
         {{A, B}, {B, C}, {C, D}, {C, E}}},
        {"the whole of one line",
         {{A, B, C}, {A, B, C, D}},
         {A, B, C},
         {0, 1},
         2,
         1,
         {{A, B}, {B, C}, {C, D}}},
        {"three lines",
         {{A, B, C, D}, {A, B, C, E}, {F, C, B, A}},
         {A, B, C},
         {0, 1, 2},
         4,
         2,
         {{A, B}, {B, C}, {C, D}, {C, E}, {C, F}}},
        // A closed line that goes out and comes back the same way.
        {"there and back", {{A, B, C, B, A}}, {A, B, C}, {0}, 1, 1, {{A, B}, {B, C}}},
        {"there, round a loop and back",
         {{A, B, D, E, B, A}},
         {A, B},
         {0},
         2,
         1,
         {{A, B}, {B, D}, {B, E}, {E, D}}},
        {"parting at once", {{A, B, C}, {A, D, E}}, {}, {}, 2, 0, {}},
        // Two-vertex copies are the duplicate pass's business.
        {"two vertices", {{A, C}, {A, C}}, {}, {}, 2, 0, {}},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 1e-4f);
        for (uint32_t k = 0; k < c.linies.size(); k++)
            p.Linia(c.linies[k], {}, 0, {ORIGEN_LINIA{k, &g_capa_comu}});
        std::vector<TRAM> abans = Trams(p);
        ExecutaParelles(p);
        EXPECT_EQ(c.queden, p->n_linies);
        EXPECT_EQ(c.eliminades, p->linies_eliminades);
        std::vector<TRAM> trams = c.trams.empty() ? abans : c.trams;
        std::sort(trams.begin(), trams.end(),
                  [](const TRAM &a, const TRAM &b)
                  { return Menor(a.first, b.first) || (a.first == b.first && Menor(a.second, b.second)); });
        EXPECT_EQ(trams, Trams(p));
        if (!c.comu.empty())
        {
            uint32_t l = BuscaLinia(p, c.comu);
            ASSERT_LT(l, p->n_linies);
            EXPECT_EQ(c.origens, Origens(p, l));
        }
        ComprovaNomesExtrems(p);
        ComprovaEnvolupantsDesDeZero(p);
        AlliberaIndexVertexs(&p->index_vertexs);
    }
}

TEST_F(PairwiseIntersectionTest, AMergedStretchTakesTheHeightsAndFlagsOfTheOtherCopy)
{
    // Line 1 runs the stretch backwards: its heights go to the matching vertices of line 0.
    for (bool enrere : {false, true})
    {
        SCOPED_TRACE(enrere);
        MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 1e-4f);
        p.Linia({{0, 0}, {1, 0}, {2, 0}, {3, 1}}, {1, 2, 3, 4}, 1);
        std::vector<PUNT_2D> b{{0, 0}, {1, 0}, {2, 0}, {3, -1}};
        std::vector<double> zb{1, 5, 6, 7};
        if (enrere)
        {
            std::reverse(b.begin(), b.end());
            std::reverse(zb.begin(), zb.end());
        }
        p.Linia(b, zb, 1);
        p->linies[1].indicadors = LINIA_COSTAT_2;
        // Called directly on the two lines at their common end.
        uint32_t l = 1;
        EXPECT_EQ(1u, FusionaTramComu(p.get(), 0, enrere ? &l : nullptr, enrere ? nullptr : &l));
        ASSERT_EQ(3u, p->n_linies);
        EXPECT_EQ((std::vector<PUNT_2D>{{0, 0}, {1, 0}, {2, 0}}), p.Vertexs(0));
        EXPECT_EQ(LINIA_COSTAT_2, p->linies[0].indicadors);
        std::vector<double> z = p.Alcades(0);
        ASSERT_EQ(6u, z.size());
        EXPECT_EQ(2, z[2]);
        EXPECT_EQ(5, z[3]);
        EXPECT_EQ(3, z[4]);
        EXPECT_EQ(6, z[5]);
        EXPECT_EQ(1u, p->linies_eliminades);
        ComprovaEnvolupantsDesDeZero(p);
    }
    // Nothing shared, and no line to look at.
    MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 1e-4f);
    p.Linia({{0, 0}, {1, 0}, {2, 0}});
    p.Linia({{0, 0}, {1, 1}, {2, 1}});
    uint32_t l = 1;
    EXPECT_EQ(0u, FusionaTramComu(p.get(), 0, &l, &l));
    EXPECT_EQ(0u, FusionaTramComu(p.get(), 0, nullptr, nullptr));
    EXPECT_EQ(2u, p->n_linies);
}

TEST_F(PairwiseIntersectionTest, WalksAlongALatticeKeepEveryStretchOnce)
{
    // Walks on a small lattice run along each other, both ways, and back along themselves.
    uint32_t llavor = 99;
    auto pas = [&]()
    {
        llavor = llavor * 1103515245u + 12345u;
        return (llavor >> 16) % 4;
    };
    uint32_t fusionades = 0;
    for (int prova = 0; prova < 6; prova++)
    {
        SCOPED_TRACE(prova);
        MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 1e-4f);
        for (int l = 0; l < 4; l++)
        {
            std::vector<PUNT_2D> v{{2, 2}};
            for (int k = 0; k < 8; k++)
            {
                const int d = pas();
                PUNT_2D q{v.back().x + (d == 0) - (d == 1), v.back().y + (d == 2) - (d == 3)};
                q.x = std::clamp(q.x, 0.0, 4.0);
                q.y = std::clamp(q.y, 0.0, 4.0);
                if (!(q == v.back()) && (v.size() < 2 || !(q == v[v.size() - 2]))) v.push_back(q);
            }
            if (v.size() > 1) p.Linia(v);
        }
        std::vector<TRAM> abans = Trams(p);
        abans.erase(std::unique(abans.begin(), abans.end()), abans.end());
        ExecutaParelles(p);
        fusionades += p->linies_eliminades;
        ComprovaNomesExtrems(p);
        ComprovaEnvolupantsDesDeZero(p);
        EXPECT_EQ(0u, EliminaSegmentsDuplicats(p.get()));
        // The drawing is the same set of unit stretches, each once.
        EXPECT_EQ(abans, Trams(p));
        AlliberaIndexVertexs(&p->index_vertexs);
    }
    EXPECT_GT(fusionades, 0u) << "no stretch was merged before the duplicate pass";
}

TEST_F(PairwiseIntersectionTest, TheGridOfEnvelopesMeetsTheSameLinesAsTheFullScan)
{
    // Clusters of crossing, touching and overlapping lines scattered over a wide area, with lines
    // long enough to cover many cells and repeated points: the step with the grid of envelopes and
    // the step scanning every later line leave the same store.
    for (float tol : {1e-4f, 0.05f})
        for (uint32_t llavor = 1; llavor <= 6; llavor++)
        {
            MAGATZEM_PROVA a(OPCIO_LINIES_ARCS, tol), b(OPCIO_LINIES_ARCS, tol);
            OmpleClusters(a, llavor, 40);
            OmpleClusters(b, llavor, 40);
            FixaIndexEnvolupantsParelles(false);
            const RESULTAT ra = ExecutaParelles(a);
            FixaIndexEnvolupantsParelles(true);
            const RESULTAT rb = ExecutaParelles(b);
            ASSERT_EQ(ra.linies, rb.linies) << "tolerance " << tol << " seed " << llavor;
            EXPECT_EQ(ra.canvi, rb.canvi);
            EXPECT_EQ(a->linies_eliminades, b->linies_eliminades);
            for (uint32_t i = 0; i < a->n_linies; i++)
                ASSERT_TRUE(a.Vertexs(i) == b.Vertexs(i)) << "line " << i << " tolerance " << tol << " seed " << llavor;
            AlliberaIndexVertexs(&a->index_vertexs);
            AlliberaIndexVertexs(&b->index_vertexs);
        }
}

TEST_F(PairwiseIntersectionTest, NoVertexIsLeftWithinTheToleranceOfASegmentAtCoarseTolerances)
{
    // A cut snapped onto a point of the index, or a vertex moved there, can bring a line near an
    // earlier one whose scan is over; before the step repeated its passes, vertices were left
    // 0.038-0.0499 from segments at 0.05 on this lattice; a foot snapped to a point kept near a
    // segment's end carried a vertex beyond the tolerance and cut the same segment again for ever.
    for (float tol : {0.05f, 0.1f})
        for (uint32_t llavor = 1; llavor <= 6; llavor++)
        {
            const std::string on = "tolerance " + std::to_string(tol) + " seed " + std::to_string(llavor);
            MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, tol);
            OmpleClusters(p, llavor, 40);
            ExecutaParelles(p);
            ComprovaLlunyDeSegments(p, tol, on);
            ComprovaEnvolupantsDesDeZero(p);
            AlliberaIndexVertexs(&p->index_vertexs);
        }
}

// Two near parallels 1.5 times the precision apart, crossed by a third line: the crossing with the
// first lies within the precision of the second's present segment (a segment within the precision
// of upright is taken as upright) but 1.5 times it from the second line. The step measures its
// nodes against the lines as it received them: each line's pieces end at its own crossing.
TEST_F(PairwiseIntersectionTest, NodesStayWithinThePrecisionOfTheLinesAsTheStepReceivedThem)
{
    const float tol = 0.002f;
    const std::vector<std::vector<PUNT_2D>> linies = {
        {{0.5, 0}, {0.52, 1}}, {{0.503, 0}, {0.523, 1}}, {{0.2, 0.02}, {0.8, 0.08}}};
    CAPA_ENTRADA_LINIES capa{};
    MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, tol);
    for (uint32_t k = 0; k < linies.size(); k++)
        p.Linia(linies[k], {}, 0, {ORIGEN_LINIA{k, &capa}});
    ASSERT_EQ(0u, IniciaIndexVertexs(&p->index_vertexs));
    uint8_t canvi = 0;
    ASSERT_EQ(0u, CalculaInterseccionsParelles(p.get(), &canvi));
    EXPECT_EQ(1, canvi);
    ASSERT_EQ(7u, p->n_linies);
    for (uint32_t i = 0; i < p->n_linies; i++)
    {
        const uint32_t o = DonaOrigensLinia(p.get(), &p->linies[i])[0].posicio;
        const PUNT_2D a = linies[o][0], b = linies[o][1];
        for (const PUNT_2D &v : p.Vertexs(i))
        {
            const double t = ((v.x - a.x) * (b.x - a.x) + (v.y - a.y) * (b.y - a.y)) /
                             ((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
            const double u = std::clamp(t, 0.0, 1.0);
            EXPECT_LE(std::hypot(a.x + u * (b.x - a.x) - v.x, a.y + u * (b.y - a.y) - v.y), tol)
                << "line " << o + 1 << " at " << v;
        }
    }
    // Each line's crossing with the third is where the two lines meet.
    for (const PUNT_2D &x : {PUNT_2D{0.501002004, 0.0501002004}, PUNT_2D{0.504008016, 0.0504008016}})
    {
        size_t extrems = 0;
        for (uint32_t i = 0; i < p->n_linies; i++)
            for (const PUNT_2D &v : {p.Vertexs(i).front(), p.Vertexs(i).back()})
                extrems += fabs(v.x - x.x) < 1e-8 && fabs(v.y - x.y) < 1e-8;
        EXPECT_EQ(4u, extrems) << x;
    }
    EXPECT_TRUE(Caixes().empty());
    AlliberaIndexVertexs(&p->index_vertexs);
}

// A vertex that is not a number never equals the point the index keeps for it: the step stops
// with the internal error instead of moving it without end. Lines of coordinates near the
// largest double, whose crossings and lengths overflow, end too.
TEST_F(PairwiseIntersectionTest, StoresThatCannotBeComputedEndTheStep)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char *nom;
        std::vector<std::vector<PUNT_2D>> linies;
        bool error;
    } casos[] = {
        {"nan", {{{0, 0}, {nan, 0}, {2, 2}}, {{0, 2}, {2, 0}}}, true},
        {"nan end", {{{nan, 0}, {2, 2}}, {{0, 2}, {2, 0}}}, true},
        {"inf", {{{0, 0}, {inf, 1}}, {{0, 2}, {2, 0}}}, true},
        {"huge", {{{-1e308, -1e308}, {1e308, 1e308}}, {{-1e308, 1e308}, {1e308, -1e308}}}, false},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.nom);
        KxGravadoraBuida();
        MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 1e-4f);
        for (const auto &l : c.linies)
            p.Linia(l);
        ASSERT_EQ(0u, IniciaIndexVertexs(&p->index_vertexs));
        uint8_t canvi = 0;
        const uint32_t r = CalculaInterseccionsParelles(p.get(), &canvi);
        if (c.error)
        {
            EXPECT_EQ(1u, r);
            ASSERT_EQ(1u, Caixes().size());
            EXPECT_NE(std::string::npos, Caixes()[0].find("Unexpected error in line")) << Caixes()[0];
        }
        else if (r != 0)
        {
            ASSERT_EQ(1u, Caixes().size());
            EXPECT_NE(std::string::npos, Caixes()[0].find("Unexpected error in line")) << Caixes()[0];
        }
        AlliberaIndexVertexs(&p->index_vertexs);
    }
}

// The sweep-line intersection on small stores: crossings, junctions, overlaps, snapping, vertical
// segments, sampling and the point-run refusal, rings, pass-through and break points; random
// integer sets against a brute-force check and against GEOS noding through shapely.
#include "store_builder.h"
#include "helpers/topo_fixture.h"

#include "topo/line_editing.h"
#include "topo/pairwise_intersection.h"
#include "topo/sweep_intersection.h"
#include "topo/sweep_state.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <tuple>
#include <random>
#include <sstream>
#include <string>

using namespace kxtopo_prova;

namespace
{
constexpr double TOL = 0.01;

struct SEG
{
    PUNT_2D a, b;
};

class SweepTest : public TopoTest
{
  protected:
    void SetUp() override
    {
        TopoTest::SetUp();
        ReiniciaEstatEscombrat();
    }

    uint32_t Escombra(MAGATZEM_PROVA &s, double *abscissa = nullptr)
    {
        double x;
        const uint32_t r = CalculaInterseccionsEscombrat(s.get(), &x);
        if (abscissa) *abscissa = x;
        return r;
    }

    static std::vector<SEG> Segments(MAGATZEM_PROVA &s)
    {
        std::vector<SEG> v;
        for (uint32_t i = 0; i < s->n_linies; i++)
        {
            std::vector<PUNT_2D> p = s.Vertexs(i);
            for (size_t j = 1; j < p.size(); j++)
                v.push_back({p[j - 1], p[j]});
        }
        return v;
    }

    static double Longitud(const std::vector<SEG> &v)
    {
        double l = 0;
        for (const SEG &s : v)
            l += hypot(s.b.x - s.a.x, s.b.y - s.a.y);
        return l;
    }

    static bool Iguals(const PUNT_2D &a, const PUNT_2D &b, double tol = 1e-9)
    {
        return fabs(a.x - b.x) <= tol && fabs(a.y - b.y) <= tol;
    }

    static double Dist2PuntSegment(const PUNT_2D &p, const SEG &s)
    {
        const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y, l2 = dx * dx + dy * dy;
        double t = l2 > 0 ? ((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / l2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double x = s.a.x + t * dx - p.x, y = s.a.y + t * dy - p.y;
        return x * x + y * y;
    }

    static double Orient(const PUNT_2D &a, const PUNT_2D &b, const PUNT_2D &c)
    {
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    }

    // No two output segments meet except at shared ends: no proper crossing, and no end of one
    // on another away from that one's ends.
    static std::string Verifica(const std::vector<SEG> &v, double marge = TOL / 4)
    {
        for (size_t i = 0; i < v.size(); i++)
        {
            if (Iguals(v[i].a, v[i].b)) return "zero-length segment " + std::to_string(i);
            for (size_t j = 0; j < i; j++)
            {
                const SEG &s = v[i], &t = v[j];
                const double o1 = Orient(s.a, s.b, t.a), o2 = Orient(s.a, s.b, t.b);
                const double o3 = Orient(t.a, t.b, s.a), o4 = Orient(t.a, t.b, s.b);
                const double ls = hypot(s.b.x - s.a.x, s.b.y - s.a.y), lt = hypot(t.b.x - t.a.x, t.b.y - t.a.y);
                // A crossing clear of the margin on both segments.
                if (o1 * o2 < 0 && o3 * o4 < 0 && fabs(o1) > marge * ls && fabs(o2) > marge * ls &&
                    fabs(o3) > marge * lt && fabs(o4) > marge * lt)
                {
                    std::ostringstream os;
                    os << "segments " << i << " and " << j << " cross";
                    return os.str();
                }
                for (const auto &[p, u, w] : {std::tuple{s.a, t, s}, std::tuple{s.b, t, s},
                                             std::tuple{t.a, s, t}, std::tuple{t.b, s, t}})
                {
                    (void)w;
                    if (Iguals(p, u.a, 1e-7) || Iguals(p, u.b, 1e-7)) continue;
                    if (Dist2PuntSegment(p, u) < marge * marge)
                    {
                        std::ostringstream os;
                        os << "an end of segment " << i << " or " << j << " touches the other at (" << p.x << ", "
                           << p.y << ")";
                        return os.str();
                    }
                }
            }
        }
        return "";
    }

    static std::vector<PUNT_2D> Extrems(MAGATZEM_PROVA &s)
    {
        std::vector<PUNT_2D> v;
        for (uint32_t i = 0; i < s->n_linies; i++)
        {
            std::vector<PUNT_2D> p = s.Vertexs(i);
            if (!p.empty())
            {
                v.push_back(p.front());
                v.push_back(p.back());
            }
        }
        return v;
    }

    static size_t ComptaExtrem(MAGATZEM_PROVA &s, PUNT_2D p)
    {
        size_t n = 0;
        for (const PUNT_2D &q : Extrems(s))
            n += Iguals(p, q, 1e-9);
        return n;
    }
};

ORIGEN_LINIA Origen(uint32_t posicio)
{
    return ORIGEN_LINIA{posicio, nullptr};
}

TEST_F(SweepTest, CrossingGivesFourLinesAtOnePoint)
{
    MAGATZEM_PROVA s(OPCIO_LINIES_ARCS, TOL);
    s.Linia({{0, 0}, {10, 10}}, {}, 0, {Origen(1)});
    s.Linia({{0, 10}, {10, 0}}, {}, 0, {Origen(2)});
    double x = 0;
    ASSERT_EQ(ESCOMBRAT_FET, Escombra(s, &x));
    EXPECT_EQ(2.9e301, x);
    EXPECT_EQ(1u, DonaEstatEscombrat().n_interseccions);
    ASSERT_EQ(4u, s->n_linies);
    EXPECT_EQ(4u, ComptaExtrem(s, {5, 5}));
    EXPECT_EQ("", Verifica(Segments(s)));
    // Sorted by load number: the two halves of line 0 first.
    EXPECT_EQ(0u, s->linies[0].num_carrega);
    EXPECT_EQ(0u, s->linies[1].num_carrega);
    EXPECT_EQ(1u, s->linies[2].num_carrega);
    // Each crossing end entered once in the new vertex index, with the four far ends.
    EXPECT_EQ(5u, s->index_vertexs.n);
    ComprovaEnvolupantsDesDeZero(s);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(SweepTest, JunctionsOverlapsAndVerticals)
{
    struct CAS
    {
        const char *nom;
        std::vector<std::vector<PUNT_2D>> linies;
        size_t linies_sortida;
        PUNT_2D punt; // an end every case must show
        size_t al_punt;
    };
    const std::vector<CAS> casos = {
        {"T junction", {{{0, 0}, {10, 0}}, {{5, 0}, {5, 5}}}, 3, {5, 0}, 3},
        {"T junction from below", {{{0, 0}, {10, 0}}, {{5, -5}, {5, 0}}}, 3, {5, 0}, 3},
        {"vertical crossing", {{{5, -5}, {5, 5}}, {{0, 0}, {10, 0}}}, 4, {5, 0}, 4},
        {"self-crossing line", {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, 3, {5, 5}, 4},
        {"collinear overlap", {{{0, 0}, {10, 0}}, {{5, 0}, {15, 0}}}, 3, {5, 0}, 2},
        {"vertical overlap", {{{5, 0}, {5, 10}}, {{5, 5}, {5, 15}}}, 3, {5, 5}, 2},
        {"inside the other", {{{0, 0}, {10, 0}}, {{3, 0}, {6, 0}}}, 3, {3, 0}, 2},
        {"vertex within the tolerance", {{{0, 0}, {10, 0}}, {{10.004, 0.003}, {10, 10}}}, 2, {10, 0}, 2},
        {"nearly vertical segment through the point above its start",
         {{{0, 5}, {5, 5}}, {{5, 4.98}, {5.02, 10}}}, 3, {5, 5}, 3},
        {"star of four rays", {{{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}, {{5, 0}, {5, 10}}, {{0, 5}, {10, 5}}},
         8, {5, 5}, 8},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        MAGATZEM_PROVA s(OPCIO_LINIES_ARCS, TOL);
        uint32_t o = 1;
        for (const auto &l : c.linies)
            s.Linia(l, {}, 0, {Origen(o++)});
        ASSERT_EQ(ESCOMBRAT_FET, Escombra(s));
        EXPECT_EQ(c.linies_sortida, s->n_linies);
        EXPECT_EQ(c.al_punt, ComptaExtrem(s, c.punt));
        EXPECT_EQ("", Verifica(Segments(s)));
        EXPECT_TRUE(Caixes().empty());
    }
}

TEST_F(SweepTest, SharedStretchKeptOnceWithBothOrigins)
{
    MAGATZEM_PROVA s(OPCIO_LINIES_ARCS, TOL);
    s.Linia({{0, 0}, {10, 0}}, {}, 0, {Origen(1)});
    s.Linia({{5, 0}, {15, 0}}, {}, 0, {Origen(2)});
    s.Linia({{20, 0}, {30, 0}}, {}, 0, {Origen(3)});
    s.Linia({{20, 0}, {30, 0}}, {}, 0, {Origen(4)});
    ASSERT_EQ(ESCOMBRAT_FET, Escombra(s));
    ASSERT_EQ(4u, s->n_linies);
    std::map<double, uint32_t> origens; // by the first x of each line
    for (uint32_t i = 0; i < s->n_linies; i++)
    {
        std::vector<PUNT_2D> v = s.Vertexs(i);
        origens[std::min(v.front().x, v.back().x)] = s->linies[i].n_origens;
    }
    EXPECT_EQ((std::map<double, uint32_t>{{0, 1}, {5, 2}, {10, 1}, {20, 2}}), origens);
    EXPECT_DOUBLE_EQ(25.0, Longitud(Segments(s)));
}

TEST_F(SweepTest, PassThroughAndBreakPoints)
{
    // A ring alone comes back whole, closed on its first vertex.
    {
        MAGATZEM_PROVA s(OPCIO_LINIES_ARCS, TOL);
        s.Linia({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
        ASSERT_EQ(ESCOMBRAT_FET, Escombra(s));
        ASSERT_EQ(1u, s->n_linies);
        std::vector<PUNT_2D> v = s.Vertexs(0);
        ASSERT_EQ(5u, v.size());
        EXPECT_TRUE(Iguals(v.front(), v.back()));
    }
    // A line whose first point in sweep order is one of its middle vertices is walked both ways
    // from there and joined again.
    {
        MAGATZEM_PROVA s(OPCIO_LINIES_ARCS, TOL);
        s.Linia({{5, 5}, {0, 0}, {5, -5}}, {1, 2, 3}, 1);
        ASSERT_EQ(ESCOMBRAT_FET, Escombra(s));
        ASSERT_EQ(1u, s->n_linies);
        EXPECT_EQ(3u, s->linies[0].n_vertexs);
        std::vector<double> z = s.Alcades(0);
        std::vector<PUNT_2D> v = s.Vertexs(0);
        ASSERT_EQ(3u, z.size());
        EXPECT_EQ(2.0, z[1]);
        EXPECT_EQ(v[0].y > 0 ? 1.0 : 3.0, z[0]);
    }
    // Two lines end to end: a break point with different origins, passed through with the same.
    for (uint32_t o2 : {2u, 1u})
    {
        MAGATZEM_PROVA s(OPCIO_LINIES_ARCS, TOL);
        s.Linia({{0, 0}, {5, 1}}, {}, 0, {Origen(1)});
        s.Linia({{5, 1}, {10, 0}}, {}, 0, {Origen(o2)});
        ASSERT_EQ(ESCOMBRAT_FET, Escombra(s));
        EXPECT_EQ(o2 == 1 ? 1u : 2u, s->n_linies);
    }
}

TEST_F(SweepTest, HeightsOwnOrInterpolated)
{
    MAGATZEM_PROVA s(OPCIO_LINIES_ARCS, TOL);
    s.Linia({{0, 0}, {10, 10}}, {0, 100}, 1, {Origen(1)});
    s.Linia({{0, 10}, {10, 0}}, {}, 0, {Origen(2)});
    ASSERT_EQ(ESCOMBRAT_FET, Escombra(s));
    ASSERT_EQ(4u, s->n_linies);
    for (uint32_t i = 0; i < s->n_linies; i++)
    {
        if (s->linies[i].num_carrega != 0)
        {
            EXPECT_EQ(0u, s->linies[i].alcades_per_vertex);
            continue;
        }
        std::vector<PUNT_2D> v = s.Vertexs(i);
        std::vector<double> z = s.Alcades(i);
        ASSERT_EQ(2u, z.size());
        for (size_t j = 0; j < 2; j++)
            EXPECT_NEAR(v[j].x * 10, z[j], 1e-9);
    }
}

TEST_F(SweepTest, SnapBackSamplingAndPointRuns)
{
    // The crossing at x 5 meets the point at x 4.995 (y apart): it takes that smaller x.
    {
        MAGATZEM_PROVA s(OPCIO_LINIES_ARCS, TOL);
        s.Linia({{0, 0}, {10, 10}});
        s.Linia({{0, 10}, {10, 0}});
        s.Linia({{4.995, -3}, {4.2, -8}});
        double x = 0;
        ASSERT_EQ(ESCOMBRAT_FET, Escombra(s, &x));
        EXPECT_EQ(4.995, x);
        EXPECT_EQ(4u, ComptaExtrem(s, {4.995, 5}));
    }
    // Sampling: nothing crosses in the first tenth of the x range, the store is left as it was.
    {
        MAGATZEM_PROVA s(OPCIO_LINIES_ARCS | OPCIO_LINIES_AUTOMATIC, TOL);
        s.Linia({{0, 0}, {1, 1}});
        s.Linia({{50, 0}, {100, 10}});
        s.Linia({{50, 10}, {100, 0}});
        std::vector<SEG> abans = Segments(s);
        ASSERT_EQ(ESCOMBRAT_MOSTREIG, Escombra(s));
        std::vector<SEG> despres = Segments(s);
        ASSERT_EQ(abans.size(), despres.size());
        for (size_t i = 0; i < abans.size(); i++)
            EXPECT_TRUE(Iguals(abans[i].a, despres[i].a) && Iguals(abans[i].b, despres[i].b));
        // With a crossing early on the sampling lets the sweep go to its end.
        MAGATZEM_PROVA t(OPCIO_LINIES_ARCS | OPCIO_LINIES_AUTOMATIC, TOL);
        t.Linia({{0, 0}, {2, 2}});
        t.Linia({{0, 2}, {2, 0}});
        t.Linia({{50, 0}, {100, 10}});
        EXPECT_EQ(ESCOMBRAT_FET, Escombra(t));
        EXPECT_EQ(5u, t->n_linies);
    }
    // A point run is refused at once.
    {
        MAGATZEM_PROVA s(OPCIO_LINIES_PUNTS, TOL);
        s.Linia({{0, 0}, {10, 10}});
        s.Linia({{0, 10}, {10, 0}});
        EXPECT_EQ(ESCOMBRAT_ERROR, Escombra(s));
        EXPECT_EQ(2u, s->n_linies);
        EXPECT_TRUE(Caixes().empty());
    }
}

// The exact length of the union of segments with integer ends: segments grouped by their
// supporting line, their intervals along it merged.
double LongitudUnioExacta(const std::vector<std::vector<PUNT_2D>> &linies)
{
    std::map<std::tuple<int64_t, int64_t, int64_t>, std::vector<std::pair<int64_t, int64_t>>> grups;
    for (const auto &l : linies)
        for (size_t j = 1; j < l.size(); j++)
        {
            const int64_t ax = llround(l[j - 1].x), ay = llround(l[j - 1].y), bx = llround(l[j].x), by = llround(l[j].y);
            int64_t dx = bx - ax, dy = by - ay;
            if (!dx && !dy) continue;
            const int64_t g = std::gcd(std::abs(dx), std::abs(dy));
            dx /= g;
            dy /= g;
            if (dx < 0 || (dx == 0 && dy < 0))
            {
                dx = -dx;
                dy = -dy;
            }
            const int64_t ta = ax * dx + ay * dy, tb = bx * dx + by * dy;
            grups[{dx, dy, dy * ax - dx * ay}].push_back({std::min(ta, tb), std::max(ta, tb)});
        }
    double total = 0;
    for (auto &[clau, v] : grups)
    {
        std::sort(v.begin(), v.end());
        int64_t ini = v[0].first, fi = v[0].second, suma = 0;
        for (const auto &[a, b] : v)
        {
            if (a > fi)
            {
                suma += fi - ini;
                ini = a;
            }
            fi = std::max(fi, b);
        }
        suma += fi - ini;
        total += static_cast<double>(suma) / hypot(static_cast<double>(std::get<0>(clau)), static_cast<double>(std::get<1>(clau)));
    }
    return total;
}

// Random integer segments (many collinear overlaps, T junctions and shared vertices).
std::vector<std::vector<PUNT_2D>> Aleatories(uint32_t llavor, size_t n, int rang, bool polilinies)
{
    std::mt19937 g(llavor);
    std::uniform_int_distribution<int> c(0, rang);
    std::vector<std::vector<PUNT_2D>> v;
    for (size_t i = 0; i < n; i++)
    {
        std::vector<PUNT_2D> l;
        const size_t k = polilinies ? 2 + g() % 4 : 2;
        for (size_t j = 0; j < k; j++)
            l.push_back({static_cast<double>(c(g)), static_cast<double>(c(g))});
        v.push_back(l);
    }
    return v;
}

TEST_F(SweepTest, RandomIntegerSetsAreNodedAsGEOSNodesThem)
{
    struct CAS
    {
        uint32_t llavor;
        size_t n;
        int rang;
        bool polilinies;
    };
    const std::vector<CAS> casos = {{1, 40, 20, false}, {2, 60, 100, false}, {3, 25, 30, true},
                                    {4, 30, 6, false},  {5, 80, 1000, false}, {6, 20, 10, true}};
    // GEOS first, every case in one run of the interpreter.
    std::ostringstream entrada;
    entrada.precision(17);
    for (const CAS &c : casos)
    {
        entrada << "#\n";
        for (const auto &l : Aleatories(c.llavor, c.n, c.rang, c.polilinies))
            for (size_t j = 0; j < l.size(); j++)
                entrada << l[j].x << " " << l[j].y << (j + 1 < l.size() ? " " : "\n");
    }
    Escriu(dir / "linies.txt", entrada.str());
    int codi = 0;
    const std::string geos = Python(R"(
import sys
from shapely.geometry import LineString, MultiLineString
from shapely.ops import unary_union
casos = []
for row in open(sys.argv[1]):
    if row.startswith("#"):
        casos.append([])
        continue
    v = [float(x) for x in row.split()]
    pts = [(v[i], v[i + 1]) for i in range(0, len(v), 2)]
    pts = [p for i, p in enumerate(pts) if i == 0 or p != pts[i - 1]]
    if len(pts) >= 2:
        casos[-1].append(LineString(pts))
for ls in casos:
    print("#")
    u = unary_union(MultiLineString(ls))
    for g in getattr(u, "geoms", [u]):
        c = list(g.coords)
        for a, b in zip(c, c[1:]):
            print("%.12f %.12f %.12f %.12f" % (a[0], a[1], b[0], b[1]))
)",
                                    {(dir / "linies.txt").string()}, &codi);
    ASSERT_EQ(0, codi) << geos;
    std::vector<std::vector<SEG>> referencies;
    {
        std::istringstream is(geos);
        std::string fila;
        while (std::getline(is, fila))
        {
            if (fila == "#")
            {
                referencies.emplace_back();
                continue;
            }
            SEG t;
            std::istringstream f(fila);
            // GEOS's noding leaves a few segments of no length where it rounded.
            if (f >> t.a.x >> t.a.y >> t.b.x >> t.b.y && !referencies.empty() && !Iguals(t.a, t.b, 1e-9))
                referencies.back().push_back(t);
        }
    }
    ASSERT_EQ(casos.size(), referencies.size());

    for (size_t k = 0; k < casos.size(); k++)
    {
        const CAS &c = casos[k];
        SCOPED_TRACE("seed " + std::to_string(c.llavor));
        MAGATZEM_PROVA s(OPCIO_LINIES_ARCS, 1e-5f);
        for (const auto &l : Aleatories(c.llavor, c.n, c.rang, c.polilinies))
            s.Linia(l);
        ASSERT_EQ(ESCOMBRAT_FET, Escombra(s));
        const std::vector<SEG> sortida = Segments(s);
        EXPECT_EQ("", Verifica(sortida, 1e-6));
        const std::vector<SEG> &referencia = referencies[k];
        const double exacta = LongitudUnioExacta(Aleatories(c.llavor, c.n, c.rang, c.polilinies));
        EXPECT_NEAR(exacta, Longitud(sortida), 1e-9 * exacta);
        EXPECT_NEAR(Longitud(referencia), Longitud(sortida), 1e-9 * exacta);
        // The same noded segments, ends matched within the tolerance.
        auto clau = [](SEG x)
        {
            if (x.b.x < x.a.x || (x.b.x == x.a.x && x.b.y < x.a.y)) std::swap(x.a, x.b);
            return x;
        };
        std::vector<SEG> a, b;
        for (const SEG &x : sortida)
            a.push_back(clau(x));
        for (const SEG &x : referencia)
            b.push_back(clau(x));
        EXPECT_EQ(b.size(), a.size());
        for (const auto &[u, w, nom] : {std::tuple{&a, &b, "ours"}, std::tuple{&b, &a, "GEOS's"}})
            for (const SEG &x : *u)
            {
                bool trobat = false;
                for (const SEG &y : *w)
                    // Either way round: ends a rounding apart in x can sort either way.
                    trobat |= (Iguals(x.a, y.a, 1e-5) && Iguals(x.b, y.b, 1e-5)) ||
                              (Iguals(x.a, y.b, 1e-5) && Iguals(x.b, y.a, 1e-5));
                EXPECT_TRUE(trobat) << nom << " (" << x.a.x << ", " << x.a.y << ") - (" << x.b.x << ", " << x.b.y
                                    << ")";
            }
        EXPECT_TRUE(Caixes().empty());
    }
}

TEST_F(SweepTest, DegenerateSetsAreNodedOrHandedOver)
{
    struct CAS
    {
        const char *nom;
        std::vector<std::vector<PUNT_2D>> linies;
        float tol;
    };
    std::vector<CAS> casos;
    {
        CAS estrella{"star of rays through one point", {}, 1e-5f};
        for (int i = -4; i <= 4; i++)
        {
            estrella.linies.push_back({{-10.0, static_cast<double>(i)}, {10.0, static_cast<double>(-i)}});
            estrella.linies.push_back({{static_cast<double>(i), -10.0}, {static_cast<double>(-i), 10.0}});
        }
        casos.push_back(estrella);
    }
    {
        CAS copies{"stacked collinear copies", {}, 1e-5f};
        for (int i = 0; i < 5; i++)
            copies.linies.push_back({{0, 0}, {10, 0}});
        copies.linies.push_back({{2, 0}, {8, 0}});
        copies.linies.push_back({{5, 0}, {15, 0}});
        copies.linies.push_back({{15, 0}, {0, 0}});
        copies.linies.push_back({{0, 0}, {10, 0}, {0, 0}, {10, 0}});
        casos.push_back(copies);
    }
    {
        CAS verticals{"segments vertical within the tolerance", {}, 1e-3f};
        verticals.linies.push_back({{5, 0}, {5.0004, 10}});
        verticals.linies.push_back({{5.0008, 2}, {5.0002, 12}});
        for (int y = 1; y <= 9; y++)
            verticals.linies.push_back({{0, static_cast<double>(y)}, {10, static_cast<double>(y) + 0.0003}});
        casos.push_back(verticals);
    }
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        MAGATZEM_PROVA s(OPCIO_LINIES_ARCS, c.tol);
        for (const auto &l : c.linies)
            s.Linia(l);
        // What the cleaning pass leaves is what a hand-over must show.
        MAGATZEM_PROVA net(OPCIO_LINIES_ARCS, c.tol);
        for (const auto &l : c.linies)
            net.Linia(l);
        ASSERT_EQ(0u, ReparaLiniesTancadesTresVertexs(net.get()));
        const uint32_t r = Escombra(s);
        ASSERT_TRUE(r == ESCOMBRAT_FET || r == ESCOMBRAT_ERROR);
        if (r == ESCOMBRAT_ERROR)
        {
            ASSERT_EQ(net->n_linies, s->n_linies);
            for (uint32_t i = 0; i < s->n_linies; i++)
                EXPECT_TRUE(s.Vertexs(i) == net.Vertexs(i));
            continue;
        }
        EXPECT_EQ("", Verifica(Segments(s), c.tol / 4));
        if (c.tol == 1e-5f)
        {
            const double exacta = LongitudUnioExacta(c.linies);
            EXPECT_NEAR(exacta, Longitud(Segments(s)), 1e-9 * exacta);
        }
        EXPECT_TRUE(Caixes().empty());
    }
}

TEST_F(SweepTest, PointsFartherThanTheToleranceFromTheirLinesMoveBackOrHandOver)
{
    // Two near lines each. The end of the second line becomes the point of the first line's end
    // (within the tolerance in x and in y, farther than it from the second line); or the first
    // line's end takes the x of its start, below it, and the second line's end joins it there: no
    // vertex or crossing of the two lies within the tolerance of both, and the point moves to a
    // place at one distance from their lines. Two crossing lines whose ends lie near the crossing:
    // the point they share stands for the first line's end and lies farther than the tolerance
    // from the second line; the place within it of both, their crossing, lies 1.5 times it from
    // that end, which would go, so the point has no place. Two lines whose starts lie within a
    // coarse tolerance in x only (found by a random search): no place lies within the tolerance of
    // both lines. In these two, as the lines are all the store holds, the sweep gives up without a
    // message, the store as the cleaning pass left it, for the pairwise step.
    struct CAS
    {
        float tol;
        std::vector<std::vector<PUNT_2D>> linies;
        uint32_t resultat, moguts;
    };
    const std::vector<CAS> casos = {
        {1e-5f,
         {{{100.000024, 200.000032}, {100.000026, 200.00005}}, {{100.000033, 200.000025}, {100.000029, 200.000015}}},
         ESCOMBRAT_FET,
         1},
        {1e-5f,
         {{{100.000035, 200.000008}, {100.000042, 200.000043}}, {{100.000029, 200.000034}, {100.000035, 200.00002}}},
         ESCOMBRAT_FET,
         1},
        {1e-5f,
         {{{100.000044, 200.00004}, {100.000006, 200.000001}}, {{100.000009, 200.000042}, {100.000039, 200.000026}}},
         ESCOMBRAT_ERROR,
         0},
        {0.05f, {{{4.11, 1.04}, {7.33, 0.02}}, {{4.08, 0.98}, {9.34, 5.87}}}, ESCOMBRAT_ERROR, 0},
    };
    for (size_t k = 0; k < casos.size(); k++)
    {
        SCOPED_TRACE(k);
        const CAS &c = casos[k];
        MAGATZEM_PROVA s(OPCIO_LINIES_ARCS, c.tol), net(OPCIO_LINIES_ARCS, c.tol);
        // Lines of different origins: a new line that runs along both takes both.
        for (uint32_t l = 0; l < c.linies.size(); l++)
        {
            s.Linia(c.linies[l], {}, 0, {Origen(l)});
            net.Linia(c.linies[l], {}, 0, {Origen(l)});
        }
        ASSERT_EQ(0u, ReparaLiniesTancadesTresVertexs(net.get()));
        ASSERT_EQ(c.resultat, Escombra(s));
        EXPECT_EQ(c.moguts, DonaPuntsRecolocatsEscombrat());
        EXPECT_EQ(0u, DonaTramsLliuratsEscombrat());
        EXPECT_TRUE(Caixes().empty());
        if (c.resultat == ESCOMBRAT_FET)
        {
            for (uint32_t i = 0; i < s->n_linies; i++)
            {
                const ORIGEN_LINIA *o = DonaOrigensLinia(s.get(), &s->linies[i]);
                for (uint32_t j = 0; j < s->linies[i].n_origens; j++)
                {
                    const std::vector<PUNT_2D> &l = c.linies[o[j].posicio];
                    for (const PUNT_2D &v : s.Vertexs(i))
                        EXPECT_LE(Dist2PuntSegment(v, {l[0], l[1]}), static_cast<double>(c.tol) * c.tol) << v;
                }
            }
            continue;
        }
        ASSERT_EQ(net->n_linies, s->n_linies);
        for (uint32_t i = 0; i < s->n_linies; i++)
            EXPECT_TRUE(s.Vertexs(i) == net.Vertexs(i));
    }
}

TEST_F(SweepTest, OnlyTheStretchesAroundAPointThatCannotBePlacedGoToThePairwiseStep)
{
    // Found by a random search at a coarse tolerance: the lower end of a steep line (2) lies within
    // the tolerance of a second steep line (1), which crosses it just above; the sweep leaves a
    // point there with no place within the tolerance of all its lines. Only the first steep
    // line's segment goes over, copied through as it is; the rest is swept again without it, and
    // two lines crossing far from there (0 and 3) are cut by the sweep.
    const float tol = 0.05f;
    const std::vector<std::vector<PUNT_2D>> linies = {
        {{8.47, 6.79}, {5.61, 8.47}}, {{5.86, 7.24}, {5.36, 4.53}}, {{5.68, 6.13}, {5.67, 7.24}}, {{7.0, 8.5}, {7.2, 6.0}}};
    MAGATZEM_PROVA s(OPCIO_LINIES_ARCS, tol);
    for (uint32_t l = 0; l < linies.size(); l++)
        s.Linia(linies[l], {}, 0, {Origen(l)});
    ASSERT_EQ(ESCOMBRAT_FET, Escombra(s));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(1u, DonaTramsLliuratsEscombrat());
    std::vector<uint32_t> peces(linies.size(), 0);
    for (uint32_t i = 0; i < s->n_linies; i++)
    {
        const uint32_t n = s->linies[i].num_carrega;
        peces[n]++;
        for (const PUNT_2D &v : s.Vertexs(i))
            EXPECT_LE(Dist2PuntSegment(v, {linies[n][0], linies[n][1]}), static_cast<double>(tol) * tol) << v;
        if (n == 2)
        {
            EXPECT_TRUE(s.Vertexs(i) == linies[2]);
        }
    }
    EXPECT_EQ((std::vector<uint32_t>{2, 1, 1, 2}), peces);
}

TEST_F(SweepTest, SegmentsThatJustCrossedKeepTheirOrder)
{
    // Three lines of a random set whose crossings make a small triangle. The second and third
    // cross just before the first line starts (1.7 times the tolerance before it in x), so where
    // the first line enters the tree those two are still within the tolerance of each other: the
    // third must be above the second, or the second ends up between the first and the third and
    // is split at their crossing, 0.12 away from it.
    MAGATZEM_PROVA s(OPCIO_LINIES_ARCS, 1e-5f);
    const std::vector<std::vector<PUNT_2D>> linies = {
        {{843.7248727241805, 506.13074619636791}, {841.02069921788143, 507.77008925010324}},
        {{840.72657922325823, 507.58380873663322}, {843.84541403730225, 507.06143970739492}},
        {{841.84162749217182, 507.7840118767819}, {838.81595779998202, 506.86459743608407}}};
    for (const auto &l : linies)
        s.Linia(l);
    ASSERT_EQ(ESCOMBRAT_FET, Escombra(s));
    EXPECT_EQ(3u, DonaEstatEscombrat().n_interseccions);
    ASSERT_EQ(9u, s->n_linies);
    for (uint32_t i = 0; i < s->n_linies; i++)
    {
        const std::vector<PUNT_2D> &l = linies[s->linies[i].num_carrega];
        for (const PUNT_2D &v : s.Vertexs(i))
            EXPECT_LT(Dist2PuntSegment(v, {l[0], l[1]}), 1e-10 * 1e-10) << "line " << s->linies[i].num_carrega;
    }
    EXPECT_EQ("", Verifica(Segments(s), 1e-6));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(SweepTest, ContactBehindTheSweepPointRewinds)
{
    // The crossing of the last two lines lies within the tolerance in x of the lower end of the
    // third and takes its x: a point before the one being swept, so the sweep goes back there.
    MAGATZEM_PROVA s(OPCIO_LINIES_ARCS, 0.05f);
    s.Linia({{4.94, 1.49}, {2.58, 5.74}});
    s.Linia({{8.22, 1.16}, {4.36, 7.27}});
    s.Linia({{6.52, 9.67}, {6.24, 3.26}});
    ASSERT_EQ(ESCOMBRAT_FET, Escombra(s));
    EXPECT_LE(1u, DonaRepresesEscombrat());
    EXPECT_EQ(5u, s->n_linies);
    std::vector<PUNT_2D> extrems = Extrems(s);
    const PUNT_2D creuament = *std::find_if(extrems.begin(), extrems.end(), [](const PUNT_2D &p)
                                            { return p.x == 6.24 && p.y > 4 && p.y < 4.5; });
    EXPECT_EQ(4u, ComptaExtrem(s, creuament));
    EXPECT_EQ("", Verifica(Segments(s), 0.01));
    EXPECT_TRUE(Caixes().empty());
}
} // namespace

namespace
{
TEST_F(SweepTest, MemoryRunningOutAnywhereLeavesTheStore)
{
    // A grid whose crossings make the point tree grow during the sweep; the trees' memory limited
    // at every step of 64 bytes until the sweep goes through.
    auto omple = [](MAGATZEM_PROVA &s)
    {
        for (int i = 0; i < 4; i++)
        {
            s.Linia({{0, i + 0.5}, {4, i + 0.5}});
            s.Linia({{i + 0.5, 0}, {i + 0.5, 4}});
        }
    };
    bool fet = false;
    int fallades = 0;
    for (size_t marge = 16; !fet && marge < 64 * 1024; marge += 64)
    {
        MAGATZEM_PROVA s(OPCIO_LINIES_ARCS, TOL), original(OPCIO_LINIES_ARCS, TOL);
        omple(s);
        omple(original);
        KxGravadoraBuida();
        KxFixaLimitMemoriaGlobal(KxBytesBlocsGlobals() + marge);
        const uint32_t r = Escombra(s);
        KxFixaLimitMemoriaGlobal(0);
        ASSERT_TRUE(r == ESCOMBRAT_FET || r == ESCOMBRAT_ERROR);
        if (r == ESCOMBRAT_FET)
        {
            fet = true;
            EXPECT_EQ(40u, s->n_linies);
            EXPECT_EQ("", Verifica(Segments(s)));
            break;
        }
        fallades++;
        EXPECT_EQ((std::vector<std::string>{Msg(msg_general::No_mem)}), Caixes()) << marge;
        ASSERT_EQ(original->n_linies, s->n_linies);
        for (uint32_t i = 0; i < s->n_linies; i++)
            EXPECT_TRUE(s.Vertexs(i) == original.Vertexs(i));
    }
    EXPECT_TRUE(fet);
    EXPECT_LT(2, fallades);
}
} // namespace

namespace
{
TEST_F(SweepTest, CoarseTolerancesEndCleanOnceThePairwiseStepFollows)
{
    // Random sets at a tolerance five times the grid of their coordinates. The sweep may leave
    // stretches out (a point left too far from its lines with no place near all of them), give up
    // (result 1, the store as the cleaning pass left it) or snap a point back behind the sweep and
    // leave a sliver: then the run's pairwise step takes over, and what the two leave has no end
    // near another segment. Nothing is lost either way.
    const double tol = 0.05;
    uint32_t lliurats = 0, enrere = 0;
    for (uint32_t llavor = 1; llavor <= 160; llavor++)
    {
        SCOPED_TRACE("seed " + std::to_string(llavor));
        std::mt19937 g(llavor);
        std::uniform_int_distribution<int> c(0, 1000);
        std::vector<std::vector<PUNT_2D>> linies;
        for (int i = 0; i < 12; i++)
            linies.push_back({{c(g) / 100.0, c(g) / 100.0}, {c(g) / 100.0, c(g) / 100.0}});
        ReiniciaEstatEscombrat();
        MAGATZEM_PROVA s(OPCIO_LINIES_ARCS, static_cast<float>(tol)), net(OPCIO_LINIES_ARCS, static_cast<float>(tol));
        for (const auto &l : linies)
        {
            s.Linia(l);
            net.Linia(l);
        }
        ASSERT_EQ(0u, ReparaLiniesTancadesTresVertexs(net.get()));
        double abscissa = 0;
        const uint32_t r = Escombra(s, &abscissa);
        ASSERT_TRUE(r == ESCOMBRAT_FET || r == ESCOMBRAT_ERROR);
        if (r == ESCOMBRAT_ERROR)
        {
            ASSERT_EQ(net->n_linies, s->n_linies);
            for (uint32_t i = 0; i < s->n_linies; i++)
                EXPECT_TRUE(s.Vertexs(i) == net.Vertexs(i));
        }
        else if (DonaTramsLliuratsEscombrat() > 0)
            lliurats++;
        else if (abscissa < 1e300)
            enrere++;
        else
            continue;
        // A finished sweep leaves the index of its ends; the pairwise step starts a fresh one.
        AlliberaIndexVertexs(&s->index_vertexs);
        ASSERT_EQ(0u, IniciaIndexVertexs(&s->index_vertexs));
        EXPECT_EQ(0u, CalculaInterseccionsParelles(s.get(), nullptr));
        EXPECT_EQ("", Verifica(Segments(s), tol / 4));
        AlliberaIndexVertexs(&s->index_vertexs);
        EXPECT_TRUE(Caixes().empty()) << (Caixes().empty() ? "" : Caixes()[0]);
    }
    // Points found to be one are merged and segments re-routed through snapped points, so these
    // seeds no longer make the sweep give up by processing a point again and again; where
    // snapping left a point farther than the tolerance from a line it joins with no place within
    // it of all its lines, only the stretches there are left out, and many others snap a point
    // back.
    EXPECT_GT(lliurats, 0u);
    EXPECT_GT(enrere, 0u);
}
} // namespace

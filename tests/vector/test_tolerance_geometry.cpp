// Points, segments and envelopes under tolerances, against hand-worked cases and shapely.
#include "geometry_fixture.h"

#include "vector/tolerance_geometry.h"

#include <cmath>
#include <random>

namespace
{
using namespace kxgeom;

class Tolerancies : public ProvaGeometria
{
};

TEST_F(Tolerancies, FixaToleranciesGuardaElsQuadratsIReiniciaTornaAZero)
{
    FixaTolerancies(0.5, 0.25);
    EXPECT_EQ(0.5, g_ToleranciaCoincidencia);
    EXPECT_EQ(0.25, g_ToleranciaCoincidencia2);
    EXPECT_EQ(0.25, g_ToleranciaAlineacio);
    EXPECT_EQ(0.0625, g_ToleranciaAlineacio2);
    ReiniciaTolerancies();
    EXPECT_EQ(0, g_ToleranciaCoincidencia + g_ToleranciaCoincidencia2 + g_ToleranciaAlineacio + g_ToleranciaAlineacio2);
}

TEST_F(Tolerancies, DistanciesSonEstrictesIComparaPuntsEpsilonNoTeBandaDeZero)
{
    EXPECT_EQ(0, EsDistanciaMenorTol(0, 0, 3, 4, 5)); // exactly one tolerance apart
    EXPECT_EQ(1, EsDistanciaMenorTol(0, 0, 3, 4, 5.0000001));
    const double a[2] = {0, 0}, b[2] = {3, 4};
    double t = 5, t2 = 25;
    EXPECT_EQ(0, EsDistanciaMenorTolPunts(a, b, &t));
    EXPECT_EQ(0, EsDistancia2MenorTol2(a, b, &t2));
    t2 = 25.000001;
    EXPECT_EQ(1, EsDistancia2MenorTol2(a, b, &t2));

    struct
    {
        double a[2], b[2];
        int igual;
    } casos[] = {
        {{1, 1}, {1 + 4e-15, 1}, 1},     // within 25 x DBL_EPSILON relative
        {{1, 1}, {1 + 1e-14, 1}, 0},
        {{1e6, -1e6}, {1e6, -1e6 - 1e-9}, 1},
        {{0, 0}, {1e-300, 0}, 0},        // no band around zero
        {{0, 0}, {0, 0}, 1},
        {{5, 1}, {5, 1.0001}, 0},
    };
    for (const auto &c : casos)
        EXPECT_EQ(c.igual, ComparaPuntsEpsilon(c.a, c.b)) << c.a[0] << " " << c.b[0] << " " << c.b[1];
}

TEST_F(Tolerancies, ClassificaEnvolupantsAmbMarge)
{
    const double m = 1e-5;
    struct
    {
        ENVOLUPANT a, b;
        int resultat;
    } casos[] = {
        {{0, 10, 0, 10}, {2, 8, 2, 8}, 1},
        {{2, 8, 2, 8}, {0, 10, 0, 10}, 3},
        {{0, 10, 0, 10}, {0, 8, 2, 8}, 2},       // a shared side is no strict inclusion
        {{0, 10, 0, 10}, {10, 20, 0, 10}, 0},    // only touching
        {{0, 10, 0, 10}, {10 - 5e-6, 20, 0, 10}, 0}, // overlap no wider than the margin
        {{0, 10, 0, 10}, {9, 20, 5, 15}, 2},
        {{0, 10, 0, 10}, {11, 20, 0, 10}, 0},
    };
    for (const auto &c : casos)
        EXPECT_EQ(c.resultat, ClassificaEnvolupantsAmbMarge(&c.a, &c.b, m)) << c.b.MinX << " " << c.b.MaxX;
}

TEST_F(Tolerancies, PuntSobreSegment)
{
    struct
    {
        double p[2], a[2], b[2];
        double t;
        int resultat;
        double peu[2];
    } casos[] = {
        {{5, 0.001}, {0, 0}, {10, 0}, 0.01, 1, {5, 0}},
        {{0.001, 0}, {0, 0}, {10, 0}, 0.01, 0, {}},       // on an end
        {{5, 0.5}, {0, 0}, {10, 0}, 0.01, 0, {}},
        {{10.5, 0}, {0, 0}, {10, 0}, 0.01, 0, {}},        // beyond the end
        // Vertical within the alignment tolerance: the x of the end farther from P in y.
        {{0, 1}, {0, 0}, {0.001, 10}, 0.01, 1, {0.001, 1}},
        {{0, 9}, {0, 0}, {0.001, 10}, 0.01, 1, {0, 9}},
        {{0, 5}, {0, 0}, {0.001, 10}, 0.01, 1, {0, 5}}, // a tie takes A's x
        {{0, 5}, {0.001, 10}, {0, 0}, 0.01, 1, {0.001, 5}},
        // Horizontal within the tolerance: the y of the end farther in x.
        {{2, 0}, {0, 0}, {10, 0.002}, 0.01, 1, {2, 0.002}},
        // General direction: the foot of the perpendicular.
        {{5, 5.001}, {0, 0}, {10, 10}, 0.01, 1, {5.0005, 5.0005}},
        {{5, 5.02}, {0, 0}, {10, 10}, 0.01, 0, {}},
        {{0.005, 0.005}, {0, 0}, {10, 10}, 0.01, 0, {}},  // near A
        {{10.002, 10.002}, {0, 0}, {10, 10}, 0.01, 0, {}}, // near B, beyond it
        {{-3, 4}, {0, 0}, {10, 10}, 0.01, 0, {}},
    };
    for (const auto &c : casos)
    {
        FixaTolerancies(c.t, c.t);
        double peu[2] = {-99, -99};
        ASSERT_EQ(c.resultat, EsPuntSobreSegment(c.p, c.a, c.b, peu)) << c.p[0] << " " << c.p[1];
        if (c.resultat)
        {
            EXPECT_NEAR(c.peu[0], peu[0], 1e-12) << c.p[0] << " " << c.p[1];
            EXPECT_NEAR(c.peu[1], peu[1], 1e-12) << c.p[0] << " " << c.p[1];
        }
        else
            EXPECT_EQ(-99, peu[0]) << "the foot is written only for a point on the segment";
        EXPECT_EQ(c.resultat, EsPuntSobreSegment(c.p, c.a, c.b, nullptr));
    }
}

TEST_F(Tolerancies, CreuamentDeSegments)
{
    FixaTolerancies(1e-6, 1e-6);
    struct
    {
        double a[2], b[2], c[2], d[2];
        int resultat;
        double i[2];
    } casos[] = {
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, 1, {5, 5}},
        {{10, 10}, {0, 0}, {10, 0}, {0, 10}, 1, {5, 5}},
        {{0, 0}, {10, 0}, {5, 0}, {5, 10}, 0, {}},        // T-junction
        {{0, 0}, {10, 0}, {5, 1e-7}, {5, 10}, 0, {}},     // T-junction within the tolerance
        {{0, 0}, {10, 0}, {10, 0}, {10, 10}, 0, {}},      // shared end
        {{0, 0}, {10, 0}, {5, 0}, {15, 0}, 0, {}},        // collinear overlap
        {{0, 0}, {10, 5}, {0, 1}, {10, 6}, 0, {}},        // parallel
        {{0, 0}, {10, 0}, {11, -1}, {11, 1}, 0, {}},      // apart
        // One of them vertical.
        {{0, 0}, {10, 2}, {5, -5}, {5, 5}, 1, {5, 1}},
        {{5, 5}, {5, -5}, {10, 2}, {0, 0}, 1, {5, 1}},
        {{0, 0}, {10, 2}, {5, 1}, {5, 5}, 0, {}},         // ends on the other
        {{0, 0}, {10, 2}, {5, 1.5}, {5, 5}, 0, {}},       // misses it
        {{5, -5}, {5, 5}, {5, -1}, {5, 8}, 0, {}},        // both vertical
    };
    for (const auto &c : casos)
    {
        double i[2] = {-99, -99};
        ASSERT_EQ(c.resultat, IntersecaSegments(c.a, c.b, c.c, c.d, i)) << c.a[0] << "," << c.a[1] << " " << c.c[0];
        if (c.resultat)
        {
            EXPECT_NEAR(c.i[0], i[0], 1e-12);
            EXPECT_NEAR(c.i[1], i[1], 1e-12);
        }
        EXPECT_EQ(c.resultat, IntersecaSegments(c.c, c.d, c.a, c.b, nullptr)) << "either order";
    }

    // Integer points: the crossing truncated towards zero.
    const int32_t a[2] = {0, 0}, b[2] = {10, 10}, c[2] = {0, 9}, d[2] = {9, 0};
    int32_t i[2];
    ASSERT_EQ(1, IntersecaSegmentsEnters(a, b, c, d, i));
    EXPECT_EQ(4, i[0]);
    EXPECT_EQ(4, i[1]);
    const int32_t na[2] = {-10, -10}, nb[2] = {0, 0}, nc[2] = {-9, 0}, nd[2] = {0, -9};
    ASSERT_EQ(1, IntersecaSegmentsEnters(na, nb, nc, nd, i));
    EXPECT_EQ(-4, i[0]);
    EXPECT_EQ(-4, i[1]);
    const int32_t e[2] = {5, 0}, f[2] = {5, 10}, g[2] = {0, 0}, h[2] = {10, 0};
    EXPECT_EQ(0, IntersecaSegmentsEnters(g, h, e, f, i));
}

TEST_F(Tolerancies, DistanciaDePuntASegmentAmbLaPartMesPropera)
{
    FixaTolerancies(0.01, 0.01);
    struct
    {
        double p[2], a[2], b[2];
        double d2;
        uint16_t part;
        double proper[2];
    } casos[] = {
        {{5, 3}, {0, 0}, {10, 0}, 9, 0, {5, 0}},
        {{12, 3}, {0, 0}, {10, 0}, 13, 2, {10, 0}},
        {{-3, -4}, {0, 0}, {10, 0}, 25, 1, {0, 0}},
        {{0.001, 0.001}, {0, 0}, {10, 0}, 0, 1, {0, 0}},    // on A
        {{5, 0.005}, {0, 0}, {10, 0}, 0, 0, {5, 0.0}},      // within t of the segment
        {{10.005, 3}, {0, 0}, {10, 0}, 9, 2, {10, 0}},      // foot within t of B: the distance to the foot
        {{3, 15}, {0, 0}, {0, 10}, 34, 2, {0, 10}},
        {{3, 5}, {0, 0}, {0, 10}, 9, 0, {0, 5}},
        {{3, 0.005}, {0, 0}, {0, 10}, 9, 1, {0, 0}},        // level with A
        {{3, 9.995}, {0, 10}, {0, 0}, 9, 1, {0, 10}},
        // A point on a vertical segment lies on it, where it is, not at an end.
        {{0, 5}, {0, 0}, {0, 10}, 0, 0, {0, 5}},
        {{0.005, 7}, {0, 0}, {0.002, 10}, 0, 0, {0, 7}},
        {{0, 0.004}, {0, -10}, {0, 0.01}, 0, 2, {0, 0.01}},
    };
    for (const auto &c : casos)
    {
        uint16_t part = 99;
        double proper[2] = {-99, -99};
        double d2 = CalculaDistancia2PuntSegment(c.p, c.a, c.b, &part, proper);
        EXPECT_NEAR(c.d2, d2, 1e-9) << c.p[0] << " " << c.p[1];
        EXPECT_EQ(c.part, part) << c.p[0] << " " << c.p[1];
        EXPECT_NEAR(c.proper[0], proper[0], 1e-12) << c.p[0] << " " << c.p[1];
        EXPECT_NEAR(c.proper[1], proper[1], 1e-12) << c.p[0] << " " << c.p[1];
        EXPECT_EQ(d2, CalculaDistancia2PuntSegment(c.p, c.a, c.b, nullptr, nullptr));
    }
}

// Random segment pairs, some on a small integer grid (so that T-junctions, shared ends and
// collinear overlaps happen exactly), against shapely's `crosses` and intersection point.
TEST_F(Tolerancies, CreuamentsComShapely)
{
    std::mt19937 rng(45114);
    std::uniform_real_distribution<double> u(0, 10);
    std::uniform_int_distribution<int> g(0, 4);
    std::vector<double> c;
    const int n = 400;
    for (int k = 0; k < n; k++)
        for (int j = 0; j < 8; j++)
            c.push_back(k % 2 ? u(rng) : (double)g(rng));
    const std::string sortida = Python(
        "from shapely.geometry import LineString, Point\n"
        "c = " + Llista(c) + "\n"
        "for k in range(len(c) // 8):\n"
        "    a, b, p, q = c[8*k:8*k+2], c[8*k+2:8*k+4], c[8*k+4:8*k+6], c[8*k+6:8*k+8]\n"
        "    s1, s2 = LineString([a, b]), LineString([p, q])\n"
        "    if s1.length == 0 or s2.length == 0:\n"
        "        print(-1, 0, 0, 0); continue\n"
        "    x = s1.intersection(s2)\n"
        "    marge = min(Point(e).distance(x) for e in (a, b, p, q)) if not x.is_empty else 99\n"
        "    if x.geom_type == 'Point':\n"
        "        print(int(s1.crosses(s2)), x.x, x.y, marge)\n"
        "    else:\n"
        "        print(int(s1.crosses(s2)), 0, 0, min(marge, s1.distance(s2) if x.is_empty else 0))\n");
    std::vector<double> r = Nombres(sortida);
    ASSERT_EQ(4u * n, r.size()) << sortida;
    FixaTolerancies(1e-7, 1e-7);
    int creuats = 0, comparats = 0;
    for (int k = 0; k < n; k++)
    {
        const double *s = &c[8 * k];
        const double esperat = r[4 * k], x = r[4 * k + 1], y = r[4 * k + 2], marge = r[4 * k + 3];
        if (esperat < 0 || (k % 2 && marge < 1e-4)) continue; // degenerate, or a crossing near an end
        double i[2];
        int resultat = IntersecaSegments(s, s + 2, s + 4, s + 6, i);
        comparats++;
        ASSERT_EQ((int)esperat, resultat) << "pair " << k;
        if (resultat)
        {
            creuats++;
            EXPECT_NEAR(x, i[0], 1e-9);
            EXPECT_NEAR(y, i[1], 1e-9);
        }
    }
    EXPECT_GT(comparats, n * 3 / 4);
    EXPECT_GT(creuats, n / 10);
}

// Squared distances from random points to random segments (vertical and horizontal ones among
// them) against shapely's `distance`, within the tolerance.
TEST_F(Tolerancies, DistanciaComShapely)
{
    std::mt19937 rng(45115);
    std::uniform_real_distribution<double> u(-10, 10);
    std::vector<double> c;
    const int n = 400;
    for (int k = 0; k < n; k++)
    {
        double a[2] = {u(rng), u(rng)}, b[2] = {u(rng), u(rng)}, p[2] = {u(rng), u(rng)};
        if (k % 4 == 1) b[0] = a[0];                       // vertical
        if (k % 4 == 2) b[1] = a[1];                       // horizontal
        if (k % 8 == 3) p[0] = a[0] + (b[0] - a[0]) * 0.3, p[1] = a[1] + (b[1] - a[1]) * 0.3; // on it
        c.insert(c.end(), {p[0], p[1], a[0], a[1], b[0], b[1]});
    }
    const std::string sortida = Python("from shapely.geometry import LineString, Point\n"
                                       "c = " + Llista(c) + "\n"
                                       "for k in range(len(c) // 6):\n"
                                       "    v = c[6*k:6*k+6]\n"
                                       "    print(LineString([v[2:4], v[4:6]]).distance(Point(v[0:2])))\n");
    std::vector<double> r = Nombres(sortida);
    ASSERT_EQ((size_t)n, r.size()) << sortida;
    const double t = 1e-6;
    FixaTolerancies(t, t);
    for (int k = 0; k < n; k++)
    {
        const double *v = &c[6 * k];
        uint16_t part;
        double proper[2];
        double d2 = CalculaDistancia2PuntSegment(v, v + 2, v + 4, &part, proper);
        EXPECT_NEAR(r[k], sqrt(d2), t) << "case " << k;
        // The nearest point lies on the segment and its distance is the one given.
        double dx = proper[0] - v[0], dy = proper[1] - v[1];
        if (d2 > 0)
        {
            EXPECT_NEAR(sqrt(d2), sqrt(dx * dx + dy * dy), t) << "case " << k;
        }
        if (part == 1)
        {
            EXPECT_TRUE(proper[0] == v[2] && proper[1] == v[3]);
        }
        if (part == 2)
        {
            EXPECT_TRUE(proper[0] == v[4] && proper[1] == v[5]);
        }
    }
}
} // namespace

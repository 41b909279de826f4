// Point in polygon (with and without multilevel envelopes), ring orientation and the measures of
// vertex lists, against hand-worked cases and shapely.
#include "geometry_fixture.h"

#include "vector/multilevel_envelopes.h"
#include "vector/plane_geometry.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
using namespace kxgeom;

class PuntDinsPoligon : public ProvaGeometria
{
};

struct POLIGON
{
    Vertexs v;
    std::vector<uint32_t> anells;
};

// Classifies with and without multilevel envelopes; both must agree.
int Classifica(const POLIGON &p, double x, double y, double t)
{
    const double punt[2] = {x, y};
    int sense = EsPuntDinsPoligon(p.v.data(), p.anells.data(), (uint32_t)p.anells.size(), punt, nullptr, t);
    ENVOLUPANTS_MULTINIVELL env{};
    EXPECT_NE(nullptr, CreaEnvolupantsMultinivell(&env, p.v.data(), p.anells.data(), (uint32_t)p.anells.size()));
    int amb = EsPuntDinsPoligon(p.v.data(), p.anells.data(), (uint32_t)p.anells.size(), punt, &env, t);
    AlliberaEnvolupantsMultinivell(&env);
    EXPECT_EQ(sense, amb) << "with multilevel envelopes, point " << x << " " << y;
    return sense;
}

const POLIGON QUADRAT = {{0, 0, 10, 0, 10, 10, 0, 10, 0, 0}, {5}};
const POLIGON ROMBE = {{5, 0, 10, 5, 5, 10, 0, 5, 5, 0}, {5}};
const POLIGON QUADRAT_AMB_FORAT = {{0, 0, 10, 0, 10, 10, 0, 10, 0, 0, 2, 2, 8, 2, 8, 8, 2, 8, 2, 2}, {5, 5}};
const POLIGON OSCA = {{0, 0, 10, 0, 10, 10, 6, 10, 6, 5, 4, 5, 4, 10, 0, 10, 0, 0}, {9}};

TEST_F(PuntDinsPoligon, ExemplesAmbToleranciaCentesima)
{
    struct
    {
        const POLIGON *p;
        double x, y;
        int resultat;
    } casos[] = {
        {&QUADRAT, 5, 5, 1},           {&QUADRAT, 15, 5, 0},         {&QUADRAT, 10, 5, 2},
        {&QUADRAT, 5, 0, 2},           {&QUADRAT, 0, 0, 2},          {&QUADRAT, 5, 0.005, 2},
        {&QUADRAT, 5, 10.02, 0},       {&QUADRAT, -0.005, 5, 2},     {&QUADRAT, -5, 0, 0},
        {&QUADRAT, 20, 10, 0},         {&QUADRAT, 9.995, 9.995, 2},
        // The half-line through two vertices of the diamond.
        {&ROMBE, 5, 5, 1},             {&ROMBE, 2, 5, 1},            {&ROMBE, -1, 5, 0},
        {&ROMBE, 11, 5, 0},            {&ROMBE, 7.5, 2.5, 2},        {&ROMBE, 5, 0, 2},
        {&ROMBE, 5, -1, 0},            {&ROMBE, 5, 10.5, 0},
        {&QUADRAT_AMB_FORAT, 5, 5, 0}, {&QUADRAT_AMB_FORAT, 1, 1, 1}, {&QUADRAT_AMB_FORAT, 9, 5, 1},
        {&QUADRAT_AMB_FORAT, 2, 5, 2}, {&QUADRAT_AMB_FORAT, 1, 2, 1}, {&QUADRAT_AMB_FORAT, 5, 8, 2},
        // A horizontal notch at the point's height.
        {&OSCA, 2, 5, 1},              {&OSCA, 8, 5, 1},             {&OSCA, 5, 5, 2},
        {&OSCA, 5, 4.999, 2},          {&OSCA, 5, 7, 0},             {&OSCA, 5, 4, 1},
        {&OSCA, -1, 5, 0},             {&OSCA, 11, 10, 0},
    };
    for (const auto &c : casos)
        EXPECT_EQ(c.resultat, Classifica(*c.p, c.x, c.y, 0.01)) << c.x << " " << c.y;
}

TEST_F(PuntDinsPoligon, UnPuntSobreUnCostatQueSurtDUnVertexALAltura)
{
    // The segment from (0, 0) rises slowly: at x = 0.5 it is at y = 0.005, level with its first
    // vertex within the tolerance, yet half a unit away from it along x.
    const POLIGON p = {{0, 0, 100, 1, 100, 10, 0, 10, 0, 0}, {5}};
    EXPECT_EQ(2, Classifica(p, 0.5, 0.005, 0.01));
    EXPECT_EQ(2, Classifica(p, 99.5, 0.995, 0.01)); // near the other end
    EXPECT_EQ(1, Classifica(p, 0.5, 0.02, 0.01));
    EXPECT_EQ(0, Classifica(p, 0.5, -0.01, 0.01));
    // A run of vertices at the point's height that turns back on itself: the point lies on its
    // segment from (6, 10) to (10, 10.004), outside the x range of the run's two ends.
    const POLIGON z = {{0, 0, 12, 0, 12, 9, 6, 10, 10, 10.004, 4, 10.008, 0, 10, 0, 0}, {8}};
    EXPECT_EQ(2, Classifica(z, 8, 10.002, 0.01));
    EXPECT_EQ(0, Classifica(z, 13, 10.002, 0.01));
    EXPECT_EQ(1, Classifica(z, 8, 9.5, 0.01));
}

TEST_F(PuntDinsPoligon, EntradesBuidesISenseAnells)
{
    const double p[2] = {5, 5};
    EXPECT_EQ(0, EsPuntDinsPoligon(nullptr, QUADRAT.anells.data(), 1, p, nullptr, 0.01));
    EXPECT_EQ(0, EsPuntDinsPoligon(QUADRAT.v.data(), nullptr, 1, p, nullptr, 0.01));
    EXPECT_EQ(0, EsPuntDinsPoligon(QUADRAT.v.data(), QUADRAT.anells.data(), 0, p, nullptr, 0.01));
    const uint32_t buits[2] = {0, 5};
    EXPECT_EQ(1, EsPuntDinsPoligon(QUADRAT.v.data(), buits, 2, p, nullptr, 0.01)) << "an empty ring is passed over";
    // Envelopes built for fewer rings than those asked about are not used (nor read beyond).
    ENVOLUPANTS_MULTINIVELL env{};
    ASSERT_NE(nullptr, CreaEnvolupantsMultinivell(&env, QUADRAT.v.data(), QUADRAT.anells.data(), 1));
    POLIGON tres = QUADRAT_AMB_FORAT;
    for (int k = 0; k < 30; k++)
        tres.v.insert(tres.v.end(), {20 + k / 3.0, 0});
    tres.v.insert(tres.v.end(), {30, 10, 20, 10, 20, 0});
    tres.anells.push_back(33);
    const double q[2] = {25, 5};
    EXPECT_EQ(1, EsPuntDinsPoligon(tres.v.data(), tres.anells.data(), 3, q, nullptr, 0.01));
    EXPECT_EQ(1, EsPuntDinsPoligon(tres.v.data(), tres.anells.data(), 3, q, &env, 0.01));
    AlliberaEnvolupantsMultinivell(&env);
}

// Random star-shaped polygons with two holes, half of them on a coarse grid so that many
// vertices share a height, and points spread, near the boundary and level with vertices: the
// classification is shapely's `contains` farther than 2t from the boundary and 2 within t/2 of it,
// with and without multilevel envelopes.
TEST_F(PuntDinsPoligon, PropietatsComShapely)
{
    std::mt19937 rng(45115);
    std::uniform_real_distribution<double> u(0, 1);
    const double t = 0.01;
    std::vector<POLIGON> poligons;
    // On the grid only y is rounded (to quarters), which keeps most of them simple.
    auto estrella = [&](double cx, double cy, double rmin, double rmax, uint32_t n, bool reixa, POLIGON &p)
    {
        std::vector<double> angles(n);
        for (double &a : angles)
            a = u(rng) * 2 * M_PI;
        std::sort(angles.begin(), angles.end());
        bool invers = u(rng) < 0.5;
        if (invers) std::reverse(angles.begin(), angles.end());
        size_t inici = p.v.size();
        for (double a : angles)
        {
            double r = rmin + (rmax - rmin) * u(rng), x = cx + r * cos(a), y = cy + r * sin(a);
            if (reixa) y = std::round(y * 4) / 4;
            p.v.insert(p.v.end(), {x, y});
        }
        p.v.insert(p.v.end(), {p.v[inici], p.v[inici + 1]});
        p.anells.push_back(n + 1);
    };
    for (int k = 0; k < 14; k++)
    {
        POLIGON p;
        bool reixa = k % 2 == 1;
        estrella(0, 0, 6, 10, k == 12 ? 9000 : 20 + (uint32_t)(u(rng) * (reixa ? 60 : 400)), reixa, p);
        estrella(-3, 0, 0.8, 1.8, 6 + (uint32_t)(u(rng) * (reixa ? 8 : 60)), reixa, p);
        estrella(3, 0, 0.8, 1.8, 6 + (uint32_t)(u(rng) * (reixa ? 8 : 60)), reixa, p);
        poligons.push_back(p);
    }
    std::vector<double> punts; // polygon, x, y
    for (size_t k = 0; k < poligons.size(); k++)
    {
        const Vertexs &v = poligons[k].v;
        const uint32_t nv = NVertexs(v);
        for (int j = 0; j < 60; j++)
        {
            double x, y;
            if (j < 20)
                x = -11 + 22 * u(rng), y = -11 + 22 * u(rng);
            else if (j < 40)
            {
                // Near a segment: somewhere along it, then moved across it, every other one by
                // less than t/2, the others by up to 3t.
                uint32_t s = (uint32_t)(u(rng) * (nv - 1));
                double f = u(rng), dx = v[2 * s + 2] - v[2 * s], dy = v[2 * s + 3] - v[2 * s + 1];
                double l = std::hypot(dx, dy), d = (j % 2 ? 0.45 * t : 3 * t) * (2 * u(rng) - 1);
                if (l == 0) l = 1;
                x = v[2 * s] + f * dx - d * dy / l;
                y = v[2 * s + 1] + f * dy + d * dx / l;
            }
            else
            {
                // Level with a vertex, within the tolerance band or exactly.
                uint32_t s = (uint32_t)(u(rng) * nv);
                y = v[2 * s + 1] + (j % 3 == 0 ? 0 : (u(rng) - 0.5) * 2 * t);
                x = -11 + 22 * u(rng);
            }
            punts.insert(punts.end(), {(double)k, x, y});
        }
    }
    std::string programa = "from shapely.geometry import Polygon, Point\npols = []\n";
    for (const POLIGON &p : poligons)
    {
        programa += "v = " + Llista(p.v) + "\nn = " + LlistaEnters(p.anells) + "\n";
        programa += "anells = []\ni = 0\nfor c in n:\n    anells.append([(v[2*k], v[2*k+1]) for k in range(i, i + c)])\n"
                    "    i += c\npols.append(Polygon(anells[0], anells[1:]))\n";
    }
    programa += "from shapely.prepared import prep\n"
                "for p in pols:\n    print(int(p.is_valid))\n"
                "preparats = [prep(p) for p in pols]\n"
                "vores = [p.boundary for p in pols]\n"
                "punts = " + Llista(punts) + "\n"
                "for k in range(len(punts) // 3):\n"
                "    i = int(punts[3*k])\n"
                "    q = Point(punts[3*k+1], punts[3*k+2])\n"
                "    print(int(preparats[i].contains(q)), vores[i].distance(q))\n";
    std::vector<double> r = Nombres(Python(programa));
    ASSERT_EQ(poligons.size() + 2 * punts.size() / 3, r.size());
    int valids = 0, vora = 0, lluny = 0;
    for (size_t k = 0; k < poligons.size(); k++)
        valids += r[k] != 0;
    EXPECT_GE(valids, 10);
    for (size_t j = 0; j < punts.size() / 3; j++)
    {
        const size_t k = (size_t)punts[3 * j];
        if (r[k] == 0) continue;
        const double dins = r[poligons.size() + 2 * j], distancia = r[poligons.size() + 2 * j + 1];
        const int c = Classifica(poligons[k], punts[3 * j + 1], punts[3 * j + 2], t);
        if (distancia > 2 * t)
        {
            lluny++;
            EXPECT_EQ((int)dins, c) << "polygon " << k << " point " << punts[3 * j + 1] << " " << punts[3 * j + 2];
        }
        else if (distancia < t / 2)
        {
            vora++;
            EXPECT_EQ(2, c) << "polygon " << k << " point " << punts[3 * j + 1] << " " << punts[3 * j + 2];
        }
    }
    EXPECT_GT(lluny, 300);
    EXPECT_GT(vora, 120);
}

TEST_F(PuntDinsPoligon, SentitDeGirDelsAnells)
{
    const Vertexs quadrat = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
    const Vertexs invers = {0, 0, 0, 1, 1, 1, 1, 0, 0, 0};
    const Vertexs recte = {0, 0, 1, 1, 2, 2, 0, 0};
    EXPECT_EQ(1, EsAnellAntihorari(quadrat.data(), 5, nullptr));
    EXPECT_EQ(0, EsAnellAntihorari(invers.data(), 5, nullptr));
    EXPECT_EQ(0, EsAnellAntihorari(recte.data(), 4, "m"));
    // The top vertex first or last in the ring, and a ring not closed.
    const Vertexs dalt_primer = {1, 1, 0, 1, 0, 0, 1, 0, 1, 1};
    const Vertexs dalt_ultim = {1, 0, 1, 1};
    EXPECT_EQ(1, EsAnellAntihorari(dalt_primer.data(), 5, nullptr));
    EXPECT_EQ(1, EsAnellAntihorari(dalt_primer.data(), 4, nullptr));
    EXPECT_EQ(0, EsAnellAntihorari(dalt_ultim.data(), 2, nullptr));
    EXPECT_EQ(0, EsAnellAntihorari(quadrat.data(), 1, nullptr));
    EXPECT_EQ(0, EsAnellAntihorari(nullptr, 5, nullptr));
    // A ring a ten-thousandth of a unit across turns only under the tolerance of degrees.
    Vertexs petit = quadrat;
    for (double &c : petit)
        c = 41 + c * 1e-4;
    EXPECT_EQ(1, EsAnellAntihorari(petit.data(), 5, "\xB0"));
    EXPECT_EQ(0, EsAnellAntihorari(petit.data(), 5, "m"));
    EXPECT_EQ(0, EsAnellAntihorari(petit.data(), 5, nullptr));
}

// Random simple rings of either sense against shapely's LinearRing.is_ccw.
TEST_F(PuntDinsPoligon, SentitDeGirComShapely)
{
    std::mt19937 rng(45116);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<Vertexs> anells;
    for (int k = 0; k < 200; k++)
    {
        uint32_t n = 3 + (uint32_t)(u(rng) * 20);
        std::vector<double> angles(n);
        for (double &a : angles)
            a = u(rng) * 2 * M_PI;
        std::sort(angles.begin(), angles.end());
        if (k % 2) std::reverse(angles.begin(), angles.end());
        // Start anywhere, so that the top vertex may be the first, the last or an inner one.
        std::rotate(angles.begin(), angles.begin() + (size_t)(u(rng) * n), angles.end());
        Vertexs v;
        for (double a : angles)
        {
            double r = 1 + 9 * u(rng), x = r * cos(a), y = r * sin(a);
            if (k % 4 >= 2) x = std::round(x), y = std::round(y);
            v.insert(v.end(), {x, y});
        }
        v.insert(v.end(), {v[0], v[1]});
        anells.push_back(v);
    }
    std::string programa = "from shapely.geometry import LinearRing\n";
    for (const Vertexs &v : anells)
        programa += "v = " + Llista(v) + "\nr = LinearRing([(v[2*k], v[2*k+1]) for k in range(len(v)//2)])\n"
                    "print(int(r.is_valid and r.is_simple and LinearRing(r).convex_hull.area > 0), int(r.is_ccw))\n";
    std::vector<double> r = Nombres(Python(programa));
    ASSERT_EQ(2 * anells.size(), r.size());
    int comparats = 0;
    for (size_t k = 0; k < anells.size(); k++)
    {
        if (r[2 * k] == 0) continue;
        comparats++;
        EXPECT_EQ((int)r[2 * k + 1], EsAnellAntihorari(anells[k].data(), NVertexs(anells[k]), nullptr)) << "ring " << k;
    }
    EXPECT_GT(comparats, 120);
}

TEST_F(PuntDinsPoligon, MitjanaCentreIPuntMig)
{
    const Vertexs v = {0, 0, 10, 0, 10, 10, 4, 2};
    double p[2] = {-1, -1};
    EXPECT_EQ(0, CalculaMitjanaVertexs(v.data(), 4, p));
    EXPECT_DOUBLE_EQ(6, p[0]);
    EXPECT_DOUBLE_EQ(3, p[1]);
    EXPECT_EQ(0, CalculaCentreEnvolupantVertexs(v.data(), 4, p));
    EXPECT_DOUBLE_EQ(5, p[0]);
    EXPECT_DOUBLE_EQ(5, p[1]);
    EXPECT_EQ(1, CalculaMitjanaVertexs(v.data(), 0, p));
    EXPECT_EQ(0, p[0] + p[1]);
    p[0] = p[1] = 7;
    EXPECT_EQ(1, CalculaCentreEnvolupantVertexs(nullptr, 3, p));
    EXPECT_EQ(0, p[0] + p[1]);

    struct
    {
        Vertexs linia;
        double x, y;
    } casos[] = {
        {{0, 0, 10, 0, 10, 10}, 10, 0},
        {{0, 0, 4, 3}, 2, 1.5},
        {{4, 3, 0, 0}, 2, 1.5},          // downwards
        {{0, 0, 0, 0, 10, 0}, 5, 0},     // a repeated vertex
        {{0, 0, 0, 10, 0, 0}, 0, 10},
        {{3, 3}, 3, 3},                  // one vertex
        {{2, 7, 2, 7, 2, 7}, 2, 7},      // no length: it never steps past the last vertex
        {{2, 7, 2, 7}, 2, 7},
        {{0.1, 0.7, 0.4, 0.7}, 0.25, 0.7}, // horizontal: no rounding below zero under the root
    };
    for (const auto &c : casos)
    {
        p[0] = p[1] = -99;
        EXPECT_EQ(0, CalculaPuntMigLinia(c.linia.data(), NVertexs(c.linia), p));
        EXPECT_NEAR(c.x, p[0], 1e-12) << c.linia.size();
        EXPECT_NEAR(c.y, p[1], 1e-12) << c.linia.size();
    }
    EXPECT_EQ(1, CalculaPuntMigLinia(v.data(), 0, p));
    EXPECT_EQ(0, p[0] + p[1]);

    // Horizontal lines of every length: the halfway point stays on them.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1000, 1000);
    for (int k = 0; k < 300; k++)
    {
        const Vertexs h = {u(rng), 5.5, u(rng), 5.5, u(rng), 5.5};
        ASSERT_EQ(0, CalculaPuntMigLinia(h.data(), 3, p));
        EXPECT_EQ(5.5, p[1]);
    }

    // Out of memory for the running lengths.
    KxFixaLimitMemoriaGlobal(KxBytesBlocsGlobals() + 8);
    EXPECT_EQ(1, CalculaPuntMigLinia(v.data(), 4, p));
    KxFixaLimitMemoriaGlobal(0);
    EXPECT_EQ(std::vector<std::string>{"Out of memory"}, KxTextsCaixesProva());
}

TEST_F(PuntDinsPoligon, RadiIAngleIComparaDoubles)
{
    struct
    {
        double a[2], b[2], c[2];
        int resultat;
        double distancia, direccio, peu[2];
    } casos[] = {
        {{0, 5}, {10, 5}, {3, 0}, 0, 5, M_PI / 2, {3, 5}},
        {{0, 5}, {10, 5}, {3, 10}, 0, 5, M_PI / 2, {3, 5}}, // straight below: still pi/2
        {{0, 0}, {0, 10}, {4, 3}, 0, 4, M_PI, {0, 3}},
        {{0, 0}, {10, 10}, {10, 0}, 0, sqrt(50), 3 * M_PI / 4, {5, 5}},
        {{3, 4}, {3, 4 + 1e-15}, {0, 0}, 1, 5, atan2(4, 3), {-7, -7}}, // one point: no foot
        {{3, 4}, {3, 4}, {3, 0}, 1, 4, M_PI / 2, {-7, -7}},
    };
    for (const auto &c : casos)
    {
        double d = -1, dir = -1, peu[2] = {-7, -7};
        EXPECT_EQ(c.resultat, CalculaRadiIAngle(c.a, c.b, c.c, &d, &dir, peu));
        EXPECT_NEAR(c.distancia, d, 1e-12);
        EXPECT_NEAR(c.direccio, dir, 1e-12);
        EXPECT_NEAR(c.peu[0], peu[0], 1e-12);
        EXPECT_NEAR(c.peu[1], peu[1], 1e-12);
        EXPECT_EQ(c.resultat, CalculaRadiIAngle(c.a, c.b, c.c, &d, nullptr, nullptr));
    }

    std::vector<double> v = {3, -1, 2.5, 7, -1, 0};
    std::qsort(v.data(), v.size(), sizeof(double), ComparaDoubles);
    EXPECT_EQ((std::vector<double>{-1, -1, 0, 2.5, 3, 7}), v);
    double a = 1, b = 1;
    EXPECT_EQ(0, ComparaDoubles(&a, &b));
}
} // namespace

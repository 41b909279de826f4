// Circular arcs and ellipses as vertex lists, the angle operations, a point against an ellipse,
// parallel offsets and 2 x 2 rotations; chord errors checked with Python's math.
#include "geometry_fixture.h"

#include "vector/plane_geometry.h"
#include "vector/tolerance_geometry.h"

#include <cmath>
#include <cstdlib>
#include <random>

namespace
{
using namespace kxgeom;

class ArcsIEllipses : public ProvaGeometria
{
};

// A list made by a discretiser, freed with it.
struct LLISTA
{
    double *v = nullptr;
    uint32_t n = 0;
    ~LLISTA() { free(v); }
    double x(uint32_t k) const { return v[2 * k]; }
    double y(uint32_t k) const { return v[2 * k + 1]; }
    Vertexs Tots() const { return Vertexs(v, v + 2 * n); }
};

void EsperaVertexs(const LLISTA &l, const std::vector<std::pair<double, double>> &esperats, double prec)
{
    ASSERT_EQ(esperats.size(), l.n);
    for (uint32_t k = 0; k < l.n; k++)
    {
        EXPECT_NEAR(esperats[k].first, l.x(k), prec) << "vertex " << k;
        EXPECT_NEAR(esperats[k].second, l.y(k), prec) << "vertex " << k;
    }
}

const double C0[2] = {0, 0};

TEST_F(ArcsIEllipses, PasFletxaIAngles)
{
    double t = 1, r = 10;
    EXPECT_DOUBLE_EQ(2 * acos(0.9), CalculaPasAngularArc(&t, &r));
    double s = CalculaPasAngularArc(&t, &r);
    EXPECT_NEAR(1, CalculaFletxaArc(&s, &r), 1e-12);
    t = 0;
    EXPECT_DOUBLE_EQ(PAS_ANGULAR_PER_DEFECTE, CalculaPasAngularArc(&t, &r));
    t = 10;
    EXPECT_DOUBLE_EQ(VOLTA_SENCERA, CalculaPasAngularArc(&t, &r)); // the tolerance reaches the centre
    t = 1, r = 0;
    EXPECT_DOUBLE_EQ(PAS_ANGULAR_PER_DEFECTE, CalculaPasAngularArc(&t, &r));
    EXPECT_EQ(0, CalculaFletxaArc(&s, &r));
    s = 0, r = 10;
    EXPECT_DOUBLE_EQ((1 - cos(PAS_ANGULAR_PER_DEFECTE / 2)) * 10, CalculaFletxaArc(&s, &r));

    const double p[2] = {0, 1}, q[2] = {1, 0}, m[2] = {-1, 0}, avall[2] = {0, -1};
    EXPECT_DOUBLE_EQ(M_PI / 2, CalculaAngleEntrePunts(p, C0, q));
    EXPECT_DOUBLE_EQ(3 * M_PI / 2, CalculaAngleEntrePunts(q, C0, p));
    EXPECT_DOUBLE_EQ(M_PI, CalculaAngleEntrePunts(m, C0, q));
    EXPECT_DOUBLE_EQ(0, CalculaAngleEntrePunts(q, C0, q));
    // From the reference direction (1, 0): (0, 1) lies a quarter turn back, (0, -1) a quarter on.
    EXPECT_DOUBLE_EQ(3 * M_PI / 2 - M_PI / 2, CalculaDiferenciaAngles(p, avall, C0, q));
}

TEST_F(ArcsIEllipses, ArcsCircularsDelsExemples)
{
    double r = 10, t = 1;
    LLISTA cercle;
    ASSERT_EQ(0, DiscretitzaArcCircular(&cercle.v, &cercle.n, C0, &r, nullptr, nullptr, &t, nullptr));
    ASSERT_EQ(8u, cercle.n);
    EXPECT_EQ(10, cercle.x(0));
    EXPECT_EQ(0, cercle.y(0));
    EXPECT_EQ(cercle.x(0), cercle.x(7)); // a copy of the first: a closed ring
    EXPECT_EQ(cercle.y(0), cercle.y(7));
    EXPECT_NEAR(10 * cos(6 * 2 * acos(0.9)), cercle.x(6), 1e-12);

    t = 0.5;
    double a0 = 0, a1 = M_PI / 2;
    const std::vector<std::pair<double, double>> quart = {{10, 0}, {8.05, 5.9327}, {2.9605, 9.5517}, {0, 10}};
    LLISTA q1, q2, q3;
    ASSERT_EQ(0, DiscretitzaArcCircular(&q1.v, &q1.n, C0, &r, &a0, &a1, &t, nullptr));
    EsperaVertexs(q1, quart, 1e-4);
    ASSERT_EQ(0, DiscretitzaArcCircular(&q2.v, &q2.n, C0, &r, &a1, &a0, &t, nullptr)); // exchanged
    EXPECT_EQ(q1.Tots(), q2.Tots());
    double corda = 3;
    ASSERT_EQ(0, DiscretitzaArcCircular(&q3.v, &q3.n, C0, &r, &a0, &a1, &t, &corda));
    EXPECT_EQ(11u, q3.n);
    for (uint32_t k = 1; k < q3.n; k++)
        EXPECT_LE(std::hypot(q3.x(k) - q3.x(k - 1), q3.y(k) - q3.y(k - 1)), 3);

    // Clockwise, from pi/2 down to 0: the same count and ends; the inner vertices at pi/2 - s and
    // pi/2 - 2s.
    LLISTA h;
    ASSERT_EQ(0, DiscretitzaArcCircularSentit(&h.v, &h.n, C0, &r, &a1, &a0, &t, -1));
    EsperaVertexs(h, {{0, 10}, {5.9327, 8.05}, {9.5517, 2.9605}, {10, 0}}, 1e-4);
    LLISTA amunt;
    ASSERT_EQ(0, DiscretitzaArcCircularSentit(&amunt.v, &amunt.n, C0, &r, &a0, &a1, &t, 1));
    EXPECT_EQ(q1.Tots(), amunt.Tots());

    // Through angle 0, counter-clockwise from 3 pi/2 to pi/2: two arcs joined at (10, 0).
    double b0 = 3 * M_PI / 2, b1 = M_PI / 2;
    LLISTA partit;
    ASSERT_EQ(0, DiscretitzaArcCircularSentit(&partit.v, &partit.n, C0, &r, &b0, &b1, &t, 1));
    ASSERT_EQ(8u, partit.n);
    EXPECT_NEAR(0, partit.x(0), 1e-12);
    EXPECT_NEAR(-10, partit.y(0), 1e-12);
    EXPECT_NEAR(10, partit.x(3), 1e-12);
    EXPECT_NEAR(0, partit.y(3), 1e-12);
    EXPECT_NEAR(10, partit.x(4), 1e-12);
    EXPECT_NEAR(0, partit.y(4), 1e-12);
    EXPECT_NEAR(10, partit.y(7), 1e-12);
    // And clockwise from pi/2 to 3 pi/2: from pi/2 down to 0, then from a full turn down.
    LLISTA partit2;
    ASSERT_EQ(0, DiscretitzaArcCircularSentit(&partit2.v, &partit2.n, C0, &r, &b1, &b0, &t, -1));
    ASSERT_EQ(8u, partit2.n);
    EXPECT_NEAR(10, partit2.y(0), 1e-12);
    EXPECT_NEAR(10, partit2.x(3), 1e-12);
    EXPECT_NEAR(10, partit2.x(4), 1e-12);
    EXPECT_NEAR(-10, partit2.y(7), 1e-12);

    // A centre elsewhere moves every vertex; a tiny span still gives two vertices.
    const double c[2] = {100, -50};
    double e0 = 1, e1 = 1;
    LLISTA punt;
    ASSERT_EQ(0, DiscretitzaArcCircular(&punt.v, &punt.n, c, &r, &e0, &e1, &t, nullptr));
    ASSERT_EQ(2u, punt.n);
    EXPECT_NEAR(100 + 10 * cos(1), punt.x(0), 1e-12);
    EXPECT_NEAR(-50 + 10 * sin(1), punt.y(0), 1e-12);
}

TEST_F(ArcsIEllipses, ArcEnSentitHorariSenseVertexRepetit)
{
    // The default step of one degree divides a quarter turn exactly: going down, the angle lands
    // on the end within rounding, which must not give the end twice.
    double r = 10, t = 0, a0 = M_PI / 2, a1 = 0;
    LLISTA avall, amunt;
    ASSERT_EQ(0, DiscretitzaArcCircularSentit(&avall.v, &avall.n, C0, &r, &a0, &a1, &t, -1));
    ASSERT_EQ(0, DiscretitzaArcCircularSentit(&amunt.v, &amunt.n, C0, &r, &a1, &a0, &t, 1));
    EXPECT_EQ(91u, amunt.n);
    EXPECT_EQ(91u, avall.n);
    for (const LLISTA *l : {&avall, &amunt})
        for (uint32_t k = 1; k < l->n; k++)
            EXPECT_GT(std::hypot(l->x(k) - l->x(k - 1), l->y(k) - l->y(k - 1)), 0.1) << "vertex " << k;
}

TEST_F(ArcsIEllipses, EntradesQueNoEsPodenFer)
{
    double r = 1e7, t = 1e-10, a0 = 0, a1 = 1;
    LLISTA l;
    // A tolerance below the precision of the radius: a step of 0 that would never end.
    EXPECT_EQ(1, DiscretitzaArcCircular(&l.v, &l.n, C0, &r, &a0, &a1, &t, nullptr));
    EXPECT_EQ(nullptr, l.v);
    EXPECT_EQ(0u, l.n);
    EXPECT_EQ(1, DiscretitzaArcCircularSentit(&l.v, &l.n, C0, &r, &a1, &a0, &t, -1));
    EXPECT_EQ(1, DiscretitzaArcEllipse(&l.v, &l.n, C0, &r, &r, nullptr, &a0, &a1, &t));
    // A maximum chord of 0 halves the step down to nothing.
    r = 10, t = 1;
    double corda = 0;
    EXPECT_EQ(1, DiscretitzaArcCircular(&l.v, &l.n, C0, &r, &a0, &a1, &t, &corda));
    // Missing arguments.
    EXPECT_EQ(1, DiscretitzaArcCircular(nullptr, &l.n, C0, &r, &a0, &a1, &t, nullptr));
    EXPECT_EQ(1, DiscretitzaArcCircular(&l.v, &l.n, nullptr, &r, &a0, &a1, &t, nullptr));
    EXPECT_EQ(1, DiscretitzaArcEllipse(&l.v, &l.n, C0, &r, nullptr, nullptr, &a0, &a1, &t));
    EXPECT_EQ(0, ClassificaPuntEllipse(C0, C0, &r, nullptr, nullptr, &t));
    // Angles beyond a turn split without end.
    double b0 = 20, b1 = 1;
    EXPECT_EQ(0, DiscretitzaArcCircularSentit(&l.v, &l.n, C0, &r, &b0, &b1, &t, 1));
    EXPECT_GT(l.n, 2u);
}

TEST_F(ArcsIEllipses, EllipsesDelsExemples)
{
    double a = 10, b = 5, t = 1;
    LLISTA e;
    ASSERT_EQ(0, DiscretitzaArcEllipse(&e.v, &e.n, C0, &a, &b, nullptr, nullptr, nullptr, &t));
    ASSERT_EQ(8u, e.n);
    EXPECT_EQ(10, e.x(0));
    EXPECT_EQ(0, e.y(0));
    EXPECT_NEAR(3.675, e.x(1), 5e-4);
    EXPECT_NEAR(4.65, e.y(1), 5e-4);
    EXPECT_EQ(e.x(0), e.x(7));
    EXPECT_EQ(e.y(0), e.y(7));

    // Semi-axes the other way: the same figure turned a quarter, from (0, 10).
    LLISTA g;
    ASSERT_EQ(0, DiscretitzaArcEllipse(&g.v, &g.n, C0, &b, &a, nullptr, nullptr, nullptr, &t));
    ASSERT_EQ(8u, g.n);
    for (uint32_t k = 0; k < 8; k++)
    {
        EXPECT_NEAR(-e.y(k), g.x(k), 1e-12);
        EXPECT_NEAR(e.x(k), g.y(k), 1e-12);
    }

    // A second semi-axis of 0: the ends of the major axis; a negative rotation mirrors a positive one.
    const double c[2] = {100, 50};
    double zero = 0, f = 0.5, menys = -0.5;
    struct
    {
        const double *rotacio;
        std::vector<std::pair<double, double>> esperats;
    } segments[] = {
        {nullptr, {{110, 50}, {90, 50}}},
        {&f, {{108.776, 54.794}, {91.224, 45.206}}},
        {&menys, {{108.776, 45.206}, {91.224, 54.794}}},
    };
    for (const auto &s : segments)
    {
        LLISTA l;
        ASSERT_EQ(0, DiscretitzaArcEllipse(&l.v, &l.n, c, &a, &zero, s.rotacio, nullptr, nullptr, &t));
        EsperaVertexs(l, s.esperats, 5e-4);
    }
    LLISTA centre;
    ASSERT_EQ(0, DiscretitzaArcEllipse(&centre.v, &centre.n, c, &zero, &zero, &f, nullptr, nullptr, &t));
    EsperaVertexs(centre, {{100, 50}}, 0);

    // An arc of an ellipse ends at its end angle.
    double a0 = 0, a1 = M_PI / 2;
    LLISTA arc;
    ASSERT_EQ(0, DiscretitzaArcEllipse(&arc.v, &arc.n, C0, &a, &b, nullptr, &a1, &a0, &t));
    EXPECT_EQ(10, arc.x(0));
    EXPECT_NEAR(0, arc.x(arc.n - 1), 1e-12);
    EXPECT_NEAR(5, arc.y(arc.n - 1), 1e-12);
}

TEST_F(ArcsIEllipses, PuntContraEllipse)
{
    double a = 10, b = 5, t = 0.1;
    struct
    {
        double p[2];
        double rotacio;
        int resultat;
    } casos[] = {
        {{9.99, 0}, 0, 2}, {{0, 0}, 0, 1}, {{0, 6}, 0, 0}, {{0, 5.05}, 0, 2}, {{-10.2, 0}, 0, 0},
        {{0, 9.99}, M_PI / 2, 2}, {{6, 0}, M_PI / 2, 0},
        // The end of the major axis turned by 1.2 either way lies above or below the unturned box.
        {{10 * cos(1.2), 10 * sin(1.2)}, 1.2, 2},
        {{10 * cos(1.2), -10 * sin(1.2)}, -1.2, 2},
        {{9 * cos(1.2), -9 * sin(1.2)}, -1.2, 1},
        {{10 * cos(1.2), 10 * sin(1.2)}, -1.2, 0},
    };
    for (const auto &c : casos)
        EXPECT_EQ(c.resultat, ClassificaPuntEllipse(c.p, C0, &a, &b, &c.rotacio, &t)) << c.p[0] << " " << c.p[1];
    EXPECT_EQ(1, ClassificaPuntEllipse(C0, C0, &a, &b, nullptr, &t));

    // Degenerate ellipses: a segment (the segment test under tolerances set to t) and a point.
    const double c[2] = {100, 50};
    double zero = 0;
    const double sobre[2] = {105, 50.05}, fora[2] = {100, 60}, extrem[2] = {100, 60.05};
    EXPECT_EQ(2, ClassificaPuntEllipse(sobre, c, &a, &zero, nullptr, &t));
    EXPECT_EQ(t, g_ToleranciaCoincidencia);
    EXPECT_EQ(t, g_ToleranciaAlineacio);
    EXPECT_EQ(0, ClassificaPuntEllipse(fora, c, &a, &zero, nullptr, &t));
    EXPECT_EQ(2, ClassificaPuntEllipse(extrem, c, &zero, &a, nullptr, &t));
    EXPECT_EQ(2, ClassificaPuntEllipse(c, c, &zero, &zero, nullptr, &t));
    EXPECT_EQ(0, ClassificaPuntEllipse(sobre, c, &zero, &zero, nullptr, &t));

    // Every vertex of a discretised ellipse, whatever the sign of its rotation, lies on it.
    for (double f : {0.7, -0.7, -2.5, 1e-8, -1e-8})
    {
        LLISTA l;
        double tol = 0.01;
        ASSERT_EQ(0, DiscretitzaArcEllipse(&l.v, &l.n, c, &a, &b, &f, nullptr, nullptr, &tol));
        for (uint32_t k = 0; k < l.n; k++)
            EXPECT_EQ(2, ClassificaPuntEllipse(l.v + 2 * k, c, &a, &b, &f, &tol)) << "rotation " << f << " vertex " << k;
    }
}

TEST_F(ArcsIEllipses, DesplacamentsParallels)
{
    const double s[4] = {0, 0, 10, 0};
    double d[4];
    EXPECT_EQ(0, DesplacaSegmentParallel(d, s, 2, 1));
    EXPECT_EQ((std::vector<double>{0, 2, 10, 2}), std::vector<double>(d, d + 4));
    EXPECT_EQ(0, DesplacaSegmentParallel(d, s, 2, 0));
    EXPECT_EQ((std::vector<double>{0, -2, 10, -2}), std::vector<double>(d, d + 4));
    const double diagonal[4] = {1, 1, 4, 5};
    EXPECT_EQ(0, DesplacaSegmentParallel(d, diagonal, 5, 1));
    EXPECT_NEAR(-3, d[0], 1e-12);
    EXPECT_NEAR(4, d[1], 1e-12);
    EXPECT_NEAR(0, d[2], 1e-12);
    EXPECT_NEAR(8, d[3], 1e-12);
    // In place, and a segment of no length stays where it is.
    double inplace[4] = {0, 0, 10, 0};
    DesplacaSegmentParallel(inplace, inplace, 2, 1);
    EXPECT_EQ((std::vector<double>{0, 2, 10, 2}), std::vector<double>(inplace, inplace + 4));
    const double punt[4] = {3, 3, 3, 3};
    EXPECT_EQ(0, DesplacaSegmentParallel(d, punt, 2, 1));
    EXPECT_EQ((std::vector<double>{3, 3, 3, 3}), std::vector<double>(d, d + 4));

    EXPECT_EQ(0, DesplacaSegmentParallelAngles(d, s, 2, M_PI / 4, M_PI / 4, 1));
    EXPECT_NEAR(2, d[0], 1e-12);
    EXPECT_NEAR(2, d[1], 1e-12);
    EXPECT_NEAR(8, d[2], 1e-12);
    EXPECT_NEAR(2, d[3], 1e-12);
    EXPECT_EQ(0, DesplacaSegmentParallelAngles(d, s, 2, 0, M_PI / 4, 0));
    EXPECT_NEAR(0, d[0], 1e-12);
    EXPECT_NEAR(8, d[2], 1e-12);
    EXPECT_EQ(1, DesplacaSegmentParallelAngles(d, s, 6, M_PI / 4, M_PI / 4, 1)); // 6 + 6 > 10
    EXPECT_EQ(0, DesplacaSegmentParallelAngles(d, s, 5, M_PI / 4, M_PI / 4, 1)); // 5 + 5 = 10
}

TEST_F(ArcsIEllipses, Rotacions)
{
    double m[4];
    CalculaMatriuRotacio(m, M_PI / 2);
    EXPECT_NEAR(0, m[0], 1e-15);
    EXPECT_NEAR(-1, m[1], 1e-15);
    EXPECT_NEAR(1, m[2], 1e-15);
    EXPECT_NEAR(0, m[3], 1e-15);
    double p[2] = {1, 0};
    AplicaMatriu2x2Punt(p, m);
    EXPECT_NEAR(0, p[0], 1e-15);
    EXPECT_NEAR(1, p[1], 1e-15);

    CalculaMatriuRotacio(m, M_PI / 4);
    ENVOLUPANT e = {0, 1, 0, 1};
    EXPECT_EQ(0, AplicaMatriu2x2Envolupant(&e, m));
    EXPECT_NEAR(-M_SQRT1_2, e.MinX, 1e-15);
    EXPECT_NEAR(M_SQRT1_2, e.MaxX, 1e-15);
    EXPECT_NEAR(0, e.MinY, 1e-15);
    EXPECT_NEAR(M_SQRT2, e.MaxY, 1e-15);
    EXPECT_NEAR(M_SQRT2 * 3, CalculaSemialcadaRotada(3, m), 1e-14);
    const double escala[4] = {2, 0, 0, -3};
    ENVOLUPANT f = {1, 2, 1, 2};
    AplicaMatriu2x2Envolupant(&f, escala);
    EXPECT_EQ(2, f.MinX);
    EXPECT_EQ(4, f.MaxX);
    EXPECT_EQ(-6, f.MinY);
    EXPECT_EQ(-3, f.MaxY);
    EXPECT_EQ(6, CalculaSemialcadaRotada(2, escala));
}

// Random arcs (either sense, with and without a maximum chord) and ellipses (turned either way):
// Python measures the largest gap between each chord and the curve it replaces. For an arc it is
// within the tolerance. An ellipse takes the step of the circle of its major semi-axis; near the
// ends of that axis the curve bends (a/b)^2 times more sharply, and the gap grows by as much.
TEST_F(ArcsIEllipses, ErrorsDeCordaAmbPython)
{
    std::mt19937 rng(45117);
    std::uniform_real_distribution<double> u(0, 1);
    std::string programa = "import math\ncasos = [\n";
    std::vector<double> limits;
    for (int k = 0; k < 120; k++)
    {
        const double c[2] = {-100 + 200 * u(rng), -100 + 200 * u(rng)};
        double a0 = -7 + 14 * u(rng), a1 = -7 + 14 * u(rng);
        LLISTA l;
        if (k < 60)
        {
            double r = 1 + 500 * u(rng), t = r * (1e-4 + 0.1 * u(rng)), corda = r * (0.05 + u(rng));
            int sentit = k % 3 == 0 ? 1 : k % 3 == 1 ? -1 : 0;
            if (sentit != 0) a0 = VOLTA_SENCERA * u(rng), a1 = VOLTA_SENCERA * u(rng); // angles of one turn
            if (sentit == 0)
            {
                ASSERT_EQ(0, DiscretitzaArcCircular(&l.v, &l.n, c, &r, &a0, &a1, &t, k % 2 ? &corda : nullptr));
            }
            else
            {
                ASSERT_EQ(0, DiscretitzaArcCircularSentit(&l.v, &l.n, c, &r, &a0, &a1, &t, sentit));
            }
            programa += "('c', " + Llista({c[0], c[1], r, r, 0}) + ", " + Llista(l.Tots()) + "),\n";
            limits.push_back(t);
            for (uint32_t j = 1; sentit == 0 && k % 2 && j < l.n; j++)
            {
                EXPECT_LE(std::hypot(l.x(j) - l.x(j - 1), l.y(j) - l.y(j - 1)), corda * (1 + 1e-12));
            }
        }
        else
        {
            double a = 1 + 200 * u(rng), b = a * (0.1 + 0.9 * u(rng)), f = -4 + 8 * u(rng);
            double t = b * (1e-4 + 0.05 * u(rng));
            if (k % 2) std::swap(a, b);
            ASSERT_EQ(0, DiscretitzaArcEllipse(&l.v, &l.n, c, &a, &b, &f, &a0, &a1, &t));
            if (k % 2) std::swap(a, b), f += M_PI / 2;
            programa += "('e', " + Llista({c[0], c[1], a, b, f}) + ", " + Llista(l.Tots()) + "),\n";
            limits.push_back(t * (a / b) * (a / b));
        }
    }
    programa += R"(]
def local(p, cx, cy, f):
    x, y = p[0] - cx, p[1] - cy
    return (x * math.cos(f) + y * math.sin(f), -x * math.sin(f) + y * math.cos(f))
for tipus, (cx, cy, a, b, f), v in casos:
    pts = [local((v[2*k], v[2*k+1]), cx, cy, f) for k in range(len(v) // 2)]
    fora = max(abs(math.hypot(x / a, y / b) - 1) for x, y in pts)
    pitjor = 0.0
    for p, q in zip(pts, pts[1:]):
        t0, t1 = math.atan2(p[1], p[0]), math.atan2(q[1], q[0])
        d = (t1 - t0 + math.pi) % (2 * math.pi) - math.pi
        dx, dy = q[0] - p[0], q[1] - p[1]
        l = math.hypot(dx, dy)
        if l == 0:
            continue
        for j in range(1, 64):
            t = t0 + d * j / 64
            r = a * b / math.hypot(b * math.cos(t), a * math.sin(t))
            x, y = r * math.cos(t), r * math.sin(t)
            pitjor = max(pitjor, abs((x - p[0]) * dy - (y - p[1]) * dx) / l)
    print(fora, pitjor)
)";
    std::vector<double> r = Nombres(Python(programa));
    ASSERT_EQ(2 * limits.size(), r.size());
    for (size_t k = 0; k < limits.size(); k++)
    {
        EXPECT_LT(r[2 * k], 1e-9) << "case " << k << ": a vertex off the curve";
        EXPECT_LE(r[2 * k + 1], limits[k] * (1 + 1e-6)) << "case " << k;
    }
}
} // namespace

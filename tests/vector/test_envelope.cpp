// Envelopes: building, widening, intersecting and both equality rules.
#include "refsys/envelope.h"

#include "refsys/refsys_types.h"

#include <gtest/gtest.h>

namespace
{
// An empty envelope holds B in both minima and -B in both maxima. Widening it by one vertex then
// leaves that vertex in all four fields, as the first test shows.
const double B = VALOR_ENVOLUPANT_BUIT;

// The arguments follow the field order of ENVOLUPANT, the x pair before the y pair. The comparison
// is exact, so an expected value must be the very double that the code computes.
void EsperaEnvolupant(const ENVOLUPANT &e, double minx, double maxx, double miny, double maxy)
{
    EXPECT_EQ(minx, e.MinX);
    EXPECT_EQ(maxx, e.MaxX);
    EXPECT_EQ(miny, e.MinY);
    EXPECT_EQ(maxy, e.MaxY);
}
} // namespace

TEST(Envolupant, BuitIAmpliacions)
{
    ENVOLUPANT e{1, 2, 3, 4};
    // The call returns its own argument. The starting values 1 to 4 show that old contents are
    // overwritten.
    EXPECT_EQ(&e, InicialitzaEnvolupant(&e));
    EsperaEnvolupant(e, B, -B, B, -B);
    PUNT_2D v{3, 4};
    AmpliaEnvolupantAmbVertex(&v, &e);
    EsperaEnvolupant(e, 3, 3, 4, 4);
    PUNT_2D w{-1, 10};
    AmpliaEnvolupantAmbVertex(&w, &e);
    EsperaEnvolupant(e, -1, 3, 4, 10);

    // By an envelope: an empty source changes nothing, an empty destination becomes the source.
    ENVOLUPANT buit;
    InicialitzaEnvolupantBuit(&buit);
    ENVOLUPANT d = e;
    AmpliaEnvolupantPolAmbArc(&d, &buit);
    EsperaEnvolupant(d, -1, 3, 4, 10);
    ENVOLUPANT c = buit;
    AmpliaEnvolupantCapaAmbArc(&c, &e);
    EsperaEnvolupant(c, -1, 3, 4, 10);
    // f lies within y 4..10 and starts right of -1, so only MaxX moves, from 3 to 5.
    ENVOLUPANT f{0, 5, 5, 6};
    AmpliaEnvolupantPolAmbArc(&d, &f);
    EsperaEnvolupant(d, -1, 5, 4, 10);

    PUNT_2D p{5, -2}, q{1, 7};
    // The greater x comes from p and the greater y from q, so each axis must be ordered by itself.
    // The old contents of e are replaced, not widened.
    CalculaEnvolupantSegment(&p, &q, &e);
    EsperaEnvolupant(e, 1, 5, -2, 7);
}

TEST(Envolupant, DeVertexsIAnells)
{
    ENVOLUPANT e{1, 2, 3, 4};
    PUNT_2D v[] = {{2, 8}, {-3, 1}, {4, 5}, {0, 0}, {9, -9}};
    EXPECT_EQ(1, CalculaEnvolupantVertexs(v, 0, &e));
    EsperaEnvolupant(e, 1, 2, 3, 4); // untouched
    EXPECT_EQ(0, CalculaEnvolupantVertexs(v, 1, &e));
    EsperaEnvolupant(e, 2, 2, 8, 8);
    // The first three vertices count; (9, -9) further on would have pulled MinY down to -9.
    EXPECT_EQ(0, CalculaEnvolupantVertexs(v, 3, &e));
    EsperaEnvolupant(e, -3, 4, 1, 8);

    uint32_t anells[] = {2, 0, 3};
    ENVOLUPANT a{1, 2, 3, 4};
    EXPECT_EQ(1, CalculaEnvolupantAnells(v, anells, 0, &a));
    EsperaEnvolupant(a, 1, 2, 3, 4);
    // The ring sizes add up, 2 + 0 + 3 = 5, so the whole of v is read and the empty ring in the
    // middle does no harm.
    EXPECT_EQ(0, CalculaEnvolupantAnells(v, anells, 3, &a));
    EsperaEnvolupant(a, -3, 9, -9, 8);
    uint32_t buits[] = {0, 0};
    // Rings without vertices succeed and give the empty envelope, whereas a count of zero rings
    // returns 1 and writes nothing.
    EXPECT_EQ(0, CalculaEnvolupantAnells(v, buits, 2, &a));
    EsperaEnvolupant(a, B, -B, B, -B);

    ENVOLUPANT w{0, 1, 0, 1};
    EXPECT_EQ(1, AmpliaEnvolupantAmbVertexs(nullptr, 2, &w));
    EXPECT_EQ(1, AmpliaEnvolupantAmbVertexs(v, 2, nullptr));
    // Widening keeps what w had: MinY stays 0 although the two vertices have y 8 and 1.
    EXPECT_EQ(0, AmpliaEnvolupantAmbVertexs(v, 2, &w));
    EsperaEnvolupant(w, -3, 2, 0, 8);
}

TEST(Envolupant, InterseccioICentre)
{
    ENVOLUPANT a{0, 1, 0, 1}, b{1, 2, 0, 1}, c{1.5, 2, 0, 1};
    ENVOLUPANT r{9, 9, 9, 9};
    EXPECT_EQ(1, IntersecaEnvolupants(&r, &a, &b)); // touching along an edge
    EsperaEnvolupant(r, 1, 1, 0, 1);
    r = {9, 9, 9, 9};
    EXPECT_EQ(0, IntersecaEnvolupants(&r, &a, &c));
    EsperaEnvolupant(r, 9, 9, 9, 9);
    ENVOLUPANT d{0.5, 3, -1, 0.25};
    // A null result asks just whether the two meet.
    EXPECT_EQ(1, IntersecaEnvolupants(nullptr, &a, &d));
    EXPECT_EQ(1, IntersecaEnvolupants(&r, &d, &a));
    EsperaEnvolupant(r, 0.5, 1, 0, 0.25);
    ENVOLUPANT buit;
    InicialitzaEnvolupantBuit(&buit);
    EXPECT_EQ(0, IntersecaEnvolupants(nullptr, &buit, &a));
    EXPECT_EQ(0, IntersecaEnvolupants(nullptr, &buit, &buit));

    PUNT_3D p{7, 7, 7};
    EXPECT_EQ(0, CentreEnvolupant(&d, &p));
    EXPECT_DOUBLE_EQ(1.75, p.x);
    EXPECT_DOUBLE_EQ(-0.375, p.y);
    EXPECT_EQ(0, p.z);
    // The opposite values cancel, (B + -B) / 2 = 0, so an empty envelope reports the origin and
    // still returns 0.
    EXPECT_EQ(0, DonaCentreEnvolupant(&buit, &p));
    EXPECT_EQ(0, p.x);
    EXPECT_EQ(0, p.y);
    EXPECT_EQ(1, CentreEnvolupant(nullptr, &p));
    EXPECT_EQ(1, CentreEnvolupant(&d, nullptr));
}

TEST(Envolupant, DinsIIgualtatDoble)
{
    // esperat is 1 when a lies strictly inside b, 0 when it does not, and 7 when both are equal in
    // double precision. The 7 is the third argument of the call, chosen apart from the other two
    // results.
    struct
    {
        ENVOLUPANT a, b;
        int esperat;
    } casos[] = {
        {{0, 10, 0, 10}, {-1, 11, -1, 11}, 1},
        {{0, 10, 0, 10}, {0, 11, -1, 11}, 0},  // a shared side
        {{-1, 11, -1, 11}, {0, 10, 0, 10}, 0}, // the other way round
        {{0, 10, 0, 10}, {0, 10 * (1 + 1e-15), 0, 10}, 7},
        {{0, 10, 0, 10}, {1e-300, 10, 1e-15, 10}, 7}, // both "zeros"
        {{0, 10, 0, 10}, {1e-14, 10, 0, 10}, 0},      // 1e-14 is no zero
        {{-1e-15, 10, 0, 10}, {1e-15, 10, 0, 10}, 7}, // two zeros of opposite signs
        {{0, 10, 0, 10}, {0, 10 * (1 + 1e-13), 0, 10}, 0},
    };
    for (auto &c : casos)
        EXPECT_EQ(c.esperat, EsEnvolupantDinsEnvolupant(&c.a, &c.b, 7))
            << c.a.MinX << " " << c.a.MaxX << " / " << c.b.MinX << " " << c.b.MaxX << " " << c.b.MinY;
}

TEST(Envolupant, SetzeCodisDeCoincidencia)
{
    const ENVOLUPANT base{0, 10, 0, 10};
    // The code by the fields of the second envelope that stay equal: 1 min x, 2 max x, 4 min y,
    // 8 max y.
    const int per_mascara[16] = {14, 10, 11, 12, 9, 2, 3, 5, 8, 0, 1, 4, 13, 6, 7, 15};
    // Each bit of m keeps one side; a cleared bit moves that side outwards. With m = 5 both minima
    // stay and the maxima become 12 and 14, which gives code 2.
    for (int m = 0; m < 16; m++)
    {
        ENVOLUPANT b{(m & 1) ? 0.0 : -1.0, (m & 2) ? 10.0 : 12.0, (m & 4) ? 0.0 : -3.0,
                     (m & 8) ? 10.0 : 14.0};
        EXPECT_EQ(per_mascara[m], ClassificaCoincidenciaEnvolupants(&base, &b)) << m;
    }
    ENVOLUPANT alt{0, 10, 0, 20};
    EXPECT_EQ(5, ClassificaCoincidenciaEnvolupants(&base, &alt)); // same bottom side

    // 1e-8 on a coordinate of 1000 is equal in single precision, different in double.
    ENVOLUPANT a{1000, 2000, 1000, 2000}, b{1000 + 1e-8, 2000, 1000, 2000};
    EXPECT_EQ(15, ClassificaCoincidenciaEnvolupants(&a, &b));
    // The double rule sees a relative difference of 1e-11, far above the 1e-15 that it accepts as
    // equal.
    EXPECT_EQ(0, EsEnvolupantDinsEnvolupant(&a, &b, 7));
    // Zeros in single precision: up to 25 x FLT_EPSILON (about 3e-6) within [-1e-4, 1e-4].
    ENVOLUPANT z{0, 1, 0, 1}, z1{2e-6, 1, 0, 1}, z2{4e-6, 1, 0, 1};
    EXPECT_EQ(15, ClassificaCoincidenciaEnvolupants(&z, &z1));
    // 4e-6 is past the zero limit, so min x differs and the other three sides agree: mask 14, code
    // 7.
    EXPECT_EQ(7, ClassificaCoincidenciaEnvolupants(&z, &z2));
}

// Ellipsoidal measures: the measuring ellipsoid and its default, the meridian-arc cache, short
// steps and geodesics against PROJ's geod, signed areas in place and on copies.
#include "refsys/ellipsoidal_measures.h"
#include "refsys_fixture.h"
#include "refsys_manual.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace kxsr;

namespace
{
const double PI = 3.14159265358979323846;
const double G = PI / 180;

// Asks the shell whether geod is on the path. The comparisons with PROJ skip themselves when it is
// not, while the other tests still run.
bool HiHaGeod()
{
    return system("command -v geod > /dev/null 2>&1") == 0;
}

// The geodesic distance and forward azimuth (degrees) from PROJ's geod on an ellipsoid.
bool Geod(const char *ellps, double lon1, double lat1, double lon2, double lat2, double *dist, double *az)
{
    // geod reads latitude before longitude, hence the swapped arguments. The doubled percent sign
    // survives snprintf as a single one, so geod receives %.9f and prints decimal degrees.
    char ordre[256];
    snprintf(ordre, sizeof ordre, "echo '%.12f %.12f %.12f %.12f' | geod -I -f %%.9f +ellps=%s +units=m", lat1,
             lon1, lat2, lon2, ellps);
    FILE *p = popen(ordre, "r");
    if (!p) return false;
    double az21;
    // geod prints forward azimuth, back azimuth and distance in that order; the back azimuth is
    // read just to get past it.
    int n = fscanf(p, "%lf %lf %lf", az, &az21, dist);
    // pclose stands first so that the pipe is closed even when fewer than three numbers were read.
    return pclose(p) == 0 && n == 3;
}

// Selects the measuring ellipsoid through a temporary system. That system is gone on return, so
// the tests need the measures to keep their own values.
void FixaEllipsoide(double a, double inv_f)
{
    SistemaManual sr("lat/long", a, inv_f, {});
    FixaEllipsoideMesures(&sr.sr);
}
} // namespace

// The measuring ellipsoid is state shared by the measuring functions and outlives a test, so it is
// reset before each one. A test then selects its ellipsoid first and measures afterwards.
class MesuresEllipsoidals : public SistRefTest
{
  protected:
    void SetUp() override
    {
        SistRefTest::SetUp();
        ReiniciaEllipsoideMesures();
    }
};

TEST_F(MesuresEllipsoidals, EllipsoideIDefecte)
{
    // After the reset the semi-major axis is 0, which marks that no ellipsoid has been chosen yet.
    EXPECT_EQ(0.0, DonaEllipsoideMesures()->a);
    FixaEllipsoide(6371000.0, 0.0);
    // A sphere is not kept for measuring: the default, 6378388 with inverse flattening 297, takes
    // its place. The pointer is fetched once and read again after later definitions, so it must go
    // on showing the current ellipsoid.
    const ELLIPSOIDE_MESURES *el = DonaEllipsoideMesures();
    EXPECT_EQ(6378388.0, el->a);
    EXPECT_EQ(297.0, el->InvF);
    EXPECT_DOUBLE_EQ(6378388.0 - 6378388.0 / 297, el->b);
    EXPECT_EQ(6378388.0, el->a_autalica);
    // With f = 1/297, e2 = 2f - f * f, about 0.0067227, and ep is the second eccentricity derived
    // from it.
    double e2 = 2.0 / 297 - 1.0 / (297.0 * 297);
    EXPECT_DOUBLE_EQ(e2, el->e2);
    EXPECT_DOUBLE_EQ(std::sqrt(e2 / (1 - e2)), el->ep);

    double b = 6356752.314245;
    // Given both semi-axes, the inverse flattening follows as a / (a - b), here about 298.257.
    DefineixEllipsoideMesures(A_WGS84, &b, nullptr);
    EXPECT_NEAR(INV_F_WGS84, el->InvF, 1e-6);
    // With neither optional value the shape is unknown, so the given axis is dropped as well and
    // the default returns.
    DefineixEllipsoideMesures(A_WGS84, nullptr, nullptr);
    EXPECT_EQ(6378388.0, el->a);
    EXPECT_DOUBLE_EQ(6378388.0, DonaRadiEllipseMesures(0));
    EXPECT_DOUBLE_EQ(el->b, DonaRadiEllipseMesures(PI / 2));
    EXPECT_EQ(0.0, DonaAngleCentral(0.3, 0.2, 0.3, 0.2));
    EXPECT_NEAR(PI, DonaAngleCentral(0, 0, PI, 0), 1e-15);
}

TEST_F(MesuresEllipsoidals, LaMemoriaDelArcCanviaAmbLEllipsoide)
{
    FixaEllipsoide(A_INTL, INV_F_INTL);
    // The same latitude is measured on two ellipsoids in a row. A remembered arc matched by
    // latitude alone would return the first result again.
    double intl = DonaArcMeridiaMesures(0.7);
    FixaEllipsoide(A_WGS84, INV_F_WGS84);
    double wgs = DonaArcMeridiaMesures(0.7);
    EXPECT_NE(intl, wgs);
    EXPECT_GT(std::fabs(intl - wgs), 10.0);
    EXPECT_EQ(wgs, DonaArcMeridiaMesures(0.7));
}

TEST_F(MesuresEllipsoidals, LongitudsCurtes)
{
    FixaEllipsoide(A_INTL, INV_F_INTL);
    // A single vertex has no step, and repeated vertices have steps of zero length; both must give
    // exactly 0.
    PUNT_GEO_MESURES un[] = {{0.2, 0.3}};
    EXPECT_EQ(0.0, CalculaLongitudEllipsoidal(un, 1));
    PUNT_GEO_MESURES iguals[] = {{0.2, 0.3}, {0.2, 0.3}, {0.2, 0.3}};
    EXPECT_EQ(0.0, CalculaLongitudEllipsoidal(iguals, 3));
    // Along a meridian the length is a difference of meridian arcs. Starting at the equator it is
    // the arc itself, and the next case ends exactly on the pole.
    PUNT_GEO_MESURES meridia[] = {{0.1, 0}, {0.1, 0.1}};
    EXPECT_DOUBLE_EQ(DonaArcMeridiaMesures(0.1), CalculaLongitudEllipsoidal(meridia, 2));
    PUNT_GEO_MESURES pol[] = {{0.1, 1.5}, {0.1, PI / 2}};
    EXPECT_DOUBLE_EQ(DonaArcMeridiaMesures(PI / 2) - DonaArcMeridiaMesures(1.5), CalculaLongitudEllipsoidal(pol, 2));
}

TEST_F(MesuresEllipsoidals, CoincideixenAmbGeod)
{
    if (!HiHaGeod()) GTEST_SKIP() << "PROJ's geod is not installed";
    FixaEllipsoide(A_INTL, INV_F_INTL);
    struct
    {
        // The tolerance is relative and also tells which method a row exercises. Two rows cross
        // the 180 degree meridian, where the step must take the short way: from 170 to -170 is 20
        // degrees, not 340.
        double lon1, lat1, lon2, lat2, tol_relativa;
    } casos[] = {
        // Long steps: the geodesic, whose series stop at the fourth power of e' (below 1e-7).
        {0, 0, 100, 0.5, 1e-7},   {-10, 40, 30, 45, 1e-7},  {170, -30, -170, -60, 1e-7}, {-175, 10, 175, 12, 1e-7},
        {0, 0, 90, 30, 1e-7},     {0, 0, 10, 0, 1e-7},      {5, -60, 60, 60, 1e-7},   {-120, 35, -60, 70, 1e-7},
        // Short steps: the local formula, good to some parts in 1e5 at a few degrees.
        {2, 41, 2.5, 41.3, 1e-4}, {2, 41, 2.01, 41.0, 1e-4}, {-3, -20, -2, -15, 1e-3}, {0.1, 70, 0.3, 71, 1e-3},
        // A short step in longitude that runs far north: the local formula still, about 2e-5.
        {20, 10, 21, 50, 5e-5},
    };
    for (auto &c : casos)
    {
        double ref, az;
        ASSERT_TRUE(Geod("intl", c.lon1, c.lat1, c.lon2, c.lat2, &ref, &az));
        PUNT_GEO_MESURES v[] = {{c.lon1 * G, c.lat1 * G}, {c.lon2 * G, c.lat2 * G}};
        double d = CalculaLongitudEllipsoidal(v, 2);
        // The extra millimetre keeps the limit sensible on short steps; for a distance of 11000 km
        // the relative part allows about 1.1 m.
        EXPECT_NEAR(ref, d, ref * c.tol_relativa + 1e-3) << c.lon1 << " " << c.lat1 << " " << c.lon2 << " " << c.lat2;
        // Just the geodesic rows have a tolerance below 1e-6, so the azimuth is checked for those
        // alone.
        if (c.tol_relativa < 1e-6)
        {
            double dg, azimut;
            CalculaGeodesica(&v[0], &v[1], &dg, &azimut, 16);
            // geod gives azimuths from -180 to 180 and ours run from 0 to a full turn: -30 becomes
            // 330.
            double az_ref = az < 0 ? az + 360 : az;
            EXPECT_NEAR(az_ref, azimut / G, 1e-4) << c.lon1 << " " << c.lat1 << " " << c.lon2 << " " << c.lat2;
        }
    }
}

TEST_F(MesuresEllipsoidals, GeodesicaDesDeLEquador)
{
    if (!HiHaGeod()) GTEST_SKIP() << "PROJ's geod is not installed";
    FixaEllipsoide(A_WGS84, INV_F_WGS84);
    // A first vertex exactly on the equator is not a meridian.
    for (double lat2 : {0.5, 30.0, -45.0})
    {
        double ref, az;
        ASSERT_TRUE(Geod("WGS84", 0, 0, 100, lat2, &ref, &az));
        PUNT_GEO_MESURES v[] = {{0, 0}, {100 * G, lat2 * G}};
        double d;
        // The azimuth pointer may be null when just the distance is wanted.
        CalculaGeodesica(&v[0], &v[1], &d, nullptr, 16);
        EXPECT_NEAR(ref, d, ref * 1e-7) << lat2;
    }
}

TEST_F(MesuresEllipsoidals, PerimetresIArees)
{
    FixaEllipsoide(A_WGS84, INV_F_WGS84);
    // A one-degree square at 40 north, clockwise (north, east, south, west), then a second part
    // counter-clockwise.
    std::vector<PUNT_GEO_MESURES> v = {{0, 40 * G},     {0, 41 * G}, {1 * G, 41 * G}, {1 * G, 40 * G}, {0, 40 * G},
                                       {10 * G, 40 * G}, {11 * G, 40 * G}, {11 * G, 41 * G}, {10 * G, 41 * G},
                                       {10 * G, 40 * G}};
    // Vertex counts per part, laid end to end in one array. Each part repeats its first vertex to
    // close the ring, so a square takes five.
    const uint32_t un[] = {5}, dos[] = {5, 5};
    // The in-place area call further down overwrites the vertices, so the later length checks need
    // this copy.
    std::vector<PUNT_GEO_MESURES> original = v;
    double area = CalculaAreaEllipsoidalCopia(v.data(), un, 1);
    EXPECT_EQ(original[2].lambda, v[2].lambda) << "the copy leaves the vertices alone";
    // The exact area of the quadrangle: (a2/2)(1-e2) ... through q at both parallels.
    const ELLIPSOIDE_MESURES *el = DonaEllipsoideMesures();
    auto q = [&](double fi)
    {
        double s = std::sin(fi), e = std::sqrt(el->e2);
        return (1 - el->e2) * (s / (1 - el->e2 * s * s) - std::log((1 - e * s) / (1 + e * s)) / (2 * e));
    };
    // Integrating the area element between two parallels gives a * a / 2 times the difference of q
    // times the width in longitude, about 9.4e9 square metres here.
    double exacta = A_WGS84 * A_WGS84 / 2 * (q(41 * G) - q(40 * G)) * (1 * G);
    EXPECT_NEAR(exacta, area, exacta * 1e-12);
    EXPECT_GT(area, 0);
    EXPECT_NEAR(0, CalculaAreaEllipsoidalCopia(v.data(), dos, 2), exacta * 1e-9) << "the parts cancel";
    // The edges of the second part run from vertex 5 to vertex 9. Their terms add up to twice the
    // signed area, negative because that ring is counter-clockwise.
    double terme = 0;
    for (int i = 5; i < 9; i++)
        terme += CalculaTermeAreaEllipsoidal(&v[i], &v[i + 1]);
    EXPECT_NEAR(-exacta, terme / 2, exacta * 1e-12);
    // From here on the first ring of v holds authalic plane coordinates instead of longitude and
    // latitude, as the comparison with CoordenadesAutaliques shows.
    double en_lloc = CalculaAreaEllipsoidal(v.data(), un, 1);
    EXPECT_DOUBLE_EQ(area, en_lloc);
    double x, y;
    CoordenadesAutaliques(&x, &y, original[2].lambda, original[2].fi);
    EXPECT_EQ(x, v[2].lambda);
    EXPECT_EQ(y, v[2].fi);

    // Perimeter: two meridian sides and two parallel sides of the clockwise square.
    double perimetre = CalculaPerimetreEllipsoidal(original.data(), dos, 2);
    double costat = CalculaLongitudEllipsoidal(original.data(), 5);
    EXPECT_NEAR(2 * costat, perimetre, 1e-6);
    double meridia = DonaArcMeridiaMesures(41 * G) - DonaArcMeridiaMesures(40 * G);
    // Bounds instead of an exact value: the sides joining equal latitudes add something, but less
    // than two arcs of the longer, 40 degree parallel, with 1 m to spare.
    EXPECT_GT(costat, 2 * meridia);
    EXPECT_LT(costat, 2 * meridia + 2 * 1 * G * A_WGS84 * std::cos(40 * G) / std::sqrt(1 - el->e2 * std::pow(std::sin(40 * G), 2)) + 1);
}

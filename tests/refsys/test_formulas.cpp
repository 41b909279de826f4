// Shared projection formulas, "lat/long" and geocentric coordinates, checked against closed
// forms and numerical integrals computed here.
#include "messages/general.h"
#include "refsys/geocentric.h"
#include "refsys/projection_formulas.h"
#include "refsys_fixture.h"
#include "refsys_manual.h"

#include <cmath>

using namespace kxsr;

namespace
{
const double PI = 3.14159265358979323846;

// The meridian arc by Simpson's rule over dM/dphi = a (1 - e2) / (1 - e2 sin^2 phi)^1.5.
double ArcMeridiaIntegral(double a, double e2, double fi)
{
    // Simpson's rule needs an even number of intervals.
    const int n = 20000;
    // A negative latitude makes the step negative, so the sum comes out negative and southern arcs
    // carry their sign.
    double h = fi / n, s = 0.0;
    auto f = [&](double t) { return a * (1 - e2) / std::pow(1 - e2 * std::sin(t) * std::sin(t), 1.5); };
    for (int i = 0; i <= n; i++)
        s += f(i * h) * (i == 0 || i == n ? 1 : (i % 2 ? 4 : 2));
    return s * h / 3.0;
}
} // namespace

TEST(FormulesProjeccio, LatLongInversaTallaILimits)
{
    SistemaManual ll("lat/long", A_WGS84, INV_F_WGS84, {});
    ASSERT_EQ(0, ll.preparat);
    // This projection is a plain change of units and needs no constants, so the pointer stays null
    // and must not be read.
    EXPECT_EQ(0u, ll.sr.projeccio.N_CONSTANTS);
    EXPECT_EQ(nullptr, ll.sr.projeccio.CONSTANTS);
    struct
    {
        // Degrees in, radians out. Exactly 180 or 90 is still inside and returns 0; anything
        // beyond is cut to the limit and returns 1, as with -180.0001.
        double x, y, lambda, fi;
        uint32_t codi;
    } casos[] = {
        {200, 95, PI, PI / 2, 1},
        {180, 90, PI, PI / 2, 0},
        {-180.0001, 0, -PI, 0, 1},
        {-180, -90, -PI, -PI / 2, 0},
        {10, -91, 10 * PI / 180, -PI / 2, 1},
    };
    for (auto &c : casos)
    {
        uint32_t codi;
        PUNT_3D p = ll.Inversa(c.x, c.y, &codi);
        EXPECT_EQ(c.codi, codi) << c.x << " " << c.y;
        EXPECT_DOUBLE_EQ(c.lambda, p.x);
        EXPECT_DOUBLE_EQ(c.fi, p.y);
        EXPECT_EQ(7.0, p.z);
    }
}

TEST(FormulesProjeccio, LatLongDirectaTallaAbansDeConvertir)
{
    SistemaManual ll("lat/long", A_WGS84, INV_F_WGS84, {});
    struct
    {
        // Radians in, degrees out, with the limits applied to the radians: 4 becomes pi and then
        // 180, where converting first would give about 229. The limits themselves pass with code
        // 0.
        double lambda, fi, x, y;
        uint32_t codi;
    } casos[] = {
        {4, 0, 180, 0, 1},   {0, 2, 0, 90, 1},         {0, -2, 0, -90, 1},
        {-4, 0, -180, 0, 1}, {PI, PI / 2, 180, 90, 0},
    };
    for (auto &c : casos)
    {
        uint32_t codi;
        PUNT_3D p = ll.Directa(c.lambda, c.fi, &codi);
        EXPECT_EQ(c.codi, codi) << c.lambda << " " << c.fi;
        EXPECT_DOUBLE_EQ(c.x, p.x);
        EXPECT_DOUBLE_EQ(c.y, p.y);
        EXPECT_EQ(7.0, p.z);
    }
    // The buffer starts with text in it, so an empty result cannot come from memory that was
    // already blank.
    char buffer[64] = "brossa";
    EXPECT_STREQ("", ll.sr.projeccio.EscriuParametresProjeccio(&ll.sr, buffer));
}

TEST(FormulesProjeccio, Tolerancies)
{
    EXPECT_TRUE(SonIgualsTolerantFloat(0.0, 0.0));
    // The tolerance is relative, so next to zero there is no slack at all: even 1e-300 differs
    // from 0.
    EXPECT_FALSE(SonIgualsTolerantFloat(1e-300, 0.0));
    // The two numbers differ by about 1e-10, within the float tolerance but outside the double
    // one.
    EXPECT_TRUE(SonIgualsTolerantFloat(1.5707963267, PI / 2));
    EXPECT_FALSE(SonIgualsTolerantDouble(1.5707963267, PI / 2));
    EXPECT_TRUE(SonIgualsTolerantDouble(PI / 2 * (1 + 1e-15), PI / 2));
    // This test is absolute instead, with its limit between 2.9e-6 and 3.0e-6.
    EXPECT_TRUE(EsZeroAbsolut(2.9e-6));
    EXPECT_FALSE(EsZeroAbsolut(3.0e-6));
    // Zero counts as positive, so the result can be used as a factor without wiping out the
    // product.
    EXPECT_EQ(1.0, DonaSigneZeroPositiu(0.0));
    EXPECT_EQ(1.0, DonaSigneZeroPositiu(2.0));
    EXPECT_EQ(-1.0, DonaSigneZeroPositiu(-1e-300));
}

TEST(FormulesProjeccio, SeriesDeLEllipsoideContraFormesTancades)
{
    // The series are evaluated on a prepared system, and this projection accepts the ellipsoid
    // they need.
    SistemaManual tm("Transverse_Mercator", A_WGS84, INV_F_WGS84, {0, 0, 1, 0, 0});
    ASSERT_EQ(0, tm.preparat);
    const SISTEMA_REFERENCIA *sr = &tm.sr;
    const double e2 = sr->ellipsoide.e2, e = sr->ellipsoide.e;
    // Runs from -89 to 86 in steps of 7, 26 latitudes on both sides of the equator; the next step
    // would be 93, so the pole is not among them.
    for (double graus = -89.0; graus <= 90.0; graus += 7.0)
    {
        double fi = graus * PI / 180;
        // Meridian arc: the series is good to a few millimetres.
        EXPECT_NEAR(ArcMeridiaIntegral(A_WGS84, e2, fi), CalculaArcMeridia(sr, fi), 5e-3) << graus;
        EXPECT_NEAR(A_WGS84 / std::sqrt(1 - e2 * std::sin(fi) * std::sin(fi)), CalculaGranNormal(sr, fi),
                    1e-6);
        // Footpoint latitude inverts the arc.
        double mu = CalculaArcMeridia(sr, fi) / DonaDivisorLatitudRectificant(sr);
        EXPECT_NEAR(fi, CalculaLatitudPeu(sr, mu, 1), 5e-10) << graus;
        // Conformal latitude and back.
        double s = std::sin(fi);
        // The conformal latitude in closed form, so the series that turns it back is checked
        // against an independent value.
        double chi =
            2 * std::atan(std::tan(PI / 4 + fi / 2) * std::pow((1 - e * s) / (1 + e * s), e / 2)) - PI / 2;
        EXPECT_NEAR(fi, CalculaLatitudDesDeConforme(sr, chi), 1e-11) << graus;
        // Authalic latitude and back.
        auto q = [&](double t)
        {
            double st = std::sin(t);
            return (1 - e2) * (st / (1 - e2 * st * st) - 1 / (2 * e) * std::log((1 - e * st) / (1 + e * st)));
        };
        // The authalic latitude has as its sine the ratio of q to its value at the pole, which
        // keeps the arcsine argument within -1 and 1.
        double beta = std::asin(q(fi) / q(PI / 2));
        EXPECT_NEAR(fi, CalculaLatitudDesDeAutalica(sr, beta), 1e-9) << graus;
    }
    // A prime-vertical radius where the square root would vanish falls back on a.
    SistemaManual pla("Transverse_Mercator", 1.0, 1.0, {0, 0, 1, 0, 0}, nullptr, false);
    // With e2 forced to 1 the radicand 1 - e2 sin^2 vanishes at the pole, and the usual quotient
    // would divide by zero.
    pla.sr.ellipsoide.e2 = 1.0;
    EXPECT_EQ(1.0, CalculaGranNormal(&pla.sr, PI / 2));
}

TEST(CoordenadesGeocentriques, EquadorIPols)
{
    SistemaManual ll("lat/long", A_WGS84, INV_F_WGS84, {});
    SISTEMA_REFERENCIA *sr = &ll.sr;
    // Latitude and longitude zero at height zero lie on the x axis at distance a, so the expected
    // coordinates are exactly known.
    PUNT_3D g = {0, 0, 0}, c, t;
    EXPECT_EQ(0u, GeodesiquesAGeocentriques(sr, &c, &g));
    EXPECT_DOUBLE_EQ(A_WGS84, c.x);
    EXPECT_DOUBLE_EQ(0, c.y);
    EXPECT_DOUBLE_EQ(0, c.z);
    EXPECT_EQ(0u, GeocentriquesAGeodesiques(sr, &t, &c));
    EXPECT_NEAR(0, t.x, 1e-15);
    EXPECT_NEAR(0, t.y, 1e-15);
    EXPECT_NEAR(0, t.z, 1e-9);

    const double b = sr->ellipsoide.b;
    for (double signe : {1.0, -1.0})
    {
        // On the polar axis x and y are zero and the longitude is undefined, so it is not checked.
        // The latitude takes the sign of z, and the height is the distance beyond the semi-minor
        // axis: b + 100 gives 100.
        PUNT_3D polar = {0, 0, signe * (b + 100)}, r;
        GeocentriquesAGeodesiques(sr, &r, &polar);
        EXPECT_NEAR(signe * PI / 2, r.y, 1e-15);
        EXPECT_DOUBLE_EQ(100.0, r.z);
        EXPECT_EQ(signe * (b + 100), polar.z) << "input unchanged";
    }
}

TEST(CoordenadesGeocentriques, AnadaITornadaAmbAltures)
{
    SistemaManual ll("lat/long", A_WGS84, INV_F_WGS84, {});
    // 11 latitudes, 9 longitudes and 4 heights, one of them below the ellipsoid: 396 round trips.
    for (double lat = -85; lat <= 85; lat += 17)
        for (double lon = -180; lon <= 180; lon += 45)
            for (double h : {-400.0, 0.0, 2500.0, 9000.0})
            {
                PUNT_3D g = {lon * PI / 180, lat * PI / 180, h}, c, t;
                GeodesiquesAGeocentriques(&ll.sr, &c, &g);
                GeocentriquesAGeodesiques(&ll.sr, &t, &c);
                EXPECT_NEAR(g.y, t.y, 1e-11);
                // -180 and 180 degrees are the same meridian, and the remainder brings a
                // difference of a full turn back to 0.
                EXPECT_NEAR(std::remainder(g.x - t.x, 2 * PI), 0, 1e-12);
                EXPECT_NEAR(h, t.z, 1e-4);
            }
}

TEST(CoordenadesGeocentriques, EsferaConservaElRadi)
{
    SistemaManual ll("lat/long", 6371000.0, 0.0, {});
    PUNT_3D g = {1, 0.5, 250}, c, t;
    EXPECT_EQ(0u, GeodesiquesAGeocentriquesEsfera(&ll.sr, &c, &g));
    // On a sphere the height simply adds to the radius, so the distance from the centre is 6371000
    // + 250 in whatever direction.
    EXPECT_NEAR(6371250.0, std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z), 1e-6);
    EXPECT_EQ(0u, GeocentriquesAGeodesiquesEsfera(&ll.sr, &t, &c));
    EXPECT_NEAR(1, t.x, 1e-14);
    EXPECT_NEAR(0.5, t.y, 1e-14);
    EXPECT_NEAR(250, t.z, 1e-6);
    // The south pole with a height of 30: z is negative, yet the height must come back positive.
    PUNT_3D polar = {0, 0, -(6371000.0 + 30)};
    GeocentriquesAGeodesiquesEsfera(&ll.sr, &t, &polar);
    EXPECT_NEAR(-PI / 2, t.y, 1e-15);
    EXPECT_DOUBLE_EQ(30, t.z);
}

TEST_F(SistRefTest, PreparacioDUnaProjeccioElipsoidalSobreEsfera)
{
    // The reverse of the sphere-only refusal: this projection needs an ellipsoid, so the set-up
    // returns 1 and leaves both function pointers null.
    SistemaManual tm("Transverse_Mercator", 6371000.0, 0.0, {3, 0, 1, 0, 0});
    EXPECT_EQ(1, tm.preparat);
    EXPECT_EQ(nullptr, tm.sr.projeccio.ProjeccioDirecta);
    EXPECT_EQ(nullptr, tm.sr.projeccio.ProjeccioInversa);
    // Compared before the UTM set-up below, so the list holds just the message from the first
    // refusal.
    EXPECT_EQ(std::vector<std::string>{Format(msg_general::Projeccio_s_nomes_ellipsoide, "Transverse_Mercator")}, TextsCaixes());
    SistemaManual utm("UTM", 6371000.0, 0.0, {0.9996, 31, 0});
    EXPECT_EQ(1, utm.preparat);
    // A refused set-up also reports no constants, so there is nothing for a caller to read.
    EXPECT_EQ(0u, utm.sr.projeccio.N_CONSTANTS);
}

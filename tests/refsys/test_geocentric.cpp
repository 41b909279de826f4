// Geocentric coordinates: the equator and the poles, round trips with heights, and the sphere.
#include "refsys/geocentric.h"
#include "refsys_manual.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kxsr;

namespace
{
const double PI = 3.14159265358979323846;
} // namespace

TEST(CoordenadesGeocentriques, EquadorIPols)
{
    SistemaManual ll("lat/long", A_WGS84, INV_F_WGS84, {});
    SISTEMA_REFERENCIA *sr = &ll.sr;
    PUNT_3D g = {0, 0, 0}, c, t;
    // At longitude 0, latitude 0 and height 0 the point lies on the x axis at the semi-major axis,
    // so x must be exactly a.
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
        // On the polar axis x and y are 0, so longitude has no meaning and is not checked. The
        // sign of z picks the pole, and the height is |z| - b: b + 100 gives 100.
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
    // Steps of 17 from -85 pass through the equator and stop short of the poles, where longitude
    // could not be recovered.
    for (double lat = -85; lat <= 85; lat += 17)
        for (double lon = -180; lon <= 180; lon += 45)
            for (double h : {-400.0, 0.0, 2500.0, 9000.0})
            {
                PUNT_3D g = {lon * PI / 180, lat * PI / 180, h}, c, t;
                GeodesiquesAGeocentriques(&ll.sr, &c, &g);
                GeocentriquesAGeodesiques(&ll.sr, &t, &c);
                EXPECT_NEAR(g.y, t.y, 1e-11);
                // Longitude -180 may come back as +180. The remainder takes out that whole turn,
                // so both count as equal.
                EXPECT_NEAR(std::remainder(g.x - t.x, 2 * PI), 0, 1e-12);
                EXPECT_NEAR(h, t.z, 1e-4);
            }
}

TEST(CoordenadesGeocentriques, EsferaConservaElRadi)
{
    SistemaManual ll("lat/long", 6371000.0, 0.0, {});
    PUNT_3D g = {1, 0.5, 250}, c, t;
    EXPECT_EQ(0u, GeodesiquesAGeocentriquesEsfera(&ll.sr, &c, &g));
    // On a sphere the distance from the centre is radius plus height in every direction: 6371000 +
    // 250.
    EXPECT_NEAR(6371250.0, std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z), 1e-6);
    EXPECT_EQ(0u, GeocentriquesAGeodesiquesEsfera(&ll.sr, &t, &c));
    EXPECT_NEAR(1, t.x, 1e-14);
    EXPECT_NEAR(0.5, t.y, 1e-14);
    EXPECT_NEAR(250, t.z, 1e-6);
    PUNT_3D polar = {0, 0, -(6371000.0 + 30)};
    GeocentriquesAGeodesiquesEsfera(&ll.sr, &t, &polar);
    EXPECT_NEAR(-PI / 2, t.y, 1e-15);
    EXPECT_DOUBLE_EQ(30, t.z);
}

// Geostationary view: set-up on the ellipsoid only, the sub-satellite point, the edge of the
// disc, the input changed by the inverse, hidden points, points pinned with PROJ, and agreement
// with PROJ (whose plane is the scan angle times the satellite's height above the equator).
#include "messages/general.h"
#include "proj_support.h"
#include "reference_points.h"
#include "refsys/projection_formulas.h"
#include "refsys/geostationary.h"
#include "refsys_fixture.h"
#include "refsys_manual.h"

#include <cmath>

using namespace kxsr;

namespace
{
const double PI = 3.14159265358979323846;
const double G = PI / 180;
} // namespace

TEST_F(SistRefTest, GeoestacionariaNomesSobreEllipsoide)
{
    SistemaManual esfera("Geostationary", 6371000.0, 0.0, {0});
    EXPECT_EQ(1, esfera.preparat);
    EXPECT_EQ(nullptr, esfera.sr.projeccio.ProjeccioDirecta);
    EXPECT_EQ(std::vector<std::string>{Format(msg_general::Projeccio_s_nomes_ellipsoide, "Geostationary")},
              TextsCaixes());
    KxGravadoraBuida();
    SistemaManual geos("Geostationary", A_WGS84, INV_F_WGS84, {-75});
    ASSERT_EQ(0, geos.preparat);
    ASSERT_EQ(1u, geos.sr.projeccio.N_CONSTANTS);
    double b = geos.sr.ellipsoide.b;
    EXPECT_DOUBLE_EQ(A_WGS84 * A_WGS84 / (b * b), geos.sr.projeccio.CONSTANTS[0]);
    char text[64];
    EXPECT_STREQ("lambda_0: -75.000\n", PROJECCIO_GEOESTACIONARIA.EscriuParametresProjeccio(&geos.sr, text));
    EXPECT_TRUE(TextsCaixes().empty());
}

// Pinned once with PROJ 9.1.1's cct ("cct -d 9 +proj=geos +h=35785863.000 +lon_0=0
// +ellps=WGS84"), as in a .gie file: they run where cct is absent. PROJ's plane is the scan angle
// in radians times h; ours the angle in degrees.
TEST(Geoestacionaria, PuntsFixatsAmbPROJ)
{
    const double h = 42164000.0 - A_WGS84;
    const PUNT_REFERENCIA proj[] = {{0, 0, 0.000000000, 0.000000000},
                                    {30, 40, 2305066.460874706, 3825172.848505537},
                                    {-50, -20, -4270076.040778810, -2008366.829723211}};
    std::vector<PUNT_REFERENCIA> punts;
    for (const PUNT_REFERENCIA &p : proj)
        punts.push_back({p.lon, p.lat, p.x / h / G, p.y / h / G});
    SistemaManual geos("Geostationary", A_WGS84, INV_F_WGS84, {0});
    ComprovaPuntsReferencia(geos, "+proj=geos +h=35785863.000 +lon_0=0 +ellps=WGS84", punts, 1e-11, 1e-6);
}

TEST(Geoestacionaria, PuntSubsatelIDisc)
{
    SistemaManual geos("Geostationary", A_WGS84, INV_F_WGS84, {9.5});
    uint32_t codi = 9;
    PUNT_3D p = geos.Directa(9.5 * G, 0, &codi);
    EXPECT_EQ(0u, codi);
    EXPECT_NEAR(0, p.x, 1e-14);
    EXPECT_NEAR(0, p.y, 1e-14);
    EXPECT_EQ(7.0, p.z);
    PUNT_3D g = geos.Inversa(0, 0, &codi);
    EXPECT_EQ(0u, codi);
    EXPECT_NEAR(9.5 * G, g.x, 1e-15);
    EXPECT_NEAR(0, g.y, 1e-15);

    p = geos.Directa(9.5 * G, 45 * G, &codi);
    EXPECT_EQ(0u, codi);
    EXPECT_NEAR(0, p.x, 1e-14);
    EXPECT_GT(p.y, 0);
    p = geos.Directa(30 * G, 0, &codi);
    EXPECT_GT(p.x, 0) << "east is positive";

    // Beyond the disc's edge of about 8.7 degrees: output unwritten.
    PUNT_3D in = {9, 0, 1}, out = {-1, -2, -3};
    EXPECT_EQ(1u, geos.sr.projeccio.ProjeccioInversa(&geos.sr, &out, &in));
    EXPECT_EQ(-1, out.x);
    EXPECT_EQ(-2, out.y);
    EXPECT_EQ(-3, out.z);
    in = {0, -8.8, 1};
    EXPECT_EQ(1u, geos.sr.projeccio.ProjeccioInversa(&geos.sr, &out, &in));

    // The input keeps the angles in radians, y negated.
    in = {2.5, 3.0, 1};
    EXPECT_EQ(0u, geos.sr.projeccio.ProjeccioInversa(&geos.sr, &out, &in));
    EXPECT_DOUBLE_EQ(2.5 * G, in.x);
    EXPECT_DOUBLE_EQ(-3.0 * G, in.y);
    EXPECT_EQ(1, out.z);
    EXPECT_GT(out.y, 0);

    // A point on the far side still gets angles (no visibility test).
    p = geos.Directa((9.5 + 180) * G, 10 * G, &codi);
    EXPECT_EQ(0u, codi);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

class GeoestacionariaPROJ : public SistRefTest
{
};

TEST_F(GeoestacionariaPROJ, CoincideixAmbPROJ)
{
    struct
    {
        double lon_0, a, inv_f;
        const char *ellps;
    } casos[] = {{0, A_WGS84, INV_F_WGS84, "WGS84"}, {-75, A_INTL, INV_F_INTL, "intl"}};
    if (!HiHaCct()) GTEST_SKIP() << "PROJ's cct is not installed";
    for (auto &c : casos)
    {
        SistemaManual geos("Geostationary", c.a, c.inv_f, {c.lon_0});
        ASSERT_EQ(0, geos.preparat);
        double h = 42164000.0 - c.a;
        char op[160];
        snprintf(op, sizeof op, "+proj=geos +h=%.3f +lon_0=%g +ellps=%s", h, c.lon_0, c.ellps);
        std::vector<Punt> punts;
        for (double dl = -75; dl <= 75; dl += 7.5)
            for (double lat = -75; lat <= 75; lat += 7.5)
                if (std::cos(dl * G) * std::cos(lat * G) > 0.3) punts.push_back({c.lon_0 + dl, lat, 0});
        std::vector<Punt> ref = ExecutaCct(op, punts, false, dir);
        ASSERT_EQ(punts.size(), ref.size()) << op;
        for (size_t i = 0; i < punts.size(); i++)
        {
            uint32_t c1 = 9, c2 = 9;
            PUNT_3D p = geos.Directa(punts[i][0] * G, punts[i][1] * G, &c1);
            EXPECT_EQ(0u, c1);
            // PROJ's plane: the angles in radians times h.
            double x = ref[i][0] / h / G, y = ref[i][1] / h / G;
            EXPECT_NEAR(x, p.x, 1e-11) << op << " forward at " << punts[i][0] << " " << punts[i][1];
            EXPECT_NEAR(y, p.y, 1e-11) << op << " forward at " << punts[i][0] << " " << punts[i][1];
            PUNT_3D g = geos.Inversa(x, y, &c2);
            EXPECT_EQ(0u, c2);
            EXPECT_NEAR(punts[i][0] * G, g.x, 1e-11)
                << op << " inverse at " << punts[i][0] << " " << punts[i][1];
            EXPECT_NEAR(punts[i][1] * G, g.y, 1e-11)
                << op << " inverse at " << punts[i][0] << " " << punts[i][1];
        }
    }
}

// Oblique Mercator: set-up and its degenerate cases, the poles, the central-line limits, points
// pinned with PROJ, and agreement with PROJ's Hotine form (u from the natural origin) over a grid
// around the centre.
#include "messages/general.h"
#include "proj_support.h"
#include "reference_points.h"
#include "refsys/projection_formulas.h"
#include "refsys/oblique_mercator.h"
#include "refsys_fixture.h"
#include "refsys_manual.h"

#include <cmath>

using namespace kxsr;

namespace
{
// PI and G are local to this file. Directa and Inversa work in radians, while set-up parameters,
// PROJ strings and test points are in degrees, so every angle crossing between them is multiplied
// or divided by G.
const double PI = 3.14159265358979323846;
const double G = PI / 180;
} // namespace

// Adds nothing to SistRefTest; it gives these tests their own suite name while they keep the
// base's folder, which the PROJ run needs.
class MercatorObliqua : public SistRefTest
{
};

// Pinned once with PROJ 9.1.1's cct ("cct -d 9 OPERATION"), as in a .gie file: they run where
// cct is absent.
TEST(MercatorObliquaFixada, PuntsFixatsAmbPROJ)
{
    SistemaManual borneo("Oblique_Mercator", A_WGS84, INV_F_WGS84,
                         {4, 115, 53.31582047, 0.99984, 590476.87, 442857.65});
    // With +no_uoff, u counts from the natural origin and not from the centre. The centre (115, 4)
    // therefore does not land on the false origin 590476.87, 442857.65 but at 1182430.64,
    // 883832.18.
    ComprovaPuntsReferencia(borneo,
                            "+proj=omerc +lat_0=4 +lonc=115 +alpha=53.31582047 +k_0=0.99984 +x_0=590476.87 "
                            "+y_0=442857.65 +no_uoff +ellps=WGS84",
                            {{115, 4, 1182430.640486120, 883832.184123314},
                             {110, 0, 625445.701635336, 442763.567254462},
                             {120, 10, 1732095.456664257, 1549509.394886655}},
                            1e-4, 1e-3);
    SistemaManual alps("Oblique_Mercator", A_INTL, INV_F_INTL, {46.5, 7.5, 75, 1.0, 600000, 200000});
    ComprovaPuntsReferencia(
        alps,
        "+proj=omerc +lat_0=46.5 +lonc=7.5 +alpha=75 +k_0=1 +x_0=600000 +y_0=200000 +no_uoff "
        "+ellps=intl",
        {{7.5, 46.5, 8793023.342591882, 2395313.988216832},
         {2, 44, 8351962.148651917, 2132718.625177353},
         {12, 50, 9116009.034014901, 2793866.880327205}},
        1e-4, 1e-3);
}

TEST_F(MercatorObliqua, CoincideixAmbPROJ)
{
    if (!HiHaCct()) GTEST_SKIP() << "PROJ's cct is not installed";
    // The third case is in the southern and western hemispheres with an azimuth beyond 90 degrees,
    // which exercises the signs that the two northern cases leave alone.
    struct
    {
        double fi_0, lambda_c, alfa, k0, fe, fn, a, inv_f;
        const char *ellps;
    } casos[] = {{4, 115, 53.31582047, 0.99984, 590476.87, 442857.65, A_WGS84, INV_F_WGS84, "WGS84"},
                 {46.5, 7.5, 75, 1.0, 600000, 200000, A_INTL, INV_F_INTL, "intl"},
                 {-30, -60, 150, 0.9996, 0, 0, A_WGS84, INV_F_WGS84, "WGS84"}};
    for (auto &c : casos)
    {
        SistemaManual om("Oblique_Mercator", c.a, c.inv_f, {c.fi_0, c.lambda_c, c.alfa, c.k0, c.fe, c.fn});
        ASSERT_EQ(0, om.preparat);
        char op[256];
        // Ten significant digits write 53.31582047 in full. With fewer, PROJ would be given a
        // slightly different azimuth from the one set up above.
        snprintf(op, sizeof op,
                 "+proj=omerc +lat_0=%.10g +lonc=%.10g +alpha=%.10g +k_0=%.10g +x_0=%.10g +y_0=%.10g "
                 "+no_uoff +ellps=%s",
                 c.fi_0, c.lambda_c, c.alfa, c.k0, c.fe, c.fn, c.ellps);
        std::vector<Punt> punts;
        // A 13 by 13 grid, 169 points, each longitude first. For the first case it spans
        // longitudes 103 to 127 and latitudes -8 to 16.
        for (double dl = -12; dl <= 12; dl += 2)
            for (double df = -12; df <= 12; df += 2)
                punts.push_back({c.lambda_c + dl, c.fi_0 + df, 0});
        std::vector<Punt> ref = ExecutaCct(op, punts, false, dir);
        // The loop below indexes both vectors together, so a short answer from cct must stop the
        // test here.
        ASSERT_EQ(punts.size(), ref.size()) << op;
        for (size_t i = 0; i < punts.size(); i++)
        {
            // The codes start at 9, so a call that never writes its code fails the comparison with
            // 0.
            uint32_t c1 = 9, c2 = 9;
            PUNT_3D p = om.Directa(punts[i][0] * G, punts[i][1] * G, &c1);
            EXPECT_EQ(0u, c1);
            EXPECT_LE(std::hypot(p.x - ref[i][0], p.y - ref[i][1]), 1e-4)
                << op << " forward at " << punts[i][0] << " " << punts[i][1] << ": " << p.x << " " << p.y
                << " against " << ref[i][0] << " " << ref[i][1];
            // The inverse through the conformal series: a fraction of a millimetre.
            PUNT_3D g = om.Inversa(ref[i][0], ref[i][1], &c2);
            EXPECT_EQ(0u, c2);
            // Degrees become metres at 111195 m per degree, with longitude shrunk by the cosine of
            // the latitude. The inverse starts from PROJ's coordinates and not from p, so an error
            // shared by forward and inverse cannot cancel out.
            double de = (g.x / G - punts[i][0]) * std::cos(punts[i][1] * G) * 111195.0;
            double dn = (g.y / G - punts[i][1]) * 111195.0;
            EXPECT_LE(std::hypot(de, dn), 1e-3) << op << " inverse at " << punts[i][0] << " " << punts[i][1];
        }
    }
}

TEST_F(MercatorObliqua, PreparacioIImpressio)
{
    SistemaManual esfera("Oblique_Mercator", 6371000.0, 0.0, {4, 115, 53, 1, 0, 0});
    // An inverse flattening of 0 describes a sphere. The set-up returns 1 and shows exactly one
    // box, which names the projection.
    EXPECT_EQ(1, esfera.preparat);
    EXPECT_EQ(std::vector<std::string>{Format(msg_general::Projeccio_s_nomes_ellipsoide, "Oblique_Mercator")},
              TextsCaixes());

    // A centre on the equator with an azimuth of 90 degrees: D = F = 1, gamma_0 = pi/2, lambda_0 = lambda_c.
    SistemaManual eq("Oblique_Mercator", A_WGS84, INV_F_WGS84, {0, 20, 90, 1, 0, 0});
    ASSERT_EQ(0, eq.preparat);
    const double *c = eq.sr.projeccio.CONSTANTS;
    // Near pi/2 an arcsine magnifies rounding: an argument short of 1 by 1e-16 gives an angle
    // about 1.4e-8 short, well inside the 1e-7 allowed.
    EXPECT_NEAR(PI / 2, c[CT_OM_GAMMA_0], 1e-7);
    EXPECT_DOUBLE_EQ(20 * G, c[CT_OM_LAMBDA_0]);
    char text[256];
    EXPECT_STREQ(
        "fi_0: 0.000, lambda_c: 20.000, azimuth_c: 90.000, k_0: 1.000\nfals est: 0.00, fals nord: 0.00\n",
        PROJECCIO_MERCATOR_OBLIQUA.EscriuParametresProjeccio(&eq.sr, text));

    // The code default k_0 = 0 sends every point to the false origin.
    SistemaManual zero("Oblique_Mercator", A_WGS84, INV_F_WGS84, {10, 20, 30, 0, 100, 200});
    ASSERT_EQ(0, zero.preparat);
    PUNT_3D p = zero.Directa(22 * G, 12 * G);
    // The set-up accepts the zero scale. Nothing of u and v remains, so the comparison with 100
    // and 200 can be exact.
    EXPECT_EQ(100, p.x);
    EXPECT_EQ(200, p.y);
}

TEST_F(MercatorObliqua, PolsILimits)
{
    SistemaManual om("Oblique_Mercator", A_WGS84, INV_F_WGS84,
                     {4, 115, 53.31582047, 0.99984, 590476.87, 442857.65});
    const double *c = om.sr.projeccio.CONSTANTS;
    const double a = c[CT_OM_A], b = c[CT_OM_B], g0 = c[CT_OM_GAMMA_0], alfa = 53.31582047 * G;
    for (double signe : {1.0, -1.0})
    {
        // 4e-6 radians is about 25 m from the pole. The expected values below contain no
        // longitude, so the forward has to treat that latitude as the pole too.
        for (double fi : {PI / 2, PI / 2 - 4e-6})
        {
            uint32_t codi = 9;
            PUNT_3D p = om.Directa(100 * G, signe * fi, &codi);
            EXPECT_EQ(0u, codi);
            // At a pole u is proportional to the latitude, and v depends only on which pole it is,
            // through the sign in front of gamma_0.
            double u = a * signe * fi / b;
            double v = (a / b) * std::log(std::tan(PI / 4 - signe * g0 / 2));
            // The skew axes are turned by the azimuth and then shifted: x is v cos + u sin plus
            // the false easting, y is u cos - v sin plus the false northing.
            EXPECT_NEAR(v * std::cos(alfa) + u * std::sin(alfa) + 590476.87, p.x, 1e-6) << signe << " " << fi;
            EXPECT_NEAR(u * std::cos(alfa) - v * std::sin(alfa) + 442857.65, p.y, 1e-6) << signe << " " << fi;
        }
    }
    // The plane point where U' is 1: v' = -inf... take the pole's image, whose inverse is the pole.
    PUNT_3D p = om.Directa(0, PI / 2);
    uint32_t codi = 9;
    PUNT_3D g = om.Inversa(p.x, p.y, &codi);
    EXPECT_EQ(0u, codi);
    // Every meridian meets at the pole, so the longitude 0 given to the forward cannot come back;
    // the inverse answers with lambda_0.
    EXPECT_DOUBLE_EQ(c[CT_OM_LAMBDA_0], g.x);
    EXPECT_DOUBLE_EQ(PI / 2, g.y);
}

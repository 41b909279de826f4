// Lambert conformal conic: cone constants and the printer, the clamps of the forwards, the inverse
// that changes its input, points pinned with PROJ, and agreement with PROJ over grids of points.
#include "projection_fixtures.h"
#include "refsys/lambert_conformal_conic.h"
#include "refsys/projection_formulas.h"

#include <cmath>

using namespace kxsr;

// Pinned once with PROJ 9.1.1's cct ("cct -d 9 OPERATION"), as in a .gie file: they run where
// cct is absent.
TEST(LambertConica, PuntsFixatsAmbPROJ)
{
    // Parameters in order: central meridian, origin latitude, two standard parallels, false
    // easting, false northing. The origin itself, the first point below, must map to (1000, 2000).
    SistemaManual esfera("Lambert_Conformal_Conic", R, 0.0, {-96, 23, 33, 45, 1000, 2000});
    ComprovaPuntsReferencia(
        esfera, "+proj=lcc +R=6371000 +lon_0=-96 +lat_0=23 +lat_1=33 +lat_2=45 +x_0=1000 +y_0=2000",
        {{-96, 23, 1000.000000001, 2000.000000000},
         {-120, 50, -1718152.591965684, 3246428.145267698},
         {-70, 30, 2487146.100946115, 1152679.762924410}},
        1e-5, 1e-5);
    SistemaManual europa("Lambert_Conformal_Conic", A_GRS80, INV_F_GRS80, {10, 52, 35, 65, 4000000, 2800000});
    // Only the last tolerance is looser than on the sphere, 1e-3 against 1e-5, because the
    // ellipsoidal inverse relies on a series.
    ComprovaPuntsReferencia(
        europa, "+proj=lcc +lat_0=52 +lon_0=10 +lat_1=35 +lat_2=65 +x_0=4000000 +y_0=2800000 +ellps=GRS80",
        {{10, 52, 4000000.000000000, 2800000.000000000},
         {-20, 30, 1114400.848478443, 988703.306995393},
         {40, 70, 5152963.929089908, 5019300.355387964},
         {5, 45, 3617706.915630683, 2060237.533299944}},
        1e-5, 1e-3);
}

TEST_F(Coniques, LambertCoincideixAmbPROJ)
{
    SistemaManual lcc_esfera("Lambert_Conformal_Conic", R, 0.0, {-96, 23, 33, 45, 1000, 2000});
    // The latitudes stop at 30 degrees beyond the equator because the radius grows without bound
    // towards the pole opposite the cone's apex.
    ComparaGraella(lcc_esfera,
                   "+proj=lcc +R=6371000 +lon_0=-96 +lat_0=23 +lat_1=33 +lat_2=45 +x_0=1000 +y_0=2000", -30,
                   85, 1e-5, 1e-5);
    SistemaManual lcc("Lambert_Conformal_Conic", 6378137.0, 298.257222101,
                      {10, 52, 35, 65, 4000000, 2800000});
    // The inverse goes through the conformal series: well under a millimetre.
    ComparaGraella(lcc,
                   "+proj=lcc +lat_0=52 +lon_0=10 +lat_1=35 +lat_2=65 +x_0=4000000 +y_0=2800000 +ellps=GRS80",
                   -30, 85, 1e-5, 1e-3);
    // Both parallels are southern, so the cone's apex is the south pole and the latitude range is
    // mirrored: -85 to 30.
    SistemaManual lcc_sud("Lambert_Conformal_Conic", A_INTL, INV_F_INTL, {-60, -40, -30, -50, 0, 0});
    ComparaGraella(lcc_sud, "+proj=lcc +lat_0=-40 +lon_0=-60 +lat_1=-30 +lat_2=-50 +ellps=intl", -85, 30,
                   1e-5, 1e-3);
}

TEST_F(Coniques, LambertConstantsIImpressio)
{
    // With equal parallels the two-parallel formula for n becomes 0/0, so n has to come from the
    // sine of the single parallel. The sphere and the ellipsoid are both tried.
    for (double inv_f : {0.0, INV_F_WGS84})
    {
        SistemaManual lcc("Lambert_Conformal_Conic", A_WGS84, inv_f, {3, 40, 40, 40, 0, 0});
        ASSERT_EQ(0, lcc.preparat);
        EXPECT_DOUBLE_EQ(std::sin(40 * G), lcc.sr.projeccio.CONSTANTS[CT_LCC_N]) << inv_f;
        // The sphere stores 3 constants and the ellipsoid 8, so an index past the third is valid
        // on the ellipsoid only.
        EXPECT_EQ(inv_f == 0.0 ? 3u : 8u, lcc.sr.projeccio.N_CONSTANTS);
        char text[256];
        EXPECT_STREQ(
            "lambda_0: 3.000\nfi_0: 40.000, fi_1: 40.000, fi_2: 40.000\nfals est: 0.00, fals nord: 0.00\n",
            PROJECCIO_LAMBERT_CONICA.EscriuParametresProjeccio(&lcc.sr, text));
        // The central meridian comes back exactly.
        PUNT_3D p = lcc.Directa(3 * G, 50 * G);
        EXPECT_NEAR(3 * G, lcc.Inversa(p.x, p.y).x, 1e-15);
    }
    EXPECT_TRUE(TextsCaixes().empty());
    // At the south pole t would be the tangent of 90 degrees, which has no finite value, so a
    // named marker is returned instead.
    EXPECT_EQ(SENSE_VALOR_T_CONFORME, CalculaTConforme(0.08, -PI / 2));
}

TEST_F(Coniques, LambertPinces)
{
    SistemaManual esfera("Lambert_Conformal_Conic", R, 0.0, {0, 40, 33, 45, 100, 200});
    const double *c = esfera.sr.projeccio.CONSTANTS;
    uint32_t codi = 9;
    // The north pole is the apex, where the radius is 0: whatever the longitude, x is the false
    // easting and y is rho_0 plus the false northing.
    PUNT_3D p = esfera.Directa(0.5, PI / 2, &codi);
    EXPECT_EQ(0u, codi);
    EXPECT_DOUBLE_EQ(100, p.x);
    EXPECT_DOUBLE_EQ(c[CT_LCC_RHO_0] + 200, p.y);
    p = esfera.Directa(0, -40 * G, &codi);
    EXPECT_EQ(1u, codi);
    // The expected radius uses tan(PI/32), an angle of 5.625 degrees, where latitude -40 itself
    // would give 45 - 20 = 25 degrees. Code 1 reports the substitution.
    EXPECT_DOUBLE_EQ(c[CT_LCC_RHO_0] - R * c[CT_LCC_F] / std::pow(std::tan(PI / 32), c[CT_LCC_N]) + 200, p.y);

    SistemaManual ell("Lambert_Conformal_Conic", A_WGS84, INV_F_WGS84, {0, 40, 33, 45, 0, 0});
    // On the ellipsoid, -80 lands on the same point as -33.75 and still returns 0, so the code
    // does not tell a caller that the latitude was clamped.
    PUNT_3D a = ell.Directa(0.3, -80 * G, &codi);
    EXPECT_EQ(0u, codi);
    PUNT_3D b = ell.Directa(0.3, -33.75 * G, &codi);
    EXPECT_DOUBLE_EQ(b.x, a.x);
    EXPECT_DOUBLE_EQ(b.y, a.y);
    // The inverse leaves its input less the false origin.
    SistemaManual fals("Lambert_Conformal_Conic", A_WGS84, INV_F_WGS84, {0, 40, 33, 45, 100, 200});
    // The inverse writes to its input: 1100 - 100 and 2200 - 200 remain there. A caller that needs
    // the original coordinates must keep a copy.
    PUNT_3D in = {1100, 2200, 1}, out;
    EXPECT_EQ(0u, fals.sr.projeccio.ProjeccioInversa(&fals.sr, &out, &in));
    EXPECT_EQ(1000, in.x);
    EXPECT_EQ(2000, in.y);
}

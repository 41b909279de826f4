// Conic projections: cone constants, the clamps of the Lambert conformal forwards, the Albers
// apex line, the equidistant longitude reduction, the inverses that change their input, and
// agreement with PROJ over grids of points.
#include "messages/general.h"
#include "proj_support.h"
#include "refsys/projection_formulas.h"
#include "refsys/projections_conic.h"
#include "refsys_fixture.h"
#include "refsys_manual.h"

#include <cmath>

using namespace kxsr;

namespace
{
const double PI = 3.14159265358979323846;
// Degrees to radians; the wrappers take and return radians, while the cct points are in degrees.
const double G = PI / 180;
const double R = 6371000.0;
} // namespace

// Fixture whose grid check follows the central meridian of the system it is given.
class Coniques : public SistRefTest
{
  protected:
    // `lat_min` and `lat_max` must stay within the latitudes the projection handles without
    // clamping, since each forward is required to return 0 and match PROJ.
    void ComparaGraella(SistemaManual &s, const std::string &operacio, double lat_min, double lat_max,
                        double tol_directa, double tol_inversa)
    {
        ASSERT_EQ(0, s.preparat) << operacio;
        if (!HiHaCct()) GTEST_SKIP() << "PROJ's cct is not installed";
        // The set-up has left the parameter in radians, so it is turned back into degrees for the
        // cct points.
        double lambda_0 = s.sr.projeccio.PARAMETRES[PAR_CON_LAMBDA_0].valor / G;
        std::vector<Punt> punts;
        // 17 longitudes by 11 latitudes, 187 points. The 1e-9 slack keeps the last row when the
        // repeated additions overshoot `lat_max` by a rounding error.
        for (double dl = -60; dl <= 60; dl += 7.5)
            for (double lat = lat_min; lat <= lat_max + 1e-9; lat += (lat_max - lat_min) / 10)
                punts.push_back({lambda_0 + dl, lat, 0});
        std::vector<Punt> ref = ExecutaCct(operacio, punts, false, dir);
        ASSERT_EQ(punts.size(), ref.size()) << operacio;
        for (size_t i = 0; i < punts.size(); i++)
        {
            uint32_t c1 = 9, c2 = 9;
            PUNT_3D p = s.Directa(punts[i][0] * G, punts[i][1] * G, &c1);
            EXPECT_EQ(0u, c1) << operacio << " at " << punts[i][0] << " " << punts[i][1];
            EXPECT_LE(std::hypot(p.x - ref[i][0], p.y - ref[i][1]), tol_directa)
                << operacio << " forward at " << punts[i][0] << " " << punts[i][1] << ": " << p.x << " "
                << p.y << " against " << ref[i][0] << " " << ref[i][1];
            // Fed with PROJ's coordinates, so the inverse is judged apart from the forward.
            PUNT_3D g = s.Inversa(ref[i][0], ref[i][1], &c2);
            EXPECT_EQ(0u, c2) << operacio << " at " << punts[i][0] << " " << punts[i][1];
            // Ground distance in metres: the longitude difference is folded into half a turn
            // either way and shrunk by the cosine of the latitude, at 111195 m to the degree.
            double de = std::remainder(g.x / G - punts[i][0], 360.0) * std::cos(punts[i][1] * G) * 111195.0;
            double dn = (g.y / G - punts[i][1]) * 111195.0;
            EXPECT_LE(std::hypot(de, dn), tol_inversa)
                << operacio << " inverse at " << punts[i][0] << " " << punts[i][1];
        }
    }
};

TEST_F(Coniques, CoincideixenAmbPROJ)
{
    // The values are central longitude, origin latitude, the two standard parallels, false easting
    // and false northing. The grid begins at -30 because the Lambert forwards are clamped further
    // south, as LambertPinces shows.
    SistemaManual lcc_esfera("Lambert_Conformal_Conic", R, 0.0, {-96, 23, 33, 45, 1000, 2000});
    ComparaGraella(lcc_esfera, "+proj=lcc +R=6371000 +lon_0=-96 +lat_0=23 +lat_1=33 +lat_2=45 +x_0=1000 +y_0=2000",
                   -30, 85, 1e-5, 1e-5);
    SistemaManual lcc("Lambert_Conformal_Conic", 6378137.0, 298.257222101, {10, 52, 35, 65, 4000000, 2800000});
    // The inverse goes through the conformal series: well under a millimetre.
    ComparaGraella(lcc, "+proj=lcc +lat_0=52 +lon_0=10 +lat_1=35 +lat_2=65 +x_0=4000000 +y_0=2800000 +ellps=GRS80",
                   -30, 85, 1e-5, 1e-3);
    // Southern parallels make the cone constant negative and turn the cone over, so the latitude
    // range is mirrored too, from -85 to 30.
    SistemaManual lcc_sud("Lambert_Conformal_Conic", A_INTL, INV_F_INTL, {-60, -40, -30, -50, 0, 0});
    ComparaGraella(lcc_sud, "+proj=lcc +lat_0=-40 +lon_0=-60 +lat_1=-30 +lat_2=-50 +ellps=intl", -85, 30, 1e-5,
                   1e-3);
    SistemaManual albers("Albers_Equal_Area_Conic", R, 0.0, {-96, 23, 29.5, 45.5, 0, 0});
    ComparaGraella(albers, "+proj=aea +R=6371000 +lon_0=-96 +lat_0=23 +lat_1=29.5 +lat_2=45.5", -60, 85, 1e-5,
                   1e-5);
    // The sphere needs no series for the meridian arc, so its tolerance is far tighter than that
    // of the ellipsoid below.
    SistemaManual eqdc_esfera("Conic_Equidistant", R, 0.0, {0, 40, 33, 45, 0, 0});
    ComparaGraella(eqdc_esfera, "+proj=eqdc +R=6371000 +lat_0=40 +lat_1=33 +lat_2=45", -80, 85, 1e-5, 1e-5);
    // The meridian arc series stops at the sixth power of e: a few millimetres at most.
    SistemaManual eqdc("Conic_Equidistant", A_INTL, INV_F_INTL, {-3, 40, 37, 43, 500000, 0});
    ComparaGraella(eqdc, "+proj=eqdc +lon_0=-3 +lat_0=40 +lat_1=37 +lat_2=43 +x_0=500000 +ellps=intl", -80, 85,
                   5e-3, 5e-3);
}

TEST_F(Coniques, LambertConstantsIImpressio)
{
    // An inverse flattening of 0 stands for the sphere, so both Lambert variants go through the
    // same checks.
    for (double inv_f : {0.0, INV_F_WGS84})
    {
        SistemaManual lcc("Lambert_Conformal_Conic", A_WGS84, inv_f, {3, 40, 40, 40, 0, 0});
        ASSERT_EQ(0, lcc.preparat);
        // With equal parallels the general formula for the cone constant is 0 / 0; the limit,
        // sin(40) or about 0.643, must be used instead.
        EXPECT_DOUBLE_EQ(std::sin(40 * G), lcc.sr.projeccio.CONSTANTS[0]) << inv_f;
        EXPECT_EQ(inv_f == 0.0 ? 3u : 8u, lcc.sr.projeccio.N_CONSTANTS);
        char text[256];
        EXPECT_STREQ("lambda_0: 3.000\nfi_0: 40.000, fi_1: 40.000, fi_2: 40.000\nfals est: 0.00, fals nord: 0.00\n",
                     EscriuParametresLambertConica(&lcc.sr, text));
        // The central meridian comes back exactly.
        PUNT_3D p = lcc.Directa(3 * G, 50 * G);
        EXPECT_NEAR(3 * G, lcc.Inversa(p.x, p.y).x, 1e-15);
    }
    // Six different values, so a parameter printed in the wrong place would show.
    SistemaManual albers("Albers_Equal_Area_Conic", R, 0.0, {1, 2, 3, 4, 5, 6});
    char text[256];
    EXPECT_STREQ("lambda_0: 1.000, fi_0: 2.000, fi_1: 3.000, fi_2: 4.000\nfals est: 5.00, fals nord: 6.00\n",
                 EscriuParametresAlbers(&albers.sr, text));
    EXPECT_TRUE(TextsCaixes().empty());
    // At the south pole the conformal t grows without limit, so the function returns a marker that
    // callers have to test for.
    EXPECT_EQ(SENSE_VALOR_T_CONFORME, CalculaTConforme(0.08, -PI / 2));
}

TEST_F(Coniques, LambertPinces)
{
    SistemaManual esfera("Lambert_Conformal_Conic", R, 0.0, {0, 40, 33, 45, 100, 200});
    const double *c = esfera.sr.projeccio.CONSTANTS;
    uint32_t codi = 9;
    // At the pole on the cone's side the radius is 0: the longitude of 0.5 has no effect, and the
    // point is the apex, rho_0 above the false origin.
    PUNT_3D p = esfera.Directa(0.5, PI / 2, &codi);
    EXPECT_EQ(0u, codi);
    EXPECT_DOUBLE_EQ(100, p.x);
    EXPECT_DOUBLE_EQ(c[2] + 200, p.y);
    p = esfera.Directa(0, -40 * G, &codi);
    EXPECT_EQ(1u, codi);
    // tan(pi / 32) is tan(pi / 4 + fi / 2) at fi = -78.75 degrees, so -40 comes out with the
    // radius of that latitude, and code 1 tells the caller that the position is not its own.
    EXPECT_DOUBLE_EQ(c[2] - R * c[1] / std::pow(std::tan(PI / 32), c[0]) + 200, p.y);

    SistemaManual ell("Lambert_Conformal_Conic", A_WGS84, INV_F_WGS84, {0, 40, 33, 45, 0, 0});
    // The ellipsoid is clamped differently: -80 gives the same point as -33.75, with code 0, so
    // the caller gets no sign of it.
    PUNT_3D a = ell.Directa(0.3, -80 * G, &codi);
    EXPECT_EQ(0u, codi);
    PUNT_3D b = ell.Directa(0.3, -33.75 * G, &codi);
    EXPECT_DOUBLE_EQ(b.x, a.x);
    EXPECT_DOUBLE_EQ(b.y, a.y);
    // The inverse leaves its input less the false origin.
    SistemaManual fals("Lambert_Conformal_Conic", A_WGS84, INV_F_WGS84, {0, 40, 33, 45, 100, 200});
    PUNT_3D in = {1100, 2200, 1}, out;
    // Called directly because the Inversa wrapper keeps its input to itself.
    EXPECT_EQ(0u, fals.sr.projeccio.ProjeccioInversa(&fals.sr, &out, &in));
    EXPECT_EQ(1000, in.x);
    EXPECT_EQ(2000, in.y);
}

TEST_F(Coniques, AlbersIEquidistant)
{
    SistemaManual ell("Albers_Equal_Area_Conic", A_INTL, INV_F_INTL, {0, 0, 30, 40, 0, 0});
    EXPECT_EQ(1, ell.preparat);
    EXPECT_EQ(std::vector<std::string>{Format(msg_general::Projeccio_s_nomes_esfera, "Albers_Equal_Area_Conic")}, TextsCaixes());
    KxGravadoraBuida();
    // Both parallels on the equator give a cone constant of 0, so there is no cone. The set-up
    // returns 1 without a message and the forward pointer is null; Directa must not be called on
    // this system.
    SistemaManual defecte("Albers_Equal_Area_Conic", R, 0.0, {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(1, defecte.preparat);
    EXPECT_EQ(nullptr, defecte.sr.projeccio.ProjeccioDirecta);
    EXPECT_TRUE(TextsCaixes().empty());

    // The horizontal line through the apex: output unwritten.
    SistemaManual albers("Albers_Equal_Area_Conic", R, 0.0, {0, 20, 30, 40, 0, 100});
    // With y equal to rho_0 plus the false northing, the vertical distance to the apex is 0. The
    // inverse returns 1 there even though x is 5000 m away from it.
    PUNT_3D in = {5000, albers.sr.projeccio.CONSTANTS[2] + 100, 1}, out = {-1, -2, -3};
    EXPECT_EQ(1u, albers.sr.projeccio.ProjeccioInversa(&albers.sr, &out, &in));
    EXPECT_EQ(-1, out.x);
    EXPECT_EQ(-2, out.y);
    // Inside the circle of the north pole: the sine is clamped.
    uint32_t codi = 9;
    // In this projection the pole is an arc, not the apex. A point 1000 m from the apex lies
    // inside that arc, where the formula gives a sine above 1.
    PUNT_3D g = albers.Inversa(0, albers.sr.projeccio.CONSTANTS[2] + 100 - 1000, &codi);
    EXPECT_EQ(1u, codi);
    EXPECT_EQ(PI / 2, g.y);
    PUNT_3D pol = albers.Directa(0, PI / 2);
    g = albers.Inversa(pol.x, pol.y - 10, &codi);
    EXPECT_EQ(0u, codi);
    // The sine is flat near 90 degrees, so 10 m on the plane is about 1.2e-3 radians of latitude
    // here; hence the loose tolerance.
    EXPECT_NEAR(PI / 2, g.y, 5e-3) << "just south of the pole";

    // A longitude just past pi within the tolerance of the reduction stays.
    SistemaManual eqdc("Conic_Equidistant", A_INTL, INV_F_INTL, {170, 40, 33, 45, 10, 20});
    const double *c = eqdc.sr.projeccio.CONSTANTS;
    const double n = c[CT_EQDC_N], rho_0 = c[CT_EQDC_RHO_0];
    // The two longitudes fall on either side of a tolerance of 1e-8: the first is returned as it
    // is, the second comes back less a full turn, close to -pi.
    for (double lambda : {PI + 5e-9, PI + 1e-6})
    {
        // Builds the plane point from polar coordinates about the apex. A radius of rho_0 places
        // it on the origin latitude, so only the longitude is being tried.
        double theta = n * (lambda - 170 * G), rho = rho_0;
        PUNT_3D q = {rho * std::sin(theta) + 10, rho_0 - rho * std::cos(theta) + 20, 0}, g;
        PUNT_3D copia = q;
        EXPECT_EQ(0u, eqdc.sr.projeccio.ProjeccioInversa(&eqdc.sr, &g, &q));
        double esperat = lambda > PI + 1e-8 ? lambda - 2 * PI : lambda;
        EXPECT_NEAR(esperat, g.x, 1e-10) << lambda;
        // `copia` holds the point as it was before the call, since the inverse takes the false
        // origin off `q` itself.
        EXPECT_EQ(copia.x - 10, q.x);
        EXPECT_EQ(copia.y - 20, q.y);
    }
}

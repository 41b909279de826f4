// Azimuthal projections: the aspect each set-up chooses, the centre, antipode and disc edge,
// the inverses that change their input, and agreement with PROJ over grids of points around
// the centre.
#include "messages/general.h"
#include "proj_support.h"
#include "refsys/projection_formulas.h"
#include "refsys/projections_azimuthal.h"
#include "refsys_fixture.h"
#include "refsys_manual.h"

#include <cmath>

using namespace kxsr;

namespace
{
const double PI = 3.14159265358979323846;
// Multiplying by G turns degrees into radians; dividing by it turns them back.
const double G = PI / 180;
const double R = 6371000.0;
const double A_GRS80 = 6378137.0;
const double INV_F_GRS80 = 298.257222101;
} // namespace

// Fixture whose grid check runs one prepared system against cct in both directions.
class Azimutals : public SistRefTest
{
  protected:
    // Points of a world grid within `max_dist` degrees of arc of the centre, through PROJ and
    // back; tolerances in metres on the plane and on the ground.
    void ComparaGraella(SistemaManual &s, const std::string &operacio, double max_dist, double tol_directa,
                        double tol_inversa)
    {
        // Stops before projecting with a system whose set-up failed. Both this assertion and the
        // skip below return from this helper only, so the calling test goes on to its next
        // statement.
        ASSERT_EQ(0, s.preparat) << operacio;
        if (!HiHaCct()) GTEST_SKIP() << "PROJ's cct is not installed";
        // Read after the set-up, when these parameters are already in radians, so they go straight
        // into the sines and cosines below.
        double lambda_0 = s.sr.projeccio.PARAMETRES[PAR_AZ_LAMBDA_0].valor, fi_1 = s.sr.projeccio.PARAMETRES[PAR_AZ_FI_1].valor;
        std::vector<Punt> punts;
        // The grid has 36 longitudes by 24 latitudes, 864 points before the filter. The
        // half-degree starts keep it off the poles and off the 180 degree meridian.
        for (double lon = -177.5; lon <= 178; lon += 10)
            for (double lat = -87.5; lat <= 88; lat += 7.5)
            {
                // Cosine of the arc from the centre, by the spherical law of cosines. Rounding
                // above 1 is cut by fmin; rounding below -1 makes acos return NaN, the comparison
                // fails, and a point at the antipode is left out, as it would be anyway.
                double cos_c = std::sin(fi_1) * std::sin(lat * G) +
                               std::cos(fi_1) * std::cos(lat * G) * std::cos(lon * G - lambda_0);
                if (std::acos(std::fmin(1.0, cos_c)) < max_dist * G) punts.push_back({lon, lat, 0});
            }
        // Guards against a distance filter so tight that the comparison would pass on almost no
        // points.
        ASSERT_GT(punts.size(), 20u);
        std::vector<Punt> ref = ExecutaCct(operacio, punts, false, dir);
        ASSERT_EQ(punts.size(), ref.size()) << operacio;
        for (size_t i = 0; i < punts.size(); i++)
        {
            // Starting at 9 means a code that is never written cannot pass for success.
            uint32_t c1 = 9, c2 = 9;
            PUNT_3D p = s.Directa(punts[i][0] * G, punts[i][1] * G, &c1);
            EXPECT_EQ(0u, c1) << operacio << " at " << punts[i][0] << " " << punts[i][1];
            EXPECT_LE(std::hypot(p.x - ref[i][0], p.y - ref[i][1]), tol_directa)
                << operacio << " forward at " << punts[i][0] << " " << punts[i][1] << ": " << p.x << " "
                << p.y << " against " << ref[i][0] << " " << ref[i][1];
            // The inverse starts from PROJ's coordinates rather than from `p`, so an error in the
            // forward cannot cancel or add to one in the inverse.
            PUNT_3D g = s.Inversa(ref[i][0], ref[i][1], &c2);
            EXPECT_EQ(0u, c2) << operacio << " at " << punts[i][0] << " " << punts[i][1];
            // Folds the difference into -180 to 180, so the same meridian written two ways agrees:
            // 357.5 against -2.5 gives 360, which folds to 0.
            double dlon = std::remainder(g.x / G - punts[i][0], 360.0);
            // One degree of arc on the sphere of radius R is 6371000 * pi / 180, about 111195 m; a
            // degree of longitude shrinks with the cosine of the latitude.
            double de = dlon * std::cos(punts[i][1] * G) * 111195.0;
            double dn = (g.y / G - punts[i][1]) * 111195.0;
            EXPECT_LE(std::hypot(de, dn), tol_inversa)
                << operacio << " inverse at " << punts[i][0] << " " << punts[i][1] << ": " << g.x / G << " "
                << g.y / G;
        }
    }
};

TEST_F(Azimutals, EquidistantCoincideixAmbPROJ)
{
    // The values are central longitude, central latitude, false easting and false northing. The
    // limit of 170 degrees keeps clear of the antipode, which this projection spreads over a whole
    // circle of radius pi * R.
    SistemaManual obliqua("Azimuthal_Equidistant", R, 0.0, {10, 40, 1000, 2000});
    ComparaGraella(obliqua, "+proj=aeqd +R=6371000 +lon_0=10 +lat_0=40 +x_0=1000 +y_0=2000", 170, 1e-5, 1e-5);
    SistemaManual nord("Azimuthal_Equidistant", R, 0.0, {-30, 90, 0, 0});
    ComparaGraella(nord, "+proj=aeqd +R=6371000 +lon_0=-30 +lat_0=90", 170, 1e-5, 1e-5);
    SistemaManual sud("Azimuthal_Equidistant", R, 0.0, {0, -90, 500, 0});
    ComparaGraella(sud, "+proj=aeqd +R=6371000 +lat_0=-90 +x_0=500", 170, 1e-5, 1e-5);
}

TEST_F(Azimutals, EquivalentCoincideixAmbPROJ)
{
    // At 160 degrees from the centre the radius is 2R sin(80), about 1.97R, still inside the disc
    // edge at 2R where the inverse loses precision.
    SistemaManual obliqua("Lambert_Azimuthal_Equal_Area", R, 0.0, {-100, 45, 0, 0});
    ComparaGraella(obliqua, "+proj=laea +R=6371000 +lon_0=-100 +lat_0=45", 160, 1e-5, 1e-5);
    SistemaManual equatorial("Lambert_Azimuthal_Equal_Area", R, 0.0, {20, 0, 100, 100});
    ComparaGraella(equatorial, "+proj=laea +R=6371000 +lon_0=20 +lat_0=0 +x_0=100 +y_0=100", 160, 1e-5, 1e-5);
    // Latitudes of exactly 90 and -90 select the polar aspects, which have formulas of their own.
    SistemaManual nord("Lambert_Azimuthal_Equal_Area", R, 0.0, {0, 90, 0, 0});
    ComparaGraella(nord, "+proj=laea +R=6371000 +lat_0=90", 160, 1e-5, 1e-5);
    SistemaManual sud("Lambert_Azimuthal_Equal_Area", R, 0.0, {45, -90, 0, 0});
    ComparaGraella(sud, "+proj=laea +R=6371000 +lat_0=-90 +lon_0=45", 160, 1e-5, 1e-5);
    // The ellipsoid goes through the authalic series, which stop at the sixth power of e: some
    // millimetres at a quarter of the earth from the centre.
    SistemaManual europa("Lambert_Azimuthal_Equal_Area", A_GRS80, INV_F_GRS80, {10, 52, 4321000, 3210000});
    ComparaGraella(europa, "+proj=laea +lat_0=52 +lon_0=10 +x_0=4321000 +y_0=3210000 +ellps=GRS80", 120, 5e-3,
                   1e-2);
    SistemaManual artic("Lambert_Azimuthal_Equal_Area", A_GRS80, INV_F_GRS80, {0, 90, 0, 0});
    ComparaGraella(artic, "+proj=laea +lat_0=90 +ellps=GRS80", 120, 5e-3, 1e-2);
    SistemaManual antartic("Lambert_Azimuthal_Equal_Area", A_INTL, INV_F_INTL, {-60, -90, 0, 0});
    ComparaGraella(antartic, "+proj=laea +lat_0=-90 +lon_0=-60 +ellps=intl", 120, 5e-3, 1e-2);
}

TEST_F(Azimutals, EquidistantCentreIAntipoda)
{
    // An ellipsoid is refused with code 1 and one message naming the projection, even in the polar
    // aspect.
    SistemaManual ell("Azimuthal_Equidistant", A_INTL, INV_F_INTL, {0, 90, 0, 0});
    EXPECT_EQ(1, ell.preparat);
    EXPECT_EQ(std::vector<std::string>{Format(msg_general::Projeccio_s_nomes_esfera, "Azimuthal_Equidistant")}, TextsCaixes());

    SistemaManual polar("Azimuthal_Equidistant", R, 0.0, {0, 90, 100, 200});
    ASSERT_EQ(4u, polar.sr.projeccio.N_CONSTANTS);
    PUNT_3D p = polar.Directa(0, 0);
    EXPECT_DOUBLE_EQ(100, p.x);
    // The equator lies a quarter of a great circle from the pole, R * pi / 2 or about 10007543 m,
    // and the central meridian runs down from it; the false northing of 200 is then added.
    EXPECT_DOUBLE_EQ(-R * PI / 2 + 200, p.y);
    char text[128];
    // The text shows degrees although the set-up has turned the stored angles into radians.
    EXPECT_STREQ("lambda_0: 0.000\nfi_1=90.000\nfals est: 100.00, fals nord: 200.00\n",
                 EscriuParametresAzimutal(&polar.sr, text));

    SistemaManual obl("Azimuthal_Equidistant", R, 0.0, {10, 40, 1000, 2000});
    uint32_t codi = 9;
    // At the centre the scale factor c / sin(c) is 0 / 0, so the forward has to treat it apart and
    // give the false origin.
    p = obl.Directa(10 * G, 40 * G, &codi);
    EXPECT_EQ(0u, codi);
    EXPECT_DOUBLE_EQ(1000, p.x);
    EXPECT_DOUBLE_EQ(2000, p.y);
    // The antipode, where the cosine of the distance comes out exactly -1.
    SistemaManual equador("Azimuthal_Equidistant", R, 0.0, {0, 0, 1000, 2000});
    // Half a great circle due east: x is pi * R, about 20015087 m, plus the false easting, and the
    // code is still 0.
    p = equador.Directa(PI, 0, &codi);
    EXPECT_EQ(0u, codi);
    EXPECT_DOUBLE_EQ(R * PI + 1000, p.x);
    EXPECT_DOUBLE_EQ(2000, p.y);
    // Called through the pointer because the Inversa wrapper would hide the change made to `in`.
    // The height passes through untouched.
    PUNT_3D in = {1000, 2000, 4}, out;
    EXPECT_EQ(0u, obl.sr.projeccio.ProjeccioInversa(&obl.sr, &out, &in));
    EXPECT_DOUBLE_EQ(10 * G, out.x);
    EXPECT_DOUBLE_EQ(40 * G, out.y);
    EXPECT_EQ(4, out.z);
    EXPECT_EQ(0, in.x) << "left less the false origin";
    EXPECT_EQ(0, in.y);
}

TEST_F(Azimutals, EquivalentEsferaAspectesIVores)
{
    SistemaManual obl("Lambert_Azimuthal_Equal_Area", R, 0.0, {10, 40, 1000, 2000});
    uint32_t codi = 9;
    // The antipode of (10, 40) is (-170, -40). It has no single image, so the forward returns 1
    // with a point on the disc edge, 2R above the false origin.
    PUNT_3D p = obl.Directa(-170 * G, -40 * G, &codi);
    EXPECT_EQ(1u, codi);
    EXPECT_EQ(1000, p.x);
    EXPECT_EQ(2 * R + 2000, p.y);
    // Only 1 m sideways from the edge, which puts the radius about 4e-8 m beyond 2R; that is
    // enough for code 1, and the output is then the centre.
    PUNT_3D g = obl.Inversa(1000 + 2 * R, 2000 + 1, &codi);
    EXPECT_EQ(1u, codi) << "beyond the disc";
    EXPECT_DOUBLE_EQ(10 * G, g.x);
    EXPECT_DOUBLE_EQ(40 * G, g.y);
    g = obl.Inversa(1000, 2000, &codi);
    EXPECT_EQ(0u, codi);
    EXPECT_DOUBLE_EQ(40 * G, g.y);

    // Exactly 0 picks the equatorial forward; a tiny latitude the oblique one: both agree away
    // from the antipode.
    SistemaManual equatorial("Lambert_Azimuthal_Equal_Area", R, 0.0, {0, 0, 0, 0});
    // 1e-300 degrees is about 1.7e-302 radians, still a nonzero double, so the test for an exact
    // zero fails.
    SistemaManual gairebe("Lambert_Azimuthal_Equal_Area", R, 0.0, {0, 1e-300, 0, 0});
    PUNT_3D a = equatorial.Directa(0.7, 0.3), b = gairebe.Directa(0.7, 0.3);
    EXPECT_NEAR(a.x, b.x, 1e-6);
    EXPECT_NEAR(a.y, b.y, 1e-6);
    p = equatorial.Directa(PI, 0, &codi);
    EXPECT_EQ(1u, codi);
    EXPECT_EQ(0, p.x);
    EXPECT_EQ(2 * R, p.y);
    // Half a radian north of the antipode the forward works normally, so the failure is confined
    // to the point itself.
    p = equatorial.Directa(PI, 0.5, &codi);
    EXPECT_EQ(0u, codi);
    // Points that cannot be projected are reported through the code alone, without a message box.
    EXPECT_TRUE(TextsCaixes().empty());
}

TEST_F(Azimutals, EquivalentEllipsoide)
{
    SistemaManual obl("Lambert_Azimuthal_Equal_Area", A_GRS80, INV_F_GRS80, {10, 52, 4321000, 3210000});
    ASSERT_EQ(8u, obl.sr.projeccio.N_CONSTANTS);
    const double *c = obl.sr.projeccio.CONSTANTS;
    // The authalic radius is a * sqrt(qp / 2). On a sphere qp is exactly 2 and the radius equals
    // a; the small flattening of GRS80 moves qp only slightly below 2.
    EXPECT_NEAR(A_GRS80 * std::sqrt(c[CT_LAEA_QP] / 2), c[CT_LAEA_RQ], 1e-6);
    EXPECT_NEAR(2.0, c[CT_LAEA_QP], 0.01);
    // The exact false origin: output unwritten.
    PUNT_3D in = {4321000, 3210000, 5}, out = {-1, -2, -3};
    // Differs from the sphere above, where the false origin inverts to the centre with code 0.
    EXPECT_EQ(1u, obl.sr.projeccio.ProjeccioInversa(&obl.sr, &out, &in));
    EXPECT_EQ(-1, out.x);
    EXPECT_EQ(-2, out.y);
    // A longitude more than a quarter turn from the centre keeps its quadrant.
    uint32_t codi = 9;
    // The point is 120 degrees of longitude from the centre, where an arctangent that ignored the
    // signs of its arguments would land in the wrong quadrant.
    PUNT_3D p = obl.Directa(130 * G, 60 * G, &codi);
    EXPECT_EQ(0u, codi);
    PUNT_3D g = obl.Inversa(p.x, p.y, &codi);
    EXPECT_EQ(0u, codi);
    EXPECT_NEAR(130 * G, g.x, 1e-9);
    EXPECT_NEAR(60 * G, g.y, 1e-9);

    // The polar aspects have no slots 5 to 7.
    SistemaManual nord("Lambert_Azimuthal_Equal_Area", A_GRS80, INV_F_GRS80, {0, 90, 0, 0});
    EXPECT_EQ(0.0, nord.sr.projeccio.CONSTANTS[CT_LAEA_RQ]);
    // The pole is the centre here, so the longitude of 0.2 must have no effect.
    p = nord.Directa(0.2, PI / 2, &codi);
    EXPECT_EQ(0u, codi);
    EXPECT_NEAR(0, p.x, 1e-6);
    EXPECT_NEAR(0, p.y, 1e-6);
}

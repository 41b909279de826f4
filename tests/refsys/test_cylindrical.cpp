// Cylindrical projections: set-ups and their refusals, the pole clamps of Mercator, the clamped
// standard parallel of the equal-area projection, the inverse that changes its input, and
// agreement with PROJ over grids of points.
#include "messages/general.h"
#include "proj_support.h"
#include "refsys/projection_formulas.h"
#include "refsys/projections_cylindrical.h"
#include "refsys_fixture.h"
#include "refsys_manual.h"

#include <cmath>

using namespace kxsr;

namespace
{
const double PI = 3.14159265358979323846;
// Set-up parameters are given in degrees but stored in radians, and Directa and Inversa work in
// radians. G converts between them: 60 * G is about 1.0472.
const double G = PI / 180;
const double R = 6371000.0;
} // namespace

// Fixture for the cylindrical tests. Its helper projects a grid of points, has PROJ do the same
// work through cct, and compares the two point by point, so both lists must keep the same order
// and length.
class Cilindriques : public SistRefTest
{
  protected:
    // Forward and inverse against PROJ over a world grid (latitudes within +-max_lat), and the
    // round trip of every point; tolerances in metres on the plane and on the ground. Longitudes
    // stay within half a turn of the central meridian, which these projections do not reduce.
    void ComparaGraella(SistemaManual &s, const std::string &operacio, double max_lat, double tol_directa,
                        double tol_inversa)
    {
        // The fatal assertion and the skip leave this helper alone, not the calling test, which
        // goes on to its next grid.
        ASSERT_EQ(0, s.preparat) << operacio;
        if (!HiHaCct()) GTEST_SKIP() << "PROJ's cct is not installed";
        std::vector<Punt> punts;
        // The stored central meridian is in radians, while the grid below is in degrees.
        const double lon_0 = s.sr.projeccio.PARAMETRES[PAR_CIL_LAMBDA_0].valor / G;
        // With lon_0 = 10 and max_lat = 80 this gives 29 longitudes, less -175 (185 degrees away),
        // times 17 latitudes 10 degrees apart: 476 points. The 1e-9 in the latitude loop keeps the
        // northern edge in when the summed steps round slightly high.
        for (double lon = -175; lon <= 175; lon += 12.5)
            for (double lat = -max_lat; lat <= max_lat + 1e-9; lat += max_lat / 8)
                if (std::fabs(lon - lon_0) < 179) punts.push_back({lon, lat, 0});
        std::vector<Punt> ref = ExecutaCct(operacio, punts, false, dir);
        // Results are paired by index from here on, so a missing output line must stop the
        // comparison before it reads out of step.
        ASSERT_EQ(punts.size(), ref.size()) << operacio;
        // PROJ inverts its own forward results, and the same plane points go to our inverse below.
        // A forward difference therefore cannot leak into the inverse check.
        std::vector<Punt> ref_inv = ExecutaCct(operacio, ref, true, dir);
        ASSERT_EQ(punts.size(), ref_inv.size()) << operacio;
        for (size_t i = 0; i < punts.size(); i++)
        {
            // The expected codes are 0 or 1, so starting at 9 exposes a call that leaves the code
            // unset.
            uint32_t c1 = 9, c2 = 9;
            PUNT_3D p = s.Directa(punts[i][0] * G, punts[i][1] * G, &c1);
            EXPECT_EQ(0u, c1) << operacio << " at " << punts[i][0] << " " << punts[i][1];
            EXPECT_LE(std::hypot(p.x - ref[i][0], p.y - ref[i][1]), tol_directa)
                << operacio << " forward at " << punts[i][0] << " " << punts[i][1] << ": " << p.x << " "
                << p.y << " against " << ref[i][0] << " " << ref[i][1];
            EXPECT_EQ(7.0, p.z);
            PUNT_3D g = s.Inversa(ref[i][0], ref[i][1], &c2);
            EXPECT_EQ(0u, c2) << operacio << " at " << punts[i][0] << " " << punts[i][1];
            // Degrees become metres on the ground at 111195 m per degree, which is R * pi / 180.
            // Longitude shrinks with the cosine of the latitude: at 80 degrees, 1e-9 degrees of
            // longitude is about 0.00002 m.
            double de = (g.x / G - ref_inv[i][0]) * std::cos(punts[i][1] * G) * 111195.0;
            double dn = (g.y / G - ref_inv[i][1]) * 111195.0;
            EXPECT_LE(std::hypot(de, dn), tol_inversa)
                << operacio << " inverse at " << punts[i][0] << " " << punts[i][1];
            // The round trip starts from our own forward result, not from PROJ's. Its 1e-10
            // radians are about 0.6 mm on the ground.
            PUNT_3D t = s.Inversa(p.x, p.y);
            EXPECT_NEAR(punts[i][0] * G, t.x, 1e-10) << operacio << " round trip";
            EXPECT_NEAR(punts[i][1] * G, t.y, 1e-10) << operacio << " round trip";
        }
    }
};

TEST_F(Cilindriques, CoincideixenAmbPROJ)
{
    // The values go in the order central meridian, standard parallel, false easting, false
    // northing, and must match lon_0, lat_ts, x_0 and y_0 of the PROJ string.
    SistemaManual merc_esfera("Mercator", R, 0.0, {10, 20, 1000, -2000});
    ComparaGraella(merc_esfera, "+proj=merc +R=6371000 +lon_0=10 +lat_ts=20 +x_0=1000 +y_0=-2000", 80, 1e-6,
                   1e-6);
    SistemaManual merc("Mercator", A_WGS84, INV_F_WGS84, {-3, 40, 500000, 0});
    // The four-term latitude series of the inverse is good to a fraction of a millimetre.
    ComparaGraella(merc, "+proj=merc +ellps=WGS84 +lon_0=-3 +lat_ts=40 +x_0=500000", 80, 1e-6, 1e-4);
    // The grid ends at 84 degrees because Mercator clamps y at a * pi, reached near 85 degrees,
    // and returns code 1 there, while the helper expects 0.
    SistemaManual merc_intl("Mercator", A_INTL, INV_F_INTL, {0, 0, 0, 0});
    ComparaGraella(merc_intl, "+proj=merc +ellps=intl", 84, 1e-6, 1e-4);
    // This projection takes just two parameters, with no false origin, and is set up on a sphere
    // because it refuses an ellipsoid.
    SistemaManual eqc("Cylindrical_Equidistant", R, 0.0, {15, 30});
    ComparaGraella(eqc, "+proj=eqc +R=6371000 +lon_0=15 +lat_ts=30", 89, 1e-6, 1e-6);
    SistemaManual cea_esfera("Cylindrical_Equal_Area", R, 0.0, {0, 30, 100, 200});
    ComparaGraella(cea_esfera, "+proj=cea +R=6371000 +lat_ts=30 +x_0=100 +y_0=200", 88, 1e-6, 1e-6);
    SistemaManual cea("Cylindrical_Equal_Area", A_WGS84, INV_F_WGS84, {5, 45, 0, 0});
    // PROJ's inverse goes through the authalic series alone, good to about 2 mm; ours iterates.
    ComparaGraella(cea, "+proj=cea +ellps=WGS84 +lon_0=5 +lat_ts=45", 88, 1e-6, 2.5e-3);
}

TEST_F(Cilindriques, ConstantsIImpressio)
{
    // A standard parallel of 60 degrees halves the scale, so the first constant is 3185500 and the
    // second half of that. The sphere has two constants and the ellipsoid six, so an index does
    // not mean the same thing on both.
    SistemaManual merc("Mercator", R, 0.0, {3, 60, 10, 20});
    ASSERT_EQ(0, merc.preparat);
    ASSERT_EQ(2u, merc.sr.projeccio.N_CONSTANTS);
    EXPECT_DOUBLE_EQ(R * std::cos(60 * G), merc.sr.projeccio.CONSTANTS[0]);
    EXPECT_DOUBLE_EQ(R * std::cos(60 * G) / 2, merc.sr.projeccio.CONSTANTS[1]);
    char text[256];
    EXPECT_STREQ("lambda_0: 3.000 fi_1: 60.00\nfals est: 10.00, fals nord: 20.00\n",
                 EscriuParametresMercator(&merc.sr, text));
    SistemaManual merc_e("Mercator", A_WGS84, INV_F_WGS84, {0, 0, 0, 0});
    ASSERT_EQ(6u, merc_e.sr.projeccio.N_CONSTANTS);
    EXPECT_DOUBLE_EQ(A_WGS84, merc_e.sr.projeccio.CONSTANTS[0]);
    // On the ellipsoid the second constant is a * pi, the same value at which y is clamped near
    // the poles.
    EXPECT_DOUBLE_EQ(A_WGS84 * PI, merc_e.sr.projeccio.CONSTANTS[1]);
    SistemaManual eqc("Cylindrical_Equidistant", R, 0.0, {-4, 12});
    EXPECT_STREQ("lambda_0: -4.00\nfi_1: 12.00\n", EscriuParametresCilindricaEquidistant(&eqc.sr, text));
    SistemaManual cea("Cylindrical_Equal_Area", A_WGS84, INV_F_WGS84, {1, 30, 5, 6});
    ASSERT_EQ(10u, cea.sr.projeccio.N_CONSTANTS);
    EXPECT_STREQ("lambda_0: 1.000\nfi_1: 30.000\nfals est: 5.00, fals nord: 6.00\n",
                 EscriuParametresCilindricaEquivalent(&cea.sr, text));
    // All these set-ups are valid, so none may have raised a message box.
    EXPECT_TRUE(TextsCaixes().empty());
}

TEST_F(Cilindriques, MercatorALesPolsIAlMarge)
{
    SistemaManual esfera("Mercator", R, 0.0, {0, 0, 0, 5000});
    struct
    {
        // Latitudes so close to a pole that y is replaced by R * pi, about 20015087, with the sign
        // of the latitude. The x coordinate is still computed as usual and code 1 reports the
        // clamp.
        double fi;
        double y;
    } casos[] = {{89.99999 * G, R * PI}, {-89.99999 * G, -R * PI}, {PI / 2, R * PI}};
    for (auto &c : casos)
    {
        uint32_t codi = 9;
        PUNT_3D p = esfera.Directa(0.2, c.fi, &codi);
        EXPECT_EQ(1u, codi) << c.fi;
        EXPECT_DOUBLE_EQ(c.y, p.y) << "no false northing at the clamp";
        EXPECT_DOUBLE_EQ(0.2 * R, p.x);
    }
    // Below the sine limit the false northing may still carry y past R pi.
    SistemaManual lluny("Mercator", R, 0.0, {0, 0, 0, 2e7});
    // At 85 degrees y is about 19.95 million; with the false northing of 20 million it passes R *
    // pi and is cut back to it.
    uint32_t codi = 9;
    PUNT_3D p = lluny.Directa(0, 85 * G, &codi);
    EXPECT_EQ(1u, codi);
    EXPECT_DOUBLE_EQ(R * PI, p.y);

    SistemaManual ell("Mercator", A_WGS84, INV_F_WGS84, {0, 0, 0, 0});
    p = ell.Directa(0.1, PI / 2, &codi);
    EXPECT_EQ(1u, codi);
    EXPECT_DOUBLE_EQ(A_WGS84 * PI, p.y);
    p = ell.Directa(0.1, -PI / 2, &codi);
    EXPECT_EQ(1u, codi);
    EXPECT_DOUBLE_EQ(-A_WGS84 * PI, p.y);
    // Not the pole itself, but the formula gives about 89 million here, far past a * pi (about
    // 20.04 million), so the clamp applies to the computed value too.
    p = ell.Directa(0.1, 89.9999 * G, &codi);
    EXPECT_EQ(1u, codi) << "beyond a pi";
    EXPECT_DOUBLE_EQ(A_WGS84 * PI, p.y);

    // The inverse of the false northing is the equator on both variants.
    for (SistemaManual *s : {&esfera, &ell})
    {
        // The false northing is 5000 on the sphere and 0 on the ellipsoid. Subtracting it from
        // itself leaves exactly zero, which is why the latitude can be compared without a
        // tolerance.
        double fn = s->sr.projeccio.PARAMETRES[PAR_CIL_FALS_NORD].valor;
        PUNT_3D g = s->Inversa(1000, fn, &codi);
        EXPECT_EQ(0u, codi);
        EXPECT_EQ(0.0, g.y);
        EXPECT_EQ(7.0, g.z);
    }
}

TEST_F(Cilindriques, EquidistantNomesSobreEsfera)
{
    // A refused set-up returns 1, leaves the forward pointer null and records one message naming
    // the projection. Callers must look at the result before projecting.
    SistemaManual ell("Cylindrical_Equidistant", A_INTL, INV_F_INTL, {0, 0});
    EXPECT_EQ(1, ell.preparat);
    EXPECT_EQ(nullptr, ell.sr.projeccio.ProjeccioDirecta);
    EXPECT_EQ(std::vector<std::string>{Format(msg_general::Projeccio_s_nomes_esfera, "Cylindrical_Equidistant")}, TextsCaixes());

    // Empties the recorded messages, so that the final check sees just the set-ups that follow.
    KxGravadoraBuida();
    SistemaManual eqc("Cylindrical_Equidistant", R, 0.0, {2, 0});
    ASSERT_EQ(0, eqc.preparat);
    // Three degrees east of the central meridian at true scale on the equator: x = 6371000 * 3 *
    // pi / 180, about 333585.
    PUNT_3D p = eqc.Directa(5 * G, -0.5);
    EXPECT_DOUBLE_EQ(R * 3 * G, p.x);
    EXPECT_DOUBLE_EQ(R * -0.5, p.y);
    EXPECT_EQ(7.0, p.z);
    // The code default of 90 degrees: cos is not exactly zero, every x is near 0.
    SistemaManual polar("Cylindrical_Equidistant", R, 0.0, {0, 90});
    // The cosine of the rounded right angle is about 6e-17, so x at one radian is about 4e-10 and
    // not exactly zero. The set-up accepts this parallel.
    ASSERT_EQ(0, polar.preparat);
    EXPECT_NEAR(0, polar.Directa(1.0, 0.3).x, 1e-6);
    EXPECT_TRUE(TextsCaixes().empty());
}

TEST_F(Cilindriques, EquivalentFitaElParalelEstandard)
{
    // One value beyond each limit: 89.5 is brought down to 89 and -95 up to -89, keeping the sign.
    // The set-up warns but succeeds.
    for (double fi_1 : {89.5, -95.0})
    {
        // The list is compared whole below, so the message of the previous pass must be gone.
        KxGravadoraBuida();
        SistemaManual cea("Cylindrical_Equal_Area", A_WGS84, INV_F_WGS84, {0, fi_1, 0, 0});
        ASSERT_EQ(0, cea.preparat) << "the set-up goes on";
        double signe = fi_1 > 0 ? 1 : -1;
        // The parameter itself is overwritten, in radians: 89 * pi / 180 is 1.55334. Later
        // readers, the printer among them, see the clamped value and not the one requested.
        EXPECT_DOUBLE_EQ(signe * 1.5533430342749532, Parametre(&cea.sr, "fi_1"));
        char esperat[512];
        snprintf(esperat, sizeof esperat, "%s\n%s: %.3f", Format(msg_general::Valor_s_fora_interval_s_s, "fi_1", "-89", "89").c_str(),
                 Text(msg_general::Valor_nou_utilitzat).c_str(), signe * 89.0);
        EXPECT_EQ(std::vector<std::string>{esperat}, TextsCaixes());
        char text[256];
        EXPECT_NE(nullptr, strstr(EscriuParametresCilindricaEquivalent(&cea.sr, text),
                                  signe > 0 ? "fi_1: 89.000\n" : "fi_1: -89.000\n"));
    }
}

TEST_F(Cilindriques, EquivalentEsferaRedueixLaLongitud)
{
    SistemaManual cea("Cylindrical_Equal_Area", R, 0.0, {0, 0, 0, 0});
    uint32_t codi = 9;
    // 3.5 radians lies past pi, so it is reduced to 3.5 - 2 pi, about -2.783, and the point lands
    // on the western side. Code 1 marks the reduction; 3.0 needs none and gives 0.
    PUNT_3D p = cea.Directa(3.5, 0.2, &codi);
    EXPECT_EQ(1u, codi);
    EXPECT_NEAR(R * (3.5 - 2 * PI), p.x, 1e-6);
    p = cea.Directa(-3.5, 0.2, &codi);
    EXPECT_EQ(1u, codi);
    EXPECT_NEAR(R * (2 * PI - 3.5), p.x, 1e-6);
    p = cea.Directa(3.0, 0.2, &codi);
    EXPECT_EQ(0u, codi);
    // A plane point beyond the pole strip: the arcsine argument is clamped.
    PUNT_3D g = cea.Inversa(0, R * 1.5, &codi);
    EXPECT_EQ(1u, codi);
    EXPECT_EQ(PI / 2, g.y);
}

TEST_F(Cilindriques, EquivalentEllipsoideInversa)
{
    SistemaManual cea("Cylindrical_Equal_Area", A_WGS84, INV_F_WGS84, {0, 30, 1000, 2000});
    uint32_t codi = 9;
    PUNT_3D p = cea.Directa(10 * G, 45 * G, &codi);
    EXPECT_EQ(0u, codi);
    // The inverse is called through its pointer, output before input, because the test has to look
    // at the input struct afterwards. A caller that needs the plane point again must keep a copy.
    PUNT_3D in = {p.x, p.y, 3}, out;
    EXPECT_EQ(0u, cea.sr.projeccio.ProjeccioInversa(&cea.sr, &out, &in));
    EXPECT_NEAR(10 * G, out.x, 1e-12);
    EXPECT_NEAR(45 * G, out.y, 1e-12);
    EXPECT_EQ(3, out.z);
    EXPECT_DOUBLE_EQ(p.x - 1000, in.x) << "the input is left less the false origin";
    EXPECT_DOUBLE_EQ(p.y - 2000, in.y);

    // Beyond the poles and beyond half a turn.
    const double *c = cea.sr.projeccio.CONSTANTS;
    // The test takes the reciprocal of constant 9 as the y of the pole, and constant 7 as metres
    // of x per radian of longitude.
    double y_pol = 1 / c[9];
    struct
    {
        // Points 1% beyond either pole and 3.5 radians to either side. The inverse cuts them to a
        // right angle or to half a turn and returns 1; it does not wrap the longitude as the
        // spherical forward does.
        double x, y, lambda, fi;
    } fora[] = {{1000, y_pol * 1.01 + 2000, 0, PI / 2},
                {1000, -y_pol * 1.01 + 2000, 0, -PI / 2},
                {c[7] * 3.5 + 1000, 2000, PI, 0},
                {-c[7] * 3.5 + 1000, 2000, -PI, 0}};
    for (auto &f : fora)
    {
        PUNT_3D g = cea.Inversa(f.x, f.y, &codi);
        EXPECT_EQ(1u, codi) << f.x << " " << f.y;
        EXPECT_NEAR(f.lambda, g.x, 1e-12);
        EXPECT_NEAR(f.fi, g.y, 1e-12);
    }
    // The pole maps back within the square root of the rounding, q being flat there.
    p = cea.Directa(0, PI / 2, &codi);
    PUNT_3D g = cea.Inversa(p.x, p.y, &codi);
    EXPECT_EQ(0u, codi);
    EXPECT_NEAR(PI / 2, g.y, 1e-7);
}

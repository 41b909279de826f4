// Transverse Mercator and UTM: set-ups, zones and hemispheres (the one resolution that refuses a
// zone or hemisphere that is no number), poles and clamps, printers, points pinned with PROJ, and
// agreement with PROJ over grids of points, within tolerances that grow with the distance from
// the central meridian as each projection's series allows.
#include "messages/general.h"
#include "proj_support.h"
#include "reference_points.h"
#include "refsys/projection_formulas.h"
#include "refsys/transverse_mercator.h"
#include "refsys_fixture.h"
#include "refsys_manual.h"

#include <cmath>

using namespace kxsr;

namespace
{
const double PI = 3.14159265358979323846;
const double G = PI / 180;

// The fields go MinX, MaxX, MinY, MaxY. Longitudes are not wrapped: a centre at 180 gives 179.5 to
// 180.5, which still has its centre at 180.
ENVOLUPANT Regio(double lon_graus, double lat_graus)
{
    // A region of one degree around the centre, in radians.
    return {(lon_graus - 0.5) * G, (lon_graus + 0.5) * G, (lat_graus - 0.5) * G, (lat_graus + 0.5) * G};
}
} // namespace

TEST(TransversaMercator, PreparacioIConstants)
{
    // The parameters go in the order lambda_0, fi_0, scale, false easting and false northing, with
    // the angles in degrees; the set-up stores the angles in radians.
    SistemaManual tm("Transverse_Mercator", A_WGS84, INV_F_WGS84, {3, 41, 0.9996, 500000, 100});
    ASSERT_EQ(0, tm.preparat);
    ASSERT_EQ(5u, tm.sr.projeccio.N_CONSTANTS);
    EXPECT_DOUBLE_EQ(3 * G, Parametre(&tm.sr, "lambda_0"));
    EXPECT_DOUBLE_EQ(41 * G, Parametre(&tm.sr, "fi_0"));
    const double *c = tm.sr.projeccio.CONSTANTS;
    // The first constant is the meridian arc from the equator to fi_0. The projection takes it off
    // each northing, so that the latitude of origin falls on the false northing.
    EXPECT_DOUBLE_EQ(CalculaArcMeridia(&tm.sr, 41 * G), c[0]);
    // The next constants are powers of e1, worked out once: c[1] is e1, c[2] its square and c[4]
    // its fourth power. On WGS84 r is 0.996647, so e1 = 0.003353 / 1.996647 = 0.001679.
    double r = std::sqrt(1 - tm.sr.ellipsoide.e2), e1 = (1 - r) / (1 + r);
    EXPECT_DOUBLE_EQ(e1, c[1]);
    EXPECT_DOUBLE_EQ(e1 * e1, c[2]);
    EXPECT_DOUBLE_EQ(e1 * e1 * e1 * e1, c[4]);
    char text[256];
    // The printer turns the angles back into degrees, although they are held in radians by then.
    EXPECT_STREQ(
        "lambda_0: 3.000, fi_0: 41.000, c_tissot: 0.9996000\nfals est: 500000.00, fals nord: 100.00\n",
        PROJECCIO_TRANSVERSA_MERCATOR.EscriuParametresProjeccio(&tm.sr, text));
}

TEST(TransversaMercator, PolsEnAnadaITornada)
{
    SistemaManual tm("Transverse_Mercator", A_INTL, INV_F_INTL, {-9, 41, 0.9996, 200000, 300000});
    const double m0 = tm.sr.projeccio.CONSTANTS[0];
    for (double signe : {1.0, -1.0})
    {
        // Starts at a value that no check expects, so a call that failed to write the code would
        // be noticed.
        uint32_t codi = 9;
        // At a pole the longitude has no effect: 0.3 radians, far from the meridian at -9 degrees,
        // still gives the false easting. The northing is the scaled arc from fi_0 to the pole plus
        // the false northing.
        PUNT_3D p = tm.Directa(0.3, signe * PI / 2, &codi);
        EXPECT_EQ(0u, codi);
        EXPECT_DOUBLE_EQ(200000, p.x);
        EXPECT_DOUBLE_EQ(0.9996 * (CalculaArcMeridia(&tm.sr, signe * PI / 2) - m0) + 300000, p.y);
        EXPECT_EQ(7.0, p.z);
        PUNT_3D g = tm.Inversa(p.x, p.y, &codi);
        EXPECT_EQ(0u, codi);
        // Any longitude would do at a pole, and the inverse answers with the central meridian; the
        // 0.3 that went in cannot be recovered.
        EXPECT_DOUBLE_EQ(-9 * G, g.x);
        EXPECT_DOUBLE_EQ(signe * PI / 2, g.y);
    }
}

TEST(TransversaMercator, LInversaDeixaLEntradaSenseOrigenFals)
{
    SistemaManual tm("Transverse_Mercator", A_WGS84, INV_F_WGS84, {3, 0, 0.9996, 500000, 1000});
    PUNT_3D in = {510000, 4500000, 3}, out;
    // Called through the pointer and not through the helper, in order to see what happens to the
    // input. The inverse takes the false origin off in place: 510000 - 500000 = 10000 and 4500000
    // - 1000 = 4499000. A caller that needs the point afterwards must keep a copy.
    EXPECT_EQ(0u, tm.sr.projeccio.ProjeccioInversa(&tm.sr, &out, &in));
    EXPECT_EQ(10000, in.x);
    EXPECT_EQ(4499000, in.y);
    EXPECT_EQ(3, out.z);
    PUNT_3D g = {out.x, out.y, 0}, torna;
    tm.sr.projeccio.ProjeccioDirecta(&tm.sr, &torna, &g);
    EXPECT_NEAR(510000, torna.x, 1e-3);
    EXPECT_NEAR(4500000, torna.y, 1e-3);
}

TEST(UTM, FusAutomaticDeLaRegio)
{
    struct
    {
        double lon;
        double fus;
        double lambda_c;
    } casos[] = {{2.9, 31, 3}, {6, 32, 9}, {-6, 30, -3}, {180, 60, 177}, {-180, 1, -177}, {-2.9, 30, -3}};
    for (auto &c : casos)
    {
        ENVOLUPANT env = Regio(c.lon, 10);
        // Parameters: scale, zone and hemisphere. -HUGE_VAL in the zone or the hemisphere asks for
        // it to be taken from the centre of the region.
        SistemaManual utm("UTM", A_WGS84, INV_F_WGS84, {0.9996, -HUGE_VAL, 0}, &env);
        ASSERT_EQ(0, utm.preparat);
        EXPECT_EQ(c.fus, Parametre(&utm.sr, "zone")) << c.lon;
        EXPECT_NEAR(c.lambda_c * G, utm.sr.projeccio.CONSTANTS[CT_UTM_LAMBDA_C], 1e-15) << c.lon;
    }
    // An empty region has its centre at 0, 0: zone 31, north.
    SistemaManual buida("UTM", A_WGS84, INV_F_WGS84, {0.9996, -HUGE_VAL, -HUGE_VAL});
    EXPECT_EQ(31, Parametre(&buida.sr, "zone"));
    EXPECT_EQ(0, Parametre(&buida.sr, "hemisphere"));
    EXPECT_EQ(0, buida.sr.projeccio.CONSTANTS[CT_UTM_FALS_NORD]);
    // The zone is given and just the hemisphere is automatic, so each is decided separately. A
    // centre south of the equator gives hemisphere 1 and its false northing of 10000000.
    ENVOLUPANT sud = Regio(2, -30);
    SistemaManual austral("UTM", A_WGS84, INV_F_WGS84, {0.9996, 31, -HUGE_VAL}, &sud);
    EXPECT_EQ(1, Parametre(&austral.sr, "hemisphere"));
    EXPECT_EQ(10000000, austral.sr.projeccio.CONSTANTS[CT_UTM_FALS_NORD]);
}

TEST(UTM, FusosForaDeRang)
{
    // Finite zones out of range are not refused but held to the nearest limit: 0 becomes 1 and 61
    // becomes 60. The stored parameter is changed too, not just the constants worked out from it.
    SistemaManual zero("UTM", A_WGS84, INV_F_WGS84, {0.9996, 0, 0});
    EXPECT_EQ(1, Parametre(&zero.sr, "zone"));
    SistemaManual alt("UTM", A_WGS84, INV_F_WGS84, {0.9996, 61, 0});
    EXPECT_EQ(60, Parametre(&alt.sr, "zone"));
    char text[64];
    EXPECT_STREQ("c_tissot: 0.9996\n", PROJECCIO_UTM.EscriuParametresProjeccio(&alt.sr, text));
}

TEST(UTM, PolsIVoresDelDomini)
{
    SistemaManual utm("UTM", A_WGS84, INV_F_WGS84, {0.9996, 31, 1});
    const double *c = utm.sr.projeccio.CONSTANTS;
    // This constant is the northing given to the poles, before the false northing, and also the
    // limit of the northings that the inverse accepts. On WGS84 it is about 9996658 m. The direct
    // and the inverse must share it, or a projected pole could fall outside the domain.
    const double q = c[CT_UTM_Q];
    EXPECT_DOUBLE_EQ((A_WGS84 * 0.9996 + utm.sr.ellipsoide.b * 0.9996) * PI / 4 - 1300, q);
    uint32_t codi = 9;
    PUNT_3D p = utm.Directa(0.1, PI / 2, &codi);
    EXPECT_EQ(0u, codi);
    EXPECT_EQ(500000, p.x);
    EXPECT_DOUBLE_EQ(q + 10000000, p.y);
    // A latitude beyond the pole is treated as the pole, so the northing is -q plus the false
    // northing.
    p = utm.Directa(0.1, -PI / 2 - 0.1, &codi);
    EXPECT_DOUBLE_EQ(-q + 10000000, p.y);

    struct
    {
        double x, y, lambda, fi;
    } fora[] = {
        {500000, q + 10000000 + 1, 0, PI / 2},
        {500000, -q + 10000000 - 1, 0, -PI / 2},
        {20500001, 10000000, PI, 0},
        {-19500001, 10000000, -PI, 0},
    };
    for (auto &f : fora)
    {
        // Unlike the inverse of the Transverse Mercator, which changes both coordinates of its
        // input, this one changes the northing alone.
        PUNT_3D in = {f.x, f.y, 5}, out;
        EXPECT_EQ(1u, utm.sr.projeccio.ProjeccioInversa(&utm.sr, &out, &in)) << f.x << " " << f.y;
        EXPECT_EQ(f.lambda, out.x);
        EXPECT_EQ(f.fi, out.y);
        EXPECT_EQ(5, out.z);
        EXPECT_EQ(f.x, in.x) << "the easting is not changed";
        EXPECT_EQ(f.y - 10000000, in.y) << "the northing is left less the false northing";
    }
}

TEST(UTM, AnadaITornadaPropDelMeridiaCentral)
{
    for (double hemisferi : {0.0, 1.0})
    {
        // The hemisphere only sets the false northing, so each system is run on both sides of the
        // equator. With hemisphere 0 the southern points have negative northings, which the
        // inverse must accept.
        SistemaManual utm("UTM", A_INTL, INV_F_INTL, {0.9996, 30, hemisferi});
        for (double lat = -80; lat <= 84; lat += 3.5)
            for (double dl = -2.5; dl <= 2.5; dl += 0.5)
            {
                uint32_t c1 = 9, c2 = 9;
                PUNT_3D p = utm.Directa((-3 + dl) * G, lat * G, &c1);
                PUNT_3D g = utm.Inversa(p.x, p.y, &c2);
                EXPECT_EQ(0u, c1);
                EXPECT_EQ(0u, c2) << lat << " " << dl;
                // The truncated forward series bounds the round trip.
                EXPECT_NEAR(lat * G, g.y, 2e-8) << lat << " " << dl;
                // 2e-8 radians are about 13 cm on the ground. At 2.5 degrees the forward series is
                // off by some 6 cm (6e-4 * 2.5^5), so the grid stays short of the edge of the
                // zone.
                EXPECT_NEAR((-3 + dl) * G, g.x, 2e-8) << lat << " " << dl;
            }
    }
}

// A zone or hemisphere that is no number is refused with message 8042, by the set-up and by the
// values of the rewrite as "Transverse_Mercator" alike.
TEST_F(SistRefTest, FusOHemisferiQueNoSonNombresEsRefusen)
{
    const double nan = std::nan("");
    // Only the longitudes are no number. The latitudes give a centre at 0, so the fault is in the
    // zone alone.
    const ENVOLUPANT sense_centre = {nan, nan, 0, 0};
    // An empty region is not the same as one without a centre: its centre counts as 0, 0, so it
    // never causes a refusal by itself.
    ENVOLUPANT buida;
    InicialitzaEnvolupantBuit(&buida);
    struct
    {
        double fus, hemisferi;
        const ENVOLUPANT *env;
        const char *nom;
    } casos[] = {
        {nan, 0, &buida, "zone"},
        {-HUGE_VAL, 0, &sense_centre, "zone"}, // an automatic zone from a
                                               // region without centre
        {31, nan, &buida, "hemisphere"},
        {31, HUGE_VAL, &buida, "hemisphere"},
        {nan, nan, &buida, "zone"},
    };
    for (auto &c : casos)
    {
        double valors[N_PARAMETRES_TM];
        KxGravadoraBuida();
        // The last argument keeps the system from being set up. Just one message is expected after
        // the call below, so building the system must not add its own.
        SistemaManual per_reescriure("UTM", A_WGS84, INV_F_WGS84, {0.9996, c.fus, c.hemisferi}, c.env, false);
        // On refusal the function returns 1. The zone is examined before the hemisphere, and the
        // first fault ends the work: with both no number, a single message names "zone".
        EXPECT_EQ(1, DonaValorsTransversaMercatorDeUTM(&per_reescriure.sr.projeccio, *c.env, valors))
            << c.nom;
        EXPECT_EQ(std::vector<std::string>{Format(msg_general::Parametre_s_incorrecte, c.nom)},
                  TextsCaixes());
        KxGravadoraBuida();
        SistemaManual utm("UTM", A_WGS84, INV_F_WGS84, {0.9996, c.fus, c.hemisferi}, c.env);
        EXPECT_EQ(1, utm.preparat) << c.nom;
        // After a refused set-up the pointer is null, so it can be used to tell whether the system
        // can project.
        EXPECT_EQ(nullptr, utm.sr.projeccio.ProjeccioDirecta);
        EXPECT_EQ(std::vector<std::string>{Format(msg_general::Parametre_s_incorrecte, c.nom)},
                  TextsCaixes());
    }
    // From the tables: an automatic zone over a region without centre, rewritten or not.
    KxGravadoraBuida();
    // The two routes fail differently. With the rewrite no system is created; without it the
    // system exists but has no projection steps, so the caller must look at ProjeccioDirecta and
    // not just at the returned pointer.
    EXPECT_EQ(nullptr, Crea("UTM-auto-WGS84", CREA_SR_UTM_COM_TRANSVERSA, nullptr, &sense_centre).get());
    EXPECT_EQ(std::vector<std::string>{Format(msg_general::Parametre_s_incorrecte, "zone")}, TextsCaixes());
    KxGravadoraBuida();
    SR sense_passos = Crea("UTM-auto-WGS84", 0, nullptr, &sense_centre);
    ASSERT_NE(nullptr, sense_passos.get());
    EXPECT_EQ(nullptr, sense_passos->projeccio.ProjeccioDirecta);
    EXPECT_EQ(std::vector<std::string>{Format(msg_general::Parametre_s_incorrecte, "zone")}, TextsCaixes());
}

// The values of the rewrite: the zone's central meridian, the scale and the false origin of the
// hemisphere; an automatic zone and hemisphere from the region as the set-up decides them.
TEST(UTM, ValorsComTransversaMercator)
{
    ENVOLUPANT buida;
    InicialitzaEnvolupantBuit(&buida);
    // Centre at -8.5: 171.5 / 6 = 28.58, so zone 29, with its meridian at 6 * 29 - 183 = -9; the
    // latitude of -20 gives the southern hemisphere.
    const ENVOLUPANT sud = Regio(-8.5, -20);
    struct
    {
        double fus, hemisferi;
        const ENVOLUPANT *env;
        double lambda_0, fals_nord;
    } casos[] = {{31, 0, &buida, 3, 0},
                 {29, 1, &buida, -9, 10000000},
                 {0, 0, &buida, -177, 0},
                 {61, 0, &buida, 177, 0},
                 {-HUGE_VAL, -HUGE_VAL, &sud, -9, 10000000},
                 {-HUGE_VAL, -HUGE_VAL, &buida, 3, 0}};
    for (auto &c : casos)
    {
        // A scale of 0.9995 instead of the usual 0.9996 shows that the value comes from the
        // parameters and is not fixed for UTM.
        SistemaManual utm("UTM", A_WGS84, INV_F_WGS84, {0.9995, c.fus, c.hemisferi}, c.env, false);
        double v[N_PARAMETRES_TM];
        ASSERT_EQ(0, DonaValorsTransversaMercatorDeUTM(&utm.sr.projeccio, *c.env, v)) << c.fus;
        // The values are in degrees, as the Transverse Mercator set-up takes them, and not in
        // radians like the constants of a prepared system. Zones 0 and 61 are held to 1 and 60
        // here too, hence the meridians -177 and 177.
        EXPECT_DOUBLE_EQ(c.lambda_0, v[PAR_TM_LAMBDA_0]) << c.fus;
        EXPECT_EQ(0.0, v[PAR_TM_FI_0]);
        EXPECT_EQ(0.9995, v[PAR_TM_C_TISSOT]);
        EXPECT_EQ(FALS_EST_UTM, v[PAR_TM_FALS_EST]);
        EXPECT_EQ(c.fals_nord, v[PAR_TM_FALS_NORD]) << c.fus;
    }
}

// Pinned once with PROJ 9.1.1's cct ("cct -d 9 OPERATION"), as in a .gie file: they run where
// cct is absent. The tolerances follow the series: near the central meridian and at the edge of
// a zone (3 degrees away) for UTM, within 3 degrees for the transverse Mercator.
TEST(UTM, PuntsFixatsAmbPROJ)
{
    // Each point is longitude, latitude, easting and northing. On the central meridian or 1 degree
    // away the series cost less than a millimetre: 2e-4 + 6e-4 = 8e-4 m forward.
    SistemaManual nord("UTM", A_WGS84, INV_F_WGS84, {0.9996, 31, 0});
    ComprovaPuntsReferencia(nord, "+proj=utm +zone=31 +ellps=WGS84",
                            {{3, 0, 500000.000000001, 0.000000000},
                             {3, 45, 500000.000000001, 4982950.400226552},
                             {2, 60, 444223.733248391, 6651832.735433666}},
                            1e-3, 5e-4);
    // At 3 degrees the allowances of TolUTMDirecta and TolUTMInversa come to 0.146 m and 0.009 m,
    // hence 0.15 and 1e-2. The first point is south of the equator in a northern system, so its
    // northing is negative.
    ComprovaPuntsReferencia(
        nord, "+proj=utm +zone=31 +ellps=WGS84",
        {{6, -30, 789409.653236466, -3322575.904384763}, {0, 50, 285015.763265174, 5542944.018649102}}, 0.15,
        1e-2);
    SistemaManual sud("UTM", A_INTL, INV_F_INTL, {0.9996, 29, 1});
    ComprovaPuntsReferencia(
        sud, "+proj=utm +zone=29 +south +ellps=intl",
        {{-9, -10, 500000.000000000, 8894575.017840223}, {-8, -45, 578818.963900408, 5016470.487057446}},
        1e-3, 5e-4);
    ComprovaPuntsReferencia(
        sud, "+proj=utm +zone=29 +south +ellps=intl",
        {{-12, -45, 263542.990256138, 5012577.569827111}, {-6, -70, 614479.658075718, 2231103.129456119}},
        0.15, 1e-2);
}

TEST(TransversaMercator, PuntsFixatsAmbPROJ)
{
    // The first point is the origin itself and must fall on the false origin, 200000 and 300000.
    // One pair of tolerances serves for the whole list, since at 3 degrees the series add just
    // 0.13 mm forward and 0.66 mm inverse.
    SistemaManual tm("Transverse_Mercator", A_INTL, INV_F_INTL, {-9, 41, 1.0, 200000, 300000});
    ComprovaPuntsReferencia(tm, "+proj=tmerc +lon_0=-9 +lat_0=41 +k=1 +x_0=200000 +y_0=300000 +ellps=intl",
                            {{-9, 41, 200000.000000000, 299999.999999999},
                             {-12, 38, -63538.575262604, -28834.723901006},
                             {-6, 44, 440633.688004046, 637637.415870812},
                             {-9, 70, 200000.000000000, 3528535.005611890}},
                            3e-3, 2e-3);
    // The same meridian, scale and false origin as UTM zone 31 north, but computed with the longer
    // series: a point 3 degrees away agrees within 3 mm, where the UTM formulas need 15 cm.
    SistemaManual tm3("Transverse_Mercator", A_WGS84, INV_F_WGS84, {3, 0, 0.9996, 500000, 0});
    ComprovaPuntsReferencia(tm3, "+proj=tmerc +lon_0=3 +k=0.9996 +x_0=500000 +ellps=WGS84",
                            {{3, 0, 500000.000000000, 0.000000000},
                             {4, 45, 578815.302916711, 4983436.768349296},
                             {0, 60, 332705.178875549, 6655205.483634564}},
                            3e-3, 2e-3);
}

// Holds the grid comparison shared by the tests below. The helper returns void because ASSERT and
// GTEST_SKIP need it, and they leave the helper, not the test that called it.
class ComparacioPROJ : public SistRefTest
{
  protected:
    // Compares forward and inverse over a grid of longitudes around the central meridian.
    void ComparaGraella(SistemaManual &s, const std::string &operacio, double meridia, double max_dl,
                        double (*tol_directa)(double), double (*tol_inversa)(double))
    {
        if (!HiHaCct()) GTEST_SKIP() << "PROJ's cct is not installed";
        std::vector<Punt> punts;
        // The added 1e-9 keeps the last column if the sum of steps rounds upwards. With 9 degrees
        // there are 25 columns of 42 latitudes, 1050 points.
        for (double dl = -max_dl; dl <= max_dl + 1e-9; dl += 0.75)
            for (double lat = -80; lat <= 84; lat += 4)
                punts.push_back({meridia + dl, lat, 0});
        std::vector<Punt> ref = ExecutaCct(operacio, punts, false, dir);
        ASSERT_EQ(punts.size(), ref.size());
        // PROJ inverts its own plane points, and these same points go into our inverse below. Both
        // start from one input, so the error of our forward series does not enter the check of the
        // inverse.
        std::vector<Punt> ref_inv = ExecutaCct(operacio, ref, true, dir);
        ASSERT_EQ(punts.size(), ref_inv.size());
        for (size_t i = 0; i < punts.size(); i++)
        {
            // The tolerances are functions of the distance from the central meridian and raise it
            // to odd powers too, so it has to be positive.
            double dl = std::fabs(punts[i][0] - meridia);
            uint32_t codi;
            PUNT_3D p = s.Directa(punts[i][0] * G, punts[i][1] * G, &codi);
            EXPECT_LE(std::hypot(p.x - ref[i][0], p.y - ref[i][1]), tol_directa(dl))
                << operacio << " forward at " << punts[i][0] << " " << punts[i][1];
            // The inverse of PROJ's plane point, measured on the ground.
            PUNT_3D g = s.Inversa(ref[i][0], ref[i][1]);
            // A degree is about 111195 m on a sphere of 6371000 m. The difference in longitude is
            // also multiplied by the cosine of the latitude, as the meridians draw together: at 80
            // degrees a degree of longitude measures about 19 km.
            double de = (g.x / G - ref_inv[i][0]) * std::cos(punts[i][1] * G) * 111195.0;
            double dn = (g.y / G - ref_inv[i][1]) * 111195.0;
            EXPECT_LE(std::hypot(de, dn), tol_inversa(dl))
                << operacio << " inverse at " << punts[i][0] << " " << punts[i][1];
        }
    }
};

// The UTM forward series stops at the third power of the longitude difference (about 10 cm at
// the edge of a zone); the inverse at the fifth.
double TolUTMDirecta(double dl)
{
    // 0.2 mm on the meridian, 0.146 m at 3 degrees and about 35 m at 9 degrees, the edge of the
    // grid, far outside a zone.
    return 2e-4 + 6e-4 * std::pow(dl, 5);
}
// The first term left out is of the sixth power, so the allowance grows with it: about 9 mm at 3
// degrees and 6.4 m at 9.
double TolUTMInversa(double dl)
{
    return 2e-4 + 1.2e-5 * std::pow(dl, 6);
}
// The transverse Mercator series stop at the fifth and sixth powers; the meridian arc series
// adds about a millimetre everywhere.
double TolTMDirecta(double dl)
{
    // At 9 degrees this allows 2e-3 + 6e-8 * 9^7 = 0.29 m, where the UTM forward series is allowed
    // 35 m.
    return 2e-3 + 6e-8 * std::pow(dl, 7);
}
double TolTMInversa(double dl)
{
    // Here the inverse is the looser of the two, the opposite of UTM: at 9 degrees it is allowed
    // 1.44 m.
    return 1e-3 + 3e-7 * std::pow(dl, 7);
}

TEST_F(ComparacioPROJ, UTMNordISudSobreDosEllipsoides)
{
    // The grid reaches 9 degrees each side, three times the half width of a zone, so the growth of
    // the error is tested and not just its size within the zone.
    SistemaManual nord("UTM", A_WGS84, INV_F_WGS84, {0.9996, 31, 0});
    ComparaGraella(nord, "+proj=utm +zone=31 +ellps=WGS84", 3, 9, TolUTMDirecta, TolUTMInversa);
    SistemaManual sud("UTM", A_INTL, INV_F_INTL, {0.9996, 29, 1});
    ComparaGraella(sud, "+proj=utm +zone=29 +south +ellps=intl", -9, 9, TolUTMDirecta, TolUTMInversa);
}

TEST_F(ComparacioPROJ, TransversaMercatorAmbOrigenIEscala)
{
    // A scale of 1 and an origin at 41 degrees test the terms that the second system leaves plain,
    // with its latitude of origin and false northing at 0.
    SistemaManual tm("Transverse_Mercator", A_INTL, INV_F_INTL, {-9, 41, 1.0, 200000, 300000});
    ComparaGraella(tm, "+proj=tmerc +lon_0=-9 +lat_0=41 +k=1 +x_0=200000 +y_0=300000 +ellps=intl", -9, 9,
                   TolTMDirecta, TolTMInversa);
    SistemaManual tm3("Transverse_Mercator", A_WGS84, INV_F_WGS84, {3, 0, 0.9996, 500000, 0});
    ComparaGraella(tm3, "+proj=tmerc +lon_0=3 +k=0.9996 +x_0=500000 +ellps=WGS84", 3, 9, TolTMDirecta,
                   TolTMInversa);
}

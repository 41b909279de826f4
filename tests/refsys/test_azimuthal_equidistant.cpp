// Azimuthal equidistant: the sphere only, the centre and the antipode, the inverse that changes its
// input, points pinned with PROJ, and agreement with PROJ over grids of points around the centre.
#include "messages/general.h"
#include "projection_fixtures.h"
#include "refsys/azimuthal_equidistant.h"
#include "refsys/projection_formulas.h"

#include <cmath>

using namespace kxsr;

// Pinned once with PROJ 9.1.1's cct ("cct -d 9 OPERATION"), as in a .gie file: they run where
// cct is absent.
TEST(AzimutalEquidistant, PuntsFixatsAmbPROJ)
{
    // The first point pinned is the centre, which must give the false origin; the others lie in
    // different directions from it.
    SistemaManual obliqua("Azimuthal_Equidistant", R, 0.0, {10, 40, 1000, 2000});
    ComprovaPuntsReferencia(obliqua, "+proj=aeqd +R=6371000 +lon_0=10 +lat_0=40 +x_0=1000 +y_0=2000",
                            {{10, 40, 1000.000000000, 2000.000000000},
                             {2, 48, -595227.700255533, 919847.611730883},
                             {-60, 10, -7563618.664833259, -680423.049377835},
                             {150, -20, 14823574.576810924, 4927268.927457656}},
                            1e-5, 1e-5);
    // Checkable by hand: (0, 80) is 10 degrees from the pole, 1111949.27 m, and 30 degrees east of
    // the central meridian, so x is that times sin(30), 555974.63, and y is minus that times
    // cos(30), -962976.31.
    SistemaManual nord("Azimuthal_Equidistant", R, 0.0, {-30, 90, 0, 0});
    ComprovaPuntsReferencia(nord, "+proj=aeqd +R=6371000 +lon_0=-30 +lat_0=90",
                            {{0, 80, 555974.633222794, -962976.312461350},
                             {-120, 30, -6671695.598673525, -0.000000000},
                             {60, -45, 15011315.097015429, -0.000000001}},
                            1e-5, 1e-5);
}

TEST_F(Azimutals, EquidistantCoincideixAmbPROJ)
{
    // These grids need cct and are skipped without it, unlike the pinned points above.
    SistemaManual obliqua("Azimuthal_Equidistant", R, 0.0, {10, 40, 1000, 2000});
    ComparaGraella(obliqua, "+proj=aeqd +R=6371000 +lon_0=10 +lat_0=40 +x_0=1000 +y_0=2000", 170, 1e-5, 1e-5);
    SistemaManual nord("Azimuthal_Equidistant", R, 0.0, {-30, 90, 0, 0});
    ComparaGraella(nord, "+proj=aeqd +R=6371000 +lon_0=-30 +lat_0=90", 170, 1e-5, 1e-5);
    // With the south pole as centre, north points away from it, so y grows along the central
    // meridian instead of falling.
    SistemaManual sud("Azimuthal_Equidistant", R, 0.0, {0, -90, 500, 0});
    ComparaGraella(sud, "+proj=aeqd +R=6371000 +lat_0=-90 +x_0=500", 170, 1e-5, 1e-5);
}

TEST_F(Azimutals, EquidistantCentreIAntipoda)
{
    // The polar latitude is valid in itself; the flattening alone causes the refusal.
    SistemaManual ell("Azimuthal_Equidistant", A_INTL, INV_F_INTL, {0, 90, 0, 0});
    EXPECT_EQ(1, ell.preparat);
    EXPECT_EQ(
        std::vector<std::string>{Format(msg_general::Projeccio_s_nomes_esfera, "Azimuthal_Equidistant")},
        TextsCaixes());

    SistemaManual polar("Azimuthal_Equidistant", R, 0.0, {0, 90, 100, 200});
    ASSERT_EQ(4u, polar.sr.projeccio.N_CONSTANTS);
    PUNT_3D p = polar.Directa(0, 0);
    EXPECT_DOUBLE_EQ(100, p.x);
    // A point on the equator and the central meridian falls straight below the north pole, so x is
    // just the false easting.
    EXPECT_DOUBLE_EQ(-R * PI / 2 + 200, p.y);
    char text[128];
    EXPECT_STREQ("lambda_0: 0.000\nfi_1=90.000\nfals est: 100.00, fals nord: 200.00\n",
                 EscriuParametresAzimutal(&polar.sr, text));

    SistemaManual obl("Azimuthal_Equidistant", R, 0.0, {10, 40, 1000, 2000});
    uint32_t codi = 9;
    // Zero distance leaves the direction undefined, so no NaN may reach the result.
    p = obl.Directa(10 * G, 40 * G, &codi);
    EXPECT_EQ(0u, codi);
    EXPECT_DOUBLE_EQ(1000, p.x);
    EXPECT_DOUBLE_EQ(2000, p.y);
    // The antipode, where the cosine of the distance comes out exactly -1.
    SistemaManual equador("Azimuthal_Equidistant", R, 0.0, {0, 0, 1000, 2000});
    // Every direction from the centre reaches this point; the expected image is the one due east.
    p = equador.Directa(PI, 0, &codi);
    EXPECT_EQ(0u, codi);
    EXPECT_DOUBLE_EQ(R * PI + 1000, p.x);
    EXPECT_DOUBLE_EQ(2000, p.y);
    // `in` sits exactly on the false origin, so the subtraction made inside the inverse leaves
    // zeros in it.
    PUNT_3D in = {1000, 2000, 4}, out;
    EXPECT_EQ(0u, obl.sr.projeccio.ProjeccioInversa(&obl.sr, &out, &in));
    EXPECT_DOUBLE_EQ(10 * G, out.x);
    EXPECT_DOUBLE_EQ(40 * G, out.y);
    EXPECT_EQ(4, out.z);
    EXPECT_EQ(0, in.x) << "left less the false origin";
    EXPECT_EQ(0, in.y);
}

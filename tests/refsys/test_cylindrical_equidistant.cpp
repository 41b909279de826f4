// Cylindrical equidistant: the sphere only, the printer, points pinned with PROJ, and agreement
// with PROJ over grids of points.
#include "messages/general.h"
#include "projection_fixtures.h"
#include "refsys/cylindrical_equidistant.h"
#include "refsys/projection_formulas.h"

#include <cmath>

using namespace kxsr;

// Pinned once with PROJ 9.1.1's cct ("cct -d 9 OPERATION"), as in a .gie file: they run where
// cct is absent.
TEST(CilindricaEquidistant, PuntsFixatsAmbPROJ)
{
    SistemaManual eqc("Cylindrical_Equidistant", R, 0.0, {15, 30});
    ComprovaPuntsReferencia(eqc, "+proj=eqc +R=6371000 +lon_0=15 +lat_ts=30",
                            {{15, 0, 0.000000000, 0.000000000},
                             {60, 45, 4333393.406076076, 5003771.699005143},
                             {-120, -80, -13000180.218228227, -8895594.131564699}},
                            1e-6, 1e-6);
}

TEST_F(Cilindriques, EquidistantCoincideixAmbPROJ)
{
    SistemaManual eqc("Cylindrical_Equidistant", R, 0.0, {15, 30});
    ComparaGraella(eqc, "+proj=eqc +R=6371000 +lon_0=15 +lat_ts=30", 89, 1e-6, 1e-6);
}

TEST_F(Cilindriques, EquidistantImpressio)
{
    char text[256];
    SistemaManual eqc("Cylindrical_Equidistant", R, 0.0, {-4, 12});
    EXPECT_STREQ("lambda_0: -4.00\nfi_1: 12.00\n",
                 PROJECCIO_CILINDRICA_EQUIDISTANT.EscriuParametresProjeccio(&eqc.sr, text));
    EXPECT_TRUE(TextsCaixes().empty());
}

TEST_F(Cilindriques, EquidistantNomesSobreEsfera)
{
    SistemaManual ell("Cylindrical_Equidistant", A_INTL, INV_F_INTL, {0, 0});
    EXPECT_EQ(1, ell.preparat);
    EXPECT_EQ(nullptr, ell.sr.projeccio.ProjeccioDirecta);
    EXPECT_EQ(
        std::vector<std::string>{Format(msg_general::Projeccio_s_nomes_esfera, "Cylindrical_Equidistant")},
        TextsCaixes());

    KxGravadoraBuida();
    SistemaManual eqc("Cylindrical_Equidistant", R, 0.0, {2, 0});
    ASSERT_EQ(0, eqc.preparat);
    PUNT_3D p = eqc.Directa(5 * G, -0.5);
    EXPECT_DOUBLE_EQ(R * 3 * G, p.x);
    EXPECT_DOUBLE_EQ(R * -0.5, p.y);
    EXPECT_EQ(7.0, p.z);
    // The code default of 90 degrees: cos is not exactly zero, every x is near 0.
    SistemaManual polar("Cylindrical_Equidistant", R, 0.0, {0, 90});
    ASSERT_EQ(0, polar.preparat);
    EXPECT_NEAR(0, polar.Directa(1.0, 0.3).x, 1e-6);
    EXPECT_TRUE(TextsCaixes().empty());
}

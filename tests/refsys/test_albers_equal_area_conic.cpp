// Albers equal-area conic: the sphere only, the printer, the line through the apex and the polar
// circles of the inverse, points pinned with PROJ, and agreement with PROJ over grids of points.
#include "messages/general.h"
#include "projection_fixtures.h"
#include "refsys/albers_equal_area_conic.h"
#include "refsys/projection_formulas.h"

#include <cmath>

using namespace kxsr;

// Pinned once with PROJ 9.1.1's cct ("cct -d 9 OPERATION"), as in a .gie file: they run where
// cct is absent.
TEST(Albers, PuntsFixatsAmbPROJ)
{
    SistemaManual albers("Albers_Equal_Area_Conic", R, 0.0, {-96, 23, 29.5, 45.5, 0, 0});
    ComprovaPuntsReferencia(albers, "+proj=aea +R=6371000 +lon_0=-96 +lat_0=23 +lat_1=29.5 +lat_2=45.5",
                            {{-96, 23, 0.000000001, 0.000000000},
                             {-120, 50, -1726635.626988268, 3222940.036596360},
                             {-70, 30, 2469962.674525731, 1112073.834695378},
                             {-100, -20, -590493.453362729, -4107648.339436558}},
                            1e-5, 1e-5);
}

TEST_F(Coniques, AlbersCoincideixAmbPROJ)
{
    SistemaManual albers("Albers_Equal_Area_Conic", R, 0.0, {-96, 23, 29.5, 45.5, 0, 0});
    ComparaGraella(albers, "+proj=aea +R=6371000 +lon_0=-96 +lat_0=23 +lat_1=29.5 +lat_2=45.5", -60, 85, 1e-5,
                   1e-5);
}

TEST_F(Coniques, AlbersImpressio)
{
    SistemaManual albers("Albers_Equal_Area_Conic", R, 0.0, {1, 2, 3, 4, 5, 6});
    char text[256];
    EXPECT_STREQ("lambda_0: 1.000, fi_0: 2.000, fi_1: 3.000, fi_2: 4.000\nfals est: 5.00, fals nord: 6.00\n",
                 PROJECCIO_ALBERS.EscriuParametresProjeccio(&albers.sr, text));
    EXPECT_TRUE(TextsCaixes().empty());
}

TEST_F(Coniques, AlbersNomesSobreEsferaIVertex)
{
    SistemaManual ell("Albers_Equal_Area_Conic", A_INTL, INV_F_INTL, {0, 0, 30, 40, 0, 0});
    EXPECT_EQ(1, ell.preparat);
    EXPECT_EQ(
        std::vector<std::string>{Format(msg_general::Projeccio_s_nomes_esfera, "Albers_Equal_Area_Conic")},
        TextsCaixes());
    KxGravadoraBuida();
    SistemaManual defecte("Albers_Equal_Area_Conic", R, 0.0, {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(1, defecte.preparat);
    EXPECT_EQ(nullptr, defecte.sr.projeccio.ProjeccioDirecta);
    EXPECT_TRUE(TextsCaixes().empty());

    // The horizontal line through the apex: output unwritten.
    SistemaManual albers("Albers_Equal_Area_Conic", R, 0.0, {0, 20, 30, 40, 0, 100});
    PUNT_3D in = {5000, albers.sr.projeccio.CONSTANTS[CT_ALBERS_RHO_0] + 100, 1}, out = {-1, -2, -3};
    EXPECT_EQ(1u, albers.sr.projeccio.ProjeccioInversa(&albers.sr, &out, &in));
    EXPECT_EQ(-1, out.x);
    EXPECT_EQ(-2, out.y);
    // Inside the circle of the north pole: the sine is clamped.
    uint32_t codi = 9;
    PUNT_3D g = albers.Inversa(0, albers.sr.projeccio.CONSTANTS[CT_ALBERS_RHO_0] + 100 - 1000, &codi);
    EXPECT_EQ(1u, codi);
    EXPECT_EQ(PI / 2, g.y);
    PUNT_3D pol = albers.Directa(0, PI / 2);
    g = albers.Inversa(pol.x, pol.y - 10, &codi);
    EXPECT_EQ(0u, codi);
    EXPECT_NEAR(PI / 2, g.y, 5e-3) << "just south of the pole";
}

// Sinusoidal: the sphere only, the printer, the poles of the inverse, points pinned with PROJ, and
// agreement with PROJ over a world grid.
#include "messages/general.h"
#include "projection_fixtures.h"
#include "refsys/projection_formulas.h"
#include "refsys/sinusoidal.h"

#include <cmath>

using namespace kxsr;

// Pinned once with PROJ 9.1.1's cct ("cct -d 9 OPERATION"), as in a .gie file: they run where
// cct is absent.
TEST(Sinusoidal, PuntsFixatsAmbPROJ)
{
    SistemaManual sinu("Sinusoidal", R, 0.0, {0});
    ComprovaPuntsReferencia(sinu, "+proj=sinu +R=6371000",
                            {{0, 0, 0.000000000, 0.000000000},
                             {45, 30, 4333393.406076076, 3335847.799336762},
                             {-120, -60, -6671695.598673525, -6671695.598673523},
                             {170, 80, 3282495.384198057, 8895594.131564699}},
                            2e-3, 3e-3);
}

TEST_F(Pseudocilindriques, SinusoidalCoincideixAmbPROJ)
{
    SistemaManual sinu("Sinusoidal", R, 0.0, {0});
    ComparaGraella(sinu, "+proj=sinu +R=6371000");
}

TEST_F(Pseudocilindriques, SinusoidalNomesSobreEsfera)
{
    for (const char *nom : {"Sinusoidal"})
    {
        KxGravadoraBuida();
        SistemaManual s(nom, A_INTL, INV_F_INTL, {0});
        EXPECT_EQ(1, s.preparat);
        EXPECT_EQ(nullptr, s.sr.projeccio.ProjeccioDirecta);
        EXPECT_EQ(nullptr, s.sr.projeccio.ProjeccioInversa);
        EXPECT_EQ(std::vector<std::string>{Format(msg_general::Projeccio_s_nomes_esfera, nom)},
                  TextsCaixes());
    }
}

TEST_F(Pseudocilindriques, Sinusoidal)
{
    SistemaManual sinu("Sinusoidal", R, 0.0, {-3});
    ASSERT_EQ(0, sinu.preparat);
    EXPECT_EQ(0u, sinu.sr.projeccio.N_CONSTANTS);
    char text[64];
    EXPECT_STREQ("lambda_0: -3.00\n", PROJECCIO_SINUSOIDAL.EscriuParametresProjeccio(&sinu.sr, text));
    uint32_t codi = 9;
    PUNT_3D p = sinu.Directa(7 * G, 60 * G, &codi);
    EXPECT_EQ(0u, codi);
    EXPECT_DOUBLE_EQ(R * 10 * G * 0.5, p.x);
    EXPECT_DOUBLE_EQ(R * 60 * G, p.y);
    EXPECT_EQ(7.0, p.z);
    for (double x : {0.0, 1e6, -3e6})
    {
        PUNT_3D g = sinu.Inversa(x, R * PI / 2, &codi);
        EXPECT_EQ(0u, codi);
        EXPECT_DOUBLE_EQ(PI / 2, g.y);
        EXPECT_DOUBLE_EQ(-3 * G, g.x) << x;
    }
}

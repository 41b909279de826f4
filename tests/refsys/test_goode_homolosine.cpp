// Goode homolosine: the sphere only, the lobes and their interruptions, the input changed by the
// inverse, two spheres, points pinned with PROJ, and agreement with PROJ over world grids.
#include "messages/general.h"
#include "projection_fixtures.h"
#include "refsys/goode_homolosine.h"
#include "refsys/projection_formulas.h"

#include <cmath>

using namespace kxsr;

// Pinned once with PROJ 9.1.1's cct ("cct -d 9 OPERATION"), as in a .gie file: they run where
// cct is absent.
TEST(Goode, PuntsFixatsAmbPROJ)
{
    SistemaManual goode("Goode_Homolosine", R, 0.0, {1});
    ComprovaPuntsReferencia(goode, "+proj=igh +R=6371000",
                            {{0, 0, 0.000000000, 0.000000000},
                             {-150, 50, -14918402.933510276, 5530488.392824756},
                             {-60, -30, -6671695.598673523, -3335847.799336762},
                             {120, -60, 14271613.327767270, -6532652.773031666},
                             {30, 70, 3335847.799336762, 7429358.868460294}},
                            2e-3, 3e-3);
}

TEST_F(Pseudocilindriques, GoodeCoincideixAmbPROJ)
{
    SistemaManual goode("Goode_Homolosine", R, 0.0, {1});
    ComparaGraella(goode, "+proj=igh +R=6371000");
    SistemaManual goode_petit("Goode_Homolosine", 1000.0, 0.0, {1});
    ComparaGraella(goode_petit, "+proj=igh +R=1000");
}

TEST_F(Pseudocilindriques, GoodeNomesSobreEsfera)
{
    for (const char *nom : {"Goode_Homolosine"})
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

TEST_F(Pseudocilindriques, AjustaLongitudGoode)
{
    EXPECT_NEAR(-170 * G, AjustaLongitudGoode(190 * G), 1e-15);
    EXPECT_DOUBLE_EQ(PI, AjustaLongitudGoode(-PI));
    EXPECT_DOUBLE_EQ(-PI, AjustaLongitudGoode(PI));
    EXPECT_EQ(179 * G, AjustaLongitudGoode(179 * G));
    EXPECT_EQ(0.0, AjustaLongitudGoode(0.0));
}

TEST_F(Pseudocilindriques, LobulsDeGoode)
{
    SistemaManual goode("Goode_Homolosine", R, 0.0, {1});
    ASSERT_EQ(0, goode.preparat);
    ASSERT_EQ(12u, goode.sr.projeccio.N_CONSTANTS);
    const double lc[12] = {-100, -100, 30, 30, -160, -60, -160, -60, 20, 140, 20, 140};
    for (int i = 0; i < 12; i++)
        EXPECT_DOUBLE_EQ(R * lc[i] * G, goode.sr.projeccio.CONSTANTS[i]) << i;
    char text[8] = "x";
    EXPECT_STREQ("", PROJECCIO_GOODE.EscriuParametresProjeccio(&goode.sr, text));

    struct
    {
        double lon, lat;
        int lobul;
    } casos[] = {{0, 0, 3},         {-170, 50, 0},  {-40.001, 10, 1}, {-40, 10, 3},
                 {100, 41, 2},      {-120, -10, 4}, {-100, -10, 4},   {-99, -10, 5},
                 {-20.001, -10, 5}, {-20, -10, 8},  {80, -10, 8},     {81, -10, 9},
                 {-150, -60, 6},    {-50, -60, 7},  {50, -60, 10},    {170, -60, 11}};
    for (auto &c : casos)
        EXPECT_EQ(c.lobul, DonaLobulGoode(c.lon * G, c.lat * G)) << c.lon << " " << c.lat;

    uint32_t codi = 9;
    PUNT_3D p = goode.Directa(0, 0, &codi);
    EXPECT_EQ(0u, codi);
    EXPECT_NEAR(0, p.x, 1e-8);
    EXPECT_EQ(0, p.y);
    // Lobe 0 is symmetric about its meridian of -100 degrees.
    p = goode.Directa(-150 * G, 50 * G, &codi);
    PUNT_3D q = goode.Directa(-50 * G, 50 * G);
    EXPECT_NEAR(-100 * G * R, (p.x + q.x) / 2, 1e-6) << "symmetric about the lobe's meridian";
    EXPECT_DOUBLE_EQ(p.y, q.y);
    // The poles of the Mollweide lobes.
    p = goode.Directa(10 * G, PI / 2, &codi);
    EXPECT_EQ(0u, codi);
    // Newton's steps converge slowly at the pole: the 31 of them leave some metres.
    EXPECT_NEAR(30 * G * R, p.x, 50);
    EXPECT_NEAR(R * (1.4142135623731 - 0.0528035274542), p.y, 1e-3);
    PUNT_3D g = goode.Inversa(p.x, p.y, &codi);
    EXPECT_NEAR(PI / 2, g.y, 1e-6);
}

TEST_F(Pseudocilindriques, InterrupcionsDeGoode)
{
    SistemaManual goode("Goode_Homolosine", R, 0.0, {1});
    // Between the southern lobes 5 and 8: the plane band of lobe 5 reaches x = -20 degrees times
    // R, but at 37 south its meridian of -20 degrees lies near -28 degrees times R.
    double x_gap = -22 * G * R;
    PUNT_3D in = {x_gap, -37 * G * R, 7}, out = {-1, -1, -1};
    ASSERT_EQ(5, DonaLobulGoodePla(in.x, in.y, R));
    EXPECT_EQ(1u, goode.sr.projeccio.ProjeccioInversa(&goode.sr, &out, &in));
    EXPECT_GT(out.x, -20 * G) << "the point is still written";
    EXPECT_NEAR(-37 * G, out.y, 1e-12);
    EXPECT_DOUBLE_EQ(x_gap - goode.sr.projeccio.CONSTANTS[5], in.x) << "x left less the lobe's false easting";
    EXPECT_EQ(7, out.z);
    // Outside the disc of a Mollweide lobe.
    uint32_t codi = 9;
    PUNT_3D g = goode.Inversa(0, R * 1.6, &codi);
    EXPECT_EQ(1u, codi);
    EXPECT_EQ(PI / 2, g.y);
    // Past the east edge of the world in lobe 3: the longitude comes back by a turn, outside the
    // lobe's band.
    g = goode.Inversa(30 * G * R + (PI - 30 * G) * R * std::cos(10 * G) + 5e4, 10 * G * R, &codi);
    EXPECT_EQ(1u, codi);
    EXPECT_NEAR(-PI + 5e4 / (R * std::cos(10 * G)), g.x, 1e-9);
    EXPECT_NEAR(10 * G, g.y, 1e-12);
}

TEST_F(Pseudocilindriques, DuesEsferesDeRadisDiferents)
{
    SistemaManual gran("Goode_Homolosine", R, 0.0, {1});
    SistemaManual petita("Goode_Homolosine", 1000.0, 0.0, {1});
    PUNT_3D a = gran.Directa(-120 * G, -60 * G), b = petita.Directa(-120 * G, -60 * G);
    EXPECT_NEAR(a.x / R, b.x / 1000, 1e-12);
    EXPECT_NEAR(a.y / R, b.y / 1000, 1e-12);
    SistemaManual altra("Goode_Homolosine", R, 0.0, {1});
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(gran.sr.projeccio.CONSTANTS[i], altra.sr.projeccio.CONSTANTS[i]);
}

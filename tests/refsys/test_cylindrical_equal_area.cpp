// Cylindrical equal-area: the constants and the printer, the clamped standard parallel, the
// longitude reduction on the sphere, the inverse that changes its input, points pinned with PROJ,
// and agreement with PROJ over grids of points.
#include "messages/general.h"
#include "projection_fixtures.h"
#include "refsys/cylindrical_equal_area.h"
#include "refsys/projection_formulas.h"

#include <cmath>

using namespace kxsr;

// Pinned once with PROJ 9.1.1's cct ("cct -d 9 OPERATION"), as in a .gie file: they run where
// cct is absent.
TEST(CilindricaEquivalent, PuntsFixatsAmbPROJ)
{
    SistemaManual esfera("Cylindrical_Equal_Area", R, 0.0, {0, 30, 100, 200});
    ComprovaPuntsReferencia(esfera, "+proj=cea +R=6371000 +lat_ts=30 +x_0=100 +y_0=200",
                            {{0, 0, 100.000000000, 200.000000000},
                             {45, 30, 4333493.406076076, 3678498.565007105},
                             {-150, -80, -14444544.686920254, -7244633.889425353}},
                            1e-6, 1e-6);
    SistemaManual ell("Cylindrical_Equal_Area", A_WGS84, INV_F_WGS84, {5, 45, 0, 0});
    ComprovaPuntsReferencia(ell, "+proj=cea +ellps=WGS84 +lon_0=5 +lat_ts=45",
                            {{5, 0, 0.000000000, 0.000000000},
                             {30, 45, 1971170.877349453, 6338983.732612475},
                             {-60, -70, -5125044.281108577, -8438529.020329097},
                             {100, 85, 7490449.333927922, 8950322.460245615}},
                            1e-6, 2.5e-3);
}

TEST_F(Cilindriques, EquivalentCoincideixAmbPROJ)
{
    SistemaManual cea_esfera("Cylindrical_Equal_Area", R, 0.0, {0, 30, 100, 200});
    ComparaGraella(cea_esfera, "+proj=cea +R=6371000 +lat_ts=30 +x_0=100 +y_0=200", 88, 1e-6, 1e-6);
    SistemaManual cea("Cylindrical_Equal_Area", A_WGS84, INV_F_WGS84, {5, 45, 0, 0});
    // PROJ's inverse goes through the authalic series alone, good to about 2 mm; ours iterates.
    ComparaGraella(cea, "+proj=cea +ellps=WGS84 +lon_0=5 +lat_ts=45", 88, 1e-6, 2.5e-3);
}

TEST_F(Cilindriques, EquivalentConstantsIImpressio)
{
    char text[256];
    SistemaManual cea("Cylindrical_Equal_Area", A_WGS84, INV_F_WGS84, {1, 30, 5, 6});
    ASSERT_EQ(10u, cea.sr.projeccio.N_CONSTANTS);
    EXPECT_STREQ("lambda_0: 1.000\nfi_1: 30.000\nfals est: 5.00, fals nord: 6.00\n",
                 PROJECCIO_CILINDRICA_EQUIVALENT.EscriuParametresProjeccio(&cea.sr, text));
    EXPECT_TRUE(TextsCaixes().empty());
}

TEST_F(Cilindriques, EquivalentFitaElParalelEstandard)
{
    for (double fi_1 : {89.5, -95.0})
    {
        KxGravadoraBuida();
        SistemaManual cea("Cylindrical_Equal_Area", A_WGS84, INV_F_WGS84, {0, fi_1, 0, 0});
        ASSERT_EQ(0, cea.preparat) << "the set-up goes on";
        double signe = fi_1 > 0 ? 1 : -1;
        EXPECT_DOUBLE_EQ(signe * 1.5533430342749532, Parametre(&cea.sr, "fi_1"));
        char esperat[512];
        snprintf(esperat, sizeof esperat, "%s\n%s: %.3f",
                 Format(msg_general::Valor_s_fora_interval_s_s, "fi_1", "-89", "89").c_str(),
                 Text(msg_general::Valor_nou_utilitzat).c_str(), signe * 89.0);
        EXPECT_EQ(std::vector<std::string>{esperat}, TextsCaixes());
        char text[256];
        EXPECT_NE(nullptr, strstr(PROJECCIO_CILINDRICA_EQUIVALENT.EscriuParametresProjeccio(&cea.sr, text),
                                  signe > 0 ? "fi_1: 89.000\n" : "fi_1: -89.000\n"));
    }
}

TEST_F(Cilindriques, EquivalentEsferaRedueixLaLongitud)
{
    SistemaManual cea("Cylindrical_Equal_Area", R, 0.0, {0, 0, 0, 0});
    uint32_t codi = 9;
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
    PUNT_3D in = {p.x, p.y, 3}, out;
    EXPECT_EQ(0u, cea.sr.projeccio.ProjeccioInversa(&cea.sr, &out, &in));
    EXPECT_NEAR(10 * G, out.x, 1e-12);
    EXPECT_NEAR(45 * G, out.y, 1e-12);
    EXPECT_EQ(3, out.z);
    EXPECT_DOUBLE_EQ(p.x - 1000, in.x) << "the input is left less the false origin";
    EXPECT_DOUBLE_EQ(p.y - 2000, in.y);

    // Beyond the poles and beyond half a turn.
    const double *c = cea.sr.projeccio.CONSTANTS;
    double y_pol = 1 / c[9];
    struct
    {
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

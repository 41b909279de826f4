// Mercator: the constants and the printer, the pole clamps, points pinned with PROJ, and agreement
// with PROJ over grids of points.
#include "projection_fixtures.h"
#include "refsys/mercator.h"
#include "refsys/projection_formulas.h"

#include <cmath>

using namespace kxsr;

// Pinned once with PROJ 9.1.1's cct ("cct -d 9 OPERATION"), as in a .gie file: they run where
// cct is absent.
TEST(Mercator, PuntsFixatsAmbPROJ)
{
    SistemaManual esfera("Mercator", R, 0.0, {10, 20, 1000, -2000});
    ComprovaPuntsReferencia(esfera, "+proj=merc +R=6371000 +lon_0=10 +lat_ts=20 +x_0=1000 +y_0=-2000",
                            {{10, 0, 1000.000000000, -2000.000000000},
                             {40, 45, 3135671.561101667, 5274591.250197917},
                             {-60, -70, -7313233.642570556, -10391551.715255158}},
                            1e-6, 1e-6);
    // The four-term latitude series of the inverse is good to a fraction of a millimetre.
    SistemaManual ell("Mercator", A_WGS84, INV_F_WGS84, {-3, 40, 500000, 0});
    ComprovaPuntsReferencia(ell, "+proj=merc +ellps=WGS84 +lon_0=-3 +lat_ts=40 +x_0=500000",
                            {{-3, 0, 500000.000000000, 0.000000000},
                             {-3, 40, 500000.000000000, 3711620.772966788},
                             {20, -60, 2464058.710048224, -6415076.807752244},
                             {-100, 80, -7783204.124985988, 11887513.459386392}},
                            1e-6, 1e-4);
}

TEST_F(Cilindriques, MercatorCoincideixAmbPROJ)
{
    SistemaManual merc_esfera("Mercator", R, 0.0, {10, 20, 1000, -2000});
    ComparaGraella(merc_esfera, "+proj=merc +R=6371000 +lon_0=10 +lat_ts=20 +x_0=1000 +y_0=-2000", 80, 1e-6,
                   1e-6);
    SistemaManual merc("Mercator", A_WGS84, INV_F_WGS84, {-3, 40, 500000, 0});
    // The four-term latitude series of the inverse is good to a fraction of a millimetre.
    ComparaGraella(merc, "+proj=merc +ellps=WGS84 +lon_0=-3 +lat_ts=40 +x_0=500000", 80, 1e-6, 1e-4);
    SistemaManual merc_intl("Mercator", A_INTL, INV_F_INTL, {0, 0, 0, 0});
    ComparaGraella(merc_intl, "+proj=merc +ellps=intl", 84, 1e-6, 1e-4);
}

TEST_F(Cilindriques, MercatorConstantsIImpressio)
{
    SistemaManual merc("Mercator", R, 0.0, {3, 60, 10, 20});
    ASSERT_EQ(0, merc.preparat);
    ASSERT_EQ(2u, merc.sr.projeccio.N_CONSTANTS);
    EXPECT_DOUBLE_EQ(R * std::cos(60 * G), merc.sr.projeccio.CONSTANTS[0]);
    EXPECT_DOUBLE_EQ(R * std::cos(60 * G) / 2, merc.sr.projeccio.CONSTANTS[1]);
    char text[256];
    EXPECT_STREQ("lambda_0: 3.000 fi_1: 60.00\nfals est: 10.00, fals nord: 20.00\n",
                 PROJECCIO_MERCATOR.EscriuParametresProjeccio(&merc.sr, text));
    SistemaManual merc_e("Mercator", A_WGS84, INV_F_WGS84, {0, 0, 0, 0});
    ASSERT_EQ(6u, merc_e.sr.projeccio.N_CONSTANTS);
    EXPECT_DOUBLE_EQ(A_WGS84, merc_e.sr.projeccio.CONSTANTS[0]);
    EXPECT_DOUBLE_EQ(A_WGS84 * PI, merc_e.sr.projeccio.CONSTANTS[1]);
    EXPECT_TRUE(TextsCaixes().empty());
}

TEST_F(Cilindriques, MercatorALesPolsIAlMarge)
{
    SistemaManual esfera("Mercator", R, 0.0, {0, 0, 0, 5000});
    struct
    {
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
    p = ell.Directa(0.1, 89.9999 * G, &codi);
    EXPECT_EQ(1u, codi) << "beyond a pi";
    EXPECT_DOUBLE_EQ(A_WGS84 * PI, p.y);

    // The inverse of the false northing is the equator on both variants.
    for (SistemaManual *s : {&esfera, &ell})
    {
        double fn = s->sr.projeccio.PARAMETRES[PAR_CIL_FALS_NORD].valor;
        PUNT_3D g = s->Inversa(1000, fn, &codi);
        EXPECT_EQ(0u, codi);
        EXPECT_EQ(0.0, g.y);
        EXPECT_EQ(7.0, g.z);
    }
}

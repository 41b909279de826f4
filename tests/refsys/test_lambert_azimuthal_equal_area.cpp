// Lambert azimuthal equal-area: the aspect each set-up chooses, the antipode and the disc edge on
// the sphere, the ellipsoid through the authalic latitude, points pinned with PROJ, and agreement
// with PROJ over grids of points around the centre.
#include "projection_fixtures.h"
#include "refsys/lambert_azimuthal_equal_area.h"
#include "refsys/projection_formulas.h"

#include <cmath>

using namespace kxsr;

// Pinned once with PROJ 9.1.1's cct ("cct -d 9 OPERATION"), as in a .gie file: they run where
// cct is absent. The ellipsoid keeps the tolerances of its authalic series.
TEST(LambertAzimutal, PuntsFixatsAmbPROJ)
{
    SistemaManual esfera("Lambert_Azimuthal_Equal_Area", R, 0.0, {-100, 45, 0, 0});
    ComprovaPuntsReferencia(esfera, "+proj=laea +R=6371000 +lon_0=-100 +lat_0=45",
                            {{-100, 45, 0.000000000, 0.000000000},
                             {-80, 30, 1921495.360503123, -1439433.998658637},
                             {-150, 70, -1749856.208917339, 3399550.498741789},
                             {20, 10, 8731007.351425175, 4821425.244119091}},
                            1e-5, 1e-5);
    SistemaManual europa("Lambert_Azimuthal_Equal_Area", A_GRS80, INV_F_GRS80, {10, 52, 4321000, 3210000});
    ComprovaPuntsReferencia(europa, "+proj=laea +lat_0=52 +lon_0=10 +x_0=4321000 +y_0=3210000 +ellps=GRS80",
                            {{15, 55, 4640800.582884599, 3554926.832856887},
                             {-5, 40, 3042765.835795318, 2005271.675256762},
                             {30, 65, 5255425.632491568, 4790028.961062004},
                             {2.5, 47.5, 3756643.390638079, 2738223.901622535}},
                            5e-3, 1e-2);
}

TEST_F(Azimutals, EquivalentCoincideixAmbPROJ)
{
    SistemaManual obliqua("Lambert_Azimuthal_Equal_Area", R, 0.0, {-100, 45, 0, 0});
    ComparaGraella(obliqua, "+proj=laea +R=6371000 +lon_0=-100 +lat_0=45", 160, 1e-5, 1e-5);
    SistemaManual equatorial("Lambert_Azimuthal_Equal_Area", R, 0.0, {20, 0, 100, 100});
    ComparaGraella(equatorial, "+proj=laea +R=6371000 +lon_0=20 +lat_0=0 +x_0=100 +y_0=100", 160, 1e-5, 1e-5);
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

TEST_F(Azimutals, EquivalentEsferaAspectesIVores)
{
    SistemaManual obl("Lambert_Azimuthal_Equal_Area", R, 0.0, {10, 40, 1000, 2000});
    uint32_t codi = 9;
    PUNT_3D p = obl.Directa(-170 * G, -40 * G, &codi);
    EXPECT_EQ(1u, codi);
    EXPECT_EQ(1000, p.x);
    EXPECT_EQ(2 * R + 2000, p.y);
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
    SistemaManual gairebe("Lambert_Azimuthal_Equal_Area", R, 0.0, {0, 1e-300, 0, 0});
    PUNT_3D a = equatorial.Directa(0.7, 0.3), b = gairebe.Directa(0.7, 0.3);
    EXPECT_NEAR(a.x, b.x, 1e-6);
    EXPECT_NEAR(a.y, b.y, 1e-6);
    p = equatorial.Directa(PI, 0, &codi);
    EXPECT_EQ(1u, codi);
    EXPECT_EQ(0, p.x);
    EXPECT_EQ(2 * R, p.y);
    p = equatorial.Directa(PI, 0.5, &codi);
    EXPECT_EQ(0u, codi);
    EXPECT_TRUE(TextsCaixes().empty());
}

TEST_F(Azimutals, EquivalentEllipsoide)
{
    SistemaManual obl("Lambert_Azimuthal_Equal_Area", A_GRS80, INV_F_GRS80, {10, 52, 4321000, 3210000});
    ASSERT_EQ(8u, obl.sr.projeccio.N_CONSTANTS);
    const double *c = obl.sr.projeccio.CONSTANTS;
    EXPECT_NEAR(A_GRS80 * std::sqrt(c[CT_LAEA_QP] / 2), c[CT_LAEA_RQ], 1e-6);
    EXPECT_NEAR(2.0, c[CT_LAEA_QP], 0.01);
    // The exact false origin: output unwritten.
    PUNT_3D in = {4321000, 3210000, 5}, out = {-1, -2, -3};
    EXPECT_EQ(1u, obl.sr.projeccio.ProjeccioInversa(&obl.sr, &out, &in));
    EXPECT_EQ(-1, out.x);
    EXPECT_EQ(-2, out.y);
    // A longitude more than a quarter turn from the centre keeps its quadrant.
    uint32_t codi = 9;
    PUNT_3D p = obl.Directa(130 * G, 60 * G, &codi);
    EXPECT_EQ(0u, codi);
    PUNT_3D g = obl.Inversa(p.x, p.y, &codi);
    EXPECT_EQ(0u, codi);
    EXPECT_NEAR(130 * G, g.x, 1e-9);
    EXPECT_NEAR(60 * G, g.y, 1e-9);

    // The polar aspects have no slots 5 to 7.
    SistemaManual nord("Lambert_Azimuthal_Equal_Area", A_GRS80, INV_F_GRS80, {0, 90, 0, 0});
    EXPECT_EQ(0.0, nord.sr.projeccio.CONSTANTS[CT_LAEA_RQ]);
    p = nord.Directa(0.2, PI / 2, &codi);
    EXPECT_EQ(0u, codi);
    EXPECT_NEAR(0, p.x, 1e-6);
    EXPECT_NEAR(0, p.y, 1e-6);
}

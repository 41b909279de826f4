// Equidistant conic: the constants, the longitude reduction of the inverse and the input it
// changes, points pinned with PROJ, and agreement with PROJ over grids of points.
#include "projection_fixtures.h"
#include "refsys/conic_equidistant.h"
#include "refsys/projection_formulas.h"

#include <cmath>

using namespace kxsr;

// Pinned once with PROJ 9.1.1's cct ("cct -d 9 OPERATION"), as in a .gie file: they run where
// cct is absent.
TEST(ConicaEquidistant, PuntsFixatsAmbPROJ)
{
    SistemaManual esfera("Conic_Equidistant", R, 0.0, {0, 40, 33, 45, 0, 0});
    ComprovaPuntsReferencia(esfera, "+proj=eqdc +R=6371000 +lat_0=40 +lat_1=33 +lat_2=45",
                            {{0, 40, 0.000000000, 0.000000000},
                             {-30, 20, -3214430.330284115, -1690452.476355738},
                             {40, 70, 1864821.837744268, 3751434.848462014}},
                            1e-5, 1e-5);
    // The meridian arc series stops at the sixth power of e: a few millimetres at most.
    SistemaManual ell("Conic_Equidistant", A_INTL, INV_F_INTL, {-3, 40, 37, 43, 500000, 0});
    ComprovaPuntsReferencia(ell, "+proj=eqdc +lon_0=-3 +lat_0=40 +lat_1=37 +lat_2=43 +x_0=500000 +ellps=intl",
                            {{-3, 40, 500000.000000000, 0.000000000},
                             {-9, 36, -41151.703935588, -425786.447570276},
                             {4, 44, 1061514.540540867, 466356.365642136},
                             {-20, 60, -519489.736686585, 2322093.427979747}},
                            5e-3, 5e-3);
}

TEST_F(Coniques, EquidistantCoincideixAmbPROJ)
{
    SistemaManual eqdc_esfera("Conic_Equidistant", R, 0.0, {0, 40, 33, 45, 0, 0});
    ComparaGraella(eqdc_esfera, "+proj=eqdc +R=6371000 +lat_0=40 +lat_1=33 +lat_2=45", -80, 85, 1e-5, 1e-5);
    // The meridian arc series stops at the sixth power of e: a few millimetres at most.
    SistemaManual eqdc("Conic_Equidistant", A_INTL, INV_F_INTL, {-3, 40, 37, 43, 500000, 0});
    ComparaGraella(eqdc, "+proj=eqdc +lon_0=-3 +lat_0=40 +lat_1=37 +lat_2=43 +x_0=500000 +ellps=intl", -80,
                   85, 5e-3, 5e-3);
}

TEST_F(Coniques, EquidistantRedueixLaLongitud)
{
    // A longitude just past pi within the tolerance of the reduction stays.
    SistemaManual eqdc("Conic_Equidistant", A_INTL, INV_F_INTL, {170, 40, 33, 45, 10, 20});
    const double *c = eqdc.sr.projeccio.CONSTANTS;
    const double n = c[CT_EQDC_N], rho_0 = c[CT_EQDC_RHO_0];
    for (double lambda : {PI + 5e-9, PI + 1e-6})
    {
        double theta = n * (lambda - 170 * G), rho = rho_0;
        PUNT_3D q = {rho * std::sin(theta) + 10, rho_0 - rho * std::cos(theta) + 20, 0}, g;
        PUNT_3D copia = q;
        EXPECT_EQ(0u, eqdc.sr.projeccio.ProjeccioInversa(&eqdc.sr, &g, &q));
        double esperat = lambda > PI + 1e-8 ? lambda - 2 * PI : lambda;
        EXPECT_NEAR(esperat, g.x, 1e-10) << lambda;
        EXPECT_EQ(copia.x - 10, q.x);
        EXPECT_EQ(copia.y - 20, q.y);
    }
}

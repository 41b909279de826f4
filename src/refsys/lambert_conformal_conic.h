// "Lambert_Conformal_Conic": shapes true, on a cone secant along fi_1 and fi_2 (tangent when
// they are equal), on the sphere and on the ellipsoid. Parameters in projections_conic.h.
#pragma once

#include "refsys/refsys_types.h"

#include <cstdint>

// Slots of the constants: the cone constant n, F and rho_0; the ellipsoid keeps also m and t of
// the standard parallels and t of the latitude of origin.
#define CT_LCC_N 0
#define CT_LCC_F 1
#define CT_LCC_RHO_0 2
#define CT_LCC_M1 3
#define CT_LCC_T1 4
#define CT_LCC_M2 5
#define CT_LCC_T2 6
#define CT_LCC_T0 7
#define N_CONSTANTS_LCC_ESFERA 3
#define N_CONSTANTS_LCC_ELLIPSOIDE 8

// What t(fi) gives at the south pole.
#define SENSE_VALOR_T_CONFORME -2.9e+301

// t(fi) of the conformal latitude.
double CalculaTConforme(double e, double fi);

// Name and operations of "Lambert_Conformal_Conic" for the registry.
extern const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_LAMBERT_CONICA;

// The projections onto a cone secant along two standard parallels: "Lambert_Conformal_Conic"
// (sphere and ellipsoid), "Albers_Equal_Area_Conic" (sphere only) and "Conic_Equidistant"
// (sphere and ellipsoid).
#pragma once

#include "refsys/refsys_types.h"

#include <cstdint>

#define PAR_CON_LAMBDA_0 0
#define PAR_CON_FI_0 1
#define PAR_CON_FI_1 2
#define PAR_CON_FI_2 3
#define PAR_CON_FALS_EST 4
#define PAR_CON_FALS_NORD 5

#define N_CONSTANTS_LCC_ESFERA 3
#define N_CONSTANTS_LCC_ELLIPSOIDE 8
#define N_CONSTANTS_ALBERS 3
#define N_CONSTANTS_EQDC_ESFERA 4
#define N_CONSTANTS_EQDC_ELLIPSOIDE 8

// Slots of the equidistant conic constants (slot 0 is not used).
#define CT_EQDC_N 1
#define CT_EQDC_G 2
#define CT_EQDC_RHO_0 3
#define CT_EQDC_E1 4

// What t(fi) gives at the south pole.
#define SENSE_VALOR_T_CONFORME -2.9e+301

// m(fi) = cos fi / sqrt(1 - e2 sin2 fi), and t(fi) of the conformal latitude.
double CalculaMConica(double e2, double fi);
double CalculaTConforme(double e, double fi);

char *EscriuParametresLambertConica(const SISTEMA_REFERENCIA *sr, char *buffer);
int PreparaLambertConica(SISTEMA_REFERENCIA *sr);
char *EscriuParametresAlbers(const SISTEMA_REFERENCIA *sr, char *buffer);
int PreparaAlbers(SISTEMA_REFERENCIA *sr);
char *EscriuParametresConicaEquidistant(const SISTEMA_REFERENCIA *sr, char *buffer);
int PreparaConicaEquidistant(SISTEMA_REFERENCIA *sr);

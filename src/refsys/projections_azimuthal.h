// The projections onto a plane tangent at a centre (lambda_0, fi_1): "Azimuthal_Equidistant"
// (sphere only) and "Lambert_Azimuthal_Equal_Area" (sphere and ellipsoid), each with the
// formulas of its aspect (polar, equatorial on the equal-area sphere, oblique).
#pragma once

#include "refsys/refsys_types.h"

#include <cstdint>

#define PAR_AZ_LAMBDA_0 0
#define PAR_AZ_FI_1 1
#define PAR_AZ_FALS_EST 2
#define PAR_AZ_FALS_NORD 3

#define N_CONSTANTS_AZ_EQUIDISTANT 4
#define N_CONSTANTS_LAEA_ESFERA 2
#define N_CONSTANTS_LAEA_ELLIPSOIDE 8

// Slots of the equal-area ellipsoid constants.
#define CT_LAEA_SIN_FI_1 0
#define CT_LAEA_COS_FI_1 1
#define CT_LAEA_SIN_BETA_1 2
#define CT_LAEA_COS_BETA_1 3
#define CT_LAEA_QP 4
#define CT_LAEA_RQ 5
#define CT_LAEA_M1 6
#define CT_LAEA_D 7

// beta(fi) by the authalic series, and q(fi) (0 where its logarithm or division fails).
double CalculaLatitudAutalica(const SISTEMA_REFERENCIA *sr, double fi);
double CalculaQAutalica(const SISTEMA_REFERENCIA *sr, double fi);

char *EscriuParametresAzimutal(const SISTEMA_REFERENCIA *sr, char *buffer);
int PreparaAzimutalEquidistant(SISTEMA_REFERENCIA *sr);
int PreparaLambertAzimutal(SISTEMA_REFERENCIA *sr);

// "Lambert_Azimuthal_Equal_Area": areas true, centred at (lambda_0, fi_1), on the sphere (polar,
// equatorial and oblique forms) and on the ellipsoid through the authalic latitude (polar and
// oblique forms). Parameters in projections_azimuthal.h.
#pragma once

#include "refsys/refsys_types.h"

#include <cstdint>

// Slots of the constants; the sphere keeps only the first two.
#define CT_LAEA_SIN_FI_1 0
#define CT_LAEA_COS_FI_1 1
#define CT_LAEA_SIN_BETA_1 2
#define CT_LAEA_COS_BETA_1 3
#define CT_LAEA_QP 4
#define CT_LAEA_RQ 5
#define CT_LAEA_M1 6
#define CT_LAEA_D 7
#define N_CONSTANTS_LAEA_ESFERA 2
#define N_CONSTANTS_LAEA_ELLIPSOIDE 8

// beta(fi) by the authalic series, and q(fi) (0 where its logarithm or division fails).
double CalculaLatitudAutalica(const SISTEMA_REFERENCIA *sr, double fi);
double CalculaQAutalica(const SISTEMA_REFERENCIA *sr, double fi);

// Name and operations of "Lambert_Azimuthal_Equal_Area" for the registry.
extern const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_LAMBERT_AZIMUTAL;

// "Azimuthal_Equidistant": distances and directions true from the centre (lambda_0, fi_1), with
// the polar forms at the poles; sphere only. Parameters in projections_azimuthal.h.
#pragma once

#include "refsys/refsys_types.h"

#include <cstdint>

// Slots of the constants (2 and 3 are kept free).
#define CT_AE_SIN_FI_1 0
#define CT_AE_COS_FI_1 1
#define N_CONSTANTS_AZ_EQUIDISTANT 4

// Name and operations of "Azimuthal_Equidistant" for the registry.
extern const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_AZIMUTAL_EQUIDISTANT;

// "Albers_Equal_Area_Conic": areas true, on a cone secant along fi_1 and fi_2; sphere only.
// Parameters in projections_conic.h.
#pragma once

#include "refsys/refsys_types.h"

#include <cstdint>

// Slots of the constants: the cone constant n, C = cos2 fi_1 + 2 n sin fi_1 and rho_0.
#define CT_ALBERS_N 0
#define CT_ALBERS_C 1
#define CT_ALBERS_RHO_0 2
#define N_CONSTANTS_ALBERS 3

// Name and operations of "Albers_Equal_Area_Conic" for the registry.
extern const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_ALBERS;

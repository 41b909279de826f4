// "Conic_Equidistant": distances true along the meridians, on a cone secant along fi_1 and fi_2,
// on the sphere and on the ellipsoid. Parameters in projections_conic.h.
#pragma once

#include "refsys/refsys_types.h"

#include <cstdint>

// Slots of the constants (slot 0 is not used); the ellipsoid keeps also e1 and its powers for
// the footpoint series.
#define CT_EQDC_N 1
#define CT_EQDC_G 2
#define CT_EQDC_RHO_0 3
#define CT_EQDC_E1 4
#define CT_EQDC_E1_2 5
#define CT_EQDC_E1_3 6
#define CT_EQDC_E1_4 7
#define N_CONSTANTS_EQDC_ESFERA 4
#define N_CONSTANTS_EQDC_ELLIPSOIDE 8

// Name and operations of "Conic_Equidistant" for the registry.
extern const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_CONICA_EQUIDISTANT;

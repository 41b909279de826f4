// "Cylindrical_Equal_Area": areas true, on a cylinder secant along fi_1 and -fi_1, on the sphere
// and on the ellipsoid. Parameters in projections_cylindrical.h.
#pragma once

#include "refsys/refsys_types.h"

#include <cstdint>

#define N_CONSTANTS_CIL_EQUIVALENT_ESFERA 1
#define N_CONSTANTS_CIL_EQUIVALENT_ELLIPSOIDE 10

// The largest standard parallel: 89 degrees in radians; a larger one is clamped with a message.
#define FI_1_MAXIM_CIL_EQUIVALENT 1.5533430342749532

// Name and operations of "Cylindrical_Equal_Area" for the registry.
extern const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_CILINDRICA_EQUIVALENT;
uint32_t ProjeccioDirectaCilindricaEquivalentEsfera(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti,
                                                    PUNT_3D *origen);
uint32_t ProjeccioInversaCilindricaEquivalentEsfera(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti,
                                                    PUNT_3D *origen);
uint32_t ProjeccioDirectaCilindricaEquivalentEllipsoide(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti,
                                                        PUNT_3D *origen);
// Leaves the input less the false easting and northing.
uint32_t ProjeccioInversaCilindricaEquivalentEllipsoide(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti,
                                                        PUNT_3D *origen);

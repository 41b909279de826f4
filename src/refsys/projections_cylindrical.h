// The projections on a cylinder tangent or secant along the equator: "Mercator" (sphere and
// ellipsoid), "Cylindrical_Equidistant" (sphere only) and "Cylindrical_Equal_Area" (sphere and
// ellipsoid).
#pragma once

#include "refsys/refsys_types.h"

#include <cstdint>

// Parameters of "Mercator" and "Cylindrical_Equal_Area".
#define PAR_CIL_LAMBDA_0 0
#define PAR_CIL_FI_1 1
#define PAR_CIL_FALS_EST 2
#define PAR_CIL_FALS_NORD 3

#define N_CONSTANTS_MERCATOR_ESFERA 2
#define N_CONSTANTS_MERCATOR_ELLIPSOIDE 6
#define N_CONSTANTS_CIL_EQUIDISTANT 1
#define N_CONSTANTS_CIL_EQUIVALENT_ESFERA 1
#define N_CONSTANTS_CIL_EQUIVALENT_ELLIPSOIDE 10

// The largest standard parallel of the equal-area projection: 89 degrees in radians.
#define FI_1_MAXIM_CIL_EQUIVALENT 1.5533430342749532

char *EscriuParametresMercator(const SISTEMA_REFERENCIA *sr, char *buffer);
int PreparaMercator(SISTEMA_REFERENCIA *sr);
uint32_t ProjeccioDirectaMercatorEsfera(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
uint32_t ProjeccioInversaMercatorEsfera(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
uint32_t ProjeccioDirectaMercatorEllipsoide(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
uint32_t ProjeccioInversaMercatorEllipsoide(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);

char *EscriuParametresCilindricaEquidistant(const SISTEMA_REFERENCIA *sr, char *buffer);
int PreparaCilindricaEquidistant(SISTEMA_REFERENCIA *sr);
uint32_t ProjeccioDirectaCilindricaEquidistant(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
uint32_t ProjeccioInversaCilindricaEquidistant(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);

char *EscriuParametresCilindricaEquivalent(const SISTEMA_REFERENCIA *sr, char *buffer);
int PreparaCilindricaEquivalent(SISTEMA_REFERENCIA *sr);
uint32_t ProjeccioDirectaCilindricaEquivalentEsfera(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti,
                                                    PUNT_3D *origen);
uint32_t ProjeccioInversaCilindricaEquivalentEsfera(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti,
                                                    PUNT_3D *origen);
uint32_t ProjeccioDirectaCilindricaEquivalentEllipsoide(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti,
                                                        PUNT_3D *origen);
// Leaves the input less the false easting and northing.
uint32_t ProjeccioInversaCilindricaEquivalentEllipsoide(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti,
                                                        PUNT_3D *origen);

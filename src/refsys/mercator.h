// "Mercator": shapes true, on a cylinder secant along fi_1 and -fi_1 (tangent along the equator
// for 0), on the sphere and on the ellipsoid. Parameters in projections_cylindrical.h.
#pragma once

#include "refsys/refsys_types.h"

#include <cstdint>

#define N_CONSTANTS_MERCATOR_ESFERA 2
#define N_CONSTANTS_MERCATOR_ELLIPSOIDE 6

// Name and operations of "Mercator" for the registry.
extern const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_MERCATOR;
uint32_t ProjeccioDirectaMercatorEsfera(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
uint32_t ProjeccioInversaMercatorEsfera(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
uint32_t ProjeccioDirectaMercatorEllipsoide(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
uint32_t ProjeccioInversaMercatorEllipsoide(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);

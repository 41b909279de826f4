// "lat/long", the first projection of the registry: geographic coordinates in degrees on the
// plane side, cut to the turn and to the poles. It has no parameters and no constants.
#pragma once

#include "refsys/refsys_types.h"

#include <cstdint>

// Name and operations of "lat/long" for the registry.
extern const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_LAT_LONG;
uint32_t ProjeccioInversaLatLong(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
uint32_t ProjeccioDirectaLatLong(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);

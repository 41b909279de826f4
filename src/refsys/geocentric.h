// Geodetic coordinates (longitude and latitude in radians, ellipsoidal height) to and from
// earth-centred Cartesian coordinates, on the ellipsoid of the system's datum; the sphere forms
// serve datums on a sphere.
#pragma once

#include "refsys/refsys_types.h"

#include <cstdint>

// Transformation steps; always 0, input unchanged.
uint32_t GeodesiquesAGeocentriques(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
uint32_t GeocentriquesAGeodesiques(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
uint32_t GeodesiquesAGeocentriquesEsfera(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
uint32_t GeocentriquesAGeodesiquesEsfera(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);

// "Geostationary": the view of the ellipsoid from a satellite in geostationary orbit above the
// equator; the plane coordinates are its two scan angles in degrees, the northward one positive.
// Ellipsoid only.
#pragma once

#include "refsys/refsys_types.h"

#include <cstdint>

#define PAR_GEOESTACIONARIA_LAMBDA_0 0
#define N_PARAMETRES_GEOESTACIONARIA 1
#define N_CONSTANTS_GEOESTACIONARIA 1

// The satellite's distance from the centre of the earth, in metres, and its square.
#define H_GEOESTACIONARIA 42164000.0
#define H2_GEOESTACIONARIA 1777802896000000.0

// Name and operations of "Geostationary" for the registry.
extern const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_GEOESTACIONARIA;
// Hidden points get angles too; code 1 (output unwritten) only for degenerate arguments.
uint32_t ProjeccioDirectaGeoestacionaria(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
// Leaves in the input the x angle in radians and the y angle in radians negated; code 1 (output
// unwritten) when the line of sight misses the earth.
uint32_t ProjeccioInversaGeoestacionaria(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);

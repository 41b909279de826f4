// "Cylindrical_Equidistant": distances true along the meridians and along fi_1; sphere only.
// Parameters in projections_cylindrical.h.
#pragma once

#include "refsys/refsys_types.h"

#include <cstdint>

#define N_CONSTANTS_CIL_EQUIDISTANT 1

// Name and operations of "Cylindrical_Equidistant" for the registry.
extern const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_CILINDRICA_EQUIDISTANT;
uint32_t ProjeccioDirectaCilindricaEquidistant(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
uint32_t ProjeccioInversaCilindricaEquidistant(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);

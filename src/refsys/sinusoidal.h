// "Sinusoidal": straight parallels at their true spacing and length, meridians curved as sines
// about lambda_0; sphere only.
#pragma once

#include "refsys/refsys_types.h"

#include <cstdint>

#define PAR_SINUSOIDAL_LAMBDA_0 0
#define N_PARAMETRES_SINUSOIDAL 1

// Name and operations of "Sinusoidal" for the registry.
extern const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_SINUSOIDAL;
uint32_t ProjeccioDirectaSinusoidal(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
uint32_t ProjeccioInversaSinusoidal(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);

// "Oblique_Mercator": the Hotine oblique Mercator on the ellipsoid, defined by a centre and the
// azimuth of the central line there; u is counted from the natural origin.
#pragma once

#include "refsys/refsys_types.h"

#include <cstdint>

#define PAR_OM_FI_0 0
#define PAR_OM_LAMBDA_C 1
#define PAR_OM_AZIMUTH_C 2
#define PAR_OM_K_0 3
#define PAR_OM_FALS_EST 4
#define PAR_OM_FALS_NORD 5
#define N_PARAMETRES_OM 6

#define N_CONSTANTS_OM 5
#define CT_OM_A 0
#define CT_OM_B 1
#define CT_OM_E 2
#define CT_OM_GAMMA_0 3
#define CT_OM_LAMBDA_0 4

// Name and operations of "Oblique_Mercator" for the registry.
extern const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_MERCATOR_OBLIQUA;
// Code 1, output unwritten, where Q vanishes or U is 1.
uint32_t ProjeccioDirectaMercatorObliqua(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
uint32_t ProjeccioInversaMercatorObliqua(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);

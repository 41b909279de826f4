// The two projections on a cylinder tangent along a meridian: "Transverse_Mercator" (free
// central meridian, latitude of origin, scale and false origin) and "UTM" (the 60 zones of the
// universal grid, fixed false easting, false northing by hemisphere). Both need an ellipsoid.
#pragma once

#include "refsys/refsys_types.h"

#include <cstdint>

// Parameters of "Transverse_Mercator".
#define PAR_TM_LAMBDA_0 0
#define PAR_TM_FI_0 1
#define PAR_TM_C_TISSOT 2
#define PAR_TM_FALS_EST 3
#define PAR_TM_FALS_NORD 4
#define N_PARAMETRES_TM 5
#define N_CONSTANTS_TM 5

// Parameters of "UTM".
#define PAR_UTM_C_TISSOT 0
#define PAR_UTM_ZONE 1
#define PAR_UTM_HEMISPHERE 2
#define N_PARAMETRES_UTM 3
#define N_CONSTANTS_UTM 12

// Slots of the "UTM" constants.
#define CT_UTM_A_K0 0
#define CT_UTM_B_K0 1
#define CT_UTM_A 2
#define CT_UTM_B 3
#define CT_UTM_C 4
#define CT_UTM_D 5
#define CT_UTM_2_PER_SUMA 6
#define CT_UTM_1_E2_A_K0 7
#define CT_UTM_INV_A2_B2 8
#define CT_UTM_FALS_NORD 9
#define CT_UTM_LAMBDA_C 10
#define CT_UTM_Q 11

#define FALS_EST_UTM 500000.0
#define FALS_NORD_UTM_SUD 10000000.0

char *EscriuParametresTransversaMercator(const SISTEMA_REFERENCIA *sr, char *buffer);
int PreparaTransversaMercator(SISTEMA_REFERENCIA *sr);
uint32_t ProjeccioDirectaTransversaMercator(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
// Leaves the input less the false easting and northing.
uint32_t ProjeccioInversaTransversaMercator(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);

char *EscriuParametresUTM(const SISTEMA_REFERENCIA *sr, char *buffer);
int PreparaUTM(SISTEMA_REFERENCIA *sr);
uint32_t ProjeccioDirectaUTM(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
// Leaves the input's y less the false northing.
uint32_t ProjeccioInversaUTM(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);

// The zone whose 6-degree band holds a longitude in degrees (a boundary belongs to the band east
// of it), before any clamp; and the hemisphere of a latitude in degrees (1 south, 0 north).
double DonaFusUTMDeLongitud(double longitud_graus);
double DonaHemisferiUTMDeLatitud(double latitud_graus);

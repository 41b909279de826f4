// The two projections on a cylinder tangent along a meridian: "Transverse_Mercator" (free
// central meridian, latitude of origin, scale and false origin) and "UTM" (the 60 zones of the
// universal grid, fixed false easting, false northing by hemisphere). Both need an ellipsoid.
// Everything about UTM lives here: its parameters and their texts, the resolution of an
// automatic zone or hemisphere, its series, and its values as a "Transverse_Mercator".
#pragma once

#include "refsys/refsys_types.h"

#include <cmath>
#include <cstdint>

// Parameters of "Transverse_Mercator".
#define PAR_TM_LAMBDA_0 0
#define PAR_TM_FI_0 1
#define PAR_TM_C_TISSOT 2
#define PAR_TM_FALS_EST 3
#define PAR_TM_FALS_NORD 4
#define N_PARAMETRES_TM 5

// Slots of the "Transverse_Mercator" constants: M(fi_0), then e1 and its powers up to the fourth
// (the footpoint series reads them from CT_TM_E1 on).
#define CT_TM_M0 0
#define CT_TM_E1 1
#define CT_TM_E1_2 2
#define CT_TM_E1_3 3
#define CT_TM_E1_4 4
#define N_CONSTANTS_TM 5

// Parameters of "UTM". The zone and the hemisphere hold VALOR_AUTOMATIC_UTM when the region of
// interest decides them.
#define PAR_UTM_C_TISSOT 0
#define PAR_UTM_ZONE 1
#define PAR_UTM_HEMISPHERE 2
#define N_PARAMETRES_UTM 3
#define VALOR_AUTOMATIC_UTM (-HUGE_VAL)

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
#define N_CONSTANTS_UTM 12

#define FALS_EST_UTM 500000.0
#define FALS_NORD_UTM_SUD 10000000.0

// Name and operations of "Transverse_Mercator" for the registry.
extern const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_TRANSVERSA_MERCATOR;
uint32_t ProjeccioDirectaTransversaMercator(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
// Leaves the input less the false easting and northing.
uint32_t ProjeccioInversaTransversaMercator(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);

// Name and operations of "UTM" for the registry.
extern const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_UTM;
uint32_t ProjeccioDirectaUTM(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
// Leaves the input's y less the false northing.
uint32_t ProjeccioInversaUTM(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);

// The value of a "UTM" parameter that has a text form of its own: "zone" (a number above 0 and
// up to 60, or "auto") and "hemisphere" ("N", "S" or "auto"), ignoring case. 0 set, 1 refused
// (message 8042 with the parameter's name, the value unchanged), -1 for any other parameter.
int LlegeixValorParametreUTM(double *valor, const char *text, const char *parametre);

// The zone whose 6-degree band holds a longitude in degrees (a boundary belongs to the band east
// of it), before any clamp; and the hemisphere of a latitude in degrees (1 south, 0 north).
double DonaFusUTMDeLongitud(double longitud_graus);
double DonaHemisferiUTMDeLatitud(double latitud_graus);

// The one resolution of a UTM zone and hemisphere: an automatic zone from the centre of the
// region of interest (radians), the zone clamped to 1..60, an automatic hemisphere from the
// region's centre. A zone or hemisphere that is not a number (NaN, or infinite once resolved)
// is refused with message 8042 naming it, and 1 is returned; else 0.
int ResolFusHemisferiUTM(double *fus, double *hemisferi, const ENVOLUPANT &env);

// The five "Transverse_Mercator" values (by PAR_TM_ slot) of a "UTM" record: its c_tissot, zone
// and hemisphere (the code defaults when the record has fewer parameters), the zone and
// hemisphere resolved as above. 0 done, 1 refused (message 8042).
int DonaValorsTransversaMercatorDeUTM(const PROJECCIO_SR *utm, const ENVOLUPANT &env,
                                      double valors[N_PARAMETRES_TM]);

// What the projections onto a cone secant along two standard parallels share: the slots of
// their parameters (the angles converted to radians by the set-ups), the false origin and the
// printer, and m(fi). "Lambert_Conformal_Conic" (lambert_conformal_conic.h),
// "Albers_Equal_Area_Conic" (albers_equal_area_conic.h) and "Conic_Equidistant"
// (conic_equidistant.h) are each in their own unit.
#pragma once

#include "refsys/refsys_types.h"

#include <cstdint>

#define PAR_CON_LAMBDA_0 0
#define PAR_CON_FI_0 1
#define PAR_CON_FI_1 2
#define PAR_CON_FI_2 3
#define PAR_CON_FALS_EST 4
#define PAR_CON_FALS_NORD 5
#define N_PARAMETRES_CONICA 6

// The printer's form shared by the conformal and the equidistant cone.
extern const char FORMAT_PARAMETRES_CONICA[];

// m(fi) = cos fi / sqrt(1 - e2 sin2 fi).
double CalculaMConica(double e2, double fi);

double DonaParametreConica(const SISTEMA_REFERENCIA *sr, uint32_t i);
// lambda_0, fi_0, fi_1 and fi_2 from degrees to radians, in the record.
void ConverteixAnglesConica(SISTEMA_REFERENCIA *sr);
// Writes the plane point of radius rho at angle theta from the apex, whose own radius is rho_0,
// with the false origin and the input's height.
void EscriuPuntPlaConica(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, const PUNT_3D *origen, double rho,
                         double theta, double rho_0);
// The parameters with a printer's form: the four angles in degrees, then the false origin.
char *EscriuParametresConicaFormat(const SISTEMA_REFERENCIA *sr, char *buffer, const char *format);

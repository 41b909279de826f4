// The slots of the parameters of the projections on a cylinder tangent or secant along the
// equator: "Mercator" (mercator.h), "Cylindrical_Equidistant" (cylindrical_equidistant.h,
// lambda_0 and fi_1 only) and "Cylindrical_Equal_Area" (cylindrical_equal_area.h).
#pragma once

#include "refsys/projection_formulas.h"

#define PAR_CIL_LAMBDA_0 0
#define PAR_CIL_FI_1 1
#define PAR_CIL_FALS_EST 2
#define PAR_CIL_FALS_NORD 3
#define N_PARAMETRES_CIL 4
#define N_PARAMETRES_CIL_EQUIDISTANT 2

// lambda_0 and fi_1, given in degrees, put in radians; the parameters.
PARAMETRE_PROJECCIO *ParametresCilindricsARadians(SISTEMA_REFERENCIA *sr);
// The four parameters as a text: "lambda_0: L<separador>fi_1: F\nfals est: E, fals nord: N\n",
// lambda_0 with 3 decimals and fi_1 with `decimals_fi_1`.
char *EscriuParametresCilindrics(const SISTEMA_REFERENCIA *sr, char *buffer, const char *separador,
                                 int decimals_fi_1);

// The slots of the parameters of the projections on a cylinder tangent or secant along the
// equator: "Mercator" (mercator.h), "Cylindrical_Equidistant" (cylindrical_equidistant.h,
// lambda_0 and fi_1 only) and "Cylindrical_Equal_Area" (cylindrical_equal_area.h).
#pragma once

#define PAR_CIL_LAMBDA_0 0
#define PAR_CIL_FI_1 1
#define PAR_CIL_FALS_EST 2
#define PAR_CIL_FALS_NORD 3
#define N_PARAMETRES_CIL 4
#define N_PARAMETRES_CIL_EQUIDISTANT 2

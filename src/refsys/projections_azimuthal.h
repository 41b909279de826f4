// What the projections onto a plane tangent at a centre (lambda_0, fi_1) share: the slots of
// their parameters, the aspect a centre gives, their printer, and the false origin their steps
// add and their inverses take off. "Azimuthal_Equidistant" (azimuthal_equidistant.h) and
// "Lambert_Azimuthal_Equal_Area" (lambert_azimuthal_equal_area.h) are each in their own unit.
#pragma once

#include "refsys/refsys_types.h"

#include <cstdint>

#define PAR_AZ_LAMBDA_0 0
#define PAR_AZ_FI_1 1
#define PAR_AZ_FALS_EST 2
#define PAR_AZ_FALS_NORD 3
#define N_PARAMETRES_AZ 4

enum ASPECTE_AZIMUTAL
{
    ASPECTE_AZ_NORD,
    ASPECTE_AZ_SUD,
    ASPECTE_AZ_EQUATORIAL,
    ASPECTE_AZ_OBLIQU
};

// The aspect of a centre latitude in radians: the poles under the float tolerance, the equator
// (exactly 0 under that tolerance) only when the projection has an equatorial form.
ASPECTE_AZIMUTAL DonaAspecteAzimutal(double fi_1, bool equatorial);

double DonaParametreAzimutal(const SISTEMA_REFERENCIA *sr, uint32_t i);
// An arcsine whose argument rounding may carry just past the unit: clamped, code 1.
double ArcsinFitatAzimutal(double s, uint32_t *codi);
// Writes the plane point with the false origin, and the input's height.
void EscriuPuntPlaAzimutal(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, const PUNT_3D *origen, double x,
                           double y);
// Removes the false origin from the input, as the inverses do.
void TreuOrigenFalsAzimutal(const SISTEMA_REFERENCIA *sr, PUNT_3D *origen);

char *EscriuParametresAzimutal(const SISTEMA_REFERENCIA *sr, char *buffer);

/*
 * Holds the steps that projections onto a tangent plane have in common: choosing the aspect from
 * the centre latitude, guarding an arcsine, and adding or removing the false origin. The angles in
 * the parameter record are expected in radians, and the printer turns them back into degrees.
 */
#include "refsys/projections_azimuthal.h"

#include "refsys/projection_formulas.h"

#include <cmath>
#include <cstdio>

namespace
{
const double MIG_PI = PI_SIST_REF / 2.0;
} // namespace

ASPECTE_AZIMUTAL DonaAspecteAzimutal(double fi_1, bool equatorial)
{
    // The tolerance is relative, so only an exact 0 is equatorial: 1e-12 gives the oblique aspect.
    if (equatorial && SonIgualsTolerantFloat(fi_1, 0.0)) return ASPECTE_AZ_EQUATORIAL;
    if (SonIgualsTolerantFloat(fi_1, MIG_PI)) return ASPECTE_AZ_NORD;
    if (SonIgualsTolerantFloat(fi_1, -MIG_PI)) return ASPECTE_AZ_SUD;
    return ASPECTE_AZ_OBLIQU;
}

double DonaParametreAzimutal(const SISTEMA_REFERENCIA *sr, uint32_t i)
{
    return sr->projeccio.PARAMETRES[i].valor;
}

double ArcsinFitatAzimutal(double s, uint32_t *codi)
{
    // An argument such as 1.0000000002 becomes 1 and yields pi/2. The code is never reset to 0
    // here, so the caller must initialise it.
    if (s > 1.0 || s < -1.0)
    {
        *codi = 1;
        s = s > 0.0 ? 1.0 : -1.0;
    }
    return std::asin(s);
}

void EscriuPuntPlaAzimutal(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, const PUNT_3D *origen, double x,
                           double y)
{
    desti->x = x + DonaParametreAzimutal(sr, PAR_AZ_FALS_EST);
    desti->y = y + DonaParametreAzimutal(sr, PAR_AZ_FALS_NORD);
    // Since x and y come by value, desti and origen may be the same point.
    desti->z = origen->z;
}

void TreuOrigenFalsAzimutal(const SISTEMA_REFERENCIA *sr, PUNT_3D *origen)
{
    // The input itself is changed, so a second call would subtract the offsets twice.
    origen->x -= DonaParametreAzimutal(sr, PAR_AZ_FALS_EST);
    origen->y -= DonaParametreAzimutal(sr, PAR_AZ_FALS_NORD);
}

char *EscriuParametresAzimutal(const SISTEMA_REFERENCIA *sr, char *buffer)
{
    sprintf(buffer, "lambda_0: %.3f\nfi_1=%.3f\nfals est: %.2f, fals nord: %.2f\n",
            DonaParametreAzimutal(sr, PAR_AZ_LAMBDA_0) * RADIANS_A_GRAUS,
            DonaParametreAzimutal(sr, PAR_AZ_FI_1) * RADIANS_A_GRAUS,
            DonaParametreAzimutal(sr, PAR_AZ_FALS_EST), DonaParametreAzimutal(sr, PAR_AZ_FALS_NORD));
    return buffer;
}

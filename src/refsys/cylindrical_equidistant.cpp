/*
 * Projects a sphere to a plane grid by scaling alone: y is the meridian arc and x the arc along
 * the parallel fi_1. The preparation stores the cosine of fi_1 and installs both steps, which
 * share it as their only constant. Neither step wraps or clamps, so both return 0 for any input.
 */
#include "refsys/cylindrical_equidistant.h"

#include "general/message_boxes.h"
#include "messages/general.h"
#include "refsys/projection_formulas.h"
#include "refsys/projections_cylindrical.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace
{
// Only two slots exist here, unlike the four of the equal-area cylinder, so nothing may read a
// false easting or northing.
const PARAMETRE_REGISTRE_PROJECCIO PARAMETRES[] = {{"lambda_0", 0}, {"fi_1", 90}};
static_assert(std::size(PARAMETRES) == N_PARAMETRES_CIL_EQUIDISTANT,
              "one name and default for each parameter slot");
} // namespace

using Parametres = TaulaParametresProjeccio<PARAMETRES, N_PARAMETRES_CIL_EQUIDISTANT>;

static char *EscriuParametresCilindricaEquidistant(const SISTEMA_REFERENCIA *sr, char *buffer)
{
    // Converts back to degrees, so it expects a system whose preparation has already put the
    // angles in radians. The caller supplies the buffer, with room for both lines.
    sprintf(buffer, "lambda_0: %.2f\nfi_1: %.2f\n",
            DonaParametreProjeccio(sr, PAR_CIL_LAMBDA_0) * RADIANS_A_GRAUS,
            DonaParametreProjeccio(sr, PAR_CIL_FI_1) * RADIANS_A_GRAUS);
    return buffer;
}

static int PreparaCilindricaEquidistant(SISTEMA_REFERENCIA *sr)
{
    if (!EsEsfera(sr)) return 1;
    PARAMETRE_PROJECCIO *p = ParametresCilindricsARadians(sr);
    if (AssignaConstantsProjeccio(sr, N_CONSTANTS_CIL_EQUIDISTANT)) return 1;
    double *c = sr->projeccio.CONSTANTS;
    c[0] = std::cos(p[PAR_CIL_FI_1].valor);
    // The comparison is tolerant because the computed cosine of 90 degrees is about 6e-17, not 0.
    if (SonIgualsTolerantFloat(c[0], 0.0))
    {
        // Every longitude would divide by zero in the inverse.
        c[0] = 1.0;
        return 1;
    }
    InstallaPassosProjeccio(sr, ProjeccioDirectaCilindricaEquidistant, ProjeccioInversaCilindricaEquidistant);
    return 0;
}

uint32_t ProjeccioDirectaCilindricaEquidistant(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double r = sr->ellipsoide.a;
    // With fi_1 = 60 degrees, ten degrees of longitude (0.1745) give 0.0873 r, while ten of
    // latitude give 0.1745 r.
    desti->x = (origen->x - DonaParametreProjeccio(sr, PAR_CIL_LAMBDA_0)) * r * sr->projeccio.CONSTANTS[0];
    desti->y = r * origen->y;
    desti->z = origen->z;
    return 0;
}

uint32_t ProjeccioInversaCilindricaEquidistant(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double r = sr->ellipsoide.a;
    double x = origen->x, y = origen->y;
    desti->y = y / r;
    desti->x = x / (r * sr->projeccio.CONSTANTS[0]) + DonaParametreProjeccio(sr, PAR_CIL_LAMBDA_0);
    desti->z = origen->z;
    return 0;
}

const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_CILINDRICA_EQUIDISTANT = {
    "Cylindrical_Equidistant", Parametres::DonaNParametres, Parametres::DonaNomParametre,
    PreparaCilindricaEquidistant, EscriuParametresCilindricaEquidistant};

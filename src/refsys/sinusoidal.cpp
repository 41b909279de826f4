/*
 * Maps points between geographic coordinates in radians and the plane of the sinusoidal projection
 * on a sphere, and offers these operations to the registry through one constant entry.
 * PreparaSinusoidal must succeed first: it turns lambda_0 into radians, which both projection
 * functions and the parameter text rely on, and installs the two steps.
 */
#include "refsys/sinusoidal.h"

#include "general/message_boxes.h"
#include "messages/general.h"
#include "refsys/projection_formulas.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace
{
const double MIG_PI = PI_SIST_REF / 2.0;

const PARAMETRE_REGISTRE_PROJECCIO PARAMETRES[] = {{"lambda_0", 0}};
static_assert(std::size(PARAMETRES) == N_PARAMETRES_SINUSOIDAL,
              "one name and default for each parameter slot");
} // namespace

using Parametres = TaulaParametresProjeccio<PARAMETRES, N_PARAMETRES_SINUSOIDAL>;

static char *EscriuParametresSinusoidal(const SISTEMA_REFERENCIA *sr, char *buffer)
{
    // The stored value is already in radians after the set-up, so it is turned back into degrees
    // for display.
    sprintf(buffer, "lambda_0: %.2f\n",
            DonaParametreProjeccio(sr, PAR_SINUSOIDAL_LAMBDA_0) * RADIANS_A_GRAUS);
    return buffer;
}

static int PreparaSinusoidal(SISTEMA_REFERENCIA *sr)
{
    if (!EsEsfera(sr)) return 1;
    // Converted in place, so running the set-up twice on the same values would scale lambda_0
    // twice.
    sr->projeccio.PARAMETRES[PAR_SINUSOIDAL_LAMBDA_0].valor *= GRAUS_A_RADIANS;
    sr->projeccio.N_CONSTANTS = 0;
    sr->projeccio.CONSTANTS = nullptr;
    InstallaPassosProjeccio(sr, ProjeccioDirectaSinusoidal, ProjeccioInversaSinusoidal);
    return 0;
}

uint32_t ProjeccioDirectaSinusoidal(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double r = sr->ellipsoide.a;
    double lambda = origen->x, fi = origen->y;
    // With r = 6371000, a latitude of 60 degrees and 90 degrees east of lambda_0, x is 6371000 *
    // 1.5708 * 0.5, about 5003772, and y about 6671696.
    desti->x = r * (lambda - DonaParametreProjeccio(sr, PAR_SINUSOIDAL_LAMBDA_0)) * std::cos(fi);
    desti->y = r * fi;
    desti->z = origen->z;
    return 0;
}

uint32_t ProjeccioInversaSinusoidal(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double r = sr->ellipsoide.a, lambda_0 = DonaParametreProjeccio(sr, PAR_SINUSOIDAL_LAMBDA_0);
    double x = origen->x;
    double fi = origen->y / r;
    // At a pole the parallel shrinks to a point and the cosine to zero, so lambda_0 is returned
    // instead of dividing.
    desti->x = (fi <= -MIG_PI || fi >= MIG_PI) ? lambda_0 : lambda_0 + x / (r * std::cos(fi));
    desti->y = fi;
    desti->z = origen->z;
    return 0;
}

const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_SINUSOIDAL = {"Sinusoidal", Parametres::DonaNParametres,
                                                         Parametres::DonaNomParametre, PreparaSinusoidal,
                                                         EscriuParametresSinusoidal};

/*
 * Turns longitude and latitude on a sphere into plane coordinates on an equal-area cone, and back.
 * PreparaAlbers runs first: it rejects an ellipsoid, converts the angles, derives n, C and rho_0,
 * and installs the two steps last. Both steps then read those constants from the system on each
 * call, so neither can work before the preparation has returned 0.
 */
#include "refsys/albers_equal_area_conic.h"

#include "general/message_boxes.h"
#include "messages/general.h"
#include "refsys/projection_formulas.h"
#include "refsys/projections_conic.h"

#include <cmath>
#include <iterator>

namespace
{
const double MIG_PI = PI_SIST_REF / 2.0;

// Values are read back by PAR_CON_ index, so the rows must keep the slot order; the assert below
// checks only how many there are.
const PARAMETRE_REGISTRE_PROJECCIO PARAMETRES[] = {{"lambda_0", 0}, {"fi_0", 0},     {"fi_1", 0},
                                                   {"fi_2", 0},     {"fals_est", 0}, {"fals_nord", 0}};
static_assert(std::size(PARAMETRES) == N_PARAMETRES_CONICA, "one name and default for each conic slot");

const char FORMAT_ALBERS[] =
    "lambda_0: %.3f, fi_0: %.3f, fi_1: %.3f, fi_2: %.3f\nfals est: %.2f, fals nord: %.2f\n";

uint32_t DirectaAlbers(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS, r = sr->ellipsoide.a, n = c[CT_ALBERS_N];
    // C equals 1 + sin fi_1 sin fi_2, so the root's argument is (1 - sin fi_1)(1 - sin fi_2) at
    // the north pole and stays non-negative, rounding apart, for latitudes between the poles.
    double rho = r * std::sqrt(c[CT_ALBERS_C] - 2.0 * n * std::sin(origen->y)) / n;
    EscriuPuntPlaConica(sr, desti, origen, rho, n * (origen->x - DonaParametreConica(sr, PAR_CON_LAMBDA_0)),
                        c[CT_ALBERS_RHO_0]);
    return 0;
}

uint32_t InversaAlbers(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS, r = sr->ellipsoide.a, n = c[CT_ALBERS_N];
    double x = origen->x - DonaParametreConica(sr, PAR_CON_FALS_EST);
    double d = c[CT_ALBERS_RHO_0] - (origen->y - DonaParametreConica(sr, PAR_CON_FALS_NORD));
    desti->z = origen->z;
    if (SonIgualsTolerantDouble(d, 0.0)) return 1;
    double rho = std::sqrt(x * x + d * d);
    // rn is the root of the direct step, so rn squared gives back C - 2 n sin fi. With n = 0.75, C
    // = 1.5 and rho = 1.633 r, rn squared is 1.5 and the latitude is 0.
    double rn = rho * n / r;
    desti->x = std::atan2(x, d) / n + DonaParametreConica(sr, PAR_CON_LAMBDA_0);
    // Beyond the polar circles of the cone the sine leaves [-1, 1]: clamped, code 1.
    double s = (c[CT_ALBERS_C] - rn * rn) / (2.0 * n);
    if (s > 1.0 || s < -1.0)
    {
        desti->y = s > 0.0 ? MIG_PI : -MIG_PI;
        return 1;
    }
    desti->y = std::asin(s);
    return 0;
}
} // namespace

using Parametres = TaulaParametresProjeccio<PARAMETRES, N_PARAMETRES_CONICA>;

static char *EscriuParametresAlbers(const SISTEMA_REFERENCIA *sr, char *buffer)
{
    return EscriuParametresConicaFormat(sr, buffer, FORMAT_ALBERS);
}

static int PreparaAlbers(SISTEMA_REFERENCIA *sr)
{
    if (!EsEsfera(sr)) return 1;
    ConverteixAnglesConica(sr);
    if (AssignaConstantsProjeccio(sr, N_CONSTANTS_ALBERS)) return 1;
    const double fi_0 = DonaParametreConica(sr, PAR_CON_FI_0), fi_1 = DonaParametreConica(sr, PAR_CON_FI_1),
                 fi_2 = DonaParametreConica(sr, PAR_CON_FI_2);
    double *c = sr->projeccio.CONSTANTS;
    double n = (std::sin(fi_1) + std::sin(fi_2)) / 2.0;
    // Parallels symmetric about the equator, or both on it, give n = 0 and no cone; every later
    // formula divides by n.
    if (SonIgualsTolerantDouble(n, 0.0)) return 1;
    // For fi_1 = 30 and fi_2 = 90 degrees, n = 0.75 and C = 0.75 + 0.75 = 1.5; with fi_0 = 0,
    // rho_0 = 1.633 a.
    double cc = std::cos(fi_1) * std::cos(fi_1) + 2.0 * n * std::sin(fi_1);
    c[CT_ALBERS_N] = n;
    c[CT_ALBERS_C] = cc;
    c[CT_ALBERS_RHO_0] = sr->ellipsoide.a * std::sqrt(cc - 2.0 * n * std::sin(fi_0)) / n;
    InstallaPassosProjeccio(sr, DirectaAlbers, InversaAlbers);
    return 0;
}

const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_ALBERS = {"Albers_Equal_Area_Conic", Parametres::DonaNParametres,
                                                     Parametres::DonaNomParametre, PreparaAlbers,
                                                     EscriuParametresAlbers};

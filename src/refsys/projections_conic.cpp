/*
 * Holds the steps that the conic projections have in common, from converting the angles of the
 * record to writing the plane point and printing the parameters. ConverteixAnglesConica has to run
 * before the printer, which assumes radians.
 */
#include "refsys/projections_conic.h"

#include "refsys/projection_formulas.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

// A const at namespace scope is local to its unit unless declared extern before, so the header
// must be included above.
const char FORMAT_PARAMETRES_CONICA[] =
    "lambda_0: %.3f\nfi_0: %.3f, fi_1: %.3f, fi_2: %.3f\nfals est: %.2f, fals nord: %.2f\n";

double DonaParametreConica(const SISTEMA_REFERENCIA *sr, uint32_t i)
{
    return sr->projeccio.PARAMETRES[i].valor;
}

void ConverteixAnglesConica(SISTEMA_REFERENCIA *sr)
{
    PARAMETRE_PROJECCIO *p = sr->projeccio.PARAMETRES;
    // The values are multiplied in place, so a second call on the same record would scale them
    // again.
    for (uint32_t i : {PAR_CON_LAMBDA_0, PAR_CON_FI_0, PAR_CON_FI_1, PAR_CON_FI_2})
        p[i].valor *= GRAUS_A_RADIANS;
}

void EscriuPuntPlaConica(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, const PUNT_3D *origen, double rho,
                         double theta, double rho_0)
{
    desti->x = rho * std::sin(theta) + DonaParametreConica(sr, PAR_CON_FALS_EST);
    // With theta 0 and rho equal to rho_0 the point falls exactly on the false origin.
    desti->y = rho_0 - rho * std::cos(theta) + DonaParametreConica(sr, PAR_CON_FALS_NORD);
    desti->z = origen->z;
}

char *EscriuParametresConicaFormat(const SISTEMA_REFERENCIA *sr, char *buffer, const char *format)
{
    // Any format passed in must take six doubles in this order.
    sprintf(buffer, format, DonaParametreConica(sr, PAR_CON_LAMBDA_0) * RADIANS_A_GRAUS,
            DonaParametreConica(sr, PAR_CON_FI_0) * RADIANS_A_GRAUS,
            DonaParametreConica(sr, PAR_CON_FI_1) * RADIANS_A_GRAUS,
            DonaParametreConica(sr, PAR_CON_FI_2) * RADIANS_A_GRAUS,
            DonaParametreConica(sr, PAR_CON_FALS_EST), DonaParametreConica(sr, PAR_CON_FALS_NORD));
    return buffer;
}

double CalculaMConica(double e2, double fi)
{
    double s = std::sin(fi);
    return std::cos(fi) / std::sqrt(1.0 - e2 * s * s);
}

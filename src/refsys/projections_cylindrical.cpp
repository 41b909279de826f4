/*
 * Converts the angles of the cylindrical parameter record to radians and prints them back in
 * degrees.
 */
#include "refsys/projections_cylindrical.h"

#include <cstdio>

PARAMETRE_PROJECCIO *ParametresCilindricsARadians(SISTEMA_REFERENCIA *sr)
{
    // The conversion is in place, so it must run once per loaded record.
    PARAMETRE_PROJECCIO *p = sr->projeccio.PARAMETRES;
    p[PAR_CIL_LAMBDA_0].valor *= GRAUS_A_RADIANS;
    p[PAR_CIL_FI_1].valor *= GRAUS_A_RADIANS;
    return p;
}

char *EscriuParametresCilindrics(const SISTEMA_REFERENCIA *sr, char *buffer, const char *separador,
                                 int decimals_fi_1)
{
    // Slots 2 and 3 are read too, so the record must hold all four parameters.
    sprintf(buffer, "lambda_0: %.3f%sfi_1: %.*f\nfals est: %.2f, fals nord: %.2f\n",
            DonaParametreProjeccio(sr, PAR_CIL_LAMBDA_0) * RADIANS_A_GRAUS, separador, decimals_fi_1,
            DonaParametreProjeccio(sr, PAR_CIL_FI_1) * RADIANS_A_GRAUS,
            DonaParametreProjeccio(sr, PAR_CIL_FALS_EST), DonaParametreProjeccio(sr, PAR_CIL_FALS_NORD));
    return buffer;
}

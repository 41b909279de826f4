/*
 * Divides an extent by its columns and rows to get the sides of a cell, and decides whether two
 * sides count as equal or close. Both comparisons share one helper and differ only in the base
 * tolerance, which is scaled by the units. The side calculation uses the stricter one to test for
 * square cells.
 */
#include "img/cell_geometry.h"

#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/units.h"
#include "messages/general.h"
#include "win32/ui.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>

namespace
{
double FactorTolerancia(const char *unitats)
{
    // A failed lookup ends with factor 1, whatever it may have left in the variable.
    double factor = 1.0;
    if (unitats && *unitats && DonaFactorUnitatsLongitud("m", &factor, unitats))
    {
        if (SonUnitatsEquivalents(unitats, "deg")) factor *= 1000.0;
    }
    else
        factor = 1.0;
    return factor;
}

bool CostatsDinsTolerancia(double a, double b, const char *unitats, double base)
{
    return std::fabs(a - b) <= base * FactorTolerancia(unitats);
}

} // namespace

bool CostatsCellaIguals(double a, double b, const char *unitats)
{
    return CostatsDinsTolerancia(a, b, unitats, 1e-6);
}

bool CostatsCellaSemblants(double a, double b, const char *unitats)
{
    return CostatsDinsTolerancia(a, b, unitats, 1e-4);
}

int CalculaCostatCella(double *amplada, double *alcada, const double envolupant[4], int32_t columnes,
                       int32_t files, const char *unitats, uint32_t *indicadors, const char *nom)
{
    if (columnes == 0 || files == 0) return 1;
    double ample = (envolupant[1] - envolupant[0]) / columnes;
    double alt = (envolupant[3] - envolupant[2]) / files;
    if (amplada) *amplada = ample;
    if (alcada) *alcada = alt;
    if (CostatsCellaIguals(ample, alt, unitats)) return 0;
    if (!nom) return 1;
    std::string text;
    if (*nom) text = FormataText("%s\n\n", nom);
    text += FormataMissatge(msg_general::Mida_pixel_X_Y_Continuar, 8, ample, 8, alt);
    const char *titol = NOM_FITXER_PROGRAMA ? NOM_FITXER_PROGRAMA : TITOL_PROGRAMA;
    // The result is 1 whether the user accepts or cancels; only the flag bit tells the two apart.
    if (CaixaMissatge(GetActiveWindow(), text.c_str(), titol, MB_OKCANCEL | MB_ICONEXCLAMATION, IDCANCEL) ==
            IDCANCEL &&
        indicadors)
        *indicadors |= CELLA_NO_QUADRADA_CANCELLADA;
    return 1;
}

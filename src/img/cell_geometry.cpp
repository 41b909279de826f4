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

// A quotient that lies within the noise of a whole number is that number.
double SenseSoroll(double q)
{
    double r = std::nearbyint(q);
    if (std::fabs(q - r) <= 25.0 * FLT_EPSILON * std::fmax(1.0, std::fabs(q))) return r;
    return q;
}

// Number of whole cells between two multiples of the side, or -1 when it does not fit.
int64_t NombreCelles(double inici, double fi, double costat)
{
    double n = std::nearbyint((fi - inici) / costat);
    if (!std::isfinite(n) || n < 0 || n > INT32_MAX) return -1;
    return static_cast<int64_t>(n);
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
    if (CaixaMissatge(GetActiveWindow(), text.c_str(), titol, MB_OKCANCEL | MB_ICONEXCLAMATION, IDCANCEL) ==
            IDCANCEL &&
        indicadors)
        *indicadors |= CELLA_NO_QUADRADA_CANCELLADA;
    return 1;
}

int AjustaEnvolupantACelles(double *min_x, double *max_x, double *min_y, double *max_y, double cella_x,
                            double cella_y, int32_t *columnes, int32_t *files, int mode)
{
    if (mode != 3 || !(cella_x > DBL_EPSILON) || !(cella_y > DBL_EPSILON)) return 1;
    double x0 = std::floor(SenseSoroll(*min_x / cella_x)) * cella_x;
    double x1 = std::ceil(SenseSoroll(*max_x / cella_x)) * cella_x;
    double y0 = std::floor(SenseSoroll(*min_y / cella_y)) * cella_y;
    double y1 = std::ceil(SenseSoroll(*max_y / cella_y)) * cella_y;
    int64_t nc = NombreCelles(x0, x1, cella_x), nf = NombreCelles(y0, y1, cella_y);
    if (nc < 0 || nf < 0) return 1;
    *min_x = x0;
    *min_y = y0;
    *max_x = x0 + static_cast<double>(nc) * cella_x;
    *max_y = y0 + static_cast<double>(nf) * cella_y;
    if (columnes) *columnes = static_cast<int32_t>(nc);
    if (files) *files = static_cast<int32_t>(nf);
    return 0;
}

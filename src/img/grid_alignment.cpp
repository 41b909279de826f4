/*
 * Moves the ends of an extent, in place, onto whole cells and derives the counts.
 * AjustaAmbitAMalla sends each axis through AjustaExtrems, which snaps to multiples counted from
 * 0, and then recomputes one end from the count. AjustaEnvolupantAMalla instead aligns each axis
 * to another raster's origin through AjustaEixEnvolupant, and may then widen it with
 * AmpliaAMultiple. No state is kept between calls.
 */
#include "img/grid_alignment.h"

#include "general/rounding.h"
#include "refsys/envelope.h"

#include <cfloat>
#include <climits>
#include <cmath>

namespace
{
// A count from a double: truncated toward zero, NaN as 0 and magnitudes beyond the signed
// 32-bit range held at its ends, so that no extent gives an undefined conversion.
int32_t EnterTruncat(double x)
{
    // NaN fails both comparisons below and would reach the cast, so it is caught first.
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

// With c = 10, the ends 12 and 38 become 10 and 40 (3 cells) when rounded or taken outwards, and
// 20 and 30 (1 cell) inwards. Other modes keep 12 and 38 and count 2.6 up to 3.
bool AjustaExtrems(double *minim, double *maxim, double c, int32_t *n, int32_t mode)
{
    // Written as a negation so that a NaN side is refused too.
    if (!(c > DBL_EPSILON)) return false;
    switch (mode)
    {
    case AJUST_MALLA_ARRODONEIX:
        *minim = ArrodoneixDouble(*minim / c) * c;
        *maxim = ArrodoneixDouble(*maxim / c) * c;
        break;
    case AJUST_MALLA_CAP_DINS:
        *minim = CalculaSostreTolerant(*minim / c) * c;
        *maxim = CalculaTerraTolerant(*maxim / c) * c;
        break;
    case AJUST_MALLA_CAP_FORA:
        *minim = CalculaTerraTolerant(*minim / c) * c;
        *maxim = CalculaSostreTolerant(*maxim / c) * c;
        break;
    default:
        break;
    }
    *n = EnterTruncat(CalculaSostreTolerant((*maxim - *minim) / c));
    return true;
}

// One axis of AjustaEnvolupantAMalla; `o` the origin's minimum or null.
void AjustaEixEnvolupant(double *minim, double *maxim, int32_t *n, const double *o, double c, bool arrodonits)
{
    // The count is taken from the original size, before the minimum moves. With origin 0 and c =
    // 10, the ends 18 and 41 give 2 cells and become 10 and 30; without the flag they become 10
    // and 50, 4 cells.
    if (arrodonits)
    {
        *n = ArrodoneixEnter((*maxim - *minim) / c);
        if (*n < 1) *n = 1;
    }
    if (o)
    {
        // Both branches divide a non-negative distance and move the minimum down: -12 with origin
        // 0 and c = 10 gives k = -2, that is -20.
        double k = *minim < *o ? -std::trunc(CalculaSostreTolerant((*o - *minim) / c))
                               : std::trunc(CalculaTerraTolerant((*minim - *o) / c));
        *minim = k * c + *o;
    }
    if (arrodonits)
    {
        *maxim = *n * c + *minim;
        return;
    }
    if (o)
    {
        // The mirror case moves the maximum up: -12 gives k = -1, that is -10.
        double k = *maxim < *o ? -std::trunc(CalculaTerraTolerant((*o - *maxim) / c))
                               : std::trunc(CalculaSostreTolerant((*maxim - *o) / c));
        *maxim = k * c + *o;
    }
    // With an origin both ends lie on grid lines, so rounding only removes floating-point error.
    // Without one the quotient may be fractional: 2.6 counts as 3 and the ends stay.
    double q = (*maxim - *minim) / c;
    *n = EnterTruncat(q >= 0 ? q + 0.5 : q - 0.5);
    if (*n < 1) *n = 1;
}

void AmpliaAMultiple(int32_t *n, double *maxim, double c, uint32_t multiple)
{
    // The callers' counts are at least 1, so the unsigned cast keeps their value. For 10 cells and
    // multiple 8, resta = 2 and d = 6, giving 16 cells.
    const uint32_t resta = static_cast<uint32_t>(*n) % multiple;
    if (resta == 0) return;
    const uint32_t d = multiple - resta;
    *n = static_cast<int32_t>(static_cast<int64_t>(*n) + d > INT32_MAX ? INT32_MAX
                                                                       : *n + static_cast<int64_t>(d));
    *maxim += d * c;
}
} // namespace

int32_t AjustaIntervalAMallaDesDelMinim(double *minim, double *maxim, double costat, int32_t *n, int32_t mode)
{
    // When the mode leaves the ends alone, this is where the far one moves: 12 to 38 with c = 10
    // has 3 cells, so the maximum becomes 42.
    if (!AjustaExtrems(minim, maxim, costat, n, mode)) return 1;
    *maxim = *n * costat + *minim;
    return 0;
}

int32_t AjustaIntervalAMallaDesDelMaxim(double *minim, double *maxim, double costat, int32_t *n, int32_t mode)
{
    if (!AjustaExtrems(minim, maxim, costat, n, mode)) return 1;
    *minim = *maxim - *n * costat;
    return 0;
}

int32_t AjustaAmbitAMalla(double *min_x, double *max_x, double *min_y, double *max_y, double costat_x,
                          double costat_y, int32_t *columnes, int32_t *files, int32_t mode)
{
    if (AjustaIntervalAMallaDesDelMinim(min_x, max_x, costat_x, columnes, mode) != 0) return 1;
    return AjustaIntervalAMallaDesDelMaxim(min_y, max_y, costat_y, files, mode) != 0 ? 1 : 0;
}

void AjustaEnvolupantAMalla(int32_t *columnes, int32_t *files, ENVOLUPANT *envolupant,
                            const ENVOLUPANT *origen, double costat_x, double costat_y, uint32_t multiple,
                            uint32_t indicadors)
{
    const bool arrodonits = (indicadors & AJUST_ENVOLUPANT_COMPTES_ARRODONITS) != 0;
    AjustaEixEnvolupant(&envolupant->MinX, &envolupant->MaxX, columnes, origen ? &origen->MinX : nullptr,
                        costat_x, arrodonits);
    AjustaEixEnvolupant(&envolupant->MinY, &envolupant->MaxY, files, origen ? &origen->MinY : nullptr,
                        costat_y, arrodonits);
    // The test also keeps a multiple of 0 away from the remainder operation. Only maxima move, so
    // minima stay on the grid.
    if (multiple > 1)
    {
        AmpliaAMultiple(columnes, &envolupant->MaxX, costat_x, multiple);
        AmpliaAMultiple(files, &envolupant->MaxY, costat_y, multiple);
    }
}

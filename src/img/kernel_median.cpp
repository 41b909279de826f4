/*
 * Picks one block of a regular partition of the window, copies its cells into the window's work
 * array and hands them to CalculaMediana. Each call overwrites that array, so two calls in
 * progress must not share a window.
 */
#include "img/kernel_median.h"

#include "general/value_measures.h"
#include "img/kernel_common.h"

using namespace kx_nucli;

double InterpolaMedianaByte(const double *punt, const FINESTRA_RASTER *finestra)
{
    const FINESTRA_RASTER *f = finestra;
    double x = punt[0], y = punt[1], w = f->CostatX, h = f->CostatY;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h) || w <= 0.0 ||
        h <= 0.0 || f->treball == nullptr)
        return ValorNoDadaRaster;

    int64_t c0 = AncoraBloc(x, f->columnes), r0 = AncoraBloc(y, f->files);
    double p = std::floor(static_cast<double>(c0) / w), q = std::floor(static_cast<double>(r0) / h);
    // With w = 2.5 and anchor column 3: p = 1, the block ends at 5.0 and starts at trunc(2.5) = 2,
    // so it takes columns 2, 3 and 4. Block 0 takes 0, 1 and 2: fractional sizes let neighbours
    // share a cell.
    double fi_c = (p + 1.0) * w, fi_r = (q + 1.0) * h;
    if (static_cast<double>(f->columnes) < fi_c || static_cast<double>(f->files) < fi_r)
        return ValorNoDadaRaster;

    // Bound of the gather, the size the work array is asked to have.
    const double maxim = (std::ceil(w) + 1.0) * (std::ceil(h) + 1.0);
    const int64_t columnes = f->columnes;
    const int64_t primera_c = static_cast<int64_t>(std::trunc(p * w)),
                  primera_r = static_cast<int64_t>(std::trunc(q * h));
    uint32_t n = 0;
    for (int64_t c = primera_c; static_cast<double>(c) < fi_c; c++)
    {
        for (int64_t r = primera_r; static_cast<double>(r) < fi_r; r++)
        {
            if (static_cast<double>(n) >= maxim) break;
            f->treball[n++] = static_cast<double>(LlegeixCella<uint8_t>(f, r * columnes + c));
        }
    }

    // Preset, so the no-value comes back if CalculaMediana stores nothing.
    double resultat = ValorNoDadaRaster;
    CalculaMediana(n, f->treball, &resultat, f->IndicadorsMediana);
    return resultat;
}

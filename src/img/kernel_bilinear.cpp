/*
 * Gives each cell type its bilinear kernel by choosing, for the shared template, how NODATA is
 * compared and how the result is fitted. The template finds the block on each axis, fills its
 * NODATA corners, interpolates in double and hands the value to the fitting policy. No state is
 * kept between calls.
 */
#include "img/kernel_bilinear.h"

#include "img/kernel_algorithms.h"

using namespace kx_nucli;

double InterpolaBilinealByte(const double *punt, const FINESTRA_RASTER *finestra)
{
    // The limit matters because extrapolation can leave the type's range: with 250 in column 0 and
    // 0 in column 1 on both rows, x = 0 gives dx = -0.5 and 250 + 125 = 375, returned as 255.
    return Bilineal<uint8_t, CompExacte<uint8_t>, ResultatEnter<uint8_t>>(punt, finestra);
}

double InterpolaBilinealInteger(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Bilineal<int16_t, CompExacte<int16_t>, ResultatEnter<int16_t>>(punt, finestra);
}

double InterpolaBilinealUInteger(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Bilineal<uint16_t, CompExacte<uint16_t>, ResultatEnter<uint16_t>>(punt, finestra);
}

double InterpolaBilinealLong(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Bilineal<int32_t, CompExacte<int32_t>, ResultatEnter<int32_t>>(punt, finestra);
}

double InterpolaBilinealReal(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Bilineal<float, CompTolerant<float, 0>, ResultatReal>(punt, finestra);
}

double InterpolaBilinealDouble(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Bilineal<double, CompTolerant<double, 1>, ResultatDouble>(punt, finestra);
}

/*
 * Defines the cubic weight function and hands it to the shared template, once per cell type with
 * that type's NODATA comparison and result fitting. The template calls it four times for each axis
 * of a point away from the border, then sums rows before columns.
 */
#include "img/kernel_cubic.h"

#include "img/kernel_algorithms.h"

using namespace kx_nucli;

double CalculaPesCubic(double distancia)
{
    double s = std::fabs(distancia);
    double s2 = s * s, s3 = s2 * s;
    if (s > 0.0 && s <= 1.0) return 1.0 - (5.0 * s2 - 3.0 * s3) * 0.5;
    if (s > 1.0 && s < 2.0) return (4.0 - 8.0 * s + 5.0 * s2 - s3) * 0.5;
    if (s >= 2.0) return 0.0;
    return 1.0;
}

double InterpolaBicubicaByte(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Cubica<uint8_t, CompExacte<uint8_t>, ResultatEnter<uint8_t>>(punt, finestra, CalculaPesCubic);
}

double InterpolaBicubicaInteger(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Cubica<int16_t, CompExacte<int16_t>, ResultatEnter<int16_t>>(punt, finestra, CalculaPesCubic);
}

double InterpolaBicubicaUInteger(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Cubica<uint16_t, CompExacte<uint16_t>, ResultatEnter<uint16_t>>(punt, finestra, CalculaPesCubic);
}

double InterpolaBicubicaLong(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Cubica<int32_t, CompExacte<int32_t>, ResultatEnter<int32_t>>(punt, finestra, CalculaPesCubic);
}

double InterpolaBicubicaReal(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Cubica<float, CompTolerant<float, 0>, ResultatReal>(punt, finestra, CalculaPesCubic);
}

double InterpolaBicubicaDouble(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Cubica<double, CompTolerant<double, 1>, ResultatDouble>(punt, finestra, CalculaPesCubic);
}

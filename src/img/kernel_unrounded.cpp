/*
 * Binds the shared Bilineal and Cubica templates to each cell type with a result policy that
 * leaves the value unrounded. Halfway between cells of 10 and 11, the byte bilinear kernel gives
 * 10.5. None of these kernels has an entry in the table of kernel_rows.cpp, so they are called
 * cell by cell.
 */
#include "img/kernel_unrounded.h"

#include "img/kernel_algorithms.h"
#include "img/kernel_cubic.h"

using namespace kx_nucli;

double InterpolaBilinealByteSenseArrodonir(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Bilineal<uint8_t, CompTolerant<uint8_t, 1>, ResultatSenseArrodonir>(punt, finestra);
}

double InterpolaBilinealIntegerSenseArrodonir(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Bilineal<int16_t, CompTolerant<int16_t, 1>, ResultatSenseArrodonir>(punt, finestra);
}

double InterpolaBilinealUIntegerSenseArrodonir(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Bilineal<uint16_t, CompTolerant<uint16_t, 1>, ResultatSenseArrodonir>(punt, finestra);
}

double InterpolaBilinealLongSenseArrodonir(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Bilineal<int32_t, CompTolerant<int32_t, 1>, ResultatSenseArrodonir>(punt, finestra);
}

// Level 1 is finer than the spacing of float values, so in practice only a cell equal to NODATA
// matches, whereas the rounded real kernels use level 0 and also match close neighbours.
double InterpolaBilinealRealSenseArrodonir(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Bilineal<float, CompTolerant<float, 1>, ResultatSenseArrodonir>(punt, finestra);
}

// Cubic convolution has negative weights, so next to a sharp step the result can fall below 0 or
// rise above 255; callers must not assume it fits a byte.
double InterpolaCubicaTolerantByte(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Cubica<uint8_t, CompTolerant<uint8_t, 1>, ResultatSenseArrodonir>(punt, finestra, CalculaPesCubic);
}

double InterpolaCubicaTolerantInteger(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Cubica<int16_t, CompTolerant<int16_t, 1>, ResultatSenseArrodonir>(punt, finestra, CalculaPesCubic);
}

double InterpolaCubicaTolerantUInteger(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Cubica<uint16_t, CompTolerant<uint16_t, 1>, ResultatSenseArrodonir>(punt, finestra,
                                                                               CalculaPesCubic);
}

double InterpolaCubicaTolerantLong(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Cubica<int32_t, CompTolerant<int32_t, 1>, ResultatSenseArrodonir>(punt, finestra, CalculaPesCubic);
}

double InterpolaCubicaTolerantReal(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Cubica<float, CompTolerant<float, 1>, ResultatSenseArrodonir>(punt, finestra, CalculaPesCubic);
}

/*
 * Six entry points bind the shared VeiProper template to a cell type and a NODATA comparison.
 * kernel_rows.cpp repeats the same pairs in its table, so a change here must be made there too, or
 * row and single-cell results part.
 */
#include "img/kernel_nearest.h"

#include "img/kernel_algorithms.h"

using namespace kx_nucli;

double InterpolaVeiProperByte(const double *punt, const FINESTRA_RASTER *finestra)
{
    return VeiProper<uint8_t, CompExacte<uint8_t>>(punt, finestra);
}

double InterpolaVeiProperInteger(const double *punt, const FINESTRA_RASTER *finestra)
{
    return VeiProper<int16_t, CompExacte<int16_t>>(punt, finestra);
}

double InterpolaVeiProperUInteger(const double *punt, const FINESTRA_RASTER *finestra)
{
    return VeiProper<uint16_t, CompExacte<uint16_t>>(punt, finestra);
}

double InterpolaVeiProperLong(const double *punt, const FINESTRA_RASTER *finestra)
{
    return VeiProper<int32_t, CompExacte<int32_t>>(punt, finestra);
}

double InterpolaVeiProperReal(const double *punt, const FINESTRA_RASTER *finestra)
{
    return VeiProper<float, CompTolerant<float, 0>>(punt, finestra);
}

// Tolerance level 0, as for real, so a cell one part in a million off NODATA still counts as
// NODATA.
double InterpolaVeiProperDouble(const double *punt, const FINESTRA_RASTER *finestra)
{
    return VeiProper<double, CompTolerant<double, 0>>(punt, finestra);
}

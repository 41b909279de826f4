#include "img/kernel_nearest.h"

#include "img/kernel_common.h"

using namespace kx_nucli;

namespace
{
template <typename T, typename C> double VeiProper(const double *punt, const FINESTRA_RASTER *f)
{
    double x = punt[0], y = punt[1];
    // Written so that a NaN coordinate fails too.
    if (!(x >= 0.0 && y >= 0.0 && x < f->columnes && y < f->files)) return ValorNoDadaRaster;
    int64_t index = static_cast<int64_t>(y) * f->columnes + static_cast<int64_t>(x);
    T v = LlegeixCella<T>(f, index);
    if (f->TeNoData && C::Iguals(v, LlegeixNoData<T>(f))) return ValorNoDadaRaster;
    return static_cast<double>(v);
}
} // namespace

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

double InterpolaVeiProperDouble(const double *punt, const FINESTRA_RASTER *finestra)
{
    return VeiProper<double, CompTolerant<double, 0>>(punt, finestra);
}

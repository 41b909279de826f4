// Helpers shared by the kernel units (not for other callers): the cell types, the NODATA and
// class comparisons, the anchor of a 2 x 2 block and the fitting of a result to a cell type.
#pragma once

#include "img/interpolation_kernels.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kx_nucli
{
// 25 machine epsilons of float and of double, relative to the larger magnitude.
constexpr double EPS_FLOAT = 1.1920928955078125e-07; // 2^-23
constexpr double EPS_DOUBLE = 2.220446049250313e-16; // 2^-52

template <typename T> inline T LlegeixCella(const FINESTRA_RASTER *f, int64_t index)
{
    return static_cast<const T *>(f->valors)[index];
}

template <typename T> inline T LlegeixNoData(const FINESTRA_RASTER *f)
{
    T n;
    memcpy(&n, f->NoData, sizeof n);
    return n;
}

// Two values the same within 25 epsilons of the larger magnitude; two non-finite values
// (infinite or NaN, any sign) are the same, a non-finite and a finite one differ.
inline bool IgualsTolerant(double a, double b, double eps)
{
    bool finit_a = std::isfinite(a), finit_b = std::isfinite(b);
    if (!finit_a && !finit_b) return true;
    if (!finit_a || !finit_b) return false;
    double fa = std::fabs(a), fb = std::fabs(b);
    double maxim = fa > fb ? fa : fb;
    return std::fabs(a - b) <= maxim * eps * 25.0;
}

// Comparison policies. Integer cells are compared by value; the difference is taken in 64
// bits so that the long kernels cannot overflow (a difference is zero only for equal values).
template <typename T> struct CompExacte
{
    static bool Iguals(T a, T b) { return static_cast<int64_t>(a) - static_cast<int64_t>(b) == 0; }
    static bool PesosIguals(double a, double b) { return a == b; }
};
template <typename T, int EPS_DOUBLE_SI> struct CompTolerant
{
    static constexpr double eps = EPS_DOUBLE_SI ? EPS_DOUBLE : EPS_FLOAT;
    static bool Iguals(T a, T b)
    {
        return IgualsTolerant(static_cast<double>(a), static_cast<double>(b), eps);
    }
    static bool PesosIguals(double a, double b) { return IgualsTolerant(a, b, eps); }
};

// Anchor of a 2 x 2 block along one axis: the cell whose centre lies last strictly before the
// coordinate, moved into [0, n - 2] (0 when the axis has fewer than 2 cells).
inline int64_t AncoraBloc(double v, int32_t n)
{
    double f = std::floor(v);
    double a = v - f > 0.5 ? f : f - 1.0;
    if (a < 0.0 || n < 2) return 0;
    if (a > static_cast<double>(n) - 2.0) return static_cast<int64_t>(n) - 2;
    return static_cast<int64_t>(a);
}

// Half away from zero, then limited to [minim, maxim]; nothing wraps.
inline double ArrodoneixILimita(double v, double minim, double maxim)
{
    double r = v >= 0.0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
    if (r < minim) return minim;
    if (r > maxim) return maxim;
    return r;
}

// How a kernel turns its value into its result.
template <typename T> struct ResultatEnter; // rounded and limited to the type's range
template <> struct ResultatEnter<uint8_t>
{
    static double Dona(double v) { return ArrodoneixILimita(v, 0.0, 255.0); }
};
template <> struct ResultatEnter<int16_t>
{
    static double Dona(double v) { return ArrodoneixILimita(v, -32768.0, 32767.0); }
};
template <> struct ResultatEnter<uint16_t>
{
    static double Dona(double v) { return ArrodoneixILimita(v, 0.0, 65535.0); }
};
template <> struct ResultatEnter<int32_t>
{
    static double Dona(double v) { return ArrodoneixILimita(v, -2147483648.0, 2147483647.0); }
};
struct ResultatReal // limited to the float no-value and its negation; NaN gives the lower end
{
    static double Dona(double v)
    {
        const double limit = -static_cast<double>(ValorNoDadaRasterFloat);
        if (v >= -limit && v <= limit) return v;
        return v > limit ? limit : -limit;
    }
};
struct ResultatDouble // limited to the raster no-value and its negation; NaN gives the no-value
{
    static double Dona(double v)
    {
        const double limit = -ValorNoDadaRaster;
        if (v >= -limit && v <= limit) return v;
        return v > limit ? limit : -limit;
    }
};
struct ResultatSenseArrodonir
{
    static double Dona(double v) { return v; }
};

// The mean of the valid cells put in place of a NODATA cell: integer types truncated toward
// zero, floats rounded to the nearest float.
template <typename T> inline T MitjanaATipus(double m)
{
    if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(m);
    else
        return static_cast<T>(static_cast<int64_t>(std::trunc(m)));
}
} // namespace kx_nucli

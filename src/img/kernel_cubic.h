// Cubic convolution kernels (method 2): Keys' kernel with a = -0.5, separable over the 4 x 4
// cells whose centres surround the point. Within 1.5 cells of the border (x <= 1.5 or
// x > columns - 1.5, likewise y; every point of a window under 4 x 4) the value of the cell
// that holds the point, unrounded, or the no-value when it is NODATA. With the NODATA flag set
// the NODATA cells of the 4 x 4 block take the mean of the others (truncated toward zero for
// integer types, rounded to float for real); sixteen NODATA cells have no value.
//
// Results as the bilinear kernels: integer types rounded half away from zero and saturated,
// real at +-5.3e37 (NaN -5.3e37), double at +-2.9e+301 (NaN the no-value). NODATA: integer
// types exactly, real within 25 x 2^-23, double within 25 x 2^-52, non-finite values matching
// each other. Callers pass points inside the window; any other point has no value.
#pragma once

#include "img/interpolation_kernels.h"

// Weight of a neighbour at signed distance t (cells): 1 - 2.5 s^2 + 1.5 s^3 for s = |t| in
// (0, 1], 2 - 4 s + 2.5 s^2 - 0.5 s^3 in (1, 2), 0 from 2 on, 1 at 0 (and for NaN).
double CalculaPesCubic(double distancia);
inline constexpr double (&DonaPesConvolucioCubica)(double) = CalculaPesCubic;

NUCLI_INTERPOLACIO InterpolaBicubicaByte, InterpolaBicubicaInteger, InterpolaBicubicaUInteger,
    InterpolaBicubicaLong, InterpolaBicubicaReal, InterpolaBicubicaDouble;

// The same kernels under their other names.
inline constexpr NUCLI_INTERPOLACIO &InterpolaCubicaByte = InterpolaBicubicaByte;
inline constexpr NUCLI_INTERPOLACIO &InterpolaCubicaInteger = InterpolaBicubicaInteger;
inline constexpr NUCLI_INTERPOLACIO &InterpolaCubicaUInteger = InterpolaBicubicaUInteger;
inline constexpr NUCLI_INTERPOLACIO &InterpolaCubicaLong = InterpolaBicubicaLong;
inline constexpr NUCLI_INTERPOLACIO &InterpolaCubicaReal = InterpolaBicubicaReal;
inline constexpr NUCLI_INTERPOLACIO &InterpolaCubicaDouble = InterpolaBicubicaDouble;

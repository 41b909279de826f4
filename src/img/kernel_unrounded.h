// The bilinear and cubic kernels that the selector gives with flag bit 0 set, for byte,
// integer, uinteger, long and real cells: the blocks, NODATA replacement and weights of
// kernel_bilinear.h and kernel_cubic.h, the result returned as it comes (neither rounded nor
// limited to the type), and NODATA compared within 25 x 2^-52 of the larger magnitude with two
// non-finite values matching (exact equality for the integer types).
#pragma once

#include "img/interpolation_kernels.h"

double InterpolaBilinealByteSenseArrodonir(const double *punt, const FINESTRA_RASTER *finestra);
double InterpolaBilinealIntegerSenseArrodonir(const double *punt, const FINESTRA_RASTER *finestra);
double InterpolaBilinealUIntegerSenseArrodonir(const double *punt, const FINESTRA_RASTER *finestra);
double InterpolaBilinealLongSenseArrodonir(const double *punt, const FINESTRA_RASTER *finestra);
double InterpolaBilinealRealSenseArrodonir(const double *punt, const FINESTRA_RASTER *finestra);

double InterpolaCubicaTolerantByte(const double *punt, const FINESTRA_RASTER *finestra);
double InterpolaCubicaTolerantInteger(const double *punt, const FINESTRA_RASTER *finestra);
double InterpolaCubicaTolerantUInteger(const double *punt, const FINESTRA_RASTER *finestra);
double InterpolaCubicaTolerantLong(const double *punt, const FINESTRA_RASTER *finestra);
double InterpolaCubicaTolerantReal(const double *punt, const FINESTRA_RASTER *finestra);

// The same kernels under their other names.
inline constexpr NUCLI_INTERPOLACIO &InterpolaBilinealTolerantByte = InterpolaBilinealByteSenseArrodonir;
inline constexpr NUCLI_INTERPOLACIO &InterpolaBilinealTolerantInteger =
    InterpolaBilinealIntegerSenseArrodonir;
inline constexpr NUCLI_INTERPOLACIO &InterpolaBilinealTolerantUInteger =
    InterpolaBilinealUIntegerSenseArrodonir;
inline constexpr NUCLI_INTERPOLACIO &InterpolaBilinealTolerantLong = InterpolaBilinealLongSenseArrodonir;
inline constexpr NUCLI_INTERPOLACIO &InterpolaBilinealTolerantReal = InterpolaBilinealRealSenseArrodonir;
inline constexpr NUCLI_INTERPOLACIO &InterpolaBicubicaByteSenseArrodonir = InterpolaCubicaTolerantByte;
inline constexpr NUCLI_INTERPOLACIO &InterpolaBicubicaIntegerSenseArrodonir = InterpolaCubicaTolerantInteger;
inline constexpr NUCLI_INTERPOLACIO &InterpolaBicubicaUIntegerSenseArrodonir =
    InterpolaCubicaTolerantUInteger;
inline constexpr NUCLI_INTERPOLACIO &InterpolaBicubicaLongSenseArrodonir = InterpolaCubicaTolerantLong;
inline constexpr NUCLI_INTERPOLACIO &InterpolaBicubicaRealSenseArrodonir = InterpolaCubicaTolerantReal;

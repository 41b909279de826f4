// The bilinear and cubic kernels that the selector gives with flag bit 0 set, for byte,
// integer, uinteger, long and real cells: the blocks, NODATA replacement and weights of
// kernel_bilinear.h and kernel_cubic.h, the result returned as it comes (neither rounded nor
// limited to the type), and NODATA compared within 25 x 2^-52 of the larger magnitude with two
// non-finite values matching (exact equality for the integer types).
#pragma once

#include "img/interpolation_kernels.h"

NUCLI_INTERPOLACIO InterpolaBilinealByteSenseArrodonir, InterpolaBilinealIntegerSenseArrodonir,
    InterpolaBilinealUIntegerSenseArrodonir, InterpolaBilinealLongSenseArrodonir,
    InterpolaBilinealRealSenseArrodonir;

NUCLI_INTERPOLACIO InterpolaCubicaTolerantByte, InterpolaCubicaTolerantInteger,
    InterpolaCubicaTolerantUInteger, InterpolaCubicaTolerantLong, InterpolaCubicaTolerantReal;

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

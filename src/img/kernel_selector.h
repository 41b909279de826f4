// Choice of the interpolation kernel for a band's type code, a method (0 nearest, 1 bilinear,
// 2 cubic convolution, -1 weighted majority, -2 block median, byte types only) and flags (only
// bit 0 is read: the unrounded bilinear and cubic kernels of kernel_unrounded.h for byte,
// integer, uinteger, long and real types). Type groups: byte 1, -1, 11..15; integer 2, -2,
// 22..25; uinteger 5, -5, 52..55; long 3, -3, 32..35; real 4, -4, 42..45; double 8, -8, 82..85.
// Every other code (bit, 4 bits, the 4-byte integer, real and double codes, string) has none.
#pragma once

#include "img/interpolation_kernels.h"

#include <cstdint>

// 0 with the kernel stored in *funcio; 1 when the combination has no kernel, *funcio untouched.
// Shows nothing.
int TriaFuncioInterpolacio(FUNCIO_INTERPOLACIO *funcio, int8_t codi, int32_t metode, int32_t indicadors);

inline int32_t DonaFuncioInterpolacio(FUNCIO_INTERPOLACIO *funcio, int8_t codi, int32_t metode,
                                      uint8_t indicadors)
{
    return TriaFuncioInterpolacio(funcio, codi, metode, indicadors);
}

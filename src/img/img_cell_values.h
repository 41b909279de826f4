// One cell of the IMG value types as it lies in a file or a row buffer in the file's own type
// (little-endian bytes): the size of a value, the value as a double, and a double stored as a
// cell. Shared by the row, run-length, window and NODATA units; inline because they run once per
// cell.
#pragma once

#include "general/little_endian.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

// Bytes of one value of a plain code (1, 2, 3, 4, 5, 8) or of its run-length form (the opposite
// code); 0 for every other code.
inline int MidaValorCodiIMG(int codi)
{
    switch (codi < 0 ? -codi : codi)
    {
    case 1:
        return 1;
    case 2:
    case 5:
        return 2;
    case 3:
    case 4:
        return 4;
    case 8:
        return 8;
    default:
        return 0;
    }
}

// 1 for the six run-length codes whose rows this library encodes and decodes.
inline bool EsCodiRLEFila(int codi)
{
    return codi == -1 || codi == -2 || codi == -3 || codi == -4 || codi == -5 || codi == -8;
}

// The byte order of the file, from the one home of little-endian fields.
inline constexpr auto &TreuU16IMG = kxle::TreuU16;
inline constexpr auto &TreuU32IMG = kxle::TreuU32;
inline constexpr auto &TreuU64IMG = kxle::TreuU64;
inline constexpr auto &PosaU16IMG = kxle::PosaU16;
inline constexpr auto &PosaU32IMG = kxle::PosaU32;
inline constexpr auto &PosaU64IMG = kxle::PosaU64;

// The value of one cell of a plain code (the run-length codes give their plain type's value).
inline double ValorCellaIMG(int codi, const uint8_t *p)
{
    switch (codi < 0 ? -codi : codi)
    {
    case 1:
        return p[0];
    case 2:
        return static_cast<int16_t>(TreuU16IMG(p));
    case 5:
        return TreuU16IMG(p);
    case 3:
        return static_cast<int32_t>(TreuU32IMG(p));
    case 4:
        return std::bit_cast<float>(TreuU32IMG(p));
    case 8:
        return std::bit_cast<double>(TreuU64IMG(p));
    default:
        return 0.0;
    }
}

// The integer part of the value reduced modulo 2^32, so that its low 8, 16 or 32 bits are those of
// the integer written in two's complement, whatever its magnitude (the reduction is exact in
// floating point). NaN and the infinities have no integer part and give 0.
inline uint32_t BitsBaixosEnterIMG(double v)
{
    // Inside the range of a 64-bit integer the conversion truncates exactly and its low 32 bits
    // are the reduction; only larger magnitudes, the infinities and NaN need the long road.
    if (v > -9.2e18 && v < 9.2e18) return static_cast<uint32_t>(static_cast<int64_t>(v));
    if (!std::isfinite(v)) return 0;
    double m = std::fmod(std::trunc(v), 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return static_cast<uint32_t>(m);
}

// The nearest float; magnitudes past the largest float round to it or to an infinity as the
// hardware conversion would, without leaving the range the language defines.
inline float DoubleAFloatIMG(double v)
{
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    double a = std::fabs(v);
    if (a > FLT_MAX)
    {
        // FLT_MAX plus half its last place: from there on the nearest float is the infinity.
        float r = a < 3.4028235677973366e38 ? FLT_MAX : INFINITY;
        return v < 0 ? -r : r;
    }
    return static_cast<float>(v);
}

// Stores a double as one cell of a plain code (or of its run-length form): integer types
// truncated toward zero keeping the low bits (BitsBaixosEnterIMG), real rounded to the nearest
// float, double unchanged. False for a code without a value type (nothing stored).
inline bool PosaValorCellaIMG(int codi, uint8_t *p, double v)
{
    switch (codi < 0 ? -codi : codi)
    {
    case 1:
        p[0] = static_cast<uint8_t>(BitsBaixosEnterIMG(v));
        return true;
    case 2:
    case 5:
        PosaU16IMG(p, static_cast<uint16_t>(BitsBaixosEnterIMG(v)));
        return true;
    case 3:
        PosaU32IMG(p, BitsBaixosEnterIMG(v));
        return true;
    case 4:
        PosaU32IMG(p, std::bit_cast<uint32_t>(DoubleAFloatIMG(v)));
        return true;
    case 8:
        PosaU64IMG(p, std::bit_cast<uint64_t>(v));
        return true;
    default:
        return false;
    }
}

// Calls `f` with the code as a compile-time constant (std::integral_constant<int, c>) for the
// plain codes 1 to 5 and 8, so that a loop over cells is compiled once a type with the type's
// switch outside it; false, without calling, for any other code.
template <int... CODIS, class F> bool AmbCodiDeLlistaIMG(int codi, F &f, std::integer_sequence<int, CODIS...>)
{
    return ((codi == CODIS && (f(std::integral_constant<int, CODIS>{}), true)) || ...);
}

template <class F> bool AmbCodiConstantIMG(int codi, F &&f)
{
    return AmbCodiDeLlistaIMG(codi, f, std::integer_sequence<int, 1, 2, 3, 4, 5, 8>{});
}

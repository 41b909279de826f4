// Little-endian fields of the vector files put into and taken out of byte buffers one by one, the
// 32-bit bound of every offset those files store, and the size of an open stream. Used only by
// the units of this folder.
#pragma once

#include "general/little_endian.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/types.h>

namespace kxvec
{
// A vector file cannot reach past 4 GiB: its offsets are 32-bit.
inline constexpr uint64_t MIDA_MAXIMA_FITXER_VECTOR = 0x100000000ull;

using kxle::PosaF64;
using kxle::PosaU16;
using kxle::PosaU32;
using kxle::TreuF64;
using kxle::TreuU16;
using kxle::TreuU32;

// Arrays of doubles: on a little-endian machine the bytes in memory are those of the file.
inline bool EscriuDoubles(FILE *f, const double *v, size_t n)
{
    if (n == 0) return true;
    if (!f) return false;
    if constexpr (std::endian::native == std::endian::little)
        return fwrite(v, 8, n, f) == n;
    else
    {
        uint8_t b[8 * 64];
        for (size_t fet = 0; fet < n;)
        {
            size_t m = n - fet < 64 ? n - fet : 64;
            for (size_t i = 0; i < m; i++)
                PosaF64(b + 8 * i, v[fet + i]);
            if (fwrite(b, 8, m, f) != m) return false;
            fet += m;
        }
        return true;
    }
}

inline bool LlegeixDoubles(FILE *f, double *v, size_t n)
{
    if (n == 0) return true;
    if (!f) return false;
    if (fread(v, 8, n, f) != n) return false;
    if constexpr (std::endian::native != std::endian::little)
        for (size_t i = 0; i < n; i++)
            v[i] = TreuF64(reinterpret_cast<const uint8_t *>(v + i));
    return true;
}

inline bool Posiciona(FILE *f, uint64_t posicio)
{
    return f && fseeko(f, static_cast<off_t>(posicio), SEEK_SET) == 0;
}

// Current position, or -1 (also for no stream).
inline int64_t Posicio(FILE *f)
{
    return f ? static_cast<int64_t>(ftello(f)) : -1;
}

// Size of the stream, or -1; the position is kept.
inline int64_t MidaStream(FILE *f)
{
    int64_t p = Posicio(f);
    if (p < 0 || fseeko(f, 0, SEEK_END) != 0) return -1;
    int64_t m = Posicio(f);
    if (fseeko(f, static_cast<off_t>(p), SEEK_SET) != 0) return -1;
    return m;
}

// True when `n` more bytes from `posicio` still end within 4 GiB.
inline bool CapEnFitxerVector(uint64_t posicio, uint64_t n)
{
    return posicio <= MIDA_MAXIMA_FITXER_VECTOR && n <= MIDA_MAXIMA_FITXER_VECTOR - posicio;
}
} // namespace kxvec

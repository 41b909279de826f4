// Little-endian fields of package files, read and written one by one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sys/types.h>

namespace kxz
{
inline bool LlegeixBytes(FILE *f, void *p, size_t n) { return n == 0 || fread(p, 1, n, f) == n; }

// Fields taken from bytes already read.
inline uint16_t U16(const uint8_t *b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }

inline uint32_t U32(const uint8_t *b)
{
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}

inline bool LlegeixU8(FILE *f, uint8_t &v) { return LlegeixBytes(f, &v, 1); }

inline bool LlegeixU16(FILE *f, uint16_t &v)
{
    uint8_t b[2];
    if (!LlegeixBytes(f, b, 2)) return false;
    v = U16(b);
    return true;
}

inline bool LlegeixU32(FILE *f, uint32_t &v)
{
    uint8_t b[4];
    if (!LlegeixBytes(f, b, 4)) return false;
    v = U32(b);
    return true;
}

inline bool EscriuBytes(FILE *f, const void *p, size_t n) { return n == 0 || fwrite(p, 1, n, f) == n; }

inline bool EscriuU8(FILE *f, uint8_t v) { return EscriuBytes(f, &v, 1); }

inline bool EscriuU16(FILE *f, uint16_t v)
{
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    return EscriuBytes(f, b, 2);
}

inline bool EscriuU32(FILE *f, uint32_t v)
{
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    return EscriuBytes(f, b, 4);
}

// A 64-bit field whose high word is zero.
inline bool EscriuU64Baix(FILE *f, uint32_t v) { return EscriuU32(f, v) && EscriuU32(f, 0); }

inline bool Posiciona(FILE *f, uint64_t offset) { return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0; }

// For a stream only read from since its last seek: a short step forward is read past, which
// takes no system call where the bytes are already buffered (a seek always asks the system).
// Where the read falls short the seek answers, as it always did.
inline bool PosicionaLectura(FILE *f, uint64_t offset)
{
    const off_t ara = ftello(f);
    if (ara >= 0 && offset >= static_cast<uint64_t>(ara) && offset - static_cast<uint64_t>(ara) <= 4096)
    {
        char salt[4096];
        const size_t n = static_cast<size_t>(offset - static_cast<uint64_t>(ara));
        if (n == 0 || fread(salt, 1, n, f) == n) return true;
    }
    return Posiciona(f, offset);
}

inline bool PosicionaFinal(FILE *f) { return fseeko(f, 0, SEEK_END) == 0; }

// Current position, or -1.
inline int64_t Posicio(FILE *f) { return static_cast<int64_t>(ftello(f)); }

// Size of the stream (its end), or -1; the position is left at the end.
inline int64_t MidaFitxer(FILE *f) { return PosicionaFinal(f) ? Posicio(f) : -1; }

// Tag of a directory entry or a section record: "KXZ" or "KXz" and a fourth byte.
inline bool EsEtiquetaKXZ(const char *t) { return t[0] == 'K' && t[1] == 'X' && (t[2] == 'Z' || t[2] == 'z'); }
} // namespace kxz

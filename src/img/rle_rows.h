// Run-length rows of the IMG files with a negative type code: the two encoders, and the one
// decoder of the row grammar that every reader of such rows uses (the row readers, the row
// positioning walk, the value-range scan).
//
// A row is a sequence of groups: a run (count n from 1 to 255, then one value) covers n cells; a
// literal group (a zero byte, a count m from 0 to 255, then m values) covers m cells. Values have
// the size of the plain type (1, 2, 4 or 8 bytes) and are little-endian. Readers told to expect
// padding skip one byte after every literal group of odd count; the encoders never write it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Encodes a row of `columnes` values (at least 1) of the plain type of `codi` (-1, -2, -3, -4,
// -5 or -8) held as little-endian bytes, into `sortida` (at least (s + 1) x columns bytes, s the
// size of a value). Option 0 writes runs only, option 1 also literal groups. Returns the bytes
// written: never more than (s + 1) x columns. A code outside the six: message 486 and 0. Integer
// values are compared by value; real and double values as floating numbers, so that 0.0 and
// -0.0 share a run (which keeps the first one's bytes) and, as every NaN, a NaN shares a run
// with another NaN.
int32_t CodificaFilaRLE(int16_t codi, const void *fila, int32_t columnes, uint8_t *sortida, int32_t opcio);

// The same from a row of doubles, compared as doubles before any conversion, and each value
// converted when it is written: integer types truncated toward zero keeping their low bits (NaN
// and infinities give 0), real rounded to the nearest float, double unchanged.
int32_t CodificaFilaRLEDesDeDouble(int16_t codi, const double *fila, int32_t columnes, uint8_t *sortida,
                                   int32_t opcio);

// Outcome of decoding one row.
enum RESULTAT_FILA_RLE
{
    FILA_RLE_CORRECTA = 0,
    FILA_RLE_CURTA = 1,   // the bytes ran out before the row was complete
    FILA_RLE_MALMESA = 2, // a group covers more cells than remain in the row
};

// Sources of encoded bytes: Llegeix(p, n) copies the next n bytes to p, false when they are not
// all there.
struct FONT_RLE_FITXER
{
    FILE *f;
    uint64_t llegits = 0; // bytes taken so far
    bool Llegeix(uint8_t *p, size_t n)
    {
        if (n == 1)
        {
            int c = getc(f);
            if (c == EOF) return false;
            *p = static_cast<uint8_t>(c);
            llegits++;
            return true;
        }
        size_t r = n ? fread(p, 1, n, f) : 0;
        llegits += r;
        return r == n;
    }
};

// Bytes in memory; with a null end there is no bound (rows whose length the caller does not know).
struct FONT_RLE_MEMORIA
{
    const uint8_t *p;
    const uint8_t *fi;
    bool Llegeix(uint8_t *desti, size_t n)
    {
        if (fi && static_cast<size_t>(fi - p) < n) return false;
        memcpy(desti, p, n);
        p += n;
        return true;
    }
};

// Decodes one row of `columnes` cells, values of `s` bytes, from the source into the sink:
// desti.Repeteix(valor, n, primera) for a run and desti.Copia(valors, m, primera) for a literal
// group, `primera` being the first cell that the group covers. A group that covers more cells
// than remain is refused before anything of it reaches the sink, so the sink never sees a cell at
// or past `columnes`.
template <class Font, class Desti>
RESULTAT_FILA_RLE DescodificaFilaRLE(Font &font, Desti &desti, int32_t columnes, int s, bool farciment)
{
    uint8_t valors[255 * 8];
    int32_t fetes = 0;
    while (fetes < columnes)
    {
        uint8_t n;
        if (!font.Llegeix(&n, 1)) return FILA_RLE_CURTA;
        if (n != 0)
        {
            if (n > columnes - fetes) return FILA_RLE_MALMESA;
            if (!font.Llegeix(valors, static_cast<size_t>(s))) return FILA_RLE_CURTA;
            desti.Repeteix(valors, n, fetes);
            fetes += n;
            continue;
        }
        uint8_t m;
        if (!font.Llegeix(&m, 1)) return FILA_RLE_CURTA;
        if (m > columnes - fetes) return FILA_RLE_MALMESA;
        if (!font.Llegeix(valors, static_cast<size_t>(m) * s)) return FILA_RLE_CURTA;
        if (farciment && (m & 1) && !font.Llegeix(&n, 1)) return FILA_RLE_CURTA;
        desti.Copia(valors, m, fetes);
        fetes += m;
    }
    return FILA_RLE_CORRECTA;
}

// Sink that drops the cells (walking rows to find where they end).
struct DESTI_RLE_CAP
{
    void Repeteix(const uint8_t *, int32_t, int32_t) {}
    void Copia(const uint8_t *, int32_t, int32_t) {}
};

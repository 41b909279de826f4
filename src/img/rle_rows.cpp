#include "img/rle_rows.h"

#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "img/img_cell_values.h"
#include "messages/general.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace
{
const char *const MODUL = "LibImg";

// One pass over the row. `igual(i, j)` compares values i and j, `posa(p, i)` writes value i at p
// and returns its bytes. The pending value is kept as the index of its first occurrence.
template <class Igual, class Posa>
int32_t Codifica(int32_t columnes, uint8_t *sortida, int32_t opcio, Igual igual, Posa posa)
{
    uint8_t *p = sortida;
    int32_t v = 0, c = 0;
    auto run = [&](int32_t compte, int32_t valor)
    {
        *p++ = static_cast<uint8_t>(compte);
        p += posa(p, valor);
    };
    for (int32_t i = 0; i < columnes; i++)
    {
        if (c < 255 && igual(i, v))
        {
            c++;
            continue;
        }
        if (opcio == 0)
        {
            run(c, v);
            v = i, c = 1;
            continue;
        }
        if (opcio != 1)
        {
            ErrorIntern(__LINE__, MODUL);
            continue;
        }
        if (c == 1 && i + 2 < columnes && !igual(i, i + 1) && !igual(i + 1, i + 2))
        {
            *p++ = 0;
            uint8_t *compte = p++;
            p += posa(p, v);
            p += posa(p, i);
            p += posa(p, i + 1);
            int k = 3;
            i += 2;
            while (i + 1 < columnes && k < 255 && !igual(i, i + 1))
            {
                p += posa(p, i);
                k++, i++;
            }
            if (i + 1 == columnes && k < 255)
            {
                // The row's last value closes the group and the row.
                p += posa(p, i);
                *compte = static_cast<uint8_t>(k + 1);
                return static_cast<int32_t>(p - sortida);
            }
            *compte = static_cast<uint8_t>(k);
            v = i, c = 1;
            continue;
        }
        run(c, v);
        v = i, c = 1;
    }
    run(c, v);
    return static_cast<int32_t>(p - sortida);
}

// Byte rows, the common case (images), with the same output as `Codifica` for options 0 and 1.
// A first pass marks, eight cells at a time, every cell that differs from the next one; each group
// then takes its length from those marks with one bit scan instead of a comparison a cell, and a
// literal group copies its values as one block.
uint64_t Paraula(const uint8_t *p)
{
    uint64_t w;
    memcpy(&w, p, sizeof w);
    return w;
}

// Bit i of `marques` (bytes, little-endian bit order): cell i differs from cell i + 1. Bits from
// n - 1 on are 0; the array holds n / 8 + 16 bytes.
void MarcaCanvis(const uint8_t *b, int32_t n, uint8_t *marques)
{
    const int32_t bytes = n / 8 + 16;
    memset(marques, 0, static_cast<size_t>(bytes));
    int32_t i = 0;
    for (; i + 8 <= n - 1; i += 8)
    {
        const uint64_t x = Paraula(b + i) ^ Paraula(b + i + 1);
        // High bit of each byte that is not zero, then those eight bits gathered into one byte.
        const uint64_t nz = (((x & 0x7F7F7F7F7F7F7F7Fu) + 0x7F7F7F7F7F7F7F7Fu) | x) & 0x8080808080808080u;
        marques[i / 8] = static_cast<uint8_t>(((nz >> 7) * 0x0102040810204080u) >> 56);
    }
    for (; i < n - 1; i++)
        if (b[i] != b[i + 1]) marques[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
}

// The 64 marks from bit `bit` on (bit < n).
uint64_t Marques64(const uint8_t *marques, int32_t bit)
{
    const uint64_t w = Paraula(marques + bit / 8);
    const int r = bit % 8;
    return r ? (w >> r) | (static_cast<uint64_t>(marques[bit / 8 + 8]) << (64 - r)) : w;
}

int32_t CodificaBytes(const uint8_t *b, int32_t n, uint8_t *sortida, bool literals, const uint8_t *d)
{
    uint8_t *p = sortida;
    int32_t v = 0;
    // The marks from `base` on, kept in a register so that most groups take their length without
    // a load that waits for the previous group's end.
    int32_t base = 0;
    uint64_t finestra = Marques64(d, 0);
    while (v < n)
    {
        if (v - base >= 32)
        {
            base = v;
            finestra = Marques64(d, v);
        }
        // At least 32 marks from v on; the bits above them are 0.
        const uint64_t w = finestra >> (v - base);
        if (literals && (w & 7) == 7)
        {
            // Cells v, v + 1, v + 2 each differ from the next: a literal group that runs to the
            // first cell equal to its next one, to 255 values, or to the row's last cell.
            const int32_t fi = std::min(v + 255, n - 1);
            const int32_t valides = 64 - (v - base);
            // The first cell equal to its next one within the window, else on from its end.
            int32_t j = v + 3 + std::countr_zero(~w >> 3);
            if (j >= v + valides)
                for (j = v + valides; j < fi; j += 64)
                    if (const uint64_t x = ~Marques64(d, j))
                    {
                        j += std::countr_zero(x);
                        break;
                    }
            j = std::min(j, fi);
            int32_t k = j - v;
            if (j + 1 == n && k < 255) k++; // the row's last value closes the group and the row
            *p++ = 0;
            *p++ = static_cast<uint8_t>(k);
            memcpy(p, b + v, static_cast<size_t>(k));
            p += k;
            v += k;
            continue;
        }
        // Short runs in a batch: each mark ends one, up to the first run start that would open a
        // literal group (a start whose cell and next two differ from their next ones) and while
        // the marks that decide it lie in the window. One branch a batch, not one a run.
        {
            const uint64_t obre = literals ? (w << 1) & w & (w >> 1) & (w >> 2) : 0;
            const int limit = std::min(std::countr_zero(obre), 64 - (v - base) - 3);
            uint64_t x = w & ((uint64_t{1} << limit) - 1);
            if (x)
            {
                int32_t inici = 0;
                do
                {
                    const int32_t t = std::countr_zero(x);
                    p[0] = static_cast<uint8_t>(t + 1 - inici);
                    p[1] = b[v + inici];
                    p += 2;
                    inici = t + 1;
                    x &= x - 1;
                } while (x);
                v += inici;
                continue;
            }
        }
        // A run: to the first cell that differs from its next one, at most 255 cells.
        const int32_t lim = std::min(255, n - v);
        int32_t t = 0;
        uint64_t x = w;
        if (!x)
        {
            // No mark in the window: on from its end, 64 marks at a time.
            t = 64 - (v - base);
            while (t < lim && !(x = Marques64(d, v + t)))
                t += 64;
        }
        if (x) t += std::countr_zero(x);
        const int32_t llarg = std::min(t + 1, lim);
        *p++ = static_cast<uint8_t>(llarg);
        *p++ = b[v];
        v += llarg;
    }
    return static_cast<int32_t>(p - sortida);
}

int32_t CodificaBytes(const uint8_t *b, int32_t n, uint8_t *sortida, bool literals)
{
    constexpr int32_t MAX_PILA = 1 << 15;
    uint8_t pila[MAX_PILA / 8 + 16];
    if (n <= MAX_PILA)
    {
        MarcaCanvis(b, n, pila);
        return CodificaBytes(b, n, sortida, literals, pila);
    }
    auto *marques = static_cast<uint8_t *>(malloc(static_cast<size_t>(n) / 8 + 16));
    if (!marques) return -1;
    MarcaCanvis(b, n, marques);
    const int32_t r = CodificaBytes(b, n, sortida, literals, marques);
    free(marques);
    return r;
}

// Floating values equal as numbers; a NaN equals any NaN so that it never opens a run of its own
// with a count of 0 (which would read as a literal group).
template <class T> bool IgualsFlotants(T a, T b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Value i of a row of floats (T float or double), little-endian.
template <class T> T FlotantDeFila(const uint8_t *b, int32_t i)
{
    if constexpr (sizeof(T) == 4)
        return std::bit_cast<float>(TreuU32IMG(b + 4 * static_cast<size_t>(i)));
    else
        return std::bit_cast<double>(TreuU64IMG(b + 8 * static_cast<size_t>(i)));
}

// A row of T (float or double) whose values are compared as numbers.
template <class T, class POSA>
int32_t CodificaFlotants(const uint8_t *b, int32_t columnes, uint8_t *sortida, int32_t opcio, POSA posa)
{
    return Codifica(
        columnes, sortida, opcio,
        [b](int32_t i, int32_t j) { return IgualsFlotants(FlotantDeFila<T>(b, i), FlotantDeFila<T>(b, j)); },
        posa);
}
} // namespace

int32_t CodificaFilaRLE(int16_t codi, const void *fila, int32_t columnes, uint8_t *sortida, int32_t opcio)
{
    if (!EsCodiRLEFila(codi) || columnes < 1 || !fila || !sortida)
    {
        ErrorIntern(__LINE__, MODUL);
        return 0;
    }
    const uint8_t *b = static_cast<const uint8_t *>(fila);
    const size_t s = static_cast<size_t>(MidaValorCodiIMG(codi));
    auto posa = [b, s](uint8_t *p, int32_t i)
    {
        memcpy(p, b + s * static_cast<size_t>(i), s);
        return static_cast<int32_t>(s);
    };
    switch (codi)
    {
    case -1:
        if constexpr (std::endian::native == std::endian::little)
            if (opcio == 0 || opcio == 1)
                if (const int32_t r = CodificaBytes(b, columnes, sortida, opcio == 1); r >= 0) return r;
        // Bytes: one store a value, not a copy of a length known only at run time.
        return Codifica(
            columnes, sortida, opcio, [b](int32_t i, int32_t j) { return b[i] == b[j]; },
            [b](uint8_t *p, int32_t i)
            {
                *p = b[i];
                return int32_t{1};
            });
    case -4:
        return CodificaFlotants<float>(b, columnes, sortida, opcio, posa);
    case -8:
        return CodificaFlotants<double>(b, columnes, sortida, opcio, posa);
    default:
        // Integers: equal values have equal bytes.
        return Codifica(
            columnes, sortida, opcio,
            [b, s](int32_t i, int32_t j)
            { return memcmp(b + s * static_cast<size_t>(i), b + s * static_cast<size_t>(j), s) == 0; },
            posa);
    }
}

int32_t CodificaFilaRLEDesDeDouble(int16_t codi, const double *fila, int32_t columnes, uint8_t *sortida,
                                   int32_t opcio)
{
    if (!EsCodiRLEFila(codi) || columnes < 1 || !fila || !sortida)
    {
        ErrorIntern(__LINE__, MODUL);
        return 0;
    }
    const int32_t s = MidaValorCodiIMG(codi);
    return Codifica(
        columnes, sortida, opcio, [fila](int32_t i, int32_t j) { return IgualsFlotants(fila[i], fila[j]); },
        [fila, codi, s](uint8_t *p, int32_t i)
        {
            PosaValorCellaIMG(codi, p, fila[i]);
            return s;
        });
}

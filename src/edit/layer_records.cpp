/*
 * Moves records, doubles, u32 values and list entries between memory and their packed form at a
 * given offset of a file. Writers pack the whole array into one buffer and hand it to
 * EscriuAEdicio in a single call; readers fetch the whole block with LlegeixAEdicio and unpack it
 * afterwards. The public functions mostly just bind an element size and a conversion function to
 * one of two templates. A failure of the file helper is passed on as false.
 */
#include "edit/layer_records.h"
#include "vector/record_bytes.h"

#include "edit/edit_files.h"
#include "general/little_endian.h"

#include <vector>

using namespace kxle;

namespace
{
// `posa` must stay within the `mida` bytes of its element, or it would run into the next one or
// past the buffer. Elements are spaced by `mida`, not by sizeof(R), so padding in memory does not
// reach the file.
template <typename R, typename F>
bool Escriu(FILE *f, const char *nom, uint64_t offset, const R *r, uint64_t n, size_t mida, F posa)
{
    std::vector<uint8_t> b(static_cast<size_t>(n) * mida);
    for (uint64_t i = 0; i < n; i++)
        posa(&b[i * mida], r[i]);
    return EscriuAEdicio(f, nom, offset, b.data(), b.size());
}
template <typename R, typename F>
bool Llegeix(FILE *f, const char *nom, uint64_t offset, R *r, uint64_t n, size_t mida, F treu)
{
    std::vector<uint8_t> b(static_cast<size_t>(n) * mida);
    // A failed read returns before the first element is converted, so the caller's array keeps its
    // old contents.
    if (!LlegeixAEdicio(f, nom, offset, b.data(), b.size())) return false;
    for (uint64_t i = 0; i < n; i++)
        r[i] = treu(&b[i * mida]);
    return true;
}
} // namespace

bool EscriuRegistresArcsEdicio(FILE *f, const char *nom, uint64_t offset, const REGISTRE_ARC *arcs,
                               uint32_t n)
{
    return Escriu(f, nom, offset, arcs, n, MIDA_REGISTRE_ARC, PosaRegistreArc);
}

bool EscriuRegistresNodesEdicio(FILE *f, const char *nom, uint64_t offset, const REGISTRE_NODE *nodes,
                                uint32_t n)
{
    return Escriu(f, nom, offset, nodes, n, MIDA_REGISTRE_NODE, PosaRegistreNode);
}

bool EscriuRegistresPoligonsEdicio(FILE *f, const char *nom, uint64_t offset,
                                   const REGISTRE_POLIGON *poligons, uint32_t n)
{
    return Escriu(f, nom, offset, poligons, n, MIDA_REGISTRE_POLIGON, PosaRegistrePoligon);
}

bool EscriuRegistres3DEdicio(FILE *f, const char *nom, uint64_t offset, const REGISTRE_3D *r, uint32_t n)
{
    return Escriu(f, nom, offset, r, n, MIDA_REGISTRE_3D, PosaRegistre3D);
}

bool LlegeixRegistreArcEdicio(FILE *f, const char *nom, uint64_t offset, REGISTRE_ARC *a)
{
    // Llegeix needs a function that returns the element, while TreuRegistreArc fills one through a
    // pointer, so the single record is read here into a buffer of its own.
    uint8_t b[MIDA_REGISTRE_ARC];
    if (!LlegeixAEdicio(f, nom, offset, b, sizeof b)) return false;
    TreuRegistreArc(b, a);
    return true;
}

bool LlegeixRegistre3DEdicio(FILE *f, const char *nom, uint64_t offset, REGISTRE_3D *r)
{
    uint8_t b[MIDA_REGISTRE_3D];
    if (!LlegeixAEdicio(f, nom, offset, b, sizeof b)) return false;
    TreuRegistre3D(b, r);
    return true;
}

bool LlegeixDoublesEdicio(FILE *f, const char *nom, uint64_t offset, double *v, uint64_t n)
{
    // Counts are in values, not bytes: n = 3 at offset 100 reads bytes 100 to 123.
    return Llegeix(f, nom, offset, v, n, 8, [](const uint8_t *b) { return TreuF64(b); });
}

bool EscriuDoublesEdicio(FILE *f, const char *nom, uint64_t offset, const double *v, uint64_t n)
{
    return Escriu(f, nom, offset, v, n, 8, [](uint8_t *b, double d) { PosaF64(b, d); });
}

bool LlegeixU32Edicio(FILE *f, const char *nom, uint64_t offset, uint32_t *v, uint64_t n)
{
    return Llegeix(f, nom, offset, v, n, 4, [](const uint8_t *b) { return TreuU32(b); });
}

bool EscriuU32Edicio(FILE *f, const char *nom, uint64_t offset, const uint32_t *v, uint64_t n)
{
    return Escriu(f, nom, offset, v, n, 4, [](uint8_t *b, uint32_t x) { PosaU32(b, x); });
}

bool LlegeixEntradesEdicio(FILE *f, const char *nom, uint64_t offset, ENTRADA_LLISTA_ARCS *e, uint32_t n)
{
    // An entry takes 5 bytes, the flags and then the arc number as a u32, so entry 2 has its flags
    // at byte 10 and its arc at 11 to 14. The size is written out because sizeof the structure may
    // include padding.
    std::vector<uint8_t> b(static_cast<size_t>(n) * 5);
    if (!LlegeixAEdicio(f, nom, offset, b.data(), b.size())) return false;
    for (uint32_t i = 0; i < n; i++)
    {
        e[i].indicadors = b[i * 5];
        e[i].arc = TreuU32(&b[i * 5 + 1]);
    }
    return true;
}

bool EscriuEntradesEdicio(FILE *f, const char *nom, uint64_t offset, const ENTRADA_LLISTA_ARCS *e, uint32_t n)
{
    // Same layout as in LlegeixEntradesEdicio; the two must change together.
    return Escriu(f, nom, offset, e, n, 5,
                  [](uint8_t *b, const ENTRADA_LLISTA_ARCS &x)
                  {
                      b[0] = x.indicadors;
                      PosaU32(b + 1, x.arc);
                  });
}

/*
 * Grows and edits three parallel arrays that describe a line vertex by vertex, and a small set of
 * u32 numbers that is searched from the start. Both keep their arrays in locked global blocks,
 * released through one helper that accepts null. The line grows by taking three new blocks before
 * it gives up the old ones, while the set asks for its block to be resized at each new value. A
 * record must be initialised before the calls that extend it, since they rely on its counts and
 * pointers.
 */
#include "edit/insertion_line.h"

#include "general/block_release.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"

#include <cstdlib>
#include <cstring>

namespace
{
// A locked movable block of `mida` bytes (flags as given), or null.
void *BlocGlobal(size_t mida, UINT flags)
{
    // A movable block of 0 bytes would be created discarded and could not be locked, so at least 1
    // byte is requested.
    HGLOBAL h = GlobalAlloc(flags, mida ? mida : 1);
    if (!h) return nullptr;
    void *p = GlobalLock(h);
    // The caller receives only the pointer, so a block that cannot be locked has to be freed here,
    // while its handle is still known.
    if (!p) GlobalFree(h);
    return p;
}

void Allibera(void *p)
{
    if (p) AlliberaGlobal(p);
}

// The array `desti` moved to the block `nou` with its first n entries; the old block given back.
template <class T> void Substitueix(T *&desti, T *nou, uint32_t n)
{
    // A line just initialised has null arrays and n = 0; nothing is copied then.
    if (n) memcpy(nou, desti, sizeof(T) * n);
    Allibera(desti);
    desti = nou;
}

// The three arrays at capacity `nova`, the first `n` entries kept. False (the line as it was) when
// memory runs out.
bool Reassigna(LINIA_INSERCIO *l, uint32_t nova, uint32_t n)
{
    auto *v = static_cast<PUNT_2D *>(BlocGlobal(sizeof(PUNT_2D) * nova, GMEM_MOVEABLE));
    auto *s = static_cast<uint32_t *>(BlocGlobal(sizeof(uint32_t) * nova, GMEM_MOVEABLE));
    auto *t = static_cast<uint32_t *>(BlocGlobal(sizeof(uint32_t) * nova, GMEM_MOVEABLE));
    // All three blocks must exist before any old array is replaced. Otherwise a failure halfway
    // would leave arrays of different lengths under one capacity.
    if (!v || !s || !t)
    {
        Allibera(v);
        Allibera(s);
        Allibera(t);
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    Substitueix(l->vertexs, v, n);
    Substitueix(l->segment_nou, s, n);
    Substitueix(l->vertex_tall, t, n);
    l->capacitat = nova;
    return true;
}
} // namespace

void IniciaLiniaInsercio(LINIA_INSERCIO *linia, uint32_t n, const PUNT_2D *vertexs)
{
    if (!linia) return;
    if (n == 0)
    {
        *linia = LINIA_INSERCIO{};
        return;
    }
    // Built apart and assigned only when complete, so a failed allocation leaves the caller's
    // record alone. Arrays the record already holds are not released here; the caller must do that
    // beforehand.
    LINIA_INSERCIO nova{};
    if (!Reassigna(&nova, n, 0)) return;
    for (uint32_t i = 0; i < n; i++)
    {
        nova.vertexs[i] = vertexs ? vertexs[i] : PUNT_2D{0, 0};
        nova.segment_nou[i] = 1;
        nova.vertex_tall[i] = 0;
    }
    nova.n_vertexs = n;
    *linia = nova;
}

int AmpliaLiniaInsercio(LINIA_INSERCIO *linia)
{
    // The sum is made in 64 bits: in 32 bits a count of 4294967295 would wrap to 0 and pass as
    // having room.
    if (static_cast<uint64_t>(linia->n_vertexs) + 1 <= linia->capacitat) return 0;
    if (linia->capacitat > UINT32_MAX - CREIXEMENT_LINIA_INSERCIO)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    return Reassigna(linia, linia->capacitat + CREIXEMENT_LINIA_INSERCIO, linia->n_vertexs) ? 0 : 1;
}

void AfegeixVertexLiniaInsercio(LINIA_INSERCIO *linia, double x, double y)
{
    if (AmpliaLiniaInsercio(linia) != 0) return;
    uint32_t i = linia->n_vertexs++;
    linia->vertexs[i] = {x, y};
    linia->segment_nou[i] = 1;
    linia->vertex_tall[i] = 0;
}

int FixaVertexLiniaInsercio(LINIA_INSERCIO *linia, double x, double y, uint32_t index)
{
    // The limit is the capacity, not the count, so a place beyond the last counted vertex can be
    // filled in advance.
    if (index >= linia->capacitat) return 1;
    linia->vertexs[index] = {x, y};
    linia->segment_nou[index] = 1;
    linia->vertex_tall[index] = 0;
    return 0;
}

void InsereixVertexLiniaInsercio(LINIA_INSERCIO *linia, uint32_t a, double x, double y, int mode)
{
    // The index is tested first, so a wrong one does not make the arrays grow. The last vertex is
    // accepted: the new one then goes at the end.
    if (a >= linia->n_vertexs || AmpliaLiniaInsercio(linia) != 0) return;
    // Runs from the end backwards so that each entry is copied before it is overwritten. With 4
    // vertices and a = 1, entries 3 and 2 move to 4 and 3, which frees place 2.
    for (uint32_t j = linia->n_vertexs; j >= a + 2; j--)
    {
        linia->vertexs[j] = linia->vertexs[j - 1];
        linia->segment_nou[j] = linia->segment_nou[j - 1];
        linia->vertex_tall[j] = linia->vertex_tall[j - 1];
    }
    linia->vertexs[a + 1] = {x, y};
    linia->n_vertexs++;
    if (mode == 0)
    {
        linia->segment_nou[a] = 0;
        linia->segment_nou[a + 1] = 1;
    }
    else if (mode == 1)
    {
        linia->segment_nou[a] = 1;
        linia->segment_nou[a + 1] = 0;
    }
    linia->vertex_tall[a + 1] = 0;
}

void BuidaLiniaInsercio(LINIA_INSERCIO *linia)
{
    AlliberaIAnulla(Allibera, linia->vertexs, linia->segment_nou, linia->vertex_tall);
    linia->n_vertexs = linia->capacitat = 0;
}

void AlliberaLiniaInsercio(LINIA_INSERCIO *linia)
{
    if (!linia) return;
    BuidaLiniaInsercio(linia);
    *linia = LINIA_INSERCIO{};
}

void BuidaConjuntU32(CONJUNT_U32 *conjunt)
{
    conjunt->elements = nullptr;
    conjunt->n = 0;
}

int AfegeixConjuntU32(CONJUNT_U32 *conjunt, uint32_t valor)
{
    for (uint32_t i = 0; i < conjunt->n; i++)
        if (conjunt->elements[i] == valor) return 0;
    // The array has no spare places: each new value asks for n + 1 elements, counted in 64 bits so
    // that the sum cannot wrap.
    void *p = conjunt->n == 0 || !conjunt->elements
                  ? BlocGlobal(sizeof(uint32_t), GHND)
                  : ReassignaGlobal(conjunt->elements, sizeof(uint32_t) * (conjunt->n + 1ull), GHND);
    if (!p)
    {
        // A failed resize leaves the old block unlocked: lock it again.
        if (conjunt->n && conjunt->elements) GlobalLock(GlobalHandle(conjunt->elements));
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    // A set emptied by TreuConjuntU32 still holds its block. The first value added afterwards goes
    // into a new block, and the old one is released here.
    if (conjunt->n == 0 && conjunt->elements) Allibera(conjunt->elements);
    conjunt->elements = static_cast<uint32_t *>(p);
    conjunt->elements[conjunt->n++] = valor;
    return 0;
}

void TreuConjuntU32(CONJUNT_U32 *conjunt, uint32_t valor)
{
    for (uint32_t i = 0; i < conjunt->n; i++)
        if (conjunt->elements[i] == valor)
        {
            memmove(conjunt->elements + i, conjunt->elements + i + 1,
                    sizeof(uint32_t) * (conjunt->n - i - 1));
            conjunt->n--;
            return;
        }
}

int TreuRepetitsConjuntU32(CONJUNT_U32 *conjunt)
{
    if (conjunt->n == 0) return 0;
    CONJUNT_U32 t{};
    for (uint32_t i = 0; i < conjunt->n; i++)
        if (AfegeixConjuntU32(&t, conjunt->elements[i]) != 0)
        {
            AlliberaConjuntU32(&t);
            return 1;
        }
    // Nothing in the set changes before this point, so a failure above leaves it whole. The result
    // always fits: 7, 3, 7, 5 becomes 7, 3, 5 in the same block, and n goes from 4 to 3.
    memcpy(conjunt->elements, t.elements, sizeof(uint32_t) * t.n);
    conjunt->n = t.n;
    AlliberaConjuntU32(&t);
    return 0;
}

void AlliberaConjuntU32(CONJUNT_U32 *conjunt)
{
    Allibera(conjunt->elements);
    conjunt->elements = nullptr;
    conjunt->n = 0;
}

void AlliberaParellVectors(PARELL_VECTORS *parell)
{
    if (!parell) return;
    // These two blocks are released with free, unlike the global blocks above, so they must come
    // from malloc or its relatives.
    free(parell->primer);
    free(parell->segon);
    parell->primer = parell->segon = nullptr;
    parell->n = 0;
}

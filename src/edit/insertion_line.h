// The line being inserted into an arc layer (its vertices, and for each vertex the flag of the
// segment that starts there and the flag of a cut), an unsorted set of u32 numbers without repeats
// (the nodes an edit touched), and the release of a pair of heap blocks. Arrays are locked global
// blocks, sized for the few dozen vertices and nodes of one interactive edit.
#pragma once

#include "refsys/envelope.h"

#include <cstdint>

struct LINIA_INSERCIO
{
    uint32_t n_vertexs;
    uint32_t capacitat;
    PUNT_2D *vertexs;
    // Per vertex i, the segment i -> i+1: 1 still to be written as a new arc, 0 on an existing arc.
    uint32_t *segment_nou;
    // Per vertex: 1 the line is to be cut there.
    uint32_t *vertex_tall;
};

// Vertices added to a full line.
#define CREIXEMENT_LINIA_INSERCIO 10

// n = 0 clears the record. Otherwise the arrays for n vertices, the vertices copied when given,
// every segment new and no cut; count and capacity n. Out of memory: message 264, the counts as
// they were.
void IniciaLiniaInsercio(LINIA_INSERCIO *linia, uint32_t n, const PUNT_2D *vertexs);
// Room for one more vertex (10 more places when full). 0 done, 1 after message 264 (unchanged).
int AmpliaLiniaInsercio(LINIA_INSERCIO *linia);
// Appends (x, y) as a new segment start without a cut; nothing when the line cannot grow.
void AfegeixVertexLiniaInsercio(LINIA_INSERCIO *linia, double x, double y);
// Writes (x, y) at `index` (new segment, no cut) without changing the count. 1 when `index` is
// not below the capacity (nothing changed), else 0.
int FixaVertexLiniaInsercio(LINIA_INSERCIO *linia, double x, double y, uint32_t index);
// Inserts (x, y) as vertex a + 1. Mode 0: segment a on an existing arc and a + 1 new; mode 1 the
// reverse; any other mode leaves the segment flags. The new vertex has no cut.
void InsereixVertexLiniaInsercio(LINIA_INSERCIO *linia, uint32_t a, double x, double y, int mode);
// Releases the arrays; count and capacity 0 (initialise again before any other use).
void BuidaLiniaInsercio(LINIA_INSERCIO *linia);
// Releases whichever arrays exist and clears the record.
void AlliberaLiniaInsercio(LINIA_INSERCIO *linia);

// Unsorted set of u32 numbers without repeats, in the order of insertion. All zero: empty.
struct CONJUNT_U32
{
    uint32_t *elements;
    uint32_t n;
};

// Both fields 0, nothing released: initialises a set.
void BuidaConjuntU32(CONJUNT_U32 *conjunt);
// Appends `valor` unless present (the array grows by one). 0 done, 1 after message 264 (the set as
// it was).
int AfegeixConjuntU32(CONJUNT_U32 *conjunt, uint32_t valor);
// Removes the first element equal to `valor`; the later ones move down.
void TreuConjuntU32(CONJUNT_U32 *conjunt, uint32_t valor);
// Keeps the first occurrence of each value, in order. 0 (also for an empty set), 1 after message
// 264 (the set as it was).
int TreuRepetitsConjuntU32(CONJUNT_U32 *conjunt);
// Releases the array and clears both fields.
void AlliberaConjuntU32(CONJUNT_U32 *conjunt);

// A record {heap block, u32 count, heap block}: frees both blocks, clears them and the count.
struct PARELL_VECTORS
{
    void *primer;
    uint32_t n;
    void *segon;
};
void AlliberaParellVectors(PARELL_VECTORS *parell);

// The sorted vertex index of a lines-to-arcs run: the points met so far, sorted by x then y,
// each with the order in which it came in and a tag. A point looked up either is stored already,
// or lies within the tolerance of a stored point (the one stored first wins, so that every later
// vertex snaps to the same representative), or is inserted.
#pragma once

#include "refsys/envelope.h"

#include <cstdint>

#define CAPACITAT_INICIAL_INDEX_VERTEXS 500u
#define PAS_INDEX_VERTEXS 250u

struct INDEX_VERTEXS_ORDENATS
{
    PUNT_2D *punts;     // sorted by ComparaPuntsTol (x, then y)
    uint32_t *serials;  // the count of points the index held when each point came in
    uint8_t *etiquetes; // the OR of the current tag of every call that found or inserted it
    uint8_t etiqueta_actual;
    uint32_t n;
    uint32_t capacitat; // of the three arrays alike
};

// Capacity 500, no points, tag 0. 0, or 1 after message 264.
uint32_t IniciaIndexVertexs(INDEX_VERTEXS_ORDENATS *index);
// Frees the arrays; count and capacity 0.
void AlliberaIndexVertexs(INDEX_VERTEXS_ORDENATS *index);
// Grows the arrays by 250 entries (the added ones zeroed) and, once they hold 1000, by their whole
// capacity, so that a long run of insertions does not copy them over and over. 0, or 1 after
// message 264 (the index as it was).
uint32_t AmpliaIndexVertexs(INDEX_VERTEXS_ORDENATS *index);
// Stores the point at `posicio`, moving the entries from there up by one; its serial is the count
// and its tag the current one. The caller makes room first. Returns the position.
uint32_t InsereixVertexIndex(INDEX_VERTEXS_ORDENATS *index, uint32_t posicio, const PUNT_2D *punt);
// 0 when the point is now stored exactly (inserted, or an identical point was there); 1 when the
// caller must move its vertex to the stored point at *posicio, which lies within the tolerance
// (strictly) of the point; 2 when the index could not grow (message 264). *posicio is valid until
// the next insertion.
uint32_t CercaOInsereixVertex(const PUNT_2D *punt, uint32_t *posicio, INDEX_VERTEXS_ORDENATS *index,
                              const float *tolerancia);
// A stored point strictly within the tolerance of p, other than the stored point equal to
// `excepte` (null: none left out).
bool HiHaVertexIndexProper(const INDEX_VERTEXS_ORDENATS *index, const PUNT_2D *p, double tolerancia,
                           const PUNT_2D *excepte);
// Calls `f` with every stored point within `radi` of p (the plain distance), other than the one
// equal to `excepte` (null: none left out).
void RecorreVertexsIndexPropers(const INDEX_VERTEXS_ORDENATS *index, const PUNT_2D *p, double radi,
                                const PUNT_2D *excepte, void (*f)(const PUNT_2D *, void *), void *dades);
// The stored point equal to p is taken out. 0, or 1 when no stored point equals p.
uint32_t TreuVertexIndex(INDEX_VERTEXS_ORDENATS *index, const PUNT_2D *p);
// The stored point equal to `vell` moves to `nou`, keeping the order in which it came in and its
// tag. 0, or 1 when no stored point equals `vell` (nothing changed).
uint32_t MouVertexIndex(INDEX_VERTEXS_ORDENATS *index, const PUNT_2D *vell, const PUNT_2D *nou);
// p is stored exactly.
bool EsVertexIndex(const INDEX_VERTEXS_ORDENATS *index, const PUNT_2D *p);
// Stores p, even within the tolerance of a stored point (a node that cannot be one with it), unless
// a point equal to it (ComparaPuntsTol) is stored: a search of p finds it from then on. 0, or 1
// after message 264.
uint32_t FixaVertexIndex(INDEX_VERTEXS_ORDENATS *index, const PUNT_2D *p);

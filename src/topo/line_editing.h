// Editing the lines of a line store: moving a vertex onto a snapped point (and dropping the
// neighbours that then coincide with it), repairing closed lines of three vertices, splitting a
// line at a vertex or at a point of a segment, appending vertices or stretches of another line,
// joining two lines end to end, and merging what two coincident lines carry (origins, flag byte,
// heights). Each operation keeps the store consistent; a line that collapses is removed and
// counted among the dropped lines.
//
// Two points coincide when their distance is strictly below the run's precision. A height list of
// a vertex keeps its distinct heights (the store's height rule) that are not missing; the slots
// left over are filled with the missing height.
#pragma once

#include "topo/line_store.h"

#include <cstdint>

// 1 when the line collapsed and was removed, else 0. *i is the vertex moved, and follows it as
// its neighbours go.
uint32_t SubstitueixVertexLinia(MAGATZEM_LINIES *m, uint32_t linia, uint32_t *i, const PUNT_2D *punt);

// Results of ReparaLiniaTancadaTresVertexs.
#define REPARA_LINIA_FETA 0
#define REPARA_LINIA_ELIMINADA 1
#define REPARA_LINIA_SENSE_MEMORIA 2
// A line A-B-A' (A' within precision of A) becomes A-B, A keeping the heights of both ends; B is
// snapped to the store's vertex index when it has one. A caller's vertex index of 2 becomes 0.
uint32_t ReparaLiniaTancadaTresVertexs(MAGATZEM_LINIES *m, uint32_t linia, uint32_t *i);
// The repair of every line that has vertices. 0; 1 when memory ran out (message 264): the repair
// stops there instead of examining the same line again.
uint32_t ReparaLiniesTancadesTresVertexs(MAGATZEM_LINIES *m);

// Line `nova` (empty) becomes the single point `punt` of segment s of line `font`, with heights
// interpolated between those of its ends. 0, or 1 after message 264.
uint32_t CreaLiniaDePunt(MAGATZEM_LINIES *m, uint32_t nova, uint32_t font, uint32_t s, const PUNT_2D *punt);
// Appends vertex v of line b (or its vertices from v on) to the end of line a. 0, or 1 after
// message 264 (line a unchanged).
uint32_t AfegeixVertexALinia(MAGATZEM_LINIES *m, uint32_t a, uint32_t b, uint32_t v);
uint32_t AfegeixTramALinia(MAGATZEM_LINIES *m, uint32_t a, uint32_t b, uint32_t v);

// Results of ParteixLinia: only PARTEIX_LINIA_FETA leaves a new line after line i; the two failures
// stop the step that asked for the split.
#define PARTEIX_LINIA_FETA 1
#define PARTEIX_LINIA_SENSE_MEMORIA 2 // message 264
#define PARTEIX_LINIA_DEGENERADA 3    // a part of two coinciding vertices (message 486)
// Splits line i at vertex v (without a point: line i keeps vertices 0 to v, the new line i + 1
// starts at v) or at the point p of segment v (both parts end, and start, at p). The new line takes
// a copy of the origins and the flag byte; then both parts are repaired.
uint32_t ParteixLinia(MAGATZEM_LINIES *m, uint32_t i, uint32_t v, const PUNT_2D *p);

// Joins line b onto line a at their common vertex (the last of a when `a_acaba`, else its first; the
// last of b when `b_acaba`): a becomes the whole line, with both lengths added, and b is removed.
// 0, or 1 after message 264 (nothing changed).
uint32_t JuntaLinies(MAGATZEM_LINIES *m, uint32_t a, uint32_t b, bool a_acaba, bool b_acaba);

// Line a takes the flag byte of line b. 0.
uint32_t FusionaIndicadorsLinia(MAGATZEM_LINIES *m, uint32_t a, uint32_t b);
// 1 when origin oa of line a and origin ob of line b are the same element: the same position in
// the same layer, or records that fill the result table's record alike; never for position 0 while
// the clipping outline is rebuilt. 0 otherwise (also when a record cannot be read).
uint32_t SonMateixOrigen(MAGATZEM_LINIES *m, uint32_t a, uint32_t b, uint32_t oa, uint32_t ob);
// The two origins exchange places when b's comes from a main clipping layer or a's from an
// auxiliary clipping layer, so that line a keeps the preferred one.
void PrioritzaOrigen(MAGATZEM_LINIES *m, uint32_t a, uint32_t b, uint32_t oa, uint32_t ob);
// Line a collects the origins of b that it does not have. 0, or 1 after message 264.
uint32_t FusionaOrigensLinies(MAGATZEM_LINIES *m, uint32_t a, uint32_t b);
// 1 when both lines have the same origins, as many of them.
uint32_t TenenMateixosOrigens(MAGATZEM_LINIES *m, uint32_t a, uint32_t b);
void PrioritzaOrigensLinies(MAGATZEM_LINIES *m, uint32_t a, uint32_t b);
// Lines a and b coincide vertex by vertex (vertex i of a with vertex n - 1 - i of b when
// `invertida`): each vertex of a takes the heights of b it does not have. 0; 1 for lines of
// different vertex counts (message 486); 2 after message 264.
uint32_t FusionaAlcadesLinies(MAGATZEM_LINIES *m, uint32_t a, uint32_t b, bool invertida);

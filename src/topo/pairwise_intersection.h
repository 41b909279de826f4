// Pairwise intersection of a lines-to-arcs run: every segment of the store against every later
// segment (pruned by the line envelopes and their levels of 20, 400 and 8000 segments), so that
// lines that touch or cross within the precision meet there at a vertex of the store's vertex
// index, both cut at it. The scan of a line starts again after every change.
#pragma once

#include "topo/line_store.h"

#include <cstdint>

// Results of the contact handlers.
#define CONTACTE_RES 0u        // nothing changed
#define CONTACTE_PARTIDES 1u   // lines split or moved
#define CONTACTE_FUSIONADES 2u // lines removed or merged
#define CONTACTE_ERROR 3u      // a message was shown (264, 486); the step stops

// Vertex s of line i coincides with vertex t of line j.
uint32_t TractaContacteVertexs(MAGATZEM_LINIES *m, uint32_t *i, uint32_t *s, uint32_t *j, uint32_t *t);
// Vertex s of line i lies on segment t of line j (foot: its foot there).
uint32_t TractaVertexSobreSegment(MAGATZEM_LINIES *m, uint32_t *i, uint32_t *s, uint32_t *j, uint32_t *t,
                                  const PUNT_2D *peu);
// Vertex t of line j lies on segment s of line i (foot: its foot there).
uint32_t TractaSegmentAmbVertex(MAGATZEM_LINIES *m, uint32_t *i, uint32_t *s, uint32_t *j, uint32_t *t,
                                const PUNT_2D *peu);
// Segment s of line i crosses segment t of line j away from their vertices at `punt`.
uint32_t TractaCreuament(MAGATZEM_LINIES *m, uint32_t *i, uint32_t *s, uint32_t *j, uint32_t *t,
                         const PUNT_2D *punt);

// Line a starts at a contact vertex where line b starts too (*endavant) or ends (*enrere); either
// may be null, and b may be a itself when a is closed. A stretch the two follow together from there
// is cut out of both and kept once, on a's side: it takes b's origins, flag byte and heights, and
// b's copy is removed and counted among the dropped lines. 1 when the lines changed (also after a
// snap of the stretch's end), 0 when they share no segment, CONTACTE_ERROR after message 264 or 486.
uint32_t FusionaTramComu(MAGATZEM_LINIES *m, uint32_t a, uint32_t *enrere, uint32_t *endavant);

// Every line meets every other only at its vertices afterwards, the contact points in the store's
// vertex index (started by the caller). After the first pass, passes over the lines near any change
// (each against every line) repeat until one changes nothing, at most 32 passes. *canvi (when given) becomes 1 when a line changed. 0, or
// 1 after message 264 or 486 (a failed split stops the step; the edits made stay).
uint32_t CalculaInterseccionsParelles(MAGATZEM_LINIES *m, uint8_t *canvi);

// The scan of a line meets the later lines through a grid of the line envelopes once the store has
// gone unchanged for a few scans (the same lines, in the same order, as a scan over every later
// line). Off, every scan goes over every later line (the tests compare the two).
void FixaIndexEnvolupantsParelles(bool actiu);

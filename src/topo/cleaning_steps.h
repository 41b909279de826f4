// Cleaning passes of a lines-to-arcs run, each over the whole store: dropping vertices that lie on
// the segment joining their neighbours, snapping line ends to the vertex index, dropping duplicate
// two-vertex lines, dropping short dangling lines and joining lines that meet end to end at a node
// of exactly two lines. Also the short conversion of lines that already meet only at their ends.
// Every line a pass removes is counted among the store's dropped lines.
#pragma once

#include "topo/line_store.h"

#include <cstdint>

// Vertices within the pseudogen tolerance of the inside of the segment joining their neighbours
// are removed, pass after pass, until a pass removes nothing. 0, or 1 after message 264.
uint32_t EliminaVertexsAlineats(MAGATZEM_LINIES *m);

// The first and the last vertex of every line are looked up in the store's vertex index (which
// the caller started) and moved onto an earlier point within the precision. 0, or 1 after
// message 264.
uint32_t AjustaExtremsLiniesIndex(MAGATZEM_LINIES *m);
// The same on a fresh index, followed by the pseudo-node join; the index is released. 0, or 1
// when memory ran out or the join failed.
uint32_t AjustaExtremsLinies(MAGATZEM_LINIES *m);

// Two-vertex lines that coincide with an earlier two-vertex line, either way round, give it their
// origins, flag byte and heights and are removed. 0, or 1 after message 264 or 486.
uint32_t EliminaSegmentsDuplicats(MAGATZEM_LINIES *m);

// Results of EsExtremLliure.
#define EXTREM_CONNECTAT 0u
#define EXTREM_LLIURE 1u
#define EXTREM_ERROR 2u // a line of fewer than 2 vertices (message 486)
// Whether end e (0 first vertex, 1 last vertex) of line l is free: no other line starts or ends
// there. A closed line's ends are connected. A line passing through the end with an inner vertex
// does not connect it.
uint32_t EsExtremLliure(MAGATZEM_LINIES *m, uint32_t l, uint32_t e);

// Lines shorter than the dangle length (strictly) with exactly one free end are removed. The
// lengths must be set. 0, or 1 after an internal error.
uint32_t EliminaPenjantsCurts(MAGATZEM_LINIES *m);

// At every entry of the store's vertex index where exactly two ends of two different lines meet
// (and no closed line starts), the two lines are joined into one when they have the same origins.
// 0, or 1 after message 264 or 486.
uint32_t JuntaLiniesPseudonodes(MAGATZEM_LINIES *m);

// The conversion of lines that already meet only at their ends: pseudogen, end snapping,
// duplicate lines, lengths, short dangles, pseudo-nodes, then the records written (unless 0x2000).
// 0, or 1 after a message (7000 when messages are shown and there are no lines).
uint32_t ConverteixLiniesNetesEnArcs(MAGATZEM_LINIES *m);

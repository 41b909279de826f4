// The record arrays of an in-memory index written back into the open files of its layer, and the
// switches that tell the attribute-record writer which topological fields to fill.
#pragma once

#include "edit/element_records.h"

#include <cstdint>
#include <cstdio>

struct INDEX_TOPOLOGIC;
struct INDEX_PUNTS;

// One switch per topological field (ID_GRAFIC, NODE_INI, NODE_FI, the arc's and the polygon's
// N_VERTEXS, N_ARCS, N_POLIG), non-zero when the field is to be filled.
using CAMPS_TOPO_ACTUALITZAR = CAMPS_AMPLIATS;

// The index's arc records at 48 of the open ".arc" and, when it has them, its arc height records
// after the 32-byte head of the height section, which starts after the last arc's vertices. 0 done
// (also for an index without arcs); 1 after message 24 when a seek or a write failed.
int EscriuRegistresArcsIndex(FILE *f_arc, const INDEX_TOPOLOGIC *index);
// The index's node records at 48 of the open ".nod". 0 done, 1 after message 24.
int EscriuRegistresNodesIndex(FILE *f_nod, const INDEX_TOPOLOGIC *index);
// The index's point height records after the head of the height section of the open ".pnt"; an
// index without heights writes nothing. 0 done, 1 after message 24.
int EscriuRegistres3DPunts(FILE *f_pnt, const INDEX_PUNTS *index);

// 1 when any of the seven switches is set, else 0.
int AlgunCampTopoActiu(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, uint32_t c5, uint32_t c6,
                       uint32_t c7);

// Rings traced through a pool of arc-list entries when a polygon is split: from a starting entry,
// node by node, always leaving by the pool arc of the sharpest turn to the right; and the
// orientation of a ring built straight from a closed path (outer rings clockwise, holes the other
// way, with y pointing up).
#pragma once

#include "vector/topology_records.h"

#include <cstdint>
#include <cstdio>
#include <vector>

// Traces the ring that starts at pool entry `inici` into `sortida` (appended; bit 0x01 on every
// entry with `exterior`, 0x02 on the last), moving the entries it uses out of the pool (sorted by
// arc number; a cutting arc twice, once per direction). The ring ends at a node of a single closed
// arc, back at the starting entry, or where no pool arc leaves. `llista_node`: a buffer for node
// lists, reused between calls. 0 traced; 1 after message 256 or 20; 2 after message 486 at a
// dangling node.
int RecorreAnellPerAngleMinim(std::vector<ENTRADA_LLISTA_ARCS> &sortida,
                              std::vector<ENTRADA_LLISTA_ARCS> &pool, uint32_t inici, uint8_t exterior,
                              const REGISTRE_ARC *arcs, const REGISTRE_NODE *nodes, FILE *f_arc, FILE *f_nod,
                              std::vector<uint32_t> &llista_node);

// Makes the ring of the n entries run the way its kind asks (`exterior` 1 outer, 0 hole), judged
// at the topmost vertex of the arc that reaches highest. 0 already right; 1 reversed (entries in
// reverse order with bit 0x04 toggled, 0x02 on the new last one only); 2 after message 20.
int OrientaAnell(ENTRADA_LLISTA_ARCS *entrades, uint32_t n, uint8_t exterior, FILE *f_arc,
                 const REGISTRE_ARC *arcs);

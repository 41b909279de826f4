// Cutting every line of a line store that has more than a maximum number of vertices into lines of
// at most that many, each starting at the last vertex of the one before: the result of splitting
// the lines one after another at vertex maximum - 1 (ParteixLinia), built in one pass over the
// store instead of one move of the shared arrays per split.
#pragma once

#include "topo/line_store.h"

#include <cstdint>

// The pieces follow their line in the store and carry a copy of its origins and flag byte; a piece
// of two coinciding vertices is an internal error (message 486), a closed piece of three vertices
// is repaired (ReparaLiniaTancadaTresVertexs). 0, or 1 after message 264 or 486.
uint32_t TallaLiniesMaximVertexs(MAGATZEM_LINIES *m, uint32_t maxim);

// Read-only crossing tests of an edited arc: the segments that meet at one vertex, or one segment,
// against every segment of every arc of the layer, through the test mode of the cutting step. The
// contacts an edit may leave (a shared vertex with a neighbouring segment, an end point the caller
// allows) are forgiven.
#pragma once

#include "refsys/envelope.h"

#include <cstdint>
#include <cstdio>

struct INDEX_TOPOLOGIC;

// The segments of arc `arc` that meet at vertex `vertex` (the first or last segment for an end
// vertex, both for an interior one), against the layer in the open ".arc" `f_arc`. A contact at
// an end of a tested segment on a vertex within 1e-5 of `p` or `q` (each may be null) is allowed.
// *trobat becomes 1 when a forbidden contact exists, else 0. 0 done; 1 after message 264 (or 20
// when the vertices cannot be read), *trobat as it was.
int ComprovaTallsVertexArc(FILE *f_arc, INDEX_TOPOLOGIC *index, uint32_t arc, uint32_t vertex,
                           uint8_t *trobat, const PUNT_2D *p, const PUNT_2D *q);
// Segment `i` (vertex i to vertex i + 1) of arc `arc` against the layer: contacts at its ends with
// the segments next to it on its own arc, and vertex-on-vertex contacts with other arcs, are
// allowed. A negative i or the last vertex finds nothing. Results as above.
int ComprovaTallsSegmentArc(FILE *f_arc, INDEX_TOPOLOGIC *index, uint32_t arc, int32_t i, uint8_t *trobat);

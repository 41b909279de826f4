// The order of the segments along the sweep line of a lines-to-arcs run (the comparators of the
// segment tree): from the top down at the sweep point's x, segments that meet there ordered by
// the directions of their parts just after the point (insertion) or just before it (removal),
// and identical segments by line and vertex indices.
#pragma once

#include "topo/sweep_state.h"

#include <cstdint>

// The y of the segment (a record of the segment tree or a start end) at x: the start's y when the
// segment is vertical within the tolerance or x lies within the tolerance of the start's x.
double YSegmentAX(const EXTREM_SEGMENT *s, double x);

// -1 when the key comes before (above) the stored segment, 1 after, 0 for the same segment of one
// line (the same unordered pair of vertex indices at the same place). `abans_del_punt`: the order
// just before the sweep point rather than just after it.
int32_t ComparaSegmentsEscombrat(const EXTREM_SEGMENT *clau, const EXTREM_SEGMENT *emmagatzemat, bool abans_del_punt);

// Entry points for the tree: finding, removing (and putting back in a rewind), inserting.
int32_t ComparaSegmentsCerca(void *clau, void *element);
int32_t ComparaSegmentsTreure(void *clau, void *element);
int32_t ComparaSegmentsInserir(void *clau, void *element);

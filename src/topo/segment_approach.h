// Closest approach of two segments of the line store, as end snapping and the near-miss report
// need it: the two nearest points, what kind of point each is, and whether the pair is a true
// closest approach rather than a point where the two lines merely keep running side by side.
#pragma once

#include "topo/line_store.h"

#include <cstdint>

// Kinds of a point of APROPAMENT_SEGMENTS.
#define APROPAMENT_INTERIOR 0u
#define APROPAMENT_PRIMER 1u // the segment's first vertex
#define APROPAMENT_SEGON 2u  // its second vertex

struct APROPAMENT_SEGMENTS
{
    PUNT_2D a; // on the first segment
    PUNT_2D b; // on the second segment
    uint8_t tipus_a;
    uint8_t tipus_b;
    uint8_t valid;
    double distancia2;
};

// A point about d from `punt` (or, when null, from vertex v) along line l, forwards (+1, the
// segment leaving vertex v) or backwards (-1). At an open end with no such segment the point is
// returned as it is; a closed line goes on across its closing vertex.
PUNT_2D PuntDesplacatLinia(const MAGATZEM_LINIES *m, uint32_t l, uint32_t v, const PUNT_2D *punt, double d,
                           int sentit);

// The closest approach of segment s of line i and segment t of line j. Near segments of one line
// (the same, or one or two apart) count as touching at their shared vertex; with the store's
// intersection shortcut set, a crossing is the approach.
void CalculaApropamentSegments(const MAGATZEM_LINIES *m, uint32_t i, uint32_t j, uint32_t s, uint32_t t,
                               APROPAMENT_SEGMENTS *ap);

// Plane tests between segments for the sweep-line intersection of a lines-to-arcs run, within the
// process-wide coincidence tolerance (FixaTolerancies): does a point lie inside a segment, do two
// segments cross inside both, and which of two directions comes first around a point.
#pragma once

#include "refsys/envelope.h"

// 1 when p lies on the segment s0-s1 away from its ends, with *q the point of the segment that
// stands for p; else 0.
int PuntSobreSegment(const PUNT_2D *p, const PUNT_2D *s0, const PUNT_2D *s1, PUNT_2D *q);
// 1 when the segments a0-a1 and b0-b1 cross strictly inside both, with the crossing in *q; 0 when
// they do not, share an end, or are parallel (or both vertical) within the tolerance.
int InterseccioInteriorSegments(const PUNT_2D *a0, const PUNT_2D *a1, const PUNT_2D *b0, const PUNT_2D *b1,
                                PUNT_2D *q);
// The point where the segments a0-a1 and b0-b1, taken as crossing, cross, worked as the test above
// works it: from the segments' own ends (x of a vertical one, the other's y there; else a0 moved
// along a), so that it stays exact far from the origin. 0 when they are parallel (or both
// vertical) within the tolerance, *q untouched.
int PuntCreuamentSegments(const PUNT_2D *a0, const PUNT_2D *a1, const PUNT_2D *b0, const PUNT_2D *b1,
                          PUNT_2D *q);
// -1 or 1: the order of the directions p0->p1 and q0->q1 by angle (1 when p's angle is not larger;
// the other way round with `inverteix`); equal angles are ordered by the x of the far ends.
int ComparaDireccionsSegments(const PUNT_2D *p0, const PUNT_2D *p1, const PUNT_2D *q0, const PUNT_2D *q1,
                              bool inverteix);

// ---- Relations between two segments of the sweep

struct EXTREM_SEGMENT;

#define COSTAT_NO_DECIDIT 0x7FFFFFFFu
#define COSTAT_IDENTICS 1u
#define COSTAT_ABANS 2u // a comes before b (above it) where they meet
#define COSTAT_DESPRES 3u

// The line of the dominant segment of a pair: the smaller load number, then the smaller vertex-here
// index, then a's. Also returned.
uint32_t LiniaDominantSegments(const EXTREM_SEGMENT *a, const EXTREM_SEGMENT *b, uint32_t *linia);
// 0 when either point slot has no segment ends; else 1 with *punt the point of the dominant owning
// line (then the earlier point, then p).
int PuntDominant(uint32_t p, uint32_t q, uint32_t *punt);
// Which of the points p and q comes first: 2 when it is x, 1 when it is the other, 0 when they
// are one point; 3 after message 486 when x is neither.
int OrdreExtremsSegment(uint32_t x, uint32_t p, uint32_t q);
// The relation code (0 to 18) of the segments whose start ends are a and b, with the points it
// reports (own coordinates for the dominant line, else the projection on the other segment), the
// point slots whose coordinates are reported (NIL_RB for projections and crossings), and the side.
// `abans_del_punt`: the order just before the current point (removals) rather than after it.
uint32_t ClassificaParellSegments(const EXTREM_SEGMENT *a, const EXTREM_SEGMENT *b, PUNT_2D *punt1,
                                  PUNT_2D *punt2, uint32_t *slot1, uint32_t *slot2, uint32_t *costat,
                                  bool abans_del_punt, uint32_t *linia_dominant);

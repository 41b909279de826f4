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
// -1 or 1: the order of the directions p0->p1 and q0->q1 by angle (1 when p's angle is not larger;
// the other way round with `inverteix`); equal angles are ordered by the x of the far ends.
int ComparaDireccionsSegments(const PUNT_2D *p0, const PUNT_2D *p1, const PUNT_2D *q0, const PUNT_2D *q1,
                              bool inverteix);

// Collinearity tests of the cutting step of line insertion: two segments parallel, and a point on
// the straight line of a segment on the side of its second end.
#pragma once

// 1 when segment (1, 2) and segment (3, 4) are parallel: both horizontal or both vertical within
// 1e-5, or the cross product of their directions within 1e-8; else 0.
int SonSegmentsParallels(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                         double y4);
// The name the cutting step knows it by.
inline int SegmentsParallels(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                             double y4)
{
    return SonSegmentsParallels(x1, y1, x2, y2, x3, y3, x4, y4);
}

// 1 when P lies on the straight line through V and W (V->P parallel to V->W) on W's side of V:
// along x, |W.x - P.x| is below |W.x - V.x| by more than 1e-5 (along y when P and V share x within
// 1e-5); else 0.
int PuntEnDireccioSegment(double px, double py, double vx, double vy, double wx, double wy);

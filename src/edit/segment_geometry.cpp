/*
 * Tests direction and collinearity by cross product, with absolute tolerances in coordinate units.
 */
#include "edit/segment_geometry.h"

#include <cmath>

int SonSegmentsParallels(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                         double y4)
{
    if (std::fabs(y2 - y1) <= 1e-5 && std::fabs(y4 - y3) <= 1e-5) return 1;
    if (std::fabs(x4 - x3) <= 1e-5 && std::fabs(x2 - x1) <= 1e-5) return 1;
    return std::fabs((y2 - y1) * (x4 - x3) - (y4 - y3) * (x2 - x1)) <= 1e-8 ? 1 : 0;
}

int PuntEnDireccioSegment(double px, double py, double vx, double vy, double wx, double wy)
{
    if (!SonSegmentsParallels(vx, vy, px, py, vx, vy, wx, wy)) return 0;
    if (std::fabs(px - vx) <= 1e-5) return std::fabs(wy - py) < std::fabs(wy - vy) - 1e-5 ? 1 : 0;
    // One axis is enough for collinear points: V.x 0, W.x 10 and P.x 4 give 6 < 10, hence 1.
    return std::fabs(wx - px) < std::fabs(wx - vx) - 1e-5 ? 1 : 0;
}

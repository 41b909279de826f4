/*
 * Tells how the segments of a line lie to one another: whether three vertices run straight on or
 * fold back, whether two segments meet, and whether a third point falls back towards the first.
 * The tests use fixed tolerances and turn from x to y where a segment is vertical within 1e-5,
 * which also avoids dividing by a tiny difference. No state is kept.
 */
#include "edit/line_geometry.h"

#include "edit/segment_geometry.h"

#include <algorithm>
#include <cmath>

namespace
{
// Where c lies along the line a -> b walked from a: 1 behind a, 3 beyond b, 2 between them.
uint32_t ClasseAlLlarg(double a, double b, double c)
{
    // Mirror of the line below, for a walk towards smaller values. The ends count as inside: from
    // 0 to 10, c = 10 gives GIR_RETROCEDEIX_DINS, and 12 gives GIR_SEGUEIX_RECTE.
    if (b <= a) return a < c ? GIR_RETROCEDEIX_MES_ENLLA : (c < b ? GIR_SEGUEIX_RECTE : GIR_RETROCEDEIX_DINS);
    return b < c ? GIR_SEGUEIX_RECTE : (c < a ? GIR_RETROCEDEIX_MES_ENLLA : GIR_RETROCEDEIX_DINS);
}

// The two ranges [a0, a1] and [b0, b1] (either order) overlap, gaps up to 0.001 counting as overlap.
int RangsEncavalcats(double a0, double a1, double b0, double b1)
{
    if (std::max(b0, b1) < std::min(a0, a1) - 0.001) return 0;
    return std::max(a0, a1) >= std::min(b0, b1) - 0.001 ? 1 : 0;
}
} // namespace

uint32_t ClassificaGirTresVertexs(const PUNT_2D *v, uint32_t n, uint32_t i)
{
    // Vertex i + 2 must exist: with n = 5 the last valid i is 2. The sum is in 64 bits so that a
    // large i cannot wrap.
    if (static_cast<uint64_t>(n) <= static_cast<uint64_t>(i) + 2) return GIR_NO_COLINEAL;
    const PUNT_2D &p0 = v[i], &p1 = v[i + 1], &p2 = v[i + 2];
    double dx1 = p0.x - p1.x, dx2 = p1.x - p2.x;
    if (std::fabs(dx1) <= 1e-5)
    {
        if (std::fabs(dx2) > 1e-5) return GIR_NO_COLINEAL;
        return ClasseAlLlarg(p0.y, p1.y, p2.y);
    }
    // Height of p2 above the line through p0 and p1. For (0,0), (2,2), (1,1) the line gives 1 at x
    // = 1, so r = 0.
    double r = p2.y - ((p2.x - p1.x) * p0.y + (p0.x - p2.x) * p1.y) / dx1;
    if (std::fabs(r) > 1e-8) return GIR_NO_COLINEAL;
    // On a horizontal line y says nothing about the order, so x decides.
    if (p1.y != p0.y) return ClasseAlLlarg(p0.y, p1.y, p2.y);
    return ClasseAlLlarg(p0.x, p1.x, p2.x);
}

int EsTallenSegmentsLinia(const PUNT_2D *v, uint32_t a, uint32_t b)
{
    const PUNT_2D &a0 = v[a], &a1 = v[a + 1], &b0 = v[b], &b1 = v[b + 1];
    if (std::max(a0.x, a1.x) + 1e-5 <= std::min(b0.x, b1.x) ||
        std::max(b0.x, b1.x) + 1e-5 <= std::min(a0.x, a1.x) ||
        std::max(a0.y, a1.y) + 1e-5 <= std::min(b0.y, b1.y) ||
        std::max(b0.y, b1.y) + 1e-5 <= std::min(a0.y, a1.y))
        return 0;
    double dax = a1.x - a0.x, day = a1.y - a0.y, dbx = b1.x - b0.x, dby = b1.y - b0.y;
    double det = dax * dby - dbx * day;
    if (std::fabs(det) > 1e-8)
    {
        // t and u are the crossing's positions along a and b, 0 at the start and 1 at the end. The
        // 0.001 allowed beyond the ends is therefore a fraction of the segment: 1 unit on a length
        // of 1000.
        double t = (dby * (b0.x - a0.x) - dbx * (b0.y - a0.y)) / det;
        double u = (day * (b0.x - a0.x) - dax * (b0.y - a0.y)) / det;
        if ((t < 0 && std::fabs(t) > 0.001) || (t > 1 && std::fabs(t - 1) > 0.001)) return 0;
        return (u >= 0 || std::fabs(u) <= 0.001) && (u <= 1 || std::fabs(u - 1) <= 0.001) ? 1 : 0;
    }
    if (std::fabs(dax) > 1e-5)
    {
        // Segment b may be vertical only if it is degenerate; its intercept is then its own y.
        double ia = a0.y - (day / dax) * a0.x;
        double ib = std::fabs(dbx) > 1e-5 ? b0.y - (dby / dbx) * b0.x : b0.y - (day / dax) * b0.x;
        if (std::fabs(ia - ib) > 0.001) return 0;
        return RangsEncavalcats(a0.x, a1.x, b0.x, b1.x);
    }
    // Segment a is vertical here. The box test has already rejected x gaps of 1e-5 or more, so
    // only the y ranges remain to compare.
    return RangsEncavalcats(a0.y, a1.y, b0.y, b1.y);
}

int TercerPuntRetrocedeix(double x1, double y1, double x2, double y2, double x3, double y3)
{
    // Both segments share point 2, so being parallel puts the three points on one line.
    if (!SonSegmentsParallels(x1, y1, x2, y2, x2, y2, x3, y3)) return 0;
    double d1, d2;
    if (std::fabs(x1 - x2) > 1e-5)
    {
        d1 = std::fabs(x3 - x1);
        d2 = std::fabs(x3 - x2);
    }
    else
    {
        d1 = std::fabs(y3 - y1);
        d2 = std::fabs(y3 - y2);
    }
    // Yields 1 only when point 3 is nearer to point 1 than to point 2: from 0 to 10, x3 = 3 gives
    // distances 3 and 7, hence 1; x3 = 8 gives 8 and 2, hence 0.
    if (std::fabs(d1 - d2) <= 1e-5 || d2 <= d1) return 0;
    return 1;
}

#include "topo/segment_relations.h"

#include "topo/sweep_points.h"
#include "vector/tolerance_geometry.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double EPSILON_RELATIU = 25.0 * 2.220446049250313e-16;

bool IgualsRelatiu(double a, double b)
{
    return fabs(a - b) <= EPSILON_RELATIU * std::max(fabs(a), fabs(b));
}

bool MateixPunt(const PUNT_2D *a, const PUNT_2D *b)
{
    PUNT_2D c = *a;
    return ComparaPuntsEscombrat(&c, b, false, g_ToleranciaCoincidencia) == 0;
}

struct RANG
{
    double xmin, xmax, ymin, ymax;
};
RANG Rang(const PUNT_2D *a, const PUNT_2D *b)
{
    return {std::min(a->x, b->x), std::max(a->x, b->x), std::min(a->y, b->y), std::max(a->y, b->y)};
}

// The y of the segment a-b at x (a not vertical).
double YA(const PUNT_2D *a, const PUNT_2D *b, double x)
{
    return a->y + (b->y - a->y) * (x - a->x) / (b->x - a->x);
}

// A vertical segment v against a segment o that is not: the crossing takes v's x.
int CreuaVertical(const PUNT_2D *v0, const PUNT_2D *v1, const PUNT_2D *o0, const PUNT_2D *o1, PUNT_2D *q)
{
    const RANG rv = Rang(v0, v1), ro = Rang(o0, o1);
    const double x = v0->x;
    // Without reaching across the other segment's x range there is no crossing inside it.
    if (!(ro.xmin < x && x < ro.xmax)) return 0;
    const double y = YA(o0, o1, x);
    if (!(rv.ymin < y && y < rv.ymax)) return 0;
    PUNT_2D c{x, y};
    if (MateixPunt(&c, v0) || MateixPunt(&c, v1)) return 0;
    *q = c;
    return 1;
}

double Angle(const PUNT_2D *a, const PUNT_2D *b)
{
    const double dx = b->x - a->x;
    return dx < g_ToleranciaCoincidencia ? -M_PI : atan2(b->y - a->y, dx);
}
} // namespace

int InterseccioInteriorSegments(const PUNT_2D *a0, const PUNT_2D *a1, const PUNT_2D *b0, const PUNT_2D *b1,
                                PUNT_2D *q)
{
    if (MateixPunt(a0, b0) || MateixPunt(a0, b1) || MateixPunt(a1, b0) || MateixPunt(a1, b1)) return 0;
    const double tol = g_ToleranciaCoincidencia;
    // Ends left to right (and low to high on a vertical).
    auto ordena = [](const PUNT_2D *&p, const PUNT_2D *&r)
    {
        if (p->x > r->x || (p->x == r->x && p->y > r->y)) std::swap(p, r);
    };
    ordena(a0, a1);
    ordena(b0, b1);
    const bool va = fabs(a1->x - a0->x) <= tol, vb = fabs(b1->x - b0->x) <= tol;
    if (va && vb) return 0;
    if (va) return CreuaVertical(a0, a1, b0, b1, q);
    if (vb) return CreuaVertical(b0, b1, a0, a1, q);
    const RANG ra = Rang(a0, a1), rb = Rang(b0, b1);
    if (ra.xmax < rb.xmin || rb.xmax < ra.xmin || ra.ymax < rb.ymin || rb.ymax < ra.ymin) return 0;
    const double d = (a1->x - a0->x) * (b1->y - b0->y) - (a1->y - a0->y) * (b1->x - b0->x);
    if (fabs(d) < g_ToleranciaCoincidencia2) return 0;
    const double t = ((a0->y - b0->y) * (b1->x - b0->x) - (a0->x - b0->x) * (b1->y - b0->y)) / d;
    const PUNT_2D c{a0->x + t * (a1->x - a0->x), a0->y + t * (a1->y - a0->y)};
    if (!(ra.xmin < c.x && c.x < ra.xmax && rb.xmin < c.x && c.x < rb.xmax)) return 0;
    *q = c;
    return 1;
}

int PuntSobreSegment(const PUNT_2D *p, const PUNT_2D *s0, const PUNT_2D *s1, PUNT_2D *q)
{
    const double tol = g_ToleranciaCoincidencia;
    if (MateixPunt(p, s0) || MateixPunt(p, s1)) return 0;
    const RANG r = Rang(s0, s1);
    if (p->x < r.xmin - tol || p->x > r.xmax + tol || p->y < r.ymin - tol || p->y > r.ymax + tol) return 0;
    if (fabs(s0->x - s1->x) <= tol)
    {
        if (!(r.ymin + tol < p->y && p->y < r.ymax - tol)) return 0;
        const PUNT_2D *lluny = fabs(s1->y - p->y) > fabs(s0->y - p->y) ? s1 : s0;
        *q = {lluny->x, p->y};
        return 1;
    }
    if (fabs(s0->y - s1->y) <= tol)
    {
        if (!(r.xmin + tol < p->x && p->x < r.xmax - tol)) return 0;
        const PUNT_2D *lluny = fabs(s1->x - p->x) > fabs(s0->x - p->x) ? s1 : s0;
        *q = {p->x, lluny->y};
        return 1;
    }
    // A cross segment through p along the normal must cross the segment at the point q.
    const double nx = s0->y - s1->y, ny = s1->x - s0->x;
    const double k = 0.1 * std::max(1.0, std::max(r.xmax - r.xmin, r.ymax - r.ymin));
    const PUNT_2D c0{p->x - k * nx, p->y - k * ny}, c1{p->x + k * nx, p->y + k * ny};
    PUNT_2D c;
    if (!InterseccioInteriorSegments(s0, s1, &c0, &c1, &c)) return 0;
    if (c.x < r.xmin - tol || c.x > r.xmax + tol || c.y < r.ymin - tol || c.y > r.ymax + tol) return 0;
    if (EsDistanciaMenorTol(c.x, c.y, s0->x, s0->y, tol) || EsDistanciaMenorTol(c.x, c.y, s1->x, s1->y, tol))
        return 0;
    if (!((r.xmin < c.x && c.x < r.xmax) || (r.ymin < c.y && c.y < r.ymax))) return 0;
    if (!MateixPunt(p, &c)) return 0;
    *q = c;
    return 1;
}

int ComparaDireccionsSegments(const PUNT_2D *p0, const PUNT_2D *p1, const PUNT_2D *q0, const PUNT_2D *q1,
                              bool inverteix)
{
    const double ap = Angle(p0, p1), aq = Angle(q0, q1);
    if (!IgualsRelatiu(ap, aq))
    {
        const int r = ap <= aq ? 1 : -1;
        return inverteix ? -r : r;
    }
    if (MateixPunt(p1, q1)) return q0->x <= p0->x ? 1 : -1;
    return q1->x <= p1->x ? 1 : -1;
}

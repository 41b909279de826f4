#include "topo/sweep_order.h"

#include "topo/segment_relations.h"
#include "topo/sweep_points.h"
#include "vector/tolerance_geometry.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double EPSILON_RELATIU = 25.0 * 2.220446049250313e-16;

PUNT_2D Coord(uint32_t slot)
{
    const PUNT_ESCOMBRAT *p = DonaCoordPunt(slot);
    return p ? PUNT_2D{p->x, p->y} : PUNT_2D{0, 0};
}

bool Coincideixen(const PUNT_2D &a, const PUNT_2D &b)
{
    PUNT_2D c = a;
    return ComparaPuntsEscombrat(&c, &b, false, g_ToleranciaCoincidencia) == 0;
}

// The direction angle, with every direction within the tolerance of vertical (or backwards) taken
// as straight down, as the point order sees a vertical.
double Angle(const PUNT_2D &a, const PUNT_2D &b)
{
    const double dx = b.x - a.x;
    return dx < g_ToleranciaCoincidencia ? -M_PI : atan2(b.y - a.y, dx);
}

bool AnglesIguals(double a, double b)
{
    return fabs(a - b) <= EPSILON_RELATIU * std::max(fabs(a), fabs(b));
}

// Ties of segments that meet along their whole length: line index, then the vertex pair.
int32_t Desempat(const EXTREM_SEGMENT *a, const EXTREM_SEGMENT *b)
{
    if (a->linia != b->linia) return a->linia < b->linia ? -1 : 1;
    const bool mateix_parell = (a->vertex == b->vertex && a->vertex_altre == b->vertex_altre) ||
                               (a->vertex == b->vertex_altre && a->vertex_altre == b->vertex);
    if (mateix_parell) return 0;
    if (a->vertex != b->vertex) return a->vertex < b->vertex ? -1 : 1;
    return a->vertex_altre < b->vertex_altre ? -1 : 1;
}

// Collinear parts that only overlap: the tie-break above, then the points' slots, so that the
// order stays antisymmetric.
int32_t DesempatTotal(const EXTREM_SEGMENT *a, const EXTREM_SEGMENT *b)
{
    const int32_t d = Desempat(a, b);
    if (d) return d;
    if (a->punt_inici != b->punt_inici) return a->punt_inici < b->punt_inici ? -1 : 1;
    if (a->punt_final != b->punt_final) return a->punt_final < b->punt_final ? -1 : 1;
    return 0;
}
} // namespace

double YSegmentAX(const EXTREM_SEGMENT *s, double x)
{
    const PUNT_2D a0 = Coord(s->punt_inici), a1 = Coord(s->punt_final);
    const double tol = g_ToleranciaCoincidencia;
    if (fabs(a1.x - a0.x) <= tol || fabs(x - a0.x) <= tol) return a0.y;
    return a0.y + (a1.y - a0.y) * (x - a0.x) / (a1.x - a0.x);
}

int32_t ComparaSegmentsEscombrat(const EXTREM_SEGMENT *a, const EXTREM_SEGMENT *b, bool abans_del_punt)
{
    const ESTAT_ESCOMBRAT &e = DonaEstatEscombrat();
    const double tol = g_ToleranciaCoincidencia;
    const double sx = e.punt_escombrat.x;
    const double ya = YSegmentAX(a, sx), yb = YSegmentAX(b, sx);
    if (fabs(ya - yb) > tol) return ya > yb ? -1 : 1;

    const PUNT_2D A0 = Coord(a->punt_inici), A1 = Coord(a->punt_final);
    const PUNT_2D B0 = Coord(b->punt_inici), B1 = Coord(b->punt_final);
    if (Coincideixen(A0, B0) && Coincideixen(A1, B1)) return Desempat(a, b);
    // Two segments from one point behind the sweep line are close there only because they have just
    // parted: their directions from it decide (a meeting point looked for at the sweep line would
    // be one they never reach, and both would seem to arrive there alike).
    PUNT_2D sp = e.punt_escombrat;
    if (Coincideixen(A0, B0) && ComparaPuntsEscombrat(&sp, &A0, false, tol) > 0)
    {
        const double angle_a = Angle(A0, A1), angle_b = Angle(B0, B1);
        if (AnglesIguals(angle_a, angle_b)) return DesempatTotal(a, b);
        // After the point the one leaving upwards (the larger angle) is higher.
        return angle_a > angle_b ? -1 : 1;
    }

    // They meet at the sweep line: the parts on the side of the meeting point that the sweep
    // stands on decide (just after the point, the parts leaving it; just before, those arriving).
    PUNT_2D m{sx, (ya + yb) / 2};
    const int c = ComparaPuntsEscombrat(&m, &e.punt_escombrat, false, tol);
    if (c == 0) m = e.punt_escombrat;
    const bool arribant = c > 0 || (c == 0 && abans_del_punt);
    double angle_a, angle_b;
    if (arribant)
    {
        // A segment that starts at the point has no arriving part: its leaving part reversed.
        angle_a = Coincideixen(A0, m) ? Angle(A1, m) : Angle(A0, m);
        angle_b = Coincideixen(B0, m) ? Angle(B1, m) : Angle(B0, m);
        if (AnglesIguals(angle_a, angle_b)) return DesempatTotal(a, b);
        // Just before the point the one arriving from above (the smaller angle) is higher.
        return angle_a < angle_b ? -1 : 1;
    }
    angle_a = Coincideixen(A1, m) ? Angle(m, A0) : Angle(m, A1);
    angle_b = Coincideixen(B1, m) ? Angle(m, B0) : Angle(m, B1);
    if (AnglesIguals(angle_a, angle_b)) return DesempatTotal(a, b);
    return angle_a > angle_b ? -1 : 1;
}

int32_t ComparaSegmentsCerca(void *clau, void *element)
{
    return ComparaSegmentsEscombrat(static_cast<EXTREM_SEGMENT *>(clau), static_cast<EXTREM_SEGMENT *>(element),
                                    false);
}

int32_t ComparaSegmentsTreure(void *clau, void *element)
{
    return ComparaSegmentsEscombrat(static_cast<EXTREM_SEGMENT *>(clau), static_cast<EXTREM_SEGMENT *>(element),
                                    true);
}

int32_t ComparaSegmentsInserir(void *clau, void *element)
{
    return ComparaSegmentsEscombrat(static_cast<EXTREM_SEGMENT *>(clau), static_cast<EXTREM_SEGMENT *>(element),
                                    false);
}

/*
 * Works out how two segments lie to each other, from plain coordinate tests up to a single
 * relation code for the sweep. The first half tests a point against a segment, two segments for a
 * crossing and two directions for their order, and needs just the process-wide coincidence
 * tolerance. The second half starts from point slots and line numbers, so the sweep state must be
 * filled too. ClassificaParellSegments joins both halves: it tries shared ends first, then ends
 * lying on the other segment, then an inner crossing, and the first case that fits gives the code.
 */
#include "topo/segment_relations.h"

#include "topo/sweep_points.h"
#include "topo/sweep_state.h"
#include "vector/tolerance_geometry.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double EPSILON_RELATIU = 25.0 * 2.220446049250313e-16;

bool IgualsRelatiu(double a, double b)
{
    // The slack scales with the larger value, so two zeros are equal but zero and a tiny nonzero
    // number are not.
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

// The crossing of a vertical segment from v with the segment o0-o1 that is not: v's x, and the y of
// o at that x taken from o's own ends.
PUNT_2D CreuamentVertical(const PUNT_2D *v, const PUNT_2D *o0, const PUNT_2D *o1)
{
    // The segment o must not be vertical, since its width is the divisor. For x = 4 and o from
    // (0,0) to (10,5), y is 2; an x outside o extrapolates.
    const double x = v->x;
    return {x, o0->y + (o1->y - o0->y) * (x - o0->x) / (o1->x - o0->x)};
}

// The crossing of the lines of a0-a1 and b0-b1 (neither vertical), d their cross product: a0
// moved along a by the share t.
PUNT_2D CreuamentRectes(const PUNT_2D *a0, const PUNT_2D *a1, const PUNT_2D *b0, const PUNT_2D *b1, double d)
{
    // d must be nonzero and come from ProducteCreuat with the same argument order. For (0,0)-(4,4)
    // and (0,4)-(4,0), d is -32 and t is -16 / -32 = 0.5, giving (2,2).
    const double t = ((a0->y - b0->y) * (b1->x - b0->x) - (a0->x - b0->x) * (b1->y - b0->y)) / d;
    return {a0->x + t * (a1->x - a0->x), a0->y + t * (a1->y - a0->y)};
}

double ProducteCreuat(const PUNT_2D *a0, const PUNT_2D *a1, const PUNT_2D *b0, const PUNT_2D *b1)
{
    return (a1->x - a0->x) * (b1->y - b0->y) - (a1->y - a0->y) * (b1->x - b0->x);
}

// A vertical segment v against a segment o that is not: the crossing takes v's x.
int CreuaVertical(const PUNT_2D *v0, const PUNT_2D *v1, const PUNT_2D *o0, const PUNT_2D *o1, PUNT_2D *q)
{
    const RANG rv = Rang(v0, v1), ro = Rang(o0, o1);
    // Without reaching across the other segment's x range there is no crossing inside it.
    if (!(ro.xmin < v0->x && v0->x < ro.xmax)) return 0;
    const PUNT_2D c = CreuamentVertical(v0, o0, o1);
    if (!(rv.ymin < c.y && c.y < rv.ymax)) return 0;
    if (MateixPunt(&c, v0) || MateixPunt(&c, v1)) return 0;
    *q = c;
    return 1;
}

// Ends left to right (and low to high on a vertical).
void OrdenaExtrems(const PUNT_2D *&p, const PUNT_2D *&r)
{
    // The pointers change places, not the points, so the caller's coordinates stay as they were.
    if (p->x > r->x || (p->x == r->x && p->y > r->y)) std::swap(p, r);
}

double Angle(const PUNT_2D *a, const PUNT_2D *b)
{
    const double dx = b->x - a->x;
    // A dx below the tolerance, negative ones included, gives -pi. That is less than any angle of
    // a segment running to the right, so verticals sort first and are equal among themselves.
    return dx < g_ToleranciaCoincidencia ? -M_PI : atan2(b->y - a->y, dx);
}
} // namespace

int InterseccioInteriorSegments(const PUNT_2D *a0, const PUNT_2D *a1, const PUNT_2D *b0, const PUNT_2D *b1,
                                PUNT_2D *q)
{
    if (MateixPunt(a0, b0) || MateixPunt(a0, b1) || MateixPunt(a1, b0) || MateixPunt(a1, b1)) return 0;
    const double tol = g_ToleranciaCoincidencia;
    // With the ends sorted, a segment given the other way round goes through the same arithmetic
    // and yields the same point.
    OrdenaExtrems(a0, a1);
    OrdenaExtrems(b0, b1);
    const bool va = fabs(a1->x - a0->x) <= tol, vb = fabs(b1->x - b0->x) <= tol;
    if (va && vb) return 0;
    if (va) return CreuaVertical(a0, a1, b0, b1, q);
    if (vb) return CreuaVertical(b0, b1, a0, a1, q);
    const RANG ra = Rang(a0, a1), rb = Rang(b0, b1);
    if (ra.xmax < rb.xmin || rb.xmax < ra.xmin || ra.ymax < rb.ymin || rb.ymax < ra.ymin) return 0;
    const double d = ProducteCreuat(a0, a1, b0, b1);
    if (fabs(d) < g_ToleranciaCoincidencia2) return 0;
    const PUNT_2D c = CreuamentRectes(a0, a1, b0, b1, d);
    // Neither segment is vertical here, so an x strictly between the ends places the point inside
    // both and y needs no test.
    if (!(ra.xmin < c.x && c.x < ra.xmax && rb.xmin < c.x && c.x < rb.xmax)) return 0;
    *q = c;
    return 1;
}

// Makes no range or shared-end test, so the caller must already know that the segments cross. For
// (0,0)-(1,1) and (4,0)-(3,1) it returns 1 with (2,2), which lies outside both.
int PuntCreuamentSegments(const PUNT_2D *a0, const PUNT_2D *a1, const PUNT_2D *b0, const PUNT_2D *b1,
                          PUNT_2D *q)
{
    const double tol = g_ToleranciaCoincidencia;
    OrdenaExtrems(a0, a1);
    OrdenaExtrems(b0, b1);
    const bool va = fabs(a1->x - a0->x) <= tol, vb = fabs(b1->x - b0->x) <= tol;
    if (va && vb) return 0;
    if (va || vb)
    {
        *q = va ? CreuamentVertical(a0, b0, b1) : CreuamentVertical(b0, a0, a1);
        return 1;
    }
    const double d = ProducteCreuat(a0, a1, b0, b1);
    if (fabs(d) < g_ToleranciaCoincidencia2) return 0;
    *q = CreuamentRectes(a0, a1, b0, b1, d);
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
        // The ends' x may differ by up to the tolerance; the end farther from p supplies it. With
        // ends (5,0) and (5.001,10), a tolerance of 0.01 and p at y = 3, q is (5.001,3).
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
    // The normal is as long as the segment, so the cross segment reaches k times that length to
    // each side of p. For (0,0)-(3,4), k is 0.4 and the reach is 2.
    const double k = 0.1 * std::max(1.0, std::max(r.xmax - r.xmin, r.ymax - r.ymin));
    const PUNT_2D c0{p->x - k * nx, p->y - k * ny}, c1{p->x + k * nx, p->y + k * ny};
    PUNT_2D c;
    if (!InterseccioInteriorSegments(s0, s1, &c0, &c1, &c)) return 0;
    if (c.x < r.xmin - tol || c.x > r.xmax + tol || c.y < r.ymin - tol || c.y > r.ymax + tol) return 0;
    if (EsDistanciaMenorTol(c.x, c.y, s0->x, s0->y, tol) || EsDistanciaMenorTol(c.x, c.y, s1->x, s1->y, tol))
        return 0;
    if (!((r.xmin < c.x && c.x < r.xmax) || (r.ymin < c.y && c.y < r.ymax))) return 0;
    // The crossing is the foot of the perpendicular from p; this is the test that demands p be
    // within tolerance of the segment.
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
        // The inversion applies to differing angles alone; the ties below are decided by x
        // whatever `inverteix` says.
        return inverteix ? -r : r;
    }
    if (MateixPunt(p1, q1)) return q0->x <= p0->x ? 1 : -1;
    return q1->x <= p1->x ? 1 : -1;
}

// ---- Relations between two segments of the sweep

namespace
{
// Marks a missing point: Coord gives it for a slot without coordinates, and
// ClassificaParellSegments leaves it in the points a relation does not report.
constexpr double SENSE_VALOR_PUNT = 2.9e+301;

PUNT_2D Coord(uint32_t slot)
{
    const PUNT_ESCOMBRAT *p = DonaCoordPunt(slot);
    return p ? PUNT_2D{p->x, p->y} : PUNT_2D{SENSE_VALOR_PUNT, SENSE_VALOR_PUNT};
}

uint32_t NumCarrega(uint32_t linia)
{
    return DonaEstatEscombrat().magatzem->linies[linia].num_carrega;
}

bool Coincideixen(uint32_t p, uint32_t q)
{
    return p == q || ComparaSlotsPunts(p, q) == 0;
}

uint32_t CostatDireccions(int d)
{
    return d < 0 ? COSTAT_ABANS : COSTAT_DESPRES;
}

// The current point is `p` (by slot, or by coordinates against the sweep point).
bool EsPuntActual(uint32_t p)
{
    const ESTAT_ESCOMBRAT &e = DonaEstatEscombrat();
    if (p == e.punt_actual) return true;
    PUNT_2D c = Coord(p);
    return ComparaPuntsEscombrat(&c, &e.punt_escombrat, false, g_ToleranciaCoincidencia) == 0;
}
// The sweep point comes before p.
bool EscombratAbans(uint32_t p)
{
    PUNT_2D s = DonaEstatEscombrat().punt_escombrat;
    const PUNT_2D c = Coord(p);
    return ComparaPuntsEscombrat(&s, &c, false, g_ToleranciaCoincidencia) < 0;
}
} // namespace

uint32_t LiniaDominantSegments(const EXTREM_SEGMENT *a, const EXTREM_SEGMENT *b, uint32_t *linia)
{
    const uint32_t na = NumCarrega(a->linia), nb = NumCarrega(b->linia);
    uint32_t l = a->linia;
    if (nb < na || (nb == na && b->vertex < a->vertex)) l = b->linia;
    if (linia) *linia = l;
    return l;
}

int PuntDominant(uint32_t p, uint32_t q, uint32_t *punt)
{
    const PUNT_ESCOMBRAT *pp = DonaPuntEscombrat(p), *pq = DonaPuntEscombrat(q);
    // Owning lines are looked up after this check, and *punt stays untouched when it fails.
    if (!pp || !pq || pp->n_extrems == 0 || pq->n_extrems == 0) return 0;
    const uint32_t np = NumCarrega(pp->linia), nq = NumCarrega(pq->linia);
    if (np != nq)
        *punt = np < nq ? p : q;
    else
        *punt = ComparaSlotsPunts(p, q) <= 0 ? p : q;
    return 1;
}

int OrdreExtremsSegment(uint32_t x, uint32_t p, uint32_t q)
{
    if (x != p && x != q)
    {
        ErrorInternEscombrat(1147);
        return 3;
    }
    const int c = ComparaSlotsPunts(p, q);
    if (c == 0) return 0;
    const uint32_t primer = c < 0 ? p : q;
    return primer == x ? 2 : 1;
}

uint32_t ClassificaParellSegments(const EXTREM_SEGMENT *a, const EXTREM_SEGMENT *b, PUNT_2D *punt1,
                                  PUNT_2D *punt2, uint32_t *slot1, uint32_t *slot2, uint32_t *costat,
                                  bool abans_del_punt, uint32_t *linia_dominant)
{
    const PUNT_2D sense{SENSE_VALOR_PUNT, SENSE_VALOR_PUNT};
    *punt1 = *punt2 = sense;
    *slot1 = *slot2 = NIL_RB;
    *costat = COSTAT_NO_DECIDIT;
    const uint32_t dom = LiniaDominantSegments(a, b, linia_dominant);
    const uint32_t sa0 = a->punt_inici, sa1 = a->punt_final, sb0 = b->punt_inici, sb1 = b->punt_final;
    const PUNT_2D A0 = Coord(sa0), A1 = Coord(sa1), B0 = Coord(sb0), B1 = Coord(sb1);

    // An end of one segment on the other: its own point when its line dominates, else the
    // projection on the other segment.
    PUNT_2D qB0, qB1, qA0, qA1;
    // PuntSobreSegment refuses points that match an end, so each flag means a touch away from the
    // ends. A projection such as qB0 is set only when its flag is true.
    const bool b0_a = PuntSobreSegment(&B0, &A0, &A1, &qB0), b1_a = PuntSobreSegment(&B1, &A0, &A1, &qB1);
    const bool a0_b = PuntSobreSegment(&A0, &B0, &B1, &qA0), a1_b = PuntSobreSegment(&A1, &B0, &B1, &qA1);
    auto informa = [&](PUNT_2D *punt, uint32_t *slot, uint32_t propi, const PUNT_2D &coord,
                       const PUNT_2D &proj, bool domina)
    {
        if (domina)
        {
            *punt = coord;
            *slot = propi;
        }
        else
            *punt = proj;
    };
    // When both segments belong to one line, both flags are true and each end is reported with its
    // own coordinates and slot.
    const bool a_domina = a->linia == dom, b_domina = b->linia == dom;
    auto dir = [](const PUNT_2D &p0, const PUNT_2D &p1, const PUNT_2D &q0, const PUNT_2D &q1, bool inv)
    { return CostatDireccions(ComparaDireccionsSegments(&p0, &p1, &q0, &q1, inv)); };

    if (Coincideixen(sa0, sb0))
    {
        if (Coincideixen(sa1, sb1))
        {
            *punt1 = A0;
            *punt2 = A1;
            *costat = COSTAT_IDENTICS;
            return 10;
        }
        // When one segment covers the other, the longer counts as the one before. For a from (0,0)
        // to (10,0) and b from (0,0) to (4,0), b's end lies on a: code 11, COSTAT_ABANS, punt1 at
        // (4,0). Codes 12 to 14, 17 and 18 follow the same rule.
        if (b1_a)
        {
            informa(punt1, slot1, sb1, B1, qB1, b_domina);
            *costat = COSTAT_ABANS;
            return 11;
        }
        if (a1_b)
        {
            informa(punt1, slot1, sa1, A1, qA1, a_domina);
            *costat = COSTAT_DESPRES;
            return 12;
        }
        *costat = dir(A0, A1, B0, B1, false);
        return 2;
    }
    // For segments running left to right into a common end, the steeper one arrives from below, so
    // the angle order is inverted. If a rises at 45 degrees and b is level, a gets COSTAT_DESPRES.
    if (Coincideixen(sa1, sb1))
    {
        if (a0_b)
        {
            informa(punt1, slot1, sa0, A0, qA0, a_domina);
            *costat = COSTAT_DESPRES;
            return 13;
        }
        if (b0_a)
        {
            informa(punt1, slot1, sb0, B0, qB0, b_domina);
            *costat = COSTAT_ABANS;
            return 14;
        }
        *costat = dir(A0, A1, B0, B1, true);
        return 5;
    }
    if (Coincideixen(sa1, sb0))
    {
        // Here a ends where b begins, so the side depends on the sweep's place: a comes first
        // until the meeting point and b after it. On the point itself `abans_del_punt` decides.
        if (EsPuntActual(sa1))
            *costat = abans_del_punt ? COSTAT_ABANS : COSTAT_DESPRES;
        else
            *costat = EscombratAbans(sa1) ? COSTAT_ABANS : COSTAT_DESPRES;
        return 4;
    }
    if (Coincideixen(sa0, sb1))
    {
        if (EsPuntActual(sa0))
            *costat = abans_del_punt ? COSTAT_DESPRES : COSTAT_ABANS;
        else
            *costat = EscombratAbans(sa0) ? COSTAT_DESPRES : COSTAT_ABANS;
        return 3;
    }
    // A partial overlap, where the segment that starts first counts as before. With a from (0,0)
    // to (6,0) and b from (4,0) to (10,0), the shared stretch runs from punt1 (4,0) to punt2
    // (6,0).
    if (b0_a && a1_b)
    {
        informa(punt1, slot1, sb0, B0, qB0, b_domina);
        informa(punt2, slot2, sa1, A1, qA1, a_domina);
        *costat = COSTAT_ABANS;
        return 15;
    }
    if (a0_b && b1_a)
    {
        informa(punt1, slot1, sa0, A0, qA0, a_domina);
        informa(punt2, slot2, sb1, B1, qB1, b_domina);
        *costat = COSTAT_DESPRES;
        return 16;
    }
    if (a0_b && a1_b)
    {
        const bool primer = a->linia < b->linia || (a->linia == b->linia && a->vertex < b->vertex);
        informa(punt1, slot1, sa0, A0, qA0, primer);
        informa(punt2, slot2, sa1, A1, qA1, a_domina);
        *costat = COSTAT_DESPRES;
        return 17;
    }
    if (a0_b)
    {
        informa(punt1, slot1, sa0, A0, qA0, a_domina);
        *costat = dir(A0, A1, B0, B1, false);
        return 9;
    }
    if (a1_b)
    {
        informa(punt1, slot1, sa1, A1, qA1, a_domina);
        *costat = dir(A0, A1, B0, A1, true);
        return 8;
    }
    if (b0_a && b1_a)
    {
        informa(punt1, slot1, sb0, B0, qB0, b_domina);
        informa(punt2, slot2, sb1, B1, qB1, b_domina);
        *costat = COSTAT_ABANS;
        return 18;
    }
    if (b0_a)
    {
        informa(punt1, slot1, sb0, B0, qB0, b_domina);
        *costat = dir(A0, A1, B0, B1, false);
        return 6;
    }
    if (b1_a)
    {
        // This must come before the side is worked out, because both directions are taken towards
        // punt1. For a from (0,0) to (10,0) and b from (2,-4) to (6,0), the angles are 0 and 45
        // degrees; inverted, that gives COSTAT_ABANS, a above b.
        informa(punt1, slot1, sb1, B1, qB1, b_domina);
        *costat = dir(A0, *punt1, B0, *punt1, true);
        return 7;
    }
    PUNT_2D q;
    // The order of the two changes at a crossing, so the side stays COSTAT_NO_DECIDIT and both
    // slots stay NIL_RB.
    if (InterseccioInteriorSegments(&A0, &A1, &B0, &B1, &q))
    {
        *punt1 = q;
        return 1;
    }
    return 0;
}

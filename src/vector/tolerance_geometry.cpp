// Index: tolerances and point tests; envelopes with a margin; point on a segment; crossing of
// two segments; distance from a point to a segment; conflicts of a line with itself and with
// other lines (with the passing over of blocks of multilevel envelopes).
#include "vector/tolerance_geometry.h"

#include "vector/geometry_support.h"
#include "vector/multilevel_envelopes.h"

#include <cmath>
#include <cstring>

using kxgeo::Vertex;

// Each tolerance is held beside its square so that distance tests need no square root. They are
// state shared by the segment tests below, and both conflict checks overwrite them with their own
// tolerance and leave it set on return.
double g_ToleranciaCoincidencia = 0;
double g_ToleranciaCoincidencia2 = 0;
double g_ToleranciaAlineacio = 0;
double g_ToleranciaAlineacio2 = 0;

void FixaTolerancies(double tolerancia_coincidencia, double tolerancia_alineacio)
{
    // The only place that writes the four values, which keeps each square in step with its
    // tolerance.
    g_ToleranciaCoincidencia = tolerancia_coincidencia;
    g_ToleranciaCoincidencia2 = tolerancia_coincidencia * tolerancia_coincidencia;
    g_ToleranciaAlineacio = tolerancia_alineacio;
    g_ToleranciaAlineacio2 = tolerancia_alineacio * tolerancia_alineacio;
}

void ReiniciaTolerancies()
{
    FixaTolerancies(0, 0);
}

// Point tests.

int EsDistanciaMenorTol(double x1, double y1, double x2, double y2, double tolerancia)
{
    // The comparison is strict: points exactly one tolerance apart do not count as near, and with
    // tolerance 0 even two equal points give 0.
    double dx = x1 - x2, dy = y1 - y2;
    return dx * dx + dy * dy < tolerancia * tolerancia ? 1 : 0;
}

int EsDistanciaMenorTolPunts(const double *a, const double *b, const double *tolerancia)
{
    return EsDistanciaMenorTol(a[0], a[1], b[0], b[1], *tolerancia);
}

// The third argument is already squared, unlike that of the two tests above: for a tolerance of
// 0.5 pass 0.25.
int EsDistancia2MenorTol2(const double *a, const double *b, const double *tolerancia2)
{
    double dx = a[0] - b[0], dy = a[1] - b[1];
    return dx * dx + dy * dy < *tolerancia2 ? 1 : 0;
}

namespace
{
// -t <= d <= t.
inline bool DinsTol(double d, double t)
{
    // Both bounds are included, so t = 0 still accepts d = 0, where the strict distance tests
    // accept nothing.
    return d >= -t && d <= t;
}
} // namespace

// Gives 1 when b lies inside a with more than m to spare on every side, 3 for the reverse, 2 when
// they overlap by more than m on both axes, else 0. With a from 0 to 10 on both axes and m = 1, b
// from 2 to 8 gives 1, from 0.5 to 8 gives 2, and from 9.5 to 12 gives 0. Containment is tested
// first because a contained envelope can pass the overlap test too.
int ClassificaEnvolupantsAmbMarge(const ENVOLUPANT *a, const ENVOLUPANT *b, double m)
{
    if (a->MinX < b->MinX - m && b->MaxX + m < a->MaxX && a->MinY < b->MinY - m && b->MaxY + m < a->MaxY) return 1;
    if (b->MinX < a->MinX - m && a->MaxX + m < b->MaxX && b->MinY < a->MinY - m && a->MaxY + m < b->MaxY) return 3;
    if (b->MaxX - m > a->MinX && a->MaxX - m > b->MinX && b->MaxY - m > a->MinY && a->MaxY - m > b->MinY) return 2;
    return 0;
}

// Point on a segment.

int EsPuntSobreSegment(const double *p, const double *a, const double *b, double *peu)
{
    // Here t1 decides nearness and t2 whether the segment counts as vertical or horizontal. Both
    // are plain distances, not squares.
    const double t1 = g_ToleranciaCoincidencia, t2 = g_ToleranciaAlineacio;
    // A point near an end belongs to that end and is not on the segment; the conflict checks rely
    // on this to tell a shared vertex from a vertex that touches a segment.
    if (EsDistanciaMenorTol(p[0], p[1], a[0], a[1], t1) || EsDistanciaMenorTol(p[0], p[1], b[0], b[1], t1))
        return 0;
    ENVOLUPANT env;
    kxgeo::EnvolupantSegment(a, b, &env);
    if (!(p[0] > env.MinX - t1 && p[0] < env.MaxX + t1 && p[1] > env.MinY - t1 && p[1] < env.MaxY + t1)) return 0;

    // For a nearly vertical segment the widened box has already limited the distance in x, so only
    // y remains, and it must fall strictly between the ends.
    if (DinsTol(a[0] - b[0], t2))
    {
        if (!(p[1] > env.MinY && p[1] < env.MaxY)) return 0;
        if (peu != nullptr)
        {
            // The x of the end farther from P in y, A's on a tie.
            peu[0] = fabs(p[1] - b[1]) > fabs(p[1] - a[1]) ? b[0] : a[0];
            peu[1] = p[1];
        }
        return 1;
    }
    // The same with the axes exchanged. A segment shorter than t2 on both axes has already been
    // taken as vertical.
    if (DinsTol(a[1] - b[1], t2))
    {
        if (!(p[0] > env.MinX && p[0] < env.MaxX)) return 0;
        if (peu != nullptr)
        {
            peu[0] = p[0];
            peu[1] = fabs(p[0] - b[0]) > fabs(p[0] - a[0]) ? b[1] : a[1];
        }
        return 1;
    }

    // A perpendicular through P, long enough to reach AB.
    double k = fmax(1.0, fmax(env.MaxX - env.MinX, env.MaxY - env.MinY));
    // (ux, uy) is AB turned by a right angle, with the same length. For A (0,0), B (4,2) and P
    // (2,1.01) it is (-2,4) and k is 4, so the perpendicular runs from (10,-14.99) to (-6,17.01)
    // and meets AB at (2.004,1.002), about 0.009 from P: on the segment with t1 = 0.01, off it
    // with 0.005.
    double ux = a[1] - b[1], uy = b[0] - a[0];
    double q1[2] = {p[0] - k * ux, p[1] - k * uy}, q2[2] = {p[0] + k * ux, p[1] + k * uy};
    double i[2];
    if (!IntersecaSegments(a, b, q1, q2, i)) return 0;
    if (i[0] > env.MaxX + t1 || i[0] < env.MinX - t1 || i[1] > env.MaxY + t1 || i[1] < env.MinY - t1) return 0;
    // The foot is held to the same rule as P: near an end it belongs to the end.
    if (EsDistanciaMenorTol(i[0], i[1], a[0], a[1], t1) || EsDistanciaMenorTol(i[0], i[1], b[0], b[1], t1)) return 0;
    if ((i[0] >= env.MaxX || i[0] < env.MinX) && (i[1] >= env.MaxY || i[1] <= env.MinY)) return 0;
    // The test that decides: the earlier ones only show that a foot exists inside AB, not that P
    // is close to it.
    if (!EsDistanciaMenorTol(p[0], p[1], i[0], i[1], t1)) return 0;
    if (peu != nullptr)
    {
        peu[0] = i[0];
        peu[1] = i[1];
    }
    return 1;
}

// Crossing of two segments.

int IntersecaSegments(const double *a, const double *b, const double *c, const double *d, double *punt)
{
    // In this function t1 is the squared coincidence tolerance, t2 the plain alignment tolerance
    // and t22 its square; t1 must not be confused with the unsquared one of EsPuntSobreSegment.
    const double t1 = g_ToleranciaCoincidencia2, t2 = g_ToleranciaAlineacio, t22 = g_ToleranciaAlineacio2;
    // Segments that share an end meet there but do not cross.
    if (EsDistancia2MenorTol2(a, c, &t1) || EsDistancia2MenorTol2(a, d, &t1) || EsDistancia2MenorTol2(b, c, &t1) ||
        EsDistancia2MenorTol2(b, d, &t1))
        return 0;

    // The ends are sorted by pointer, by x into left and right and by y into bottom and top, so
    // the interval tests below need no minimum or maximum. The input points are not altered.
    const double *l1 = b[0] <= a[0] ? b : a, *r1 = l1 == b ? a : b;
    const double *top1 = a[1] < b[1] ? b : a, *bot1 = top1 == a ? b : a;
    const double *l2 = c[0] < d[0] ? c : d, *r2 = l2 == c ? d : c;
    const double *bot2 = d[1] <= c[1] ? d : c, *top2 = bot2 == d ? c : d;
    const bool vertical1 = DinsTol(l1[0] - r1[0], t2), vertical2 = DinsTol(l2[0] - r2[0], t2);
    double ix, iy;

    if (!vertical1 && !vertical2)
    {
        // Cheap rejection of segments whose boxes are apart; boxes that only touch go on to the
        // exact test.
        if (r1[0] < l2[0] || r2[0] < l1[0] || top1[1] < bot2[1] || top2[1] < bot1[1]) return 0;
        // The cross product of the two directions, zero when they are parallel; parallel segments
        // never cross here, even when they overlap. For (0,0)-(4,4) and (0,4)-(4,0) it is -32 and
        // s = -16 / -32 = 0.5, which puts the crossing at (2,2).
        double den = (r1[0] - l1[0]) * (r2[1] - l2[1]) - (r1[1] - l1[1]) * (r2[0] - l2[0]);
        if (kxgeo::EsZero(den)) return 0;
        double s = ((l1[1] - l2[1]) * (r2[0] - l2[0]) - (l1[0] - l2[0]) * (r2[1] - l2[1])) / den;
        ix = l1[0] + s * (r1[0] - l1[0]);
        iy = l1[1] + s * (r1[1] - l1[1]);
        // Testing x is enough: neither segment is vertical, so a point of its line strictly
        // between its ends in x is also between them along the segment.
        if (!(l1[0] < ix && ix < r1[0] && l2[0] < ix && ix < r2[0])) return 0;
        const double i[2] = {ix, iy};
        // A crossing nearer than the alignment tolerance to any of the four ends counts as a
        // touch, not as a crossing.
        if (EsDistancia2MenorTol2(i, a, &t22) || EsDistancia2MenorTol2(i, b, &t22) ||
            EsDistancia2MenorTol2(i, c, &t22) || EsDistancia2MenorTol2(i, d, &t22))
            return 0;
    }
    else if (vertical1 && vertical2)
        return 0;
    else
    {
        // One vertical segment (v) and one that is not (o): the crossing lies on v's x, on o's line.
        const double *lo = vertical2 ? l1 : l2, *ro = vertical2 ? r1 : r2;
        const double *lv = vertical2 ? l2 : l1, *botv = vertical2 ? bot2 : bot1, *topv = vertical2 ? top2 : top1;
        // The ends of the vertical segment in the caller's order. Only these two are compared with
        // the crossing in this branch, and with the coincidence tolerance.
        const double *ev1 = vertical2 ? c : a, *ev2 = vertical2 ? d : b;
        ix = lv[0];
        if (!(lo[0] < ix && ix < ro[0])) return 0;
        // The line of o as y = m x + n. Its divisor is larger than t2 in size, because o is not
        // vertical. For o from (0,1) to (4,3) and v at x = 2, m is 0.5, n is 1 and the crossing is
        // at y = 2.
        double m = (lo[1] - ro[1]) / (lo[0] - ro[0]);
        double n = (ro[1] * lo[0] - lo[1] * ro[0]) / (lo[0] - ro[0]);
        iy = m * ix + n;
        if (!(botv[1] < iy && iy < topv[1])) return 0;
        const double i[2] = {ix, iy};
        if (EsDistancia2MenorTol2(i, ev1, &t1) || EsDistancia2MenorTol2(i, ev2, &t1)) return 0;
    }
    // Written only when there is a crossing: after a result of 0 the caller's point keeps its old
    // value.
    if (punt != nullptr)
    {
        punt[0] = ix;
        punt[1] = iy;
    }
    return 1;
}

// Every 32-bit integer is exact as a double, so the test itself loses nothing. It uses the same
// shared tolerances, in the units of the integers.
int IntersecaSegmentsEnters(const int32_t *a, const int32_t *b, const int32_t *c, const int32_t *d, int32_t *punt)
{
    const double da[2] = {(double)a[0], (double)a[1]}, db[2] = {(double)b[0], (double)b[1]};
    const double dc[2] = {(double)c[0], (double)c[1]}, dd[2] = {(double)d[0], (double)d[1]};
    double i[2];
    if (!IntersecaSegments(da, db, dc, dd, i)) return 0;
    if (punt != nullptr)
    {
        // The crossing lies inside both segments, so inside the integer range.
        punt[0] = (int32_t)i[0];
        // The cast drops the fraction towards zero: 2.7 becomes 2 and -2.7 becomes -2.
        punt[1] = (int32_t)i[1];
    }
    return 1;
}

// Distance from a point to a segment.

namespace
{
// Fills the wanted outputs and hands the squared distance back, so that each case of the caller is
// a single return. The code is 0 for a point within the segment, 1 for A and 2 for B.
double FixaMesProper(uint16_t *part, double *proper, uint16_t codi, const double *q, double distancia2)
{
    if (part != nullptr) *part = codi;
    if (proper != nullptr)
    {
        proper[0] = q[0];
        proper[1] = q[1];
    }
    return distancia2;
}

double Distancia2(const double *a, const double *b)
{
    double dx = a[0] - b[0], dy = a[1] - b[1];
    return dx * dx + dy * dy;
}
} // namespace

// Returns the squared distance. It tries the ends within tolerance first, then the foot of the
// perpendicular, and falls back to the nearer end when the foot lies beyond the segment.
double CalculaDistancia2PuntSegment(const double *p, const double *a, const double *b, uint16_t *part,
                                    double *proper)
{
    const double t = g_ToleranciaAlineacio;
    // Within tolerance of an end the distance is given as exactly 0, not as the small real value.
    if (EsDistanciaMenorTol(p[0], p[1], a[0], a[1], t)) return FixaMesProper(part, proper, 1, a, 0);
    if (EsDistanciaMenorTol(p[0], p[1], b[0], b[1], t)) return FixaMesProper(part, proper, 2, b, 0);
    ENVOLUPANT env;
    kxgeo::EnvolupantSegment(a, b, &env);

    if (!DinsTol(a[0] - b[0], t))
    {
        // The line in coordinates centred on P, and the foot of the perpendicular from P.
        double ax = a[0] - p[0], ay = a[1] - p[1], bx = b[0] - p[0], by = b[1] - p[1];
        // With P as origin the line is y = m x + c and its point nearest to P is (-c m, c) / (m² +
        // 1). For A (0,0), B (4,4) and P (1,3), m is 1 and c is -2, so the foot is (2,2) and the
        // squared distance 2.
        double m = (ay - by) / (ax - bx);
        double c = (by * ax - ay * bx) / (ax - bx);
        double f[2] = {p[0] + (-c * m / (m * m + 1)), p[1] + c / (m * m + 1)};
        if (f[0] > env.MinX - t && f[0] < env.MaxX + t && f[1] > env.MinY - t && f[1] < env.MaxY + t)
        {
            double d2 = EsDistanciaMenorTol(p[0], p[1], f[0], f[1], t) ? 0 : Distancia2(p, f);
            // A foot near an end is reported as that end, while the distance stays the one
            // measured to the foot; the two can therefore differ slightly.
            if (EsDistanciaMenorTol(f[0], f[1], a[0], a[1], t)) return FixaMesProper(part, proper, 1, a, d2);
            if (EsDistanciaMenorTol(f[0], f[1], b[0], b[1], t)) return FixaMesProper(part, proper, 2, b, d2);
            return FixaMesProper(part, proper, 0, f, d2);
        }
    }
    else if (p[1] > env.MinY - t && p[1] < env.MaxY + t)
    {
        // Vertical: the foot lies on A's x at P's height. A point on the segment is at distance 0
        // from it, and its foot is that point (not an end) unless it is level with an end.
        const double f[2] = {a[0], p[1]};
        double d2 = DinsTol(a[0] - p[0], t) || DinsTol(b[0] - p[0], t) ? 0 : (a[0] - p[0]) * (a[0] - p[0]);
        if (DinsTol(p[1] - a[1], t)) return FixaMesProper(part, proper, 1, a, d2);
        if (DinsTol(p[1] - b[1], t)) return FixaMesProper(part, proper, 2, b, d2);
        return FixaMesProper(part, proper, 0, f, d2);
    }
    // Reached when the foot falls outside the widened box, so the nearest point is an end; A is
    // taken on a tie.
    double d1 = Distancia2(a, p), d2 = Distancia2(b, p);
    if (d1 <= d2) return FixaMesProper(part, proper, 1, a, d1);
    return FixaMesProper(part, proper, 2, b, d2);
}

// Conflicts of a line.

namespace
{
// There is one result slot, so a later record replaces an earlier one. A null point leaves the
// stored coordinates as they are, possibly those of a record that did not stop the check.
void Registra(CONTROL_CONFLICTES_LINIA *c, uint8_t codi, uint32_t segment, uint32_t altra_linia,
              uint32_t altre_segment, const double *punt)
{
    c->codi = codi;
    c->segment = segment;
    c->altra_linia = altra_linia;
    c->altre_segment = altre_segment;
    if (punt != nullptr)
    {
        c->punt[0] = punt[0];
        c->punt[1] = punt[1];
    }
}

void NetejaSortida(CONTROL_CONFLICTES_LINIA *c)
{
    c->codi = CONFLICTE_CAP;
    c->segment = c->altra_linia = c->altre_segment = 0;
    c->punt[0] = c->punt[1] = 0;
}

// When the block of segment j (of a line that is one part of its record) cannot meet `q`, the
// last segment of the largest such block, with *apartat set; else j.
uint32_t SaltaBlocsApartats(const ENVOLUPANTS_MULTINIVELL *e, uint32_t j, const ENVOLUPANT *q, double t,
                            bool *apartat)
{
    *apartat = false;
    // The levels are tried from the smallest block up. When this one may be met, segment j has to
    // be examined itself.
    if (kxgeo::EnvolupantsEsToquen(&e->nivell1[j / SEGMENTS_BLOC_NIVELL1], q, t)) return j;
    *apartat = true;
    // The middle block may be met but the small one is not, so only the rest of the small block is
    // passed over.
    if (kxgeo::EnvolupantsEsToquen(&e->nivell2[j / SEGMENTS_BLOC_NIVELL2], q, t))
        return j + (SEGMENTS_BLOC_NIVELL1 - 1) - j % SEGMENTS_BLOC_NIVELL1;
    if (kxgeo::EnvolupantsEsToquen(&e->nivell3[j / SEGMENTS_BLOC_NIVELL3], q, t))
        return j + (SEGMENTS_BLOC_NIVELL2 - 1) - j % SEGMENTS_BLOC_NIVELL2;
    // The last segment of the block is returned, not the next one to test, because the caller's
    // loop still adds one. If a block held 8 segments, j = 10 would give 10 + 7 - 2 = 15 and the
    // loop would go on at 16. The result may lie past the end of the line, which simply ends the
    // loop.
    return j + (SEGMENTS_BLOC_NIVELL3 - 1) - j % SEGMENTS_BLOC_NIVELL3;
}

// The record when it covers a line of n vertices as one part, else null (then nothing is passed
// over).
const ENVOLUPANTS_MULTINIVELL *EnvolupantsUtilitzables(const ENVOLUPANTS_MULTINIVELL *e, uint32_t n)
{
    return e != nullptr && EnvolupantsMultinivellCobreixen(e, &n, 1) ? e : nullptr;
}

bool Propers(const double *a, const double *b, double t)
{
    return EsDistanciaMenorTol(a[0], a[1], b[0], b[1], t) != 0;
}
} // namespace

// The return value is 0 in every case; the finding is in c->codi. Each segment is compared with
// the later ones and then with the last vertex, and the first conflict ends the check, except that
// a closed line is noted and the search goes on.
int ComprovaConflictesLinia(CONTROL_CONFLICTES_LINIA *c, double t)
{
    FixaTolerancies(t, t);
    if (c == nullptr) return 0;
    NetejaSortida(c);
    const uint32_t n = c->n_vertexs;
    const double *v = c->vertexs;
    if (v == nullptr || n < 2) return 0;
    const ENVOLUPANTS_MULTINIVELL *propis = EnvolupantsUtilitzables(c->envolupants, n);
    double punt[2];

    for (uint32_t i = 0; i + 1 < n; i++)
    {
        const double *vi = Vertex(v, i), *vi1 = Vertex(v, i + 1);
        ENVOLUPANT ei, ej;
        kxgeo::EnvolupantSegment(vi, vi1, &ei);
        // Starting after i is enough, since each pair with an earlier segment was examined when
        // that segment was i.
        for (uint32_t j = i + 1; j + 1 < n; j++)
        {
            if (propis != nullptr)
            {
                bool apartat;
                j = SaltaBlocsApartats(propis, j, &ei, t, &apartat);
                if (apartat) continue;
            }
            const double *vj = Vertex(v, j), *vj1 = Vertex(v, j + 1);
            kxgeo::EnvolupantSegment(vj, vj1, &ej);
            if (!kxgeo::EnvolupantsEsToquen(&ei, &ej, t)) continue;
            // For j = i + 1 the two vertices are the ends of segment i itself, and a short segment
            // is not reported here.
            if (j != i + 1 && Propers(vi, vj, t))
            {
                Registra(c, CONFLICTE_VERTEXS_COINCIDENTS, i, 0, j, nullptr);
                return 0;
            }
            // Neighbouring segments are tested here too, which finds a line that folds back over
            // its own start of segment.
            if (EsPuntSobreSegment(vi, vj, vj1, punt))
            {
                Registra(c, CONFLICTE_VERTEX_SOBRE_SEGMENT, i, 0, j, punt);
                return 0;
            }
            if (j != i + 1)
            {
                if (EsPuntSobreSegment(vj, vi, vi1, punt))
                {
                    Registra(c, CONFLICTE_SEGMENT_SOTA_VERTEX, i, 0, j, punt);
                    return 0;
                }
                // When the end of one segment lies on the other, no crossing is recorded: that
                // vertex gets its own test as i or j advances, or as the last vertex, and is a
                // vertex conflict rather than a crossing.
                if (IntersecaSegments(vi, vi1, vj, vj1, punt) && !EsPuntSobreSegment(vi1, vj, vj1, nullptr) &&
                    !EsPuntSobreSegment(vj1, vi, vi1, nullptr))
                {
                    Registra(c, CONFLICTE_SEGMENTS_CREUATS, i, 0, j, punt);
                    return 0;
                }
            }
        }
        // The last vertex starts no segment, so the inner loop never tests it as vj.
        const double *ultim = Vertex(v, n - 1);
        if (Propers(vi, ultim, t))
        {
            if (i != 0)
            {
                Registra(c, CONFLICTE_VERTEXS_COINCIDENTS, i, 0, n - 1, nullptr);
                return 0;
            }
            // First and last vertex together close the line. This does not return, so a real
            // conflict found later takes its place.
            Registra(c, CONFLICTE_LINIA_TANCADA, 0, 0, n - 1, nullptr);
        }
        else if (EsPuntSobreSegment(ultim, vi, vi1, punt))
        {
            Registra(c, CONFLICTE_SEGMENT_SOTA_VERTEX, i, 0, n - 1, punt);
            return 0;
        }
    }
    return 0;
}

namespace
{
// Step 1 of the check against line k (w, m vertices): every segment of the line against every
// segment of line k, then against its last vertex. true when a conflict stops the check.
bool ComprovaSegmentsContraLinia(CONTROL_CONFLICTES_LINIA *c, double t, uint32_t k, const double *w, uint32_t m,
                                 const ENVOLUPANT *ek, const ENVOLUPANTS_MULTINIVELL *blocs)
{
    const double *v = c->vertexs;
    const uint32_t n = c->n_vertexs;
    const bool extrems_permesos = (c->flags & CONFLICTE_EXTREMS_SOBRE_ALTRES) != 0;
    double punt[2];
    for (uint32_t i = 0; i + 1 < n; i++)
    {
        const double *vi = Vertex(v, i), *vi1 = Vertex(v, i + 1);
        ENVOLUPANT ei, ej;
        kxgeo::EnvolupantSegment(vi, vi1, &ei);
        if (!kxgeo::EnvolupantsEsToquen(&ei, ek, t)) continue;
        // Only the line's first vertex may rest on another line, and only when the flag allows it;
        // such a contact is recorded without stopping.
        const bool para = i != 0 || !extrems_permesos;
        for (uint32_t j = 0; j + 1 < m; j++)
        {
            if (blocs != nullptr)
            {
                bool apartat;
                j = SaltaBlocsApartats(blocs, j, &ei, t, &apartat);
                if (apartat) continue;
            }
            const double *wj = Vertex(w, j), *wj1 = Vertex(w, j + 1);
            kxgeo::EnvolupantSegment(wj, wj1, &ej);
            if (!kxgeo::EnvolupantsEsToquen(&ej, &ei, t)) continue;
            // Two lines that start at the same vertex are not recorded. The pair then passes the
            // tests below as well, since they refuse points near an end and segments that share
            // one.
            if (!(i == 0 && j == 0) && Propers(vi, wj, t))
            {
                Registra(c, para ? CONFLICTE_VERTEXS_COINCIDENTS : CONFLICTE_INICI_SOBRE_VERTEX, i, k, j, nullptr);
                if (para) return true;
                continue;
            }
            if (EsPuntSobreSegment(vi, wj, wj1, punt))
            {
                Registra(c, para ? CONFLICTE_VERTEX_SOBRE_SEGMENT : CONFLICTE_INICI_SOBRE_SEGMENT, i, k, j, punt);
                if (para) return true;
                continue;
            }
            // A vertex of line k inside one of the line's segments stops the check whatever the
            // flag says, because the flag covers only the line's own ends.
            if (EsPuntSobreSegment(wj, vi, vi1, punt))
            {
                Registra(c, CONFLICTE_SEGMENT_SOTA_VERTEX, i, k, j, punt);
                return true;
            }
            // As within one line, an end that lies on the other segment is left to its own test:
            // the next i or j, the last vertex of line k below, or step 2 for the line's last
            // vertex.
            if (IntersecaSegments(vi, vi1, wj, wj1, punt) && !EsPuntSobreSegment(vi1, wj, wj1, nullptr) &&
                !EsPuntSobreSegment(wj1, vi, vi1, nullptr))
            {
                Registra(c, CONFLICTE_SEGMENTS_CREUATS, i, k, j, punt);
                return true;
            }
        }
        const double *ultim = Vertex(w, m - 1);
        // For a line k of one vertex the inner loop does not run and this is its only test against
        // the segments. Starting on line k's last vertex is noted with or without the flag.
        if (Propers(vi, ultim, t))
        {
            if (i != 0)
            {
                Registra(c, CONFLICTE_VERTEXS_COINCIDENTS, i, k, m - 1, nullptr);
                return true;
            }
            Registra(c, CONFLICTE_INICI_SOBRE_FINAL, 0, k, m - 1, nullptr);
        }
        else if (EsPuntSobreSegment(ultim, vi, vi1, punt))
        {
            Registra(c, CONFLICTE_SEGMENT_SOTA_VERTEX, i, k, m - 1, punt);
            return true;
        }
    }
    return false;
}

// Step 2: the line's last vertex against line k. true when a conflict stops the check.
bool ComprovaFinalContraLinia(CONTROL_CONFLICTES_LINIA *c, double t, uint32_t k, const double *w, uint32_t m,
                              const ENVOLUPANTS_MULTINIVELL *blocs)
{
    const uint32_t n = c->n_vertexs;
    const double *p = Vertex(c->vertexs, n - 1);
    const bool para = (c->flags & CONFLICTE_EXTREMS_SOBRE_ALTRES) == 0;
    // The vertex as an envelope of no size, so that the same block skipping serves a single point.
    const ENVOLUPANT q = {p[0], p[0], p[1], p[1]};
    double punt[2];
    for (uint32_t j = 0; j + 1 < m; j++)
    {
        if (blocs != nullptr)
        {
            bool apartat;
            j = SaltaBlocsApartats(blocs, j, &q, t, &apartat);
            if (apartat) continue;
        }
        const double *wj = Vertex(w, j), *wj1 = Vertex(w, j + 1);
        ENVOLUPANT ej;
        kxgeo::EnvolupantSegment(wj, wj1, &ej);
        if (!kxgeo::EnvolupantsEsToquen(&ej, &q, t)) continue;
        // Ending on line k's first vertex is not recorded: j = 0 is excluded here, and the segment
        // test refuses a point near an end.
        if (j != 0 && Propers(p, wj, t))
        {
            Registra(c, para ? CONFLICTE_VERTEXS_COINCIDENTS : CONFLICTE_FINAL_SOBRE_VERTEX, n - 1, k, j, nullptr);
            if (para) return true;
        }
        else if (EsPuntSobreSegment(p, wj, wj1, punt))
        {
            Registra(c, para ? CONFLICTE_VERTEX_SOBRE_SEGMENT : CONFLICTE_FINAL_SOBRE_SEGMENT, n - 1, k, j, punt);
            if (para) return true;
        }
    }
    // Runs after the loop, so it replaces a permitted contact recorded there; it never stops the
    // check.
    if (Propers(p, Vertex(w, m - 1), t)) Registra(c, CONFLICTE_FINAL_SOBRE_FINAL, n - 1, k, m - 1, nullptr);
    return false;
}
} // namespace

// Returns 0 in every case, with the finding in c->codi. A conflict that stops ends the search at
// that line, while permitted contacts are overwritten by later ones, so the last one recorded
// remains.
int ComprovaConflictesAmbLinies(CONTROL_CONFLICTES_LINIA *c, double t)
{
    FixaTolerancies(t, t);
    if (c == nullptr) return 0;
    NetejaSortida(c);
    const uint32_t n = c->n_vertexs;
    // A line of one vertex is accepted: step 1 then has no segments and only step 2 examines it.
    if (c->vertexs == nullptr || n == 0 || c->vertexs_altres == nullptr || c->n_vertexs_altres == nullptr) return 0;

    ENVOLUPANT total;
    if (const ENVOLUPANTS_MULTINIVELL *propis = EnvolupantsUtilitzables(c->envolupants, n))
        total = propis->total;
    else
        kxgeo::EnvolupantVertexs(c->vertexs, n, &total);

    // Where line k starts in the shared vertex array, where the lines lie end to end. It has 64
    // bits because the sum of many 32-bit counts can exceed 32.
    uint64_t inici = 0;
    for (uint32_t k = 0; k < c->n_altres_linies; k++)
    {
        const uint32_t m = c->n_vertexs_altres[k];
        const double *w = Vertex(c->vertexs_altres, inici);
        // Advanced before any of the skips below, so that a line passed over still moves the
        // start: counts 3, 0 and 5 give starts 0, 3 and 3.
        inici += m;
        if (m == 0) continue;
        const ENVOLUPANTS_MULTINIVELL *blocs =
            c->envolupants_altres ? EnvolupantsUtilitzables(&c->envolupants_altres[k], m) : nullptr;
        ENVOLUPANT ek;
        if (blocs != nullptr)
            ek = blocs->total;
        else
            kxgeo::EnvolupantVertexs(w, m, &ek);
        if (!kxgeo::EnvolupantsEsToquen(&ek, &total, t)) continue;
        // All segments are checked before the last vertex, so a stopping conflict of step 1 wins
        // over one at the line's end.
        if (ComprovaSegmentsContraLinia(c, t, k, w, m, &ek, blocs)) return 0;
        if (ComprovaFinalContraLinia(c, t, k, w, m, blocs)) return 0;
    }
    return 0;
}

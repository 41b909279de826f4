/*
 * Finds the nearest points of two segments of the line store and judges whether their distance is
 * a local minimum along the lines. Neighbouring segments of one line are answered first, then a
 * crossing when the store asks for it; both count as valid without further tests. Otherwise each
 * end is measured against the opposite segment, the best pair is kept, and probes a small step
 * along the lines look for a shorter distance. The store is only read, and nothing is kept between
 * calls.
 */
#include "topo/segment_approach.h"

#include "vector/tolerance_geometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double EPSILON = 25.0 * 2.220446049250313e-16;

const PUNT_2D *V(const MAGATZEM_LINIES *m, uint32_t l)
{
    return DonaVertexsLinia(m, &m->linies[l]);
}

bool Coincideixen(const MAGATZEM_LINIES *m, const PUNT_2D &a, const PUNT_2D &b)
{
    return EsDistanciaMenorTol(a.x, a.y, b.x, b.y, m->tolerancies.precisio) != 0;
}

double Distancia(const PUNT_2D &a, const PUNT_2D &b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Probes before and after a point of line l: from its vertex when it is one, else from the
// point on segment s.
void Sondes(const MAGATZEM_LINIES *m, uint32_t l, uint32_t s, uint8_t tipus, const PUNT_2D &p, double e,
            PUNT_2D sonda[2])
{
    if (tipus == APROPAMENT_INTERIOR)
    {
        sonda[0] = PuntDesplacatLinia(m, l, s, &p, e, -1);
        sonda[1] = PuntDesplacatLinia(m, l, s, &p, e, +1);
    }
    else
    {
        uint32_t v = s + (tipus == APROPAMENT_SEGON ? 1u : 0u);
        sonda[0] = PuntDesplacatLinia(m, l, v, nullptr, e, -1);
        sonda[1] = PuntDesplacatLinia(m, l, v, nullptr, e, +1);
    }
}

// Probes along every other line that has an end at the end `p` of line l.
void SondesAltresLinies(const MAGATZEM_LINIES *m, uint32_t l, const PUNT_2D &p, double e, std::vector<PUNT_2D> *r)
{
    for (uint32_t k = 0; k < m->n_linies; k++)
    {
        const uint32_t n = m->linies[k].n_vertexs;
        // One vertex gives no direction to step in, and with none at all n - 1 would wrap around.
        if (k == l || n < 2) continue;
        // Both ends are tested, so a closed line that starts and finishes at p gives two probes,
        // one into each end segment.
        if (Coincideixen(m, V(m, k)[0], p)) r->push_back(PuntDesplacatLinia(m, k, 0, nullptr, e, +1));
        if (Coincideixen(m, V(m, k)[n - 1], p)) r->push_back(PuntDesplacatLinia(m, k, n - 1, nullptr, e, -1));
    }
}

// Some distance between the two sets, allowing for rounding, below d.
bool HiHaMesProper(const std::vector<PUNT_2D> &x, const std::vector<PUNT_2D> &y, double d)
{
    for (const PUNT_2D &p : x)
        for (const PUNT_2D &q : y)
        {
            double di = Distancia(p, q);
            if (di + EPSILON * std::max(d, di) < d) return true;
        }
    return false;
}

bool EsExtrem(const MAGATZEM_LINIES *m, uint32_t l, uint32_t s, uint8_t tipus)
{
    if (tipus == APROPAMENT_INTERIOR) return false;
    uint32_t v = s + (tipus == APROPAMENT_SEGON ? 1u : 0u);
    return v == 0 || v + 1 == m->linies[l].n_vertexs;
}
} // namespace

PUNT_2D PuntDesplacatLinia(const MAGATZEM_LINIES *m, uint32_t l, uint32_t v, const PUNT_2D *punt, double d,
                           int sentit)
{
    const PUNT_2D *vx = V(m, l);
    const uint32_t n = m->linies[l].n_vertexs;
    const PUNT_2D o = punt ? *punt : vx[v];
    // The last vertex of a closed line repeats the first, so a step across the joint skips it:
    // with 5 vertices, forward from 4 heads for 1 and back from 0 heads for 3.
    const bool tancada = n > 2 && Coincideixen(m, vx[0], vx[n - 1]);
    uint32_t lluny;
    if (sentit > 0)
    {
        if (v + 1 < n)
            lluny = v + 1;
        else if (tancada)
            lluny = 1;
        else
            return o;
    }
    else if (punt)
        lluny = v;
    else if (v > 0)
        lluny = v - 1;
    else if (tancada)
        lluny = n - 2;
    else
        return o;
    const double dx = vx[lluny].x - o.x, dy = vx[lluny].y - o.y;
    PUNT_2D r = o;
    if (fabs(dx) > d)
    {
        r.x += std::copysign(d, dx);
        if (fabs(dy) > d) r.y += d * dy / fabs(dx);
    }
    else if (fabs(dy) > d)
    {
        // Mostly vertical: the step goes along y, and x follows the segment's line.
        r.y += std::copysign(d, dy);
        r.x += d * dx / fabs(dy);
    }
    return r;
}

void CalculaApropamentSegments(const MAGATZEM_LINIES *m, uint32_t i, uint32_t j, uint32_t s, uint32_t t,
                               APROPAMENT_SEGMENTS *ap)
{
    // Segments s and t must each have a following vertex; no range is checked here.
    const PUNT_2D P0 = V(m, i)[s], P1 = V(m, i)[s + 1], Q0 = V(m, j)[t], Q1 = V(m, j)[t + 1];
    *ap = APROPAMENT_SEGMENTS{};
    if (i == j && (s == t || t == s + 1 || t == s + 2 || s == t + 1 || s == t + 2))
    {
        // For s = 3 and t = 4 the meeting point is vertex 4, the second of segment 3 and the first
        // of segment 4; distancia2 keeps the zero of the reset.
        const bool abans = t > s;
        ap->a = ap->b = abans ? Q0 : P0;
        ap->tipus_a = abans ? APROPAMENT_SEGON : APROPAMENT_PRIMER;
        ap->tipus_b = s == t ? APROPAMENT_PRIMER : abans ? APROPAMENT_PRIMER : APROPAMENT_SEGON;
        ap->valid = 1;
        return;
    }
    PUNT_2D x;
    if (m->drecera_interseccio && IntersecaSegments(&P0.x, &P1.x, &Q0.x, &Q1.x, &x.x))
    {
        ap->a = ap->b = x;
        ap->tipus_a = Coincideixen(m, x, P0) ? APROPAMENT_PRIMER : Coincideixen(m, x, P1) ? APROPAMENT_SEGON : 0;
        ap->tipus_b = Coincideixen(m, x, Q0) ? APROPAMENT_PRIMER : Coincideixen(m, x, Q1) ? APROPAMENT_SEGON : 0;
        ap->valid = 1;
        return;
    }
    // The nearest of the four ends to the other segment; a later one wins only when strictly nearer.
    struct CANDIDAT
    {
        const PUNT_2D *p, *a, *b;
        uint8_t tipus;
        bool de_i;
    };
    const CANDIDAT candidats[] = {{&P0, &Q0, &Q1, APROPAMENT_PRIMER, true},
                                  {&P1, &Q0, &Q1, APROPAMENT_SEGON, true},
                                  {&Q0, &P0, &P1, APROPAMENT_PRIMER, false},
                                  {&Q1, &P0, &P1, APROPAMENT_SEGON, false}};
    bool primer = true;
    // For (0,0)-(10,0) against (2,3)-(8,3), P0 and P1 give a squared distance of 13, Q0 then wins
    // with 9, and Q1, also 9, does not replace it.
    for (const CANDIDAT &c : candidats)
    {
        uint16_t part = 0;
        PUNT_2D peu{};
        double d2 = CalculaDistancia2PuntSegment(&c.p->x, &c.a->x, &c.b->x, &part, &peu.x);
        // distancia2 starts at zero, which no square can beat, so the first candidate is taken
        // without comparison.
        if (!primer && !(d2 < ap->distancia2)) continue;
        primer = false;
        ap->distancia2 = d2;
        ap->a = c.de_i ? *c.p : peu;
        ap->b = c.de_i ? peu : *c.p;
        // The part code of the foot is stored as it comes, so its values have to agree with the
        // APROPAMENT_ kinds.
        ap->tipus_a = c.de_i ? c.tipus : static_cast<uint8_t>(part);
        ap->tipus_b = c.de_i ? static_cast<uint8_t>(part) : c.tipus;
        if (d2 == 0.0)
        {
            ap->valid = 1;
            return;
        }
    }
    // A true closest approach: no point a little before or after either point is nearer.
    const double d = std::sqrt(ap->distancia2), e = 10.0 * m->tolerancies.precisio;
    PUNT_2D sa[2], sb[2];
    Sondes(m, i, s, ap->tipus_a, ap->a, e, sa);
    Sondes(m, j, t, ap->tipus_b, ap->b, e, sb);
    std::vector<PUNT_2D> a{ap->a}, b{ap->b}, pa{sa[0], sa[1]}, pb{sb[0], sb[1]};
    // Probe against probe is needed as well: where two lines slowly converge, a step along one
    // alone lengthens the distance, while a step along both shortens it. With a gap of 1 closing
    // by 0.01 per unit, a step of 0.1 on both sides gives 0.999.
    if (HiHaMesProper(a, pb, d) || HiHaMesProper(pa, b, d) || HiHaMesProper(pa, pb, d)) return;
    // At an end of line i the path may continue along other lines joined there, so a nearer point
    // on one of those also rejects the pair.
    if (EsExtrem(m, i, s, ap->tipus_a))
    {
        std::vector<PUNT_2D> altres;
        SondesAltresLinies(m, i, ap->a, e, &altres);
        if (HiHaMesProper(altres, b, d) || HiHaMesProper(altres, pb, d)) return;
    }
    if (EsExtrem(m, j, t, ap->tipus_b))
    {
        std::vector<PUNT_2D> altres;
        SondesAltresLinies(m, j, ap->b, e, &altres);
        if (HiHaMesProper(a, altres, d) || HiHaMesProper(pa, altres, d)) return;
    }
    ap->valid = 1;
}

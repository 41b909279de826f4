/*
 * Keeps a frozen copy of the store's lines and answers how far a point lies from them; a second
 * group of functions proposes places for a node. CreaGeometriaEntrada flattens the lines into
 * shared arrays, and PreparaGeometriaEntrada then sorts their segments into a uniform grid, which
 * the point questions read. A store line is matched with the copied ones by equal origins, so the
 * pieces of a cut line still find their source. Without the grid, PuntDinsEntradesLinia accepts
 * finite points and the searches come back without segments or ends. The functions that propose
 * places use only the segments and points passed to them.
 */
#include "topo/input_geometry.h"

#include "general/message_boxes.h"
#include "messages/general.h"
#include "topo/segment_relations.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

// The vertices and origins of all the lines lie end to end in two arrays, and a line refers to its
// own by start and count. Indices are used because the arrays move as they grow.
struct GEOMETRIA_ENTRADA
{
    double precisio = 0;
    double precisio2 = 0; // a hair inside the precision's square, so that any measure finds a node within
    std::vector<PUNT_2D> vertexs;
    // Per line: its first vertex, vertex count, first origin and origin count.
    struct LINIA
    {
        uint32_t vertex, n_vertexs, origen, n_origens;
    };
    std::vector<LINIA> linies;
    std::vector<uint32_t> per_carrega; // line of each load number, UINT32_MAX for none
    std::vector<ORIGEN_LINIA> origens;
    // Segments by cell: each cell lists every segment that passes within the precision of it.
    struct SEGMENT
    {
        uint32_t linia, vertex; // the segment from vertex to vertex + 1 (a lone vertex: to itself)
    };
    std::vector<SEGMENT> segments;
    double x0 = 0, y0 = 0, costat = 1;
    uint32_t nx = 1, ny = 1;
    // The segments of cell c are cella[inici[c]] up to, not including, cella[inici[c + 1]]; inici
    // therefore has one entry more than there are cells.
    std::vector<uint32_t> inici, cella;
    bool reixa = false; // built by PreparaGeometriaEntrada, for the steps that ask
};

namespace
{
bool Finit(const PUNT_2D &p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Projects p on the line through a and b and holds the foot within the segment; when a equals b, t
// stays 0 and the distance is to that point. For p (3, 4), a (0, 0), b (2, 0), t is 6 / 4, held to
// 1, and the result is 1 + 16 = 17.
double Distancia2Segment(const PUNT_2D &p, const PUNT_2D &a, const PUNT_2D &b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

uint32_t Cella(double v, double v0, double costat, uint32_t n)
{
    const double c = std::floor((v - v0) / costat);
    // Values beyond the grid go to its border cells, and the negated comparison sends NaN to cell
    // 0. The bound is compared as a double, since converting a value too large for uint32_t is
    // undefined.
    return !(c > 0.0) ? 0u : c >= static_cast<double>(n - 1) ? n - 1 : static_cast<uint32_t>(c);
}

// Calls f(cell) for every cell within the precision of segment s, each cell once a segment: a long
// segment goes in pieces no longer than a cell, so that it takes the cells along it only.
template <typename F>
void CellesSegment(const GEOMETRIA_ENTRADA &g, const GEOMETRIA_ENTRADA::SEGMENT &s,
                   std::vector<uint32_t> &darrer, uint32_t id, F f)
{
    const GEOMETRIA_ENTRADA::LINIA &l = g.linies[s.linia];
    const PUNT_2D a = g.vertexs[l.vertex + s.vertex];
    const PUNT_2D b = s.vertex + 1 < l.n_vertexs ? g.vertexs[l.vertex + s.vertex + 1] : a;
    const double llarg = std::max(fabs(b.x - a.x), fabs(b.y - a.y));
    // No segment crosses more cells than the grid's width and height.
    const double maxim = 2.0 * (g.nx + g.ny);
    const uint32_t peces = static_cast<uint32_t>(std::min(maxim, std::max(1.0, std::ceil(llarg / g.costat))));
    const double m = g.precisio;
    for (uint32_t k = 0; k < peces; k++)
    {
        const double t0 = static_cast<double>(k) / peces, t1 = static_cast<double>(k + 1) / peces;
        const PUNT_2D p{a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0};
        const PUNT_2D q = k + 1 == peces ? b : PUNT_2D{a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1};
        // Widening the box by the precision is what lets PuntDinsEntradesLinia look in the single
        // cell of its point: a segment near enough is listed there even when it runs through the
        // neighbour only.
        const uint32_t cx0 = Cella(std::min(p.x, q.x) - m, g.x0, g.costat, g.nx);
        const uint32_t cx1 = Cella(std::max(p.x, q.x) + m, g.x0, g.costat, g.nx);
        const uint32_t cy0 = Cella(std::min(p.y, q.y) - m, g.y0, g.costat, g.ny);
        const uint32_t cy1 = Cella(std::max(p.y, q.y) + m, g.y0, g.costat, g.ny);
        for (uint32_t cy = cy0; cy <= cy1; cy++)
            for (uint32_t cx = cx0; cx <= cx1; cx++)
            {
                const uint32_t c = cy * g.nx + cx;
                // Successive pieces share cells; `darrer` holds the last segment noted in each
                // cell, which keeps a segment from being listed twice there.
                if (darrer[c] == id) continue;
                darrer[c] = id;
                f(c);
            }
    }
}

// Runs over the segments twice with the same cell walk: the first pass counts the entries of each
// cell, the second places them. Both passes must visit the same cells, or entries would land in
// another cell's range.
void ConstrueixReixa(GEOMETRIA_ENTRADA &g)
{
    double X0 = HUGE_VAL, Y0 = HUGE_VAL, X1 = -HUGE_VAL, Y1 = -HUGE_VAL;
    for (const PUNT_2D &p : g.vertexs)
        if (Finit(p))
            X0 = std::min(X0, p.x), X1 = std::max(X1, p.x), Y0 = std::min(Y0, p.y), Y1 = std::max(Y1, p.y);
    const size_t n = std::max<size_t>(g.segments.size(), 1);
    if (X0 <= X1)
    {
        g.x0 = X0, g.y0 = Y0;
        // About one segment a cell, never narrower than the precision.
        const double w = X1 - X0, h = Y1 - Y0;
        // An extent of 100 by 50 with 200 segments and a small precision gives sqrt(5000 / 200) =
        // 5, so 21 by 11 cells. Lines along one axis have no area, and the second term then sets
        // the side.
        g.costat =
            std::max({std::sqrt(w * h / static_cast<double>(n)), std::max(w, h) / 2048.0, 2 * g.precisio});
        if (!(g.costat > 0) || !std::isfinite(g.costat)) g.costat = 1;
        g.nx = static_cast<uint32_t>(std::min(2048.0, std::floor(w / g.costat) + 1));
        g.ny = static_cast<uint32_t>(std::min(2048.0, std::floor(h / g.costat) + 1));
    }
    const size_t celles = static_cast<size_t>(g.nx) * g.ny;
    std::vector<uint32_t> darrer(celles, UINT32_MAX);
    g.inici.assign(celles + 1, 0);
    // Counting in c + 1 makes the running sum leave each cell's start in place: counts 2, 0, 3
    // become 0, 2, 2, 5.
    for (uint32_t id = 0; id < g.segments.size(); id++)
        CellesSegment(g, g.segments[id], darrer, id, [&](uint32_t c) { g.inici[c + 1]++; });
    for (size_t c = 1; c <= celles; c++)
        g.inici[c] += g.inici[c - 1];
    g.cella.assign(g.inici.back(), 0);
    std::vector<uint32_t> ple(g.inici.begin(), g.inici.end() - 1);
    // The second pass uses the same numbers again: with the old marks, a cell met by one segment
    // alone would seem done and lose it.
    std::fill(darrer.begin(), darrer.end(), UINT32_MAX);
    for (uint32_t id = 0; id < g.segments.size(); id++)
        CellesSegment(g, g.segments[id], darrer, id, [&](uint32_t c) { g.cella[ple[c]++] = id; });
}

bool MateixOrigen(const ORIGEN_LINIA &a, const ORIGEN_LINIA &b)
{
    return a.capa == b.capa && a.posicio == b.posicio;
}
} // namespace

GEOMETRIA_ENTRADA *CreaGeometriaEntrada(const MAGATZEM_LINIES *m)
{
    GEOMETRIA_ENTRADA *g = nullptr;
    try
    {
        g = new GEOMETRIA_ENTRADA;
        g->precisio = m->tolerancies.precisio;
        if (!(g->precisio >= 0) || !std::isfinite(g->precisio)) g->precisio = 0;
        g->precisio2 = g->precisio * g->precisio * (1 - 1e-9);
        for (uint32_t i = 0; i < m->n_linies; i++)
        {
            const LINIA_MAGATZEM &l = m->linies[i];
            const PUNT_2D *v = DonaVertexsLinia(m, &l);
            const ORIGEN_LINIA *o = DonaOrigensLinia(m, &l);
            const uint32_t k = static_cast<uint32_t>(g->linies.size());
            // The starts are taken before the vertices and origins are appended. A line without
            // vertices still gets an entry, with a count of 0 and no segments.
            g->linies.push_back({static_cast<uint32_t>(g->vertexs.size()), v ? l.n_vertexs : 0,
                                 static_cast<uint32_t>(g->origens.size()), l.n_origens});
            if (v) g->vertexs.insert(g->vertexs.end(), v, v + l.n_vertexs);
            if (l.num_carrega >= g->per_carrega.size())
                g->per_carrega.resize(static_cast<size_t>(l.num_carrega) + 1, UINT32_MAX);
            g->per_carrega[l.num_carrega] = k;
            if (o) g->origens.insert(g->origens.end(), o, o + l.n_origens);
            for (uint32_t s = 0; v && s < l.n_vertexs; s++)
            {
                // A line of one vertex is that point; a segment that is not a number has no place.
                if (s + 1 == l.n_vertexs && l.n_vertexs > 1) break;
                // One bad vertex removes the segments on both sides of it; the vertex itself stays
                // in the copy, so that LiniaIntactaEntrada compares full lists.
                if (!Finit(v[s]) || (s + 1 < l.n_vertexs && !Finit(v[s + 1]))) continue;
                g->segments.push_back({k, s});
            }
        }
    }
    catch (const std::bad_alloc &)
    {
        delete g;
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    return g;
}

void AlliberaGeometriaEntrada(GEOMETRIA_ENTRADA *g)
{
    delete g;
}

// Coordinates are compared exactly and origins in their order, so the smallest move or a
// reordering makes the line count as changed; so does a NaN coordinate, which differs even from
// itself.
bool LiniaIntactaEntrada(const GEOMETRIA_ENTRADA *g, const MAGATZEM_LINIES *m, uint32_t linia)
{
    const LINIA_MAGATZEM &l = m->linies[linia];
    if (l.num_carrega >= g->per_carrega.size() || g->per_carrega[l.num_carrega] == UINT32_MAX) return false;
    const GEOMETRIA_ENTRADA::LINIA &e = g->linies[g->per_carrega[l.num_carrega]];
    const PUNT_2D *v = DonaVertexsLinia(m, &l);
    const ORIGEN_LINIA *o = DonaOrigensLinia(m, &l);
    if (e.n_vertexs != (v ? l.n_vertexs : 0) || e.n_origens != (o ? l.n_origens : 0)) return false;
    for (uint32_t k = 0; k < e.n_vertexs; k++)
        if (v[k].x != g->vertexs[e.vertex + k].x || v[k].y != g->vertexs[e.vertex + k].y) return false;
    for (uint32_t k = 0; k < e.n_origens; k++)
        if (!MateixOrigen(o[k], g->origens[e.origen + k])) return false;
    return true;
}

double DonaPrecisio2Entrada(const GEOMETRIA_ENTRADA *g)
{
    return g->precisio2;
}

// The flag is set only after the grid is complete, so a failed attempt leaves the queries on their
// path without a grid and a later call tries again.
bool PreparaGeometriaEntrada(GEOMETRIA_ENTRADA *g)
{
    if (g->reixa) return true;
    try
    {
        ConstrueixReixa(*g);
    }
    catch (const std::bad_alloc &)
    {
        g->inici.clear();
        g->cella.clear();
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    g->reixa = true;
    return true;
}

// Marks the line's origins off as segments near p turn up, and succeeds once none is left. Every
// origin needs some segment within the precision; being near one of them is not enough.
bool PuntDinsEntradesLinia(GEOMETRIA_ENTRADA *g, const MAGATZEM_LINIES *m, uint32_t linia, const PUNT_2D &p)
{
    if (!Finit(p)) return false;
    if (!g->reixa) return true;
    const double tol2 = g->precisio2;
    const LINIA_MAGATZEM &l = m->linies[linia];
    const ORIGEN_LINIA *o = DonaOrigensLinia(m, &l);
    const uint32_t n_origens = o ? l.n_origens : 0;
    const uint32_t c = Cella(p.y, g->y0, g->costat, g->ny) * g->nx + Cella(p.x, g->x0, g->costat, g->nx);
    // Origins met within the precision, one bit each (a line of more origins than bits is taken
    // origin by origin).
    const uint32_t n_bits = std::min<uint32_t>(n_origens, 64);
    // Shifting a 64-bit value by 64 is undefined, hence the separate case; 3 origins give binary
    // 111.
    const uint64_t totes = n_bits == 64 ? ~0ull : (1ull << n_bits) - 1;
    uint64_t trobades = 0;
    for (uint32_t q = g->inici[c]; q < g->inici[c + 1]; q++)
    {
        const GEOMETRIA_ENTRADA::SEGMENT &s = g->segments[g->cella[q]];
        const GEOMETRIA_ENTRADA::LINIA &e = g->linies[s.linia];
        const PUNT_2D a = g->vertexs[e.vertex + s.vertex];
        const PUNT_2D b = s.vertex + 1 < e.n_vertexs ? g->vertexs[e.vertex + s.vertex + 1] : a;
        if (Distancia2Segment(p, a, b) > tol2) continue;
        if (!n_origens)
        {
            if (!e.n_origens) return true;
            continue;
        }
        for (uint32_t k = 0; k < n_bits; k++)
        {
            if (trobades >> k & 1) continue;
            for (uint32_t r = 0; r < e.n_origens; r++)
                if (MateixOrigen(o[k], g->origens[e.origen + r]))
                {
                    trobades |= 1ull << k;
                    break;
                }
        }
        if (trobades == totes && n_origens <= 64) return true;
    }
    if (!n_origens || trobades != totes) return false;
    // Origins past the 64th, one at a time.
    for (uint32_t k = 64; k < n_origens; k++)
    {
        bool trobat = false;
        for (uint32_t q = g->inici[c]; q < g->inici[c + 1] && !trobat; q++)
        {
            const GEOMETRIA_ENTRADA::SEGMENT &s = g->segments[g->cella[q]];
            const GEOMETRIA_ENTRADA::LINIA &e = g->linies[s.linia];
            const PUNT_2D a = g->vertexs[e.vertex + s.vertex];
            const PUNT_2D b = s.vertex + 1 < e.n_vertexs ? g->vertexs[e.vertex + s.vertex + 1] : a;
            if (Distancia2Segment(p, a, b) > tol2) continue;
            for (uint32_t r = 0; r < e.n_origens && !trobat; r++)
                trobat = MateixOrigen(o[k], g->origens[e.origen + r]);
        }
        if (!trobat) return false;
    }
    return true;
}

namespace
{
// The segments of the grid's cells that a square of half side `radi` around `centre` touches, each
// once and in order.
std::vector<uint32_t> SegmentsAlVoltant(const GEOMETRIA_ENTRADA *g, const PUNT_2D &centre, double radi)
{
    const uint32_t cx0 = Cella(centre.x - radi, g->x0, g->costat, g->nx),
                   cx1 = Cella(centre.x + radi, g->x0, g->costat, g->nx);
    const uint32_t cy0 = Cella(centre.y - radi, g->y0, g->costat, g->ny),
                   cy1 = Cella(centre.y + radi, g->y0, g->costat, g->ny);
    std::vector<uint32_t> ids;
    for (uint32_t cy = cy0; cy <= cy1; cy++)
        for (uint32_t cx = cx0; cx <= cx1; cx++)
        {
            const uint32_t c = cy * g->nx + cx;
            ids.insert(ids.end(), g->cella.begin() + g->inici[c], g->cella.begin() + g->inici[c + 1]);
        }
    // A segment crossing several cells comes several times; sorting brings the copies together for
    // unique and returns the segments in the order of the copy.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}
} // namespace

// Numbers the distinct origins of the lines first and then collects the segments of each. Lines
// with origins {A, B} and {B} and one without give A = 0, B = 1, the rest = 2, so n_elements is 3.
SEGMENTS_ELEMENTS SegmentsEntradaLinies(GEOMETRIA_ENTRADA *g, const MAGATZEM_LINIES *m,
                                        const std::vector<uint32_t> &linies, const PUNT_2D &centre,
                                        double radi)
{
    SEGMENTS_ELEMENTS r;
    // The elements of the lines: their origins, and one for every line without origins.
    std::vector<ORIGEN_LINIA> elements;
    bool sense_origen = false;
    for (uint32_t l : linies)
    {
        const LINIA_MAGATZEM &linia = m->linies[l];
        const ORIGEN_LINIA *o = DonaOrigensLinia(m, &linia);
        if (!o) sense_origen = true;
        for (uint32_t k = 0; o && k < linia.n_origens; k++)
            if (std::none_of(elements.begin(), elements.end(),
                             [&](const ORIGEN_LINIA &e) { return MateixOrigen(e, o[k]); }))
                elements.push_back(o[k]);
    }
    const uint32_t element_sense_origen = static_cast<uint32_t>(elements.size());
    // Set before any early return or search, so that an element with no segment near `centre` is
    // still counted and Distancia2Elements can report it as infinitely far.
    r.n_elements = element_sense_origen + (sense_origen ? 1 : 0);
    if (!g->reixa || !Finit(centre)) return r;
    const std::vector<uint32_t> ids = SegmentsAlVoltant(g, centre, radi);
    for (uint32_t id : ids)
    {
        const GEOMETRIA_ENTRADA::SEGMENT &s = g->segments[id];
        const GEOMETRIA_ENTRADA::LINIA &e = g->linies[s.linia];
        const PUNT_2D a = g->vertexs[e.vertex + s.vertex];
        const PUNT_2D b = s.vertex + 1 < e.n_vertexs ? g->vertexs[e.vertex + s.vertex + 1] : a;
        if (Distancia2Segment(centre, a, b) > radi * radi) continue;
        if (!e.n_origens)
        {
            if (sense_origen) r.segments.push_back({element_sense_origen, a, b});
            continue;
        }
        for (uint32_t k = 0; k < element_sense_origen; k++)
            for (uint32_t q = 0; q < e.n_origens; q++)
                if (MateixOrigen(elements[k], g->origens[e.origen + q]))
                {
                    r.segments.push_back({k, a, b});
                    // Stops at the first equal origin, or a repeated one would list the segment
                    // twice for the element.
                    break;
                }
    }
    return r;
}

std::vector<PUNT_2D> ExtremsEntradaLinia(GEOMETRIA_ENTRADA *g, const MAGATZEM_LINIES *m, uint32_t linia,
                                         const PUNT_2D &centre, double radi)
{
    std::vector<PUNT_2D> r;
    if (!g || !g->reixa || !Finit(centre)) return r;
    const LINIA_MAGATZEM &l = m->linies[linia];
    const ORIGEN_LINIA *o = DonaOrigensLinia(m, &l);
    const uint32_t n_origens = o ? l.n_origens : 0;
    const std::vector<uint32_t> ids = SegmentsAlVoltant(g, centre, radi);
    for (uint32_t id : ids)
    {
        const GEOMETRIA_ENTRADA::SEGMENT &s = g->segments[id];
        const GEOMETRIA_ENTRADA::LINIA &e = g->linies[s.linia];
        const PUNT_2D primer = g->vertexs[e.vertex], darrer = g->vertexs[e.vertex + e.n_vertexs - 1];
        if (primer.x == darrer.x && primer.y == darrer.y && e.n_vertexs > 1) continue;
        bool seva = !n_origens && !e.n_origens;
        for (uint32_t k = 0; k < n_origens && !seva; k++)
            for (uint32_t q = 0; q < e.n_origens && !seva; q++)
                seva = MateixOrigen(o[k], g->origens[e.origen + q]);
        if (!seva) continue;
        const auto Afegeix = [&](const PUNT_2D &p)
        {
            if (Distancia2Segment(centre, p, p) <= radi * radi &&
                std::none_of(r.begin(), r.end(), [&](const PUNT_2D &q) { return q.x == p.x && q.y == p.y; }))
                r.push_back(p);
        };
        // Only the segments at the line's tips can give an end: of 5 vertices, the one starting at
        // 0 and the one starting at 3. A lone vertex passes both tests and is added once.
        if (s.vertex == 0) Afegeix(primer);
        if (s.vertex + 2 >= e.n_vertexs) Afegeix(darrer);
    }
    return r;
}

// Takes the least distance within each element, then the greatest of those: squared distances of 4
// and 9 for one element and 1 for another give 4. With no elements at all the result is 0.
double Distancia2Elements(const SEGMENTS_ELEMENTS &s, const PUNT_2D &p)
{
    std::vector<double> d(s.n_elements, HUGE_VAL);
    for (const SEGMENTS_ELEMENTS::SEGMENT &x : s.segments)
        d[x.element] = std::min(d[x.element], Distancia2Segment(p, x.a, x.b));
    double r = 0;
    for (double v : d)
        r = std::max(r, v);
    return r;
}

// Treats every segment as the endless line through it, so a place may lie off the segments
// themselves and still has to be measured.
std::vector<PUNT_2D> LlocsEquidistants(const std::vector<std::pair<PUNT_2D, PUNT_2D>> &segments,
                                       const PUNT_2D &c)
{
    struct RECTA
    {
        double nx, ny, k; // unit normal and offset from c: n . (p - c) = k
    };
    std::vector<RECTA> rectes;
    for (const auto &[a, b] : segments)
    {
        const double nx = a.y - b.y, ny = b.x - a.x, l = hypot(nx, ny);
        if (!(l > 0)) continue;
        // k is the signed distance from c to the line along the normal, so the foot of c is c + k
        // n.
        const RECTA r{nx / l, ny / l, (nx * (a.x - c.x) + ny * (a.y - c.y)) / l};
        bool repetida = false;
        for (const RECTA &q : rectes)
            repetida |= q.nx == r.nx && q.ny == r.ny && q.k == r.k;
        if (!repetida) rectes.push_back(r);
    }
    std::vector<PUNT_2D> llocs;
    for (size_t i = 0; i < rectes.size(); i++)
        for (size_t j = 0; j < i; j++)
        {
            const RECTA &a = rectes[i], &b = rectes[j];
            // Feet at (2, 0) and (0, 4) from c give c + (1, 2).
            llocs.push_back({c.x + (a.nx * a.k + b.nx * b.k) / 2, c.y + (a.ny * a.k + b.ny * b.k) / 2});
        }
    // Three lines at a time: a handful of ends, as a rule; many would cost more than they save.
    if (rectes.size() > 12) return llocs;
    // Twelve lines make 220 threes with four sign choices each, 880 systems. The other four
    // choices reverse every sign and lead to the same points with t negated, so they are left out.
    for (size_t i = 0; i < rectes.size(); i++)
        for (size_t j = 0; j < i; j++)
            for (size_t k = 0; k < j; k++)
                for (const auto &[si, sj] :
                     {std::pair{1.0, 1.0}, std::pair{1.0, -1.0}, std::pair{-1.0, 1.0}, std::pair{-1.0, -1.0}})
                {
                    // n . p - s t = k for the three lines (the third with s = 1): p and the distance t.
                    const RECTA &a = rectes[i], &b = rectes[j], &r = rectes[k];
                    const double m[3][3] = {{a.nx, a.ny, -si}, {b.nx, b.ny, -sj}, {r.nx, r.ny, -1.0}};
                    const double v[3] = {a.k, b.k, r.k};
                    const auto det = [](const double(&x)[3][3])
                    {
                        return x[0][0] * (x[1][1] * x[2][2] - x[1][2] * x[2][1]) -
                               x[0][1] * (x[1][0] * x[2][2] - x[1][2] * x[2][0]) +
                               x[0][2] * (x[1][0] * x[2][1] - x[1][1] * x[2][0]);
                    };
                    const double d = det(m);
                    // Three parallel lines, for example, fix no single point. The limit does not
                    // depend on the map's scale, because the normals have length 1 and the last
                    // column holds 1 or -1.
                    if (fabs(d) < 1e-12) continue;
                    double mx[3][3], my[3][3];
                    for (int f = 0; f < 3; f++)
                        for (int g = 0; g < 3; g++)
                        {
                            mx[f][g] = g == 0 ? v[f] : m[f][g];
                            my[f][g] = g == 1 ? v[f] : m[f][g];
                        }
                    llocs.push_back({c.x + det(mx) / d, c.y + det(my) / d});
                }
    return llocs;
}

namespace
{
// The least of f over [a, b] by golden sections, where f has one valley there.
template <typename F> double MinimDaurat(F f, double a, double b, double *valor)
{
    // The inverse golden ratio lets each step reuse one of the two inner values, so f runs once a
    // step, 74 times in all. After 72 steps the interval is about 1e-15 of its first width.
    const double r = 0.6180339887498949;
    double x1 = b - r * (b - a), x2 = a + r * (b - a), f1 = f(x1), f2 = f(x2);
    for (int k = 0; k < 72; k++)
        if (f1 <= f2)
        {
            b = x2, x2 = x1, f2 = f1;
            x1 = b - r * (b - a), f1 = f(x1);
        }
        else
        {
            a = x1, x1 = x2, f1 = f2;
            x2 = a + r * (b - a), f2 = f(x2);
        }
    *valor = std::min(f1, f2);
    return f1 <= f2 ? x1 : x2;
}
} // namespace

// Returns first the bottom of the valley round c, then the places on the circles. None is checked
// against the other kept points or the precision.
std::vector<PUNT_2D> LlocsEntreApartats(const SEGMENTS_ELEMENTS &s, const PUNT_2D &c, double abast,
                                        const std::vector<PUNT_2D> &apartats, double radi)
{
    std::vector<PUNT_2D> llocs;
    if (!(abast > 0) || !(radi > 0) || !Finit(c)) return llocs;
    // Offsets from c, so that the small distances keep their digits.
    const auto F = [&](double dx, double dy) { return Distancia2Elements(s, {c.x + dx, c.y + dy}); };
    // Every distance to a segment is convex, and so is the largest of them (near a node a line is
    // one segment, as a rule): golden sections in x of the least in y find its valley.
    double v;
    double y_minim = 0;
    const auto MinimEnY = [&](double dx)
    {
        double w;
        const double dy = MinimDaurat([&](double y) { return F(dx, y); }, -abast, abast, &w);
        y_minim = dy;
        return w;
    };
    const double dx = MinimDaurat(MinimEnY, -abast, abast, &v);
    // The last inner search need not be the one for the dx returned, so it is repeated to leave
    // the right y_minim.
    MinimEnY(dx);
    llocs.push_back({c.x + dx, c.y + y_minim});
    // Round each point kept apart, the valleys of the measure along its circle.
    const int N = 48;
    const double pas = 2 * std::numbers::pi / N;
    for (const PUNT_2D &o : apartats)
    {
        const double ox = o.x - c.x, oy = o.y - c.y;
        const auto G = [&](double a) { return F(ox + radi * cos(a), oy + radi * sin(a)); };
        double mostres[N];
        for (int k = 0; k < N; k++)
            mostres[k] = G(k * pas);
        for (int k = 0; k < N; k++)
        {
            const double abans = mostres[(k + N - 1) % N], despres = mostres[(k + 1) % N];
            // A sample no higher than its neighbours brackets a valley; equal samples on a flat
            // stretch each give a place.
            if (mostres[k] > abans || mostres[k] > despres) continue;
            // Searches 7.5 degrees to either side; at k = 0 the range begins below zero, which cos
            // and sin accept.
            const double a = MinimDaurat(G, (k - 1) * pas, (k + 1) * pas, &v);
            llocs.push_back({o.x + radi * cos(a), o.y + radi * sin(a)});
        }
    }
    // Where two circles cross.
    for (size_t i = 0; i < apartats.size(); i++)
        for (size_t j = 0; j < i; j++)
        {
            const double ax = apartats[i].x - c.x, ay = apartats[i].y - c.y;
            const double ux = apartats[j].x - apartats[i].x, uy = apartats[j].y - apartats[i].y;
            const double d = std::hypot(ux, uy);
            // Equal centres, circles too far apart and circles that just touch give no crossing.
            if (!(d > 0) || d >= 2 * radi) continue;
            // Half the chord between the crossings: radius 5 and centres 6 apart give sqrt(25 - 9)
            // = 4, measured from the midpoint at right angles to the line of centres.
            const double h = std::sqrt(radi * radi - d * d / 4);
            const double mx = ax + ux / 2, my = ay + uy / 2;
            for (double signe : {1.0, -1.0})
                llocs.push_back({c.x + mx - signe * h * uy / d, c.y + my + signe * h * ux / d});
        }
    return llocs;
}

std::vector<PUNT_2D> ExtremsICreuamentsSegments(const std::vector<std::pair<PUNT_2D, PUNT_2D>> &segments)
{
    std::vector<PUNT_2D> llocs;
    for (size_t i = 0; i < segments.size(); i++)
    {
        llocs.push_back(segments[i].first);
        llocs.push_back(segments[i].second);
        for (size_t j = 0; j < i; j++)
        {
            PUNT_2D q;
            if (PuntCreuamentSegments(&segments[i].first, &segments[i].second, &segments[j].first,
                                      &segments[j].second, &q))
                llocs.push_back(q);
        }
    }
    return llocs;
}

std::vector<PUNT_2D> LlocsProperSegments(const std::vector<std::pair<PUNT_2D, PUNT_2D>> &segments,
                                         const PUNT_2D &c)
{
    std::vector<PUNT_2D> llocs = ExtremsICreuamentsSegments(segments);
    const std::vector<PUNT_2D> equidistants = LlocsEquidistants(segments, c);
    llocs.insert(llocs.end(), equidistants.begin(), equidistants.end());
    return llocs;
}

double Distancia2EntradesLinia(GEOMETRIA_ENTRADA *g, const MAGATZEM_LINIES *m, uint32_t linia,
                               const PUNT_2D &p, double radi)
{
    // A finite result is at most `radi` squared, as farther segments are not collected; an origin
    // with no segment that near makes it infinite.
    return Distancia2Elements(SegmentsEntradaLinies(g, m, {linia}, p, radi), p);
}

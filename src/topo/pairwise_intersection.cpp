#include "topo/pairwise_intersection.h"

#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "topo/input_geometry.h"
#include "topo/line_editing.h"
#include "topo/pairwise_nodes.h"
#include "topo/segment_relations.h"
#include "topo/vertex_index.h"
#include "vector/tolerance_geometry.h"

#include <algorithm>
#include <vector>
#include <cmath>

using namespace kxparells;

namespace
{
// Results of AjustaVertex.
enum : uint32_t
{
    AJUST_RES,
    AJUST_MOGUT,
    AJUST_ELIMINADA,
    AJUST_ERROR,
    AJUST_REFUSAT // the stored point cannot hold the vertex's line (DinsEntrada)
};

bool Finit(const PUNT_2D &p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

const char MODUL[] = "include\\topo\\linarcf";

// Line l may hold a node at p: p lies within the precision of every input line l comes from, as
// the run loaded them (not as earlier contacts bent l). A handler called outside the step measures
// nothing.
bool DinsEntrada(const MAGATZEM_LINIES *m, uint32_t l, const PUNT_2D &p)
{
    return !m->geometria_entrada || PuntDinsEntradesLinia(m->geometria_entrada, m, l, p);
}

// Where the step has changed lines (a moved vertex, a cut, a split), while it runs: a line whose
// envelope lies away from all of them has not changed since its scan.
std::vector<PUNT_2D> *g_canvis = nullptr;

void AnotaCanvi(const PUNT_2D &p)
{
    if (g_canvis) g_canvis->push_back(p);
}

// Crossings near a node that neither the node nor a node of their own could hold, while the step
// runs. Once nothing else changes, the last passes meet them where the node's farthest line is
// nearest, even beyond the precision (g_a_tot_preu): a crossing left uncut would leave no
// topology at all.
std::vector<PUNT_2D> *g_sense_node = nullptr;
bool g_a_tot_preu = false;

// A crossing at p found no node: false (it waits for the last passes), or true in them.
bool CreuamentATotPreu(const PUNT_2D &p)
{
    if (g_a_tot_preu) return true;
    if (g_sense_node) g_sense_node->push_back(p);
    return false;
}

// The point the index keeps for p (p itself when it goes in now); false after message 264.
bool PuntIndex(MAGATZEM_LINIES *m, const PUNT_2D &p, PUNT_2D *guardat)
{
    uint32_t pos = 0;
    uint32_t r = CercaOInsereixVertex(&p, &pos, &m->index_vertexs, &m->tolerancies.precisio);
    if (r == 2) return false;
    *guardat = r == 1 ? m->index_vertexs.punts[pos] : p;
    return true;
}

// Vertex *v of line l onto the point the index keeps for it.
uint32_t AjustaVertex(MAGATZEM_LINIES *m, uint32_t l, uint32_t *v, PUNT_2D *guardat = nullptr)
{
    PUNT_2D p = V(m, l)[*v], g;
    // A point that is not a number never equals the one kept for it: it would move without end.
    if (!Finit(p))
    {
        ErrorIntern(__LINE__, MODUL);
        return AJUST_ERROR;
    }
    if (!PuntIndex(m, p, &g)) return AJUST_ERROR;
    if (guardat) *guardat = g;
    if (Iguals(g, p)) return AJUST_RES;
    if (!DinsEntrada(m, l, g)) return AJUST_REFUSAT;
    AnotaCanvi(g);
    return SubstitueixVertexLinia(m, l, v, &g) ? AJUST_ELIMINADA : AJUST_MOGUT;
}

uint32_t ResultatAjust(uint32_t r)
{
    if (r == AJUST_RES || r == AJUST_REFUSAT) return CONTACTE_RES;
    return r == AJUST_ERROR ? CONTACTE_ERROR : r == AJUST_ELIMINADA ? CONTACTE_FUSIONADES : CONTACTE_PARTIDES;
}

// Vertex *v of line l moved onto p.
uint32_t MouVertex(MAGATZEM_LINIES *m, uint32_t l, uint32_t *v, const PUNT_2D &p)
{
    if (!Finit(p))
    {
        ErrorIntern(__LINE__, MODUL);
        return CONTACTE_ERROR;
    }
    AnotaCanvi(p);
    return SubstitueixVertexLinia(m, l, v, &p) ? CONTACTE_FUSIONADES : CONTACTE_PARTIDES;
}

bool Interior(const MAGATZEM_LINIES *m, uint32_t l, uint32_t v)
{
    return v > 0 && v + 1 < m->linies[l].n_vertexs;
}

// A failed split (memory, or a part of two coinciding vertices) stops the step.
bool Parteix(MAGATZEM_LINIES *m, uint32_t l, uint32_t v, const PUNT_2D *p)
{
    // A crossing of finite segments can still overflow.
    if (p && !Finit(*p))
    {
        ErrorIntern(__LINE__, MODUL);
        return false;
    }
    AnotaCanvi(p ? *p : V(m, l)[v]);
    return ParteixLinia(m, l, v, p) == PARTEIX_LINIA_FETA;
}

// Segment v of line l cut at p would fold back: one of its ends would lie on the other piece. The
// point test takes a segment within the tolerance of upright (or level) for upright, so near a
// segment little longer than the tolerance it accepts points farther away than that; such a cut
// is undone by the next contact of the pieces, which gives the first segment back, without end.
bool PartirPlega(const MAGATZEM_LINIES *m, uint32_t l, uint32_t v, const PUNT_2D &p)
{
    const PUNT_2D Q = V(m, l)[v], Q1 = V(m, l)[v + 1];
    return EsPuntSobreSegment(&Q.x, &p.x, &Q1.x, nullptr) || EsPuntSobreSegment(&Q1.x, &Q.x, &p.x, nullptr);
}

// p lies nearer than the tolerance to segment a-b without coinciding with either end, by the plain
// distance. The point test leaves out the corner where p's foot falls within the tolerance of an
// end while p itself lies farther than that from it: such a p is met at its own place (the cut
// goes through p), which leaves no piece shorter than the tolerance.
bool PropDeSegment(const MAGATZEM_LINIES *m, const PUNT_2D &p, const PUNT_2D &a, const PUNT_2D &b)
{
    if (Coincideixen(m, p, a) || Coincideixen(m, p, b)) return false;
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    if (!(l2 > 0)) return false;
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0);
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy) < m->tolerancies.precisio;
}

// p lies on segment a-b by the point test (*peu its foot there), and nearer than the tolerance to
// it by the plain distance: the point test takes a segment within the tolerance of upright (or
// level) for upright and meets points up to twice the tolerance from a short steep one, which a
// contact would take the segment's line to.
bool SobreSegment(const MAGATZEM_LINIES *m, const PUNT_2D &p, const PUNT_2D &a, const PUNT_2D &b,
                  PUNT_2D *peu)
{
    if (!EsPuntSobreSegment(&p.x, &a.x, &b.x, peu ? &peu->x : nullptr)) return false;
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy) < m->tolerancies.precisio;
}

// Segment v of line l cut at its near point p would fold back by the same measure.
bool PartirPlegaProp(const MAGATZEM_LINIES *m, uint32_t l, uint32_t v, const PUNT_2D &p)
{
    const PUNT_2D Q = V(m, l)[v], Q1 = V(m, l)[v + 1];
    return PartirPlega(m, l, v, p) || PropDeSegment(m, Q, p, Q1) || PropDeSegment(m, Q1, Q, p);
}

// A result of RecolocaNode as a contact's.
uint32_t ResultatNode(uint32_t r)
{
    return r == NODE_RECOLOCAT    ? CONTACTE_PARTIDES
           : r == NODE_FUSIONAT   ? CONTACTE_FUSIONADES
           : r == NODE_SENSE_LLOC ? CONTACTE_RES
                                  : CONTACTE_ERROR;
}

// The vertex of the first of `unions` is to go onto the node at g, which cannot hold its line: the
// node moves (RecolocaNode). Where there is no place for it, the vertex stays a node of its own,
// stored as it is, so that it is met there from then on (the writer finds every end stored).
uint32_t Recoloca(MAGATZEM_LINIES *m, PUNT_2D g, const std::vector<UNIO_NODE> &unions,
                  const PUNT_2D *preferit = nullptr)
{
    const uint32_t r = RecolocaNode(m, &g, unions, preferit, false, g_canvis);
    if (r != NODE_SENSE_LLOC) return ResultatNode(r);
    return FixaVertexIndex(&m->index_vertexs, &V(m, unions[0].linia)[unions[0].vertex]) ? CONTACTE_ERROR
                                                                                        : CONTACTE_RES;
}

// Segment s of line i and segment t of line j cross at x near a node that cannot hold both: they
// meet at a node of their own (LlocNodePropi). CONTACTE_RES when there is no place for it.
uint32_t NouNode(MAGATZEM_LINIES *m, uint32_t i, uint32_t s, uint32_t j, uint32_t t, const PUNT_2D &x)
{
    PUNT_2D lloc, g;
    if (!LlocNodePropi(m, i, s, j, t, x, &lloc)) return CONTACTE_RES;
    if (!PuntIndex(m, lloc, &g)) return CONTACTE_ERROR;
    // The later line, or on one line the later segment, is split first: the other's numbers stay.
    const bool primer_j = i == j ? t > s : j > i;
    if (!Parteix(m, primer_j ? j : i, primer_j ? t : s, &lloc) ||
        !Parteix(m, primer_j ? i : j, primer_j ? s : t, &lloc))
        return CONTACTE_ERROR;
    return CONTACTE_PARTIDES;
}

// CreuamentsPropNode's answer for a crossing that no node of its own can hold.
constexpr uint32_t CREUAMENT_SENSE_NODE = 100;

// Segment t of line j passes near the node at c, which cannot hold it. Where it crosses a segment
// of a line at the node (within the precision of c, where the crossing test does not look), those
// two meet at a node of their own; CREUAMENT_SENSE_NODE when no place holds it. CONTACTE_RES when
// nothing crosses: the segment passes by.
uint32_t CreuamentsPropNode(MAGATZEM_LINIES *m, const PUNT_2D &c, uint32_t j, uint32_t t)
{
    uint32_t l, a;
    PUNT_2D x;
    if (!CreuamentAlNode(m, c, j, t, &l, &a, &x)) return CONTACTE_RES;
    const uint32_t r = NouNode(m, l, a, j, t, x);
    return r == CONTACTE_RES ? CREUAMENT_SENSE_NODE : r;
}

// Segment t of line j is to bend through the node at *node, which cannot hold j: the node moves;
// failing that, a crossing with a line at the node gets a node of its own; failing that, in the
// last passes, the node moves where its farthest line is nearest. NODE_RECOLOCAT: bend j through
// *node; otherwise *resultat is the contact's result.
bool NodePerDoblegar(MAGATZEM_LINIES *m, PUNT_2D *node, uint32_t j, uint32_t t, const PUNT_2D *peu,
                     uint32_t *resultat)
{
    uint32_t r = RecolocaNode(m, node, {{j, t, true}}, peu, false, g_canvis);
    if (r == NODE_SENSE_LLOC)
    {
        *resultat = CreuamentsPropNode(m, *node, j, t);
        if (*resultat != CREUAMENT_SENSE_NODE) return false;
        *resultat = CONTACTE_RES;
        if (!CreuamentATotPreu(*node)) return false;
        r = RecolocaNode(m, node, {{j, t, true}}, peu, true, g_canvis);
    }
    *resultat = ResultatNode(r);
    return r == NODE_RECOLOCAT;
}

// Vertex *v of line l onto the node at p; the node moves first (with `altres`) when it cannot hold
// l.
uint32_t MouVertexANode(MAGATZEM_LINIES *m, uint32_t l, uint32_t *v, const PUNT_2D &p,
                        std::vector<UNIO_NODE> altres = {}, const PUNT_2D *preferit = nullptr)
{
    // Two stored points within the precision of each other are nodes that could not be one: a
    // vertex at one does not go to the other.
    if (EsVertexIndex(&m->index_vertexs, &V(m, l)[*v]) && EsVertexIndex(&m->index_vertexs, &p))
        return CONTACTE_RES;
    if (DinsEntrada(m, l, p)) return MouVertex(m, l, v, p);
    altres.insert(altres.begin(), UNIO_NODE{l, *v, false});
    return Recoloca(m, p, altres, preferit);
}

bool Solapen(const ENVOLUPANT &a, const ENVOLUPANT &b, double tol)
{
    return a.MaxX + tol > b.MinX && b.MaxX + tol > a.MinX && a.MaxY + tol > b.MinY && b.MaxY + tol > a.MinY;
}

ENVOLUPANT EnvolupantSegment(const PUNT_2D &a, const PUNT_2D &b)
{
    return {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
}

const ENVOLUPANT &Nivell(const MAGATZEM_LINIES *m, uint32_t l, int k, uint32_t e)
{
    const LINIA_MAGATZEM *linia = &m->linies[l];
    uint32_t n = linia->n_nivells[k];
    return *DonaEnvolupantNivell(m, linia, k, n < 2 ? 0 : std::min(e, n - 1));
}

// What a probe of line i is tested with.
enum class SONDA
{
    SEGMENT,     // segment s of i against segment t of j
    DARRER_DE_I, // the last vertex of i against segment t of j
};

uint32_t ProvaSegments(MAGATZEM_LINIES *m, uint32_t i, uint32_t s, uint32_t j, uint32_t t, SONDA sonda)
{
    const PUNT_2D P = V(m, i)[s], Q = V(m, j)[t], Q1 = V(m, j)[t + 1];
    const bool consecutius = i == j && t == s + 1;
    PUNT_2D peu;
    if (!consecutius && Coincideixen(m, P, Q)) return TractaContacteVertexs(m, &i, &s, &j, &t);
    if (SobreSegment(m, P, Q, Q1, &peu)) return TractaVertexSobreSegment(m, &i, &s, &j, &t, &peu);
    if (!consecutius && PropDeSegment(m, P, Q, Q1) && !PartirPlegaProp(m, j, t, P))
        return TractaVertexSobreSegment(m, &i, &s, &j, &t, &P);
    if (consecutius || sonda == SONDA::DARRER_DE_I) return CONTACTE_RES;
    const PUNT_2D P1 = V(m, i)[s + 1];
    if (SobreSegment(m, Q, P, P1, &peu)) return TractaSegmentAmbVertex(m, &i, &s, &j, &t, &peu);
    if (PropDeSegment(m, Q, P, P1) && !PartirPlegaProp(m, i, s, Q))
        return TractaSegmentAmbVertex(m, &i, &s, &j, &t, &Q);
    PUNT_2D x;
    if (!IntersecaSegments(&P.x, &P1.x, &Q.x, &Q1.x, &x.x) || SobreSegment(m, P1, Q, Q1, nullptr) ||
        SobreSegment(m, Q1, P, P1, nullptr))
        return CONTACTE_RES;
    // The crossing is placed as the sweep places it, from the segments' own ends: the point found
    // above loses digits far from the origin on a short piece. Lines it takes as parallel keep it.
    PuntCreuamentSegments(&P, &P1, &Q, &Q1, &x);
    return TractaCreuament(m, &i, &s, &j, &t, &x);
}

// The segments of line j from t0 against the probe, skipping stretches whose level envelopes lie
// away from it. Segment 19 of every block of 20 is tested whatever its block's envelope says.
uint32_t RecorreSegments(MAGATZEM_LINIES *m, uint32_t i, uint32_t s, uint32_t j, uint32_t t0,
                         const ENVOLUPANT &sonda, SONDA tipus)
{
    const double tol = m->tolerancies.precisio;
    const uint32_t nv = m->linies[j].n_vertexs;
    for (uint32_t t = t0; t + 1 < nv;)
    {
        if (t % 20 < 19 && !Solapen(Nivell(m, j, 0, t / 20), sonda, tol))
        {
            // Jumps go to the end of the block, so that no later segment of the block is left out.
            t = t / 20 * 20 + 18;
            if (t >= nv) break;
            if (Solapen(Nivell(m, j, 1, t / 400), sonda, tol))
            {
                t++;
                continue;
            }
            t = t / 400 * 400 + 398;
            if (t >= nv) break;
            if (Solapen(Nivell(m, j, 2, t / 8000), sonda, tol))
            {
                t++;
                continue;
            }
            t = t / 8000 * 8000 + 7999;
            continue;
        }
        const PUNT_2D *v = V(m, j);
        if (Solapen(EnvolupantSegment(v[t], v[t + 1]), sonda, tol))
            if (uint32_t r = ProvaSegments(m, i, s, j, t, tipus)) return r;
        t++;
    }
    return CONTACTE_RES;
}

// The last vertex of line j against segment s of line i: coinciding with vertex s, or on it.
uint32_t ProvaDarrerDeJ(MAGATZEM_LINIES *m, uint32_t i, uint32_t s, uint32_t j)
{
    uint32_t t = m->linies[j].n_vertexs - 1;
    if (i == j && t <= s + 1) return CONTACTE_RES;
    const PUNT_2D P = V(m, i)[s], P1 = V(m, i)[s + 1], Q = V(m, j)[t];
    if (!Solapen(EnvolupantSegment(P, P1), EnvolupantSegment(Q, Q), m->tolerancies.precisio))
        return CONTACTE_RES;
    if (Coincideixen(m, P, Q)) return TractaContacteVertexs(m, &i, &s, &j, &t);
    PUNT_2D peu;
    if (SobreSegment(m, Q, P, P1, &peu)) return TractaSegmentAmbVertex(m, &i, &s, &j, &t, &peu);
    if (PropDeSegment(m, Q, P, P1) && !PartirPlegaProp(m, i, s, Q)) return TractaSegmentAmbVertex(m, &i, &s, &j, &t, &Q);
    return CONTACTE_RES;
}

// The shared stretch of line a (from its first vertex) with line b, forwards (b starts there) or
// backwards (b ends there). *ks: its last vertex on a, *kb: the match on b. False when no segment
// is shared. On a closed line (b = a) the walk stops where the two directions meet.
bool TramComu(const MAGATZEM_LINIES *m, uint32_t a, uint32_t b, bool enrere, uint32_t *ks, uint32_t *kb)
{
    const PUNT_2D *va = V(m, a), *vb = V(m, b);
    const uint32_t na = m->linies[a].n_vertexs, nb = m->linies[b].n_vertexs;
    uint32_t k = 1;
    while (k < na && k < nb)
    {
        uint32_t kk = enrere ? nb - 1 - k : k;
        if (a == b && k > kk) break;
        if (!Coincideixen(m, va[k], vb[kk])) break;
        k++;
    }
    if (k == 1) return false;
    *ks = k - 1;
    *kb = enrere ? nb - 1 - *ks : *ks;
    return true;
}

// Vertex v of line l onto the index: 0 unchanged, 1 moved or line removed, 2 the stored point
// cannot hold the line (unchanged), CONTACTE_ERROR.
uint32_t AjustaExtremTram(MAGATZEM_LINIES *m, uint32_t l, uint32_t v)
{
    uint32_t r = AjustaVertex(m, l, &v);
    return r == AJUST_RES ? 0 : r == AJUST_ERROR ? CONTACTE_ERROR : r == AJUST_REFUSAT ? 2 : 1;
}

uint32_t FusionaEnSentit(MAGATZEM_LINIES *m, uint32_t a, uint32_t *pb, bool enrere)
{
    uint32_t b = *pb, ks = 0, kb = 0;
    if (a == b && !enrere) return 0;
    if (!TramComu(m, a, b, enrere, &ks, &kb)) return 0;
    // A moved end means a new walk: the scan comes back here with the stored point. An end that
    // cannot go there leaves the two lines apart.
    for (const auto &[l, k] : {std::pair{a, ks}, std::pair{b, kb}})
        if (uint32_t r = AjustaExtremTram(m, l, k)) return r == 2 ? 0 : r;
    if (ks + 1 < m->linies[a].n_vertexs)
    {
        if (!Parteix(m, a, ks, nullptr)) return CONTACTE_ERROR;
        // On a closed line the rest of it, b's side, is now the second part.
        if (b == a) kb -= ks;
        if (b >= a) b++;
    }
    // b's copy: its start up to kb forwards, from kb to its end backwards.
    uint32_t copia = b;
    const bool continua = enrere ? kb > 0 : kb + 1 < m->linies[b].n_vertexs;
    if (continua)
    {
        if (!Parteix(m, b, kb, nullptr)) return CONTACTE_ERROR;
        if (a > b) a++;
        if (enrere) copia = b + 1;
    }
    const PUNT_2D *va = V(m, a), *vc = V(m, copia);
    const bool invertida = !(Coincideixen(m, va[0], vc[0]) && Coincideixen(m, va[1], vc[1]));
    if (FusionaOrigensLinies(m, a, copia)) return CONTACTE_ERROR;
    FusionaIndicadorsLinia(m, a, copia);
    if (FusionaAlcadesLinies(m, a, copia, invertida)) return CONTACTE_ERROR;
    EliminaLiniaMagatzem(m, copia);
    m->linies_eliminades++;
    *pb = copia;
    return 1;
}

bool g_index_envolupants = true;

// Lines bucketed by their envelopes, widened by the tolerance, in a uniform grid: two envelopes
// that overlap within the tolerance share a cell, so the later lines met in the cells of line i
// (and those too large for the grid, met always) include every line the overlap test accepts.
// Built on the store as it is; any change of the store makes it stale.
class REIXA_LINIES
{
  public:
    void Construeix(const MAGATZEM_LINIES *m, double tol)
    {
        marge_ = fabs(tol);
        const uint32_t n = m->n_linies;
        double X0 = HUGE_VAL, Y0 = HUGE_VAL, X1 = -HUGE_VAL, Y1 = -HUGE_VAL;
        uint32_t amb = 0;
        for (uint32_t i = 0; i < n; i++)
        {
            const LINIA_MAGATZEM &l = m->linies[i];
            if (!l.n_vertexs || !Finit(l.envolupant)) continue;
            X0 = std::min(X0, l.envolupant.MinX), X1 = std::max(X1, l.envolupant.MaxX);
            Y0 = std::min(Y0, l.envolupant.MinY), Y1 = std::max(Y1, l.envolupant.MaxY);
            amb++;
        }
        const double g = std::ceil(std::sqrt(static_cast<double>(std::max(amb, 1u))));
        x0_ = amb ? X0 : 0.0, y0_ = amb ? Y0 : 0.0;
        w_ = amb ? std::max(X1 - X0, Y1 - Y0) / g : 1.0;
        if (!(w_ > 0.0) || !std::isfinite(w_)) w_ = 1.0;
        nx_ = Costat(X1 - X0), ny_ = Costat(Y1 - Y0);
        inici_.assign(static_cast<size_t>(nx_) * ny_ + 1, 0);
        grans_.clear();
        marca_.assign(n, 0);
        torn_ = 0;
        std::vector<uint32_t> rangs;
        for (int passada = 0; passada < 2; passada++)
        {
            for (uint32_t i = 0; i < n; i++)
            {
                const LINIA_MAGATZEM &l = m->linies[i];
                if (!l.n_vertexs) continue;
                uint32_t c[4];
                if (!Rang(l.envolupant, c) || (c[1] - c[0] + 1) * (c[3] - c[2] + 1) > MAXIM_CELLES)
                {
                    if (passada == 0) grans_.push_back(i);
                    continue;
                }
                for (uint32_t y = c[2]; y <= c[3]; y++)
                    for (uint32_t x = c[0]; x <= c[1]; x++)
                    {
                        const size_t k = static_cast<size_t>(y) * nx_ + x;
                        if (passada == 0)
                            inici_[k + 1]++;
                        else
                            linies_[ple_[k]++] = i;
                    }
            }
            if (passada == 0)
            {
                for (size_t k = 1; k < inici_.size(); k++)
                    inici_[k] += inici_[k - 1];
                linies_.assign(inici_.back(), 0);
                ple_.assign(inici_.begin(), inici_.end() - 1);
            }
        }
    }
    // The lines from `des_de` on whose envelopes may overlap line i's, ascending; false when line
    // i is too large for the grid (then every line from there is scanned).
    bool Candidates(const MAGATZEM_LINIES *m, uint32_t i, uint32_t des_de, std::vector<uint32_t> *sortida)
    {
        sortida->clear();
        uint32_t c[4];
        if (!Rang(m->linies[i].envolupant, c) || (c[1] - c[0] + 1) * (c[3] - c[2] + 1) > MAXIM_CELLES) return false;
        if (++torn_ == 0)
        {
            std::fill(marca_.begin(), marca_.end(), 0);
            torn_ = 1;
        }
        auto afegeix = [&](uint32_t j) {
            if (j < des_de || marca_[j] == torn_) return;
            marca_[j] = torn_;
            sortida->push_back(j);
        };
        for (uint32_t y = c[2]; y <= c[3]; y++)
            for (uint32_t x = c[0]; x <= c[1]; x++)
            {
                const size_t k = static_cast<size_t>(y) * nx_ + x;
                for (uint32_t q = inici_[k]; q < inici_[k + 1]; q++)
                    afegeix(linies_[q]);
            }
        for (uint32_t j : grans_)
            afegeix(j);
        std::sort(sortida->begin(), sortida->end());
        return true;
    }

  private:
    static constexpr uint32_t MAXIM_CELLES = 64;
    static bool Finit(const ENVOLUPANT &e)
    {
        return std::isfinite(e.MinX) && std::isfinite(e.MaxX) && std::isfinite(e.MinY) && std::isfinite(e.MaxY);
    }
    uint32_t Costat(double d) const
    {
        const double c = std::floor(d / w_) + 1.0;
        return !(c >= 1.0) ? 1u : c > 4096.0 ? 4096u : static_cast<uint32_t>(c);
    }
    // Cells are clamped to the grid: the cell of a coordinate grows with it, so overlapping
    // ranges keep sharing a cell.
    static uint32_t Cella(double v, double v0, double w, uint32_t n)
    {
        const double c = std::floor((v - v0) / w);
        return !(c > 0.0) ? 0u : c >= static_cast<double>(n - 1) ? n - 1 : static_cast<uint32_t>(c);
    }
    bool Rang(const ENVOLUPANT &e, uint32_t *c) const
    {
        if (!Finit(e)) return false;
        c[0] = Cella(e.MinX - marge_, x0_, w_, nx_);
        c[1] = Cella(e.MaxX + marge_, x0_, w_, nx_);
        c[2] = Cella(e.MinY - marge_, y0_, w_, ny_);
        c[3] = Cella(e.MaxY + marge_, y0_, w_, ny_);
        return c[0] <= c[1] && c[2] <= c[3];
    }
    double x0_ = 0, y0_ = 0, w_ = 1, marge_ = 0;
    uint32_t nx_ = 1, ny_ = 1, torn_ = 0;
    std::vector<uint32_t> inici_, ple_, linies_, grans_, marca_;
};

// An end of line i onto the index; the node moves first when it cannot hold the line.
uint32_t AjustaExtremNode(MAGATZEM_LINIES *m, uint32_t i, uint32_t v)
{
    PUNT_2D g;
    const uint32_t r = AjustaVertex(m, i, &v, &g);
    return r == AJUST_REFUSAT ? Recoloca(m, g, {{i, v, false}}) : ResultatAjust(r);
}

// One scan of line i against itself and the later lines (those the grid gives, when it is
// current); stops at the first change. With `tocades` (a pass after the first), the earlier lines
// are scanned too, except the touched ones: these scan line i themselves.
uint32_t EscanejaLinia(MAGATZEM_LINIES *m, uint32_t i, REIXA_LINIES *reixa, const std::vector<uint8_t> *tocades)
{
    const double tol = m->tolerancies.precisio;
    const uint32_t des_de = tocades ? 0 : i;
    std::vector<uint32_t> candidates;
    const bool amb_reixa = reixa && reixa->Candidates(m, i, des_de, &candidates);
    const size_t n = amb_reixa ? candidates.size() : m->n_linies - des_de;
    for (size_t k = 0; k < n; k++)
    {
        const uint32_t j = amb_reixa ? candidates[k] : des_de + static_cast<uint32_t>(k);
        if (j >= m->n_linies || !m->linies[j].n_vertexs) continue;
        if (tocades && j < i && j < tocades->size() && (*tocades)[j]) continue;
        if (j != i && !Solapen(m->linies[i].envolupant, m->linies[j].envolupant, tol)) continue;
        const uint32_t ni = m->linies[i].n_vertexs;
        for (uint32_t s = 0; s + 1 < ni; s++)
        {
            const PUNT_2D *v = V(m, i);
            ENVOLUPANT sonda = EnvolupantSegment(v[s], v[s + 1]);
            if (uint32_t r = RecorreSegments(m, i, s, j, j == i ? s + 1 : 0, sonda, SONDA::SEGMENT)) return r;
            if (uint32_t r = ProvaDarrerDeJ(m, i, s, j)) return r;
        }
        if (j != i)
        {
            const PUNT_2D p = V(m, i)[ni - 1];
            if (uint32_t r = RecorreSegments(m, i, ni - 1, j, 0, EnvolupantSegment(p, p), SONDA::DARRER_DE_I))
                return r;
        }
    }
    return CONTACTE_RES;
}
} // namespace

uint32_t TractaContacteVertexs(MAGATZEM_LINIES *m, uint32_t *i, uint32_t *s, uint32_t *j, uint32_t *t)
{
    // Both vertices go onto the point the index keeps; after a move the scan looks again.
    PUNT_2D g;
    uint32_t r = AjustaVertex(m, *i, s, &g);
    if (r == AJUST_REFUSAT) return Recoloca(m, g, {{*i, *s, false}, {*j, *t, false}});
    if (r != AJUST_RES) return ResultatAjust(r);
    if (!Iguals(g, V(m, *j)[*t])) return MouVertexANode(m, *j, t, g);
    bool partida = false;
    if (Interior(m, *j, *t))
    {
        if (!Parteix(m, *j, *t, nullptr)) return CONTACTE_ERROR;
        partida = true;
    }
    // For one line, t lies beyond s: its split left vertex s where it was.
    if (Interior(m, *i, *s) && !(*i == *j && *s == *t))
    {
        if (!Parteix(m, *i, *s, nullptr)) return CONTACTE_ERROR;
        partida = true;
    }
    if (partida) return CONTACTE_PARTIDES;
    // Both are ends now: from a shared start, or from a's start to b's end, the lines may go on
    // together; a stretch kept twice would survive as two arcs.
    const uint32_t ni = m->linies[*i].n_vertexs, nj = m->linies[*j].n_vertexs;
    if (*s + 1 >= ni || ni < 3 || nj < 3) return CONTACTE_RES;
    uint32_t b = *j;
    uint32_t f = FusionaTramComu(m, *i, *t == 0 ? nullptr : &b, *t == 0 ? &b : nullptr);
    return f == 1 ? CONTACTE_FUSIONADES : f;
}

uint32_t TractaVertexSobreSegment(MAGATZEM_LINIES *m, uint32_t *i, uint32_t *s, uint32_t *j, uint32_t *t,
                                  const PUNT_2D *peu)
{
    PUNT_2D g;
    uint32_t r = AjustaVertex(m, *i, s, &g);
    if (r == AJUST_REFUSAT) return Recoloca(m, g, {{*i, *s, false}, {*j, *t, true}}, peu);
    if (r != AJUST_RES) return ResultatAjust(r);
    PUNT_2D P = V(m, *i)[*s];
    for (uint32_t d = 0; d < 2; d++)
    {
        uint32_t tv = *t + d;
        const PUNT_2D Q = V(m, *j)[tv];
        if (Coincideixen(m, Q, *peu) && Coincideixen(m, Q, P))
        {
            if (!Iguals(Q, P)) return MouVertexANode(m, *j, &tv, P);
            *t = tv;
            return TractaContacteVertexs(m, i, s, j, t);
        }
    }
    if (PartirPlega(m, *j, *t, P)) return CONTACTE_RES;
    // Line j bends through P, which may lie farther than the precision from j's input lines.
    if (!DinsEntrada(m, *j, P))
    {
        const PUNT_2D abans = P;
        if (!NodePerDoblegar(m, &P, *j, *t, peu, &r)) return r;
        if (PartirPlega(m, *j, *t, P)) return Iguals(P, abans) ? CONTACTE_RES : CONTACTE_PARTIDES;
    }
    if (!Parteix(m, *j, *t, &P)) return CONTACTE_ERROR;
    if (Interior(m, *i, *s) && !Parteix(m, *i, *s, nullptr)) return CONTACTE_ERROR;
    return CONTACTE_PARTIDES;
}

uint32_t TractaSegmentAmbVertex(MAGATZEM_LINIES *m, uint32_t *i, uint32_t *s, uint32_t *j, uint32_t *t,
                                const PUNT_2D *peu)
{
    PUNT_2D g;
    if (!PuntIndex(m, *peu, &g)) return CONTACTE_ERROR;
    const PUNT_2D Q = V(m, *j)[*t];
    // A foot that snaps to a point beyond the tolerance of the vertex (a point kept near the
    // segment's end) would carry the vertex that far, and its line back onto the segment it was
    // cut from, without end: the segment is met at the vertex's own point instead.
    if (!Coincideixen(m, g, Q))
    {
        if (!PuntIndex(m, Q, &g)) return CONTACTE_ERROR;
        if (!Iguals(g, Q)) return MouVertexANode(m, *j, t, g);
        if (PartirPlegaProp(m, *i, *s, g)) return CONTACTE_RES;
    }
    if (!Iguals(g, Q)) return MouVertexANode(m, *j, t, g, {{*i, *s, true}}, peu);
    for (uint32_t d = 0; d < 2; d++)
    {
        uint32_t sv = *s + d;
        const PUNT_2D P = V(m, *i)[sv];
        if (Coincideixen(m, P, Q))
        {
            if (!Iguals(Q, P)) return MouVertexANode(m, *j, t, P);
            *s = sv;
            return TractaContacteVertexs(m, i, s, j, t);
        }
    }
    if (PartirPlega(m, *i, *s, g)) return CONTACTE_RES;
    // Line i bends through the node, as in TractaVertexSobreSegment.
    if (!DinsEntrada(m, *i, g))
    {
        const PUNT_2D abans = g;
        uint32_t r;
        if (!NodePerDoblegar(m, &g, *i, *s, peu, &r)) return r;
        if (PartirPlega(m, *i, *s, g)) return Iguals(g, abans) ? CONTACTE_RES : CONTACTE_PARTIDES;
    }
    if (Interior(m, *j, *t) && !Parteix(m, *j, *t, nullptr)) return CONTACTE_ERROR;
    if (!Parteix(m, *i, *s, &g)) return CONTACTE_ERROR;
    return CONTACTE_PARTIDES;
}

uint32_t TractaCreuament(MAGATZEM_LINIES *m, uint32_t *i, uint32_t *s, uint32_t *j, uint32_t *t,
                         const PUNT_2D *punt)
{
    PUNT_2D g;
    if (!PuntIndex(m, *punt, &g)) return CONTACTE_ERROR;
    // The point test of a crossing leaves out only the points near the ends of an upright segment:
    // a cut within the tolerance of a line's first or last vertex would leave a part of two
    // coinciding vertices, so that end meets the other segment there instead.
    const uint32_t ni = m->linies[*i].n_vertexs, nj = m->linies[*j].n_vertexs;
    for (uint32_t tv : {*t, *t + 1})
        if ((tv == 0 || tv + 1 == nj) && Coincideixen(m, g, V(m, *j)[tv]))
        {
            *t = tv;
            return TractaSegmentAmbVertex(m, i, s, j, t, &g);
        }
    for (uint32_t sv : {*s, *s + 1})
        if ((sv == 0 || sv + 1 == ni) && Coincideixen(m, g, V(m, *i)[sv]))
        {
            *s = sv;
            return TractaVertexSobreSegment(m, i, s, j, t, &g);
        }
    // Both lines bend through the node: where it cannot hold them, it moves; failing that, they
    // meet at a node of their own; failing that, in the last passes, the node moves where its
    // farthest line is nearest.
    if (!DinsEntrada(m, *j, g) || !DinsEntrada(m, *i, g))
    {
        const std::vector<UNIO_NODE> unions{{*j, *t, true}, {*i, *s, true}};
        uint32_t r = RecolocaNode(m, &g, unions, punt, false, g_canvis);
        if (r == NODE_SENSE_LLOC)
        {
            r = NouNode(m, *i, *s, *j, *t, *punt);
            if (r != CONTACTE_RES || !CreuamentATotPreu(*punt)) return r;
            r = RecolocaNode(m, &g, unions, punt, true, g_canvis);
        }
        if (r != NODE_RECOLOCAT) return ResultatNode(r);
    }
    if (!Parteix(m, *j, *t, &g) || !Parteix(m, *i, *s, &g)) return CONTACTE_ERROR;
    return CONTACTE_PARTIDES;
}

uint32_t FusionaTramComu(MAGATZEM_LINIES *m, uint32_t a, uint32_t *enrere, uint32_t *endavant)
{
    if (endavant)
        if (uint32_t r = FusionaEnSentit(m, a, endavant, false)) return r;
    return enrere ? FusionaEnSentit(m, a, enrere, true) : 0;
}

namespace
{
// A step that still changes the store after this many passes is taken as cycling: it ends there.
constexpr uint32_t MAXIM_PASSADES = 32;

// The lines whose envelopes, widened by twice the tolerance (a moved vertex that met a neighbour
// may have gone), hold one of the points.
std::vector<uint8_t> LiniesTocades(const MAGATZEM_LINIES *m, std::vector<PUNT_2D> punts, double tol)
{
    std::sort(punts.begin(), punts.end(), [](const PUNT_2D &a, const PUNT_2D &b) { return a.x < b.x; });
    const double marge = 2 * fabs(tol);
    std::vector<uint8_t> tocades(m->n_linies, 0);
    for (uint32_t i = 0; i < m->n_linies; i++)
    {
        const LINIA_MAGATZEM &l = m->linies[i];
        if (!l.n_vertexs) continue;
        auto p = std::lower_bound(punts.begin(), punts.end(), l.envolupant.MinX - marge,
                                  [](const PUNT_2D &a, double x) { return a.x < x; });
        for (; p != punts.end() && p->x <= l.envolupant.MaxX + marge; ++p)
            if (p->y >= l.envolupant.MinY - marge && p->y <= l.envolupant.MaxY + marge)
            {
                tocades[i] = 1;
                break;
            }
        // An envelope that is not a number holds no point and is always scanned again.
        if (std::isnan(l.envolupant.MinX + l.envolupant.MaxX + l.envolupant.MinY + l.envolupant.MaxY))
            tocades[i] = 1;
    }
    return tocades;
}

struct ANOTA_CANVIS
{
    ANOTA_CANVIS(std::vector<PUNT_2D> *c, std::vector<PUNT_2D> *sense_node)
    {
        g_canvis = c;
        g_sense_node = sense_node;
        g_a_tot_preu = false;
    }
    ~ANOTA_CANVIS()
    {
        g_canvis = g_sense_node = nullptr;
        g_a_tot_preu = false;
    }
};

// The step's own copy of the lines as it receives them, while it runs, when the run gave none.
class GEOMETRIA_PROPIA
{
  public:
    explicit GEOMETRIA_PROPIA(MAGATZEM_LINIES *m) : m_(m)
    {
        if (!m->geometria_entrada) m->geometria_entrada = propia_ = CreaGeometriaEntrada(m);
    }
    ~GEOMETRIA_PROPIA()
    {
        if (!propia_) return;
        m_->geometria_entrada = nullptr;
        AlliberaGeometriaEntrada(propia_);
    }

  private:
    MAGATZEM_LINIES *m_;
    GEOMETRIA_ENTRADA *propia_ = nullptr;
};
} // namespace

uint32_t CalculaInterseccionsParelles(MAGATZEM_LINIES *m, uint8_t *canvi)
{
    const double tol = m->tolerancies.precisio;
    FixaTolerancies(tol, tol);
    if (ReparaLiniesTancadesTresVertexs(m)) return 1;
    GEOMETRIA_PROPIA propia(m);
    if (!m->geometria_entrada || !PreparaGeometriaEntrada(m->geometria_entrada)) return 1;
    // The readers refuse such coordinates; a store that holds one anyway cannot be intersected.
    for (uint32_t i = 0; i < m->n_linies; i++)
    {
        const PUNT_2D *v = V(m, i);
        for (uint32_t k = 0; v && k < m->linies[i].n_vertexs; k++)
            if (!Finit(v[k]))
            {
                ErrorIntern(__LINE__, MODUL);
                return 1;
            }
    }
    // A line's scan looks at itself and the later lines only, so a change it makes (a moved
    // vertex, a snapped cut) can bring a line near an earlier one already scanned. Passes repeat
    // over the lines near any change so far, each against every line, until one changes nothing.
    std::vector<PUNT_2D> canvis, sense_node;
    ANOTA_CANVIS anota(&canvis, &sense_node);
    std::vector<uint8_t> tocades;
    for (uint32_t passada = 0;; passada++)
    {
        const std::vector<uint8_t> *per_tocades = passada ? &tocades : nullptr;
        bool canviada = false;
        // The grid is built after a few scans that changed nothing, so that a step that keeps
        // changing the store pays no more than its scans over every later line.
        REIXA_LINIES reixa;
        bool reixa_valida = false;
        uint32_t escanejos_nets = 0;
        // Every change meets two pieces of the store at a new place; far more changes than pairs
        // of vertices and lines means a scan that goes round in circles: the step ends there.
        const uint64_t mida = static_cast<uint64_t>(m->n_vertexs) + m->n_linies + 16;
        const uint64_t maxim_canvis = mida > UINT32_MAX ? UINT64_MAX : mida * mida;
        uint64_t canvis_passada = 0;
        for (uint32_t i = 0; i < m->n_linies;)
        {
            if (!m->linies[i].n_vertexs || (passada && (i >= tocades.size() || !tocades[i])))
            {
                i++;
                continue;
            }
            // The ends go onto the index first; a change examines the same index again.
            uint32_t r = AjustaExtremNode(m, i, 0);
            if (r == CONTACTE_RES) r = AjustaExtremNode(m, i, m->linies[i].n_vertexs - 1);
            if (r == CONTACTE_RES)
            {
                if (!reixa_valida && g_index_envolupants && escanejos_nets >= 8 && !std::isnan(tol))
                {
                    reixa.Construeix(m, tol);
                    reixa_valida = true;
                }
                r = EscanejaLinia(m, i, reixa_valida ? &reixa : nullptr, per_tocades);
            }
            if (r == CONTACTE_ERROR) return 1;
            if (r == CONTACTE_RES)
            {
                escanejos_nets++;
                i++;
                continue;
            }
            if (++canvis_passada > maxim_canvis)
            {
                ErrorIntern(__LINE__, MODUL);
                return 1;
            }
            reixa_valida = false;
            escanejos_nets = 0;
            canviada = true;
            if (canvi) *canvi = 1;
        }
        if (passada + 1 >= MAXIM_PASSADES) break;
        if (!canviada)
        {
            // Crossings left without a node: the last passes go over the lines near them.
            if (g_a_tot_preu || sense_node.empty()) break;
            g_a_tot_preu = true;
            tocades = LiniesTocades(m, sense_node, tol);
            continue;
        }
        tocades = LiniesTocades(m, canvis, tol);
    }
    return 0;
}

void FixaIndexEnvolupantsParelles(bool actiu)
{
    g_index_envolupants = actiu;
}

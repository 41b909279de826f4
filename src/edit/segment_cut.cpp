/*
 * Applies one segment of an inserted line to one segment of an arc. TallaArcAmbSegment snaps the
 * line's ends, computes a cross product and passes the pair to the crossing or the parallel
 * branch. Both branches use a TALL, which carries the caller's data and the open files, and a
 * SEGMENTS, which holds the geometry as it was before any insertion. Each case returns its contact
 * in trial mode before it edits line, arc or node set. Node look-ups read the files, so they must
 * come after any split at the same point.
 */
#include "edit/segment_cut.h"

#include "edit/arc_ends.h"
#include "edit/edit_files.h"
#include "edit/segment_geometry.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "vector/plane_geometry.h"
#include "vector/topology_index.h"

#include <cmath>
#include <memory>
#include <string>

namespace
{
const double ZERO = 1e-5;
const double EPS = 1e-8;
const double SNAP = 25.0 / 8388608.0; // 25 x 2^-23

bool Zero(double v)
{
    return std::fabs(v) <= ZERO;
}

enum CLASSE
{
    A_ZERO,
    A_U,
    FORA,
    DINS
};

// Places a parameter along a segment, 0 at its start and 1 at its end. The ends are tested before
// the range, so 1.000000005 is still A_U although it exceeds 1, while 1.0001 is FORA.
CLASSE Classe(double p)
{
    if (std::fabs(p) <= EPS) return A_ZERO;
    if (std::fabs(p - 1) <= EPS) return A_U;
    if (p < 0 || p > 1) return FORA;
    return DINS;
}

// What one call needs and does.
struct TALL
{
    const char *cami_pol, *cami_arc;
    BASE_DADES_XP *taula_pol, *taula_arcs;
    uint32_t n_registres;
    char **registres;
    RESUM_ARC **resums;
    uint32_t *n_resums;
    INDEX_TOPOLOGIC *index;
    LINIA_INSERCIO *l;
    // The caller's position in the line. Insereix advances it, whereas SEGMENTS::k keeps the index
    // from the start of the call, so the two differ after an insertion.
    uint32_t *k;
    uint32_t i, a;
    CONJUNT_U32 *nodes;
    CONJUNT_ORDENAT_U32 *arcs_nous;
    std::string cami_nod;
    // Both stay null in trial mode, and RegistraNode dereferences them, so each case must return
    // its contact before reaching it.
    std::unique_ptr<FITXER_EDICIO> f_arc, f_nod;
    bool partit = false;

    // The files are read for the nodes at points; opened again after a split changed them.
    bool Obre()
    {
        f_arc = std::make_unique<FITXER_EDICIO>(cami_arc, "rb");
        if (!*f_arc) return false;
        f_nod = std::make_unique<FITXER_EDICIO>(cami_nod.c_str(), "rb");
        return static_cast<bool>(*f_nod);
    }
    // Splits arc a at its vertex `vertex`, or at the new point `p` after it. False after the
    // message of the split.
    bool Parteix(uint32_t vertex, const PUNT_2D *p)
    {
        OPCIONS_EDICIO cap{};
        // The split changes the layer through its path, so the read handles are closed first.
        // After a false return they may still be null, so callers must stop there.
        f_arc.reset();
        f_nod.reset();
        if (ParteixArcEnVertex(cami_pol, cami_arc, a, vertex, p, taula_pol, taula_arcs, n_registres,
                               registres, 0xFFFFFFFF, resums, n_resums, index, &cap, arcs_nous) != 0)
            return false;
        partit = true;
        return Obre();
    }
    // The node of the layer at P, when there is one, into the set. False after message 264 (or the
    // message of an unreadable node).
    bool RegistraNode(const PUNT_2D &p)
    {
        uint32_t node = 0;
        int r = CercaNodeProperEnvolupants(&node, &p, nullptr, *f_nod, *f_arc, index, 0);
        if (r == 2) return false;
        return r != 0 || AfegeixConjuntU32(nodes, node) == 0;
    }
    // P into the line after *k, which moves on to it.
    void Insereix(const PUNT_2D &p, int mode)
    {
        uint32_t abans = l->n_vertexs;
        InsereixVertexLiniaInsercio(l, *k, p.x, p.y, mode);
        // The insertion may add nothing; *k then has to stay, as there is no new vertex to point
        // at.
        if (l->n_vertexs > abans) ++*k;
    }
    uint32_t NVertexsArc() const { return index->arcs[a].n_vertexs; }
};

// The two segments of one call: arc a's segment i (points A) and the line's segment k (points L),
// with the arc segment's run (dx, dy), the line segment's (dX, dY) and their cross product c.
struct SEGMENTS
{
    const PUNT_2D *A;
    PUNT_2D *L;
    uint32_t i, k, n_arc, n_linia;
    double dx, dy, dX, dY, c;
    uint8_t vertical, prova;
    uint32_t *codi;
    PUNT_2D *punt;
    // A contact found on trial: its code (and point) to the caller.
    int Contacte(uint32_t c_codi, const PUNT_2D *p) const
    {
        if (codi) *codi = c_codi;
        if (p && punt) *punt = *p;
        return 1;
    }
};

// Step 4: crossing segments. The result as the call's.
int TallaSegmentsCreuats(TALL &t, const SEGMENTS &s)
{
    const PUNT_2D *A = s.A;
    PUNT_2D *L = s.L;
    const uint32_t i = s.i, k = s.k, n_arc = s.n_arc, n_linia = s.n_linia;
    const double dx = s.dx, dy = s.dy;
    const uint8_t prova = s.prova;
    LINIA_INSERCIO *linia = t.l;
    uint32_t *pk = t.k;
    const double dX = s.dX, dY = s.dY, c = s.c;
    auto contacte = [&](uint32_t c_codi, const PUNT_2D *p = nullptr) { return s.Contacte(c_codi, p); };
    double tt = 0, u = 0;
    if (!Zero(dX))
    {
        // tt runs along the arc segment and u along the line segment. u is worked out from tt, so
        // tt has to come first.
        ParametreTallSegment(&A[i].x, &A[i + 1].x, &L[k].x, &L[k + 1].x, dX, dY, c, &tt);
        ParametreTallSegmentTol(&A[i].x, &A[i + 1].x, &L[k].x, &L[k + 1].x, dx, dy, dX, dY, tt, &u);
    }
    else
    {
        // TallaArcAmbSegment does not lead here: with dX zero the product dy * dX is dropped, so a
        // cross product above EPS needs both dx and dY non-zero.
        if (Zero(dx) || Zero(dY))
        {
            ErrorIntern(9883, MODUL_EDICIO);
            return 0;
        }
        // A vertical line segment meets the arc where x equals L[k].x: with A[i].x 2, dx 4 and
        // L[k].x 5, d is 3 and tt 0.75. Values within ZERO of an end become exactly 0 or 1, so
        // that Classe sees an end even on a short segment.
        double d = L[k].x - A[i].x;
        tt = std::fabs(d) <= ZERO ? 0 : std::fabs(d - dx) <= ZERO ? 1 : d / dx;
        ParametreTallSegmentTol(&A[i].x, &A[i + 1].x, &L[k].x, &L[k + 1].x, dx, dy, dX, dY, tt, &u);
    }
    const CLASSE cu = Classe(u), ct = Classe(tt);
    if (cu == FORA) return prova ? 0 : 2;
    if (cu == DINS)
    {
        if (ct == FORA) return prova ? 0 : 2;
        if (prova) return contacte(CONTACTE_CREUAMENT);
        if (ct == A_U || ct == A_ZERO)
        {
            const PUNT_2D v = A[ct == A_U ? i + 1 : i];
            t.Insereix(v, 2);
            linia->vertex_tall[*pk] = 1;
            return t.RegistraNode(v) ? 2 : 0;
        }
        const PUNT_2D x = {A[i].x + tt * dx, A[i].y + tt * dy};
        t.Insereix(x, 2);
        linia->vertex_tall[*pk] = 1;
        return t.Parteix(i, &x) ? 1 : 0;
    }
    // u at an end: the line vertex at that end.
    const uint32_t lv = cu == A_U ? k + 1 : k;
    if (ct == FORA) return prova ? 0 : 2;
    if (ct == DINS)
    {
        if (prova) return contacte(CONTACTE_CREUAMENT);
        const PUNT_2D p = L[lv];
        return t.Parteix(i, &p) && t.RegistraNode(p) ? 1 : 0;
    }
    // Vertex on vertex.
    const uint32_t V = ct == A_U ? i + 1 : i;
    const PUNT_2D pv = A[V];
    if (prova) return contacte(CONTACTE_EXTREM_COMU, &pv);
    // Only an inner vertex of the arc needs a split, since an arc's end is a node already. For V
    // == i + 1 another vertex must follow; for V == i one must precede.
    const bool interior = V == i + 1 ? i + 2 < n_arc : (i > 0 && i < n_arc - 1);
    bool al_llarg = false;
    if (interior)
    {
        // The line runs along the arc on both sides of V: no split there.
        uint32_t l1, l2, a1, a2;
        bool hi_son = false;
        if (lv == k + 1 && k + 2 < n_linia)
        {
            l1 = k;
            l2 = k + 2;
            hi_son = true;
        }
        else if (lv == k && k > 0 && k < n_linia - 1)
        {
            l1 = k + 1;
            l2 = k - 1;
            hi_son = true;
        }
        if (hi_son)
        {
            // Segments k and i are not parallel here, so segment k can only follow the arc segment
            // beyond V (towards a1), and the line's neighbouring segment can only follow segment i
            // (towards a2). With arc (0,0), (10,0), (10,10), i 0, and line (10,5), (10,0), (5,0),
            // k 0, both tests hold at V (10,0) and the arc stays whole.
            a1 = V == i + 1 ? i + 2 : i - 1;
            a2 = V == i + 1 ? i : i + 1;
            al_llarg = PuntEnDireccioSegment(L[l1].x, L[l1].y, pv.x, pv.y, A[a1].x, A[a1].y) &&
                       PuntEnDireccioSegment(L[l2].x, L[l2].y, pv.x, pv.y, A[a2].x, A[a2].y);
        }
    }
    if (interior && !al_llarg)
    {
        if (!t.Parteix(V, nullptr)) return 0;
        linia->vertex_tall[lv] = 1;
    }
    if (lv == k + 1) linia->vertex_tall[k + 1] = 1;
    // The line vertex takes the arc vertex's exact coordinates. The node look-up comes after the
    // split because, at an inner vertex, the split is what creates the node.
    linia->vertexs[lv] = pv;
    if (!t.RegistraNode(pv)) return 0;
    return t.partit ? 1 : 2;
}

// Step 5: parallel segments (or one too short to tell). The result as the call's.
int TallaSegmentsParallels(TALL &t, const SEGMENTS &s)
{
    const PUNT_2D *A = s.A;
    PUNT_2D *L = s.L;
    const uint32_t i = s.i, k = s.k, n_arc = s.n_arc, n_linia = s.n_linia;
    const double dx = s.dx, dy = s.dy;
    const uint8_t prova = s.prova;
    LINIA_INSERCIO *linia = t.l;
    uint32_t *pk = t.k;
    const uint8_t vertical = s.vertical;
    auto contacte = [&](uint32_t c_codi, const PUNT_2D *p = nullptr) { return s.Contacte(c_codi, p); };
    if (!vertical)
    {
        // One point is enough, as the segments are parallel: with A[i] (0,0), slope 0.5 and L[k].x
        // 4, the arc's line has y 2, so an L[k].y of 2.1 is off it. A vertical arc is tested by x
        // instead, to avoid dividing by a dx near zero.
        if (std::fabs(L[k].y - (A[i].y + (L[k].x - A[i].x) * dy / dx)) > EPS) return prova ? 0 : 2;
    }
    else if (std::fabs(A[i].x - L[k].x) > ZERO)
        return prova ? 0 : 2;
    auto coord = [&](const PUNT_2D &p) { return vertical ? p.y : p.x; };
    const bool linia_puja = coord(L[k]) <= coord(L[k + 1]) + ZERO;
    const bool arc_puja = coord(A[i]) <= coord(A[i + 1]) + ZERO;
    // Indices (as signed, -1 or past the end when missing) and copies of the points.
    const int64_t ik = k, ii = i;
    // Each segment becomes an interval from lo to hi whatever its direction; bLlo and aLhi are the
    // line's vertices beyond those ends, bAlo and aAhi the arc's. A line segment from x 10 to x 4
    // with k 3 gives Llo 4, Lhi 3, bLlo 5 and aLhi 2.
    const int64_t Llo = linia_puja ? ik : ik + 1, Lhi = linia_puja ? ik + 1 : ik;
    const int64_t bLlo = linia_puja ? ik - 1 : ik + 2, aLhi = linia_puja ? ik + 2 : ik - 1;
    // The stretch on the arc comes before an inserted hi point when the line rises and after it
    // when the line falls, so the modes swap with the direction.
    const int modeHi = linia_puja ? 0 : 1, modeLo = linia_puja ? 1 : 0;
    const int64_t Alo = arc_puja ? ii : ii + 1, Ahi = arc_puja ? ii + 1 : ii;
    const int64_t bAlo = arc_puja ? ii - 1 : ii + 2, aAhi = arc_puja ? ii + 2 : ii - 1;
    auto en_linia = [&](int64_t j) { return j >= 0 && j < static_cast<int64_t>(n_linia); };
    auto en_arc = [&](int64_t j) { return j >= 0 && j < static_cast<int64_t>(n_arc); };
    // Copies are needed because the cases below overwrite and insert line vertices. Missing
    // neighbours become (0,0), so each use must first ask en_linia or en_arc.
    const PUNT_2D PLlo = L[Llo], PLhi = L[Lhi], PAlo = A[Alo], PAhi = A[Ahi];
    const PUNT_2D PbLlo = en_linia(bLlo) ? L[bLlo] : PUNT_2D{}, PaLhi = en_linia(aLhi) ? L[aLhi] : PUNT_2D{};
    const PUNT_2D PbAlo = en_arc(bAlo) ? A[bAlo] : PUNT_2D{}, PaAhi = en_arc(aAhi) ? A[aAhi] : PUNT_2D{};
    auto par = [&](const PUNT_2D &p, const PUNT_2D &q, const PUNT_2D &r, const PUNT_2D &s)
    { return SegmentsParallels(p.x, p.y, q.x, q.y, r.x, r.y, s.x, s.y) != 0; };
    auto parallel = [&](const PUNT_2D &p, const PUNT_2D &q) { return par(p, q, PAlo, PAhi); };
    auto igual = [&](const PUNT_2D &p, const PUNT_2D &q) { return std::fabs(coord(p) - coord(q)) <= ZERO; };
    // Excludes values equal within ZERO, so for two points exactly one of igual, menor and menor
    // reversed holds. The chain of cases below relies on this to cover each arrangement once.
    auto menor = [&](const PUNT_2D &p, const PUNT_2D &q) { return !igual(p, q) && coord(p) < coord(q); };

    if (igual(PAlo, PLlo) && igual(PAhi, PLhi))
    {
        if (prova) return contacte(CONTACTE_COMPARTEIX_TRAM);
        linia->segment_nou[k] = 0;
        return 2;
    }
    if (igual(PAlo, PLlo) && menor(PAhi, PLhi))
    {
        if (prova) return contacte(CONTACTE_COMPARTEIX_TRAM);
        t.Insereix(PAhi, modeHi);
        return t.RegistraNode(PAhi) ? 2 : 0;
    }
    if (igual(PAlo, PLlo) && menor(PLhi, PAhi))
    {
        if (prova) return contacte(CONTACTE_COMPARTEIX_TRAM);
        linia->segment_nou[k] = 0;
        if (!(en_linia(aLhi) && parallel(PLhi, PaLhi)) && (!t.Parteix(i, &PLhi) || !t.RegistraNode(PLhi)))
            return 0;
        // The shared start is cut only if it is an inner vertex that the line reaches from a
        // direction other than the arc's. The vertex count is read afresh because the cut just
        // made may have shortened arc a.
        if (en_linia(bLlo) && en_arc(bAlo) &&
            !PuntEnDireccioSegment(PbLlo.x, PbLlo.y, PAlo.x, PAlo.y, PbAlo.x, PbAlo.y) && Alo > 0 &&
            Alo + 1 < static_cast<int64_t>(t.NVertexsArc()) &&
            !t.Parteix(static_cast<uint32_t>(Alo), nullptr))
            return 0;
        linia->vertexs[Llo] = PAlo;
        if (!t.RegistraNode(PAlo)) return 0;
        return t.partit ? 1 : 2;
    }
    if (menor(PAlo, PLlo) && menor(PAhi, PLlo)) return prova ? 0 : 2;
    if (menor(PAlo, PLlo) && igual(PAhi, PLlo))
    {
        if (prova) return contacte(CONTACTE_COMPARTEIX_TRAM);
        linia->vertexs[Llo] = PAhi;
        if (en_arc(aAhi) && !(en_linia(bLlo) && par(PbLlo, PLlo, PAhi, PaAhi)) &&
            !t.Parteix(static_cast<uint32_t>(Ahi), nullptr))
            return 0;
        if (!t.RegistraNode(PAhi)) return 0;
        return t.partit ? 1 : 2;
    }
    if (menor(PAlo, PLlo) && menor(PLlo, PAhi) && menor(PAhi, PLhi))
    {
        if (prova) return contacte(CONTACTE_COMPARTEIX_TRAM);
        if (!(en_linia(bLlo) && parallel(PbLlo, PLlo)) && (!t.Parteix(i, &PLlo) || !t.RegistraNode(PLlo)))
            return 0;
        t.Insereix(PAhi, modeHi);
        if (!t.RegistraNode(PAhi)) return 0;
        return t.partit ? 1 : 2;
    }
    if (menor(PAlo, PLlo) && igual(PLhi, PAhi))
    {
        if (prova) return contacte(CONTACTE_COMPARTEIX_TRAM);
        linia->segment_nou[k] = 0;
        auto a_lhi = [&]
        {
            if (en_linia(aLhi) && en_arc(aAhi) &&
                !PuntEnDireccioSegment(PaLhi.x, PaLhi.y, PAhi.x, PAhi.y, PaAhi.x, PaAhi.y))
                return t.Parteix(i, &PLhi) && t.RegistraNode(PLhi);
            return true;
        };
        auto a_llo = [&]
        {
            if (!en_linia(bLlo) || !parallel(PbLlo, PLlo)) return t.Parteix(i, &PLlo) && t.RegistraNode(PLlo);
            return true;
        };
        bool ok = linia_puja == arc_puja ? a_lhi() && a_llo() : a_llo() && a_lhi();
        if (!ok) return 0;
        return t.partit ? 1 : 2;
    }
    if (menor(PLhi, PAlo)) return prova ? 0 : 2;
    if (igual(PLhi, PAlo))
    {
        if (prova) return contacte(CONTACTE_EXTREM_COMU, &PAlo);
        linia->vertexs[Lhi] = PAlo;
        if (en_arc(bAlo) && !(en_linia(aLhi) && parallel(PaLhi, PLlo)) && Alo > 0 &&
            !t.Parteix(static_cast<uint32_t>(Alo), nullptr))
            return 0;
        if (!t.RegistraNode(PAlo)) return 0;
        return t.partit ? 1 : 2;
    }
    if (menor(PLlo, PAlo) && menor(PAlo, PLhi) && menor(PLhi, PAhi))
    {
        if (prova) return contacte(CONTACTE_COMPARTEIX_TRAM);
        if (!(en_linia(aLhi) && parallel(PLhi, PaLhi)) && (!t.Parteix(i, &PLhi) || !t.RegistraNode(PLhi)))
            return 0;
        t.Insereix(PAlo, modeLo);
        if (!t.RegistraNode(PAlo)) return 0;
        return t.partit ? 1 : 2;
    }
    if (menor(PLlo, PAlo) && igual(PLhi, PAhi))
    {
        if (prova) return contacte(CONTACTE_COMPARTEIX_TRAM);
        t.Insereix(PAlo, modeLo);
        return t.RegistraNode(PAlo) ? 2 : 0;
    }
    if (!(menor(PLlo, PAlo) && menor(PAhi, PLhi)))
    {
        // The line segment strictly inside the arc segment: it lies on the arc, which is cut at
        // both of its ends (the far one first, so that both cuts fall on arc a's segment i).
        if (prova) return contacte(CONTACTE_COMPARTEIX_TRAM);
        linia->segment_nou[k] = 0;
        const bool ok = t.Parteix(i, arc_puja ? &PLhi : &PLlo) && t.RegistraNode(arc_puja ? PLhi : PLlo) &&
                        t.Parteix(i, arc_puja ? &PLlo : &PLhi) && t.RegistraNode(arc_puja ? PLlo : PLhi);
        return ok ? 1 : 0;
    }
    // The arc segment inside the line segment.
    if (prova) return contacte(CONTACTE_COMPARTEIX_TRAM);
    auto extrem_lo = [&]
    {
        // Where the arc goes straight on past this end, the line does not leave it, so no vertex
        // is inserted.
        if (en_arc(bAlo) && par(PLlo, PLhi, PbAlo, PAlo)) return true;
        t.Insereix(PAlo, 2);
        return t.RegistraNode(PAlo);
    };
    auto extrem_hi = [&]
    {
        if (en_arc(aAhi) && par(PLlo, PLhi, PAhi, PaAhi)) return true;
        t.Insereix(PAhi, 2);
        return t.RegistraNode(PAhi);
    };
    bool ok;
    if (linia_puja)
    {
        ok = extrem_lo();
        linia->segment_nou[*pk] = 0;
        ok = ok && extrem_hi();
    }
    else
    {
        ok = extrem_hi();
        linia->segment_nou[*pk] = 0;
        ok = ok && extrem_lo();
    }
    return ok ? 2 : 0;
}
} // namespace

int TallaArcAmbSegment(const char *cami_pol, const char *cami_arc, BASE_DADES_XP *taula_pol,
                       BASE_DADES_XP *taula_arcs, uint32_t n_registres, char **registres,
                       const TRANSFORMACIO_SR *, RESUM_ARC **resums, uint32_t *n_resums,
                       INDEX_TOPOLOGIC *index, const PUNT_2D *vertexs_arc, LINIA_INSERCIO *linia,
                       uint32_t *pk, uint32_t i, uint32_t a, double dx, double dy, uint8_t vertical,
                       CONJUNT_U32 *nodes, CONJUNT_ORDENAT_U32 *arcs_nous, uint8_t prova, uint32_t *codi,
                       PUNT_2D *punt)
{
    if (codi) *codi = 0;
    const uint32_t k = *pk;
    if (!index || a >= index->n_arcs || k + 1 >= linia->n_vertexs || i + 1 >= index->arcs[a].n_vertexs)
    {
        ErrorIntern(__LINE__, MODUL_EDICIO);
        return 0;
    }
    const uint32_t n_arc = index->arcs[a].n_vertexs, n_linia = linia->n_vertexs;
    const PUNT_2D *A = vertexs_arc;
    PUNT_2D *L = linia->vertexs;

    // Step 1: line vertices within 25 x 2^-23 of the arc segment's line go onto it.
    bool ajustat[2] = {false, false};
    // Two snapped ends put the whole line segment on the arc's line; ajustat then forces the
    // parallel branch even if rounding leaves a cross product above EPS.
    for (int e = 0; e < 2; e++)
    {
        double dist = 0, dir = 0, peu[2] = {0, 0};
        if (CalculaRadiIAngle(&A[i].x, &A[i + 1].x, &L[k + e].x, &dist, &dir, peu) != 0) return 0;
        if (dist >= -1e-4 && dist <= 1e-4 && std::fabs(dist) <= SNAP)
        {
            L[k + e] = {peu[0], peu[1]};
            ajustat[e] = true;
        }
    }

    // Step 2: the cross product, products with a zero factor left out.
    const double dX = L[k + 1].x - L[k].x, dY = L[k + 1].y - L[k].y;
    // A run within ZERO counts as none, however long the other is: dy 5e-6 times dX 1000 would
    // give 0.005, far above EPS, for an arc segment that is practically horizontal.
    const double p1 = Zero(dy) || Zero(dX) ? 0 : dy * dX, p2 = Zero(dx) || Zero(dY) ? 0 : dx * dY;
    const double c = p1 - p2;

    TALL t{cami_pol, cami_arc, taula_pol, taula_arcs, n_registres, registres, resums, n_resums, index,
           linia,    pk,       i,         a,          nodes,       arcs_nous, {},     nullptr,  nullptr};
    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, cami_arc);
    t.cami_nod = std::string(base) + ".nod";
    if (!prova && !t.Obre()) return 0;
    const SEGMENTS s{A, L, i, k, n_arc, n_linia, dx, dy, dX, dY, c, vertical, prova, codi, punt};

    if (!(ajustat[0] && ajustat[1]) && std::fabs(c) > EPS &&
        ((!Zero(dy) && !Zero(dX)) || (!Zero(dx) && !Zero(dY))))
        return TallaSegmentsCreuats(t, s);
    return TallaSegmentsParallels(t, s);
}

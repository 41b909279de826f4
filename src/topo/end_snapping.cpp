/*
 * Joins the ends of stored lines in two phases. Fase1Linia finds segment pairs that pass within
 * range of each other, snaps their closest points and cuts the lines there, and a changed line is
 * scanned again. The node phase then works on positions in the sorted vertex index: entries choose
 * targets through BuscaDestiNode, claims and chains are settled, and the ends are moved last.
 * Labels left on index entries by the first phase tell the second which tolerance to search with.
 * The work arrays are addressed by index position, so the index must not gain entries once they
 * are sized.
 */
#include "topo/end_snapping.h"

#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/sorting.h"
#include "messages/general.h"
#include "topo/cleaning_steps.h"
#include "topo/line_editing.h"
#include "topo/segment_approach.h"
#include "vector/node_geometry.h"
#include "vector/tolerance_geometry.h"

#include <algorithm>
#include <array>
#include <new>
#include <cmath>
#include <vector>

namespace
{
const char MODUL[] = "include\\topo\\linarcf";
// Marks "no vertex", "no target" and "no owner" alike. It must be tested for before the value is
// used as a position.
constexpr uint32_t SENSE = 0xFFFFFFFFu;

const PUNT_2D *V(const MAGATZEM_LINIES *m, uint32_t l)
{
    return DonaVertexsLinia(m, &m->linies[l]);
}

// The margin widens one box at a time and the tests are strict, so boxes exactly the margin apart
// do not overlap. With a margin of 1, a MaxX of 10 reaches a MinX of 10.5 but not one of 11.
bool Solapen(const ENVOLUPANT &a, const ENVOLUPANT &b, double marge)
{
    return a.MaxX + marge > b.MinX && b.MaxX + marge > a.MinX && a.MaxY + marge > b.MinY &&
           b.MaxY + marge > a.MinY;
}

ENVOLUPANT EnvolupantSegment(const PUNT_2D &a, const PUNT_2D &b)
{
    return {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
}

// Written as v + 1 < n so that an emptied line, with n at 0, gives false instead of wrapping round
// as n - 1 would.
bool Interior(const MAGATZEM_LINIES *m, uint32_t l, uint32_t v)
{
    return v > 0 && v + 1 < m->linies[l].n_vertexs;
}

enum : uint32_t
{
    PAS_RES,
    PAS_CANVI,
    PAS_ERROR
};

// A vertex onto the earlier point the index answers with (inserted otherwise). *eliminada when
// the line went.
uint32_t AjustaVertex(MAGATZEM_LINIES *m, uint32_t l, uint32_t v, bool *eliminada, bool *mogut)
{
    // The point is copied first because the search takes a pointer to it while the line may be
    // edited afterwards. The caller's v is not updated, so callers must check the vertex count
    // again after a move.
    PUNT_2D p = V(m, l)[v];
    uint32_t pos = 0;
    uint32_t r = CercaOInsereixVertex(&p, &pos, &m->index_vertexs, &m->tolerancies.precisio);
    if (r == 2) return PAS_ERROR;
    if (r == 1)
    {
        PUNT_2D g = m->index_vertexs.punts[pos];
        *mogut = true;
        *eliminada = SubstitueixVertexLinia(m, l, &v, &g) != 0;
    }
    return PAS_RES;
}

bool Parteix(MAGATZEM_LINIES *m, uint32_t l, uint32_t v, const PUNT_2D *p)
{
    return ParteixLinia(m, l, v, p) == PARTEIX_LINIA_FETA;
}

// The first close pair of line i with itself or a later line that a rule snaps: snapped and cut.
// PAS_CANVI only when a line really changed, so that the scan can start again; *aplicat when a
// rule snapped a pair at all.
uint32_t Fase1Linia(MAGATZEM_LINIES *m, uint32_t i, bool *aplicat)
{
    const TOLERANCIES_LINIES &tl = m->tolerancies;
    // The larger tolerance serves as a coarse filter for boxes; the rule that applies to a pair
    // then tests its own squared limit, u2 or a2.
    const double r = std::max(tl.arc_snap, tl.undershoot);
    const double u2 = double(tl.undershoot) * tl.undershoot, a2 = double(tl.arc_snap) * tl.arc_snap;
    for (uint32_t j = i; j < m->n_linies; j++)
    {
        if (!m->linies[j].n_vertexs || !Solapen(m->linies[i].envolupant, m->linies[j].envolupant, r)) continue;
        for (uint32_t s = 0; s + 1 < m->linies[i].n_vertexs; s++)
            for (uint32_t t = 0; t + 1 < m->linies[j].n_vertexs; t++)
            {
                const PUNT_2D *vi = V(m, i), *vj = V(m, j);
                if (!Solapen(EnvolupantSegment(vi[s], vi[s + 1]), EnvolupantSegment(vj[t], vj[t + 1]), r)) continue;
                APROPAMENT_SEGMENTS ap;
                CalculaApropamentSegments(m, i, j, s, t, &ap);
                // The first vertex of a segment after the first is also the second vertex of the
                // segment before it, so that approach was already met there; skipping it avoids
                // treating one vertex twice.
                if (!ap.valid || (ap.tipus_a == APROPAMENT_PRIMER && s > 0) ||
                    (ap.tipus_b == APROPAMENT_PRIMER && t > 0))
                    continue;
                // Points within the precision count as already joined, and those at or beyond the
                // radius are out of reach; both limits are excluded. AjustaExtremsITrams must have
                // set the two squared values before this runs.
                if (!(m->precisio2 < ap.distancia2 && ap.distancia2 < m->radi_ajust2)) continue;
                uint32_t li = i, lj = j, si = s, tj = t;
                PUNT_2D A = ap.a, B = ap.b;
                uint8_t ka = ap.tipus_a, kb = ap.tipus_b;
                // Within one line the position further along has to be the one cut first, so that
                // the lower segment number is still usable for the second cut. With s = 5 and t =
                // 2 the swap gives si = 2 and tj = 5, with points and kinds exchanged to match.
                if (i == j && t < s)
                {
                    std::swap(si, tj);
                    std::swap(A, B);
                    std::swap(ka, kb);
                }
                // Turns a segment and its kind of approach into a vertex number: on segment 3, the
                // first end gives vertex 3, the second gives 4, and an inner point gives SENSE.
                const uint32_t va = ka == APROPAMENT_INTERIOR ? SENSE : si + (ka == APROPAMENT_SEGON);
                const uint32_t vb = kb == APROPAMENT_INTERIOR ? SENSE : tj + (kb == APROPAMENT_SEGON);
                // Two segments that do not cross are closest at an end of at least one of them, so
                // two inner points mean the lines were not fully intersected beforehand.
                if (va == SENSE && vb == SENSE)
                {
                    ErrorIntern(__LINE__, MODUL);
                    return PAS_ERROR;
                }
                // True only when v is the first or last vertex of its line; *res then tells
                // whether that end is free. Inner points and inner vertices count as connected.
                auto extrem_lliure = [&](uint32_t l, uint32_t v, uint32_t *res) {
                    *res = EXTREM_CONNECTAT;
                    if (v == SENSE || (v != 0 && v + 1 != m->linies[l].n_vertexs)) return false;
                    *res = EsExtremLliure(m, l, v == 0 ? 0 : 1);
                    return true;
                };
                uint32_t lliure_a = 0, lliure_b = 0;
                uint8_t etiqueta;
                if (tl.undershoot != 0.0f && extrem_lliure(li, va, &lliure_a) && lliure_a != EXTREM_CONNECTAT)
                {
                    if (lliure_a == EXTREM_ERROR) return PAS_ERROR;
                    // A free end is judged by the undershoot alone. With an undershoot of 2 and an
                    // arc snap of 5, a free end at distance 3 is left (9 >= 4), although two
                    // connected parts at that distance would be snapped.
                    if (ap.distancia2 >= u2) continue;
                    // The labels 1 (undershoot) and 2 (arc snap) are used as bits by the node
                    // phase, which tests them as masks, so they must stay separate bits.
                    etiqueta = 1;
                }
                else if (extrem_lliure(lj, vb, &lliure_b) && lliure_b != EXTREM_CONNECTAT)
                {
                    if (lliure_b == EXTREM_ERROR) return PAS_ERROR;
                    if (ap.distancia2 >= u2) continue;
                    etiqueta = 1;
                }
                else
                {
                    if (ap.distancia2 >= a2) continue;
                    etiqueta = 2;
                }
                // Snap: vertices onto the earlier point within the precision, inner points into the index.
                m->index_vertexs.etiqueta_actual = etiqueta;
                *aplicat = true;
                bool eliminada = false, mogut = false;
                uint32_t pos = 0;
                // Each end: the vertex v of line l snapped and read back (a line that went away is a
                // change), or the inner point P put into the index. PAS_RES to go on.
                auto ajusta = [&](uint32_t l, uint32_t v, PUNT_2D &P) -> uint32_t
                {
                    if (v == SENSE)
                        return CercaOInsereixVertex(&P, &pos, &m->index_vertexs, &m->tolerancies.precisio) ==
                                       2
                                   ? PAS_ERROR
                                   : PAS_RES;
                    if (AjustaVertex(m, l, v, &eliminada, &mogut)) return PAS_ERROR;
                    if (eliminada) return PAS_CANVI;
                    // The snap may have dropped vertices, so v is held to the last one left before
                    // the point is read back.
                    P = V(m, l)[std::min(v, m->linies[l].n_vertexs - 1)];
                    return PAS_RES;
                };
                if (uint32_t r = ajusta(li, va, A); r != PAS_RES) return r;
                if (uint32_t r = ajusta(lj, vb, B); r != PAS_RES) return r;
                // A snap may have moved neighbours away: the scan looks again before cutting.
                if (m->linies[li].n_vertexs <= std::max(si + 1, va == SENSE ? 0 : va) ||
                    m->linies[lj].n_vertexs <= std::max(tj + 1, vb == SENSE ? 0 : vb))
                    return PAS_CANVI;
                // Cut so that A and B become line ends; j (not before i) first.
                bool ok = true, tallat = false;
                // Only an inner point or an inner vertex needs a cut, since a vertex at the end of
                // its line is already an end. An inner point is passed along to become a vertex;
                // an existing vertex needs no point.
                if (vb == SENSE)
                    ok = tallat = Parteix(m, lj, tj, &B);
                else if (Interior(m, lj, vb))
                    ok = tallat = Parteix(m, lj, vb, nullptr);
                // When both positions are the same vertex of the same line, the first cut has
                // already made it an end, and a second one is left out.
                if (ok && va == SENSE)
                    ok = tallat = Parteix(m, li, si, &A);
                else if (ok && Interior(m, li, va) && !(li == lj && va == vb))
                    ok = tallat = Parteix(m, li, va, nullptr);
                if (!ok) return PAS_ERROR;
                // Without a move or a cut the scan goes on to the next pair. Reporting a change
                // here would make the caller scan the same line for ever, because the same pair
                // would be found again.
                if (mogut || tallat) return PAS_CANVI;
            }
    }
    return PAS_RES;
}

// Entries per unit of x, to guess where a point lies in the index. With 101 entries from x = 0 to
// x = 50 the factor is 2, so x = 10 gives entry 20. It is 0 for fewer than two entries or an x
// range lost in rounding, which avoids a division by almost nothing; guesses then start at entry
// 0.
double FactorPista(const INDEX_VERTEXS_ORDENATS *index)
{
    if (index->n < 2) return 0.0;
    double x0 = index->punts[0].x, x1 = index->punts[index->n - 1].x;
    if (!(x1 - x0 > 25.0 * 2.220446049250313e-16 * std::max(fabs(x0), fabs(x1)))) return 0.0;
    return (index->n - 1) / (x1 - x0);
}
} // namespace

uint32_t SituaExtremsLinia(uint32_t extrems[2], const MAGATZEM_LINIES *m, uint32_t l, double factor)
{
    const INDEX_VERTEXS_ORDENATS *index = &m->index_vertexs;
    const LINIA_MAGATZEM *linia = &m->linies[l];
    for (int e = 0; e < 2; e++)
    {
        const PUNT_2D *p = &V(m, l)[e ? linia->n_vertexs - 1 : 0];
        const void *r = nullptr;
        if (index->n)
        {
            double g = (p->x - index->punts[0].x) * factor;
            // The guess is held within 0 and n - 1 before the conversion, since a negative or too
            // large double cannot be turned into a valid position. A poor guess is only a starting
            // point for the bisection.
            size_t pista = !(g > 0) ? 0 : g >= double(index->n - 1) ? index->n - 1 : size_t(g);
            r = CercaBinariaPunter(p, index->punts, index->n, sizeof(PUNT_2D), ComparaPuntsTol, pista);
        }
        // An end without an entry breaks the rule that AjustaExtremsLiniesIndex sets up before
        // these searches, hence an internal error rather than a normal result.
        if (!r)
        {
            ErrorIntern(__LINE__, MODUL);
            return 1;
        }
        extrems[e] = static_cast<uint32_t>(static_cast<const PUNT_2D *>(r) - index->punts);
    }
    return 0;
}

uint32_t BuscaDestiNode(const MAGATZEM_LINIES *m, const uint8_t *indicadors, const uint32_t *propietaris,
                        uint32_t k, uint8_t mascara, double tolerancia)
{
    if (tolerancia == 0.0) return k;
    const INDEX_VERTEXS_ORDENATS *index = &m->index_vertexs;
    const PUNT_2D pk = index->punts[k];
    uint32_t millor = k;
    double millor_d2 = 0;
    auto prova = [&](uint32_t c) {
        const PUNT_2D pc = index->punts[c];
        // Targets are never newer than k, so with distinct serials two entries cannot choose each
        // other. Entries already claimed by k are passed over, as are entries that are no line
        // end.
        if (!(indicadors[c] & NODE_EXTREM) || index->serials[c] > index->serials[k] || propietaris[c] == k) return;
        if (mascara && !(index->etiquetes[c] & mascara)) return;
        if (!EsDistanciaMenorTol(pk.x, pk.y, pc.x, pc.y, tolerancia)) return;
        double d2 = (pk.x - pc.x) * (pk.x - pc.x) + (pk.y - pc.y) * (pk.y - pc.y);
        // The first candidate accepted is taken whatever its distance; a later one must be
        // strictly nearer, so on a tie the one tried first stays, and entries before k are tried
        // first.
        if (millor == k || d2 < millor_d2)
        {
            millor = c;
            millor_d2 = d2;
        }
    };
    // The index is sorted by x, so each walk can stop at the first entry further than the
    // tolerance in x alone. With k at x = 10 and a tolerance of 2, only entries from 8 to 12 are
    // tried.
    for (uint32_t c = k; c-- > 0 && pk.x - index->punts[c].x <= tolerancia;)
        prova(c);
    for (uint32_t c = k + 1; c < index->n && index->punts[c].x - pk.x <= tolerancia; c++)
        prova(c);
    return millor;
}

uint32_t AjustaExtremsITrams(MAGATZEM_LINIES *m)
{
    const TOLERANCIES_LINIES &tl = m->tolerancies;
    const double r = std::max(tl.arc_snap, tl.undershoot);
    m->radi_ajust2 = r * r;
    m->precisio2 = double(tl.precisio) * tl.precisio;
    m->drecera_interseccio = 0;
    // With the three snapping tolerances at zero there is nothing to do, but the squared limits
    // above are stored in the store even so.
    if (tl.arc_snap == 0.0f && tl.undershoot == 0.0f && tl.node_snap == 0.0f) return AJUST_EXTREMS_CAP_CANVI;
    FixaTolerancies(tl.precisio, tl.precisio);
    bool canvi = false;
    if (tl.arc_snap != 0.0f || tl.undershoot != 0.0f)
    {
        // The line count is read again on each turn because cuts add lines, and these must be
        // scanned as well.
        for (uint32_t i = 0; i < m->n_linies;)
        {
            if (!m->linies[i].n_vertexs)
            {
                i++;
                continue;
            }
            bool aplicat = false;
            uint32_t res = Fase1Linia(m, i, &aplicat);
            canvi = canvi || aplicat;
            if (res == PAS_ERROR)
            {
                // The label is put back to 0 on this path too, or entries inserted later would
                // carry the label of the last rule applied.
                m->index_vertexs.etiqueta_actual = 0;
                return AJUST_EXTREMS_ERROR;
            }
            if (res != PAS_CANVI) i++; // else the same line is scanned again
        }
        m->index_vertexs.etiqueta_actual = 0;
    }
    // Every end has an entry of the index (inserted now when a step left one out).
    if (AjustaExtremsLiniesIndex(m)) return AJUST_EXTREMS_ERROR;

    // Node snapping.
    const INDEX_VERTEXS_ORDENATS *index = &m->index_vertexs;
    const uint32_t n = index->n;
    // By index position: where the entry goes, who has claimed it, and its NODE_ flags.
    std::vector<uint32_t> desti, propietari;
    std::vector<uint8_t> ind;
    try
    {
        desti.assign(n, SENSE);
        propietari.assign(n, SENSE);
        ind.assign(n, 0);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return AJUST_EXTREMS_ERROR;
    }
    const double factor = FactorPista(index);
    std::vector<std::array<uint32_t, 2>> extrems(m->n_linies);
    for (uint32_t l = 0; l < m->n_linies; l++)
    {
        if (!m->linies[l].n_vertexs) continue;
        if (SituaExtremsLinia(extrems[l].data(), m, l, factor)) return AJUST_EXTREMS_ERROR;
        for (uint32_t e = 0; e < 2; e++)
        {
            uint32_t k = extrems[l][e];
            // Several line ends can share an entry; the first one met sets its flags and the rest
            // are skipped.
            if (ind[k] & NODE_EXTREM) continue;
            ind[k] = NODE_EXTREM;
            uint32_t lliure = EsExtremLliure(m, l, e);
            if (lliure == EXTREM_ERROR) return AJUST_EXTREMS_ERROR;
            if (lliure == EXTREM_LLIURE) ind[k] |= NODE_EXTREM_LLIURE;
        }
    }
    for (uint32_t k = 0; k < n; k++)
        if (ind[k]) propietari[k] = k;
    const double a = tl.arc_snap, u = tl.undershoot, ns = tl.node_snap;
    for (uint32_t l = m->n_linies; l-- > 0;)
    {
        if (!m->linies[l].n_vertexs) continue;
        for (int e = 1; e >= 0; e--)
        {
            uint32_t k = extrems[l][e];
            if (desti[k] != SENSE) continue;
            // The node snap tolerance is tried first, among ends of whatever label. Only if it
            // finds nothing does a labelled entry search with its own rule's tolerance, and then
            // only among ends with that label. With a node snap of 1 and an undershoot of 3, an
            // entry labelled 1 with no end within 1 looks up to 3. A smaller rule tolerance is
            // skipped, as the first search covered it.
            uint32_t d = BuscaDestiNode(m, ind.data(), propietari.data(), k, 0, ns);
            if (d == k && (index->etiquetes[k] & 1) && u != 0 && u >= ns)
                d = BuscaDestiNode(m, ind.data(), propietari.data(), k, 1, u);
            if (d == k && (index->etiquetes[k] & 2) && a != 0 && a >= ns)
                d = BuscaDestiNode(m, ind.data(), propietari.data(), k, 2, a);
            desti[k] = d;
            if (d == k) continue;
            // The claim goes to the claimer with the lowest serial. If serial 7 holds it, serial 9
            // leaves it alone and serial 4 takes it over; the target chosen in desti stays in
            // either case.
            if ((ind[d] & NODE_RECLAMAT) && index->serials[k] >= index->serials[propietari[d]]) continue;
            ind[d] |= NODE_RECLAMAT;
            propietari[d] = k;
        }
    }
    // A free end claimed by a connected end goes to it rather than the other way round.
    for (uint32_t l = 0; l < m->n_linies; l++)
    {
        if (!m->linies[l].n_vertexs) continue;
        for (uint32_t e = 0; e < 2; e++)
        {
            uint32_t k = extrems[l][e], o = propietari[k];
            if (desti[k] == k && (ind[k] & NODE_RECLAMAT) && (ind[k] & NODE_EXTREM_LLIURE) && o != k && o != SENSE &&
                !(ind[o] & NODE_EXTREM_LLIURE))
            {
                // If free entry 5 stays put and connected entry 8 has claimed it, 5 now goes to 8
                // and 8 stays. Other entries that chose 5 still point to it and are taken on by
                // the chain step below.
                desti[k] = o;
                desti[o] = o;
                ind[k] &= ~NODE_RECLAMAT;
            }
        }
    }
    // Chains: an entry follows its target on while the next point is within its tolerance.
    for (uint32_t k = 0; k < n; k++)
    {
        uint32_t d = desti[k];
        if (d == SENSE || d == k) continue;
        // Targets are line ends, and each line end was given a target above, so an empty one here
        // means the arrays disagree.
        if (desti[d] == SENSE)
        {
            ErrorIntern(__LINE__, MODUL);
            return AJUST_EXTREMS_ERROR;
        }
        if (desti[d] == d) continue;
        const uint8_t et = index->etiquetes[k];
        const double tol = (et & 1) ? u : (et & 2) ? a : ns;
        const PUNT_2D pk = index->punts[k];
        auto a_prop = [&](uint32_t c) {
            return EsDistanciaMenorTol(pk.x, pk.y, index->punts[c].x, index->punts[c].y, tol) != 0;
        };
        // The target is itself moving to a point out of k's reach, so following it would not join
        // them; k stays where it is.
        if (!a_prop(desti[d]))
        {
            desti[k] = k;
            continue;
        }
        uint32_t c = desti[d];
        // Distances are measured from k's own position, not from step to step, so a chain cannot
        // carry an end further than its tolerance. The count pas bounds the walk should the
        // targets form a ring.
        for (uint32_t pas = 0; pas < n && desti[c] != SENSE && desti[c] != c && a_prop(desti[c]); pas++)
            c = desti[c];
        desti[k] = c;
    }
    // Every end onto its target.
    for (uint32_t l = 0; l < m->n_linies;)
    {
        if (!m->linies[l].n_vertexs)
        {
            l++;
            continue;
        }
        bool eliminada = false;
        for (uint32_t e = 0; e < 2 && !eliminada; e++)
        {
            uint32_t ex[2];
            // Both ends are looked up again for each move, because moving the first end may have
            // changed the vertices of the line.
            if (SituaExtremsLinia(ex, m, l, factor)) return AJUST_EXTREMS_ERROR;
            uint32_t k = ex[e];
            if (desti[k] == SENSE)
            {
                ErrorIntern(__LINE__, MODUL);
                return AJUST_EXTREMS_ERROR;
            }
            if (desti[k] == k) continue;
            PUNT_2D p = index->punts[desti[k]];
            uint32_t v = e ? m->linies[l].n_vertexs - 1 : 0;
            canvi = true;
            eliminada = SubstitueixVertexLinia(m, l, &v, &p) != 0;
        }
        // After a removal the same slot is examined again, since it may be empty or hold another
        // line.
        if (!eliminada) l++;
    }
    return canvi ? AJUST_EXTREMS_CANVIS : AJUST_EXTREMS_CAP_CANVI;
}

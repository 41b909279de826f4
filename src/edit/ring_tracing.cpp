/*
 * Builds polygon rings out of loose arc entries and gives them their direction. The tracing takes
 * entries from a pool shared by successive rings and goes from node to node, choosing the next arc
 * by angle, until it is back at its first entry. The orientation works on a finished ring: it
 * looks at the two neighbours of the topmost vertex and reverses the entries in place when they
 * run the wrong way. Both rely on the inversion flag for the direction of a walk and leave the
 * closing flag on the ring's last entry.
 */
#include "edit/ring_tracing.h"

#include "edit/edit_files.h"
#include "edit/layer_records.h"
#include "edit/polygon_support.h"
#include "general/internal_error.h"
#include "vector/node_geometry.h"
#include "vector/plane_geometry.h"

#include <algorithm>
#include <cmath>

namespace
{
// The node where an entry's walk ends, and where it starts.
uint32_t NodeFinal(const ENTRADA_LLISTA_ARCS &e, const REGISTRE_ARC *arcs)
{
    return (e.indicadors & ARC_INVERTIT) ? arcs[e.arc].node_ini : arcs[e.arc].node_fi;
}

// The run of pool entries of arc `a`: [primer, fi).
void RunArc(const std::vector<ENTRADA_LLISTA_ARCS> &pool, uint32_t a, size_t *primer, size_t *fi)
{
    auto menor = [](const ENTRADA_LLISTA_ARCS &x, uint32_t v) { return x.arc < v; };
    // The binary search needs the pool sorted by arc number; erasing entries keeps that order. An
    // absent arc gives an empty run.
    auto p = std::lower_bound(pool.begin(), pool.end(), a, menor);
    auto q = p;
    while (q != pool.end() && q->arc == a)
        ++q;
    *primer = static_cast<size_t>(p - pool.begin());
    *fi = static_cast<size_t>(q - pool.begin());
}

// Direction in [0, 2 pi) in which the walk of an entry leaves node `node`.
double AngleSortida(FILE *f_arc, const REGISTRE_ARC *arcs, uint32_t arc, bool invertit)
{
    return CalculaAngleArcANode(f_arc, arcs, arc, false, !invertit);
}
} // namespace

// Appends one ring to `sortida` and removes its entries from `pool`. Returns 0 when done, 1 when a
// node's arc list cannot be read and 2 on reaching a dangling end; after 1 or 2 both vectors stay
// partly changed. `inici` must be a valid position in the pool.
int RecorreAnellPerAngleMinim(std::vector<ENTRADA_LLISTA_ARCS> &sortida,
                              std::vector<ENTRADA_LLISTA_ARCS> &pool, uint32_t inici, uint8_t exterior,
                              const REGISTRE_ARC *arcs, const REGISTRE_NODE *nodes, FILE *f_arc, FILE *f_nod,
                              std::vector<uint32_t> &llista_node)
{
    const uint8_t bit_ext = exterior ? ARC_ANELL_EXTERIOR : 0;
    // The first entry is copied but stays in the pool until the end, so that meeting it again
    // among the candidates tells that the ring is closed.
    sortida.push_back(
        {static_cast<uint8_t>((pool[inici].indicadors & ARC_INVERTIT) | bit_ext), pool[inici].arc});
    for (;;)
    {
        const ENTRADA_LLISTA_ARCS darrera = sortida.back();
        const uint32_t node = NodeFinal(darrera, arcs);
        const REGISTRE_NODE &rn = nodes[node];
        if (rn.tipus_node == NODE_FINAL)
        {
            ErrorIntern(__LINE__, MODUL_POLIGONS);
            return 2;
        }
        // The arc closes on itself here, so the ring is complete.
        if (rn.tipus_node == NODE_ANELL) break;
        // The buffer only grows, so values beyond `rn.n_arcs` may be left from another node.
        if (llista_node.size() < rn.n_arcs) llista_node.resize(rn.n_arcs);
        if (rn.n_arcs && !LlegeixU32Edicio(f_nod, "", rn.offset_arcs, llista_node.data(), rn.n_arcs))
            return 1;

        struct CANDIDAT
        {
            size_t pos;
            uint8_t indicadors;
        };
        std::vector<CANDIDAT> candidats;
        for (uint32_t k = 0; k < rn.n_arcs; k++)
        {
            const uint32_t a = llista_node[k];
            if (a == darrera.arc) continue;
            size_t p = 0, q = 0;
            RunArc(pool, a, &p, &q);
            if (p == q) continue;
            const REGISTRE_ARC &ra = arcs[a];
            // An arc with both its sides in the pool has two entries, and taking the wrong one
            // would use up the side that another walk needs.
            if (q - p >= 2 && ra.node_ini != ra.node_fi)
            {
                // Only the entry that leaves this node.
                const uint8_t i2 = pool[p + 1].indicadors;
                const bool segona = (ra.node_ini == node && !(i2 & ARC_INVERTIT)) ||
                                    (ra.node_fi == node && (i2 & ARC_INVERTIT));
                q = segona ? p + 2 : p + 1;
                if (segona) p++;
            }
            for (size_t r = p; r < q; r++)
            {
                // Turns the entry so that its walk leaves this node; an arc with both ends here
                // keeps its flag, as either direction leaves it.
                uint8_t ind = pool[r].indicadors;
                if (!(ind & ARC_INVERTIT) && ra.node_fi == node && ra.node_ini != node)
                    ind |= ARC_INVERTIT;
                else if ((ind & ARC_INVERTIT) && ra.node_ini == node && ra.node_fi != node)
                    ind &= static_cast<uint8_t>(~ARC_INVERTIT);
                candidats.push_back({r, ind});
            }
        }
        if (candidats.empty()) break;
        size_t guanya = 0;
        if (candidats.size() > 1)
        {
            // Back along the arriving arc.
            const double ref = CalculaAngleArcANode(f_arc, arcs, darrera.arc, false,
                                                    (darrera.indicadors & ARC_INVERTIT) != 0);
            double millor = 0;
            for (size_t c = 0; c < candidats.size(); c++)
            {
                const CANDIDAT &x = candidats[c];
                double d =
                    AngleSortida(f_arc, arcs, pool[x.pos].arc, (x.indicadors & ARC_INVERTIT) != 0) - ref;
                // Brings the turn into [0, 2 pi). With `ref` = 6.0, exits at 1.0 and 3.0 give
                // turns of about 1.28 and 3.28, and the first wins. On equal turns the earlier
                // candidate stays.
                if (d < 0) d += VOLTA_SENCERA;
                if (c == 0 || d < millor)
                {
                    millor = d;
                    guanya = c;
                }
            }
        }
        const CANDIDAT w = candidats[guanya];
        if (w.pos == inici) break;
        sortida.push_back({static_cast<uint8_t>((w.indicadors & ARC_INVERTIT) | bit_ext), pool[w.pos].arc});
        pool.erase(pool.begin() + static_cast<long>(w.pos));
        // Erasing an earlier entry shifts the start down: with `inici` = 5 and the winner at 2,
        // the start is now at 4.
        if (w.pos < inici) inici--;
        if (pool.empty()) break;
    }
    sortida.back().indicadors |= ARC_TANCA_ANELL;
    if (inici < pool.size()) pool.erase(pool.begin() + inici);
    return 0;
}

// Returns 0 when the ring already runs the right way, 1 when it was reversed and 2 when vertices
// cannot be read or an arc has fewer than two. The entries must form one whole ring in walking
// order.
int OrientaAnell(ENTRADA_LLISTA_ARCS *e, uint32_t n, uint8_t exterior, FILE *f_arc, const REGISTRE_ARC *arcs)
{
    if (n == 0) return 0;
    uint32_t j = 0;
    for (uint32_t k = 1; k < n; k++)
        if (arcs[e[k].arc].envolupant.MaxY > arcs[e[j].arc].envolupant.MaxY) j = k;
    // The vertices of an entry in ring order.
    auto vertexs = [&](uint32_t k, std::vector<PUNT_2D> &v)
    {
        const REGISTRE_ARC &a = arcs[e[k].arc];
        if (!LlegeixVertexsEdicio(f_arc, "", a.offset_vertexs, a.n_vertexs, v)) return false;
        if (e[k].indicadors & ARC_INVERTIT) std::reverse(v.begin(), v.end());
        return v.size() >= 2;
    };
    std::vector<PUNT_2D> w, wp, wf;
    if (!vertexs(j, w)) return 2;
    // The topmost vertex in the arc's own order (the first on equality).
    size_t t = 0;
    const bool inv = (e[j].indicadors & ARC_INVERTIT) != 0;
    for (size_t k = 0; k < w.size(); k++)
    {
        // Comparing positions in the arc's own order picks the same vertex whichever way the entry
        // walks the arc.
        const size_t propi = inv ? w.size() - 1 - k : k;
        const size_t actual = inv ? w.size() - 1 - t : t;
        if (w[k].y > w[t].y || (w[k].y == w[t].y && propi < actual)) t = k;
    }
    PUNT_2D ant, seg;
    if (t > 0)
        ant = w[t - 1];
    else
    {
        if (!vertexs((j + n - 1) % n, wp)) return 2;
        // The last vertex of the previous entry is the shared node, the same point as w[0], so the
        // neighbour is the one before it. In a ring of one arc the index wraps to that same arc.
        ant = wp[wp.size() - 2];
    }
    if (t + 1 < w.size())
        seg = w[t + 1];
    else
    {
        if (!vertexs((j + 1) % n, wf)) return 2;
        seg = wf[1];
    }
    auto angle = [&](const PUNT_2D &p)
    {
        double a = std::atan2(p.y - w[t].y, p.x - w[t].x);
        return a < 0 ? a + VOLTA_SENCERA : a;
    };
    // Both neighbours lie at or below the topmost vertex: a direction straight to the right ends
    // the range of the angles, whichever neighbour it leads to.
    double a1 = angle(ant), a2 = angle(seg);
    if (std::fabs(a1) <= 1e-5) a1 += VOLTA_SENCERA;
    if (std::fabs(a2) <= 1e-5) a2 += VOLTA_SENCERA;
    // With the top at (0, 1), the previous vertex at (-1, 0) and the next at (1, 0), the angles
    // are about 3.93 and 5.50: clockwise with y upwards, which is kept for an outer ring and
    // reversed for a hole.
    if ((exterior && a1 < a2) || (!exterior && a2 < a1)) return 0;
    std::reverse(e, e + n);
    for (uint32_t k = 0; k < n; k++)
    {
        // Reversing the order also swaps the ends of each walk, so 3, 7 inverted, 9 becomes 9
        // inverted, 7, 3 inverted. The closing flag, now on the first entry, has to move to the
        // new last one.
        e[k].indicadors ^= ARC_INVERTIT;
        e[k].indicadors &= static_cast<uint8_t>(~ARC_TANCA_ANELL);
    }
    e[n - 1].indicadors |= ARC_TANCA_ANELL;
    return 1;
}

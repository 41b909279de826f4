#include "topo/pairwise_nodes.h"

#include "general/internal_error.h"
#include "topo/input_geometry.h"
#include "topo/line_editing.h"
#include "topo/segment_relations.h"
#include "topo/vertex_index.h"
#include "vector/tolerance_geometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

using namespace kxparells;

namespace
{
const char MODUL[] = "include\\topo\\linarcf";

// The lines with a vertex at p, and that vertex.
std::vector<std::pair<uint32_t, uint32_t>> VertexsAlPunt(const MAGATZEM_LINIES *m, const PUNT_2D &p)
{
    std::vector<std::pair<uint32_t, uint32_t>> r;
    for (uint32_t l = 0; l < m->n_linies; l++)
    {
        const LINIA_MAGATZEM &linia = m->linies[l];
        const ENVOLUPANT &e = linia.envolupant;
        if (!linia.n_vertexs || !(p.x >= e.MinX && p.x <= e.MaxX && p.y >= e.MinY && p.y <= e.MaxY)) continue;
        const PUNT_2D *v = V(m, l);
        for (uint32_t k = 0; k < linia.n_vertexs; k++)
            if (Iguals(v[k], p)) r.emplace_back(l, k);
    }
    return r;
}

// Of the places near the input lines of `linies` around c, the one whose farthest line is nearest
// (within the precision, unless `a_tot_preu`), no farther than three times the precision from c,
// not within the precision of a point of `apartats` nor of a stored point other than `excepte`;
// ties go to the nearest to c. In the last passes (`a_tot_preu`), before a place beyond the
// precision of a line is taken, the places right beside the points that keep it from those lines
// are tried, and then the stored points themselves: *fusio tells that the node is to merge with the
// stored point at *lloc.
bool MillorLloc(const MAGATZEM_LINIES *m, const std::vector<uint32_t> &linies, const PUNT_2D &c,
                std::vector<PUNT_2D> extres, const std::vector<PUNT_2D> &apartats, const PUNT_2D *excepte,
                bool a_tot_preu, PUNT_2D *lloc, bool *fusio = nullptr)
{
    const double tol = m->tolerancies.precisio, tol2 = tol * tol;
    const SEGMENTS_ELEMENTS entrades = SegmentsEntradaLinies(m->geometria_entrada, m, linies, c, 4 * tol);
    std::vector<std::pair<PUNT_2D, PUNT_2D>> segments;
    for (const auto &e : entrades.segments)
        segments.emplace_back(e.a, e.b);
    std::vector<PUNT_2D> candidats = LlocsProperSegments(segments, c);
    candidats.insert(candidats.end(), extres.begin(), extres.end());
    const double dins = DonaPrecisio2Entrada(m->geometria_entrada);
    double millor = a_tot_preu ? DBL_MAX : dins, desplacament_millor = 0;
    bool trobat = false;
    if (fusio) *fusio = false;
    // `guardat`: q is the stored point to merge with.
    const auto Prova = [&](const PUNT_2D &q, bool guardat)
    {
        const double dx = q.x - c.x, dy = q.y - c.y, desplacament = dx * dx + dy * dy;
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || desplacament > 9 * tol2) return;
        const double d = Distancia2Elements(entrades, q);
        if (d > millor || (trobat && d == millor && desplacament >= desplacament_millor)) return;
        // A neighbour that is the stored point itself goes with the merge.
        if (std::any_of(apartats.begin(), apartats.end(),
                        [&](const PUNT_2D &a)
                        { return Coincideixen(m, q, a) && !(guardat && Iguals(q, a)); }))
            return;
        if (!guardat && HiHaVertexIndexProper(&m->index_vertexs, &q, tol, excepte)) return;
        millor = d;
        desplacament_millor = desplacament;
        *lloc = q;
        trobat = true;
        if (fusio) *fusio = guardat;
    };
    for (const PUNT_2D &q : candidats)
        Prova(q, false);
    if (!a_tot_preu || millor <= dins) return trobat;
    std::vector<PUNT_2D> guardats;
    const auto Afegeix = [](const PUNT_2D *p, void *v)
    { static_cast<std::vector<PUNT_2D> *>(v)->push_back(*p); };
    RecorreVertexsIndexPropers(&m->index_vertexs, &c, 4 * tol, excepte, Afegeix, &guardats);
    std::vector<PUNT_2D> obstacles = apartats;
    obstacles.insert(obstacles.end(), guardats.begin(), guardats.end());
    // Just outside the precision, where the plain distance test finds them apart.
    for (const PUNT_2D &q : LlocsEntreApartats(entrades, c, 3 * tol, obstacles, tol * (1 + 1e-9)))
        Prova(q, false);
    if (millor <= dins || !fusio) return trobat;
    // A stored point within the precision of every line: the two nodes become one there.
    millor = std::min(millor, dins);
    for (const PUNT_2D &q : guardats)
        Prova(q, true);
    return trobat;
}
} // namespace

uint32_t RecolocaNode(MAGATZEM_LINIES *m, PUNT_2D *node, const std::vector<UNIO_NODE> &unions,
                      const PUNT_2D *preferit, bool a_tot_preu, std::vector<PUNT_2D> *canvis)
{
    const PUNT_2D c = *node;
    const auto usuaris = VertexsAlPunt(m, c);
    std::vector<uint32_t> linies;
    std::vector<PUNT_2D> apartats;
    const auto Veins = [&](uint32_t l, uint32_t k, bool segment)
    {
        const uint32_t n = m->linies[l].n_vertexs;
        const PUNT_2D *v = V(m, l);
        if (segment) apartats.push_back(v[k]);
        if (!segment && k > 0) apartats.push_back(v[k - 1]);
        if (k + 1 < n) apartats.push_back(v[k + 1]);
    };
    for (const auto &[l, k] : usuaris)
    {
        linies.push_back(l);
        Veins(l, k, false);
    }
    for (const UNIO_NODE &u : unions)
    {
        linies.push_back(u.linia);
        Veins(u.linia, u.vertex, u.segment);
    }
    std::sort(linies.begin(), linies.end());
    linies.erase(std::unique(linies.begin(), linies.end()), linies.end());
    std::vector<PUNT_2D> extres{c};
    if (preferit)
    {
        extres.push_back(*preferit);
        extres.push_back({(c.x + preferit->x) / 2, (c.y + preferit->y) / 2});
    }
    PUNT_2D lloc;
    bool fusio = false;
    if (!MillorLloc(m, linies, c, extres, apartats, &c, a_tot_preu, &lloc, &fusio)) return NODE_SENSE_LLOC;
    if (fusio)
    {
        // The node's own point goes, and its vertices go onto the stored point; a piece between
        // the two goes too. Lines from the last one, so that a removed line leaves the numbers of
        // the others; the contact is looked at again with the merged node.
        if (TreuVertexIndex(&m->index_vertexs, &c))
        {
            ErrorIntern(__LINE__, MODUL);
            return NODE_ERROR;
        }
        auto ordre = usuaris;
        std::sort(ordre.rbegin(), ordre.rend());
        for (const auto &[l, k] : ordre)
        {
            uint32_t v = k;
            SubstitueixVertexLinia(m, l, &v, &lloc);
        }
        if (canvis)
        {
            canvis->push_back(c);
            canvis->push_back(lloc);
        }
        *node = lloc;
        return NODE_FUSIONAT;
    }
    if (!Iguals(lloc, c))
    {
        if (MouVertexIndex(&m->index_vertexs, &c, &lloc))
        {
            ErrorIntern(__LINE__, MODUL);
            return NODE_ERROR;
        }
        // Apart from their neighbours, the vertices moved here take none with them.
        for (const auto &[l, k] : usuaris)
        {
            uint32_t v = k;
            if (SubstitueixVertexLinia(m, l, &v, &lloc) || v != k)
            {
                ErrorIntern(__LINE__, MODUL);
                return NODE_ERROR;
            }
        }
        if (canvis)
        {
            canvis->push_back(c);
            canvis->push_back(lloc);
        }
    }
    *node = lloc;
    for (const UNIO_NODE &u : unions)
    {
        uint32_t v = u.vertex;
        if (u.segment || Iguals(V(m, u.linia)[v], lloc)) continue;
        if (canvis) canvis->push_back(lloc);
        // A joining vertex may lie within the precision of a neighbour that is not: line numbers
        // may change from here.
        if (SubstitueixVertexLinia(m, u.linia, &v, &lloc) || v != u.vertex) return NODE_FUSIONAT;
    }
    return NODE_RECOLOCAT;
}

bool LlocNodePropi(const MAGATZEM_LINIES *m, uint32_t i, uint32_t s, uint32_t j, uint32_t t, const PUNT_2D &x,
                   PUNT_2D *lloc)
{
    const std::vector<PUNT_2D> apartats{V(m, i)[s], V(m, i)[s + 1], V(m, j)[t], V(m, j)[t + 1]};
    return MillorLloc(m, {i, j}, x, {x}, apartats, nullptr, false, lloc);
}

bool CreuamentAlNode(const MAGATZEM_LINIES *m, const PUNT_2D &c, uint32_t j, uint32_t t, uint32_t *l,
                     uint32_t *a, PUNT_2D *x)
{
    const auto Orienta = [](const PUNT_2D &p, const PUNT_2D &q, const PUNT_2D &r)
    { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
    const PUNT_2D C = V(m, j)[t], D = V(m, j)[t + 1];
    for (const auto &[linia, k] : VertexsAlPunt(m, c))
        for (uint32_t d = 0; d < 2; d++)
        {
            // The segments before and after the vertex; those of line j next to segment t share a vertex with
            // it.
            if ((d == 0 && k == 0) || (d == 1 && k + 1 >= m->linies[linia].n_vertexs)) continue;
            const uint32_t s = d == 0 ? k - 1 : k;
            if (linia == j && s + 1 >= t && s <= t + 1) continue;
            const PUNT_2D A = V(m, linia)[s], B = V(m, linia)[s + 1];
            if (!(Orienta(A, B, C) * Orienta(A, B, D) < 0 && Orienta(C, D, A) * Orienta(C, D, B) < 0))
                continue;
            if (!PuntCreuamentSegments(&A, &B, &C, &D, x)) continue;
            *l = linia;
            *a = s;
            return true;
        }
    return false;
}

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

// The vertices around a node that it must not reach: the neighbours of its own vertices and, for
// the lines that join it, those of their vertices (or the ends of their segments).
void AfegeixVeins(const MAGATZEM_LINIES *m, uint32_t l, uint32_t k, bool segment,
                  std::vector<PUNT_2D> *apartats)
{
    const uint32_t n = m->linies[l].n_vertexs;
    const PUNT_2D *v = V(m, l);
    if (segment) apartats->push_back(v[k]);
    if (!segment && k > 0) apartats->push_back(v[k - 1]);
    if (k + 1 < n) apartats->push_back(v[k + 1]);
}

// Of the places near the input lines of `linies` around c, the one whose farthest line is nearest
// (within the precision, unless `a_tot_preu`), no farther than three times the precision from c,
// not within the precision of a point of `apartats` nor of a stored point other than `excepte`;
// ties go to the nearest to c. In the last passes (`a_tot_preu`), before a place beyond the
// precision of a line is taken, the places right beside the points that keep it from those lines
// are tried too. *distancia2: the square of the distance from the place found to its farthest line.
bool MillorLloc(const MAGATZEM_LINIES *m, const std::vector<uint32_t> &linies, const PUNT_2D &c,
                std::vector<PUNT_2D> extres, const std::vector<PUNT_2D> &apartats, const PUNT_2D *excepte,
                bool a_tot_preu, PUNT_2D *lloc, double *distancia2 = nullptr,
                const std::vector<PUNT_2D> &ancores = {})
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
    const auto Prova = [&](const PUNT_2D &q)
    {
        const double dx = q.x - c.x, dy = q.y - c.y, desplacament = dx * dx + dy * dy;
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || desplacament > 9 * tol2) return;
        const double d = Distancia2Elements(entrades, q);
        if (d > millor || (trobat && d == millor && desplacament >= desplacament_millor)) return;
        if (std::any_of(apartats.begin(), apartats.end(),
                        [&](const PUNT_2D &a) { return Coincideixen(m, q, a); }))
            return;
        if (!std::all_of(ancores.begin(), ancores.end(),
                         [&](const PUNT_2D &a) { return Coincideixen(m, q, a); }))
            return;
        if (HiHaVertexIndexProper(&m->index_vertexs, &q, tol, excepte)) return;
        millor = d;
        desplacament_millor = desplacament;
        *lloc = q;
        trobat = true;
    };
    for (const PUNT_2D &q : candidats)
        Prova(q);
    if (a_tot_preu && millor > dins)
    {
        std::vector<PUNT_2D> obstacles = apartats;
        const auto Afegeix = [](const PUNT_2D *p, void *v)
        { static_cast<std::vector<PUNT_2D> *>(v)->push_back(*p); };
        RecorreVertexsIndexPropers(&m->index_vertexs, &c, 4 * tol, excepte, Afegeix, &obstacles);
        // Just outside the precision, where the plain distance test finds them apart.
        for (const PUNT_2D &q : LlocsEntreApartats(entrades, c, 3 * tol, obstacles, tol * (1 + 1e-9)))
            Prova(q);
    }
    if (distancia2) *distancia2 = millor;
    return trobat;
}

// Where the node at c (its lines `linies`, the points it must not reach `apartats`) and a stored
// point near it may become one node within the precision of every line of both: the vertices and
// crossings of those lines, the place where their farthest is nearest, and the stored point
// itself; no farther than three times the precision from c, not within the precision of another
// stored point nor of a point either node must not reach (but the two nodes themselves). Of all
// the stored points, the place whose farthest line is nearest; *altre: the stored point.
bool LlocFusio(const MAGATZEM_LINIES *m, const std::vector<uint32_t> &linies, const PUNT_2D &c,
               const std::vector<PUNT_2D> &apartats, PUNT_2D *lloc, PUNT_2D *altre)
{
    const double tol = m->tolerancies.precisio, tol2 = tol * tol;
    std::vector<PUNT_2D> guardats;
    const auto Afegeix = [](const PUNT_2D *p, void *v)
    { static_cast<std::vector<PUNT_2D> *>(v)->push_back(*p); };
    RecorreVertexsIndexPropers(&m->index_vertexs, &c, 3 * tol, &c, Afegeix, &guardats);
    double millor = DonaPrecisio2Entrada(m->geometria_entrada), desplacament_millor = 0;
    bool trobat = false;
    for (const PUNT_2D &s : guardats)
    {
        std::vector<uint32_t> totes = linies;
        std::vector<PUNT_2D> lluny;
        for (const PUNT_2D &a : apartats)
            if (!Iguals(a, s)) lluny.push_back(a);
        for (const auto &[l, k] : VertexsAlPunt(m, s))
        {
            totes.push_back(l);
            std::vector<PUNT_2D> veins;
            AfegeixVeins(m, l, k, false, &veins);
            for (const PUNT_2D &a : veins)
                if (!Iguals(a, c)) lluny.push_back(a);
        }
        std::sort(totes.begin(), totes.end());
        totes.erase(std::unique(totes.begin(), totes.end()), totes.end());
        const SEGMENTS_ELEMENTS entrades = SegmentsEntradaLinies(m->geometria_entrada, m, totes, c, 4 * tol);
        std::vector<std::pair<PUNT_2D, PUNT_2D>> segments;
        for (const auto &e : entrades.segments)
            segments.emplace_back(e.a, e.b);
        std::vector<PUNT_2D> candidats = ExtremsICreuamentsSegments(segments);
        // With no point to keep apart, the place where the farthest line is nearest alone.
        for (const PUNT_2D &q : LlocsEntreApartats(entrades, c, 3 * tol, {}, tol))
            candidats.push_back(q);
        candidats.push_back(s);
        for (const PUNT_2D &q : candidats)
        {
            const double dx = q.x - c.x, dy = q.y - c.y, desplacament = dx * dx + dy * dy;
            if (!std::isfinite(q.x) || !std::isfinite(q.y) || desplacament > 9 * tol2) continue;
            const double d = Distancia2Elements(entrades, q);
            if (d > millor || (trobat && d == millor && desplacament >= desplacament_millor)) continue;
            if (std::any_of(lluny.begin(), lluny.end(),
                            [&](const PUNT_2D &a) { return Coincideixen(m, q, a); }))
                continue;
            std::vector<PUNT_2D> propers;
            RecorreVertexsIndexPropers(&m->index_vertexs, &q, tol, nullptr, Afegeix, &propers);
            if (std::any_of(propers.begin(), propers.end(),
                            [&](const PUNT_2D &p)
                            { return !Iguals(p, c) && !Iguals(p, s) && Coincideixen(m, q, p); }))
                continue;
            millor = d;
            desplacament_millor = desplacament;
            *lloc = q;
            *altre = s;
            trobat = true;
        }
    }
    return trobat;
}

// The node at c and the stored point s become one node at q: c's point leaves the index, s's
// moves to q, and every vertex at either goes to q; a piece between the two goes. Lines from the
// last one, so that a removed line leaves the numbers of the others. NODE_FUSIONAT: the contact
// is to be looked at again with the merged node.
uint32_t FusionaNodes(MAGATZEM_LINIES *m, const PUNT_2D &c, const PUNT_2D &s, const PUNT_2D &q,
                      std::vector<std::pair<uint32_t, uint32_t>> vertexs, PUNT_2D *node,
                      std::vector<PUNT_2D> *canvis)
{
    const auto de_s = VertexsAlPunt(m, s);
    vertexs.insert(vertexs.end(), de_s.begin(), de_s.end());
    if (TreuVertexIndex(&m->index_vertexs, &c) ||
        (!Iguals(q, s) && MouVertexIndex(&m->index_vertexs, &s, &q)))
    {
        ErrorIntern(__LINE__, MODUL);
        return NODE_ERROR;
    }
    std::sort(vertexs.rbegin(), vertexs.rend());
    uint32_t eliminada = UINT32_MAX;
    for (const auto &[l, k] : vertexs)
    {
        if (l == eliminada) continue;
        uint32_t v = k;
        if (SubstitueixVertexLinia(m, l, &v, &q)) eliminada = l;
    }
    if (canvis)
    {
        canvis->push_back(c);
        canvis->push_back(s);
        canvis->push_back(q);
    }
    *node = q;
    return NODE_FUSIONAT;
}
} // namespace

uint32_t RecolocaNode(MAGATZEM_LINIES *m, PUNT_2D *node, const std::vector<UNIO_NODE> &unions,
                      const PUNT_2D *preferit, bool a_tot_preu, std::vector<PUNT_2D> *canvis)
{
    const PUNT_2D c = *node;
    const auto usuaris = VertexsAlPunt(m, c);
    std::vector<uint32_t> linies;
    std::vector<PUNT_2D> apartats;
    for (const auto &[l, k] : usuaris)
    {
        linies.push_back(l);
        AfegeixVeins(m, l, k, false, &apartats);
    }
    for (const UNIO_NODE &u : unions)
    {
        linies.push_back(u.linia);
        AfegeixVeins(m, u.linia, u.vertex, u.segment, &apartats);
    }
    std::sort(linies.begin(), linies.end());
    linies.erase(std::unique(linies.begin(), linies.end()), linies.end());
    std::vector<PUNT_2D> extres{c};
    if (preferit)
    {
        extres.push_back(*preferit);
        extres.push_back({(c.x + preferit->x) / 2, (c.y + preferit->y) / 2});
    }
    // A line that ends at the node, or a joining vertex that ends its line, within the precision of
    // an end of an input line it comes from: moved farther than the precision from that end, the
    // stretch of the input line between would be lost. The node moves less, or stays.
    std::vector<PUNT_2D> ancores;
    const auto Ancora = [&](uint32_t l, uint32_t k)
    {
        if (k != 0 && k + 1 != m->linies[l].n_vertexs) return;
        const PUNT_2D v = V(m, l)[k];
        for (const PUNT_2D &e : ExtremsEntradaLinia(m->geometria_entrada, m, l, v, m->tolerancies.precisio))
            if (Coincideixen(m, v, e)) ancores.push_back(e);
    };
    for (const auto &[l, k] : usuaris)
        Ancora(l, k);
    for (const UNIO_NODE &u : unions)
        if (!u.segment) Ancora(u.linia, u.vertex);
    if (a_tot_preu) ancores.clear();
    PUNT_2D lloc, altre;
    double distancia2 = 0;
    const bool trobat =
        MillorLloc(m, linies, c, extres, apartats, &c, a_tot_preu, &lloc, &distancia2, ancores);
    if (a_tot_preu && (!trobat || distancia2 > DonaPrecisio2Entrada(m->geometria_entrada)) &&
        LlocFusio(m, linies, c, apartats, &lloc, &altre))
        return FusionaNodes(m, c, altre, lloc, usuaris, node, canvis);
    if (!trobat) return NODE_SENSE_LLOC;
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

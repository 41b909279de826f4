// Index: the walk (RecorreLinia, DecideixEstatPas, PuntDePasCompatible), heights of a walk, closing
// a new line and merging it with a coincident one, joining the last two lines, the driver.
#include "topo/sweep_rebuild.h"

#include "general/message_boxes.h"
#include "messages/general.h"
#include "topo/line_editing.h"
#include "topo/sweep_points.h"
#include "vector/height_lists.h"
#include "vector/tolerance_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// 25 machine epsilons, about 5.6e-15 relative: heights that differ by rounding alone count as one.
constexpr double EPSILON_RELATIU = 25.0 * 2.220446049250313e-16;

// State shared by the whole rebuild. The old store is read while the new body grows beside it, and
// during a walk the line being built is the last record of nou; z, capes and assignats belong to
// that line and are emptied before each walk.
struct REFETA
{
    MAGATZEM_LINIES *vell;
    MAGATZEM_LINIES nou;
    std::vector<std::vector<double>> z; // heights of each vertex of the line being built
    size_t capes = 0;                   // the largest count met on the line being built
    std::vector<std::pair<uint32_t, uint16_t>> assignats; // ends given the line being built
};

// The pointer goes into the point's own array of ends, so a visitat or linia_nova written through
// it is seen by later walks.
EXTREM_SEGMENT *Ext(uint32_t punt, uint16_t i)
{
    return &DonaPuntEscombrat(punt)->extrems[i];
}

PUNT_2D Coord(uint32_t punt)
{
    const PUNT_ESCOMBRAT *p = DonaCoordPunt(punt);
    return {p->x, p->y};
}

// The far point of an end and the index of its partner there.
uint32_t Lluny(const EXTREM_SEGMENT *e, uint16_t *index)
{
    // A segment is stored as two ends, one at each of its points, and each holds the other's point
    // and index. A final end leads back to the start, any other end forward to the final one.
    if (e->tipus == EXTREM_FINAL)
    {
        if (index) *index = e->extrem_inici;
        return e->punt_inici;
    }
    if (index) *index = e->extrem_final;
    return e->punt_final;
}

bool MateixPunt(const PUNT_2D &a, const PUNT_2D &b)
{
    // The comparison takes a pointer it may write through, so it gets a copy; with snapping off it
    // only tests.
    PUNT_2D c = a;
    return ComparaPuntsEscombrat(&c, &b, false, g_ToleranciaCoincidencia) == 0;
}

// The heights of the input line of end e at the point: its own where the point is one of the
// segment's vertices, else interpolated along the segment.
std::vector<double> ValorsAlcada(const REFETA &r, const EXTREM_SEGMENT *e, uint32_t punt)
{
    const LINIA_MAGATZEM *l = &r.vell->linies[e->linia];
    const uint32_t k = l->alcades_per_vertex;
    std::vector<double> v;
    const double *z = DonaAlcadesLinia(r.vell, l);
    const PUNT_2D *vx = DonaVertexsLinia(r.vell, l);
    // An empty result means that the input line has no heights to give.
    if (!k || !z || !vx) return v;
    const PUNT_2D p = Coord(punt);
    const uint32_t a = e->vertex, b = e->vertex_altre;
    for (uint32_t j = 0; j < k; j++)
    {
        // Heights lie vertex by vertex, k to each: with k = 2, vertex 3 has z[6] and z[7]. The
        // sweep may have moved the point a little, so it is matched with the input vertices by
        // tolerance, not by equality.
        if (MateixPunt(p, vx[a]))
            v.push_back(z[a * k + j]);
        else if (MateixPunt(p, vx[b]))
            v.push_back(z[b * k + j]);
        else
            v.push_back(InterpolaZSegment(z[a * k + j], z[b * k + j], &vx[a], &p, &vx[b]));
    }
    return v;
}

// The heights of the vertex just added: those of the segment left, with the distinct ones of
// the segment arrived by when it belongs to another line.
void AfegeixAlcadesTram(REFETA &r, uint32_t punt, const EXTREM_SEGMENT *sortint, const EXTREM_SEGMENT *arribant)
{
    // At the last vertex nothing leaves, so sortint is null and the heights come from the arriving
    // segment alone; at the first vertex arribant is null.
    std::vector<double> v = sortint ? ValorsAlcada(r, sortint, punt) : std::vector<double>();
    if (arribant && (!sortint || arribant->linia != sortint->linia))
        for (double x : ValorsAlcada(r, arribant, punt))
        {
            // With {10} from the segment left and {10, 12} from the one arrived by, the vertex
            // gets {10, 12}.
            bool hi_es = false;
            for (double y : v)
                hi_es |= fabs(x - y) <= EPSILON_RELATIU * std::max(fabs(x), fabs(y));
            if (!hi_es) v.push_back(x);
        }
    // An entry is pushed even when it is empty, because RecorreLinia needs exactly one per vertex
    // to lay the heights out.
    r.capes = std::max(r.capes, v.size());
    r.z.push_back(std::move(v));
}

// Vertices go to the tail of the shared array, so a line is one unbroken run only while nothing
// else is written during its walk.
bool AfegeixVertexLiniaNova(REFETA &r, uint32_t punt)
{
    const PUNT_2D p = Coord(punt);
    return AfegeixVertexsMagatzem(&r.nou, 1, &p) != nullptr;
}

void AssignaLiniaNova(REFETA &r, uint32_t punt, uint16_t index)
{
    // Both ends of the segment get the number of the last line and are noted in assignats, so that
    // a merge or join can renumber them.
    const uint32_t linia = r.nou.n_linies - 1;
    EXTREM_SEGMENT *e = Ext(punt, index);
    e->linia_nova = linia;
    uint16_t i;
    const uint32_t q = Lluny(e, &i);
    Ext(q, i)->linia_nova = linia;
    r.assignats.emplace_back(punt, index);
    r.assignats.emplace_back(q, i);
}

bool SonCompatibles(REFETA &r, const EXTREM_SEGMENT *a, const EXTREM_SEGMENT *b)
{
    // Parts of one input line fit together by definition; those of different lines need equal
    // origins and flags, since a new line holds one set of each.
    if (a->linia == b->linia) return true;
    return TenenMateixosOrigens(r.vell, a->linia, b->linia) &&
           r.vell->linies[a->linia].indicadors == r.vell->linies[b->linia].indicadors;
}

// For every unvisited end, the ends of compatible lines split evenly between the previous point
// and the other neighbour.
bool PuntDePasCompatible(REFETA &r, uint32_t anterior, const PUNT_ESCOMBRAT *p)
{
    // Visited ends are counted but not tested themselves. Two coincident lines of equal origins
    // and flags that pass through give 2 ends towards the previous point and 2 towards the other,
    // so the walk may go on. If a line of unlike origins stops here, its end gives 1 against 0 and
    // the walk must stop.
    for (uint16_t i = 0; i < p->n_extrems; i++)
    {
        if (p->extrems[i].visitat) continue;
        uint32_t cap_anterior = 0, cap_altre = 0;
        for (uint16_t j = 0; j < p->n_extrems; j++)
        {
            if (!SonCompatibles(r, &p->extrems[i], &p->extrems[j])) continue;
            if (Lluny(&p->extrems[j], nullptr) == anterior)
                cap_anterior++;
            else
                cap_altre++;
        }
        if (cap_anterior != cap_altre) return false;
    }
    return true;
}

// Whether the walk arriving from `anterior` by end `arribada` goes on through the point (by the
// end returned) or stops there; the decision is kept in the point.
bool DecideixEstatPas(REFETA &r, uint32_t anterior, uint16_t arribada, uint32_t punt, uint16_t *seguent)
{
    PUNT_ESCOMBRAT *p = DonaPuntEscombrat(punt);
    // estat_pas is 1 for a point where lines stop and 2 for one they pass through. A stop is
    // final: later walks do not look at the ends again.
    if (p->estat_pas == 1) return false;
    uint32_t altre = NIL_RB;
    uint16_t sortida = SENSE_EXTREM;
    // Finds the first unvisited way out that does not lead back to the previous point, and the
    // single other neighbour that a pass-through point may have.
    for (uint16_t i = 0; i < p->n_extrems; i++)
    {
        if (i == arribada) continue;
        const uint32_t q = Lluny(&p->extrems[i], nullptr);
        if (q == anterior) continue;
        if (altre == NIL_RB) altre = q;
        if (!p->extrems[i].visitat && sortida == SENSE_EXTREM) sortida = i;
    }
    // A dead end, or a point whose other ways out are used up: this line stops here, and so does
    // one that arrives later.
    if (sortida == SENSE_EXTREM || altre == NIL_RB)
    {
        p->estat_pas = 1;
        return false;
    }
    // A third neighbour makes the point a junction. With ends towards A, B and C, a walk from A
    // takes B as altre and stops on meeting C.
    for (uint16_t i = 0; i < p->n_extrems; i++)
    {
        const uint32_t q = Lluny(&p->extrems[i], nullptr);
        if (i != arribada && q != anterior && q != altre)
        {
            p->estat_pas = 1;
            return false;
        }
    }
    // Tested on the first passage only; later walks rely on the stored 2. Passing through pairs
    // each arriving end with a leaving one, so an odd count rules it out at once.
    if (p->estat_pas != 2)
    {
        if (p->n_extrems % 2 || !PuntDePasCompatible(r, anterior, p))
        {
            p->estat_pas = 1;
            return false;
        }
        p->estat_pas = 2;
    }
    *seguent = sortida;
    return true;
}

// Walks and writes the vertices and heights of one line from point `inici`.
bool RecorreLinia(REFETA &r, uint32_t inici, uint16_t *extrem_inici, uint32_t *primer_lluny)
{
    // Each turn writes the current point, chooses the end to leave by, marks and numbers that
    // segment and steps to its far point, until the line closes or reaches a point where it must
    // stop.
    uint32_t actual = inici, anterior = NIL_RB;
    uint16_t arribada = SENSE_EXTREM;
    bool primer = true;
    for (;;)
    {
        if (!AfegeixVertexLiniaNova(r, actual)) return false;
        const EXTREM_SEGMENT *per_on = primer ? nullptr : Ext(actual, arribada);
        // Back at the start the line is closed. The start has just been written again, so a ring
        // through A, B and C is stored as A, B, C, A.
        if (!primer && actual == inici)
        {
            AfegeixAlcadesTram(r, actual, nullptr, per_on);
            break;
        }
        uint16_t surt;
        if (primer)
        {
            // The caller found an unvisited end here just before the walk, so a miss is an
            // internal error.
            if (!PrimerExtremNoVisitat(DonaPuntEscombrat(inici), &surt))
            {
                ErrorInternEscombrat(4498);
                return false;
            }
        }
        else if (!DecideixEstatPas(r, anterior, arribada, actual, &surt))
        {
            AfegeixAlcadesTram(r, actual, nullptr, per_on);
            break;
        }
        EXTREM_SEGMENT *s = Ext(actual, surt);
        s->visitat = 1;
        uint16_t i_lluny;
        const uint32_t lluny = Lluny(s, &i_lluny);
        if (primer)
        {
            *extrem_inici = surt;
            *primer_lluny = lluny;
        }
        AfegeixAlcadesTram(r, actual, s, per_on);
        if (!primer && lluny == anterior) break;
        // The far end is marked too, or the same segment would be walked a second time from its
        // other point.
        Ext(lluny, i_lluny)->visitat = 1;
        AssignaLiniaNova(r, actual, surt);
        // arribada is an index into the array of the new actual point, so these variables must
        // change together.
        anterior = actual;
        actual = lluny;
        arribada = i_lluny;
        primer = false;
    }
    // The first vertex was set before the walk, so the count is whatever has been appended since.
    LINIA_MAGATZEM *l = &r.nou.linies[r.nou.n_linies - 1];
    l->n_vertexs = r.nou.n_vertexs - l->vertexs;
    if (r.capes == 0) return true;
    if (r.z.size() != l->n_vertexs)
    {
        ErrorInternEscombrat(4601);
        return false;
    }
    // Vertices may have gathered different numbers of heights, but the store needs the same number
    // at each. With capes = 2, the entries {5}, {5, 7}, {7} become 5, absent, 5, 7, 7, absent.
    std::vector<double> z;
    z.reserve(r.z.size() * r.capes);
    for (const std::vector<double> &v : r.z)
    {
        z.insert(z.end(), v.begin(), v.end());
        z.insert(z.end(), r.capes - v.size(), ALCADA_ABSENT);
    }
    const uint32_t primera = r.nou.n_alcades;
    if (!AfegeixAlcadesMagatzem(&r.nou, static_cast<uint32_t>(z.size()), z.data())) return false;
    l = &r.nou.linies[r.nou.n_linies - 1];
    l->alcades = primera;
    l->alcades_per_vertex = static_cast<uint32_t>(r.capes);
    return true;
}

// Origins, flags and load number come from the input line of the first segment walked. The walk
// compares origins and flags at the points it passes but not load numbers, so that segment's load
// number stands for the whole line.
bool TancaLiniaNova(REFETA &r, uint32_t punt, uint16_t extrem)
{
    const uint32_t index = r.nou.n_linies - 1;
    if (CalculaEnvolupantsLinia(&r.nou, &r.nou.linies[index]) == 2) return false;
    const EXTREM_SEGMENT *e = Ext(punt, extrem);
    const LINIA_MAGATZEM *entrada = &r.vell->linies[e->linia];
    if (entrada->n_origens)
    {
        // The offset is read before the append, because the first origin added lands there.
        const uint32_t primer = r.nou.n_origens;
        if (!AfegeixOrigensMagatzem(&r.nou, entrada->n_origens, DonaOrigensLinia(r.vell, entrada))) return false;
        r.nou.linies[index].origens = primer;
        r.nou.linies[index].n_origens = entrada->n_origens;
    }
    r.nou.linies[index].indicadors = entrada->indicadors;
    r.nou.linies[index].num_carrega = entrada->num_carrega;
    return true;
}

// Two new lines that leave the point towards the same neighbour run on top of each other: the
// one just written goes into the earlier one, which takes its origins, flags and heights.
bool ReconnectaLinia(REFETA &r, uint32_t punt, uint16_t extrem, uint32_t primer_lluny)
{
    const uint32_t nova = r.nou.n_linies - 1;
    uint32_t desti = NIL_RB;
    const PUNT_ESCOMBRAT *p = DonaPuntEscombrat(punt);
    for (uint16_t j = 0; j < p->n_extrems; j++)
    {
        const EXTREM_SEGMENT *e = &p->extrems[j];
        // Only an end that has been walked and carries another line's number can lead to an
        // earlier line.
        if (j == extrem || !e->visitat || e->linia_nova == NIL_RB || e->linia_nova == nova) continue;
        if (Lluny(e, nullptr) != primer_lluny) continue;
        const uint32_t altra = e->linia_nova;
        LINIA_MAGATZEM *la = &r.nou.linies[altra], *lb = &r.nou.linies[nova];
        // Different vertex counts mean that the two runs part somewhere after the shared
        // neighbour, so they stay separate.
        if (la->n_vertexs != lb->n_vertexs || altra == desti) continue;
        const PUNT_2D *va = DonaVertexsLinia(&r.nou, la), *vb = DonaVertexsLinia(&r.nou, lb);
        const double tol = r.nou.tolerancies.precisio;
        // The earlier line may have been written the other way round, and then the heights are
        // merged back to front. The second vertex is compared too because a closed line has the
        // same point at both ends: A, B, C, A and A, C, B, A differ only from there on.
        const bool mateix_sentit = la->n_vertexs >= 2 && EsDistanciaMenorTol(va[0].x, va[0].y, vb[0].x, vb[0].y, tol) &&
                                   EsDistanciaMenorTol(va[1].x, va[1].y, vb[1].x, vb[1].y, tol);
        if (FusionaOrigensLinies(&r.nou, altra, nova)) return false;
        r.nou.linies[altra].indicadors |= r.nou.linies[nova].indicadors;
        if (FusionaAlcadesLinies(&r.nou, altra, nova, !mateix_sentit)) return false;
        if (desti == NIL_RB) desti = altra;
    }
    if (desti == NIL_RB) return true;
    // Without this the ends would keep a number that the next new line is going to receive.
    for (const auto &a : r.assignats)
        Ext(a.first, a.second)->linia_nova = desti;
    // Its origins, flags and heights are in the earlier line by now. As it is the last record,
    // dropping it leaves the other numbers as they were.
    TreuAlcadesLinia(&r.nou, nova);
    TreuVertexsLinia(&r.nou, nova);
    EliminaLiniaMagatzem(&r.nou, nova);
    return true;
}

// 0 failure, 1 a line written and the point has more ways out, 2 a line written and none left,
// 3 nothing to do.
uint32_t ConstrueixLiniesDesDePunt(REFETA &r, uint32_t punt)
{
    uint16_t i;
    if (!PrimerExtremNoVisitat(DonaPuntEscombrat(punt), &i)) return 3;
    // The record goes in at the end, which is why the walk and its helpers can take the last line
    // as the one being built.
    if (InsereixLiniaMagatzem(&r.nou, r.nou.n_linies))
    {
        ErrorInternEscombrat(3891);
        return 0;
    }
    r.nou.linies[r.nou.n_linies - 1].vertexs = r.nou.n_vertexs;
    r.z.clear();
    r.capes = 0;
    r.assignats.clear();
    uint16_t extrem = 0;
    uint32_t primer_lluny = NIL_RB;
    if (!RecorreLinia(r, punt, &extrem, &primer_lluny)) return 0;
    if (!TancaLiniaNova(r, punt, extrem)) return 0;
    if (!ReconnectaLinia(r, punt, extrem, primer_lluny)) return 0;
    // The search is repeated because the walk used up one end here, or two when the line closed on
    // its start.
    return PrimerExtremNoVisitat(DonaPuntEscombrat(punt), &i) ? 1 : 2;
}

// The last two lines start at the same point where the lines pass through: one line, the last
// reversed in front of the other.
bool UneixDuesDarreresLinies(REFETA &r)
{
    MAGATZEM_LINIES *m = &r.nou;
    if (m->n_linies < 2) return true;
    const uint32_t a = m->n_linies - 2, b = m->n_linies - 1;
    const LINIA_MAGATZEM *la = &m->linies[a], *lb = &m->linies[b];
    if (!la->n_vertexs || !lb->n_vertexs) return true;
    const PUNT_2D *va = DonaVertexsLinia(m, la), *vb = DonaVertexsLinia(m, lb);
    // Exact equality is enough: lines that start at one point copied their first vertex from the
    // same stored coordinates.
    if (va[0].x != vb[0].x || va[0].y != vb[0].y) return true;
    // A third line from the same place makes it a junction, where the lines have to stay apart.
    if (m->n_linies >= 3)
    {
        const LINIA_MAGATZEM *lc = &m->linies[m->n_linies - 3];
        const PUNT_2D *vc = DonaVertexsLinia(m, lc);
        if (vc && vc[0].x == va[0].x && vc[0].y == va[0].y) return true;
    }
    // The joined line has one set of origins, one flag value and one number of heights per vertex,
    // so all three must agree.
    if (!TenenMateixosOrigens(m, a, b) || la->indicadors != lb->indicadors ||
        la->alcades_per_vertex != lb->alcades_per_vertex)
        return true;
    const uint32_t k = la->alcades_per_vertex;
    std::vector<PUNT_2D> v;
    std::vector<double> z;
    const double *za = DonaAlcadesLinia(m, la), *zb = DonaAlcadesLinia(m, lb);
    // Line b goes in reversed: with a = P, S, T and b = P, Q, R the result is R, Q, P, S, T. The
    // test before the decrement lets the unsigned index reach 0.
    for (uint32_t i = lb->n_vertexs; i-- > 0;)
    {
        v.push_back(vb[i]);
        if (k) z.insert(z.end(), zb + i * k, zb + (i + 1) * k);
    }
    // Starts at 1 because the shared vertex is already there from b, whose heights it keeps.
    for (uint32_t i = 1; i < la->n_vertexs; i++)
    {
        v.push_back(va[i]);
        if (k) z.insert(z.end(), za + i * k, za + (i + 1) * k);
    }
    // v and z hold copies, so both old runs can go before the joined one is appended. The pointers
    // into the old runs must not be used from here on.
    TreuAlcadesLinia(m, b);
    TreuVertexsLinia(m, b);
    TreuAlcadesLinia(m, a);
    TreuVertexsLinia(m, a);
    const uint32_t primer = m->n_vertexs;
    if (!AfegeixVertexsMagatzem(m, static_cast<uint32_t>(v.size()), v.data()))
    {
        ErrorInternEscombrat(3702);
        return false;
    }
    m->linies[a].vertexs = primer;
    m->linies[a].n_vertexs = static_cast<uint32_t>(v.size());
    if (k)
    {
        const uint32_t pz = m->n_alcades;
        if (!AfegeixAlcadesMagatzem(m, static_cast<uint32_t>(z.size()), z.data())) return false;
        m->linies[a].alcades = pz;
        m->linies[a].alcades_per_vertex = k;
    }
    if (CalculaEnvolupantsLinia(m, &m->linies[a]) == 2) return false;
    // The list was emptied when the last line was begun, so only that line's ends change number
    // here.
    for (const auto &e : r.assignats)
        Ext(e.first, e.second)->linia_nova = a;
    EliminaLiniaMagatzem(m, b);
    return true;
}

// Enters the first and last vertex of the last line in the new index; inner vertices stay out.
// Only result 2 is a failure, so a vertex that is already there is no error.
bool EntraExtremsIndex(REFETA &r)
{
    const LINIA_MAGATZEM *l = &r.nou.linies[r.nou.n_linies - 1];
    const PUNT_2D *v = DonaVertexsLinia(&r.nou, l);
    if (!v) return true;
    for (const PUNT_2D *p : {&v[0], &v[l->n_vertexs - 1]})
    {
        uint32_t pos;
        const PUNT_2D c = *p;
        if (CercaOInsereixVertex(&c, &pos, &r.nou.index_vertexs, &r.nou.tolerancies.precisio) == 2) return false;
    }
    return true;
}

// Frees the arrays, the envelope reserve and the vertex index of a failed new body or of the
// replaced old one. The arrays may be null, as free ignores that. Data held by single lines is the
// caller's business and goes first.
void AlliberaCos(MAGATZEM_LINIES *c)
{
    free(c->linies);
    free(c->vertexs);
    free(c->origens);
    free(c->alcades);
    AlliberaReservaEnvolupants(&c->reserva);
    AlliberaIndexVertexs(&c->index_vertexs);
}

// A record without vertices gives the sweep nothing to walk, so it would be lost if it were not
// copied here.
bool CopiaLiniesGuardades(REFETA &r)
{
    for (uint32_t i = 0; i < r.vell->n_linies; i++)
    {
        LINIA_MAGATZEM *l = &r.vell->linies[i];
        if (l->n_vertexs) continue;
        if (InsereixLiniaMagatzem(&r.nou, r.nou.n_linies)) return false;
        const uint32_t j = r.nou.n_linies - 1;
        LINIA_MAGATZEM *n = &r.nou.linies[j];
        // Envelope and length are taken over as they stand, since there are no vertices to compute
        // them from.
        n->envolupant = l->envolupant;
        n->num_carrega = l->num_carrega;
        n->indicadors = l->indicadors;
        n->longitud = l->longitud;
        if (l->n_origens)
        {
            const uint32_t o = r.nou.n_origens;
            if (!AfegeixOrigensMagatzem(&r.nou, l->n_origens, DonaOrigensLinia(r.vell, l))) return false;
            r.nou.linies[j].origens = o;
            r.nou.linies[j].n_origens = l->n_origens;
        }
        if (l->alcades_per_vertex)
        {
            const uint32_t z = r.nou.n_alcades;
            if (!AfegeixAlcadesMagatzem(&r.nou, NombreAlcadesLinia(l), DonaAlcadesLinia(r.vell, l))) return false;
            r.nou.linies[j].alcades = z;
            r.nou.linies[j].alcades_per_vertex = l->alcades_per_vertex;
        }
        BuidaNivellsLinia(l);
    }
    return true;
}

// Each stretch left out of the sweep becomes a line of its own, with the vertices, heights,
// origins, flag byte and load number its input line has there.
bool CopiaTramsLliurats(REFETA &r, const std::vector<TRAM_LLIURAT> &lliurats)
{
    for (const TRAM_LLIURAT &t : lliurats)
    {
        const LINIA_MAGATZEM *l = &r.vell->linies[t.linia];
        // Both limits belong to the stretch: primer = 2 and darrer = 5 give 4 vertices. With k =
        // 2, their 8 heights start at offset 4 of the line's heights.
        const uint32_t n = t.darrer - t.primer + 1, k = l->alcades_per_vertex;
        if (InsereixLiniaMagatzem(&r.nou, r.nou.n_linies)) return false;
        const uint32_t j = r.nou.n_linies - 1;
        r.nou.linies[j].num_carrega = l->num_carrega;
        r.nou.linies[j].indicadors = l->indicadors;
        r.nou.linies[j].vertexs = r.nou.n_vertexs;
        // Vertices come from the old store, not from the sweep's points, so the old arrays must
        // still be in place at this step.
        if (!AfegeixVertexsMagatzem(&r.nou, n, DonaVertexsLinia(r.vell, l) + t.primer)) return false;
        r.nou.linies[j].n_vertexs = n;
        if (l->n_origens)
        {
            const uint32_t o = r.nou.n_origens;
            if (!AfegeixOrigensMagatzem(&r.nou, l->n_origens, DonaOrigensLinia(r.vell, l))) return false;
            r.nou.linies[j].origens = o;
            r.nou.linies[j].n_origens = l->n_origens;
        }
        if (k)
        {
            const uint32_t z = r.nou.n_alcades;
            if (!AfegeixAlcadesMagatzem(&r.nou, n * k, DonaAlcadesLinia(r.vell, l) + static_cast<size_t>(t.primer) * k))
                return false;
            r.nou.linies[j].alcades = z;
            r.nou.linies[j].alcades_per_vertex = k;
        }
        // These lines do not go through the walk, so their envelopes and index entries are made
        // here.
        if (CalculaEnvolupantsLinia(&r.nou, &r.nou.linies[j]) == 2 || !EntraExtremsIndex(r)) return false;
    }
    return true;
}

bool Recorre(REFETA &r)
{
    ARBRE_RB *t = DonaEstatEscombrat().arbre_punts;
    // Tree order runs by x and, on one vertical, from the top down. A walk can therefore begin at
    // an inner vertex of an input line, which splits that line in two.
    for (uint32_t n = NodeMinimArbreRB(t); n != NIL_RB; n = SuccessorArbreRB(t, n))
    {
        const uint32_t punt = t->llista[n].element;
        const PUNT_ESCOMBRAT *p = DonaPuntEscombrat(punt);
        // Must be read before the walks below mark ends: a visited end shows that an earlier line
        // already reaches this point.
        bool ja_visitat = false;
        for (uint16_t i = 0; i < p->n_extrems; i++)
            ja_visitat |= p->extrems[i].visitat != 0;
        for (;;)
        {
            const uint32_t x = ConstrueixLiniesDesDePunt(r, punt);
            if (x == 0) return false;
            if (x == 3) break;
            // Puts a line split at its leftmost vertex together again. For (2,1), (0,0), (2,-1)
            // the sweep begins at (0,0) and two walks leave it; the join gives back one line of
            // three vertices. A point already reached by an earlier line is left alone.
            if (x == 2 && !ja_visitat && !UneixDuesDarreresLinies(r)) return false;
            // After a merge the last record is an earlier line, whose ends are then simply looked
            // up again.
            if (!EntraExtremsIndex(r)) return false;
            if (x == 2) break;
        }
    }
    return true;
}
} // namespace

// Array order decides which way out is taken first. The index is written only when the result is
// true.
bool PrimerExtremNoVisitat(const PUNT_ESCOMBRAT *punt, uint16_t *index)
{
    for (uint16_t i = 0; i < punt->n_extrems; i++)
        if (!punt->extrems[i].visitat)
        {
            *index = i;
            return true;
        }
    return false;
}

// Within one load number the lines with fewer vertices come first, so the records without vertices
// lead their load.
bool ComparaLiniesSortida(const LINIA_MAGATZEM &a, const LINIA_MAGATZEM &b)
{
    if (a.num_carrega != b.num_carrega) return a.num_carrega < b.num_carrega;
    return a.n_vertexs < b.n_vertexs;
}

// The complete new body is built beside the old one and takes its place only after every step has
// succeeded; on false, m still has its own arrays.
bool RefaLiniesEscombrat(MAGATZEM_LINIES *m, const std::vector<TRAM_LLIURAT> &lliurats)
{
    REFETA r;
    r.vell = m;
    // The plain copy brings along the tolerances, but also pointers to m's arrays. Each of those
    // must be replaced before the first AlliberaCos(&n), which would otherwise free the arrays of
    // m.
    r.nou = *m;
    MAGATZEM_LINIES &n = r.nou;
    n.capacitat_linies = std::max(CAPACITAT_INICIAL_LINIES, m->n_linies);
    n.linies = static_cast<LINIA_MAGATZEM *>(calloc(n.capacitat_linies, sizeof(LINIA_MAGATZEM)));
    n.n_linies = 0;
    n.linies_eliminades = 0;
    n.capacitat_vertexs = std::max(1u, m->capacitat_vertexs);
    n.vertexs = static_cast<PUNT_2D *>(malloc(n.capacitat_vertexs * sizeof(PUNT_2D)));
    n.n_vertexs = 0;
    n.capacitat_origens = std::max(1u, m->n_origens);
    n.origens = static_cast<ORIGEN_LINIA *>(malloc(n.capacitat_origens * sizeof(ORIGEN_LINIA)));
    n.n_origens = 0;
    n.alcades = nullptr;
    n.n_alcades = n.capacitat_alcades = 0;
    n.reserva = RESERVA_ENVOLUPANTS{};
    n.index_vertexs = INDEX_VERTEXS_ORDENATS{};
    const bool reserva = IniciaReservaEnvolupants(&n.reserva, N_RESERVA_ENVOLUPANTS) == 0;
    // The index is started only if the reserve was; both were cleared above, so the clean-up does
    // not meet m's pointers.
    const bool index = reserva && IniciaIndexVertexs(&n.index_vertexs) == 0;
    if (!n.linies || !n.vertexs || !n.origens || !reserva || !index)
    {
        if (!n.linies || !n.vertexs || !n.origens) MostraErrorMissatge(msg_general::No_mem);
        AlliberaCos(&n);
        return false;
    }
    // The order matters: the copied records come first, then the walked lines, and the stretches
    // left out last. All three read the old store, which is released only after them.
    if (!CopiaLiniesGuardades(r) || !Recorre(r) || !CopiaTramsLliurats(r, lliurats))
    {
        AlliberaCos(&n);
        return false;
    }
    // The new body takes the place of the old one.
    for (uint32_t i = 0; i < m->n_linies; i++)
        AlliberaLiniaMagatzem(&m->linies[i]);
    // This copy keeps the old array pointers while m receives the new ones. From then on m owns
    // what n points to, so n must not be freed.
    MAGATZEM_LINIES vell = *m;
    AlliberaCos(&vell);
    m->linies = n.linies;
    m->n_linies = n.n_linies;
    m->capacitat_linies = n.capacitat_linies;
    m->linies_eliminades = 0;
    m->vertexs = n.vertexs;
    m->n_vertexs = n.n_vertexs;
    m->capacitat_vertexs = n.capacitat_vertexs;
    m->origens = n.origens;
    m->n_origens = n.n_origens;
    m->capacitat_origens = n.capacitat_origens;
    m->alcades = n.alcades;
    m->n_alcades = n.n_alcades;
    m->capacitat_alcades = n.capacitat_alcades;
    m->reserva = n.reserva;
    m->index_vertexs = n.index_vertexs;
    // Stable, so lines equal in load number and vertex count stay in the order they were built.
    // The linia_nova numbers in the points refer to the order before this sort.
    std::stable_sort(m->linies, m->linies + m->n_linies, ComparaLiniesSortida);
    // Comes after the sort because sorting moves whole records to other places in the array.
    RefaAutoreferenciesLinies(m->linies, m->n_linies);
    return true;
}

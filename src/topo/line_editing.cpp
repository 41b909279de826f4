/*
 * Reshapes, splits, joins and merges the lines of a store whose vertices, heights and origins lie
 * in arrays shared between lines, a line holding a start and a count in them. Operations that
 * lengthen a line first copy the wanted vertices and height lists into a GEOMETRIA, which
 * SubstitueixGeometria then puts in place of the old entries: room is made first, the old entries
 * go next and the new ones are appended last. Shortening and vertex removal are left to the
 * store's own functions. Inserting or removing a line changes the indices of the lines after it,
 * so the order of calls matters to callers that hold indices.
 */
#include "topo/line_editing.h"

#include "dbf/dbf_descriptors.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/printf_text.h"
#include "messages/general.h"
#include "topo/result_writer.h"
#include "vector/height_lists.h"
#include "vector/tolerance_geometry.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
const char MODUL[] = "include\\topo\\linarcf";

using LLISTA_Z = std::vector<double>;

bool Coincideixen(const MAGATZEM_LINIES *m, const PUNT_2D &a, const PUNT_2D &b)
{
    return EsDistanciaMenorTol(a.x, a.y, b.x, b.y, m->tolerancies.precisio) != 0;
}

// Adds to `llista` the heights of `z` (k of them) that are not missing and not yet in it. True
// when it added any.
bool AfegeixAlcadesDistintes(LLISTA_Z *llista, const double *z, uint32_t k)
{
    // New heights are compared with those added earlier in the same call too, so repeats inside
    // `z` are dropped as well. With {5} in the list and z = 5, missing, 7, 7 the list becomes {5,
    // 7} and the result is true. A null `z` adds nothing, which covers the data pointer of an
    // empty list.
    bool afegida = false;
    for (uint32_t j = 0; z && j < k; j++)
    {
        if (EsAlcadaAbsent(z[j])) continue;
        bool hi_es = false;
        for (double w : *llista)
            hi_es = hi_es || SonAlcadesIguals(w, z[j]);
        if (!hi_es)
        {
            llista->push_back(z[j]);
            afegida = true;
        }
    }
    return afegida;
}

// The k heights of vertex i of a line as a list (empty without heights).
LLISTA_Z AlcadesVertex(const MAGATZEM_LINIES *m, const LINIA_MAGATZEM *l, uint32_t i)
{
    // The heights of a line are stored vertex by vertex: with 2 per vertex, vertex 3 has entries 6
    // and 7. The result is a copy, so it survives later changes to the store's arrays. Missing
    // heights are copied too.
    const double *z = DonaAlcadesLinia(m, l);
    if (!z) return {};
    return LLISTA_Z(z + static_cast<size_t>(i) * l->alcades_per_vertex,
                    z + static_cast<size_t>(i + 1) * l->alcades_per_vertex);
}

// A new geometry for a line: its vertices and one height list per vertex, kept one after another.
struct GEOMETRIA
{
    std::vector<PUNT_2D> vertexs;
    std::vector<double> z;       // the lists of all vertices
    // Gets an entry for every vertex, even one without heights, so that its size equals that of
    // `vertexs`.
    std::vector<uint32_t> inici; // where the list of each vertex starts in z
    // Lower bound for K, so that a line does not lose height slots when its lists get shorter.
    uint32_t k_minima = 0;

    void Afegeix(const PUNT_2D &p, const double *zv, size_t n)
    {
        vertexs.push_back(p);
        inici.push_back(static_cast<uint32_t>(z.size()));
        if (n) z.insert(z.end(), zv, zv + n);
    }
    void Afegeix(const PUNT_2D &p, const LLISTA_Z &l) { Afegeix(p, l.data(), l.size()); }
    // A list ends where the next one starts, and the last one at the end of z. With inici = {0, 2,
    // 2} and five heights in z the sizes are 2, 0 and 3.
    size_t Mida(size_t i) const { return (i + 1 < inici.size() ? inici[i + 1] : z.size()) - inici[i]; }
    // Replaces the list of the last vertex.
    void CanviaDarrera(const LLISTA_Z &l)
    {
        // Cutting z at the last start is enough because the list of the last vertex is the tail of
        // z. There must be at least one vertex; an empty geometry has no last start.
        z.resize(inici.back());
        z.insert(z.end(), l.begin(), l.end());
    }
    LLISTA_Z Darrera() const { return LLISTA_Z(z.begin() + inici.back(), z.end()); }
    // Heights per vertex: the longest list (at least k_minima); 0 when no vertex has any.
    uint32_t K() const
    {
        size_t k = k_minima;
        for (size_t i = 0; i < inici.size(); i++)
            k = std::max(k, Mida(i));
        return static_cast<uint32_t>(k);
    }
    std::vector<double> Alcades(uint32_t k) const
    {
        // Flattens the lists to the store's layout of k slots per vertex. Lists {1, 2} and {3}
        // with k = 2 give 1, 2, 3, missing. k must not be below the longest list, as K guarantees,
        // or the unsigned k - n would wrap.
        std::vector<double> r;
        r.reserve(static_cast<size_t>(k) * inici.size());
        for (size_t i = 0; i < inici.size(); i++)
        {
            size_t n = Mida(i);
            r.insert(r.end(), z.begin() + inici[i], z.begin() + inici[i] + n);
            r.insert(r.end(), k - n, ALCADA_ABSENT);
        }
        return r;
    }
};

// Vertex i of a line with its heights into a geometry.
void AfegeixVertex(GEOMETRIA *g, const MAGATZEM_LINIES *m, const LINIA_MAGATZEM *l, uint32_t i)
{
    // The height slots are copied as they are, missing ones included, so K of the geometry is at
    // least the heights per vertex of the line copied.
    const double *z = DonaAlcadesLinia(m, l);
    g->Afegeix(DonaVertexsLinia(m, l)[i], z ? z + static_cast<size_t>(i) * l->alcades_per_vertex : nullptr,
               z ? l->alcades_per_vertex : 0);
}

// Makes room beforehand for what a line's new geometry appends, so that the line is either
// replaced whole or left as it was. False after message 264.
bool ReservaGeometria(MAGATZEM_LINIES *m, uint32_t n, uint32_t n_alcades)
{
    if (n && !AfegeixVertexsMagatzem(m, n, nullptr)) return false;
    if (n_alcades && !AfegeixAlcadesMagatzem(m, n_alcades, nullptr)) return false;
    // The number of level 0 envelopes, n - 1 segments divided by the segments per envelope and
    // rounded up, as CalculaEnvolupantsLinia counts them. With S segments per envelope, S + 2
    // vertices have S + 1 segments and give S / S + 1 = 2. A level with fewer than two envelopes
    // takes no pool space, so the loop ends there.
    uint32_t c = n > 1 ? (n - 2) / SEGMENTS_NIVELL_ENVOLUPANT + 1 : 0;
    for (int k = 0; k < NIVELLS_ENVOLUPANTS && c >= 2; k++)
    {
        if (!ReservaEnvolupants(&m->reserva, k, c, nullptr)) return false;
        c = (c - 1) / SEGMENTS_NIVELL_ENVOLUPANT + 1;
    }
    return true;
}

// Replaces the heights of a line by `z` (k per vertex). False after message 264 (unchanged).
bool SubstitueixAlcades(MAGATZEM_LINIES *m, uint32_t index, const std::vector<double> &z, uint32_t k)
{
    // Room is made while the old heights are still in place, so a failure leaves the line as it
    // was.
    if (!z.empty() && !AfegeixAlcadesMagatzem(m, static_cast<uint32_t>(z.size()), nullptr)) return false;
    TreuAlcadesLinia(m, index);
    LINIA_MAGATZEM *l = &m->linies[index];
    if (k == 0 || z.empty()) return true;
    // The start is read after the removal, since taking out the old heights moves the end of the
    // array.
    l->alcades = m->n_alcades;
    AfegeixAlcadesMagatzem(m, static_cast<uint32_t>(z.size()), z.data());
    l->alcades_per_vertex = k;
    return true;
}

// The replacement pattern of the store: the old entries of the line go, the new ones are appended
// at the end and the envelopes rebuilt. False after message 264 (the line unchanged).
bool SubstitueixGeometria(MAGATZEM_LINIES *m, uint32_t index, const GEOMETRIA &g)
{
    uint32_t n = static_cast<uint32_t>(g.vertexs.size()), k = g.K();
    // The geometry owns copies of everything it needs, including what came from this same line, so
    // the old entries can be removed before the new ones are written.
    std::vector<double> z = g.Alcades(k);
    if (!ReservaGeometria(m, n, static_cast<uint32_t>(z.size()))) return false;
    TreuAlcadesLinia(m, index);
    TreuVertexsLinia(m, index);
    LINIA_MAGATZEM *l = &m->linies[index];
    if (n)
    {
        // Both starts are taken after the removals, when the ends of the arrays have settled.
        l->vertexs = m->n_vertexs;
        AfegeixVertexsMagatzem(m, n, g.vertexs.data());
        l->n_vertexs = n;
    }
    if (k && n)
    {
        l->alcades = m->n_alcades;
        AfegeixAlcadesMagatzem(m, static_cast<uint32_t>(z.size()), z.data());
        l->alcades_per_vertex = k;
    }
    // Comes last because the envelopes are computed from the new vertices. ReservaGeometria has
    // already made room for them in the pools, so the result is not tested.
    if (n) CalculaEnvolupantsLinia(m, l);
    return true;
}

// For lines that collapse. JuntaLinies calls EliminaLiniaMagatzem directly instead, because a
// joined line is not a dropped one.
void EliminaIComptaLinia(MAGATZEM_LINIES *m, uint32_t index)
{
    EliminaLiniaMagatzem(m, index);
    m->linies_eliminades++;
}
} // namespace

uint32_t SubstitueixVertexLinia(MAGATZEM_LINIES *m, uint32_t linia, uint32_t *i, const PUNT_2D *punt)
{
    // Passes repeat until one removes nothing, because a removal brings a new neighbour next to
    // vertex *i, which may coincide with it in turn. The vertex pointer is fetched again after a
    // removal. *i must be a valid vertex of the line on entry.
    LINIA_MAGATZEM *l = &m->linies[linia];
    DonaVertexsLinia(m, l)[*i] = *punt;
    bool alguna = false;
    for (;;)
    {
        bool treta = false;
        PUNT_2D *v = DonaVertexsLinia(m, l);
        if (*i > 0 && Coincideixen(m, v[*i], v[*i - 1]))
        {
            TreuVertexLinia(m, linia, *i - 1);
            (*i)--;
            treta = true;
        }
        if (l->n_vertexs <= 1) break;
        v = DonaVertexsLinia(m, l);
        if (*i + 1 < l->n_vertexs && Coincideixen(m, v[*i], v[*i + 1]))
        {
            TreuVertexLinia(m, linia, *i);
            treta = true;
        }
        if (l->n_vertexs <= 1) break;
        if (!treta)
        {
            // The moved vertex may have left the envelopes; a removal rebuilt them already.
            if (!alguna) CalculaEnvolupantsLinia(m, l);
            return 0;
        }
        alguna = true;
    }
    // Reached when a single vertex is left. After this the index `linia` no longer stands for this
    // line, and *i has no meaning.
    EliminaIComptaLinia(m, linia);
    return 1;
}

uint32_t ReparaLiniaTancadaTresVertexs(MAGATZEM_LINIES *m, uint32_t linia, uint32_t *i)
{
    LINIA_MAGATZEM *l = &m->linies[linia];
    // A line that needs no repair also gives REPARA_LINIA_FETA, so callers may pass any line
    // without testing it first.
    if (l->n_vertexs != 3) return REPARA_LINIA_FETA;
    const PUNT_2D *v = DonaVertexsLinia(m, l);
    if (!Coincideixen(m, v[0], v[2])) return REPARA_LINIA_FETA;

    // A keeps the heights of both ends.
    std::vector<double> noves;
    uint32_t k_nou = 0;
    if (l->alcades_per_vertex)
    {
        // The merged heights are worked out before the cut, which takes the third vertex and its
        // heights away. With A at 5, B at 8 and A' at 7, A gets {5, 7}, k_nou is 2 and `noves` is
        // 5, 7, 8, missing. When A' brings nothing new, k_nou stays 0 and the heights are not
        // rewritten.
        LLISTA_Z z0, z2 = AlcadesVertex(m, l, 2);
        AfegeixAlcadesDistintes(&z0, AlcadesVertex(m, l, 0).data(), l->alcades_per_vertex);
        if (AfegeixAlcadesDistintes(&z0, z2.data(), l->alcades_per_vertex))
        {
            GEOMETRIA g;
            g.k_minima = l->alcades_per_vertex;
            g.Afegeix(v[0], z0);
            g.Afegeix(v[1], AlcadesVertex(m, l, 1));
            k_nou = g.K();
            noves = g.Alcades(k_nou);
        }
    }
    // The last argument is the number of vertices kept, here A and B.
    if (TallaLiniaAVertex(m, linia, 2)) return REPARA_LINIA_SENSE_MEMORIA;
    // A' is gone, and A at position 0 stands for it.
    if (i && *i == 2) *i = 0;

    // The store's vertex index, when the run has one, may hold a point for B already.
    if (m->index_vertexs.punts)
    {
        PUNT_2D b = DonaVertexsLinia(m, &m->linies[linia])[1];
        uint32_t pos;
        uint32_t r = CercaOInsereixVertex(&b, &pos, &m->index_vertexs, &m->tolerancies.precisio);
        if (r == 2) return REPARA_LINIA_SENSE_MEMORIA;
        if (r == 1)
        {
            // Result 1 gives in `pos` a point of the index within precision of B, and B moves onto
            // it. That can bring B within precision of A, in which case the line collapses and is
            // removed.
            PUNT_2D p = m->index_vertexs.punts[pos];
            uint32_t u = 1;
            if (SubstitueixVertexLinia(m, linia, &u, &p)) return REPARA_LINIA_ELIMINADA;
        }
    }
    // The line still has its two vertices here, so `noves`, made for two, fits it.
    if (k_nou && !SubstitueixAlcades(m, linia, noves, k_nou)) return REPARA_LINIA_SENSE_MEMORIA;
    return REPARA_LINIA_FETA;
}

uint32_t ReparaLiniesTancadesTresVertexs(MAGATZEM_LINIES *m)
{
    for (uint32_t i = 0; i < m->n_linies;)
    {
        if (m->linies[i].n_vertexs == 0)
        {
            i++;
            continue;
        }
        uint32_t r = ReparaLiniaTancadaTresVertexs(m, i, nullptr);
        if (r == REPARA_LINIA_SENSE_MEMORIA) return 1;
        // After a removal i stays, since the next line has taken that position. An empty line is
        // stepped over above.
        if (r == REPARA_LINIA_FETA) i++;
    }
    return 0;
}

uint32_t CreaLiniaDePunt(MAGATZEM_LINIES *m, uint32_t nova, uint32_t font, uint32_t s, const PUNT_2D *punt)
{
    const LINIA_MAGATZEM *f = &m->linies[font];
    GEOMETRIA g;
    LLISTA_Z z;
    if (f->alcades_per_vertex)
    {
        // Slot j of one end is interpolated with slot j of the other, so the k heights keep their
        // slots. Segment s runs from vertex s to s + 1, and both must exist in `font`.
        const PUNT_2D *v = DonaVertexsLinia(m, f);
        LLISTA_Z za = AlcadesVertex(m, f, s), zb = AlcadesVertex(m, f, s + 1);
        for (uint32_t j = 0; j < f->alcades_per_vertex; j++)
            z.push_back(InterpolaZSegment(za[j], zb[j], &v[s], punt, &v[s + 1]));
    }
    g.Afegeix(*punt, z);
    return SubstitueixGeometria(m, nova, g) ? 0 : 1;
}

namespace
{
// Line a followed by vertices [v, fi) of line b, as line a's new geometry.
uint32_t AllargaLiniaAmbVertexs(MAGATZEM_LINIES *m, uint32_t a, uint32_t b, uint32_t v, uint32_t fi)
{
    // Both lines are read in full before line a is replaced, and line a may still be empty, as
    // when ParteixLinia fills a new line. If a has 1 height per vertex and b has 2, the result has
    // 2 and the vertices of a are padded with the missing height.
    const LINIA_MAGATZEM *la = &m->linies[a], *lb = &m->linies[b];
    GEOMETRIA g;
    for (uint32_t i = 0; i < la->n_vertexs; i++)
        AfegeixVertex(&g, m, la, i);
    for (uint32_t i = v; i < fi; i++)
        AfegeixVertex(&g, m, lb, i);
    return SubstitueixGeometria(m, a, g) ? 0 : 1;
}
} // namespace

uint32_t AfegeixTramALinia(MAGATZEM_LINIES *m, uint32_t a, uint32_t b, uint32_t v)
{
    return AllargaLiniaAmbVertexs(m, a, b, v, m->linies[b].n_vertexs);
}

uint32_t AfegeixVertexALinia(MAGATZEM_LINIES *m, uint32_t a, uint32_t b, uint32_t v)
{
    return AllargaLiniaAmbVertexs(m, a, b, v, v + 1);
}

uint32_t ParteixLinia(MAGATZEM_LINIES *m, uint32_t i, uint32_t v, const PUNT_2D *p)
{
    // Lines after i move up by one, so a caller's indices above i must be adjusted. The line
    // pointers are taken after the insertion because it can move the array of lines.
    if (InsereixLiniaMagatzem(m, i + 1)) return PARTEIX_LINIA_SENSE_MEMORIA;
    uint32_t nova = i + 1;
    LINIA_MAGATZEM *l = &m->linies[i];
    m->linies[nova].num_carrega = l->num_carrega;
    m->linies[nova].indicadors = l->indicadors;
    if (l->n_origens)
    {
        // The copied origins are appended, so they start at the count before the call.
        uint32_t primer = m->n_origens;
        if (!AfegeixOrigensMagatzem(m, l->n_origens, m->origens + l->origens))
        {
            EliminaLiniaMagatzem(m, nova);
            return PARTEIX_LINIA_SENSE_MEMORIA;
        }
        m->linies[nova].origens = primer;
        m->linies[nova].n_origens = m->linies[i].n_origens;
    }
    // The new line is filled before line i is cut, as it needs the vertices the cut removes. For
    // five vertices and v = 1 without a point, the new line gets vertices 1 to 4 and line i keeps
    // 0 and 1. With a point p it gets p, 2, 3, 4, line i is cut to 0, 1, and then p is appended to
    // it from the new line's vertex 0.
    bool ok;
    if (!p)
        ok = AfegeixTramALinia(m, nova, i, v) == 0 && TallaLiniaAVertex(m, i, v + 1) == 0;
    else
        ok = CreaLiniaDePunt(m, nova, i, v, p) == 0 && AfegeixTramALinia(m, nova, i, v + 1) == 0 &&
             TallaLiniaAVertex(m, i, v + 1) == 0 && AfegeixVertexALinia(m, i, nova, 0) == 0;
    if (!ok)
    {
        // The line keeps what the split already did; the new line goes.
        EliminaLiniaMagatzem(m, nova);
        return PARTEIX_LINIA_SENSE_MEMORIA;
    }
    // Two-vertex parts are tested here because the repair below looks at lines of three vertices
    // and would let them pass.
    for (uint32_t part : {i, nova})
    {
        const LINIA_MAGATZEM *lp = &m->linies[part];
        const PUNT_2D *vp = DonaVertexsLinia(m, lp);
        if (lp->n_vertexs == 2 && Coincideixen(m, vp[0], vp[1]))
        {
            ErrorIntern(__LINE__, MODUL, FormataTextPrintf("\nX: %f, Y: %f", vp[0].x, vp[0].y));
            return PARTEIX_LINIA_DEGENERADA;
        }
    }
    // The new line is repaired first: a repair can remove its line, and removing line i first
    // would shift the index of the new one.
    if (ReparaLiniaTancadaTresVertexs(m, nova, nullptr) == REPARA_LINIA_SENSE_MEMORIA ||
        ReparaLiniaTancadaTresVertexs(m, i, nullptr) == REPARA_LINIA_SENSE_MEMORIA)
        return PARTEIX_LINIA_SENSE_MEMORIA;
    return PARTEIX_LINIA_FETA;
}

uint32_t JuntaLinies(MAGATZEM_LINIES *m, uint32_t a, uint32_t b, bool a_acaba, bool b_acaba)
{
    const LINIA_MAGATZEM *la = &m->linies[a], *lb = &m->linies[b];
    uint32_t na = la->n_vertexs, nb = lb->n_vertexs;
    // With an empty line there is nothing to join: the result is 0, but line b stays in the store.
    if (na == 0 || nb == 0) return 0;
    // Line a is copied so that the common vertex comes last, then line b from that vertex outwards
    // without repeating it. For a = P, Q, R meeting at its first vertex and b = S, T, P meeting at
    // its last, the result is R, Q, P, T, S.
    GEOMETRIA g;
    for (uint32_t j = 0; j < na; j++)
        AfegeixVertex(&g, m, la, a_acaba ? j : na - 1 - j);
    uint32_t unio_b = b_acaba ? nb - 1 : 0;
    if (la->alcades_per_vertex || lb->alcades_per_vertex)
    {
        // The common vertex takes the distinct heights of both lines, those of a first. The union
        // can be shorter than before, so k_minima keeps the larger count of slots.
        LLISTA_Z unio, za = g.Darrera();
        AfegeixAlcadesDistintes(&unio, za.data(), static_cast<uint32_t>(za.size()));
        LLISTA_Z zb = AlcadesVertex(m, lb, unio_b);
        AfegeixAlcadesDistintes(&unio, zb.data(), static_cast<uint32_t>(zb.size()));
        g.CanviaDarrera(unio);
        g.k_minima = std::max(la->alcades_per_vertex, lb->alcades_per_vertex);
    }
    for (uint32_t j = 1; j < nb; j++)
        AfegeixVertex(&g, m, lb, b_acaba ? nb - 1 - j : j);
    double longitud = la->longitud + lb->longitud;
    if (!SubstitueixGeometria(m, a, g)) return 1;
    m->linies[a].longitud = longitud;
    // Lines after b move down by one, so when b is before a the joined line ends up at a - 1.
    EliminaLiniaMagatzem(m, b);
    return 0;
}

uint32_t FusionaIndicadorsLinia(MAGATZEM_LINIES *m, uint32_t a, uint32_t b)
{
    // The byte is overwritten, not combined: the flags line a had are lost.
    m->linies[a].indicadors = m->linies[b].indicadors;
    return 0;
}

uint32_t SonMateixOrigen(MAGATZEM_LINIES *m, uint32_t a, uint32_t b, uint32_t oa, uint32_t ob)
{
    const ORIGEN_LINIA &x = DonaOrigensLinia(m, &m->linies[a])[oa];
    const ORIGEN_LINIA &y = DonaOrigensLinia(m, &m->linies[b])[ob];
    if ((m->opcions & OPCIO_LINIES_REFENT_CONTORN) && (x.posicio == 0 || y.posicio == 0)) return 0;
    // The cheap comparison goes first. Otherwise both records are written into the store's two
    // shared buffers, overwriting what they held, and compared whole. Without a result table or
    // buffers the origins count as different.
    if (x.posicio == y.posicio && x.capa == y.capa) return 1;
    if (!m->taula_resultat || !m->registre_a || !m->registre_b) return 0;
    if (OmpleRegistreTaulaResultat(m, m->registre_a, a, oa) ||
        OmpleRegistreTaulaResultat(m, m->registre_b, b, ob))
        return 0;
    return memcmp(m->registre_a, m->registre_b, m->taula_resultat->BytesPerRegistre) == 0 ? 1 : 0;
}

void PrioritzaOrigen(MAGATZEM_LINIES *m, uint32_t a, uint32_t b, uint32_t oa, uint32_t ob)
{
    ORIGEN_LINIA &x = DonaOrigensLinia(m, &m->linies[a])[oa];
    ORIGEN_LINIA &y = DonaOrigensLinia(m, &m->linies[b])[ob];
    bool b_preferit = y.capa && y.capa->retall == 1 && y.capa->principal == 1;
    bool a_auxiliar = x.capa && x.capa->retall == 1 && x.capa->principal == 0;
    // The exchange is made in place, so both lists keep their length and position. It also happens
    // when both origins come from main clipping layers.
    if (b_preferit || a_auxiliar) std::swap(x, y);
}

uint32_t FusionaOrigensLinies(MAGATZEM_LINIES *m, uint32_t a, uint32_t b)
{
    // Origins added by this call are searched as well, so one repeated in b is added once: {1, 2}
    // with {2, 3, 3} gives {1, 2, 3}. An origin already in a is not added but goes through
    // PrioritzaOrigen, which may also change the list of b.
    bool mogut = false;
    for (uint32_t ob = 0; ob < m->linies[b].n_origens; ob++)
    {
        bool trobat = false;
        for (uint32_t oa = 0; oa < m->linies[a].n_origens && !trobat; oa++)
            if (SonMateixOrigen(m, a, b, oa, ob))
            {
                PrioritzaOrigen(m, a, b, oa, ob);
                trobat = true;
            }
        if (trobat) continue;
        LINIA_MAGATZEM *la = &m->linies[a];
        if (!mogut && la->n_origens && la->origens + la->n_origens != m->n_origens)
        {
            // The list goes to the end of the array, so that what is added stays next to it.
            uint32_t nou = m->n_origens, vell = la->origens, n = la->n_origens;
            if (!AfegeixOrigensMagatzem(m, n, m->origens + vell)) return 1;
            TreuOrigensMagatzem(m, n, vell);
            la = &m->linies[a];
            // Removing the old list shifts the copy down by n. With 10 origins in the array and a
            // list of 3 at position 2, the copy lands at 10 and then sits at 7, ending at 10
            // again.
            la->origens = nou - n;
        }
        // From here the list of a ends the array, so later additions follow it directly and it
        // need not move again.
        mogut = true;
        // A copy is passed because the append can move the array that holds the origin.
        ORIGEN_LINIA copia = DonaOrigensLinia(m, &m->linies[b])[ob];
        uint32_t fi = m->n_origens;
        if (!AfegeixOrigensMagatzem(m, 1, &copia)) return 1;
        la = &m->linies[a];
        if (la->n_origens == 0) la->origens = fi;
        la->n_origens++;
    }
    return 0;
}

uint32_t TenenMateixosOrigens(MAGATZEM_LINIES *m, uint32_t a, uint32_t b)
{
    // Only the origins of b are looked up in a; the equal counts stand for the other direction,
    // provided neither list repeats an origin.
    if (m->linies[a].n_origens != m->linies[b].n_origens) return 0;
    for (uint32_t ob = 0; ob < m->linies[b].n_origens; ob++)
    {
        bool trobat = false;
        for (uint32_t oa = 0; oa < m->linies[a].n_origens && !trobat; oa++)
            trobat = SonMateixOrigen(m, a, b, oa, ob) != 0;
        if (!trobat) return 0;
    }
    return 1;
}

void PrioritzaOrigensLinies(MAGATZEM_LINIES *m, uint32_t a, uint32_t b)
{
    for (uint32_t ob = 0; ob < m->linies[b].n_origens; ob++)
        for (uint32_t oa = 0; oa < m->linies[a].n_origens; oa++)
            if (SonMateixOrigen(m, a, b, oa, ob))
            {
                PrioritzaOrigen(m, a, b, oa, ob);
                // Each origin of b is paired with the first match in a, so it is exchanged at most
                // once.
                break;
            }
}

uint32_t FusionaAlcadesLinies(MAGATZEM_LINIES *m, uint32_t a, uint32_t b, bool invertida)
{
    const LINIA_MAGATZEM *la = &m->linies[a], *lb = &m->linies[b];
    if (la->n_vertexs != lb->n_vertexs)
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    uint32_t n = la->n_vertexs;
    GEOMETRIA g;
    // Repeated and missing heights of a are dropped from its lists; this keeps its number of slots
    // from shrinking.
    g.k_minima = la->alcades_per_vertex;
    bool aportada = false;
    for (uint32_t i = 0; i < n; i++)
    {
        LLISTA_Z z;
        AfegeixAlcadesDistintes(&z, AlcadesVertex(m, la, i).data(), la->alcades_per_vertex);
        // With three vertices and `invertida`, vertex 0 of a is paired with vertex 2 of b.
        LLISTA_Z zb = AlcadesVertex(m, lb, invertida ? n - 1 - i : i);
        aportada |= AfegeixAlcadesDistintes(&z, zb.data(), lb->alcades_per_vertex);
        // The coordinates are placeholders, since SubstitueixAlcades takes nothing but the heights
        // from this geometry.
        g.Afegeix(PUNT_2D{}, z);
    }
    // When b brings no new height, line a is left exactly as it was.
    if (!aportada) return 0;
    uint32_t k = g.K();
    if (!SubstitueixAlcades(m, a, g.Alcades(k), k)) return 2;
    return 0;
}

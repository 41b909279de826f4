// Cycling arcs into polygons: each connected component, from the highest one down, has its outer
// boundary traced as a hole of the polygon that encloses it, then its faces traced clockwise as
// new polygons; dangling arcs and bridges met on the way are refused or, in mode 2, removed.
//
//   CANDIDATS_CICLAT        the arcs that still qualify for a new polygon
//   RUNS_ANELLS_CICLAT      rings kept as runs of the side list, built only when needed
//   AnellsPoligon ... AfegeixAnellRun  rings of a polygon: built, kept, envelopes of runs
//   Traca                   one ring traced from an arc, sides assigned
//   AgrupaCostatsAnell      each polygon's ring entries together, in place
//   CercaContenidorIndex    the polygon that holds a component, through the containment grid
//   TreuArcPenjant          dangling arcs and bridges removed (mode 2)
//   NousPoligons            a component's faces as new polygons
//   MesuraPoligonsRuns      every polygon measured from its rings
//   ReutilitzaPoligonsOrigen  the source layer's polygons kept as they are
//   CiclaArcsEnPoligons     the whole cycling
#include "topo/polygon_building.h"

#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_rel_description.h"
#include "general/file_system.h"
#include "general/memory_blocks.h"
#include "win32/memory_advice.h"
#include "general/strings.h"
#include "messages/general.h"
#include "refsys/refsys_units.h"
#include "rel/metadata_record.h"
#include "topo/pol_arc.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

// The arcs that qualify for a new polygon (not out of the run, exactly one side traced), kept up
// to date at every change of a side so that the passes of a component visit only its own arcs,
// in the same order as a pass over every arc would: a bit per arc, and a bit per word of arcs
// that holds any, so that the next qualifying arc is found without walking empty stretches.
struct CANDIDATS_CICLAT
{
    std::vector<uint64_t> bits;
    std::vector<uint64_t> paraules;

    void Posa(uint32_t a, bool q)
    {
        uint64_t &w = bits[a >> 6];
        uint64_t m = 1ull << (a & 63);
        w = q ? (w | m) : (w & ~m);
        uint32_t i = a >> 6;
        uint64_t &s = paraules[i >> 6];
        uint64_t ms = 1ull << (i & 63);
        s = w ? (s | ms) : (s & ~ms);
    }

    // The first arc at or after pos in the set; UINT64_MAX for none.
    uint64_t Seguent(uint64_t pos) const
    {
        uint64_t i = pos >> 6;
        if (i >= bits.size()) return UINT64_MAX;
        uint64_t w = bits[i] & (~0ull << (pos & 63));
        if (w) return (i << 6) + static_cast<uint64_t>(__builtin_ctzll(w));
        uint64_t j = i + 1, k = j >> 6;
        if (k >= paraules.size()) return UINT64_MAX;
        uint64_t s = paraules[k] & (~0ull << (j & 63));
        while (!s)
        {
            if (++k >= paraules.size()) return UINT64_MAX;
            s = paraules[k];
        }
        uint64_t p = (k << 6) + static_cast<uint64_t>(__builtin_ctzll(s));
        return (p << 6) + static_cast<uint64_t>(__builtin_ctzll(bits[p]));
    }
};

// The rings of a run without ring lists (CREA_POL_ANELLS_DIFERITS): each closed ring is kept as
// the run of the side list that traced it, chained by polygon; a polygon's rings are built into
// the ring store only when a containment search or its measures need them, at the store's end,
// and dropped again before the next polygon's. A polygon of many vertices keeps its built rings
// in its ring list instead, so that it is not built again for every search that meets it.
struct RUNS_ANELLS_CICLAT
{
    static constexpr uint32_t CAP = UINT32_MAX;
    // Polygons with more vertices than this in their outer ring keep their rings built.
    static constexpr uint64_t VERTEXS_PERMANENTS = 64;
    struct RUN
    {
        uint32_t inici;
        uint32_t n;
        uint32_t seguent;
    };
    std::vector<RUN> runs;
    std::vector<uint32_t> primer, darrer; // by polygon
    std::vector<uint8_t> permanent;       // by polygon: its rings are in llistes_anells
    ANELLS_POLIGON construides{};
    uint32_t construit = CAP; // the polygon whose rings `construides` holds
    // Where the store ended before the rings of `construit` were built.
    ANELL_CICLAT *marca_anell = nullptr;
    const PUNT_2D **marca_punter = nullptr;
    uint32_t marca_reserves[3] = {};
};

// What the walk keeps of a polygon's measures (see CONTEXT_CICLAT::mesures_recorregut): the
// walk neither reads nor writes the ellipsoidal ones, made afterwards by the measures.
struct MESURES_RECORREGUT
{
    uint32_t n_vertexs;
    uint32_t nivell; // nesting level, MESURES_POLIGON::reservat once widened
};

namespace
{
const char *const MODUL = "ciclarX";

// The walk's measures widened into MESURES_POLIGON in their own block, from the last polygon
// down: the wide entry of a polygon never covers the narrow entry of one below it.
void EixamplaMesuresRecorregut(CONTEXT_CICLAT *ctx)
{
    if (!ctx->mesures_recorregut) return;
    for (uint32_t p = ctx->n_poligons; p-- > 0;)
    {
        const MESURES_RECORREGUT r = ctx->mesures_recorregut[p];
        const MESURES_POLIGON m{r.n_vertexs, 0.0, 0.0, r.nivell};
        memcpy(reinterpret_cast<char *>(ctx->mesures_poligons) + static_cast<size_t>(p) * sizeof m, &m,
               sizeof m);
    }
    ctx->mesures_recorregut = nullptr;
}

enum RESULTAT_TRACAT
{
    TANCAT,
    FALLADA,
    PENJANT
};

// The built rings of a polygon without its own leave the store's end.
void DeixaConstruides(CONTEXT_CICLAT *ctx)
{
    RUNS_ANELLS_CICLAT &r = *ctx->runs_anells;
    if (r.construit == RUNS_ANELLS_CICLAT::CAP) return;
    MAGATZEM_ANELLS &m = ctx->magatzem_anells;
    m.anell_lliure = r.marca_anell;
    m.punter_lliure = r.marca_punter;
    for (int k = 0; k < 3; k++)
        m.reserves.usades[k] = r.marca_reserves[k];
    r.construides = ANELLS_POLIGON{};
    r.construit = RUNS_ANELLS_CICLAT::CAP;
}

bool SenseAnells(const CONTEXT_CICLAT *ctx, uint32_t p)
{
    const RUNS_ANELLS_CICLAT *r = ctx->runs_anells;
    return r ? p >= r->primer.size() || r->primer[p] == RUNS_ANELLS_CICLAT::CAP
             : ctx->llistes_anells[p].n_anells == 0;
}

// The rings of polygon p, built when needed; null after a message.
const ANELLS_POLIGON *AnellsPoligon(CONTEXT_CICLAT *ctx, uint32_t p)
{
    RUNS_ANELLS_CICLAT *r = ctx->runs_anells;
    if (!r || (p < r->permanent.size() && r->permanent[p])) return &ctx->llistes_anells[p];
    if (r->construit == p) return &r->construides;
    DeixaConstruides(ctx);
    MAGATZEM_ANELLS &m = ctx->magatzem_anells;
    r->marca_anell = m.anell_lliure;
    r->marca_punter = m.punter_lliure;
    for (int k = 0; k < 3; k++)
        r->marca_reserves[k] = m.reserves.usades[k];
    r->construit = p;
    const uint32_t primer = p < r->primer.size() ? r->primer[p] : RUNS_ANELLS_CICLAT::CAP;
    for (uint32_t i = primer; i != RUNS_ANELLS_CICLAT::CAP; i = r->runs[i].seguent)
        if (AfegeixAnellPoligon(&r->construides, &m, &ctx->lector_vertexs,
                                ctx->costats_anell + r->runs[i].inici, r->runs[i].n, ctx->arcs, nullptr))
        {
            DeixaConstruides(ctx);
            return nullptr;
        }
    return &r->construides;
}

// The extremes of the run's vertices met in the order of its built ring, the first of equal
// values kept, as the ring's extremes give them.
ENVOLUPANT EnvolupantRun(const CONTEXT_CICLAT *ctx, uint32_t inici, uint32_t n)
{
    ENVOLUPANT e{2.9e301, -2.9e301, 2.9e301, -2.9e301};
    const VERTEXS_ARCS &l = ctx->lector_vertexs;
    bool primer_vertex = true;
    for (uint32_t k = inici; k < inici + n; k++)
    {
        const COSTAT_ARC &c = ctx->costats_anell[k];
        const REGISTRE_ARC &arc = ctx->arcs[c.arc];
        const uint64_t primer = (static_cast<uint64_t>(arc.offset_vertexs) - l.offset_base) / MIDA_VERTEX;
        if (arc.offset_vertexs < l.offset_base || arc.n_vertexs < 2 || primer + arc.n_vertexs > l.n_bloc)
            continue;
        const PUNT_2D *v = l.bloc + primer;
        // Each arc but the last gives all its vertices but its final one, which the next begins with.
        const uint32_t m = k + 1 < inici + n ? arc.n_vertexs - 1 : arc.n_vertexs;
        for (uint32_t i = 0; i < m; i++)
        {
            const PUNT_2D &q = (c.indicadors & ARC_INVERTIT) ? v[arc.n_vertexs - 1 - i] : v[i];
            if (primer_vertex)
            {
                e = ENVOLUPANT{q.x, q.x, q.y, q.y};
                primer_vertex = false;
                continue;
            }
            if (q.x < e.MinX) e.MinX = q.x;
            if (q.x > e.MaxX) e.MaxX = q.x;
            if (q.y < e.MinY) e.MinY = q.y;
            if (q.y > e.MaxY) e.MaxY = q.y;
        }
    }
    return e;
}

uint64_t VertexsRun(const CONTEXT_CICLAT *ctx, uint32_t inici, uint32_t n)
{
    uint64_t v = 1;
    for (uint32_t k = inici; k < inici + n; k++)
        v += static_cast<uint64_t>(ctx->arcs[ctx->costats_anell[k].arc].n_vertexs) - 1;
    return v;
}

// Polygon p's rings built into its own ring list, kept. 0, or 1 after a message.
uint32_t FesPermanent(CONTEXT_CICLAT *ctx, uint32_t p)
{
    RUNS_ANELLS_CICLAT &r = *ctx->runs_anells;
    DeixaConstruides(ctx);
    ctx->llistes_anells[p] = ANELLS_POLIGON{};
    r.permanent[p] = 1;
    for (uint32_t i = r.primer[p]; i != RUNS_ANELLS_CICLAT::CAP; i = r.runs[i].seguent)
        if (AfegeixAnellPoligon(&ctx->llistes_anells[p], &ctx->magatzem_anells, &ctx->lector_vertexs,
                                ctx->costats_anell + r.runs[i].inici, r.runs[i].n, ctx->arcs, nullptr))
            return 1;
    return 0;
}

// Ring closed for polygon p: entries inici .. n_costats_usats - 1 of the side list. 0, or 1 after
// a message.
uint32_t AfegeixAnellRun(CONTEXT_CICLAT *ctx, uint32_t p, uint32_t inici)
{
    RUNS_ANELLS_CICLAT &r = *ctx->runs_anells;
    const uint32_t n = ctx->n_costats_usats - inici;
    if (n == 0) return 0;
    try
    {
        if (p >= r.primer.size())
        {
            const size_t nova = std::max<size_t>(p + 1, std::min(2 * r.primer.size(), r.primer.capacity()));
            r.primer.resize(nova, RUNS_ANELLS_CICLAT::CAP);
            r.darrer.resize(nova, RUNS_ANELLS_CICLAT::CAP);
            r.permanent.resize(nova, 0);
        }
        r.runs.push_back({inici, n, RUNS_ANELLS_CICLAT::CAP});
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    const uint32_t i = static_cast<uint32_t>(r.runs.size() - 1);
    if (r.primer[p] == RUNS_ANELLS_CICLAT::CAP)
        r.primer[p] = i;
    else
        r.runs[r.darrer[p]].seguent = i;
    r.darrer[p] = i;
    if (r.construit == p) DeixaConstruides(ctx);
    if (r.permanent[p] && p != 0)
    {
        DeixaConstruides(ctx);
        return AfegeixAnellPoligon(&ctx->llistes_anells[p], &ctx->magatzem_anells, &ctx->lector_vertexs,
                                   ctx->costats_anell + inici, n, ctx->arcs, nullptr);
    }
    // A hole that would widen its polygon's extremes (arcs that cross) needs the polygon's own
    // ring list, whose extremes the search reads.
    if (r.primer[p] != i && p != 0)
    {
        const ENVOLUPANT h = EnvolupantRun(ctx, inici, n), &e = ctx->envolupants_poligons[p];
        if (h.MinX < e.MinX || h.MaxX > e.MaxX || h.MinY < e.MinY || h.MaxY > e.MaxY)
            return FesPermanent(ctx, p);
    }
    return 0;
}

void Actualitza(CONTEXT_CICLAT *ctx, uint32_t a)
{
    if (!ctx->candidats) return;
    int32_t s0 = ctx->costats[2 * a], s1 = ctx->costats[2 * a + 1];
    bool q = s0 != COSTAT_FORA && ((s0 == COSTAT_SENSE_ASSIGNAR) != (s1 == COSTAT_SENSE_ASSIGNAR));
    ctx->candidats->Posa(a, q);
}

uint32_t CostatEntrada(const COSTAT_ARC &c)
{
    return 2 * c.arc + ((c.indicadors & ARC_INVERTIT) ? 0 : 1);
}

void ErrorDoble(uint16_t primer, const std::string &segon)
{
    MostraErrorFormat("%s%s", DonaTextMissatge(primer).c_str(), segon.c_str());
}

void Assigna(CONTEXT_CICLAT *ctx, uint32_t costat, uint32_t p, bool nou)
{
    ctx->costats[costat] = static_cast<int32_t>(p);
    // Side 2a is travelled from the arc's final node.
    const COSTAT_ARC c{costat / 2,
                       static_cast<uint8_t>(((costat & 1) ? 0 : ARC_INVERTIT) | (nou ? ARC_ANELL_EXTERIOR : 0)),
                       static_cast<int32_t>(p)};
    ctx->costats_anell[ctx->n_costats_usats++] = c;
    // Noted, so that a ring whose arcs lie all over the mapped file (the outer boundary of a
    // layer's first component) gives their pages back as it goes.
    NotaMapaAnells(&ctx->magatzem_anells, &ctx->arcs[c.arc]);
    ctx->mesures_recorregut[p].n_vertexs += ctx->arcs[c.arc].n_vertexs - 1;
    Actualitza(ctx, c.arc);
}

// Follows the walk from the side just assigned until the ring closes. `tancant_pendent` is the
// arc met with the polygon on both sides when the result is PENJANT.
RESULTAT_TRACAT Traca(CONTEXT_CICLAT *ctx, uint32_t p, uint32_t arc, uint8_t endavant, bool nou,
                      uint32_t contenidor, uint32_t inici, uint32_t *penjant)
{
    for (;;)
    {
        int32_t codi = ctx->seguents_node[2 * arc + (endavant ? 0 : 1)];
        if (codi == EXTREM_SENSE_NODE)
        {
            uint32_t node = endavant ? ctx->arcs[arc].node_fi : ctx->arcs[arc].node_ini;
            ErrorDoble(msg_general::Inconsistencia_arc_nod,
                       FormataMissatge(msg_general::Arc_I32u_node_I32u, arc, node));
            return FALLADA;
        }
        uint32_t seg = codi >= 0 ? static_cast<uint32_t>(codi) : static_cast<uint32_t>(-1 - codi);
        uint8_t dir = codi < 0 ? 1 : 0;
        if (seg >= ctx->n_arcs)
        {
            ErrorIntern(__LINE__, MODUL);
            return FALLADA;
        }
        uint32_t costat = 2 * seg + dir;
        int32_t q = ctx->costats[costat];
        if (q == static_cast<int32_t>(p)) break;
        if (q != COSTAT_SENSE_ASSIGNAR)
        {
            uint32_t b = nou ? p : ctx->n_poligons - 1;
            int32_t c = nou ? ctx->costats[2 * seg + 1 - dir] : q;
            ErrorDoble(
                msg_general::Costat_arc_ja_en_poligon,
                FormataMissatge(msg_general::Arc_I32u_poligons_I32u_I32u, seg, b, static_cast<uint32_t>(c)));
            return FALLADA;
        }
        if (ctx->costats[2 * seg + 1 - dir] == static_cast<int32_t>(p))
        {
            if (ctx->mode_penjants == 2)
            {
                *penjant = seg;
                return PENJANT;
            }
            ErrorDoble(msg_general::Arc_amb_mateix_poligon_als_costats,
                       FormataMissatge(msg_general::Arc_I32u_dins_poligon_I32u, seg, contenidor));
            return FALLADA;
        }
        Assigna(ctx, costat, p, nou);
        PasMapaAnells(&ctx->magatzem_anells);
        PasMapaArcsCiclat(ctx);
        arc = seg;
        endavant = dir;
    }
    COSTAT_ARC &darrer = ctx->costats_anell[ctx->n_costats_usats - 1];
    darrer.indicadors |= ARC_TANCA_ANELL;
    ctx->mesures_recorregut[p].n_vertexs += 1;
    if (ctx->runs_anells ? AfegeixAnellRun(ctx, p, inici)
                         : AfegeixAnellPoligon(&ctx->llistes_anells[p], &ctx->magatzem_anells,
                                               &ctx->lector_vertexs, ctx->costats_anell + inici,
                                               ctx->n_costats_usats - inici, ctx->arcs, nullptr))
        return FALLADA;
    return TANCAT;
}

bool AmpliaPoligons(CONTEXT_CICLAT *ctx)
{
    uint64_t nova =
        static_cast<uint64_t>(ctx->capacitat_poligons) + std::max<uint32_t>(ctx->increment_poligons, 1);
    if (nova > UINT32_MAX) nova = UINT32_MAX;
    size_t vella = ctx->capacitat_poligons;
    void *p = realloc(ctx->envolupants_poligons, nova * sizeof(ENVOLUPANT));
    if (p) ctx->envolupants_poligons = static_cast<ENVOLUPANT *>(p);
    void *m = p ? realloc(ctx->mesures_poligons, nova * sizeof(MESURES_POLIGON)) : nullptr;
    if (m)
    {
        ctx->mesures_poligons = static_cast<MESURES_POLIGON *>(m);
        if (ctx->mesures_recorregut) ctx->mesures_recorregut = static_cast<MESURES_RECORREGUT *>(m);
    }
    void *l = m ? realloc(ctx->llistes_anells, nova * sizeof(ANELLS_POLIGON)) : nullptr;
    if (!l)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    ctx->llistes_anells = static_cast<ANELLS_POLIGON *>(l);
    memset(ctx->envolupants_poligons + vella, 0, (nova - vella) * sizeof(ENVOLUPANT));
    memset(ctx->mesures_poligons + vella, 0, (nova - vella) * sizeof(MESURES_POLIGON));
    memset(ctx->llistes_anells + vella, 0, (nova - vella) * sizeof(ANELLS_POLIGON));
    ctx->capacitat_poligons = static_cast<uint32_t>(nova);
    return true;
}

ENVOLUPANT EnvolupantLlista(const ANELLS_POLIGON &l)
{
    if (l.n_anells == 0) return ENVOLUPANT{2.9e301, -2.9e301, 2.9e301, -2.9e301};
    return ENVOLUPANT{l.extrems.min_x->x, l.extrems.max_x->x, *l.extrems.min_y, *l.extrems.max_y};
}

// The entries of each polygon together, polygons in increasing number, each keeping the order in
// which its rings were traced: the outer ring, then the holes as they were found. The entries are
// moved in place along the cycles of their permutation, so that only a place per entry (4 bytes
// against 17) is held besides the list.
uint32_t AgrupaCostatsAnell(CONTEXT_CICLAT *ctx)
{
    uint32_t n = ctx->n_costats_usats;
    COSTAT_ARC *llista = ctx->costats_anell;
    std::vector<uint32_t> inici;
    std::vector<uint32_t> desti;
    try
    {
        inici.reserve(static_cast<size_t>(ctx->n_poligons) + 1);
        KxAconsellaBlocGran(inici.data(), (static_cast<size_t>(ctx->n_poligons) + 1) * sizeof(uint32_t));
        inici.assign(static_cast<size_t>(ctx->n_poligons) + 1, 0);
        desti.reserve(n);
        KxAconsellaBlocGran(desti.data(), static_cast<size_t>(n) * sizeof(uint32_t));
        desti.resize(n);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    for (uint32_t k = 0; k < n; k++)
    {
        const COSTAT_ARC &c = llista[k];
        if (c.poligon < 0 || static_cast<uint32_t>(c.poligon) >= ctx->n_poligons)
        {
            ErrorIntern(6230L, MODUL);
            return 1;
        }
        inici[c.poligon + 1]++;
    }
    for (uint32_t p = 0; p < ctx->n_poligons; p++)
        inici[p + 1] += inici[p];
    for (uint32_t k = 0; k < n; k++)
    {
        uint32_t d = inici[llista[k].poligon]++;
        if (d >= n || d >= ctx->n_costats)
        {
            ErrorIntern(6242L, MODUL);
            return 1;
        }
        desti[k] = d;
    }
    for (uint32_t k = 0; k < n; k++)
        while (desti[k] != k)
        {
            uint32_t d = desti[k];
            std::swap(llista[k], llista[d]);
            std::swap(desti[k], desti[d]);
        }
    return 0;
}

// The polygons built so far by cells of a grid over the layer, each cell listing the polygons
// whose envelope meets it, newest first; polygons that cover much of the grid are kept apart. A
// search asks only the polygons listed for the point's cell, from the newest, and so answers as
// the search over every polygon does. A cell's list is a chain through one array of entries, so
// that a million small lists cost no allocation of their own.
class INDEX_CONTENIDORS
{
  public:
    static constexpr uint32_t FINAL = UINT32_MAX;

    explicit INDEX_CONTENIDORS(CONTEXT_CICLAT *ctx)
    {
        ENVOLUPANT e{2.9e301, -2.9e301, 2.9e301, -2.9e301};
        // A pass over every arc record: the mapped pages read go back as it runs.
        for (uint32_t a = 0; a < ctx->n_arcs; a++)
        {
            const ENVOLUPANT &r = ctx->arcs[a].envolupant;
            e.MinX = std::min(e.MinX, r.MinX);
            e.MaxX = std::max(e.MaxX, r.MaxX);
            e.MinY = std::min(e.MinY, r.MinY);
            e.MaxY = std::max(e.MaxY, r.MaxY);
            PasMapaArcsCiclat(ctx);
        }
        DeixaMapaArcsCiclat(ctx);
        env_ = e;
        // About a dozen polygons a cell: the lists stay short to walk and few entries are made.
        costat_ =
            static_cast<uint32_t>(std::clamp(std::sqrt(static_cast<double>(ctx->n_arcs)) / 4, 1.0, 1024.0));
        if (!(e.MaxX > e.MinX) || !(e.MaxY > e.MinY) || !std::isfinite(e.MaxX - e.MinX) ||
            !std::isfinite(e.MaxY - e.MinY))
            costat_ = 1;
        cap_.assign(static_cast<size_t>(costat_) * costat_, FINAL);
    }

    // The polygons made since the last call, by their extremes: a search needs only those made
    // before it, and most layers search once, for their first component, so the entries are made
    // when a search comes rather than as each polygon closes. May throw std::bad_alloc.
    void Completa(const CONTEXT_CICLAT *ctx)
    {
        for (; indexats_ < ctx->n_poligons; indexats_++)
            Afegeix(indexats_, ctx->envolupants_poligons[indexats_]);
    }
    // The large polygons in increasing number.
    const std::vector<uint32_t> &Grans() const { return grans_; }
    // The first entry of the point's cell (FINAL for none); each entry names its polygon and the
    // next entry, whose polygon is older.
    uint32_t Cella(const PUNT_2D &p) const
    {
        return cap_[static_cast<size_t>(Fila(p.y)) * costat_ + Columna(p.x)];
    }
    uint32_t Poligon(uint32_t entrada) const { return Entrada(entrada).poligon; }
    uint32_t Seguent(uint32_t entrada) const { return Entrada(entrada).seguent; }

  private:
    // Polygons are added in increasing number.
    void Afegeix(uint32_t p, const ENVOLUPANT &e)
    {
        uint32_t x0 = Columna(e.MinX), x1 = Columna(e.MaxX), y0 = Fila(e.MinY), y1 = Fila(e.MaxY);
        uint64_t n = static_cast<uint64_t>(x1 - x0 + 1) * (y1 - y0 + 1);
        if (n > std::max<uint64_t>(16, cap_.size() / 4) || n_entrades_ + n >= FINAL)
        {
            grans_.push_back(p);
            return;
        }
        for (uint32_t y = y0; y <= y1; y++)
            for (uint32_t x = x0; x <= x1; x++)
            {
                uint32_t &c = cap_[static_cast<size_t>(y) * costat_ + x];
                if ((n_entrades_ & (BLOC - 1)) == 0) blocs_.push_back(std::make_unique<ENTRADA[]>(BLOC));
                Entrada(n_entrades_) = ENTRADA{p, c};
                c = n_entrades_++;
            }
    }

    struct ENTRADA
    {
        uint32_t poligon;
        uint32_t seguent;
    };
    ENVOLUPANT env_;
    uint32_t costat_;
    // The entries in blocks of a fixed size, so that growing never copies them.
    static constexpr uint32_t BLOC = 1u << 16;
    std::vector<uint32_t> cap_;
    std::vector<std::unique_ptr<ENTRADA[]>> blocs_;
    uint32_t n_entrades_ = 0;
    std::vector<uint32_t> grans_;
    // Polygon 0 holds what no polygon encloses: it is never a candidate.
    uint32_t indexats_ = 1;

    ENTRADA &Entrada(uint32_t e) const { return blocs_[e / BLOC][e % BLOC]; }

    uint32_t Index(double v, double lo, double hi) const
    {
        if (costat_ == 1 || !(v > lo)) return 0;
        double f = (v - lo) / (hi - lo) * costat_;
        return f >= costat_ ? costat_ - 1 : static_cast<uint32_t>(f);
    }
    uint32_t Columna(double x) const { return Index(x, env_.MinX, env_.MaxX); }
    uint32_t Fila(double y) const { return Index(y, env_.MinY, env_.MaxY); }
};

// CercaPoligonContenidor over the candidates of the index. The faces of a planar layer do not
// overlap, so at most one polygon holds the point inside: the candidates are asked from the
// newest, which in nested components is the one that encloses the point, and the first polygon
// in increasing number whose boundary holds the point is the answer only when none holds it.
int CercaContenidorIndex(const INDEX_CONTENIDORS &index, uint32_t *poligon, CONTEXT_CICLAT *ctx,
                         const PUNT_2D *p, const char *unitats)
{
    float t = ToleranciaCiclat(unitats);
    const std::vector<uint32_t> &b = index.Grans();
    uint32_t ia = index.Cella(*p);
    size_t ib = b.size();
    uint32_t vora = 0;
    while (ia != INDEX_CONTENIDORS::FINAL || ib)
    {
        // The two lists walked together from their newest, the larger number first.
        uint32_t i;
        if (ib == 0 || (ia != INDEX_CONTENIDORS::FINAL && index.Poligon(ia) > b[ib - 1]))
        {
            i = index.Poligon(ia);
            ia = index.Seguent(ia);
        }
        else
            i = b[--ib];
        if (SenseAnells(ctx, i)) continue;
        const RUNS_ANELLS_CICLAT *runs = ctx->runs_anells;
        if (runs && !runs->permanent[i])
        {
            // Its holes lie within its outer ring, whose extremes the walk keeps.
            const ENVOLUPANT &e = ctx->envolupants_poligons[i];
            if (!(e.MinX <= p->x && p->x <= e.MaxX && e.MinY <= p->y && p->y <= e.MaxY)) continue;
        }
        else
        {
            const ANELLS_POLIGON &l = ctx->llistes_anells[i];
            if (!(l.extrems.min_x->x <= p->x && p->x <= l.extrems.max_x->x && *l.extrems.min_y <= p->y &&
                  p->y <= *l.extrems.max_y))
                continue;
        }
        const ANELLS_POLIGON *l = AnellsPoligon(ctx, i);
        if (!l) return -1;
        int r = EsPuntDinsAnellsCiclat(l, p, t);
        if (r == PUNT_DINS_ANELLS)
        {
            *poligon = i;
            return 1;
        }
        if (r == PUNT_VORA_ANELLS) vora = i;
    }
    *poligon = vora;
    return vora ? 2 : 0;
}

// Frame of the removal of a dangling chain: the arc and the next of its two ends to look at.
struct TREU_ARC
{
    uint32_t arc;
    int extrem; // 0 final end, 1 initial end, 2 done
};

void MarcaFora(CONTEXT_CICLAT *ctx, uint32_t a)
{
    ctx->costats[2 * a] = COSTAT_FORA;
    ctx->costats[2 * a + 1] = COSTAT_FORA;
    if (ctx->n_arcs_actius) ctx->n_arcs_actius--;
    Actualitza(ctx, a);
}

uint32_t ArcCodi(int32_t c)
{
    return c >= 0 ? static_cast<uint32_t>(c) : static_cast<uint32_t>(-1 - c);
}

uint32_t SlotCodi(int32_t c)
{
    return c >= 0 ? 2 * static_cast<uint32_t>(c) : 2 * static_cast<uint32_t>(-1 - c) + 1;
}
} // namespace

namespace
{
bool TreuArcPenjant(CONTEXT_CICLAT *ctx, uint32_t arc);
}

void TreuArcPenjantCiclat(CONTEXT_CICLAT *ctx, uint32_t arc)
{
    if (!TreuArcPenjant(ctx, arc)) MostraErrorMissatge(msg_general::No_mem);
}

namespace
{
// False when the chain's stack cannot grow (nothing shown).
bool TreuArcPenjant(CONTEXT_CICLAT *ctx, uint32_t arc)
try
{
    if (arc >= ctx->n_arcs || !ctx->anteriors_node) return true;
    // A chain goes arc after arc; an explicit stack keeps long chains off the call stack.
    std::vector<TREU_ARC> pila;
    MarcaFora(ctx, arc);
    pila.push_back({arc, 0});
    while (!pila.empty())
    {
        TREU_ARC &f = pila.back();
        if (f.extrem == 2)
        {
            pila.pop_back();
            continue;
        }
        uint32_t a = f.arc;
        int e = f.extrem++;
        int32_t jo = e == 0 ? static_cast<int32_t>(a) : -1 - static_cast<int32_t>(a);
        uint32_t slot = 2 * a + static_cast<uint32_t>(e);
        int32_t p = ctx->anteriors_node[slot], n = ctx->seguents_node[slot];
        if (p == EXTREM_SENSE_NODE || n == EXTREM_SENSE_NODE) continue;
        if (p == jo && n == jo) continue;
        uint32_t ap = ArcCodi(p), an = ArcCodi(n);
        if (ap >= ctx->n_arcs || an >= ctx->n_arcs) continue;
        if (ctx->costats[2 * ap] == COSTAT_FORA && ctx->costats[2 * an] == COSTAT_FORA)
            continue;
        if (ctx->anteriors_node[SlotCodi(p)] == jo)
        {
            if (ctx->costats[2 * ap] != COSTAT_FORA)
            {
                MarcaFora(ctx, ap);
                pila.push_back({ap, 0});
            }
        }
        else
        {
            ctx->seguents_node[SlotCodi(p)] = n;
            ctx->anteriors_node[SlotCodi(n)] = p;
        }
    }
    return true;
}
catch (const std::bad_alloc &)
{
    return false;
}
} // namespace

void DesfaAnellCiclat(CONTEXT_CICLAT *ctx, uint32_t *final, uint32_t inici)
{
    for (uint32_t k = inici; k < *final; k++)
    {
        const COSTAT_ARC &c = ctx->costats_anell[k];
        ctx->costats[CostatEntrada(c)] = COSTAT_SENSE_ASSIGNAR;
        Actualitza(ctx, c.arc);
        TornaArcInicialCiclat(ctx, c.arc);
    }
    *final = inici;
}

namespace
{
// Step 2.5: the faces of the component as new polygons, by passes over its qualifying arcs.
uint32_t NousPoligons(CONTEXT_CICLAT *ctx, uint32_t e)
{
    uint32_t pos = 0;
    bool creat = false;
    for (;;)
    {
        uint64_t seguent = ctx->candidats->Seguent(pos);
        if (seguent == UINT64_MAX)
        {
            if (!creat) return 0;
            pos = 0;
            creat = false;
            continue;
        }
        uint32_t a = static_cast<uint32_t>(seguent);
        pos = a + 1;
        if (ctx->n_poligons >= ctx->capacitat_poligons && !AmpliaPoligons(ctx)) return 1;
        uint32_t p = ctx->n_poligons;
        uint32_t costat = ctx->costats[2 * a] == COSTAT_SENSE_ASSIGNAR ? 2 * a : 2 * a + 1;
        ctx->envolupants_poligons[p] = ENVOLUPANT{};
        MESURES_RECORREGUT &m = ctx->mesures_recorregut[p];
        m = MESURES_RECORREGUT{0, ctx->mesures_recorregut[e].nivell + 1};
        ctx->nivell_maxim = std::max(ctx->nivell_maxim, m.nivell);
        if (!ctx->runs_anells) ctx->llistes_anells[p] = ANELLS_POLIGON{};
        uint32_t inici = ctx->n_costats_usats;
        Assigna(ctx, costat, p, true);
        uint32_t penjant = 0;
        RESULTAT_TRACAT t = Traca(ctx, p, a, static_cast<uint8_t>(costat & 1), true, e, inici, &penjant);
        if (t == FALLADA) return 1;
        if (t == PENJANT)
        {
            DesfaAnellCiclat(ctx, &ctx->n_costats_usats, inici);
            if (!TreuArcPenjant(ctx, penjant))
            {
                MostraErrorMissatge(msg_general::No_mem);
                return 1;
            }
            pos = 0;
            creat = false;
            continue;
        }
        ctx->n_poligons++;
        creat = true;
        PasMapaArcsCiclat(ctx);
    }
}
} // namespace

namespace
{
// The polygon records from the extremes kept by the walk and the grouped sides, in the buffer of
// the extremes (each record is written over extremes already read), then the arc count, the
// perimeter and the outer ring's arcs of each polygon summed over its sides in the order they
// were traced, as the walk would have summed them. 0, or 1 after a message.
uint32_t FesRegistresPoligons(CONTEXT_CICLAT *ctx, const double *arees)
{
    const uint32_t n = ctx->n_poligons;
    void *b = realloc(ctx->envolupants_poligons, std::max<size_t>(n, 1) * sizeof(REGISTRE_POLIGON));
    if (!b)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    ctx->envolupants_poligons = nullptr;
    free(ctx->poligons);
    ctx->poligons = static_cast<REGISTRE_POLIGON *>(b);
    unsigned char *bytes = static_cast<unsigned char *>(b);
    for (uint32_t p = n; p-- > 0;)
    {
        REGISTRE_POLIGON r{};
        memcpy(&r.envolupant, bytes + static_cast<size_t>(p) * sizeof(ENVOLUPANT), sizeof(ENVOLUPANT));
        r.n_anells_exteriors = p ? 1 : 0; // its outer ring; holes are not counted here
        r.area = arees ? arees[p] : 0;
        memcpy(bytes + static_cast<size_t>(p) * sizeof(REGISTRE_POLIGON), &r, sizeof r);
    }
    for (uint32_t k = 0; k < ctx->n_costats_usats; k++)
    {
        const COSTAT_ARC &c = ctx->costats_anell[k];
        if (c.poligon < 0 || static_cast<uint32_t>(c.poligon) >= n || c.arc >= ctx->n_arcs)
        {
            ErrorIntern(__LINE__, MODUL);
            return 1;
        }
        REGISTRE_POLIGON &r = ctx->poligons[c.poligon];
        const REGISTRE_ARC &arc = ctx->arcs[c.arc];
        r.perimetre += arc.longitud;
        r.n_arcs++;
        // Polygon 0 has holes only.
        if (c.poligon != 0 && r.n_parts == 0 && (c.indicadors & ARC_TANCA_ANELL)) r.n_parts = r.n_arcs;
        // The arc records are read from all over the mapped file: only the part read is given back.
        NotaMapaAnells(&ctx->magatzem_anells, &arc);
        PasMapaAnells(&ctx->magatzem_anells);
    }
    return 0;
}

uint32_t MesuraPoligonsRuns(CONTEXT_CICLAT *ctx, double *arees)
{
    MESURADOR_CICLAT m;
    PreparaMesuradorCiclat(ctx, &m);
    uint32_t resultat = 0;
    for (uint32_t p = 0; p < ctx->n_poligons && !resultat; p++)
    {
        const ANELLS_POLIGON *l = AnellsPoligon(ctx, p);
        resultat = l ? MesuraPoligonCiclat(ctx, &m, p, l, &arees[p]) : 1;
        PasMapaArcsCiclat(ctx);
    }
    DeixaConstruides(ctx);
    AlliberaMesuradorCiclat(&m);
    return resultat;
}
} // namespace

bool EsReutilitzacioCiclat(const CONTEXT_CICLAT *ctx)
{
    uint32_t t = ctx->tipus_ciclat;
    return (t == 3 || t == 4 || t == 5 || t == 9) && ctx->n_arcs_actius == ctx->n_arcs_amb_costats;
}

uint32_t ReutilitzaPoligonsOrigen(CONTEXT_CICLAT *ctx)
{
    uint32_t n = ctx->n_poligons_origen;
    if (!ctx->poligons_origen || !ctx->f_poligons_origen || !ctx->poligons_arc_origen)
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    ctx->capacitat_poligons = std::max<uint32_t>(n, 1);
    ctx->increment_poligons = std::max<uint32_t>(20, ctx->n_arcs_actius / 8);
    // The source records, read into an array of their own (one record at least), are the polygons
    // from here on: taken as they are rather than copied into fresh pages.
    free(ctx->poligons);
    free(ctx->envolupants_poligons);
    ctx->envolupants_poligons = nullptr;
    ctx->poligons = ctx->poligons_origen;
    ctx->poligons_origen = nullptr;
    ctx->n_poligons = n;
    // The source records are the polygons now: of them only where their lists lie is read again.
    ctx->llistes_origen =
        static_cast<uint32_t(*)[2]>(malloc(std::max<size_t>(n, 1) * sizeof *ctx->llistes_origen));
    if (!ctx->llistes_origen)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    // Filled whole right away: large pages spare most of its page faults.
    KxAconsellaBlocGran(ctx->llistes_origen, std::max<size_t>(n, 1) * sizeof *ctx->llistes_origen);
    for (uint32_t i = 0; i < n; i++)
    {
        ctx->llistes_origen[i][0] = ctx->poligons[i].n_arcs;
        ctx->llistes_origen[i][1] = ctx->poligons[i].offset_arcs;
    }

    // The source lists go straight into the side list, a side as the list names it.
    if (Llegeix_pol_arc_Costats(ctx->f_poligons_origen, ctx->poligons, n, ctx->n_arcs,
                                ctx->lectura_parcial_pol_arc, ctx->costats_anell))
        return 1;
    uint64_t usats = 0;
    for (uint32_t i = 0; i < n; i++)
        usats += ctx->poligons[i].n_arcs;
    ctx->n_costats_usats = static_cast<uint32_t>(std::min<uint64_t>(usats, ctx->n_costats));
    ctx->envolupant = ctx->poligons[0].envolupant;
    // Of the records only the renumbering reads more, after the grouping: when the table is written
    // next, they wait in its work file while the measures and the grouping's tables are made.
    if (ctx->aparta_registres && n > 2) ApartaRegistresCiclat(ctx);
    for (uint32_t a = 0; a < ctx->n_arcs; a++)
    {
        ctx->costats[2 * a] = static_cast<int32_t>(ctx->poligons_arc_origen[a][0]);
        ctx->costats[2 * a + 1] = static_cast<int32_t>(ctx->poligons_arc_origen[a][1]);
    }

    void *p = realloc(ctx->mesures_poligons,
                      static_cast<size_t>(ctx->capacitat_poligons) * sizeof(MESURES_POLIGON));
    if (!p)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    ctx->mesures_poligons = static_cast<MESURES_POLIGON *>(p);
    KxAconsellaBlocGran(p, static_cast<size_t>(ctx->capacitat_poligons) * sizeof(MESURES_POLIGON));
    memset(ctx->mesures_poligons, 0, static_cast<size_t>(ctx->capacitat_poligons) * sizeof(MESURES_POLIGON));
    const char *id = ctx->metadades ? ctx->metadades->SistRefHoritzontal.HorizontalSystemIdentifier : nullptr;
    ctx->propietat_projeccio = PROPIETAT_PRJ_DESCONEGUDA;
    if (EsCampsAmbMesuresEllipsoidals() && id)
    {
        int d = DonaPropietatProjeccio(id, PROPIETAT_PRJ_EQUIDISTANT);
        if (d >= 0 && d <= 2) ctx->propietat_projeccio = static_cast<uint32_t>(d);
    }

    // The measures the source table holds for each polygon, from its first record.
    BASE_DADES_XP *t = ctx->taula_origen;
    if (t && ctx->index_registres_origen)
    {
        // The table's own stream when it is open, else the file for this step.
        FILE *f = t->pf ? t->pf : ObreFitxer(t->NomFitxer, "rb");
        if (!f)
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, t->NomFitxer);
            return 1;
        }
        struct Tanca
        {
            FILE *f;
            bool propi;
            ~Tanca()
            {
                if (propi) fclose(f);
            }
        } tanca{f, t->pf == nullptr};
        std::vector<char> registre;
        try
        {
            registre.resize(static_cast<size_t>(t->BytesPerRegistre) + 1);
        }
        catch (const std::bad_alloc &)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
        for (uint32_t i = 0; i < n; i++)
        {
            const INDEX_REGISTRES_ELEMENT &ix = ctx->index_registres_origen[i];
            if (ix.n == 0) continue;
            // Records mostly follow one another: no seek to where the stream already stands.
            const off_t posicio = static_cast<off_t>(ix.offset);
            if ((ftello(f) != posicio && fseeko(f, posicio, SEEK_SET) != 0) ||
                fread(registre.data(), 1, t->BytesPerRegistre, f) != t->BytesPerRegistre)
            {
                MostraErrorMissatge(msg_general::Error_lectura_fitxer);
                return 1;
            }
            for (uint32_t c = 0; c < t->ncamps; c++)
            {
                const CAMP_BD_XP &camp = t->Camp[c];
                uint8_t g = camp.TipusCampGeoTopo;
                bool e = ctx->propietat_projeccio <= 2;
                if (!(g == GEOTOPO_N_VERTEXS || (e && (g == GEOTOPO_PERIMETRE_EL || g == GEOTOPO_AREA_EL))))
                    continue;
                if (static_cast<uint64_t>(camp.BytesAcumulats) + camp.BytesPerCamp > t->BytesPerRegistre)
                    continue;
                std::string text(registre.data() + camp.BytesAcumulats, camp.BytesPerCamp);
                TreuBlancsExtrems(text.data());
                const char *v = text.c_str();
                if (g == GEOTOPO_N_VERTEXS)
                    ctx->mesures_poligons[i].n_vertexs = static_cast<uint32_t>(strtoul(v, nullptr, 10));
                else if (g == GEOTOPO_PERIMETRE_EL)
                    ctx->mesures_poligons[i].perimetre_ellipsoidal = strtod(v, nullptr);
                else
                    ctx->mesures_poligons[i].area_ellipsoidal = strtod(v, nullptr);
            }
        }
    }
    free(ctx->llistes_anells);
    ctx->llistes_anells = nullptr;
    return 0;
}

namespace
{
// The ring structures point into the vertex block: without it they could not be built.
bool PreparaBlocVertexsCiclat(CONTEXT_CICLAT *ctx)
{
    if (ctx->lector_vertexs.bloc || !ctx->n_arcs) return true;
    PreparaLectorVertexs(&ctx->lector_vertexs, ctx->f_arcs, ctx->arcs, ctx->n_arcs);
    if (ctx->lector_vertexs.bloc) return true;
    MostraErrorMissatge(msg_general::No_mem);
    return false;
}

bool DimensionaCandidats(const CONTEXT_CICLAT *ctx, CANDIDATS_CICLAT *candidats)
{
    try
    {
        candidats->bits.assign((static_cast<size_t>(ctx->n_arcs) + 63) / 64 + 1, 0);
        candidats->paraules.assign(candidats->bits.size() / 64 + 1, 0);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    return true;
}

void PreparaRunsAnells(CONTEXT_CICLAT *ctx, RUNS_ANELLS_CICLAT *runs)
{
    if (!ctx->anells_diferits) return;
    ctx->runs_anells = runs;
    // Room for every ring and polygon the sides can make, reserved and not touched: grown by
    // doubling, each array would leave its old copy as free memory that the walk's other
    // tables do not take. Without the room, they grow as they go.
    try
    {
        runs->runs.reserve(ctx->n_costats);
        runs->primer.reserve(ctx->capacitat_poligons);
        runs->darrer.reserve(ctx->capacitat_poligons);
        runs->permanent.reserve(ctx->capacitat_poligons);
    }
    catch (const std::bad_alloc &)
    {
    }
    KxAconsellaBlocGran(runs->runs.data(), runs->runs.capacity() * sizeof(RUNS_ANELLS_CICLAT::RUN));
    KxAconsellaBlocGran(runs->primer.data(), runs->primer.capacity() * sizeof(uint32_t));
    KxAconsellaBlocGran(runs->darrer.data(), runs->darrer.capacity() * sizeof(uint32_t));
}

// Polygon 0, the outside, with no ring yet; the arcs of every node in order around it.
uint32_t IniciaRecorregutCiclat(CONTEXT_CICLAT *ctx)
{
    ctx->n_poligons = 1;
    ctx->envolupants_poligons[0] = ENVOLUPANT{};
    // The walk's measures from the start of the block of the measures, widened after it.
    ctx->mesures_recorregut = reinterpret_cast<MESURES_RECORREGUT *>(ctx->mesures_poligons);
    ctx->mesures_recorregut[0] = MESURES_RECORREGUT{};
    ctx->llistes_anells[0] = ANELLS_POLIGON{};
    ctx->nivell_maxim = 0;
    ctx->n_costats_usats = 0;
    if (!CreaLlistesNodesCiclat(ctx))
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    return OrdenaArcsNodesCiclat(ctx) ? 1 : 0;
}

// The side of a component's highest arc from which its outer boundary is traced.
bool TriaCostatInicial(CONTEXT_CICLAT *ctx, uint32_t a, uint32_t *inicial, uint8_t *endavant)
{
    *endavant = 0;
    int r = DireccioVertexMesAlt(&ctx->lector_vertexs, a, endavant, ctx->arcs);
    if (r == VERTEX_ALT_ERROR) return false;
    *inicial = a;
    if (r == VERTEX_ALT_EXTREM)
    {
        uint32_t node = *endavant ? ctx->arcs[a].node_fi : ctx->arcs[a].node_ini;
        int64_t t = TriaArcNodeCiclat(ctx, node, endavant);
        if (t < 0) return false;
        *inicial = static_cast<uint32_t>(t);
    }
    return true;
}

// The polygon that holds the component of arc `a`, found from the arc's first vertex (0: none).
bool CercaContenidorComponent(CONTEXT_CICLAT *ctx, INDEX_CONTENIDORS *index, uint32_t a, uint32_t *e)
{
    PUNT_2D v;
    VERTEXS_ARCS *l = &ctx->lector_vertexs;
    if (l->situa(l, ctx->arcs[a].offset_vertexs) || l->llegeix(&v, 1, l))
    {
        MostraErrorMissatge(msg_general::Error_lectura_Corromput);
        return false;
    }
    // The vertex block is in memory whenever there are arcs (see above).
    *e = 0;
    try
    {
        index->Completa(ctx);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    int c = CercaContenidorIndex(*index, e, ctx, &v, UnitatsCiclat(ctx));
    if (c < 0) return false;
    if (c == 0) *e = 0;
    return true;
}

// The envelopes of the polygons from `primer_nou` on, each widening the layer's.
uint32_t DesaEnvolupantsNous(CONTEXT_CICLAT *ctx, uint32_t primer_nou)
{
    for (uint32_t p = primer_nou; p < ctx->n_poligons; p++)
    {
        ENVOLUPANT env;
        if (ctx->runs_anells)
        {
            // A new polygon has its outer ring only.
            const RUNS_ANELLS_CICLAT::RUN &run = ctx->runs_anells->runs[ctx->runs_anells->primer[p]];
            if (VertexsRun(ctx, run.inici, run.n) > RUNS_ANELLS_CICLAT::VERTEXS_PERMANENTS)
            {
                if (FesPermanent(ctx, p)) return 1;
                env = EnvolupantLlista(ctx->llistes_anells[p]);
            }
            else
                env = EnvolupantRun(ctx, run.inici, run.n);
        }
        else
            env = EnvolupantLlista(ctx->llistes_anells[p]);
        ctx->envolupants_poligons[p] = env;
        PasMapaArcsCiclat(ctx);
        ENVOLUPANT &g = ctx->envolupant;
        g.MinX = std::min(g.MinX, env.MinX);
        g.MaxX = std::max(g.MaxX, env.MaxX);
        g.MinY = std::min(g.MinY, env.MinY);
        g.MaxY = std::max(g.MaxY, env.MaxY);
    }
    return 0;
}

// Rings kept as runs are measured while the runs still point into the side list; the walk's
// tables just freed go back to the system first, as the measures take little of the heap.
// The measures are widened once they have.
uint32_t MesuraAnellsRuns(CONTEXT_CICLAT *ctx, RUNS_ANELLS_CICLAT *runs, std::vector<double> *arees)
{
    if (!ctx->runs_anells)
    {
        EixamplaMesuresRecorregut(ctx);
        return 0;
    }
    TornaMemoriaLliure();
    EixamplaMesuresRecorregut(ctx);
    try
    {
        // Filled whole by the measures: large pages spare most of its page faults.
        arees->reserve(ctx->n_poligons);
        KxAconsellaBlocGran(arees->data(), static_cast<size_t>(ctx->n_poligons) * sizeof(double));
        arees->resize(ctx->n_poligons);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    if (MesuraPoligonsRuns(ctx, arees->data())) return 1;
    ctx->runs_anells = nullptr;
    *runs = RUNS_ANELLS_CICLAT{};
    return 0;
}

// Each polygon's ring entries together; the sides left unused are marked out of the run.
uint32_t TancaLlistesCostats(CONTEXT_CICLAT *ctx)
{
    if (AgrupaCostatsAnell(ctx)) return 1;
    if (ctx->n_costats_usats != 2ull * ctx->n_arcs_actius)
    {
        // Lists that do not name every arc twice would make a damaged polygon file.
        ErrorIntern(6607L, MODUL);
        return 1;
    }
    for (uint32_t k = ctx->n_costats_usats; k < ctx->n_costats; k++)
        ctx->costats_anell[k].poligon = COSTAT_FORA;
    return 0;
}
} // namespace

uint32_t CiclaArcsEnPoligons(CONTEXT_CICLAT *ctx)
{
    if (EsReutilitzacioCiclat(ctx)) return ReutilitzaPoligonsOrigen(ctx);
    if (!PreparaBlocVertexsCiclat(ctx)) return 1;
    CANDIDATS_CICLAT candidats;
    if (!DimensionaCandidats(ctx, &candidats)) return 1;
    ctx->candidats = &candidats;
    RUNS_ANELLS_CICLAT runs;
    PreparaRunsAnells(ctx, &runs);
    struct Neteja
    {
        CONTEXT_CICLAT *ctx;
        ~Neteja()
        {
            ctx->candidats = nullptr;
            ctx->runs_anells = nullptr;
            AlliberaArcsInicialsCiclat(ctx);
            AlliberaLlistesNodesCiclat(ctx);
        }
    } neteja{ctx};

    std::unique_ptr<INDEX_CONTENIDORS> index;
    try
    {
        index = std::make_unique<INDEX_CONTENIDORS>(ctx);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    if (IniciaRecorregutCiclat(ctx)) return 1;

    DeixaMapaArcsCiclat(ctx);
    uint32_t a;
    while (CercaArcInicialCiclat(ctx, &a))
    {
        PasMapaArcsCiclat(ctx);
        uint32_t inicial;
        uint8_t endavant;
        if (!TriaCostatInicial(ctx, a, &inicial, &endavant)) return 1;
        uint32_t e;
        if (!CercaContenidorComponent(ctx, index.get(), a, &e)) return 1;

        uint32_t vertexs_desats = ctx->mesures_recorregut[e].n_vertexs;
        uint32_t inici = ctx->n_costats_usats;
        uint32_t costat = 2 * inicial + endavant;
        if (ctx->costats[costat] != COSTAT_SENSE_ASSIGNAR)
        {
            ErrorIntern(__LINE__, MODUL);
            return 1;
        }
        Assigna(ctx, costat, e, false);
        uint32_t penjant = 0;
        RESULTAT_TRACAT t = Traca(ctx, e, inicial, endavant, false, e, inici, &penjant);
        if (t == FALLADA) return 1;
        if (t == PENJANT)
        {
            DesfaAnellCiclat(ctx, &ctx->n_costats_usats, inici);
            if (!TreuArcPenjant(ctx, penjant))
            {
                MostraErrorMissatge(msg_general::No_mem);
                return 1;
            }
            ctx->mesures_recorregut[e].n_vertexs = vertexs_desats;
            continue;
        }
        uint32_t primer_nou = ctx->n_poligons;
        if (NousPoligons(ctx, e)) return 1;
        if (DesaEnvolupantsNous(ctx, primer_nou)) return 1;
    }

    // What only the walk needed goes before the lists are grouped.
    index.reset();
    AlliberaArcsInicialsCiclat(ctx);
    AlliberaLlistesNodesCiclat(ctx);
    AlliberaTaulesNodesCiclat(ctx);
    std::vector<double> arees;
    if (MesuraAnellsRuns(ctx, &runs, &arees)) return 1;
    if (TancaLlistesCostats(ctx)) return 1;
    // The runs and the grouping's tables, freed into the heap, go back to the system before the
    // records double the buffer of the extremes.
    TornaMemoriaLliure();
    if (FesRegistresPoligons(ctx, arees.empty() ? nullptr : arees.data())) return 1;
    ctx->poligons[0].envolupant = ctx->envolupant;
    return ctx->anells_diferits ? 0 : MesuraPoligonsCiclat(ctx);
}

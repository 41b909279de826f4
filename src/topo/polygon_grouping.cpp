// Grouping and renumbering after the cycling of a rebuild (kinds 3, 4, 5 and 9): new polygons
// whose source polygons hold the same values become one polygon (of several parts when they do
// not touch), polygon 0 stays 0, the records, measures, arc sides and arc lists follow.
#include "topo/polygon_building.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_rel_description.h"
#include "dbf/dbf_stream_blocks.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "win32/memory_advice.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/join_values.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace
{
const uint32_t CAP = static_cast<uint32_t>(-1);

bool SenseCamp(uint32_t c)
{
    return c == CAP || c == static_cast<uint32_t>(-4);
}

bool EsBlanc(const std::string &v)
{
    for (char c : v)
        if (c != ' ' && c != '\t' && c != '\0') return false;
    return true;
}

// The values of one source polygon: trimmed texts of the field, or the record images without
// the link and topological fields. A polygon without records has one empty value.
struct VALORS
{
    std::vector<std::string> v;
    bool blanc = true;
};

// Whole records come from the table's image, or through the block reader, or else from the stream.
bool LlegeixValors(CONTEXT_CICLAT *ctx, FILE *f, const std::vector<char> *imatge, LECTOR_BLOCS_STREAM *blocs,
                   uint32_t s, VALORS *out)
{
    BASE_DADES_XP *t = ctx->taula_origen;
    const INDEX_REGISTRES_ELEMENT &ix = ctx->index_registres_origen[s];
    bool cami = DissolPerCami(ctx);
    bool camp = cami || !SenseCamp(ctx->camp_dissolucio);
    if (cami)
    {
        const PARELLES_VALORS *l = ctx->valors_dissolucio;
        const INDEX_IDENTIFICADOR_PARELLES &e = ctx->index_valors_origen[s];
        uint32_t n = e.PrimeraParella < 0 ? 0 : e.NParelles;
        size_t w = l->AmpladaSegon ? l->AmpladaSegon - 1 : 0;
        for (uint32_t k = 0; k < n; k++)
        {
            const PARELLA_VALORS &p = l->parella[static_cast<uint32_t>(e.PrimeraParella) + k];
            std::string v =
                p.SegonBuit || !p.segon ? std::string() : std::string(p.segon, strnlen(p.segon, w));
            std::vector<char> b(v.begin(), v.end());
            b.push_back('\0');
            TreuBlancsExtrems(b.data());
            out->v.emplace_back(b.data());
        }
        if (n == 0) out->v.assign(1, std::string());
        out->blanc = std::all_of(out->v.begin(), out->v.end(), EsBlanc);
        return true;
    }
    if (ix.n == 0)
    {
        out->v.assign(1, camp ? std::string() : std::string(t->BytesPerRegistre, ' '));
        out->blanc = true;
        return true;
    }
    if (camp)
    {
        uint32_t link = SenseCamp(ctx->camp_enllac_dissolucio) ? MAX_TIPUS_NUMERADOR_CAMP_DBF
                                                               : ctx->camp_enllac_dissolucio;
        std::vector<char> b(65536);
        for (uint32_t k = 0; k < ix.n; k++)
        {
            if (!LlegeixCellaDUnIdGrafic_DBF(b.data(), t, link, ctx->camp_dissolucio, static_cast<int32_t>(k),
                                             -static_cast<int64_t>(ix.offset), ix.n))
                return false;
            TreuBlancsExtrems(b.data());
            out->v.emplace_back(b.data());
        }
    }
    else
    {
        std::string r(t->BytesPerRegistre, ' ');
        if (imatge && static_cast<uint64_t>(ix.offset) + static_cast<uint64_t>(ix.n) * r.size() > imatge->size())
            return false;
        if (!imatge && !blocs && fseeko(f, static_cast<off_t>(ix.offset), SEEK_SET) != 0) return false;
        for (uint32_t k = 0; k < ix.n; k++)
        {
            if (imatge)
                memcpy(r.data(), imatge->data() + ix.offset + static_cast<size_t>(k) * r.size(), r.size());
            else if (blocs)
            {
                if (!blocs->Llegeix(static_cast<uint64_t>(ix.offset) + static_cast<uint64_t>(k) * r.size(),
                                    r.data(), r.size()))
                    return false;
            }
            else if (fread(r.data(), 1, r.size(), f) != r.size())
                return false;
            for (uint32_t c = 0; c < t->ncamps; c++)
                if (c == t->IdGrafic || t->Camp[c].TipusCampGeoTopo != 0)
                    memset(&r[t->Camp[c].BytesAcumulats], ' ', t->Camp[c].BytesPerCamp);
            r[0] = ' '; // the deletion flag is no value
            out->v.push_back(k + 1 < ix.n ? r : std::move(r));
        }
    }
    out->blanc = std::all_of(out->v.begin(), out->v.end(), EsBlanc);
    return true;
}

// The order of the sets: by value, count then the values in turn; by blankness, count then
// blank before not blank, whole records then by their images.
[[maybe_unused]] int OrdreConjunts(const VALORS &a, const VALORS &b, bool per_blancs, bool registres)
{
    if (a.v.size() != b.v.size()) return a.v.size() < b.v.size() ? -1 : 1;
    if (per_blancs)
    {
        if (a.blanc != b.blanc) return a.blanc ? -1 : 1;
        if (a.blanc || !registres) return 0;
    }
    for (size_t i = 0; i < a.v.size(); i++)
    {
        int c = registres ? memcmp(a.v[i].data(), b.v[i].data(), std::min(a.v[i].size(), b.v[i].size()))
                          : strcmp(a.v[i].c_str(), b.v[i].c_str());
        if (c) return c < 0 ? -1 : 1;
    }
    return 0;
}

// Equal sets: by blankness, two field or path sets are equal only when both are blank.
[[maybe_unused]] bool ConjuntsIguals(const VALORS &a, const VALORS &b, bool per_blancs, bool registres)
{
    if (OrdreConjunts(a, b, per_blancs, registres) != 0) return false;
    return !per_blancs || registres || a.blanc;
}

// Sort keys of the sets: compared byte by byte (unsigned, a shorter key first) they give the
// order of OrdreConjunts, and equal keys are equal sets in its sense. A key is the count (big
// endian), the blankness when it counts, then the values: whole records without the bytes that
// every record holds blank (`variables` lists the others), or the texts each with its closing
// zero. Ordering the keys is much faster than ordering the records themselves.
struct CLAUS_CONJUNTS
{
    std::vector<unsigned char> bytes;
    std::vector<size_t> inici; // key p is bytes[inici[p], inici[p + 1])

    const unsigned char *clau(uint32_t p) const
    {
        return bytes.data() + inici[p];
    }
    size_t mida(uint32_t p) const
    {
        return inici[p + 1] - inici[p];
    }
    bool iguals(uint32_t a, uint32_t b) const
    {
        return mida(a) == mida(b) && memcmp(clau(a), clau(b), mida(a)) == 0;
    }
};

// The key of one more set at the end of the keys (the closing end is pushed after the last).
void AfegeixClau(CLAUS_CONJUNTS *c, const VALORS &v, bool per_blancs, bool registres,
                 const std::vector<uint32_t> &variables)
{
    c->inici.push_back(c->bytes.size());
    const uint32_t n = static_cast<uint32_t>(v.v.size());
    for (int k = 3; k >= 0; k--)
        c->bytes.push_back(static_cast<unsigned char>(n >> (8 * k)));
    if (per_blancs)
    {
        c->bytes.push_back(v.blanc ? 0 : 1);
        if (v.blanc || !registres) return;
    }
    for (const std::string &s : v.v)
        if (registres)
            for (uint32_t i : variables)
                c->bytes.push_back(static_cast<unsigned char>(s[i]));
        else
            c->bytes.insert(c->bytes.end(), s.c_str(), s.c_str() + strlen(s.c_str()) + 1);
}

// The polygons in the order of keys of at most 8 * W bytes, each left-aligned in W 64-bit words,
// zero-filled: no key of a set is a proper prefix of another's (the count leads, records have one
// length, texts end with a zero). Entries of 16 or 24 bytes, which on a large layer are the
// largest table of the ordering.
template <int W> std::vector<uint32_t> OrdenaPerClausCurtes(const CLAUS_CONJUNTS &c, uint32_t n)
{
    struct ENTRADA
    {
        uint64_t paraula[W];
        uint32_t p;
    };
    std::vector<ENTRADA> e;
    e.reserve(n);
    KxAconsellaBlocGran(e.data(), static_cast<size_t>(n) * sizeof(ENTRADA));
    e.resize(n);
    for (uint32_t p = 0; p < n; p++)
    {
        unsigned char b[8 * W] = {};
        memcpy(b, c.clau(p), c.mida(p));
        e[p].p = p;
        for (int w = 0; w < W; w++)
        {
            uint64_t v = 0;
            for (int k = 0; k < 8; k++)
                v = v << 8 | b[8 * w + k];
            e[p].paraula[w] = v;
        }
    }
    std::sort(e.begin(), e.end(),
              [](const ENTRADA &x, const ENTRADA &y)
              {
                  for (int w = 0; w < W; w++)
                      if (x.paraula[w] != y.paraula[w]) return x.paraula[w] < y.paraula[w];
                  return x.p < y.p;
              });
    std::vector<uint32_t> ordre(n);
    for (uint32_t i = 0; i < n; i++)
        ordre[i] = e[i].p;
    return ordre;
}

// The polygons in the order of their keys, equal keys by polygon number (the order a stable sort
// by OrdreConjunts gives). Short keys are packed into integers.
std::vector<uint32_t> OrdenaPerClaus(const CLAUS_CONJUNTS &c, uint32_t n)
{
    size_t maxim = 0;
    for (uint32_t p = 0; p < n; p++)
        maxim = std::max(maxim, c.mida(p));
    if (maxim <= 8) return OrdenaPerClausCurtes<1>(c, n);
    if (maxim <= 16) return OrdenaPerClausCurtes<2>(c, n);
    std::vector<uint32_t> ordre(n);
    std::iota(ordre.begin(), ordre.end(), 0u);
    std::sort(ordre.begin(), ordre.end(),
              [&](uint32_t a, uint32_t b)
              {
                  const int r = memcmp(c.clau(a), c.clau(b), std::min(c.mida(a), c.mida(b)));
                  if (r) return r < 0;
                  if (c.mida(a) != c.mida(b)) return c.mida(a) < c.mida(b);
                  return a < b;
              });
    return ordre;
}

uint32_t NodeInici(const CONTEXT_CICLAT *ctx, const COSTAT_ARC &c)
{
    const REGISTRE_ARC &a = ctx->arcs[c.arc];
    return (c.indicadors & ARC_INVERTIT) ? a.node_fi : a.node_ini;
}

// The distinct nodes of each polygon's sides, ascending, all lists in one array: a list per
// polygon of its own cost an allocation each.
struct NODES_POLIGONS
{
    std::vector<uint32_t> inici; // polygon p: entries inici[p] .. inici[p + 1]
    std::vector<uint32_t> nodes;

    void Omple(CONTEXT_CICLAT *ctx, uint32_t n)
    {
        // Both are filled whole at once: large pages spare most of their page faults.
        inici.reserve(static_cast<size_t>(n) + 1);
        KxAconsellaBlocGran(inici.data(), (static_cast<size_t>(n) + 1) * sizeof(uint32_t));
        inici.assign(static_cast<size_t>(n) + 1, 0);
        auto dins = [&](const COSTAT_ARC &c)
        { return c.poligon > 0 && static_cast<uint32_t>(c.poligon) < n; };
        for (uint32_t i = 0; i < ctx->n_costats_usats; i++)
            if (dins(ctx->costats_anell[i])) inici[static_cast<size_t>(ctx->costats_anell[i].poligon) + 1]++;
        for (uint32_t p = 0; p < n; p++)
            inici[p + 1] += inici[p];
        nodes.reserve(inici[n]);
        KxAconsellaBlocGran(nodes.data(), static_cast<size_t>(inici[n]) * sizeof(uint32_t));
        nodes.resize(inici[n]);
        // inici[p] walks through list p as it fills and ends where list p + 1 starts: moved back
        // after, instead of a copy of the starts to fill through.
        for (uint32_t i = 0; i < ctx->n_costats_usats; i++)
        {
            const COSTAT_ARC &c = ctx->costats_anell[i];
            if (dins(c)) nodes[inici[c.poligon]++] = NodeInici(ctx, c);
            PasMapaArcsCiclat(ctx);
        }
        DeixaMapaArcsCiclat(ctx);
        for (uint32_t p = n; p > 0; p--)
            inici[p] = inici[p - 1];
        inici[0] = 0;
        // Each list sorted and without repeats, moved down over the repeats of the lists before it.
        uint32_t w = 0;
        for (uint32_t p = 0; p < n; p++)
        {
            uint32_t *a = nodes.data() + inici[p], *b = nodes.data() + inici[p + 1];
            std::sort(a, b);
            b = std::unique(a, b);
            inici[p] = w;
            w = static_cast<uint32_t>(std::copy(a, b, nodes.data() + w) - nodes.data());
        }
        inici[n] = w;
        nodes.resize(w);
    }
    std::span<const uint32_t> operator[](size_t p) const
    {
        return {nodes.data() + inici[p], nodes.data() + inici[p + 1]};
    }
};

bool TeCampGeoTopo(const BASE_DADES_XP *t, uint8_t codi)
{
    return CercaCampTipusGeoTopoBDXP(t, codi) != CAP;
}

// New polygon of each source polygon (through the arcs that took part) into `nou`, and one
// representative source polygon per new polygon into `rep`: its values stand for the polygon.
// False after the message when a new polygon has none.
bool TriaRepresentantsCiclat(const CONTEXT_CICLAT *ctx, std::vector<uint32_t> &nou,
                             std::vector<uint32_t> &rep)
{
    const uint32_t n_origen = ctx->n_poligons_origen, n = ctx->n_poligons;
    nou.assign(n_origen, CAP);
    for (uint32_t a = 0; a < ctx->n_arcs; a++)
    {
        if (ctx->costats[2 * a] < 0) continue;
        for (int k = 0; k < 2; k++)
        {
            uint32_t s = ctx->poligons_arc_origen[a][k];
            if (s < n_origen && nou[s] == CAP)
                nou[s] = static_cast<uint32_t>(ctx->costats[2 * a + k]);
        }
    }
    rep.assign(n, CAP);
    for (uint32_t s = 0; s < n_origen; s++)
        if (nou[s] < n && rep[nou[s]] == CAP) rep[nou[s]] = s;
    if (std::count(rep.begin(), rep.end(), CAP) != 0)
    {
        ErrorIntern(463L, "polygon_grouping");
        return false;
    }
    return true;
}

// Whether the polygons are the source's, taken as they are, and every side of their lists names
// the polygon whose list holds it in the source's table of the polygons of each arc: the new
// polygon of a source is then the one its number gives, and the table is not needed again.
bool LlistesSegueixenArcsCiclat(const CONTEXT_CICLAT *ctx)
{
    if (!ctx->llistes_origen || !ctx->poligons_arc_origen || ctx->n_poligons != ctx->n_poligons_origen)
        return false;
    uint64_t total = 0;
    for (uint32_t s = 0; s < ctx->n_poligons_origen; s++)
        total += ctx->llistes_origen[s][0];
    if (total != ctx->n_costats_usats) return false;
    for (uint32_t k = 0; k < ctx->n_costats_usats; k++)
    {
        const COSTAT_ARC &c = ctx->costats_anell[k];
        if (c.arc >= ctx->n_arcs || c.poligon < 0 ||
            ctx->poligons_arc_origen[c.arc][(c.indicadors & ARC_INVERTIT) ? 0 : 1] !=
                static_cast<uint32_t>(c.poligon))
            return false;
    }
    return true;
}

// The bytes of a record that can differ: not the deletion flag, nor the fields blanked on reading.
std::vector<uint32_t> BytesVariablesCiclat(const BASE_DADES_XP *t)
{
    std::vector<uint32_t> variables;
    std::vector<bool> fixe(t->BytesPerRegistre, false);
    if (!fixe.empty()) fixe[0] = true;
    for (uint32_t c = 0; c < t->ncamps; c++)
        if (c == t->IdGrafic || t->Camp[c].TipusCampGeoTopo != 0)
            for (uint32_t k = 0; k < t->Camp[c].BytesPerCamp; k++)
                if (t->Camp[c].BytesAcumulats + k < fixe.size()) fixe[t->Camp[c].BytesAcumulats + k] = true;
    for (uint32_t k = 0; k < fixe.size(); k++)
        if (!fixe[k]) variables.push_back(k);
    return variables;
}

// Whether two polygons' sets of values group.
struct IGUALS_CICLAT
{
    const CLAUS_CONJUNTS &claus;
    const std::vector<uint8_t> &blancs;
    bool per_blancs, registres;
    bool operator()(uint32_t a, uint32_t b) const
    {
        return claus.iguals(a, b) && (!per_blancs || registres || blancs[a]);
    }
};

// The leading run of equal (blank) sets shares set 0; every other polygon is its own set.
// `com_anterior[i]`: polygon ordre[i] holds the sets of ordre[i - 1]. The number of sets.
uint32_t AgrupaBlancsCiclat(const std::vector<uint32_t> &ordre, const std::vector<bool> &com_anterior,
                            std::vector<uint32_t> &conjunt)
{
    const size_t n = conjunt.size();
    uint32_t g = 0;
    size_t i = 0;
    for (; i < n; i++)
    {
        conjunt[ordre[i]] = g;
        if (i + 1 < n && com_anterior[i + 1]) continue;
        g++;
        i++;
        break;
    }
    for (; i < n; i++)
        conjunt[ordre[i]] = g++;
    return g;
}

// Polygons with data that join the universal polygon are worth a word.
void AvisaDadesUniversalCiclat(const CONTEXT_CICLAT *ctx, const std::vector<uint32_t> &ordre,
                               const std::vector<uint32_t> &conjunt, const std::vector<uint8_t> &blancs)
{
    if (ctx->indicadors & 0x10) return;
    std::vector<uint32_t> amb0;
    for (uint32_t i : ordre)
        if (conjunt[i] == conjunt[0]) amb0.push_back(i);
    for (size_t i = 0; i + 1 < amb0.size(); i++)
        if (blancs[amb0[i]] != blancs[amb0[i + 1]])
        {
            MostraInformacioMissatge(msg_general::Dades_fusionades_poligon_universal,
                                     ctx->nom_poligons_origen);
            break;
        }
}

// Numbers: the set of polygon 0 first, then the others in the order of their first polygon.
std::vector<uint32_t> NumeraConjuntsCiclat(const std::vector<uint32_t> &conjunt, uint32_t g)
{
    const uint32_t n = static_cast<uint32_t>(conjunt.size());
    std::vector<uint32_t> primer(g, CAP);
    for (uint32_t p = 0; p < n; p++)
        primer[conjunt[p]] = std::min(primer[conjunt[p]], p);
    std::vector<uint32_t> sets(g);
    std::iota(sets.begin(), sets.end(), 0u);
    std::sort(sets.begin(), sets.end(), [&](uint32_t a, uint32_t b) { return primer[a] < primer[b]; });
    std::vector<uint32_t> numero_conjunt(g);
    uint32_t seguent = 1;
    for (uint32_t s : sets)
        numero_conjunt[s] = s == conjunt[0] ? 0 : seguent++;
    std::vector<uint32_t> numero(n);
    for (uint32_t p = 0; p < n; p++)
        numero[p] = numero_conjunt[conjunt[p]];
    return numero;
}
} // namespace

namespace
{
// The grouping itself; `nodes[x]` gives the nodes of polygon x, `entrades_node(node)` the [first,
// end) entries of a node.
template <class NODES, class RANG>
uint32_t AgrupaPerNodes(std::vector<uint32_t> *conjunts, const NODES &nodes, uint32_t r, uint32_t g,
                        RANG entrades_node)
{
    if ((*conjunts)[r] != CAP) return (*conjunts)[r] == g ? 0 : 1;
    // An explicit stack: a long chain of polygons touching at nodes must not exhaust the stack.
    std::vector<uint32_t> pila{r};
    (*conjunts)[r] = g;
    while (!pila.empty())
    {
        uint32_t x = pila.back();
        pila.pop_back();
        for (uint32_t node : nodes[x])
        {
            const auto [i, fi] = entrades_node(node);
            for (const ENTRADA_NODE_POLIGON *e = i; e < fi; e++)
                if ((*conjunts)[e->registre] == CAP)
                {
                    (*conjunts)[e->registre] = g;
                    pila.push_back(e->registre);
                }
        }
    }
    return 0;
}

// Entries of a run by node: where each node's entries start and end, kept between runs and
// cleared node by node (a search per node cost more than the rest of the grouping).
struct ENTRADES_RUN
{
    std::vector<uint32_t> inici_node, fi_node, nodes_run;
    std::vector<ENTRADA_NODE_POLIGON> entrades; // the run's, kept for the next run
};

// A table of `n` entries of value `v` filled at once on large pages: grown entry by entry, it was
// copied into fresh pages at every growth.
void DimensionaTaulaNodesRun(std::vector<uint32_t> &t, size_t n, uint32_t v)
{
    t.reserve(n);
    KxAconsellaBlocGran(t.data(), n * sizeof(uint32_t));
    t.assign(n, v);
}

// Within the run [i, j) of equal values only polygons joined through shared nodes group. The
// next free set number.
uint32_t AgrupaRunPerNodes(const std::vector<uint32_t> &ordre, size_t i, size_t j,
                           const NODES_POLIGONS &nodes, std::vector<uint32_t> &conjunt, uint32_t g,
                           ENTRADES_RUN &er)
{
    std::vector<uint32_t> &inici_node = er.inici_node, &fi_node = er.fi_node, &nodes_run = er.nodes_run;
    // The (node, record) entries grouped by node, records in run order within a node.
    nodes_run.clear();
    size_t n_entrades = 0;
    for (size_t k = i; k < j; k++)
        for (uint32_t node : nodes[ordre[k]])
        {
            if (node >= inici_node.size())
            {
                inici_node.resize(static_cast<size_t>(node) + 1, CAP);
                fi_node.resize(static_cast<size_t>(node) + 1, 0);
            }
            if (inici_node[node] == CAP)
            {
                inici_node[node] = 0;
                nodes_run.push_back(node);
            }
            fi_node[node]++;
            n_entrades++;
        }
    uint32_t lloc = 0;
    for (uint32_t node : nodes_run)
    {
        inici_node[node] = lloc;
        lloc += fi_node[node];
        fi_node[node] = inici_node[node];
    }
    // Every entry is written below: the run's table takes the previous run's room when it is large
    // enough, and only its new part is cleared.
    std::vector<ENTRADA_NODE_POLIGON> &e = er.entrades;
    if (e.capacity() < n_entrades)
    {
        std::vector<ENTRADA_NODE_POLIGON>().swap(e);
        e.reserve(n_entrades);
        KxAconsellaBlocGran(e.data(), n_entrades * sizeof(ENTRADA_NODE_POLIGON));
    }
    e.resize(n_entrades);
    for (size_t k = i; k < j; k++)
        for (uint32_t node : nodes[ordre[k]])
            e[fi_node[node]++] = {node, ordre[k]};
    auto entrades_node = [&](uint32_t node) {
        return std::pair{e.data() + inici_node[node], e.data() + fi_node[node]};
    };
    for (size_t k = i; k < j; k++)
    {
        uint32_t r = ordre[k];
        if (r == 0 || nodes[r].empty())
            conjunt[r] = g++;
        else if (conjunt[r] == CAP && AgrupaPerNodes(&conjunt, nodes, r, g, entrades_node) == 0)
            g++;
    }
    for (uint32_t node : nodes_run)
    {
        inici_node[node] = CAP;
        fi_node[node] = 0;
    }
    return g;
}

// Each run of equal values one set, or by nodes (`per_nodes`) the polygons of a run joined through
// shared nodes; `com_anterior[i]`: polygon ordre[i] holds the sets of ordre[i - 1]. The number of
// sets.
uint32_t AgrupaIgualsCiclat(const CONTEXT_CICLAT *ctx, const std::vector<uint32_t> &ordre,
                            const std::vector<bool> &com_anterior, bool per_nodes,
                            const NODES_POLIGONS &nodes, std::vector<uint32_t> &conjunt)
{
    const size_t n = conjunt.size();
    ENTRADES_RUN er;
    if (per_nodes && ctx->n_nodes > 0)
    {
        DimensionaTaulaNodesRun(er.inici_node, ctx->n_nodes, CAP);
        DimensionaTaulaNodesRun(er.fi_node, ctx->n_nodes, 0);
    }
    uint32_t g = 0;
    for (size_t i = 0; i < n;)
    {
        size_t j = i + 1;
        while (j < n && com_anterior[j])
            j++;
        if (!per_nodes || j - i == 1 || (i == 0 && (ctx->indicadors & 0x02)))
        {
            for (size_t k = i; k < j; k++)
                conjunt[ordre[k]] = g;
            g++;
        }
        else
            g = AgrupaRunPerNodes(ordre, i, j, nodes, conjunt, g, er);
        i = j;
    }
    return g;
}
} // namespace

uint32_t AgrupaPoligonsPerNodes(const ENTRADA_NODE_POLIGON *entrades, uint32_t n,
                                std::vector<uint32_t> *conjunts,
                                const std::vector<std::vector<uint32_t>> &nodes, uint32_t r, uint32_t g)
{
    return AgrupaPerNodes(conjunts, nodes, r, g,
                          [&](uint32_t node)
                          {
                              const ENTRADA_NODE_POLIGON *i = std::lower_bound(
                                  entrades, entrades + n, node,
                                  [](const ENTRADA_NODE_POLIGON &e, uint32_t v) { return e.node < v; });
                              const ENTRADA_NODE_POLIGON *fi = i;
                              while (fi < entrades + n && fi->node == node)
                                  fi++;
                              return std::pair{i, fi};
                          });
}

void SumaRegistrePoligonCiclat(REGISTRE_POLIGON *d, const REGISTRE_POLIGON &r)
{
    d->envolupant.MinX = std::min(d->envolupant.MinX, r.envolupant.MinX);
    d->envolupant.MinY = std::min(d->envolupant.MinY, r.envolupant.MinY);
    d->envolupant.MaxX = std::max(d->envolupant.MaxX, r.envolupant.MaxX);
    d->envolupant.MaxY = std::max(d->envolupant.MaxY, r.envolupant.MaxY);
    d->n_anells_exteriors += r.n_anells_exteriors;
    d->n_arcs += r.n_arcs;
    d->n_parts += r.n_parts;
    d->perimetre += r.perimetre;
    d->area += r.area;
}

void DetectaPoligonsMultiples(const COSTAT_ARC *llista, uint32_t n, uint8_t *diverses_parts,
                              uint8_t *anell_universal)
{
    *diverses_parts = *anell_universal = 0;
    int32_t actual = -1;
    uint32_t tancats = 0;
    for (uint32_t i = 0; i < n; i++)
    {
        const COSTAT_ARC &c = llista[i];
        if (c.poligon < 0) continue;
        if (c.poligon == 0 && (c.indicadors & ARC_ANELL_EXTERIOR)) *anell_universal = 1;
        if (c.poligon != actual)
        {
            actual = c.poligon;
            tancats = 0;
        }
        if (c.poligon != 0 && (c.indicadors & ARC_ANELL_EXTERIOR) && (c.indicadors & ARC_TANCA_ANELL) &&
            ++tancats > 1)
            *diverses_parts = 1;
    }
}

// The polygon records and measures kept in a work file while the grouping runs: nothing reads
// them until the renumbering, which reads them once in order. The records of all polygons from
// the start of the file, then their measures; read back POLIGONS_BLOC_APARTAT polygons at a time.
// The file goes with the object, on every path.
struct REGISTRES_APARTATS
{
    FILE *f = nullptr;
    char *nom = nullptr;
    uint32_t n = 0;       // polygons whose records are in the file
    bool mesures = false; // their measures follow the records
    ~REGISTRES_APARTATS()
    {
        if (f || nom) TancaIEsborraFitxerTemporal(f, nom);
    }
};

bool ApartaRegistresCiclat(CONTEXT_CICLAT *ctx)
{
    if (ctx->registres_apartats) return true;
    REGISTRES_APARTATS *a = new (std::nothrow) REGISTRES_APARTATS;
    if (!a) return false;
    a->f = ObreFitxerTemporal(&a->nom);
    a->n = ctx->n_poligons;
    if (!a->f || fwrite(ctx->poligons, sizeof(REGISTRE_POLIGON), a->n, a->f) != a->n || fflush(a->f) != 0)
    {
        delete a;
        return false;
    }
    ctx->registres_apartats = a;
    free(ctx->poligons);
    ctx->poligons = nullptr;
    return true;
}

void AlliberaRegistresApartatsCiclat(CONTEXT_CICLAT *ctx)
{
    delete ctx->registres_apartats;
    ctx->registres_apartats = nullptr;
}

namespace
{
const uint32_t POLIGONS_BLOC_APARTAT = 4096;

// The records (unless they are there already) and the measures into the work file; what is
// written there is freed. Whatever cannot be written stays in memory, and the run goes on with it.
void ApartaRegistresIMesuresCiclat(CONTEXT_CICLAT *ctx)
{
    if (!ApartaRegistresCiclat(ctx)) return;
    REGISTRES_APARTATS *a = ctx->registres_apartats;
    if (a->n != ctx->n_poligons) return;
    if (fwrite(ctx->mesures_poligons, sizeof(MESURES_POLIGON), a->n, a->f) != a->n || fflush(a->f) != 0)
        return;
    a->mesures = true;
    free(ctx->mesures_poligons);
    ctx->mesures_poligons = nullptr;
}

// The sides and the arc lists take the new numbers; the lists regrouped by polygon, each run kept
// in order. The number of list entries in use.
uint32_t RenumeraCostatsCiclat(CONTEXT_CICLAT *ctx, const std::vector<uint32_t> &numero, uint32_t n_nous)
{
    const uint32_t n = ctx->n_poligons;
    for (uint32_t i = 0; i < ctx->n_costats; i++)
        if (ctx->costats[i] >= 0 && static_cast<uint32_t>(ctx->costats[i]) < n)
            ctx->costats[i] = static_cast<int32_t>(numero[ctx->costats[i]]);
    uint32_t usats = 0;
    while (usats < ctx->n_costats_usats && ctx->costats_anell[usats].poligon >= 0)
        usats++;
    COSTAT_ARC *llista = ctx->costats_anell;
    for (uint32_t k = 0; k < usats; k++)
        if (static_cast<uint32_t>(llista[k].poligon) < n)
            llista[k].poligon = static_cast<int32_t>(numero[llista[k].poligon]);
    // Regrouped by a counting pass (stable, as a stable sort by polygon would be), the entries
    // moved in place along the cycles of their permutation.
    int32_t maxim = 0;
    for (uint32_t k = 0; k < usats; k++)
        maxim = std::max(maxim, static_cast<int32_t>(llista[k].poligon));
    // Each entry's place, written whole before it is read: on large pages and not cleared first.
    std::unique_ptr<uint32_t, decltype(&free)> bloc_desti(nullptr, &free);
    if (static_cast<uint64_t>(maxim) <= 2ull * n_nous + 2)
    {
        bloc_desti.reset(static_cast<uint32_t *>(malloc(std::max<size_t>(usats, 1) * sizeof(uint32_t))));
        KxAconsellaBlocGran(bloc_desti.get(), std::max<size_t>(usats, 1) * sizeof(uint32_t));
    }
    if (bloc_desti)
    {
        std::vector<uint32_t> lloc(static_cast<size_t>(maxim) + 2, 0);
        for (uint32_t k = 0; k < usats; k++)
            lloc[static_cast<size_t>(llista[k].poligon) + 1]++;
        for (size_t k = 1; k < lloc.size(); k++)
            lloc[k] += lloc[k - 1];
        uint32_t *desti = bloc_desti.get();
        for (uint32_t k = 0; k < usats; k++)
            desti[k] = lloc[static_cast<size_t>(llista[k].poligon)]++;
        for (uint32_t k = 0; k < usats; k++)
            while (desti[k] != k)
            {
                uint32_t d = desti[k];
                std::swap(llista[k], llista[d]);
                std::swap(desti[k], desti[d]);
            }
    }
    else
        std::stable_sort(llista, llista + usats,
                         [](const COSTAT_ARC &a, const COSTAT_ARC &b) { return a.poligon < b.poligon; });
    return usats;
}

// Polygons merged by their new numbers (records and measures added up, the vertex count and the
// ellipsoidal measures only when kept), sides and arc lists renumbered, the lists regrouped by
// polygon and the several-part flags set. Records and measures in the work file are read from it
// into new arrays of the new polygons, and the file goes. 0, or 1 after a message.
uint32_t RenumeraPoligonsCiclat(CONTEXT_CICLAT *ctx, const std::vector<uint32_t> &numero, uint32_t n_nous,
                                bool te_nv, bool te_pe, bool te_ae)
{
    uint32_t n = ctx->n_poligons;
    REGISTRES_APARTATS *apartats = ctx->registres_apartats;
    if (apartats && apartats->n != n)
    {
        ErrorIntern(__LINE__, "polygon_grouping");
        return 1;
    }
    // The grouping's tables, freed into the heap, go back to the system first: the regrouping and
    // the merged records are made in fresh pages beside what the run holds, not on top of them.
    TornaMemoriaLliure();
    // The lists are regrouped before the records are merged: the regrouping's tables (4 bytes an
    // entry) and the merged records are then not held together.
    const uint32_t usats = RenumeraCostatsCiclat(ctx, numero, n_nous);
    TornaMemoriaLliure();
    const bool mesures_apartades = apartats && apartats->mesures;
    // When no polygon takes a number above its own (the numbers follow the first polygon of each
    // group), the merge writes only places already read and needs no copy of the records.
    bool al_lloc = !apartats;
    for (uint32_t p = 0; p < n && al_lloc; p++)
        al_lloc = numero[p] <= p;
    const bool copia = !al_lloc && !apartats;
    std::vector<REGISTRE_POLIGON> copia_pol(copia ? n_nous : 0);
    std::vector<MESURES_POLIGON> copia_mes(copia ? n_nous : 0);
    std::vector<REGISTRE_POLIGON> bloc_pol(apartats ? std::min(n, POLIGONS_BLOC_APARTAT) : 0);
    std::vector<MESURES_POLIGON> bloc_mes(mesures_apartades ? bloc_pol.size() : 0);
    // Where the source records and measures are read: the blocks of the work file or memory.
    const REGISTRE_POLIGON *pol_origen = ctx->poligons;
    MESURES_POLIGON *mes_origen = ctx->mesures_poligons;
    REGISTRE_POLIGON *pol = al_lloc ? ctx->poligons : copia_pol.data();
    MESURES_POLIGON *mes = al_lloc ? ctx->mesures_poligons : copia_mes.data();
    if (apartats)
    {
        const size_t mida = std::max<size_t>(n_nous, 1);
        // Filled whole by the merge: on large pages, advised before they are cleared (a block of
        // the heap would be cleared page by page inside calloc).
        pol = static_cast<REGISTRE_POLIGON *>(malloc(mida * sizeof(REGISTRE_POLIGON)));
        mes = static_cast<MESURES_POLIGON *>(malloc(mida * sizeof(MESURES_POLIGON)));
        if (!pol || !mes)
        {
            free(pol);
            free(mes);
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
        KxAconsellaBlocGran(pol, mida * sizeof(REGISTRE_POLIGON));
        KxAconsellaBlocGran(mes, mida * sizeof(MESURES_POLIGON));
        memset(static_cast<void *>(pol), 0, mida * sizeof(REGISTRE_POLIGON));
        memset(static_cast<void *>(mes), 0, mida * sizeof(MESURES_POLIGON));
        // The source records are in the file; measures left in memory are freed after the merge.
        free(ctx->poligons);
        ctx->poligons = pol;
        ctx->mesures_poligons = mes;
        ctx->capacitat_poligons = static_cast<uint32_t>(mida);
    }
    std::vector<bool> fet(n_nous, false);
    for (uint32_t p = 0; p < n; p++)
    {
        uint32_t q = numero[p];
        const uint32_t b = p % POLIGONS_BLOC_APARTAT;
        if (apartats && b == 0)
        {
            const uint32_t m = std::min(POLIGONS_BLOC_APARTAT, n - p);
            const off_t registres = static_cast<off_t>(p) * static_cast<off_t>(sizeof(REGISTRE_POLIGON));
            const off_t mesures = static_cast<off_t>(n) * static_cast<off_t>(sizeof(REGISTRE_POLIGON)) +
                                  static_cast<off_t>(p) * static_cast<off_t>(sizeof(MESURES_POLIGON));
            if (fseeko(apartats->f, registres, SEEK_SET) != 0 ||
                fread(bloc_pol.data(), sizeof(REGISTRE_POLIGON), m, apartats->f) != m ||
                (mesures_apartades && (fseeko(apartats->f, mesures, SEEK_SET) != 0 ||
                                       fread(bloc_mes.data(), sizeof(MESURES_POLIGON), m, apartats->f) != m)))
            {
                if (mes_origen != mes) free(mes_origen);
                MostraErrorMissatge(msg_general::Error_lectura_fitxer);
                return 1;
            }
        }
        const REGISTRE_POLIGON r = apartats ? bloc_pol[b] : pol_origen[p];
        const MESURES_POLIGON m = mesures_apartades ? bloc_mes[b] : mes_origen[p];
        if (!fet[q])
        {
            pol[q] = r;
            mes[q] = m;
            if (!te_nv) mes[q].n_vertexs = 0;
            if (!te_pe) mes[q].perimetre_ellipsoidal = 0;
            if (!te_ae) mes[q].area_ellipsoidal = 0;
            fet[q] = true;
            continue;
        }
        SumaRegistrePoligonCiclat(&pol[q], r);
        if (te_nv) mes[q].n_vertexs += m.n_vertexs;
        if (te_pe) mes[q].perimetre_ellipsoidal += m.perimetre_ellipsoidal;
        if (te_ae) mes[q].area_ellipsoidal += m.area_ellipsoidal;
    }
    if (copia)
    {
        std::copy(copia_pol.begin(), copia_pol.end(), ctx->poligons);
        std::copy(copia_mes.begin(), copia_mes.end(), ctx->mesures_poligons);
    }
    if (apartats)
    {
        if (!mesures_apartades) free(mes_origen);
        AlliberaRegistresApartatsCiclat(ctx);
    }

    ctx->n_poligons = n_nous;

    uint8_t parts, universal;
    DetectaPoligonsMultiples(ctx->costats_anell, usats, &parts, &universal);
    if (parts) ctx->indicadors |= 0x40;
    if (universal) ctx->indicadors |= 0x20;
    if (parts)
        ctx->indicadors &= ~0x02u;
    else
        ctx->indicadors |= 0x02;
    return 0;
}

// Kind 6: polygon 0 keeps 0; with opcions_grup 0x01 every other polygon becomes 1, otherwise a
// polygon at an odd nesting level gets a number of its own and one at an even level joins 0.
uint32_t NumeraGrupsCiclat(CONTEXT_CICLAT *ctx)
{
    uint32_t n = ctx->n_poligons;
    std::vector<uint32_t> numero(n, 0);
    uint32_t seguent = 1;
    for (uint32_t p = 1; p < n; p++)
    {
        if (ctx->opcions_grup & 0x01)
            numero[p] = 1;
        else if (ctx->mesures_poligons[p].reservat % 2 == 1)
            numero[p] = seguent++;
    }
    uint32_t n_nous = (ctx->opcions_grup & 0x01) ? std::min<uint32_t>(n, 2) : seguent;
    return RenumeraPoligonsCiclat(ctx, numero, n_nous, true, true, true);
}
} // namespace

uint32_t EscriuTaulaPoligonsCiclat(CONTEXT_CICLAT *ctx)
{
    uint32_t tipus = ctx->tipus_ciclat;
    // Kind 6 has no source layer: its polygons are numbered by nesting level alone.
    if (tipus == CICLAT_GRUPS) return NumeraGrupsCiclat(ctx);
    if (ctx->n_poligons_origen <= 2)
    {
        ctx->indicadors |= 0x02;
        return 0;
    }
    if (tipus == CICLAT_ELIMINACIO || tipus == CICLAT_ETIQUETES) return 0;
    BASE_DADES_XP *t = ctx->taula_origen;
    bool registres = SenseCamp(ctx->camp_dissolucio) && !DissolPerCami(ctx);
    bool associada = !registres && !DissolPerCami(ctx) && !SenseCamp(ctx->camp_enllac_dissolucio);
    uint32_t n = ctx->n_poligons;

    // New polygon of each source polygon, and one representative source polygon per new polygon.
    std::vector<uint32_t> nou, rep;
    if (!TriaRepresentantsCiclat(ctx, nou, rep)) return 1;
    // The records and measures are read again only by the renumbering, once and in order: they
    // wait in a work file rather than beside the grouping's tables.
    ApartaRegistresIMesuresCiclat(ctx);
    // The table of the source polygons of each arc (8 bytes an arc) is not held through the
    // grouping when the numbers alone can stand for it afterwards.
    const bool numera_origen = LlistesSegueixenArcsCiclat(ctx);
    if (numera_origen)
    {
        free(ctx->poligons_arc_origen);
        ctx->poligons_arc_origen = nullptr;
    }
    bool per_nodes = tipus == 5 || tipus == 9;
    bool per_blancs = (ctx->indicadors & 0x01) && tipus != 9;
    // The bytes of a record that can differ: not the deletion flag, nor the fields blanked on reading.
    std::vector<uint32_t> variables;
    if (registres) variables = BytesVariablesCiclat(t);
    // Each polygon's values become its key as they are read: only the keys and the blankness are
    // held, not the values (whole records when records are compared).
    CLAUS_CONJUNTS claus;
    std::vector<uint8_t> blancs(n, 0);
#ifndef NDEBUG
    std::vector<VALORS> valors(n);
#endif
    {
        if (associada && ObreFitxerBDXP(t, ctx->camp_enllac_dissolucio) != 0)
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, t->NomFitxer);
            return 1;
        }
        FILE *f = t->pf;
        bool propi = !f;
        if (propi) f = ObreFitxer(t->NomFitxer, "rb");
        bool ok = f != nullptr;
        // Whole records are read rather than by a seek each: through blocks when the records come in
        // file order (a rebuild that keeps its source polygons), else from one image of the table.
        const bool per_registres = ok && !DissolPerCami(ctx) && SenseCamp(ctx->camp_dissolucio);
        bool ascendents = true;
        for (uint32_t p = 1; per_registres && ascendents && p < n; p++)
            ascendents =
                ctx->index_registres_origen[rep[p - 1]].offset <= ctx->index_registres_origen[rep[p]].offset;
        std::vector<char> imatge;
        const bool en_memoria = per_registres && !ascendents && LlegeixImatgeTaulaCiclat(f, &imatge);
        LECTOR_BLOCS_STREAM lector_blocs(f);
        LECTOR_BLOCS_STREAM *blocs = per_registres && ascendents ? &lector_blocs : nullptr;
        // The keys' room at once on large pages: grown key by key, the bytes were copied into
        // fresh pages at every growth. A record key is the count, the blankness and the bytes
        // that can differ of one record; a longer one grows the room as before.
        claus.inici.reserve(static_cast<size_t>(n) + 1);
        KxAconsellaBlocGran(claus.inici.data(), (static_cast<size_t>(n) + 1) * sizeof(size_t));
        if (registres)
        {
            const size_t clau = 4 + (per_blancs ? 1 : 0) + variables.size();
            claus.bytes.reserve(static_cast<size_t>(n) * clau);
            KxAconsellaBlocGran(claus.bytes.data(), static_cast<size_t>(n) * clau);
        }
        for (uint32_t p = 0; ok && p < n; p++)
        {
            VALORS v;
            ok = LlegeixValors(ctx, f, en_memoria ? &imatge : nullptr, blocs, rep[p], &v);
            if (!ok) break;
            std::sort(v.v.begin(), v.v.end());
            v.v.erase(std::unique(v.v.begin(), v.v.end()), v.v.end());
            AfegeixClau(&claus, v, per_blancs, registres, variables);
            blancs[p] = v.blanc ? 1 : 0;
#ifndef NDEBUG
            valors[p] = std::move(v);
#endif
        }
        claus.inici.push_back(claus.bytes.size());
        if (propi && f) fclose(f);
        if (associada) TancaFitxerBDXP(t, ctx->camp_enllac_dissolucio);
        if (!ok)
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, t->NomFitxer);
            return 1;
        }
    }
    // Every step from here holds tables of one entry a polygon or more: what is done with goes
    // first, so that the grouping, the largest of them, does not hold it too.
    for (std::vector<uint32_t> *v : {&nou, &rep})
        std::vector<uint32_t>().swap(*v);

    std::vector<uint32_t> ordre = OrdenaPerClaus(claus, n);
    const IGUALS_CICLAT iguals{claus, blancs, per_blancs, registres};
#ifndef NDEBUG
    // The keys must order and match the sets as the sets' own comparison does.
    for (size_t i = 0; i + 1 < ordre.size(); i++)
    {
        const int r = OrdreConjunts(valors[ordre[i]], valors[ordre[i + 1]], per_blancs, registres);
        assert(r < 0 || (r == 0 && ordre[i] < ordre[i + 1]));
        assert(iguals(ordre[i], ordre[i + 1]) ==
               ConjuntsIguals(valors[ordre[i]], valors[ordre[i + 1]], per_blancs, registres));
    }
#endif
    // Of the keys only whether each polygon in the order holds the sets of the one before it is
    // read from here: they go before the polygons' node lists are made.
    std::vector<bool> com_anterior(n, false);
    for (uint32_t i = 1; i < n; i++)
        com_anterior[i] = iguals(ordre[i - 1], ordre[i]);
    claus = CLAUS_CONJUNTS{};

    NODES_POLIGONS nodes;
    if (per_nodes) nodes.Omple(ctx, n);

    // Set of each new polygon.
    std::vector<uint32_t> conjunt(n, CAP);
    const uint32_t g = per_blancs ? AgrupaBlancsCiclat(ordre, com_anterior, conjunt)
                                  : AgrupaIgualsCiclat(ctx, ordre, com_anterior, per_nodes, nodes, conjunt);
    AvisaDadesUniversalCiclat(ctx, ordre, conjunt, blancs);
    uint32_t n_nous = g;
    // The grouping's tables go before the numbering and the renumbering make theirs.
    for (std::vector<uint32_t> *v : {&variables, &ordre})
        std::vector<uint32_t>().swap(*v);
    std::vector<uint8_t>().swap(blancs);
    std::vector<bool>().swap(com_anterior);
    nodes = NODES_POLIGONS{};
#ifndef NDEBUG
    std::vector<VALORS>().swap(valors);
#endif
    std::vector<uint32_t> numero = NumeraConjuntsCiclat(conjunt, g);
    std::vector<uint32_t>().swap(conjunt);
    if (numera_origen)
    {
        ctx->numero_origen = static_cast<uint32_t *>(malloc(std::max<size_t>(n, 1) * sizeof(uint32_t)));
        if (!ctx->numero_origen)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
        std::copy(numero.begin(), numero.end(), ctx->numero_origen);
    }

    // Records and measures merged.
    bool te_nv = TeCampGeoTopo(t, GEOTOPO_N_VERTEXS);
    bool elip = ctx->propietat_projeccio <= 2;
    bool te_pe = elip && TeCampGeoTopo(t, GEOTOPO_PERIMETRE_EL),
         te_ae = elip && TeCampGeoTopo(t, GEOTOPO_AREA_EL);
    return RenumeraPoligonsCiclat(ctx, numero, n_nous, te_nv, te_pe, te_ae);
}

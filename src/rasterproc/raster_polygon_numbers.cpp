// The numbers of the polygons gathered while tracing, as the polygon building from the arc layer
// and the final rebuild give them:
//   the building takes the connected sets of boundaries from the highest down (the arc of the
//   highest top, the lowest number among equals, starts each), traces each set's outer boundary as
//   a hole of the region around it, and then numbers the set's regions by passes over its arcs in
//   increasing number: an arc with a numbered region on one side only gives the next number to the
//   region on its other side, whose ring starts there; a pass that numbers nothing ends the set;
//   the rebuild joins the regions of one value that touch at a corner, and those without data with
//   the outside, and numbers each group by its lowest region, the outside's group 0.
// The regions' passes run over the arcs' work file, all sets together (each set's regions keep
// their own run of numbers); what is held is a few numbers a region and a set.
#include "rasterproc/raster_polygon_stream.h"

#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "rasterproc/raster_trace_internal.h"
#include "topo/polygon_building.h"
#include "vector/record_bytes.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <string>
#include <vector>

namespace
{
const char MODUL[] = "NumeracioPoligonsRV";
constexpr uint32_t CAP = UINT32_MAX;
constexpr uint32_t MARCA = 0x80000000u;

// Labels joined to a lower label (every parent below its child) numbered in place: each label
// gets the number of its region, regions numbered in the order of their lowest label. False when
// there are too many.
bool NumeraArrels(std::vector<uint32_t> &pares, uint32_t *n)
{
    *n = 0;
    for (size_t l = 0; l < pares.size(); l++)
    {
        if (pares[l] == l)
        {
            if (*n >= MARCA) return false;
            pares[l] = (*n)++ | MARCA;
        }
        else
            pares[l] = pares[pares[l]];
    }
    for (uint32_t &x : pares)
        x &= ~MARCA;
    return true;
}

struct COMPONENTS
{
    uint32_t n = 0;
    std::vector<uint32_t> arc;        // the arc the building starts from
    std::vector<uint32_t> rang;       // the set's place in the building's order
    std::vector<uint32_t> inici;      // the side its outer boundary is traced from
    std::vector<uint32_t> contenidor; // the region around it
    std::vector<uint32_t> seguent;    // the next number its regions take
};

int ErrorLecturaFitxer(const std::string &nom)
{
    MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom.c_str());
    return 1;
}

bool LlegeixA(FILE *f, uint64_t posicio, void *p, size_t n)
{
    return fseeko(f, static_cast<off_t>(posicio), SEEK_SET) == 0 && fread(p, 1, n, f) == n;
}

bool LlegeixArc(FILE *f, uint32_t arc, REGISTRE_ARC *r)
{
    uint8_t b[MIDA_REGISTRE_ARC];
    if (!LlegeixA(f, MIDA_CAPCALERA_VECTOR + static_cast<uint64_t>(arc) * MIDA_REGISTRE_ARC, b, sizeof b))
        return false;
    TreuRegistreArc(b, r);
    return r->n_vertexs >= 2;
}

uint8_t Direccio(const PUNT_2D &p, const PUNT_2D &q)
{
    if (q.x > p.x) return EXTREM_EST;
    if (q.x < p.x) return EXTREM_OEST;
    return q.y > p.y ? EXTREM_NORD : EXTREM_SUD;
}

// The side from which the polygon building traces the outer boundary of the set whose start is
// `arc`: from the arc's highest vertex, or, when that is an end of the arc, the first end at that
// node counter-clockwise from east (an end due east only when it is alone). CAP after a message.
uint32_t CostatInicial(FILE *f_arcs, FILE *f_nodes, const std::string &nom_arcs, const std::string &nom_nodes,
                       uint32_t n_nodes, uint32_t arc)
{
    REGISTRE_ARC r;
    if (!LlegeixArc(f_arcs, arc, &r))
    {
        ErrorLecturaFitxer(nom_arcs);
        return CAP;
    }
    VERTEXS_ARCS lector;
    PreparaLectorVertexs(&lector, f_arcs, nullptr, 0);
    uint8_t endavant = 0;
    const int alt = DireccioVertexMesAlt(&lector, 0, &endavant, &r);
    AlliberaLectorVertexs(&lector);
    if (alt == VERTEX_ALT_ERROR)
    {
        ErrorLecturaFitxer(nom_arcs);
        return CAP;
    }
    if (alt == VERTEX_ALT_INTERIOR) return 2 * arc + endavant;
    const uint32_t node = endavant ? r.node_fi : r.node_ini;
    uint8_t b[MIDA_REGISTRE_NODE];
    REGISTRE_NODE nd;
    if (node >= n_nodes ||
        !LlegeixA(f_nodes, MIDA_CAPCALERA_VECTOR + static_cast<uint64_t>(node) * MIDA_REGISTRE_NODE, b,
                  sizeof b))
    {
        ErrorLecturaFitxer(nom_nodes);
        return CAP;
    }
    TreuRegistreNode(b, &nd);
    uint32_t llista[4];
    if (nd.n_arcs == 0 || nd.n_arcs > 4 || !LlegeixA(f_nodes, nd.offset_arcs, llista, 4u * nd.n_arcs))
    {
        ErrorLecturaFitxer(nom_nodes);
        return CAP;
    }
    EXTREM_NODE_RV e[8];
    uint32_t k = 0;
    for (uint32_t i = 0; i < nd.n_arcs; i++)
    {
        REGISTRE_ARC a;
        if (!LlegeixArc(f_arcs, llista[i], &a))
        {
            ErrorLecturaFitxer(nom_arcs);
            return CAP;
        }
        for (uint8_t final = 0; final < 2; final++)
        {
            if ((final ? a.node_fi : a.node_ini) != node) continue;
            PUNT_2D v[2];
            const uint64_t primer =
                a.offset_vertexs + (final ? static_cast<uint64_t>(a.n_vertexs - 2) * MIDA_VERTEX : 0);
            if (!LlegeixA(f_arcs, primer, v, sizeof v))
            {
                ErrorLecturaFitxer(nom_arcs);
                return CAP;
            }
            e[k++] = EXTREM_NODE_RV{llista[i], final ? Direccio(v[1], v[0]) : Direccio(v[0], v[1]), final};
        }
    }
    std::stable_sort(
        e, e + k, [](const EXTREM_NODE_RV &x, const EXTREM_NODE_RV &y) { return x.direccio < y.direccio; });
    const uint32_t i = e[0].direccio == EXTREM_EST && k > 1 ? 1 : 0;
    return 2 * e[i].arc + (e[i].final ? 0 : 1);
}

// The sets numbered over the tracing's labels (each label gets its set's number), with the key
// each set's lowest label holds, their order (the highest start first, then the lowest arc; sets
// without arcs last) and the sides their outer boundaries start from. 0, or 1 after a message.
int PreparaComponents(POLIGONS_TRACAT_RV &p, const std::string &base, uint32_t n_nodes, COMPONENTS *c)
{
    std::vector<uint32_t> &pares = p.pares_components;
    std::vector<double> cims;
    try
    {
        for (size_t l = 0; l < pares.size(); l++)
        {
            if (pares[l] == l)
            {
                pares[l] = c->n++ | MARCA;
                c->arc.push_back(p.arcs_components[l]);
                cims.push_back(p.cims_components[l]);
            }
            else
                pares[l] = pares[pares[l]];
        }
        for (uint32_t &x : pares)
            x &= ~MARCA;
        std::vector<uint32_t> ordre(c->n);
        std::iota(ordre.begin(), ordre.end(), 0u);
        std::sort(ordre.begin(), ordre.end(),
                  [&](uint32_t a, uint32_t b)
                  {
                      const bool sa = c->arc[a] == CAP, sb = c->arc[b] == CAP;
                      if (sa != sb) return sb;
                      if (cims[a] != cims[b]) return cims[a] > cims[b];
                      return c->arc[a] < c->arc[b];
                  });
        c->rang.assign(c->n, 0);
        for (uint32_t i = 0; i < c->n; i++)
            c->rang[ordre[i]] = i;
        c->inici.assign(c->n, CAP);
        c->contenidor.assign(c->n, CAP);
        c->seguent.assign(c->n, 0);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    std::vector<double>().swap(p.cims_components);
    std::vector<uint32_t>().swap(p.arcs_components);
    const std::string nom_arcs = base + ".arc", nom_nodes = base + ".nod";
    FILE *f_arcs = ObreFitxer(nom_arcs.c_str(), "rb");
    FILE *f_nodes = f_arcs ? ObreFitxer(nom_nodes.c_str(), "rb") : nullptr;
    if (!f_nodes)
    {
        if (f_arcs) fclose(f_arcs);
        MostraErrorMissatge(msg_general::No_puc_obrir_s, (f_arcs ? nom_nodes : nom_arcs).c_str());
        return 1;
    }
    int r = 0;
    for (uint32_t k = 0; k < c->n && r == 0; k++)
    {
        if (c->arc[k] == CAP) continue;
        c->inici[k] = CostatInicial(f_arcs, f_nodes, nom_arcs, nom_nodes, n_nodes, c->arc[k]);
        if (c->inici[k] == CAP) r = 1;
    }
    fclose(f_arcs);
    fclose(f_nodes);
    return r;
}

// The arcs' regions and sets resolved into the numbering's work file, the region around each set
// taken from the side its outer boundary starts from. 0, or 1 after a message.
int ResolCostats(CONTEXT_RASTER_A_VECTOR *ctx, POLIGONS_TRACAT_RV &p, COMPONENTS *c, NUMERACIO_RV *n)
{
    const std::string pol = std::string(ctx->nom_sortida) + ".pol";
    if (n->costats.Crea(pol.c_str(), ".csr")) return 1;
    // The start sides in arc order, to be met as the arcs go by.
    std::vector<std::pair<uint32_t, uint32_t>> inicis;
    try
    {
        for (uint32_t k = 0; k < c->n; k++)
            if (c->inici[k] != CAP) inicis.emplace_back(c->inici[k], k);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    std::sort(inicis.begin(), inicis.end());
    size_t seguent = 0;
    if (!p.costats.Situa(0)) return 1;
    for (uint32_t a = 0; a < ctx->n_arcs; a++)
    {
        uint32_t x[3];
        if (!p.costats.Llegeix(x, sizeof x)) return 1;
        if (x[0] >= p.pares.size() || x[1] >= p.pares.size() || x[2] >= p.pares_components.size())
            return ErrorIntern(__LINE__, MODUL);
        const uint32_t y[3] = {p.pares[x[0]], p.pares[x[1]], p.pares_components[x[2]]};
        if (!n->costats.Escriu(y, sizeof y)) return 1;
        for (; seguent < inicis.size() && inicis[seguent].first / 2 == a; seguent++)
            c->contenidor[inicis[seguent].second] = y[inicis[seguent].first & 1];
    }
    p.costats.Descarta();
    return 0;
}

// The groups of the final rebuild over the regions (every parent below its child). 0, or 1 after
// a message.
int AgrupaCares(POLIGONS_TRACAT_RV &p, uint32_t n_cares, std::vector<uint32_t> *grup)
{
    try
    {
        grup->resize(n_cares);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    std::iota(grup->begin(), grup->end(), 0u);
    std::vector<uint32_t> &g = *grup;
    if (!p.parelles.Situa(0)) return 1;
    for (uint64_t k = 0; k < p.parelles.Mida() / 8; k++)
    {
        uint32_t x[2];
        if (!p.parelles.Llegeix(x, sizeof x)) return 1;
        if (x[0] >= p.pares.size() || x[1] >= p.pares.size()) return ErrorIntern(__LINE__, MODUL);
        uint32_t a = ArrelEtiquetaRV(g, p.pares[x[0]]), b = ArrelEtiquetaRV(g, p.pares[x[1]]);
        if (a < b)
            g[b] = a;
        else if (b < a)
            g[a] = b;
    }
    p.parelles.Descarta();
    return 0;
}

struct ENTRADA_INDEX_ANELL
{
    uint32_t cara, component, n, reservat;
    uint64_t posicio;
};

// The rings' index: region, set, length and place of each ring in its work file; each set counts
// its outer rings (one a region). 0, or 1 after a message.
int IndexaAnells(CONTEXT_RASTER_A_VECTOR *ctx, POLIGONS_TRACAT_RV &p, COMPONENTS *c, FITXER_TREBALL_RV *index)
{
    const std::string pol = std::string(ctx->nom_sortida) + ".pol";
    if (index->Crea(pol.c_str(), ".ixa")) return 1;
    std::vector<uint32_t> costats;
    uint64_t posicio = 0;
    if (!p.anells.Situa(0)) return 1;
    const size_t capcalera = 3 * sizeof(uint32_t) + p.n_bandes * sizeof(double);
    std::vector<char> b(capcalera);
    for (uint64_t k = 0; k < p.n_anells; k++)
    {
        if (!p.anells.Llegeix(b.data(), capcalera)) return 1;
        uint32_t x[3];
        memcpy(x, b.data(), sizeof x);
        if (x[1] >= p.pares.size() || x[2] >= p.pares_components.size()) return ErrorIntern(__LINE__, MODUL);
        try
        {
            costats.resize(x[0]);
        }
        catch (const std::bad_alloc &)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
        if (!p.anells.Llegeix(costats.data(), x[0] * sizeof(uint32_t))) return 1;
        const ENTRADA_INDEX_ANELL e{p.pares[x[1]], p.pares_components[x[2]], x[0], 0, posicio};
        if (e.component >= c->n || c->inici[e.component] == CAP) return ErrorIntern(__LINE__, MODUL);
        if (e.cara != c->contenidor[e.component]) c->seguent[e.component]++;
        if (!index->Escriu(e)) return 1;
        posicio += capcalera + x[0] * sizeof(uint32_t);
    }
    return 0;
}

// The building's numbers of the regions and the side each one's outer ring starts from, by passes
// over the arcs until a pass numbers nothing. 0, or 1 after a message.
int NumeraCares(NUMERACIO_RV *n, COMPONENTS *c, std::vector<uint32_t> *numero, std::vector<uint32_t> *inici)
{
    // Each set's regions take the numbers after those of the sets before it, polygon 0 first.
    {
        std::vector<uint32_t> ordre(c->n);
        for (uint32_t k = 0; k < c->n; k++)
            ordre[c->rang[k]] = k;
        uint32_t s = 1;
        for (uint32_t k : ordre)
        {
            const uint32_t compte = c->seguent[k];
            c->seguent[k] = s;
            s += compte;
        }
        if (s != n->n_cares) return ErrorIntern(__LINE__, MODUL);
    }
    try
    {
        numero->assign(n->n_cares, CAP);
        inici->assign(n->n_cares, CAP);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    std::vector<uint32_t> &num = *numero;
    num[0] = 0;
    constexpr uint32_t BLOC = 1u << 14;
    std::vector<uint32_t> b(3 * BLOC);
    uint64_t numerades = 1;
    for (uint32_t fetes = 1; fetes > 0;)
    {
        fetes = 0;
        if (!n->costats.Situa(0)) return 1;
        for (uint32_t primer = 0; primer < n->n_arcs; primer += BLOC)
        {
            const uint32_t m = std::min(BLOC, n->n_arcs - primer);
            if (!n->costats.Llegeix(b.data(), 3 * m * sizeof(uint32_t))) return 1;
            for (uint32_t j = 0; j < m; j++)
            {
                const uint32_t e = b[3 * j], d = b[3 * j + 1], k = b[3 * j + 2];
                if (e >= n->n_cares || d >= n->n_cares || k >= c->n) return ErrorIntern(__LINE__, MODUL);
                const uint32_t cont = c->contenidor[k];
                const bool te_e = e == cont || num[e] != CAP, te_d = d == cont || num[d] != CAP;
                if (te_e == te_d) continue;
                const uint32_t cara = te_e ? d : e;
                num[cara] = c->seguent[k]++;
                // The ring starts on the side of the arc that holds the region: 2a its left.
                (*inici)[cara] = 2 * (primer + j) + (te_e ? 1 : 0);
                fetes++;
            }
        }
        numerades += fetes;
    }
    if (numerades != n->n_cares) return ErrorIntern(__LINE__, MODUL);
    return 0;
}

// Each group's polygon: the groups in the order of their lowest numbered region, the outside's
// first; `grup` becomes the polygon of each region. The number of polygons in *n_poligons.
int NumeraGrups(const std::vector<uint32_t> &numero, std::vector<uint32_t> *grup, uint32_t *n_poligons)
{
    std::vector<uint32_t> &g = *grup;
    const size_t n = g.size();
    // Every region names its group's lowest region; that one holds the group's lowest number.
    for (size_t f = 0; f < n; f++)
        if (g[f] != f) g[f] = g[g[f]];
    for (size_t f = 0; f < n; f++)
    {
        if (g[f] == f)
            g[f] = numero[f] | MARCA;
        else
        {
            uint32_t &m = g[g[f]];
            m = MARCA | std::min(m & ~MARCA, numero[f]);
        }
    }
    // A polygon's number is the rank of its group's lowest number among the groups'.
    std::vector<uint64_t> bits((n + 63) / 64, 0);
    for (size_t f = 0; f < n; f++)
        if (g[f] & MARCA) bits[(g[f] & ~MARCA) / 64] |= uint64_t{1} << ((g[f] & ~MARCA) % 64);
    std::vector<uint32_t> abans(bits.size() + 1, 0);
    for (size_t w = 0; w < bits.size(); w++)
        abans[w + 1] = abans[w] + static_cast<uint32_t>(__builtin_popcountll(bits[w]));
    auto rang = [&](uint32_t x)
    {
        const uint64_t per_sota = (x % 64) ? bits[x / 64] & ((uint64_t{1} << (x % 64)) - 1) : 0;
        return abans[x / 64] + static_cast<uint32_t>(__builtin_popcountll(per_sota));
    };
    // Down from the last region: a group's members, above its lowest region, read it first.
    for (size_t f = n; f-- > 0;)
        g[f] = rang((g[f] & MARCA) ? g[f] & ~MARCA : g[g[f]] & ~MARCA);
    *n_poligons = abans.back();
    return 0;
}

// The rings' order from their index. 0, or 1 after a message.
int OrdenaAnells(const COMPONENTS &c, const std::vector<uint32_t> &numero, const std::vector<uint32_t> &inici,
                 FITXER_TREBALL_RV *index, NUMERACIO_RV *n)
{
    if (!index->Situa(0)) return 1;
    for (uint64_t k = 0; k < index->Mida() / sizeof(ENTRADA_INDEX_ANELL); k++)
    {
        ENTRADA_INDEX_ANELL e;
        if (!index->Llegeix(&e)) return 1;
        DESCRIPTOR_ANELL_RV d{};
        d.poligon = n->poligon_cara[e.cara];
        d.origen = numero[e.cara];
        d.n = e.n;
        d.posicio = e.posicio;
        if (e.cara == c.contenidor[e.component])
        {
            // A hole: the outer boundary of a set, after the outer ring and the sets found before.
            d.rang = 1 + c.rang[e.component];
            d.inici = c.inici[e.component];
        }
        else
        {
            d.exterior = 1;
            d.inici = inici[e.cara];
        }
        if (!n->anells.Afegeix(d)) return 1;
    }
    index->Descarta();
    return n->anells.Acaba() ? 0 : 1;
}
} // namespace

int NumeraPoligonsTracats(CONTEXT_RASTER_A_VECTOR *ctx, NUMERACIO_RV *n)
{
    POLIGONS_TRACAT_RV &p = *ctx->poligons_tracat;
    n->n_arcs = ctx->n_arcs;
    const std::string pol = std::string(ctx->nom_sortida) + ".pol";
    if (!NumeraArrels(p.pares, &n->n_cares))
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    COMPONENTS c;
    FITXER_TREBALL_RV index;
    std::vector<uint32_t> numero, inici;
    if (PreparaComponents(p, ctx->nom_sortida, ctx->n_nodes, &c) || ResolCostats(ctx, p, &c, n) ||
        AgrupaCares(p, n->n_cares, &n->poligon_cara) || IndexaAnells(ctx, p, &c, &index))
        return 1;
    // The labels are done with: the regions' numbers take their place.
    std::vector<uint32_t>().swap(p.pares);
    std::vector<uint32_t>().swap(p.pares_components);
    if (n->anells.Crea(pol.c_str(), ".ora") || NumeraCares(n, &c, &numero, &inici) ||
        NumeraGrups(numero, &n->poligon_cara, &n->n_poligons) || OrdenaAnells(c, numero, inici, &index, n))
        return 1;
    return 0;
}

#include "topo/polygon_building.h"

#include "general/message_boxes.h"
#include "general/message_format.h"
#include "win32/memory_advice.h"
#include "general/little_endian.h"
#include "general/memory_blocks.h"
#include "messages/general.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace
{
const double DX_VERTICAL = 1.1754943508222875e-38; // 2^-126

bool ForaDelRun(const CONTEXT_CICLAT *ctx, uint32_t a)
{
    return ctx->costats[2 * a] == COSTAT_FORA && ctx->costats[2 * a + 1] == COSTAT_FORA;
}

void ErrorLectura()
{
    MostraErrorMissatge(msg_general::Error_lectura_Corromput);
}

void ErrorDoble(uint16_t primer, const std::string &segon)
{
    MostraErrorFormat("%s%s", DonaTextMissatge(primer).c_str(), segon.c_str());
}

// The vertex at the end of the arc and the next one along it.
bool LlegeixExtrem(VERTEXS_ARCS *l, const REGISTRE_ARC &arc, bool final, PUNT_2D *node, PUNT_2D *direccio)
{
    if (arc.n_vertexs < 2) return false;
    uint64_t primer = final ? arc.n_vertexs - 2 : 0;
    uint64_t offset = arc.offset_vertexs + primer * MIDA_VERTEX;
    if (offset > UINT32_MAX) return false;
    PUNT_2D v[2];
    if (l->situa(l, static_cast<uint32_t>(offset)) || l->llegeix(v, 2, l)) return false;
    if (final)
    {
        *node = v[1];
        *direccio = v[0];
    }
    else
    {
        *node = v[0];
        *direccio = v[1];
    }
    return true;
}

} // namespace

// Node lists read in blocks: the lists of nodes met one after another mostly follow one another
// in the file, so one read serves many nodes and the stream is asked for no seek (each costs a
// system call) while they are in the block.
struct LLISTES_NODES_CICLAT
{
    static constexpr size_t BLOC = 64 * 1024;
    FILE *f = nullptr;
    std::vector<uint8_t> dades;
    uint64_t inici = 0;
    size_t mida = 0;

    // The n bytes at offset, or null when the file does not hold them.
    const uint8_t *Llegeix(uint64_t offset, size_t n, size_t bloc)
    {
        if (offset >= inici && offset - inici <= mida && n <= mida - (offset - inici))
            return dades.data() + (offset - inici);
        mida = 0;
        size_t m = std::max(n, bloc);
        if (dades.size() < m) dades.resize(m);
        if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return nullptr;
        size_t r = fread(dades.data(), 1, m, f);
        if (r < n) return nullptr;
        inici = offset;
        mida = r;
        return dades.data();
    }
};

bool CreaLlistesNodesCiclat(CONTEXT_CICLAT *ctx)
{
    AlliberaLlistesNodesCiclat(ctx);
    ctx->llistes_nodes = new (std::nothrow) LLISTES_NODES_CICLAT;
    if (!ctx->llistes_nodes) return false;
    ctx->llistes_nodes->f = ctx->f_nodes;
    return true;
}

void AlliberaLlistesNodesCiclat(CONTEXT_CICLAT *ctx)
{
    delete ctx->llistes_nodes;
    ctx->llistes_nodes = nullptr;
}

namespace
{
// The entries of the usable arc ends at the node from its list, sorted counter-clockwise from +x.
bool EntradesLlistaNode(CONTEXT_CICLAT *ctx, uint32_t node, const REGISTRE_NODE &nd, const uint8_t *llista,
                        uint32_t *n_entrades)
{
    PUNT_2D posicio{};
    bool primer = true;
    uint32_t k = 0;
    for (uint32_t i = 0; i < nd.n_arcs; i++)
    {
        uint32_t a = kxle::TreuU32(llista + 4 * static_cast<size_t>(i));
        // A list naming an arc the layer does not have is a damaged node file.
        if (a >= ctx->n_arcs)
        {
            ErrorLectura();
            return false;
        }
        if (ForaDelRun(ctx, a)) continue;
        const REGISTRE_ARC &arc = ctx->arcs[a];
        bool ini = arc.node_ini == node, fi = arc.node_fi == node;
        if (!ini && !fi)
        {
            ErrorDoble(msg_general::Inconsistencia_arc_nod,
                       FormataMissatge(msg_general::Arc_I32u_node_I32u, a, node));
            return false;
        }
        for (int extrem = 0; extrem < 2; extrem++)
        {
            bool final = extrem == 1;
            if ((final && !fi) || (!final && !ini)) continue;
            if (k + 1 > ctx->capacitat_direccions)
            {
                ErrorLectura();
                return false;
            }
            PUNT_2D p, d;
            if (!LlegeixExtrem(&ctx->lector_vertexs, arc, final, &p, &d))
            {
                ErrorLectura();
                return false;
            }
            bool segona_del_tancat = final && ini;
            if (primer)
            {
                posicio = p;
                primer = false;
            }
            else if (!segona_del_tancat && (p.x != posicio.x || p.y != posicio.y))
            {
                ErrorDoble(msg_general::Vertex_arc_fora_del_node,
                           FormataMissatge(msg_general::Arc_I32u_al_node_I32u, a, node));
                return false;
            }
            DIRECCIO_ARC_NODE &e = ctx->direccions_node[k++];
            e.arc = a;
            e.dx = d.x - p.x;
            e.dy = d.y - p.y;
            e.extrem_final = final ? 1 : 0;
            if (e.dx == 0)
            {
                if (e.dy == 0)
                {
                    ErrorDoble(msg_general::Primer_segment_arc_nul,
                               FormataMissatge(msg_general::Arc_I32u_segment_nul, a));
                    return false;
                }
                e.dx = e.dy > 0 ? -DX_VERTICAL : DX_VERTICAL;
            }
            if (e.dx > 0 && e.dy >= 0)
                e.quadrant = 1;
            else if (e.dx <= 0 && e.dy > 0)
                e.quadrant = 2;
            else if (e.dx <= 0 && e.dy <= 0)
                e.quadrant = 3;
            else
                e.quadrant = 4;
        }
    }
    // Equal directions keep the order of the list, so the result does not depend on the sort.
    std::stable_sort(ctx->direccions_node, ctx->direccions_node + k,
                     [](const DIRECCIO_ARC_NODE &a, const DIRECCIO_ARC_NODE &b)
                     { return ComparaDireccionsArcNode(&a, &b) < 0; });
    *n_entrades = k;
    return true;
}

// The entries of the usable arc ends at the node, sorted counter-clockwise from +x. `bloc`: the
// bytes to read at once when the list is not in the block already (a pass over the nodes in file
// order reads ahead; a lone node, a page).
bool EntradesNode(CONTEXT_CICLAT *ctx, uint32_t node, uint32_t *n_entrades, size_t bloc = 4096)
{
    *n_entrades = 0;
    const REGISTRE_NODE &nd = ctx->nodes[node];
    if (nd.n_arcs == 0) return true;
    const size_t n_bytes = 4u * static_cast<size_t>(nd.n_arcs);
    try
    {
        LLISTES_NODES_CICLAT sola;
        LLISTES_NODES_CICLAT *l = ctx->llistes_nodes;
        if (!l || l->f != ctx->f_nodes)
        {
            // Outside the cycling: this node's list alone.
            sola.f = ctx->f_nodes;
            l = &sola;
            bloc = 0;
        }
        if (const uint8_t *llista = l->Llegeix(nd.offset_arcs, n_bytes, bloc))
            return EntradesLlistaNode(ctx, node, nd, llista, n_entrades);
    }
    catch (const std::bad_alloc &)
    {
    }
    ErrorLectura();
    return false;
}

int32_t Codi(const DIRECCIO_ARC_NODE &e)
{
    return e.extrem_final ? static_cast<int32_t>(e.arc) : -1 - static_cast<int32_t>(e.arc);
}

uint32_t Slot(const DIRECCIO_ARC_NODE &e)
{
    return 2 * e.arc + (e.extrem_final ? 0 : 1);
}
} // namespace

int ComparaDireccionsArcNode(const void *pa, const void *pb)
{
    const DIRECCIO_ARC_NODE *a = static_cast<const DIRECCIO_ARC_NODE *>(pa);
    const DIRECCIO_ARC_NODE *b = static_cast<const DIRECCIO_ARC_NODE *>(pb);
    if (a->quadrant != b->quadrant) return a->quadrant < b->quadrant ? -1 : 1;
    double qa = a->dy / a->dx, qb = b->dy / b->dx;
    return qa > qb ? 1 : qa < qb ? -1 : 0;
}

uint32_t OrdenaArcsNodesCiclat(CONTEXT_CICLAT *ctx)
{
    // An end that no node lists keeps this mark, so that a walk never takes it for arc 0.
    for (uint64_t i = 0; i < 2ull * ctx->n_arcs; i++)
    {
        ctx->seguents_node[i] = EXTREM_SENSE_NODE;
        if (ctx->anteriors_node) ctx->anteriors_node[i] = EXTREM_SENSE_NODE;
    }
    // The lists in blocks for this pass at least; the cycling keeps its own reader.
    struct Lector
    {
        CONTEXT_CICLAT *ctx;
        bool propi;
        ~Lector()
        {
            if (propi) AlliberaLlistesNodesCiclat(ctx);
        }
    } lector{ctx, !ctx->llistes_nodes};
    if (lector.propi && !CreaLlistesNodesCiclat(ctx))
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    for (uint32_t node = 0; node < ctx->n_nodes; node++)
    {
        uint32_t k;
        if (!EntradesNode(ctx, node, &k, LLISTES_NODES_CICLAT::BLOC)) return 1;
        if (k == 0) continue;
        const DIRECCIO_ARC_NODE *e = ctx->direccions_node;
        for (uint32_t i = 0; i < k; i++)
        {
            const DIRECCIO_ARC_NODE &seg = e[(i + 1) % k];
            ctx->seguents_node[Slot(e[i])] = Codi(seg);
            if (ctx->anteriors_node) ctx->anteriors_node[Slot(seg)] = Codi(e[i]);
        }
        PasMapaArcsCiclat(ctx);
    }
    return 0;
}

void AlliberaArcsInicialsCiclat(CONTEXT_CICLAT *ctx)
{
    free(ctx->ordre_arcs_inicials);
    ctx->ordre_arcs_inicials = nullptr;
    ctx->cursor_arcs_inicials = 0;
}

namespace
{
// The arcs by decreasing top once per run, so that each component's start is found without a
// scan of every arc.
bool OrdenaArcsInicials(CONTEXT_CICLAT *ctx)
{
    uint32_t n = ctx->n_arcs;
    ctx->ordre_arcs_inicials = static_cast<uint32_t *>(malloc(std::max<size_t>(n, 1) * sizeof(uint32_t)));
    if (!ctx->ordre_arcs_inicials) return false;
    // Both arrays are written whole before they are read: large pages, and no clearing first.
    KxAconsellaBlocGran(ctx->ordre_arcs_inicials, std::max<size_t>(n, 1) * sizeof(uint32_t));
    // The tops are copied in one pass over the records, the mapped pages going back as it runs: the
    // sort, which reads them in no order, would otherwise hold every page of the records at once.
    {
        std::unique_ptr<double, decltype(&free)> cims(
            static_cast<double *>(malloc(std::max<size_t>(n, 1) * sizeof(double))), &free);
        if (!cims)
        {
            AlliberaArcsInicialsCiclat(ctx);
            return false;
        }
        KxAconsellaBlocGran(cims.get(), std::max<size_t>(n, 1) * sizeof(double));
        for (uint32_t a = 0; a < n; a++)
        {
            ctx->ordre_arcs_inicials[a] = a;
            cims.get()[a] = ctx->arcs[a].envolupant.MaxY;
            PasMapaArcsCiclat(ctx);
        }
        DeixaMapaArcsCiclat(ctx);
        const double *c = cims.get();
        std::stable_sort(ctx->ordre_arcs_inicials, ctx->ordre_arcs_inicials + n,
                         [c](uint32_t a, uint32_t b) { return c[a] > c[b]; });
    }
    // The tops and the sort's buffer are free now, in the middle of the heap where the walk's
    // tables would not take them: they go back to the system before the walk fills its tables.
    TornaMemoriaLliure();
    ctx->cursor_arcs_inicials = 0;
    return true;
}

bool EsMaximTrobat(double millor)
{
    const double buit = -2.9e301;
    return std::fabs(millor - buit) > 25 * 2.220446e-16 * std::max(std::fabs(millor), std::fabs(buit));
}
} // namespace

bool CercaArcInicialCiclat(CONTEXT_CICLAT *ctx, uint32_t *arc)
{
    if (!ctx->ordre_arcs_inicials && !OrdenaArcsInicials(ctx))
    {
        // Without room for the order, the plain scan.
        double millor = -2.9e301;
        uint32_t trobat = 0;
        for (uint32_t a = 0; a < ctx->n_arcs; a++)
            if (ctx->costats[2 * a] == COSTAT_SENSE_ASSIGNAR && ctx->arcs[a].envolupant.MaxY > millor)
            {
                millor = ctx->arcs[a].envolupant.MaxY;
                trobat = a;
            }
        if (!EsMaximTrobat(millor)) return false;
        *arc = trobat;
        return true;
    }
    uint32_t &i = ctx->cursor_arcs_inicials;
    while (i < ctx->n_arcs && ctx->costats[2 * ctx->ordre_arcs_inicials[i]] != COSTAT_SENSE_ASSIGNAR)
        i++;
    if (i >= ctx->n_arcs) return false;
    uint32_t a = ctx->ordre_arcs_inicials[i];
    double y = ctx->arcs[a].envolupant.MaxY;
    if (!(y > -2.9e301) || !EsMaximTrobat(y)) return false;
    *arc = a;
    return true;
}

void TornaArcInicialCiclat(CONTEXT_CICLAT *ctx, uint32_t arc)
{
    const uint32_t *o = ctx->ordre_arcs_inicials;
    if (!o || arc >= ctx->n_arcs) return;
    // The arc's place in the order is found by bisection (the order is by decreasing top, then by
    // number, as the stable sort left it) rather than held for every arc: arcs come back only
    // when a ring is undone. A top that orders nothing sends the search back to the start.
    const REGISTRE_ARC *arcs = ctx->arcs;
    const double y = arcs[arc].envolupant.MaxY;
    const uint32_t *p = std::lower_bound(o, o + ctx->n_arcs, arc,
                                         [arcs, y](uint32_t x, uint32_t a)
                                         {
                                             const double yx = arcs[x].envolupant.MaxY;
                                             return yx > y || (yx == y && x < a);
                                         });
    const uint32_t lloc = p < o + ctx->n_arcs && *p == arc ? static_cast<uint32_t>(p - o) : 0;
    ctx->cursor_arcs_inicials = std::min(ctx->cursor_arcs_inicials, lloc);
}

int DireccioVertexMesAlt(VERTEXS_ARCS *l, uint32_t arc, uint8_t *endavant, const REGISTRE_ARC *arcs)
{
    const REGISTRE_ARC &r = arcs[arc];
    if (r.n_vertexs < 2) return VERTEX_ALT_ERROR;
    if (l->situa(l, r.offset_vertexs)) return VERTEX_ALT_ERROR;
    std::vector<PUNT_2D> v;
    try
    {
        v.resize(r.n_vertexs);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return VERTEX_ALT_ERROR;
    }
    if (l->llegeix(v.data(), r.n_vertexs, l))
    {
        ErrorLectura();
        return VERTEX_ALT_ERROR;
    }
    size_t n = v.size(), t = 0;
    for (size_t i = 1; i < n; i++)
        if (v[i].y > v[t].y) t = i;
    if (v[n - 1].y == v[t].y && v[0].y == v[t].y)
    {
        *endavant = v[n - 1].x < v[0].x ? 0 : 1;
        return VERTEX_ALT_EXTREM;
    }
    if (t == 0)
    {
        *endavant = 0;
        return VERTEX_ALT_EXTREM;
    }
    if (t == n - 1)
    {
        *endavant = 1;
        return VERTEX_ALT_EXTREM;
    }
    double adx = v[t - 1].x - v[t].x, ady = v[t - 1].y - v[t].y;
    double bdx = v[t + 1].x - v[t].x, bdy = v[t + 1].y - v[t].y;
    int d = -1;
    if ((adx < 0 && bdx < 0) || (adx > 0 && bdx > 0))
    {
        double qa = ady / adx, qb = bdy / bdx;
        d = qa > qb ? 1 : qa < qb ? 0 : -1;
    }
    else if (adx < 0)
        d = 0;
    else if (adx == 0)
        d = bdx > 0 ? 0 : bdx < 0 ? 1 : -1;
    else
        d = 1;
    if (d < 0)
    {
        MostraErrorMissatge(msg_general::Arc_plegat_al_punt_mes_alt_lf_lf, v[t].x, v[t].y);
        return VERTEX_ALT_ERROR;
    }
    *endavant = static_cast<uint8_t>(d);
    return VERTEX_ALT_INTERIOR;
}

int64_t TriaArcNodeCiclat(CONTEXT_CICLAT *ctx, uint32_t node, uint8_t *endavant)
{
    if (node >= ctx->n_nodes)
    {
        ErrorLectura();
        return -1;
    }
    uint32_t k;
    if (!EntradesNode(ctx, node, &k)) return -1;
    if (k == 0)
    {
        ErrorLectura();
        return -1;
    }
    const DIRECCIO_ARC_NODE *e = ctx->direccions_node;
    uint32_t i = (e[0].dy == 0 && e[0].dx > 0 && k > 1) ? 1 : 0;
    *endavant = e[i].extrem_final ? 0 : 1;
    return e[i].arc;
}

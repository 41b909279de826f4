// The nodes of the tracing that wait for their arcs: a node is made at a corner before the arcs
// that leave it are traced, so its list names chains until they become arcs. Once all its arc
// ends are known its record (NODE_TRACAT) goes to the node work file, in node order: the recent
// nodes wait in a window, and one that waits long (an arc that runs far south) leaves the window
// for a table of its own and has its record written in its place later.
#include "rasterproc/raster_to_vector.h"
#include "rasterproc/raster_trace_internal.h"
#include "rasterproc/raster_work_files.h"

#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "messages/general.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
const char MODUL[] = "NodesTracat";
} // namespace

// A node waiting for its arcs, made whole (NODE_PENDENT{}) when its node is: the window's slots
// are left unwritten until used. Not file-local: NODES_PENDENTS_RV, which holds it, is named by
// the context of every file of the tracing.
struct NODE_PENDENT
{
    uint32_t arcs[4]; // chain identifiers, or arc numbers where `resolts` says so
    uint8_t n_arcs;   // list entries
    uint8_t resolts;  // one bit an entry
    uint8_t esperats;
    uint8_t rebuts;
    bool complet;
    EXTREM_NODE_RV extrems[4];
};

namespace
{
// The most nodes a window holds before the oldest waiting one leaves it.
constexpr uint32_t FINESTRA_NODES = 1u << 15;
} // namespace

struct NODES_PENDENTS_RV
{
    FITXER_TREBALL_RV fitxer; // one NODE_TRACAT a node
    std::unique_ptr<NODE_PENDENT[]> finestra;
    uint32_t mida = 0; // slots of the window
    uint32_t base = 0; // the first node whose record is not yet written in order
    std::unordered_map<uint32_t, NODE_PENDENT> desbordats;
};

namespace
{
NODE_PENDENT *Cerca(CONTEXT_RASTER_A_VECTOR *ctx, uint32_t node)
{
    NODES_PENDENTS_RV &p = *ctx->nodes_pendents;
    if (node >= ctx->n_nodes) return nullptr;
    if (node >= p.base) return &p.finestra[node & (p.mida - 1)];
    auto it = p.desbordats.find(node);
    return it == p.desbordats.end() ? nullptr : &it->second;
}

NODE_TRACAT Registre(const NODE_PENDENT &n)
{
    NODE_TRACAT r{};
    for (uint32_t i = 0; i < n.n_arcs; i++)
        r.arcs[i] = n.arcs[i];
    r.n_arcs = n.n_arcs;
    return r;
}

// The records of the complete nodes at the window's start, in order.
bool EscriuInici(CONTEXT_RASTER_A_VECTOR *ctx)
{
    NODES_PENDENTS_RV &p = *ctx->nodes_pendents;
    while (p.base < ctx->n_nodes)
    {
        NODE_PENDENT &n = p.finestra[p.base & (p.mida - 1)];
        if (!n.complet) break;
        if (!p.fitxer.Escriu(Registre(n))) return false;
        p.base++;
    }
    return true;
}

// The oldest waiting node leaves the window: its place in the file is kept for its record.
bool DesbordaInici(CONTEXT_RASTER_A_VECTOR *ctx)
{
    NODES_PENDENTS_RV &p = *ctx->nodes_pendents;
    NODE_PENDENT &n = p.finestra[p.base & (p.mida - 1)];
    try
    {
        p.desbordats.emplace(p.base, n);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    if (!p.fitxer.Escriu(NODE_TRACAT{})) return false;
    p.base++;
    return EscriuInici(ctx);
}

// The node has all its ends: its list in order, its rings linked, its record written.
int Completa(CONTEXT_RASTER_A_VECTOR *ctx, uint32_t node, NODE_PENDENT &n)
{
    if (n.resolts != (1u << n.n_arcs) - 1) return ErrorIntern(__LINE__, MODUL);
    std::sort(n.arcs, n.arcs + n.n_arcs);
    for (uint32_t k = 1; k < n.n_arcs; k++)
        if (n.arcs[k] == n.arcs[k - 1]) return ErrorIntern(__LINE__, MODUL);
    if (ctx->poligons_tracat && EnllacaNodeTracat(ctx, n.extrems, n.rebuts)) return 1;
    n.complet = true;
    NODES_PENDENTS_RV &p = *ctx->nodes_pendents;
    if (node >= p.base) return EscriuInici(ctx) ? 0 : 1;
    // Written in the place the window left for it.
    const NODE_TRACAT r = Registre(n);
    if (!p.fitxer.EscriuA(static_cast<uint64_t>(node) * sizeof(NODE_TRACAT), &r, sizeof r)) return 1;
    p.desbordats.erase(node);
    return 0;
}

// The entry of chain `cadena` becomes arc `arc` (a ring lists its arc once: found resolved at its
// second end), and the node takes the end.
int PrenExtrem(CONTEXT_RASTER_A_VECTOR *ctx, uint32_t node, uint32_t cadena, const EXTREM_NODE_RV &e)
{
    NODE_PENDENT *n = Cerca(ctx, node);
    if (!n || n->complet || n->rebuts >= n->esperats || n->rebuts >= 4) return ErrorIntern(__LINE__, MODUL);
    bool trobat = false;
    for (uint32_t i = 0; i < n->n_arcs && !trobat; i++)
    {
        const bool resolt = n->resolts & (1u << i);
        if (!resolt && n->arcs[i] == cadena)
        {
            n->arcs[i] = e.arc;
            n->resolts |= static_cast<uint8_t>(1u << i);
            trobat = true;
        }
        else if (resolt && n->arcs[i] == e.arc)
            trobat = true;
    }
    if (!trobat) return ErrorIntern(__LINE__, MODUL);
    n->extrems[n->rebuts++] = e;
    return n->rebuts == n->esperats ? Completa(ctx, node, *n) : 0;
}
} // namespace

int CreaNodesPendents(CONTEXT_RASTER_A_VECTOR *ctx)
{
    AlliberaNodesPendents(ctx);
    ctx->nodes_pendents = new (std::nothrow) NODES_PENDENTS_RV;
    if (!ctx->nodes_pendents)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    ctx->nodes_pendents->mida = MidaFinestraTracat(ctx, FINESTRA_NODES);
    ctx->nodes_pendents->finestra.reset(new (std::nothrow) NODE_PENDENT[ctx->nodes_pendents->mida]);
    if (!ctx->nodes_pendents->finestra)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    return ctx->nodes_pendents->fitxer.Crea(ctx->nom_arcs, ".ndt", MidaMemoriaTreballTracat(ctx));
}

void AlliberaNodesPendents(CONTEXT_RASTER_A_VECTOR *ctx)
{
    delete ctx->nodes_pendents;
    ctx->nodes_pendents = nullptr;
}

int64_t NouNodePendent(CONTEXT_RASTER_A_VECTOR *ctx, uint8_t extrems)
{
    NODES_PENDENTS_RV &p = *ctx->nodes_pendents;
    if (ctx->n_nodes == UINT32_MAX)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return -1;
    }
    if (ctx->n_nodes - p.base >= p.mida && !DesbordaInici(ctx)) return -1;
    const uint32_t node = ctx->n_nodes++;
    NODE_PENDENT &n = p.finestra[node & (p.mida - 1)];
    n = NODE_PENDENT{};
    n.esperats = extrems;
    return node;
}

int AfegeixCadenaANode(CONTEXT_RASTER_A_VECTOR *ctx, uint32_t node, uint32_t cadena)
{
    NODE_PENDENT *n = Cerca(ctx, node);
    if (!n || n->complet || n->n_arcs >= 4) return ErrorIntern(__LINE__, MODUL);
    n->arcs[n->n_arcs++] = cadena;
    return 0;
}

int SubstitueixCadenaNode(CONTEXT_RASTER_A_VECTOR *ctx, uint32_t node, uint32_t vella, uint32_t nova)
{
    NODE_PENDENT *n = Cerca(ctx, node);
    if (!n || n->complet) return ErrorIntern(__LINE__, MODUL);
    uint32_t i = 0, j = n->n_arcs;
    for (uint32_t k = 0; k < n->n_arcs; k++)
    {
        if (n->resolts & (1u << k)) continue;
        if (n->arcs[k] == vella) i = k;
        if (n->arcs[k] == nova) j = k;
    }
    if (i >= n->n_arcs || (n->resolts & (1u << i)) || n->arcs[i] != vella)
        return ErrorIntern(__LINE__, MODUL);
    if (j == n->n_arcs)
    {
        n->arcs[i] = nova;
        return 0;
    }
    // It held both: the entry of the old one goes, the entries after it move down with their flags.
    for (uint32_t k = i; k + 1 < n->n_arcs; k++)
    {
        n->arcs[k] = n->arcs[k + 1];
        const bool r = n->resolts & (1u << (k + 1));
        n->resolts = static_cast<uint8_t>(r ? n->resolts | (1u << k) : n->resolts & ~(1u << k));
    }
    n->n_arcs--;
    n->resolts &= static_cast<uint8_t>((1u << n->n_arcs) - 1);
    return 0;
}

int ArcAlsNodesPendents(CONTEXT_RASTER_A_VECTOR *ctx, uint32_t cadena, const EXTREM_NODE_RV &inici,
                        uint32_t node_ini, const EXTREM_NODE_RV &fi, uint32_t node_fi)
{
    return PrenExtrem(ctx, node_ini, cadena, inici) || PrenExtrem(ctx, node_fi, cadena, fi) ? 1 : 0;
}

int AcabaNodesPendents(CONTEXT_RASTER_A_VECTOR *ctx)
{
    NODES_PENDENTS_RV &p = *ctx->nodes_pendents;
    if (!EscriuInici(ctx)) return 1;
    if (p.base != ctx->n_nodes || !p.desbordats.empty()) return ErrorIntern(__LINE__, MODUL);
    p.finestra.reset();
    return p.fitxer.Situa(0) ? 0 : 1;
}

int RebobinaNodesTracats(CONTEXT_RASTER_A_VECTOR *ctx)
{
    if (!ctx->nodes_pendents) return ErrorIntern(__LINE__, MODUL);
    return ctx->nodes_pendents->fitxer.Situa(0) ? 0 : 1;
}

int LlegeixNodeTracat(CONTEXT_RASTER_A_VECTOR *ctx, NODE_TRACAT *node)
{
    if (!ctx->nodes_pendents) return ErrorIntern(__LINE__, MODUL);
    return ctx->nodes_pendents->fitxer.Llegeix(node) ? 0 : 1;
}

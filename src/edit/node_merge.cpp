/*
 * Adds arcs to a node's list and takes out nodes and arcs that a merge leaves over, keeping the
 * ".nod", its table and the in-memory index in step. AfegeixArcsANode extends the list of node t
 * and, when asked, removes node s; EliminaArcINodeDegenerats removes an arc together with a node.
 * Both remove nodes through TreuNode, which closes and reopens the ".nod", so the caller's stream
 * may be a new one, or null after a failure. Node numbers above a removed one drop by one, so
 * numbers kept from before the call go stale.
 */
#include "edit/node_merge.h"

#include "edit/arc_removal.h"
#include "edit/edit_files.h"
#include "edit/element_records.h"
#include "edit/insertion_line.h"
#include "edit/layer_records.h"
#include "edit/topological_fields.h"
#include "edit/vertex_rewrite.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "vector/topology_index.h"
#include "vector/vector_header.h"

#include <algorithm>
#include <vector>

// Node lists take an even number of 4-byte slots: 3 arcs take 4 slots, 4 arcs also 4.
int32_t ArrodoneixAParell(int32_t n)
{
    return (n % 2) ? n + 1 : n;
}

// Loops are told by the arcs' end nodes in the index, so these must be up to date before the call.
// A loop alone gives NODE_ANELL, but a loop beside one other arc gives NODE_TIPIC, as does an
// empty list.
uint8_t TipusNodeLlista(const INDEX_TOPOLOGIC *index, const uint32_t *llista, uint32_t n)
{
    auto anell = [&](uint32_t a)
    { return a < index->n_arcs && index->arcs[a].node_ini == index->arcs[a].node_fi; };
    if (n == 1) return anell(llista[0]) ? NODE_ANELL : NODE_FINAL;
    if (n == 2) return anell(llista[0]) || anell(llista[1]) ? NODE_TIPIC : NODE_LINIA;
    return NODE_TIPIC;
}

namespace
{
// The numbers of the set above the removed node lowered by one; the node itself leaves the set.
void BaixaNodesConjunt(CONJUNT_U32 *nodes, uint32_t node)
{
    if (!nodes) return;
    // Taken out before the lowering, or the next node would drop to this number and could be
    // removed instead: removing 5 from {5, 6, 8} leaves {5, 7}.
    TreuConjuntU32(nodes, node);
    for (uint32_t k = 0; k < nodes->n; k++)
        if (nodes->elements[k] > node) nodes->elements[k]--;
}

// Node `node` removed and the node numbers above it lowered everywhere, around a closed ".nod".
bool TreuNode(const char *cami_arc, const char *cami_nod, INDEX_TOPOLOGIC *index, uint32_t node, FILE *&f_nod,
              BASE_DADES_XP *taula_arcs, CONJUNT_U32 *nodes)
{
    if (f_nod)
    {
        fclose(f_nod);
        f_nod = nullptr;
    }
    if (EsborraNode(cami_arc, node, index) != 0) return false;
    BaixaNodesConjunt(nodes, node);
    f_nod = ObreFitxer(cami_nod, "r+b");
    if (!f_nod)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami_nod);
        return false;
    }
    return RenumeraNodesArcs(cami_arc, node, taula_arcs, index) == 0;
}
} // namespace

// `un_arc` wins when both sources are given; otherwise `llista` must hold as many entries as node
// s has arcs.
int AfegeixArcsANode(const char *cami_arc, const char *cami_nod, INDEX_TOPOLOGIC *index, uint32_t s,
                     uint32_t t, FILE *&f_nod, const uint32_t *un_arc, const uint32_t *llista,
                     BASE_DADES_XP *taula_arcs, CAPCALERA_VECTOR *cap_nod, uint8_t treu, uint8_t *col_lapse,
                     uint32_t *arc1, uint32_t *arc2, CONJUNT_U32 *nodes, uint32_t *arc_col_lapsat)
{
    if (!index || s >= index->n_nodes || t >= index->n_nodes || (!un_arc && !llista))
    {
        ErrorIntern(__LINE__, MODUL_EDICIO);
        return 1;
    }
    REGISTRE_NODE &rt = index->nodes[t];
    const uint32_t n_t = rt.n_arcs, n_afegir = un_arc ? 1 : index->nodes[s].n_arcs;
    std::vector<uint32_t> nova;
    try
    {
        nova.assign(static_cast<size_t>(ArrodoneixAParell(static_cast<int32_t>(n_t + n_afegir))), 0);
    }
    catch (...)
    {
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes, 4ull * (n_t + n_afegir + 1));
        return 1;
    }
    if (!LlegeixU32Edicio(f_nod, cami_nod, rt.offset_arcs, nova.data(), n_t)) return 1;
    // An arc that both lists hold stays once (it has become a loop at t).
    uint32_t n = n_t;
    const uint32_t *afegir = un_arc ? un_arc : llista;
    for (uint32_t k = 0; k < n_afegir; k++)
        if (std::find(nova.begin(), nova.begin() + n_t, afegir[k]) == nova.begin() + n_t &&
            std::find(nova.begin() + n_t, nova.begin() + n, afegir[k]) == nova.begin() + n)
            nova[n++] = afegir[k];
    // The count is stored in 16 bits; a longer list is refused while the file and the index are
    // still unchanged.
    if (n > 0xFFFF) return 1;

    TAULA_EDICIO taula(cami_nod, nullptr, nullptr);
    uint32_t an = 0, tn = 0;
    if (!taula.bd() || DonaCampsTopologicsNode(taula.handle(), &an, &tn) != 0) return 1;

    if (n > n_t)
    {
        // The room of t ends where the next node's list begins. With no gap between them, going
        // from 2 arcs to 3 needs 16 bytes instead of 8 and shifts the tail by 8, while a fourth
        // arc fills the padding slot and moves nothing.
        const uint64_t nou_final = rt.offset_arcs + 4ull * ArrodoneixAParell(static_cast<int32_t>(n));
        const uint64_t vell_final =
            t + 1 < index->n_nodes ? index->nodes[t + 1].offset_arcs
                                   : rt.offset_arcs + 4ull * ArrodoneixAParell(static_cast<int32_t>(n_t));
        if (nou_final != vell_final)
        {
            if (t + 1 < index->n_nodes && !MouCuaArcEdicio(f_nod, cami_nod, nou_final, vell_final)) return 1;
            const int64_t d = static_cast<int64_t>(nou_final) - static_cast<int64_t>(vell_final);
            for (uint32_t k = t + 1; k < index->n_nodes; k++)
                index->nodes[k].offset_arcs = static_cast<uint32_t>(index->nodes[k].offset_arcs + d);
        }
    }
    // Repeats can leave fewer arcs than were allocated for: {3, 8} with {8, 11} added is written
    // as {3, 8, 11, 0}, the zero being padding outside the count.
    nova.resize(static_cast<size_t>(ArrodoneixAParell(static_cast<int32_t>(n))));
    std::fill(nova.begin() + n, nova.end(), 0u);
    if (!EscriuU32Edicio(f_nod, cami_nod, rt.offset_arcs, nova.data(), nova.size())) return 1;
    rt.n_arcs = static_cast<uint16_t>(n);
    rt.tipus_node = TipusNodeLlista(index, nova.data(), n);
    if (ActualitzaRegistresNodeTaula(taula.handle(), t, n, rt.tipus_node) != 0) return 1;
    if (fflush(f_nod) != 0)
    {
        MostraErrorEscriptura(cami_nod);
        return 1;
    }

    if (treu)
    {
        if (!TreuNode(cami_arc, cami_nod, index, s, f_nod, taula_arcs, nodes)) return 1;
        if (cap_nod && cap_nod->n_elements) cap_nod->n_elements--;
        // Removing s = 2 turns t = 5 into 4, so the record is fetched again below instead of
        // through `rt`.
        if (s < t) t--;
    }

    const REGISTRE_NODE &r = index->nodes[t];
    if (llista && arc_col_lapsat)
    {
        *arc_col_lapsat = 0xFFFFFFFFu;
        for (uint32_t k = 0; k < n; k++)
        {
            const REGISTRE_ARC &a = index->arcs[nova[k]];
            if (a.n_vertexs == 2 && a.node_ini == a.node_fi)
            {
                *arc_col_lapsat = nova[k];
                break;
            }
        }
    }
    else if (col_lapse)
        *col_lapse = r.tipus_node == NODE_ANELL && index->arcs[nova[0]].n_vertexs < 3 ? 1 : 0;
    // Just a node of two non-loop arcs yields the pair; otherwise `arc1` and `arc2` keep the
    // caller's values.
    if (r.tipus_node == NODE_LINIA)
    {
        if (arc1) *arc1 = nova[0];
        if (arc2) *arc2 = nova[1];
    }
    return 0;
}

// Unlike in AfegeixArcsANode, both headers must be non-null. Their counts change in memory only,
// and writing them is left to the caller.
int EliminaArcINodeDegenerats(const char *cami_arc, const char *cami_nod, INDEX_TOPOLOGIC *index,
                              uint32_t node, FILE *&f_nod, uint32_t arc, BASE_DADES_XP *taula_arcs,
                              CAPCALERA_VECTOR *cap_arc, CAPCALERA_VECTOR *cap_nod, CONJUNT_U32 *nodes)
{
    if (f_nod)
    {
        fclose(f_nod);
        f_nod = nullptr;
    }
    if (RenumeraArcsNodes(cami_arc, arc, index) != 0) return 1;
    if (EsborraRegistreArc(cami_arc, arc, taula_arcs, index) != 0) return 1;
    if (!TreuNode(cami_arc, cami_nod, index, node, f_nod, taula_arcs, nodes)) return 1;
    // A zero count fails instead of wrapping round, though the arc and the node are already
    // removed by then.
    if (cap_nod->n_elements == 0 || cap_arc->n_elements == 0) return 1;
    cap_nod->n_elements--;
    cap_arc->n_elements--;
    return 0;
}

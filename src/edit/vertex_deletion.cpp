/*
 * Deletes one vertex of an arc and keeps the arc file, its in-memory index, the attribute table
 * and the node data in step. The main path reads all it needs first, takes the vertex's heights
 * and then its coordinates out of the file, shifts the offsets held in the index, and only then
 * updates the table, the nodes and the header. An end vertex also involves a node: the arc's end
 * either leaves it for a new one, or, when polygons are linked to the arcs, the whole node moves
 * first. In node-deletion mode the same routine is called once for each arc end at the node.
 * Cutting at crossings and dissolving pseudo-nodes come last, on files that are already
 * consistent.
 */
#include "edit/vertex_deletion.h"

#include "dbf/dbf_descriptors.h"
#include "edit/arc_append.h"
#include "edit/arc_ends.h"
#include "edit/arc_removal.h"
#include "edit/crossing_checks.h"
#include "edit/edit_files.h"
#include "edit/edit_layer.h"
#include "edit/element_records.h"
#include "edit/index_writers.h"
#include "edit/insertion_line.h"
#include "edit/layer_records.h"
#include "edit/line_insertion.h"
#include "edit/node_merge.h"
#include "edit/topological_fields.h"
#include "edit/undo_records.h"
#include "edit/vertex_insertion.h"
#include "edit/vertex_move.h"
#include "edit/vertex_rewrite.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"
#include "vector/graphic_element_records.h"
#include "vector/topology_index.h"
#include "vector/vector_header.h"

#include <string>
#include <vector>

namespace
{
std::string CamiNod(const char *cami_arc)
{
    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, cami_arc);
    return std::string(base) + ".nod";
}

// The ".nod" checked against the index and the list of `node` read. False after the message.
bool LlegeixLlistaNode(const char *cami_arc, const INDEX_TOPOLOGIC *index, uint32_t node,
                       std::vector<uint32_t> &l)
{
    const std::string cami_nod = CamiNod(cami_arc);
    FITXER_EDICIO f(cami_nod.c_str(), "rb");
    if (!f) return false;
    CAPCALERA_VECTOR cap;
    if (!LlegeixCapcaleraEdicio(f, "nod", cami_nod.c_str(), &cap)) return false;
    // The list length and offset used below come from the index, so a different node count in the
    // header, or a node number outside the index, is reported as a mismatch before anything is
    // read with them.
    if (cap.n_elements != index->n_nodes || node >= index->n_nodes)
    {
        MostraErrorIndexNoCoincideix(cami_nod.c_str());
        return false;
    }
    l.assign(index->nodes[node].n_arcs, 0);
    return LlegeixU32Edicio(f, cami_nod.c_str(), index->nodes[node].offset_arcs, l.data(), l.size());
}

// The node at `p` (the index's node count when none). False after the message.
bool NodeAlPunt(const char *cami_arc, const INDEX_TOPOLOGIC *index, const PUNT_2D &p, uint32_t *node)
{
    const std::string cami_nod = CamiNod(cami_arc);
    FITXER_EDICIO fa(cami_arc, "rb"), fn(cami_nod.c_str(), "rb");
    if (!fa || !fn) return false;
    // A result of 1 means that no node lies there and is turned into the node count, which no
    // valid node can have; 2 is a failure. Callers must therefore test the node against n_nodes
    // even when this returns true.
    const int r = CercaNodeProper(node, &p, nullptr, fn, fa, index, 0);
    if (r == 1) *node = index->n_nodes;
    return r != 2;
}

// Node-deletion mode at an end vertex: the vertex at node `node` deleted from every arc there.
int EsborraVertexNode(const char *cami_pol, const char *cami_arc, uint32_t arc, uint32_t vertex,
                      BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs, uint32_t n_registres,
                      char **registres, const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                      uint32_t *n_arcs_sortida, INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions)
{
    // Works in two passes: the first only checks the arcs of the node and counts their ends, the
    // second deletes one end per round through EsborraVertexArc. Returns 0 when done, 1 on failure
    // and 2 when an arc is too short.
    if (arc >= index->n_arcs)
    {
        MostraErrorElementForaRang();
        return 1;
    }
    uint32_t node = vertex == 0 ? index->arcs[arc].node_ini : index->arcs[arc].node_fi;
    std::vector<uint32_t> l;
    if (!LlegeixLlistaNode(cami_arc, index, node, l)) return 1;
    uint32_t extrems = 0;
    for (uint32_t a : l)
    {
        if (a >= index->n_arcs) return 1;
        // An arc needs at least two vertices after the deletion. Checking the whole list first
        // means that one short arc refuses the operation before anything has been written.
        if (index->arcs[a].n_vertexs < 3) return 2;
        // Ends are counted, not arcs: an arc that starts and finishes at this node adds 2, because
        // both its first and its last vertex have to go.
        extrems += (index->arcs[a].node_ini == node) + (index->arcs[a].node_fi == node);
    }
    // The position is kept because it is the only stable way to find the node again: its number
    // may change between rounds, its coordinates do not.
    PUNT_2D lloc{};
    {
        FITXER_EDICIO f(cami_arc, "rb");
        const REGISTRE_ARC &r = index->arcs[arc];
        if (!f || !LlegeixDoublesEdicio(f, cami_arc, r.offset_vertexs + 16ull * vertex, &lloc.x, 2)) return 1;
    }
    // The copied options lose two bits for the inner calls. With the node-deletion bit they would
    // come straight back here; with the dissolving bit, a node left with two arcs halfway through
    // could be merged away while its ends are still to be done.
    OPCIONS_EDICIO o = *opcions;
    o.octet[0] &= static_cast<uint8_t>(~OPCIO_EDICIO_DISSOL_PSEUDONODES);
    o.octet[1] &= static_cast<uint8_t>(~OPCIO_EDICIO_ESBORRA_NODE);
    // One end at a time; the node's list is read again after each call, since a cut may renumber
    // the arcs (and the nodes) that are still to be done.
    for (uint32_t k = 0; k < extrems; k++)
    {
        if (k > 0)
        {
            if (!NodeAlPunt(cami_arc, index, lloc, &node)) return 1;
            // No node at the old position means that no arc ends there any more, so the work is
            // finished even if rounds remain.
            if (node >= index->n_nodes) return 0;
            if (!LlegeixLlistaNode(cami_arc, index, node, l)) return 1;
        }
        if (l.empty()) return 0;
        // Taking the first arc is enough, since the arc end handled in the previous round has left
        // the node. For a loop the start vertex goes first and the last one in a later round.
        const uint32_t a = l[0];
        const REGISTRE_ARC &r = index->arcs[a];
        const uint32_t v = r.node_ini == node ? 0 : r.n_vertexs - 1;
        if (EsborraVertexArc(cami_pol, cami_arc, a, v, taula_pol, taula_arcs, n_registres, registres,
                             transformacio, resums, n_arcs_sortida, index, &o) != 0)
            return 1;
    }
    return 0;
}

// The arc's end at `inici` leaves node `e` for a new dangling node at `p`.
bool DeixaNode(const char *cami_arc, BASE_DADES_XP *taula_arcs, uint32_t i_camp, INDEX_TOPOLOGIC *index,
               uint32_t arc, uint32_t e, bool inici, const PUNT_2D &p)
{
    if (AfegeixNodeCapa(cami_arc, &p, NODE_FINAL, arc, index) != 0) return false;
    // The new node is the last of the index, so the numbers of the existing nodes, e among them,
    // stay valid.
    const uint32_t t = index->n_nodes - 1;
    (inici ? index->arcs[arc].node_ini : index->arcs[arc].node_fi) = t;
    {
        // The inner scope closes the arc table before the calls below work on the layer's files
        // again.
        TAULA_EDICIO taula(cami_arc, taula_arcs, nullptr);
        if (!taula.EscriuEnterElement(arc, i_camp, t)) return false;
    }
    const REGISTRE_ARC &ra = index->arcs[arc];
    if (ra.node_ini != e && ra.node_fi != e)
    {
        // The caller comes here only for a node that is not of type NODE_FINAL, so another arc
        // must share it. A list of one arc or none contradicts that and is treated as an internal
        // error rather than leaving a node without arcs.
        if (index->nodes[e].n_arcs <= 1)
        {
            ErrorIntern(__LINE__, "GiraArc");
            return false;
        }
        return TreuArcDeNode(cami_arc, e, arc, index) == 0;
    }
    // A loop keeps its other end at the node, which only changes type.
    std::vector<uint32_t> l;
    if (!LlegeixLlistaNode(cami_arc, index, e, l)) return false;
    // The arc stays in the node's list, but with one end fewer there, so the type is worked out
    // again from the list and then written both to the ".nod" file and to the node table.
    index->nodes[e].tipus_node = TipusNodeLlista(index, l.data(), static_cast<uint32_t>(l.size()));
    {
        const std::string cami_nod = CamiNod(cami_arc);
        FITXER_EDICIO fn(cami_nod.c_str(), "r+b");
        if (!fn || EscriuRegistresNodesIndex(fn, index) != 0 || fn.Tanca() != 0) return false;
    }
    TAULA_EDICIO tn(CamiNod(cami_arc).c_str(), nullptr, nullptr);
    return tn.bd() && ActualitzaRegistresNodeTaula(tn.handle(), e, index->nodes[e].n_arcs,
                                                   index->nodes[e].tipus_node) == 0;
}
// The heights of vertex i of an arc of n vertices that keeps k per vertex, taken out of the
// file and the index; a constant list or no heights stay. False after the message.
bool TreuAlcadesVertex(FITXER_EDICIO &f, const char *cami_arc, INDEX_TOPOLOGIC *index, uint32_t arc,
                       uint32_t i, uint32_t n)
{
    if (!index->arcs_3d || index->arcs_3d[arc].codi_nz <= 0 ||
        index->arcs_3d[arc].offset_z == OFFSET_Z_SENSE_VALORS)
        return true;
    REGISTRE_3D &r = index->arcs_3d[arc];
    const uint32_t k = static_cast<uint32_t>(r.codi_nz);
    std::vector<double> z(static_cast<size_t>(n) * k);
    if (!LlegeixDoublesEdicio(f, cami_arc, r.offset_z, z.data(), z.size())) return false;
    // Example with n = 5, k = 2 and i = 1: values 2 and 3 of the ten go and eight remain. They are
    // written back from the same offset, so the first 64 bytes hold the new list.
    z.erase(z.begin() + static_cast<long>(i) * k, z.begin() + static_cast<long>(i + 1) * k);
    if (!EscriuDoublesEdicio(f, cami_arc, r.offset_z, z.data(), z.size())) return false;
    CalculaRangZ(&r.z_min, &r.z_max, z.data(), r.codi_nz, n - 1, false);
    const uint64_t off = r.offset_z;
    // The 8 * k bytes freed at the end of the list are closed by pulling the rest of the file
    // down; the height offsets kept in the index then have to move by the same amount.
    if (!MouCuaArcEdicio(f, cami_arc, off + 8ull * (n - 1) * k, off + 8ull * n * k)) return false;
    DesplacaOffsetsZ(index, off, -8ll * k);
    return true;
}
} // namespace

// Returns 0 when done, 1 on failure and 2 when the arc has fewer than three vertices. It calls
// itself with changed options or another vertex for the special cases, so a change to the main
// path affects those too.
int EsborraVertexArc(const char *cami_pol, const char *cami_arc, uint32_t arc, uint32_t vertex,
                     BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs, uint32_t n_registres,
                     char **registres, const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                     uint32_t *n_arcs_sortida, INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions)
{
    // A ".pol" that is named but cannot be read could be linked: nothing is done blind.
    bool enllacat = false;
    if (cami_pol && !PoligonsEnllacats(cami_pol, &enllacat)) return 1;
    if (!index)
    {
        MostraErrorIndexNoCoincideix(cami_arc);
        return 1;
    }
    // An interior vertex has no node, so the request becomes an ordinary deletion with the bit
    // cleared. With linked polygons the bit is ignored, and an end vertex takes the node-moving
    // branch further down.
    if (opcions && (opcions->octet[1] & OPCIO_EDICIO_ESBORRA_NODE) && !enllacat)
    {
        if (arc < index->n_arcs && vertex > 0 && vertex + 1 < index->arcs[arc].n_vertexs)
        {
            OPCIONS_EDICIO o = *opcions;
            o.octet[1] &= static_cast<uint8_t>(~OPCIO_EDICIO_ESBORRA_NODE);
            return EsborraVertexArc(cami_pol, cami_arc, arc, vertex, taula_pol, taula_arcs, n_registres,
                                    registres, transformacio, resums, n_arcs_sortida, index, &o);
        }
        if (!ComprovaExtensioEdicio(cami_arc, "arc")) return 1;
        return EsborraVertexNode(cami_pol, cami_arc, arc, vertex, taula_pol, taula_arcs, n_registres,
                                 registres, transformacio, resums, n_arcs_sortida, index, opcions);
    }

    std::unique_ptr<FITXER_EDICIO> fitxer;
    CAPCALERA_VECTOR cap;
    if (!ObreArcVertexEdicio(cami_arc, arc, index, fitxer, &cap)) return 1;
    FITXER_EDICIO &f = *fitxer;
    REGISTRE_ARC &ra = index->arcs[arc];
    const uint32_t n = ra.n_vertexs, i = vertex;
    if (i >= n)
    {
        MostraErrorElementForaRang();
        return 1;
    }
    // This test comes before any write, so a refusal with 2 leaves the layer as it was.
    if (n < 3) return 2;
    std::vector<PUNT_2D> v;
    if (!LlegeixVertexsEdicio(f, cami_arc, ra.offset_vertexs, n, v)) return 1;
    const bool extrem = i == 0 || i == n - 1;

    if (enllacat && extrem)
    {
        // The node goes to the neighbouring vertex with all its arcs, then that vertex goes.
        if (f.Tanca() != 0) return 1;
        OPCIONS_EDICIO o = opcions ? *opcions : OPCIONS_EDICIO{};
        o.octet[0] |= OPCIO_EDICIO_MOU_NODE;
        // With n = 5, end 0 moves onto vertex 1 and end 4 onto vertex 3. As n is at least 3 the
        // neighbour is an interior vertex, so the second call takes the main path and removes what
        // is now a duplicate point.
        const uint32_t vei = i == 0 ? 1 : n - 2;
        const PUNT_2D p = v[vei];
        if (MouVertexArc(cami_pol, cami_arc, arc, i, &p, nullptr, 0, taula_pol, taula_arcs, n_registres,
                         registres, transformacio, resums, n_arcs_sortida, nullptr, index, &o) != 0)
            return 1;
        // Only 1 counts as failure here; a refusal with 2 is reported as done, because the node
        // has already moved.
        return EsborraVertexArc(cami_pol, cami_arc, arc, vei, taula_pol, taula_arcs, n_registres, registres,
                                transformacio, resums, n_arcs_sortida, index, opcions) == 1
                   ? 1
                   : 0;
    }

    // The table and its fields before the first write.
    TAULA_EDICIO t(cami_arc, taula_arcs, nullptr);
    BASE_DADES_XP *bd = t.bd();
    if (!bd) return 1;
    uint32_t i_nv = 0, i_ini = 0, i_fi = 0, i_la = 0, i_lae = 0;
    if (DonaCampsTopologicsArc(t.handle(), &i_nv, &i_ini, &i_fi, &i_la, &i_lae) != 0) return 1;
    // Field widths are remembered so that a table widened later by a longer node number can be
    // detected and the caller's record buffers adapted.
    const std::vector<uint32_t> amplades = AmpladesCamps(bd);
    // Without a transformation there is no ellipsoidal length to update, so the field number is
    // set one past the last field and names no column.
    if (!transformacio) i_lae = bd->ncamps;
    const uint32_t E = i == 0 ? ra.node_ini : i == n - 1 ? ra.node_fi : NUMERO_EDICIO_FALLIT;
    // True also for an interior vertex, where E is the failure number. It really means that no
    // node has to be left: a dangling node simply stays with its arc, whose end is now the
    // neighbouring vertex.
    const bool penjant = E == NUMERO_EDICIO_FALLIT || index->nodes[E].tipus_node == NODE_FINAL;
    std::vector<uint32_t> llista_e;
    // Reading the list here checks the ".nod" against the index while nothing has been changed
    // yet.
    if (!penjant && !LlegeixLlistaNode(cami_arc, index, E, llista_e)) return 1;
    if (!t.ObreDades()) return 1;

    // Files are registered just before their first change, and failures from here until the header
    // is written go out through Falla.
    FITXERS_CANVIATS canviats;
    if (!canviats.Afegeix(cami_arc)) return canviats.Falla();
    // Heights: k per vertex lose this vertex's k; a constant list stays.
    if (!TreuAlcadesVertex(f, cami_arc, index, arc, i, n)) return canviats.Falla();

    // Only the segments touching the vertex change the length. For i = 2 of 5 vertices, de = 1 and
    // fins = 3: the path 1-2-3 is replaced by the direct segment from 1 to 3, which is nous[1] to
    // nous[2]. At an end, one segment disappears and nothing replaces it.
    const uint32_t de = i == 0 ? 0 : i - 1, fins = std::min(i + 1, n - 1);
    std::vector<PUNT_2D> nous = v;
    nous.erase(nous.begin() + i);
    const double vell = LongitudPunts(&v[de], fins - de + 1);
    const double nou = extrem ? 0 : LongitudPunts(&nous[de], 2);
    ra.longitud += nou - vell;
    double delta_e = 0;
    if (transformacio)
        delta_e = (extrem ? 0 : LongitudEllipsoidalPunts(transformacio, &nous[de], 2)) -
                  LongitudEllipsoidalPunts(transformacio, &v[de], fins - de + 1);

    // A vertex takes 16 bytes. With the arc's vertices at offset 1000 and i = 2, the file from
    // 1048 on moves down to 1032.
    const uint64_t lloc = ra.offset_vertexs + 16ull * i;
    if (!MouCuaArcEdicio(f, cami_arc, lloc, lloc + 16)) return canviats.Falla();
    const uint32_t meu = ra.offset_vertexs;
    // The comparison is strict because the arc's own list still starts at the same place, even
    // when its first vertex was the one removed.
    for (uint32_t j = 0; j < index->n_arcs; j++)
        if (index->arcs[j].offset_vertexs > meu) index->arcs[j].offset_vertexs -= 16;
    ra.n_vertexs = n - 1;
    // The heights lie behind the vertices, so height offsets drop by these 16 bytes as well, on
    // top of the shift already made for the removed heights.
    DesplacaOffsetsZ(index, 0, -16);

    if (!canviats.Afegeix(bd->NomFitxer)) return canviats.Falla();
    uint32_t primer = 0, nr = 0;
    if (CercaRegistresElement(bd, arc, &primer, &nr) != 0) return canviats.Falla();
    // An element can have several records in the table, and the vertex count is repeated in each
    // of them.
    for (uint32_t r = primer; r < primer + nr; r++)
        if (EscriuEnterCellaEdicio(bd, i_nv, r, n - 1) != 0) return canviats.Falla();
    // The planar length is passed as a new total, the ellipsoidal one as a difference. The table
    // is closed here because DeixaNode opens it again.
    if (EscriuLongitudsArcTaula(bd, arc, i_la, ra.longitud, i_lae, delta_e) != 0 || t.TancaDades() != 0)
        return canviats.Falla();
    // The envelope is computed from all remaining vertices, since the removed one may have been
    // what fixed a side of it.
    CalculaEnvolupantVertexs(nous.data(), n - 1, &ra.envolupant);

    if (extrem && !penjant)
    {
        if (!canviats.Afegeix(CamiNod(cami_arc).c_str())) return canviats.Falla();
        // DeixaNode opens the layer by its path, so the shifted arc records must be in the file,
        // flushed, before it starts.
        if (!EscriuRegistresArcsTram(f, cami_arc, index, arc, index->n_arcs - arc, true) || fflush(f) != 0)
            return canviats.Falla();
        if (!DeixaNode(cami_arc, taula_arcs, i == 0 ? i_ini : i_fi, index, arc, E, i == 0,
                       nous[i == 0 ? 0 : n - 2]))
            return canviats.Falla();
        // A new node number may have widened NODE_INI or NODE_FI: the caller's buffers follow.
        TAULA_EDICIO ara(cami_arc, taula_arcs, nullptr);
        if (!ara.bd() || (AmpladesCamps(ara.bd()) != amplades &&
                          !EixamplaBuffers(registres, n_registres, ara.bd(), amplades)))
            return canviats.Falla();
    }
    // For an end that left its node this is a second write, needed because the arc's node number
    // has changed since the first. The records after the arc are included for their shifted
    // offsets.
    if (!EscriuRegistresArcsTram(f, cami_arc, index, arc, index->n_arcs - arc, true)) return canviats.Falla();
    const bool tallar = opcions && (opcions->octet[0] & OPCIO_EDICIO_TALLA_LINIA);
    if (!LlegeixCapcaleraEdicio(f, "arc", cami_arc, &cap)) return canviats.Falla();
    // Without the cutting option nobody checks the joined segment for crossings, so the header may
    // no longer state that the arcs are free of them.
    if (!tallar) cap.indicadors &= static_cast<uint8_t>(~INDICADOR_ARCS_SENSE_TALLS);
    if (EscriuCapcaleraVector(f, &cap) != 0)
    {
        MostraErrorEscriptura(cami_arc);
        return canviats.Falla();
    }

    // Only an interior deletion creates a new segment; removing an end just shortens the arc.
    if (tallar && !extrem)
    {
        uint8_t creua = 0;
        // The segment to test is the one that starts at vertex i - 1: for i = 2 it is segment 1,
        // joining the former vertices 1 and 3.
        if (ComprovaTallsSegmentArc(f, index, arc, static_cast<int32_t>(i) - 1, &creua) != 0) return 1;
        bool te = false;
        if (creua && !TePoligons(cami_pol, arc, &te)) return 1;
        if (creua && te)
        {
            // An arc of polygons is not removed: it stays uncut and the layer is no longer cut.
            cap.indicadors &= static_cast<uint8_t>(~INDICADOR_ARCS_SENSE_TALLS);
            if (EscriuCapcaleraVector(f, &cap) != 0)
            {
                MostraErrorEscriptura(cami_arc);
                return 1;
            }
        }
        else if (creua)
        {
            // The crossing arc is cut by removing it and adding it again as a new line. Its
            // heights and table records are therefore read beforehand, while they still exist, and
            // the file is closed before both calls.
            std::vector<double> z;
            int32_t codi = 0;
            if (index->arcs_3d && index->arcs_3d[arc].codi_nz != 0)
            {
                codi = index->arcs_3d[arc].codi_nz;
                z.resize(static_cast<size_t>(NombreValorsZ(codi, n - 1)));
                if (!LlegeixDoublesEdicio(f, cami_arc, index->arcs_3d[arc].offset_z, z.data(), z.size()))
                    return 1;
            }
            if (f.Tanca() != 0) return 1;
            char **regs = nullptr;
            uint32_t n_regs = 0, capacitat = 0;
            TAULA_EDICIO ta(cami_arc, taula_arcs, nullptr);
            if (!ta.bd() || LlegeixRegistresIdGrafic(ta.bd(), arc, &regs, &n_regs, &capacitat) != 0) return 1;
            const std::vector<uint32_t> velles = AmpladesCamps(ta.bd());
            int r = EsborraArc(cami_pol, cami_arc, arc, taula_pol, taula_arcs, transformacio, resums,
                               n_arcs_sortida, index, opcions, nullptr, 1);
            CAMPS_TOPO_ACTUALITZAR camps{};
            if (r == 0)
                r = AfegeixLiniaArcs(cami_pol, cami_arc, nous.data(), n - 1, z.empty() ? nullptr : z.data(),
                                     codi, taula_pol, taula_arcs, n_regs, regs, transformacio, resums,
                                     n_arcs_sortida, index, opcions, 0, nullptr, &camps, nullptr, nullptr);
            // The record buffers are released before the result is looked at, so they are freed on
            // failure too.
            AlliberaLlistaBuffers(&n_regs, &regs);
            if (r != 0) return 1;
            TAULA_EDICIO despres(cami_arc, taula_arcs, nullptr);
            if (AmpladesCamps(despres.bd()) != velles &&
                !EixamplaBuffers(registres, n_registres, despres.bd(), velles))
                return 1;
        }
    }
    if (f.Tanca() != 0) return 1;

    // A node that lost one arc may now just join two, and is dissolved on request. Testing E
    // against n_nodes also excludes the failure number of an interior vertex.
    if (opcions && (opcions->octet[0] & OPCIO_EDICIO_DISSOL_PSEUDONODES) && extrem && E < index->n_nodes &&
        index->nodes[E].tipus_node == NODE_LINIA)
    {
        OPCIONS_EDICIO o = *opcions;
        o.octet[0] &= static_cast<uint8_t>(~0x10);
        CONJUNT_U32 pseudo{};
        AfegeixConjuntU32(&pseudo, E);
        const int r = DissolPseudoNodes(cami_pol, cami_arc, taula_pol, taula_arcs, transformacio, nullptr,
                                        nullptr, index, &pseudo, &o, nullptr, nullptr);
        AlliberaConjuntU32(&pseudo);
        if (r != 0) return 1;
    }
    // The caller's arc summaries are brought up to date last, once cutting and dissolving can no
    // longer change the index.
    if (!RefrescaResums(resums, n_arcs_sortida, index)) return 1;
    CopiaDatesPoligonsEnllacats(cami_pol, cami_arc);
    return 0;
}

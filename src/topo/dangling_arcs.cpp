// Dangling arcs: arcs with an end that no other arc of the run reaches, taken out of a polygon
// building run before cycling (whole chains and trees, pass after pass), or counted.
#include "topo/polygon_building.h"

#include "general/internal_error.h"
#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "vector/record_bytes.h"

namespace
{
const char *const MODUL = "ciclarX";

bool LlegeixU32(FILE *f, uint64_t offset, uint32_t *v)
{
    uint8_t b[4];
    if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0 || fread(b, 1, 4, f) != 4) return false;
    *v = kxle::TreuU32(b);
    return true;
}

// Takes the record from the array in memory when there is one, else from the file. The node number
// is not checked here, so the caller must pass one below the node count.
bool LlegeixNode(FILE *f, const REGISTRE_NODE *nodes, uint32_t node, REGISTRE_NODE *r)
{
    if (nodes)
    {
        *r = nodes[node];
        return true;
    }
    uint8_t b[MIDA_REGISTRE_NODE];
    if (fseeko(f, 48 + static_cast<off_t>(MIDA_REGISTRE_NODE) * node, SEEK_SET) != 0 ||
        fread(b, 1, sizeof b, f) != sizeof b)
        return false;
    TreuRegistreNode(b, r);
    return true;
}

bool ExtremsArc(FILE *f_arcs, const REGISTRE_ARC *arcs, uint32_t a, uint32_t *ini, uint32_t *fi)
{
    if (arcs)
    {
        *ini = arcs[a].node_ini;
        *fi = arcs[a].node_fi;
        return true;
    }
    // The start node lies at byte 40 of the record and the end node at byte 44; the records begin
    // at byte 48 of the file.
    uint64_t o = 48 + static_cast<uint64_t>(MIDA_REGISTRE_ARC) * a + 40;
    return f_arcs && LlegeixU32(f_arcs, o, ini) && LlegeixU32(f_arcs, o + 4, fi);
}
} // namespace

// Counts the entries of the node's arc list whose arc is still in the run: 1 when just one is left
// and it is open, 0 otherwise, 2 after a message. f_nodes is needed even when nodes is given,
// because the arc lists are read from it.
int EsArcPenjantAlNode(FILE *f_nodes, uint32_t n_arcs, uint32_t n_nodes, const REGISTRE_ARC *arcs,
                       const REGISTRE_NODE *nodes, const int32_t *costats, uint32_t arc, int extrem)
{
    uint32_t node = extrem == 0 ? arcs[arc].node_ini : arcs[arc].node_fi;
    if (node >= n_nodes)
    {
        ErrorIntern(6832, MODUL);
        return 2;
    }
    REGISTRE_NODE r;
    if (!LlegeixNode(f_nodes, nodes, node, &r) ||
        fseeko(f_nodes, static_cast<off_t>(r.offset_arcs), SEEK_SET) != 0)
    {
        MostraErrorMissatge(msg_general::Error_lectura_Corromput);
        return 2;
    }
    uint32_t comptats = 0, darrer = 0;
    for (uint32_t i = 0; i < r.n_arcs; i++)
    {
        uint8_t b[4];
        if (fread(b, 1, 4, f_nodes) != 4)
        {
            MostraErrorMissatge(msg_general::Error_lectura_Corromput);
            return 2;
        }
        uint32_t a = kxle::TreuU32(b);
        // A number past the arc count would index outside the sides.
        if (a >= n_arcs)
        {
            MostraErrorMissatge(msg_general::Error_lectura_Corromput);
            return 2;
        }
        // Arcs already taken out do not count, and this is what lets one removal free the next arc
        // of a chain.
        if (costats[2 * a] != COSTAT_FORA)
        {
            comptats++;
            darrer = a;
        }
    }
    // A closed arc starts and ends on the same node, so it has no free end even when it is the
    // last one there.
    return comptats == 1 && arcs[darrer].node_ini != arcs[darrer].node_fi ? 1 : 0;
}

// Passes repeat until one removes nothing. If arc 3 joins a ring to node 7 and arc 4 joins node 7
// to a free end, the first pass keeps arc 3, as node 7 still counts two arcs, and removes arc 4;
// the second removes arc 3 and the third ends the loop. On a return of 1 the arcs removed so far
// stay marked.
uint32_t EliminaArcsPenjants(FILE *f_nodes, uint32_t n_arcs, uint32_t n_nodes, const REGISTRE_ARC *arcs,
                             const REGISTRE_NODE *nodes, int32_t *costats, uint32_t *n_arcs_actius)
{
    bool tret;
    do
    {
        tret = false;
        for (uint32_t a = 0; a < n_arcs; a++)
        {
            if (costats[2 * a] == COSTAT_FORA) continue;
            int r = EsArcPenjantAlNode(f_nodes, n_arcs, n_nodes, arcs, nodes, costats, a, 0);
            if (r == 0) r = EsArcPenjantAlNode(f_nodes, n_arcs, n_nodes, arcs, nodes, costats, a, 1);
            // A list that cannot be read must not pass for a free end: the run stops.
            if (r == 2) return 1;
            if (r == 1)
            {
                costats[2 * a] = COSTAT_FORA;
                costats[2 * a + 1] = COSTAT_FORA;
                // The count is unsigned, so at 0 it is left alone rather than wrapped.
                if (*n_arcs_actius) (*n_arcs_actius)--;
                tret = true;
            }
        }
    } while (tret);
    return 0;
}

// With costats, tests the arcs still in the run, each counted at most once; without it, goes node
// by node and counts the nodes whose list holds a single open arc. Failure gives -1, since 0 is a
// valid count.
int64_t ComptaArcsPenjants(FILE *f_arcs, FILE *f_nodes, uint32_t n_arcs, uint32_t n_nodes,
                           const REGISTRE_ARC *arcs, const REGISTRE_NODE *nodes, const int32_t *costats)
{
    int64_t n = 0;
    if (costats)
    {
        if (!arcs || !nodes) return -1;
        for (uint32_t a = 0; a < n_arcs; a++)
        {
            if (costats[2 * a] == COSTAT_FORA) continue;
            int r = EsArcPenjantAlNode(f_nodes, n_arcs, n_nodes, arcs, nodes, costats, a, 0);
            if (r == 0) r = EsArcPenjantAlNode(f_nodes, n_arcs, n_nodes, arcs, nodes, costats, a, 1);
            if (r == 2) return -1;
            n += r;
        }
        return n;
    }
    for (uint32_t node = 0; node < n_nodes; node++)
    {
        REGISTRE_NODE r;
        if (!LlegeixNode(f_nodes, nodes, node, &r))
        {
            MostraErrorMissatge(msg_general::Error_lectura_Corromput);
            return -1;
        }
        if (r.n_arcs != 1) continue;
        uint32_t a, ini, fi;
        if (!LlegeixU32(f_nodes, r.offset_arcs, &a) || a >= n_arcs || !ExtremsArc(f_arcs, arcs, a, &ini, &fi))
        {
            MostraErrorMissatge(msg_general::Error_lectura_Corromput);
            return -1;
        }
        if (ini != fi) n++;
    }
    return n;
}

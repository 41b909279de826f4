/*
 * Finds where a node lies, and at what height, from the arcs listed for it, and orders the
 * directions in which those arcs leave it. A node record gives no coordinates: its offset leads to
 * arc numbers in the node file, each number picks a record in `arcs`, and that record's offset
 * leads to vertices in the arc file. The records are therefore needed in memory with both files
 * open, and the calls move the position of either file. Angles are in radians, counterclockwise
 * from the positive x axis. A separate comparison orders points with a tolerance relative to their
 * coordinates.
 */
#include "vector/node_geometry.h"

#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "vector/height_lists.h"
#include "vector/vector_bytes.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

using kxvec::LlegeixDoubles;
using kxvec::Posiciona;

namespace
{
// Inconsistencies between the node and arc files are reported under the library's module name.
const char MODUL[] = "LibTop";
constexpr double DOS_PI = 6.283185307179586;
constexpr uint32_t ARCS_EN_BUFFER_LOCAL = 8;

// Shows the message and gives 1, so that a caller can report and leave in one return.
int ErrorLectura()
{
    MostraErrorMissatge(msg_general::No_puc_obrir_fitxer_demanat);
    return 1;
}

bool LlegeixVertex(FILE *f, uint64_t posicio, PUNT_2D *p)
{
    double v[2];
    if (!Posiciona(f, posicio) || !LlegeixDoubles(f, v, 2)) return false;
    p->x = v[0];
    p->y = v[1];
    return true;
}

// Reads at the current position and leaves the file at the next number of the list. The bytes are
// joined lowest first whatever the machine's own order: 2C 01 00 00 gives 300.
bool LlegeixNumeroArc(FILE *f, uint32_t *arc)
{
    uint8_t b[4];
    if (fread(b, 4, 1, f) != 1) return false;
    *arc = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

// Needs at least one vertex. The cast makes the product 64-bit, so a long arc does not wrap it.
uint64_t OffsetDarrerVertex(const REGISTRE_ARC *a)
{
    return a->offset_vertexs + static_cast<uint64_t>(MIDA_VERTEX) * (a->n_vertexs - 1);
}

// The node's point from an arc of its list: the first vertex when the arc starts there.
bool PuntNodeDesDArc(FILE *f_arc, const REGISTRE_ARC *a, uint32_t node, PUNT_2D *p)
{
    // An arc that does not start at the node is taken to end there, without a check; a closed arc
    // gives its first vertex.
    uint64_t posicio = a->node_ini == node ? a->offset_vertexs : OffsetDarrerVertex(a);
    return LlegeixVertex(f_arc, posicio, p);
}

double AngleDe(double dx, double dy)
{
    // atan2 gives negative angles below the x axis; a full turn brings them into one rising range,
    // so (0, -1) gives 3π/2 and not -π/2.
    double angle = atan2(dy, dx);
    return angle < 0 ? angle + DOS_PI : angle;
}
} // namespace

// The point comes from the first arc of the list alone, once that arc is seen to bear the node at
// one end; the heights take in the whole list.
int LlegeixCoordenadesNode(PUNT_2D *punt, double *z, uint32_t node, const REGISTRE_NODE *nodes, uint32_t n_nodes,
                           FILE *f_nod, const REGISTRE_ARC *arcs, const REGISTRE_3D *arcs_3d, uint32_t n_arcs,
                           FILE *f_arc, uint8_t mode)
{
    if (node >= n_nodes || nodes[node].n_arcs == 0) return ErrorIntern(__LINE__, MODUL);
    uint32_t a;
    if (!Posiciona(f_nod, nodes[node].offset_arcs) || !LlegeixNumeroArc(f_nod, &a)) return ErrorLectura();
    if (a >= n_arcs) return ErrorIntern(__LINE__, MODUL);
    const REGISTRE_ARC *arc = &arcs[a];
    if (arc->node_ini != node && arc->node_fi != node) return ErrorIntern(__LINE__, MODUL);
    if (arc->n_vertexs == 0) return ErrorIntern(__LINE__, MODUL);
    if (!PuntNodeDesDArc(f_arc, arc, node, punt)) return ErrorLectura();
    if (!z) return 0;

    *z = ALTURA_ABSENT;
    for (uint32_t i = 0; i < nodes[node].n_arcs; i++)
    {
        if (i > 0)
        {
            // Reading heights moves the arc file only, but the list is read by position all the same.
            uint64_t posicio = nodes[node].offset_arcs + 4ull * i;
            if (!Posiciona(f_nod, posicio) || !LlegeixNumeroArc(f_nod, &a)) return ErrorLectura();
            if (a >= n_arcs) return ErrorIntern(__LINE__, MODUL);
        }
        // Without 3D records the list is still read and its numbers checked, and the height stays
        // ALTURA_ABSENT.
        if (!arcs_3d) continue;
        arc = &arcs[a];
        // Two independent tests: an arc that starts and ends at the node contributes both its
        // heights.
        if (arc->node_ini == node)
            AcumulaZSegonsMode(z, LlegeixZVertex(f_arc, 0, arc->n_vertexs, &arcs_3d[a], mode), mode);
        if (arc->node_fi == node && arc->n_vertexs > 0)
            AcumulaZSegonsMode(z, LlegeixZVertex(f_arc, arc->n_vertexs - 1, arc->n_vertexs, &arcs_3d[a], mode), mode);
    }
    return 0;
}

double CalculaAngleArcANode(FILE *f_arc, const REGISTRE_ARC *arcs, uint32_t arc, bool invertit, bool al_node_inicial)
{
    const REGISTRE_ARC *a = &arcs[arc];
    if (a->n_vertexs < 2)
    {
        ErrorIntern(__LINE__, MODUL);
        return 0;
    }
    PUNT_2D des_de, cap_a;
    bool ok;
    // The direction goes from the node into the arc. Not inverted, the initial node is the first
    // vertex and the final node the last; `invertit` swaps them, so an inverted arc at its initial
    // node is measured from its last vertex to the one before.
    if (invertit != al_node_inicial)
        ok = LlegeixVertex(f_arc, a->offset_vertexs, &des_de) &&
             LlegeixVertex(f_arc, a->offset_vertexs + MIDA_VERTEX, &cap_a);
    else
        ok = LlegeixVertex(f_arc, OffsetDarrerVertex(a), &des_de) &&
             LlegeixVertex(f_arc, OffsetDarrerVertex(a) - MIDA_VERTEX, &cap_a);
    if (!ok)
    {
        ErrorLectura();
        return 0;
    }
    return AngleDe(cap_a.x - des_de.x, cap_a.y - des_de.y);
}

// Counts the arc ends at the node whose angle is below the reference, which gives the index, in
// ascending angle, of the first end at or after it. The reference is the direction of `arc` itself
// or, with `punt`, that from the node to the point.
uint32_t OrdreAngularANode(const PUNT_2D *punt, const uint32_t *node, uint32_t arc, bool al_node_inicial,
                           FILE *f_nod, const REGISTRE_NODE *nodes, FILE *f_arc, const REGISTRE_ARC *arcs,
                           uint32_t n_arcs)
{
    // Without a point the reference arc is read; with one it only names the end left out.
    if (!punt && arc >= n_arcs)
    {
        ErrorIntern(__LINE__, MODUL);
        return ORDRE_ANGULAR_ERROR;
    }
    uint32_t n = punt ? *node : (al_node_inicial ? arcs[arc].node_ini : arcs[arc].node_fi);
    const REGISTRE_NODE *registre = &nodes[n];
    if (registre->n_arcs == 0)
    {
        ErrorIntern(__LINE__, MODUL);
        return ORDRE_ANGULAR_ERROR;
    }
    uint32_t local[ARCS_EN_BUFFER_LOCAL];
    uint32_t *llista = local;
    if (registre->n_arcs > ARCS_EN_BUFFER_LOCAL)
    {
        llista = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * registre->n_arcs));
        if (!llista)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return ORDRE_ANGULAR_ERROR;
        }
    }
    uint32_t resultat = ORDRE_ANGULAR_ERROR;
    bool ok = Posiciona(f_nod, registre->offset_arcs);
    bool fora = false;
    for (uint32_t i = 0; ok && i < registre->n_arcs; i++)
    {
        ok = LlegeixNumeroArc(f_nod, &llista[i]);
        // Only noted here, so that a read failure further on is reported as such; no number of the
        // list indexes `arcs` until this has been ruled out.
        if (ok && llista[i] >= n_arcs) fora = true;
    }
    if (ok && fora)
    {
        // A node list that names an arc the arc file does not hold.
        if (llista != local) free(llista);
        ErrorIntern(__LINE__, MODUL);
        return ORDRE_ANGULAR_ERROR;
    }
    double referencia = 0;
    if (ok)
    {
        if (!punt)
            referencia = CalculaAngleArcANode(f_arc, arcs, arc, false, al_node_inicial);
        else
        {
            PUNT_2D p_node;
            ok = PuntNodeDesDArc(f_arc, &arcs[llista[0]], n, &p_node);
            if (ok) referencia = AngleDe(punt->x - p_node.x, punt->y - p_node.y);
        }
    }
    if (!ok)
        ErrorLectura();
    else
    {
        uint32_t comptats = 0, menors = 0;
        for (uint32_t i = 0; i < registre->n_arcs; i++)
        {
            uint32_t a = llista[i];
            // Ends are counted, not arcs: a closed arc counts twice, and when it is the reference
            // only the end named by `al_node_inicial` is left out.
            if (arcs[a].node_ini == n && !(a == arc && al_node_inicial))
            {
                comptats++;
                if (CalculaAngleArcANode(f_arc, arcs, a, false, true) < referencia) menors++;
            }
            if (arcs[a].node_fi == n && !(a == arc && !al_node_inicial))
            {
                comptats++;
                if (CalculaAngleArcANode(f_arc, arcs, a, false, false) < referencia) menors++;
            }
        }
        // Past the largest angle the order wraps to the first end. With ends at 0.5, 2 and 4, a
        // reference of 3 gives 2, and one of 5 has all three below it and gives 0. No other end
        // also gives 0.
        resultat = menors == comptats ? 0 : menors;
    }
    if (llista != local) free(llista);
    return resultat;
}

// Each argument points to an x, y pair. The tolerance grows with the coordinates: about 2.8e-9 at
// x = 500000. Points are equal only when both x and y fall within it; when x does but y does not,
// the exact x decides first, then y.
int ComparaPuntsTol(const void *a, const void *b)
{
    const double *p = static_cast<const double *>(a);
    const double *q = static_cast<const double *>(b);
    double tol = fmax(fabs(p[0]), fabs(q[0])) * 25 * DBL_EPSILON;
    if (p[0] > q[0] + tol) return 1;
    if (p[0] < q[0] - tol) return -1;
    double tol_y = fmax(fabs(p[1]), fabs(q[1])) * 25 * DBL_EPSILON;
    if (fabs(p[1] - q[1]) <= tol_y) return 0;
    if (p[0] > q[0]) return 1;
    if (p[0] < q[0]) return -1;
    return p[1] > q[1] ? 1 : (p[1] < q[1] ? -1 : 0);
}

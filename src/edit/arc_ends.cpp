/*
 * Resolves what sits at the ends and sides of arcs by reading single fields straight from the arc
 * and polygon files, at offsets worked out from the in-memory index. Each lookup opens its file
 * read-only for the one call, so no state passes between calls and the index must match the file
 * on disk. The crossing parameters are pure arithmetic that snaps to 0 or 1 near segment ends, and
 * one routine releases what an editing operation holds.
 */
#include "edit/arc_ends.h"

#include "edit/edit_files.h"
#include "general/little_endian.h"
#include "general/memory_blocks.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "vector/tolerance_geometry.h"
#include "vector/topology_index.h"

#include <cmath>
#include <cstdlib>

void MostraErrorElementForaRang()
{
    MostraErrorFormat("%s >= %s", DonaTextMissatge(msg_general::T_Identificador_grafic_intern).c_str(),
                      DonaTextMissatge(msg_general::T_Nombre_objectes_grafics).c_str());
}

namespace
{
// A vertex is 16 bytes, x then y as little-endian doubles; `v` is left untouched when the read
// fails.
bool LlegeixVertex(FILE *f, const char *nom, uint64_t offset, PUNT_2D *v)
{
    uint8_t b[16];
    if (!LlegeixAEdicio(f, nom, offset, b, sizeof b)) return false;
    v->x = kxle::TreuF64(b);
    v->y = kxle::TreuF64(b + 8);
    return true;
}
} // namespace

uint32_t DonaNodeExtremEnPunt(const char *cami_arc, const PUNT_2D *punt, const INDEX_TOPOLOGIC *index)
{
    FITXER_EDICIO f(cami_arc, "rb");
    if (!f) return NUMERO_EDICIO_FALLIT;
    for (uint32_t i = 0; i < index->n_arcs; i++)
    {
        const REGISTRE_ARC &a = index->arcs[i];
        // An end vertex lies inside its arc's envelope: arcs around other places are not read (a
        // seek and a read for each end of every arc made this search cost more than the edit).
        const ENVOLUPANT &e = a.envolupant;
        // The bounds are inclusive because an end vertex may lie on the envelope's edge. Written
        // as a negated test, it also skips the arc when a coordinate is not a number.
        if (!(punt->x >= e.MinX && punt->x <= e.MaxX && punt->y >= e.MinY && punt->y <= e.MaxY)) continue;
        PUNT_2D v;
        if (!LlegeixVertex(f, cami_arc, a.offset_vertexs, &v)) return NUMERO_EDICIO_FALLIT;
        if (v.x == punt->x && v.y == punt->y) return a.node_ini;
        // The last of 5 vertices starting at byte 1000 is at 1000 + 16 x 4 = 1064. A count of zero
        // stays at the first offset instead of stepping before it.
        uint64_t darrer = a.offset_vertexs + 16ull * (a.n_vertexs ? a.n_vertexs - 1 : 0);
        if (!LlegeixVertex(f, cami_arc, darrer, &v)) return NUMERO_EDICIO_FALLIT;
        if (v.x == punt->x && v.y == punt->y) return a.node_fi;
    }
    return index->n_nodes;
}

uint32_t DonaPoligonCostatArc(const char *cami_pol, uint32_t arc, uint8_t costat,
                              const INDEX_TOPOLOGIC *index)
{
    FITXER_EDICIO f(cami_pol, "rb");
    if (!f) return NUMERO_EDICIO_FALLIT;
    if (arc >= index->n_arcs)
    {
        MostraErrorElementForaRang();
        return NUMERO_EDICIO_FALLIT;
    }
    uint8_t b[8];
    // The pairs follow the 48-byte header: arc 3 has its pair at 48 + 24 = 72, side 1 at 72 and
    // the other at 76. The range check above keeps the read from landing in whatever follows the
    // pairs.
    if (!LlegeixAEdicio(f, cami_pol, 48 + 8ull * arc, b, sizeof b)) return NUMERO_EDICIO_FALLIT;
    return costat == 1 ? kxle::TreuU32(b) : kxle::TreuU32(b + 4);
}

int ComprovaVertexExtremArc(const char *cami_arc, uint32_t arc, uint8_t extrem, const INDEX_TOPOLOGIC *index)
{
    if (extrem > 1)
    {
        ErrorIntern(__LINE__, MODUL_EDICIO);
        return 1;
    }
    FITXER_EDICIO f(cami_arc, "rb");
    if (!f) return 1;
    if (arc >= index->n_arcs)
    {
        MostraErrorElementForaRang();
        return 1;
    }
    const REGISTRE_ARC &a = index->arcs[arc];
    uint64_t offset = a.offset_vertexs + (extrem ? 16ull * (a.n_vertexs ? a.n_vertexs - 1 : 0) : 0);
    PUNT_2D v;
    return LlegeixVertex(f, cami_arc, offset, &v) ? 0 : 1;
}

uint32_t *AssignaLlistaArcsNode(const REGISTRE_NODE *nodes, uint32_t n_nodes)
{
    if (n_nodes == 0 || !nodes) return nullptr;
    uint32_t maxim = 0;
    for (uint32_t i = 0; i < n_nodes; i++)
        if (nodes[i].n_arcs > maxim) maxim = nodes[i].n_arcs;
    // Room for at least one entry: a movable block of zero bytes could not be locked, and would
    // pass for a lack of memory.
    size_t bytes = 4 * static_cast<size_t>(maxim ? maxim : 1);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes);
    void *p = h ? GlobalLock(h) : nullptr;
    if (!p)
    {
        if (h) GlobalFree(h);
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes, static_cast<uint64_t>(bytes));
        return nullptr;
    }
    return static_cast<uint32_t *>(p);
}

void ParametreTallSegment(const double *P, const double *Q, const double *B, const double *C, double a,
                          double b, double c, double *t)
{
    // The limit is on a squared distance, so it means 1e-4 in map units. P is tested first, so
    // overlapping segments give 0. Otherwise c must not be zero: P (0, 0), Q (4, 0), B (1, -1),
    // direction (0, 2) and c = -8 give -2 / -8 = 0.25.
    if (CalculaDistancia2PuntSegment(P, B, C, nullptr, nullptr) < 1e-8)
        *t = 0;
    else if (CalculaDistancia2PuntSegment(Q, B, C, nullptr, nullptr) < 1e-8)
        *t = 1;
    else
        *t = ((B[1] - P[1]) * a + (P[0] - B[0]) * b) / c;
}

void ParametreTallSegmentTol(const double *P, const double *Q, const double *A, const double *A2, double a,
                             double b, double c, double d, double t, double *u)
{
    // The order decides ties: A wins over A2, and the on-segment tests come before the point
    // comparisons. The final branches divide by c unless it is nearly zero, as on a vertical A A2,
    // where d serves instead.
    if (EsPuntSobreSegment(A, P, Q, nullptr) == 1)
        *u = 0;
    else if (EsPuntSobreSegment(A2, P, Q, nullptr) == 1)
        *u = 1;
    else if (ComparaPuntsEpsilon(A, P) || ComparaPuntsEpsilon(A, Q))
        *u = 0;
    else if (ComparaPuntsEpsilon(A2, P) || ComparaPuntsEpsilon(A2, Q))
        *u = 1;
    else if (fabs(c) > 1e-5)
        *u = (t * a + P[0] - A[0]) / c;
    else
        *u = (t * b + P[1] - A[1]) / d;
}

int AlliberaRecursosEdicio(int codi, FILE *f1, FILE *f2, void *buffer1, void *buffer2, CADENA_ARCS *cadena,
                           void *buffer3)
{
    if (f1) fclose(f1);
    if (f2) fclose(f2);
    free(buffer1);
    free(buffer2);
    free(buffer3);
    if (cadena)
    {
        // Clearing the pointers and counts lets the same chain be filled again or released twice,
        // as the arc join does between its two search directions and at its end.
        free(cadena->parells);
        free(cadena->nodes);
        cadena->parells = nullptr;
        cadena->nodes = nullptr;
        cadena->n_parells = cadena->capacitat_parells = 0;
        cadena->n_nodes = cadena->capacitat_nodes = 0;
    }
    return codi;
}

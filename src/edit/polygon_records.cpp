/*
 * Turns the arc list of a polygon into vertex rings and computes from them the values of its
 * record. The list comes from the open ".pol" or from memory, and both ways lead to the same
 * routine, which sizes the arrays in a first pass and fills them in a second. The record's counts,
 * perimeter and envelope come from the arc records alone; the area and the ellipsoidal measures
 * need the rings. The ring arrays belong to the caller, who can pass them again with their
 * capacities to save allocations and frees them at the end.
 */
#include "edit/polygon_records.h"

#include "edit/edit_files.h"
#include "edit/layer_records.h"
#include "general/areas.h"
#include "general/message_boxes.h"
#include "refsys/ellipsoidal_measures.h"
#include "refsys/refsys_types.h"
#include "refsys/refsys_units.h"
#include "refsys/transformations.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
const double SENSE_VALOR = 2.9e301;

// Grows a heap array to hold `n` items, the new part zeroed. False after message 256.
template <typename T> bool Creix(T **v, uint32_t *capacitat, uint64_t n, uint64_t minim)
{
    // The capacity counts only beside a non-null pointer, so a first call allocates even for a
    // small n. With a minimum of 100, a request for 12 gives 100 items and a later one for 130
    // gives exactly 130.
    if (*v && n <= *capacitat) return true;
    const uint64_t nova = std::max(n, minim);
    // The capacity is held in 32 bits, so a larger count is reported as lack of memory.
    if (nova > UINT32_MAX)
    {
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes, uint64_t(nova * sizeof(T)));
        return false;
    }
    // The result goes to a separate pointer: when realloc fails the old block is still the
    // caller's, to use or free.
    T *p = static_cast<T *>(realloc(*v, nova * sizeof(T)));
    if (!p)
    {
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes, uint64_t(nova * sizeof(T)));
        return false;
    }
    // Only the items beyond the old capacity are zeroed; the earlier ones keep their contents.
    const uint64_t vell = *v ? *capacitat : 0;
    memset(p + vell, 0, (nova - vell) * sizeof(T));
    *v = p;
    *capacitat = static_cast<uint32_t>(nova);
    return true;
}

// Appends the entries' rings to the arrays.
int PosaAnells(PUNT_2D **punts, uint32_t **n_punts_anell, uint32_t *n_anells, uint32_t *capacitat_punts,
               uint32_t *capacitat_anells, const ENTRADA_LLISTA_ARCS *e, uint32_t n, FILE *arc,
               const REGISTRE_ARC *arcs)
{
    *n_anells = 0;
    if (n == 0) return 0;
    // An arc adds its vertices less one, and each ring one more for its last point: arcs of 5 and
    // 4 vertices give 4 + 3 + 1 = 8. The arc numbers index the records directly, so the caller
    // must pass valid ones.
    uint64_t total = 0, anells = 0;
    for (uint32_t i = 0; i < n; i++)
    {
        total += arcs[e[i].arc].n_vertexs - 1ull;
        if (e[i].indicadors & ARC_TANCA_ANELL)
        {
            total++;
            anells++;
        }
    }
    // A list whose last entry lacks the ring-end flag still counts as ending a ring there, as the
    // second pass does.
    if (!(e[n - 1].indicadors & ARC_TANCA_ANELL))
    {
        total++;
        anells++;
    }
    if (!Creix(punts, capacitat_punts, total, 100) || !Creix(n_punts_anell, capacitat_anells, anells, 25))
        return 1;
    // k is the next free position and inici the start of the current ring. With the arcs of 5 and
    // 4 vertices, the first fills 0 to 4, k steps back from 5 to 4, the second fills 4 to 7, and
    // the ring ends with 8 points.
    std::vector<PUNT_2D> v;
    uint64_t k = 0, inici = 0;
    for (uint32_t i = 0; i < n; i++)
    {
        const REGISTRE_ARC &a = arcs[e[i].arc];
        if (!LlegeixVertexsEdicio(arc, "", a.offset_vertexs, a.n_vertexs, v)) return 1;
        // Arcs are stored in one direction; an entry flagged as inverted runs along its arc
        // backwards, so its first vertex must be the one the previous arc ended on.
        if (e[i].indicadors & ARC_INVERTIT) std::reverse(v.begin(), v.end());
        // The shared node's vertex is written once: the next arc's first vertex overwrites it.
        if (k > inici) k--;
        std::copy(v.begin(), v.end(), *punts + k);
        k += v.size();
        if ((e[i].indicadors & ARC_TANCA_ANELL) || i + 1 == n)
        {
            (*n_punts_anell)[(*n_anells)++] = static_cast<uint32_t>(k - inici);
            inici = k;
        }
    }
    return 0;
}
} // namespace

int ConstrueixAnellsLlistaArcs(PUNT_2D **punts, uint32_t **n_punts_anell, uint32_t *n_anells,
                               uint32_t *capacitat_punts, uint32_t *capacitat_anells,
                               const ENTRADA_LLISTA_ARCS *entrades, uint32_t n_entrades, FILE *arc,
                               const REGISTRE_ARC *arcs)
{
    return PosaAnells(punts, n_punts_anell, n_anells, capacitat_punts, capacitat_anells, entrades, n_entrades,
                      arc, arcs);
}

int LlegeixAnellsPoligon(PUNT_2D **punts, uint32_t **n_punts_anell, uint32_t *n_anells,
                         uint32_t *capacitat_punts, uint32_t *capacitat_anells, FILE *pol,
                         const REGISTRE_POLIGON *poligon, FILE *arc, const REGISTRE_ARC *arcs)
{
    *n_anells = 0;
    // A polygon without arcs gives zero rings and leaves the arrays as they were, possibly still
    // null.
    if (poligon->n_arcs == 0) return 0;
    std::vector<ENTRADA_LLISTA_ARCS> e(poligon->n_arcs);
    if (!LlegeixEntradesEdicio(pol, "", poligon->offset_arcs, e.data(), poligon->n_arcs)) return 1;
    return PosaAnells(punts, n_punts_anell, n_anells, capacitat_punts, capacitat_anells, e.data(),
                      poligon->n_arcs, arc, arcs);
}

// On a failure the counts, perimeter and envelope have already been changed while the area has
// not, so the record is then not to be used.
int CalculaRegistrePoligon(REGISTRE_POLIGON *poligon, uint32_t *n_vertexs, double *perimetre_e,
                           double *area_e, const TRANSFORMACIO_SR *transformacio,
                           const ENTRADA_LLISTA_ARCS *entrades, uint32_t n_entrades, const REGISTRE_ARC *arcs,
                           FILE *arc, bool acumula)
{
    // The position of the list in the file isn't known here; the caller has to set it.
    poligon->offset_arcs = 0;
    if (!acumula)
    {
        poligon->n_arcs = poligon->n_parts = poligon->n_anells_exteriors = 0;
        poligon->perimetre = poligon->area = 0;
        *n_vertexs = 0;
        if (perimetre_e) *perimetre_e = 0;
        if (area_e) *area_e = 0;
    }
    if (n_entrades == 0)
    {
        // The minimums lie above the maximums, so a later union by min and max takes the other
        // envelope whole. When accumulating, the envelope is left as it was.
        if (!acumula) poligon->envolupant = {SENSE_VALOR, -SENSE_VALOR, SENSE_VALOR, -SENSE_VALOR};
        return 0;
    }
    ENVOLUPANT env = arcs[entrades[0].arc].envolupant;
    for (uint32_t i = 0; i < n_entrades; i++)
    {
        const REGISTRE_ARC &a = arcs[entrades[i].arc];
        env.MinX = std::min(env.MinX, a.envolupant.MinX);
        env.MaxX = std::max(env.MaxX, a.envolupant.MaxX);
        env.MinY = std::min(env.MinY, a.envolupant.MinY);
        env.MaxY = std::max(env.MaxY, a.envolupant.MaxY);
        poligon->perimetre += a.longitud;
        *n_vertexs += a.n_vertexs - 1;
        // n_parts counts the arcs of outer rings, not the rings: an outer ring of 3 arcs with a
        // hole of 1 arc gives n_arcs 4, n_parts 3 and n_anells_exteriors 1.
        if (entrades[i].indicadors & ARC_ANELL_EXTERIOR) poligon->n_parts++;
        if (entrades[i].indicadors & ARC_TANCA_ANELL)
        {
            (*n_vertexs)++;
            if (entrades[i].indicadors & ARC_ANELL_EXTERIOR) poligon->n_anells_exteriors++;
        }
    }
    poligon->envolupant = env;
    poligon->n_arcs += n_entrades;

    PUNT_2D *p = nullptr;
    uint32_t *na = nullptr, n_anells = 0, cp = 0, ca = 0;
    int r = ConstrueixAnellsLlistaArcs(&p, &na, &n_anells, &cp, &ca, entrades, n_entrades, arc, arcs);
    if (r == 0)
    {
        // The planimetric area has to be taken first, because the transformation below overwrites
        // the coordinates in place.
        const double area = CalculaAreaAnells(&p[0].x, na, n_anells);
        poligon->area += area;
        if (perimetre_e && transformacio && transformacio->origen)
        {
            TransformaPuntsSistRef(transformacio, &p[0].x, na, n_anells);
            auto *g = reinterpret_cast<PUNT_GEO_MESURES *>(p);
            *perimetre_e += CalculaPerimetreEllipsoidal(g, na, n_anells);
            if (area_e)
            {
                // Values 0 to 2 take the ellipsoidal area; any other falls back on the planimetric
                // area computed above.
                const int eq =
                    DonaPropietatProjeccio(transformacio->origen->ID_GEODES, PROPIETAT_PRJ_EQUIVALENT);
                *area_e += (eq >= 0 && eq <= 2) ? CalculaAreaEllipsoidal(g, na, n_anells) : area;
            }
        }
    }
    // Reached after a failure too; a pointer still null is harmless to free.
    free(p);
    free(na);
    return r;
}

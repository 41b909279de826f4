// Containment and measures of built polygons: the point test on the ring structures, the search
// for the polygon that encloses a point (from the rings in memory or read back from the arc file),
// the gatherers of a polygon's rings into flat arrays, planar areas and ellipsoidal measures.
#include "topo/polygon_building.h"

#include "general/areas.h"
#include "general/internal_error.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/units.h"
#include "messages/general.h"
#include "refsys/ellipsoidal_measures.h"
#include "refsys/refsys_object.h"
#include "refsys/refsys_units.h"
#include "refsys/transformations.h"
#include "rel/metadata_record.h"
#include "vector/multilevel_envelopes.h"
#include "vector/plane_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char *const MODUL = "ciclarX";
// Relative threshold of about 5.55e-15, used only to decide whether a division by a coordinate
// difference is worth doing. It is separate from the distance tolerance t.
const double EPS_RELATIU = 25 * 2.220446e-16;

// Shared by the two gatherers when the caller keeps no capacities of its own.
uint32_t g_capacitat_vertexs = 0;
// Counts are in elements, not bytes. Each gatherer sets both again from the real block sizes on
// entry, so an old value here does not reach the next call.
uint32_t g_capacitat_anells = 0;

// The threshold scales with the larger operand: near 4,000,000 two values are equal when they
// differ by up to about 2.2e-8. Two zeros compare equal because the test is 0 <= 0.
bool IgualsSenseTolerancia(double a, double b)
{
    return std::fabs(a - b) <= EPS_RELATIU * std::max(std::fabs(a), std::fabs(b));
}

// The ends may come in either order, and t widens the interval on both sides.
bool Entre(double x, double a, double b, double t)
{
    return x >= std::min(a, b) - t && x <= std::max(a, b) + t;
}

// True when the group lies wholly above, below or to the left of the point by more than t. A group
// wholly to the right is not rejected, because the ray towards +x may cross it.
bool GrupNoToca(const ENVOLUPANT_PUNTERS &g, const PUNT_2D *p, double t)
{
    return p->y + t < *g.min_y || *g.max_y < p->y - t || g.max_x->x < p->x - t;
}

// One ring against the point: 2 on the boundary, else the crossing flag flipped as needed.
int AnellContraPunt(const ANELL_CICLAT &a, const PUNT_2D *p, double t, bool *creua)
{
    // Segment i joins v[i] and v[i + 1], and the last vertex repeats the first, so n vertices give
    // n - 1 segments.
    const PUNT_2D *const *v = a.vertexs;
    uint32_t n = a.n_vertexs;
    if (n < 2) return 0;
    auto a_altura = [&](uint32_t i) { return std::fabs(v[i]->y - p->y) <= t; };
    uint32_t s = 0, e = n - 1;
    // When the ring starts at the point's height, a horizontal stretch may run across the array's
    // end. It is settled here as one piece, from v[e] through the closing vertex to v[s], and the
    // main loop then covers only s to e.
    if (a_altura(0))
    {
        while (e > 0 && a_altura(e - 1))
            e--;
        // Going back reached the start, so the whole ring is flat at the point's height and there
        // is no vertex above or below it to decide a crossing.
        if (e == 0) return 2;
        while (s + 1 < n && a_altura(s + 1))
            s++;
        if (Entre(p->x, v[s]->x, v[e]->x, t)) return 2;
        // A stretch counts as one crossing only if the ring arrives from one side and leaves by
        // the other. With the point at height 5, heights 0, 5, 5, 9 flip the flag, while 0, 5, 5,
        // 2 only touch the ray and leave it alone.
        bool baixa = v[e - 1]->y > v[e]->y && v[s + 1]->y < v[s]->y;
        bool puja = v[e - 1]->y <= v[e]->y && v[s]->y <= v[s + 1]->y;
        // The boundary test above has excluded points within the stretch, so being left of both
        // ends means the whole stretch lies on the ray.
        if ((baixa || puja) && p->x <= v[e]->x && p->x <= v[s]->x) *creua = !*creua;
    }
    uint32_t i = s;
    while (i < e)
    {
        // Groups whose envelope cannot meet the ray towards +x are passed over whole.
        uint32_t g1 = i / SEGMENTS_BLOC_NIVELL1;
        // The coarser levels are tried only after the finer one has failed to touch, so the jump
        // is the largest that the nested tests allow. The next index is 64-bit because rounding up
        // to a group's end could pass the 32-bit range.
        if (GrupNoToca(a.nivell1[g1], p, t))
        {
            uint32_t g2 = i / SEGMENTS_BLOC_NIVELL2, g3 = i / SEGMENTS_BLOC_NIVELL3;
            uint64_t seguent = (static_cast<uint64_t>(g1) + 1) * SEGMENTS_BLOC_NIVELL1;
            if (GrupNoToca(a.nivell2[g2], p, t))
            {
                seguent = (static_cast<uint64_t>(g2) + 1) * SEGMENTS_BLOC_NIVELL2;
                if (GrupNoToca(a.nivell3[g3], p, t))
                    seguent = (static_cast<uint64_t>(g3) + 1) * SEGMENTS_BLOC_NIVELL3;
            }
            // Capped at e so that a jump never enters the closing stretch, which was already
            // settled before the loop.
            i = static_cast<uint32_t>(std::min<uint64_t>(seguent, e));
            continue;
        }
        if (!a_altura(i) || i == s)
        {
            const PUNT_2D &u = *v[i], &w = *v[i + 1];
            // Only ends on opposite sides of the ray's height count here. A segment that ends at
            // that height is left for the next turn, where its end vertex opens a horizontal
            // stretch.
            if (!a_altura(i + 1) && ((u.y > p->y && w.y < p->y) || (u.y < p->y && w.y > p->y)))
            {
                // Both ends are to the right of the point, so the crossing is certain without
                // computing it. The next branch is the mirror case, wholly to the left, and counts
                // nothing.
                if (p->x < u.x - t && p->x <= w.x - t)
                    *creua = !*creua;
                else if (p->x > u.x + t && p->x >= w.x + t)
                {
                }
                else
                {
                    // Height of the segment at the point's x. For a nearly vertical segment the
                    // midpoint replaces a division by almost zero.
                    double y = IgualsSenseTolerancia(u.x, w.x)
                                   ? (u.y + w.y) / 2
                                   : u.y + (w.y - u.y) * (p->x - u.x) / (w.x - u.x);
                    // The vertical distance is tested only on segments flatter than 45 degrees. On
                    // steeper ones a tiny shift in x changes y greatly, and the horizontal
                    // distance below is the better measure.
                    if (std::fabs(u.y - w.y) < std::fabs(u.x - w.x) && std::fabs(y - p->y) <= t) return 2;
                    double x = IgualsSenseTolerancia(u.y, w.y)
                                   ? (u.x + w.x) / 2
                                   : u.x + (w.x - u.x) * (p->y - u.y) / (w.y - u.y);
                    if (std::fabs(x - p->x) <= t) return 2;
                    // Example: from (0, 0) to (10, 4) with the point at (5, 1), the crossing is at
                    // x = 2.5. That is left of the point, so the flag stays as it is.
                    if (p->x <= x) *creua = !*creua;
                }
            }
            i++;
            continue;
        }
        // A horizontal stretch at the point's height.
        uint32_t j = i;
        // Takes in every following vertex at the same height, so a stretch of several segments is
        // judged once and not once for each segment.
        while (j + 1 < n && a_altura(j + 1))
            j++;
        if (Entre(p->x, v[i]->x, v[j]->x, t)) return 2;
        if (j + 1 < n)
        {
            // Vertex i - 1 exists because this branch is not reached with i equal to s. The rule
            // is the same as for the closing stretch: only passing from one side to the other
            // flips the flag.
            bool baixa = v[i - 1]->y > v[i]->y && v[j + 1]->y < v[j]->y;
            bool puja = v[i - 1]->y <= v[i]->y && v[j]->y <= v[j + 1]->y;
            if ((baixa || puja) && p->x <= v[i]->x && p->x <= v[j]->x) *creua = !*creua;
        }
        // The segment leaving the stretch is skipped too, since its direction has just been used;
        // examining it again could count the same crossing twice.
        i = j + 1;
    }
    return 0;
}

// Reports the shortage to the user and returns 1, so callers can return its result directly as
// their own failure code.
uint32_t SenseMemoria()
{
    MostraErrorMissatge(msg_general::No_mem);
    return 1;
}

// Elements the locked global block at p holds (0 for none): the block itself says how much it
// holds, so a capacity remembered for another caller's buffer can never overrun this one.
size_t ElementsBloc(const void *p, size_t mida)
{
    if (!p) return 0;
    HGLOBAL h = GlobalHandle(p);
    return h ? GlobalSize(h) / mida : 0;
}

// The block at *p holds n elements afterwards. False when memory is short, the block as it was.
template <typename T> bool Reassigna(T **p, uint64_t n)
{
    // At least one element is requested, so an empty polygon still gets a real, lockable block.
    n = std::max<uint64_t>(n, 1);
    if (n * sizeof(T) > SIZE_MAX / 2) return false;
    size_t bytes = static_cast<size_t>(n * sizeof(T));
    if (!*p)
    {
        // GHND gives a movable block filled with zeros, and it stays locked for as long as the
        // caller holds the pointer.
        HGLOBAL h = GlobalAlloc(GHND, bytes);
        void *q = h ? GlobalLock(h) : nullptr;
        if (!q)
        {
            if (h) GlobalFree(h);
            return false;
        }
        *p = static_cast<T *>(q);
        return true;
    }
    void *q = ReassignaGlobal(*p, bytes, GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (!q)
    {
        // The old block is kept and locked again, so the caller can go on using *p and release it
        // later.
        GlobalLock(GlobalHandle(*p));
        return false;
    }
    *p = static_cast<T *>(q);
    return true;
}
} // namespace

void ReiniciaCapacitatsReunioCiclat()
{
    g_capacitat_vertexs = g_capacitat_anells = 0;
}

// Degrees need a far smaller tolerance than the other units. Null or unrecognised units get 1e-5,
// so missing metadata is not an error.
float ToleranciaCiclat(const char *unitats)
{
    if (unitats && SonUnitatsLongitudEquivalents(unitats, "\xB0")) return 8.997940382504015e-11f;
    return 1e-5f;
}

const char *UnitatsCiclat(const CONTEXT_CICLAT *ctx)
{
    return ctx->metadades ? ctx->metadades->SistRefHoritzontal.unitats : nullptr;
}

// All rings share one crossing flag, so holes need no special treatment: a point inside a hole is
// flipped on by the outer ring and off by the hole, and ends outside. A boundary hit on any ring
// ends the search at once.
int EsPuntDinsAnellsCiclat(const ANELLS_POLIGON *llista, const PUNT_2D *p, float tolerancia)
{
    double t = tolerancia;
    if (!llista || llista->n_anells == 0) return PUNT_FORA_ANELLS;
    const ENVOLUPANT_PUNTERS &e = llista->extrems;
    // Written as a negated conjunction so that a NaN coordinate also falls outside.
    if (!(p->x > e.min_x->x - t && p->x < e.max_x->x + t && p->y > *e.min_y - t && p->y < *e.max_y + t))
        return PUNT_FORA_ANELLS;
    bool creua = false;
    for (const ANELL_CICLAT *a = llista->primer; a; a = a->seguent)
        if (AnellContraPunt(*a, p, t, &creua) == 2) return PUNT_VORA_ANELLS;
    return creua ? PUNT_DINS_ANELLS : PUNT_FORA_ANELLS;
}

// Returns 1 with the polygon that strictly contains the point, 2 with the first polygon whose
// boundary it lies on, or 0 with *poligon set to 0. Polygon 0 is never tested, which leaves 0 free
// to mean none.
int CercaPoligonContenidor(uint32_t *poligon, const ANELLS_POLIGON *llistes, uint32_t n_poligons,
                           const PUNT_2D *p, const char *unitats)
{
    float t = ToleranciaCiclat(unitats);
    uint32_t vora = 0;
    for (uint32_t i = 1; i < n_poligons; i++)
    {
        const ANELLS_POLIGON &l = llistes[i];
        // Checked first because extrems holds pointers, which are read only for a list that has
        // rings.
        if (l.n_anells == 0) continue;
        if (!(l.extrems.min_x->x <= p->x && p->x <= l.extrems.max_x->x && *l.extrems.min_y <= p->y &&
              p->y <= *l.extrems.max_y))
            continue;
        int r = EsPuntDinsAnellsCiclat(&l, p, t);
        if (r == PUNT_DINS_ANELLS)
        {
            *poligon = i;
            return 1;
        }
        // The search goes on after a boundary hit, since a later polygon may still contain the
        // point and that answer takes precedence.
        if (r == PUNT_VORA_ANELLS && !vora) vora = i;
    }
    *poligon = vora;
    return vora ? 2 : 0;
}

// Rebuilds a polygon's rings by joining its arcs in list order. Returns 0, or 1 on a reading or
// memory failure. The buffers grow as needed and stay the caller's in both cases, to be reused for
// the next polygon or released with AlliberaReunioVertexs.
uint32_t LlegeixVertexsPoligonFitxer(PUNT_2D **vertexs, uint32_t **n_vertexs_anell, uint32_t *n_anells,
                                     uint32_t *capacitat_vertexs, uint32_t *capacitat_anells,
                                     VERTEXS_ARCS *lector, const COSTAT_ARC *entrades,
                                     const REGISTRE_ARC *arcs, uint32_t n_entrades, uint32_t poligon)
{
    uint32_t &cap_v = capacitat_vertexs ? *capacitat_vertexs : g_capacitat_vertexs;
    uint32_t &cap_a = capacitat_anells ? *capacitat_anells : g_capacitat_anells;
    // Whatever capacity the caller passed is replaced by what the block really holds, and is 0 for
    // a null buffer.
    cap_v = static_cast<uint32_t>(std::min<size_t>(ElementsBloc(*vertexs, sizeof(PUNT_2D)), UINT32_MAX));
    cap_a = static_cast<uint32_t>(std::min<size_t>(ElementsBloc(*n_vertexs_anell, sizeof(uint32_t)), UINT32_MAX));
    if (!*vertexs)
    {
        if (!Reassigna(vertexs, 500)) return SenseMemoria();
        cap_v = 500;
    }
    if (!*n_vertexs_anell)
    {
        if (!Reassigna(n_vertexs_anell, 20)) return SenseMemoria();
        cap_a = 20;
    }
    *n_anells = 0;
    // The search below stops only on a match, so the list must contain an entry of this polygon.
    uint32_t inici = 0;
    // The caller hands the list from a place at or before the polygon's first entry.
    while (entrades[inici].poligon != static_cast<int32_t>(poligon))
        inici++;
    // posicio is the next write index over all rings; pendent counts the vertices already settled
    // in the ring still open.
    uint64_t posicio = 0, pendent = 0;
    for (uint32_t k = inici; k < inici + n_entrades; k++)
    {
        const COSTAT_ARC &c = entrades[k];
        const REGISTRE_ARC &arc = arcs[c.arc];
        uint32_t n = arc.n_vertexs;
        // An arc needs two vertices; with none, the n - 1 below would wrap round.
        if (n < 2 || lector->situa(lector, arc.offset_vertexs)) return 1;
        if (posicio + n > cap_v)
        {
            if (posicio + n > UINT32_MAX || !Reassigna(vertexs, posicio + n)) return SenseMemoria();
            cap_v = static_cast<uint32_t>(posicio + n);
        }
        // Taken after the possible reallocation, which may have moved the block.
        PUNT_2D *d = *vertexs + posicio;
        // The reader delivers vertices in stored order, so an inverted arc is read one vertex at a
        // time and filled from its last place backwards.
        if (!(c.indicadors & ARC_INVERTIT))
        {
            if (lector->llegeix(d, n, lector)) return 1;
        }
        else
            for (uint32_t i = 0; i < n; i++)
                if (lector->llegeix(d + (n - 1 - i), 1, lector)) return 1;
        // The arc that closes a ring keeps its last vertex. The others advance by n - 1, so the
        // next arc overwrites the shared node. Arcs of 4, 3 and 5 vertices start at 0, 3 and 5,
        // giving a ring of 5 + 5 = 10 vertices.
        if (c.indicadors & ARC_TANCA_ANELL)
        {
            posicio += n;
            if (*n_anells >= cap_a)
            {
                if (!Reassigna(n_vertexs_anell, static_cast<uint64_t>(cap_a) + 20)) return SenseMemoria();
                cap_a += 20;
            }
            (*n_vertexs_anell)[(*n_anells)++] = static_cast<uint32_t>(pendent + n);
            pendent = 0;
        }
        else
        {
            posicio += n - 1;
            pendent += n - 1;
        }
    }
    return 0;
}

// Gives the same flat layout as the reader from the file, but from rings in memory, which are
// already joined and are copied whole. *n_anells is written only on success.
uint32_t ReuneixVertexsPoligon(PUNT_2D **vertexs, uint32_t **n_vertexs_anell, uint32_t *n_anells,
                               uint32_t *capacitat_vertexs, uint32_t *capacitat_anells,
                               const ANELLS_POLIGON *llista)
{
    uint32_t &cap_v = capacitat_vertexs ? *capacitat_vertexs : g_capacitat_vertexs;
    uint32_t &cap_a = capacitat_anells ? *capacitat_anells : g_capacitat_anells;
    cap_v = static_cast<uint32_t>(std::min<size_t>(ElementsBloc(*vertexs, sizeof(PUNT_2D)), UINT32_MAX));
    cap_a = static_cast<uint32_t>(std::min<size_t>(ElementsBloc(*n_vertexs_anell, sizeof(uint32_t)), UINT32_MAX));
    // Totalled beforehand so that the vertex buffer is resized at most once.
    uint64_t suma = 0;
    for (const ANELL_CICLAT *a = llista->primer; a; a = a->seguent)
        suma += a->n_vertexs;
    if (suma > UINT32_MAX) return SenseMemoria();
    if (!*vertexs)
    {
        // The minimum of 500 vertices, like that of 20 rings below, lets one pair of buffers serve
        // many small polygons without being resized.
        uint32_t c = std::max<uint32_t>(500, static_cast<uint32_t>(suma));
        if (!Reassigna(vertexs, c)) return SenseMemoria();
        cap_v = c;
    }
    else if (suma > cap_v)
    {
        if (!Reassigna(vertexs, suma)) return SenseMemoria();
        cap_v = static_cast<uint32_t>(suma);
    }
    if (!*n_vertexs_anell)
    {
        uint32_t c = std::max<uint32_t>(20, llista->n_anells);
        if (!Reassigna(n_vertexs_anell, c)) return SenseMemoria();
        cap_a = c;
    }
    else if (llista->n_anells > cap_a)
    {
        uint32_t c = std::max<uint32_t>(cap_a + 20, llista->n_anells);
        if (!Reassigna(n_vertexs_anell, c)) return SenseMemoria();
        cap_a = c;
    }
    uint32_t k = 0;
    uint64_t posicio = 0;
    for (const ANELL_CICLAT *a = llista->primer; a; a = a->seguent)
    {
        // The count buffer was sized from n_anells, so a longer chain must not write past it.
        if (k >= llista->n_anells) break;
        for (uint32_t i = 0; i < a->n_vertexs; i++)
            (*vertexs)[posicio + i] = *a->vertexs[i];
        posicio += a->n_vertexs;
        (*n_vertexs_anell)[k++] = a->n_vertexs;
    }
    // The chain is counted again in full because the copy may have stopped early. A mismatch in
    // either direction is an internal error, and the gathered data is not handed over as valid.
    uint32_t enllacats = 0;
    for (const ANELL_CICLAT *a = llista->primer; a; a = a->seguent)
        enllacats++;
    if (enllacats != llista->n_anells)
    {
        ErrorIntern(507, MODUL);
        return 1;
    }
    *n_anells = k;
    return 0;
}

// Both pointers are set to null, so a second call does nothing and the gatherers would allocate
// afresh.
void AlliberaReunioVertexs(PUNT_2D **vertexs, uint32_t **n_vertexs_anell)
{
    if (*vertexs) AlliberaGlobal(*vertexs);
    if (*n_vertexs_anell) AlliberaGlobal(*n_vertexs_anell);
    *vertexs = nullptr;
    *n_vertexs_anell = nullptr;
}

// Same answers as the search in memory, plus -1 when reading or building the envelopes fails, in
// which case *poligon is not written. The entries must be grouped by polygon, because each run of
// equal numbers is taken as one whole polygon.
int CercaPoligonContenidorFitxer(uint32_t *poligon, VERTEXS_ARCS *lector, const COSTAT_ARC *costats_anell,
                                 uint32_t n_arcs, const REGISTRE_POLIGON *poligons, const PUNT_2D *p,
                                 const REGISTRE_ARC *arcs, const char *unitats)
{
    double t = ToleranciaCiclat(unitats);
    // There are two entries per arc, one for each side. The product is 64-bit so that it cannot
    // overflow for a large n_arcs.
    uint64_t total = 2ull * n_arcs, i = 0;
    PUNT_2D *v = nullptr;
    uint32_t *nv = nullptr, cap_v = 0, cap_a = 0, vora = 0;
    ENVOLUPANTS_MULTINIVELL env{};
    int resultat = 0;
    while (i < total)
    {
        int32_t q = costats_anell[i].poligon;
        // A negative polygon number ends the useful part of the list.
        if (q < 0) break;
        uint64_t f = i;
        while (f < total && costats_anell[f].poligon == q)
            f++;
        const ENVOLUPANT &e = poligons[q].envolupant;
        // The envelope in the polygon record is tested first, so arcs are read from the file only
        // for polygons that could hold the point.
        if (q != 0 && e.MinX <= p->x && p->x <= e.MaxX && e.MinY <= p->y && p->y <= e.MaxY)
        {
            uint32_t n_anells = 0;
            // The list is passed from the start of the run, so the reader finds the polygon's
            // first entry at once, and f - i is exactly its number of arcs.
            if (LlegeixVertexsPoligonFitxer(&v, &nv, &n_anells, &cap_v, &cap_a, lector, costats_anell + i,
                                            arcs, static_cast<uint32_t>(f - i), static_cast<uint32_t>(q)) ||
                !CreaEnvolupantsMultinivell(&env, &v[0].x, nv, n_anells))
            {
                resultat = -1;
                break;
            }
            double punt[2] = {p->x, p->y};
            int r = EsPuntDinsPoligon(&v[0].x, nv, n_anells, punt, &env, t);
            if (r == PUNT_DINS)
            {
                *poligon = static_cast<uint32_t>(q);
                resultat = 1;
                break;
            }
            if (r == PUNT_A_LA_VORA && !vora) vora = static_cast<uint32_t>(q);
        }
        i = f;
    }
    // Reached from every exit of the loop, so the buffers reused between polygons are released
    // after a failure too.
    AlliberaReunioVertexs(&v, &nv);
    AlliberaEnvolupantsMultinivell(&env);
    if (resultat) return resultat;
    *poligon = vora;
    return vora ? 2 : 0;
}

double AreaAnellsCiclat(const ANELLS_POLIGON *llista, MAGATZEM_ANELLS *m)
{
    // Ring by ring through the general library's area, which works from each ring's least x and
    // y: raw map coordinates would lose small polygons to rounding.
    double s = 0;
    std::vector<double> v;
    for (const ANELL_CICLAT *a = llista->primer; a; a = a->seguent)
    {
        // The vector keeps its storage between rings, so it reallocates only for a ring larger
        // than those before.
        v.resize(2 * static_cast<size_t>(a->n_vertexs));
        for (uint32_t i = 0; i < a->n_vertexs; i++)
        {
            v[2 * i] = a->vertexs[i]->x;
            v[2 * i + 1] = a->vertexs[i]->y;
            NotaMapaAnells(m, a->vertexs[i]);
            PasMapaAnells(m);
        }
        s += CalculaAreaAnells(v.data(), &a->n_vertexs, 1);
    }
    return s;
}

// Decides whether ellipsoidal measures are possible and opens what they need. Failure here is not
// an error: the projection property becomes unknown, m->tr stays null and only planar areas are
// computed.
void PreparaMesuradorCiclat(CONTEXT_CICLAT *ctx, MESURADOR_CICLAT *m)
{
    *m = MESURADOR_CICLAT{};
    const char *id = ctx->metadades ? ctx->metadades->SistRefHoritzontal.HorizontalSystemIdentifier : nullptr;
    int equivalent = PROPIETAT_PRJ_DESCONEGUDA;
    if (!EsCampsAmbMesuresEllipsoidals() || ctx->propietat_projeccio == PROPIETAT_PRJ_DESCONEGUDA || !id ||
        !*id)
        ctx->propietat_projeccio = PROPIETAT_PRJ_DESCONEGUDA;
    else
    {
        // Held in a signed int so that a negative answer is recognised before it is stored in the
        // unsigned field.
        int d = DonaPropietatProjeccio(id, PROPIETAT_PRJ_EQUIDISTANT);
        equivalent = DonaPropietatProjeccio(id, PROPIETAT_PRJ_EQUIVALENT);
        ctx->propietat_projeccio = d >= 0 && d <= 2 ? static_cast<uint32_t>(d) : PROPIETAT_PRJ_DESCONEGUDA;
        if (equivalent < 0 || equivalent > 2) equivalent = PROPIETAT_PRJ_DESCONEGUDA;
    }
    if (ctx->propietat_projeccio <= 2)
    {
        std::string rel = std::string(ctx->nom_arcs ? ctx->nom_arcs : "") + "A.rel";
        m->sr = CreaSistemaReferencia(id, nullptr, rel.c_str(), CREA_SR_INFORMA);
        if (m->sr)
            m->tr =
                CreaTransformacioSistRef(m->sr, nullptr, TRANSF_SR_DIRECTA | TRANSF_SR_NOMES_GEOGRAFIQUES);
        // All three steps are needed. If one fails, whatever was created is released and both
        // properties return to unknown, so no half-prepared state is left for the measuring calls.
        if (!m->sr || !m->tr || FixaEllipsoideMesures(m->sr) != 0)
        {
            AlliberaTransformacioSistRef(m->tr);
            AlliberaSistemaReferencia(m->sr);
            m->sr = nullptr;
            m->tr = nullptr;
            ctx->propietat_projeccio = PROPIETAT_PRJ_DESCONEGUDA;
            equivalent = PROPIETAT_PRJ_DESCONEGUDA;
        }
    }
    m->equivalent = equivalent;
}

// Needs a measurer set up by PreparaMesuradorCiclat. Returns 1 only when the rings cannot be
// gathered.
uint32_t MesuraPoligonCiclat(CONTEXT_CICLAT *ctx, MESURADOR_CICLAT *m, uint32_t p, const ANELLS_POLIGON *l,
                             double *area)
{
    MESURES_POLIGON &mp = ctx->mesures_poligons[p];
    // A polygon left without rings (polygon 0 after every arc was removed) measures nothing.
    if (l->n_anells == 0)
    {
        *area = 0;
        mp.perimetre_ellipsoidal = mp.area_ellipsoidal = 0;
        return 0;
    }
    // Without a transformation only the planar area is written; the ellipsoidal fields keep their
    // earlier values.
    if (!m->tr)
    {
        *area = AreaAnellsCiclat(l, &ctx->magatzem_anells);
        return 0;
    }
    uint32_t n_anells = 0;
    if (ReuneixVertexsPoligon(&m->v, &m->nv, &n_anells, &m->cap_v, &m->cap_a, l)) return 1;
    *area = CalculaAreaAnells(&m->v[0].x, m->nv, n_anells);
    // Converts the coordinates in place, so the planar area had to be taken first. From here on
    // m->v holds geographic coordinates.
    TransformaPuntsSistRef(m->tr, &m->v[0].x, m->nv, n_anells);
    PUNT_GEO_MESURES *g = reinterpret_cast<PUNT_GEO_MESURES *>(m->v);
    mp.perimetre_ellipsoidal = CalculaPerimetreEllipsoidal(g, m->nv, n_anells);
    // When nothing is known about the equivalent property, the planar area is stored as the
    // ellipsoidal one.
    mp.area_ellipsoidal = m->equivalent <= 2 ? CalculaAreaEllipsoidal(g, m->nv, n_anells) : *area;
    return 0;
}

void AlliberaMesuradorCiclat(MESURADOR_CICLAT *m)
{
    AlliberaReunioVertexs(&m->v, &m->nv);
    // The transformation goes before the reference system it was created from.
    AlliberaTransformacioSistRef(m->tr);
    AlliberaSistemaReferencia(m->sr);
    *m = MESURADOR_CICLAT{};
}

// Measures every polygon, including polygon 0, with one measurer whose buffers are reused. It
// stops at the first failure, and the measurer is released either way; polygons already measured
// keep their values.
uint32_t MesuraPoligonsCiclat(CONTEXT_CICLAT *ctx)
{
    MESURADOR_CICLAT m;
    PreparaMesuradorCiclat(ctx, &m);
    uint32_t resultat = 0;
    for (uint32_t p = 0; p < ctx->n_poligons && !resultat; p++)
        resultat = MesuraPoligonCiclat(ctx, &m, p, &ctx->llistes_anells[p], &ctx->poligons[p].area);
    AlliberaMesuradorCiclat(&m);
    return resultat;
}

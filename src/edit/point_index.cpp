/*
 * Holds the points of a layer in memory as an array sorted by place, each entry carrying its
 * point's number in the file. Loading reads heights and vertices, then sorts; adding and removing
 * find their position through the same tolerant search and shift the array to keep it in order.
 * Both take the count by value, so the caller must adjust its own count after a change.
 */
#include "edit/point_index.h"

#include "edit/edit_files.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/sorting.h"
#include "vector/height_section.h"
#include "vector/node_geometry.h"
#include "vector/vector_header.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

int CarregaIndexPunts(const char *cami, INDEX_PUNTS *index)
{
    if (!index) return 1;
    // Cleared before the first test that can fail, so the early returns leave an empty index.
    memset(index, 0, sizeof *index);
    if (!ComprovaExtensioEdicio(cami, "pnt")) return 1;
    FITXER_EDICIO f(cami, "rb");
    if (!f) return 1;
    CAPCALERA_VECTOR cap;
    if (LlegeixCapcaleraVectorV11(f, "pnt", &cap, cami) != 0) return 1;
    uint32_t n = cap.n_elements;
    if (n == 0) return 0;
    if (cap.indicadors & INDICADOR_SECCIO_3D)
    {
        // The heights are the first block allocated: a failure here has nothing to release, while
        // the failures below must free them.
        index->punts_3d = LlegeixRegistres3DPunts(f, n, nullptr, nullptr);
        if (!index->punts_3d) return 1;
    }
    std::vector<PUNT_2D> v;
    if (!LlegeixVertexsEdicio(f, cami, MIDA_CAPCALERA_VECTOR, n, v))
    {
        AlliberaIndexPunts(index);
        return 1;
    }
    size_t bytes = static_cast<size_t>(n) * sizeof(PUNT_INDEXAT);
    index->punts = static_cast<PUNT_INDEXAT *>(malloc(bytes));
    if (!index->punts)
    {
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes, static_cast<uint64_t>(bytes));
        AlliberaIndexPunts(index);
        return 1;
    }
    for (uint32_t i = 0; i < n; i++)
        index->punts[i] = {v[i].x, v[i].y, i};
    // Only this array is reordered. punts_3d stays in point order, so a height record is reached
    // through num_punt, not through the position here.
    qsort(index->punts, n, sizeof(PUNT_INDEXAT), ComparaPuntsTol);
    index->n_punts = n;
    return 0;
}

void AlliberaIndexPunts(INDEX_PUNTS *index)
{
    if (!index) return;
    free(index->punts);
    free(index->punts_3d);
    memset(index, 0, sizeof *index);
}

namespace
{
double TolX(double a, double b)
{
    return 25 * DBL_EPSILON * fmax(fabs(a), fabs(b));
}
} // namespace

int CercaPuntIndexat(PUNT_2D *punt, const PUNT_INDEXAT *e, uint32_t *posicio, uint32_t n)
{
    size_t pista = 0;
    if (n >= 2 && fabs(e[n - 1].x - e[0].x) > TolX(e[0].x, e[n - 1].x))
    {
        // Starting guess by interpolation: with 11 entries from x = 0 to x = 100, a point at x =
        // 42 gives g = 4.2 and starts at entry 4.
        double g = (punt->x - e[0].x) / (e[n - 1].x - e[0].x) * (n - 1);
        // Written as !(g >= 0) to catch NaN along with negatives, so the cast only sees values
        // from 0 to n - 1.
        pista = !(g >= 0) ? n - 1 : (g > n - 1 ? n - 1 : static_cast<size_t>(g));
    }
    size_t i = n ? CercaBinariaDesDePista(punt, e, n, sizeof(PUNT_INDEXAT), ComparaPuntsTol, pista)
                 : KX_INDEX_NO_TROBAT;
    // Equal entries may lie on either side of where the bisection stopped, in the same x band:
    // the lowest point number among them answers, so that equal points always give the same one.
    size_t millor = KX_INDEX_NO_TROBAT;
    auto considera = [&](size_t k)
    {
        if (ComparaPuntsTol(punt, &e[k]) == 0 &&
            (millor == KX_INDEX_NO_TROBAT || e[k].num_punt < e[millor].num_punt))
            millor = k;
    };
    auto dins_banda = [&](size_t k)
    {
        double d = punt->x - e[k].x, tol = TolX(punt->x, e[k].x);
        return d >= -tol && d < tol;
    };
    // Doubles as the insertion position when nothing matches: one past where the search stopped,
    // or 0 when it gave no entry.
    size_t inici = i == KX_INDEX_NO_TROBAT ? 0 : i + 1;
    if (i != KX_INDEX_NO_TROBAT) considera(i);
    for (size_t k = inici; k < n && dins_banda(k); k++)
        considera(k);
    for (size_t k = i; i != KX_INDEX_NO_TROBAT && k > 0 && dins_banda(k - 1); k--)
        considera(k - 1);
    if (millor != KX_INDEX_NO_TROBAT)
    {
        punt->x = e[millor].x;
        punt->y = e[millor].y;
        if (posicio) *posicio = static_cast<uint32_t>(millor);
        return 1;
    }
    if (posicio) *posicio = static_cast<uint32_t>(inici);
    return 0;
}

uint32_t AfegeixPuntIndexat(PUNT_2D *punt, PUNT_INDEXAT **punts, uint32_t n, uint32_t numero)
{
    uint32_t pos = 0;
    if (n && CercaPuntIndexat(punt, *punts, &pos, n)) return (*punts)[pos].num_punt;
    void *nou = realloc(*punts, (static_cast<size_t>(n) + 1) * sizeof(PUNT_INDEXAT));
    if (!nou)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 0xFFFFFFFFu;
    }
    PUNT_INDEXAT *e = static_cast<PUNT_INDEXAT *>(nou);
    memmove(e + pos + 1, e + pos, (n - pos) * sizeof(PUNT_INDEXAT));
    e[pos] = {punt->x, punt->y, numero};
    *punts = e;
    return numero;
}

uint32_t TreuPuntIndexat(PUNT_2D *punt, PUNT_INDEXAT **punts, uint32_t n)
{
    uint32_t pos = 0;
    if (!n || !*punts || !CercaPuntIndexat(punt, *punts, &pos, n))
    {
        ErrorIntern(__LINE__, "GiraArc");
        return 0xFFFFFFFFu;
    }
    PUNT_INDEXAT *e = *punts;
    // Taken before the shift overwrites the entry. Removing number 2 from 0 to 4 turns 3 and 4
    // into 2 and 3.
    uint32_t k = e[pos].num_punt;
    if (n == 1)
    {
        free(e);
        *punts = nullptr;
        return pos;
    }
    memmove(e + pos, e + pos + 1, (n - pos - 1) * sizeof(PUNT_INDEXAT));
    for (uint32_t j = 0; j + 1 < n; j++)
        if (e[j].num_punt > k) e[j].num_punt--;
    return pos;
}

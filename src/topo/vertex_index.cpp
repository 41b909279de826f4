/*
 * Keeps a set of points sorted by ComparaPuntsTol in three parallel arrays, so each insertion,
 * removal or growth must treat all three alike. A lookup guesses a position from x by
 * interpolation, hands it to a binary search, and takes the entry found as the one after which the
 * point belongs; "not found" stands for the place before the first entry. Tolerance queries then
 * walk out from that place in both directions and stop where x alone is too far away.
 * IniciaIndexVertexs must come before the other calls, and room must be made before
 * InsereixVertexIndex.
 */
#include "topo/vertex_index.h"

#include "general/block_release.h"
#include "general/message_boxes.h"
#include "general/sorting.h"
#include "messages/general.h"
#include "vector/node_geometry.h"
#include "vector/tolerance_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// About 5.55e-15, taken relative to the larger coordinate: with x near 4600000, a spread in x
// below about 2.6e-8 counts as none.
constexpr double EPSILON_RELATIU = 25.0 * 2.220446049250313e-16;

// Reallocates one array to `nova` entries of `mida` bytes, zeroing the added ones.
template <typename T> bool Redimensiona(T **v, uint32_t antiga, uint32_t nova)
{
    // The result goes to a local first, because realloc leaves the old block valid when it fails
    // and *v must go on owning it.
    T *n = static_cast<T *>(realloc(*v, static_cast<size_t>(nova) * sizeof(T)));
    if (!n) return false;
    if (nova > antiga) memset(n + antiga, 0, static_cast<size_t>(nova - antiga) * sizeof(T));
    *v = n;
    return true;
}

// The interpolated first guess of the position of x among the stored points.
size_t PrimeraPista(const INDEX_VERTEXS_ORDENATS *index, double x)
{
    if (index->n < 2) return 0;
    double x0 = index->punts[0].x, x1 = index->punts[index->n - 1].x;
    // All points share practically one x, so the division below would be by zero or by rounding
    // noise.
    if (x1 - x0 <= EPSILON_RELATIU * std::max(fabs(x0), fabs(x1))) return 0;
    // With x from 100 to 200 and 11 points, x = 150 gives 50 / 100 * 10 = 5.
    double g = (x - x0) / (x1 - x0) * (index->n - 1);
    // The negated test also catches NaN. Converting a negative or NaN value to size_t would be
    // undefined, so such values get the last position, which is still a valid index to start from.
    if (!(g >= 0.0) || g >= static_cast<double>(index->n - 1)) return index->n - 1;
    return static_cast<size_t>(g);
}
} // namespace

// The struct is overwritten without freeing what it held, so it must be new or already released;
// otherwise its arrays leak.
uint32_t IniciaIndexVertexs(INDEX_VERTEXS_ORDENATS *index)
{
    *index = INDEX_VERTEXS_ORDENATS{};
    index->punts = static_cast<PUNT_2D *>(calloc(CAPACITAT_INICIAL_INDEX_VERTEXS, sizeof(PUNT_2D)));
    index->serials = static_cast<uint32_t *>(calloc(CAPACITAT_INICIAL_INDEX_VERTEXS, sizeof(uint32_t)));
    index->etiquetes = static_cast<uint8_t *>(calloc(CAPACITAT_INICIAL_INDEX_VERTEXS, 1));
    if (!index->punts || !index->serials || !index->etiquetes)
    {
        AlliberaIndexVertexs(index);
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    index->capacitat = CAPACITAT_INICIAL_INDEX_VERTEXS;
    return 0;
}

void AlliberaIndexVertexs(INDEX_VERTEXS_ORDENATS *index)
{
    if (!index) return;
    AlliberaIAnulla(free, index->punts, index->serials, index->etiquetes);
    index->n = 0;
    index->capacitat = 0;
}

uint32_t AmpliaIndexVertexs(INDEX_VERTEXS_ORDENATS *index)
{
    // The capacity runs 500, 750, 1000, 2000, 4000 and so on. Near the top the step is cut so that
    // the sum cannot wrap: from 4194304000 it is 100663295, which reaches UINT32_MAX, and the next
    // call has step 0 and fails.
    uint32_t pas = index->capacitat < 4 * PAS_INDEX_VERTEXS ? PAS_INDEX_VERTEXS : index->capacitat;
    if (pas > UINT32_MAX - index->capacitat) pas = UINT32_MAX - index->capacitat;
    uint32_t nova = index->capacitat + pas;
    // Each array keeps its old place when it cannot grow; the capacity changes only when all did.
    if (pas == 0 || !Redimensiona(&index->punts, index->capacitat, nova) ||
        !Redimensiona(&index->serials, index->capacitat, nova) ||
        !Redimensiona(&index->etiquetes, index->capacitat, nova))
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    index->capacitat = nova;
    return 0;
}

// Needs posicio <= n and n < capacitat: a larger posicio would make the unsigned remainder wrap.
// The caller also answers for the order, since nothing here compares the point with its
// neighbours.
uint32_t InsereixVertexIndex(INDEX_VERTEXS_ORDENATS *index, uint32_t posicio, const PUNT_2D *punt)
{
    uint32_t resta = index->n - posicio;
    memmove(index->punts + posicio + 1, index->punts + posicio, resta * sizeof(PUNT_2D));
    memmove(index->serials + posicio + 1, index->serials + posicio, resta * sizeof(uint32_t));
    memmove(index->etiquetes + posicio + 1, index->etiquetes + posicio, resta);
    index->punts[posicio] = *punt;
    // Read before the count goes up, so the first point gets serial 0.
    index->serials[posicio] = index->n;
    index->etiquetes[posicio] = index->etiqueta_actual;
    index->n++;
    return posicio;
}

uint32_t CercaOInsereixVertex(const PUNT_2D *p, uint32_t *posicio, INDEX_VERTEXS_ORDENATS *index,
                              const float *tolerancia)
{
    const double tol = *tolerancia;
    size_t s = KX_INDEX_NO_TROBAT;
    if (index->n > 0)
        s = CercaBinariaDesDePista(p, index->punts, index->n, sizeof(PUNT_2D), ComparaPuntsTol,
                                   PrimeraPista(index, p->x));
    if (s != KX_INDEX_NO_TROBAT && ComparaPuntsTol(&index->punts[s], p) == 0)
    {
        *posicio = static_cast<uint32_t>(s);
        index->etiquetes[s] |= index->etiqueta_actual;
        // ComparaPuntsTol can call points equal whose coordinates differ slightly; the caller must
        // then still take over the stored coordinates.
        return index->punts[s].x != p->x || index->punts[s].y != p->y ? 1 : 0;
    }

    // The earliest stored point strictly within the tolerance, looking both ways from s while x
    // stays within it.
    uint32_t millor = UINT32_MAX, serial_millor = UINT32_MAX;
    // The lowest serial wins, not the nearest point. With tolerance 1 and equal y, stored x = 10
    // (serial 0) and x = 11.5 (serial 1), a point at 10.9 snaps to 10, although 11.5 is closer.
    auto Examina = [&](uint32_t i)
    {
        const PUNT_2D &q = index->punts[i];
        if (EsDistanciaMenorTol(p->x, p->y, q.x, q.y, tol) && index->serials[i] < serial_millor)
        {
            millor = i;
            serial_millor = index->serials[i];
        }
    };
    // The place where p would be inserted; the forward walk starts here and the backward one just
    // before it, so no entry is examined twice.
    uint32_t inici = s == KX_INDEX_NO_TROBAT ? 0 : static_cast<uint32_t>(s) + 1;
    for (uint32_t i = inici; i < index->n; i++)
    {
        double dx = p->x - index->punts[i].x;
        if (dx > tol || dx < -tol) break;
        Examina(i);
    }
    // Counting down from s + 1 with the decrement in the test visits s first and 0 last, without
    // the unsigned index passing below zero.
    if (s != KX_INDEX_NO_TROBAT)
        for (uint32_t i = static_cast<uint32_t>(s) + 1; i-- > 0;)
        {
            double dx = p->x - index->punts[i].x;
            if (dx > tol || dx < -tol) break;
            Examina(i);
        }

    if (millor == UINT32_MAX)
    {
        // Growing may move the arrays but keeps their order, so inici stays valid. On failure
        // *posicio is left unset.
        if (index->n == index->capacitat && AmpliaIndexVertexs(index)) return 2;
        *posicio = InsereixVertexIndex(index, inici, p);
        return 0;
    }
    *posicio = millor;
    index->etiquetes[millor] |= index->etiqueta_actual;
    return 1;
}

// Read only: unlike CercaOInsereixVertex it neither tags nor inserts, and it stops at the first
// match, whichever point that is.
bool HiHaVertexIndexProper(const INDEX_VERTEXS_ORDENATS *index, const PUNT_2D *p, double tolerancia,
                           const PUNT_2D *excepte)
{
    if (index->n == 0) return false;
    size_t s = CercaBinariaDesDePista(p, index->punts, index->n, sizeof(PUNT_2D), ComparaPuntsTol,
                                      PrimeraPista(index, p->x));
    const auto Proper = [&](uint32_t i)
    {
        const PUNT_2D &q = index->punts[i];
        // Compared exactly, so `excepte` must carry the stored coordinates. Without it, a p that
        // is itself stored would match at distance 0.
        if (excepte && q.x == excepte->x && q.y == excepte->y) return false;
        return EsDistanciaMenorTol(p->x, p->y, q.x, q.y, tolerancia) != 0;
    };
    const uint32_t inici = s == KX_INDEX_NO_TROBAT ? 0 : static_cast<uint32_t>(s) + 1;
    for (uint32_t i = inici; i < index->n && fabs(p->x - index->punts[i].x) <= tolerancia; i++)
        if (Proper(i)) return true;
    for (uint32_t i = inici; i-- > 0 && fabs(p->x - index->punts[i].x) <= tolerancia;)
        if (Proper(i)) return true;
    return false;
}

// Points come in walking order, first upwards from p's place and then downwards, not by distance.
// `f` gets a pointer into the array, so it must not insert, move or remove points in this index
// during the walk.
void RecorreVertexsIndexPropers(const INDEX_VERTEXS_ORDENATS *index, const PUNT_2D *p, double radi,
                                const PUNT_2D *excepte, void (*f)(const PUNT_2D *, void *), void *dades)
{
    if (index->n == 0) return;
    size_t s = CercaBinariaDesDePista(p, index->punts, index->n, sizeof(PUNT_2D), ComparaPuntsTol,
                                      PrimeraPista(index, p->x));
    const auto Tracta = [&](uint32_t i)
    {
        const PUNT_2D &q = index->punts[i];
        if (excepte && q.x == excepte->x && q.y == excepte->y) return;
        // The limit is included, unlike the strict tolerance test: offsets of 3 and 4 with radi 5
        // give a call.
        if (std::hypot(p->x - q.x, p->y - q.y) <= radi) f(&q, dades);
    };
    // Sorted by x (up to rounding): the points within radi in x lie on both sides of p's place.
    const uint32_t inici = s == KX_INDEX_NO_TROBAT ? 0 : static_cast<uint32_t>(s) + 1;
    for (uint32_t i = inici; i < index->n && fabs(p->x - index->punts[i].x) <= radi; i++)
        Tracta(i);
    for (uint32_t i = inici; i-- > 0 && fabs(p->x - index->punts[i].x) <= radi;)
        Tracta(i);
}

uint32_t TreuVertexIndex(INDEX_VERTEXS_ORDENATS *index, const PUNT_2D *p)
{
    const size_t s = CercaBinariaExacta(p, index->punts, index->n, sizeof(PUNT_2D), ComparaPuntsTol,
                                        PrimeraPista(index, p->x));
    if (s == KX_INDEX_NO_TROBAT) return 1;
    // The entries behind the removed one; 0 for the last, when nothing moves. The other serials
    // stay as they are, so the precedence among the remaining points does not change.
    const uint32_t resta = index->n - static_cast<uint32_t>(s) - 1;
    memmove(index->punts + s, index->punts + s + 1, resta * sizeof(PUNT_2D));
    memmove(index->serials + s, index->serials + s + 1, resta * sizeof(uint32_t));
    memmove(index->etiquetes + s, index->etiquetes + s + 1, resta);
    index->n--;
    return 0;
}

// The point is taken out and put in again, because its new coordinates may belong elsewhere in the
// order. `nou` is not checked against the other points and may end up within the tolerance of one.
uint32_t MouVertexIndex(INDEX_VERTEXS_ORDENATS *index, const PUNT_2D *vell, const PUNT_2D *nou)
{
    size_t s = CercaBinariaExacta(vell, index->punts, index->n, sizeof(PUNT_2D), ComparaPuntsTol,
                                  PrimeraPista(index, vell->x));
    if (s == KX_INDEX_NO_TROBAT) return 1;
    // Saved now, since the removal overwrites this entry.
    const uint32_t serial = index->serials[s];
    const uint8_t etiqueta = index->etiquetes[s];
    TreuVertexIndex(index, vell);
    // Searched only after the removal, which shifts the positions behind the old place.
    const size_t t = CercaBinariaDesDePista(nou, index->punts, index->n, sizeof(PUNT_2D), ComparaPuntsTol,
                                            PrimeraPista(index, nou->x));
    const uint32_t posicio = t == KX_INDEX_NO_TROBAT ? 0 : static_cast<uint32_t>(t) + 1;
    // Needs no growth: the removal has just freed one entry.
    InsereixVertexIndex(index, posicio, nou);
    // The insertion gave the point a new serial and the current tag. Moving serial 2 among 5
    // points would leave it with 4, and it would lose its precedence in CercaOInsereixVertex.
    index->serials[posicio] = serial;
    index->etiquetes[posicio] = etiqueta;
    return 0;
}

bool EsVertexIndex(const INDEX_VERTEXS_ORDENATS *index, const PUNT_2D *p)
{
    const size_t s = CercaBinariaExacta(p, index->punts, index->n, sizeof(PUNT_2D), ComparaPuntsTol,
                                        PrimeraPista(index, p->x));
    // The search accepts what ComparaPuntsTol calls equal, so the coordinates are compared again
    // exactly.
    return s != KX_INDEX_NO_TROBAT && index->punts[s].x == p->x && index->punts[s].y == p->y;
}

// The tolerance is not consulted, so stored points can lie closer together than it.
// CercaOInsereixVertex still returns p itself, because it tries the equal point before looking at
// neighbours. A point already there keeps its tag unchanged.
uint32_t FixaVertexIndex(INDEX_VERTEXS_ORDENATS *index, const PUNT_2D *p)
{
    if (CercaBinariaExacta(p, index->punts, index->n, sizeof(PUNT_2D), ComparaPuntsTol,
                           PrimeraPista(index, p->x)) != KX_INDEX_NO_TROBAT)
        return 0;
    if (index->n == index->capacitat && AmpliaIndexVertexs(index)) return 1;
    // A second search, because the exact one gives no insertion place when it finds nothing.
    const size_t s = index->n ? CercaBinariaDesDePista(p, index->punts, index->n, sizeof(PUNT_2D),
                                                       ComparaPuntsTol, PrimeraPista(index, p->x))
                              : KX_INDEX_NO_TROBAT;
    InsereixVertexIndex(index, s == KX_INDEX_NO_TROBAT ? 0 : static_cast<uint32_t>(s) + 1, p);
    return 0;
}

/*
 * Cuts the lines of a store that have more than a given number of vertices into consecutive
 * pieces, each sharing its joint vertex with the next. The entry point first adds up the sizes
 * after the cut and leaves the store alone if no line is too long. The cut is then made inside the
 * store's own arrays when their stretches are in line order, or into new arrays otherwise. Both
 * ways list the indices of the pieces of cut lines, and a last pass uses that list for its checks
 * after calculating the envelopes. The totals and both cuts must count pieces, vertices and
 * heights by the same rules, because the totals size the arrays.
 */
#include "topo/line_cutting.h"

#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/printf_text.h"
#include "messages/general.h"
#include "topo/line_editing.h"
#include "vector/tolerance_geometry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
const char MODUL[] = "include\\topo\\linarcf";

// Pieces of a line of n vertices cut at `maxim`.
uint32_t Trossos(uint32_t n, uint32_t maxim)
{
    if (n <= maxim) return 1;
    // Each piece after the first adds maxim - 1 new vertices, rounded up, so maxim must be at
    // least 2. With n = 10 and maxim = 4 this is 1 + 8 / 3 = 3 pieces, starting at vertices 0, 3
    // and 6.
    return 1 + (n - maxim + (maxim - 1) - 1) / (maxim - 1);
}

// Asks for at least one element, so a null result always means failure. Counts beyond 32 bits are
// refused.
template <typename T> T *Reserva(uint64_t n)
{
    if (n == 0) n = 1;
    return n > UINT32_MAX ? nullptr : static_cast<T *>(malloc(static_cast<size_t>(n) * sizeof(T)));
}
} // namespace

namespace
{
// Totals after the cut.
struct TOTALS
{
    // Kept in 64 bits so that the sums can be compared with the 32-bit limit before they are
    // narrowed.
    uint64_t linies = 0, vertexs = 0, alcades = 0, origens = 0;
};

// The lines' stretches of the shared arrays follow each other in line order, without gaps (as the
// loader leaves them).
bool EnOrdre(const MAGATZEM_LINIES *m)
{
    // Places expected for the next vertex, height and origin. Lines without any of a kind are not
    // checked for it, since their offset is not used, and the final sums must match the store's
    // counts.
    uint64_t v = 0, z = 0, o = 0;
    for (uint32_t i = 0; i < m->n_linies; i++)
    {
        const LINIA_MAGATZEM &l = m->linies[i];
        if (l.n_vertexs && l.vertexs != v) return false;
        v += l.n_vertexs;
        if (l.alcades_per_vertex && l.alcades != z) return false;
        if (l.alcades_per_vertex) z += NombreAlcadesLinia(&l);
        if (l.n_origens && l.origens != o) return false;
        o += l.n_origens;
    }
    return v == m->n_vertexs && z == m->n_alcades && o == m->n_origens;
}

// Grows to exactly `cal` elements and never shrinks. On failure the old array and its capacity
// stay valid.
template <typename T> bool Amplia(T **v, uint32_t *capacitat, uint64_t cal)
{
    if (cal <= *capacitat && (*v || cal == 0)) return true;
    if (cal > UINT32_MAX) return false;
    T *n = static_cast<T *>(realloc(*v, static_cast<size_t>(cal) * sizeof(T)));
    if (!n) return false;
    *v = n;
    *capacitat = static_cast<uint32_t>(cal);
    return true;
}

// The pieces written over the store's own arrays, grown in place: lines from the last to the first,
// each moved up to its new place, so that nothing is read after it was overwritten.
bool TallaEnLloc(MAGATZEM_LINIES *m, uint32_t maxim, const TOTALS &t, std::vector<uint32_t> *partides)
{
    // The store's line capacity keeps its old value until the new tail is zeroed, because that
    // value marks where the tail begins.
    uint32_t cap_linies = m->capacitat_linies;
    // If a later array cannot grow, those already grown stay in the store, whose records and
    // counts still describe the uncut lines.
    if (!Amplia(&m->linies, &cap_linies, t.linies) ||
        !Amplia(&m->vertexs, &m->capacitat_vertexs, t.vertexs) ||
        !Amplia(&m->alcades, &m->capacitat_alcades, t.alcades) ||
        !Amplia(&m->origens, &m->capacitat_origens, t.origens))
        return false;
    if (cap_linies > m->capacitat_linies)
        memset(m->linies + m->capacitat_linies, 0,
               static_cast<size_t>(cap_linies - m->capacitat_linies) * sizeof(LINIA_MAGATZEM));
    m->capacitat_linies = cap_linies;
    // The new first piece, vertex, height and origin of each line.
    const uint32_t n = m->n_linies;
    // The destinations are running sums over the uncut lines, so they must be complete before the
    // backward pass starts to overwrite records.
    std::vector<uint64_t> nl(n), nv(n), nz(n), no(n);
    uint64_t a = 0, b = 0, c = 0, d = 0;
    for (uint32_t i = 0; i < n; i++)
    {
        const LINIA_MAGATZEM &l = m->linies[i];
        uint32_t trossos = Trossos(l.n_vertexs, maxim);
        nl[i] = a;
        nv[i] = b;
        nz[i] = c;
        no[i] = d;
        a += trossos;
        uint64_t v = static_cast<uint64_t>(l.n_vertexs) + (trossos - 1);
        b += v;
        // A line without vertices still carries one set of heights, hence the piece count, 1, in
        // place of the vertex count.
        if (l.alcades_per_vertex) c += (l.n_vertexs ? v : trossos) * l.alcades_per_vertex;
        d += static_cast<uint64_t>(l.n_origens) * trossos;
    }
    // No destination lies below its source, so going backwards overwrites only what has already
    // been moved. A 10-vertex line at 0 with maxim 4 sends vertices 6-9 to 8, then 3-6 to 4, and
    // 0-3 stay.
    for (uint32_t i = n; i-- > 0;)
    {
        const LINIA_MAGATZEM l = m->linies[i];
        uint32_t trossos = Trossos(l.n_vertexs, maxim), kz = l.alcades_per_vertex;
        for (uint32_t p = trossos; p-- > 0;)
        {
            uint32_t inici = p * (maxim - 1);
            // The last piece takes what is left, never fewer than 2 vertices: 11 vertices with
            // maxim 4 give pieces of 4, 4, 4 and 2.
            uint32_t nvp = trossos == 1 ? l.n_vertexs : std::min(maxim, l.n_vertexs - inici);
            // All pieces before p are full, so p * maxim is the exact distance from the line's new
            // start.
            uint32_t desti_v = static_cast<uint32_t>(nv[i] + static_cast<uint64_t>(p) * maxim);
            if (nvp)
                memmove(m->vertexs + desti_v, m->vertexs + l.vertexs + inici,
                        static_cast<size_t>(nvp) * sizeof(PUNT_2D));
            uint32_t desti_z = static_cast<uint32_t>(nz[i] + static_cast<uint64_t>(p) * maxim * kz);
            if (kz)
                memmove(m->alcades + desti_z, m->alcades + l.alcades + static_cast<size_t>(inici) * kz,
                        static_cast<size_t>(nvp ? nvp : 1) * kz * sizeof(double));
            // Every piece gets the whole list of origins. The first copy may land on the source
            // itself, so it has to be written last.
            uint32_t desti_o = static_cast<uint32_t>(no[i] + static_cast<uint64_t>(p) * l.n_origens);
            if (l.n_origens)
                memmove(m->origens + desti_o, m->origens + l.origens,
                        static_cast<size_t>(l.n_origens) * sizeof(ORIGEN_LINIA));
            LINIA_MAGATZEM &r = m->linies[nl[i] + p];
            // The piece starts as a copy of the whole record, and then gets its own count and
            // places.
            r = l;
            BuidaNivellsLinia(&r);
            r.n_vertexs = nvp;
            r.vertexs = desti_v;
            r.alcades = kz ? desti_z : 0;
            r.origens = l.n_origens ? desti_o : 0;
        }
        if (trossos > 1)
            for (uint32_t p = 0; p < trossos; p++)
                partides->push_back(static_cast<uint32_t>(nl[i] + p));
    }
    // The backward pass added the lines last to first; sorting gives the ascending order that
    // TallaEnCopia produces directly.
    std::sort(partides->begin(), partides->end());
    m->n_linies = static_cast<uint32_t>(t.linies);
    m->n_vertexs = static_cast<uint32_t>(t.vertexs);
    m->n_alcades = static_cast<uint32_t>(t.alcades);
    m->n_origens = static_cast<uint32_t>(t.origens);
    return true;
}

// The pieces written into new arrays, for a store whose lines lie anywhere in its arrays. 0, or 1
// after message 264.
uint32_t TallaEnCopia(MAGATZEM_LINIES *m, uint32_t maxim, const TOTALS &t,
                      std::vector<uint32_t> *partides_sortida)
{
    uint64_t n_linies = t.linies, n_vertexs = t.vertexs, n_alcades = t.alcades, n_origens = t.origens;
    // The new arrays, at least as large as the old ones.
    uint64_t cap_linies = std::max<uint64_t>(n_linies, m->capacitat_linies);
    uint64_t cap_vertexs = std::max<uint64_t>(n_vertexs, m->capacitat_vertexs);
    uint64_t cap_alcades =
        n_alcades ? std::max<uint64_t>(n_alcades, m->capacitat_alcades) : m->capacitat_alcades;
    uint64_t cap_origens = std::max<uint64_t>(n_origens, m->capacitat_origens);
    auto *linies = static_cast<LINIA_MAGATZEM *>(
        cap_linies > UINT32_MAX ? nullptr : calloc(cap_linies, sizeof(LINIA_MAGATZEM)));
    auto *vertexs = Reserva<PUNT_2D>(cap_vertexs);
    auto *alcades = cap_alcades ? Reserva<double>(cap_alcades) : nullptr;
    auto *origens = Reserva<ORIGEN_LINIA>(cap_origens);
    RESERVA_ENVOLUPANTS reserva{};
    // Everything is allocated before the store is touched, so a failure here leaves it as it was.
    // The heights may be null only when no capacity is wanted for them.
    if (!linies || !vertexs || (cap_alcades && !alcades) || !origens ||
        IniciaReservaEnvolupants(&reserva, N_RESERVA_ENVOLUPANTS))
    {
        free(linies);
        free(vertexs);
        free(alcades);
        free(origens);
        AlliberaReservaEnvolupants(&reserva);
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }

    // Every piece, in store order; the pieces of a cut line remembered for the checks.
    std::vector<uint32_t> &partides = *partides_sortida;
    // Running places in the new arrays. As source and destination are separate blocks, the lines
    // can be taken forwards.
    uint32_t k = 0, nv = 0, nz = 0, no = 0;
    for (uint32_t i = 0; i < m->n_linies; i++)
    {
        const LINIA_MAGATZEM &l = m->linies[i];
        const PUNT_2D *v = DonaVertexsLinia(m, &l);
        const double *z = DonaAlcadesLinia(m, &l);
        const ORIGEN_LINIA *o = DonaOrigensLinia(m, &l);
        uint32_t trossos = Trossos(l.n_vertexs, maxim), kz = l.alcades_per_vertex;
        for (uint32_t p = 0; p < trossos; p++)
        {
            LINIA_MAGATZEM &d = linies[k];
            d = l;
            BuidaNivellsLinia(&d);
            // The start advances by maxim - 1, which repeats the last vertex of one piece as the
            // first of the next.
            uint32_t inici = p * (maxim - 1);
            uint32_t n = trossos == 1 ? l.n_vertexs : std::min(maxim, l.n_vertexs - inici);
            d.n_vertexs = n;
            d.vertexs = nv;
            if (n) memcpy(vertexs + nv, v + inici, static_cast<size_t>(n) * sizeof(PUNT_2D));
            nv += n;
            if (kz)
            {
                uint32_t m_z = (n ? n : 1) * kz;
                d.alcades = nz;
                memcpy(alcades + nz, z + static_cast<size_t>(inici) * kz,
                       static_cast<size_t>(m_z) * sizeof(double));
                nz += m_z;
            }
            d.origens = no;
            if (l.n_origens) memcpy(origens + no, o, static_cast<size_t>(l.n_origens) * sizeof(ORIGEN_LINIA));
            no += l.n_origens;
            if (trossos > 1) partides.push_back(k);
            k++;
        }
    }
    // The old arrays can go only now, since the loop was still copying from them up to its last
    // piece.
    AlliberaReservaEnvolupants(&m->reserva);
    free(m->linies);
    free(m->vertexs);
    free(m->alcades);
    free(m->origens);
    m->linies = linies;
    m->n_linies = k;
    m->capacitat_linies = static_cast<uint32_t>(cap_linies);
    m->vertexs = vertexs;
    m->n_vertexs = nv;
    m->capacitat_vertexs = static_cast<uint32_t>(cap_vertexs);
    m->alcades = alcades;
    m->n_alcades = nz;
    m->capacitat_alcades = alcades ? static_cast<uint32_t>(cap_alcades) : 0;
    m->origens = origens;
    m->n_origens = no;
    m->capacitat_origens = static_cast<uint32_t>(cap_origens);
    m->reserva = reserva;
    return 0;
}

// Envelopes of every line, and the checks each split makes of its two parts. 0, or 1 after a
// message.
uint32_t CompletaTrossos(MAGATZEM_LINIES *m, const std::vector<uint32_t> &partides)
{
    // Pieces start with the record of the uncut line, so their envelopes have to be calculated
    // again.
    for (uint32_t i = 0; i < m->n_linies; i++)
        if (m->linies[i].n_vertexs && CalculaEnvolupantsLinia(m, &m->linies[i]) == 2) return 1;

    for (uint32_t p : partides)
    {
        const LINIA_MAGATZEM *l = &m->linies[p];
        const PUNT_2D *v = DonaVertexsLinia(m, l);
        // Cutting can leave a piece of just two vertices; if they lie closer than the precision
        // tolerance, the run stops with an internal error showing the place.
        if (l->n_vertexs == 2 && EsDistanciaMenorTol(v[0].x, v[0].y, v[1].x, v[1].y, m->tolerancies.precisio))
        {
            ErrorIntern(__LINE__, MODUL, FormataTextPrintf("\nX: %f, Y: %f", v[0].x, v[0].y));
            return 1;
        }
    }
    // Runs only after every piece has passed the length check. Running out of memory is the only
    // result that stops it.
    for (uint32_t p : partides)
        if (ReparaLiniaTancadaTresVertexs(m, p, nullptr) == REPARA_LINIA_SENSE_MEMORIA) return 1;
    return 0;
}
} // namespace

// Returns 0 when done or when nothing needed cutting, and 1 after a failure.
uint32_t TallaLiniesMaximVertexs(MAGATZEM_LINIES *m, uint32_t maxim)
{
    TOTALS t;
    bool cal = false;
    for (uint32_t i = 0; i < m->n_linies; i++)
    {
        const LINIA_MAGATZEM &l = m->linies[i];
        uint32_t trossos = Trossos(l.n_vertexs, maxim);
        cal = cal || trossos > 1;
        t.linies += trossos;
        // Each cut repeats one vertex, so 10 vertices in 3 pieces take up 12.
        uint64_t v = static_cast<uint64_t>(l.n_vertexs) + (trossos - 1);
        t.vertexs += v;
        if (l.alcades_per_vertex) t.alcades += (l.n_vertexs ? v : trossos) * l.alcades_per_vertex;
        t.origens += static_cast<uint64_t>(l.n_origens) * trossos;
    }
    if (!cal) return 0;
    // Checked before either way of cutting, as both narrow these totals to the store's 32-bit
    // counts.
    if (t.linies > UINT32_MAX || t.vertexs > UINT32_MAX || t.alcades > UINT32_MAX || t.origens > UINT32_MAX)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    std::vector<uint32_t> partides;
    // The in-place cut relies on stretches without gaps or disorder; any other layout could have
    // data overwritten before it is read.
    if (EnOrdre(m))
    {
        if (!TallaEnLloc(m, maxim, t, &partides))
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
        // The copying way replaces the envelope reserve itself; here it is renewed before
        // CompletaTrossos fills it again.
        AlliberaReservaEnvolupants(&m->reserva);
        if (IniciaReservaEnvolupants(&m->reserva, N_RESERVA_ENVOLUPANTS)) return 1;
    }
    else if (TallaEnCopia(m, maxim, t, &partides))
        return 1;
    return CompletaTrossos(m, partides);
}

// The shared arrays and the line records of the line store, and its release.
#include "topo/line_store.h"

#include "dbf/dbf_descriptors.h"
#include "general/block_release.h"
#include "general/growable_array.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "refsys/refsys_object.h"
#include "refsys/transformations.h"
#include "rel/metadata_record.h"
#include "vector/layer_replacement.h"
#include "general/memory_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

const char TIPUS_CAPA_VEC[] = ".vec";
const char TIPUS_CAPA_ARC[] = ".arc";
const char TIPUS_CAPA_PNT[] = ".pnt";
const char TIPUS_CAPA_NOD[] = ".nod";
const char TIPUS_CAPA_POL[] = ".pol";
const char TIPUS_CAPA_SHP[] = ".shp";

namespace
{
// Module name that goes with the line number in the internal errors of this unit.
const char MODUL[] = "include\\topo\\linarcf";

// Grows a shared array of T by the larger of `n` and `pas` when `usats` + n does not fit; a source
// inside the old array is moved with it. False after message 264 (the array as it was).
template <typename T>
bool Creix(T **v, uint32_t *capacitat, uint32_t usats, uint32_t n, uint32_t pas, const T **font)
{
    // An array not yet made is allocated even when n is 0, so that after success the pointer is
    // not null.
    if (static_cast<uint64_t>(usats) + n <= *capacitat && *v) return true;
    // Summed in 64 bits so that a capacity beyond 32 bits is seen and refused. For example, with
    // capacity 10000, 9990 used, n = 50 and a step of 10000 the new capacity is 20000; with n =
    // 25000 it is 35000.
    uint64_t nova = static_cast<uint64_t>(*capacitat) + std::max(n, pas);
    // Where the source lies inside the old array, taken before the array moves.
    const bool font_dins = font && *font && *v && *font >= *v && *font < *v + *capacitat;
    // Kept as an offset, because realloc may move the block and a pointer into the old one could
    // not be used afterwards.
    const size_t desplacament = font_dins ? static_cast<size_t>(*font - *v) : 0;
    // realloc keeps the used entries and, for large arrays, moves pages instead of copying them;
    // on failure the old array stays as it was.
    T *nou = nova > UINT32_MAX ? nullptr : static_cast<T *>(realloc(*v, static_cast<size_t>(nova) * sizeof(T)));
    if (!nou)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    if (font_dins) *font = nou + desplacament;
    *v = nou;
    *capacitat = static_cast<uint32_t>(nova);
    return true;
}

// Appends n entries: copied and counted with a source, zeroed and not counted without.
template <typename T>
T *Afegeix(T **v, uint32_t *capacitat, uint32_t *usats, uint32_t n, uint32_t pas, const T *font)
{
    // Creix may rewrite `font`, here the local parameter; the copy below therefore reads from the
    // moved array when a line's own entries are being duplicated.
    if (!Creix(v, capacitat, *usats, n, pas, &font)) return nullptr;
    T *fi = *v + *usats;
    if (font)
    {
        // The caller that passes no source has to write the entries and add them to the counter
        // itself; until then another call gives out the same room.
        memmove(fi, font, static_cast<size_t>(n) * sizeof(T));
        *usats += n;
    }
    else if (n)
        memset(fi, 0, static_cast<size_t>(n) * sizeof(T));
    return fi;
}

// Closes a gap of n entries at `primer` and lowers the references behind it.
template <typename T, typename REF, typename TE>
uint32_t Treu(MAGATZEM_LINIES *m, T *v, uint32_t *usats, uint32_t n, uint32_t primer, REF ref, TE te,
              long linia)
{
    if (n == 0) return 0;
    // Compared by subtraction, in this order, so that primer + n cannot wrap around before it is
    // tested.
    if (primer > *usats || n > *usats - primer)
    {
        ErrorIntern(linia, MODUL);
        return 1;
    }
    // The last stretch (as when the line made last goes): nothing lies behind it to move or lower.
    const bool darrer = primer + n == *usats;
    // With 20 entries used and a gap of 3 at 10, entries 13 to 19 move to 10 to 16 and 17 remain.
    memmove(v + primer, v + primer + n, static_cast<size_t>(*usats - primer - n) * sizeof(T));
    *usats -= n;
    for (uint32_t i = 0; !darrer && i < m->n_linies; i++)
    {
        LINIA_MAGATZEM &l = m->linies[i];
        // A reference equal to `primer` is that of the line losing the entries and stays, for the
        // caller to clear. A line starting right behind the gap is lowered: with a gap of 3 at 10,
        // 13 becomes 10. Lines for which `te` is false hold no entries, and their reference means
        // nothing.
        if (te(l) && ref(l) > primer) ref(l) -= n;
    }
    return 0;
}
} // namespace

bool SonAlcadesIguals(double a, double b)
{
    // Values that are not finite are all equal to each other, whether NaN or infinite, and differ
    // from every finite one.
    bool fa = std::isfinite(a), fb = std::isfinite(b);
    if (!fa || !fb) return !fa && !fb;
    // The tolerance is relative: about 0.003 at a height of 1000, and next to nothing around zero,
    // where 0 and 1e-9 are different heights.
    return fabs(a - b) <= 25.0 * 1.1920928955078125e-07 * std::max(fabs(a), fabs(b));
}

bool EsAlcadaAbsent(double z)
{
    // Minus infinity and NaN are not tested by themselves; they are missing only if
    // SonAlcadesIguals matches them with ALCADA_ABSENT.
    return (std::isinf(z) && z > 0) || SonAlcadesIguals(z, ALCADA_ABSENT);
}

// ---- Shared arrays

PUNT_2D *AfegeixVertexsMagatzem(MAGATZEM_LINIES *m, uint32_t n, const PUNT_2D *font)
{
    return Afegeix(&m->vertexs, &m->capacitat_vertexs, &m->n_vertexs, n, PAS_VERTEXS, font);
}

double *AfegeixAlcadesMagatzem(MAGATZEM_LINIES *m, uint32_t n, const double *font)
{
    return Afegeix(&m->alcades, &m->capacitat_alcades, &m->n_alcades, n, PAS_ALCADES, font);
}

ORIGEN_LINIA *AfegeixOrigensMagatzem(MAGATZEM_LINIES *m, uint32_t n, const ORIGEN_LINIA *font)
{
    // Unlike the vertex and height arrays, this one gives no room without a source: the end of the
    // used entries is returned and nothing grows.
    if (n == 0 || !font) return m->origens + m->n_origens;
    return Afegeix(&m->origens, &m->capacitat_origens, &m->n_origens, n, PAS_ORIGENS, font);
}

bool AmpliaVertexsMagatzem(MAGATZEM_LINIES *m, uint32_t n)
{
    // Only fills the parameter of Creix for a source that has to follow the array. The counter
    // does not change, but the array may move, so pointers into it must be taken again.
    const PUNT_2D *cap = nullptr;
    return Creix(&m->vertexs, &m->capacitat_vertexs, m->n_vertexs, n, PAS_VERTEXS, &cap);
}

uint32_t TreuVertexsMagatzem(MAGATZEM_LINIES *m, uint32_t n, uint32_t primer)
{
    // Lowers the references of the other lines but does not touch the count of the line that held
    // the vertices: the caller clears or shortens it. Not 0 means that nothing was removed. The
    // same holds for heights and origins below.
    return Treu(
        m, m->vertexs, &m->n_vertexs, n, primer, [](LINIA_MAGATZEM &l) -> uint32_t & { return l.vertexs; },
        [](const LINIA_MAGATZEM &l) { return l.n_vertexs > 0; }, __LINE__);
}

uint32_t TreuAlcadesMagatzem(MAGATZEM_LINIES *m, uint32_t n, uint32_t primer)
{
    return Treu(
        m, m->alcades, &m->n_alcades, n, primer, [](LINIA_MAGATZEM &l) -> uint32_t & { return l.alcades; },
        [](const LINIA_MAGATZEM &l) { return l.alcades_per_vertex > 0; }, __LINE__);
}

uint32_t TreuOrigensMagatzem(MAGATZEM_LINIES *m, uint32_t n, uint32_t primer)
{
    return Treu(
        m, m->origens, &m->n_origens, n, primer, [](LINIA_MAGATZEM &l) -> uint32_t & { return l.origens; },
        [](const LINIA_MAGATZEM &l) { return l.n_origens > 0; }, __LINE__);
}

// ---- Line records

void BuidaVertexsLinia(LINIA_MAGATZEM *l)
{
    // Only the record forgets its vertices; their entries stay in the shared array.
    // TreuVertexsLinia is the one that also closes the gap.
    l->n_vertexs = 0;
    l->vertexs = 0;
}

void BuidaOrigensLinia(LINIA_MAGATZEM *l)
{
    l->n_origens = 0;
    l->origens = 0;
}

void BuidaAlcadesLinia(LINIA_MAGATZEM *l)
{
    l->alcades_per_vertex = 0;
    l->alcades = 0;
}

// Puts every level back to NIVELL_PROPI without giving anything back to the pool; envelopes stored
// there have to be released first by TreuEnvolupantsLinia.
void BuidaNivellsLinia(LINIA_MAGATZEM *l)
{
    for (int k = 0; k < NIVELLS_ENVOLUPANTS; k++)
    {
        l->nivells[k] = NIVELL_PROPI;
        l->n_nivells[k] = 0;
    }
}

void BuidaLiniaMagatzem(MAGATZEM_LINIES *m, uint32_t index)
{
    LINIA_MAGATZEM *l = &m->linies[index];
    BuidaVertexsLinia(l);
    BuidaOrigensLinia(l);
    BuidaNivellsLinia(l);
    BuidaAlcadesLinia(l);
    l->indicadors = 0;
}

// The caller gives an index from 0 to n_linies; the latter appends. Returns 1 after a message when
// the array cannot grow, with the lines as they were. Any pointer to a line record is stale
// afterwards, since records shift and the array may move.
uint32_t InsereixLiniaMagatzem(MAGATZEM_LINIES *m, uint32_t index)
{
    if (m->n_linies == m->capacitat_linies || !m->linies)
    {
        uint64_t nova = static_cast<uint64_t>(m->capacitat_linies) + PAS_LINIES;
        auto *n = nova > UINT32_MAX
                      ? nullptr
                      : static_cast<LINIA_MAGATZEM *>(realloc(m->linies, nova * sizeof(LINIA_MAGATZEM)));
        if (!n)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
        // realloc leaves the added records with undefined contents.
        memset(n + m->capacitat_linies, 0, PAS_LINIES * sizeof(LINIA_MAGATZEM));
        m->linies = n;
        m->capacitat_linies = static_cast<uint32_t>(nova);
    }
    memmove(m->linies + index + 1, m->linies + index,
            static_cast<size_t>(m->n_linies - index) * sizeof(LINIA_MAGATZEM));
    m->n_linies++;
    memset(&m->linies[index], 0, sizeof(LINIA_MAGATZEM));
    // Zeroing alone is not enough, as the levels need their NIVELL_PROPI mark.
    BuidaLiniaMagatzem(m, index);
    // The records behind the new one have changed address, so what they hold about their own place
    // is made again.
    RefaAutoreferenciesLinies(m->linies + index + 1, m->n_linies - index - 1);
    return 0;
}

void TreuVertexsLinia(MAGATZEM_LINIES *m, uint32_t index)
{
    LINIA_MAGATZEM *l = &m->linies[index];
    // The envelopes were computed from these vertices and go with them. The whole record array is
    // passed because other lines have entries in the same pool.
    TreuEnvolupantsLinia(&m->reserva, l, m->linies, m->n_linies);
    // The reference is cleared only if the gap was closed; after an internal error the record
    // stays as it was.
    if (l->n_vertexs && TreuVertexsMagatzem(m, l->n_vertexs, l->vertexs) == 0) BuidaVertexsLinia(l);
}

void TreuOrigensLinia(MAGATZEM_LINIES *m, uint32_t index)
{
    LINIA_MAGATZEM *l = &m->linies[index];
    if (l->n_origens && TreuOrigensMagatzem(m, l->n_origens, l->origens) == 0) BuidaOrigensLinia(l);
}

void TreuAlcadesLinia(MAGATZEM_LINIES *m, uint32_t index)
{
    LINIA_MAGATZEM *l = &m->linies[index];
    if (l->alcades_per_vertex && TreuAlcadesMagatzem(m, NombreAlcadesLinia(l), l->alcades) == 0)
        BuidaAlcadesLinia(l);
}

// Removes one line with its data and shifts the ones behind it. Each call closes the gaps and
// visits the references of all lines, so for many lines EliminaLiniesMarcades does the work in one
// pass.
void EliminaLiniaMagatzem(MAGATZEM_LINIES *m, uint32_t index)
{
    TreuOrigensLinia(m, index);
    // Without either option only the origins are taken out, and the vertices and heights stay in
    // the shared arrays.
    if (m->opcions & (OPCIO_LINIES_ARCS | OPCIO_LINIES_ARCS_SENSE_RETALL))
    {
        // Heights go before vertices: their number is the heights per vertex times the vertices,
        // and TreuVertexsLinia sets the vertex count to 0.
        TreuAlcadesLinia(m, index);
        TreuVertexsLinia(m, index);
    }
    memmove(m->linies + index, m->linies + index + 1,
            static_cast<size_t>(m->n_linies - index - 1) * sizeof(LINIA_MAGATZEM));
    m->n_linies--;
    RefaAutoreferenciesLinies(m->linies + index, m->n_linies - index);
}

namespace
{
// A stretch [primer, primer + n) of a shared array or pool held by a removed line.
struct TRAM_TRET
{
    uint32_t primer;
    // Length of the stretch at first; after TreuTrams, the entries removed up to and including
    // this stretch.
    uint32_t n;
};

// Closes every gap of `trams` in v at once. Stretches outside the used entries are internal errors
// and stay; the accepted ones are kept in `trams`, sorted, for CompteTretAbans.
template <typename T>
void TreuTrams(T *v, uint32_t *usats, std::vector<TRAM_TRET> *trams, long linia)
{
    // Works in one sweep. With 10 entries and stretches [2,4) and [6,7), entries 4 and 5 move to
    // 2, then 7 to 9 move to 4, and 7 entries remain.
    std::vector<TRAM_TRET> &t = *trams;
    std::vector<TRAM_TRET> valids;
    valids.reserve(t.size());
    for (const TRAM_TRET &r : t)
    {
        if (r.n == 0) continue;
        if (r.primer > *usats || r.n > *usats - r.primer)
        {
            if (linia)
                ErrorIntern(linia, MODUL); // envelope levels out of their pool are passed over silently
        }
        else
            valids.push_back(r);
    }
    std::sort(valids.begin(), valids.end(), [](const TRAM_TRET &a, const TRAM_TRET &b) { return a.primer < b.primer; });
    // `desti` is the end of what has been packed, and `origen` the first entry not yet looked at.
    // The sweep needs the stretches in order of their start, hence the sort.
    uint32_t desti = 0, origen = 0;
    for (const TRAM_TRET &r : valids)
    {
        if (r.primer < origen) continue; // overlapping stretches: not from distinct lines
        if (desti != origen) memmove(v + desti, v + origen, static_cast<size_t>(r.primer - origen) * sizeof(T));
        desti += r.primer - origen;
        origen = r.primer + r.n;
    }
    // The entries behind the last stretch, which the loop does not reach.
    if (desti != origen) memmove(v + desti, v + origen, static_cast<size_t>(*usats - origen) * sizeof(T));
    desti += *usats - origen;
    *usats = desti;
    // Running sums of the removed counts, for the references of the lines that stay.
    uint32_t suma = 0;
    // In the example above the lengths 2 and 1 become the sums 2 and 3.
    for (TRAM_TRET &r : valids)
    {
        suma += r.n;
        r.n = suma;
    }
    t.swap(valids);
}

// Entries removed before reference `ref` (stretches starting below it), from TreuTrams's sums.
uint32_t CompteTretAbans(const std::vector<TRAM_TRET> &t, uint32_t ref)
{
    // The last stretch that starts below `ref` holds the sum wanted. After stretches [2,4) and
    // [6,7), reference 4 gives 2 and becomes 2, and reference 7 gives 3 and becomes 4.
    auto it = std::lower_bound(t.begin(), t.end(), ref, [](const TRAM_TRET &r, uint32_t x) { return r.primer < x; });
    return it == t.begin() ? 0 : (it - 1)->n;
}
} // namespace

// `treure` has one byte per line, not 0 for those to remove. The stretches of the removed lines
// are gathered first, then each shared array is packed once, and at last the references are
// lowered and the records moved together. Returns how many lines were removed; the others keep
// their order.
uint32_t EliminaLiniesMarcades(MAGATZEM_LINIES *m, const uint8_t *treure)
{
    uint32_t primera = m->n_linies;
    for (uint32_t i = 0; i < m->n_linies; i++)
        if (treure[i])
        {
            primera = i;
            break;
        }
    if (primera == m->n_linies) return 0;
    const bool arcs = (m->opcions & (OPCIO_LINIES_ARCS | OPCIO_LINIES_ARCS_SENSE_RETALL)) != 0;
    std::vector<TRAM_TRET> origens, alcades, vertexs, nivells[NIVELLS_ENVOLUPANTS];
    for (uint32_t i = primera; i < m->n_linies; i++)
    {
        if (!treure[i]) continue;
        const LINIA_MAGATZEM &l = m->linies[i];
        if (l.n_origens) origens.push_back({l.origens, l.n_origens});
        // As in EliminaLiniaMagatzem, without those options vertices, heights and envelope levels
        // stay where they are. Their lists are then empty, and the references below are lowered by
        // 0.
        if (!arcs) continue;
        if (l.alcades_per_vertex) alcades.push_back({l.alcades, NombreAlcadesLinia(&l)});
        // Only levels of two envelopes or more have entries in the pool; the first level below
        // that ends the search.
        for (int k = 0; k < NIVELLS_ENVOLUPANTS && l.n_nivells[k] >= 2; k++)
            nivells[k].push_back({l.nivells[k], l.n_nivells[k]});
        if (l.n_vertexs) vertexs.push_back({l.vertexs, l.n_vertexs});
    }
    TreuTrams(m->origens, &m->n_origens, &origens, __LINE__);
    TreuTrams(m->alcades, &m->n_alcades, &alcades, __LINE__);
    TreuTrams(m->vertexs, &m->n_vertexs, &vertexs, __LINE__);
    // The 0 instead of a line number makes TreuTrams pass over stretches out of range without an
    // internal error.
    for (int k = 0; k < NIVELLS_ENVOLUPANTS; k++)
        if (!nivells[k].empty()) TreuTrams(m->reserva.nivell[k], &m->reserva.n[k], &nivells[k], 0);
    uint32_t desti = 0;
    // Starts at 0 and not at `primera`: a line before the first removed one keeps its place, but
    // its entries may lie behind removed ones in the shared arrays.
    for (uint32_t i = 0; i < m->n_linies; i++)
    {
        if (treure[i]) continue;
        LINIA_MAGATZEM &l = m->linies[i];
        if (l.n_origens) l.origens -= CompteTretAbans(origens, l.origens);
        if (l.alcades_per_vertex) l.alcades -= CompteTretAbans(alcades, l.alcades);
        if (l.n_vertexs) l.vertexs -= CompteTretAbans(vertexs, l.vertexs);
        for (int k = 0; k < NIVELLS_ENVOLUPANTS; k++)
            if (l.n_nivells[k] >= 2) l.nivells[k] -= CompteTretAbans(nivells[k], l.nivells[k]);
        // `desti` is never ahead of i, so no record is overwritten before it has been read.
        if (desti != i) m->linies[desti] = l;
        desti++;
    }
    uint32_t tretes = m->n_linies - desti;
    m->n_linies = desti;
    // Only the records from the first removed one on can have changed place.
    RefaAutoreferenciesLinies(m->linies + primera, m->n_linies - primera);
    return tretes;
}

// Keeps the first k vertices of the line with their heights and computes its envelopes again. A k
// not below the vertex count leaves the line as it is and returns 0. Returns 1 on failure.
uint32_t TallaLiniaAVertex(MAGATZEM_LINIES *m, uint32_t index, uint32_t k)
{
    LINIA_MAGATZEM *l = &m->linies[index];
    if (k >= l->n_vertexs) return 0;
    // Done while the line still has all its vertices; the envelopes cover some that are about to
    // go.
    TreuEnvolupantsLinia(&m->reserva, l, m->linies, m->n_linies);
    uint32_t treure = l->n_vertexs - k;
    if (TreuVertexsMagatzem(m, treure, l->vertexs + k)) return 1;
    // Heights are stored vertex after vertex. Cutting 5 vertices with 2 heights each at k = 3
    // removes 4 heights, from the seventh of the line on.
    if (l->alcades_per_vertex &&
        TreuAlcadesMagatzem(m, treure * l->alcades_per_vertex, l->alcades + k * l->alcades_per_vertex))
        return 1;
    l->n_vertexs = k;
    // The line stays in the store as a record without vertices, and there is nothing to compute
    // envelopes from.
    if (k == 0)
    {
        BuidaVertexsLinia(l);
        BuidaAlcadesLinia(l);
        return 0;
    }
    // Only the result 2 counts as a failure here.
    return CalculaEnvolupantsLinia(m, l) == 2 ? 1 : 0;
}

uint32_t TreuVertexLinia(MAGATZEM_LINIES *m, uint32_t index, uint32_t i)
{
    LINIA_MAGATZEM *l = &m->linies[index];
    if (i >= l->n_vertexs)
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    PUNT_2D *v = DonaVertexsLinia(m, l);
    // Vertex i is covered by those behind it and the last one is left twice, for TallaLiniaAVertex
    // to cut: removing 1 from A B C D gives A C D D and then A C D. The shared array shrinks in
    // that call only.
    memmove(v + i, v + i + 1, static_cast<size_t>(l->n_vertexs - i - 1) * sizeof(PUNT_2D));
    if (l->alcades_per_vertex)
    {
        uint32_t k = l->alcades_per_vertex;
        double *z = DonaAlcadesLinia(m, l);
        // The heights make the same move, k values per vertex, before the common cut, so that each
        // vertex keeps its own.
        memmove(z + i * k, z + (i + 1) * k, static_cast<size_t>(l->n_vertexs - i - 1) * k * sizeof(double));
    }
    return TallaLiniaAVertex(m, index, l->n_vertexs - 1);
}

// ---- Release

void AlliberaLiniaMagatzem(LINIA_MAGATZEM *l)
{
    // Frees no memory: what a line refers to lies in the shared arrays, which
    // AlliberaMagatzemLinies releases as a whole.
    BuidaVertexsLinia(l);
    BuidaOrigensLinia(l);
    BuidaAlcadesLinia(l);
}

// Releases what the layer record owns but not the record itself, which is an element of the array
// `capes`. Accepts null.
void AlliberaCapaEntradaLinies(CAPA_ENTRADA_LINIES *capa)
{
    if (!capa) return;
    AlliberaIAnulla(free, capa->nom, capa->nom_poligons, capa->arcs_seleccionats, capa->mapa_camps,
                    capa->registre);
    if (capa->fitxer) fclose(capa->fitxer);
    capa->fitxer = nullptr;
    // Only forgotten, not freed here.
    capa->condicions = nullptr;
    capa->n_arcs_seleccionats = 0;
    if (capa->taula) DestrueixBDXP(capa->taula);
    capa->taula = nullptr;
}

// Gives back the vertices and line records while the store keeps its origins, heights and layers.
// The two work blocks are optional: a null argument is passed over, and a block given must come
// from malloc, as it is released with free and its pointer set to null.
void AlliberaVertexsILinies(MAGATZEM_LINIES *m, void **treball1, void **treball2)
{
    for (uint32_t i = 0; i < m->n_linies; i++)
        BuidaVertexsLinia(&m->linies[i]);
    AlliberaVector(m->vertexs, m->n_vertexs, m->capacitat_vertexs);
    AlliberaVector(m->linies, m->n_linies, m->capacitat_linies);
    if (treball1)
    {
        free(*treball1);
        *treball1 = nullptr;
    }
    if (treball2)
    {
        free(*treball2);
        *treball2 = nullptr;
    }
}

// Releases everything the store holds, but not the store structure, which belongs to the caller.
// Accepts null, and also a store that was only partly filled.
void AlliberaMagatzemLinies(MAGATZEM_LINIES *m)
{
    if (!m) return;
    for (uint32_t i = 0; i < m->n_linies; i++)
        AlliberaLiniaMagatzem(&m->linies[i]);
    AlliberaVector(m->linies, m->n_linies, m->capacitat_linies);
    AlliberaVector(m->vertexs, m->n_vertexs, m->capacitat_vertexs);
    AlliberaReservaEnvolupants(&m->reserva);
    // The layers are emptied before their array is freed, because their records lie inside it.
    for (uint32_t i = 0; m->capes && i < m->n_capes; i++)
        AlliberaCapaEntradaLinies(&m->capes[i]);
    free(m->capes);
    m->capes = nullptr;
    m->n_capes = 0;
    // The output is closed before the temporary layer is discarded, and the name of that layer is
    // freed only after it has been used for that.
    if (m->fitxer_sortida) fclose(m->fitxer_sortida);
    m->fitxer_sortida = nullptr;
    // A result that was not completed leaves an earlier layer of its name as it was.
    if (m->nom_temporal) DescartaCapaTemporal(m->nom_temporal);
    AlliberaIAnulla(free, m->nom_temporal, m->nom_sortida, m->arcs, m->extrems, m->longituds_ellipsoidals);
    AlliberaIAnulla(AlliberaMetaDades, m->md_resultat);
    AlliberaIAnulla(AlliberaBDXP, m->taula_resultat);
    AlliberaIAnulla(free, m->registre_a, m->registre_b);
    AlliberaVector(m->origens, m->n_origens, m->capacitat_origens);
    AlliberaVector(m->alcades, m->n_alcades, m->capacitat_alcades);
    AlliberaTransformacioSistRef(m->transformacio);
    m->transformacio = nullptr;
    AlliberaSistemaReferencia(m->sist_ref);
    m->sist_ref = nullptr;
    // These two blocks come from another allocator than the vertex counts beside them, so they
    // must not be given to free.
    if (m->vertexs_element) AlliberaGlobal(m->vertexs_element);
    if (m->alcades_element) AlliberaGlobal(m->alcades_element);
    free(m->n_vertexs_element);
    m->vertexs_element = nullptr;
    m->alcades_element = nullptr;
    m->n_vertexs_element = nullptr;
    AlliberaEnvolupantsMultinivell(&m->envolupants_multinivell);
    AlliberaIndexVertexs(&m->index_vertexs);
    BuidaAnellsContornRetall(m);
}

// Also usable on its own to drop the clipping outline of a store that goes on living. With the
// ring count at 0, CarregaCapaShapefile no longer computes envelopes to test against the outline.
void BuidaAnellsContornRetall(MAGATZEM_LINIES *m)
{
    free(m->contorn);
    free(m->n_vertexs_contorn);
    m->contorn = nullptr;
    m->n_vertexs_contorn = nullptr;
    m->n_anells_contorn = 0;
    AlliberaEnvolupantsMultinivell(&m->envolupants_contorn);
}

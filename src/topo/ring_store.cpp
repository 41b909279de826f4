// Ring structures of polygon building: each closed ring as a list of pointers into the vertex
// block, with the extremes of groups of 20, 400 and 8000 segments kept in three growing pools.
#include "topo/polygon_building.h"

#include "general/internal_error.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "win32/file_mapping.h"

#include <algorithm>
#include <cstring>

namespace
{
const char *const MODUL = "ciclarX";
const uint32_t GRUP = 20;

// Envelopes hold pointers, not coordinates: min_x and max_x point at a vertex, min_y and max_y
// straight at its y. Widening therefore only redirects pointers, and the strict comparisons keep
// the earlier vertex on a tie.
void Amplia(ENVOLUPANT_PUNTERS *e, const ENVOLUPANT_PUNTERS &o)
{
    if (o.min_x->x < e->min_x->x) e->min_x = o.min_x;
    if (o.max_x->x > e->max_x->x) e->max_x = o.max_x;
    if (*o.min_y < *e->min_y) e->min_y = o.min_y;
    if (*o.max_y > *e->max_y) e->max_y = o.max_y;
}

// Entry k of the upper level over entries 20k .. 20k + 19 of the lower one.
void ConstrueixNivell(ENVOLUPANT_PUNTERS *superior, uint32_t n_superior, const ENVOLUPANT_PUNTERS *inferior,
                      uint32_t n_inferior, MAGATZEM_ANELLS *m)
{
    for (uint32_t k = 0; k < n_superior; k++)
    {
        // With n_superior equal to Sostre(n_inferior), d is always a valid lower index and only
        // the last group can be short: 45 lower entries give 3 upper ones, the last over entries
        // 40 to 44.
        uint32_t d = k * GRUP, f = std::min(n_inferior, d + GRUP);
        superior[k] = inferior[d];
        // Each lower entry points at vertices of its own, which may lie anywhere in the mapped file:
        // a group of a long ring reads from as many places, so the pages go back entry by entry.
        for (uint32_t j = d; j < f; j++)
        {
            if (j > d) Amplia(&superior[k], inferior[j]);
            if (!m->mapa) continue;
            const ENVOLUPANT_PUNTERS *llegides[] = {&inferior[j], &superior[k]};
            for (const ENVOLUPANT_PUNTERS *e : llegides)
            {
                NotaMapaAnells(m, e->min_x);
                NotaMapaAnells(m, e->max_x);
                NotaMapaAnells(m, e->min_y);
                NotaMapaAnells(m, e->max_y);
            }
            PasMapaAnells(m);
        }
    }
}

// Needs n of at least 1, as the first entry is the starting value.
void Extrems(const ENVOLUPANT_PUNTERS *e, uint32_t n, ENVOLUPANT_PUNTERS *r)
{
    *r = e[0];
    for (uint32_t j = 1; j < n; j++)
        Amplia(r, e[j]);
}

// Division by the group size rounded up: 40 gives 2, 41 gives 3 and 0 gives 0.
uint32_t Sostre(uint32_t a)
{
    return (a + GRUP - 1) / GRUP;
}

// Returns a reference so that ReservaEnvolupantsNivell can move the ring's pointer when a pool is
// reallocated.
ENVOLUPANT_PUNTERS *&PunterNivell(ANELL_CICLAT &a, int nivell)
{
    return nivell == 0 ? a.nivell1 : nivell == 1 ? a.nivell2 : a.nivell3;
}

uint32_t CompteNivell(const ANELL_CICLAT &a, int nivell)
{
    return nivell == 0 ? a.n_nivell1 : nivell == 1 ? a.n_nivell2 : a.n_nivell3;
}
} // namespace

// The result points into the vertices themselves, so it is valid only while they stay in place.
// With n of 0 it returns 1 and leaves *e untouched.
uint32_t ExtremsVertexs(const PUNT_2D *const *v, uint32_t n, ENVOLUPANT_PUNTERS *e)
{
    if (n == 0) return 1;
    ENVOLUPANT_PUNTERS r{v[0], v[0], &v[0]->y, &v[0]->y};
    for (uint32_t i = 1; i < n; i++)
    {
        if (v[i]->x < r.min_x->x) r.min_x = v[i];
        if (v[i]->x > r.max_x->x) r.max_x = v[i];
        if (v[i]->y < *r.min_y) r.min_y = &v[i]->y;
        if (v[i]->y > *r.max_y) r.max_y = &v[i]->y;
    }
    *e = r;
    return 0;
}

// Returns the first free entry of the level's pool with room for n. With `font` the entries are
// copied in and counted at once; without it the caller fills them and then calls
// AvancaEnvolupantsNivell. Null comes after a message, with the old pool still in place.
ENVOLUPANT_PUNTERS *ReservaEnvolupantsNivell(MAGATZEM_ANELLS *m, int nivell, uint32_t n,
                                             const ENVOLUPANT_PUNTERS **font)
{
    RESERVES_ANELLS &r = m->reserves;
    uint64_t necessari = static_cast<uint64_t>(r.usades[nivell]) + n;
    if (necessari > r.capacitat[nivell])
    {
        // Grows by the fixed increment, or straight to what is needed if that is more: capacity
        // 1000, increment 500 and a need of 1700 give 1700. The sums are 64-bit so that they
        // cannot wrap before the limit test.
        uint64_t nova =
            std::max<uint64_t>(static_cast<uint64_t>(r.capacitat[nivell]) + r.increment[nivell], necessari);
        if (nova > UINT32_MAX)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return nullptr;
        }
        // Items are written whole before they are read: the grown block is not cleared.
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, nova * sizeof(ENVOLUPANT_PUNTERS));
        ENVOLUPANT_PUNTERS *b = h ? static_cast<ENVOLUPANT_PUNTERS *>(GlobalLock(h)) : nullptr;
        if (!b)
        {
            if (h) GlobalFree(h);
            MostraErrorMissatge(msg_general::No_mem);
            return nullptr;
        }
        ENVOLUPANT_PUNTERS *vell = r.base[nivell];
        memcpy(b, vell, static_cast<size_t>(r.usades[nivell]) * sizeof *b);
        // Earlier rings that have groups of their own at this level follow the pool; the ring being
        // built (the last one in use) sets its pointer after the reservation.
        ANELL_CICLAT *darrer = m->anell_lliure - 1;
        // A ring with fewer than two groups at this level points at its own `extrems`, outside the
        // pool, and must not be shifted.
        for (ANELL_CICLAT *a = m->anells; a < darrer; a++)
            if (CompteNivell(*a, nivell) > 1)
                PunterNivell(*a, nivell) = b + (PunterNivell(*a, nivell) - vell);
        // The source may itself lie in the pool being replaced; it is moved to the same position
        // in the new block before the old one is freed, since the copy below still reads it.
        if (font && *font >= vell && *font < vell + r.capacitat[nivell]) *font = b + (*font - vell);
        AlliberaGlobal(vell);
        r.base[nivell] = b;
        r.capacitat[nivell] = static_cast<uint32_t>(nova);
    }
    ENVOLUPANT_PUNTERS *lliure = r.base[nivell] + r.usades[nivell];
    if (font)
    {
        memcpy(lliure, *font, static_cast<size_t>(n) * sizeof *lliure);
        r.usades[nivell] += n;
    }
    return lliure;
}

// Until this call the entries filled in do not count as used: the next reservation would return
// the same place, and a growing pool would not copy them.
void AvancaEnvolupantsNivell(MAGATZEM_ANELLS *m, int nivell, uint32_t n)
{
    m->reserves.usades[nivell] += n;
}

void PasMapaAnells(MAGATZEM_ANELLS *m)
{
    if (m && m->mapa) KxAlliberaLecturaMapa(m->mapa, m->mida_mapa, &m->lectura, LLINDAR_MAPA_ANELLS);
}

// Works on the last ring of the list, which must already have its vertex pointers. Levels are
// built bottom up, each from the one below, until one group would cover the ring; from there on
// the level pointers lead to the ring's own `extrems`.
uint32_t CalculaEnvolupantsAnell(ANELLS_POLIGON *llista, MAGATZEM_ANELLS *m)
{
    ANELL_CICLAT &a = *llista->darrer;
    uint32_t s = a.n_vertexs - 1;
    // For 9000 segments the counts are 450, 23 and 2, so all three pools are used; for 1000 they
    // are 50, 3 and 1, and the third level is just `extrems`.
    a.n_nivell1 = Sostre(s);
    a.n_nivell2 = Sostre(a.n_nivell1);
    a.n_nivell3 = Sostre(a.n_nivell2);
    if (a.n_nivell1 < 2)
    {
        ExtremsVertexs(a.vertexs, a.n_vertexs, &a.extrems);
        a.nivell1 = a.nivell2 = a.nivell3 = &a.extrems;
    }
    else
    {
        ENVOLUPANT_PUNTERS *n1 = ReservaEnvolupantsNivell(m, 0, a.n_nivell1, nullptr);
        if (!n1) return 1;
        for (uint32_t k = 0; k < a.n_nivell1; k++)
        {
            uint32_t d = k * GRUP;
            // A group of 20 segments has 21 vertices, the last shared with the next group. With 45
            // segments the groups start at 0, 20 and 40 and read 21, 21 and 6 vertices.
            const uint32_t n = std::min(GRUP, s - d) + 1;
            ExtremsVertexs(a.vertexs + d, n, &n1[k]);
            if (m->mapa)
                for (uint32_t i = 0; i < n; i++)
                    NotaMapaAnells(m, a.vertexs[d + i]);
            PasMapaAnells(m);
        }
        AvancaEnvolupantsNivell(m, 0, a.n_nivell1);
        a.nivell1 = n1;
        if (a.n_nivell2 < 2)
        {
            Extrems(n1, a.n_nivell1, &a.extrems);
            a.nivell2 = a.nivell3 = &a.extrems;
        }
        else
        {
            // Each level has a pool of its own, so growing this one leaves the level 1 entries
            // where they are.
            ENVOLUPANT_PUNTERS *n2 = ReservaEnvolupantsNivell(m, 1, a.n_nivell2, nullptr);
            if (!n2) return 1;
            ConstrueixNivell(n2, a.n_nivell2, a.nivell1, a.n_nivell1, m);
            AvancaEnvolupantsNivell(m, 1, a.n_nivell2);
            a.nivell2 = n2;
            if (a.n_nivell3 < 2)
            {
                Extrems(n2, a.n_nivell2, &a.extrems);
                a.nivell3 = &a.extrems;
            }
            else
            {
                ENVOLUPANT_PUNTERS *n3 = ReservaEnvolupantsNivell(m, 2, a.n_nivell3, nullptr);
                if (!n3) return 1;
                ConstrueixNivell(n3, a.n_nivell3, a.nivell2, a.n_nivell2, m);
                AvancaEnvolupantsNivell(m, 2, a.n_nivell3);
                a.nivell3 = n3;
                Extrems(n3, a.n_nivell3, &a.extrems);
            }
        }
    }
    // The first ring sets the list's extremes, as there is nothing earlier to widen.
    if (llista->primer == &a)
        llista->extrems = a.extrems;
    else
        Amplia(&llista->extrems, a.extrems);
    return 0;
}

// Chains the arcs of one cycle into a ring of vertex pointers, links it at the end of the list and
// computes its envelopes. The free positions of the store advance only after every arc has passed
// its checks. Returns 0 without adding a ring when there are no entries, 1 on failure.
uint32_t AfegeixAnellPoligon(ANELLS_POLIGON *llista, MAGATZEM_ANELLS *m, const VERTEXS_ARCS *lector,
                             const COSTAT_ARC *entrades, uint32_t n_entrades, const REGISTRE_ARC *arcs,
                             const REGISTRE_POLIGON * /*poligon*/)
{
    // The record's word at +40 counts outer rings only (none for polygon 0, which has rings).
    if (n_entrades == 0) return 0;
    // The store is sized for the worst case; passing it would be a fault of the cycling.
    if (m->anell_lliure >= m->anells + m->capacitat_anells || !lector->bloc)
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    ANELL_CICLAT *nou = m->anell_lliure;
    *nou = ANELL_CICLAT{};
    nou->vertexs = m->punter_lliure;
    const PUNT_2D **slot = m->punter_lliure;
    const PUNT_2D **final_punters = m->punters + m->capacitat_punters;
    for (uint32_t k = 0; k < n_entrades; k++)
    {
        const REGISTRE_ARC &arc = arcs[entrades[k].arc];
        uint32_t n = arc.n_vertexs;
        // An offset below the base wraps here to a meaningless index; the first test below rejects
        // it before it is used.
        uint64_t primer = (static_cast<uint64_t>(arc.offset_vertexs) - lector->offset_base) / MIDA_VERTEX;
        // Room is required for all n pointers, although the ring advances by n - 1, because the
        // whole arc is written.
        if (arc.offset_vertexs < lector->offset_base || n < 2 || primer + n > lector->n_bloc ||
            slot + n > final_punters)
        {
            ErrorIntern(__LINE__, MODUL);
            return 1;
        }
        const PUNT_2D *v = lector->bloc + primer;
        // A reversed arc only has its pointers written backwards; the vertices keep their order in
        // the block.
        if (entrades[k].indicadors & ARC_INVERTIT)
            for (uint32_t i = 0; i < n; i++)
                slot[i] = v + (n - 1 - i);
        else
            for (uint32_t i = 0; i < n; i++)
                slot[i] = v + i;
        // The last pointer of each arc is overwritten by the first of the next, their common node.
        // Arcs of 5 and 4 vertices advance 4 and 3, and the final one added after the loop makes 8
        // pointers.
        nou->n_vertexs += n - 1;
        slot += n - 1;
        NotaMapaAnells(m, &arc);
        PasMapaAnells(m);
    }
    nou->n_vertexs += 1;
    slot += 1;
    m->punter_lliure = slot;
    // Must precede the envelopes: ReservaEnvolupantsNivell takes the ring just before
    // `anell_lliure` as the one being built.
    m->anell_lliure = nou + 1;
    if (llista->n_anells == 0)
        llista->primer = nou;
    else
        llista->darrer->seguent = nou;
    llista->darrer = nou;
    llista->n_anells++;
    return CalculaEnvolupantsAnell(llista, m);
}

// The envelope pools of the line store and the multilevel envelopes of a line.
#include "general/growable_array.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "topo/line_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
uint32_t Sostre(uint32_t a, uint32_t b)
{
    // Division rounded up, so 0 gives 0. The sum is made in 64 bits because a + b - 1 could
    // overflow 32.
    return static_cast<uint32_t>((static_cast<uint64_t>(a) + b - 1) / b);
}

void Uneix(ENVOLUPANT *desti, const ENVOLUPANT &font)
{
    desti->MinX = std::min(desti->MinX, font.MinX);
    desti->MaxX = std::max(desti->MaxX, font.MaxX);
    desti->MinY = std::min(desti->MinY, font.MinY);
    desti->MaxY = std::max(desti->MaxY, font.MaxY);
}

// The union of `n` envelopes.
ENVOLUPANT Unio(const ENVOLUPANT *e, uint32_t n)
{
    // Starts from the first envelope, so n must be at least 1.
    ENVOLUPANT r = e[0];
    for (uint32_t i = 1; i < n; i++)
        Uneix(&r, e[i]);
    return r;
}

// Level k + 1 over the c envelopes of level k (already in the pool at `inferior`).
bool OmpleNivell(RESERVA_ENVOLUPANTS *reserva, LINIA_MAGATZEM *l, int k, uint32_t c)
{
    // Needs level k - 1 already filled and k at least 1. The pools are separate arrays, so growing
    // pool k does not move the envelopes read from below.
    ENVOLUPANT *nou = ReservaEnvolupants(reserva, k, c, nullptr);
    if (!nou) return false;
    l->nivells[k] = reserva->n[k];
    const ENVOLUPANT *inferior = reserva->nivell[k - 1] + l->nivells[k - 1];
    uint32_t n_inferior = l->n_nivells[k - 1];
    for (uint32_t j = 0; j < c; j++)
    {
        uint32_t primer = j * SEGMENTS_NIVELL_ENVOLUPANT;
        // The last group may be short and takes what is left.
        nou[j] = Unio(inferior + primer, std::min(SEGMENTS_NIVELL_ENVOLUPANT, n_inferior - primer));
    }
    SumaEnvolupantsReservats(reserva, k, c);
    return true;
}
} // namespace

const ENVOLUPANT *DonaEnvolupantNivell(const MAGATZEM_LINIES *m, const LINIA_MAGATZEM *l, int k, uint32_t j)
{
    // A level of fewer than two envelopes is not in the pool; the line's own envelope stands for
    // it and j is ignored.
    if (l->n_nivells[k] < 2) return &l->envolupant;
    return m->reserva.nivell[k] + l->nivells[k] + j;
}

uint32_t IniciaReservaEnvolupants(RESERVA_ENVOLUPANTS *reserva, uint32_t n)
{
    *reserva = RESERVA_ENVOLUPANTS{};
    // For n = 100 the capacities are 1000, 34 and 13 and the growth steps 500, 50 and 25. A step
    // can be 0 for small n, which ReservaEnvolupants covers by growing at least by what is asked.
    const uint32_t capacitats[NIVELLS_ENVOLUPANTS] = {n * 10, n / 3 + 1, n / 8 + 1};
    const uint32_t passos[NIVELLS_ENVOLUPANTS] = {n * 5, n / 2, n / 4};
    for (int k = 0; k < NIVELLS_ENVOLUPANTS; k++)
    {
        reserva->nivell[k] = static_cast<ENVOLUPANT *>(calloc(capacitats[k], sizeof(ENVOLUPANT)));
        if (!reserva->nivell[k])
        {
            // The structure was cleared at the start, so pools not yet allocated are null here.
            AlliberaReservaEnvolupants(reserva);
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
        reserva->capacitat[k] = capacitats[k];
        reserva->pas[k] = passos[k];
    }
    return 0;
}

ENVOLUPANT *ReservaEnvolupants(RESERVA_ENVOLUPANTS *reserva, int k, uint32_t m, const ENVOLUPANT *font)
{
    // With a source the envelopes are copied and counted. Without one the caller gets the first
    // free slot, fills it and then calls SumaEnvolupantsReservats; until then a second call
    // returns the same place. The pointer is good until this pool next grows.
    ENVOLUPANT *base = reserva->nivell[k];
    if (static_cast<uint64_t>(reserva->n[k]) + m > reserva->capacitat[k])
    {
        // Grows by the step or by m, whichever is larger: from 1000 with step 500, asking for 20
        // gives 1500 and asking for 600 gives 1600. On failure the old pool is untouched.
        uint64_t nova = static_cast<uint64_t>(reserva->capacitat[k]) + std::max(m, reserva->pas[k]);
        ENVOLUPANT *n =
            nova > UINT32_MAX ? nullptr : static_cast<ENVOLUPANT *>(calloc(nova, sizeof(ENVOLUPANT)));
        if (!n)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return nullptr;
        }
        if (reserva->n[k]) memcpy(n, base, static_cast<size_t>(reserva->n[k]) * sizeof(ENVOLUPANT));
        // A source inside the old pool moves with it.
        if (font && base && font >= base && font < base + reserva->capacitat[k]) font = n + (font - base);
        free(base);
        reserva->nivell[k] = base = n;
        reserva->capacitat[k] = static_cast<uint32_t>(nova);
    }
    ENVOLUPANT *lliure = base + reserva->n[k];
    if (font)
    {
        memmove(lliure, font, static_cast<size_t>(m) * sizeof(ENVOLUPANT));
        reserva->n[k] += m;
    }
    return lliure;
}

void SumaEnvolupantsReservats(RESERVA_ENVOLUPANTS *reserva, int k, uint32_t m)
{
    reserva->n[k] += m;
}

void TreuEnvolupantsLinia(RESERVA_ENVOLUPANTS *reserva, LINIA_MAGATZEM *linia, LINIA_MAGATZEM *linies,
                          uint32_t n_linies)
{
    // Closes the gap in each pool and lowers the starts of the lines stored after it. Removing 3
    // envelopes at 4 from a pool of 10 moves entries 7 to 9 down to 4, and a line that started at
    // 7 now starts at 4. `linies` must therefore hold every line that uses these pools.
    for (int k = 0; k < NIVELLS_ENVOLUPANTS && linia->n_nivells[k] >= 2; k++)
    {
        uint32_t primer = linia->nivells[k], m = linia->n_nivells[k];
        if (primer > reserva->n[k] || m > reserva->n[k] - primer) break;
        // When the entries are the last of the pool nothing moves, so the pass over the lines is
        // spared.
        const bool darrer = primer + m == reserva->n[k];
        memmove(reserva->nivell[k] + primer, reserva->nivell[k] + primer + m,
                static_cast<size_t>(reserva->n[k] - primer - m) * sizeof(ENVOLUPANT));
        reserva->n[k] -= m;
        for (uint32_t i = 0; !darrer && i < n_linies; i++)
        {
            LINIA_MAGATZEM &l = linies[i];
            // A level of fewer than two envelopes has no place in the pool, so its start must not
            // be shifted.
            if (&l != linia && l.n_nivells[k] >= 2 && l.nivells[k] > primer) l.nivells[k] -= m;
        }
    }
    BuidaNivellsLinia(linia);
}

void RefaAutoreferenciesLinies(LINIA_MAGATZEM *linies, uint32_t n_linies)
{
    for (uint32_t i = 0; i < n_linies; i++)
    {
        LINIA_MAGATZEM &l = linies[i];
        // The first level not held in a pool; it and those above refer to the line's own envelope.
        // Counts of 3, 1, 1 give 1, so levels 1 and 2 are marked.
        int des_de = l.n_nivells[0] < 2   ? 0
                     : l.n_nivells[1] < 2 ? 1
                     : l.n_nivells[2] < 2 ? 2
                                          : NIVELLS_ENVOLUPANTS;
        for (int k = des_de; k < NIVELLS_ENVOLUPANTS; k++)
            l.nivells[k] = NIVELL_PROPI;
    }
}

uint32_t ComprovaReservaEnvolupants(const MAGATZEM_LINIES *m)
{
    // Compares, for each pool, the envelopes the lines claim with the number counted in it. Ranges
    // are not examined, so overlapping ones with the right total pass.
    uint64_t suma[NIVELLS_ENVOLUPANTS] = {};
    for (uint32_t i = 0; i < m->n_linies; i++)
        for (int k = 0; k < NIVELLS_ENVOLUPANTS; k++)
            if (m->linies[i].n_nivells[k] >= 2) suma[k] += m->linies[i].n_nivells[k];
    for (int k = 0; k < NIVELLS_ENVOLUPANTS; k++)
        if (suma[k] != m->reserva.n[k]) return 1;
    return 0;
}

void AlliberaReservaEnvolupants(RESERVA_ENVOLUPANTS *reserva)
{
    for (int k = 0; k < NIVELLS_ENVOLUPANTS; k++)
    {
        AlliberaVector(reserva->nivell[k], reserva->n[k], reserva->capacitat[k]);
    }
}

uint32_t CalculaEnvolupantsLinia(MAGATZEM_LINIES *m, LINIA_MAGATZEM *l)
{
    // The old entries go first, because the new levels are appended at the end of the pools. Gives
    // 0 when done, 1 for a line without vertices and 2 when memory ran out.
    if (l->n_nivells[0] >= 2) TreuEnvolupantsLinia(&m->reserva, l, m->linies, m->n_linies);
    BuidaNivellsLinia(l);
    if (l->n_vertexs == 0) return 1;
    const PUNT_2D *v = DonaVertexsLinia(m, l);
    // Envelopes cover segments, not vertices. With S segments per envelope, 2S + 2 vertices have
    // 2S + 1 segments and need 3 envelopes on level 0.
    uint32_t s = l->n_vertexs - 1;
    uint32_t c[NIVELLS_ENVOLUPANTS];
    c[0] = Sostre(s, SEGMENTS_NIVELL_ENVOLUPANT);
    c[1] = Sostre(c[0], SEGMENTS_NIVELL_ENVOLUPANT);
    c[2] = Sostre(c[1], SEGMENTS_NIVELL_ENVOLUPANT);
    for (int k = 0; k < NIVELLS_ENVOLUPANTS; k++)
        l->n_nivells[k] = c[k];
    // One envelope or none, as for a single vertex: the whole envelope is enough and the pools are
    // not used.
    if (c[0] < 2)
    {
        CalculaEnvolupantVertexs(v, l->n_vertexs, &l->envolupant);
        return 0;
    }

    ENVOLUPANT *nivell0 = ReservaEnvolupants(&m->reserva, 0, c[0], nullptr);
    if (!nivell0)
    {
        // Clears the counts set above, so that the line does not claim envelopes the pool does not
        // have.
        BuidaNivellsLinia(l);
        return 2;
    }
    l->nivells[0] = m->reserva.n[0];
    for (uint32_t j = 0; j < c[0]; j++)
    {
        uint32_t primer = j * SEGMENTS_NIVELL_ENVOLUPANT;
        // S segments have S + 1 vertices, so neighbouring blocks share a vertex and no segment
        // between them is missed. The last block takes the vertices left.
        uint32_t n = std::min(SEGMENTS_NIVELL_ENVOLUPANT + 1, l->n_vertexs - primer);
        CalculaEnvolupantVertexs(v + primer, n, &nivell0[j]);
    }
    SumaEnvolupantsReservats(&m->reserva, 0, c[0]);
    for (int k = 1; k < NIVELLS_ENVOLUPANTS && c[k] >= 2; k++)
        if (!OmpleNivell(&m->reserva, l, k, c[k]))
        {
            // The levels already counted go back, so that the pools stay consistent.
            for (int j = k; j < NIVELLS_ENVOLUPANTS; j++)
                l->n_nivells[j] = 1;
            TreuEnvolupantsLinia(&m->reserva, l, m->linies, m->n_linies);
            return 2;
        }
    // The whole envelope is the union of the highest level held in a pool.
    int alt = c[2] >= 2 ? 2 : c[1] >= 2 ? 1 : 0;
    l->envolupant = Unio(m->reserva.nivell[alt] + l->nivells[alt], c[alt]);
    RefaAutoreferenciesLinies(l, 1);
    return 0;
}

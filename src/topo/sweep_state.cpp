/*
 * Keeps the one process-wide state of the sweep, turns record slots into points and segments,
 * compares points and links segment ends in pairs. A segment is held as two EXTREM_SEGMENT
 * records, one in the array of each of its points, and both carry the same four references, so
 * either end leads to the other. AfegeixSegmentPunts orders the two points and writes such a pair;
 * VerificaExtremsPunts walks the point tree and checks the pairs. The trees must be set in the
 * state before a slot is resolved.
 */
#include "topo/sweep_state.h"

#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "topo/sweep_points.h"
#include "vector/tolerance_geometry.h"

#include <cstdlib>

namespace
{
const char MODUL[] = "include\\topo\\linarc2r";
constexpr double SENSE_VALOR = 2.9e+301;

ESTAT_ESCOMBRAT g_estat;
bool g_iniciat = false;

void EstatInicial(ESTAT_ESCOMBRAT *e)
{
    *e = ESTAT_ESCOMBRAT{};
    // Slot 0 is a real record, so the zeros of the line above would name one; NIL_RB says there is
    // none.
    e->punt_actual = e->node_actual = e->punt_mes_primer = NIL_RB;
    // The bounds start reversed, so the first ordinary coordinate compared with them replaces both
    // ends of its range.
    e->extensio = {SENSE_VALOR, -SENSE_VALOR, SENSE_VALOR, -SENSE_VALOR};
}

void *Registre(ARBRE_RB *t, uint32_t slot)
{
    // The address holds only until an insertion moves the record array, so callers keep the slot
    // and not the pointer.
    return t->elements + static_cast<size_t>(t->mida_element) * slot;
}

// Makes room for one more end at a point (2 entries at first, then 4 more); false after 264.
bool AmpliaExtrems(PUNT_ESCOMBRAT *p)
{
    if (p->n_extrems < p->capacitat_extrems) return true;
    const int linia = p->extrems ? 4812 : 4801;
    // The capacity runs 2, 6, 10 and so on to 65534; the next step, 65538, is refused. An index
    // therefore never equals SENSE_EXTREM, which is kept to mean no end.
    const uint32_t nova = p->extrems ? p->capacitat_extrems + 4u : 2u;
    if (nova >= SENSE_EXTREM)
    {
        ErrorInternEscombrat(linia);
        return false;
    }
    // The result goes to a separate pointer, so after a failure the point still owns its old array
    // and count. After a success, references into the old array no longer hold.
    void *n = realloc(p->extrems, nova * sizeof(EXTREM_SEGMENT));
    if (!n)
    {
        // Lack of memory records its line without message 486, and a later internal error will
        // then report this line.
        if (g_estat.linia_error == 0) g_estat.linia_error = linia;
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    p->extrems = static_cast<EXTREM_SEGMENT *>(n);
    p->capacitat_extrems = static_cast<uint16_t>(nova);
    return true;
}
} // namespace

ESTAT_ESCOMBRAT &DonaEstatEscombrat()
{
    if (!g_iniciat)
    {
        EstatInicial(&g_estat);
        g_iniciat = true;
    }
    return g_estat;
}

void ReiniciaEstatEscombrat()
{
    EstatInicial(&g_estat);
    g_iniciat = true;
}

void ErrorInternEscombrat(int linia)
{
    ESTAT_ESCOMBRAT &e = DonaEstatEscombrat();
    // The first line recorded wins: after 217, a call with 1147 still reports 217, which points to
    // where the trouble began.
    if (e.linia_error == 0) e.linia_error = linia;
    ErrorIntern(e.linia_error, MODUL);
}

PUNT_ESCOMBRAT *DonaPuntEscombrat(uint32_t slot)
{
    if (slot == NIL_RB)
    {
        ErrorInternEscombrat(217);
        return nullptr;
    }
    return static_cast<PUNT_ESCOMBRAT *>(Registre(DonaEstatEscombrat().arbre_punts, slot));
}

// Gives the same record as DonaPuntEscombrat; only the error line for NIL_RB differs, 231 here and
// 217 there.
PUNT_ESCOMBRAT *DonaCoordPunt(uint32_t slot)
{
    if (slot == NIL_RB)
    {
        ErrorInternEscombrat(231);
        return nullptr;
    }
    return static_cast<PUNT_ESCOMBRAT *>(Registre(DonaEstatEscombrat().arbre_punts, slot));
}

EXTREM_SEGMENT *DonaSegmentArbre(uint32_t slot)
{
    if (slot == NIL_RB)
    {
        ErrorInternEscombrat(245);
        return nullptr;
    }
    return static_cast<EXTREM_SEGMENT *>(Registre(DonaEstatEscombrat().arbre_segments, slot));
}

int32_t ComparaPuntsAmbAjust(void *a, void *b)
{
    PUNT_ESCOMBRAT *pa = static_cast<PUNT_ESCOMBRAT *>(a);
    const PUNT_ESCOMBRAT *pb = static_cast<PUNT_ESCOMBRAT *>(b);
    PUNT_2D k{pa->x, pa->y};
    const PUNT_2D r{pb->x, pb->y};
    const int c = ComparaPuntsEscombrat(&k, &r, true, g_ToleranciaCoincidencia);
    // The comparison works on copies, and a snapped x goes back to the first record only; the
    // second record is not changed.
    pa->x = k.x;
    return c;
}

int32_t ComparaPunts(void *a, void *b)
{
    const PUNT_ESCOMBRAT *pa = static_cast<PUNT_ESCOMBRAT *>(a), *pb = static_cast<PUNT_ESCOMBRAT *>(b);
    PUNT_2D k{pa->x, pa->y};
    const PUNT_2D r{pb->x, pb->y};
    return ComparaPuntsEscombrat(&k, &r, false, g_ToleranciaCoincidencia);
}

int ComparaSlotsPunts(uint32_t p, uint32_t q)
{
    // Two different slots can also give 0, when the comparison finds their points coincident.
    if (p == q) return 0;
    return ComparaPunts(DonaCoordPunt(p), DonaCoordPunt(q));
}

uint32_t AfegeixSegmentPunts(uint32_t linia, uint32_t vertex_aqui, uint32_t vertex_alla, uint32_t punt_aqui,
                             uint32_t punt_alla, uint16_t parella)
{
    // NIL_RB has to be refused here, because the comparison below reads both records.
    if (punt_aqui == NIL_RB || punt_alla == NIL_RB)
    {
        ErrorInternEscombrat(1267);
        return 0;
    }
    // Negative means that the point here comes first in the sweep. Zero is refused, since a
    // segment needs distinct start and final points.
    const int ordre = ComparaSlotsPunts(punt_aqui, punt_alla);
    if (ordre == 0)
    {
        ErrorInternEscombrat(1147);
        return 0;
    }
    // Both pointers stay good to the end of the method: growing the ends moves each point's own
    // array, not the point records.
    PUNT_ESCOMBRAT *aqui = DonaPuntEscombrat(punt_aqui);
    PUNT_ESCOMBRAT *alla = DonaPuntEscombrat(punt_alla);
    if (parella != SENSE_EXTREM && parella >= alla->n_extrems)
    {
        ErrorInternEscombrat(1267);
        return 0;
    }
    // Room first at both points, so that a failure adds nothing.
    if (!AmpliaExtrems(aqui) || (parella == SENSE_EXTREM && !AmpliaExtrems(alla))) return 0;
    // With 2 ends here, 3 there and no partner given, the new ends take indexes 2 and 3. If the
    // point there is the earlier one, the start reference is (there, 3) and the final one (here,
    // 2).
    const uint16_t i_aqui = aqui->n_extrems;
    const uint16_t i_alla = parella == SENSE_EXTREM ? alla->n_extrems : parella;
    const bool aqui_primer = ordre < 0;
    EXTREM_SEGMENT e{};
    e.slot_segment = NIL_RB;
    e.linia = linia;
    e.linia_nova = NIL_RB;
    e.punt_inici = aqui_primer ? punt_aqui : punt_alla;
    e.extrem_inici = aqui_primer ? i_aqui : i_alla;
    e.punt_final = aqui_primer ? punt_alla : punt_aqui;
    e.extrem_final = aqui_primer ? i_alla : i_aqui;
    // The reference is taken after the room was made, because growing may have moved the array.
    EXTREM_SEGMENT &ea = aqui->extrems[i_aqui];
    ea = e;
    ea.tipus = aqui_primer ? EXTREM_INICI : EXTREM_FINAL;
    ea.vertex = vertex_aqui;
    ea.vertex_altre = vertex_alla;
    aqui->n_extrems++;
    EXTREM_SEGMENT &eb = alla->extrems[i_alla];
    if (parella == SENSE_EXTREM)
    {
        eb = e;
        eb.vertex = vertex_alla;
        eb.vertex_altre = vertex_aqui;
        alla->n_extrems++;
    }
    else
    {
        // A relinked end keeps its line and vertices; only its partner and kind change.
        eb.punt_inici = e.punt_inici;
        // The end that was the partner before still refers to this one until the caller relinks it
        // too. As the line is kept, `linia` must be the line this end already has, or
        // VerificaExtremsPunts will fail.
        eb.extrem_inici = e.extrem_inici;
        eb.punt_final = e.punt_final;
        eb.extrem_final = e.extrem_final;
    }
    eb.tipus = aqui_primer ? EXTREM_FINAL : EXTREM_INICI;
    return 1;
}

namespace
{
// The end at (point slot, index), or null when there is none.
const EXTREM_SEGMENT *ExtremA(uint32_t punt, uint16_t index)
{
    const ESTAT_ESCOMBRAT &e = DonaEstatEscombrat();
    // A bad slot gives null here and not an error through DonaPuntEscombrat, so the check can fail
    // without a message.
    if (punt == NIL_RB || punt >= e.arbre_punts->usats) return nullptr;
    const PUNT_ESCOMBRAT *p = static_cast<PUNT_ESCOMBRAT *>(Registre(e.arbre_punts, punt));
    return index < p->n_extrems ? &p->extrems[index] : nullptr;
}
} // namespace

bool VerificaExtremsPunts()
{
    ARBRE_RB *t = DonaEstatEscombrat().arbre_punts;
    if (!t) return true;
    for (uint32_t n = NodeMinimArbreRB(t); n != NIL_RB; n = SuccessorArbreRB(t, n))
    {
        const uint32_t slot = t->llista[n].element;
        const PUNT_ESCOMBRAT *p = static_cast<PUNT_ESCOMBRAT *>(Registre(t, slot));
        for (uint16_t i = 0; i < p->n_extrems; i++)
        {
            const EXTREM_SEGMENT &e = p->extrems[i];
            const bool inici = e.tipus == EXTREM_INICI;
            if (!inici && e.tipus != EXTREM_FINAL) return false;
            // This end is where its own references say, and its partner is the other kind there.
            if (inici ? (e.punt_inici != slot || e.extrem_inici != i)
                      : (e.punt_final != slot || e.extrem_final != i))
                return false;
            // A start end at point 5, index 1, with final reference (9, 0) needs a final end at
            // index 0 of point 9 that holds the same line and the same four references. Vertices
            // are not compared.
            const EXTREM_SEGMENT *q =
                inici ? ExtremA(e.punt_final, e.extrem_final) : ExtremA(e.punt_inici, e.extrem_inici);
            if (!q || q->tipus != (inici ? EXTREM_FINAL : EXTREM_INICI) || q->linia != e.linia ||
                q->punt_inici != e.punt_inici || q->extrem_inici != e.extrem_inici ||
                q->punt_final != e.punt_final || q->extrem_final != e.extrem_final)
                return false;
        }
    }
    return true;
}

#include "topo/sweep_contacts.h"

#include "general/message_boxes.h"
#include "messages/general.h"

#include <cstdlib>
#include <cstring>

uint32_t AfegeixALlistaUnica(uint32_t **llista, uint32_t *n, uint32_t *capacitat, uint32_t valor)
{
    for (uint32_t i = 0; i < *n; i++)
        if ((*llista)[i] == valor) return 1;
    if (*n >= *capacitat)
    {
        const uint32_t nova = *capacitat + 10;
        void *bloc = realloc(*llista, static_cast<size_t>(nova) * sizeof(uint32_t));
        if (!bloc)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 0;
        }
        *llista = static_cast<uint32_t *>(bloc);
        *capacitat = nova;
    }
    (*llista)[(*n)++] = valor;
    return 1;
}

namespace
{
// Lowers by one a reference (slot, index) to the point `punt` past `index`.
void Rebaixa(uint32_t ref_punt, uint16_t *ref_index, uint32_t punt, uint16_t index)
{
    if (ref_punt == punt && *ref_index > index && *ref_index != SENSE_EXTREM) (*ref_index)--;
}
} // namespace

void EliminaExtremPunt(PUNT_ESCOMBRAT *punt, uint16_t index)
{
    if (index >= punt->n_extrems) return;
    ARBRE_RB *t = DonaEstatEscombrat().arbre_punts;
    const uint32_t slot =
        static_cast<uint32_t>((reinterpret_cast<uint8_t *>(punt) - t->elements) / t->mida_element);
    for (uint16_t j = index + 1; j < punt->n_extrems; j++)
    {
        EXTREM_SEGMENT &e = punt->extrems[j];
        const bool inici = e.tipus == EXTREM_INICI;
        const uint32_t altre = inici ? e.punt_final : e.punt_inici;
        const uint16_t i_altre = inici ? e.extrem_final : e.extrem_inici;
        if (altre != slot && altre != NIL_RB)
        {
            PUNT_ESCOMBRAT *q = DonaPuntEscombrat(altre);
            if (q && i_altre < q->n_extrems)
            {
                EXTREM_SEGMENT &f = q->extrems[i_altre];
                Rebaixa(f.punt_inici, &f.extrem_inici, slot, index);
                Rebaixa(f.punt_final, &f.extrem_final, slot, index);
            }
        }
        Rebaixa(e.punt_inici, &e.extrem_inici, slot, index);
        Rebaixa(e.punt_final, &e.extrem_final, slot, index);
    }
    memmove(punt->extrems + index, punt->extrems + index + 1,
            static_cast<size_t>(punt->n_extrems - index - 1) * sizeof(EXTREM_SEGMENT));
    punt->n_extrems--;
}

void ActualitzaPuntMesPrimer(uint32_t punt)
{
    ESTAT_ESCOMBRAT &e = DonaEstatEscombrat();
    if (punt == NIL_RB) return;
    if (e.punt_mes_primer == NIL_RB || ComparaSlotsPunts(punt, e.punt_mes_primer) < 0)
        e.punt_mes_primer = punt;
}

// ---- The segment tree

#include "topo/segment_relations.h"
#include "topo/sweep_order.h"
#include "topo/sweep_points.h"
#include "vector/tolerance_geometry.h"

#include <vector>

namespace
{
// Record slot -> node of the segment tree. A deletion with two children moves the predecessor's
// record to the deleted node, so the map follows it there.
std::vector<uint32_t> g_node_registre;

void FixaNode(uint32_t registre, uint32_t node)
{
    if (registre >= g_node_registre.size()) g_node_registre.resize(static_cast<size_t>(registre) + 64, NIL_RB);
    g_node_registre[registre] = node;
}

EXTREM_SEGMENT *Extrem(uint32_t punt, uint16_t index)
{
    PUNT_ESCOMBRAT *p = DonaPuntEscombrat(punt);
    return p && index < p->n_extrems ? &p->extrems[index] : nullptr;
}
} // namespace

void ReiniciaNodesSegments()
{
    g_node_registre.clear();
}

uint32_t NodeRegistreSegment(uint32_t registre)
{
    return registre < g_node_registre.size() ? g_node_registre[registre] : NIL_RB;
}

bool ExtremIniciRegistre(uint32_t registre, uint32_t *punt, uint16_t *index)
{
    const EXTREM_SEGMENT *r = DonaSegmentArbre(registre);
    if (!r) return false;
    const PUNT_ESCOMBRAT *p = DonaPuntEscombrat(r->punt_inici);
    if (!p) return false;
    for (uint16_t i = 0; i < p->n_extrems; i++)
        if (p->extrems[i].tipus == EXTREM_INICI && p->extrems[i].slot_segment == registre)
        {
            *punt = r->punt_inici;
            *index = i;
            return true;
        }
    return false;
}

bool SegmentActiuAlPunt(uint32_t punt_inici, uint32_t punt_final, uint32_t punt)
{
    return ComparaSlotsPunts(punt_inici, punt) <= 0 && ComparaSlotsPunts(punt_final, punt) > 0;
}

uint32_t InsereixSegmentArbre(uint32_t punt, uint16_t index, bool abans_del_punt, uint32_t *registre)
{
    ESTAT_ESCOMBRAT &e = DonaEstatEscombrat();
    const EXTREM_SEGMENT *ini = Extrem(punt, index);
    if (!ini || ini->tipus != EXTREM_INICI || ini->punt_final == NIL_RB)
    {
        ErrorInternEscombrat(6313);
        return INSERCIO_SEGMENT_ERROR;
    }
    EXTREM_SEGMENT clau = *ini;
    clau.slot_segment = NIL_RB;
    uint8_t trobat = 0;
    uint32_t estat = 0;
    const uint32_t node = InsereixArbreRB(e.arbre_segments, &clau,
                                          abans_del_punt ? ComparaSegmentsTreure : ComparaSegmentsInserir, &trobat,
                                          nullptr, &estat);
    if (node == NIL_RB)
    {
        // A failed growth has shown its message; anything else is a broken order.
        if (estat != NIL_RB) ErrorInternEscombrat(6328);
        return INSERCIO_SEGMENT_ERROR;
    }
    const uint32_t reg = e.arbre_segments->llista[node].element;
    *registre = reg;
    if (trobat) return INSERCIO_SEGMENT_DUPLICAT;
    FixaNode(reg, node);
    // Pointers fetched again: the insertion may have moved both arrays.
    DonaSegmentArbre(reg)->slot_segment = reg;
    EXTREM_SEGMENT *a = Extrem(punt, index);
    a->slot_segment = reg;
    EXTREM_SEGMENT *b = Extrem(a->punt_final, a->extrem_final);
    if (b) b->slot_segment = reg;
    return INSERCIO_SEGMENT_FETA;
}

bool TreuSegmentArbre(uint32_t registre)
{
    ARBRE_RB *t = DonaEstatEscombrat().arbre_segments;
    const uint32_t node = NodeRegistreSegment(registre);
    if (node == NIL_RB || t->llista[node].element != registre)
    {
        ErrorInternEscombrat(4829);
        return false;
    }
    uint32_t punt;
    uint16_t index;
    if (ExtremIniciRegistre(registre, &punt, &index))
    {
        EXTREM_SEGMENT *a = Extrem(punt, index);
        a->slot_segment = NIL_RB;
        EXTREM_SEGMENT *b = Extrem(a->punt_final, a->extrem_final);
        if (b) b->slot_segment = NIL_RB;
    }
    // With two children the predecessor's record ends up at this node.
    uint32_t desplacat = NIL_RB;
    if (t->llista[node].left != NIL_RB && t->llista[node].right != NIL_RB)
        desplacat = t->llista[PredecessorArbreRB(t, node)].element;
    const uint8_t fet = EsborraArbreRB(t, nullptr, nullptr, 0, node);
    g_node_registre[registre] = NIL_RB;
    if (desplacat != NIL_RB) FixaNode(desplacat, node);
    if (!fet)
    {
        ErrorInternEscombrat(4843);
        return false;
    }
    return true;
}

namespace
{
bool TreuSegmentsDelTipus(uint32_t punt, uint8_t tipus)
{
    for (uint16_t i = 0; i < DonaPuntEscombrat(punt)->n_extrems; i++)
    {
        const EXTREM_SEGMENT &s = DonaPuntEscombrat(punt)->extrems[i];
        if (s.tipus == tipus && s.slot_segment != NIL_RB && !TreuSegmentArbre(s.slot_segment)) return false;
    }
    return true;
}
} // namespace

bool TreuSegmentsQueComencen(uint32_t punt)
{
    return TreuSegmentsDelTipus(punt, EXTREM_INICI);
}

bool TreuSegmentsQueAcaben(uint32_t punt)
{
    return TreuSegmentsDelTipus(punt, EXTREM_FINAL);
}

bool RetornaSegmentsQueAcaben(uint32_t punt)
{
    const uint32_t actual = DonaEstatEscombrat().punt_actual;
    for (uint16_t i = 0; i < DonaPuntEscombrat(punt)->n_extrems;)
    {
        const EXTREM_SEGMENT &s = DonaPuntEscombrat(punt)->extrems[i];
        if (s.tipus != EXTREM_FINAL || s.slot_segment != NIL_RB || ComparaSlotsPunts(s.punt_inici, actual) >= 0)
        {
            i++;
            continue;
        }
        const uint32_t inici = s.punt_inici;
        const uint16_t index = s.extrem_inici;
        uint32_t reg;
        const uint32_t r = InsereixSegmentArbre(inici, index, true, &reg);
        if (r == INSERCIO_SEGMENT_ERROR) return false;
        if (r == INSERCIO_SEGMENT_DUPLICAT)
        {
            // Both ends go: the next end of this point took this index.
            if (!EliminaSegmentDuplicat(inici, index)) return false;
            continue;
        }
        i++;
    }
    return true;
}

bool ParteixSegmentAlPunt(uint32_t punt, uint16_t index, uint32_t tall, uint32_t *punt_a, uint16_t *index_a,
                          uint32_t *punt_b, uint16_t *index_b)
{
    const EXTREM_SEGMENT *ini = Extrem(punt, index);
    if (!ini || ini->tipus != EXTREM_INICI)
    {
        ErrorInternEscombrat(5942);
        return false;
    }
    if (ini->slot_segment != NIL_RB && !TreuSegmentArbre(ini->slot_segment)) return false;
    ini = Extrem(punt, index);
    const uint32_t p1 = ini->punt_final, linia = ini->linia, v0 = ini->vertex, v1 = ini->vertex_altre;
    const uint16_t i1 = ini->extrem_final;
    if (tall == punt || tall == p1 || ComparaSlotsPunts(tall, punt) == 0 || ComparaSlotsPunts(tall, p1) == 0)
    {
        ErrorInternEscombrat(6091);
        return false;
    }
    // The far part takes the final end, the near part the start end; the two new ends meet at
    // the split point, each with the vertex pair of the input segment in its own direction.
    const uint16_t k = DonaPuntEscombrat(tall)->n_extrems;
    if (!AfegeixSegmentPunts(linia, v0, v1, tall, p1, i1)) return false;
    if (!AfegeixSegmentPunts(linia, v1, v0, tall, punt, index)) return false;
    const EXTREM_SEGMENT *a = Extrem(tall, static_cast<uint16_t>(k + 1));
    const EXTREM_SEGMENT *b = Extrem(tall, k);
    *punt_a = a->punt_inici;
    *index_a = a->extrem_inici;
    *punt_b = b->punt_inici;
    *index_b = b->extrem_inici;
    return true;
}

bool EliminaSegmentDuplicat(uint32_t punt, uint16_t index)
{
    const EXTREM_SEGMENT *ini = Extrem(punt, index);
    if (!ini) return false;
    PUNT_ESCOMBRAT *f = DonaPuntEscombrat(ini->punt_final);
    if (!f) return false;
    EliminaExtremPunt(f, ini->extrem_final);
    EliminaExtremPunt(DonaPuntEscombrat(punt), index);
    return true;
}

uint32_t InsereixPuntContacte(const PUNT_2D *q, uint32_t linia)
{
    ESTAT_ESCOMBRAT &e = DonaEstatEscombrat();
    PUNT_ESCOMBRAT k{};
    k.x = q->x;
    k.y = q->y;
    k.linia = linia;
    uint8_t trobat = 0;
    uint32_t estat = 0;
    const uint32_t node = InsereixArbreRB(e.arbre_punts, &k, ComparaPuntsAmbAjust, &trobat, nullptr, &estat);
    if (node == NIL_RB)
    {
        if (estat != NIL_RB) ErrorInternEscombrat(5257);
        return NIL_RB;
    }
    const uint32_t slot = e.arbre_punts->llista[node].element;
    PUNT_ESCOMBRAT *p = DonaPuntEscombrat(slot);
    if (!trobat)
    {
        // The stored copy was taken before the search snapped the key.
        *p = k;
        e.n_punts++;
        e.n_interseccions++;
        const double tol = g_ToleranciaCoincidencia;
        if (k.x < e.extensio.MinX - tol || k.x > e.extensio.MaxX + tol || k.y < e.extensio.MinY - tol ||
            k.y > e.extensio.MaxY + tol)
        {
            ErrorInternEscombrat(5296);
            return NIL_RB;
        }
    }
    else if (e.magatzem->linies[linia].num_carrega <= e.magatzem->linies[p->linia].num_carrega)
        p->linia = linia;
    return slot;
}

namespace
{
bool EsRelacioAmbPunts(uint32_t r)
{
    return r == 1 || (r >= 6 && r <= 9) || (r >= 11 && r <= 18);
}
} // namespace

uint32_t ExaminaParellSegments(uint32_t registre_a, uint32_t registre_b, std::vector<uint32_t> *revisar)
{
    if (registre_a == NIL_RB || registre_b == NIL_RB || registre_a == registre_b) return CONTACTE_FET;
    ESTAT_ESCOMBRAT &e = DonaEstatEscombrat();
    const EXTREM_SEGMENT a = *DonaSegmentArbre(registre_a), b = *DonaSegmentArbre(registre_b);
    PUNT_2D q1, q2;
    uint32_t s1, s2, costat, dominant;
    const uint32_t rel = ClassificaParellSegments(&a, &b, &q1, &q2, &s1, &s2, &costat, false, &dominant);
    if (!EsRelacioAmbPunts(rel)) return CONTACTE_FET;
    // The first contact in point order; a second one is met again between the parts that
    // start at the first.
    if (rel >= 15)
    {
        PUNT_2D c = q2;
        if (ComparaPuntsEscombrat(&c, &q1, false, g_ToleranciaCoincidencia) < 0)
        {
            q1 = q2;
            s1 = s2;
        }
    }
    const uint32_t tall = s1 != NIL_RB ? s1 : InsereixPuntContacte(&q1, dominant);
    if (tall == NIL_RB) return CONTACTE_ERROR;
    const bool abans = ComparaSlotsPunts(tall, e.punt_actual) <= 0;
    for (uint32_t registre : {registre_a, registre_b})
    {
        uint32_t punt;
        uint16_t index;
        if (!ExtremIniciRegistre(registre, &punt, &index))
        {
            ErrorInternEscombrat(6818);
            return CONTACTE_ERROR;
        }
        const EXTREM_SEGMENT *ini = &DonaPuntEscombrat(punt)->extrems[index];
        if (tall == punt || tall == ini->punt_final) continue;
        uint32_t pa, pb;
        uint16_t ia, ib;
        if (!ParteixSegmentAlPunt(punt, index, tall, &pa, &ia, &pb, &ib)) return CONTACTE_ERROR;
        if (abans) continue;
        for (int part = 0; part < 2; part++)
        {
            const uint32_t p = part ? pb : pa;
            const uint16_t i = part ? ib : ia;
            const EXTREM_SEGMENT *s = &DonaPuntEscombrat(p)->extrems[i];
            if (!SegmentActiuAlPunt(p, s->punt_final, e.punt_actual)) continue;
            uint32_t reg;
            const uint32_t r = InsereixSegmentArbre(p, i, false, &reg);
            if (r == INSERCIO_SEGMENT_ERROR) return CONTACTE_ERROR;
            if (r == INSERCIO_SEGMENT_DUPLICAT)
            {
                if (!EliminaSegmentDuplicat(p, i)) return CONTACTE_ERROR;
            }
            else
                revisar->push_back(reg);
        }
    }
    if (abans)
    {
        ActualitzaPuntMesPrimer(tall);
        return CONTACTE_REPREN;
    }
    return CONTACTE_FET;
}

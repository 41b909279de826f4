// Index: small services on points and ends; the segment tree (insertion, removal, the rewind's
// return); splitting segments; merging points; contacts (TractaInterseccioSegments and its
// re-routing); a point's outermost segments and its new neighbours.
#include "topo/sweep_contacts.h"

#include "general/growable_array.h"
#include "general/message_boxes.h"
#include "messages/general.h"

#include <cstdlib>
#include <cstring>

uint32_t AfegeixALlistaUnica(uint32_t **llista, uint32_t *n, uint32_t *capacitat, uint32_t valor)
{
    for (uint32_t i = 0; i < *n; i++)
        if ((*llista)[i] == valor) return 1;
    return AfegeixAVector(*llista, *n, *capacitat, valor, 10) ? 1 : 0;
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

#include <algorithm>
#include <cmath>

namespace
{
constexpr double SENSE_VALOR = 2.9e+301;

// Record slot -> node of the segment tree. A deletion with two children moves the predecessor's
// record to the deleted node, so the map follows it there.
std::vector<uint32_t> g_node_registre;
// Records inserted since the sweep last took the list: their neighbours are new.
std::vector<uint32_t> g_registres_nous;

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

PUNT_2D Coord(uint32_t slot)
{
    const PUNT_ESCOMBRAT *p = DonaCoordPunt(slot);
    return p ? PUNT_2D{p->x, p->y} : PUNT_2D{SENSE_VALOR, SENSE_VALOR};
}

uint32_t ElementNode(ARBRE_RB *t, uint32_t n)
{
    return n == NIL_RB ? NIL_RB : t->llista[n].element;
}
} // namespace

void ReiniciaNodesSegments()
{
    g_node_registre.clear();
    g_registres_nous.clear();
}

uint32_t NodeRegistreSegment(uint32_t registre)
{
    return registre < g_node_registre.size() ? g_node_registre[registre] : NIL_RB;
}

void PrenRegistresNous(std::vector<uint32_t> *registres)
{
    registres->swap(g_registres_nous);
    g_registres_nous.clear();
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
    g_registres_nous.push_back(reg);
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
bool TreuSegmentsDelTipus(uint32_t punt, uint32_t tipus)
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

// ---- Splitting segments

namespace
{
bool MateixParell(const EXTREM_SEGMENT &a, const EXTREM_SEGMENT &b)
{
    return a.linia == b.linia && ((a.vertex == b.vertex && a.vertex_altre == b.vertex_altre) ||
                                  (a.vertex == b.vertex_altre && a.vertex_altre == b.vertex));
}

uint32_t PuntAltre(const EXTREM_SEGMENT &e)
{
    return e.tipus == EXTREM_INICI ? e.punt_final : e.punt_inici;
}

// Two pieces of one input segment between the same two points (a split or a merge can make the
// second): one goes, out of the tree first. False after a message.
bool EliminaPecesDuplicades(uint32_t punt)
{
    for (uint16_t i = 0; i < DonaPuntEscombrat(punt)->n_extrems; i++)
        for (uint16_t j = static_cast<uint16_t>(i + 1); j < DonaPuntEscombrat(punt)->n_extrems;)
        {
            const EXTREM_SEGMENT a = DonaPuntEscombrat(punt)->extrems[i], b = DonaPuntEscombrat(punt)->extrems[j];
            if (a.tipus != b.tipus || PuntAltre(a) != PuntAltre(b) || !MateixParell(a, b))
            {
                j++;
                continue;
            }
            if (b.slot_segment != NIL_RB && !TreuSegmentArbre(b.slot_segment)) return false;
            if (!EliminaSegmentDuplicat(b.punt_inici, b.extrem_inici)) return false;
            // The ends shifted down; the pair is looked at again from the start.
            j = static_cast<uint16_t>(i + 1);
        }
    return true;
}

// The core of a split: the start end (punt, index) at `tall`, the two parts' start ends out.
bool Parteix(uint32_t punt, uint16_t index, uint32_t tall, uint32_t *punt_a, uint16_t *index_a, uint32_t *punt_b,
             uint16_t *index_b)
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
    if (tall == NIL_RB || tall == punt || tall == p1 || ComparaSlotsPunts(tall, punt) == 0 ||
        ComparaSlotsPunts(tall, p1) == 0)
    {
        ErrorInternEscombrat(6091);
        return false;
    }
    // The far part takes the final end, the near part the start end; the two new ends meet at the
    // split point, each with the vertex pair of the input segment in its own direction. The kinds
    // follow the point order of the three points, whatever their arrangement.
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

// The parts (start ends) that are active at the current point go back into the tree.
uint32_t ReinsereixParts(const std::vector<std::pair<uint32_t, uint16_t>> &parts)
{
    const uint32_t actual = DonaEstatEscombrat().punt_actual;
    if (actual == NIL_RB) return INTERSECCIO_FETA;
    // Locate each part again by its line, vertex pair and far point: a removed duplicate shifts
    // the indices of a point's ends.
    std::vector<EXTREM_SEGMENT> copies;
    for (const auto &[p, i] : parts)
    {
        const EXTREM_SEGMENT *s = Extrem(p, i);
        if (s) copies.push_back(*s);
    }
    for (const EXTREM_SEGMENT &c : copies)
    {
        if (!SegmentActiuAlPunt(c.punt_inici, c.punt_final, actual)) continue;
        const PUNT_ESCOMBRAT *p = DonaPuntEscombrat(c.punt_inici);
        uint16_t i = 0;
        while (i < p->n_extrems && !(p->extrems[i].tipus == EXTREM_INICI && p->extrems[i].punt_final == c.punt_final &&
                                     MateixParell(p->extrems[i], c)))
            i++;
        if (i == p->n_extrems || p->extrems[i].slot_segment != NIL_RB) continue;
        uint32_t reg;
        const uint32_t r = InsereixSegmentArbre(c.punt_inici, i, false, &reg);
        if (r == INSERCIO_SEGMENT_ERROR) return INTERSECCIO_ERROR;
        if (r == INSERCIO_SEGMENT_DUPLICAT && !EliminaSegmentDuplicat(c.punt_inici, i)) return INTERSECCIO_ERROR;
    }
    return INTERSECCIO_FETA;
}
} // namespace

uint32_t ParteixSegmentEnPunt(uint32_t punt, uint16_t index, uint32_t tall, bool reinsereix)
{
    uint32_t pa, pb;
    uint16_t ia, ib;
    if (!Parteix(punt, index, tall, &pa, &ia, &pb, &ib)) return INTERSECCIO_ERROR;
    const std::vector<std::pair<uint32_t, uint16_t>> parts{{pa, ia}, {pb, ib}};
    if (!EliminaPecesDuplicades(tall)) return INTERSECCIO_ERROR;
    return reinsereix ? ReinsereixParts(parts) : INTERSECCIO_FETA;
}

uint32_t ParteixSegmentsEnPunt(uint32_t punt_a, uint16_t index_a, uint32_t punt_b, uint16_t index_b, uint32_t tall,
                               bool reinsereix)
{
    // b is found again after a's split by its line, vertex pair and far point.
    const EXTREM_SEGMENT *sb = Extrem(punt_b, index_b);
    if (!sb)
    {
        ErrorInternEscombrat(6818);
        return INTERSECCIO_ERROR;
    }
    const EXTREM_SEGMENT b = *sb;
    const EXTREM_SEGMENT *sa = Extrem(punt_a, index_a);
    if (!sa)
    {
        ErrorInternEscombrat(6818);
        return INTERSECCIO_ERROR;
    }
    if (sa->punt_final != tall && punt_a != tall)
    {
        const uint32_t r = ParteixSegmentEnPunt(punt_a, index_a, tall, reinsereix);
        if (r != INTERSECCIO_FETA) return r;
    }
    if (b.punt_final == tall || punt_b == tall) return INTERSECCIO_FETA;
    const PUNT_ESCOMBRAT *p = DonaPuntEscombrat(punt_b);
    for (uint16_t i = 0; i < p->n_extrems; i++)
    {
        const EXTREM_SEGMENT &s = p->extrems[i];
        if (s.tipus == EXTREM_INICI && s.punt_final == b.punt_final && MateixParell(s, b))
            return ParteixSegmentEnPunt(punt_b, i, tall, reinsereix);
    }
    // b was a's duplicate and went with it.
    return INTERSECCIO_FETA;
}

uint32_t ParteixSegmentEntrePunts(uint32_t punt, uint16_t index, uint32_t tall1, uint32_t tall2, bool reinsereix)
{
    if (ComparaSlotsPunts(tall2, tall1) < 0) std::swap(tall1, tall2);
    const EXTREM_SEGMENT *s = Extrem(punt, index);
    if (!s)
    {
        ErrorInternEscombrat(6852);
        return INTERSECCIO_ERROR;
    }
    const EXTREM_SEGMENT copia = *s;
    uint32_t r = ParteixSegmentEnPunt(punt, index, tall1, reinsereix);
    if (r != INTERSECCIO_FETA) return r;
    // The part from tall1 on (or the one before it when the order of the segment runs back).
    const PUNT_ESCOMBRAT *p = DonaPuntEscombrat(tall1);
    for (uint16_t i = 0; i < p->n_extrems; i++)
    {
        const EXTREM_SEGMENT &e = p->extrems[i];
        if (!MateixParell(e, copia)) continue;
        const uint32_t ini = e.punt_inici, fi = e.punt_final;
        if (ini == tall2 || fi == tall2) return INTERSECCIO_FETA;
        PUNT_2D q;
        const PUNT_2D c = Coord(tall2), c0 = Coord(ini), c1 = Coord(fi);
        if (!PuntSobreSegment(&c, &c0, &c1, &q)) continue;
        return ParteixSegmentEnPunt(ini, e.extrem_inici, tall2, reinsereix);
    }
    return INTERSECCIO_FETA;
}

uint32_t ParteixSegmentAlPunt(PUNT_ESCOMBRAT *punt, uint32_t slot_punt, const EXTREM_SEGMENT *segment)
{
    if (!punt || !segment || slot_punt == NIL_RB || punt != DonaPuntEscombrat(slot_punt))
    {
        ErrorInternEscombrat(6888);
        return INTERSECCIO_ERROR;
    }
    uint32_t p;
    uint16_t i;
    if (segment->slot_segment == NIL_RB || !ExtremIniciRegistre(segment->slot_segment, &p, &i))
    {
        ErrorInternEscombrat(6919);
        return INTERSECCIO_ERROR;
    }
    return ParteixSegmentEnPunt(p, i, slot_punt, true);
}

// ---- Merging points

uint8_t FusionaPunts(uint32_t p, uint32_t q, uint32_t *absorbit, uint32_t *supervivent)
{
    ESTAT_ESCOMBRAT &e = DonaEstatEscombrat();
    if (p == q || p == NIL_RB || q == NIL_RB)
    {
        ErrorInternEscombrat(7376);
        return 0;
    }
    uint32_t s;
    if (!PuntDominant(p, q, &s)) s = DonaPuntEscombrat(p)->n_extrems ? p : q;
    const uint32_t a = s == p ? q : p;
    *absorbit = a;
    *supervivent = s;
    ActualitzaPuntMesPrimer(s);
    // At the current point the survivor's segments leave the tree: they are ordered again when
    // the sweep comes back to it.
    if (s == e.punt_actual || a == e.punt_actual)
    {
        for (uint16_t i = 0; i < DonaPuntEscombrat(s)->n_extrems; i++)
        {
            const EXTREM_SEGMENT c = DonaPuntEscombrat(s)->extrems[i];
            if (c.slot_segment == NIL_RB) continue;
            if (!TreuSegmentArbre(c.slot_segment)) return 0;
            ActualitzaPuntMesPrimer(c.punt_inici);
        }
    }
    // The absorbed point's ends from the last, so that no index shifts.
    while (DonaPuntEscombrat(a)->n_extrems > 0)
    {
        const uint16_t k = static_cast<uint16_t>(DonaPuntEscombrat(a)->n_extrems - 1);
        const EXTREM_SEGMENT c = DonaPuntEscombrat(a)->extrems[k];
        if (c.slot_segment != NIL_RB && !TreuSegmentArbre(c.slot_segment)) return 0;
        ActualitzaPuntMesPrimer(c.punt_inici);
        const uint32_t alla = PuntAltre(c);
        const uint16_t i_alla = c.tipus == EXTREM_INICI ? c.extrem_final : c.extrem_inici;
        if (alla == s)
        {
            // It would run from the survivor to itself.
            EliminaExtremPunt(DonaPuntEscombrat(a), k);
            EliminaExtremPunt(DonaPuntEscombrat(s), i_alla);
            continue;
        }
        if (ComparaSlotsPunts(s, alla) == 0)
        {
            // The far end is the survivor too, by the tolerance: the segment has no length.
            EliminaExtremPunt(DonaPuntEscombrat(a), k);
            EliminaExtremPunt(DonaPuntEscombrat(alla), i_alla);
            continue;
        }
        if (!AfegeixSegmentPunts(c.linia, c.vertex, c.vertex_altre, s, alla, i_alla)) return 0;
        ActualitzaPuntMesPrimer(alla);
        // The last end goes: nothing after it to renumber.
        DonaPuntEscombrat(a)->n_extrems--;
    }
    return EliminaPecesDuplicades(s) ? 1 : 0;
}

// ---- Contacts

namespace
{
bool EsTocOSolapament(uint32_t r)
{
    return r >= 6 && r <= 18;
}

// The relation of two tree records (only the code).
uint32_t Relacio(uint32_t ra, uint32_t rb)
{
    const EXTREM_SEGMENT a = *DonaSegmentArbre(ra), b = *DonaSegmentArbre(rb);
    PUNT_2D q1, q2;
    uint32_t s1, s2, costat, dominant;
    return ClassificaParellSegments(&a, &b, &q1, &q2, &s1, &s2, &costat, false, &dominant);
}

bool EnArbre(uint32_t registre)
{
    return registre != NIL_RB && NodeRegistreSegment(registre) != NIL_RB;
}

// The start end of a segment given as a tree record (by slot) or as a start end.
bool LocalitzaInici(const EXTREM_SEGMENT &s, uint32_t slot, uint32_t *punt, uint16_t *index)
{
    if (slot != NIL_RB && EnArbre(slot)) return ExtremIniciRegistre(slot, punt, index);
    const EXTREM_SEGMENT *e = Extrem(s.punt_inici, s.extrem_inici);
    if (!e || e->tipus != EXTREM_INICI || e->punt_final != s.punt_final || !MateixParell(*e, s)) return false;
    *punt = s.punt_inici;
    *index = s.extrem_inici;
    return true;
}

// The point q in the point tree, snapped to any point within the tolerance: its slot, whether it
// is new and the point at which the search restarted with a snapped key (NIL_RB when none).
uint32_t InsereixPuntContacte(const PUNT_2D *q, uint32_t linia, bool *nou, uint32_t *parada)
{
    ESTAT_ESCOMBRAT &e = DonaEstatEscombrat();
    PUNT_ESCOMBRAT k{};
    k.x = q->x;
    k.y = q->y;
    k.linia = linia;
    uint8_t trobat = 0;
    uint32_t estat = 0;
    *parada = NIL_RB;
    const uint32_t node = InsereixArbreRB(e.arbre_punts, &k, ComparaPuntsAmbAjust, &trobat, parada, &estat);
    if (node == NIL_RB)
    {
        if (estat != NIL_RB) ErrorInternEscombrat(5257);
        return NIL_RB;
    }
    const uint32_t slot = e.arbre_punts->llista[node].element;
    PUNT_ESCOMBRAT *p = DonaPuntEscombrat(slot);
    *nou = !trobat;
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

bool SonIgualsTol(double a, double b)
{
    const double d = a - b;
    return -g_ToleranciaCoincidencia <= d && d <= g_ToleranciaCoincidencia;
}

bool VerticalTol(const EXTREM_SEGMENT &s)
{
    return SonIgualsTol(Coord(s.punt_inici).x, Coord(s.punt_final).x);
}

bool EsExtrem(const EXTREM_SEGMENT &s, uint32_t punt)
{
    return s.punt_inici == punt || s.punt_final == punt;
}

bool SobreSegment(uint32_t punt, const EXTREM_SEGMENT &s)
{
    const PUNT_2D p = Coord(punt), s0 = Coord(s.punt_inici), s1 = Coord(s.punt_final);
    PUNT_2D q;
    return PuntSobreSegment(&p, &s0, &s1, &q) != 0;
}

struct SEGMENT_CONSULTA
{
    EXTREM_SEGMENT s;
    uint32_t slot;
};

// A segment bent through the point: split there, its start a candidate for the earliest point.
uint32_t Doblega(const SEGMENT_CONSULTA &g, uint32_t tall)
{
    uint32_t p;
    uint16_t i;
    if (!LocalitzaInici(g.s, g.slot, &p, &i))
    {
        ErrorInternEscombrat(6818);
        return INTERSECCIO_ERROR;
    }
    ActualitzaPuntMesPrimer(p);
    const uint32_t r = ParteixSegmentEnPunt(p, i, tall, true);
    return r == INTERSECCIO_FETA ? INTERSECCIO_REPREN_SEGMENTS : r;
}

// Both segments through the point, the sweep sent back to it when it is not after the sweep point.
uint32_t ParteixAmbdos(const SEGMENT_CONSULTA &a, const SEGMENT_CONSULTA &b, uint32_t tall)
{
    uint32_t pa, pb;
    uint16_t ia, ib;
    if (!LocalitzaInici(a.s, a.slot, &pa, &ia) || !LocalitzaInici(b.s, b.slot, &pb, &ib))
    {
        ErrorInternEscombrat(6818);
        return INTERSECCIO_ERROR;
    }
    const uint32_t actual = DonaEstatEscombrat().punt_actual;
    const bool darrere = actual != NIL_RB && ComparaSlotsPunts(tall, actual) <= 0;
    const uint32_t r = ParteixSegmentsEnPunt(pa, ia, pb, ib, tall, !darrere);
    if (r != INTERSECCIO_FETA || !darrere) return r;
    ActualitzaPuntMesPrimer(tall);
    return INTERSECCIO_REPREN_PUNTS;
}

// The point was snapped in x beside an end of a or b: both segments through it.
uint32_t TractaSegmentVertical(const SEGMENT_CONSULTA &a, const SEGMENT_CONSULTA &b, uint32_t tall, uint32_t parada,
                               bool *partits)
{
    *partits = false;
    const double x = Coord(tall).x;
    bool amb_extrem = false;
    for (const SEGMENT_CONSULTA *g : {&a, &b})
    {
        if (VerticalTol(g->s)) continue;
        for (uint32_t extrem : {g->s.punt_inici, g->s.punt_final})
            amb_extrem |= extrem != tall && SonIgualsTol(Coord(extrem).x, x) && !EsExtrem(g->s, tall);
    }
    if (!amb_extrem && parada != NIL_RB && parada != tall &&
        (EsExtrem(a.s, parada) || EsExtrem(b.s, parada)) && (!EsExtrem(a.s, tall) || !EsExtrem(b.s, tall)))
        amb_extrem = true;
    if (amb_extrem)
    {
        if (EsExtrem(a.s, tall) && EsExtrem(b.s, tall)) return INTERSECCIO_FETA;
        *partits = true;
        return ParteixAmbdos(a, b, tall);
    }
    if (parada == NIL_RB || parada == tall) return INTERSECCIO_FETA;
    // The search met an existing point at the same x: a segment that point lies on bends through
    // the point found.
    const double xp = Coord(parada).x;
    for (const SEGMENT_CONSULTA *g : {&a, &b})
    {
        if (VerticalTol(g->s) || EsExtrem(g->s, tall)) continue;
        if (SonIgualsTol(Coord(g->s.punt_inici).x, xp) || SonIgualsTol(Coord(g->s.punt_final).x, xp)) continue;
        if (!SobreSegment(parada, g->s)) continue;
        return Doblega(*g, tall);
    }
    return INTERSECCIO_FETA;
}

// The point is off a segment (snapping moved it): that segment bends through it.
uint32_t TractaSegmentsNoVerticals(const SEGMENT_CONSULTA &a, const SEGMENT_CONSULTA &b, uint32_t tall)
{
    for (const SEGMENT_CONSULTA *g : {&a, &b})
        if (!EsExtrem(g->s, tall) && !SobreSegment(tall, g->s)) return Doblega(*g, tall);
    return INTERSECCIO_FETA;
}

// The touching neighbours of a tree record, each way while the relation with it is 6 to 18.
bool Feix(uint32_t registre, std::vector<uint32_t> *feix)
{
    ARBRE_RB *t = DonaEstatEscombrat().arbre_segments;
    const uint32_t node = NodeRegistreSegment(registre);
    if (node == NIL_RB) return false;
    for (uint32_t n = PredecessorArbreRB(t, node); n != NIL_RB; n = PredecessorArbreRB(t, n))
    {
        if (!EsTocOSolapament(Relacio(ElementNode(t, n), registre))) break;
        feix->push_back(ElementNode(t, n));
    }
    for (uint32_t n = SuccessorArbreRB(t, node); n != NIL_RB; n = SuccessorArbreRB(t, n))
    {
        if (!EsTocOSolapament(Relacio(ElementNode(t, n), registre))) break;
        feix->push_back(ElementNode(t, n));
    }
    return true;
}
} // namespace

uint32_t TractaInterseccioSegments(CONSULTA_INTERSECCIO *c)
{
    ESTAT_ESCOMBRAT &e = DonaEstatEscombrat();
    *c->punt = {SENSE_VALOR, SENSE_VALOR};
    *c->slot_punt = NIL_RB;
    SEGMENT_CONSULTA a{c->slot_a != NIL_RB ? *DonaSegmentArbre(c->slot_a) : *c->segment_a, c->slot_a};
    SEGMENT_CONSULTA b{c->slot_b != NIL_RB ? *DonaSegmentArbre(c->slot_b) : *c->segment_b, c->slot_b};
    PUNT_2D q1, q2;
    uint32_t s1, s2, dominant;
    const uint32_t rel =
        ClassificaParellSegments(&a.s, &b.s, &q1, &q2, &s1, &s2, c->costat, c->abans_del_punt != 0, &dominant);
    *c->relacio = rel;
    if (rel == 0 || rel == 10) return INTERSECCIO_FETA;
    // A shared end held by two point records (one by the tolerance) is the point of the contact.
    if (rel >= 2 && rel <= 5)
    {
        const uint32_t pa = rel == 2 || rel == 3 ? a.s.punt_inici : a.s.punt_final;
        const uint32_t pb = rel == 2 || rel == 4 ? b.s.punt_inici : b.s.punt_final;
        if (pa == pb) return INTERSECCIO_FETA;
        s1 = pa;
        q1 = Coord(pa);
    }
    // The first contact in point order; a second one is met again between the parts that start
    // at the first.
    if (rel >= 15 && rel <= 18)
    {
        PUNT_2D k = q2;
        if (ComparaPuntsEscombrat(&k, &q1, false, g_ToleranciaCoincidencia) < 0)
        {
            q1 = q2;
            s1 = s2;
        }
    }
    bool nou = false;
    uint32_t parada = NIL_RB;
    const uint32_t tall = s1 != NIL_RB ? s1 : InsereixPuntContacte(&q1, dominant, &nou, &parada);
    if (tall == NIL_RB) return INTERSECCIO_ERROR;
    *c->slot_punt = tall;
    *c->punt = Coord(tall);
    if (c->des_de_comparador) return INTERSECCIO_FETA;

    // Points that turn out to be one with the contact point: merged, and the sweep goes back.
    for (uint32_t extrem : {b.s.punt_inici, b.s.punt_final, a.s.punt_inici, a.s.punt_final})
    {
        if (extrem == tall || ComparaSlotsPunts(extrem, tall) != 0) continue;
        uint32_t absorbit, supervivent;
        if (!FusionaPunts(tall, extrem, &absorbit, &supervivent))
        {
            ErrorInternEscombrat(7376);
            return INTERSECCIO_ERROR;
        }
        if (absorbit == e.punt_actual)
        {
            e.punt_actual = supervivent;
            e.punt_escombrat = Coord(supervivent);
        }
        return INTERSECCIO_REPREN_PUNTS;
    }

    // Re-routing through the point where snapping moved it.
    bool partits;
    uint32_t r = TractaSegmentVertical(a, b, tall, parada, &partits);
    // Both split through the point: the records read at entry are gone.
    if (partits) return r;
    if (r == INTERSECCIO_FETA) r = TractaSegmentsNoVerticals(a, b, tall);
    if (r != INTERSECCIO_FETA)
    {
        if (r == INTERSECCIO_REPREN_SEGMENTS && e.punt_actual != NIL_RB && !TreuSegmentsQueComencen(e.punt_actual))
            return INTERSECCIO_ERROR;
        return r;
    }
    if (!EnArbre(a.slot) && a.slot != NIL_RB) return INTERSECCIO_FETA;

    // The splits. A contact not after the sweep point splits both and sends the sweep back.
    if (e.punt_actual != NIL_RB && ComparaSlotsPunts(tall, e.punt_actual) <= 0)
    {
        if (EsExtrem(a.s, tall) && EsExtrem(b.s, tall)) return INTERSECCIO_FETA;
        return ParteixAmbdos(a, b, tall);
    }
    const bool parteix_a = EnArbre(a.slot) && !EsExtrem(a.s, tall);
    const bool parteix_b = c->parteix_b && EnArbre(b.slot) && !EsExtrem(b.s, tall);
    if (parteix_a && parteix_b) return ParteixAmbdos(a, b, tall);
    if (parteix_a || parteix_b)
    {
        const SEGMENT_CONSULTA &g = parteix_a ? a : b;
        uint32_t p;
        uint16_t i;
        if (!LocalitzaInici(g.s, g.slot, &p, &i))
        {
            ErrorInternEscombrat(6818);
            return INTERSECCIO_ERROR;
        }
        return ParteixSegmentEnPunt(p, i, tall, true);
    }

    // b's touching neighbours against a.
    if (c->veins_b && EnArbre(b.slot) && EnArbre(a.slot))
    {
        std::vector<uint32_t> feix;
        if (!Feix(b.slot, &feix))
        {
            ErrorInternEscombrat(5612);
            return INTERSECCIO_ERROR;
        }
        for (uint32_t v : feix)
        {
            if (v == a.slot || !EnArbre(v) || !EnArbre(a.slot)) continue;
            PUNT_2D punt;
            uint32_t slot, relacio, costat;
            CONSULTA_INTERSECCIO n{nullptr, v,      nullptr, a.slot, 1,       0,       c->propaga, 0,
                                   0,       &punt, &slot,   &relacio, &costat};
            const uint32_t x = TractaInterseccioSegments(&n);
            if (x != INTERSECCIO_FETA) return x;
        }
    }
    return INTERSECCIO_FETA;
}

uint32_t ExaminaParellSegments(uint32_t registre_a, uint32_t registre_b, uint8_t parteix_b, uint8_t veins_b)
{
    if (registre_a == NIL_RB || registre_b == NIL_RB || registre_a == registre_b) return INTERSECCIO_FETA;
    std::vector<uint32_t> feix{registre_a};
    if (!Feix(registre_a, &feix)) return 0;
    for (uint32_t m : feix)
    {
        if (m == registre_b || !EnArbre(m) || !EnArbre(registre_b)) continue;
        PUNT_2D punt;
        uint32_t slot, relacio, costat;
        CONSULTA_INTERSECCIO c{nullptr, m,      nullptr, registre_b, parteix_b, veins_b, 1, 0,
                               0,       &punt, &slot,   &relacio,    &costat};
        const uint32_t r = TractaInterseccioSegments(&c);
        if (r != INTERSECCIO_FETA) return r;
    }
    return INTERSECCIO_FETA;
}

// ---- A point's outermost segments and its new neighbours

namespace
{
// -1 when node n1 comes before n2 in the tree's order, 1 after, 0 for the same node.
int OrdreNodes(ARBRE_RB *t, uint32_t n1, uint32_t n2)
{
    if (n1 == n2) return 0;
    // A red-black tree of 2^32 nodes is at most 64 levels deep.
    uint32_t cami[72];
    size_t n_cami = 0;
    for (uint32_t n = n1; n != NIL_RB && n_cami < 72; n = t->llista[n].parent)
        cami[n_cami++] = n;
    uint32_t fill2 = NIL_RB, m = n2;
    while (m != NIL_RB && std::find(cami, cami + n_cami, m) == cami + n_cami)
    {
        fill2 = m;
        m = t->llista[m].parent;
    }
    if (m == NIL_RB) return 0;
    if (m == n1) return fill2 == t->llista[m].right ? -1 : 1;
    const uint32_t fill1 = *(std::find(cami, cami + n_cami, m) - 1);
    if (m == n2) return fill1 == t->llista[m].left ? -1 : 1;
    return fill1 == t->llista[m].left ? -1 : 1;
}

uint8_t ExtremSegmentPunt(uint32_t tipus, bool darrer, uint32_t *node, uint32_t *vei, uint8_t tolera)
{
    ESTAT_ESCOMBRAT &e = DonaEstatEscombrat();
    ARBRE_RB *t = e.arbre_segments;
    *node = *vei = NIL_RB;
    const PUNT_ESCOMBRAT *p = DonaPuntEscombrat(e.punt_actual);
    if (!p) return 0;
    for (uint16_t i = 0; i < p->n_extrems; i++)
    {
        const EXTREM_SEGMENT &s = p->extrems[i];
        if (s.tipus != tipus) continue;
        const uint32_t n = NodeRegistreSegment(s.slot_segment);
        if (n == NIL_RB)
        {
            if (tolera) continue;
            ErrorInternEscombrat(darrer ? 1558 : 1479);
            return 0;
        }
        if (*node == NIL_RB || OrdreNodes(t, n, *node) == (darrer ? 1 : -1)) *node = n;
    }
    if (*node != NIL_RB) *vei = darrer ? SuccessorArbreRB(t, *node) : PredecessorArbreRB(t, *node);
    return 1;
}
} // namespace

uint8_t PrimerSegmentPunt(uint32_t tipus, uint32_t *node, uint32_t *vei, uint8_t tolera)
{
    return ExtremSegmentPunt(tipus, false, node, vei, tolera);
}

uint8_t DarrerSegmentPunt(uint32_t tipus, uint32_t *node, uint32_t *vei, uint8_t tolera)
{
    return ExtremSegmentPunt(tipus, true, node, vei, tolera);
}

uint32_t ExaminaVeinsNous()
{
    ESTAT_ESCOMBRAT &e = DonaEstatEscombrat();
    ARBRE_RB *t = e.arbre_segments;
    const uint32_t punt = e.punt_actual;
    uint32_t primer, darrer, dalt, baix;
    if (!PrimerSegmentPunt(EXTREM_INICI, &primer, &dalt, 0) || !DarrerSegmentPunt(EXTREM_INICI, &darrer, &baix, 0))
        return INTERSECCIO_ERROR;
    if (primer == NIL_RB) return INTERSECCIO_FETA;
    // Segments between the point's own that do not meet it there pass through it.
    std::vector<uint32_t> entremig;
    for (uint32_t n = primer == darrer ? NIL_RB : SuccessorArbreRB(t, primer); n != NIL_RB && n != darrer;
         n = SuccessorArbreRB(t, n))
    {
        const EXTREM_SEGMENT *s = DonaSegmentArbre(ElementNode(t, n));
        if (s->punt_inici != punt && s->punt_final != punt) entremig.push_back(ElementNode(t, n));
    }
    for (uint32_t r : entremig)
    {
        if (!EnArbre(r)) continue;
        const EXTREM_SEGMENT s = *DonaSegmentArbre(r);
        const uint32_t x = ParteixSegmentAlPunt(DonaPuntEscombrat(punt), punt, &s);
        if (x != INTERSECCIO_FETA) return x;
    }
    if (!entremig.empty() &&
        (!PrimerSegmentPunt(EXTREM_INICI, &primer, &dalt, 0) || !DarrerSegmentPunt(EXTREM_INICI, &darrer, &baix, 0)))
        return INTERSECCIO_ERROR;
    const uint32_t reg_darrer = ElementNode(t, darrer), reg_baix = ElementNode(t, baix);
    if (dalt != NIL_RB)
    {
        const uint32_t r = ExaminaParellSegments(ElementNode(t, primer), ElementNode(t, dalt), 1, 1);
        if (r != INTERSECCIO_FETA) return r;
    }
    if (reg_baix != NIL_RB && EnArbre(reg_darrer) && EnArbre(reg_baix))
        return ExaminaParellSegments(reg_darrer, reg_baix, 1, 1);
    return INTERSECCIO_FETA;
}

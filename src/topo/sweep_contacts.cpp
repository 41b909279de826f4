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

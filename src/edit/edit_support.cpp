/*
 * Keeps sorted number sets in step with renumbering and makes numeric table fields wide enough for
 * a value. The set functions rely on ascending order without duplicates, which insertion and
 * removal both preserve. Widening changes the caller's record copies as well as the table, because
 * the copies are addressed by the table's field offsets.
 */
#include "edit/edit_support.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_field_changes.h"
#include "general/growable_array.h"
#include "general/message_boxes.h"
#include "vector/graphic_element_records.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int AfegeixConjuntOrdenat(CONJUNT_ORDENAT_U32 *conjunt, uint32_t valor)
{
    if (!conjunt) return 0;
    uint32_t *inici = conjunt->valors;
    // Sorted: the first value not below the new one.
    uint32_t lo = 0, hi = conjunt->n;
    // Adding 8 to {3, 7, 9} ends with lo at 2, the place of 9, and gives {3, 7, 8, 9}. For a value
    // above all others lo ends at n.
    while (lo < hi)
    {
        uint32_t mig = lo + (hi - lo) / 2;
        if (inici[mig] < valor)
            lo = mig + 1;
        else
            hi = mig;
    }
    if (lo < conjunt->n && inici[lo] == valor) return 0;
    if (!AmpliaVector(conjunt->valors, conjunt->capacitat, static_cast<size_t>(conjunt->n) + 1,
                      CREIXEMENT_CONJUNT_ORDENAT))
        return 1;
    // Taken from the set again, since growing may have moved the block and left inici pointing at
    // the old one.
    uint32_t *lloc = conjunt->valors + lo;
    memmove(lloc + 1, lloc, (conjunt->n - lo) * sizeof(uint32_t));
    *lloc = valor;
    conjunt->n++;
    return 0;
}

// Compacts in place: removing 5 from {2, 5, 8} leaves {2, 7}. Greater values drop by one even when
// the value itself is absent, so {2, 8} becomes {2, 7}.
void TreuConjuntOrdenat(CONJUNT_ORDENAT_U32 *conjunt, uint32_t valor)
{
    if (!conjunt || !conjunt->valors) return;
    uint32_t j = 0;
    for (uint32_t i = 0; i < conjunt->n; i++)
    {
        uint32_t v = conjunt->valors[i];
        if (v == valor) continue;
        conjunt->valors[j++] = v > valor ? v - 1 : v;
    }
    conjunt->n = j;
}

void AlliberaConjuntOrdenat(CONJUNT_ORDENAT_U32 *conjunt)
{
    if (!conjunt) return;
    AlliberaVector(conjunt->valors, conjunt->n, conjunt->capacitat);
}

bool CalEixamplarCamp(const BASE_DADES_XP *bd, uint32_t camp, uint64_t valor)
{
    if (!bd || camp >= bd->ncamps) return false;
    char text[32];
    int amplada = snprintf(text, sizeof text, "%" PRIu64, valor);
    // Compares digits with the field's width in bytes: 1000 needs 4, so a field of 3 must grow and
    // one of 4 need not.
    return static_cast<uint32_t>(amplada) > bd->Camp[camp].BytesPerCamp;
}

// Here 1 means success and 0 failure, the reverse of AfegeixConjuntOrdenat.
int AsseguraAmpladaCamp(BASE_DADES_XP *bd, uint32_t camp, uint64_t valor, uint32_t n_registres,
                        char **registres, bool *eixamplat, uint8_t copia)
{
    if (eixamplat) *eixamplat = false;
    if (!bd || camp >= bd->ncamps) return 1;
    if (CalEixamplarCamp(bd, camp, valor))
    {
        char text[32];
        int amplada = snprintf(text, sizeof text, "%" PRIu64, valor);
        const CAMP_BD_XP &c = bd->Camp[camp];
        // The copies first: when one cannot grow the table is still as it was.
        if (registres && n_registres &&
            EixamplaCampLlistaBuffers(registres, n_registres, bd, camp, static_cast<uint32_t>(amplada)) != 0)
            return 0;
        // The new width is exactly the number of digits, and the decimals stay as they were.
        if (CanviaMidaCampDBF(bd, camp, static_cast<uint32_t>(amplada), c.decimals, 0,
                              MIDA_CAMP_MANTE_DIGITS) != 0)
            return 0;
        if (eixamplat) *eixamplat = true;
    }
    // Runs whether or not the field grew, so the value reaches the copies in either case.
    if (copia && registres)
    {
        // Looked up after the widening, so that the width and offset are the current ones.
        const CAMP_BD_XP &d = bd->Camp[camp];
        char cella[512];
        if (d.BytesPerCamp < sizeof cella)
        {
            // Pads on the left with blanks: 42 in a field of 5 becomes three blanks and 42.
            snprintf(cella, sizeof cella, "%*" PRIu64, static_cast<int>(d.BytesPerCamp), valor);
            // Copies only the field's bytes, without the terminating zero, so the next field stays
            // intact. Null buffers are skipped.
            for (uint32_t i = 0; i < n_registres; i++)
                if (registres[i]) memcpy(registres[i] + d.BytesAcumulats, cella, d.BytesPerCamp);
        }
    }
    return 1;
}

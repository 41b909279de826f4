/*
 * Works on sets of fixed-length table records that lie in the caller's buffers and are reached
 * through arrays of pointers. Removing a record moves contents between buffers and lowers the
 * count, while the pointers stay as they are. The blank tests decide which records carry
 * attributes, and the pairwise comparisons decide which may merge. The combination step merges
 * byte by byte, which gives whole field values only because compatibility was checked first.
 * Nothing is remembered between calls.
 */
#include "topogen/record_combination.h"

#include "dbf/dbf_descriptors.h"
#include "general/message_boxes.h"
#include "messages/general.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
// Wider than the test in EsCampBuit: tabs and NUL bytes count as blank here, so a field holding
// only those has no attributes.
bool EsBlancAtribut(char c) { return c == ' ' || c == '\t' || c == '\0'; }

// Only spaces count as empty. A field holding a NUL or a tab is a value here and takes part in the
// byte comparison of SonRegistresCompatibles.
bool EsCampBuit(const char *registre, const CAMP_BD_XP &camp)
{
    const char *v = registre + camp.BytesAcumulats;
    for (uint32_t i = 0; i < camp.BytesPerCamp; i++)
        if (v[i] != ' ')
            return false;
    return true;
}

// Removes the record at position i: the later ones move down one position.
void TreuRegistre(char *const *registres, uint32_t *n, uint32_t i, uint32_t L)
{
    // Ascending order is needed: each slot is overwritten only after its own content has moved
    // down. The position i must be below *n.
    for (uint32_t k = i + 1; k < *n; k++)
        memcpy(registres[k - 1], registres[k], L);
    (*n)--;
}
} // namespace

int EsRegistreSenseAtributs(const char *registre, const CAMP_BD_XP *camps, uint32_t ncamps,
                            const CORRESPONDENCIA_CAMPS *corresp)
{
    for (uint32_t c = 0; c < ncamps; c++)
    {
        // Kept fields do not count, so a record whose only values are in kept fields is without
        // attributes, and so is any record when all fields are kept.
        if (corresp[c].Conservat)
            continue;
        const char *v = registre + camps[c].BytesAcumulats;
        for (uint32_t i = 0; i < camps[c].BytesPerCamp; i++)
            if (!EsBlancAtribut(v[i]))
                return 0;
    }
    return 1;
}

uint32_t ComptaRegistresAmbAtributs(char *const *registres, uint32_t n, const CAMP_BD_XP *camps,
                                    uint32_t ncamps, const CORRESPONDENCIA_CAMPS *corresp)
{
    uint32_t compte = 0;
    for (uint32_t i = 0; i < n; i++)
        if (!EsRegistreSenseAtributs(registres[i], camps, ncamps, corresp))
            compte++;
    return compte;
}

void EsborraAtributsRegistre(char *registre, const CAMP_BD_XP *camps, uint32_t ncamps,
                             const CORRESPONDENCIA_CAMPS *corresp)
{
    // Kept fields retain their bytes, and so does everything outside the listed fields.
    for (uint32_t c = 0; c < ncamps; c++)
        if (!corresp[c].Conservat)
            memset(registre + camps[c].BytesAcumulats, ' ', camps[c].BytesPerCamp);
}

int SonRegistresCompatibles(const char *a, const char *b, const CAMP_BD_XP *camps, uint32_t ncamps)
{
    for (uint32_t c = 0; c < ncamps; c++)
    {
        // A blank side never contradicts. With one field, "A" and blank agree, blank and "B"
        // agree, yet "A" and "B" do not, so agreement must be tested for each pair and cannot be
        // inferred through a third record.
        if (EsCampBuit(a, camps[c]) || EsCampBuit(b, camps[c]))
            continue;
        if (memcmp(a + camps[c].BytesAcumulats, b + camps[c].BytesAcumulats, camps[c].BytesPerCamp) != 0)
            return 0;
    }
    return 1;
}

int SonRegistresIgualsOBuits(const char *a, const char *b, const CAMP_BD_XP *camps, uint32_t ncamps,
                             const CORRESPONDENCIA_CAMPS *corresp)
{
    // A record without attributes matches whatever the other holds, even when their kept fields
    // differ.
    if (EsRegistreSenseAtributs(a, camps, ncamps, corresp) || EsRegistreSenseAtributs(b, camps, ncamps, corresp))
        return 1;
    // From here a blank against a value is a difference, unlike in SonRegistresCompatibles, and
    // kept fields are compared too.
    for (uint32_t c = 0; c < ncamps; c++)
        if (memcmp(a + camps[c].BytesAcumulats, b + camps[c].BytesAcumulats, camps[c].BytesPerCamp) != 0)
            return 0;
    return 1;
}

// Meant for records that passed SonRegistresCompatibles: each field is then equal in both or blank
// in one, so choosing byte by byte cannot mix two values. Receptor fields "12" and "  " with donor
// fields "12" and "ab" give "12" and "ab".
void CombinaDosRegistres(char *sortida, const char *receptor, const char *donant, uint32_t L)
{
    if (L == 0)
        return;
    sortida[0] = ' ';
    for (uint32_t i = 1; i < L; i++)
        sortida[i] = receptor[i] != ' ' ? receptor[i] : donant[i];
}

void CopiaCampsConservatsAlsDonants(char *const *donants, uint32_t n, const char *receptor,
                                    const CAMP_BD_XP *camps, uint32_t ncamps,
                                    const CORRESPONDENCIA_CAMPS *corresp)
{
    // Afterwards the kept fields are equal in the receptor and in these donors, so they cannot
    // make a pair incompatible.
    for (uint32_t c = 0; c < ncamps; c++)
    {
        if (!corresp[c].Conservat)
            continue;
        for (uint32_t i = 0; i < n; i++)
            memcpy(donants[i] + camps[c].BytesAcumulats, receptor + camps[c].BytesAcumulats,
                   camps[c].BytesPerCamp);
    }
}

void EliminaRegistresSenseAtributs(char *const *registres, uint32_t *n, uint32_t L, const CAMP_BD_XP *camps,
                                   uint32_t ncamps, const CORRESPONDENCIA_CAMPS *corresp)
{
    uint32_t i = 0;
    while (i < *n)
    {
        // After a removal the next record sits at position i, so i advances only when the record
        // stays.
        if (EsRegistreSenseAtributs(registres[i], camps, ncamps, corresp))
            TreuRegistre(registres, n, i, L);
        else
            i++;
        // Tested after the step, not before it: three blank records shrink to one, which stays,
        // while a single blank record is removed in the first pass and leaves *n at 0.
        if (*n <= 1)
            break;
    }
}

void LimitaAlPrimerDonant(char *const *registres, uint32_t *n, const INDEX_REGISTRES_ELEMENT *index,
                          const RELACIO_ELEMENTS *relacions, uint32_t nrelacions, const CAMP_BD_XP *camps,
                          uint32_t ncamps, const CORRESPONDENCIA_CAMPS *corresp)
{
    // The sum is 64 bits wide so that adding many 32-bit counts cannot wrap before it is compared
    // with *n.
    uint64_t m = 0;
    for (uint32_t r = 0; r < nrelacions; r++)
    {
        uint32_t c = index[relacions[r].donant].n;
        m += c;
        bool amb_atributs = false;
        // The search starts at record 0 for each relation. With counts 2 and 3 and attributes
        // first found in record 2, the first relation sees records 0 and 1 and goes on; the second
        // sees 0 to 2, stops, and 5 records are kept.
        for (uint32_t i = 0; i < c && i < *n && !amb_atributs; i++)
            amb_atributs = !EsRegistreSenseAtributs(registres[i], camps, ncamps, corresp);
        if (amb_atributs)
            break;
    }
    // With no relations the sum is 0 and the list becomes empty.
    if (m < *n)
        *n = (uint32_t)m;
}

int CombinaRegistresReceptorDonant(char *const *sortida, uint32_t *n_sortida, uint32_t capacitat,
                                   char *const *receptors, uint32_t n_receptors, char *const *donants,
                                   uint32_t n_donants, uint8_t *marques, uint32_t L, uint32_t element,
                                   const CAMP_BD_XP *camps, uint32_t ncamps)
{
    *n_sortida = 0;
    // `marques` is working space of the caller with one byte per donor; it may be null only when
    // there are no donors.
    if (n_donants)
        memset(marques, 0, n_donants);
    // Before each record is added: the capacity, told once.
    auto hi_ha_lloc = [&]() {
        if (*n_sortida < capacitat)
            return true;
        MostraInformacioMissatge(msg_general::Limit_registres_per_id_grafic_lu_lu, capacitat, element);
        return false;
    };
    // If receptor R1 agrees with donors D1 and D2, R2 with none and D3 with no receptor, the
    // output is R1+D1, R1+D2, R2, D3.
    for (uint32_t r = 0; r < n_receptors; r++)
    {
        bool combinat = false;
        for (uint32_t d = 0; d < n_donants; d++)
        {
            if (!SonRegistresCompatibles(receptors[r], donants[d], camps, ncamps))
                continue;
            if (!hi_ha_lloc())
                return 1;
            CombinaDosRegistres(sortida[(*n_sortida)++], receptors[r], donants[d], L);
            // The mark outlives this receptor: a donor merged with any receptor is not added alone
            // in the last loop.
            marques[d] = 1;
            combinat = true;
        }
        if (!combinat)
        {
            if (!hi_ha_lloc())
                return 1;
            memcpy(sortida[(*n_sortida)++], receptors[r], L);
        }
    }
    for (uint32_t d = 0; d < n_donants; d++)
    {
        if (marques[d])
            continue;
        if (!hi_ha_lloc())
            return 1;
        memcpy(sortida[(*n_sortida)++], donants[d], L);
    }
    return 0;
}

int EliminaRegistresRepetits(char *const *registres, uint32_t *n, uint32_t L)
{
    if (*n < 10)
    {
        // Few records are compared pair by pair without allocating. The first of equal records
        // stays, and k waits after a removal because the next record has moved into its place.
        for (uint32_t i = 0; i < *n; i++)
            for (uint32_t k = i + 1; k < *n;)
                if (memcmp(registres[i], registres[k], L) == 0)
                    TreuRegistre(registres, n, k, L);
                else
                    k++;
        return 0;
    }
    // Large sets: positions sorted by content, so that equal records become neighbours.
    uint32_t *ordre = (uint32_t *)malloc(sizeof(uint32_t) * *n);
    uint8_t *repetit = (uint8_t *)calloc(*n, 1);
    if (!ordre || !repetit)
    {
        // Either allocation may have succeeded alone; free accepts the null one.
        free(ordre);
        free(repetit);
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    for (uint32_t i = 0; i < *n; i++)
        ordre[i] = i;
    // Only positions are sorted. Being stable, the sort leaves equal records in ascending
    // position.
    std::stable_sort(ordre, ordre + *n,
                     [&](uint32_t a, uint32_t b) { return memcmp(registres[a], registres[b], L) < 0; });
    // Each record equal to its successor is marked, so the last of a run stays: of equal records
    // at 2, 5 and 7, positions 2 and 5 go.
    for (uint32_t i = 0; i + 1 < *n; i++)
        if (memcmp(registres[ordre[i]], registres[ordre[i + 1]], L) == 0)
            repetit[ordre[i]] = 1;
    // Each record that stays moves down once, in its order.
    uint32_t desti = 0;
    for (uint32_t i = 0; i < *n; i++)
    {
        if (repetit[i])
            continue;
        // Since desti never exceeds i, no unread record is overwritten; the test avoids copying a
        // record onto itself.
        if (desti != i)
            memcpy(registres[desti], registres[i], L);
        desti++;
    }
    *n = desti;
    free(ordre);
    free(repetit);
    return 0;
}

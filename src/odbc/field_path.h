// Field paths: the chain of fields and associated tables that leads from a root table to the
// table that holds a field. This unit holds the record and the operations that need no table
// handle: comparison, copy and release.
#pragma once

#include <cstdint>

// Alias index of the last step of a path.
#define ALIES_DARRER_PAS_BD4 ((int16_t)-1)

// One step. Kept aligned in memory (references to its members are common); steps are compared
// member by member, so the padding after the alias never counts.
struct PAS_ACCES_A_CAMP_BD4
{
    uint32_t camp;   // index of a field in the table reached so far
    int16_t i_alies; // associated table of that field through which the path goes on; -1 last step
};

struct ACCES_A_CAMP_BD4
{
    uint16_t n_passos;            // 0: names no field (not resolved)
    PAS_ACCES_A_CAMP_BD4 *passos; // owned array of n_passos steps, null when there are none
};

// 1 equal, 0 different. Two null paths are equal; a null path differs from any other.
int EsIgualAccesACampBD4(const ACCES_A_CAMP_BD4 *a, const ACCES_A_CAMP_BD4 *b);
// 1 equal, 0 different; neither path may be null.
int CoincideixAccesACampBD4(const ACCES_A_CAMP_BD4 *a, const ACCES_A_CAMP_BD4 *b);
// 1 done, 0 out of memory (message 264; the destination is left with no steps).
int CopiaAccesACampBD4(ACCES_A_CAMP_BD4 *desti, const ACCES_A_CAMP_BD4 *font);
// Frees the steps and leaves the path empty.
void AlliberaAccesACampBD4(ACCES_A_CAMP_BD4 *acces);

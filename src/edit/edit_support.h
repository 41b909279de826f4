// Small services that the editing operations share: a sorted set of u32 numbers that grows by
// five places, and the widening of a numeric field of a table (and of the caller's copies of its
// records) before a number that does not fit is written into it.
#pragma once

#include <cstdint>

struct BASE_DADES_XP;

// A set of u32 numbers: capacity, count and the values (a heap block), kept in ascending order.
struct CONJUNT_ORDENAT_U32
{
    uint32_t capacitat;
    uint32_t n;
    uint32_t *valors;
};

// Places added to a full set.
#define CREIXEMENT_CONJUNT_ORDENAT 5

// Adds `valor` when it is not in the set yet. 0 done (or nothing to do, or a null set), 1 after
// message 264 with the set unchanged.
int AfegeixConjuntOrdenat(CONJUNT_ORDENAT_U32 *conjunt, uint32_t valor);
// Removes `valor` when present and lowers every greater value by one: the set follows the
// renumbering after an arc was removed. A null set does nothing.
void TreuConjuntOrdenat(CONJUNT_ORDENAT_U32 *conjunt, uint32_t valor);
// Frees the values; capacity and count 0.
void AlliberaConjuntOrdenat(CONJUNT_ORDENAT_U32 *conjunt);

// True when `valor` written as a whole number needs field `camp` (numeric) of the table widened.
bool CalEixamplarCamp(const BASE_DADES_XP *bd, uint32_t camp, uint64_t valor);

// When `valor` written as a whole number does not fit field `camp` (numeric) of the table, widens
// the field in the table and in each of the `n_registres` buffers of `registres` (which may be
// null): the bytes after the field move along and the new room is blank. With `copia` the value
// is also written, right-aligned, into the field of each buffer. `eixamplat` (or null) tells
// whether the field grew. 1 done (also for a field beyond the table's fields, which changes
// nothing), 0 after the message of the failure (264 when a buffer cannot grow).
int AsseguraAmpladaCamp(BASE_DADES_XP *bd, uint32_t camp, uint64_t valor, uint32_t n_registres,
                        char **registres, bool *eixamplat, uint8_t copia);

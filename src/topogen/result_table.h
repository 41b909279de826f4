// The design of an attribute transfer's result table: the receptor's fields followed by the
// donor's new ones (same-named fields merged, or kept apart under suffix letters), or the fields a
// linkage file names one by one; and where each result field takes its values from.
#pragma once

#include "topogen/transfer_types.h"

#include <cstdint>

struct TAULA_BD;

// Fills `resultat` (cleared, kind DBF, a new table laid out) and `*corresp` (heap, one entry per
// result field plus two spare ones, freed by the caller) from the donor and receptor DBF tables.
// `vincles`: the linkage file (section "BASE_RESULTAT", keys "Camp1"...) or null. Of the flags only
// TRANSFER_ID_GRAFIC_DONANT is read. A suffix-letter run marks the donor's field descriptions in
// memory. 0, or 1 after a message (the caller releases what was made).
int CreaBaseResultat(TAULA_BD *resultat, CORRESPONDENCIA_CAMPS **corresp, TAULA_BD *donant,
                     TAULA_BD *receptor, const char *vincles, char lletra_sufix, uint32_t indicadors);

// What the polygon operations of the editing unit share: their internal error, the check that
// opens a ".pol" for an edit, and the caller's summaries of the polygon records.
#pragma once

#include "refsys/envelope.h"
#include "vector/vector_header.h"

#include <cstdint>
#include <cstdio>

struct INDEX_TOPOLOGIC;

// The internal error of the polygon unit: message 486 with the line and the unit's name.
void MostraErrorInternPoligons(long linia);

// The first 48 bytes of a polygon record, as an editing program keeps them.
struct RESUM_POLIGON
{
    ENVOLUPANT envolupant;
    uint32_t n_arcs;
    uint32_t n_parts;
    uint32_t n_anells_exteriors;
    uint32_t offset_arcs;
};

// The caller's summaries (or null) rebuilt from the index in a movable global block, released and
// left null when no polygon is left; `n_poligons` (or null) receives the count. False after 264.
bool RefrescaResumsPoligons(RESUM_POLIGON **resums, uint32_t *n_poligons, const INDEX_TOPOLOGIC *index);

// Checks of a ".pol" opened for an edit (the caller checks its extension, 49, and opens it, 3):
// header (62, 167), the index's polygon count (125 + 494) and, with `autonom`, flag 0x20 (487).
// False after the message.
bool ComprovaPolEdicio(FILE *f, const char *cami_pol, const INDEX_TOPOLOGIC *index, bool autonom,
                       CAPCALERA_VECTOR *cap);

// Entries are 5 bytes; each list ends on a multiple of 8.
inline uint64_t MidaLlistaPol(uint32_t n_entrades)
{
    return (5ull * n_entrades + 7) / 8 * 8;
}

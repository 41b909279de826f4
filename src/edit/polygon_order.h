// Polygons of a layer of self-contained polygons renumbered or separated without changing their
// shapes: two polygons swapped or one moved to another place (sides, records, lists, index and
// table follow), and the parts of a polygon made polygons of their own.
#pragma once

#include "edit/edit_declarations.h"

#include <cstdint>

// `llista`: two polygon numbers. Mode 1 swaps them; mode 0 moves the first to the place of the
// second, swapping it step by step with its neighbours. The table (`taula_pol` or the layer's
// own) keeps its records sorted by ID_GRAFIC. `resums` (or null) is refreshed and `n_resums`
// receives the count. 0 done (also for a list that is not two different numbers); 1 after the
// message (49, 3, 62, 167, 125 + 494, 487, "%s >= %s", 359, or a failed write).
int CanviaOrdrePoligons(const char *cami_pol, const uint32_t *llista, uint32_t n, uint8_t mode,
                        BASE_DADES_XP *taula_pol, RESUM_POLIGON **resums, uint32_t *n_resums,
                        INDEX_TOPOLOGIC *index);

// Every outer ring of polygon `poligon` but the first becomes a polygon of its own (the split in
// its island mode); holes go with the part that holds them. 0 done (also with one part); 1 after
// the message (49, 3, 62, 167, 125 + 494, 487, "%s >= %s", 264, or the split's).
int SeparaPartsPoligon(const char *cami_pol, const char *cami_arc, uint32_t poligon, BASE_DADES_XP *taula_pol,
                       const TRANSFORMACIO_SR *transformacio, RESUM_POLIGON **resums, uint32_t *n_resums,
                       INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions);

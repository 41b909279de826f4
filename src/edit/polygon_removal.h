// Polygons taken out of a polygon layer in place: one polygon (record, arc list, the greater
// numbers lowered in the sides and the table, its records dropped), one ring of a self-contained
// polygon with its arcs, and a self-contained polygon with all its arcs.
#pragma once

#include "edit/edit_declarations.h"

#include <cstdint>

// Removes polygon `i`. Sides naming it are left as they are (the caller removes or reassigns its
// arcs first). `taula_pol` (or null: the layer's own) loses the polygon's records. 0 done; 1 after
// the message: the checks (49, 3, 62, 167, 125 + 494, "%s >= %s" with 371 and 7242, 359) come
// before any change.
int EsborraPoligon(const char *cami_pol, uint32_t i, BASE_DADES_XP *taula_pol, INDEX_TOPOLOGIC *index);

// Removes the ring of polygon `poligon` that arc `arc` ends in its list, with every arc of the ring
// (EsborraArc, handed the tables, the transformation, `resums`, `n_arcs_sortida` and the options).
// The record and the polygon's first table record follow: the perimeter loses the ring's length, a
// hole's area is given back to the polygon and an outer ring's taken from it; PERIMETREE follows
// with a transformation. An arc that ends no ring changes nothing. `resums_pol` (or null) is
// refreshed. 0 done; 1 after the message (486 without an index, 49, 3, 62, 167, 125 + 494,
// "%s >= %s", 264, 359, or the arc removal's: arcs already removed stay).
int EsborraAnellPoligon(const char *cami_pol, const char *cami_arc, uint32_t poligon, uint32_t arc,
                        BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs,
                        const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums, uint32_t *n_arcs_sortida,
                        RESUM_POLIGON **resums_pol, INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions);

// In a file of self-contained polygons (flag 0x20), removes polygon `poligon` with every arc of its
// list, or with `arc` other than 0xFFFFFFFF only the ring that arc ends (EsborraAnellPoligon). The
// arc file is the one the polygon layer records. The cutting option is ignored. `resums_pol` (or
// null) is refreshed and `n_poligons` (or null) receives the count. 0 done; 1 after the message:
// the checks (49, 3, 62, 167, 125 + 494, 487, "%s >= %s") come before any change.
int EsborraPoligonIArcs(const char *cami_pol, uint32_t poligon, uint32_t arc, BASE_DADES_XP *taula_arcs,
                        BASE_DADES_XP *taula_pol, const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                        uint32_t *n_arcs_sortida, RESUM_POLIGON **resums_pol, uint32_t *n_poligons,
                        INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions);

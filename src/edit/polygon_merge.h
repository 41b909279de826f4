// Polygons of a topological polygon layer merged in place: two polygons into the lower-numbered
// one (shared arcs stop being boundaries, the rings traced again, the higher number removed and
// every greater number lowered, the records of both merged), and a list of polygons by successive
// merges.
#pragma once

#include "edit/edit_declarations.h"

#include <cstdint>

// Option byte 1 of the merges: polygons without a shared arc are merged too (0x20); the merged
// records are sorted by the summed field, greatest first (0x40); the operation ends with message
// 508 (0x10).
#define OPCIO_FUSIO_SENSE_ARCS 0x20
#define OPCIO_FUSIO_ORDENA 0x40
#define OPCIO_FUSIO_NO_IMPLEMENTAT 0x10

// Merges polygons `p1` and `p2`. The table (`taula_pol` or the layer's own) gets the records of both
// under the kept number: duplicates (same key field `camp_clau`; without one, equal but for the
// summed fields) collapse into one carrying the sums of `camp_suma` (real) and `camp_suma_enter`
// (each -1 for none). `taula_arcs` gives LONG_ARCE for the ellipsoidal perimeter with a
// transformation. `registres` are widened with the table; `resums` and `n_arcs_sortida` are not
// used. 0 merged (shared arcs); 1 no shared arc (merged into one polygon of several parts with
// option 0x20, else nothing changed); 2 after the message (486 "GiraPol", 49, 3, 62, 167,
// 509 + 7305, 125 + 494, "%s >= %s", "%s 1 == %s 2", 256, 359).
int FusionaDosPoligons(const char *cami_pol, const char *cami_arc, uint32_t p1, uint32_t p2,
                       BASE_DADES_XP *taula_pol, int32_t camp_clau, int32_t camp_suma,
                       int32_t camp_suma_enter, BASE_DADES_XP *taula_arcs, uint32_t n_registres,
                       char **registres, const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                       uint32_t *n_arcs_sortida, INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions);
// The same entry without undo.
int FusionaPoligons(const char *cami_pol, const char *cami_arc, uint32_t p1, uint32_t p2,
                    BASE_DADES_XP *taula_pol, int32_t camp_clau, int32_t camp_suma, int32_t camp_suma_enter,
                    BASE_DADES_XP *taula_arcs, uint32_t n_registres, char **registres,
                    const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums, uint32_t *n_arcs_sortida,
                    INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions);

// Merges the n polygons of `llista` (changed in place as numbers move down) into one. A list whose
// first two numbers include 0 is refused (1, no message). `resums_pol` (or null) is refreshed and
// `n_resums` receives the count. 0 done (also for fewer than two); 1 after the failed merge.
int FusionaLlistaPoligons(const char *cami_pol, const char *cami_arc, uint32_t *llista, uint32_t n,
                          BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs, uint32_t n_registres,
                          char **registres, const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                          uint32_t *n_arcs_sortida, RESUM_POLIGON **resums_pol, uint32_t *n_resums,
                          INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions);

// A closed outline, drawn as a run of points, added to a polygon layer. In a topological polygon
// file it becomes new arcs, cut where it crosses the arcs, and each new arc splits the polygon it
// crosses; in a file of self-contained polygons (flag 0x20) it becomes a polygon of one ring, or a
// new arc that splits a given polygon when the caller's state byte says so.
#pragma once

#include "edit/edit_declarations.h"
#include "edit/number_sets.h"
#include "refsys/envelope.h"

#include <cstdint>

// The state byte kept with the newest undo entry for files of self-contained polygons.
#define ESTAT_CONTORN_PER_DECIDIR 0
#define ESTAT_CONTORN_POLIGON_NOU 1

// `index` (or null: a temporary one) is reloaded from the files. `fallats` receives the new arcs
// whose split failed. `estat` (or null) and `poligon` (ID_GRAFIC of the polygon to split) apply to
// self-contained files: with the state undecided, polygon 0 or an outline that is not inside the
// polygon makes it "new polygon"; one inside it gives message 486 and 1, the state left undecided
// for the editing program. The options go to the line insertion; in a topological file the
// outline is always cut at its crossings and its pieces joined where they meet only each other.
// `resums`, `resums_pol` (or null) are refreshed, released when empty; `n_arcs_sortida` (or null)
// receives the arc count. An open outline in a self-contained file gives message 486 and no
// polygon (result 0). 0 done; 1 after the message (3, 62, 167, 125 + 494, 264, the called
// operations'; a split that finds no polygon to split ends the run); arcs and polygons already
// added stay.
int AfegeixContornAPoligons(const char *cami_pol, const char *cami_arc, const PUNT_2D *punts, uint32_t n,
                            const double *z, int32_t codi_nz, BASE_DADES_XP *taula_arcs, uint32_t n_registres_arcs,
                            char **registres_arcs, BASE_DADES_XP *taula_pol, uint32_t n_registres_pol,
                            char **registres_pol, const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                            uint32_t *n_arcs_sortida, RESUM_POLIGON **resums_pol, INDEX_TOPOLOGIC *index,
                            const OPCIONS_EDICIO *opcions, CONJUNT_NUMEROS *fallats, uint8_t *estat,
                            uint32_t poligon);

// A new polygon given as rings of points, written into a polygon layer of self-contained
// polygons: each ring one new closed arc, the polygon's record, arc list and sides appended to
// the ".pol", its record appended to the polygon table.
#pragma once

#include "edit/edit_declarations.h"
#include "refsys/envelope.h"

#include <cstdint>

// `punts`: the rings one after another, `n_punts` the point count of each of the `n_anells`
// rings. `exteriors` (or null: ring 0 outer, the rest holes) non-zero for outer rings. An outer
// ring drawn counter-clockwise, or a hole drawn clockwise, is listed reversed. `z` (or null): the
// heights of every ring after those of the previous rings, by its code in `codis_nz` (k > 0: k per
// point; k < 0: -k for the ring). The polygon table (`taula_pol` or the layer's own) gets one
// record for each of the `n_registres_pol` buffers, or a blank one, with the measures (ellipsoidal
// too with a transformation); the buffers are widened with its fields. `n_registres_arcs` and
// `registres_arcs` (or null): the arc table's records of each ring. `resums`, `n_arcs_sortida`,
// `opcions`: handed to AfegeixLiniaArcs. The index is required. The ".pol" loses flag 0x01 and
// gets 0x08 with more than one ring. 0 done; 1 after the message: the checks (486 for a ring that
// is not closed, 49, 3, 62, 167, 125 + 494) come before any change; 486 when the insertion did not
// make one arc per ring (arcs added, the ".pol" untouched).
int EscriuPoligonDesDeAnells(const char *cami_pol, const char *cami_arc, const PUNT_2D *punts,
                             const uint32_t *n_punts, uint32_t n_anells, const uint8_t *exteriors,
                             const double *z, const int32_t *codis_nz, BASE_DADES_XP *taula_pol,
                             uint32_t n_registres_pol, char **registres_pol, BASE_DADES_XP *taula_arcs,
                             const uint32_t *n_registres_arcs, char ***registres_arcs,
                             const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                             uint32_t *n_arcs_sortida, INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions);

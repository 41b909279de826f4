// Moving one vertex of an arc, or the node at an arc's end with every arc that meets there, in
// place; or changing only the heights of that vertex. An end that leaves a node gets a node of its
// own, one that arrives at a node joins it, two nodes that meet become one. Optionally the arcs
// whose course changed are cut at their crossings, arcs collapsed to a point go and the
// pseudo-nodes left at both ends are dissolved.
#pragma once

#include "edit/edit_declarations.h"
#include "refsys/envelope.h"

#include <cstdint>
#include <vector>

// Option byte 0: move the node with every arc that ends there, instead of only this arc's end.
#define OPCIO_EDICIO_MOU_NODE 0x08

// Services the vertex edits share when they cut a changed arc: whether an arc has a polygon on a
// side of the ".pol" (null: none; false after message 3 or 20), the field widths of a table, and
// record buffers laid out by older widths brought to the table's (false after message 264).
bool TePoligons(const char *cami_pol, uint32_t arc, bool *te);
std::vector<uint32_t> AmpladesCamps(const BASE_DADES_XP *bd);
bool EixamplaBuffers(char **regs, uint32_t n, const BASE_DADES_XP *bd, const std::vector<uint32_t> &velles);

// Moves vertex `vertex` of arc `arc` to `p` (or, with `p` null, only gives it the heights `z`, n_z of
// them). Option byte 0: 0x01 cut the arcs whose course changed (else the ".arc" header's flag 0x01
// is cleared when they cross), 0x02 dissolve the pseudo-nodes left at the two ends, 0x08 node mode.
// `taula_arcs` (or null: the layer's) and the caller's `n_registres` record buffers follow any
// widening of its fields. `resums` and `resums_pol` (each or null; movable global blocks that the caller
// frees with AlliberaGlobal) are refreshed; `n_arcs_sortida` gets the arc count. A linked ".pol" gets the
// ".arc"'s times. 0 done; 1 after the message: the checks (49, 3, 62, 167, "%s >= %s", 125 + 494, 359, 9074)
// come before any change; a failure later keeps what was written.
int MouVertexArc(const char *cami_pol, const char *cami_arc, uint32_t arc, uint32_t vertex, const PUNT_2D *p,
                 const double *z, uint32_t n_z, BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs,
                 uint32_t n_registres, char **registres, const TRANSFORMACIO_SR *transformacio,
                 RESUM_ARC **resums, uint32_t *n_arcs_sortida, RESUM_POLIGON **resums_pol,
                 INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions);

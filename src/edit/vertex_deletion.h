// One vertex deleted from an arc in place: its heights go with it, the arc's length, envelope and
// N_VERTEXS, LONG_ARC and LONG_ARCE follow; an end vertex changes the topology at that end (the arc
// leaves a node that other arcs share for a new dangling node, a dangling node follows the new end,
// or, with node-deletion mode, the vertex goes from every arc at the node). A ".pol" linked to the
// arcs keeps its topology: the node is first moved onto the neighbouring vertex.
#pragma once

#include "edit/edit_declarations.h"

#include <cstdint>

// Option byte 1: delete the vertex at the node from every arc that ends there.
#define OPCIO_EDICIO_ESBORRA_NODE 0x04

// Deletes vertex `vertex` of arc `arc`. Option byte 0: 0x01 cut the straightened stretch where it
// crosses (an arc of polygons stays uncut, the ".arc" header's flag 0x01 cleared), 0x02 dissolve
// the old end node when it becomes a pseudo-node. 0 done; 2 nothing changed because an arc would
// keep fewer than two vertices; 1 after the message: the checks (49, 3 or 62 for a ".pol" given but
// unreadable, 62, 167, "%s >= %s", 125 + 494, 359, 9074) come before any change, a later failure
// keeps what was written.
int EsborraVertexArc(const char *cami_pol, const char *cami_arc, uint32_t arc, uint32_t vertex,
                     BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs, uint32_t n_registres,
                     char **registres, const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                     uint32_t *n_arcs_sortida, INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions);

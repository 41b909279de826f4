// One vertex inserted into an arc in place, between two of its vertices: its heights given or
// interpolated, the arc's length, envelope and N_VERTEXS, LONG_ARC and LONG_ARCE following. The
// arc's ends, and so the nodes, do not move.
#pragma once

#include "edit/edit_declarations.h"
#include "refsys/envelope.h"

#include <cstdint>

// Option byte 1: the inserted vertex lies on the arc's course; length, envelope and header stay.
#define OPCIO_EDICIO_VERTEX_SOBRE_ARC 0x08
// Flag of the ".arc" header: the arcs cross nowhere but at their nodes.
#define INDICADOR_ARCS_SENSE_TALLS 0x01

// `p` (with the heights `z`, n_z of them, or interpolated when null) becomes vertex i + 1 of arc
// `arc`; i must be below the vertex count - 1. `resums` (or null) is refreshed and `n_arcs_sortida`
// (or null) gets the arc count. A linked ".pol" gets the ".arc"'s times. 0 done; 1 after the
// message: the checks (49, 3, 62, 167, "%s >= %s" with 371 and 7242 for the arc or for i, 125 +
// 494, 9074, 359) come before any change; later failures keep what was written.
int InsereixVertexArc(const char *cami_pol, const char *cami_arc, uint32_t arc, uint32_t i, const PUNT_2D *p,
                      const double *z, uint32_t n_z, BASE_DADES_XP *taula_arcs,
                      const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums, uint32_t *n_arcs_sortida,
                      INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions);

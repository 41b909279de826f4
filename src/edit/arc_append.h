// Growing an arc-node layer in place by one element: a new arc at the end (vertices, heights,
// record, table records), a new node holding one arc, and one more arc in an existing node's list.
// The caller's in-memory index follows the files; the layer's extent in its metadata follows the
// header's envelope.
#pragma once

#include "edit/edit_support.h"
#include "refsys/envelope.h"

#include <cstdint>

struct CAMPS_AMPLIATS;
struct INDEX_TOPOLOGIC;
struct TAULA_BD;
struct TRANSFORMACIO_SR;

// Appends arc number index->n_arcs: n vertices, heights `z` of code `codi_nz` (or null), its end
// nodes. `taula`: the arc table (or null: the one "A.rel" describes) with the caller's n_registres
// buffers (or none); with `transformacio` the vertices (the caller's array, transformed in place
// after they are written) give the ellipsoidal length for the table. The new arc goes into
// `conjunt` (or null). Every check, opening and allocation comes before the first write; 0 done,
// 1 after the message (7311 naming the files already changed when a later step fails; 1 also
// when the metadata extent could not be rewritten, after its message, the rest done).
int AfegeixArcCapa(const char *cami_arc, PUNT_2D *vertexs, uint32_t n, const double *z, int32_t codi_nz,
                   uint32_t node_ini, uint32_t node_fi, TAULA_BD *taula, uint32_t n_registres,
                   char **registres, const TRANSFORMACIO_SR *transformacio, INDEX_TOPOLOGIC *index,
                   CAMPS_AMPLIATS *ampliats, CONJUNT_ORDENAT_U32 *conjunt);
// Appends node number index->n_nodes holding arc `arc`, of type `tipus`, at `punt` (or null: the
// header's envelope stays), with its record in the node table. 0 done, 1 after the message.
int AfegeixNodeCapa(const char *cami_arc, const PUNT_2D *punt, uint8_t tipus, uint32_t arc,
                    INDEX_TOPOLOGIC *index);
// Adds arc `arc` to the list of node `node`: a node of type 3 takes `tipus_nou`, any other becomes
// type 0; the node table follows. 0 done, 1 after the message.
int AfegeixArcANode(const char *cami_arc, uint32_t node, uint8_t tipus_nou, uint32_t arc,
                    INDEX_TOPOLOGIC *index);

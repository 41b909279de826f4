// Geometry of the nodes of an arc layer. A node file stores no coordinates: a node lies where its
// arcs end, so its point and height are recovered from the arc file, and the direction in which an
// arc leaves a node is that of the arc's end segment.
#pragma once

#include "refsys/envelope.h"
#include "vector/height_section.h"
#include "vector/topology_records.h"

#include <cstdint>
#include <cstdio>

// OrdreAngularANode could not take the node's arc list (no memory, a failed read, a node without
// arcs): no position takes this value.
#define ORDRE_ANGULAR_ERROR 0xFFFFFFFFu

// The point of node `node` (from the first arc of its list) and, when `z` is given, its height:
// the heights of every end of its arcs at the node folded by the mode (arcs_3d null: no heights).
// 0 ok; 1 after message 486 (node or arc number out of range, a first arc that does not end at
// the node, a node without arcs) or message 0 (a failed seek or read of either file).
int LlegeixCoordenadesNode(PUNT_2D *punt, double *z, uint32_t node, const REGISTRE_NODE *nodes, uint32_t n_nodes,
                           FILE *f_nod, const REGISTRE_ARC *arcs, const REGISTRE_3D *arcs_3d, uint32_t n_arcs,
                           FILE *f_arc, uint8_t mode);

// The direction, in [0, 2 pi), in which the arc leaves a node: its first segment when exactly one
// of `invertit` and `al_node_inicial` is set, else its last one walked backwards. 0 after message
// 486 (fewer than two vertices) or message 0 (a failed read).
double CalculaAngleArcANode(FILE *f_arc, const REGISTRE_ARC *arcs, uint32_t arc, bool invertit,
                            bool al_node_inicial);

// The position of a reference direction among the arc ends at a node, in ascending order of angle
// counted cyclically (0 when every other end has a smaller angle). With `punt` the node is *node and
// the direction goes from it to the point; without, the node is the reference arc's initial
// (al_node_inicial) or final node and the direction is that arc's own there.
// The reference arc's own end is left out of the count. `n_arcs` is the number of arc records:
// a reference arc (without a point) or an arc of the node's list at or past it is refused.
// ORDRE_ANGULAR_ERROR after message 264 (no memory for a long list), 0 (a failed read) or 486
// (a node without arcs, an arc number out of range).
uint32_t OrdreAngularANode(const PUNT_2D *punt, const uint32_t *node, uint32_t arc, bool al_node_inicial,
                           FILE *f_nod, const REGISTRE_NODE *nodes, FILE *f_arc, const REGISTRE_ARC *arcs,
                           uint32_t n_arcs);

// Sort comparator of points (two doubles): x under a relative tolerance, then y under one; x apart
// or y apart with x within tolerance falls back to the exact order of x, then of y.
int ComparaPuntsTol(const void *a, const void *b);

// Following a chain of arcs through pseudo-nodes: from the far end of the chain's last arc across
// the node to the other arc there, while the node is a pseudo-node and, when asked, both arcs carry
// the same attribute records.
#pragma once

#include "edit/arc_ends.h"
#include "edit/undo_records.h"

#include <cstdint>
#include <cstdio>

struct BASE_DADES_XP;
struct REGISTRE_ARC;
struct REGISTRE_NODE;

// Results of SegueixCadenaArcs.
#define CADENA_ARRIBA_OBJECTIU 0 // the target arc was appended
#define CADENA_NODE_MULTIPLE 2   // a node of type 0 that does not hold two arcs
#define CADENA_NODE_DOS_ARCS 4   // a node of type 0 with two arcs, or a type-2 node after one arc
#define CADENA_EXTREM_O_ANELL 8  // a dangling end, or back at the first arc
#define CADENA_ATRIBUTS_DIFERENTS 9
#define CADENA_ERROR 0x7FFFFFFF
// Option byte 0: both bits ask for the attribute comparison.
#define OPCIO_EDICIO_COMPARA_ATRIBUTS_1 0x02
#define OPCIO_EDICIO_COMPARA_ATRIBUTS_2 0x04

// Grows `cadena` (seeded with at least one pair) towards arc `objectiu`. The node lists are read
// from `f_nod`, the open node file of the layer `cami_arc`. `taula_arcs` (or null: the table of
// the layer's ".rel") serves the attribute comparison; `ellipsoidal` non-null also leaves
// LONG_ARCE out of it. The pairs and nodes appended stay whatever the result. One of the results
// above; CADENA_ERROR after a message (none when an arc's records are not found).
int SegueixCadenaArcs(CADENA_ARCS *cadena, const REGISTRE_ARC *arcs, uint32_t n_arcs, uint32_t objectiu,
                      const char *cami_arc, const REGISTRE_NODE *nodes, uint32_t n_nodes, FILE *f_nod,
                      const OPCIONS_EDICIO *opcions, BASE_DADES_XP *taula_arcs, const uint8_t *ellipsoidal);

// Appends the pair (arc, reversed) and, unless `node` is NUMERO_EDICIO_FALLIT, the node; each array
// grows by 10 when full. False after message 256.
bool AfegeixParellCadena(CADENA_ARCS *cadena, uint32_t arc, uint32_t invertit, uint32_t node);

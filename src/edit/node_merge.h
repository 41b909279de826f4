// Node lists merged in place: the arcs that arrive at a node from another one (the end of an arc
// snapped onto it, or a whole node moved onto it) join its list in the ".nod" and its N.dbf
// records, the node they left may go; and an arc collapsed into a loop alone at its node is taken
// out with that node.
#pragma once

#include <cstdint>
#include <cstdio>

struct BASE_DADES_XP;
struct CAPCALERA_VECTOR;
struct CONJUNT_U32;
struct INDEX_TOPOLOGIC;

// The count rounded up to an even number: node lists are stored in pairs of entries.
int32_t ArrodoneixAParell(int32_t n);
// The type of a node whose list holds these arcs: two arcs 0 when either is a loop, else 1; one
// arc 2 for a loop, else 3; any other count 0.
uint8_t TipusNodeLlista(const INDEX_TOPOLOGIC *index, const uint32_t *llista, uint32_t n);

// Adds to the list of node `t` in the open ".nod" `f_nod` the arc *un_arc (when given), else the
// list of node `s` (`llista`, its arc count long). Arcs that `t` already lists stay once. The lists
// behind grow in place, t's type, ARCS_A_NOD and TIPUS_NODE follow. With `treu`, node `s` is removed
// afterwards with every greater node number lowered (the ".nod" stream is reopened, `cap_nod` and
// `nodes` follow). Outputs: with `arc_col_lapsat` (list mode) the first arc of t's list with two
// vertices and both ends at t (0xFFFFFFFF when none); otherwise *col_lapse is 1 when t holds only a
// loop of fewer than three vertices; when t is a pseudo-node, its two arcs in *arc1 and *arc2. The
// node records themselves are the caller's to write (the index holds them). 0 done; 1 after the
// message, or without one when t would hold more than 65535 arcs (nothing changed then).
int AfegeixArcsANode(const char *cami_arc, const char *cami_nod, INDEX_TOPOLOGIC *index, uint32_t s,
                     uint32_t t, FILE *&f_nod, const uint32_t *un_arc, const uint32_t *llista,
                     BASE_DADES_XP *taula_arcs, CAPCALERA_VECTOR *cap_nod, uint8_t treu, uint8_t *col_lapse,
                     uint32_t *arc1, uint32_t *arc2, CONJUNT_U32 *nodes, uint32_t *arc_col_lapsat);

// Removes arc `arc` (collapsed into a loop alone at node `node`) and that node from the layer, with
// the renumbering of arcs and nodes in the files, the tables and `nodes`; the ".nod" stream is
// reopened; both headers in memory lose one element. The ".pol" is left alone. 0 done; 1 after the
// message (or, without one, when either header already counts no element).
int EliminaArcINodeDegenerats(const char *cami_arc, const char *cami_nod, INDEX_TOPOLOGIC *index,
                              uint32_t node, FILE *&f_nod, uint32_t arc, BASE_DADES_XP *taula_arcs,
                              CAPCALERA_VECTOR *cap_arc, CAPCALERA_VECTOR *cap_nod, CONJUNT_U32 *nodes);

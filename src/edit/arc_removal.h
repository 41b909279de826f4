// Nodes and arcs taken out of an arc layer in place with every number kept dense: whatever follows
// a removed element moves down by one in the ".nod", the ".arc", the node lists, the caller's index
// and the tables N.dbf and A.dbf (their ID_GRAFIC, NODE_INI, NODE_FI, ARCS_A_NOD and TIPUS_NODE).
// Each step rewrites its file once, the bytes behind the edit point moved in one pass. Every check
// comes before the first write; what was written before a later failure stays.
#pragma once

#include "edit/edit_declarations.h"

#include <cstdint>

// Removes node `node` (record and arc list) from the ".nod" of `cami_arc` and its records from
// N.dbf, lowering the greater ID_GRAFIC by one. 0 done; 1 after message 3, 62, 167, 125 + 494 (the
// index out of step), 486, 9074 or 359.
int EsborraNode(const char *cami_arc, uint32_t node, INDEX_TOPOLOGIC *index);
// After node `node` was removed: the node numbers above it lowered in the arc records and in
// NODE_INI and NODE_FI of A.dbf (`taula_arcs`, or the layer's). 0 done; 1 after message 49, 3,
// 9074, 359 or 486 (a record naming an arc that the index does not have; nothing written then).
int RenumeraNodesArcs(const char *cami_arc, uint32_t node, BASE_DADES_XP *taula_arcs, INDEX_TOPOLOGIC *index);
// Takes arc `arc` out of the list of node `node`; the node's new type, ARCS_A_NOD and TIPUS_NODE
// follow. 0 done; 1 after message 3, 62, 167, 125 + 494, 128 (the arc not in the list) or 256.
int TreuArcDeNode(const char *cami_arc, uint32_t node, uint32_t arc, INDEX_TOPOLOGIC *index);
// After arc `arc` was removed: the arc numbers above it lowered in every node's list. 0 done, 1
// after message 3, 20 or 256.
int RenumeraArcsNodes(const char *cami_arc, uint32_t arc, INDEX_TOPOLOGIC *index);
// Removes arc `arc` (record, vertices, height record and heights) from the ".arc" and its records
// from A.dbf, lowering every greater ID_GRAFIC by one (also when the arc had no record). 0 done; 1
// after message 49, 3, 62, 167, 125 + 494, "%s >= %s" (371, 7242), 9074 or 359.
int EsborraRegistreArc(const char *cami_arc, uint32_t arc, BASE_DADES_XP *taula_arcs, INDEX_TOPOLOGIC *index);

// The records of `element` dropped from the open table and every greater ID_GRAFIC lowered by one:
// one pass over the records from the first one of a greater or equal number. 0 done, 1 after the
// message.
int EsborraRegistresElementTaula(BASE_DADES_XP *bd, uint32_t element);

struct CONJUNT_U32;
struct CONJUNT_ORDENAT_U32;

// Option byte 0: dissolve the pseudo-nodes an edit leaves.
#define OPCIO_EDICIO_DISSOL_PSEUDONODES 0x02

// Joins the two arcs of a pseudo-node, `primer` first (the chain join of two arcs): the node and the
// second arc go, with the renumbering of nodes, arcs, tables, ".pol" lists and both sets. 0 joined;
// 1 after the message (also when the join refuses the two arcs).
int UneixArcsPseudoNode(const char *cami_pol, const char *cami_arc, uint32_t primer, uint32_t segon,
                        BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs,
                        const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums, uint32_t *n_arcs_sortida,
                        INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions, CONJUNT_ORDENAT_U32 *conjunt1,
                        CONJUNT_ORDENAT_U32 *conjunt2);

// The order in which the two arcs `ab` of pseudo-node `node` are handed to UneixArcsPseudoNode:
// true when ab[1] goes first. Both arcs leaving the node, the join's own check decides.
bool SegonArcPrimerPseudoNode(const char *cami_pol, const char *cami_arc, uint32_t node, const uint32_t ab[2],
                              BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs,
                              const TRANSFORMACIO_SR *transformacio, INDEX_TOPOLOGIC *index);

// Joins the arcs of every pseudo-node (type 1) of the set, highest number first (the set is sorted
// in place). Other node types are skipped. 0 done (also for an empty set); 1 after the message (486
// "GiraArc" for a pseudo-node without two arcs, 3, 256, or the join's): joins already made stay.
int DissolPseudoNodes(const char *cami_pol, const char *cami_arc, BASE_DADES_XP *taula_pol,
                      BASE_DADES_XP *taula_arcs, const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                      uint32_t *n_arcs_sortida, INDEX_TOPOLOGIC *index, CONJUNT_U32 *nodes,
                      const OPCIONS_EDICIO *opcions, CONJUNT_ORDENAT_U32 *conjunt1,
                      CONJUNT_ORDENAT_U32 *conjunt2);

// The caller's summaries of the arcs (or null) rebuilt from the index, released and left null when no
// arc is left; `n_arcs_sortida` (or null) receives the arc count. False after message 264.
bool RefrescaResums(RESUM_ARC **resums, uint32_t *n_arcs_sortida, const INDEX_TOPOLOGIC *index);

// Removes arc `arc` with its nodes where it was their only arc, renumbering everything above, and its
// side entry and list entries in the ".pol" (`cami_pol`, or null). With `refusa`, an arc with any
// polygon side (0xFFFFFFFE included) is refused with message 7148, and a ".pol" of non-topological
// groups with 7305. `nodes` (or null) follows the node renumbering. Option byte 0 bit 0x02 dissolves
// the pseudo-nodes left at the arc's ends. `resums` (or null) is refreshed to the remaining arcs and
// `n_arcs_sortida` (or null) receives their count. 0 done; 1 after the message: the checks (49, 3,
// 62, 167, 7305, 125 + 494, 7148) come before any change.
int EsborraArc(const char *cami_pol, const char *cami_arc, uint32_t arc, BASE_DADES_XP *taula_pol,
               BASE_DADES_XP *taula_arcs, const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
               uint32_t *n_arcs_sortida, INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions,
               CONJUNT_U32 *nodes, uint8_t refusa);

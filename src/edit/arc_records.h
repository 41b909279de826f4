// Attribute records given to the arcs along which an inserted line runs: for each stretch of the
// line between two nodes, the arc that joins those nodes receives the line's records that it does
// not have yet, the table staying ordered by ID_GRAFIC.
#pragma once

#include "refsys/envelope.h"

#include <cstdint>

struct INDEX_TOPOLOGIC;
struct TAULA_BD;

// Appends to arc `arc` of the table (`taula`, or the one the arc file's ".rel" describes) each
// record of `registres` that, with the arc's ID_GRAFIC and topological fields, differs from every
// record the arc has; the copies go right after the arc's last record, in the given order. 0 done;
// 1 after message 359, 264, the messages of the table or when the arc has no record.
int AfegeixRegistresArc(const char *cami_arc, TAULA_BD *taula, uint32_t n_registres, char **registres,
                        uint8_t ellipsoidal, uint32_t arc);

// Walks the line's vertices from node to node (CercaNodeProper) and gives each arc that joins two
// consecutive nodes the records (AfegeixRegistresArc); a stretch that no arc joins is passed over.
// Without records nothing is done. 0 done, also when the line comes back to the node it left (the
// walk stops there); 1 after message 3, with fewer than 2 vertices, when the first vertex or a later
// one is on no node, or when a table step failed.
int AssignaRegistresRecorregut(const char *cami_arc, const PUNT_2D *vertexs, uint32_t n, TAULA_BD *taula,
                               uint32_t n_registres, char **registres, uint8_t ellipsoidal,
                               const INDEX_TOPOLOGIC *index);

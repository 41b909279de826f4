// Lookups at the ends of arcs that the arc, node and point editing operations share (the node at
// a point, the polygon on one side of an arc, a check that an end vertex can be read), the buffer
// for the longest node list, the parameters of the crossing of an arc segment with a segment of a
// line being inserted and the release of an operation's resources.
#pragma once

#include "odbc/join_values.h"
#include "refsys/envelope.h"

#include <cstdint>
#include <cstdio>

struct INDEX_TOPOLOGIC;
struct REGISTRE_NODE;

// Value of an arc or node number that no element takes: a failure.
#define NUMERO_EDICIO_FALLIT 0xFFFFFFFFu

// A chain of arcs through pseudo-nodes, owned by the caller.
struct CADENA_ARCS
{
    uint32_t *parells; // pairs: arc number, 1 when run from its end node (reversed), else 0
    uint32_t n_parells;
    uint32_t capacitat_parells;
    uint32_t *nodes; // nodes crossed, in order
    uint32_t n_nodes;
    uint32_t capacitat_nodes;
};

// The start node of the first arc of the index whose first vertex is exactly `punt`, or the end
// node of the first whose last vertex is; the index's node count when no arc ends there. The file
// is only read. NUMERO_EDICIO_FALLIT after message 3 (or 20 on a read failure).
uint32_t DonaNodeExtremEnPunt(const char *cami_arc, const PUNT_2D *punt, const INDEX_TOPOLOGIC *index);
// The polygon on side `costat` of the arc: the first of the arc's pair for side 1, else the second.
// NUMERO_EDICIO_FALLIT after message 3, 20 or the text "%s >= %s" with messages 371 and 7242.
uint32_t DonaPoligonCostatArc(const char *cami_pol, uint32_t arc, uint8_t costat,
                              const INDEX_TOPOLOGIC *index);
// 0 when the first (0) or last (1) vertex of the arc can be read; 1 after message 3, 20, 486 (an
// end other than 0 or 1) or "%s >= %s" (an arc beyond the index).
int ComprovaVertexExtremArc(const char *cami_arc, uint32_t arc, uint8_t extrem, const INDEX_TOPOLOGIC *index);
// A locked global block (movable, not cleared) of 4 bytes per arc of the node with most arcs;
// null for no nodes, null after message 256 with the byte count. Freed with AlliberaGlobal.
uint32_t *AssignaLlistaArcsNode(const REGISTRE_NODE *nodes, uint32_t n_nodes);

// The parameter t along PQ of its crossing with the line through B (segment BC), direction (a, b),
// denominator c: 0 when P lies on BC (squared distance below 1e-8), 1 when Q does, else
// ((B.y - P.y) a + (P.x - B.x) b) / c.
void ParametreTallSegment(const double *P, const double *Q, const double *B, const double *C, double a,
                          double b, double c, double *t);
// The parameter u along A A2 of the point P + t (a, b): 0 when A lies on PQ or equals P or Q, 1
// when A2 does; else (t a + P.x - A.x) / c when |c| > 1e-5, (t b + P.y - A.y) / d otherwise.
void ParametreTallSegmentTol(const double *P, const double *Q, const double *A, const double *A2, double a,
                             double b, double c, double d, double t, double *u);

// The sort and search comparator of arc numbers is ComparaU32 of odbc/join_values.h.

// Closes the two files, frees the buffers (heap) and the chain's arrays, each when given; returns
// `codi`.
int AlliberaRecursosEdicio(int codi, FILE *f1, FILE *f2, void *buffer1, void *buffer2, CADENA_ARCS *cadena,
                           void *buffer3);

// The text "%s >= %s" with messages 371 and 7242: an element number beyond the count.
void MostraErrorElementForaRang();

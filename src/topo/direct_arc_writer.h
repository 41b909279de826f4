// Arcs written straight from lines that already meet only at their ends (the smoothed lines of the
// generation tools): each line's ends are snapped to the sorted vertex index, its repeated vertices
// dropped, and it goes at once to the output as one arc, without the store's intersection steps.
// It replaces the load and the conversion of a lines-to-arcs run; the driver then calls
// EscriuArcsINodesResultat. The result is not marked clean: its arcs were not intersected.
#pragma once

#include "refsys/envelope.h"
#include "topo/line_store.h"

#include <cstdint>

// On a cleared store whose input layers (".vec" texts, arc layers, polygon layers through their
// arcs) and output file are set. Leaves the arc and end records, vertex data and height section
// written, the vertex offsets absolute, and the result table designed. 0, or 1 after a message.
uint32_t CarregaLiniesComArcs(MAGATZEM_LINIES *m);

// Removes vertex i of n and, with a count code k >= 0, the k heights of that vertex (heights are
// held vertex after vertex); with k < 0 the element's one list stays.
void EliminaVertexIAlcades(PUNT_2D *vertexs, double *alcades, uint32_t n, int32_t k, uint32_t i);

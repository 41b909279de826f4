// Topological layers made from ".vec" texts: a polygon layer whose polygons are the texts' rings
// (consecutive elements of one label together, or one polygon per element), an arc layer from the
// texts' lines written straight as arcs; the undoable join of ".vec" elements and a test on the
// first polygon record of a file.
#pragma once

#include "vector/vector_header.h"

#include <cstdint>
#include <cstdio>

// The lines of a ".vec" as the arcs of the arc layer `arcs` (its ".arc" path, or the path with any
// extension), the labels in the numeric field `camp` described by `descripcio`. 0, or 1 after a
// message (370 a field name that had to be corrected, 51, 7016 no line loaded).
uint32_t CreaArcsDesDeVec(const char *vec, const char *arcs, const char *camp, const char *descripcio);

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

// A polygon layer at `poligons` (".pol", its arc layer beside it) from the rings of a polygon
// ".vec": consecutive elements of one label make one polygon. Its table gets the label in the
// field "ATRIBUT". `descripcio` (or null: the ".dvc"'s title) titles the layer. 0, or 1 after a
// message (4 no ".dvc", 128 not a polygon text, 3, 175 a ring of fewer than 4 vertices, 264).
uint32_t CreaPoligonsDesDeVec(const char *vec, const char *poligons, const char *descripcio);
// The same, every element one polygon.
uint32_t CreaPoligonsDesDeVecPerElement(const char *vec, const char *poligons, const char *descripcio);

// 1 when the polygon record that follows `n_elements` arc records of the open file (the first
// polygon of a file laid out so) lists arcs; 0 when the header's flags have 0x20 or lack 0x01, or
// the record cannot be read.
uint8_t TeArcsPrimerPoligon(FILE *f, const CAPCALERA_VECTOR *capcalera, const CAPCALERA_VECTOR *capcalera2);

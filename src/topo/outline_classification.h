// Shapes drawn by the editing tools classified against the polygons of a layer: the outline of a
// shape written as a ".vec" text with its documentation, for the nested run that cuts it by the
// polygons' arcs.
#pragma once

#include "refsys/envelope.h"

#include <cstdint>

// The closed ring of n vertices as one line element ("POL" without a label) of the ".vec" text
// `cami`, with its ".dvc" (kind "polygon" when none or empty). 0 done, 1 after message 51.
uint32_t EscriuContornVec(const char *cami, const PUNT_2D *vertexs, uint32_t n, const char *etiqueta,
                          const char *tipus_element, const char *sistema_referencia, const char *unitats);

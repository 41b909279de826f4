// Shapes drawn by the editing tools classified against the polygons of a layer: the outline of a
// shape written as a ".vec" text with its documentation, for the nested run that cuts it by the
// polygons' arcs.
#pragma once

#include "refsys/envelope.h"

#include <cstdint>

struct CONDICIONS_SELECCIO;

// Result of a classification that failed (after its message).
#define CLASSIFICACIO_FALLADA 9u

// The closed ring of n vertices as one line element ("POL" without a label) of the ".vec" text
// `cami`, with its ".dvc" (kind "polygon" when none or empty). 0 done, 1 after message 51.
uint32_t EscriuContornVec(const char *cami, const PUNT_2D *vertexs, uint32_t n, const char *etiqueta,
                          const char *tipus_element, const char *sistema_referencia, const char *unitats);

// The ring R of n vertices against the polygon of `poligons` that the conditions choose (their
// first condition's value is its number): 0 outside it, 1 inside it, 2 crossing or touching its
// boundary, 9 failure. `capa` is the input layer (0 the ring, 1 the polygons) also read as
// polygons.
uint32_t IntersecaContornAmbArcs(const char *poligons, CONDICIONS_SELECCIO *condicions, const PUNT_2D *anell,
                                 uint32_t n, uint32_t capa);
// The rectangle (minimum x, maximum x, minimum y, maximum y) against the chosen polygons: 0
// disjoint, 1 inside them, 2 its boundary crosses or touches theirs, 3 they lie inside it, 9
// failure.
uint32_t ClassificaRectangleAmbPoligons(const char *poligons, CONDICIONS_SELECCIO *condicions,
                                        const double rectangle[4], uint32_t capa);

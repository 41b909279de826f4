// The clipping outline of a lines-to-arcs run: rings gathered from the clipping layers (the lines
// of ".vec" texts, the polygons of polygon layers, all of them or those chosen by selection
// conditions), the tests by which the loader keeps out elements outside it, and the clipping step
// of the conversion, which removes the lines that fell outside.
#pragma once

#include "topo/line_store.h"

#include <cstdint>
#include <cstdio>

// Point tests against the outline take this factor on Precision.
#define FACTOR_TOLERANCIA_CONTORN 1.4142135623730951

// Reads the outline of every clipping layer of the store (none: nothing). 0 done, 1 after a
// message (3, 62, 7053, 486 or 264).
uint32_t PreparaContornRetall(MAGATZEM_LINIES *m);
// The sorted distinct arcs of the chosen polygons' lists (*arcs the caller's heap block, null for
// none). 0 done, 1 after message 264 (or 20 when a list cannot be read).
uint32_t LlistaArcsPoligonsSeleccionats(uint32_t *n, uint32_t **arcs, FILE *pol,
                                        const REGISTRE_POLIGON *poligons, uint32_t n_triats,
                                        const uint32_t *triats);
// Frees the rings and their envelopes, and the arc selections that conditions made.
void AlliberaContornRetall(MAGATZEM_LINIES *m);
// The clipping step: removes (counting them as dropped) the lines that lie outside the outline.
// Nothing without an outline. Always 0.
uint32_t RetallaLiniesAlContorn(MAGATZEM_LINIES *m);

// The lines that came from clipping layers as the arc layer `cami` (".arc" with its ".nod",
// "A.dbf" and ".rel"). The number of arcs written; 0 on any failure (the layer removed).
uint32_t EscriuArcsContornTemporals(MAGATZEM_LINIES *m, const char *cami);
// Rebuilds the outline from that arc layer: the arcs cleaned by a nested run, closed into
// polygons, and the polygons whose label point the old outline does not leave outside become the
// new outline. Any failure keeps the old outline. Every temporary layer is removed.
void RefaContornRetall(MAGATZEM_LINIES *m, const char *cami);
// Polygons of the arc layer `arcs` into the polygon layer `poligons` (both without extension),
// dangling arcs removed. 0 done, 1 after a message.
uint32_t CreaPoligonsContorn(const char *arcs, const char *poligons);

// The loader's tests of an element of a layer that is not a clipping layer, when an outline
// exists: true when a point lies outside it, or when an envelope misses the outline's envelope.
bool PuntForaContorn(const MAGATZEM_LINIES *m, const PUNT_2D &p);
bool EnvolupantForaContorn(const MAGATZEM_LINIES *m, const ENVOLUPANT &e);

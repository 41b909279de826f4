// Opening the input layers of a lines-to-arcs run and loading their elements into the line store:
// ".vec" texts, arc files (also the arcs of a polygon layer), point and node files, and shapefiles.
// Every line keeps its vertices (repeated vertices dropped), envelopes, heights and origins (the
// records of its layer's table that describe it); every point becomes a line without vertices
// whose envelope is the point.
#pragma once

#include "topo/line_store.h"

#include <cstdint>
#include <cstdio>

struct REGISTRE_POLIGON;

// Fills the zeroed layer record for the file at `cami` (".vec", ".arc", ".pnt", ".pol" read through
// its arcs, ".shp"): names, kind, its table description with a field map and a record buffer.
// 0, or 1 after a message (49 for another extension, 9074, 264, or those of the readers).
uint32_t ObreCapaEntradaLinies(CAPA_ENTRADA_LINIES *capa, const char *cami, uint8_t principal);

// Modes of CarregaCapesEntradaLinies.
#define CARREGA_NOMES_GEOMETRIA 0
#define CARREGA_AMB_ATRIBUTS 1
// Loads every input layer into the store (which it prepares first). With CARREGA_AMB_ATRIBUTS the
// lines get their origins and the result table is designed. 0, or 1 after a message; a layer with
// the clipping byte set is refused (message 508): clipping outlines are not built yet.
uint32_t CarregaCapesEntradaLinies(MAGATZEM_LINIES *m, uint32_t mode);

// The polygon on each side of each arc of a polygon file: 2 x n_arcs numbers (SENSE_POLIGON for
// none), freed by the caller. A file of self-contained polygons without a side table (flags 0x08
// and 0x20 without 0x01) is read through the polygons' arc lists (`poligons`, or read here). Null
// on failure (no message; a list naming an arc beyond the arc count is a failure).
uint32_t *LlegeixCostatsArcsPoligons(FILE *f, uint32_t n_arcs, const REGISTRE_POLIGON *poligons,
                                     uint32_t n_poligons, uint8_t indicadors);

// Every line whose origin layer has a height field gets the value of that field in its origin's
// record as one more height on each vertex. 0, or 1 after a message.
uint32_t AfegeixAlcadaDesDeCamp(MAGATZEM_LINIES *m);

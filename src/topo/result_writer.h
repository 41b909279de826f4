// Writing the result of a lines-to-arcs run: an arc layer (".arc" with its vertices and height
// section, the ".nod" built from the arc ends, "A.dbf" with one record or more per arc, "A.rel"
// with the run in its lineage) or a point layer (".pnt", "T.dbf", "T.rel").
//
// The result is written under a temporary name beside it (vector/layer_replacement.h): the driver
// opens the output with ObreFitxerSortidaLinies, and only a complete result takes the place of an
// earlier layer of its name; a run that fails or is abandoned leaves that layer as it was when the
// store is released.
#pragma once

#include "topo/line_store.h"

#include <cstdint>

// n vertices at the current position of f, little-endian x and y. False on a short write.
bool EscriuVertexsFitxer(FILE *f, const PUNT_2D *v, uint32_t n);

// Opens the output of the run (the temporary file that becomes the output name plus the output
// kind) for "w+b". 0, or 1 after message 51 (or 264).
uint32_t ObreFitxerSortidaLinies(MAGATZEM_LINIES *m);

// The arc records and end records of every line, and (unless there is no output name) the
// vertices written to the output from its current position, with offsets counted from there; or,
// for a point result, the points written from byte 48. The vertex array and the envelope pools
// are freed. 0, or 1 after message 24, 264 or 486.
uint32_t EscriuVertexsIRegistresArcs(MAGATZEM_LINIES *m);
// Cuts every line of more than `maxim` vertices (at least 2) into lines of at most that many,
// each starting at the last vertex of the one before, then writes them as above. 0, or 1 after a
// message.
uint32_t TallaLiniesIEscriuArcs(MAGATZEM_LINIES *m, uint32_t maxim);
// The height section after the vertex data: 16 zero bytes, the layer's lowest and highest height
// (+infinity and -infinity when none), a descriptor per element, then the heights. 0, or 1 after
// message 24 or 264.
uint32_t EscriuSeccio3DResultat(MAGATZEM_LINIES *m);
// Opens for reading, when it is not open, the input layer's table file: its ".vec" text, a
// shapefile's ".dbf", else the table of its kind ("A.dbf", "T.dbf"...). False when it does not
// open (after message 3 when `mostra`).
bool ObreTaulaCapaEntrada(CAPA_ENTRADA_LINIES *capa, bool mostra);
// Closes the input layer's open table file (for a ".vec" text, the text itself).
void TancaTaulaCapaEntrada(CAPA_ENTRADA_LINIES *capa);
// The record of line k from its origin j (blanks without one) in the result table's layout, its
// topological fields filled from the arc records when there are any. 0, or 1 after message 3, 20
// or 486.
uint32_t OmpleRegistreTaulaResultat(MAGATZEM_LINIES *m, char *registre, uint32_t k, uint32_t j);
// 1 when every field of the record but the topological ones is blank or zero bytes, else 0.
uint32_t EsRegistreResultatBuit(const MAGATZEM_LINIES *m, const char *registre);
// The records of the result table into its open file: at least one per arc, one for each origin
// from a main layer that carries attributes. 0, or 1 after message 64 or 264.
uint32_t EscriuTaulaResultat(MAGATZEM_LINIES *m);
// Completes and puts in place the result: nodes, header and records, height section, table and
// metadata (the description naming input layer `capa`). No lines: nothing is written. 0, or 1
// after a message.
uint32_t EscriuArcsINodesResultat(MAGATZEM_LINIES *m, uint32_t capa);

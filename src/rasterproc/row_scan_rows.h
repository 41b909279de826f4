// Row preparation of a row scan: the row window of the reading kinds (1, 3 or 5 rows, with the
// flush of the last rows), the loading of each object's geometry in the first row band that it
// meets and its release once the scan has passed it, the accumulators of the reading kinds, the
// refusal of open rings where polygons are filled, and the call of the installed row operation.
// Also the loaders of one object and the release of a scan at its end.
#pragma once

#include "rasterproc/row_scan_context.h"

#include <cstdint>
#include <cstdio>

// Margin of the tests of envelopes against the grid and the row band.
#define MARGE_ENVOLUPANT_TIRAFILA 1e-5

// `fila` is the newest row put into the current row (0 = north); the row that is due is
// fila - window lag. 0 when the row went well or nothing was due, 1 after a reported failure,
// or the row operation's own non-zero result. The call for the last row also runs the due
// rows that the window still holds, also when the raster has fewer rows than the window.
int PreparaFilaTiraFila(CONTEXT_TIRAFILA *ctx, int32_t fila);
// Frees what the rows and the set-up left: window description, crossing lists, loaded geometry
// (counting the objects with cells), accumulators, records, arcs name, row window and vertex
// slots. The object entries, the current row and the raster description stay for the closing.
int AlliberaTiraFila(CONTEXT_TIRAFILA *ctx);

// Loaders of one object's vertices, part counts and part count (and heights when asked). 0, or
// 1 after a message (the object left without geometry).
// The rings of polygon `i` assembled from its arc list; the arc list, its arc numbers and the
// ring count are checked against the files and the record first (message 20 or 486).
int LlegeixPoligonTiraFila(OBJECTE_TIRAFILA *obj, bool alcades, FILE *f_arcs, const REGISTRE_ARC *arcs,
                           uint32_t n_arcs, const REGISTRE_3D *registres_3d, FILE *f_pol,
                           const REGISTRE_POLIGON *poligons, uint32_t i, uint32_t mode_z, const char *nom);
int LlegeixArcTiraFila(OBJECTE_TIRAFILA *obj, bool alcades, FILE *f_arcs, const REGISTRE_ARC *arcs,
                       const REGISTRE_3D *registres_3d, uint32_t i, uint32_t mode_z);
int CreaPuntTiraFila(OBJECTE_TIRAFILA *obj, double x, double y);
// One element of a text layer from its header line at `offset` (a negative offset: -count, the
// vertex lines read from the current position). Repeated vertices (within 1e-5) are dropped; a
// closing vertex that repeats the last one taken takes its place.
int LlegeixElementVecTiraFila(OBJECTE_TIRAFILA *obj, FILE *f, int64_t offset);

// 1 when the first and last vertex of some part are 1e-5 or more apart.
int HiHaAnellObert(const double *vertexs, const uint32_t *n_vertexs_part, uint32_t n_parts);
// Frees the vertices, heights, part counts and level envelopes, keeping the object's envelope.
void AlliberaGeometriaObjecteTiraFila(OBJECTE_TIRAFILA *obj);

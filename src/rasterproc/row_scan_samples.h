// Reading row operations of a row scan: the raster's value at each point object (kind 7) and at
// every vertex of each object (kind 8), through the kernel that the set-up installed, over the
// row window that the row preparation keeps around the row that is due. Each point or vertex is
// sampled in the one row whose band holds it: the southern row for a point on the line between
// two rows, the eastern column for one on the line between two columns.
#pragma once

#include "rasterproc/row_scan_context.h"

#include <cstdint>

// Kind 7: the sample becomes the entry's value (the cell counter counts the samples). 0.
int MostrejaPuntsFila(CONTEXT_TIRAFILA *ctx, int32_t fila);
// Kind 8: each vertex's sample goes to the object's slot of that vertex (the no-value as the
// missing height); a ring's closing vertex repeats its first vertex's sample. 0.
int MostrejaVertexsFila(CONTEXT_TIRAFILA *ctx, int32_t fila);
// The vertex slots of an entry of kind 8 (one per vertex of all its parts), or null.
double *SlotsVertexsTiraFila(const CONTEXT_TIRAFILA *ctx, const OBJECTE_TIRAFILA *obj);

// Row operation of a scan over a turned grid (kind 9): for each row of the grown, turned grid the
// points where the objects' parts meet the row's line, with each object's value (or the
// crossing's height), sorted along the row, cut to the grown frame, at most 8 kept beyond each
// side of the raster's own frame, and measured from the row's first cell centre. The list stays in
// the context for the caller to read after each row.
#pragma once

#include "rasterproc/row_scan_context.h"

#include <cstdint>

// One crossing of the turned-grid list.
struct PARELL_X_VALOR_TIRAFILA
{
    double x;
    double valor;
};
static_assert(sizeof(PARELL_X_VALOR_TIRAFILA) == 16);

// 0 (the list may be empty), or 1 when the list could not grow or a crossing search failed.
int TallsFilaGirada(CONTEXT_TIRAFILA *ctx, int32_t fila);
// x first, then the value, each within tolerance: 1, -1 or 0.
int ComparaXValor(const void *a, const void *b);

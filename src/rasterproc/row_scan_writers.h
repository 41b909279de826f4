// Raster values of a reading row scan handed over to a new vector layer: as the heights of a copy
// of the scanned point or arc file (a new 3-D section) or a third column of a text vector file,
// and as the numeric field "ATR_RAS" of the output point layer's table.
#pragma once

#include "rasterproc/row_scan_context.h"

#include <cstdint>

// Copies the layer file to the output; with `alcades` the values become the copy's heights.
// Closes the layer file and clears the context's field. 0, or 1 after a message.
int EscriuValorsComAlcades(CONTEXT_TIRAFILA *ctx, int32_t alcades);
// The field "ATR_RAS" (under a unique name) of the output point layer's table, each point's value
// in every record of the point. 0, or 1 after a message.
int EscriuCampValorsRaster(CONTEXT_TIRAFILA *ctx);

// The names by which the topology tools call the two writers.
inline int EscriuPuntsTiraFila(CONTEXT_TIRAFILA *ctx)
{
    return EscriuValorsComAlcades(ctx, 0);
}
inline int EscriuValorsRasterPunts(CONTEXT_TIRAFILA *ctx)
{
    return EscriuCampValorsRaster(ctx);
}

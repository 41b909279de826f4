// The metadata of a composite once its rows are written: title, band names and descriptions,
// value ranges, resolutions, spectral descriptions, the palette of the source, comments, dates,
// the extent's description and the lineage of the inputs that gave cells, with the run itself
// registered; then the ".rel" of the output, or one per tile with the tile's own extent.
#pragma once

#include "rasterproc/mosaic_request.h"

// 0, or 1 after the message of a lack of memory, a failed copy or palettes not written back.
int CompletaMetaDadesMosaic(PARAMETRES_MOSAIC *p);

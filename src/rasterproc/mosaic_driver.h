// The compositing driver: one raster composite (a mosaic) from the accepted inputs of a
// request, built band by band and row by row on the inputs' own grid (no resampling), later
// inputs covering earlier ones where they have a value, optionally clipped by polygons, with its
// value range, an optional histogram and an optional raster of the input that gave each cell.
// Inputs are read in step with the composite; from the 17th on they are closed between rows.
#pragma once

#include "rasterproc/mosaic_request.h"

// 0 done (also when the options say nothing is to be written); 1 after the message. Every file it
// writes (the outputs, their ".rel" files, the map of sources) is kept by one rollback journal
// (general/file_protection.h) before it changes: a failure leaves the earlier files of their
// names as they were, and so does the next use of their folder after the process died.
int CreaMosaicRaster(PARAMETRES_MOSAIC *p);
// The topology tools' name.
inline int CombinaCapesRaster(PROCES_CAPES_RASTER *p)
{
    return CreaMosaicRaster(p);
}
// Frees every entry's planes, palette and record, then the array.
void AlliberaEntradesMosaic(PARAMETRES_MOSAIC *p);

// The import of an SDE raster column's raster into IMG files: one pyramid level, for the whole
// raster, a window or the tile under a point, and for all bands or a list of them. Each band
// becomes "<stem>_<b>.img" with its ".rel" (masked cells at a NODATA value outside the band's
// range), and the layer "<stem>I.rel" lists the bands.
#pragma once

#include "refsys/envelope.h"
#include "rel/layer_descriptor_sde.h"

#include <cstdint>

// `punt` (x, y) is used only without a window; `bandes` (indices from 0; repeats and order do not
// matter) only with a count above 0. Each band is assembled in memory from its tiles and written
// once; a band file takes its name only when it is complete.
// 0 done, 1 failure (shown).
int ImportaRasterSDE(CAPA_SDE *capa, const ENVOLUPANT *finestra, const double *punt, const int32_t *bandes,
                     int32_t n_bandes);

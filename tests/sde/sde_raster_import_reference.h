// The import of an SDE raster through per-tile files joined by the mosaic joiner: the reference
// the tests hold `ImportaRasterSDE` to (same arguments, same result and files).
#pragma once

#include "refsys/envelope.h"
#include "rel/layer_descriptor_sde.h"

#include <cstdint>

int ImportaRasterSDEPerUnio(CAPA_SDE *capa, const ENVOLUPANT *finestra, const double *punt,
                            const int32_t *bandes, int32_t n_bandes);

// The row kernels of a composite: each lays a run of cells of an input row over the composite
// row and writes the input's index k into the source row (when one is given) wherever the input
// supplied the cell. Since the inputs are applied in order, copying only where the input has a
// value is what lets a later input cover an earlier one. A count of 0 touches nothing; the caller
// offsets the pointers to the start of the run.
#pragma once

#include "rasterproc/mosaic_request.h"

#include <cstdint>

// Copies every cell that is not the transparent index.
void CopiaFilaBytesNoTransparent(uint8_t *composicio, uint32_t *origen, uint32_t k, const uint8_t *entrada,
                                 uint32_t n, uint8_t index_transparent);
// Blends R, G, B and A by the input's alpha a: c' = min((255 - a) c + a c_in, 65025) / 255;
// the source is recorded where a >= 1.
void BarrejaFilaRGBA(uint8_t *composicio, uint32_t *origen, uint32_t k, const uint8_t *entrada, uint32_t n);
// Copies the whole run; the source is recorded for every cell (an input covers its footprint).
void CopiaFilaBytes(uint8_t *composicio, uint32_t *origen, uint32_t k, const uint8_t *entrada, uint32_t n);
// Copies every cell that is not the raster no-value.
void CopiaFilaDoublesAmbDades(double *composicio, uint32_t *origen, uint32_t k, const double *entrada,
                              uint32_t n);
// The entry's row of doubles of band `banda` into its three byte planes (only for an entry of
// format RGB JPEG): no-value white, else grey clamped to 0..255, or the colour of the palette.
void ConverteixFilaDoubleARGB(const PARAMETRES_MOSAIC *p, ENTRADA_MOSAIC *entrada, uint32_t banda);
// The tolerant test of a double against the raster no-value.
bool EsNoDadaMosaic(double v);

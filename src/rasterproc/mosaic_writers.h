// The writers of a composite band: open its outputs, write one composite row, switch to the
// next row of tiles, close the outputs; one output is an IMG raster (a run-length type with its
// row index), a banded JPEG, a GIF or a PNG. Closing can drop an output that holds no value or a
// single value. Also the reopening of an input whose file the driver closed to spare handles.
//
// Tiles: NTessellesX x NTessellesY files of w = columns / NTessellesX by h = rows / NTessellesY
// cells, but the last tile of a row takes the remaining columns and the last row of tiles the
// remaining rows, so that every cell lands in exactly one tile. Slot i writes tile column i; one
// row of tiles is open at a time. Opening an output sets an earlier file of its name aside in the
// run's journal (PARAMETRES_MOSAIC::Proteccio) when there is one, instead of emptying it.
#pragma once

#include "rasterproc/mosaic_request.h"

#include <cstdint>

int ObreSortidesMosaic(PARAMETRES_MOSAIC *p, uint32_t banda, int32_t columnes, int32_t files, int32_t fila);
int ObreSortidaMosaic(PARAMETRES_MOSAIC *p, uint32_t banda, int32_t columnes, int32_t files,
                      uint32_t tessella, uint32_t slot);
// One composite row: the byte planes (JPEG, GIF, PNG) or the doubles (IMG). For IMG composites
// each slot's range is widened by the part of the row it writes when `rang` is set.
int EscriuFilaSortidesMosaic(PARAMETRES_MOSAIC *p, uint32_t banda, int32_t fila, int32_t columnes,
                             int32_t files, uint8_t *const *plans, const double *doubles, bool rang = false);
int EscriuFilaSortidaMosaic(PARAMETRES_MOSAIC *p, uint32_t banda, int32_t fila, int32_t columnes,
                            uint8_t *const *plans, const double *doubles, uint32_t slot);
int CanviaFilaTessellesMosaic(PARAMETRES_MOSAIC *p, uint32_t banda, int32_t columnes, int32_t files,
                              int32_t fila);
int TancaSortidesMosaic(PARAMETRES_MOSAIC *p, int32_t files);
int TancaSortidaMosaic(PARAMETRES_MOSAIC *p, int32_t files, uint32_t tessella, uint32_t slot);
// Reopens the file of entry k, parked by the driver, where it stood, for band b.
int ReobreEntradaMosaic(PARAMETRES_MOSAIC *p, uint32_t k, uint32_t banda);

// Width and height of tile (row j, column i) of a composite of `columnes` x `files` cells.
int32_t DonaAmpladaTessellaMosaic(const PARAMETRES_MOSAIC *p, int32_t columnes, uint32_t i);
int32_t DonaAlcadaTessellaMosaic(const PARAMETRES_MOSAIC *p, int32_t files, uint32_t j);

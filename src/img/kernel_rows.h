// Rows of the nearest, bilinear and cubic kernels on grids whose rows all meet the same source
// columns (a linear mapping): what depends on the column alone is worked out once for the grid,
// what depends on the row once a row, and the cubic kernel's column sums of one source row serve
// every output row that needs them. Each value is, to the bit, the one the selector's kernel
// gives at the same point; the resampler thus pays for reads and sums rather than for the axes
// and weights of every cell.
#pragma once

#include "img/interpolation_kernels.h"

#include <cstdint>

struct FILA_NUCLI;

// The row form of the kernel TriaFuncioInterpolacio gives for (codi, metode, indicadors), over
// the window's size and NODATA, for points at the `n` column coordinates `x` (pixel units; the
// array is copied). Null when that kernel has no row form (the caller then calls the kernel cell
// by cell) or for want of memory.
FILA_NUCLI *CreaFilaNucli(int8_t codi, int32_t metode, int32_t indicadors, const FINESTRA_RASTER *finestra,
                          const double *x, int32_t n);

// The kernel's values at (x[c], y) for the n columns into `valors`. The window must be of the
// size and NODATA given at creation; its cells may change between calls (another plane). Points
// outside the window, where the resampler calls no kernel, get ValorNoDadaRaster.
void CalculaFilaNucli(FILA_NUCLI *fila, const FINESTRA_RASTER *finestra, double y, double *valors);

void AlliberaFilaNucli(FILA_NUCLI *fila);

// Block median kernel (method -2, byte cells): the median of the block of W x H cells of a
// regular partition of the window (W, H the window's cell width and height, read as a block
// size in cells; blocks counted from cell (0, 0)) that holds the point's bilinear anchor cell.
// The cells are gathered column by column into the window's work array and passed, with the
// window's median options, to CalculaMediana (whose toggle is process-wide; see
// general/value_measures.h). NODATA cells take part like any other.
//
// The work array must hold (ceil W + 1) x (ceil H + 1) doubles (W x H for whole sizes): a block
// never gathers more, whatever its sizes. The no-value when the block reaches past the last
// column or row, when a size is not a finite number above 0, when there is no work array, or
// for a coordinate that is not finite.
#pragma once

#include "img/interpolation_kernels.h"

double InterpolaMedianaByte(const double *punt, const FINESTRA_RASTER *finestra);

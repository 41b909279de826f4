// What every interpolation kernel keeps. A kernel gives the value of a raster window at a point
// in the window's pixel coordinates: column x first, row y second, cell (row i, column j)
// covering [j, j + 1) x [i, i + 1) with its centre at (j + 0.5, i + 0.5). It reads the window's
// values, columns, rows, NODATA flag and NODATA pointer (one value of the kernel's own cell
// type), never writes the point or the window (the block median kernel writes only into the
// window's work array), and answers ValorNoDadaRaster (-2.9e+301) where the point has no value.
//
// One kernel serves one cell type: byte (unsigned 8-bit), integer (signed 16-bit), uinteger
// (unsigned 16-bit), long (signed 32-bit), real (float) or double. The selector of
// kernel_selector.h picks one from a band's type code and a method; each family has its unit:
// kernel_nearest.h, kernel_bilinear.h, kernel_cubic.h, kernel_majority.h, kernel_median.h and
// kernel_unrounded.h.
#pragma once

#include "img/raster_window.h"
#include "img/row_nodata.h"

typedef double (*FUNCIO_INTERPOLACIO)(const double *punt, const FINESTRA_RASTER *finestra);
// The kernel's function type, for the references that give a kernel its other names.
typedef double NUCLI_INTERPOLACIO(const double *punt, const FINESTRA_RASTER *finestra);

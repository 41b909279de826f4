// The cells of lines in one row of a row scan: every segment of every part that meets the row
// band is rasterised, then the cell of every vertex lying in the row is written by the vertex
// pass alone (a segment leaves the cells of its own ends to it). Kind 2 burns lines, kind 4 rings
// without their closing vertex, kind 0 polygon outlines with the second value, kind 11 gathers the
// raster's values along lines; in heights mode (flag 0x20) each object's height range is measured.
#pragma once

#include "rasterproc/row_scan_context.h"

#include <cstdint>

// The height at y on the straight line through (y1, z1) and (y2, z2); a missing height at either
// end is the result; equal ends or equal heights give z1.
double InterpolaZTall(double z1, double y1, double z2, double y2, double y);

// Row operation of kinds 2, 4 and 11, and the outline half of kind 0. 0.
int RasteritzaLiniesFila(CONTEXT_TIRAFILA *ctx, int32_t fila);
// One segment in the row band yb .. yt with centre line yc; the heights (heights mode only) may be
// null. With flag 0x10000 both ends are first moved to their cells' centres in the object's own
// vertex list. 0.
int RasteritzaSegmentFila(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, double *p1, const double *z1,
                          double *p2, const double *z2, double yb, double yc, double yt);
// 0 when the column is that of one of the two ends lying in the row band and in the raster, else 1.
int ColumnaSenseVertex(int32_t columna, double yb, double yt, const DOC_RASTER *doc, const double *p1,
                       const double *p2);

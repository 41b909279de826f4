// What the row operations of a row scan share: the geometry of rows and cells (one cell size for
// both axes, row 0 the northernmost), the tolerant comparisons of coordinates, the two cell
// writers, and the simplest row operation, which burns the vertices of the objects.
#pragma once

#include "rasterproc/row_scan_context.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

// Equal when both are 0, both within 25 x DBL_EPSILON of 0, or apart by at most 25 x DBL_EPSILON
// of the larger magnitude. (Inline: the span walkers call these for every crossing and cell.)
inline bool IgualsTolTiraFila(double a, double b)
{
    constexpr double tol = 25 * DBL_EPSILON;
    if (a == 0.0 && b == 0.0) return true;
    if (std::fabs(a) <= tol && std::fabs(b) <= tol) return true;
    return std::fabs(a - b) <= tol * std::fmax(std::fabs(a), std::fabs(b));
}
// a < b and not equal within tolerance.
inline bool MenorClarTiraFila(double a, double b)
{
    return a < b && !IgualsTolTiraFila(a, b);
}
// Clearly less or equal within tolerance.
inline bool MenorOIgualTiraFila(double a, double b)
{
    return a < b || IgualsTolTiraFila(a, b);
}

// Lower edge, upper edge and centre line of row r.
double YInferiorFilaTiraFila(const DOC_RASTER *doc, int32_t fila);
double YSuperiorFilaTiraFila(const DOC_RASTER *doc, int32_t fila);
double YCentreFilaTiraFila(const DOC_RASTER *doc, int32_t fila);
// The column of x (floor of (x - minimum x) / cell: -1 just west of the grid); the same forced
// into 0 .. columns - 1.
int32_t ColumnaTiraFila(const DOC_RASTER *doc, double x);
int32_t ColumnaLimitadaTiraFila(const DOC_RASTER *doc, double x);

// Cell writers: 1 when the value was stored. EscriuValorCella always stores; EscriuValorCellaBuida
// stores only into a cell that holds the no-value (a NaN or an infinity is not empty).
int EscriuValorCella(double *cella, double valor);
int EscriuValorCellaBuida(double *cella, double valor);

// Row operation of kinds 3, 5 and 6: the cell (or the square of the point half-size) of every
// vertex that lies in the row; kind 6 leaves the last vertex of each part out. 0.
int RasteritzaVertexsFila(CONTEXT_TIRAFILA *ctx, int32_t fila);

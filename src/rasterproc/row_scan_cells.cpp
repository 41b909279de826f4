/*
 * Places world coordinates on the raster grid and burns the vertices of vector objects into one
 * row of cells. Rows count from the north while y grows northwards, and cell_X serves as the cell
 * height too. RasteritzaVertexsFila finds the columns that each vertex covers in the row and hands
 * their cells to ctx->escriu_cella, whose result decides whether the object's cell count grows.
 */
#include "rasterproc/row_scan_cells.h"

#include "general/numeric_limits.h"
#include "img/row_nodata.h"

#include <cfloat>
#include <cmath>

namespace
{
// Half sides up to this size, about 3e-6, count as zero: the vertex is then a point and not a
// square.
constexpr double TOL_FLOAT = 25 * FLT_EPSILON;
} // namespace

// With 10 rows, cell 2 and min_Y 0, row 0 runs from 18 to 20. A row's lower edge comes from the
// same arithmetic as the upper edge of the row below, so the two are exactly equal.
double YInferiorFilaTiraFila(const DOC_RASTER *doc, int32_t fila)
{
    return ((doc->rows - fila) - 1) * doc->cell_X + doc->min_Y;
}

double YSuperiorFilaTiraFila(const DOC_RASTER *doc, int32_t fila)
{
    return (doc->rows - fila) * doc->cell_X + doc->min_Y;
}

double YCentreFilaTiraFila(const DOC_RASTER *doc, int32_t fila)
{
    return ((doc->rows - fila) - 0.5) * doc->cell_X + doc->min_Y;
}

int32_t ColumnaTiraFila(const DOC_RASTER *doc, double x)
{
    // West of the grid columns count down from -1, so that a span there never lands on column 0.
    const double c = std::floor((x - doc->min_X) / doc->cell_X);
    // Limited before the cast, as converting a double outside the range of int32_t is undefined.
    if (c >= 2147483647.0) return INT32_MAX;
    if (c <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(c);
}

int32_t ColumnaLimitadaTiraFila(const DOC_RASTER *doc, double x)
{
    const int32_t c = ColumnaTiraFila(doc, x);
    if (c < 0) return 0;
    if (c > doc->columns - 1) return doc->columns - 1;
    return c;
}

int EscriuValorCella(double *cella, double valor)
{
    *cella = valor;
    return 1;
}

// Writes only where the cell still holds the no-value, so the first ordinary value to reach a cell
// stays; 0 tells that the cell was left alone.
int EscriuValorCellaBuida(double *cella, double valor)
{
    // The no-value itself and any value far from it need no tolerant comparison.
    if (std::fabs(*cella) < 1e301) return 0;
    if (*cella != ValorNoDadaRaster && SonDoublesDiferents(*cella, ValorNoDadaRaster)) return 0;
    *cella = valor;
    return 1;
}

int RasteritzaVertexsFila(CONTEXT_TIRAFILA *ctx, int32_t fila)
{
    const DOC_RASTER *doc = ctx->doc_raster;
    const double yb = YInferiorFilaTiraFila(doc, fila);
    const double yt = YSuperiorFilaTiraFila(doc, fila);
    const double s = doc->cell_X, x0 = doc->min_X, x1 = doc->max_X;
    const double r = ctx->semicostat_punt;
    const bool quadrat = std::fabs(r) > TOL_FLOAT;
    const bool sense_ultim = ctx->operacio == TIRAFILA_VERTEXS_SENSE_TANCAMENT;

    // With a list of active objects only those are visited, through their indices.
    const uint32_t n_objectes = ctx->actius ? ctx->n_actius : ctx->n_objectes;
    for (uint32_t k = 0; k < n_objectes; k++)
    {
        OBJECTE_TIRAFILA *obj = &ctx->objectes[ctx->actius ? ctx->actius[k] : k];
        if (!obj->vertexs || !obj->n_vertexs_part) continue;
        const double *v = obj->vertexs;
        for (uint32_t p = 0; p < obj->n_parts; p++)
        {
            const uint32_t n = obj->n_vertexs_part[p];
            const uint32_t fi = sense_ultim && n > 0 ? n - 1 : n;
            for (uint32_t k = 0; k < fi; k++)
            {
                const double x = v[2 * k], y = v[2 * k + 1];
                int32_t c0, c1;
                if (!quadrat)
                {
                    // The lower and west edges belong to the cell, the upper and east ones do not,
                    // so a vertex on the edge between two rows is burnt in one of them.
                    if (!MenorOIgualTiraFila(yb, y) || !MenorClarTiraFila(y, yt)) continue;
                    if (!MenorOIgualTiraFila(x0, x) || !MenorClarTiraFila(x, x1)) continue;
                    c0 = c1 = ColumnaLimitadaTiraFila(doc, x);
                }
                else
                {
                    // The square reaches r beyond the vertex on each side, so the row is widened
                    // by r instead.
                    if (!MenorOIgualTiraFila(yb - r, y) || !MenorClarTiraFila(y, yt + r)) continue;
                    if (!MenorClarTiraFila(x, x1 + r)) continue;
                    const double inici = (x - r - x0) / s;
                    const double fins = (x + r - x0) / s;
                    c0 = inici < 0 ? 0 : ColumnaTiraFila(doc, x - r);
                    // The last column c with c < fins.
                    const double ultim = std::ceil(fins) - 1;
                    if (ultim < 0) continue;
                    c1 = ultim < doc->columns - 1 ? static_cast<int32_t>(ultim) : doc->columns - 1;
                }
                for (int32_t c = c0; c <= c1; c++)
                    if (ctx->escriu_cella(&ctx->fila[c], obj->valor)) obj->n_celles++;
            }
            // Advances by all n vertices, even when the last one was not burnt, to reach the next
            // part.
            v += 2 * static_cast<size_t>(n);
        }
    }
    return 0;
}

/*
 * Burns lines into the current row, or gathers the raster values under them, one row per call.
 * RasteritzaLiniesFila takes each part of each object in two passes: the segments that may meet
 * the row band go to RasteritzaSegmentFila, and then the vertices inside the band handle their own
 * cells. The segment pass leaves out the columns of its two ends, so a vertex shared by two
 * segments is not counted by both. With TF_ALCADES the segments only widen the object's height
 * range, and the vertex pass, which must come second, writes cells from that range.
 */
#include "rasterproc/row_scan_lines.h"

#include "general/numeric_limits.h"
#include "rasterproc/row_scan_cells.h"
#include "rasterproc/row_scan_zonal.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace
{
constexpr double QUASI_ZERO = 25 * DBL_EPSILON;

bool EsAlcadaSenseValor(double z)
{
    return !SonDoublesDiferents(z, ALCADA_SENSE_VALOR_TIRAFILA);
}

void AmpliaRangAlcades(OBJECTE_TIRAFILA *obj, double z)
{
    // Without this test the -1e300 of a vertex without height would become the object's minimum.
    if (EsAlcadaSenseValor(z)) return;
    if (z < obj->valor2) obj->valor2 = z;
    if (z > obj->valor) obj->valor = z;
}

// One cell of a line written for the object, as its operation kind asks.
void EscriuCellaLinia(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, int32_t c, double valor)
{
    double *cella = &ctx->fila[c];
    switch (ctx->operacio)
    {
    // Outline cells have their own counter, apart from the n_celles of the other kinds.
    case TIRAFILA_POLIGONS_I_CONTORNS:
        if (ctx->escriu_cella(cella, valor)) obj->n_contorn++;
        break;
    case TIRAFILA_ZONAL_LINIES:
        // Gathered into the object's class list or value list; a value list is never written
        // beyond its capacity.
        if (ctx->compta_classe)
        {
            // In this kind the cell is the source: its raster value is counted and the valor
            // argument is not used.
            if (obj->acumulador) ctx->compta_classe(obj->acumulador, &obj->n_celles, *cella);
        }
        else if (ctx->escriu_cella && GuardaValorObjecteTiraFila(obj, ctx->escriu_cella, *cella))
            ctx->sense_memoria = 1;
        break;
    default:
        if (ctx->escriu_cella(cella, valor)) obj->n_celles++;
        break;
    }
}

double ValorLinia(const CONTEXT_TIRAFILA *ctx, const OBJECTE_TIRAFILA *obj)
{
    return ctx->operacio == TIRAFILA_POLIGONS_I_CONTORNS ? obj->valor2 : obj->valor;
}

// Moves a point to the centre of its cell: with the minima at 0, 5 rows and cells of 10, (23, 23)
// becomes (25, 25). A point already at a centre stays there, so repeating this for every row does
// no harm.
void AjustaACentreCella(const DOC_RASTER *doc, double *p)
{
    const double s = doc->cell_X;
    p[0] = (ColumnaTiraFila(doc, p[0]) + 0.5) * s + doc->min_X;
    const double k = std::floor(doc->rows - (p[1] - doc->min_Y) / s);
    p[1] = ((doc->rows - k) - 0.5) * s + doc->min_Y;
}

bool DinsFilaIRaster(const DOC_RASTER *doc, const double *p, double yb, double yt)
{
    // The south and west edges belong to the cell and the north and east ones do not, so a vertex
    // on the edge between two rows is taken by one of them only.
    return MenorOIgualTiraFila(yb, p[1]) && MenorClarTiraFila(p[1], yt) &&
           MenorOIgualTiraFila(doc->min_X, p[0]) && MenorClarTiraFila(p[0], doc->max_X);
}

// The columns of the segment's ends that lie in the row band and in the raster (no column for
// the others), worked out once for the whole segment.
struct COLUMNES_EXTREMS
{
    int64_t c1, c2;
    COLUMNES_EXTREMS(const DOC_RASTER *doc, const double *p1, const double *p2, double yb, double yt)
    {
        // No int32_t column can equal this value, so an end outside the band excludes nothing.
        constexpr int64_t CAP = INT64_MIN;
        c1 = DinsFilaIRaster(doc, p1, yb, yt) ? ColumnaTiraFila(doc, p1[0]) : CAP;
        c2 = DinsFilaIRaster(doc, p2, yb, yt) ? ColumnaTiraFila(doc, p2[0]) : CAP;
    }
    // As ColumnaSenseVertex: false for the column of such an end.
    bool SenseVertex(int32_t c) const { return c != c1 && c != c2; }
};
} // namespace

// Linear interpolation along any coordinate; the flat branch of RasteritzaSegmentFila passes x in
// place of y. Heights 10 at 0 and 20 at 10 give (0 - 50 - 100) / -10 = 15 at 5. An end without
// height makes the result one without height.
double InterpolaZTall(double z1, double y1, double z2, double y2, double y)
{
    if (EsAlcadaSenseValor(z1)) return z1;
    if (EsAlcadaSenseValor(z2)) return z2;
    if (!IgualsTolTiraFila(y1, y2) && !IgualsTolTiraFila(z1, z2))
        return (z2 * y1 + (z1 - z2) * y - z1 * y2) / (y1 - y2);
    return z1;
}

int ColumnaSenseVertex(int32_t columna, double yb, double yt, const DOC_RASTER *doc, const double *p1,
                       const double *p2)
{
    for (const double *p : {p1, p2})
        if (DinsFilaIRaster(doc, p, yb, yt) && columna == ColumnaTiraFila(doc, p[0])) return 0;
    return 1;
}

int RasteritzaSegmentFila(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, double *p1, const double *z1,
                          double *p2, const double *z2, double yb, double yc, double yt)
{
    const DOC_RASTER *doc = ctx->doc_raster;
    const double x0 = doc->min_X, x1 = doc->max_X, s = doc->cell_X;
    const bool alcades = (ctx->flags & TF_ALCADES) && z1 && z2;
    // The snapping is written into the object's own vertices, so the vertex pass that follows sees
    // the moved points.
    if (ctx->flags & TF_10000)
    {
        AjustaACentreCella(doc, p1);
        AjustaACentreCella(doc, p2);
    }
    const double *w = p1, *e = p2;
    const double *zw = z1, *ze = z2;
    // From here w is the western end and e the eastern one; the heights are exchanged with them to
    // stay paired.
    if (MenorOIgualTiraFila(p2[0], p1[0])) w = p2, e = p1, zw = z2, ze = z1;
    if (MenorClarTiraFila(e[0], x0) || MenorOIgualTiraFila(x1, w[0])) return 0;

    const double dx = e[0] - w[0], dy = e[1] - w[1];
    const bool dx_nul = std::fabs(dx) <= QUASI_ZERO, dy_nul = std::fabs(dy) <= QUASI_ZERO;
    // Steep segments get one cell per row, where they cross the centre line; flat ones get a span
    // of columns. TF_40000 sends every segment to the span branch. A level segment is not tested
    // against the band there, so the caller must pass only those lying in it.
    const bool pendent = !dy_nul && MenorOIgualTiraFila(dx, std::fabs(dy)) && !(ctx->flags & TF_40000);
    if (pendent)
    {
        // A segment that does not reach the centre line has no cell under it: the cell of its
        // end in this row comes from the vertex pass.
        if (MenorClarTiraFila(yc, std::fmin(w[1], e[1])) || MenorClarTiraFila(std::fmax(w[1], e[1]), yc))
            return 0;
        double x = e[0];
        if (!dx_nul)
        {
            // From (0, 0) to (10, 20) with the centre line at 15, the slope is 2 and x is 7.5,
            // which is column 0 for cells of 10 starting at 0.
            const double m = dy / dx;
            x = (yc - (e[1] - m * e[0])) / m;
        }
        if (MenorClarTiraFila(x, x0) || MenorOIgualTiraFila(x1, x)) return 0;
        const int32_t c = ColumnaLimitadaTiraFila(doc, x);
        if (!COLUMNES_EXTREMS(doc, p1, p2, yb, yt).SenseVertex(c)) return 0;
        if (alcades)
            AmpliaRangAlcades(obj, InterpolaZTall(*zw, w[1], *ze, e[1], yc));
        else
            EscriuCellaLinia(ctx, obj, c, ValorLinia(ctx, obj));
        return 0;
    }

    double xa = w[0], xb = e[0];
    if (!dx_nul && !dy_nul)
    {
        // The span lies between the crossings with the lower and upper edges of the row, then is
        // clamped to the segment. A falling line meets the upper edge further west, hence the
        // swap.
        const double m = dy / dx, b = e[1] - m * e[0];
        xa = (yb - b) / m;
        xb = (yt - b) / m;
    }
    if (MenorClarTiraFila(xb, xa)) std::swap(xa, xb);
    const double lo = std::fmin(std::fmax(xa, w[0]), e[0]);
    const double hi = std::fmin(std::fmax(xb, w[0]), e[0]);
    int32_t c0 = ColumnaTiraFila(doc, lo), c1 = ColumnaTiraFila(doc, hi);
    if (!(ctx->flags & TF_40000))
    {
        // Keeps the columns whose centre lies from lo up to, but not including, hi. With cells of
        // 10 from 0, lo 17 and hi 38 give columns 1 to 3; centre 15 is below 17, so 2 and 3
        // remain.
        if (MenorClarTiraFila(x0 + (c0 + 0.5) * s, lo)) c0++;
        if (!MenorClarTiraFila(x0 + (c1 + 0.5) * s, hi)) c1--;
    }
    if (c0 > c1 || c1 < 0 || c0 > doc->columns - 1) return 0;
    if (c0 < 0) c0 = 0;
    if (c1 > doc->columns - 1) c1 = doc->columns - 1;
    const COLUMNES_EXTREMS extrems(doc, p1, p2, yb, yt);
    // The segment's ends can only fall at the ends of the span, so testing c0 and c1 is enough.
    // The span may become empty, and then the loop does nothing.
    if (!extrems.SenseVertex(c0)) c0++;
    if (!extrems.SenseVertex(c1)) c1--;
    for (int32_t c = c0; c <= c1; c++)
    {
        if (alcades)
            AmpliaRangAlcades(obj, InterpolaZTall(*zw, w[0], *ze, e[0], x0 + (c + 0.5) * s));
        else
            EscriuCellaLinia(ctx, obj, c, ValorLinia(ctx, obj));
    }
    return 0;
}

int RasteritzaLiniesFila(CONTEXT_TIRAFILA *ctx, int32_t fila)
{
    const DOC_RASTER *doc = ctx->doc_raster;
    const double yb = YInferiorFilaTiraFila(doc, fila);
    const double yt = YSuperiorFilaTiraFila(doc, fila);
    const double yc = YCentreFilaTiraFila(doc, fila);
    const bool alcades = (ctx->flags & TF_ALCADES) != 0;
    ctx->sense_memoria = 0;

    const uint32_t n_objectes = ctx->actius ? ctx->n_actius : ctx->n_objectes;
    for (uint32_t k = 0; k < n_objectes; k++)
    {
        OBJECTE_TIRAFILA *obj = &ctx->objectes[ctx->actius ? ctx->actius[k] : k];
        if (!obj->vertexs || !obj->n_vertexs_part) continue;
        double *v = obj->vertexs;
        double *z = alcades ? obj->alcades : nullptr;
        for (uint32_t p = 0; p < obj->n_parts; p++)
        {
            const uint32_t n = obj->n_vertexs_part[p];
            auto Segment = [&](uint32_t a)
            {
                RasteritzaSegmentFila(ctx, obj, v + 2 * a, z ? z + a : nullptr, v + 2 * (a + 1),
                                      z ? z + a + 1 : nullptr, yb, yc, yt);
            };
            // Skips runs of vertices that stay on one side of the band. With the band from 10 to
            // 20 and y values 1, 2, 3, 12, only the segment from 3 to 12 is handed on.
            for (uint32_t k = 0; k < n;)
            {
                const double y = v[2 * k + 1];
                uint32_t j = k + 1;
                if (MenorOIgualTiraFila(y, yb))
                {
                    while (j < n && MenorClarTiraFila(v[2 * j + 1], yb))
                        j++;
                }
                else if (MenorOIgualTiraFila(yt, y))
                {
                    while (j < n && !MenorClarTiraFila(v[2 * j + 1], yt))
                        j++;
                }
                // The rest of the part never leaves its side, so no segment is left to visit.
                if (j >= n) break;
                Segment(j - 1);
                k = j;
            }
            for (uint32_t k = 0; k < n; k++)
            {
                const double *q = v + 2 * k;
                if (!DinsFilaIRaster(doc, q, yb, yt)) continue;
                // The last vertex of a ring closes it on the first, whose cell has already been
                // written.
                if (ctx->operacio == TIRAFILA_ANELLS && k == n - 1) break;
                // A part's first vertex gathers nothing (the line ending there counts the node
                // once), but its height still belongs to the line's height range.
                const bool node_inicial = ctx->operacio == TIRAFILA_ZONAL_LINIES && k == 0;
                if (node_inicial && !alcades) continue;
                const int32_t c = ColumnaLimitadaTiraFila(doc, q[0]);
                double valor = ValorLinia(ctx, obj);
                if (alcades)
                {
                    if (z) AmpliaRangAlcades(obj, z[k]);
                    // Read again because the line above may just have widened the range.
                    valor = ctx->operacio == TIRAFILA_POLIGONS_I_CONTORNS ? obj->valor2 : obj->valor;
                }
                if (!node_inicial) EscriuCellaLinia(ctx, obj, c, valor);
            }
            v += 2 * static_cast<size_t>(n);
            if (z) z += n;
        }
    }
    return ctx->sense_memoria ? 1 : 0;
}

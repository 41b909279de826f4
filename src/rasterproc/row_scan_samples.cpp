/*
 * Takes raster values at point objects and at object vertices, one due row at a time. Both
 * operations first describe the rows held in memory as an interpolation window, then walk the
 * loaded objects, pick the positions whose band is this row and hand their pixel coordinates to
 * the kernel in the context. A point's result goes into its entry, while vertex results go into an
 * array shared by all objects, addressed by each object's first slot. The set-up must have
 * installed the kernel, otherwise both operations leave the values untouched.
 */
#include "rasterproc/row_scan_samples.h"

#include "img/map_to_pixel.h"
#include "img/row_nodata.h"
#include "rasterproc/row_scan_cells.h"

#include <cfloat>
#include <cmath>

namespace
{
struct FINESTRA_FILA
{
    FINESTRA_RASTER f{};
    // Stays beside the window because the window description is given the address of this value,
    // not a copy.
    double nodata = ValorNoDadaRaster;
};

// The window of the rows that the row preparation keeps around the due row.
void OmpleFinestra(CONTEXT_TIRAFILA *ctx, FINESTRA_FILA *w)
{
    const DOC_RASTER *d = ctx->doc_finestra ? ctx->doc_finestra : ctx->doc_raster;
    double *valors = ctx->inici_finestra ? ctx->inici_finestra : ctx->fila;
    OmpleFinestraRaster(&w->f, valors, d->columns, d->rows, d->flag_defined, &w->nodata, d->cell_X, d->cell_X,
                        d->min_X, d->min_Y);
}

// Whether the point lies in the band of row `fila` and inside the raster's columns.
bool EsALaFila(const DOC_RASTER *d, int32_t fila, const double *p)
{
    // The band is open at its southern edge and closed at its northern one, so a point on the line
    // between two rows is not taken twice. Columns likewise include the west edge and leave out
    // the east one.
    const double yb = YInferiorFilaTiraFila(d, fila), yt = YSuperiorFilaTiraFila(d, fila);
    return MenorClarTiraFila(yb, p[1]) && MenorOIgualTiraFila(p[1], yt) && MenorOIgualTiraFila(d->min_X, p[0]) &&
           MenorClarTiraFila(p[0], d->max_X);
}

bool EsNoValor(double v)
{
    const double nd = ValorNoDadaRaster;
    return std::fabs(v - nd) <= 25 * DBL_EPSILON * std::fabs(nd);
}

template <typename F> void PerCadaObjecte(CONTEXT_TIRAFILA *ctx, F f)
{
    const uint32_t n = ctx->actius ? ctx->n_actius : ctx->n_objectes;
    for (uint32_t k = 0; k < n; k++)
    {
        OBJECTE_TIRAFILA *obj = &ctx->objectes[ctx->actius ? ctx->actius[k] : k];
        // Objects without loaded geometry are passed over, so the callbacks can read the first
        // part without checking these pointers again.
        if (obj->referencia == OBJECTE_TIRAFILA_EXCLOS || !obj->vertexs || !obj->n_vertexs_part || !obj->n_parts)
            continue;
        f(obj);
    }
}
} // namespace

double *SlotsVertexsTiraFila(const CONTEXT_TIRAFILA *ctx, const OBJECTE_TIRAFILA *obj)
{
    return ctx->slots_vertexs ? ctx->slots_vertexs + obj->primer_slot : nullptr;
}

int MostrejaPuntsFila(CONTEXT_TIRAFILA *ctx, int32_t fila)
{
    FINESTRA_FILA w;
    OmpleFinestra(ctx, &w);
    const bool proper = (ctx->flags & TF_10000) != 0;
    PerCadaObjecte(ctx,
                   [&](OBJECTE_TIRAFILA *obj)
                   {
                       if (!obj->n_vertexs_part[0] || !ctx->interpola) return;
                       const double *p = obj->vertexs;
                       if (!EsALaFila(ctx->doc_raster, fila, p)) return;
                       double px[2];
                       if (CoordMapaAPixel(px, p, &w.f))
                       {
                           // A point on the window's northern edge may come out a hair above it.
                           if (!proper) return;
                           if (std::fabs(px[1]) <= 1e-5) px[1] = 0;
                       }
                       obj->valor = ctx->interpola(px, &w.f);
                       obj->n_celles++;
                   });
    return 0;
}

int MostrejaVertexsFila(CONTEXT_TIRAFILA *ctx, int32_t fila)
{
    FINESTRA_FILA w;
    OmpleFinestra(ctx, &w);
    const bool poligons = ctx->tipus_objecte == OBJ_TIRAFILA_POL || ctx->tipus_objecte == OBJ_TIRAFILA_VEC_POLIGONS;
    PerCadaObjecte(ctx,
                   [&](OBJECTE_TIRAFILA *obj)
                   {
                       double *slot = SlotsVertexsTiraFila(ctx, obj);
                       if (!slot || !ctx->interpola) return;
                       const double *v = obj->vertexs;
                       for (uint32_t p = 0; p < obj->n_parts; p++)
                       {
                           const uint32_t n = obj->n_vertexs_part[p];
                           for (uint32_t k = 0; k < n; k++)
                           {
                               if (!EsALaFila(ctx->doc_raster, fila, v + 2 * k)) continue;
                               if (k == n - 1 && poligons)
                               {
                                   // The first vertex of the ring, at the same position, falls in
                                   // the same band and was sampled earlier in this loop, so its
                                   // slot is already filled.
                                   slot[k] = slot[0];
                                   obj->n_celles++;
                                   break;
                               }
                               double px[2];
                               CoordMapaAPixel(px, v + 2 * k, &w.f);
                               const double m = ctx->interpola(px, &w.f);
                               slot[k] = EsNoValor(m) ? ALCADA_SENSE_VALOR_TIRAFILA : m;
                               obj->n_celles++;
                           }
                           // Parts lie one after another in both arrays: two doubles per vertex in
                           // the coordinates, one per vertex in the slots. The break above leaves
                           // just the vertex loop, so both pointers still advance.
                           v += 2 * static_cast<size_t>(n);
                           slot += n;
                       }
                   });
    return 0;
}

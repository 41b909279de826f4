/*
 * Gathers the raster values under each scanned object, either as distinct classes with counts or
 * as a plain list of values. One walk along the row turns its crossings into inside columns and
 * passes each to a collector, which adds to the object's own buffer. Nothing here resets that
 * buffer, so successive rows accumulate. n_celles counts classes in one mode and values in the
 * other, so one object must keep to one mode.
 */
#include "rasterproc/row_scan_zonal.h"

#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "img/row_nodata.h"
#include "rasterproc/row_scan_cells.h"
#include "rasterproc/row_scan_polygons.h"

#include <cfloat>
#include <cmath>

namespace
{
bool EsNoValorRaster(double v)
{
    // With a finite no-value, an infinite v would make both sides of the test below infinite and
    // pass as no-value.
    if (std::isinf(v)) return false;
    const double nd = ValorNoDadaRaster;
    // The tolerance is relative: for a no-value of -9999 it is about 0.03, while for 0 only 0
    // itself matches.
    return std::fabs(v - nd) <= 25 * FLT_EPSILON * std::fmax(std::fabs(v), std::fabs(nd));
}

// The walk shared by both collectors; `cella` gets each inside column.
template <typename F> int RecorreCentres(CONTEXT_TIRAFILA *ctx, int32_t paritat, F cella)
{
    // Crossings must come in ascending x, because i only moves forward and p flips at each one.
    const DOC_RASTER *doc = ctx->doc_raster;
    const TALL_TIRAFILA *t = static_cast<const TALL_TIRAFILA *>(ctx->talls);
    const uint32_t n = ctx->n_talls;
    const double cs = doc->cell_X, x0 = doc->min_X;
    uint32_t i = 0;
    int32_t p = paritat & 1;
    for (int32_t c = 0; c < doc->columns; c++)
    {
        // Outside, the columns before the one west of the next crossing take nothing.
        if (!p)
        {
            if (i >= n) break;
            const double k = std::floor((t[i].x - x0) / cs) - 1;
            if (k >= doc->columns) break;
            if (k > c) c = static_cast<int32_t>(k);
        }
        const double xl = c == 0 ? x0 : x0 + c * cs;
        const double xm = xl + cs / 2, xr = x0 + (c + 1) * cs;
        // With x0 = 0, cells of 10 and crossings at 25 and 47, starting outside, columns 2, 3 and
        // 4 are taken: 25 lies on the centre of column 2, and 47 is past that of column 4.
        while (i < n && MenorOIgualTiraFila(t[i].x, xm))
            p ^= 1, i++;
        if (p && cella(c)) return 2;
        while (i < n && MenorClarTiraFila(t[i].x, xr))
            p ^= 1, i++;
    }
    return 0;
}
} // namespace

void ComptaValorClasse(void *classes, uint32_t *n_classes, double valor)
{
    if (EsNoValorRaster(valor)) return;
    CLASSE_TIRAFILA *c = static_cast<CLASSE_TIRAFILA *>(classes);
    for (uint32_t k = 0; k < *n_classes; k++)
        if (IgualsTolTiraFila(c[k].valor, valor))
        {
            c[k].n++;
            return;
        }
    // A new class keeps this first value; later ones within tolerance only raise its count.
    c[*n_classes].valor = valor;
    c[*n_classes].n = 1;
    ++*n_classes;
}

int GuardaValorLlista(double *slot, double valor)
{
    if (EsNoValorRaster(valor)) return 0;
    *slot = valor;
    return 1;
}

int GuardaValorObjecteTiraFila(OBJECTE_TIRAFILA *obj, ESCRIPTOR_CELLA_TIRAFILA escriu, double valor)
{
    if (!escriu) return 0;
    // The list is sized from the envelope, which can be too small (flat envelopes, grids not
    // aligned on the cell size): it grows instead of being written past its end.
    if (obj->n_celles >= obj->capacitat_acumulador)
    {
        const uint64_t vella = obj->capacitat_acumulador;
        const uint64_t nova = vella < 16 ? 32 : 2 * vella;
        // The capacity field has 32 bits, so a larger size would be truncated.
        if (nova > UINT32_MAX)
        {
            MostraErrorMissatge(msg_general::No_mem_I64u_bytes, nova * sizeof(double));
            return 1;
        }
        void *p = ReassignaIZera(obj->acumulador, nova * sizeof(double), vella * sizeof(double));
        if (!p)
        {
            MostraErrorMissatge(msg_general::No_mem_I64u_bytes, nova * sizeof(double));
            return 1;
        }
        obj->acumulador = p;
        obj->capacitat_acumulador = static_cast<uint32_t>(nova);
    }
    // The count advances only if the writer stored something, so a skipped no-value leaves its
    // slot for the next value.
    if (escriu(static_cast<double *>(obj->acumulador) + obj->n_celles, valor)) obj->n_celles++;
    return 0;
}

int AcumulaValorObjecteTiraFila(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, double valor)
{
    if (ctx->compta_classe)
    {
        if (obj->acumulador) ctx->compta_classe(obj->acumulador, &obj->n_celles, valor);
        return 0;
    }
    return GuardaValorObjecteTiraFila(obj, ctx->escriu_cella, valor);
}

int AcumulaFilaClasses(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, int32_t paritat,
                       COMPTADOR_CLASSE_TIRAFILA compta)
{
    return RecorreCentres(ctx, paritat,
                          [&](int32_t c)
                          {
                              // Returning false keeps the walk going, so class counting always
                              // ends with 0.
                              if (obj->acumulador) compta(obj->acumulador, &obj->n_celles, ctx->fila[c]);
                              return false;
                          });
}

int AcumulaFilaValors(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, int32_t paritat,
                      ESCRIPTOR_CELLA_TIRAFILA escriu)
{
    return RecorreCentres(ctx, paritat,
                          [&](int32_t c) { return GuardaValorObjecteTiraFila(obj, escriu, ctx->fila[c]) != 0; });
}

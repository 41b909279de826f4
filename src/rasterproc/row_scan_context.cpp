/*
 * Sets up a blank scan record and answers what the operation kind, flag word and data type code
 * imply for a scan.
 */
#include "rasterproc/row_scan_context.h"

#include <cstring>

CONTEXT_TIRAFILA *InicialitzaTiraFila(CONTEXT_TIRAFILA *ctx)
{
    // Pointers held by an earlier scan are overwritten here, not freed, so the record must own
    // nothing.
    memset(ctx, 0, sizeof(*ctx));
    ctx->camp_enllac_valor = -1;
    ctx->camp_valor = -1;
    ctx->camp_enllac_valor2 = -1;
    ctx->camp_valor2 = -1;
    ctx->camp_enllac_classe = -1;
    ctx->camp_classe = -1;
    return ctx;
}

bool EsOperacioLecturaTiraFila(int32_t operacio)
{
    return operacio == TIRAFILA_MOSTRES_PUNTS || operacio == TIRAFILA_MOSTRES_VERTEXS ||
           operacio == TIRAFILA_ZONAL_POLIGONS || operacio == TIRAFILA_ZONAL_LINIES;
}

int32_t FilesFinestraTiraFila(uint32_t flags)
{
    // The 3-row bits win: 0x20000 together with 0x40000 gives 3.
    if (flags & (TF_20000 | TF_80000)) return 3;
    if (flags & (TF_40000 | TF_100000)) return 5;
    return 1;
}

bool EsTipusComptatPerClassesTiraFila(int32_t codi)
{
    switch (codi)
    {
    case 0:
    case 10:
    case 1:
    case -1:
    case 2:
    case -2:
    case 5:
    case -5:
        return true;
    default:
        return false;
    }
}

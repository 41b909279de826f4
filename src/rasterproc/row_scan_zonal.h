// Collectors of the zonal statistics scans (kinds 10 and 11): the raster values of the cells that
// each object covers, either counted per distinct value (class lists, for the small integer data
// types) or kept one by one (value lists, which grow as they fill).
#pragma once

#include "rasterproc/row_scan_context.h"

#include <cstdint>

// One class of a class list.
struct __attribute__((packed)) CLASSE_TIRAFILA
{
    double valor;
    uint32_t n;
};
static_assert(sizeof(CLASSE_TIRAFILA) == 12);

// Span walkers: the cells whose centre lies inside (a crossing on a centre counts as passed), each
// given to the class counter or to the cell writer with the cell's raster value. 0, or 2 when a
// value list could not grow (message shown).
int AcumulaFilaClasses(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, int32_t paritat,
                       COMPTADOR_CLASSE_TIRAFILA compta);
int AcumulaFilaValors(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, int32_t paritat,
                      ESCRIPTOR_CELLA_TIRAFILA escriu);
// One more cell for the first class equal to the value, or a new class at the end; the raster
// no-value is left out. The list must have room for one more class.
void ComptaValorClasse(void *classes, uint32_t *n_classes, double valor);
// Stores the value unless it is the raster no-value: non-zero when stored.
int GuardaValorLlista(double *slot, double valor);

// The value through the cell writer into the object's value list, grown when full; 0, or 1 when
// it could not grow (message 256).
int GuardaValorObjecteTiraFila(OBJECTE_TIRAFILA *obj, ESCRIPTOR_CELLA_TIRAFILA escriu, double valor);
// The cell's raster value to the object's collector (class counter or value list). 0 or 1 as above.
int AcumulaValorObjecteTiraFila(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, double valor);

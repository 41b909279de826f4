// Polygon rows of a row scan: the points where an object's rings cross a row's centre line (with
// the rules for vertices lying on the line, the pairing of runs along it and the trimming to the
// grid), the row operations that fill polygon interiors, polygons with outlines and triangles, the
// span walkers that turn the crossings of a row into inside cells by the half-cell and the centre
// rules, and the crossings of parts with any horizontal line used by the turned grid.
#pragma once

#include "rasterproc/row_scan_context.h"

#include <cstdint>

// One crossing of the context's crossing list.
struct __attribute__((packed)) TALL_TIRAFILA
{
    double x;
    double z;     // heights mode only
    int32_t codi; // 0 plain; +k / -k the two ends of the k-th run along the line
};
static_assert(sizeof(TALL_TIRAFILA) == 20);

// Row operations: kinds 1 and 10; kind 0 (then the outlines); kind 12 (then the outlines unless
// the kind is 12). 0, or 1 when the crossings could not be held (message shown).
int OmplePoligonsFila(CONTEXT_TIRAFILA *ctx, int32_t fila);
int OmplePoligonsIContornsFila(CONTEXT_TIRAFILA *ctx, int32_t fila);
int OmplePoligonsTriangleFila(CONTEXT_TIRAFILA *ctx, int32_t fila);

// The crossings of the object's rings with the line y, sorted, paired and trimmed to the grid,
// left in the context; the crossings left of the grid counted apart (their parity: the row
// starts inside). 0 done (maybe none), 1 no geometry or a ring lying wholly on the line, 2 out
// of memory (message 264).
int TallsAnellsFila(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, double y);
// The plain crossings of the object's parts (open or closed) with the line y, in part order,
// unsorted. Same results; a closed part lying on the line gives its westmost and eastmost vertex.
int TallsContornsFila(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, double y);
// Appends a crossing (height only in heights mode): a plain crossing clearly west of the grid is
// only counted, one clearly east of it dropped. 0, or 1 out of memory (nothing shown).
int AfegeixTall(const double *x, const double *z, CONTEXT_TIRAFILA *ctx, int32_t codi);
// By x, then by the magnitude of the pairing code.
int ComparaTalls(const void *a, const void *b);

// The height at (x, y) of the plane through three vertices {x, y, z}: 1 solved; 0 when the three
// lie on one line (height -1e300) or memory ran out (height not written).
int AlcadaPlaTriangle(const double *vertexs, const double *x, const double *y, double *z);

// Span walkers: (context, entry, start parity 0 or 1, cell writer). The half-cell and the centre
// rule, and the half rule followed by the centre rule into still empty cells (the default).
int OmpleTramsMeitatCella(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, int32_t paritat,
                          ESCRIPTOR_CELLA_TIRAFILA escriu);
int OmpleTramsCentreCella(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, int32_t paritat,
                          ESCRIPTOR_CELLA_TIRAFILA escriu);
int OmpleTramsMeitatICentre(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, int32_t paritat,
                            ESCRIPTOR_CELLA_TIRAFILA escriu);

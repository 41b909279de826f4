// Value ranges of rows and the NODATA boundary: a row held as doubles marks its cells without
// data with ValorNoDadaRaster whatever the band's NODATA is. These operations widen a running
// minimum and maximum with a row leaving NODATA out, ask whether a NODATA lies in a range, turn
// a band's NODATA into the no-value after reading, and turn the no-value back into the band's
// NODATA before writing (giving the band its type's default NODATA when it has none).
//
// Tolerant equality with epsilon e: two non-finite values (infinite or NaN) are equal, a
// non-finite and a finite value differ, two finite values are equal when |a - b| <= 25 x e x
// max(|a|, |b|).
#pragma once

#include "img/nodata_values.h"

#include <cstdint>

struct DOC_RASTER;
struct BANDA_RASTER;
struct METADADES_CAPA;

// Widens *minim and *maxim with every cell of a row in its own type (codes 0 to 5 and 8, bit
// rows packed) or encoded (the six run-length codes; a run counts its value once), leaving out
// the cells equal to *nodata when it is given: exactly for the integer codes, tolerantly with
// FLT_EPSILON for real and double. 0, or 1 after message 480 for any other code (10 included).
// An encoded row is walked until its groups cover the columns; a group that would cover more
// than remain contributes nothing.
int32_t CalculaMinMaxFila(int16_t codi, int32_t columnes, const void *fila, double *minim, double *maxim,
                          const double *nodata);

// 1 when a NODATA is given and lies in [minim, maxim], the ends compared tolerantly with
// FLT_EPSILON; else 0.
int32_t NoDataDinsRang(double minim, double maxim, const double *nodata);

// Cells equal to the raster's NODATA (tolerantly: DBL_EPSILON for codes 8 and -8, FLT_EPSILON
// for the rest) become ValorNoDadaRaster; nothing changes without a NODATA (or with `salta`
// set). The DOC_RASTER's NODATA is its NODATA text read as a number. Always 0.
int32_t MarcaNoDataFilaDouble(const DOC_RASTER *doc, double *fila);
int32_t MarcaNoDataFilaBanda(const BANDA_RASTER *banda, double *fila);
int32_t MarcaNoDataFilaValor(int32_t columnes, uint8_t salta, double nodata, int8_t codi, double *fila);

// The default NODATA of a type code: bit 0, byte 255, integer -32768, uinteger 65535, long
// -2147483648, real ValorNoDadaRasterFloat, double ValorNoDadaRaster (the run-length forms
// alike). With `formes_comprimides` the compressed codes of each group (12-15, 22-25, 52-55,
// 32-35, 42-45, 82-85) have it too. False for the codes without one.
bool DonaNoDataPerDefecteTipus(int8_t codi, bool formes_comprimides, double *nodata);

// Cells equal to ValorNoDadaRaster (tolerantly, FLT_EPSILON) become the raster's NODATA; a raster
// without one first gets its type's default (DOC_RASTER: flag set, the value written into its
// text, with 0 decimals for the integer types and 9 significant digits for real and double, and
// "NODATA" as its definition). 1 when this call gave the raster a NODATA, 0 when not, 2 after
// message 480 (no default for the type; cells replaced so far stay so).
int32_t PosaNoDataPerDefecteFilaDocRaster(DOC_RASTER *doc, double *fila);
// Band `banda` (from 0) of a layer: the band's NODATA value is used; a band without one is given
// its type's default (compressed codes included) through AssignaNoDataBanda with "NODATA" as
// its definition. A missing band, or an assignment that fails, is 2 (message 480 or the
// assignment's own message).
int32_t PosaNoDataPerDefecteFila(METADADES_CAPA *md, int32_t banda, double *fila);
int32_t PosaNoDataPerDefecteFilaValors(int32_t columnes, uint8_t *te_nodata, double *nodata, int8_t codi,
                                       double *fila);

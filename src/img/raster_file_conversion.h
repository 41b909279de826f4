// Conversion of a raster stored row by row (an IMG file, or any raw file whose rows are laid out
// like IMG rows after a header and with bytes to skip around each row) into a new IMG file of
// another data type, with the range of the values written and an optional row index.
#pragma once

#include <cstdint>

// Byte input (code 1) has the runs of 0 at both ends of each row turned into the NODATA 255 (and
// 255 inside the valid span into 254); the spans (first and last valid column of each row, a row
// without one first = columns, last = 0) are computed into two new heap arrays (free) stored in
// *primeres and *darreres, or with `reutilitza` taken from them as an earlier band left them.
// The range leaves 255 out for byte input. The output takes the place of an existing file only
// when complete.
//
// 0 done; 1 for a missing argument or a size below 1 (no message), a file that cannot be opened
// (message 3), or the first read or write that fails (the readers' and writers' messages; nothing
// is left at the output path); 2 after message 264.
int32_t ConverteixFitxerAIMG(const char *entrada, const char *sortida, double *minim, double *maxim,
                             int32_t columnes, int32_t files, int8_t codi_entrada, int8_t codi_sortida,
                             int32_t bytes_fila_bit, int32_t **primeres, int32_t **darreres,
                             int32_t reutilitza, int32_t index, uint32_t offset_inicial, int32_t salt_abans,
                             int32_t salt_despres);

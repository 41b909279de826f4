// The legend of a categorical raster described by an old documentation record written as a DBF
// table of two fields, VALUE and CATEGORY, so that the raster's values can be joined to their
// names; the value range of a whole raster file of raw rows in the old numbering of data types.
#pragma once

#include <cstdint>
#include <cstdio>

struct DESCRIPCIO_CAMP;
struct DESCRIPTOR_CAMP_DBF;
struct DOC_RASTER;

// Writes `taula` (the name as given, with its extension): a blank record first when the record
// has no flag value, one record per category, and one for a flag value outside the categories.
// When `camps`, `descripcions` and `n_camps` are given they receive the two descriptors and
// descriptions (the caller frees them, with AlliberaDescripcionsCamps for the second) and 2.
// 0 written; 1 for a reserved device name (nothing written) or a write error (message 40, the
// file as written so far). Out of memory ends the process (message 264).
int EscriuTaulaCategoriesDoc(const DOC_RASTER *doc, const char *taula, DESCRIPTOR_CAMP_DBF **camps,
                             DESCRIPCIO_CAMP **descripcions, uint32_t *n_camps, uint8_t amplada_valor);

// Type codes of CalculaMinMaxFitxerRaster: 0 bit, 1 byte, 2 integer (16 bits), 3 real (32 bits),
// 4 long (32 bits); 5 to 8 the same four with a count byte before each value.
#define MINMAX_RASTER_BIT 0
#define MINMAX_RASTER_BYTE 1
#define MINMAX_RASTER_INTEGER 2
#define MINMAX_RASTER_REAL 3
#define MINMAX_RASTER_LONG 4
#define MINMAX_RASTER_BYTE_RLE 5
#define MINMAX_RASTER_INTEGER_RLE 6
#define MINMAX_RASTER_REAL_RLE 7
#define MINMAX_RASTER_LONG_RLE 8

// The smallest and largest value of columns x rows pixels read from the start of the stream,
// values equal to `nodata` left out (all of them: both are `nodata`; bit rasters ignore it). 0 ok;
// 1 short read (the outputs as they were); 2 a count byte of 0 (message 163). A type code above
// 8 ends the process (message 486).
int CalculaMinMaxFitxerRaster(FILE *f, int32_t tipus, int32_t columnes, int32_t files, double nodata,
                              double *minim, double *maxim);

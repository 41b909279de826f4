// BMP source and destination modules and the colour-map file reader. The source reads an
// uncompressed 8- or 24-bit Windows or OS/2 bitmap whole and delivers it top row first as R, G,
// B; the destination keeps every row and writes the file, bottom row first, at its finish. The
// colour-map reader gives a decompress structure the colours of a GIF's global table, a PPM
// image (P3 or P6) or a text palette, for quantisation.
#pragma once

#include "formats/image_modules.h"

#define DESTI_BMP_MIDA_FIXADA 0x1u // the caller set output width, height and components

struct FONT_BMP;
struct DESTI_BMP;

// Errors 1001 to 1007 and 42 through the structure's error manager. A negative height is a
// top-down bitmap; widths and heights of 0, or rows too long, are 1003.
MODUL_FONT *CreaModulFontBMP(j_compress_ptr info);

// 24 bits for RGB output without quantisation, else 8 bits with a table of 256 entries. Errors
// 1005, 1027 and 36.
MODUL_DESTI *CreaModulDestiBMP(j_decompress_ptr info, bool os2, unsigned opcions);

// A map of 256 entries with the distinct colours of the file in file order, and their count.
// With a DBF palette name: message 508 and an empty map. Errors 1026 and 56 (more than 256).
void LlegeixMapaColors(j_decompress_ptr info, FILE *fitxer, const char *paleta_dbf);

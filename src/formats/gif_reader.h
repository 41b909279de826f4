// The GIF source module: the first image of a GIF87a or GIF89a file, row by row, top row first
// (an interlaced image is held whole and delivered in natural order), as colour indices when a
// colour-map output is given, else as R, G, B. It reports the colour table (local entries over
// global ones), its size and the transparency of the last graphic-control extension before the
// image.
#pragma once

#include "formats/image_modules.h"

struct FONT_GIF;

// Attached to a compress structure whose error manager is a GESTOR_ERRORS_JPEG with a recovery
// point armed. The caller sets MODUL_FONT::fitxer_entrada, runs the start operation and realises
// the structure's virtual arrays before the first row. Every output may be null. The colour map
// starts all zero, so a file without any colour table reads as black.
MODUL_FONT *CreaModulFontGIF(j_compress_ptr info, JSAMPARRAY *mapa_colors, int *n_colors, int *transparencia,
                             uint8_t *index_transparent);
// Before the start operation: the start reads the header up to the pixel data and holds no
// image store; the module then gives no rows. For the size and facts of a file.
void NomesCapcaleraGIF(MODUL_FONT *modul);

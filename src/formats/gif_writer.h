// The GIF destination module: one image of colour indices as a GIF87a file, or a GIF89a file
// whose graphic-control extension marks one index transparent; a global colour table of 2^b
// entries and the pixel data in variable-width LZW, in sub-blocks of up to 255 bytes.
#pragma once

#include "formats/image_modules.h"

#define DESTI_GIF_MIDA_FIXADA 0x1u  // the caller set output width, height and components
#define DESTI_GIF_TRANSPARENT 0x2u  // GIF89a with the given transparent index

struct DESTI_GIF;

// Attached to a decompress structure whose error manager is a GESTOR_ERRORS_JPEG with a recovery
// point armed. Rows are placed in the module's buffer (or in buffer_extern, when given) and
// written one at a time; the caller opens and closes the FILE (MODUL_DESTI::fitxer_sortida).
// Errors 1014 (colour space), 1012 (components), 1027 (colours), 1031 (size) and 36 (write).
MODUL_DESTI *CreaModulDestiGIF(j_decompress_ptr info, unsigned opcions, uint8_t index_transparent,
                               JSAMPARRAY buffer_extern);

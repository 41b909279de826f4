// Destination modules hung on a decompress structure (image_modules.h). DESTI_MEMORIA holds one
// decoded row for a caller that copies rows out: the caller reads each row into the module's
// buffer with jpeg_read_scanlines and copies it with one of the copy operations.
#pragma once

#include "formats/image_modules.h"

struct DESTI_MEMORIA
{
    MODUL_DESTI pub; // no start, write or finish operation: the caller reads into `buffer`
    j_decompress_ptr info;
};

// After jpeg_read_header and the caller's output choices. The rows are the decoded samples, never
// quantised: the copies hand out samples and no colour map. In the image pool.
DESTI_MEMORIA *CreaModulDestiMemoria(j_decompress_ptr info);
// `output_width` samples of the buffer row (the first component's worth of an RGB row).
void CopiaFilaDestiMemoria(j_decompress_ptr info, DESTI_MEMORIA *modul, uint8_t *fila);
// The buffer row's R, G, B triplets into three planes; a grey row goes to all three.
void CopiaFilaRGBDestiMemoria(j_decompress_ptr info, DESTI_MEMORIA *modul, uint8_t *const *plans);

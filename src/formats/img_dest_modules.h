// Destination modules hung on a decompress structure (image_modules.h). DESTI_IMG writes the
// decoded rows as IMG bands of bytes, run-length coded: one band (grey levels, or palette indices
// with the palette written as a text or DBF palette) or three bands (red, green, blue); it fills
// the bands' records (size, type, range) as it starts. DESTI_MEMORIA holds one
// decoded row for a caller that copies rows out: the caller reads each row into the module's
// buffer with jpeg_read_scanlines and copies it with one of the copy operations.
#pragma once

#include "formats/image_modules.h"

struct BASE_DADES_XP;
struct METADADES_CAPA;

struct DESTI_IMG
{
    MODUL_DESTI pub;
    j_decompress_ptr info;
    FILE *fitxer_paleta;         // text palette, borrowed; null for none
    const char *nom_paleta;      // borrowed
    const char *extensio_paleta; // borrowed; "dbf" or ".dbf" selects the DBF palette
    BASE_DADES_XP *taula_paleta; // DBF palette, owned
    FILE *f1, *f2, *f3;          // borrowed; f2 not null selects three bands
    uint32_t i_banda1, i_banda2, i_banda3;
    METADADES_CAPA *md;             // borrowed
    double *valors;                 // one band
    uint8_t *vermell, *verd, *blau; // three bands
};

// Before jpeg_start_decompress, after the caller's output choices: a text palette asks for
// quantisation (at most 256 colours) and one output component. The caller opens and closes every
// FILE (band files empty, for binary writing), runs jpeg_start_decompress, the start operation,
// one write-rows call for each row read into `pub.buffer`, and the finish operation. Errors go
// through the structure's error manager (1014 colour space, 1012 components, 1027 colours, 36
// write); three bands need R, G, B samples or unquantised grey.
DESTI_IMG *CreaModulDestiIMG(j_decompress_ptr info, FILE *fitxer_paleta, const char *nom_paleta,
                             const char *extensio_paleta, FILE *f1, uint32_t i_banda1, FILE *f2,
                             uint32_t i_banda2, FILE *f3, uint32_t i_banda3, METADADES_CAPA *md);
// The palette of n colours from the quantiser's map (a grey output's one component three times),
// or a grey ramp of n levels without a map, to the text palette or the DBF palette table.
void EscriuPaletaDestiIMG(DESTI_IMG *modul, int n, JSAMPARRAY mapa);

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

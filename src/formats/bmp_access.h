// BMP rows for the conversions: a reader that gives any 8- or 24-bit BMP top row first as R, G
// and B planes, and a writer of 24-bit Windows BMPs that writes the file at its close. Each handle
// keeps a libjpeg structure only as the container, memory pool and error manager of the BMP
// modules. A damaged file or a write error shows its message with the file's name and makes the
// operation fail; the FILE stays the caller's.
#pragma once

#include "formats/jpeg_errors.h"
#include "formats/image_modules.h"

#include <cstdint>

struct LECTOR_BMP
{
    jpeg_compress_struct info; // image_width, image_height; next_scanline counts rows read
    GESTOR_ERRORS_JPEG gestor;
    MODUL_FONT *font;
    bool fallat;
};

struct ESCRIPTOR_BMP
{
    jpeg_decompress_struct info;
    GESTOR_ERRORS_JPEG gestor;
    MODUL_DESTI *desti;
    JDIMENSION files_escrites;
    bool fallat; // a failed state kept for the close to report
};

LECTOR_BMP *ObreLecturaBMP(FILE *fitxer, const char *nom);
// The next row into the planes R, G and B: 0, or 1 when none was given.
int LlegeixFilaBMP(LECTOR_BMP *lector, uint8_t *const *plans);
void TancaLecturaBMP(LECTOR_BMP *lector);

ESCRIPTOR_BMP *ObreEscripturaBMP(FILE *fitxer, const char *nom, uint32_t amplada, uint32_t alcada);
// Always 0: a failure is kept for the close.
int EscriuFilaBMP(ESCRIPTOR_BMP *escriptor, uint8_t *const *plans);
// Writes the file: 0, or 1 when it could not be written or rows were missing.
int TancaEscripturaBMP(ESCRIPTOR_BMP *escriptor);

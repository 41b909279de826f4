// GIF images for the raster code: size queries, a row reader of colour indices and a row writer
// with a palette and optional transparency. Each handle keeps a libjpeg structure only as the
// container, memory pool and error manager of the GIF modules. A damaged file or a write error
// shows its message with the file's name and makes the operation fail; the FILE stays the
// caller's.
#pragma once

#include "formats/jpeg_errors.h"
#include "formats/image_modules.h"

#include <cstdint>

struct LECTOR_GIF
{
    jpeg_compress_struct info; // image_width, image_height; next_scanline counts rows read
    GESTOR_ERRORS_JPEG gestor;
    MODUL_FONT *font;
    JSAMPARRAY mapa_colors; // null when the file has no colour table
    uint8_t *taula_index;   // null until CreaCorrespondenciaColors
    int n_colors;
    int transparencia;
    uint8_t index_transparent;
    bool fallat; // a module error: the container is gone, rows are no longer given
};

struct ESCRIPTOR_GIF
{
    jpeg_decompress_struct info;
    GESTOR_ERRORS_JPEG gestor;
    MODUL_DESTI *desti;
    JSAMPARRAY mapa_colors; // the pool's copy
    uint32_t n_colors;
    uint32_t transparencia;
    uint8_t index_transparent;
    JDIMENSION files_escrites;
    bool fallat; // a write error: kept for the close to report
};

int DonaMidaImatgeGIF(const char *cami, uint32_t *columnes, uint32_t *files, uint32_t *bandes, double *dpi_x,
                      double *dpi_y);
// Only for a path of extension "gif" (else message 128).
int DonaColumnesFilesGIF(const char *cami, uint32_t *columnes, uint32_t *files);

LECTOR_GIF *ObreLecturaGIF(FILE *fitxer, const char *nom);
// The next row as colour indices (through the index table when there is one) into files[0]. 0 when
// a row was given, 1 when none.
int LlegeixFilaGIF(LECTOR_GIF *lector, JSAMPLE **files);
void TancaLecturaGIF(LECTOR_GIF *lector);

ESCRIPTOR_GIF *ObreEscripturaGIF(FILE *fitxer, const char *nom, JSAMPLE *const *mapa, uint32_t n_colors,
                                 uint32_t transparencia, uint8_t index_transparent, uint32_t amplada,
                                 uint32_t alcada);
// Always 0: a failed write is kept and reported by the close.
int EscriuFilaGIF(ESCRIPTOR_GIF *escriptor, JSAMPLE *const *files);
// 0, or 1 when a write failed or rows were missing.
int TancaEscripturaGIF(ESCRIPTOR_GIF *escriptor);

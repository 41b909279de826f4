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
// Byte data (code 11) for every band.
int8_t DonaTipusDadesImatgeGIF(const char *cami, uint32_t banda);
// Only for a path of extension "gif" (else message 128).
int DonaColumnesFilesGIF(const char *cami, uint32_t *columnes, uint32_t *files);

LECTOR_GIF *ObreLecturaGIF(FILE *fitxer, const char *nom);
// The same up to the pixel data, for the size, colour table and transparency alone: no image store
// is held whatever size the header declares, and no rows are given.
LECTOR_GIF *ObreCapcaleraGIF(FILE *fitxer, const char *nom);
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

// Deletes the file of the path with the extension ".gif". Always 0.
int EsborraFitxerGIF(const char *cami);
inline int EsborraFitxersGIF(const char *cami)
{
    return EsborraFitxerGIF(cami);
}

// 0 when the two palettes are the same (count, transparency, transparent index, colours).
int ComparaMapesColors(JSAMPLE *const *mapa_a, uint32_t n_a, uint32_t transparencia_a, uint8_t index_a,
                       JSAMPLE *const *mapa_b, uint32_t n_b, uint32_t transparencia_b, uint8_t index_b);
// From then on the reader's rows are indices into the target palette: each colour goes to the
// nearest target colour (sum of absolute differences; beyond 30, the squared distance), the
// transparent colour to the target's transparent index. Indices beyond the reader's palette go
// to 0. Call once, before the first row. 0, or 1 when the reader has failed.
int CreaCorrespondenciaColors(LECTOR_GIF *lector, JSAMPLE *const *mapa, uint32_t n_colors, uint32_t transparencia,
                              uint8_t index_transparent);

// The 30 colours every composed GIF palette should offer.
extern const uint8_t ColorsReservatsGIF[30][3];

// A copy of the palette with the reserved colours added (appended while there is room, else
// placed over near-duplicate entries; the transparent entry is never touched). *paleta gets three
// row pointers into one block of 768 bytes: free (*paleta)[0], then *paleta. 0, or 1 after
// message 264.
int AfegeixColorsReservatsPaleta(JSAMPLE ***paleta, uint32_t *n_sortida, JSAMPLE *const *mapa, uint32_t n_colors,
                                 uint32_t transparencia, uint8_t index_transparent);

struct METADADES_CAPA;
// A one-band record ("COLOR", byte data) for a GIF without a ".rel", with its world file. 0 or 1.
int LlegeixMDImatgeGIF(const char *cami, METADADES_CAPA **md);

// Source modules that turn raster bands into the 8-bit rows a compress structure consumes:
// FONT_BANDA reads a byte band held in memory, FONT_IMG reads IMG files, either one band of any
// type mapped through a palette or three byte bands as red, green and blue.
//
// Rows come in one of two forms: R, G, B samples looked up in the palette (for JPEG), or palette
// indices, one byte a pixel (when the caller asks for the colour map, as the GIF writer does;
// `input_components` is then 1). The records live in the structure's image pool. Failures go
// through the structure's error manager (jpeg_errors.h): the caller must have armed its
// recovery point before creating a module and while driving it.
#pragma once

#include "formats/image_modules.h"

struct METADADES_CAPA;

// The palette mapping of a source module: value -> index = value x escala + desplacament when
// the module scales; the data never take the NODATA index when it lies at an end of the map.
struct PALETA_MODUL_FONT
{
    JSAMPARRAY mapa; // red, green and blue rows of n_colors entries (image pool)
    int32_t n_colors;
    double escala;
    double desplacament;
    const char *nom_paleta; // borrowed; null for the grey ramp
    uint8_t i_nodata;
    uint8_t i_minim;
    uint8_t i_maxim;
};

struct FONT_BANDA
{
    MODUL_FONT pub;
    j_compress_ptr info;
    PALETA_MODUL_FONT paleta;
    const uint8_t *valors; // borrowed: rows of one byte a column, row 0 first
    uint32_t fila;
    const METADADES_CAPA *md; // borrowed
    uint32_t i_banda;
    double escala_impressio;
    JSAMPARRAY *mapa_sortida;
    int *n_colors_sortida;
    uint8_t *nodata_sortida;
};

struct FONT_IMG
{
    MODUL_FONT pub;
    j_compress_ptr info;
    PALETA_MODUL_FONT paleta;
    FILE *f1; // borrowed, each at its band's first row; f2 not null selects the composite
    FILE *f2;
    FILE *f3;
    uint32_t i_banda1, i_banda2, i_banda3;
    const METADADES_CAPA *md; // borrowed
    double escala_impressio;
    double *valors;                 // single band
    uint8_t *vermell, *verd, *blau; // composite
    JSAMPARRAY *mapa_sortida;
    int *n_colors_sortida;
    uint8_t *nodata_sortida;
};

// Loads the palette file (numeric keys) or, without a name or when it cannot be read, makes a
// 256-level grey ramp; fixes the NODATA, lowest and highest indices. A palette of more than 256
// colours uses its first 256, with a warning (indices are bytes).
void PreparaPaletaModulFont(j_compress_ptr info, PALETA_MODUL_FONT *paleta, const char *nom_paleta);

// Null (after a message) when the record has no band of that index or the values are missing.
FONT_BANDA *CreaModulFontBanda(j_compress_ptr info, const char *nom_paleta, const uint8_t *valors,
                               const METADADES_CAPA *md, uint32_t i_banda, double escala_impressio,
                               JSAMPARRAY *mapa_sortida, int *n_colors_sortida, uint8_t *nodata_sortida);

// Null (after a message) when a band index is not in the record or a FILE is missing. The index
// form is offered only for one band; a composite refuses a band that is not byte (150) at start.
FONT_IMG *CreaModulFontIMG(j_compress_ptr info, const char *nom_paleta, FILE *f1, uint32_t i_banda1, FILE *f2,
                           uint32_t i_banda2, FILE *f3, uint32_t i_banda3, const METADADES_CAPA *md,
                           double escala_impressio, JSAMPARRAY *mapa_sortida, int *n_colors_sortida,
                           uint8_t *nodata_sortida);

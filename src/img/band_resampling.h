// Resampling one raster band onto another grid: every cell of the new grid takes the value that
// an interpolation kernel gives at the point of the source under the cell's centre. The source
// point comes from a linear mapping of the output extent onto the source extent, or from a
// transformation between reference systems, computed exactly at every cell or on a coarser
// control grid and interpolated linearly inside its blocks.
//
// The whole source band is held in memory; the output is computed and written row by row from
// the northern row down. A JPEG, PNG or GIF source (by its extension) gives an image of its own
// kind whatever the output's name: a plain JPEG of the source's planes, an RGBA PNG, or a GIF
// with the source's palette and transparency, each plane resampled with the byte kernels (255
// where the kernel misses, white outside the source, and transparent in PNG; in GIF the empty
// value, the transparent index or else the last palette entry).
#pragma once

#include <cstdint>

struct TRANSFORMACIO_SR;
struct METADADES_CAPA;
struct DOC_RASTER;

// Flags of RemostrejaBanda.
#define REMOSTREJA_GIF_ESCAQUER 0x1u        // GIF outputs: every other cell left empty
#define REMOSTREJA_MOSTRA_MISSATGES 0x2u    // this operation shows its own messages
#define REMOSTREJA_SENSE_ARRODONIR 0x4u     // no effect: the rounded kernels are always used

// The median option given to the block median kernel (method -2): the mean of the two middle
// values of an even count, so that the result does not depend on the process-wide toggle.
#define REMOSTREJA_OPCIO_MEDIANA 8u

// 0 when the output was written completely, 1 on any failure (the output file, when it existed,
// is then left as it was). The output extent is fitted to whole cells keeping its west and north
// edges; the given output columns and rows are not used. `transformacio` null selects the linear
// mapping; with a transformation, `pas` >= 2 is the spacing in cells of the exactly transformed
// control points (0 and 1: every cell exactly). The output's NODATA flag and value (null: none)
// are given the output type's default when an empty cell meets an output without NODATA.
//
// The source size must agree with its file: plain codes hold rows x row bytes exactly,
// run-length files at least their smallest possible rows and, when they have one, a row index
// of their rows; else message 20 before anything is read. Method -2 takes as its block the
// output cell measured in source cells, and is refused (201) with a transformation, whose
// blocks would not be regular.
int RemostrejaBanda(const char *nom_font, double font_min_x, double font_max_x, double font_min_y,
                    double font_max_y, double font_costat_x, double font_costat_y, int32_t font_columnes,
                    int32_t font_files, int32_t font_bytes_fila, int8_t font_codi, uint8_t font_bytes_valor,
                    uint8_t font_te_nodata, double font_nodata, const char *nom_desti, double desti_min_x,
                    double desti_max_x, double desti_min_y, double desti_max_y, double desti_costat_x,
                    double desti_costat_y, int32_t desti_columnes, int32_t desti_files, int32_t desti_bytes_fila,
                    int8_t desti_codi, uint8_t *desti_te_nodata, double *desti_nodata,
                    const TRANSFORMACIO_SR *transformacio, uint32_t pas, uint32_t qualitat_jpeg, int32_t metode,
                    uint32_t indicadors);

// Band `i_font` of one layer onto the grid of band `i_desti` of another, by the linear mapping;
// a NODATA chosen while writing lands in the output band's flag and value. 1 (message 480 with
// REMOSTREJA_MOSTRA_MISSATGES) when a layer has no such band.
int RemostrejaBandaMetadades(const char *nom_font, const METADADES_CAPA *md_font, uint32_t i_font,
                             const char *nom_desti, METADADES_CAPA *md_desti, uint32_t i_desti, int32_t metode,
                             uint32_t indicadors);

// The same from two raster documentation records (one resolution for both cell sides). After a
// successful run an output given a NODATA gets it written into its record.
int RemostrejaBandaDocRaster(const char *nom_font, const DOC_RASTER *doc_font, const char *nom_desti,
                             DOC_RASTER *doc_desti, int32_t metode, uint32_t indicadors);

// MrSID and JPEG 2000 images through their outside decoding library: the open image record with
// its size, bands, colour space, sample type, georeference and extent; its metadata records; row
// reading in blocks of rows decoded by one library call; and the band buffers of the readers.
//
// Band buffers: an array with one pointer per band whose first entry owns one block holding the
// buffers of every band one after the other, samples in the image's own type row after row.
#pragma once

#include "formats/mrsid_api.h"

#include <cstdint>

struct IMATGE_MRSID
{
    LTIC_IMAGE handle;
    uint32_t columnes, files;
    uint16_t bandes;
    uint32_t espai_color;
    uint32_t tipus_mostra; // 0-8; its size in MidaMostraMrSID
    double origen_x, origen_y; // centre of the upper-left cell
    double resolucio_x, resolucio_y; // y negative for rows running southwards
    double magnificacio_maxima; // 0: the library's own
    uint8_t tipus; // MRSID_TIPUS_*
    uint32_t files_bloc;
    void **buffers_bloc;
    uint32_t primera_fila_bloc, darrera_fila_bloc;
    uint32_t fila_seguent;
    double min_x, max_x, min_y, max_y;
};

#define MRSID_PER_EXTENSIO 0
#define MRSID_TIPUS_MRSID 1
#define MRSID_TIPUS_JPEG2000 2

// Sample sizes in bytes by sample type 0 to 8.
extern const uint8_t MidaMostraMrSID[9];

// Opens `cami` (kind by its extension with MRSID_PER_EXTENSIO) into a new record; null after a
// message (3 or its like from the readability test, 11, 128, 264, or the library's load).
IMATGE_MRSID *ObreImatgeMrSID(const char *cami, uint8_t tipus);
// Closes the image and frees the record and its block buffers: 1 when the library's close
// reported a failure, else 0.
int TancaImatgeMrSID(IMATGE_MRSID *im);
// Open, copy what is asked for (any output may be null), close: 0, or 1 when it does not open.
int DonaDimensionsImatgeMrSID(const char *cami, uint8_t tipus, uint32_t *columnes, uint32_t *files,
                              uint16_t *bandes);
// The same with the extent (minimum x, maximum x, minimum y, maximum y).
int DonaMidaImatgeMrSID(const char *cami, uint8_t tipus, uint32_t *columnes, uint32_t *files, uint16_t *bandes,
                        double *ambit);
inline int DonaMidaImatgeMrSIDSenseAmbit(const char *cami, uint8_t tipus, uint32_t *columnes, uint32_t *files,
                                         uint16_t *bandes)
{
    return DonaDimensionsImatgeMrSID(cami, tipus, columnes, files, bandes);
}

uint32_t DonaNombreMetadadesMrSID(const IMATGE_MRSID *im);
// One metadata record; the outputs belong to the library until its next call for the image.
// 0, or 1 after message 19.
int LlegeixMetadadaMrSID(const IMATGE_MRSID *im, uint32_t index, const char **nom, uint32_t *tipus,
                         uint32_t *n_dimensions, const uint32_t **dimensions, const void **valors);
// The compression block size in rows ("IMAGE::COMPRESSION_BLOCK_SIZE"), 0 when none.
uint32_t DonaMidaBlocMrSID(const IMATGE_MRSID *im);

// Sets up block reading with `files_bloc` rows (0: the image's block size, else 128) and decodes
// the block from the next row on; fewer than 3 rows leave no blocks. 0, or 1 after a message.
int PreparaBlocsMrSID(IMATGE_MRSID *im, uint32_t files_bloc);
// The next row of every band into `buffers` (each at least columns x sample size bytes). 0, or 1
// after message 19 with the next row unchanged.
int LlegeixFilaMrSID(IMATGE_MRSID *im, void **buffers);
// `n` rows from the next row on at full resolution; the next row advances by n. 0 or 1.
int LlegeixFilesMrSID(IMATGE_MRSID *im, void **buffers, uint32_t n);
// The whole image at full resolution. 0 or 1.
int LlegeixImatgeMrSID(IMATGE_MRSID *im, void **buffers);
// A window in cells at magnification escala / x resolution. 0 or 1.
int LlegeixFinestraMrSID(IMATGE_MRSID *im, int32_t x, int32_t y, int32_t amplada, int32_t alcada, double escala,
                         void **buffers);
// Band buffers of one row, eight rows, or columns x rows samples; null after message 264.
void **CreaBuffersFilaMrSID(const IMATGE_MRSID *im);
void **CreaBuffers8FilesMrSID(const IMATGE_MRSID *im);
void **CreaBuffersFinestraMrSID(const IMATGE_MRSID *im, uint32_t columnes, uint32_t files);
void AlliberaBuffersMrSID(void **buffers);

// Every metadata record with its value type and values, then the magnification limits, as plain
// text or HTML (bit 0 of `opcions`): a heap text the caller frees, or null after a message.
// Eight-byte integers are written whole ("%" PRIu64 / PRId64); a record of value type 0 ends its
// line after its header. The text grows before every append, so nothing is written past it.
char *DonaMetadadesTextMrSID(const char *cami, uint32_t opcions);

// Fits a window in map units (minimum x, maximum x, minimum y, maximum y; in/out) and an output
// size in cells (in/out) to a power-of-two magnification within the library's limits, snapping
// the window to the cells of that level. 1 when an argument is missing or the window has no
// width or height; else 0, with the columns or rows set to 0 when the window misses the image.
int AjustaFinestraMrSID(const IMATGE_MRSID *im, double *magnificacio, double *finestra, int32_t *columnes,
                        int32_t *files, int32_t *primera_columna, int32_t *primera_fila);
// Decodes a window in map units at `columnes` x `files` cells straight into band buffers: the
// magnification is the window's cells per image cell, the first cell counted from the upper-left
// corner of the image's extent. 0, or 1 after message 19.
int LlegeixFinestraEnvolupantMrSID(IMATGE_MRSID *im, void **buffers, const double *finestra, int32_t columnes,
                                   int32_t files);
// A packed DIB (40-byte header, colour table, bottom-up rows) of a fitted window in a locked
// global block owned by the caller: 24-bit BGR of bands 0-2 for an RGB image asked for band 0,
// else 8-bit grey of band `banda` with a 256-entry grey table. Samples of one byte go as they
// are (signed ones shifted by 128); wider samples are scaled to 0-255 by the range of the
// window's values. Null after a failure (message 508 for a colour space not handled, 257 for
// memory; a refused decode is silent). `*extra`, when given, is set to 0.
void *CreaDIBMrSID(const IMATGE_MRSID *im, double *finestra, int32_t *columnes, int32_t *files, void *no_usat,
                   uint32_t *extra, uint16_t banda);
// The value of every band at a map point, each sample read with its own type, sign and size, in
// a new locked global block (*valors) the caller frees with AlliberaGlobal: the band count; 0
// when the point is outside the image (its top edge included); -1 after a failure.
int DonaValorsPuntMrSID(const IMATGE_MRSID *im, double x, double y, double **valors);

// Writes an open image as IMG rows: a grey image (colour space 4) as one RLE file of its sample's
// type with a row index, its value range (NODATA left out) in *minim and *maxim and its type code
// in *codi; an RGB image (colour spaces 1 and 2, one-byte samples) as three byte-RLE files without
// index. Signed bytes go to integer RLE and unsigned 32-bit samples to double RLE, so that no
// value wraps. Each output takes its name only when complete. 0, or 1 after a message (251 for
// a sample type without a file type, 508 for other colour spaces, 51 for an output not created).
int ExportaMrSIDAIMG(IMATGE_MRSID *im, const char *cami1, const char *cami2, const char *cami3, double *minim,
                     double *maxim, double nodata, int8_t *codi);

struct METADADES_CAPA;
// The raster record of an image without ".rel": one band per image band, the reference system
// from its "GEOTIFF_NUM::3072::ProjectedCSTypeGeoKey" record (an integer: the official EPSG
// system, cartographic; else local), georeferenced by a world file beside the image or else by the
// image's own georeference. 0 with the new record (the caller releases it with
// AlliberaMetaDades); 1 after a failure: the output untouched when the image does not open, null
// otherwise (message 128 with 508's text for a colour space not handled).
int LlegeixMDImatgeMrSID(const char *cami, uint8_t tipus, METADADES_CAPA **md);

// Banded JPEG rasters: one 8-bit image, grey or RGB, stored as a chain of complete JPEG streams of
// R rows each, then the raster library's row index (one entry per strip: the offset where its
// stream begins) and its 32-byte tail. A reader wanting row r decodes only inside r's strip. With
// R = 0 the writer makes one plain JFIF stream and no index, and the reader reads any plain JPEG.
//
// Rows cross the interface as planes: an array of three row pointers (R, G, B), of which only the
// first is used for grey images. The handles borrow the stream: the caller opens and closes it.
// libjpeg errors are shown with the file's name and make the operation fail (see jpeg_errors.h).
#pragma once

#include "formats/jpeg_errors.h"

#include <cstdint>
#include <cstdio>

// The fixed text shown, in every language, for a colour space that gives no bands.
inline constexpr char TEXT_ESPAI_COLOR_DESCONEGUT[] = "Espai de color desconegut en el JPEG.";

struct ESCRIPTOR_JPEG_FRANGES
{
    jpeg_compress_struct info;
    GESTOR_ERRORS_JPEG gestor;
    JSAMPARRAY fila; // one row of width x 3 samples, in the current stream's image pool
    uint32_t n_files_fila;
    FILE *fitxer;
    uint16_t qualitat;
    int32_t fila_actual;
    int32_t total_files;
    int32_t files_franja; // 0: one plain stream
    int32_t franja_actual;
    uint32_t *offsets; // one per strip, absent when files_franja is 0
    int32_t n_franges;
    int components; // 1 grey, 3 RGB
    uint32_t amplada;
    bool fallat; // a write failed: nothing more is written and the close reports it
};

struct LECTOR_JPEG_FRANGES
{
    jpeg_decompress_struct info;
    GESTOR_ERRORS_JPEG gestor;
    JSAMPARRAY fila; // one row of output width x output components samples
    uint32_t n_files_fila;
    FILE *fitxer;
    int32_t fila_actual; // the row the running stream delivers next
    int32_t total_files;
    int32_t files_franja; // 0 when the file has no index
    int32_t franja_actual;
    uint32_t *offsets;
    int32_t n_franges;
    bool descomprimint; // a stream is running
    uint32_t amplada;   // of the first stream; every strip must match it
    int plans;          // planes delivered: 1 grey, 3 colour, 0 a colour space not read
    int components_sortida;
    J_COLOR_SPACE espai;   // the first stream's colour space
    bool aritmetic;        // the first stream's coding, which every strip must share
    int64_t inici_index;   // where the index block begins, the end of the last strip's data
    bool cmyk_invertit;    // four-component samples stored inverted (Adobe marker)
    int32_t fila_demanada; // the row the read at work was asked for
    // 1 + the row at which decoding of its stream failed, 0 while none has: decoding is the same
    // every time, so that row and the later ones of its stream fail without decoding again.
    int32_t fila_fallida_mes_u;
};

// Writer. Components 1 means grey, anything else RGB. R = 0 makes one plain stream (the leading
// file is then ignored); R > 0 copies the leading file first when one is named (message 3 when it
// cannot be opened, the copy's own message when it fails). Null after the message (264 for memory).
ESCRIPTOR_JPEG_FRANGES *ObreEscripturaJPEGFranges(FILE *fitxer, const char *nom, int components,
                                                  uint16_t qualitat, uint32_t amplada, uint32_t files,
                                                  uint32_t files_franja, const char *nom_previ);
// The next row (rows go strictly in order). 0 written; 1 after the message, or silently once the
// writer has failed (the failure stays) or for a row beyond the height.
int EscriuFilaJPEGFranges(ESCRIPTOR_JPEG_FRANGES *escriptor, uint8_t *const *plans);
// Ends the last stream, appends the index and the tail when R > 0, flushes the stream and frees
// the writer. 0 when the file is complete; 1 when it is not (fewer rows than the height, a write
// that failed now or earlier, an index not written), so that no record is written for it.
int TancaEscripturaJPEGFranges(ESCRIPTOR_JPEG_FRANGES *escriptor);

// Reader on a stream open for binary reading. Afterwards the decompressor's fields describe the
// image (image_width, output_width, jpeg_color_space, density) and total_files is its height (the
// index's rows for a banded file). A file without a valid index is read as one plain stream.
// Null after the message: 264 for memory, 20 for an index that does not fit the file, 8962 for
// offsets beyond 2 GiB, libjpeg's text for a file it cannot read.
LECTOR_JPEG_FRANGES *ObreLecturaJPEGFranges(FILE *fitxer, const char *nom);
// Row `fila` (negative: the next row) into the planes. Rows in order decode each row once; a row
// behind the current one or in another strip restarts that strip's stream, except that a stream
// of several scans (progressive) is decoded once and a row behind in it is made again from its
// kept coefficients. 0 delivered; 1 after the message (a row at or beyond the total, damaged data,
// a colour space that gives no planes).
int LlegeixFilaJPEGFranges(LECTOR_JPEG_FRANGES *lector, uint8_t *const *plans, int32_t fila);
// The same row as interleaved samples, as EntrellacaFilaJPEG would join the planes: `amplada`
// bytes for grey, `amplada` triplets R, G, B otherwise. Grey and RGB rows are decoded straight
// into `fila_mostres`, which spares the split into planes and the join back.
int LlegeixFilaEntrellacadaJPEGFranges(LECTOR_JPEG_FRANGES *lector, uint8_t *fila_mostres, int32_t fila);
// For a caller that reserves a store for every row of a banded file before reading the first, on
// the decompressor that holds that store (its header read from the first strip): the check a
// plain stream's frame gets (ComprovaBlocsJPEG, with its memory cap), for the least blocks the
// strips' frames must have (the width by the rows of each strip, in one component) against the
// scan data of the strips, each counted up to its own EOI. Each strip is checked again when it is
// decoded. Nothing for a plain stream, which is checked when it starts.
void ComprovaFrangesJPEG(j_decompress_ptr info, const LECTOR_JPEG_FRANGES *lector);
// Abandons the running stream (unread rows are no error) and frees the reader.
void TancaLecturaJPEGFranges(LECTOR_JPEG_FRANGES *lector);
// Planes the reader delivers: 1 grey, 3 for RGB, YCbCr, CMYK and YCCK, 0 otherwise.
int DonaComponentsJPEGFranges(const LECTOR_JPEG_FRANGES *lector);

// The start and finish of one stream of a handle, for the callers that drive streams themselves
// (each under its own recovery point). IniciaCompressioJPEGFranges sets up and starts a stream of
// `alcada` rows on the writer's record (components 1 grey, else RGB): the writer, or null after
// the message (the structure destroyed). FinalitzaCompressioJPEGFranges ends it (all its rows
// written) and destroys it: 0, or 1 after the message. IniciaDescompressioJPEGFranges reads the
// header of the stream at the FILE's position and starts decoding at full scale: the reader, or
// null after the message. FinalitzaDescompressioJPEGFranges abandons the stream (unread rows are
// no error) and destroys the decompressor.
ESCRIPTOR_JPEG_FRANGES *IniciaCompressioJPEGFranges(ESCRIPTOR_JPEG_FRANGES *escriptor, FILE *fitxer,
                                                    const char *nom, int components, uint16_t qualitat,
                                                    uint32_t amplada, uint32_t alcada);
int FinalitzaCompressioJPEGFranges(ESCRIPTOR_JPEG_FRANGES *escriptor);
LECTOR_JPEG_FRANGES *IniciaDescompressioJPEGFranges(LECTOR_JPEG_FRANGES *lector, FILE *fitxer,
                                                    const char *nom);
void FinalitzaDescompressioJPEGFranges(LECTOR_JPEG_FRANGES *lector);

// Interleaving of row planes: components 1 copies `n` bytes of plane 0; otherwise `n` triplets
// R, G, B from planes 0, 1 and 2. Always 0.
int EntrellacaFilaJPEG(uint8_t *fila, const uint8_t *const *plans, uint32_t n, int components);
// The reverse: `n` bytes to plane 0, or `n` triplets split into planes 0, 1 and 2. Always 0.
int DesentrellacaFilaJPEG(uint8_t *const *plans, const uint8_t *fila, uint32_t n, int components);

// PNG rows over libpng: a reader that hands any PNG to the raster code one row at a time as 8-bit
// samples (grey and alpha, or R, G, B and alpha), and a writer of 8-bit RGBA PNG files row by row.
// The layer opens no file: the caller opens the stream ("rb" or "wb"), hands it over and closes it
// after the normal end (AlliberaLecturaPNG, TancaEscripturaPNG); the operations that give a
// reader or writer up (TancaLecturaPNG, AbandonaEscripturaPNG) close it themselves.
//
// Every libpng call runs under a recovery point of this layer: a damaged file, a write error or
// memory exhausted inside libpng ends the operation with its failure result after a message that
// names the file (the name given to the opener, when there is one). After such a failure the
// handle only accepts being given up or closed.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>

// What a handle keeps of its last libpng failure.
struct ESTAT_ERROR_PNG
{
    const char *nom;    // borrowed name of the file, for messages; may be null
    uint8_t escriptura; // 1 for a writer (write errors), 0 for a reader
    uint8_t fallat;     // a libpng error happened: the libpng structures are no longer usable
    char text[200];     // libpng's text of that error
};

struct LECTOR_PNG
{
    FILE *fitxer;
    png_structp png;
    png_infop info;
    png_infop info_final;
    png_bytepp files_imatge; // whole-image rows of an interlaced image, else null
    uint32_t amplada;
    uint32_t alcada;
    int32_t bits;          // as in the file's IHDR
    int32_t tipus_color;   // as in the file's IHDR
    int32_t entrellacat;   // as in the file's IHDR
    uint32_t fila_seguent; // rows delivered so far
    ESTAT_ERROR_PNG error;
};

struct ESCRIPTOR_PNG
{
    FILE *fitxer;
    png_structp png;
    png_infop info;
    uint32_t amplada;
    uint32_t alcada;
    int32_t bits;
    int32_t tipus_color;
    int32_t entrellacat;
    uint32_t files_escrites;
    ESTAT_ERROR_PNG error;
};

// Reader. ObreLecturaPNG checks the signature (19 when it cannot be read whole, 128 with ".png"
// when it is not a PNG's) and makes the libpng structures (264); null after the message. The
// stream stays open in every case.
LECTOR_PNG *ObreLecturaPNG(FILE *fitxer, const char *nom = nullptr);
// 1 when the next 8 bytes of the stream are the PNG signature; 0 after message 19 or 128.
int ComprovaSignaturaPNG(FILE *fitxer);
// Reads the header into the record (the file's own width, height, bit depth, colour type and
// interlace) without asking for any transformation. 0 read; 1 after the message.
int LlegeixCapcaleraPNG(LECTOR_PNG *lector);
// The header, then the transformations to 8-bit rows (16 bits stripped to their high byte, low
// depths and palettes expanded, tRNS as alpha, alpha 255 added where there is none); an
// interlaced image is read whole here. Next row := 0. 0 done; 1 after the message.
int IniciaLecturaPNG(LECTOR_PNG *lector);
// The next row into `fila` (at least png_get_rowbytes bytes: 2 bytes a pixel for grey images, 4
// for the others). 0 read; 1 after the message (also past the last row, when nothing is read).
int LlegeixFilaPNG(LECTOR_PNG *lector, png_bytep fila);
// A row buffer owned by libpng (null after message 264) and its release.
png_bytep ReservaFilaPNG(LECTOR_PNG *lector);
void AlliberaFilaPNG(LECTOR_PNG *lector, png_bytep fila);
// The normal end of a read: everything released but the stream, which the caller closes.
void AlliberaLecturaPNG(LECTOR_PNG *lector);
// Gives a read up: everything released and the stream closed.
void TancaLecturaPNG(LECTOR_PNG *lector);

// Writer. Null after message 264; nothing is written yet.
ESCRIPTOR_PNG *ObreEscripturaPNG(FILE *fitxer, const char *nom = nullptr);
// Signature, IHDR (8 bits, RGBA, not interlaced) and one tEXt "Software" = "KeraXon"; the stream
// is flushed every 10 rows from here on. 0 written; 1 after the message.
int EscriuCapcaleraPNG(ESCRIPTOR_PNG *escriptor, uint32_t amplada, uint32_t alcada);
// One RGBA row (amplada x 4 bytes), top to bottom. 0 written; 1 after the message (also for a
// row beyond the height, and without a message after an earlier failure).
int EscriuFilaPNG(ESCRIPTOR_PNG *escriptor, png_const_bytep fila);
// Ends the file (IEND) when every row was written and nothing failed, flushes the stream and
// frees the writer; the stream stays open. 0 the file is complete; 1 it is not (after a message,
// or without one when the failure was already shown or the writer was given up).
int TancaEscripturaPNG(ESCRIPTOR_PNG *escriptor);
// Gives a write up: the libpng structures are destroyed and the stream closed; the record stays
// for TancaEscripturaPNG, which then writes and releases nothing twice and frees it.
void AbandonaEscripturaPNG(ESCRIPTOR_PNG *escriptor);

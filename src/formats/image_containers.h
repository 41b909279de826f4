// The libjpeg structures that only hold a GIF or BMP module for the row handles: a compress
// structure around a source module (opened, read row by row, closed) and a decompress structure
// around a destination module (rows written, closed with the missing rows filled). Each
// operation arms its own recovery point; after a module error the structure is destroyed, the
// handle's failure flag is set and nothing more is done with it.
#pragma once

#include "formats/image_modules.h"
#include "formats/jpeg_errors.h"
#include "general/message_boxes.h"

#include <cstdlib>

// A new compress structure on the stream with the source module that `crea` makes in it, started
// and with its whole-image stores realised. True; false after the message, the structure gone.
bool ObreContenidorFont(jpeg_compress_struct *info, GESTOR_ERRORS_JPEG *gestor, const char *nom, FILE *fitxer,
                        MODUL_FONT *(*crea)(j_compress_ptr info, void *context), void *context,
                        MODUL_FONT **font);
// A new zero-filled reading handle (members info, gestor and font) around such a structure, the
// handle given to `crea` as its context. Null without a stream, or after the message.
template <typename LECTOR>
LECTOR *CreaLectorContenidor(FILE *fitxer, const char *nom,
                             MODUL_FONT *(*crea)(j_compress_ptr info, void *context))
{
    if (!fitxer) return nullptr;
    LECTOR *l = static_cast<LECTOR *>(calloc(1, sizeof(LECTOR)));
    if (!l)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    if (!ObreContenidorFont(&l->info, &l->gestor, nom, fitxer, crea, l, &l->font))
    {
        free(l);
        return nullptr;
    }
    return l;
}
// The next row into the module's buffer (the rows counted in next_scanline): the rows given, or 0
// after the message with *fallat set.
JDIMENSION LlegeixFilaContenidorFont(jpeg_compress_struct *info, GESTOR_ERRORS_JPEG *gestor, MODUL_FONT *font,
                                     bool *fallat);
// Finishes the module and destroys the structure, unless it has failed already.
void TancaContenidorFont(jpeg_compress_struct *info, GESTOR_ERRORS_JPEG *gestor, MODUL_FONT *font,
                         bool *fallat);

// A new decompress structure for an image of `amplada` x `alcada` RGB samples of 8 bits, with
// the destination module that `configura` makes in it (after setting what its format needs)
// writing to the stream and started; `realitza` realises its whole-image stores. True; false
// after the message with *fallat set, the structure gone.
bool ObreContenidorDesti(jpeg_decompress_struct *info, GESTOR_ERRORS_JPEG *gestor, const char *nom,
                         FILE *fitxer, JDIMENSION amplada, JDIMENSION alcada,
                         MODUL_DESTI *(*configura)(j_decompress_ptr info, void *context), void *context,
                         bool realitza, MODUL_DESTI **desti, bool *fallat);
// The row placed in the module's buffer to the file: true; false after the message with *fallat
// set.
bool EscriuFilaContenidorDesti(jpeg_decompress_struct *info, GESTOR_ERRORS_JPEG *gestor, MODUL_DESTI *desti,
                               bool *fallat);
// The rows not written as zero bytes (`mida_fila` a row), the module finished and the structure
// destroyed: 0 when every row had been written, 1 otherwise or after a failure.
int TancaContenidorDesti(jpeg_decompress_struct *info, GESTOR_ERRORS_JPEG *gestor, MODUL_DESTI *desti,
                         bool *fallat, JDIMENSION files_escrites, size_t mida_fila);

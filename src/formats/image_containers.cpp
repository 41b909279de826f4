/*
 * Runs source and destination modules inside libjpeg structures. An open function creates the
 * structure, lets a callback make the module and starts it; rows then pass through the module's
 * buffer, and the close function finishes the module and destroys the structure. Each public
 * function arms its own jmp_buf in gestor->salt, so a module error returns to the function that
 * was running, which destroys the structure. After a failure only the close functions may still be
 * called: they see *fallat set and leave the structure alone.
 */
#include "formats/image_containers.h"

#include <csetjmp>
#include <cstring>

namespace
{
void DestrueixFont(jpeg_compress_struct *info, GESTOR_ERRORS_JPEG *gestor, bool *fallat)
{
    // The jmp_buf belongs to the calling function's frame, so the pointer is dropped before that
    // frame ends.
    gestor->salt = nullptr;
    jpeg_destroy_compress(info);
    *fallat = true;
}

void DestrueixDesti(jpeg_decompress_struct *info, GESTOR_ERRORS_JPEG *gestor, bool *fallat)
{
    gestor->salt = nullptr;
    jpeg_destroy_decompress(info);
    *fallat = true;
}
} // namespace

bool ObreContenidorFont(jpeg_compress_struct *info, GESTOR_ERRORS_JPEG *gestor, const char *nom, FILE *fitxer,
                        MODUL_FONT *(*crea)(j_compress_ptr info, void *context), void *context,
                        MODUL_FONT **font)
{
    // The error manager goes in before jpeg_create_compress, which can already raise errors
    // through it.
    info->err = IniciaGestorErrorsJPEG(gestor, nom);
    jmp_buf salt;
    gestor->salt = &salt;
    if (setjmp(salt) != 0)
    {
        // The caller learns of the failure from the false result, so the flag is only a local to
        // satisfy DestrueixFont.
        bool fallat = false;
        DestrueixFont(info, gestor, &fallat);
        return false;
    }
    jpeg_create_compress(info);
    // jpeg_set_defaults derives its settings from in_color_space, so a value must be there first.
    info->in_color_space = JCS_RGB;
    jpeg_set_defaults(info);
    *font = (*crea)(info, context);
    (*font)->fitxer_entrada = fitxer;
    (*(*font)->inicia)(info, *font);
    // Run again because the module's start may have changed in_color_space. The virtual arrays are
    // realised last, once the module has requested them.
    jpeg_default_colorspace(info);
    (*info->mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(info));
    gestor->salt = nullptr;
    return true;
}

JDIMENSION LlegeixFilaContenidorFont(jpeg_compress_struct *info, GESTOR_ERRORS_JPEG *gestor, MODUL_FONT *font,
                                     bool *fallat)
{
    jmp_buf salt;
    gestor->salt = &salt;
    if (setjmp(salt) != 0)
    {
        DestrueixFont(info, gestor, fallat);
        return 0;
    }
    const JDIMENSION n = (*font->llegeix_files)(info, font);
    gestor->salt = nullptr;
    info->next_scanline += n;
    return n;
}

void TancaContenidorFont(jpeg_compress_struct *info, GESTOR_ERRORS_JPEG *gestor, MODUL_FONT *font,
                         bool *fallat)
{
    if (*fallat) return;
    jmp_buf salt;
    gestor->salt = &salt;
    if (setjmp(salt) == 0) (*font->acaba)(info, font);
    // Reached after success and after a jump alike. It sets *fallat in both cases, so a second
    // close returns at once.
    DestrueixFont(info, gestor, fallat);
}

bool ObreContenidorDesti(jpeg_decompress_struct *info, GESTOR_ERRORS_JPEG *gestor, const char *nom,
                         FILE *fitxer, JDIMENSION amplada, JDIMENSION alcada,
                         MODUL_DESTI *(*configura)(j_decompress_ptr info, void *context), void *context,
                         bool realitza, MODUL_DESTI **desti, bool *fallat)
{
    info->err = IniciaGestorErrorsJPEG(gestor, nom);
    jmp_buf salt;
    gestor->salt = &salt;
    if (setjmp(salt) != 0)
    {
        DestrueixDesti(info, gestor, fallat);
        return false;
    }
    jpeg_create_decompress(info);
    // No JPEG header is read here: these fields are filled by hand, before `configura` runs, so
    // that the module finds them set.
    info->output_width = amplada;
    info->output_height = alcada;
    info->out_color_space = JCS_RGB;
    info->data_precision = 8;
    *desti = configura(info, context);
    (*desti)->fitxer_sortida = fitxer;
    (*(*desti)->inicia)(info, *desti);
    if (realitza) (*info->mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(info));
    gestor->salt = nullptr;
    return true;
}

bool EscriuFilaContenidorDesti(jpeg_decompress_struct *info, GESTOR_ERRORS_JPEG *gestor, MODUL_DESTI *desti,
                               bool *fallat)
{
    jmp_buf salt;
    gestor->salt = &salt;
    if (setjmp(salt) != 0)
    {
        DestrueixDesti(info, gestor, fallat);
        return false;
    }
    (*desti->escriu_files)(info, desti, 1);
    gestor->salt = nullptr;
    return true;
}

int TancaContenidorDesti(jpeg_decompress_struct *info, GESTOR_ERRORS_JPEG *gestor, MODUL_DESTI *desti,
                         bool *fallat, JDIMENSION files_escrites, size_t mida_fila)
{
    if (*fallat) return 1;
    // Set between setjmp and a possible longjmp, and read after it.
    volatile int r = 1;
    // With output_height 100 and files_escrites 60, the first buffer row is zeroed, written for
    // rows 60 to 99, and the result is 1 even though the file is finished.
    const bool complet = files_escrites == info->output_height;
    jmp_buf salt;
    gestor->salt = &salt;
    if (setjmp(salt) == 0)
    {
        if (!complet)
        {
            memset(desti->buffer[0], 0, mida_fila);
            for (JDIMENSION f = files_escrites; f < info->output_height; f++)
                (*desti->escriu_files)(info, desti, 1);
        }
        (*desti->acaba)(info, desti);
        r = complet ? 0 : 1;
    }
    DestrueixDesti(info, gestor, fallat);
    return r;
}

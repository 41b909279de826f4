#include "formats/bmp_access.h"

#include "formats/bmp_modules.h"
#include "general/message_boxes.h"
#include "messages/general.h"

#include <cstdlib>
#include <cstring>

namespace
{
void TancaContenidor(LECTOR_BMP *l)
{
    l->gestor.salt = nullptr;
    jpeg_destroy_compress(&l->info);
    l->fallat = true;
}

void TancaContenidor(ESCRIPTOR_BMP *e)
{
    e->gestor.salt = nullptr;
    jpeg_destroy_decompress(&e->info);
    e->fallat = true;
}
} // namespace

LECTOR_BMP *ObreLecturaBMP(FILE *fitxer, const char *nom)
{
    if (!fitxer) return nullptr;
    LECTOR_BMP *volatile l = static_cast<LECTOR_BMP *>(calloc(1, sizeof(LECTOR_BMP)));
    if (!l)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    l->info.err = IniciaGestorErrorsJPEG(&l->gestor, nom);
    jmp_buf salt;
    l->gestor.salt = &salt;
    if (setjmp(salt) != 0)
    {
        TancaContenidor(l);
        free(l);
        return nullptr;
    }
    jpeg_create_compress(&l->info);
    l->info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&l->info);
    l->font = CreaModulFontBMP(&l->info);
    l->font->fitxer_entrada = fitxer;
    (*l->font->inicia)(&l->info, l->font);
    jpeg_default_colorspace(&l->info);
    (*l->info.mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(&l->info));
    l->gestor.salt = nullptr;
    return l;
}

int LlegeixFilaBMP(LECTOR_BMP *l, uint8_t *const *plans)
{
    if (!l || l->fallat || !plans) return 1;
    if (l->info.next_scanline >= l->info.image_height) return 1;
    jmp_buf salt;
    l->gestor.salt = &salt;
    if (setjmp(salt) != 0)
    {
        TancaContenidor(l);
        return 1;
    }
    const JDIMENSION n = (*l->font->llegeix_files)(&l->info, l->font);
    l->gestor.salt = nullptr;
    l->info.next_scanline += n;
    if (n != 1) return 1;
    const JSAMPLE *s = l->font->buffer[0];
    for (JDIMENSION i = 0; i < l->info.image_width; i++, s += 3)
    {
        plans[0][i] = s[0];
        plans[1][i] = s[1];
        plans[2][i] = s[2];
    }
    return 0;
}

void TancaLecturaBMP(LECTOR_BMP *l)
{
    if (!l) return;
    if (!l->fallat)
    {
        jmp_buf salt;
        l->gestor.salt = &salt;
        if (setjmp(salt) == 0) (*l->font->acaba)(&l->info, l->font);
        TancaContenidor(l);
    }
    free(l);
}

ESCRIPTOR_BMP *ObreEscripturaBMP(FILE *fitxer, const char *nom, uint32_t amplada, uint32_t alcada)
{
    if (!fitxer) return nullptr;
    ESCRIPTOR_BMP *volatile e = static_cast<ESCRIPTOR_BMP *>(calloc(1, sizeof(ESCRIPTOR_BMP)));
    if (!e)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    e->info.err = IniciaGestorErrorsJPEG(&e->gestor, nom);
    jmp_buf salt;
    e->gestor.salt = &salt;
    if (setjmp(salt) != 0)
    {
        TancaContenidor(e);
        free(e);
        return nullptr;
    }
    jpeg_create_decompress(&e->info);
    e->info.output_width = amplada;
    e->info.output_height = alcada;
    e->info.out_color_space = JCS_RGB;
    e->info.data_precision = 8;
    e->info.output_components = 3;
    e->info.quantize_colors = FALSE;
    e->desti = CreaModulDestiBMP(&e->info, false, DESTI_BMP_MIDA_FIXADA);
    e->desti->fitxer_sortida = fitxer;
    (*e->desti->inicia)(&e->info, e->desti);
    (*e->info.mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(&e->info));
    e->gestor.salt = nullptr;
    return e;
}

int EscriuFilaBMP(ESCRIPTOR_BMP *e, uint8_t *const *plans)
{
    if (!e || e->fallat || !plans) return 0;
    if (e->files_escrites >= e->info.output_height) return 0;
    jmp_buf salt;
    e->gestor.salt = &salt;
    if (setjmp(salt) != 0)
    {
        TancaContenidor(e);
        return 0;
    }
    JSAMPLE *d = e->desti->buffer[0];
    for (JDIMENSION i = 0; i < e->info.output_width; i++)
    {
        *d++ = plans[0][i];
        *d++ = plans[1][i];
        *d++ = plans[2][i];
    }
    (*e->desti->escriu_files)(&e->info, e->desti, 1);
    e->gestor.salt = nullptr;
    e->files_escrites++;
    return 0;
}

int TancaEscripturaBMP(ESCRIPTOR_BMP *e)
{
    if (!e) return 1;
    int r = 1;
    if (!e->fallat)
    {
        // Missing rows stay black in the file; the close reports them.
        const bool complet = e->files_escrites == e->info.output_height;
        jmp_buf salt;
        e->gestor.salt = &salt;
        if (setjmp(salt) == 0)
        {
            if (!complet)
            {
                memset(e->desti->buffer[0], 0, e->info.output_width * 3u);
                for (JDIMENSION f = e->files_escrites; f < e->info.output_height; f++)
                    (*e->desti->escriu_files)(&e->info, e->desti, 1);
            }
            (*e->desti->acaba)(&e->info, e->desti);
            r = complet ? 0 : 1;
        }
        TancaContenidor(e);
    }
    free(e);
    return r;
}

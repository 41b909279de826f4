/*
 * Adapts the row-at-a-time BMP modules to handles that work in planes, one row per call. Opening
 * builds the handle and its module around a libjpeg structure, each row passes through the
 * module's one-row interleaved buffer, and closing ends the container before the handle is freed.
 * Both handles carry a fallat flag that is handed to the container calls, and once it is set the
 * row calls do no work.
 */
#include "formats/bmp_access.h"

#include "formats/bmp_modules.h"
#include "formats/image_containers.h"
#include "general/message_boxes.h"
#include "messages/general.h"

#include <cstdlib>
#include <cstring>

namespace
{
MODUL_FONT *CreaFont(j_compress_ptr info, void *)
{
    return CreaModulFontBMP(info);
}

MODUL_DESTI *ConfiguraDesti(j_decompress_ptr info, void *)
{
    // With DESTI_BMP_MIDA_FIXADA the module skips jpeg_calc_output_dimensions, so the component
    // count must already be here; three of them without quantisation lead to 24-bit rows.
    info->output_components = 3;
    info->quantize_colors = FALSE;
    return CreaModulDestiBMP(info, false, DESTI_BMP_MIDA_FIXADA);
}
} // namespace

LECTOR_BMP *ObreLecturaBMP(FILE *fitxer, const char *nom)
{
    return CreaLectorContenidor<LECTOR_BMP>(fitxer, nom, CreaFont);
}

int LlegeixFilaBMP(LECTOR_BMP *l, uint8_t *const *plans)
{
    if (!l || l->fallat || !plans) return 1;
    if (l->info.next_scanline >= l->info.image_height) return 1;
    if (LlegeixFilaContenidorFont(&l->info, &l->gestor, l->font, &l->fallat) != 1) return 1;
    // buffer[0] holds one row as R, G, B triples and is reused by the next read, so it is split
    // into the planes at once.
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
    TancaContenidorFont(&l->info, &l->gestor, l->font, &l->fallat);
    free(l);
}

ESCRIPTOR_BMP *ObreEscripturaBMP(FILE *fitxer, const char *nom, uint32_t amplada, uint32_t alcada)
{
    if (!fitxer) return nullptr;
    ESCRIPTOR_BMP *e = static_cast<ESCRIPTOR_BMP *>(calloc(1, sizeof(ESCRIPTOR_BMP)));
    if (!e)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    if (!ObreContenidorDesti(&e->info, &e->gestor, nom, fitxer, amplada, alcada, ConfiguraDesti, nullptr,
                             true, &e->desti, &e->fallat))
    {
        free(e);
        return nullptr;
    }
    return e;
}

int EscriuFilaBMP(ESCRIPTOR_BMP *e, uint8_t *const *plans)
{
    if (!e || e->fallat || !plans) return 0;
    if (e->files_escrites >= e->info.output_height) return 0;
    JSAMPLE *d = e->desti->buffer[0];
    for (JDIMENSION i = 0; i < e->info.output_width; i++)
    {
        *d++ = plans[0][i];
        *d++ = plans[1][i];
        *d++ = plans[2][i];
    }
    // Only rows the module accepted are counted; the close receives this count to find missing
    // ones.
    if (EscriuFilaContenidorDesti(&e->info, &e->gestor, e->desti, &e->fallat)) e->files_escrites++;
    return 0;
}

int TancaEscripturaBMP(ESCRIPTOR_BMP *e)
{
    if (!e) return 1;
    // Missing rows stay black in the file; the close reports them.
    const int r = TancaContenidorDesti(&e->info, &e->gestor, e->desti, &e->fallat, e->files_escrites,
                                       e->info.output_width * 3u);
    free(e);
    return r;
}

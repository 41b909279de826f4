/*
 * Reads and writes GIF images row by row by placing the GIF source and destination modules inside
 * libjpeg structures. A reader is built through CreaLectorContenidor with a callback that creates
 * its module; a writer gets its palette in ConfiguraDesti while its container is being opened.
 * Rows pass through the module's own buffer, and once the handle's fallat flag is set the row
 * functions do nothing more. A handle must be closed with its matching function.
 */
#include "formats/gif_access.h"

#include "formats/gif_reader.h"
#include "formats/image_containers.h"
#include "formats/gif_writer.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
// The module receives the addresses of the reader's own fields, so the palette, colour count and
// transparency land in the handle without a later copy.
MODUL_FONT *CreaFont(j_compress_ptr info, void *context)
{
    LECTOR_GIF *l = static_cast<LECTOR_GIF *>(context);
    return CreaModulFontGIF(info, &l->mapa_colors, &l->n_colors, &l->transparencia, &l->index_transparent);
}

// The header-only mark is set inside the callback, before the module goes back to the code that
// builds the container.
MODUL_FONT *CreaFontCapcalera(j_compress_ptr info, void *context)
{
    MODUL_FONT *m = CreaFont(info, context);
    NomesCapcaleraGIF(m);
    return m;
}

LECTOR_GIF *ObreLector(FILE *fitxer, const char *nom, MODUL_FONT *(*crea)(j_compress_ptr, void *))
{
    return CreaLectorContenidor<LECTOR_GIF>(fitxer, nom, crea);
}

// The palette (the pool's copy, 256 entries with the unused ones black) and the module.
struct CONFIGURACIO_GIF
{
    ESCRIPTOR_GIF *e;
    JSAMPLE *const *mapa;
};

// The colour counts and the colormap go into info before CreaModulDestiGIF is called, because that
// call is given info and no palette of its own.
MODUL_DESTI *ConfiguraDesti(j_decompress_ptr info, void *context)
{
    const CONFIGURACIO_GIF *d = static_cast<CONFIGURACIO_GIF *>(context);
    ESCRIPTOR_GIF *e = d->e;
    info->actual_number_of_colors = static_cast<int>(e->n_colors);
    info->desired_number_of_colors = static_cast<int>(e->n_colors);
    info->colormap = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, 256, 3);
    for (int c = 0; c < 3; c++)
    {
        // The whole row is cleared first because n_colors may be below 256: with 16 colours,
        // entries 16 to 255 stay black.
        memset(info->colormap[c], 0, 256);
        memcpy(info->colormap[c], d->mapa[c], e->n_colors);
    }
    info->output_components = 1;
    // This copy belongs to the image pool, so the caller's palette need not outlive the opening.
    e->mapa_colors = info->colormap;
    return e->transparencia ? CreaModulDestiGIF(info, DESTI_GIF_MIDA_FIXADA | DESTI_GIF_TRANSPARENT,
                                                e->index_transparent, nullptr)
                            : CreaModulDestiGIF(info, DESTI_GIF_MIDA_FIXADA, 0, nullptr);
}
} // namespace

LECTOR_GIF *ObreLecturaGIF(FILE *fitxer, const char *nom)
{
    return ObreLector(fitxer, nom, CreaFont);
}

LECTOR_GIF *ObreCapcaleraGIF(FILE *fitxer, const char *nom)
{
    return ObreLector(fitxer, nom, CreaFontCapcalera);
}

int LlegeixFilaGIF(LECTOR_GIF *l, JSAMPLE **files)
{
    if (!l || l->fallat || !files || !files[0]) return 1;
    // Past the last row nothing is read.
    if (l->info.next_scanline >= l->info.image_height) return 1;
    if (LlegeixFilaContenidorFont(&l->info, &l->gestor, l->font, &l->fallat) != 1) return 1;
    // The row is copied out of the module's buffer, so files[0] must hold image_width bytes. With
    // an index table each byte is replaced on the way: index 5 becomes taula_index[5].
    const JSAMPLE *origen = l->font->buffer[0];
    JSAMPLE *desti = files[0];
    if (l->taula_index)
        for (JDIMENSION i = 0; i < l->info.image_width; i++)
            desti[i] = l->taula_index[origen[i]];
    else
        memcpy(desti, origen, l->info.image_width);
    return 0;
}

void TancaLecturaGIF(LECTOR_GIF *l)
{
    if (!l) return;
    TancaContenidorFont(&l->info, &l->gestor, l->font, &l->fallat);
    // The index table is not freed apart, since CreaCorrespondenciaColors takes it from the pool
    // of this container.
    free(l);
}

ESCRIPTOR_GIF *ObreEscripturaGIF(FILE *fitxer, const char *nom, JSAMPLE *const *mapa, uint32_t n_colors,
                                 uint32_t transparencia, uint8_t index_transparent, uint32_t amplada,
                                 uint32_t alcada)
{
    // The upper limit matters to ConfiguraDesti, which copies n_colors bytes into rows of 256: 256
    // is accepted, 0 and 257 are refused.
    if (!fitxer || !mapa || n_colors == 0 || n_colors > 256)
    {
        MostraErrorMissatge(msg_general::Cas_no_previst);
        return nullptr;
    }
    ESCRIPTOR_GIF *e = static_cast<ESCRIPTOR_GIF *>(calloc(1, sizeof(ESCRIPTOR_GIF)));
    if (!e)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    e->n_colors = n_colors;
    e->transparencia = transparencia;
    e->index_transparent = index_transparent;
    CONFIGURACIO_GIF desti{e, mapa};
    if (!ObreContenidorDesti(&e->info, &e->gestor, nom, fitxer, amplada, alcada, ConfiguraDesti, &desti,
                             false, &e->desti, &e->fallat))
    {
        free(e);
        return nullptr;
    }
    return e;
}

int EscriuFilaGIF(ESCRIPTOR_GIF *e, JSAMPLE *const *files)
{
    if (!e || e->fallat || !files || !files[0]) return 0;
    // Rows beyond the declared height would make the file lie about its size.
    if (e->files_escrites >= e->info.output_height) return 0;
    // One byte per pixel: files[0] must hold at least output_width indices.
    memcpy(e->desti->buffer[0], files[0], e->info.output_width);
    // A row counts after a successful write; TancaEscripturaGIF passes the count on so that the
    // missing rows can be known.
    if (EscriuFilaContenidorDesti(&e->info, &e->gestor, e->desti, &e->fallat)) e->files_escrites++;
    return 0;
}

int TancaEscripturaGIF(ESCRIPTOR_GIF *e)
{
    if (!e) return 1;
    // Missing rows are written as index 0 so that the file stays whole; the close reports them.
    const int r = TancaContenidorDesti(&e->info, &e->gestor, e->desti, &e->fallat, e->files_escrites,
                                       e->info.output_width);
    free(e);
    return r;
}

namespace
{
// Both outputs are optional and stay untouched on failure. The reader is closed before the file it
// was opened on.
int MidaGIF(const char *cami, uint32_t *columnes, uint32_t *files)
{
    FILE *f = ObreFitxer(cami, "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
        return 1;
    }
    LECTOR_GIF *l = ObreCapcaleraGIF(f, cami);
    if (!l)
    {
        fclose(f);
        return 1;
    }
    if (columnes) *columnes = l->info.image_width;
    if (files) *files = l->info.image_height;
    TancaLecturaGIF(l);
    fclose(f);
    return 0;
}
} // namespace

int DonaMidaImatgeGIF(const char *cami, uint32_t *columnes, uint32_t *files, uint32_t *bandes, double *dpi_x,
                      double *dpi_y)
{
    if (!cami) return 1;
    if (MidaGIF(cami, columnes, files) != 0) return 1;
    // A GIF pixel is one palette index, hence one band; both resolutions are given as 0.
    if (bandes) *bandes = 1;
    if (dpi_x) *dpi_x = 0;
    if (dpi_y) *dpi_y = 0;
    return 0;
}

int DonaColumnesFilesGIF(const char *cami, uint32_t *columnes, uint32_t *files)
{
    if (!cami) return 1;
    char extensio[8];
    DonaExtensio(extensio, sizeof extensio, cami);
    // Case is ignored, so "GIF" passes too. DonaMidaImatgeGIF makes no such test.
    if (strcasecmp(extensio, "gif") != 0)
    {
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, cami);
        return 1;
    }
    return MidaGIF(cami, columnes, files);
}

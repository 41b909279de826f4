#include "formats/gif_conversion.h"

#include "formats/gif_writer.h"
#include "formats/img_source_modules.h"
#include "formats/jpeg_errors.h"
#include "general/file_replacement.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "rel/metadata_record.h"
#include "rel/world_files.h"

#include <cmath>
#include <csetjmp>
#include <strings.h>

namespace
{
BANDA_RASTER *BandaDe(METADADES_CAPA *md, uint32_t i)
{
    if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES || !md->TaulaBD.taula) return nullptr;
    CONJUNT_BANDES *c = static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
    if (i >= c->n_bandes || !c->bandes) return nullptr;
    return &c->bandes[i];
}

bool Difereix(double v, double w)
{
    return std::fabs(v - w) > 25.0 * 2.220446049250313e-16 * std::fmax(std::fabs(v), std::fabs(w));
}

// Finite and not the no-value number of either sign.
bool ValorDeRang(double v)
{
    return std::isfinite(v) && Difereix(v, 2.9e+301) && Difereix(v, -2.9e+301);
}

// The two containers of a GIF conversion: neither codes anything, they lend the modules their
// pools and the shared error manager.
struct CONTENIDORS_GIF
{
    GESTOR_ERRORS_JPEG gestor;
    jpeg_compress_struct comp;
    jpeg_decompress_struct desc;
    bool te_comp, te_desc;
};

void DestrueixContenidors(CONTENIDORS_GIF *c)
{
    if (c->te_desc) jpeg_destroy_decompress(&c->desc);
    if (c->te_comp) jpeg_destroy_compress(&c->comp);
    c->te_desc = c->te_comp = false;
}

// The rows of the source into the GIF; 0, or 1 after the error manager's message.
int EscriuGIF(CONTENIDORS_GIF *c, FILE *sortida, const char *nom_sortida, const char *nom_paleta,
              const uint8_t *valors, const METADADES_CAPA *md, uint32_t i_banda, double escala_impressio,
              bool transparencia)
{
    jmp_buf salt;
    c->comp.err = IniciaGestorErrorsJPEG(&c->gestor, nom_sortida);
    c->desc.err = &c->gestor.pub;
    c->gestor.salt = &salt;
    if (setjmp(salt) != 0)
    {
        DestrueixContenidors(c);
        return 1;
    }
    jpeg_create_compress(&c->comp);
    c->te_comp = true;
    jpeg_create_decompress(&c->desc);
    c->te_desc = true;
    c->comp.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c->comp);

    uint8_t index_nodata = 0;
    FONT_BANDA *font = CreaModulFontBanda(&c->comp, nom_paleta, valors, md, i_banda, escala_impressio,
                                          &c->desc.colormap, &c->desc.actual_number_of_colors, &index_nodata);
    if (!font)
    {
        DestrueixContenidors(c);
        return 1;
    }
    (*font->pub.inicia)(&c->comp, &font->pub);
    jpeg_default_colorspace(&c->comp);
    c->desc.output_width = c->comp.image_width;
    c->desc.output_height = c->comp.image_height;
    c->desc.out_color_space = JCS_RGB;
    c->desc.data_precision = 8;
    c->desc.desired_number_of_colors = c->desc.actual_number_of_colors;
    c->desc.output_components = 1;

    MODUL_DESTI *desti = transparencia
                             ? CreaModulDestiGIF(&c->desc, DESTI_GIF_MIDA_FIXADA | DESTI_GIF_TRANSPARENT,
                                                 index_nodata, font->pub.buffer)
                             : CreaModulDestiGIF(&c->desc, DESTI_GIF_MIDA_FIXADA, 0, font->pub.buffer);
    desti->fitxer_sortida = sortida;
    (*desti->inicia)(&c->desc, desti);
    while (c->comp.next_scanline < c->comp.image_height)
    {
        const JDIMENSION n = (*font->pub.llegeix_files)(&c->comp, &font->pub);
        if (n == 0) break;
        (*desti->escriu_files)(&c->desc, desti, n);
        c->comp.next_scanline += n;
    }
    (*font->pub.acaba)(&c->comp, &font->pub);
    (*desti->acaba)(&c->desc, desti);
    c->gestor.salt = nullptr;
    DestrueixContenidors(c);
    return 0;
}
} // namespace

void AplicaRangValorsBanda(METADADES_CAPA *md, uint32_t i_banda, double minim, double maxim)
{
    BANDA_RASTER *b = BandaDe(md, i_banda);
    if (!b) return;
    if (ValorDeRang(minim)) b->estadistiques.minim = minim;
    if (ValorDeRang(maxim)) b->estadistiques.maxim = maxim;
}

int ConverteixBandaIMGAGIF(const char *nom_sortida, const uint8_t *valors, const char *nom_paleta,
                           METADADES_CAPA *md, uint32_t i_banda, double minim, double maxim, uint32_t,
                           double escala_impressio, const char *extensio_mon, uint32_t opcions)
{
    if (!nom_sortida) return 1;
    char extensio[8];
    DonaExtensio(extensio, 6 + 1, nom_sortida);
    if (strcasecmp(extensio, "gif") != 0)
    {
        MostraErrorMissatge(msg_general::Sortida_no_gif);
        return 1;
    }
    BANDA_RASTER *b = BandaDe(md, i_banda);
    if (!valors || !b || b->columns <= 0 || b->rows <= 0)
    {
        MostraErrorMissatge(msg_general::Cas_no_previst);
        return 1;
    }
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, nom_sortida, "wb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom_sortida);
        return 1;
    }
    AplicaRangValorsBanda(md, i_banda, minim, maxim);
    CONTENIDORS_GIF c{};
    if (EscriuGIF(&c, f, nom_sortida, nom_paleta, valors, md, i_banda, escala_impressio, b->TeNODATA != 0) !=
        0)
    {
        DescartaSubstitucioFitxer(&s);
        return 1;
    }
    if (!ConfirmaSubstitucioFitxer(&s))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom_sortida);
        return 1;
    }
    // From the record in hand: the GIF has no ".rel" that could give its placement.
    if (opcions & CONVERSIO_GIF_FITXER_MON)
    {
        const ENVOLUPANT &e = b->ambit.EXTENT;
        const double cella_x = (e.MaxX - e.MinX) / b->columns;
        const double cella_y = (e.MaxY - e.MinY) / b->rows;
        if (!EscriuFitxerMon(nom_sortida, extensio_mon, e.MinX, e.MaxY, cella_x, cella_y))
        {
            MostraErrorMissatge(msg_general::No_puc_crear_s, nom_sortida);
            return 1;
        }
    }
    return 0;
}

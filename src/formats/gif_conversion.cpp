/*
 * Writes a GIF from a byte band in memory, an IMG band file or another GIF. Both public
 * conversions check their input, describe it in an ORIGEN_GIF and hand it to EscriuGIFSubstituint,
 * which writes into a replacement file and confirms it on success. Inside, EscriuGIF connects a
 * source module to a destination module through one row buffer, with libjpeg structures as
 * containers and errors coming back by longjmp. A world file follows when it is asked for and the
 * source has a band record.
 */
#include "formats/gif_conversion.h"

#include "formats/formats_messages.h"
#include "formats/gif_reader.h"
#include "formats/gif_writer.h"
#include "formats/img_source_modules.h"
#include "formats/jpeg_errors.h"
#include "general/file_replacement.h"
#include "general/message_boxes.h"
#include "general/file_system.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "img/band_set_operations.h"
#include "rel/metadata_reader.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "rel/metadata_record.h"
#include "rel/world_files.h"

#include <cmath>
#include <csetjmp>
#include <strings.h>

namespace
{
// Null covers a missing record, a table that is not of bands and an index out of range, so callers
// need a single test. The pointer leads into the record and is good while md lives.
BANDA_RASTER *BandaDe(METADADES_CAPA *md, uint32_t i)
{
    if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES || !md->TaulaBD.taula) return nullptr;
    CONJUNT_BANDES *c = static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
    if (i >= c->n_bandes || !c->bandes) return nullptr;
    return &c->bandes[i];
}

// The tolerance is relative, about 5.6e-15 of the larger magnitude: near 2.9e+301 values some
// 1.6e+287 apart still count as equal. Two zeros are equal because the comparison is strict.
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
    // They tell which structures exist, so an error between the two creations destroys just the
    // first.
    bool te_comp, te_desc;
};

void DestrueixContenidors(CONTENIDORS_GIF *c)
{
    if (c->te_desc) jpeg_destroy_decompress(&c->desc);
    if (c->te_comp) jpeg_destroy_compress(&c->comp);
    // Cleared so that a second call finds nothing to destroy.
    c->te_desc = c->te_comp = false;
}

// What a GIF is made from: a byte band in memory, one IMG band or a GIF.
enum class FontGIF
{
    banda,
    img,
    gif
};
struct ORIGEN_GIF
{
    FontGIF tipus;
    const char *nom_paleta;
    const uint8_t *valors; // band in memory
    FILE *entrada;         // IMG band file or GIF
    const METADADES_CAPA *md;
    uint32_t i_banda;
    double escala_impressio;
    bool transparencia; // a band's NODATA; a GIF says its own
};

// The rows of the source into the GIF; 0, or 1 after the error manager's message.
int EscriuGIF(CONTENIDORS_GIF *c, FILE *sortida, const char *nom_sortida, const ORIGEN_GIF *o)
{
    jmp_buf salt;
    // The error manager must be in place before the structures are created, since the creation
    // calls can already report errors through it.
    c->comp.err = IniciaGestorErrorsJPEG(&c->gestor, nom_sortida);
    c->desc.err = &c->gestor.pub;
    c->gestor.salt = &salt;
    // An error raised later returns here. The te_ flags live in the caller's structure and so keep
    // their values across the jump; locals changed after setjmp could not be relied on, and this
    // branch reads none.
    if (setjmp(salt) != 0)
    {
        DestrueixContenidors(c);
        return 1;
    }
    jpeg_create_compress(&c->comp);
    c->te_comp = true;
    jpeg_create_decompress(&c->desc);
    c->te_desc = true;
    // jpeg_set_defaults derives its settings from in_color_space, so this comes first.
    c->comp.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c->comp);

    uint8_t index_transparent = 0;
    // For a band this stays as given; the GIF source module gets its address and reports the
    // file's own setting.
    int transparencia = o->transparencia ? 1 : 0;
    MODUL_FONT *font = nullptr;
    switch (o->tipus)
    {
    case FontGIF::banda: {
        // The palette, its size and the transparent index go straight into the destination's
        // structure and variables, from which the destination module is created below.
        FONT_BANDA *f = CreaModulFontBanda(&c->comp, o->nom_paleta, o->valors, o->md, o->i_banda,
                                           o->escala_impressio, &c->desc.colormap,
                                           &c->desc.actual_number_of_colors, &index_transparent);
        font = f ? &f->pub : nullptr;
        break;
    }
    case FontGIF::img: {
        FONT_IMG *f = CreaModulFontIMG(&c->comp, o->nom_paleta, o->entrada, o->i_banda, nullptr, 0, nullptr, 0,
                                       o->md, 0, &c->desc.colormap, &c->desc.actual_number_of_colors,
                                       &index_transparent);
        font = f ? &f->pub : nullptr;
        break;
    }
    case FontGIF::gif:
        font = CreaModulFontGIF(&c->comp, &c->desc.colormap, &c->desc.actual_number_of_colors, &transparencia,
                                &index_transparent);
        font->fitxer_entrada = o->entrada;
        break;
    }
    if (!font)
    {
        DestrueixContenidors(c);
        return 1;
    }
    (*font->inicia)(&c->comp, font);
    // Repeated because the source module may have changed in_color_space since the defaults were
    // set.
    jpeg_default_colorspace(&c->comp);
    // The whole image of an interlaced GIF.
    (*c->comp.mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(&c->comp));
    // Nothing in this function sets a size: it comes from the source module, so it is read after
    // that module has started.
    c->desc.output_width = c->comp.image_width;
    c->desc.output_height = c->comp.image_height;
    c->desc.out_color_space = JCS_RGB;
    c->desc.data_precision = 8;
    c->desc.desired_number_of_colors = c->desc.actual_number_of_colors;
    c->desc.output_components = 1;

    // Both modules get the same row buffer, font->buffer: what the source reads is what the
    // destination writes, and the loop below needs no copy. The transparent index is passed on
    // just when there is transparency.
    MODUL_DESTI *desti = transparencia
                             ? CreaModulDestiGIF(&c->desc, DESTI_GIF_MIDA_FIXADA | DESTI_GIF_TRANSPARENT,
                                                 index_transparent, font->buffer)
                             : CreaModulDestiGIF(&c->desc, DESTI_GIF_MIDA_FIXADA, 0, font->buffer);
    desti->fitxer_sortida = sortida;
    (*desti->inicia)(&c->desc, desti);
    while (c->comp.next_scanline < c->comp.image_height)
    {
        const JDIMENSION n = (*font->llegeix_files)(&c->comp, font);
        // Without this exit a source that gives no rows would keep the loop running for ever, as
        // next_scanline would not advance.
        if (n == 0) break;
        (*desti->escriu_files)(&c->desc, desti, n);
        c->comp.next_scanline += n;
    }
    (*font->acaba)(&c->comp, font);
    (*desti->acaba)(&c->desc, desti);
    // salt points to the jump buffer of this call, which is gone after the return, so it is
    // cleared first.
    c->gestor.salt = nullptr;
    DestrueixContenidors(c);
    return 0;
}

// The GIF from the source into the replacement of the output: 0, or 1 after the message with
// the old output kept.
int EscriuGIFSubstituint(const char *nom_sortida, const ORIGEN_GIF *o)
{
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, nom_sortida, "wb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom_sortida);
        return 1;
    }
    // Zero-filled so that the te_ flags are false if an error comes before either structure
    // exists.
    CONTENIDORS_GIF c{};
    if (EscriuGIF(&c, f, nom_sortida, o) != 0)
    {
        DescartaSubstitucioFitxer(&s);
        return 1;
    }
    // A GIF written in full can still fail to take the place of the output, hence a message of its
    // own.
    if (!ConfirmaSubstitucioFitxer(&s))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom_sortida);
        return 1;
    }
    return 0;
}

// From the record in hand: a GIF has no ".rel" that could give its placement.
int EscriuMonGIF(const char *nom_sortida, const char *extensio_mon, const BANDA_RASTER *b)
{
    const ENVOLUPANT &e = b->ambit.EXTENT;
    // An extent 1000 units wide over 500 columns gives cells of 2 units. The column and row counts
    // must not be zero.
    const double cella_x = (e.MaxX - e.MinX) / b->columns;
    const double cella_y = (e.MaxY - e.MinY) / b->rows;
    // The corner passed is the upper left of the extent itself, not the centre of the first cell.
    if (!EscriuFitxerMon(nom_sortida, extensio_mon, e.MinX, e.MaxY, cella_x, cella_y))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom_sortida);
        return 1;
    }
    return 0;
}

bool EsExtensio(const char *cami, const char *extensio)
{
    char e[8];
    DonaExtensio(e, 6 + 1, cami);
    return strcasecmp(e, extensio) == 0;
}
} // namespace

// Each limit is judged on its own: with 2.9e+301 as minimum and 200 as maximum, the record keeps
// its minimum and takes 200 as maximum.
void AplicaRangValorsBanda(METADADES_CAPA *md, uint32_t i_banda, double minim, double maxim)
{
    BANDA_RASTER *b = BandaDe(md, i_banda);
    if (!b) return;
    if (ValorDeRang(minim)) b->estadistiques.minim = minim;
    if (ValorDeRang(maxim)) b->estadistiques.maxim = maxim;
}

// The value range is written into the caller's record and stays there after the call. The unnamed
// parameter is ignored.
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
    // Empty sizes are refused here, before EscriuMonGIF divides by them.
    if (!valors || !b || b->columns <= 0 || b->rows <= 0)
    {
        MostraErrorMissatge(msg_general::Cas_no_previst);
        return 1;
    }
    // Done before the GIF is written, because the source module receives this same record.
    AplicaRangValorsBanda(md, i_banda, minim, maxim);
    const ORIGEN_GIF o = {FontGIF::banda, nom_paleta, valors, nullptr, md, i_banda, escala_impressio, b->TeNODATA != 0};
    if (EscriuGIFSubstituint(nom_sortida, &o) != 0) return 1;
    // The GIF is already in place by now: a world file that fails gives 1 but does not undo it.
    if (opcions & CONVERSIO_GIF_FITXER_MON) return EscriuMonGIF(nom_sortida, extensio_mon, b);
    return 0;
}

// An IMG input finds its band through its metadata. A GIF input has none: md stays null and minim
// and maxim have no effect.
int ConverteixImatgeAGIF(const char *nom_sortida, const char *nom_entrada, const char *nom_paleta, double minim,
                         double maxim, const char *extensio_mon, uint32_t opcions)
{
    if (!nom_sortida || !nom_entrada)
    {
        MostraErrorMissatge(msg_general::Cas_no_previst);
        return 1;
    }
    const bool gif = EsExtensio(nom_entrada, "gif");
    if (!gif && !EsExtensio(nom_entrada, "img"))
    {
        MostraMissatgeAfegitJPEG(JERR_UNKNOWN_FORMAT, nom_sortida);
        return 1;
    }
    METADADES_CAPA *md = nullptr;
    int32_t banda = -1;
    if (!gif)
    {
        // The result is tested as a set of flags: the not-usable one ends the call, and others let
        // it go on.
        if (LlegeixMetaDades(nom_entrada, &md, nullptr, 0) & MD_LLEGIDA_NO_USABLE) return 1;
        const CONJUNT_BANDES *c = md && md->TaulaBD.tipus == TAULA_BD_BANDES
                                      ? static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula)
                                      : nullptr;
        // The metadata may describe several bands; the one converted is the one found for this
        // input file. A table that is not of bands also ends as -1.
        banda = c ? CercaBandaPerFitxer(c, nom_entrada, 0) : -1;
        if (banda < 0)
        {
            MostraBandaNoTrobada();
            if (md) AlliberaMetaDades(md);
            return 1;
        }
        AplicaRangValorsBanda(md, static_cast<uint32_t>(banda), minim, maxim);
    }
    FILE *entrada = ObreFitxer(nom_entrada, "rb");
    if (!entrada)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_entrada);
        if (md) AlliberaMetaDades(md);
        return 1;
    }
    const BANDA_RASTER *b = gif ? nullptr : BandaDe(md, static_cast<uint32_t>(banda));
    // For a GIF input the -1 becomes 0, as it would otherwise turn into a huge unsigned index;
    // EscriuGIF does not use the band number in that case.
    const ORIGEN_GIF o = {gif ? FontGIF::gif : FontGIF::img, nom_paleta, nullptr, entrada, md,
                          static_cast<uint32_t>(banda < 0 ? 0 : banda), 0, b && b->TeNODATA != 0};
    int r = EscriuGIFSubstituint(nom_sortida, &o);
    // Reached after success and failure alike, so the input is closed on both paths.
    fclose(entrada);
    // A GIF input has no record: it gives no world file.
    if (r == 0 && b && (opcions & CONVERSIO_GIF_FITXER_MON)) r = EscriuMonGIF(nom_sortida, extensio_mon, b);
    // b points into this record, so the release has to wait until the world file is written.
    if (md) AlliberaMetaDades(md);
    return r;
}

/*
 * Turns the rows of a JPEG decompression into run-length IMG byte bands, or holds one row for a
 * caller to copy out. For bands, the create call checks the arguments and settles quantisation and
 * the row buffer; the start operation fills the band records, writes the palette and picks the row
 * writer; each writer call then sends one buffered row to the files. The start must follow
 * jpeg_start_decompress, because the palette comes from the colour map made there. Failures after
 * the argument check leave through the libjpeg error manager, which does not return.
 */
#include "formats/img_dest_modules.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_generate.h"
#include "dbf/dbf_open.h"
#include "formats/jpeg_banded.h"
#include "formats/jpeg_errors.h"
#include "general/message_boxes.h"
#include "img/img_rows.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "messages/general.h"
#include "rel/metadata_record.h"
#include "dbf/dbf_settings.h"
#include "general/strings.h"

#include <jerror.h>

#include <cstring>
#include <strings.h>

namespace
{
// The type record, BytesFila and the row writers all take this one code; if they differed, the
// band records would no longer describe the files.
constexpr int8_t CODI_BYTE_RLE = -1;

// Null when the layer's table holds no bands or i is past the last one. CreaModulDestiIMG makes
// this check for each band in use, so the later operations use the result untested.
BANDA_RASTER *BandaDe(METADADES_CAPA *md, uint32_t i)
{
    if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES || !md->TaulaBD.taula) return nullptr;
    CONJUNT_BANDES *c = static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
    if (i >= c->n_bandes || !c->bandes) return nullptr;
    return &c->bandes[i];
}

// One leading dot is skipped and case is ignored, so "dbf", ".dbf" and ".DBF" all match. A null
// extension means a text palette.
bool PaletaDBF(const DESTI_IMG *d)
{
    const char *e = d->extensio_paleta;
    if (!e) return false;
    if (*e == '.') e++;
    return strcasecmp(e, "dbf") == 0;
}

// Entry i of the palette: the quantiser's colour (one grey component three times) or the ramp.
void Entrada(j_decompress_ptr info, int n, JSAMPARRAY mapa, int i, unsigned rgb[3])
{
    if (mapa)
    {
        // Palette entries are 8 bits, so deeper map samples lose their low bits: with 12-bit data
        // the shift is 4 and 4095 becomes 255.
        const int desplacament = info->data_precision > 8 ? info->data_precision - 8 : 0;
        for (int c = 0; c < 3; c++)
            rgb[c] = static_cast<unsigned>(mapa[info->out_color_space == JCS_RGB ? c : 0][i]) >> desplacament;
        return;
    }
    // Adding half the divisor rounds to the nearest level. With n = 16, entry 1 is (255 + 7) / 15
    // = 17 and entry 15 is 255; with n = 256 each entry is its own index. A single level gives
    // black and avoids dividing by zero.
    const unsigned v = n > 1 ? static_cast<unsigned>((i * 255 + (n - 1) / 2) / (n - 1)) : 0u;
    rgb[0] = rgb[1] = rgb[2] = v;
}

void EscriuFilaBandaDestiIMG(j_decompress_ptr info, MODUL_DESTI *m, JDIMENSION)
{
    // The cast holds because `pub` is the first member of DESTI_IMG; moving it would break every
    // operation that receives a MODUL_DESTI.
    DESTI_IMG *d = reinterpret_cast<DESTI_IMG *>(m);
    const BANDA_RASTER *b = BandaDe(d->md, d->i_banda1);
    const JSAMPLE *s = m->buffer[0];
    for (JDIMENSION i = 0; i < info->output_width; i++)
        d->valors[i] = s[i];
    if (EscriuFilaIMGDouble(d->f1, d->valors, 1, static_cast<int32_t>(info->output_width), CODI_BYTE_RLE,
                            static_cast<int32_t>(b->BytesFila)) != 0)
        ERREXIT(info, JERR_FILE_WRITE);
}

// Sends the three planes already filled by the caller. The first band's BytesFila serves all
// three, since IniciaDestiIMG gives them the same value.
void EscriuTresBandes(j_decompress_ptr info, DESTI_IMG *d)
{
    const BANDA_RASTER *b = BandaDe(d->md, d->i_banda1);
    const int32_t cols = static_cast<int32_t>(info->output_width);
    const int32_t bytes = static_cast<int32_t>(b->BytesFila);
    if (EscriuFilaIMG(d->f1, d->vermell, 1, cols, CODI_BYTE_RLE, bytes, 1) != 0 ||
        EscriuFilaIMG(d->f2, d->verd, 1, cols, CODI_BYTE_RLE, bytes, 1) != 0 ||
        EscriuFilaIMG(d->f3, d->blau, 1, cols, CODI_BYTE_RLE, bytes, 1) != 0)
        ERREXIT(info, JERR_FILE_WRITE);
}

void EscriuFilaRGBDestiIMG(j_decompress_ptr info, MODUL_DESTI *m, JDIMENSION)
{
    DESTI_IMG *d = reinterpret_cast<DESTI_IMG *>(m);
    uint8_t *const plans[3] = {d->vermell, d->verd, d->blau};
    // The buffer holds R, G, B triplets, while each band file takes a row of one colour.
    DesentrellacaFilaJPEG(plans, m->buffer[0], info->output_width, 3);
    EscriuTresBandes(info, d);
}

void EscriuFilaGrisA3BandesDestiIMG(j_decompress_ptr info, MODUL_DESTI *m, JDIMENSION)
{
    DESTI_IMG *d = reinterpret_cast<DESTI_IMG *>(m);
    memcpy(d->vermell, m->buffer[0], info->output_width);
    memcpy(d->verd, m->buffer[0], info->output_width);
    memcpy(d->blau, m->buffer[0], info->output_width);
    EscriuTresBandes(info, d);
}

void Rang(BANDA_RASTER *b, double minim, double maxim)
{
    b->estadistiques.minim = minim;
    b->estadistiques.maxim = maxim;
}

// Clearing the pointer lets this run again without a double release: the start, the failed palette
// write and the finish operation all call it.
void AlliberaTaulaPaleta(DESTI_IMG *d)
{
    if (!d->taula_paleta) return;
    AlliberaBDXP(d->taula_paleta);
    d->taula_paleta = nullptr;
}

// The DBF palette table, its file created with the header and the fields; null when either fails
// (the DBF code has reported it).
BASE_DADES_XP *CreaTaulaPaleta(const char *nom)
{
    BASE_DADES_XP *bd = CreaBDXP(4);
    if (!bd) return nullptr;
    // The width of 3 is a contract with EscriuPaletaDestiIMG, which prints each value in three
    // characters without consulting the field definitions.
    static const char *const camps[4] = {"CLAUSIMBOL", "R_COLOR", "G_COLOR", "B_COLOR"};
    for (int i = 0; i < 4; i++)
        AssignaCampBDXP(&bd->Camp[i], camps[i], nullptr, 'N', 3, 0, 1);
    CopiaCadenaLimitada(bd->ModeLectura, "wb", sizeof bd->ModeLectura);
    if (!GeneraFitxerDBF(bd, nom, g_ModeInteraccio == 1 ? 1 : 0))
    {
        AlliberaBDXP(bd);
        return nullptr;
    }
    // The palette writer opens the file again to add the records; "wb" would then truncate the
    // header just generated.
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    return bd;
}

void IniciaDestiIMG(j_decompress_ptr info, MODUL_DESTI *m)
{
    DESTI_IMG *d = reinterpret_cast<DESTI_IMG *>(m);
    j_common_ptr comu = reinterpret_cast<j_common_ptr>(info);
    BANDA_RASTER *b1 = BandaDe(d->md, d->i_banda1);
    b1->columns = static_cast<int32_t>(info->output_width);
    b1->rows = static_cast<int32_t>(info->output_height);
    const TIPUS_DADA_RASTER *tipus = nullptr;
    uint32_t bytes = 0;
    DonaTipusDadaDeCodi(&tipus, CODI_BYTE_RLE);
    DonaBytesFilaTipus(&bytes, CODI_BYTE_RLE, info->output_width);
    // Without quantisation the samples are plain grey levels, so the palette is a full ramp of 256
    // entries.
    const int n_quantitzat = info->quantize_colors ? info->actual_number_of_colors : 256;
    if (!d->f2)
    {
        if (PaletaDBF(d))
        {
            d->taula_paleta = d->nom_paleta ? CreaTaulaPaleta(d->nom_paleta) : nullptr;
            if (d->taula_paleta)
            {
                EscriuPaletaDestiIMG(d, n_quantitzat, info->quantize_colors ? info->colormap : nullptr);
                // The largest index is one less than the number of colours: 16 colours give the
                // range 0 to 15.
                Rang(b1, 0, n_quantitzat - 1);
            }
            // Written: the table is not needed for the rows.
            AlliberaTaulaPaleta(d);
        }
        else if (d->fitxer_paleta)
        {
            EscriuPaletaDestiIMG(d, n_quantitzat, info->quantize_colors ? info->colormap : nullptr);
            Rang(b1, 0, n_quantitzat - 1);
        }
        else
            Rang(b1, 0, 255);
        b1->TipusCompressio = tipus;
        b1->BytesFila = bytes;
        m->escriu_files = EscriuFilaBandaDestiIMG;
        // One double per column, because the single-band writer hands its row to
        // EscriuFilaIMGDouble. It comes from the image pool, so nothing here frees it.
        d->valors = static_cast<double *>(
            (*info->mem->alloc_large)(comu, JPOOL_IMAGE, info->output_width * sizeof(double)));
        return;
    }
    BANDA_RASTER *b2 = BandaDe(d->md, d->i_banda2);
    BANDA_RASTER *b3 = BandaDe(d->md, d->i_banda3);
    for (BANDA_RASTER *b : {b1, b2, b3})
    {
        b->columns = b1->columns;
        b->rows = b1->rows;
        b->TipusCompressio = tipus;
        b->BytesFila = bytes;
        Rang(b, 0, 255);
    }
    // Chosen once for the whole image. CreaModulDestiIMG has already refused anything but 3 or 1
    // components, so the second case is grey.
    m->escriu_files = info->output_components == 3 ? EscriuFilaRGBDestiIMG : EscriuFilaGrisA3BandesDestiIMG;
    d->vermell = static_cast<uint8_t *>((*info->mem->alloc_large)(comu, JPOOL_IMAGE, info->output_width));
    d->verd = static_cast<uint8_t *>((*info->mem->alloc_large)(comu, JPOOL_IMAGE, info->output_width));
    d->blau = static_cast<uint8_t *>((*info->mem->alloc_large)(comu, JPOOL_IMAGE, info->output_width));
}

void AcabaDestiIMG(j_decompress_ptr, MODUL_DESTI *m)
{
    // The rows live in the image pool and go with the structure.
    AlliberaTaulaPaleta(reinterpret_cast<DESTI_IMG *>(m));
}
} // namespace

// Returns null, after a message, only for unusable arguments. The names and the layer are kept as
// pointers and read again later: the names must last until the start operation and the layer until
// the last row.
DESTI_IMG *CreaModulDestiIMG(j_decompress_ptr info, FILE *fitxer_paleta, const char *nom_paleta,
                             const char *extensio_paleta, FILE *f1, uint32_t i_banda1, FILE *f2,
                             uint32_t i_banda2, FILE *f3, uint32_t i_banda3, METADADES_CAPA *md)
{
    // Everything the rows need is checked here, before any file is written.
    if (!info || !f1 || !BandaDe(md, i_banda1) ||
        (f2 && (!f3 || !BandaDe(md, i_banda2) || !BandaDe(md, i_banda3))))
    {
        MostraErrorMissatge(msg_general::Cas_no_previst);
        return nullptr;
    }
    j_common_ptr comu = reinterpret_cast<j_common_ptr>(info);
    DESTI_IMG *d = NouModul<DESTI_IMG>(info, IniciaDestiIMG, AcabaDestiIMG);
    d->fitxer_paleta = fitxer_paleta;
    d->nom_paleta = nom_paleta;
    d->extensio_paleta = extensio_paleta;
    d->f1 = f1;
    d->f2 = f2;
    d->f3 = f2 ? f3 : nullptr;
    d->i_banda1 = i_banda1;
    d->i_banda2 = i_banda2;
    d->i_banda3 = i_banda3;
    d->md = md;
    if (info->out_color_space != JCS_GRAYSCALE && info->out_color_space != JCS_RGB)
        ERREXIT(info, JERR_GIF_COLORSPACE);
    // A palette file needs indices instead of colours, and samples deeper than 8 bits do not fit a
    // byte band, so both cases go through the quantiser. With three bands, deep samples therefore
    // end in the error below.
    if ((fitxer_paleta && !f2) || info->data_precision > 8)
    {
        info->quantize_colors = TRUE;
        if (info->desired_number_of_colors > 256) info->desired_number_of_colors = 256;
    }
    // Must come after the quantisation choice, which reduces output_components to 1, and before
    // the checks and the buffer allocation that read the new dimensions.
    jpeg_calc_output_dimensions(info);
    if (fitxer_paleta && !f2 && info->output_components != 1) ERREXIT(info, JERR_GIF_BUG);
    // Three bands take R, G, B samples, or grey samples copied to all three; indices would be
    // read as colours.
    if (f2 && (info->quantize_colors || (info->output_components != 3 && info->output_components != 1)))
        ERREXIT(info, JERR_GIF_BUG);
    d->pub.buffer = (*info->mem->alloc_sarray)(
        comu, JPOOL_IMAGE, info->output_width * static_cast<JDIMENSION>(info->output_components), 1);
    d->pub.files_buffer = 1;
    return d;
}

// Needs the palette destination ready: the open text file, or the table made by CreaTaulaPaleta.
// With neither, or with no colours, it returns without writing.
void EscriuPaletaDestiIMG(DESTI_IMG *d, int n, JSAMPARRAY mapa)
{
    j_decompress_ptr info = d->info;
    if (n > 256) ERREXIT1(info, JERR_TOO_MANY_COLORS, n);
    if (n <= 0) return;
    if (!PaletaDBF(d))
    {
        if (!d->fitxer_paleta) return;
        for (int i = 0; i < n; i++)
        {
            unsigned rgb[3];
            Entrada(info, n, mapa, i, rgb);
            fprintf(d->fitxer_paleta, "%d %u %u %u\n", i, rgb[0], rgb[1], rgb[2]);
        }
        // The loop does not test each fprintf; the flush and the stream's error flag report a
        // failure of any of them here.
        if (fflush(d->fitxer_paleta) != 0 || ferror(d->fitxer_paleta)) ERREXIT(info, JERR_FILE_WRITE);
        return;
    }
    BASE_DADES_XP *bd = d->taula_paleta;
    if (!bd) return;
    // The offset is read only after the open has succeeded, and the records start right behind the
    // header.
    bool ok = ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) == 0 && bd->pf &&
              fseek(bd->pf, static_cast<long>(bd->OffsetPrimerRegistre), SEEK_SET) == 0;
    for (int i = 0; ok && i < n; i++)
    {
        unsigned rgb[3];
        Entrada(info, n, mapa, i, rgb);
        // A record is one blank, the mark of a live record, and four fields of 3 characters, 13 in
        // all. Entry 7 with colour 255, 0, 16 gives "   7255  0 16". The limit of 256 colours
        // keeps each index within three digits.
        ok = fprintf(bd->pf, " %3u%3u%3u%3u", static_cast<unsigned>(i), rgb[0], rgb[1], rgb[2]) == 13;
    }
    // 0x1A is the DBF end-of-file mark. The record count goes into the header only once all the
    // records are out.
    ok = ok && fputc(0x1A, bd->pf) != EOF && fflush(bd->pf) == 0;
    if (ok)
    {
        bd->nregistres = static_cast<uint32_t>(n);
        ok = EscriuNRegistresDBF(bd) == 1;
    }
    // The close is tried even after a failed write, and its own failure also counts as a write
    // error.
    if (!TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF)) ok = false;
    if (!ok)
    {
        // ERREXIT does not come back and the table is not pool memory, so it has to be released
        // first.
        AlliberaTaulaPaleta(d);
        ERREXIT(info, JERR_FILE_WRITE);
    }
}

DESTI_MEMORIA *CreaModulDestiMemoria(j_decompress_ptr info)
{
    j_common_ptr comu = reinterpret_cast<j_common_ptr>(info);
    DESTI_MEMORIA *d =
        static_cast<DESTI_MEMORIA *>((*info->mem->alloc_small)(comu, JPOOL_IMAGE, sizeof(DESTI_MEMORIA)));
    // Zeroing leaves the module's operations null.
    memset(d, 0, sizeof *d);
    d->info = info;
    // Samples as decoded: a colour map would be lost on the way out.
    info->quantize_colors = FALSE;
    // Repeated after quantisation is turned off, because output_components, and with it the buffer
    // size, depends on that choice.
    jpeg_calc_output_dimensions(info);
    d->pub.buffer = (*info->mem->alloc_sarray)(
        comu, JPOOL_IMAGE, info->output_width * static_cast<JDIMENSION>(info->output_components), 1);
    d->pub.files_buffer = 1;
    return d;
}

void CopiaFilaDestiMemoria(j_decompress_ptr info, DESTI_MEMORIA *modul, uint8_t *fila)
{
    // The module and its buffer are in the image pool, so rows must be copied before
    // jpeg_finish_decompress releases it.
    memcpy(fila, modul->pub.buffer[0], info->output_width);
}

void CopiaFilaRGBDestiMemoria(j_decompress_ptr info, DESTI_MEMORIA *modul, uint8_t *const *plans)
{
    const JSAMPLE *s = modul->pub.buffer[0];
    const JDIMENSION n = info->output_width;
    if (info->output_components < 3)
    {
        for (int p = 0; p < 3; p++)
            memcpy(plans[p], s, n);
        return;
    }
    // The step is the real component count, so a fourth component would be skipped. With c = 3,
    // pixel 2 takes samples 6, 7 and 8.
    const int c = info->output_components;
    for (JDIMENSION i = 0; i < n; i++)
    {
        plans[0][i] = s[i * c];
        plans[1][i] = s[i * c + 1];
        plans[2][i] = s[i * c + 2];
    }
}

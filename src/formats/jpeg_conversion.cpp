// Conversions between IMG rasters and JPEG files.
//
//   compression       the planes to JPEG, the bands of the new record, its ".rel", the input
//   ConverteixImatgeAJPEG  a raster (one band or three) to a JPEG
//   decompression     the header, the palette map, the rows, the strips, the output record
//   ConverteixJPEGAImatge  a JPEG to a raster
#include "formats/jpeg_conversion.h"

#include "docrel/doc_from_metadata.h"
#include "docrel/process_registration.h"
#include "formats/bmp_modules.h"
#include "formats/formats_messages.h"
#include "formats/gif_conversion.h"
#include "formats/gif_reader.h"
#include "formats/gif_writer.h"
#include "formats/img_dest_modules.h"
#include "formats/img_source_modules.h"
#include "formats/jpeg_banded.h"
#include "formats/jpeg_errors.h"
#include "formats/jpeg_metadata.h"
#include "general/file_protection.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/internal_error.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/band_set_operations.h"
#include "img/image_metadata.h"
#include "img/img_row_index.h"
#include "img/palettes.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "messages/general.h"
#include "rel/band_summary.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "rel/spatial_reference_sections.h"
#include "rel/rel_names.h"
#include "rel/world_files.h"

#include <jerror.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace
{
const char MODUL[] = "jpeg_conversion";
constexpr int8_t CODI_BYTE_JPEG = 11;

bool EsExtensio(const char *cami, const char *extensio)
{
    char e[8];
    DonaExtensio(e, 6 + 1, cami);
    return strcasecmp(e, extensio) == 0;
}

CONJUNT_BANDES *Bandes(METADADES_CAPA *md)
{
    if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES) return nullptr;
    return static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
}

// " [" + the menu text without its accelerator + "]" at the end of the text, within its size.
void AfegeixSufixMenu(char *text, size_t mida, uint16_t missatge)
{
    char net[MIDA_DESCRIPTOR_BANDA];
    TreuMarcaMenu(net, DonaTextMissatge(missatge).c_str());
    const std::string sufix = std::string(" [") + net + "]";
    AfegeixCadenaLimitada(text, sufix.c_str(), mida);
}

// ---- Compression

enum class Entrada
{
    bmp,
    gif,
    img
};

// What one compression holds; plain data, since it lives across the recovery point.
struct COMPRESSIO
{
    GESTOR_ERRORS_JPEG gestor;
    jpeg_compress_struct info;
    bool te_info;
    Entrada tipus;
    FILE *entrada; // BMP, GIF or the first IMG file
    FILE *f2, *f3;
    FILE *sortida;
    METADADES_CAPA *md;
    int32_t banda[3];
    const char *paleta;
    ESCRIPTOR_JPEG_FRANGES *franges;
    uint8_t *plans;
};

struct PARAMETRES_COMPRESSIO
{
    const char *nom_entrada;
    const char *nom_sortida;
    int32_t qualitat;
    double escala_impressio;
    int32_t files_franja;
    const char *nom_previ;
    uint32_t opcions;
};

// libjpeg's luminance of the RGB planes into plane 0.
void LluminanciaPlans(uint8_t *const *p, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        p[0][i] =
            static_cast<uint8_t>((19595u * p[0][i] + 38470u * p[1][i] + 7471u * p[2][i] + 32768u) >> 16);
}

// The source's operations under the name of the file it reads, so that what it refuses or warns
// of names that file; libjpeg's writing names the output.
void IniciaFont(COMPRESSIO *c, const PARAMETRES_COMPRESSIO *p, MODUL_FONT *font)
{
    c->gestor.nom = p->nom_entrada;
    (*font->inicia)(&c->info, font);
    c->gestor.nom = p->nom_sortida;
}

JDIMENSION LlegeixFilesFont(COMPRESSIO *c, const PARAMETRES_COMPRESSIO *p, MODUL_FONT *font)
{
    c->gestor.nom = p->nom_entrada;
    const JDIMENSION n = (*font->llegeix_files)(&c->info, font);
    c->gestor.nom = p->nom_sortida;
    return n;
}

void AcabaFont(COMPRESSIO *c, const PARAMETRES_COMPRESSIO *p, MODUL_FONT *font)
{
    c->gestor.nom = p->nom_entrada;
    (*font->acaba)(&c->info, font);
    c->gestor.nom = p->nom_sortida;
}

// The source's rows into the JPEG; 0, or 1 after the message.
int Comprimeix(COMPRESSIO *c, const PARAMETRES_COMPRESSIO *p)
{
    jmp_buf salt;
    c->info.err = IniciaGestorErrorsJPEG(&c->gestor, p->nom_sortida);
    c->gestor.salt = &salt;
    if (setjmp(salt) != 0)
    {
        c->gestor.salt = nullptr;
        return 1;
    }
    jpeg_create_compress(&c->info);
    c->te_info = true;
    // The whole-image stores (the coefficients of optimised or progressive output, a BMP's or an
    // interlaced GIF's image) within the decompressors' cap: beyond it the start refuses them with
    // message 264 before they are reserved.
    LimitaMemoriaJPEG(reinterpret_cast<j_common_ptr>(&c->info));
    c->info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c->info);
    c->info.optimize_coding = (p->opcions & CONVERSIO_JPEG_OPTIMITZA) ? TRUE : FALSE;
    jpeg_set_quality(&c->info, p->qualitat, FALSE);

    MODUL_FONT *font = nullptr;
    switch (c->tipus)
    {
    case Entrada::bmp:
        font = CreaModulFontBMP(&c->info);
        font->fitxer_entrada = c->entrada;
        break;
    case Entrada::gif:
        font = CreaModulFontGIF(&c->info, nullptr, nullptr, nullptr, nullptr);
        font->fitxer_entrada = c->entrada;
        break;
    case Entrada::img:
    {
        FONT_IMG *f = CreaModulFontIMG(&c->info, c->paleta, c->entrada, static_cast<uint32_t>(c->banda[0]),
                                       c->f2, static_cast<uint32_t>(c->f2 ? c->banda[1] : 0), c->f3,
                                       static_cast<uint32_t>(c->f3 ? c->banda[2] : 0), c->md,
                                       p->escala_impressio, nullptr, nullptr, nullptr);
        if (!f)
        {
            c->gestor.salt = nullptr;
            return 1;
        }
        font = &f->pub;
        break;
    }
    }
    IniciaFont(c, p, font);
    jpeg_default_colorspace(&c->info);
    const bool gris = (p->opcions & CONVERSIO_JPEG_GRIS) != 0;
    if (gris) jpeg_set_colorspace(&c->info, JCS_GRAYSCALE);
    // After the final colour space: the script follows the components.
    if (p->opcions & CONVERSIO_JPEG_PROGRESSIU) jpeg_simple_progression(&c->info);
    const JDIMENSION amplada = c->info.image_width;
    const JDIMENSION alcada = c->info.image_height;

    if (p->files_franja >= 2)
    {
        // The structure only holds the source: it is never started.
        (*c->info.mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(&c->info));
        const bool una_banda = c->tipus == Entrada::img && !c->f2 && !c->paleta;
        const int components = gris || una_banda ? 1 : 3;
        c->franges = ObreEscripturaJPEGFranges(c->sortida, p->nom_sortida, components,
                                               static_cast<uint16_t>(p->qualitat), amplada, alcada,
                                               static_cast<uint32_t>(p->files_franja), p->nom_previ);
        if (!c->franges)
        {
            c->gestor.salt = nullptr;
            return 1;
        }
        c->plans = static_cast<uint8_t *>(malloc(static_cast<size_t>(amplada) * 3));
        if (!c->plans)
        {
            MostraSenseMemoria();
            c->gestor.salt = nullptr;
            return 1;
        }
        uint8_t *plans[3] = {c->plans, c->plans + amplada, c->plans + 2 * static_cast<size_t>(amplada)};
        const int entrada = c->info.input_components;
        for (JDIMENSION y = 0; y < alcada; y++)
        {
            const JDIMENSION n = LlegeixFilesFont(c, p, font);
            // No row: the source has shown why (a band's read error).
            if (n == 0)
            {
                c->gestor.salt = nullptr;
                return 1;
            }
            if (n != 1) ErrorIntern(__LINE__, MODUL);
            DesentrellacaFilaJPEG(plans, font->buffer[0], amplada, entrada);
            if (components == 1 && entrada == 3) LluminanciaPlans(plans, amplada);
            if (EscriuFilaJPEGFranges(c->franges, plans) != 0)
            {
                c->gestor.salt = nullptr;
                return 1;
            }
        }
        AcabaFont(c, p, font);
        c->gestor.salt = nullptr;
        const int r = TancaEscripturaJPEGFranges(c->franges);
        c->franges = nullptr;
        return r;
    }
    jpeg_stdio_dest(&c->info, c->sortida);
    jpeg_start_compress(&c->info, TRUE);
    while (c->info.next_scanline < alcada)
    {
        const JDIMENSION n = LlegeixFilesFont(c, p, font);
        // No row: the source has shown why (a band's read error).
        if (n == 0)
        {
            c->gestor.salt = nullptr;
            return 1;
        }
        jpeg_write_scanlines(&c->info, font->buffer, n);
    }
    AcabaFont(c, p, font);
    jpeg_finish_compress(&c->info);
    c->gestor.salt = nullptr;
    return 0;
}

// What a compression opened, released on every way out.
struct RECURSOS_COMPRESSIO
{
    COMPRESSIO c{};
    SUBSTITUCIO_FITXER s;
    ~RECURSOS_COMPRESSIO()
    {
        AbandonaFranges();
        if (c.te_info) jpeg_destroy_compress(&c.info);
        free(c.plans);
        for (FILE *f : {c.entrada, c.f2, c.f3})
            if (f) fclose(f);
        if (c.md) AlliberaMetaDades(c.md);
    }
    // A banded writer still open was left by a failure, already shown: its output is discarded,
    // and its close would only add that rows are missing.
    void AbandonaFranges()
    {
        if (!c.franges) return;
        c.franges->fallat = true;
        TancaEscripturaJPEGFranges(c.franges);
        c.franges = nullptr;
    }
    void TancaEntrades()
    {
        AbandonaFranges();
        if (c.te_info) jpeg_destroy_compress(&c.info);
        c.te_info = false;
        for (FILE **f : {&c.entrada, &c.f2, &c.f3})
            if (*f) fclose(*f), *f = nullptr;
    }
};

// The band of the second or third file: found in the record, or added from the first band's
// description. -1 after a message.
int32_t BandaDeFitxer(METADADES_CAPA *md, const char *cami, int32_t primera, bool *avisat, bool te_rel,
                      uint32_t opcions)
{
    CONJUNT_BANDES *c = Bandes(md);
    const int32_t i = CercaBandaPerFitxer(c, cami, 0);
    if (i >= 0) return i;
    if (!*avisat && te_rel && !(opcions & CONVERSIO_JPEG_SENSE_AVIS_BANDA))
    {
        MostraInformacio((DonaTextMissatge(msg_general::Fitxer_no_es_banda_MD) + "\n" +
                          DonaTextMissatge(msg_general::Pots_continuar))
                             .c_str());
        *avisat = true;
    }
    char absolut[MIDA_CAMI];
    BANDA_RASTER *nou = static_cast<BANDA_RASTER *>(ReassignaIZera(
        c->bandes, sizeof(BANDA_RASTER) * (c->n_bandes + 1), sizeof(BANDA_RASTER) * c->n_bandes));
    if (!nou || !DonaCamiAbsolut(absolut, cami))
    {
        if (nou) c->bandes = nou;
        MostraSenseMemoria();
        return -1;
    }
    c->bandes = nou;
    BANDA_RASTER &b = c->bandes[c->n_bandes];
    const BANDA_RASTER &p = c->bandes[primera];
    b.NomFitxer = strdup(absolut);
    if (!b.NomFitxer)
    {
        MostraSenseMemoria();
        return -1;
    }
    c->n_bandes++;
    b.columns = p.columns;
    b.rows = p.rows;
    b.CellX = p.CellX;
    b.CellY = p.CellY;
    b.TipusCompressio = p.TipusCompressio;
    b.BytesFila = p.BytesFila;
    b.visible = p.visible == BANDA_AMB_TAULES_JOIN ? 1 : p.visible;
    b.TractamentVariable = p.TractamentVariable;
    memcpy(b.unitats, p.unitats, sizeof b.unitats);
    b.MostrarUnitats = p.MostrarUnitats;
    b.resolution = p.resolution;
    b.ResolutionY = p.ResolutionY;
    b.ambit = p.ambit;
    b.estadistiques = p.estadistiques;
    return static_cast<int32_t>(c->n_bandes - 1);
}

// The JPEG's bands: copies of the bands given (band 0 alone, or three), all in the JPEG, of type
// byte-JPEG when one band is tripled, channels 0, 1, 2; named R, G, B when tripled or when a
// band has no name of its own in the new set.
int FesBandesJPEG(METADADES_CAPA *md, const char *jpeg, const int32_t idx[3], uint32_t n, bool triplica)
{
    char absolut[MIDA_CAMI];
    if (!DonaCamiAbsolut(absolut, jpeg))
    {
        MostraSenseMemoria();
        return 1;
    }
    CONJUNT_BANDES *c = Bandes(md);
    const uint32_t total = triplica ? 3 : n;
    BANDA_RASTER *nou = CreaBandes(total);
    if (!nou) return 1;
    CONJUNT_BANDES provisional = *c;
    provisional.bandes = nou;
    static const char *const rgb[3] = {"R", "G", "B"};
    int r = 0;
    for (uint32_t k = 0; r == 0 && k < total; k++)
    {
        BANDA_RASTER &b = nou[k];
        if (CopiaBanda(&b, &c->bandes[idx[triplica ? 0 : k]]) != 0)
        {
            r = 1;
            break;
        }
        free(b.NomFitxer);
        b.NomFitxer = strdup(absolut);
        if (!b.NomFitxer)
        {
            MostraSenseMemoria();
            r = 1;
            break;
        }
        AlliberaTaulesJoinBanda(&b);
        b.canal = k;
        b.visible = 1;
        DonaTipusDadaDeCodi(&b.TipusCompressio, CODI_BYTE_JPEG);
        provisional.n_bandes = k;
        const bool sense_nom = !b.NomCamp || !EsNomCampUnic(&provisional, b.NomCamp, CAP_BANDA_SALTADA) ||
                               !b.index || !EsIndexBandaUnic(&provisional, b.index, CAP_BANDA_SALTADA);
        if (triplica || (n == 3 && sense_nom))
        {
            const char *nom = triplica ? rgb[k] : DonaNomCampUnic(&provisional, rgb[k]);
            if (!nom || AssignaIdICanalBanda(&b, static_cast<int32_t>(k), nom) != 0) r = 1;
        }
    }
    if (r != 0)
    {
        for (uint32_t k = 0; k < total; k++)
            AlliberaBanda(&nou[k]);
        free(nou);
        return 1;
    }
    for (uint32_t i = 0; i < c->n_bandes; i++)
        AlliberaBanda(&c->bandes[i]);
    free(c->bandes);
    c->bandes = nou;
    c->n_bandes = total;
    return 0;
}

// The JPEG's ".rel" and world file, each kept by `proteccio` before it changes; 0, or 1 after
// the message.
int DesaRELJPEG(RECURSOS_COMPRESSIO *rc, const char *nom_sortida, int32_t qualitat, const char *extensio_mon,
                uint32_t opcions, PROTECCIO_FITXERS &proteccio)
{
    COMPRESSIO &c = rc->c;
    const bool gris = (opcions & CONVERSIO_JPEG_GRIS) != 0;
    bool rel_escrit = false;
    if (!(opcions & CONVERSIO_JPEG_SENSE_REL))
    {
        if (c.tipus != Entrada::img)
        {
            // Without a record the JPEG stays, without ".rel" and world file.
            if (LlegeixMDImatgeJPEG(nom_sortida, &c.md) != 0) return 0;
            c.banda[0] = 0;
            c.banda[1] = 1;
            c.banda[2] = 2;
        }
        c.md->DescripcioGeneral.AspectesTecnics.QualitatJPEG = static_cast<int16_t>(qualitat & 0xFFFF);
        // The files are closed by now: three files are told by the bands found for them.
        const bool una = (c.tipus == Entrada::img && c.banda[1] < 0) || gris;
        const uint32_t n = una ? 1 : (Bandes(c.md)->n_bandes < 3 ? Bandes(c.md)->n_bandes : 3);
        if (FesBandesJPEG(c.md, nom_sortida, c.banda, n, una && !gris) != 0) return 1;
        if (gris)
        {
            AfegeixSufixMenu(c.md->Identificacio.DatasetTitle[0], sizeof c.md->Identificacio.DatasetTitle[0],
                             msg_general::Nivells_gris_menu);
            c.md->Identificacio.DocumentalDatasetTitle = 0;
        }
        ActualitzaMDDesDeBandes(c.md);
        // A record made from the image itself holds bands no ".rel" has described yet.
        c.md->TaulaBD.NoEscriureAlREL = 0;
        if (!(opcions & CONVERSIO_JPEG_SENSE_LLINATGE))
            RegistraProcesAlLlinatge(&c.md->Qualitat.llinatge, nullptr, nullptr, nullptr, nullptr,
                                     nom_sortida);
        char rel[MIDA_CAMI] = "";
        const uint32_t tria = DonaRELMetaDades(nom_sortida, c.md, 0, rel);
        if (tria == 0 && !proteccio.Protegeix(rel)) return 1;
        if (tria != 0 || DesaMetaDadesAlREL(nom_sortida, rel, c.md, nullptr, 0) != 0)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel[0] ? rel : nom_sortida);
            return 1;
        }
        rel_escrit = true;
    }
    if (!(opcions & CONVERSIO_JPEG_FITXER_MON) || !c.md) return 0;
    const std::string mon = DonaNomFitxerMon(nom_sortida, extensio_mon);
    if (mon.empty()) return 0;
    if (!proteccio.Protegeix(mon)) return 1;
    if (rel_escrit)
    {
        // The placement of the band the ".rel" just written describes.
        if (!DesaFitxerMonDeBanda(nom_sortida, extensio_mon))
        {
            MostraErrorMissatge(msg_general::No_puc_crear_s, mon.c_str());
            return 1;
        }
        return 0;
    }
    // No ".rel" on disk: the placement of the band in hand.
    const BANDA_RASTER &b = Bandes(c.md)->bandes[c.banda[0]];
    const ENVOLUPANT &e = b.ambit.EXTENT;
    if (b.columns > 0 && b.rows > 0 &&
        !EscriuFitxerMon(nom_sortida, extensio_mon, e.MinX, e.MaxY, (e.MaxX - e.MinX) / b.columns,
                         (e.MaxY - e.MinY) / b.rows))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom_sortida);
        return 1;
    }
    return 0;
}

// The record and bands of an IMG input, checked before any file is created; 0, or 1 after the
// message.
int PreparaEntradaIMG(COMPRESSIO *c, const char *nom_entrada, const char *segon, const char *tercer,
                      double minim, double maxim, uint32_t opcions)
{
    const bool tres = segon && EsExtensio(segon, "img");
    if (tres && !tercer)
    {
        MostraErrorMissatge(msg_general::Falta_fitxer_banda_blava);
        return 1;
    }
    c->paleta = tres ? nullptr : segon;
    if (LlegeixMetaDades(nom_entrada, &c->md, nullptr, 0) & MD_LLEGIDA_NO_USABLE) return 1;
    CONJUNT_BANDES *conjunt = Bandes(c->md);
    c->banda[0] = conjunt ? CercaBandaPerFitxer(conjunt, nom_entrada, 0) : -1;
    c->banda[1] = c->banda[2] = -1;
    if (c->banda[0] < 0)
    {
        MostraBandaNoTrobada();
        return 1;
    }
    if (!tres)
    {
        AplicaRangValorsBanda(c->md, static_cast<uint32_t>(c->banda[0]), minim, maxim);
        return 0;
    }
    const char *rel = DonaNomFitxerRel(nom_entrada, nullptr, false);
    const bool te_rel = rel && ComprovaAccesFitxer(rel, 0) == 0;
    bool avisat = false;
    const char *noms[3] = {nom_entrada, segon, tercer};
    for (int k = 1; k < 3; k++)
    {
        c->banda[k] = BandaDeFitxer(c->md, noms[k], c->banda[0], &avisat, te_rel, opcions);
        if (c->banda[k] < 0) return 1;
    }
    const CONJUNT_BANDES *cb = Bandes(c->md);
    const BANDA_RASTER &b0 = cb->bandes[c->banda[0]];
    for (int k = 1; k < 3; k++)
    {
        const BANDA_RASTER &b = cb->bandes[c->banda[k]];
        if (b.columns != b0.columns || b.rows != b0.rows)
        {
            MostraErrorFormat("%s\n (%s <-> %s; REL4)",
                              DonaTextMissatge(msg_general::Bandes_mida_diferent).c_str(),
                              b.NomFitxer ? b.NomFitxer : "", b0.NomFitxer ? b0.NomFitxer : "");
            return 1;
        }
    }
    return 0;
}
} // namespace

int ConverteixImatgeAJPEG(const char *nom_sortida, const char *nom_entrada, const char *segon,
                          const char *tercer, double minim, double maxim, int32_t qualitat,
                          double escala_impressio, const char *extensio_mon, int32_t files_franja,
                          const char *nom_previ, uint32_t opcions)
{
    if (!nom_sortida || !nom_entrada)
    {
        MostraErrorMissatge(msg_general::Cas_no_previst);
        return 1;
    }
    if (EsExtensio(nom_sortida, "gif"))
        return ConverteixImatgeAGIF(nom_sortida, nom_entrada,
                                    segon && !EsExtensio(segon, "img") ? segon : nullptr, minim, maxim,
                                    extensio_mon, opcions);
    RECURSOS_COMPRESSIO rc;
    COMPRESSIO &c = rc.c;
    if (EsExtensio(nom_entrada, "bmp"))
        c.tipus = Entrada::bmp;
    else if (EsExtensio(nom_entrada, "gif"))
        c.tipus = Entrada::gif;
    else if (EsExtensio(nom_entrada, "img"))
        c.tipus = Entrada::img;
    else
    {
        MostraMissatgeAfegitJPEG(JERR_UNKNOWN_FORMAT, nom_entrada);
        return 1;
    }
    if (c.tipus == Entrada::img &&
        PreparaEntradaIMG(&c, nom_entrada, segon, tercer, minim, maxim, opcions) != 0)
        return 1;
    const char *entrades[3] = {nom_entrada, c.banda[1] >= 0 ? segon : nullptr,
                               c.banda[2] >= 0 ? tercer : nullptr};
    FILE **fitxers[3] = {&c.entrada, &c.f2, &c.f3};
    for (int k = 0; k < 3; k++)
    {
        if (!entrades[k]) continue;
        *fitxers[k] = ObreFitxer(entrades[k], "rb");
        if (!*fitxers[k])
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, entrades[k]);
            return 1;
        }
    }
    // The JPEG, its ".rel" and its world file go in together or not at all: one journal keeps
    // the earlier ones, opened by the ".rel" before anything is made beside them.
    PROTECCIO_FITXERS proteccio;
    proteccio.FixaCapa(nom_sortida);
    const char *esperat = DonaNomFitxerRel(nom_sortida, nullptr, false);
    if (!(opcions & CONVERSIO_JPEG_SENSE_REL) && esperat && *esperat && !proteccio.Protegeix(esperat))
        return 1;
    c.sortida = ObreSubstitucioFitxer(&rc.s, nom_sortida, "wb");
    if (!c.sortida)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom_sortida);
        return 1;
    }
    const PARAMETRES_COMPRESSIO p = {nom_entrada,  nom_sortida, qualitat, escala_impressio,
                                     files_franja, nom_previ,   opcions};
    const int r = Comprimeix(&c, &p);
    rc.TancaEntrades();
    if (r != 0)
    {
        DescartaSubstitucioFitxer(&rc.s);
        return 1;
    }
    // The JPEG takes its name first: a record without a ".rel" is read from it.
    if (!proteccio.Aparta(nom_sortida)) return 1;
    if (!ConfirmaSubstitucioFitxer(&rc.s))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom_sortida);
        proteccio.Restaura();
        return 1;
    }
    if (DesaRELJPEG(&rc, nom_sortida, qualitat, extensio_mon, opcions, proteccio) != 0)
    {
        proteccio.Restaura();
        return 1;
    }
    return proteccio.Confirma() ? 0 : 1;
}

namespace
{
// ---- Decompression

enum class Sortida
{
    img,
    bmp,
    gif
};

enum class Segon
{
    cap,
    p25,
    dbf,
    img
};

struct PARAMETRES_DESCOMPRESSIO
{
    const char *nom_jpeg;
    Sortida sortida;
    Segon segon;
    int32_t n_colors;
    uint32_t escala_num, escala_den;
    uint32_t opcions;
};

// What one decompression holds; plain data, since it lives across the recovery point.
struct DESCOMPRESSIO
{
    GESTOR_ERRORS_JPEG gestor;
    jpeg_decompress_struct info;
    bool te_info;
    bool capcalera_llegida;
    FILE *jpeg;   // the decompressor's
    FILE *jpeg_l; // the banded reader's
    LECTOR_JPEG_FRANGES *lector;
    FILE *f[3];             // outputs: the IMG files, or the BMP or GIF
    FILE *paleta;           // text palette to write
    const char *nom_paleta; // palette the module writes (a DBF: its temporary name)
    const char *ext_paleta;
    METADADES_CAPA *md;
    int32_t banda[3];
    uint32_t *offsets[3];
    bool quantitza;
    bool gris;
};

// The decompressor on the JPEG's header with the caller's settings; 0, or 1 after the message.
int LlegeixCapcalera(DESCOMPRESSIO *d, const PARAMETRES_DESCOMPRESSIO *p)
{
    jmp_buf salt;
    d->info.err = IniciaGestorErrorsJPEG(&d->gestor, p->nom_jpeg);
    d->gestor.salt = &salt;
    if (setjmp(salt) != 0)
    {
        d->gestor.salt = nullptr;
        return 1;
    }
    // Rows beyond the data are refused, never written made up.
    d->gestor.final_es_error = true;
    d->gestor.segment_curt_es_error = true;
    if (d->lector) d->lector->gestor.segment_curt_es_error = true;
    jpeg_create_decompress(&d->info);
    d->te_info = true;
    jpeg_stdio_src(&d->info, d->jpeg);
    jpeg_read_header(&d->info, TRUE);
    d->capcalera_llegida = true;
    if (p->n_colors > 0)
    {
        d->info.desired_number_of_colors = p->n_colors;
        d->info.quantize_colors = TRUE;
    }
    if (p->opcions & CONVERSIO_JPEG_GRIS)
    {
        d->info.out_color_space = JCS_GRAYSCALE;
        d->gris = true;
    }
    if (p->opcions & CONVERSIO_JPEG_QUANTITZA) d->info.quantize_colors = TRUE;
    if (p->opcions & CONVERSIO_JPEG_SENSE_SUAVITZAT) d->info.do_fancy_upsampling = FALSE;
    if (p->opcions & CONVERSIO_JPEG_UNA_PASSADA) d->info.two_pass_quantize = FALSE;
    d->info.dither_mode = JDITHER_NONE;
    d->info.scale_num = p->escala_num;
    d->info.scale_denom = p->escala_den;
    if (d->lector)
    {
        // The image is the whole chain of strips.
        d->info.image_width = d->lector->amplada;
        d->info.image_height = static_cast<JDIMENSION>(d->lector->total_files);
    }
    if (p->sortida == Sortida::bmp) d->info.quantize_colors = FALSE;
    if (p->sortida == Sortida::img && p->segon == Segon::cap)
    {
        // Grey samples are the band's bytes as they are: libjpeg's quantiser to 256 grey levels
        // would lower every level but 0 by one.
        d->info.out_color_space = JCS_GRAYSCALE;
        d->gris = true;
    }
    if (p->sortida == Sortida::img && (p->segon == Segon::p25 || p->segon == Segon::dbf))
        d->info.quantize_colors = TRUE;
    d->quantitza = d->info.quantize_colors != 0;
    d->gestor.salt = nullptr;
    return 0;
}

// The colours of a palette file as the quantiser's map: a text palette through the colour-map
// reader, a DBF palette through the palette reader. 0, or 1 after the message.
int LlegeixMapaPaleta(DESCOMPRESSIO *d, const char *nom, Segon segon)
{
    if (segon == Segon::p25)
    {
        FILE *f = ObreFitxer(nom, "rt");
        if (!f)
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, nom);
            return 1;
        }
        jmp_buf salt;
        d->gestor.salt = &salt;
        if (setjmp(salt) != 0)
        {
            d->gestor.salt = nullptr;
            fclose(f);
            return 1;
        }
        LlegeixMapaColors(&d->info, f, nullptr);
        d->gestor.salt = nullptr;
        fclose(f);
        if (d->info.actual_number_of_colors <= 0)
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom);
            return 1;
        }
        return 0;
    }
    PALETA_COLORS paleta{};
    if (LlegeixPaleta(nom, &paleta, 0, 1) != 0 || paleta.n_colors == 0 || !paleta.vermell)
    {
        AlliberaPaleta(&paleta, 0);
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom);
        return 1;
    }
    const uint32_t n = paleta.n_colors > 256 ? 256 : paleta.n_colors;
    if (paleta.n_colors > 256)
        MostraErrorMissatge(msg_general::Paleta_mes_256_colors_s_u, nom, paleta.n_colors);
    jmp_buf salt;
    d->gestor.salt = &salt;
    if (setjmp(salt) != 0)
    {
        d->gestor.salt = nullptr;
        AlliberaPaleta(&paleta, 0);
        return 1;
    }
    const int components = d->info.out_color_space == JCS_GRAYSCALE ? 1 : 3;
    JSAMPARRAY mapa = (*d->info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d->info), JPOOL_IMAGE, 256,
                                                   static_cast<JDIMENSION>(components));
    for (uint32_t i = 0; i < n; i++)
    {
        if (components == 1)
            mapa[0][i] = static_cast<JSAMPLE>(
                (19595u * paleta.vermell[i] + 38470u * paleta.verd[i] + 7471u * paleta.blau[i] + 32768u) >>
                16);
        else
        {
            mapa[0][i] = paleta.vermell[i];
            mapa[1][i] = paleta.verd[i];
            mapa[2][i] = paleta.blau[i];
        }
    }
    d->gestor.salt = nullptr;
    AlliberaPaleta(&paleta, 0);
    d->info.colormap = mapa;
    d->info.actual_number_of_colors = static_cast<int>(n);
    return 0;
}

// Rows of the JPEG into the destination; 0, or 1 after the message.
int Descomprimeix(DESCOMPRESSIO *d, const PARAMETRES_DESCOMPRESSIO *p)
{
    jmp_buf salt;
    d->gestor.salt = &salt;
    if (setjmp(salt) != 0)
    {
        d->gestor.salt = nullptr;
        return 1;
    }
    jpeg_decompress_struct *info = &d->info;
    // The destination's stores (a BMP holds the whole image) follow the index's rows: the strips
    // must be able to hold them, and the store stays within the cap, as for a plain stream's frame.
    if (d->lector) ComprovaFrangesJPEG(info, d->lector);
    MODUL_DESTI *desti = nullptr;
    switch (p->sortida)
    {
    case Sortida::bmp:
        desti = CreaModulDestiBMP(info, false, 0);
        desti->fitxer_sortida = d->f[0];
        break;
    case Sortida::gif:
        desti = CreaModulDestiGIF(info, 0, 0, nullptr);
        desti->fitxer_sortida = d->f[0];
        break;
    case Sortida::img:
    {
        const bool tres = d->f[1] != nullptr;
        DESTI_IMG *di = CreaModulDestiIMG(info, d->paleta, d->nom_paleta, d->ext_paleta, d->f[0],
                                          static_cast<uint32_t>(d->banda[0]), d->f[1],
                                          static_cast<uint32_t>(tres ? d->banda[1] : 0), d->f[2],
                                          static_cast<uint32_t>(tres ? d->banda[2] : 0), d->md);
        if (!di)
        {
            d->gestor.salt = nullptr;
            return 1;
        }
        desti = &di->pub;
        break;
    }
    }
    if (d->lector)
    {
        // The banded reader gives the rows, interleaved straight into the destination's row; the
        // decompressor only shapes the destination.
        // The whole image a BMP holds, which jpeg_start_decompress would realise.
        (*info->mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(info));
        (*desti->inicia)(info, desti);
        for (int32_t y = 0; y < d->lector->total_files; y++)
        {
            if (LlegeixFilaEntrellacadaJPEGFranges(d->lector, desti->buffer[0], -1) != 0)
            {
                d->gestor.salt = nullptr;
                return 1;
            }
            (*desti->escriu_files)(info, desti, 1);
        }
        (*desti->acaba)(info, desti);
        d->gestor.salt = nullptr;
        return 0;
    }
    // Whole-image stores (coefficients, quantization, a BMP) and every row written follow the
    // frame: it must fit in the file, and its scans are bounded.
    ComprovaFotogramaJPEG(info, d->jpeg);
    jpeg_start_decompress(info);
    (*desti->inicia)(info, desti);
    const bool img = p->sortida == Sortida::img;
    const int n_fitxers = d->f[1] ? 3 : 1;
    if (img)
        for (int k = 0; k < n_fitxers; k++)
        {
            d->offsets[k] = static_cast<uint32_t *>(calloc(info->output_height + 1u, sizeof(uint32_t)));
            if (!d->offsets[k])
            {
                MostraSenseMemoria();
                d->gestor.salt = nullptr;
                return 1;
            }
        }
    while (info->output_scanline < info->output_height)
    {
        const JDIMENSION n = jpeg_read_scanlines(info, desti->buffer, desti->files_buffer);
        (*desti->escriu_files)(info, desti, n);
        if (img)
            for (int k = 0; k < n_fitxers; k++)
                d->offsets[k][info->output_scanline] = static_cast<uint32_t>(ftell(d->f[k]));
    }
    (*desti->acaba)(info, desti);
    if (img)
        for (int k = 0; k < n_fitxers; k++)
            if (EscriuIndexFilesIMG(d->f[k], static_cast<int32_t>(info->output_height), 0, d->offsets[k]) !=
                0)
            {
                d->gestor.salt = nullptr;
                return 1;
            }
    jpeg_finish_decompress(info);
    d->gestor.salt = nullptr;
    return 0;
}

// What a decompression opened, released on every way out.
struct RECURSOS_DESCOMPRESSIO
{
    DESCOMPRESSIO d{};
    SUBSTITUCIO_FITXER s[3];
    SUBSTITUCIO_FITXER s_paleta;
    std::string dbf_temporal;
    ~RECURSOS_DESCOMPRESSIO()
    {
        TancaJPEG();
        for (uint32_t *o : d.offsets)
            free(o);
        if (d.md) AlliberaMetaDades(d.md);
        if (!dbf_temporal.empty()) DescartaFitxerTemporal(dbf_temporal.c_str());
    }
    void TancaJPEG()
    {
        if (d.lector) TancaLecturaJPEGFranges(d.lector);
        d.lector = nullptr;
        if (d.te_info) jpeg_destroy_decompress(&d.info);
        d.te_info = false;
        for (FILE **f : {&d.jpeg, &d.jpeg_l})
            if (*f) fclose(*f), *f = nullptr;
    }
};

// A banded JPEG gives full-size rows of its own components, never quantised: only the outputs
// that take them as they are. 0, or 1 after the message.
int ComprovaFranges(const DESCOMPRESSIO *d, const PARAMETRES_DESCOMPRESSIO *p)
{
    // Named by their places in the call: 2 the output, 5 the colours, 6 the scale, 8 the options.
    const char *parametre = nullptr;
    const int plans = DonaComponentsJPEGFranges(d->lector);
    const bool quantitzacio_demanada = p->n_colors > 0 || (p->opcions & CONVERSIO_JPEG_QUANTITZA) ||
                                       p->segon == Segon::p25 || p->segon == Segon::dbf;
    if (p->escala_num != p->escala_den)
        parametre = "6";
    else if (plans != 1 && plans != 3)
        parametre = "1";
    else if (quantitzacio_demanada)
        parametre = "5";
    else if (plans == 3 && (d->gris || (p->sortida == Sortida::gif)))
        parametre = (p->opcions & CONVERSIO_JPEG_GRIS) ? "8" : "2";
    if (!parametre) return 0;
    MostraErrorMissatge(msg_general::Parametre_s_incorrecte, parametre);
    return 1;
}

// The IMG output's record: new, or the JPEG's own reduced to the output's bands. 0, or 1 after
// the message.
int PreparaRegistreIMG(DESCOMPRESSIO *d, const PARAMETRES_DESCOMPRESSIO *p, const char *sortida,
                       const char *segon, const char *tercer)
{
    const bool tres = p->segon == Segon::img;
    const char *noms[3] = {sortida, segon, tercer};
    const char *rel_jpeg = DonaNomFitxerRel(p->nom_jpeg, nullptr, false);
    const bool te_rel = rel_jpeg && ComprovaAccesFitxer(rel_jpeg, 0) == 0;
    if (!te_rel)
    {
        d->md = CreaMDImatge(1, nullptr, DonaTextMissatge(msg_general::T_pixels).c_str(), tres ? 3 : 1,
                             sortida, 0, 0, 0, CODI_BYTE_JPEG, nullptr);
        if (!d->md) return 1;
        CONJUNT_BANDES *c = Bandes(d->md);
        static const char *const rgb[3] = {"R", "G", "B"};
        for (uint32_t k = 0; k < c->n_bandes; k++)
        {
            BANDA_RASTER &b = c->bandes[k];
            free(b.NomFitxer);
            b.NomFitxer = strdup(noms[k]);
            if (!b.NomFitxer || AssignaIdICanalBanda(&b, 0, tres ? rgb[k] : "1") != 0)
            {
                if (!b.NomFitxer) MostraSenseMemoria();
                return 1;
            }
            b.TeNODATA = 0;
            b.visible = 1;
            b.TractamentVariable = 3;
            b.MostrarUnitats = 0;
            d->banda[k] = static_cast<int32_t>(k);
        }
        if (!tres) d->banda[1] = d->banda[2] = 0;
        d->md->SistRefVertical.unitats[0] = '\0';
        char titol[MIDA_CAMI];
        CopiaNomFitxerDeCami(titol, sizeof titol, p->nom_jpeg);
        constexpr size_t mida = sizeof d->md->Identificacio.DatasetTitle[0] < 256
                                    ? sizeof d->md->Identificacio.DatasetTitle[0]
                                    : 256;
        CopiaCadenaLimitada(d->md->Identificacio.DatasetTitle[0], DonaCamiSenseExtensio(titol), mida);
        return 0;
    }
    if (LlegeixMetaDades(p->nom_jpeg, &d->md, nullptr, 0) & MD_LLEGIDA_NO_USABLE) return 1;
    CONJUNT_BANDES *c = Bandes(d->md);
    const int32_t primera = c ? CercaBandaPerFitxer(c, p->nom_jpeg, 0) : -1;
    if (primera < 0)
    {
        MostraBandaNoTrobada();
        return 1;
    }
    int32_t idx[3] = {primera, primera, primera};
    const J_COLOR_SPACE espai = d->info.jpeg_color_space;
    if (espai != JCS_GRAYSCALE && espai != JCS_UNKNOWN)
        for (int k = 1; k < 3; k++)
        {
            const int32_t i = CercaBandaPerFitxer(c, p->nom_jpeg, k);
            idx[k] = i >= 0 ? i : primera;
        }
    const uint32_t n = tres ? 3 : 1;
    BANDA_RASTER *nou = CreaBandes(n);
    if (!nou) return 1;
    int r = 0;
    for (uint32_t k = 0; r == 0 && k < n; k++)
    {
        BANDA_RASTER &b = nou[k];
        char absolut[MIDA_CAMI];
        if (CopiaBanda(&b, &c->bandes[idx[k]]) != 0)
        {
            r = 1;
            break;
        }
        free(b.NomFitxer);
        b.NomFitxer = DonaCamiAbsolut(absolut, noms[k]) ? strdup(absolut) : nullptr;
        if (!b.NomFitxer)
        {
            MostraSenseMemoria();
            r = 1;
            break;
        }
        AlliberaTaulesJoinBanda(&b);
        if (b.visible == BANDA_AMB_TAULES_JOIN) b.visible = 1;
        b.canal = 0;
        b.unitats[0] = '\0';
        if (tres)
        {
            // The colour planes of one described band, or bands of the JPEG's own channels.
            if (idx[1] == idx[0] || idx[2] == idx[0] || idx[1] == idx[2])
            {
                TreuMarcaMenu(b.descriptor[0],
                              DonaTextMissatge(static_cast<uint16_t>(msg_general::Vermell_menu + k)).c_str());
                static const char *const rgb[3] = {"R", "G", "B"};
                CONJUNT_BANDES provisional = *c;
                provisional.bandes = nou;
                provisional.n_bandes = k;
                const char *nom = DonaNomCampUnic(&provisional, rgb[k]);
                if (!nom || AssignaIdICanalBanda(&b, 0, nom) != 0) r = 1;
            }
            continue;
        }
        if (idx[0] != idx[1] || idx[0] != idx[2])
        {
            const char *d0 = c->bandes[idx[0]].descriptor[0], *d1 = c->bandes[idx[1]].descriptor[0],
                       *d2 = c->bandes[idx[2]].descriptor[0];
            if (!EsCadenaEnBlanc(d0) && !EsCadenaEnBlanc(d1) && !EsCadenaEnBlanc(d2) &&
                strlen(d0) + strlen(d1) + strlen(d2) + 6 <= MIDA_DESCRIPTOR_BANDA)
                CopiaCadenaLimitada(b.descriptor[0], (std::string(d0) + ", " + d1 + ", " + d2).c_str(),
                                    MIDA_DESCRIPTOR_BANDA);
            else
                CopiaCadenaLimitada(b.descriptor[0],
                                    DonaTextMissatge(msg_general::Composicio_de_bandes).c_str(),
                                    MIDA_DESCRIPTOR_BANDA);
        }
        if (d->gris) AfegeixSufixMenu(b.descriptor[0], MIDA_DESCRIPTOR_BANDA, msg_general::Nivells_gris_menu);
        if (d->quantitza)
            AfegeixSufixMenu(b.descriptor[0], MIDA_DESCRIPTOR_BANDA, msg_general::Colors_reduits_menu);
    }
    if (r != 0)
    {
        for (uint32_t k = 0; k < n; k++)
            AlliberaBanda(&nou[k]);
        free(nou);
        return 1;
    }
    for (uint32_t i = 0; i < c->n_bandes; i++)
        AlliberaBanda(&c->bandes[i]);
    free(c->bandes);
    c->bandes = nou;
    c->n_bandes = n;
    for (uint32_t k = 0; k < 3; k++)
        d->banda[k] = tres ? static_cast<int32_t>(k) : 0;
    return 0;
}

// The output files, all replacements of the old ones; 0, or 1 after the message.
int CreaSortides(RECURSOS_DESCOMPRESSIO *rc, const PARAMETRES_DESCOMPRESSIO *p, const char *sortida,
                 const char *segon, const char *tercer)
{
    DESCOMPRESSIO &d = rc->d;
    const char *noms[3] = {sortida, p->segon == Segon::img ? segon : nullptr,
                           p->segon == Segon::img ? tercer : nullptr};
    for (int k = 0; k < 3; k++)
    {
        if (!noms[k]) continue;
        d.f[k] = ObreSubstitucioFitxer(&rc->s[k], noms[k], "wb");
        if (!d.f[k])
        {
            MostraErrorMissatge(msg_general::No_puc_crear_s, noms[k]);
            return 1;
        }
    }
    if (p->opcions & CONVERSIO_JPEG_QUANTITZA) return 0;
    if (p->segon == Segon::p25)
    {
        d.paleta = ObreSubstitucioFitxer(&rc->s_paleta, segon, "wt");
        if (!d.paleta)
        {
            MostraErrorMissatge(msg_general::No_puc_crear_s, segon);
            return 1;
        }
        d.nom_paleta = segon;
        d.ext_paleta = ".p25";
    }
    else if (p->segon == Segon::dbf)
    {
        rc->dbf_temporal = CreaFitxerTemporalGermaAmbTerminacio(segon, ".dbf");
        if (rc->dbf_temporal.empty())
        {
            MostraErrorMissatge(msg_general::No_puc_crear_s, segon);
            return 1;
        }
        d.nom_paleta = rc->dbf_temporal.c_str();
        d.ext_paleta = ".dbf";
    }
    return 0;
}

// The record's placement and the ".rel" `rel` with its palette key, made new (nothing of an
// earlier one stays) at its own name: the writer leaves out what that name implies. The caller
// keeps the earlier one first. 0, or 1 after the message.
int DesaRELSortidaIMG(DESCOMPRESSIO *d, const PARAMETRES_DESCOMPRESSIO *p, const char *sortida,
                      const char *segon, bool registre_nou, JDIMENSION amplada_jpeg, JDIMENSION alcada_jpeg,
                      const std::string &rel)
{
    CONJUNT_BANDES *c = Bandes(d->md);
    BANDA_RASTER &b0 = c->bandes[d->banda[0]];
    if (registre_nou)
    {
        // Placed as the whole JPEG, whatever the scale: cells grow as the output shrinks.
        ENVOLUPANT &e = b0.ambit.EXTENT;
        double cx = 1, cy = 1;
        uint8_t geografic = 0;
        const bool mon = LlegeixFitxerMon(p->nom_jpeg, static_cast<int32_t>(amplada_jpeg),
                                          static_cast<int32_t>(alcada_jpeg), &e.MinX, &e.MaxX, &e.MinY,
                                          &e.MaxY, &cx, &cy, &geografic) != nullptr;
        if (mon) AssignaSistRefPerDefecteMD(d->md, geografic != 0);
        b0.CellX = (e.MaxX - e.MinX) / b0.columns;
        b0.CellY = (e.MaxY - e.MinY) / b0.rows;
    }
    else if (p->escala_num != p->escala_den)
    {
        b0.CellX *= static_cast<double>(amplada_jpeg) / b0.columns;
        b0.CellY *= static_cast<double>(alcada_jpeg) / b0.rows;
    }
    for (uint32_t k = 0; k < c->n_bandes; k++)
    {
        if (static_cast<int32_t>(k) == d->banda[0]) continue;
        c->bandes[k].CellX = b0.CellX;
        c->bandes[k].CellY = b0.CellY;
        c->bandes[k].ambit.EXTENT = b0.ambit.EXTENT;
    }
    ActualitzaMDDesDeBandes(d->md);
    d->md->TaulaBD.NoEscriureAlREL = 0;
    if (!(p->opcions & CONVERSIO_JPEG_SENSE_LLINATGE))
        RegistraProcesAlLlinatge(&d->md->Qualitat.llinatge, nullptr, nullptr, nullptr, nullptr, sortida);
    if (DesaMetaDades(rel.c_str(), d->md, nullptr, nullptr, DESA_MD_ESBORRA_REL) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel.c_str());
        return 1;
    }
    const bool paleta = p->segon == Segon::p25 || p->segon == Segon::dbf;
    if (!paleta && p->segon == Segon::img) return 0;
    char valor[MIDA_CAMI] = "";
    if (paleta)
    {
        char carpeta[MIDA_CAMI];
        CopiaDirectoriDeCami(carpeta, sizeof carpeta, rel.c_str());
        if (!DonaCamiAbsolut(valor, segon)) CopiaCadenaLimitada(valor, segon, sizeof valor);
        FesCamiRelatiu(carpeta, valor);
    }
    // The key goes into the file as the record left it, and reaches the disk with it.
    if (DesaEscripturesIOblidaFitxerINI(rel.c_str()) != 0) return 1;
    if (EscriuCadenaINI("COLOR_TEXT", "Color_Paleta", valor, rel.c_str()) == 0)
    {
        OblidaFitxerINI(rel.c_str());
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel.c_str());
        return 1;
    }
    return DesaEscripturesIOblidaFitxerINI(rel.c_str()) == 0 ? 0 : 1;
}

// The outputs in place of the earlier files, each set aside by `proteccio` first, so that a
// failure puts every one back; 0, or 1 after the message.
int PosaSortidesIMG(RECURSOS_DESCOMPRESSIO *rc, const char *segon, PROTECCIO_FITXERS &proteccio)
{
    DESCOMPRESSIO &d = rc->d;
    for (int k = 0; k < 3; k++)
    {
        if (!d.f[k]) continue;
        d.f[k] = nullptr;
        const std::string desti = rc->s[k].desti;
        if (!proteccio.Aparta(desti)) return 1;
        if (!ConfirmaSubstitucioFitxer(&rc->s[k]))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, desti.c_str());
            return 1;
        }
    }
    if (d.paleta)
    {
        d.paleta = nullptr;
        if (!proteccio.Aparta(segon)) return 1;
        if (!ConfirmaSubstitucioFitxer(&rc->s_paleta))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, segon);
            return 1;
        }
    }
    if (!rc->dbf_temporal.empty())
    {
        const std::string temporal = rc->dbf_temporal;
        rc->dbf_temporal.clear();
        if (!proteccio.Aparta(segon))
        {
            DescartaFitxerTemporal(temporal.c_str());
            return 1;
        }
        if (!SubstitueixFitxerPerTemporal(temporal.c_str(), segon))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, segon);
            return 1;
        }
    }
    return 0;
}

// A JPEG decompressed into an IMG layer: its files written beside their places and put in, then
// its ".rel" written in place, all under one journal of the layer, opened by its ".rel" before
// anything is made beside it; 0, or 1 after the message, every earlier file as it was.
int DescomprimeixAIMG(RECURSOS_DESCOMPRESSIO *rc, const PARAMETRES_DESCOMPRESSIO *p, const char *sortida,
                      const char *segon, const char *tercer, bool registre_nou, JDIMENSION amplada_jpeg,
                      JDIMENSION alcada_jpeg)
{
    DESCOMPRESSIO &d = rc->d;
    const char *nom_rel = DonaNomFitxerRel(sortida, nullptr, false);
    const std::string rel = nom_rel ? nom_rel : "";
    if (rel.empty())
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel.c_str());
        return 1;
    }
    PROTECCIO_FITXERS proteccio;
    proteccio.FixaCapa(rel);
    if (!proteccio.Protegeix(rel)) return 1;
    if (CreaSortides(rc, p, sortida, segon, tercer) != 0) return 1;
    if (Descomprimeix(&d, p) != 0) return 1;
    rc->TancaJPEG();
    // The ".rel" after its data files: what the writer puts in it depends on what is on disk.
    if (PosaSortidesIMG(rc, segon, proteccio) != 0 ||
        DesaRELSortidaIMG(&d, p, sortida, segon, registre_nou, amplada_jpeg, alcada_jpeg, rel) != 0)
    {
        proteccio.Restaura();
        return 1;
    }
    return proteccio.Confirma() ? 0 : 1;
}
} // namespace

int ConverteixJPEGAImatge(const char *nom_jpeg, const char *nom_sortida, const char *segon,
                          const char *tercer, int32_t n_colors, uint32_t escala_num, uint32_t escala_den,
                          uint32_t opcions)
{
    if (!nom_jpeg || !nom_sortida || escala_num == 0 || escala_den == 0)
    {
        MostraErrorMissatge(msg_general::Cas_no_previst);
        return 1;
    }
    PARAMETRES_DESCOMPRESSIO p = {nom_jpeg,   Sortida::img, Segon::cap, n_colors,
                                  escala_num, escala_den,   opcions};
    if (EsExtensio(nom_sortida, "bmp"))
        p.sortida = Sortida::bmp;
    else if (EsExtensio(nom_sortida, "gif"))
        p.sortida = Sortida::gif;
    else if (!EsExtensio(nom_sortida, "img"))
    {
        MostraMissatgeAfegitJPEG(JERR_UNSUPPORTED_FORMAT, nom_jpeg);
        return 1;
    }
    if (p.sortida == Sortida::img && segon)
    {
        if (EsExtensio(segon, "p25"))
            p.segon = Segon::p25;
        else if (EsExtensio(segon, "dbf"))
            p.segon = Segon::dbf;
        else if (EsExtensio(segon, "img"))
        {
            p.segon = Segon::img;
            if (!tercer)
            {
                MostraErrorMissatge(msg_general::Falta_fitxer_banda_blava);
                return 1;
            }
        }
        else
        {
            char extensio[8];
            DonaExtensio(extensio, 6 + 1, segon);
            MostraErrorFormat("%s %s", FormataMissatge(msg_general::Parametre_s_incorrecte, "4").c_str(),
                              FormataMissatge(msg_general::Extensio_fitxer_incorrecta_s, extensio).c_str());
            return 1;
        }
    }
    // What a process that dies leaves beside the output (a BMP or GIF written beside it and
    // renamed in) goes with the next use of the temporary folder.
    AMBIT_TEMPORALS ambit;
    RECURSOS_DESCOMPRESSIO rc;
    DESCOMPRESSIO &d = rc.d;
    d.jpeg = ObreFitxer(nom_jpeg, "rb");
    if (!d.jpeg)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_jpeg);
        return 1;
    }
    const bool franges = TrobaIndexFilesIMG(d.jpeg, 0, nullptr, nullptr) > 0;
    rewind(d.jpeg);
    if (franges)
    {
        d.jpeg_l = ObreFitxer(nom_jpeg, "rb");
        if (!d.jpeg_l)
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_jpeg);
            return 1;
        }
        d.lector = ObreLecturaJPEGFranges(d.jpeg_l, nom_jpeg);
        if (!d.lector) return 1;
        // The header of the first strip, after any leading bytes.
        if (d.lector->offsets && d.lector->n_franges > 0)
            fseek(d.jpeg, static_cast<long>(d.lector->offsets[0]), SEEK_SET);
    }
    if (LlegeixCapcalera(&d, &p) != 0) return 1;
    if (d.lector && ComprovaFranges(&d, &p) != 0) return 1;
    const bool colors_jpeg =
        d.info.jpeg_color_space != JCS_GRAYSCALE && d.info.jpeg_color_space != JCS_UNKNOWN;
    // Three bands take R, G, B samples (or a grey JPEG's samples three times), never indices.
    if (p.segon == Segon::img && (d.quantitza || (d.gris && colors_jpeg)))
    {
        MostraErrorMissatge(msg_general::Parametre_s_incorrecte, d.quantitza ? "5" : "8");
        return 1;
    }
    if (d.lector) d.info.quantize_colors = FALSE;
    if ((opcions & CONVERSIO_JPEG_QUANTITZA) && (p.segon == Segon::p25 || p.segon == Segon::dbf) &&
        LlegeixMapaPaleta(&d, segon, p.segon) != 0)
        return 1;
    const JDIMENSION amplada_jpeg = d.info.image_width, alcada_jpeg = d.info.image_height;
    const bool img = p.sortida == Sortida::img;
    const bool registre_nou =
        img && !(DonaNomFitxerRel(nom_jpeg, nullptr, false) &&
                 ComprovaAccesFitxer(DonaNomFitxerRel(nom_jpeg, nullptr, false), 0) == 0);
    if (img && PreparaRegistreIMG(&d, &p, nom_sortida, segon, tercer) != 0) return 1;
    if (img)
        return DescomprimeixAIMG(&rc, &p, nom_sortida, segon, tercer, registre_nou, amplada_jpeg,
                                 alcada_jpeg);
    // A BMP or a GIF: one file, replaced whole.
    if (CreaSortides(&rc, &p, nom_sortida, segon, tercer) != 0) return 1;
    if (Descomprimeix(&d, &p) != 0) return 1;
    rc.TancaJPEG();
    d.f[0] = nullptr;
    if (!ConfirmaSubstitucioFitxer(&rc.s[0]))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rc.s[0].desti.c_str());
        return 1;
    }
    return 0;
}

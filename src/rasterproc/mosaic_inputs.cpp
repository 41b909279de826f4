/*
 * Prepares the inputs and the output record of a raster composite. PreparaMosaicRaster settles the
 * output envelope, creates an empty output record and offers the inputs in request order to
 * AfegeixEntradaMosaic, which loads each record and brings the needed bands to the front. The
 * first accepted input fixes the output's bands, reference system and, for JPEG, whether it starts
 * grey or in colour; later ones are measured against it. Then ComprovaEntrades removes inputs with
 * non-square cells, and OmpleBandaSortida fills each output band, removing inputs whose cell size
 * or units differ. A removed input keeps its slot without a record, so loops over the accepted
 * entries test both the usable bit and MD.
 */
#include "rasterproc/mosaic_inputs.h"

#include "dbf/table_handle_types.h"
#include "docrel/band_description.h"
#include "formats/gif_access.h"
#include "formats/jpeg_metadata.h"
#include "formats/png_metadata.h"
#include "general/file_operations.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/units.h"
#include "img/band_set_operations.h"
#include "img/cell_geometry.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "rel/band_summary.h"
#include "rel/metadata_copy.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/spatial_reference_sections.h"
#include "vector/layer_extents.h"
#include "win32/codepages.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
void Amplia(ENVOLUPANT *a, const ENVOLUPANT &e)
{
    a->MinX = std::min(a->MinX, e.MinX);
    a->MaxX = std::max(a->MaxX, e.MaxX);
    a->MinY = std::min(a->MinY, e.MinY);
    a->MaxY = std::max(a->MaxY, e.MaxY);
}

// The input's name as the messages show it: ".img" added when it has none.
std::string NomAmbExtensio(const char *nom)
{
    char ext[MIDA_CAMI];
    DonaExtensio(ext, sizeof ext, nom);
    return ext[0] ? std::string(nom) : std::string(nom) + ".img";
}

// The envelope of input k: the caller's, else read from its file. false when it can't be had.
bool EnvolupantEntrada(const PARAMETRES_MOSAIC *p, uint32_t k, ENVOLUPANT *env)
{
    // k is the position in the request, not the slot among accepted entries; the two drift apart
    // as soon as one input is left out.
    if (p->EnvolupantsEntrada)
    {
        *env = p->EnvolupantsEntrada[k];
        return true;
    }
    return LlegeixEnvolupantRaster(env, p->NomsEntrada[k]) == 0;
}

// Withdraws an entry without closing the gap: neither the array nor NEntradesAcceptades changes.
// The record is freed here, so band pointers or references taken from it must not be used
// afterwards.
void DescartaEntrada(ENTRADA_MOSAIC *e)
{
    AlliberaMetaDades(e->MD);
    e->MD = nullptr;
    e->Estat &= static_cast<uint8_t>(~ESTAT_ENTRADA_USABLE);
}

// Bands of the record that start at 0,0 (a record made from the image alone) take the
// envelope, and cell sizes from it.
void PosaEnvolupantBandes(METADADES_CAPA *md, const ENVOLUPANT &env, const char *text_avis, bool totes)
{
    CONJUNT_BANDES *c = DonaConjuntBandesMosaic(md);
    if (!c) return;
    char unitats[MIDA_UNITATS_MD];
    DonaUnitatsSistRefMD(unitats, md, nullptr);
    bool canviat = false;
    for (uint32_t i = 0; i < c->n_bandes; i++)
    {
        BANDA_RASTER &b = c->bandes[i];
        const ENVOLUPANT &a = b.ambit.EXTENT;
        // Only the minimum corner is tested. With totes the test is skipped, as a quick image's
        // copied record carries the first input's position, which is seldom 0,0.
        if (!totes && !(std::fabs(a.MinX) <= 5.551115e-15 && std::fabs(a.MinY) <= 5.551115e-15)) continue;
        b.ambit.EXTENT = env;
        const double e4[4] = {env.MinX, env.MaxX, env.MinY, env.MaxY};
        // Needs columns and rows to be set already; PreparaEntradaRapida writes them into the
        // bands before it calls this method.
        CalculaCostatCella(&b.CellX, &b.CellY, e4, b.columns, b.rows, unitats, nullptr, text_avis);
        canviat = true;
    }
    // When no band was changed, the record keeps its own envelope as read from the file.
    if (!canviat) return;
    md->Ambit.EXTENT = env;
    md->Ambit.AmbitGlobal = env;
    ActualitzaMDDesDeBandes(md);
}

void MissatgeFaltaBanda()
{
    MostraErrorFormat("%s\n%s", FormataMissatge(msg_general::Error_lectura_MD_original).c_str(),
                      FormataMissatge(msg_general::No_es_pot_continuar).c_str());
}

// Class of a type for the composite: 1 byte, 2 integer, 5 unsigned integer, 3 long, 4 real,
// 8 double (the plain codes), by the name in the type table.
int8_t ClasseTipus(int8_t codi)
{
    const TIPUS_DADA_RASTER *t = nullptr;
    if (!DonaTipusDadaDeCodi(&t, codi) || !t) return 0;
    const std::string nom = t->nom;
    // A match on the start of the name, so a name with a suffix falls in the same class.
    // "uinteger" does not start with "integer", so those two tests cannot be confused.
    auto comenca = [&](const char *s) { return nom.rfind(s, 0) == 0; };
    if (comenca("uinteger")) return 5;
    if (comenca("integer")) return 2;
    if (comenca("long")) return 3;
    if (comenca("real")) return 4;
    if (comenca("double")) return 8;
    // Bit types count as bytes, so combining a bit raster with another bit raster gives 1, the
    // byte code.
    if (comenca("byte") || comenca("bit")) return 1;
    return 0;
}
} // namespace

// Gives the type that an IMG output needs to hold both inputs, as a plain code, or as its negative
// when either one is RLE. Byte (1) with unsigned integer (5) gives 5; integer (2) with unsigned
// integer (5) gives long (3), because neither 16-bit range holds the other. A type of 0 or of
// unknown class is neutral, which lets OmpleBandaSortida start its accumulation at 0.
int8_t CombinaTipusMosaic(int8_t a, int8_t b)
{
    // Taken from the original codes, because ClasseTipus returns only the plain class and the RLE
    // mark would be lost.
    const bool rle = EsTipusRLE(a) || EsTipusRLE(b);
    const int8_t ca = a == 0 ? 0 : ClasseTipus(a), cb = b == 0 ? 0 : ClasseTipus(b);
    int8_t r;
    if (ca == 0 || cb == 0)
        r = ca ? ca : cb;
    else if (ca == 8 || cb == 8)
        r = 8;
    else if (ca == 4 || cb == 4)
        r = 4;
    else if (ca == 3 || cb == 3)
        r = 3;
    else if (ca == cb)
        r = ca;
    else if (ca == 1 || cb == 1)
        r = ca == 1 ? cb : ca; // byte with a 16-bit type
    else
        r = 3; // integer with unsigned integer
    return rle && r != 0 ? static_cast<int8_t>(-r) : r;
}

// Decides by extension alone, without opening the file; any other extension, or none, counts as
// IMG. A JPEG starts as grey, and AfegeixEntrada raises it to RGB once its bands are known.
uint32_t DonaFormatEntradaMosaic(const char *nom)
{
    char ext[MIDA_CAMI];
    DonaExtensio(ext, sizeof ext, nom);
    if (KxIgualsSenseCas1252(ext, "jpg") || KxIgualsSenseCas1252(ext, "jpeg")) return FORMAT_MOSAIC_JPEG_GRIS;
    if (KxIgualsSenseCas1252(ext, "png")) return FORMAT_MOSAIC_PNG;
    if (KxIgualsSenseCas1252(ext, "gif")) return FORMAT_MOSAIC_GIF;
    return FORMAT_MOSAIC_IMG;
}

namespace
{
// Quick image: the size comes from the image itself and the record is a copy of the first input's.
int PreparaEntradaRapida(PARAMETRES_MOSAIC *p, uint32_t k, ENTRADA_MOSAIC *e, bool conservada)
{
    const char *nom = e->Nom;
    ENVOLUPANT env;
    if (!EnvolupantEntrada(p, k, &env)) return 1;
    uint32_t columnes = 0, files = 0;
    // The last case can only be JPEG, since AfegeixEntrada does not send IMG inputs down this
    // path.
    int r = e->Format == FORMAT_MOSAIC_GIF ? DonaColumnesFilesGIF(nom, &columnes, &files)
            : e->Format == FORMAT_MOSAIC_PNG
                ? DonaMidaImatgePNG(nom, &columnes, &files, nullptr, nullptr, nullptr)
                : DonaMidaImatgeJPEG(nom, &columnes, &files, nullptr, nullptr, nullptr);
    if (r != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom);
        return 1;
    }
    // Slot 0 still has its record at this point: this path needs an earlier accepted entry, and
    // accepted entries are not removed until all the inputs have been added. A record kept from
    // before is reused instead of copied.
    if (!conservada && !(e->MD = DuplicaMetaDades(p->Entrades[0].MD, 0))) return 1;
    CONJUNT_BANDES *c = DonaConjuntBandesMosaic(e->MD);
    for (uint32_t i = 0; c && i < c->n_bandes; i++)
    {
        c->bandes[i].columns = static_cast<int32_t>(columnes);
        c->bandes[i].rows = static_cast<int32_t>(files);
        // The copied bands still name the first input's file. Without this change, the search by
        // file name in AfegeixEntrada would not find this image's bands.
        if (!CopiaTextMosaic(&c->bandes[i].NomFitxer, nom)) return 1;
    }
    const std::string avis = std::string("\n(") + nom + ")";
    PosaEnvolupantBandes(e->MD, env, avis.c_str(), true);
    e->MD->Ambit.EXTENT = env;
    e->MD->Ambit.AmbitGlobal = env;
    return 0;
}

// Builds input k in the first free slot and raises the counter only as its last step. Returns 1
// for an error that stops the whole preparation. Returns 0 when the input is accepted and also
// when it is skipped for another reference system; in that case the counter stays, and the next
// input reuses the slot.
int AfegeixEntrada(PARAMETRES_MOSAIC *p, uint32_t k)
{
    const uint32_t n = p->NEntradesAcceptades;
    ENTRADA_MOSAIC *e = &p->Entrades[n];
    const char *nom = p->NomsEntrada[k];
    // A record already in the slot is kept only if its name is the very same pointer as this
    // input's. Equal text at another address counts as another file, and its record is read again.
    if (e->MD && e->Nom != nom)
    {
        AlliberaMetaDades(e->MD);
        e->MD = nullptr;
    }
    const bool conservada = e->MD != nullptr;
    e->Nom = nom;
    e->NomPaleta = p->PaletesEntrada ? p->PaletesEntrada[k] : nullptr;
    e->Format = DonaFormatEntradaMosaic(nom);
    const std::string nom_md = NomAmbExtensio(nom);
    // An IMG composite is made of IMG rasters, a GIF one of GIF images (their colour indices), a
    // JPEG or PNG one of images of its own kind or of IMG rasters turned into colours: the rows
    // of other kinds have another layout.
    const bool jpeg_sortida =
        p->FormatSortida == FORMAT_MOSAIC_JPEG_GRIS || p->FormatSortida == FORMAT_MOSAIC_JPEG_RGB;
    // DonaFormatEntradaMosaic returns only the grey code for a JPEG, so this one test covers
    // colour JPEGs too.
    const bool jpeg_entrada = e->Format == FORMAT_MOSAIC_JPEG_GRIS;
    const bool admesa = p->FormatSortida == FORMAT_MOSAIC_IMG   ? e->Format == FORMAT_MOSAIC_IMG
                        : p->FormatSortida == FORMAT_MOSAIC_GIF ? e->Format == FORMAT_MOSAIC_GIF
                        : jpeg_sortida ? jpeg_entrada || e->Format == FORMAT_MOSAIC_IMG
                                       : e->Format == FORMAT_MOSAIC_PNG || e->Format == FORMAT_MOSAIC_IMG;
    // A format that does not fit the output is fatal for the whole request; the input is not just
    // skipped.
    if (!admesa)
    {
        char ext[MIDA_CAMI];
        DonaExtensio(ext, sizeof ext, nom);
        MostraErrorFormat("%s -> %s", nom,
                          FormataMissatge(msg_general::Extensio_fitxer_incorrecta_s, ext).c_str());
        return 1;
    }

    // Quick image gives later inputs a copy of the first one's record; an IMG input there still
    // needs its own record, since no image size can be had without it.
    const bool rapida = n > 0 && (p->Opcions & MOSAIC_IMATGE_RAPIDA) &&
                        p->FormatSortida != FORMAT_MOSAIC_IMG && e->Format != FORMAT_MOSAIC_IMG;
    if (!rapida)
    {
        if (!conservada)
        {
            const uint32_t r = LlegeixMetaDades(nom_md.c_str(), &e->MD, nullptr, p->OpcionsLecturaMD);
            // The result is a set of flags. A record that was read but has no band set fails as
            // well, and that is the case this code reports itself.
            if ((r & MD_LLEGIDA_NO_USABLE) || !DonaConjuntBandesMosaic(e->MD))
            {
                if (!(r & MD_LLEGIDA_NO_USABLE))
                    MostraErrorFormat("%s -> %s", nom_md.c_str(),
                                      FormataMissatge(msg_general::Error_lectura_MD_original).c_str());
                AlliberaMetaDades(e->MD);
                e->MD = nullptr;
                return 1;
            }
        }
        // With totes false, the caller's envelope goes only to bands without a position of their
        // own; bands with one keep it.
        if (p->EnvolupantsEntrada)
            PosaEnvolupantBandes(e->MD, p->EnvolupantsEntrada[k], nom_md.c_str(), false);
    }
    else if (PreparaEntradaRapida(p, k, e, conservada) != 0)
        return 1;
    e->Estat |= ESTAT_ENTRADA_USABLE;

    CONJUNT_BANDES *c = DonaConjuntBandesMosaic(e->MD);
    const bool per_bandes = (p->Opcions & MOSAIC_PER_BANDES) != 0;
    // Outside per-band mode OmpleBandaSortida looks only at band 0, so the band that belongs to
    // this file has to be moved there. GIF inputs keep the order of their record.
    if (!per_bandes && e->Format != FORMAT_MOSAIC_GIF)
    {
        if (e->Format == FORMAT_MOSAIC_JPEG_GRIS || e->Format == FORMAT_MOSAIC_PNG)
        {
            const int32_t i0 = CercaBandaPerFitxer(c, nom, 0);
            if (i0 < 0)
            {
                MissatgeFaltaBanda();
                return 1;
            }
            MouBanda(c, static_cast<uint32_t>(i0), 0);
            // Searched after the move, by file name and not by position, so the new order does not
            // matter. The image counts as colour only if both 1 and 2 are found besides 0.
            const bool rgb = CercaBandaPerFitxer(c, nom, 1) >= 0 && CercaBandaPerFitxer(c, nom, 2) >= 0;
            // The first entry may turn a grey JPEG output into RGB. From the second on the output
            // is fixed, and a grey image offered to a colour output, or the reverse, ends the
            // preparation with a message. A PNG output counts as colour in that check.
            if (n == 0)
            {
                if (rgb && e->Format == FORMAT_MOSAIC_JPEG_GRIS) e->Format = FORMAT_MOSAIC_JPEG_RGB;
                if (rgb && p->FormatSortida == FORMAT_MOSAIC_JPEG_GRIS)
                    p->FormatSortida = FORMAT_MOSAIC_JPEG_RGB;
            }
            else
            {
                if (rgb && e->Format == FORMAT_MOSAIC_JPEG_GRIS) e->Format = FORMAT_MOSAIC_JPEG_RGB;
                const bool sortida_rgb =
                    p->FormatSortida == FORMAT_MOSAIC_JPEG_RGB || p->FormatSortida == FORMAT_MOSAIC_PNG;
                if ((rgb && p->FormatSortida == FORMAT_MOSAIC_JPEG_GRIS) || (!rgb && sortida_rgb))
                {
                    MostraErrorMissatge(msg_general::Barreja_gris_color_s, nom);
                    return 1;
                }
            }
            // A quality of 0 means none is recorded. The value 75 set here is what
            // OmpleBandaSortida later finds when the request asks for no quality.
            if (e->Format != FORMAT_MOSAIC_PNG && e->MD->DescripcioGeneral.AspectesTecnics.QualitatJPEG == 0)
                e->MD->DescripcioGeneral.AspectesTecnics.QualitatJPEG = 75;
            if (e->Format == FORMAT_MOSAIC_PNG && rgb)
            {
                // Each index is looked up just before its move, because moving a band can shift
                // the positions of the others.
                MouBanda(c, static_cast<uint32_t>(CercaBandaPerFitxer(c, nom, 1)), 1);
                MouBanda(c, static_cast<uint32_t>(CercaBandaPerFitxer(c, nom, 2)), 2);
            }
        }
        else
        {
            if (p->FormatSortida == FORMAT_MOSAIC_JPEG_GRIS) p->FormatSortida = FORMAT_MOSAIC_JPEG_RGB;
            char base[MIDA_CAMI];
            // The record names its image with ".img", whatever the input was called: both "relleu"
            // and "relleu.rel" are searched as "relleu.img".
            CopiaCamiSenseExtensio(base, sizeof base, nom);
            const std::string fitxer = std::string(base) + ".img";
            const int32_t i0 = CercaBandaPerFitxer(c, fitxer.c_str(), 0);
            if (i0 < 0)
            {
                MissatgeFaltaBanda();
                return 1;
            }
            MouBanda(c, static_cast<uint32_t>(i0), 0);
        }
    }

    METADADES_CAPA *out = p->MDSortida;
    CONJUNT_BANDES *cs = DonaConjuntBandesMosaic(out);
    // The first accepted entry shapes the output: 3 bands for RGB JPEG or PNG, 1 for grey JPEG or
    // outside per-band mode, otherwise as many as the entry has. A 7-band IMG gives 7 output bands
    // in per-band mode and 1 without it.
    if (n == 0)
    {
        const bool rgb = p->FormatSortida == FORMAT_MOSAIC_JPEG_RGB || p->FormatSortida == FORMAT_MOSAIC_PNG;
        uint32_t nb;
        if (rgb)
            nb = 3;
        else if (p->FormatSortida == FORMAT_MOSAIC_JPEG_GRIS || !per_bandes)
            nb = 1;
        else
            nb = c->n_bandes;
        if (nb > 0)
        {
            // The new array is made before the old bands are released, so a failed allocation
            // leaves the output record whole.
            BANDA_RASTER *bandes = CreaBandes(nb);
            if (!bandes) return 1;
            for (uint32_t i = 0; i < cs->n_bandes; i++)
                AlliberaBanda(&cs->bandes[i]);
            free(cs->bandes);
            cs->bandes = bandes;
            cs->n_bandes = nb;
            // Colour outputs number their channels 0, 1, 2; in other outputs each band is channel
            // 0 of its own file.
            for (uint32_t i = 0; i < nb; i++)
                bandes[i].canal = rgb ? i : 0;
        }
        // The output takes its reference system from this entry; the names of later inputs are
        // compared with it, ignoring case.
        out->SistRefHoritzontal.HorizontalSystemDefinition =
            e->MD->SistRefHoritzontal.HorizontalSystemDefinition;
        CopiaCadenaLimitada(out->SistRefHoritzontal.HorizontalSystemIdentifier,
                            e->MD->SistRefHoritzontal.HorizontalSystemIdentifier,
                            sizeof out->SistRefHoritzontal.HorizontalSystemIdentifier);
        CopiaCadenaLimitada(out->SistRefHoritzontal.unitats, e->MD->SistRefHoritzontal.unitats,
                            sizeof out->SistRefHoritzontal.unitats);
    }
    else
    {
        // In per-band mode output band b is built from band b of every input, so the counts have
        // to agree; a difference is fatal.
        if (per_bandes && c->n_bandes != cs->n_bandes)
        {
            MostraErrorMissatge(msg_general::Nombre_bandes_diferent_s, nom);
            return 1;
        }
        const char *sortida = DonaNomSistRefMD(&out->SistRefHoritzontal);
        // Copied before the second call, so the comparison does not depend on the first pointer
        // staying valid.
        const std::string s_sortida = sortida ? sortida : "";
        const char *entrada = DonaNomSistRefMD(&e->MD->SistRefHoritzontal);
        const std::string s_entrada = entrada ? entrada : "";
        if (!KxIgualsSenseCas1252(s_sortida, s_entrada))
        {
            MostraErrorFormat("%s\n", FormataMissatge(msg_general::Inconsistencia_sist_ref_fitxers, s_sortida,
                                                      s_entrada, p->Entrades[0].Nom, nom)
                                          .c_str());
            // Another reference system costs only this input: it is reported and emptied, and the
            // 0 lets the request go on without it.
            DescartaEntrada(e);
            return 0;
        }
    }
    p->NEntradesAcceptades++;
    return 0;
}
} // namespace

int AfegeixEntradaMosaic(PARAMETRES_MOSAIC *p, uint32_t k)
{
    // A 0 does not prove that the input was added; NEntradesAcceptades tells whether it was.
    if (AfegeixEntrada(p, k) == 0) return 0;
    // A failed entry keeps nothing, so that the entries to release are the counted ones.
    ENTRADA_MOSAIC *e = &p->Entrades[p->NEntradesAcceptades];
    AlliberaMetaDades(e->MD);
    e->MD = nullptr;
    e->Estat = 0;
    return 1;
}

namespace
{
// Drops entries that are not binary files (fatal) or whose cells are not square.
int ComprovaEntrades(PARAMETRES_MOSAIC *p)
{
    for (uint32_t i = 0; i < p->NEntradesAcceptades; i++)
    {
        ENTRADA_MOSAIC *e = &p->Entrades[i];
        if (!(e->Estat & ESTAT_ENTRADA_USABLE) || !e->MD) continue;
        // Stops the whole request, unlike non-square cells below, which cost only the entry.
        if (e->MD->DescripcioGeneral.AspectesTecnics.TipusEstructura != 1)
        {
            MostraErrorFormat("%s -> %s", NomAmbExtensio(e->Nom).c_str(),
                              FormataMissatge(msg_general::Ha_de_ser_fitxer_binari).c_str());
            return 1;
        }
        CONJUNT_BANDES *c = DonaConjuntBandesMosaic(e->MD);
        char unitats[MIDA_UNITATS_MD];
        DonaUnitatsSistRefMD(unitats, e->MD, nullptr);
        for (uint32_t b = 0; c && b < c->n_bandes; b++)
        {
            if (CostatsCellaIguals(c->bandes[b].CellX, c->bandes[b].CellY, unitats)) continue;
            const std::string nom = NomAmbExtensio(e->Nom);
            MostraErrorFormat("%s\n%s\n%s",
                              FormataMissatge(msg_general::Celles_no_quadrades_lf_lf, c->bandes[b].CellY,
                                              c->bandes[b].CellX)
                                  .c_str(),
                              nom.c_str(),
                              FormataMissatge(msg_general::Fitxer_s_no_es_fara_servir, nom).c_str());
            // This frees the record that c points into, so the loop over its bands must end here.
            DescartaEntrada(e);
            break;
        }
    }
    return 0;
}

// The file name of output band b built from band s of the first entry f.
std::string NomFitxerBanda(const PARAMETRES_MOSAIC *p, const BANDA_RASTER &bf, uint32_t b)
{
    const char *ext = p->ExtSortida ? p->ExtSortida : "";
    if (p->Opcions & MOSAIC_PER_BANDES)
    {
        const char *fitxer = bf.NomFitxer ? bf.NomFitxer : "";
        char dir_banda[MIDA_CAMI], dir_sortida[MIDA_CAMI];
        CopiaDirectoriDeCami(dir_banda, sizeof dir_banda, fitxer);
        CopiaDirectoriDeCami(dir_sortida, sizeof dir_sortida, p->NomSortida);
        char nom[MIDA_CAMI];
        // If either path has no folder part, the places count as different and the prefix is not
        // used.
        const bool mateix_lloc =
            dir_banda[0] && dir_sortida[0] && EsMateixFitxer(dir_banda, dir_sortida, false, nullptr) == 1;
        // The band keeps its input's file name when it goes to another folder or when there is no
        // prefix. The prefix serves only for output beside the inputs, where the same name would
        // collide.
        if (!p->PrefixBandes || EsCadenaEnBlanc(p->PrefixBandes) || !mateix_lloc)
        {
            CopiaNomFitxerDeCami(nom, sizeof nom, fitxer);
            const char *resolt = ResolCamiRelatiu(dir_sortida, nom, true);
            const std::string fet = resolt ? resolt : nom;
            // Never the input's own file: it is read while the band is written.
            if (EsMateixFitxer(fet.c_str(), fitxer, false, nullptr) == 1)
            {
                char base[MIDA_CAMI];
                CopiaCamiSenseExtensio(base, sizeof base, p->NomSortida);
                // With output "/out/mos.rel", b = 1 and extension ".img" this gives
                // "/out/mos_2.img".
                return std::string(base) + "_" + std::to_string(b + 1) + ext;
            }
            return fet;
        }
        char sense_ext[MIDA_CAMI];
        CopiaCamiSenseExtensio(sense_ext, sizeof sense_ext, fitxer);
        size_t fi = strlen(sense_ext), ini = fi;
        // Finds the digits that end the input's name and keeps them as text, leading zeros
        // included. Prefix "mos" and input "banda_04.img" give "mos_04.img"; without final digits
        // the band's number from 1 is used.
        while (ini > 0 && sense_ext[ini - 1] >= '0' && sense_ext[ini - 1] <= '9')
            ini--;
        const std::string fet = std::string(p->PrefixBandes) + "_" +
                                (ini < fi ? std::string(sense_ext + ini) : std::to_string(b + 1)) + ext;
        CopiaCadenaLimitada(nom, fet.c_str(), sizeof nom);
        const char *resolt = ResolCamiRelatiu(dir_sortida, nom, true);
        return resolt ? resolt : nom;
    }
    // OmpleBandaSortida stores this empty name as a null one, so the band has no file.
    if (p->Opcions & MOSAIC_SENSE_IMATGE) return "";
    if (p->NomsTesselles && p->NomsTesselles[0]) return p->NomsTesselles[0];
    if (p->NomSortida)
    {
        char base[MIDA_CAMI];
        CopiaCamiSenseExtensio(base, sizeof base, p->NomSortida);
        return std::string(base) + ext;
    }
    return "";
}

// Fills output band b. The first usable entry that has the source band supplies name, cell size,
// units, description and NODATA; each later one must match it in cell size and units or is
// removed, and for IMG it may widen the data type. Returns 0 without filling anything if no entry
// is usable, which PreparaMosaicRaster checks afterwards.
int OmpleBandaSortida(PARAMETRES_MOSAIC *p, uint32_t b)
{
    CONJUNT_BANDES *cs = DonaConjuntBandesMosaic(p->MDSortida);
    BANDA_RASTER &bo = cs->bandes[b];
    const bool per_bandes = (p->Opcions & MOSAIC_PER_BANDES) != 0;
    const uint32_t s = per_bandes ? b : 0;
    const bool img = p->FormatSortida == FORMAT_MOSAIC_IMG;
    const bool jpeg =
        p->FormatSortida == FORMAT_MOSAIC_JPEG_GRIS || p->FormatSortida == FORMAT_MOSAIC_JPEG_RGB;
    int8_t a = 0;
    bool primera = true;
    char unitats_sortida[MIDA_UNITATS_MD];
    DonaUnitatsSistRefMD(unitats_sortida, p->MDSortida, nullptr);
    for (uint32_t i = 0; i < p->NEntradesAcceptades; i++)
    {
        ENTRADA_MOSAIC *e = &p->Entrades[i];
        if (!(e->Estat & ESTAT_ENTRADA_USABLE) || !e->MD) continue;
        CONJUNT_BANDES *c = DonaConjuntBandesMosaic(e->MD);
        if (!c || s >= c->n_bandes) continue;
        const BANDA_RASTER &bi = c->bandes[s];
        // A band without a recorded type is taken as byte, code 1.
        const int8_t codi = bi.TipusCompressio ? bi.TipusCompressio->codi : 1;
        if (primera)
        {
            primera = false;
            p->EntradaReferencia = i;
            if (jpeg)
            {
                // The quality is chosen in this order: the one requested, that of the first usable
                // entry if it is a JPEG, then 75.
                uint16_t q = p->QualitatJPEGDemanada;
                if (q == 0 && (e->Format == FORMAT_MOSAIC_JPEG_GRIS || e->Format == FORMAT_MOSAIC_JPEG_RGB))
                    q = static_cast<uint16_t>(e->MD->DescripcioGeneral.AspectesTecnics.QualitatJPEG);
                if (q == 0) q = 75;
                p->MDSortida->DescripcioGeneral.AspectesTecnics.QualitatJPEG = static_cast<int16_t>(q);
            }
            const std::string nom = NomFitxerBanda(p, bi, b);
            if (img) a = CombinaTipusMosaic(a, codi);
            if (!CopiaTextMosaic(&bo.NomFitxer, nom.empty() ? nullptr : nom.c_str())) return 1;
            if (p->NomsBandesSortida && b < p->NBandesSortida &&
                !CopiaTextMosaic(&p->NomsBandesSortida[b], nom.c_str()))
                return 1;
            // One side serves for both because ComprovaEntrades has already removed inputs with
            // non-square cells; it must run before this method.
            bo.CellX = bo.CellY = bi.CellX;
            CopiaCadenaLimitada(bo.unitats, bi.unitats, sizeof bo.unitats);
            bo.MostrarUnitats = bi.MostrarUnitats;
            if (bi.DescripcioBanda && CopiaDescripcioBanda(&bo.DescripcioBanda, bi.DescripcioBanda)) return 1;
            p->MDSortida->DescripcioGeneral.AspectesTecnics.TipusEstructura = 1;
            // JPEG is lossy, so an exact NODATA value would not survive compression, and none is
            // declared for it.
            if (!jpeg && bi.TeNODATA)
            {
                bo.TeNODATA = bi.TeNODATA;
                bo.ValorNODATA = bi.ValorNODATA;
                if (!CopiaTextMosaic(&bo.TextNODATA, bi.TextNODATA)) return 1;
                CopiaCadenaLimitada(bo.NODATADef, bi.NODATADef, sizeof bo.NODATADef);
            }
            // Outputs other than IMG take the first entry's code as it is; only IMG combines the
            // types of all its entries.
            if (!img) a = codi;
            continue;
        }
        char unitats[MIDA_UNITATS_MD];
        DonaUnitatsSistRefMD(unitats, e->MD, nullptr);
        if (!CostatsCellaSemblants(bo.CellX, bi.CellX, unitats))
        {
            MostraErrorFormat("%s\n", FormataMissatge(msg_general::Mida_cella_diferent_s_lf_lf,
                                                      NomAmbExtensio(e->Nom), bi.CellX, bo.CellX)
                                          .c_str());
            // Removes the whole entry, not just this band, so the calls for the following bands
            // pass over it. Nothing may be read through bi after this.
            DescartaEntrada(e);
            continue;
        }
        if (!SonUnitatsEquivalents(unitats_sortida, unitats))
        {
            const std::string nom = NomAmbExtensio(e->Nom);
            MostraErrorFormat("%s\n%s\n%s",
                              FormataMissatge(msg_general::Inconsistencia_unitats_fitxers, unitats_sortida,
                                              unitats, p->Entrades[p->EntradaReferencia].Nom, e->Nom)
                                  .c_str(),
                              nom.c_str(),
                              FormataMissatge(msg_general::Fitxer_s_no_es_fara_servir, nom).c_str());
            DescartaEntrada(e);
            continue;
        }
        if (img) a = CombinaTipusMosaic(a, codi);
    }
    if (primera) return 0; // no usable entry: the caller stops
    // Only a positive plain code is turned: integer 2 becomes -2, while a type that is already RLE
    // stays as it is.
    if (img && (p->Opcions & MOSAIC_FORCA_RLE) && !EsTipusRLE(a) && a > 0) a = static_cast<int8_t>(-a);
    const TIPUS_DADA_RASTER *tipus = nullptr;
    if (!DonaTipusDadaDeCodi(&tipus, a) || !tipus)
    {
        MostraErrorMissatge(msg_general::Tipus_dada_desconegut_d, static_cast<int>(a));
        return 1;
    }
    bo.TipusCompressio = tipus;
    return 0;
}

bool HiHaUsable(const PARAMETRES_MOSAIC *p)
{
    for (uint32_t i = 0; i < p->NEntradesAcceptades; i++)
        if ((p->Entrades[i].Estat & ESTAT_ENTRADA_USABLE) && p->Entrades[i].MD) return true;
    return false;
}
} // namespace

// Returns 0 when the request is ready, or when no input fits and the options ask to stop quietly;
// the caller tells these apart by NEntradesAcceptades. Returns 1 after a failure. The steps depend
// on their order: the envelope selects the inputs, the first accepted one creates the bands, and
// the checks on cells come before the bands are filled.
int PreparaMosaicRaster(PARAMETRES_MOSAIC *p)
{
    if (p->ModeAmbit == 1)
    {
        InicialitzaEnvolupantBuit(&p->AmbitSortida);
        // An input whose envelope cannot be read or is not valid adds nothing to the union, but
        // the loop below still tries to add it, since this mode has no envelope test there.
        for (uint32_t k = 0; k < p->NEntrades; k++)
        {
            ENVOLUPANT env;
            if (EnvolupantEntrada(p, k, &env) && EsEnvolupantMosaicValid(env)) Amplia(&p->AmbitSortida, env);
        }
    }
    else
        p->AmbitSortida = p->AmbitDemanat;
    const ENVOLUPANT &o = p->AmbitSortida;
    // The tolerance is 1e-8 of the output's height and serves both axes: a height of 10000 gives
    // 0.0001.
    const double t = 1e-5 * 0.001 * (o.MaxY - o.MinY);

    AlliberaMetaDades(p->MDSortida);
    if (!(p->MDSortida = CreaMetaDades())) return 1;
    p->MDSortida->DescripcioGeneral.objects = 'I';
    if (!CreaTaulaBDBandes(&p->MDSortida->TaulaBD))
    {
        AlliberaMetaDades(p->MDSortida);
        p->MDSortida = nullptr;
        return 1;
    }
    // The composite's bands are what its ".rel" describes: they are written with it.
    p->MDSortida->TaulaBD.NoEscriureAlREL = 0;
    // Only the count is reset. Records already in the slots stay, and AfegeixEntrada decides
    // whether each can be reused.
    p->NEntradesAcceptades = 0;

    for (uint32_t k = 0; k < p->NEntrades; k++)
    {
        if (p->ModeAmbit != 1)
        {
            ENVOLUPANT e;
            if (!EnvolupantEntrada(p, k, &e) || !EsEnvolupantMosaicValid(e)) continue;
            bool afegeix;
            // Overlap must exceed the tolerance on both axes, so neighbours that merely share an
            // edge stay out: with e.MaxX and o.MinX both 1000, 1000 < 1000 - t fails.
            if (!(p->Opcions & MOSAIC_PER_CENTRE))
                afegeix =
                    e.MinX < o.MaxX - t && o.MinX < e.MaxX - t && e.MinY < o.MaxY - t && o.MinY < e.MaxY - t;
            else if (e.MaxX > o.MaxX + t && e.MinX < o.MinX - t && e.MaxY > o.MaxY + t && e.MinY < o.MinY - t)
                afegeix = false;
            else
            {
                // The centre must lie strictly inside the output: for an output from 0 to 100 in
                // X, an input from 90 to 130 has its centre at 110 and is left out. An input that
                // exceeds the output on all four sides was already refused above, wherever its
                // centre lies.
                const double cx = (e.MinX + e.MaxX) / 2, cy = (e.MinY + e.MaxY) / 2;
                afegeix = cx > o.MinX && cx < o.MaxX && cy > o.MinY && cy < o.MaxY;
            }
            if (!afegeix) continue;
        }
        if (AfegeixEntradaMosaic(p, k)) return 1;
    }

    // Tells the rest of the program whether the only entry was taken despite failing the envelope
    // test.
    EntradaForcadaMosaic = 0;
    if (p->NEntradesAcceptades == 0)
    {
        // This is a successful return with no entries and an output record without filled bands,
        // so the caller must look at the count before going on.
        if (p->OpcionsBasiques & MOSAIC_BASIC_NOMES_AMB_ENTRADES)
        {
            MostraInformacioFormat("%s\n%s", FormataMissatge(msg_general::Cap_entrada_dins_ambit).c_str(),
                                   FormataMissatge(msg_general::No_es_pot_continuar).c_str());
            return 0;
        }
        EntradaForcadaMosaic = 1;
        // The first input is added without an envelope test, so that the output still gets bands,
        // a type and a reference system.
        if (p->NEntrades > 0 && AfegeixEntradaMosaic(p, 0)) return 1;
        // Reached only when the request has no inputs: a first entry is either added or fails, as
        // the reference system is compared only from the second on.
        if (p->NEntradesAcceptades == 0)
        {
            ErrorIntern(__LINE__, "mosaic");
            return 1;
        }
    }

    // An array that belongs to the caller is not resized. Shrinking may move the array, so
    // pointers to entries must be taken after this; if realloc fails, the larger array simply
    // stays in use.
    if (p->NEntradesAcceptades != p->NEntrades && !(p->Opcions & MOSAIC_ENTRADES_DEL_CRIDADOR))
    {
        const uint32_t n = std::max<uint32_t>(1, p->NEntradesAcceptades);
        void *nou = realloc(p->Entrades, n * sizeof(ENTRADA_MOSAIC));
        if (nou) p->Entrades = static_cast<ENTRADA_MOSAIC *>(nou);
    }

    if (ComprovaEntrades(p)) return 1;

    CONJUNT_BANDES *cs = DonaConjuntBandesMosaic(p->MDSortida);
    const uint32_t n_bandes = cs->n_bandes ? cs->n_bandes : 1;
    if (p->Opcions & MOSAIC_RETORNA_NOMS)
    {
        // Zeroed, so a name that is never filled reads as null. At least one place is reserved
        // even if the output has no bands.
        if (!(p->NomsBandesSortida = static_cast<char **>(calloc(n_bandes, sizeof(char *)))))
        {
            MostraSenseMemoria();
            return 1;
        }
        p->NBandesSortida = n_bandes;
    }
    // Each call may remove more entries, so the check for a remaining usable one has to wait until
    // the last band is done.
    for (uint32_t b = 0; b < cs->n_bandes; b++)
        if (OmpleBandaSortida(p, b)) return 1;
    // Every input may have been dropped on the way: there is nothing to build the composite of.
    if (!HiHaUsable(p))
    {
        MostraErrorFormat("%s\n%s", FormataMissatge(msg_general::Cap_entrada_dins_ambit).c_str(),
                          FormataMissatge(msg_general::No_es_pot_continuar).c_str());
        return 1;
    }
    return 0;
}

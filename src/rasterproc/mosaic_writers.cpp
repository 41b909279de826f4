/*
 * Turns composite rows into output files, with one SORTIDA_MOSAIC slot per open file holding its
 * handle, format writer, row offsets and value range. ObreSortidesMosaic fills the slots,
 * EscriuFilaSortidesMosaic cuts each row among them, CanviaFilaTessellesMosaic moves them on to
 * the next row of tiles, and TancaSortidesMosaic finishes the last one. A slot must be closed
 * before it is opened again, because opening overwrites its fields. The range gathered while
 * writing decides at closing whether the file is kept. ReobreEntradaMosaic stands apart: it gives
 * a parked input a new handle without disturbing its decoder.
 */
#include "rasterproc/mosaic_writers.h"

#include "dbf/table_handle_types.h"
#include "formats/gif_access.h"
#include "formats/jpeg_banded.h"
#include "formats/png_rows.h"
#include "general/file_protection.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/raster_bands.h"
#include "img/raster_data_files.h"
#include "img/raster_data_types.h"
#include "img/img_row_index.h"
#include "img/img_rows.h"
#include "img/row_nodata.h"
#include "rel/metadata_record.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The type tag is what makes the cast valid: a record whose table is of another kind gives null,
// and callers treat that as "no bands".
CONJUNT_BANDES *Conjunt(const METADADES_CAPA *md)
{
    if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES) return nullptr;
    return static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
}

// Null when the output has no band table or b lies past its end, so each caller tests the result
// before using it.
BANDA_RASTER *BandaSortida(const PARAMETRES_MOSAIC *p, uint32_t b)
{
    CONJUNT_BANDES *c = Conjunt(p->MDSortida);
    return c && b < c->n_bandes ? &c->bandes[b] : nullptr;
}

// The bound is at least 1, so entry 0 can serve as the reference even while no input has been
// accepted: with 0 accepted, index 0 passes and index 1 gives null.
const ENTRADA_MOSAIC *Referencia(const PARAMETRES_MOSAIC *p)
{
    return p->Entrades && p->EntradaReferencia < std::max<uint32_t>(1, p->NEntradesAcceptades)
               ? &p->Entrades[p->EntradaReferencia]
               : nullptr;
}

// A null or empty `fitxer` falls back to the output's own name. The extension is replaced, not
// added: "a/b.img" with ".jpg" gives "a/b.jpg", and with no ExtSortida the name is left without
// one.
std::string NomSortidaAmbExtensio(const PARAMETRES_MOSAIC *p, const char *fitxer)
{
    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base,
                           fitxer && *fitxer ? fitxer : (p->NomSortida ? p->NomSortida : ""));
    return std::string(base) + (p->ExtSortida ? p->ExtSortida : "");
}

// Decimal digits of n, with 1 for 0: 9 gives 1, and 10 is divided once to 1 and gives 2.
uint32_t Digits(uint32_t n)
{
    uint32_t d = 1;
    while (n >= 10)
    {
        n /= 10;
        d++;
    }
    return d;
}

// The output file of band b when it is not a tile.
std::string NomFitxerSortida(PARAMETRES_MOSAIC *p, uint32_t b)
{
    BANDA_RASTER *bo = BandaSortida(p, b);
    // Without a prefix the band's recorded name is used and the record is left as it is; only the
    // prefixed path below rewrites it.
    if (!p->PrefixBandes) return NomSortidaAmbExtensio(p, bo ? bo->NomFitxer : nullptr);
    const ENTRADA_MOSAIC *e0 = p->Entrades ? &p->Entrades[0] : nullptr;
    // The number in the name comes from the first input's record, so it can differ from the band's
    // position in the output; without that record it is the position counted from 1.
    const uint32_t n = e0 && e0->MD ? DonaNumeroBanda(e0->MD, b) : b + 1;
    const char *ext = p->ExtSortida ? p->ExtSortida : "";
    std::string nom;
    // A band number of 0 counts as "no number", and the name then takes the position: b = 4 with
    // prefix "P" gives "P_5" plus the extension.
    if (n != 0)
        nom = std::string(p->PrefixBandes) + "_" + std::to_string(n) + ext;
    else
    {
        CONJUNT_BANDES *c = Conjunt(p->MDSortida);
        const uint32_t n_bandes =
            p->FormatSortida == FORMAT_MOSAIC_IMG || p->FormatSortida == FORMAT_MOSAIC_GIF
                ? (c ? c->n_bandes : 1)
                : 1;
        const int32_t d = static_cast<int32_t>(Digits(n_bandes)) - static_cast<int32_t>(Digits(b));
        const int32_t resta = 255 - static_cast<int32_t>(strlen(p->PrefixBandes) + strlen(p->NomSortida));
        if (resta < d) return NomSortidaAmbExtensio(p, bo ? bo->NomFitxer : nullptr);
        nom = std::string(p->PrefixBandes) + "_" + std::to_string(b + 1) + ext;
    }
    char dir[MIDA_CAMI], cami[MIDA_CAMI];
    // The prefix carries no directory of the output, so the name is resolved against the directory
    // of NomSortida; if that gives null, the unresolved name is used.
    CopiaDirectoriDeCami(dir, sizeof dir, p->NomSortida);
    CopiaCadenaLimitada(cami, nom.c_str(), sizeof cami);
    const char *resolt = ResolCamiRelatiu(dir, cami, true);
    nom = resolt ? resolt : cami;
    // The name is also stored in the output's band record, so that the metadata points to the file
    // really written. The old string is released with free, so NomFitxer must always hold heap
    // memory or null.
    if (bo)
    {
        free(bo->NomFitxer);
        bo->NomFitxer = strdup(nom.c_str());
    }
    return nom;
}
} // namespace

// Every tile but the last has the truncated width; the last takes what remains. With 10 columns in
// 3 tiles, w = 3 and the widths are 3, 3 and 10 - 3 * 2 = 4. A count of 0 is read as 1, which
// gives the full width.
int32_t DonaAmpladaTessellaMosaic(const PARAMETRES_MOSAIC *p, int32_t columnes, uint32_t i)
{
    const uint32_t nx = p->NTessellesX ? p->NTessellesX : 1;
    const int32_t w = columnes / static_cast<int32_t>(nx);
    return i + 1 < nx ? w : columnes - w * static_cast<int32_t>(nx - 1);
}

// Same rule for rows. With fewer rows than tiles, h is 0 and the last tile gets them all: 2 rows
// in 3 tiles give 0, 0 and 2.
int32_t DonaAlcadaTessellaMosaic(const PARAMETRES_MOSAIC *p, int32_t files, uint32_t j)
{
    const uint32_t ny = p->NTessellesY ? p->NTessellesY : 1;
    const int32_t h = files / static_cast<int32_t>(ny);
    return j + 1 < ny ? h : files - h * static_cast<int32_t>(ny - 1);
}

int ObreSortidaMosaic(PARAMETRES_MOSAIC *p, uint32_t banda, int32_t columnes, int32_t files,
                      uint32_t tessella, uint32_t slot)
{
    SORTIDA_MOSAIC *s = &p->Sortides[slot];
    const std::string nom =
        p->NomsTesselles ? std::string(p->NomsTesselles[tessella]) : NomFitxerSortida(p, banda);
    // The slot keeps the name for the messages and the deletion at closing, so a name that would
    // not fit with its terminator is refused. The test comes before the question and the setting
    // aside, so a refusal leaves the disk untouched.
    if (nom.size() >= sizeof s->NomFitxer)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom);
        return 1;
    }
    if (!(p->Opcions & MOSAIC_NO_PREGUNTIS) && !ComprovaSobreescripturaFitxer(nom.c_str(), 2)) return 1;
    // An earlier file of the name is set aside, not emptied: the run's journal puts it back when
    // the run fails.
    if (p->Proteccio && !p->Proteccio->Aparta(nom)) return 1;
    FILE *f = ObreFitxer(nom.c_str(), "wb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom);
        return 1;
    }
    CopiaCadenaLimitada(s->NomFitxer, nom.c_str(), sizeof s->NomFitxer);
    s->Columnes = columnes;
    s->Files = files;
    // Just one of the two handles is set, according to the output format; TancaSortidaMosaic
    // relies on this to find the file to close.
    if (p->FormatSortida == FORMAT_MOSAIC_IMG)
    {
        s->FitxerIMG = f;
        s->Fitxer = nullptr;
    }
    else
    {
        s->Fitxer = f;
        s->FitxerIMG = nullptr;
    }
    const ENTRADA_MOSAIC *ref = Referencia(p);
    // With a reference that is not IMG the range starts as 0 to 255, which is neither empty nor
    // constant, so neither test at closing can delete the file. Otherwise it starts inverted: the
    // first value written sets both ends, and Minim still above Maxim at closing means that no
    // value arrived.
    if (ref && ref->Format != FORMAT_MOSAIC_IMG)
    {
        s->Minim = 0;
        s->Maxim = 255;
    }
    else
    {
        s->Minim = VALOR_ENVOLUPANT_BUIT;
        s->Maxim = -VALOR_ENVOLUPANT_BUIT;
    }
    switch (p->FormatSortida)
    {
    case FORMAT_MOSAIC_JPEG_GRIS:
    case FORMAT_MOSAIC_JPEG_RGB:
    {
        int components = p->FormatSortida == FORMAT_MOSAIC_JPEG_GRIS ? 1 : 3;
        // An open JPEG reference decides the number of components, over the one implied by the
        // output format.
        if (ref && ref->LectorJPEG) components = ref->LectorJPEG->plans == 1 ? 1 : 3;
        const int16_t q = p->MDSortida ? p->MDSortida->DescripcioGeneral.AspectesTecnics.QualitatJPEG : 0;
        // Quality falls back to 75 when the output has no record or its record holds 0 or less.
        s->EscriptorJPEG =
            ObreEscripturaJPEGFranges(f, s->NomFitxer, components, static_cast<uint16_t>(q > 0 ? q : 75),
                                      static_cast<uint32_t>(columnes), static_cast<uint32_t>(files),
                                      static_cast<uint32_t>(std::max(0, p->AlcadaFranja)), nullptr);
        if (!s->EscriptorJPEG) return 1;
        break;
    }
    case FORMAT_MOSAIC_GIF:
    {
        const LECTOR_GIF *l = ref ? ref->LectorGIF : nullptr;
        JSAMPARRAY mapa = nullptr;
        uint32_t n = 0;
        // The palette starts from the reference GIF's, or from no colours when there is none.
        // `mapa` belongs to this case, and is freed once the writer has been opened.
        if (AfegeixColorsReservatsPaleta(&mapa, &n, l ? l->mapa_colors : nullptr,
                                         l && l->mapa_colors ? static_cast<uint32_t>(l->n_colors) : 0,
                                         l ? static_cast<uint32_t>(l->transparencia) : 0,
                                         l ? l->index_transparent : 0))
            return 1;
        s->EscriptorGIF = ObreEscripturaGIF(
            f, s->NomFitxer, mapa, n, l ? static_cast<uint32_t>(l->transparencia) : 0,
            l ? l->index_transparent : 0, static_cast<uint32_t>(columnes), static_cast<uint32_t>(files));
        // The colours hang from mapa[0], so that block goes first; from here on the palette is
        // read through the writer.
        free(mapa[0]);
        free(mapa);
        if (!s->EscriptorGIF) return 1;
        ESCRIPTOR_GIF *g = s->EscriptorGIF;
        LECTOR_GIF *lr = ref ? ref->LectorGIF : nullptr;
        // If the written palette differs from the reference's, its indices need a translation
        // table. The table stays with the reader, and the taula_index test keeps later tiles from
        // building it again.
        if (lr && lr->mapa_colors &&
            ComparaMapesColors(g->mapa_colors, g->n_colors, g->transparencia, g->index_transparent,
                               lr->mapa_colors, static_cast<uint32_t>(lr->n_colors),
                               static_cast<uint32_t>(lr->transparencia), lr->index_transparent) != 0 &&
            !lr->taula_index)
            CreaCorrespondenciaColors(lr, g->mapa_colors, g->n_colors, g->transparencia,
                                      g->index_transparent);
        break;
    }
    case FORMAT_MOSAIC_PNG:
        if (!(s->EscriptorPNG = ObreEscripturaPNG(f, s->NomFitxer))) return 1;
        if (EscriuCapcaleraPNG(s->EscriptorPNG, static_cast<uint32_t>(columnes),
                               static_cast<uint32_t>(files)))
        {
            AbandonaEscripturaPNG(s->EscriptorPNG);
            TancaEscripturaPNG(s->EscriptorPNG);
            s->EscriptorPNG = nullptr;
            s->Fitxer = nullptr; // closed by the abandon
            return 1;
        }
        break;
    default:
    {
        const BANDA_RASTER *bo = BandaSortida(p, banda);
        // Rows of a run-length type vary in length, so their start offsets must be noted as they
        // are written. GHND gives zeroed, movable memory, which has to be locked to get a pointer;
        // 100 rows take 101 * 4 = 404 bytes.
        if (bo && bo->TipusCompressio && EsTipusRLE(bo->TipusCompressio->codi))
        {
            const size_t bytes = (static_cast<size_t>(files) + 1) * sizeof(uint32_t);
            HGLOBAL h = GlobalAlloc(GHND, bytes);
            s->OffsetsFiles = h ? static_cast<uint32_t *>(GlobalLock(h)) : nullptr;
            if (!s->OffsetsFiles)
            {
                // The block may exist although locking it failed, so it is released here;
                // OffsetsFiles stays null and closing will not touch it.
                if (h) GlobalFree(h);
                MostraSenseMemoria();
                return 1;
            }
        }
    }
    }
    return 0;
}

int ObreSortidesMosaic(PARAMETRES_MOSAIC *p, uint32_t banda, int32_t columnes, int32_t files, int32_t fila)
{
    // A composite without tile names is one file in slot 0. With tile names, NTessellesX and
    // NTessellesY must not be 0, since they are used as divisors here and below.
    if (!p->NomsTesselles) return ObreSortidaMosaic(p, banda, columnes, files, 0, 0);
    const int32_t h = files / static_cast<int32_t>(p->NTessellesY);
    // The row of tiles that holds `fila`, held to the last one: with 10 rows in 3 tiles h is 3,
    // and row 9 gives 3, cut to 2. Tiles are numbered by rows, so tile column 1 of that row, with
    // 4 tile columns, is 2 * 4 + 1 = 9.
    const uint32_t j = h > 0 ? std::min<uint32_t>(static_cast<uint32_t>(fila / h), p->NTessellesY - 1) : 0;
    for (uint32_t i = 0; i < p->NTessellesX; i++)
        if (ObreSortidaMosaic(p, banda, DonaAmpladaTessellaMosaic(p, columnes, i),
                              DonaAlcadaTessellaMosaic(p, files, j), j * p->NTessellesX + i, i))
            return 1;
    return 0;
}

// `fila` and `columnes` are those of the slot's own file, not of the composite. IMG reads only
// `doubles` and the other formats only `plans`, so the unused one may be null.
int EscriuFilaSortidaMosaic(PARAMETRES_MOSAIC *p, uint32_t banda, int32_t fila, int32_t columnes,
                            uint8_t *const *plans, const double *doubles, uint32_t slot)
{
    SORTIDA_MOSAIC *s = &p->Sortides[slot];
    switch (p->FormatSortida)
    {
    case FORMAT_MOSAIC_JPEG_GRIS:
    case FORMAT_MOSAIC_JPEG_RGB:
        if (EscriuFilaJPEGFranges(s->EscriptorJPEG, plans))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, p->NomSortida);
            return 1;
        }
        return 0;
    case FORMAT_MOSAIC_PNG:
        return EscriuFilaPNG(s->EscriptorPNG, plans[0]);
    case FORMAT_MOSAIC_GIF:
        if (EscriuFilaGIF(s->EscriptorGIF, plans))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, p->NomSortida);
            return 1;
        }
        return 0;
    default:
    {
        const BANDA_RASTER *bo = BandaSortida(p, banda);
        if (!bo || !bo->TipusCompressio) return 1;
        // Must come before the row is written, while the file position is still the row's start.
        // TancaSortidaMosaic turns these offsets into the file's row index.
        if (s->OffsetsFiles && fila >= 0 && fila < s->Files)
            s->OffsetsFiles[fila] = static_cast<uint32_t>(ftell(s->FitxerIMG));
        uint32_t bytes = 0;
        DonaBytesFilaTipus(&bytes, bo->TipusCompressio->codi, static_cast<uint32_t>(columnes));
        return EscriuFilaIMGDouble(s->FitxerIMG, doubles, 1, columnes, bo->TipusCompressio->codi,
                                   static_cast<int32_t>(bytes))
                   ? 1
                   : 0;
    }
    }
}

namespace
{
// The slot's range widened by its cells, leaving out the band's NODATA.
int AmpliaRang(PARAMETRES_MOSAIC *p, uint32_t banda, SORTIDA_MOSAIC *s, const double *doubles, int32_t n)
{
    const BANDA_RASTER *bo = BandaSortida(p, banda);
    const double nodata = bo ? bo->ValorNODATA : 0;
    return CalculaMinMaxFila(8, n, doubles, &s->Minim, &s->Maxim, bo && bo->TeNODATA ? &nodata : nullptr) ? 1
                                                                                                          : 0;
}
} // namespace

int EscriuFilaSortidesMosaic(PARAMETRES_MOSAIC *p, uint32_t banda, int32_t fila, int32_t columnes,
                             int32_t files, uint8_t *const *plans, const double *doubles, bool rang)
{
    const bool img = p->FormatSortida == FORMAT_MOSAIC_IMG;
    if (!p->NomsTesselles)
    {
        // Only IMG rows widen the range, and only with `rang`; without it the range stays as the
        // opening left it unless the caller sets it.
        if (img && rang && AmpliaRang(p, banda, &p->Sortides[0], doubles, columnes)) return 1;
        return EscriuFilaSortidaMosaic(p, banda, fila, columnes, plans, doubles, 0);
    }
    // Tile starts are multiples of the truncated width, not of the tile's own width: with 10
    // columns in 3 tiles they are 0, 3 and 6, although the last tile is 4 wide.
    const int32_t w = columnes / static_cast<int32_t>(p->NTessellesX);
    const int32_t h = files / static_cast<int32_t>(p->NTessellesY);
    // The row counted from the top of its tile. With 10 rows in 3 tiles, row 5 gives 5 - 1 * 3 =
    // 2, and row 9 gives 9 - 2 * 3 = 3, the fourth row of the last tile.
    const int32_t fila_tessella =
        h > 0 ? fila - std::min<int32_t>(fila / h, static_cast<int32_t>(p->NTessellesY) - 1) * h : fila;
    // PNG rows hold 4 bytes per cell in a single plane, so a tile starting at column 3 begins at
    // byte 12; in the other formats each plane has one byte per cell.
    const size_t amplada_cella = p->FormatSortida == FORMAT_MOSAIC_PNG ? 4 : 1;
    const uint32_t n_plans = p->FormatSortida == FORMAT_MOSAIC_JPEG_RGB ? 3 : 1;
    for (uint32_t i = 0; i < p->NTessellesX; i++)
    {
        const size_t inici = static_cast<size_t>(i) * static_cast<size_t>(w);
        uint8_t *desplacats[3] = {};
        for (uint32_t k = 0; plans && k < n_plans; k++)
            desplacats[k] = plans[k] ? plans[k] + inici * amplada_cella : nullptr;
        const double *d = doubles ? doubles + inici : nullptr;
        const int32_t n = DonaAmpladaTessellaMosaic(p, columnes, i);
        if (img && rang && AmpliaRang(p, banda, &p->Sortides[i], d, n)) return 1;
        if (EscriuFilaSortidaMosaic(p, banda, fila_tessella, n, plans ? desplacats : nullptr, d, i)) return 1;
    }
    return 0;
}

int CanviaFilaTessellesMosaic(PARAMETRES_MOSAIC *p, uint32_t banda, int32_t columnes, int32_t files,
                              int32_t fila)
{
    // To be called before composite row `fila` is written, as that row is already row 0 of the new
    // tiles. Row 0 itself needs no switch, since ObreSortidesMosaic has opened the first tiles.
    if (!p->NomsTesselles || fila <= 0) return 0;
    const int32_t h = files / static_cast<int32_t>(p->NTessellesY);
    // Switches happen only at multiples of h: with 10 rows in 3 tiles, at rows 3 and 6; row 9
    // would give j = 3 and is stopped below.
    if (h <= 0 || fila % h != 0) return 0;
    const uint32_t j = static_cast<uint32_t>(fila / h);
    if (j >= p->NTessellesY) return 0; // the remaining rows go on into the last row of tiles
    for (uint32_t i = 0; i < p->NTessellesX; i++)
    {
        // Closes with the height of the tile being left, which is the length of its row index, and
        // before the opening reuses the slot.
        if (TancaSortidaMosaic(p, DonaAlcadaTessellaMosaic(p, files, j - 1), (j - 1) * p->NTessellesX + i, i))
            return 1;
        if (ObreSortidaMosaic(p, banda, DonaAmpladaTessellaMosaic(p, columnes, i),
                              DonaAlcadaTessellaMosaic(p, files, j), j * p->NTessellesX + i, i))
            return 1;
    }
    return 0;
}

int TancaSortidesMosaic(PARAMETRES_MOSAIC *p, int32_t files)
{
    if (!p->NomsTesselles) return TancaSortidaMosaic(p, files, 0, 0);
    int r = 0;
    // Takes the last row of tiles to be the open one, so the driver must have passed through every
    // switch. Results are joined with |= so that a failure in one slot does not keep the others
    // from being closed.
    const uint32_t j = p->NTessellesY - 1;
    for (uint32_t i = 0; i < p->NTessellesX; i++)
        r |= TancaSortidaMosaic(p, DonaAlcadaTessellaMosaic(p, files, j), j * p->NTessellesX + i, i);
    return r;
}

// Works in a fixed order: row index, format writers, then the file itself, because the first two
// still need the open handle. A failure is noted in r and the work goes on, so that everything the
// slot holds is released.
int TancaSortidaMosaic(PARAMETRES_MOSAIC *p, int32_t files, uint32_t tessella, uint32_t slot)
{
    (void)tessella; // the slot knows the file it wrote
    SORTIDA_MOSAIC *s = &p->Sortides[slot];
    int r = 0;
    if (s->OffsetsFiles)
    {
        if (s->FitxerIMG && EscriuIndexFilesIMG(s->FitxerIMG, files, 0, s->OffsetsFiles)) r = 1;
        AlliberaGlobal(s->OffsetsFiles);
        s->OffsetsFiles = nullptr;
    }
    if (s->EscriptorJPEG)
    {
        if (TancaEscripturaJPEGFranges(s->EscriptorJPEG)) r = 1;
        s->EscriptorJPEG = nullptr;
    }
    if (s->EscriptorPNG)
    {
        if (TancaEscripturaPNG(s->EscriptorPNG)) r = 1;
        s->EscriptorPNG = nullptr;
    }
    if (s->EscriptorGIF)
    {
        if (TancaEscripturaGIF(s->EscriptorGIF)) r = 1;
        s->EscriptorGIF = nullptr;
    }
    FILE *f = s->FitxerIMG ? s->FitxerIMG : s->Fitxer;
    // fclose stands before the test of r so that the file is closed in any case; the message
    // appears only if no earlier step had failed.
    if (f && fclose(f) != 0 && r == 0)
    {
        MostraErrorEscriptura(s->NomFitxer);
        r = 1;
    }
    s->FitxerIMG = s->Fitxer = nullptr;
    // After a failure the file is neither judged nor deleted here, and the slot keeps its name.
    if (r) return 1;
    // An empty name marks a slot with no file, either not used or already deleted by the steps
    // below.
    if (!s->NomFitxer[0]) return 0;
    const std::string nom = s->NomFitxer;
    if ((p->OpcionsBasiques & MOSAIC_BASIC_ESBORRA_BUIDES) && s->Minim > s->Maxim)
    {
        MostraInformacioFormat("%s\n%s", FormataMissatge(msg_general::Sortida_buida_s, nom).c_str(),
                               FormataMissatge(msg_general::Fitxer_sera_esborrat).c_str());
        EsborraFitxer(nom.c_str());
        s->NomFitxer[0] = '\0';
        return 0;
    }
    // Constant means equal within a relative tolerance of about 5.55e-15: around 100 the ends may
    // differ by 5.55e-13. A range of 0 to 0 passes too, as 0 <= 0. The first test leaves out
    // inverted ranges, which are the empty case above.
    if ((p->OpcionsBasiques & MOSAIC_BASIC_ESBORRA_CONSTANTS) && s->Minim <= s->Maxim &&
        std::fabs(s->Minim - s->Maxim) <=
            std::max(std::fabs(s->Maxim), std::fabs(s->Minim)) * 2.220446e-16 * 25)
    {
        char valor[64];
        FormataDoubleXifresSignificatives(valor, 16, s->Maxim);
        TreuZerosFinalsNombre(valor);
        MostraInformacioFormat("%s\n%s",
                               FormataMissatge(msg_general::Sortida_constant_s_s, nom, valor).c_str(),
                               FormataMissatge(msg_general::Fitxer_sera_esborrat).c_str());
        EsborraFitxer(nom.c_str());
        s->NomFitxer[0] = '\0';
    }
    return 0;
}

int ReobreEntradaMosaic(PARAMETRES_MOSAIC *p, uint32_t k, uint32_t banda)
{
    ENTRADA_MOSAIC *e = &p->Entrades[k];
    std::string nom;
    // A GIF input has one file for all its bands, while the others take the name from the band's
    // record; a missing band or name gives 1 without a message.
    if (p->FormatSortida == FORMAT_MOSAIC_GIF)
        nom = NomGifEntradaMosaic(*e);
    else
    {
        const CONJUNT_BANDES *c = Conjunt(e->MD);
        if (!c || banda >= c->n_bandes || !c->bandes[banda].NomFitxer) return 1;
        nom = c->bandes[banda].NomFitxer;
    }
    FILE *f = ObreFitxer(nom.c_str(), "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom);
        return 1;
    }
    // PosicioFitxer must have been saved before the file was parked. The entry is changed only
    // after this succeeds, so a failure leaves it without a dangling handle.
    if (fseek(f, e->PosicioFitxer, SEEK_SET) != 0)
    {
        fclose(f);
        MostraErrorLectura(nom.c_str());
        return 1;
    }
    if (p->FormatSortida == FORMAT_MOSAIC_IMG)
    {
        e->FitxerIMG = f;
        e->Fitxer = nullptr;
        return 0;
    }
    e->Fitxer = f;
    e->FitxerIMG = nullptr;
    if (e->LectorJPEG)
    {
        // The data source reads on from the new file; what it had buffered is still to be used,
        // and the saved position lies after those bytes.
        jpeg_decompress_struct *d = &e->LectorJPEG->info;
        const JOCTET *seguent = d->src ? d->src->next_input_byte : nullptr;
        const size_t en_memoria = d->src ? d->src->bytes_in_buffer : 0;
        // jpeg_stdio_src empties the source's buffer state, hence the two values saved above and
        // put back below; without them the decoder would skip the bytes already read from disk.
        jpeg_stdio_src(d, f);
        d->src->next_input_byte = seguent;
        d->src->bytes_in_buffer = en_memoria;
        e->LectorJPEG->fitxer = f;
    }
    // Only the handle is replaced in the GIF and PNG readers. png_init_io sets the stream and
    // leaves the decompression state alone, so the next row follows the last one read.
    if (e->LectorGIF) e->LectorGIF->font->fitxer_entrada = f;
    if (e->LectorPNG)
    {
        e->LectorPNG->fitxer = f;
        png_init_io(e->LectorPNG->png, f);
    }
    return 0;
}

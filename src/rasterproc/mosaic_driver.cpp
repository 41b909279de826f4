// The mosaic of raster layers. In this file:
// - the inputs: opening, parking past 16 open files and reopening, row reading and positioning;
// - the composite row: the empty value, each input's row laid over it, one row and one pass of
//   a band;
// - the run: trimming, the end of a run or its failure, and CreaMosaicRaster.
#include "rasterproc/mosaic_driver.h"

#include "dbf/table_handle_types.h"
#include "formats/gif_access.h"
#include "formats/jpeg_banded.h"
#include "formats/png_rows.h"
#include "general/file_protection.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/internal_error.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/rounding.h"
#include "general/statistics.h"
#include "img/grid_alignment.h"
#include "img/image_metadata.h"
#include "img/img_rows.h"
#include "img/palettes.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "img/row_nodata.h"
#include "rasterproc/mosaic_inputs.h"
#include "rasterproc/mosaic_metadata.h"
#include "rasterproc/mosaic_rows.h"
#include "rasterproc/mosaic_writers.h"
#include "rasterproc/row_scan_context.h"
#include "rasterproc/row_scan_document.h"
#include "rasterproc/row_scan_open.h"
#include "rasterproc/row_scan_rows.h"
#include "rasterproc/row_scan_setup.h"
#include "rel/metadata_record.h"
#include "rel/metadata_setters.h"
#include "rel/metadata_writer.h"
#include "rasterproc/process_state.h"
#include "win32/codepages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The cast is made only when the record's table is tagged as a band set. Callers that dereference
// the result at once count on a record that has passed this test before.
CONJUNT_BANDES *Conjunt(const METADADES_CAPA *md)
{
    if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES) return nullptr;
    return static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
}

// Splits the run in two: an IMG composite is held as one row of doubles, the other formats as rows
// of bytes in `plans`. Which stream field an input uses also goes by this, not by the input's own
// format.
bool EsFormatByte(uint32_t f)
{
    return f != FORMAT_MOSAIC_IMG;
}

// What one run holds besides the request.
struct EXECUCIO
{
    PARAMETRES_MOSAIC *p;
    // Set by PreparaRetall when a layer limits the mosaic; from then on Fila masks its rows with
    // that layer.
    bool retall = false;
    CONTEXT_TIRAFILA ctx{};
    // Goes on once the limiting layer has been opened, so AcabaExecucio does not release a context
    // that failed to open.
    bool ctx_obert = false;
    METADADES_CAPA *md_origens = nullptr;
    // Open during a pass only: ObreMapaOrigens opens it for the band and Passada closes it, or
    // AcabaExecucio when the pass fails.
    FILE *f_origens = nullptr;
    // Buffers of a pass.
    std::vector<double> fila_doubles;
    // Owns the bytes that `plans` points into. Resizing it may move them, so the pointers are set
    // again after each assign.
    std::vector<uint8_t> bloc_plans;
    // JPEG RGB uses three rows of one byte per cell; PNG uses the first pointer alone, with four
    // bytes per cell; grey and GIF use the first with one byte per cell.
    uint8_t *plans[3] = {};
    // For each cell of the row, the number of the input that gave it, or SENSE_ORIGEN_MOSAIC. The
    // sources map and the ESTAT_ENTRADA_HA_DONAT flags are both taken from here.
    std::vector<uint32_t> origens;
    std::vector<double> fila_retall;
};

// The band number is held to the last band the input has, so an input with fewer bands than the
// output still serves each pass: for band 2 of a one-band input, min(2, 0) gives band 0. Null when
// there is no band at all.
const BANDA_RASTER *BandaEntrada(const ENTRADA_MOSAIC &e, uint32_t b)
{
    const CONJUNT_BANDES *c = Conjunt(e.MD);
    if (!c || c->n_bandes == 0) return nullptr;
    return &c->bandes[std::min(b, c->n_bandes - 1)];
}

std::string NomAmbExtensio(const char *nom)
{
    char ext[MIDA_CAMI];
    DonaExtensio(ext, sizeof ext, nom);
    return ext[0] ? std::string(nom) : std::string(nom) + ".img";
}

// Readers go before the streams they read from. The PNG reader is released with AlliberaLecturaPNG
// and not with TancaLecturaPNG, which would take the stream along and leave the fclose below to
// close it again.
void TancaEntrada(PARAMETRES_MOSAIC *p, ENTRADA_MOSAIC *e)
{
    if (e->LectorJPEG) TancaLecturaJPEGFranges(e->LectorJPEG);
    if (e->LectorPNG) AlliberaLecturaPNG(e->LectorPNG);
    if (e->LectorGIF) TancaLecturaGIF(e->LectorGIF);
    e->LectorJPEG = nullptr;
    e->LectorPNG = nullptr;
    e->LectorGIF = nullptr;
    // In a byte run the row of doubles outlives the closing and is freed with the entries, by
    // ReiniciaEntrades or AlliberaEntradesMosaic.
    if (p->FormatSortida == FORMAT_MOSAIC_IMG)
    {
        free(e->FilaDoubles);
        e->FilaDoubles = nullptr;
    }
    if (e->FitxerIMG) fclose(e->FitxerIMG);
    if (e->Fitxer) fclose(e->Fitxer);
    e->FitxerIMG = e->Fitxer = nullptr;
    e->PosicioFitxer = 0;
    e->Estat &= static_cast<uint8_t>(~ESTAT_ENTRADA_OBERTA);
}

// An entry is closed (flag off), open (flag on, one stream set) or parked (flag on, no stream, its
// place in PosicioFitxer). A parked entry keeps its reader and its row count, so it must be
// reopened, not opened from the start.
bool Aparcada(const ENTRADA_MOSAIC &e)
{
    return (e.Estat & ESTAT_ENTRADA_OBERTA) && !e.FitxerIMG && !e.Fitxer;
}

// The inputs other than k that hold a file open.
uint32_t FitxersOberts(const PARAMETRES_MOSAIC *p, uint32_t k)
{
    uint32_t n = 0;
    for (uint32_t j = 0; j < p->NEntradesAcceptades; j++)
        if (j != k && (p->Entrades[j].FitxerIMG || p->Entrades[j].Fitxer)) n++;
    return n;
}

// The entry's file closed with its position kept, for ReobreEntradaMosaic.
void Aparca(ENTRADA_MOSAIC *e)
{
    FILE *f = e->FitxerIMG ? e->FitxerIMG : e->Fitxer;
    e->PosicioFitxer = static_cast<int32_t>(ftell(f));
    fclose(f);
    e->FitxerIMG = e->Fitxer = nullptr;
}

// Room for input k's file: with 16 other files open, an open input past the first 16 (the last
// one, never the reference) is parked.
void FaLlocFitxer(PARAMETRES_MOSAIC *p, uint32_t k)
{
    if (FitxersOberts(p, k) < MAX_ENTRADES_MOSAIC_OBERTES) return;
    // Runs from the last accepted input down to number 16: with 20 accepted it tries 19, 18, 17
    // and 16. Inputs 0 to 15 are not candidates, so when none of the others holds a file nothing
    // is parked.
    for (uint32_t j = p->NEntradesAcceptades; j-- > MAX_ENTRADES_MOSAIC_OBERTES;)
    {
        ENTRADA_MOSAIC *e = &p->Entrades[j];
        if (j == k || j == p->EntradaReferencia || !(e->FitxerIMG || e->Fitxer)) continue;
        Aparca(e);
        return;
    }
}

// Opens the entry's file and reader for band b.
int ObreEntrada(PARAMETRES_MOSAIC *p, ENTRADA_MOSAIC *e, uint32_t b)
{
    std::string nom;
    if (p->FormatSortida == FORMAT_MOSAIC_GIF)
        nom = NomGifEntradaMosaic(*e);
    else
    {
        // A band may have a file of its own; the entry's name serves when it has none.
        const BANDA_RASTER *bi = BandaEntrada(*e, b);
        nom = bi && bi->NomFitxer ? bi->NomFitxer : e->Nom;
    }
    FILE *f = ObreFitxer(nom.c_str(), "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom);
        return 1;
    }
    // The stream field follows the output format: an IMG input in a byte run sits in Fitxer. That
    // is why the reading and positioning code tries FitxerIMG first and then Fitxer.
    if (p->FormatSortida == FORMAT_MOSAIC_IMG)
        e->FitxerIMG = f;
    else
        e->Fitxer = f;
    switch (e->Format)
    {
    case FORMAT_MOSAIC_JPEG_GRIS:
    case FORMAT_MOSAIC_JPEG_RGB:
    {
        // The reader keeps the name for its messages: one that lives as long as the entry.
        const BANDA_RASTER *bi = BandaEntrada(*e, b);
        if (!(e->LectorJPEG = ObreLecturaJPEGFranges(f, bi && bi->NomFitxer ? bi->NomFitxer : e->Nom)))
            return 1;
        break;
    }
    case FORMAT_MOSAIC_PNG:
        if (!(e->LectorPNG = ObreLecturaPNG(f, e->Nom))) return 1;
        if (IniciaLecturaPNG(e->LectorPNG))
        {
            TancaLecturaPNG(e->LectorPNG); // the stream goes with it
            // With both pointers cleared, the later clean-up does not touch a reader or a stream
            // that is already gone.
            e->LectorPNG = nullptr;
            e->Fitxer = nullptr;
            return 1;
        }
        break;
    case FORMAT_MOSAIC_GIF:
    {
        if (!(e->LectorGIF = ObreLecturaGIF(f, e->Nom))) return 1;
        const ESCRIPTOR_GIF *g = p->Sortides ? p->Sortides[0].EscriptorGIF : nullptr;
        LECTOR_GIF *l = e->LectorGIF;
        // The table of colours is built when the input's palette or transparency differs from the
        // output's and the reader has none yet. It needs the output's writer: Passada opens the
        // reference before the outputs, so there may be none to compare with at that point.
        if (g && l->mapa_colors && !l->taula_index &&
            ComparaMapesColors(l->mapa_colors, static_cast<uint32_t>(l->n_colors),
                               static_cast<uint32_t>(l->transparencia), l->index_transparent, g->mapa_colors,
                               g->n_colors, g->transparencia, g->index_transparent) != 0)
            CreaCorrespondenciaColors(l, g->mapa_colors, g->n_colors, g->transparencia, g->index_transparent);
        break;
    }
    default:
        break;
    }
    // Set last, when file and reader are both ready, because the rest of the run takes this flag
    // as leave to read.
    e->Estat |= ESTAT_ENTRADA_OBERTA;
    return 0;
}

// Reads the next row of the entry into its buffers.
int LlegeixFilaEntrada(ENTRADA_MOSAIC *e, uint32_t b)
{
    // The JPEG reader is told which row is wanted. The GIF, PNG and IMG reads take the next one in
    // the stream, so FilaActual stays right for them only while it goes up by one per read.
    int r = 0;
    switch (e->Format)
    {
    case FORMAT_MOSAIC_JPEG_GRIS:
    case FORMAT_MOSAIC_JPEG_RGB:
        r = LlegeixFilaJPEGFranges(e->LectorJPEG, e->Plans, static_cast<int32_t>(e->FilaActual));
        break;
    case FORMAT_MOSAIC_GIF:
        r = LlegeixFilaGIF(e->LectorGIF, e->Plans);
        break;
    case FORMAT_MOSAIC_PNG:
        r = LlegeixFilaPNG(e->LectorPNG, e->Plans[0]);
        break;
    default:
    {
        const BANDA_RASTER *bi = BandaEntrada(*e, b);
        if (!bi || !bi->TipusCompressio) return 1;
        uint32_t bytes = 0;
        DonaBytesFilaTipus(&bytes, bi->TipusCompressio->codi, static_cast<uint32_t>(bi->columns));
        if (LlegeixFilaIMGDouble(e->FitxerIMG ? e->FitxerIMG : e->Fitxer, e->FilaDoubles, bi->columns,
                                 bi->TipusCompressio->codi, static_cast<int32_t>(bytes)))
            return 1;
        // Has to follow the read and precede any use of the row: Combina and the colour conversion
        // take these doubles as they are left here.
        MarcaNoDataFilaBanda(bi, e->FilaDoubles);
        return 0;
    }
    }
    if (r) MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, e->Nom);
    return r ? 1 : 0;
}

void AvisSalt(const ENTRADA_MOSAIC &e, const PARAMETRES_MOSAIC *p, bool img)
{
    // Given when the request asks for it, and then once: the flag is shared by all inputs and is
    // not cleared in this code, so a second slow input stays quiet.
    if (!(p->Opcions & MOSAIC_AVISA_SALTS) || AvisSaltMosaicMostrat) return;
    AvisSaltMosaicMostrat = 1;
    if (img)
        MostraInformacioFormat("%s\n%s", FormataMissatge(msg_general::Sense_index_files_s, e.Nom).c_str(),
                               FormataMissatge(msg_general::Entrades_llegides_fila_a_fila).c_str());
    else
        MostraInformacioMissatge(msg_general::Entrades_saltades_fila_a_fila);
}

// Brings the entry to its row s at the first row of a pass.
int SituaEntrada(PARAMETRES_MOSAIC *p, ENTRADA_MOSAIC *e, uint32_t b, uint32_t s)
{
    switch (e->Format)
    {
    case FORMAT_MOSAIC_JPEG_GRIS:
    case FORMAT_MOSAIC_JPEG_RGB:
        if (p->AlcadaFranja == 0 && e->LectorJPEG->fila_actual < static_cast<int32_t>(s))
            AvisSalt(*e, p, false);
        // Asks for the row before the one wanted, so that the read Fila makes next, for row s,
        // carries straight on. The caller comes here with s at 1 or more, so the number is not
        // negative.
        if (LlegeixFilaJPEGFranges(e->LectorJPEG, e->Plans, static_cast<int32_t>(s) - 1))
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, e->Nom);
            return 1;
        }
        return 0;
    case FORMAT_MOSAIC_GIF:
        if (e->LectorGIF->info.next_scanline < s) AvisSalt(*e, p, false);
        // Rows are decoded and dropped until the wanted one is next: for s = 3, rows 0, 1 and 2
        // are read over the same buffer. A reader already at row s or beyond is left where it is.
        while (e->LectorGIF->info.next_scanline < s)
            if (LlegeixFilaGIF(e->LectorGIF, e->Plans))
            {
                MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, e->Nom);
                return 1;
            }
        return 0;
    case FORMAT_MOSAIC_PNG:
        if (e->LectorPNG->fila_seguent < s) AvisSalt(*e, p, false);
        while (e->LectorPNG->fila_seguent < s)
            if (LlegeixFilaPNG(e->LectorPNG, e->Plans[0])) return 1;
        return 0;
    default:
    {
        const BANDA_RASTER *bi = BandaEntrada(*e, b);
        const int8_t codi = bi->TipusCompressio->codi;
        FILE *f = e->FitxerIMG ? e->FitxerIMG : e->Fitxer;
        // Looking for the row index may move the stream, so its position is noted before and put
        // back after; the positioning below then starts from where the file stood.
        const long abans = ftell(f);
        const bool sense_index = EsTipusRLE(codi) && TeIndexFilesIMG(f, bi->rows, codi) == 1;
        fseek(f, abans, SEEK_SET);
        if (sense_index) AvisSalt(*e, p, true);
        uint32_t bytes = 0;
        DonaBytesFilaTipus(&bytes, codi, static_cast<uint32_t>(bi->columns));
        if (SituaFilaIMG(f, bi->columns, bi->rows, codi, static_cast<int32_t>(bytes),
                         bi->TipusCompressio->BytesPerValor, static_cast<int32_t>(s), nullptr))
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, e->Nom);
            return 1;
        }
        return 0;
    }
    }
}

// Row buffers of the entry for band b.
int PreparaBuffersEntrada(PARAMETRES_MOSAIC *p, ENTRADA_MOSAIC *e, uint32_t b)
{
    const BANDA_RASTER *bi = BandaEntrada(*e, b);
    // At least one cell, so that an input without a band or without columns still gets a buffer
    // and not an allocation of 0 bytes.
    const size_t n = bi && bi->columns > 0 ? static_cast<size_t>(bi->columns) : 1;
    if (e->Format == FORMAT_MOSAIC_IMG)
    {
        // The row of doubles is made anew for each band, since the bands of an IMG input may
        // differ in columns.
        free(e->FilaDoubles);
        if (!(e->FilaDoubles = static_cast<double *>(calloc(n, sizeof(double)))))
        {
            MostraSenseMemoria();
            return 1;
        }
        if (p->FormatSortida == FORMAT_MOSAIC_IMG) return 0;
    }
    // The byte planes are made once per entry and serve the later bands too, also when the caller
    // keeps the entries from one run to the next.
    if (e->Plans) return 0;
    // An IMG input counts as three planes here because a byte composite needs its values turned
    // into red, green and blue.
    const uint32_t n_plans = e->Format == FORMAT_MOSAIC_JPEG_RGB || e->Format == FORMAT_MOSAIC_IMG ? 3 : 1;
    const size_t per_pla = e->Format == FORMAT_MOSAIC_PNG ? 4 * n : n;
    // Three pointers whatever the number of planes: those not used stay null.
    e->Plans = static_cast<uint8_t **>(calloc(3, sizeof(uint8_t *)));
    uint8_t *bloc = static_cast<uint8_t *>(calloc(n_plans, per_pla));
    if (!e->Plans || !bloc)
    {
        free(bloc);
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes, static_cast<uint64_t>(n_plans * per_pla));
        return 1;
    }
    // The planes share one block: 3 planes of 1000 bytes start at 0, 1000 and 2000. Plans[0] is
    // therefore the pointer to free, and the others must not be.
    for (uint32_t i = 0; i < n_plans; i++)
        e->Plans[i] = bloc + i * per_pla;
    return 0;
}

// The empty value of the composite's cells.
void BuidaFila(EXECUCIO *x, int32_t W)
{
    PARAMETRES_MOSAIC *p = x->p;
    std::fill(x->origens.begin(), x->origens.end(), SENSE_ORIGEN_MOSAIC);
    switch (p->FormatSortida)
    {
    case FORMAT_MOSAIC_IMG:
        std::fill(x->fila_doubles.begin(), x->fila_doubles.end(), ValorNoDadaRaster);
        break;
    case FORMAT_MOSAIC_PNG:
        for (int32_t c = 0; c < W; c++)
        {
            uint8_t *px = x->plans[0] + 4 * c;
            px[0] = px[1] = px[2] = 255;
            px[3] = 0;
        }
        break;
    case FORMAT_MOSAIC_GIF:
    {
        const ENTRADA_MOSAIC &ref = p->Entrades[p->EntradaReferencia];
        // The empty cell of a GIF takes the reference's transparent index or, without one, the
        // last colour of its palette: 15 for 16 colours, 255 when there is no palette.
        const LECTOR_GIF *l = ref.LectorGIF;
        const uint8_t buit = l && l->transparencia
                                 ? l->index_transparent
                                 : static_cast<uint8_t>(l && l->n_colors > 0 ? l->n_colors - 1 : 255);
        std::fill(x->plans[0], x->plans[0] + W, buit);
        break;
    }
    default:
        std::fill(x->bloc_plans.begin(), x->bloc_plans.end(), 255);
    }
}

// Gives one cell the value BuidaFila gives the whole row. The two must agree, or a masked cell
// would look different from one that no input reached.
void BuidaCella(EXECUCIO *x, int32_t c)
{
    PARAMETRES_MOSAIC *p = x->p;
    switch (p->FormatSortida)
    {
    case FORMAT_MOSAIC_IMG:
        x->fila_doubles[c] = ValorNoDadaRaster;
        break;
    case FORMAT_MOSAIC_PNG:
    {
        uint8_t *px = x->plans[0] + 4 * c;
        px[0] = px[1] = px[2] = 255;
        px[3] = 0;
        break;
    }
    case FORMAT_MOSAIC_GIF:
    {
        const LECTOR_GIF *l = p->Entrades[p->EntradaReferencia].LectorGIF;
        x->plans[0][c] = l && l->transparencia
                             ? l->index_transparent
                             : static_cast<uint8_t>(l && l->n_colors > 0 ? l->n_colors - 1 : 255);
        break;
    }
    case FORMAT_MOSAIC_JPEG_RGB:
        x->plans[1][c] = x->plans[2][c] = 255;
        // The fall through sets the first plane, so the three planes of an RGB cell end up at 255.
        [[fallthrough]];
    default:
        x->plans[0][c] = 255;
    }
}

// Lays the entry's row over the composite row.
void Combina(EXECUCIO *x, uint32_t k, ENTRADA_MOSAIC *e, uint32_t b, int32_t W, double c_costat)
{
    PARAMETRES_MOSAIC *p = x->p;
    const BANDA_RASTER *bi = BandaEntrada(*e, b);
    const int32_t n = bi->columns;
    const int32_t B = 0; // no border is asked of a composite here
    // Columns from the input's left edge to the composite's. With cells of 10 and the composite
    // starting at 1000, an input from 900 gives 10, so its first 10 columns are skipped; one from
    // 1050 gives -5, so it is laid from column 5 of the composite.
    int64_t q =
        static_cast<int64_t>(ArrodoneixDoubleMeitatAvall((p->AmbitSortida.MinX - e->Ambit.MinX) / c_costat)) -
        B;
    int64_t compte = 0, desti = 0, font = 0;
    // When the input reaches the composite's right edge the count comes from the composite's
    // width, otherwise from the input's own columns. A composite 20 wide and an input starting 5
    // cells in and 5 long give 5 cells, at columns 5 to 9.
    const bool fins_al_final = e->Ambit.MaxX - B * c_costat >= p->AmbitSortida.MaxX;
    if (q < 0)
    {
        compte = fins_al_final ? W + q : (n > 2 * B ? n - 2 * B : 0);
        desti = -q;
        font = B;
    }
    else
    {
        if (B) q += B;
        compte = fins_al_final ? W : (q + B < n ? n - q - B : 0);
        desti = 0;
        font = q;
    }
    // The edges are compared as coordinates but the offset is rounded to whole cells, so the two
    // can differ by a cell. This limit keeps the copy inside both rows, whatever the case above
    // chose.
    compte = std::min<int64_t>({compte, W - desti, n - font});
    if (compte <= 0) return;
    uint32_t *orig = x->origens.data() + desti;
    const uint32_t cnt = static_cast<uint32_t>(compte);
    switch (p->FormatSortida)
    {
    case FORMAT_MOSAIC_IMG:
        CopiaFilaDoublesAmbDades(x->fila_doubles.data() + desti, orig, k, e->FilaDoubles + font, cnt);
        break;
    case FORMAT_MOSAIC_PNG:
        if (e->Format == FORMAT_MOSAIC_IMG)
        {
            // The colours of an IMG row, opaque where it has a value.
            std::vector<uint8_t> rgba(4 * static_cast<size_t>(cnt));
            for (uint32_t i = 0; i < cnt; i++)
            {
                for (int c = 0; c < 3; c++)
                    rgba[4 * i + c] = e->Plans[c][font + i];
                rgba[4 * i + 3] = EsNoDadaMosaic(e->FilaDoubles[font + i]) ? 0 : 255;
            }
            BarrejaFilaRGBA(x->plans[0] + 4 * desti, orig, k, rgba.data(), cnt);
        }
        else
            BarrejaFilaRGBA(x->plans[0] + 4 * desti, orig, k, e->Plans[0] + 4 * font, cnt);
        break;
    case FORMAT_MOSAIC_GIF:
    {
        const LECTOR_GIF *l = p->Entrades[p->EntradaReferencia].LectorGIF;
        // The transparent index is the reference's, the same one BuidaFila leaves in the empty
        // cells. Without transparency the input's cells are copied whole.
        if (l && l->transparencia)
            CopiaFilaBytesNoTransparent(x->plans[0] + desti, orig, k, e->Plans[0] + font, cnt,
                                        l->index_transparent);
        else
            CopiaFilaBytes(x->plans[0] + desti, orig, k, e->Plans[0] + font, cnt);
        break;
    }
    case FORMAT_MOSAIC_JPEG_RGB:
    {
        // A grey input gives its one plane to the three of the composite. The sources are noted
        // with the first copy, so the other two pass null for them.
        const bool gris = e->Format == FORMAT_MOSAIC_JPEG_GRIS;
        CopiaFilaBytes(x->plans[0] + desti, orig, k, e->Plans[0] + font, cnt);
        CopiaFilaBytes(x->plans[1] + desti, nullptr, k, e->Plans[gris ? 0 : 1] + font, cnt);
        CopiaFilaBytes(x->plans[2] + desti, nullptr, k, e->Plans[gris ? 0 : 2] + font, cnt);
        break;
    }
    default:
        CopiaFilaBytes(x->plans[0] + desti, orig, k, e->Plans[0] + font, cnt);
    }
}

// Makes and writes one row in a fixed order: empty it, lay the inputs over it, apply the
// checkerboard and the limiting layer, then write. The sources are looked at last, when the masks
// have already taken theirs away. Returns 1 at the first failure and leaves the closing to Falla.
int Fila(EXECUCIO *x, uint32_t b, int32_t r, int32_t W, int32_t H, double c_costat)
{
    PARAMETRES_MOSAIC *p = x->p;
    BuidaFila(x, W);
    const ENVOLUPANT &o = p->AmbitSortida;
    // Row 0 is the top one: with 10 rows of cell 5 above a MinY of 100, it runs from 145 to 150.
    const double baix = (H - r - 1) * c_costat + o.MinY, alt = (H - r) * c_costat + o.MinY;
    const double t = c_costat * 1e-05;
    // Only inputs laid over this row can be its cells' sources.
    bool pendents = false;
    // Inputs are laid in ascending order, so where two overlap the later one goes over the
    // earlier. Those numbered below the reference take no part.
    for (uint32_t k = p->EntradaReferencia; k < p->NEntradesAcceptades; k++)
    {
        ENTRADA_MOSAIC *e = &p->Entrades[k];
        if (!(e->Estat & ESTAT_ENTRADA_USABLE) || !e->MD) continue;
        const BANDA_RASTER *bi = BandaEntrada(*e, b);
        const ENVOLUPANT &a = e->Ambit;
        // The reference of a byte run stays open to the end of the pass even when it is off the
        // row, because in a GIF run its reader holds the transparent index and palette used for
        // the empty cells.
        const bool referencia = k == p->EntradaReferencia && EsFormatByte(p->FormatSortida);
        // An input is passed over when its rows have run out or its extent misses the row. The
        // tolerance of 1e-5 of a cell keeps two edges that meet, give or take rounding, from
        // counting as an overlap.
        if (e->FilaActual == static_cast<uint32_t>(bi->rows) || o.MaxX - t <= a.MinX ||
            a.MaxX - t <= o.MinX || alt - t <= a.MinY || a.MaxY - t <= baix)
        {
            if ((e->Estat & ESTAT_ENTRADA_OBERTA) && !referencia)
            {
                // A parked input gets its file back first, so that TancaEntrada closes it with its
                // stream in place.
                if (Aparcada(*e) && ReobreEntradaMosaic(p, k, b)) return 1;
                TancaEntrada(p, e);
            }
            continue;
        }
        if (!(e->Estat & ESTAT_ENTRADA_OBERTA))
        {
            // Room is made before the opening, so that the new file does not add to 16 that are
            // already open.
            FaLlocFitxer(p, k);
            if (ObreEntrada(p, e, b)) return 1;
        }
        // On the first row alone can an input start partway down. One whose top lies lower is met
        // later, at its own row 0, and needs no positioning.
        if (r == 0)
        {
            // Rows of the input above the composite's top: with a MaxY of 200 against 150 and
            // cells of 10, reading starts at row 5.
            double s_d = ArrodoneixDoubleMeitatAvall((a.MaxY - o.MaxY) / c_costat);
            if (s_d > 0)
            {
                const uint32_t s = static_cast<uint32_t>(s_d);
                if (s >= static_cast<uint32_t>(bi->rows))
                {
                    // Rounding can put the start past the last row. The count is then set to the
                    // full number of rows, which makes the test above leave this input out for the
                    // rest of the pass.
                    e->FilaActual = static_cast<uint32_t>(bi->rows);
                    if (!referencia) TancaEntrada(p, e);
                    continue;
                }
                if (SituaEntrada(p, e, b, s)) return 1;
                e->FilaActual = s;
            }
        }
        else if (Aparcada(*e))
        {
            FaLlocFitxer(p, k);
            if (ReobreEntradaMosaic(p, k, b)) return 1;
        }
        if (LlegeixFilaEntrada(e, b)) return 1;
        if (e->Format == FORMAT_MOSAIC_IMG && EsFormatByte(p->FormatSortida))
        {
            // An IMG input into a byte composite: its values become grey or palette colours.
            e->Format = FORMAT_MOSAIC_JPEG_RGB;
            // The format is changed just for this call and must be put back afterwards: reading,
            // positioning and Combina go by it. The band number is held to the input's last band,
            // as BandaEntrada does.
            ConverteixFilaDoubleARGB(p, e, std::min<uint32_t>(b, Conjunt(e->MD)->n_bandes - 1));
            e->Format = FORMAT_MOSAIC_IMG;
        }
        Combina(x, k, e, b, W, c_costat);
        pendents |= (e->Estat & (ESTAT_ENTRADA_USABLE | ESTAT_ENTRADA_HA_DONAT)) == ESTAT_ENTRADA_USABLE;
        // At most 16 input files stay open: an input past the first 16 is parked after its row
        // when as many others hold a file, and one is parked to make room for another (so a
        // mosaic whose rows each meet 16 inputs or fewer keeps them open, rather than reopening
        // most of them for every row).
        if (k >= MAX_ENTRADES_MOSAIC_OBERTES && (e->FitxerIMG || e->Fitxer) &&
            FitxersOberts(p, k) >= MAX_ENTRADES_MOSAIC_OBERTES)
            Aparca(e);
        // Counts rows used. When it equals the band's rows, the next turn closes the input.
        e->FilaActual++;
    }

    // Empties every other cell, shifted by one on alternate rows: row 0 loses the odd columns and
    // row 1 the even ones. The sources of those cells are left as they were.
    if ((p->Opcions & MOSAIC_ESCAC) &&
        (p->FormatSortida == FORMAT_MOSAIC_PNG || p->FormatSortida == FORMAT_MOSAIC_GIF))
        for (int32_t c = 0; c < W; c++)
            if (((r & 1) + c) & 1) BuidaCella(x, c);

    if (x->retall)
    {
        // The mask starts as NODATA, and the cells that are still NODATA once the limiting layer
        // has been laid are outside it.
        std::fill(x->fila_retall.begin(), x->fila_retall.end(), ValorNoDadaRaster);
        x->ctx.fila = x->fila_retall.data();
        if (PreparaFilaTiraFila(&x->ctx, r))
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer);
            return 1;
        }
        for (int32_t c = 0; c < W; c++)
            if (EsNoDadaMosaic(x->fila_retall[c]))
            {
                BuidaCella(x, c);
                // A cell cut away has no source either; otherwise the sources map would name an
                // input there, and that input would count as having given a cell.
                x->origens[c] = SENSE_ORIGEN_MOSAIC;
            }
    }

    const bool img = p->FormatSortida == FORMAT_MOSAIC_IMG;
    if (img)
    {
        // A result of 1 lets the run go on; from 2 up it ends it.
        if (PosaNoDataPerDefecteFila(p->MDSortida, static_cast<int32_t>(b), x->fila_doubles.data()) > 1)
            return 1;
        if (p->Opcions & MOSAIC_HISTOGRAMA)
        {
            for (int32_t c = 0; c < W; c++)
            {
                const double v = x->fila_doubles[c];
                // Values from 0 up to, but not including, 256 are counted by their whole part, so
                // 255.7 goes to 255. The others are left out here, yet the total below grows by
                // the full width of the row.
                if (v >= 0 && v < 256) p->Histograma[static_cast<int>(v)]++;
            }
            p->TotalHistograma += static_cast<uint32_t>(W);
        }
    }
    // Asks for the range of the written values. It is not wanted for a quick image, nor when the
    // range comes from the inputs, unless one of the two MOSAIC_BASIC flags is set too, which
    // brings it back.
    const bool rang = img && !(p->Opcions & MOSAIC_IMATGE_RAPIDA) &&
                      (!(p->Opcions & MOSAIC_RANG_DE_LES_ENTRADES) ||
                       (p->OpcionsBasiques & (MOSAIC_BASIC_ESBORRA_BUIDES | MOSAIC_BASIC_ESBORRA_CONSTANTS)));
    // Without an image the row is still composed, so the histogram and the sources map can be had
    // on their own.
    if (!(p->Opcions & MOSAIC_SENSE_IMATGE))
    {
        // The change of tile row comes before the write, so that a row which opens a new line of
        // tiles goes to the new files.
        if (CanviaFilaTessellesMosaic(p, b, W, H, r)) return 1;
        if (EscriuFilaSortidesMosaic(p, b, r, W, H, x->plans, x->fila_doubles.data(), rang)) return 1;
    }
    if (x->f_origens)
    {
        // Cells no input gave are the raster's NODATA, -1.
        std::vector<double> valors(W);
        for (int32_t c = 0; c < W; c++)
            valors[c] = x->origens[c] == SENSE_ORIGEN_MOSAIC ? -1.0 : static_cast<double>(x->origens[c]);
        if (EscriuFilaIMGDouble(x->f_origens, valors.data(), 1, W, -3, 0)) return 1;
    }
    // Once the inputs laid over the row have all given a cell, its sources need no look.
    uint32_t anterior = SENSE_ORIGEN_MOSAIC;
    for (int32_t c = 0; c < W && pendents; c++)
    {
        const uint32_t o = x->origens[c];
        if (o == anterior) continue; // runs of one input are the rule
        anterior = o;
        if (o < p->NEntradesAcceptades) p->Entrades[o].Estat |= ESTAT_ENTRADA_HA_DONAT;
    }
    return 0;
}

// The sources map of the band: a raster of input numbers over the composite's grid.
int ObreMapaOrigens(EXECUCIO *x, uint32_t b, int32_t W, int32_t H, double c_costat)
{
    PARAMETRES_MOSAIC *p = x->p;
    CONJUNT_BANDES *co = Conjunt(x->md_origens);
    BANDA_RASTER &bx = co->bandes[b];
    bx.ambit.EXTENT = p->AmbitSortida;
    bx.columns = W;
    bx.rows = H;
    bx.CellX = bx.CellY = c_costat;
    AssignaNoDataBanda(x->md_origens, b, 1, -1.0, FormataMissatge(msg_general::Sense_dades_origen).c_str());
    // The range is taken from the number of inputs, not from the cells: with 5 accepted it is 0 to
    // 4, even when one of them gives nothing.
    bx.estadistiques.minim = 0;
    bx.estadistiques.maxim = p->NEntradesAcceptades ? p->NEntradesAcceptades - 1 : 0;
    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, p->NomMapaOrigens);
    // One file per band, numbered from 1: a map named "fonts.img" gives "fonts1.img" for band 0.
    const std::string nom = std::string(base) + std::to_string(b + 1) + ".img";
    free(bx.NomFitxer);
    bx.NomFitxer = strdup(nom.c_str());
    // The question and the journal both come before the opening, since "wb" empties a file that is
    // already there.
    if (!(p->Opcions & MOSAIC_NO_PREGUNTIS) && !ComprovaSobreescripturaFitxer(nom.c_str(), 2)) return 1;
    if (p->Proteccio && !p->Proteccio->Aparta(nom)) return 1;
    if (!(x->f_origens = ObreFitxer(nom.c_str(), "wb")))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom);
        return 1;
    }
    return 0;
}

// Drops the inputs off the composite's grid and readies the others' buffers and palettes.
int PreparaEntradesPassada(EXECUCIO *x, uint32_t b, BANDA_RASTER *bo, double c_costat)
{
    PARAMETRES_MOSAIC *p = x->p;
    const double t = c_costat * 1e-5;
    const ENVOLUPANT &o = p->AmbitSortida;
    for (uint32_t k = p->EntradaReferencia; k < p->NEntradesAcceptades; k++)
    {
        ENTRADA_MOSAIC *e = &p->Entrades[k];
        if (!(e->Estat & ESTAT_ENTRADA_USABLE) || !e->MD) continue;
        const BANDA_RASTER *bi = BandaEntrada(*e, b);
        const ENVOLUPANT &a = bi->ambit.EXTENT;
        bool descarta = false;
        for (int eix = 0; eix < 2 && !descarta; eix++)
        {
            // Distance between the two origins, in cells. With cells of 10, a composite at 1000
            // and an input at 903 it is 9.7; the nearest whole number is 10, so the input is 3
            // units off the grid and is dropped if the tolerance is 2.
            const double d = ((eix == 0 ? o.MinX - a.MinX : o.MinY - a.MinY)) / c_costat;
            const double n = std::round(d);
            const double desplacament = std::fabs(d - n) * c_costat;
            if (desplacament > p->ToleranciaMalla)
            {
                const std::string nom = NomAmbExtensio(e->Nom);
                MostraErrorFormat("%s\n\n%s\n",
                                  FormataMissatge(msg_general::Desplacament_malla_s_c_lf, nom,
                                                  eix == 0 ? 'X' : 'Y', desplacament)
                                      .c_str(),
                                  FormataMissatge(msg_general::Fitxer_s_no_es_fara_servir, nom).c_str());
                descarta = true;
            }
        }
        if (descarta)
        {
            // A dropped input is out for the later bands as well: without its record and its
            // usable flag the loops pass over it. The run itself goes on with the others.
            AlliberaMetaDades(e->MD);
            e->MD = nullptr;
            e->Estat &= static_cast<uint8_t>(~ESTAT_ENTRADA_USABLE);
            continue;
        }
        // The output takes the coarsest resolution of the inputs that are kept; a value that is
        // not finite is replaced by the first one met.
        if (bi->resolution > bo->resolution || !std::isfinite(bo->resolution))
            bo->resolution = bi->resolution;
        // Taken again from the band on each pass, so the shift below starts from the true extent
        // and does not add up from band to band.
        e->Ambit = a;
        // An input that reaches the composite's edge, with its centre inside, is moved inward
        // until it fits. In a composite from 0 to 100, one from -10 to 30 has its centre at 10 and
        // moves to 0 to 40. One whose centre is outside stays put and is cut as usual.
        if (p->Opcions & MOSAIC_PER_CENTRE)
        {
            ENVOLUPANT &m = e->Ambit;
            const bool no_dins =
                o.MaxX <= m.MaxX + t || m.MinX - t <= o.MinX || o.MaxY <= m.MaxY + t || m.MinY - t <= o.MinY;
            const double cx = (m.MinX + m.MaxX) / 2, cy = (m.MinY + m.MaxY) / 2;
            if (no_dins && cx > o.MinX && cx < o.MaxX && cy > o.MinY && cy < o.MaxY)
            {
                const double dx = m.MinX < o.MinX ? o.MinX - m.MinX : (m.MaxX > o.MaxX ? o.MaxX - m.MaxX : 0);
                const double dy = m.MinY < o.MinY ? o.MinY - m.MinY : (m.MaxY > o.MaxY ? o.MaxY - m.MaxY : 0);
                m.MinX += dx;
                m.MaxX += dx;
                m.MinY += dy;
                m.MaxY += dy;
            }
        }
        if (PreparaBuffersEntrada(p, e, b)) return 1;
        // The palette is read on the first pass that needs it and kept in the entry after that. A
        // palette that cannot be read ends the run, unlike an input off the grid.
        if (EsFormatByte(p->FormatSortida) && p->PaletesEntrada && e->NomPaleta && !e->Paleta)
        {
            e->Paleta = static_cast<PALETA_COLORS *>(calloc(1, sizeof(PALETA_COLORS)));
            if (!e->Paleta || LlegeixPaleta(e->NomPaleta, e->Paleta, 0, 1))
            {
                MostraErrorMissatge(msg_general::FormatIncorrecte_s, e->NomPaleta);
                return 1;
            }
        }
    }
    return 0;
}

// One pass fills one band or, for the RGB kinds, the three at once. The order matters: the grid is
// settled first, the limiting layer and the inputs are fitted to it, the reference is opened, and
// then the outputs. At the end the inputs are closed and their row counts cleared for the next
// band.
int Passada(EXECUCIO *x, uint32_t b)
{
    PARAMETRES_MOSAIC *p = x->p;
    CONJUNT_BANDES *cs = Conjunt(p->MDSortida);
    BANDA_RASTER &bo = cs->bandes[b];
    const double c_costat = bo.CellX;
    // Written as a negation so that a NaN cell size is refused along with zero and negative ones;
    // the divisions further on rely on it.
    if (!(c_costat > 0))
    {
        ErrorIntern(__LINE__, "mosaic");
        return 1;
    }
    int32_t W = 0, H = 0;
    const ENTRADA_MOSAIC &ref = p->Entrades[p->EntradaReferencia];
    const BANDA_RASTER *bref = BandaEntrada(ref, b);
    const ENVOLUPANT *origen =
        (p->Opcions & MOSAIC_AJUST_SENSE_ORIGEN) || !bref ? nullptr : &bref->ambit.EXTENT;
    // The extent is aligned in place, so what follows, later bands included, sees the adjusted
    // one. The grid starts from the reference's corner unless the option says otherwise or the
    // reference has no band.
    AjustaEnvolupantAMalla(&W, &H, &p->AmbitSortida, origen, c_costat, c_costat,
                           static_cast<uint32_t>(std::max(0, p->MultipleMalla)),
                           (p->Opcions & MOSAIC_AJUST_MANTE_CELLES) ? AJUST_ENVOLUPANT_COMPTES_ARRODONITS
                                                                    : 0);
    bo.ambit.EXTENT = p->AmbitSortida;
    bo.columns = W;
    bo.rows = H;
    if (x->md_origens && ObreMapaOrigens(x, b, W, H, c_costat)) return 1;
    const bool rgb = p->FormatSortida == FORMAT_MOSAIC_JPEG_RGB || p->FormatSortida == FORMAT_MOSAIC_PNG;
    if (EsFormatByte(p->FormatSortida))
    {
        uint32_t bytes = 0;
        if (bo.TipusCompressio)
            DonaBytesFilaTipus(&bytes, bo.TipusCompressio->codi, static_cast<uint32_t>(W));
        bo.BytesFila = bytes;
        // There is no further pass for the second and third bands, so their size and extent are
        // filled in now.
        if (rgb)
            for (uint32_t i = 1; i < 3 && i < cs->n_bandes; i++)
            {
                cs->bandes[i].ambit.EXTENT = p->AmbitSortida;
                cs->bandes[i].columns = W;
                cs->bandes[i].rows = H;
                if (!(p->Opcions & MOSAIC_IMATGE_RAPIDA))
                {
                    free(cs->bandes[i].NomFitxer);
                    // Each band gets its own copy of the name, since each one's name is freed
                    // separately.
                    cs->bandes[i].NomFitxer = bo.NomFitxer ? strdup(bo.NomFitxer) : nullptr;
                }
            }
    }
    // The limiting layer is scanned on the composite's own grid, so cell c of its row is cell c of
    // the mosaic. The frames are computed after the size and the extent are in place.
    if (x->retall)
    {
        DOC_RASTER *d = x->ctx.doc_raster;
        d->min_X = p->AmbitSortida.MinX;
        d->max_X = p->AmbitSortida.MaxX;
        d->min_Y = p->AmbitSortida.MinY;
        d->max_Y = p->AmbitSortida.MaxY;
        d->columns = W;
        d->rows = H;
        d->cell_X = d->cell_Y = c_costat;
        CalculaMarcsTiraFila(&x->ctx);
    }
    const bool jpeg =
        p->FormatSortida == FORMAT_MOSAIC_JPEG_GRIS || p->FormatSortida == FORMAT_MOSAIC_JPEG_RGB;
    if (!jpeg && p->NoDataSortida != ValorNoDadaRaster)
    {
        // A PNG composite writes its three bands in one pass: each of them has the NODATA.
        const CONJUNT_BANDES *cs = Conjunt(p->MDSortida);
        const uint32_t fins = p->FormatSortida == FORMAT_MOSAIC_PNG && cs ? cs->n_bandes : b + 1;
        for (uint32_t k = b; k < fins; k++)
            AssignaNoDataBanda(p->MDSortida, k, 1, p->NoDataSortida,
                               FormataMissatge(msg_general::Sense_dades_origen).c_str());
    }

    // Comes after the alignment, because the distance of an input from the grid is measured
    // against the final extent.
    if (PreparaEntradesPassada(x, b, &bo, c_costat)) return 1;

    // Composite buffers of the pass.
    const size_t w = static_cast<size_t>(std::max(W, 1));
    // At least one cell, so that the buffers have an address even when the composite has no
    // columns.
    x->origens.assign(w, SENSE_ORIGEN_MOSAIC);
    if (p->FormatSortida == FORMAT_MOSAIC_IMG)
        x->fila_doubles.assign(w, ValorNoDadaRaster);
    else
    {
        const size_t n_bytes = p->FormatSortida == FORMAT_MOSAIC_PNG ? 4 * w : (rgb ? 3 * w : w);
        x->bloc_plans.assign(n_bytes, 255);
        x->plans[0] = x->bloc_plans.data();
        x->plans[1] = p->FormatSortida == FORMAT_MOSAIC_JPEG_RGB ? x->plans[0] + w : nullptr;
        x->plans[2] = p->FormatSortida == FORMAT_MOSAIC_JPEG_RGB ? x->plans[0] + 2 * w : nullptr;
    }
    if (x->retall) x->fila_retall.assign(w, ValorNoDadaRaster);
    if (p->Opcions & MOSAIC_HISTOGRAMA)
    {
        // A band stored under another type code cannot have the histogram, and the run stops
        // before its outputs are opened. The counts start from zero on each pass, so at the end
        // they are those of the last band.
        const int8_t codi = bo.TipusCompressio ? bo.TipusCompressio->codi : 0;
        if (codi != 1 && codi != -1)
        {
            MostraErrorMissatge(msg_general::Histograma_nomes_byte);
            return 1;
        }
        memset(p->Histograma, 0, sizeof p->Histograma);
    }
    if (p->NEntradesAcceptades == 0) p->EntradaReferencia = 0;

    ENTRADA_MOSAIC *eref = &p->Entrades[p->EntradaReferencia];
    // The reference is opened ahead of the outputs because, with no strip height asked for, its
    // JPEG reader gives the one to use, and it has to be known by the time ObreSortidesMosaic
    // runs.
    if (EsFormatByte(p->FormatSortida) && eref->Format != FORMAT_MOSAIC_IMG &&
        (eref->Estat & ESTAT_ENTRADA_USABLE))
    {
        if (ObreEntrada(p, eref, b)) return 1;
        if (eref->LectorJPEG && p->AlcadaFranjaDemanada >= 0 && p->AlcadaFranja == 0 &&
            eref->LectorJPEG->files_franja > 0)
            p->AlcadaFranja = eref->LectorJPEG->files_franja;
    }
    if (p->FormatSortida == FORMAT_MOSAIC_IMG)
        InicialitzaEstadistiquesBasiques(&bo.estadistiques);
    else
        for (uint32_t i = 0; i < (rgb ? 3u : 1u) && i < cs->n_bandes; i++)
        {
            // A byte composite declares the full range from 0 to 255 without looking at its cells;
            // the IMG range is gathered from the outputs after the last row.
            cs->bandes[rgb ? i : b].estadistiques.minim = 0;
            cs->bandes[rgb ? i : b].estadistiques.maxim = 255;
        }
    if (!(p->Opcions & MOSAIC_SENSE_IMATGE) && ObreSortidesMosaic(p, b, W, H, 0)) return 1;

    for (int32_t r = 0; r < H; r++)
        if (Fila(x, b, r, W, H, c_costat)) return 1;

    EscriuEstatProces("KXZ_CapaProces", nullptr);
    // Inputs still open, parked ones and the reference among them, are closed here and every row
    // count goes back to 0, so that the next band reads from the top.
    for (uint32_t k = 0; k < std::max<uint32_t>(1, p->NEntradesAcceptades); k++)
    {
        ENTRADA_MOSAIC *e = &p->Entrades[k];
        if (e->Estat & ESTAT_ENTRADA_OBERTA)
        {
            if (Aparcada(*e) && ReobreEntradaMosaic(p, k, b)) return 1;
            TancaEntrada(p, e);
        }
        else if (p->FormatSortida == FORMAT_MOSAIC_IMG)
        {
            free(e->FilaDoubles);
            e->FilaDoubles = nullptr;
        }
        e->FilaActual = 0;
    }
    x->fila_doubles.clear();
    x->bloc_plans.clear();
    if (!(p->Opcions & MOSAIC_SENSE_IMATGE) && TancaSortidesMosaic(p, H)) return 1;
    if (p->FormatSortida == FORMAT_MOSAIC_IMG)
    {
        // With tiles there is one output slot per column of tiles. The band's range is the widest
        // over them: slots with 3 to 40 and 1 to 25 give 1 to 40.
        const uint32_t slots = p->NomsTesselles ? p->NTessellesX : 1;
        for (uint32_t i = 0; p->Sortides && i < slots; i++)
        {
            bo.estadistiques.minim = std::min(bo.estadistiques.minim, p->Sortides[i].Minim);
            bo.estadistiques.maxim = std::max(bo.estadistiques.maxim, p->Sortides[i].Maxim);
        }
    }
    if (x->f_origens)
    {
        // The last rows may still be in the stream's buffer, so a full disk can show up as late as
        // this close. The pointer is cleared before the test, so AcabaExecucio does not close the
        // stream again.
        const int tancat = fclose(x->f_origens);
        x->f_origens = nullptr;
        if (tancat != 0)
        {
            MostraErrorEscriptura(Conjunt(x->md_origens)->bandes[b].NomFitxer);
            return 1;
        }
    }
    return 0;
}

int PreparaRetall(EXECUCIO *x)
{
    PARAMETRES_MOSAIC *p = x->p;
    char ext[MIDA_CAMI];
    DonaExtensio(ext, sizeof ext, p->CapaRetall);
    // Only vector layers can limit the mosaic for now; a raster one is refused with the message
    // before anything is opened.
    if (KxIgualsSenseCas1252(ext, "img"))
    {
        MostraErrorFormat("%s --> %s", FormataMissatge(msg_general::Encara_no_implementat).c_str(),
                          "Raster!");
        return 1;
    }
    InicialitzaTiraFila(&x->ctx);
    x->ctx.mode_valor = p->HiHaCondicions ? 'r' : 'q';
    x->ctx.hi_ha_condicions = p->HiHaCondicions;
    x->ctx.condicions = p->HiHaCondicions ? &p->Condicions : nullptr;
    x->retall = true;
    if (ObreVectorTiraFilaAmbBanda(&x->ctx, p->CapaRetall, nullptr, 0)) return 1;
    x->ctx_obert = true;
    PosaDefinicioFlagSegonsObjectes(x->ctx.doc_raster, x->ctx.doc_vector);
    if (ExecutaTiraFila(&x->ctx)) return 1;
    if (AjustaEnvolupantObjectesTiraFila(&x->ctx)) return 1;
    const DOC_RASTER *d = x->ctx.doc_raster;
    // The limiting layer's adjusted extent replaces the one requested, which is why ExecutaMosaic
    // does this before it prepares the mosaic.
    p->AmbitDemanat = {d->min_X, d->max_X, d->min_Y, d->max_Y};
    return 0;
}

// Can be called more than once on the same run: what it lets go is cleared or flagged as closed,
// so a second call finds nothing to do. The scan is released before its layer is closed.
void AcabaExecucio(EXECUCIO *x)
{
    if (x->f_origens) fclose(x->f_origens);
    x->f_origens = nullptr;
    AlliberaMetaDades(x->md_origens);
    x->md_origens = nullptr;
    if (x->ctx_obert)
    {
        AlliberaTiraFila(&x->ctx);
        TancaVectorTiraFila(&x->ctx);
        x->ctx_obert = false;
    }
}

void ReiniciaEntrades(PARAMETRES_MOSAIC *p)
{
    for (uint32_t k = 0; p->Entrades && k < std::max<uint32_t>(1, p->NEntradesAcceptades); k++)
    {
        ENTRADA_MOSAIC *e = &p->Entrades[k];
        if (e->Estat & ESTAT_ENTRADA_OBERTA) TancaEntrada(p, e);
        // Freed by hand because the fresh entry assigned below starts with a null pointer here.
        // The record, planes, palette and name pass over to it; the rest goes back to zero, ready
        // for the caller's next run.
        free(e->FilaDoubles);
        ENTRADA_MOSAIC net{};
        net.MD = e->MD;
        net.Plans = e->Plans;
        net.Paleta = e->Paleta;
        net.Nom = e->Nom;
        *e = net;
    }
}

// Closes whatever a failed run left open, then frees what it owns.
int Falla(EXECUCIO *x, bool entrades_propies)
{
    // Returns 1 in every case, so that a caller can release and report in one statement. Format
    // writers are closed before the streams they write to.
    PARAMETRES_MOSAIC *p = x->p;
    AcabaExecucio(x);
    if (p->Sortides)
    {
        const uint32_t slots = p->NomsTesselles ? p->NTessellesX : 1;
        for (uint32_t i = 0; i < slots; i++)
        {
            SORTIDA_MOSAIC *s = &p->Sortides[i];
            if (s->EscriptorJPEG)
            {
                s->EscriptorJPEG->fallat = true; // given up: its missing rows are no further fault
                TancaEscripturaJPEGFranges(s->EscriptorJPEG);
            }
            if (s->EscriptorPNG) TancaEscripturaPNG(s->EscriptorPNG);
            if (s->EscriptorGIF) TancaEscripturaGIF(s->EscriptorGIF);
            if (s->OffsetsFiles) AlliberaGlobal(s->OffsetsFiles);
            if (s->FitxerIMG) fclose(s->FitxerIMG);
            if (s->Fitxer) fclose(s->Fitxer);
        }
        // The slots are freed here only when ExecutaMosaic made them; without an image they are
        // not its own.
        if (!(p->Opcions & MOSAIC_SENSE_IMATGE))
        {
            free(p->Sortides);
            p->Sortides = nullptr;
        }
    }
    if (p->Entrades)
    {
        if (entrades_propies)
            AlliberaEntradesMosaic(p);
        else
            ReiniciaEntrades(p);
    }
    return 1;
}
} // namespace

void AlliberaEntradesMosaic(PARAMETRES_MOSAIC *p)
{
    if (!p->Entrades) return;
    // An array under the caller's option is walked over the requested number of inputs, one made
    // by the run over the accepted ones. At least one element is visited, as at least one was
    // allocated.
    const uint32_t n = (p->Opcions & MOSAIC_ENTRADES_DEL_CRIDADOR)
                           ? p->NEntrades
                           : std::max<uint32_t>(1, p->NEntradesAcceptades);
    for (uint32_t k = 0; k < n; k++)
    {
        ENTRADA_MOSAIC *e = &p->Entrades[k];
        if (e->Estat & ESTAT_ENTRADA_OBERTA) TancaEntrada(p, e);
        free(e->FilaDoubles);
        if (e->Plans)
        {
            free(e->Plans[0]);
            free(e->Plans);
        }
        if (e->Paleta)
        {
            AlliberaPaleta(e->Paleta, 0);
            free(e->Paleta);
        }
        AlliberaMetaDades(e->MD);
    }
    free(p->Entrades);
    // Cleared so that a second call returns at the first test.
    p->Entrades = nullptr;
}

namespace
{
int ExecutaMosaic(PARAMETRES_MOSAIC *p)
{
    EXECUCIO x;
    x.p = p;
    // The limiting layer comes first, since it sets the extent the rest of the preparation works
    // with.
    if (p->ModeAmbit == 3 && PreparaRetall(&x))
    {
        AcabaExecucio(&x);
        return 1;
    }

    const char *ext = p->ExtSortida ? p->ExtSortida : "";
    if (KxIgualsSenseCas1252(ext, ".jpg") || KxIgualsSenseCas1252(ext, ".jpeg"))
    {
        p->FormatSortida = FORMAT_MOSAIC_JPEG_GRIS;
        p->Opcions &= ~MOSAIC_PER_BANDES;
        // A positive height is used as given and a negative one means none. With zero AlcadaFranja
        // is left alone, and Passada may take it from the reference's reader.
        if (p->AlcadaFranjaDemanada > 0)
            p->AlcadaFranja = p->AlcadaFranjaDemanada;
        else if (p->AlcadaFranjaDemanada < 0)
            p->AlcadaFranja = 0;
    }
    else if (KxIgualsSenseCas1252(ext, ".gif"))
    {
        p->FormatSortida = FORMAT_MOSAIC_GIF;
        p->Opcions &= ~MOSAIC_PER_BANDES;
    }
    else if (KxIgualsSenseCas1252(ext, ".png"))
    {
        p->FormatSortida = FORMAT_MOSAIC_PNG;
        p->Opcions &= ~MOSAIC_PER_BANDES;
    }
    else
        p->FormatSortida = FORMAT_MOSAIC_IMG;

    // The array counts as the run's own when the caller gave none, even if the option is set. That
    // decides what Falla does: free the entries or just reset them.
    const bool entrades_propies = !((p->Opcions & MOSAIC_ENTRADES_DEL_CRIDADOR) && p->Entrades);
    if (entrades_propies)
    {
        p->Entrades = static_cast<ENTRADA_MOSAIC *>(
            calloc(std::max<uint32_t>(1, p->NEntrades), sizeof(ENTRADA_MOSAIC)));
        if (!p->Entrades)
        {
            MostraSenseMemoria();
            AcabaExecucio(&x);
            return 1;
        }
    }
    if (!(p->Opcions & MOSAIC_SENSE_IMATGE))
    {
        // One slot at least, even with no tile columns; that request is refused right after, once
        // there is something for Falla to release.
        const uint32_t slots = p->NomsTesselles ? std::max<uint32_t>(1, p->NTessellesX) : 1;
        if (!(p->Sortides = static_cast<SORTIDA_MOSAIC *>(calloc(slots, sizeof(SORTIDA_MOSAIC)))))
        {
            MostraSenseMemoria();
            return Falla(&x, entrades_propies);
        }
    }
    if (p->NomsTesselles && (p->NTessellesX == 0 || p->NTessellesY == 0))
    {
        ErrorIntern(__LINE__, "mosaic");
        return Falla(&x, entrades_propies);
    }
    if (PreparaMosaicRaster(p)) return Falla(&x, entrades_propies);

    CONJUNT_BANDES *cs = Conjunt(p->MDSortida);
    const bool una_passada = p->FormatSortida == FORMAT_MOSAIC_JPEG_GRIS ||
                             p->FormatSortida == FORMAT_MOSAIC_JPEG_RGB ||
                             p->FormatSortida == FORMAT_MOSAIC_PNG;
    // JPEG and PNG write their bands interleaved, so one pass does the whole file; IMG and GIF
    // take one pass per band.
    const uint32_t passades = una_passada ? 1 : (cs ? cs->n_bandes : 0);
    if (p->NomMapaOrigens && p->NEntradesAcceptades > 0)
    {
        x.md_origens = CreaMDImatge(p->MDSortida->SistRefHoritzontal.HorizontalSystemDefinition,
                                    p->MDSortida->SistRefHoritzontal.HorizontalSystemIdentifier,
                                    p->MDSortida->SistRefHoritzontal.unitats, passades, p->NomMapaOrigens, 1,
                                    1, 1, -3, "");
        if (!x.md_origens) return Falla(&x, entrades_propies);
        // The map of sources is a layer of its own: its band is written with its record.
        x.md_origens->TaulaBD.NoEscriureAlREL = 0;
    }
    // This counts as success and leaves MDSortida null, so a caller that means to use the record
    // has to test for it.
    if (p->NEntradesAcceptades == 0)
    {
        // Nothing overlaps and the request asked for nothing in that case.
        AcabaExecucio(&x);
        if (entrades_propies) AlliberaEntradesMosaic(p);
        AlliberaMetaDades(p->MDSortida);
        p->MDSortida = nullptr;
        if (!(p->Opcions & MOSAIC_SENSE_IMATGE))
        {
            free(p->Sortides);
            p->Sortides = nullptr;
        }
        return 0;
    }
    for (uint32_t b = 0; b < passades; b++)
        if (Passada(&x, b)) return Falla(&x, entrades_propies);

    // The description is completed after the last pass, when the ranges and sizes of the bands are
    // final.
    if (!(p->Opcions & MOSAIC_IMATGE_RAPIDA) && CompletaMetaDadesMosaic(p))
        return Falla(&x, entrades_propies);
    if (x.md_origens)
    {
        char base[MIDA_CAMI];
        CopiaCamiSenseExtensio(base, sizeof base, p->NomMapaOrigens);
        // The description goes beside the numbered rasters: a map named "fonts.img" gives
        // "fontsI.rel". A result with nothing but the warning bit set is accepted; other bits fail
        // the run.
        const std::string rel = std::string(base) + "I.rel";
        // The map of the sources without its description is not the map asked for.
        if ((p->Proteccio && !p->Proteccio->Protegeix(rel)) ||
            (DesaMetaDades(rel.c_str(), x.md_origens, nullptr, nullptr, 0) & ~DESA_MD_AVIS))
            return Falla(&x, entrades_propies);
    }
    if (!(p->Opcions & MOSAIC_SENSE_IMATGE))
    {
        free(p->Sortides);
        p->Sortides = nullptr;
    }
    AcabaExecucio(&x);
    // With the option set and no array on entry, the one made here is reset and stays in
    // p->Entrades, and from then on the caller has to free it.
    if (entrades_propies && !(p->Opcions & MOSAIC_ENTRADES_DEL_CRIDADOR))
        AlliberaEntradesMosaic(p);
    else
        ReiniciaEntrades(p);
    if (!(p->Opcions & MOSAIC_CRIDADOR_MANTE_MD))
    {
        AlliberaMetaDades(p->MDSortida);
        p->MDSortida = nullptr;
    }
    return 0;
}
} // namespace

int CreaMosaicRaster(PARAMETRES_MOSAIC *p)
{
    // Every file the run replaces is kept by one journal: set aside before its name takes a new
    // file, or copied before it is written in place. A failure puts them all back, and so does
    // the next use of their folder when the process dies.
    PROTECCIO_FITXERS proteccio;
    proteccio.FixaCapa(p->NomSortida ? p->NomSortida : "");
    struct EN_CURS
    {
        PARAMETRES_MOSAIC *p;
        // The journal is a local object, so the request must not keep pointing at it after the
        // return. This guard is declared later and so is destroyed earlier, on both ways out.
        ~EN_CURS() { p->Proteccio = nullptr; }
    } en_curs{p};
    p->Proteccio = &proteccio;
    if (ExecutaMosaic(p) != 0)
    {
        proteccio.Restaura();
        return 1;
    }
    // The new files stand once the journal is confirmed; if that fails, the run counts as failed
    // although the mosaic was made.
    return proteccio.Confirma() ? 0 : 1;
}

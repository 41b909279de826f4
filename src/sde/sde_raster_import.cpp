#include "sde/sde_raster_import.h"

#include "docrel/process_registration.h"
#include "general/file_operations.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/ini_cache.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/statistics.h"
#include "img/grid_alignment.h"
#include "img/image_metadata.h"
#include "img/img_rows.h"
#include "img/multiband_join.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "img/row_nodata.h"
#include "img/type_ranges.h"
#include "messages/general.h"
#include "rasterproc/mosaic_driver.h"
#include "rasterproc/mosaic_inputs.h"
#include "rasterproc/mosaic_metadata.h"
#include "rel/metadata_copy.h"
#include "refsys/refsys_units.h"
#include "rel/band_summary.h"
#include "rel/metadata_reader_support.h"
#include "rel/metadata_record.h"
#include "rel/metadata_setters.h"
#include "rel/metadata_writer.h"
#include "rel/rel_creation_parameters.h"
#include "sde/sde_connection.h"
#include "sde/sde_layer_info.h"
#include "sde/sde_library.h"
#include "sde/sde_raster_columns.h"
#include "sde/sde_raster_records.h"
#include "sdo/sdo_output_files.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const double SENSE_VALOR = 2.9e+301;

// Bit 7 of a byte becomes bit 0: the server's masks put the first pixel in the high bit, IMG bit
// rows in the low bit.
struct TAULA_INVERSA_BITS
{
    uint8_t t[256];
    TAULA_INVERSA_BITS()
    {
        for (int i = 0; i < 256; i++)
        {
            uint8_t r = 0;
            for (int k = 0; k < 8; k++)
                if (i & (1 << k)) r |= static_cast<uint8_t>(0x80u >> k);
            t[i] = r;
        }
    }
};
const TAULA_INVERSA_BITS InversaBits;

std::string RelDe(const std::string &img)
{
    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, img.c_str());
    return std::string(base) + "I.rel";
}

// Deletes the ".rel" of a band file unless it is the layer's.
void EsborraFitxerRelBanda(const std::string &img, const std::string &rel_capa)
{
    const std::string rel = RelDe(img);
    if (EsMateixFitxer(rel.c_str(), rel_capa.c_str(), false, nullptr) == 1) return;
    OblidaFitxerINI(rel.c_str());
    EsborraFitxer(rel.c_str());
}

// Everything an import holds, released on every way out: the library's objects, open files,
// metadata records, the band file's unfinished replacement and the status line.
struct IMPORTACIO_RASTER_SDE
{
    CAPA_SDE *capa = nullptr;
    SE_STREAM stream = nullptr;
    SE_RASTERATTR atribut = nullptr;
    SE_QUERYINFO consulta = nullptr;
    SE_RASCONSTRAINT restriccio = nullptr;
    SE_RASTILEINFO tessela = nullptr;
    FILE *fitxers[1] = {nullptr};
    METADADES_CAPA *md_tessela = nullptr, *md_banda = nullptr, *md_primera = nullptr;
    PARAMETRES_MOSAIC peticio{};
    std::string substitucio; // the band file's replacement being written

    void TancaFitxers()
    {
        for (FILE *&f : fitxers)
            if (f)
            {
                fclose(f);
                f = nullptr;
            }
    }
    void AlliberaPeticio()
    {
        AlliberaEntradesMosaic(&peticio);
        free(peticio.Sortides);
        AlliberaMetaDades(peticio.MDSortida);
        free(peticio.NomsEntrada);
        peticio = PARAMETRES_MOSAIC{};
    }
    ~IMPORTACIO_RASTER_SDE()
    {
        const TAULA_FUNCIONS_SDE &f = TaulaFuncionsSDE;
        TancaFitxers();
        if (!substitucio.empty()) DescartaFitxerTemporal(substitucio.c_str());
        AlliberaPeticio();
        AlliberaMetaDades(md_tessela);
        AlliberaMetaDades(md_banda);
        AlliberaMetaDades(md_primera);
        if (restriccio) f.pSE_rasconstraint_free(restriccio);
        if (tessela) f.pSE_rastileinfo_free(tessela);
        if (consulta) f.pSE_queryinfo_free(consulta);
        if (atribut) f.pSE_rasterattr_free(atribut);
        if (stream) f.pSE_stream_free(stream);
        if (capa) MostraEstatSDE(capa->hDlgEstat, capa->IdCtrlEstat, "");
    }
    int ErrorSDE(int32_t codi)
    {
        MostraErrorSDE(codi);
        return 1;
    }
};

// The band of a one-band record.
BANDA_RASTER &Banda0(METADADES_CAPA *md)
{
    return static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula)->bandes[0];
}

// A tile of a band as the server gave it: its cells, its mask in IMG bit order (empty: none)
// and the range of its cells.
struct TESSELA_BANDA
{
    int32_t col = 0, fila = 0;
    std::vector<uint8_t> dades, mascara;
    double minim = 0, maxim = 0;
};

// The band's record as the joiner makes it from the records of its tiles, without a pixel: the
// inputs are the caller's records (each tile's band over its extent, cells cx wide), the output
// grid snapped to the first tile's and no file written. `noms` name the tiles (never opened).
int RecordBanda(IMPORTACIO_RASTER_SDE &x, const std::vector<TESSELA_BANDA> &tesseles,
                std::vector<std::string> &noms, std::vector<ENVOLUPANT> &ambits, double cx,
                const std::string &sortida, const ENVOLUPANT &ambit)
{
    x.AlliberaPeticio();
    PARAMETRES_MOSAIC &p = x.peticio;
    const size_t n = tesseles.size();
    p.NomsEntrada = static_cast<char **>(malloc(std::max<size_t>(1, n) * sizeof(char *)));
    p.Entrades = static_cast<ENTRADA_MOSAIC *>(calloc(std::max<size_t>(1, n), sizeof(ENTRADA_MOSAIC)));
    p.Opcions = MOSAIC_CRIDADOR_MANTE_MD | MOSAIC_ENTRADES_DEL_CRIDADOR;
    p.NEntrades = static_cast<uint32_t>(n);
    if (!p.NomsEntrada || !p.Entrades)
    {
        MostraSenseMemoria();
        return 1;
    }
    for (size_t i = 0; i < n; i++)
    {
        p.NomsEntrada[i] = noms[i].data();
        METADADES_CAPA *md = DuplicaMetaDades(x.md_tessela, 0);
        if (!md) return 1;
        p.Entrades[i].MD = md;
        p.Entrades[i].Nom = p.NomsEntrada[i];
        BANDA_RASTER &b = Banda0(md);
        b.ambit.EXTENT = ambits[i];
        b.CellX = cx;
        b.CellY = cx;
        b.estadistiques.minim = tesseles[i].minim;
        b.estadistiques.maxim = tesseles[i].maxim;
        free(b.NomFitxer);
        if (!(b.NomFitxer = strdup(noms[i].c_str())))
        {
            MostraSenseMemoria();
            return 1;
        }
        ActualitzaMDDesDeBandes(md);
    }
    p.EnvolupantsEntrada = ambits.data();
    p.NomSortida = sortida.c_str();
    p.ExtSortida = ".img";
    p.FormatSortida = FORMAT_MOSAIC_IMG;
    p.NoDataSortida = -SENSE_VALOR;
    p.ToleranciaMalla = 1.0e+10;
    p.ModeAmbit = 2;
    p.AmbitDemanat = ambit;
    if (PreparaMosaicRaster(&p)) return 1;
    CONJUNT_BANDES *cs = DonaConjuntBandesMosaic(p.MDSortida);
    // Every tile asked for lies in the extent: a tile left out would leave its cells unread.
    if (p.NEntradesAcceptades != n || !cs || cs->n_bandes < 1 || !cs->bandes[0].TipusCompressio)
    {
        ErrorIntern(__LINE__, "sde_raster_import");
        return 1;
    }
    BANDA_RASTER &bo = cs->bandes[0];
    const double costat = bo.CellX;
    int32_t W = 0, H = 0;
    const BANDA_RASTER &bref = Banda0(p.Entrades[p.EntradaReferencia].MD);
    AjustaEnvolupantAMalla(&W, &H, &p.AmbitSortida, &bref.ambit.EXTENT, costat, costat, 0, 0);
    bo.ambit.EXTENT = p.AmbitSortida;
    bo.columns = W;
    bo.rows = H;
    uint32_t bytes = 0;
    DonaBytesFilaTipus(&bytes, bo.TipusCompressio->codi, static_cast<uint32_t>(W));
    bo.BytesFila = bytes;
    AssignaNoDataBanda(p.MDSortida, 0, 1, p.NoDataSortida,
                       FormataMissatge(msg_general::Sense_dades_origen).c_str());
    InicialitzaEstadistiquesBasiques(&bo.estadistiques);
    for (uint32_t k = p.EntradaReferencia; k < p.NEntradesAcceptades; k++)
    {
        ENTRADA_MOSAIC *e = &p.Entrades[k];
        if (!(e->Estat & ESTAT_ENTRADA_USABLE) || !e->MD) continue;
        const BANDA_RASTER &bi = Banda0(e->MD);
        if (bi.resolution > bo.resolution || !std::isfinite(bo.resolution)) bo.resolution = bi.resolution;
        e->Ambit = bi.ambit.EXTENT;
        e->Estat |= ESTAT_ENTRADA_HA_DONAT;
        bo.estadistiques.minim = std::min(bo.estadistiques.minim, bi.estadistiques.minim);
        bo.estadistiques.maxim = std::max(bo.estadistiques.maxim, bi.estadistiques.maxim);
    }
    free(bo.NomFitxer);
    bo.NomFitxer = nullptr;
    if (CompletaMetaDadesMosaic(&p)) return 1;
    p.EnvolupantsEntrada = nullptr;
    return 0;
}

// Cells [x0, x0 + n) of a row of type `codi` as doubles.
template <typename T> void ValorsTramTipus(const uint8_t *fila, int32_t x0, int32_t n, double *desti)
{
    for (int32_t i = 0; i < n; i++)
    {
        T v;
        memcpy(&v, fila + sizeof(T) * static_cast<size_t>(x0 + i), sizeof(T));
        desti[i] = static_cast<double>(v);
    }
}

void ValorsTram(const uint8_t *fila, int32_t x0, int32_t n, int8_t codi, double *desti)
{
    switch (codi)
    {
    case CODI_TIPUS_RASTER_BIT:
        for (int32_t i = 0; i < n; i++)
            desti[i] = (fila[(x0 + i) >> 3] >> ((x0 + i) & 7)) & 1;
        break;
    case CODI_TIPUS_RASTER_BYTE:
        ValorsTramTipus<uint8_t>(fila, x0, n, desti);
        break;
    case 2:
        ValorsTramTipus<int16_t>(fila, x0, n, desti);
        break;
    case 5:
        ValorsTramTipus<uint16_t>(fila, x0, n, desti);
        break;
    case 3:
        ValorsTramTipus<int32_t>(fila, x0, n, desti);
        break;
    case 4:
        ValorsTramTipus<float>(fila, x0, n, desti);
        break;
    default:
        ValorsTramTipus<double>(fila, x0, n, desti);
        break;
    }
}

// The tile range of one axis clipped to the tiles that exist; false when nothing is left.
bool RetallaInterval(int32_t *a, int32_t *b, int32_t n_tesseles)
{
    *a = std::max(*a, 0);
    *b = std::min(*b, n_tesseles - 1);
    return *a <= *b;
}

int32_t Trunca(double v)
{
    if (!(v > -2e9)) return INT32_MIN / 2;
    if (!(v < 2e9)) return INT32_MAX / 2;
    return static_cast<int32_t>(v);
}

// The raster's row of the table, its attribute bound to x.atribut. 0 done, 1 after the message.
int CercaRasterSDE(IMPORTACIO_RASTER_SDE &x, const COLUMNA_RASTER_SDE *columna)
{
    const TAULA_FUNCIONS_SDE &f = TaulaFuncionsSDE;
    int32_t r = f.pSE_stream_create(x.capa->Connexio.Connexio, &x.stream);
    if (r != SE_SUCCESS)
    {
        x.stream = nullptr;
        return x.ErrorSDE(r);
    }
    if ((r = f.pSE_rasterattr_create(&x.atribut, 0)) != SE_SUCCESS)
    {
        x.atribut = nullptr;
        return x.ErrorSDE(r);
    }
    if ((r = f.pSE_queryinfo_create(&x.consulta)) != SE_SUCCESS)
    {
        x.consulta = nullptr;
        return x.ErrorSDE(r);
    }
    {
        const char *taules[] = {x.capa->Taula};
        const char *columnes[] = {"RASTER"};
        int16_t indicador = 0;
        if ((r = f.pSE_queryinfo_set_tables(x.consulta, 1, taules, nullptr)) != SE_SUCCESS ||
            (r = f.pSE_queryinfo_set_columns(x.consulta, 1, columnes)) != SE_SUCCESS ||
            (r = f.pSE_stream_query_with_info(x.stream, x.consulta)) != SE_SUCCESS)
            return x.ErrorSDE(r);
        f.pSE_queryinfo_free(x.consulta);
        x.consulta = nullptr;
        if ((r = f.pSE_stream_bind_output_column(x.stream, 1, x.atribut, &indicador)) != SE_SUCCESS ||
            (r = f.pSE_stream_execute(x.stream)) != SE_SUCCESS)
            return x.ErrorSDE(r);
        int32_t id = -1;
        while (id != columna->Raster.IdRaster)
        {
            if ((r = f.pSE_stream_fetch(x.stream)) == SE_FINISHED)
            {
                // The stream ended without the raster: there is nothing to read the level from.
                MostraErrorMissatge(msg_general::Raster_SDE_no_trobat_d_s, columna->Raster.IdRaster,
                                    x.capa->Taula);
                return 1;
            }
            if (r != SE_SUCCESS) return x.ErrorSDE(r);
            id = -1;
            if (indicador == SE_IS_NOT_NULL_VALUE &&
                (r = f.pSE_rasterattr_get_raster_id(x.atribut, &id)) != SE_SUCCESS)
                return x.ErrorSDE(r);
        }
    }
    return 0;
}

// The bands asked for, in increasing order and each once, all checked; all bands without a list.
bool DonaBandesImportacioSDE(const int32_t *llista_bandes, int32_t n_llista, int32_t NB,
                             std::vector<int32_t> *bandes)
{
    if (llista_bandes && n_llista > 0)
    {
        bandes->assign(llista_bandes, llista_bandes + n_llista);
        std::sort(bandes->begin(), bandes->end());
        bandes->erase(std::unique(bandes->begin(), bandes->end()), bandes->end());
        for (int32_t b : *bandes)
            if (b < 0 || b >= NB)
            {
                MostraErrorMissatge(msg_general::Banda_raster_SDE_d_fora_d, b, NB);
                return false;
            }
    }
    else
        for (int32_t b = 0; b < NB; b++)
            bandes->push_back(b);
    return true;
}

// The request of the range's tiles of the bands at level L.
int DemanaTessellesSDE(IMPORTACIO_RASTER_SDE &x, const std::vector<int32_t> &bandes, int32_t c0, int32_t r0,
                       int32_t c1, int32_t r1, int32_t L)
{
    const TAULA_FUNCIONS_SDE &f = TaulaFuncionsSDE;
    int32_t r;
    if ((r = f.pSE_rasconstraint_create(&x.restriccio)) != SE_SUCCESS)
    {
        x.restriccio = nullptr;
        return x.ErrorSDE(r);
    }
    if ((r = f.pSE_rastileinfo_create(&x.tessela)) != SE_SUCCESS)
    {
        x.tessela = nullptr;
        return x.ErrorSDE(r);
    }
    {
        std::vector<int32_t> numeros;
        for (int32_t b : bandes)
            numeros.push_back(b + 1);
        if ((r = f.pSE_rasconstraint_set_envelope(x.restriccio, c0, r0, c1, r1)) != SE_SUCCESS ||
            (r = f.pSE_rasconstraint_set_bands(x.restriccio, static_cast<int32_t>(numeros.size()),
                                               numeros.data())) != SE_SUCCESS ||
            (r = f.pSE_rasconstraint_set_level(x.restriccio, L)) != SE_SUCCESS ||
            (r = f.pSE_rasconstraint_set_interleave(x.restriccio, 0)) != SE_SUCCESS ||
            (r = f.pSE_stream_query_raster_tile(x.stream, x.restriccio)) != SE_SUCCESS)
            return x.ErrorSDE(r);
        f.pSE_rasconstraint_free(x.restriccio);
        x.restriccio = nullptr;
    }
    return 0;
}

// The layer's ".rel" gathers the bands under the raster's title.
bool DesaRelCapaRasterSDE(IMPORTACIO_RASTER_SDE &x, const COLUMNA_RASTER_SDE *columna,
                          const std::string &stem, const std::vector<std::string> &fitxers_bandes)
{
    const RASTER_SDE &raster = columna->Raster;
    const char *titol = !EsCadenaEnBlanc(raster.DescripcioRaster)      ? raster.DescripcioRaster
                        : !EsCadenaEnBlanc(columna->DescripcioColumna) ? columna->DescripcioColumna
                                                                       : x.capa->Taula;
    const std::string rel = stem + "I.rel";
    CopiaCadenaLimitada(x.md_primera->Identificacio.DatasetTitle[0], titol,
                        sizeof x.md_primera->Identificacio.DatasetTitle[0]);
    std::vector<const char *> noms;
    for (const std::string &n : fitxers_bandes)
        noms.push_back(n.c_str());
    AfegeixFitxersMultibanda(x.md_primera, rel.c_str(), static_cast<uint32_t>(noms.size()), noms.data(),
                             static_cast<uint32_t>(DonaVersioEnCrearREL()), titol);
    const std::string historia = FormataMissatge(msg_general::Importat_de_s, "SDE");
    RegistraProcesAlLlinatge(&x.md_primera->Qualitat.llinatge, nullptr, historia.c_str(), nullptr, nullptr,
                             rel.c_str());
    if (DesaMetaDades(rel.c_str(), x.md_primera, nullptr, nullptr, DESA_MD_NOMES_REL4) & ~DESA_MD_AVIS ||
        DesaEscripturesIOblidaFitxerINI(rel.c_str()) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, rel);
        return false;
    }
    // The first band's own ".rel" would describe its file a second time.
    EsborraFitxerRelBanda(fitxers_bandes[0], rel);
    return true;
}

// The level's grid and the range of tiles an import reads.
struct MALLA_RASTER_SDE
{
    int32_t L, TW, TH, c0, c1, r0, r1, NC, NR;
    double cx, dx, dy, TX, TY, k; // k: the scale of y that makes the cells square
    ENVOLUPANT A;
    int8_t codi;
    uint32_t R, M; // bytes of a tile's row of values and of its mask
    size_t mida_dades;
};

ENVOLUPANT EscalaY(ENVOLUPANT e, double k)
{
    e.MinY *= k;
    e.MaxY *= k;
    return e;
}

// Reads the range's tiles of band b: each one's values, mask and range, its file name and its
// extent (y scaled); `posicio` gives each tile of the range its place in `tesseles`, -1 for none.
int LlegeixTessellesBanda(IMPORTACIO_RASTER_SDE &x, const MALLA_RASTER_SDE &m,
                          const COLUMNA_RASTER_SDE *columna, int32_t b, std::vector<TESSELA_BANDA> *tesseles,
                          std::vector<std::string> *noms, std::vector<ENVOLUPANT> *ambits,
                          std::vector<int32_t> *posicio, double *minim, double *maxim, bool *amb_mascara)
{
    const TAULA_FUNCIONS_SDE &f = TaulaFuncionsSDE;
    int32_t r;
    int32_t i = 0;
    for (int32_t fila = m.r0; fila <= m.r1; fila++)
        for (int32_t col = m.c0; col <= m.c1; col++, i++)
        {
            if ((r = f.pSE_stream_get_raster_tile(x.stream, x.tessela)) != SE_SUCCESS) return x.ErrorSDE(r);
            void *dades_v = nullptr;
            int32_t longitud = 0;
            const uint8_t *mascara = nullptr;
            if ((r = f.pSE_rastileinfo_get_pixel_data(x.tessela, &dades_v, &longitud, &mascara)) !=
                SE_SUCCESS)
                return x.ErrorSDE(r);
            const auto *dades = static_cast<const uint8_t *>(dades_v);
            if (longitud > 0 && dades)
            {
                if (static_cast<size_t>(longitud) < m.mida_dades)
                {
                    MostraErrorMissatge(msg_general::Tessela_raster_SDE_curta_d_d, longitud,
                                        static_cast<int32_t>(m.mida_dades));
                    return 1;
                }
                (*posicio)[static_cast<size_t>(i)] = static_cast<int32_t>(tesseles->size());
                TESSELA_BANDA &t = tesseles->emplace_back();
                t.col = col;
                t.fila = fila;
                t.dades.assign(dades, dades + m.mida_dades);
                t.minim = SENSE_VALOR;
                t.maxim = -SENSE_VALOR;
                for (int32_t y = 0; y < m.TH; y++)
                    CalculaMinMaxFila(m.codi, m.TW, dades + static_cast<size_t>(y) * m.R, &t.minim, &t.maxim,
                                      nullptr);
                *minim = std::min(*minim, t.minim);
                *maxim = std::max(*maxim, t.maxim);
                if (mascara)
                {
                    t.mascara.resize(static_cast<size_t>(m.TH) * m.M);
                    for (size_t k = 0; k < t.mascara.size(); k++)
                        t.mascara[k] = InversaBits.t[mascara[k]];
                    *amb_mascara = true;
                }
                char nom[MIDA_CAMI];
                NomFitxerTesselaSDE(nom, nullptr, "RSDE_", x.capa->Taula, columna->Raster.IdRaster, b, m.L,
                                    col, fila, ".img");
                noms->emplace_back(nom);
                ambits->push_back(
                    EscalaY(ENVOLUPANT{m.A.MinX - m.dx + col * m.TX, m.A.MinX - m.dx + (col + 1) * m.TX,
                                       m.A.MaxY + m.dy - (fila + 1) * m.TY, m.A.MaxY + m.dy - fila * m.TY},
                            m.k));
            }
            char progres[128];
            snprintf(progres, sizeof progres, "iy: %d/%d, ix: %d/%d, i: %d/%d", fila - m.r0, m.NR, col - m.c0,
                     m.NC, i, m.NC * m.NR);
            MostraEstatSDE(x.capa->hDlgEstat, x.capa->IdCtrlEstat, progres);
        }
    return 0;
}

// The band's rows, assembled from the tiles; the cells no tile gave take the NODATA value.
int EscriuFilesBandaSDE(IMPORTACIO_RASTER_SDE &x, const MALLA_RASTER_SDE &m, const BANDA_RASTER *bb,
                        const std::vector<TESSELA_BANDA> &tesseles, const std::vector<int32_t> &posicio,
                        double nodata, int8_t codi_sortida, uint32_t bytes_fila_sortida)
{
    const int32_t Wp = bb->columns, Hp = bb->rows;
    std::vector<double> fila_valors(static_cast<size_t>(std::max(1, Wp)));
    // The first cell of the band on the tile grid, in cells from the grid's corner (y scaled).
    const int32_t gx0 = static_cast<int32_t>(std::lround((bb->ambit.EXTENT.MinX - (m.A.MinX - m.dx)) / m.cx));
    const int32_t gy0 =
        static_cast<int32_t>(std::lround(((m.A.MaxY + m.dy) * m.k - bb->ambit.EXTENT.MaxY) / m.cx));
    for (int32_t y = 0; y < Hp; y++)
    {
        const int64_t gy = static_cast<int64_t>(gy0) + y;
        const int64_t tf = gy >= 0 ? gy / m.TH : -1;
        const int32_t yt = static_cast<int32_t>(gy - tf * m.TH);
        // The row in runs of one tile each (or of cells left of the grid).
        for (int32_t c = 0; c < Wp;)
        {
            const int64_t gx = static_cast<int64_t>(gx0) + c;
            const int64_t tc = gx >= 0 ? gx / m.TW : -1;
            const int32_t xt = gx >= 0 ? static_cast<int32_t>(gx - tc * m.TW) : 0;
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(Wp - c, gx >= 0 ? m.TW - xt : -gx));
            double *desti = fila_valors.data() + c;
            const TESSELA_BANDA *t = nullptr;
            if (tf >= m.r0 && tf <= m.r1 && tc >= m.c0 && tc <= m.c1)
            {
                const int32_t p = posicio[static_cast<size_t>((tf - m.r0) * m.NC + (tc - m.c0))];
                if (p >= 0) t = &tesseles[static_cast<size_t>(p)];
            }
            if (!t)
                std::fill(desti, desti + n, nodata);
            else
            {
                ValorsTram(t->dades.data() + static_cast<size_t>(yt) * m.R, xt, n, m.codi, desti);
                if (!t->mascara.empty())
                {
                    const uint8_t *mascara = t->mascara.data() + static_cast<size_t>(yt) * m.M;
                    for (int32_t i = 0; i < n; i++)
                        if (!(mascara[static_cast<uint32_t>(xt + i) >> 3] & (1u << ((xt + i) & 7))))
                            desti[i] = nodata;
                }
            }
            c += n;
        }
        if (EscriuFilaIMGDouble(x.fitxers[0], fila_valors.data(), 0, Wp, codi_sortida,
                                static_cast<int32_t>(bytes_fila_sortida)) != 0)
            return 1;
    }
    return 0;
}

// The band's record: its own file, the type that holds its NODATA, its range, its true cells.
bool CompletaRecordBandaSDE(IMPORTACIO_RASTER_SDE &x, BANDA_RASTER *bb, const char *nom_banda,
                            bool amb_mascara, int8_t codi_sortida, uint32_t bytes_fila_sortida, double nodata,
                            double minim, double maxim, double cx, double cy, double k)
{
    free(bb->NomFitxer);
    if (!(bb->NomFitxer = strdup(nom_banda)))
    {
        MostraSenseMemoria();
        return false;
    }
    if (amb_mascara)
    {
        const TIPUS_DADA_RASTER *t = nullptr;
        if (DonaTipusDadaDeCodi(&t, codi_sortida)) bb->TipusCompressio = t;
        bb->BytesFila = bytes_fila_sortida;
        AssignaNoDataBanda(x.md_banda, 0, 1, nodata, "NODATA");
    }
    bb->estadistiques.minim = minim;
    bb->estadistiques.maxim = maxim;
    bb->CellX = cx;
    bb->CellY = cy;
    bb->ambit.EXTENT.MinY /= k;
    bb->ambit.EXTENT.MaxY /= k;
    ActualitzaMDDesDeBandes(x.md_banda);
    const char *id = CreaIdentificadorMD(nom_banda);
    CopiaCadenaLimitada(x.md_banda->FileIdentifier, id ? id : "", sizeof x.md_banda->FileIdentifier);
    return true;
}

// The band file takes its place, then its ".rel" is written.
bool PublicaBandaSDE(IMPORTACIO_RASTER_SDE &x, const char *nom_banda)
{
    // A band file that replaces no earlier file needs no flush first (there is nothing to lose).
    const bool nou =
        ComprovaAccesFitxer(nom_banda, 0) != 0 && CanviaNomFitxer(x.substitucio.c_str(), nom_banda) == 0;
    if (!nou && !SubstitueixFitxerPerTemporal(x.substitucio.c_str(), nom_banda))
    {
        x.substitucio.clear();
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom_banda);
        return false;
    }
    x.substitucio.clear();
    if (DesaMetaDades(nom_banda, x.md_banda, nullptr, nullptr, DESA_MD_NOMES_REL4 | DESA_MD_NOM_ESPERAT) &
        ~DESA_MD_AVIS)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, RelDe(nom_banda));
        return false;
    }
    return true;
}

// The band file's replacement, opened beside it.
bool ObreSubstitucioBandaSDE(IMPORTACIO_RASTER_SDE &x, const char *nom_banda)
{
    x.substitucio = CreaFitxerTemporalGermaAmbTerminacio(nom_banda, ".img");
    if (x.substitucio.empty())
    {
        MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, "");
        return false;
    }
    if (!(x.fitxers[0] = ObreFitxer(x.substitucio.c_str(), "w+b")))
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, x.substitucio);
        return false;
    }
    return true;
}

// Whether the tiles read cover the output's extent whole.
bool TesselesCobreixen(const MALLA_RASTER_SDE &m, size_t n_llegides, const ENVOLUPANT &ambit_sortida)
{
    const double tol = 1e-9 * std::max(m.TX, m.TY);
    const ENVOLUPANT &A = m.A;
    return static_cast<int32_t>(n_llegides) == m.NC * m.NR &&
           A.MinX - m.dx + m.c0 * m.TX <= ambit_sortida.MinX + tol &&
           A.MinX - m.dx + (m.c1 + 1) * m.TX >= ambit_sortida.MaxX - tol &&
           A.MaxY + m.dy - (m.r1 + 1) * m.TY <= ambit_sortida.MinY + tol &&
           A.MaxY + m.dy - m.r0 * m.TY >= ambit_sortida.MaxY - tol;
}

} // namespace

int ImportaRasterSDE(CAPA_SDE *capa, const ENVOLUPANT *finestra, const double *punt,
                     const int32_t *llista_bandes, int32_t n_llista)
{
    if (!capa) return 1;
    IMPORTACIO_RASTER_SDE x;
    x.capa = capa;
    if (capa->TipusCapa != 1 || !capa->InfoColumnaRaster) return 1;
    if (ObreCapaRasterSDE(capa) != 0) return 1;
    if (CarregaDLLSDE() != 0) return 1;
    const TAULA_FUNCIONS_SDE &f = TaulaFuncionsSDE;
    COLUMNA_RASTER_SDE *columna = capa->InfoColumnaRaster;
    const int32_t L = columna->Raster.Nivell < 0 ? 0 : columna->Raster.Nivell;
    CursorEsperaSDE espera;

    const std::string capcalera = DonaTextMissatge(msg_general::Important_capa_SDE) + ". " +
                                  DonaTextMissatge(msg_general::Taula_raster_SDE) + ": " + capa->Taula +
                                  ". " + DonaTextMissatge(msg_general::Nivell_raster_SDE) + ": " +
                                  std::to_string(L);
    MostraEstatSDE(capa->hDlgEstat, capa->IdCtrlEstat, capcalera.c_str());

    char sist_ref[41] = "";
    DonaSistemaReferenciaRasterSDE(capa, sist_ref);
    const char *unitats_sr = DonaUnitatsProjeccio(sist_ref);
    const std::string unitats = unitats_sr ? unitats_sr : "";

    // The raster's row of the table and the level's geometry.
    if (CercaRasterSDE(x, columna) != 0) return 1;
    int32_t r;
    int32_t nivell_maxim = 0, salta = 0;
    if ((r = f.pSE_rasterattr_get_max_level(x.atribut, &nivell_maxim, &salta)) != SE_SUCCESS)
        return x.ErrorSDE(r);
    if (L > nivell_maxim)
    {
        MostraErrorMissatge(msg_general::Nivell_raster_SDE_superior_maxim);
        return 1;
    }
    SE_ENVELOPE E{};
    double dx = 0, dy = 0;
    int32_t W = 0, H = 0, ox = 0, oy = 0, NB = 0, TW = 0, TH = 0, tipus_pixel = 0;
    if ((r = f.pSE_rasterattr_get_extent_by_level(x.atribut, &E, &dx, &dy, L)) != SE_SUCCESS ||
        (r = f.pSE_rasterattr_get_image_size_by_level(x.atribut, &W, &H, &ox, &oy, &NB, L)) != SE_SUCCESS ||
        (r = f.pSE_rasterattr_get_tile_size(x.atribut, &TW, &TH)) != SE_SUCCESS ||
        (r = f.pSE_rasterattr_get_pixel_type(x.atribut, &tipus_pixel)) != SE_SUCCESS)
        return x.ErrorSDE(r);
    f.pSE_rasterattr_free(x.atribut);
    x.atribut = nullptr;
    if (W < 1 || H < 1 || TW < 1 || TH < 1 || NB < 0 || (W == 1 && H == 1))
    {
        MostraErrorMissatge(msg_general::Nivell_raster_SDE_una_cella_d, L);
        return 1;
    }
    // A level one cell wide (or high) takes its cell size from the other axis.
    double cx = W > 1 ? (E.maxx - E.minx) / (W - 1) : 0, cy = H > 1 ? (E.maxy - E.miny) / (H - 1) : 0;
    if (W == 1) cx = cy;
    if (H == 1) cy = cx;
    if (!(cx > 0) || !(cy > 0) || !std::isfinite(cx) || !std::isfinite(cy))
    {
        MostraErrorMissatge(msg_general::Nivell_raster_SDE_una_cella_d, L);
        return 1;
    }
    const double TX = TW * cx, TY = TH * cy;
    // Half a cell on each side, the cell's own height on y.
    const ENVOLUPANT A{E.minx - cx / 2, E.maxx + cx / 2, E.miny - cy / 2, E.maxy + cy / 2};
    const double X0 = E.minx - dx, Y0 = E.maxy + dy;

    // The bands, in increasing order and each once, all of them checked before the request.
    std::vector<int32_t> bandes;
    if (!DonaBandesImportacioSDE(llista_bandes, n_llista, NB, &bandes)) return 1;

    // The tile range, kept within the raster's tiles (the band files still cover the window).
    int32_t c0, c1, r0, r1;
    if (finestra)
    {
        c0 = Trunca((finestra->MinX - cx / 2 - X0) / TX);
        c1 = Trunca((finestra->MaxX + cx / 2 - X0) / TX);
        r0 = Trunca((Y0 - (finestra->MaxY + cy / 2)) / TY);
        r1 = Trunca((Y0 - (finestra->MinY - cy / 2)) / TY);
    }
    else if (punt)
    {
        c0 = c1 = Trunca((punt[0] + cx / 2 - X0) / TX);
        r0 = r1 = Trunca((Y0 - (punt[1] + cy / 2)) / TY);
    }
    else
    {
        c0 = Trunca(dx / TX);
        c1 = Trunca((E.maxx - X0) / TX);
        r0 = Trunca(dy / TY);
        r1 = Trunca((Y0 - E.miny) / TY);
    }
    if (!RetallaInterval(&c0, &c1, (W + TW - 1) / TW) || !RetallaInterval(&r0, &r1, (H + TH - 1) / TH) ||
        bandes.empty())
    {
        MostraErrorMissatge(msg_general::Raster_SDE_fora_finestra);
        return 1;
    }
    const int32_t NC = c1 - c0 + 1, NR = r1 - r0 + 1;

    uint8_t codi_pixel = 0, bytes_pixel = 0;
    const TIPUS_DADA_RASTER *tipus = nullptr;
    if (DonaCodiTipusPixelSDE(tipus_pixel, &codi_pixel, &bytes_pixel) != 0) return 1;
    const int8_t codi = static_cast<int8_t>(codi_pixel);
    uint32_t R = 0, M = 0;
    if (!DonaTipusDadaDeCodi(&tipus, codi) || !DonaBytesFilaTipus(&R, codi, static_cast<uint32_t>(TW)) ||
        !DonaBytesFilaTipus(&M, CODI_TIPUS_RASTER_BIT, static_cast<uint32_t>(TW)))
    {
        MostraErrorMissatge(msg_general::Tipus_raster_no_suportat);
        return 1;
    }
    const size_t mida_dades = static_cast<size_t>(TH) * R;

    // The request.
    if (DemanaTessellesSDE(x, bandes, c0, r0, c1, r1, L) != 0) return 1;

    if (!(x.md_tessela = CreaMDImatge(0, sist_ref, unitats.empty() ? nullptr : unitats.c_str(), 1, nullptr,
                                      TW, TH, 1, codi, nullptr)))
        return 1;
    // The tiles' records keep their band as a record read from a ".rel" does.
    x.md_tessela->TaulaBD.NoEscriureAlREL = 0;

    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, capa->NomFitxerSortida);
    const std::string stem = base;
    const ENVOLUPANT ambit_sortida = finestra ? *finestra : A;
    // The joiner takes square cells only: tiles are joined with y scaled to cells of width cx (the
    // cells of a band are the same however tall they are) and the band gets its true y back.
    const double k = cx / cy;
    const ENVOLUPANT ambit_unio = EscalaY(ambit_sortida, k);
    std::vector<std::string> fitxers_bandes;
    const std::string banda_txt = DonaTextMissatge(msg_general::Banda);
    const int32_t n_tesseles = NC * NR;
    const MALLA_RASTER_SDE m{L,  TW, TH, c0, c1, r0, r1,   NC, NR, cx,
                             dx, dy, TX, TY, k,  A,  codi, R,  M,  mida_dades};

    for (int32_t b : bandes)
    {
        double minim = SENSE_VALOR, maxim = -SENSE_VALOR;
        bool amb_mascara = false;
        MostraEstatSDE(capa->hDlgEstat, capa->IdCtrlEstat, (banda_txt + ": " + std::to_string(b)).c_str());
        std::vector<TESSELA_BANDA> tesseles;
        std::vector<std::string> noms;
        std::vector<ENVOLUPANT> ambits;
        // Where each tile of the range is in `tesseles`, -1 for none.
        std::vector<int32_t> posicio(static_cast<size_t>(n_tesseles), -1);
        if (LlegeixTessellesBanda(x, m, columna, b, &tesseles, &noms, &ambits, &posicio, &minim, &maxim,
                                  &amb_mascara) != 0)
            return 1;
        if (tesseles.empty())
        {
            MostraErrorMissatge(msg_general::Cap_entrada_dins_ambit);
            return 1;
        }
        // Cells that no tile gave (an empty tile, the rest of the raster around a point, a window
        // past the raster) are masked too, never left at a fill value as if read.
        if (!TesselesCobreixen(m, tesseles.size(), ambit_sortida)) amb_mascara = true;

        // The band's record, then its rows assembled from the tiles into the band file's
        // replacement.
        char nom_banda[MIDA_CAMI];
        snprintf(nom_banda, sizeof nom_banda, "%s_%d%s", stem.c_str(), b, ".img");
        if (RecordBanda(x, tesseles, noms, ambits, cx, nom_banda, ambit_unio)) return 1;
        x.md_banda = x.peticio.MDSortida;
        x.peticio.MDSortida = nullptr;
        x.md_banda->TaulaBD.NoEscriureAlREL = 0;
        x.AlliberaPeticio();
        BANDA_RASTER *bb = &Banda0(x.md_banda);
        const int32_t Wp = bb->columns;
        int8_t codi_sortida = codi;
        double nodata = 0;
        // A band every cell of which a tile gave has no NODATA.
        if (amb_mascara)
            TriaNoDataPerRang(minim, maxim, codi, &nodata, &codi_sortida);
        else if (AssignaNoDataBanda(x.md_banda, 0, 0, 0, nullptr))
            return 1;

        if (!ObreSubstitucioBandaSDE(x, nom_banda)) return 1;
        uint32_t bytes_fila_sortida = 0;
        DonaBytesFilaTipus(&bytes_fila_sortida, codi_sortida, static_cast<uint32_t>(std::max(0, Wp)));
        if (EscriuFilesBandaSDE(x, m, bb, tesseles, posicio, nodata, codi_sortida, bytes_fila_sortida) != 0)
            return 1;
        x.TancaFitxers();

        if (!CompletaRecordBandaSDE(x, bb, nom_banda, amb_mascara, codi_sortida, bytes_fila_sortida, nodata,
                                    minim, maxim, cx, cy, k))
            return 1;
        if (!PublicaBandaSDE(x, nom_banda)) return 1;
        fitxers_bandes.emplace_back(nom_banda);
        if (!x.md_primera)
            x.md_primera = x.md_banda;
        else
            AlliberaMetaDades(x.md_banda);
        x.md_banda = nullptr;
    }

    if (!DesaRelCapaRasterSDE(x, columna, stem, fitxers_bandes)) return 1;
    return 0;
}

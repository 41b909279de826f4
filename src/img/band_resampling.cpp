#include "img/band_resampling.h"

#include "docrel/raster_doc.h"
#include "general/file_operations.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "img/grid_alignment.h"
#include "img/image_adapters.h"
#include "img/img_cell_values.h"
#include "img/img_row_index.h"
#include "img/img_rows.h"
#include "img/kernel_common.h"
#include "img/kernel_rows.h"
#include "img/kernel_selector.h"
#include "img/map_to_pixel.h"
#include "img/raster_bands.h"
#include "img/raster_window.h"
#include "img/row_nodata.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "refsys/transformations.h"
#include "rel/metadata_record.h"
#include "win32/codepages.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// Marks a control point that could not be transformed.
constexpr double PUNT_CONTROL_FALLIT = 2.9e+301;
// The cell sides below which a grid cannot be fitted.
constexpr double COSTAT_MINIM = 2.220446e-16;

// Messages of this operation are shown only when the caller asks for them.
template <typename... A> void Avisa(uint32_t indicadors, uint16_t numero, const A &...a)
{
    if (indicadors & REMOSTREJA_MOSTRA_MISSATGES) MostraErrorMissatge(numero, a...);
}

// The images whose row adapters are not part of this library yet.
bool EsImatgeSenseAdaptador(const char *nom)
{
    const TIPUS_IMATGE_FILES t = TipusImatgeFilesDeNom(nom);
    return t != N_TIPUS_IMATGE_FILES && !DonaAdaptadorFilesImatge(t);
}

// Whether the source's stated size can be that of its file. Plain rows have a fixed length; a
// run-length row takes at least one run per 255 cells, and a row index, when the file has one,
// must hold the rows. Unknown codes are left to the reader, which refuses them.
bool MidaFontCoherent(FILE *f, int32_t files, int32_t columnes, int32_t bytes_fila, int8_t codi,
                      uint8_t bytes_valor)
{
    if (files < 1 || columnes < 1) return false;
    const int64_t longitud = DonaMidaFitxerObert(f);
    if (longitud < 0) return false;
    const int s = MidaValorCodiIMG(codi);
    if (codi == 0)
    {
        const int64_t minim = (static_cast<int64_t>(columnes) + 7) / 8;
        return bytes_fila >= minim && longitud == static_cast<int64_t>(bytes_fila) * files;
    }
    if (s == 0) return true;
    if (bytes_valor != s && !(EsCodiRLEFila(codi) && bytes_valor == 0)) return false;
    if (!EsCodiRLEFila(codi)) return longitud == static_cast<int64_t>(columnes) * s * files;

    const int64_t grups = (static_cast<int64_t>(columnes) + 254) / 255;
    if (longitud < grups * (1 + s) * files) return false;
    uint32_t n_files = 0, per_grup = 0;
    bool coherent = true;
    if (TrobaIndexFilesIMG(f, 0, &n_files, &per_grup) != 0)
    {
        if (per_grup >= 2)
            coherent = n_files == static_cast<uint32_t>(files);
        else
            coherent = TrobaIndexFilesIMG(f, files, nullptr, nullptr) != 0;
    }
    return fseek(f, 0, SEEK_SET) == 0 && coherent;
}

// The exact source point of an output point; false when the transformation failed.
inline bool TransformaExacte(const TRANSFORMACIO_SR *t, double x, double y, double mapa[2])
{
    PUNT_3D p = {x, y, 0.0};
    if (TransformaPuntSistRef(t, nullptr, &p, 0) != 0) return false;
    mapa[0] = p.x;
    mapa[1] = p.y;
    return true;
}

inline bool PuntFallit(const double *p)
{
    return kx_nucli::IgualsTolerant(p[0], PUNT_CONTROL_FALLIT, kx_nucli::EPS_DOUBLE);
}

// Everything a run holds, released once whatever way it ends.
struct RECURSOS_REMOSTREIG
{
    FILE *font = nullptr;
    SUBSTITUCIO_FITXER desti;
    void *bloc = nullptr;
    double *fila = nullptr;
    double *treball = nullptr;
    double *control = nullptr;
    // Images: the row access, its reader and writer, and the output row planes.
    const ADAPTADOR_FILES_IMATGE *adaptador = nullptr;
    void *lector = nullptr;
    void *escriptor = nullptr;
    uint8_t *fila_plans = nullptr;
    // The linear mapping: the kernel's row form for each plane, its values and the source
    // column of every output column.
    FILA_NUCLI *files_nucli[MAX_PLANS_IMATGE] = {};
    double *valors_fila = nullptr;
    double *columnes_font = nullptr;

    ~RECURSOS_REMOSTREIG()
    {
        for (FILA_NUCLI *fn : files_nucli)
            AlliberaFilaNucli(fn);
        free(valors_fila);
        free(columnes_font);
        if (lector) adaptador->TancaLectura(lector);
        if (escriptor) adaptador->TancaEscriptura(escriptor);
        free(fila_plans);
        free(control);
        free(treball);
        free(fila);
        free(bloc);
        if (font) fclose(font);
        DescartaSubstitucioFitxer(&desti);
    }
};

// 256 with the bytes asked for (shown when the caller asks for messages); null.
uint8_t *ReservaBytes(uint64_t bytes, uint32_t indicadors)
{
    void *p = bytes > 0 && bytes <= SIZE_MAX ? malloc(static_cast<size_t>(bytes)) : nullptr;
    if (!p) Avisa(indicadors, msg_general::No_mem_I64u_bytes, bytes);
    return static_cast<uint8_t *>(p);
}

// The whole image into planes (plane k at k x columns x rows) through the kind's reader, and the
// writer of the output of the same kind. 0, or 1 after the messages.
int CarregaImatge(RECURSOS_REMOSTREIG *r, const char *nom_font, int32_t columnes, int32_t files, FILE *fo,
                  const char *nom_desti, uint16_t qualitat, int32_t C_d, int32_t R_d, int *plans, uint32_t indicadors)
{
    uint32_t c = 0, f = 0;
    int32_t per_franja = 0;
    r->lector = r->adaptador->ObreLectura(r->font, nom_font, &c, &f, plans, &per_franja);
    if (!r->lector) return 1;
    // The planes are sized by the band's stated size: the image must be of that size.
    if (c != static_cast<uint32_t>(columnes) || f != static_cast<uint32_t>(files))
    {
        Avisa(indicadors, msg_general::Error_lectura_s_Corromput, nom_font);
        return 1;
    }
    const uint64_t pla = static_cast<uint64_t>(columnes) * static_cast<uint64_t>(files);
    r->bloc = ReservaBytes(pla * static_cast<uint64_t>(*plans), indicadors);
    if (!r->bloc) return 1;
    // A palette image keeps the source's palette and transparency.
    r->escriptor = r->adaptador->ObreEscripturaAmbPaleta
                       ? r->adaptador->ObreEscripturaAmbPaleta(fo, nom_desti, r->lector, static_cast<uint32_t>(C_d),
                                                               static_cast<uint32_t>(R_d))
                       : r->adaptador->ObreEscriptura(fo, nom_desti, *plans, qualitat, static_cast<uint32_t>(C_d),
                                                      static_cast<uint32_t>(R_d), 0);
    if (!r->escriptor) return 1;
    uint8_t *p[MAX_PLANS_IMATGE] = {};
    for (int k = 0; k < *plans; k++)
        p[k] = static_cast<uint8_t *>(r->bloc) + static_cast<uint64_t>(k) * pla;
    for (int32_t y = 0; y < files; y++)
    {
        if (r->adaptador->LlegeixFila(r->lector, p, -1) != 0)
        {
            Avisa(indicadors, msg_general::Error_lectura_s_Corromput, nom_font);
            return 1;
        }
        for (int k = 0; k < *plans; k++)
            p[k] += columnes;
    }
    r->fila_plans = ReservaBytes(static_cast<uint64_t>(C_d) * static_cast<uint64_t>(*plans), indicadors);
    return r->fila_plans ? 0 : 1;
}
// One run: what the caller asked, the fitted output grid, the source in memory and the kernel.
// The window points at the NODATA and empty values held here, so a run stays where it was made.
struct REMOSTREIG
{
    const char *nom_font = nullptr, *nom_desti = nullptr;
    uint32_t indicadors = 0;
    const TRANSFORMACIO_SR *transformacio = nullptr;
    uint32_t pas = 0;
    int32_t metode = 0;
    // The source band.
    double font_min_x = 0, font_min_y = 0, font_costat_x = 0, font_costat_y = 0;
    int32_t font_columnes = 0, font_files = 0;
    int8_t font_codi = 0;
    // The output grid once fitted, and its row layout.
    double desti_min_x = 0, desti_max_y = 0, desti_costat_x = 0, desti_costat_y = 0;
    int32_t C_d = 0, R_d = 0;
    int8_t desti_codi = 0;
    int32_t desti_bytes_fila = 0;
    uint8_t *te_nodata_desti = nullptr;
    double *nodata_desti = nullptr;
    // The linear mapping of the output extent onto the source extent.
    double sx = 0, ox = 0, sy = 0, oy = 0;
    // JPEG, PNG and GIF sources: their byte planes, each resampled with the byte kernels.
    bool imatge = false, png = false, gif = false;
    int P = 0;
    uint8_t *plans[MAX_PLANS_IMATGE] = {}, *sortida[MAX_PLANS_IMATGE] = {};
    // A GIF's empty value: its transparent index, else its last palette entry.
    uint8_t buit_gif = 255;
    alignas(8) uint8_t nodata_font[8] = {};
    FINESTRA_RASTER finestra{};
    FUNCIO_INTERPOLACIO nucli = nullptr;
    // The control grid of a transformation.
    bool amb_control = false;
    uint64_t nc = 0, nr = 0;
    // The linear mapping through the kernel's row form.
    bool per_files = false;
    FILE *fo = nullptr;
    RECURSOS_REMOSTREIG r;
};

// 1. The output grid: west and north edges kept. 0, or 1 (a message for no cell).
int AjustaGraellaDesti(REMOSTREIG *rm, double *min_x, double *max_x, double *min_y, double *max_y,
                       int32_t *columnes, int32_t *files)
{
    if (!(rm->desti_costat_x > COSTAT_MINIM) || !(rm->desti_costat_y > COSTAT_MINIM)) return 1;
    if (AjustaAmbitAMalla(min_x, max_x, min_y, max_y, rm->desti_costat_x, rm->desti_costat_y, columnes, files,
                          0) != 0)
        return 1;
    if (*columnes < 1 || *files < 1)
    {
        Avisa(rm->indicadors, msg_general::Cas_no_previst);
        return 1;
    }
    rm->C_d = *columnes;
    rm->R_d = *files;
    rm->desti_min_x = *min_x;
    rm->desti_max_y = *max_y;
    return 0;
}

// 3 and 4. The source kind, the source opened and checked against its stated size, and the
// output opened (it replaces an older file only once complete). 0, or 1 after the messages.
int ObreFitxers(REMOSTREIG *rm, int32_t font_bytes_fila, uint8_t font_bytes_valor, uint8_t *font_te_nodata)
{
    if (EsImatgeSenseAdaptador(rm->nom_font))
    {
        Avisa(rm->indicadors, msg_general::Encara_no_implementat);
        return 1;
    }
    RECURSOS_REMOSTREIG &r = rm->r;
    r.adaptador = DonaAdaptadorFilesImatge(TipusImatgeFilesDeNom(rm->nom_font));
    rm->imatge = r.adaptador != nullptr;
    rm->png = rm->imatge && TipusImatgeFilesDeNom(rm->nom_font) == IMATGE_FILES_PNG;
    rm->gif = rm->imatge && r.adaptador->ValorBuit != nullptr;
    if (rm->imatge)
    {
        rm->font_codi = 1;
        *font_te_nodata = 0;
    }

    r.font = ObreFitxer(rm->nom_font, "rb");
    if (!r.font)
    {
        Avisa(rm->indicadors, msg_general::No_puc_obrir_s, rm->nom_font);
        return 1;
    }
    if (!rm->imatge && !MidaFontCoherent(r.font, rm->font_files, rm->font_columnes, font_bytes_fila,
                                         rm->font_codi, font_bytes_valor))
    {
        Avisa(rm->indicadors, msg_general::Error_lectura_s_Corromput, rm->nom_font);
        return 1;
    }
    // A new output has no older file to lose: it is renamed into place without waiting for the disk.
    r.desti.bolca_fitxer_nou = false;
    rm->fo = ObreSubstitucioFitxer(&r.desti, rm->nom_desti, "wb");
    if (!rm->fo)
    {
        Avisa(rm->indicadors, msg_general::No_puc_obrir_s, rm->nom_desti);
        return 1;
    }
    return 0;
}

// 5. The whole source (and the writer of an image, or the output row of a band), then the window
// over it. 0, or 1 after the messages.
int CarregaFont(REMOSTREIG *rm, int32_t font_bytes_fila, uint8_t font_bytes_valor, uint8_t font_te_nodata,
                double font_nodata, uint32_t qualitat_jpeg)
{
    RECURSOS_REMOSTREIG &r = rm->r;
    if (rm->imatge)
    {
        const uint16_t qualitat = static_cast<uint16_t>(qualitat_jpeg > 0 && qualitat_jpeg <= 100 ? qualitat_jpeg : 75);
        if (CarregaImatge(&r, rm->nom_font, rm->font_columnes, rm->font_files, rm->fo, rm->nom_desti,
                          qualitat, rm->C_d, rm->R_d, &rm->P, rm->indicadors) != 0)
            return 1;
        const uint64_t pla = static_cast<uint64_t>(rm->font_columnes) * static_cast<uint64_t>(rm->font_files);
        for (int k = 0; k < rm->P; k++)
        {
            rm->plans[k] = static_cast<uint8_t *>(r.bloc) + static_cast<uint64_t>(k) * pla;
            rm->sortida[k] = r.fila_plans + static_cast<size_t>(k) * static_cast<size_t>(rm->C_d);
        }
    }
    else
    {
        r.bloc = LlegeixImatgeIMGSencera(rm->font_files, rm->font_columnes, font_bytes_fila, rm->font_codi,
                                         font_bytes_valor, r.font);
        if (!r.bloc) return 1;
        r.fila = static_cast<double *>(malloc(static_cast<size_t>(rm->C_d) * sizeof(double)));
        if (!r.fila)
        {
            Avisa(rm->indicadors, msg_general::No_mem);
            return 1;
        }
    }
    if (rm->gif) rm->buit_gif = r.adaptador->ValorBuit(r.lector);
    uint8_t te_nodata_finestra = 0;
    if (font_te_nodata && ConverteixDoubleATipus(rm->font_codi, rm->nodata_font, font_nodata) == 0)
        te_nodata_finestra = 1;
    OmpleFinestraRaster(&rm->finestra, r.bloc, rm->font_columnes, rm->font_files, te_nodata_finestra,
                        te_nodata_finestra ? rm->nodata_font
                        : rm->gif          ? &rm->buit_gif
                                           : nullptr,
                        rm->font_costat_x, rm->font_costat_y, rm->font_min_x, rm->font_min_y);
    return 0;
}

// 7. The kernel; the block median kernel gets its block and its scratch. 0, or 1 after the
// messages.
int TriaNucli(REMOSTREIG *rm)
{
    if (TriaFuncioInterpolacio(&rm->nucli, rm->font_codi, rm->metode, 0) != 0)
    {
        Avisa(rm->indicadors, msg_general::Metode_compressio_desconegut);
        return 1;
    }
    if (rm->metode != -2) return 0;
    // The block is the output cell measured in source cells; the kernel reads it from the
    // window's sides, which the linear mapping does not otherwise need.
    const double w = rm->desti_costat_x * rm->sx / rm->font_costat_x,
                 h = rm->desti_costat_y * rm->sy / rm->font_costat_y;
    if (rm->transformacio || !std::isfinite(w) || !std::isfinite(h) || w <= 0.0 || h <= 0.0)
    {
        Avisa(rm->indicadors, msg_general::Metode_compressio_desconegut);
        return 1;
    }
    // A gathered block lies inside the window, so it never takes more than the band's columns
    // and rows.
    const double cw = std::fmin(std::ceil(w), rm->font_columnes),
                 ch = std::fmin(std::ceil(h), rm->font_files);
    rm->r.treball =
        static_cast<double *>(malloc(static_cast<size_t>((cw + 1.0) * (ch + 1.0)) * sizeof(double)));
    if (!rm->r.treball)
    {
        Avisa(rm->indicadors, msg_general::No_mem);
        return 1;
    }
    rm->finestra.CostatX = w;
    rm->finestra.CostatY = h;
    rm->finestra.treball = rm->r.treball;
    rm->finestra.IndicadorsMediana = REMOSTREJA_OPCIO_MEDIANA;
    return 0;
}

// 8. The control points of a transformation, every `pas` cells, transformed exactly. 0, or 1
// after the message.
int CalculaGraellaControl(REMOSTREIG *rm)
{
    rm->amb_control = rm->transformacio && rm->pas >= 2;
    if (!rm->amb_control) return 0;
    const uint64_t n = rm->pas;
    rm->nc = (2 * n + static_cast<uint64_t>(rm->C_d) - 2) / n;
    rm->nr = (2 * n + static_cast<uint64_t>(rm->R_d) - 2) / n + 1;
    rm->r.control = static_cast<double *>(calloc(rm->nr * rm->nc, 2 * sizeof(double)));
    if (!rm->r.control)
    {
        Avisa(rm->indicadors, msg_general::No_mem);
        return 1;
    }
    double y = rm->desti_max_y - rm->desti_costat_y * 0.5;
    const double dx = n * rm->desti_costat_x, dy = n * rm->desti_costat_y;
    for (uint64_t i = 0; i < rm->nr; i++, y -= dy)
    {
        double x = rm->desti_min_x + rm->desti_costat_x * 0.5;
        for (uint64_t j = 0; j < rm->nc; j++, x += dx)
        {
            double *p = rm->r.control + 2 * (i * rm->nc + j);
            if (!TransformaExacte(rm->transformacio, x, y, p)) p[0] = p[1] = PUNT_CONTROL_FALLIT;
        }
    }
    return 0;
}

// The linear mapping meets the same source columns on every row: where the kernel has a row
// form, what depends on the column is worked out once (without one, or without memory for it,
// the kernel is called cell by cell, with the same values).
void PreparaFilesLineals(REMOSTREIG *rm)
{
    if (rm->transformacio) return;
    RECURSOS_REMOSTREIG &r = rm->r;
    r.columnes_font = static_cast<double *>(malloc(static_cast<size_t>(rm->C_d) * sizeof(double)));
    r.valors_fila =
        rm->imatge ? static_cast<double *>(malloc(static_cast<size_t>(rm->C_d) * sizeof(double))) : nullptr;
    rm->per_files = r.columnes_font && (!rm->imatge || r.valors_fila);
    if (rm->per_files)
    {
        double x = rm->desti_min_x + rm->desti_costat_x * 0.5;
        for (int32_t c = 0; c < rm->C_d; c++, x += rm->desti_costat_x)
            r.columnes_font[c] = ((rm->sx * x + rm->ox) - rm->font_min_x) / rm->font_costat_x;
    }
    for (int k = 0; rm->per_files && k < (rm->imatge ? rm->P : 1); k++)
    {
        r.files_nucli[k] =
            CreaFilaNucli(rm->font_codi, rm->metode, 0, &rm->finestra, r.columnes_font, rm->C_d);
        rm->per_files = r.files_nucli[k] != nullptr;
    }
}

// An image takes each plane's byte: the empty value where the kernel misses (or goes above 255).
uint8_t AByte(const REMOSTREIG *rm, double w)
{
    return !(w <= 255.0) || w < -9.2e18 ||
                   kx_nucli::IgualsTolerant(w, ValorNoDadaRaster, kx_nucli::EPS_DOUBLE)
               ? rm->buit_gif
               : static_cast<uint8_t>(static_cast<int64_t>(w) & 0xFF);
}

// The value of output cell c of an image at a source pixel point: one byte per plane.
void ValorImatge(REMOSTREIG *rm, int32_t c, const double *punt)
{
    for (int k = 0; k < rm->P; k++)
    {
        rm->finestra.valors = rm->plans[k];
        rm->sortida[k][c] = AByte(rm, rm->nucli(punt, &rm->finestra));
    }
    rm->finestra.valors = rm->plans[0];
}

// The value of output cell c at a source pixel point (called for every cell: kept inline).
inline void Valor(REMOSTREIG *rm, int32_t c, const double *punt)
{
    if (rm->imatge)
        ValorImatge(rm, c, punt);
    else
        rm->r.fila[c] = rm->nucli(punt, &rm->finestra);
}

// The value of output cell c outside the source: white in an image, transparent in PNG.
void Fora(REMOSTREIG *rm, int32_t c)
{
    if (!rm->imatge)
        rm->r.fila[c] = ValorNoDadaRaster;
    else
        for (int k = 0; k < rm->P; k++)
            rm->sortida[k][c] = rm->png && k == 3 ? 0 : rm->buit_gif;
}

// One row through the kernel's row form, at source row py.
void FilaFormaNucli(REMOSTREIG *rm, double py)
{
    // The run escapes into the kernel calls: what the loops read is held here.
    RECURSOS_REMOSTREIG &r = rm->r;
    const double *px = r.columnes_font;
    const int32_t n = rm->C_d, columnes = rm->font_columnes;
    if (!rm->imatge)
    {
        double *fila = r.fila;
        CalculaFilaNucli(r.files_nucli[0], &rm->finestra, py, fila);
        for (int32_t c = 0; c < n; c++)
            if (!(px[c] < columnes && px[c] >= 0)) fila[c] = ValorNoDadaRaster;
        return;
    }
    for (int k = 0; k < rm->P; k++)
    {
        rm->finestra.valors = rm->plans[k];
        CalculaFilaNucli(r.files_nucli[k], &rm->finestra, py, r.valors_fila);
        for (int32_t c = 0; c < n; c++)
            rm->sortida[k][c] = AByte(rm, r.valors_fila[c]);
    }
    rm->finestra.valors = rm->plans[0];
    for (int32_t c = 0; c < n; c++)
        if (!(px[c] < columnes && px[c] >= 0)) Fora(rm, c);
}

// One output row at map y by the linear mapping.
void FilaLineal(REMOSTREIG *rm, double y)
{
    double punt[2];
    punt[1] = rm->font_files - ((rm->sy * y + rm->oy) - rm->font_min_y) / rm->font_costat_y;
    if (!(punt[1] < rm->font_files && punt[1] >= 0))
    {
        for (int32_t c = 0; c < rm->C_d; c++)
            Fora(rm, c);
        return;
    }
    if (rm->per_files)
    {
        FilaFormaNucli(rm, punt[1]);
        return;
    }
    double x = rm->desti_min_x + rm->desti_costat_x * 0.5;
    for (int32_t c = 0; c < rm->C_d; c++, x += rm->desti_costat_x)
    {
        punt[0] = ((rm->sx * x + rm->ox) - rm->font_min_x) / rm->font_costat_x;
        if (punt[0] < rm->font_columnes && punt[0] >= 0)
            Valor(rm, c, punt);
        else
            Fora(rm, c);
    }
}

// The map point of the first cell of a control block on row k_r of the block and its step to
// the next cell, interpolated between the block's four corners; false when a corner failed and
// every cell of the block is transformed exactly.
bool IniciBlocControl(const REMOSTREIG *rm, uint64_t a, uint64_t b, uint64_t k_r, double mapa[2], double d[2])
{
    const double *c00 = rm->r.control + 2 * (a * rm->nc + b), *c01 = c00 + 2;
    const double *c10 = c00 + 2 * rm->nc, *c11 = c10 + 2;
    if (PuntFallit(c00) || PuntFallit(c01) || PuntFallit(c10) || PuntFallit(c11)) return false;
    double e[2];
    if (k_r == 0)
        for (int k = 0; k < 2; k++)
        {
            mapa[k] = c00[k];
            e[k] = c01[k];
        }
    else
    {
        const double n = static_cast<double>(rm->pas), pa = n - k_r;
        for (int k = 0; k < 2; k++)
        {
            mapa[k] = (pa * c00[k] + k_r * c10[k]) / n;
            e[k] = (pa * c01[k] + k_r * c11[k]) / n;
        }
    }
    for (int k = 0; k < 2; k++)
        d[k] = (e[k] - mapa[k]) / static_cast<double>(rm->pas);
    return true;
}

// Output row f at map y through the transformation: inside the control grid the map point is
// advanced along its block, elsewhere (or in a block with a failed corner) transformed exactly.
void FilaTransformada(REMOSTREIG *rm, int32_t f, double y)
{
    // The run escapes into the kernel calls: what the loop reads is held here.
    const bool amb_control = rm->amb_control;
    const uint64_t pas = rm->pas, nc = rm->nc, nr = rm->nr;
    const int32_t n = rm->C_d;
    const double costat_x = rm->desti_costat_x;
    const TRANSFORMACIO_SR *transformacio = rm->transformacio;
    const uint64_t a = amb_control ? static_cast<uint64_t>(f) / pas : 0;
    const uint64_t k_r = amb_control ? static_cast<uint64_t>(f) % pas : 0;
    bool bloc_exacte = true;
    double mapa[2] = {0.0, 0.0}, d[2] = {0.0, 0.0};
    double x = rm->desti_min_x + costat_x * 0.5;
    for (int32_t c = 0; c < n; c++, x += costat_x)
    {
        bool dins_graella = false;
        if (amb_control)
        {
            const uint64_t b = static_cast<uint64_t>(c) / pas, k_c = static_cast<uint64_t>(c) % pas;
            dins_graella = b + 1 < nc && a + 1 < nr;
            if (dins_graella && k_c == 0)
                bloc_exacte = !IniciBlocControl(rm, a, b, k_r, mapa, d);
            else if (dins_graella && !bloc_exacte)
            {
                mapa[0] += d[0];
                mapa[1] += d[1];
            }
        }
        if ((!dins_graella || bloc_exacte) && !TransformaExacte(transformacio, x, y, mapa))
        {
            Fora(rm, c);
            continue;
        }
        double punt[2];
        if (CoordMapaAPixel(punt, mapa, &rm->finestra) == 0)
            Valor(rm, c, punt);
        else
            Fora(rm, c);
    }
}

// Writes output row f. 0, or 1 after the messages.
int EscriuFilaDesti(REMOSTREIG *rm, int32_t f)
{
    if (!rm->imatge)
    {
        PosaNoDataPerDefecteFilaValors(rm->C_d, rm->te_nodata_desti, rm->nodata_desti, rm->desti_codi,
                                       rm->r.fila);
        return EscriuFilaIMGDouble(rm->fo, rm->r.fila, 1, rm->C_d, rm->desti_codi, rm->desti_bytes_fila) != 0
                   ? 1
                   : 0;
    }
    // Every other cell left empty: the odd columns of even rows, the even ones of odd rows.
    if (rm->gif && (rm->indicadors & REMOSTREJA_GIF_ESCAQUER))
        for (int32_t c = (f + 1) % 2; c < rm->C_d; c += 2)
            rm->sortida[0][c] = rm->buit_gif;
    if (rm->r.adaptador->EscriuFila(rm->r.escriptor, rm->sortida) != 0)
    {
        Avisa(rm->indicadors, msg_general::Error_escriptura_s_Disc_ple, rm->nom_desti);
        return 1;
    }
    return 0;
}

// 9 to 11. The rows, north first; centres advanced by addition. 0, or 1 after the messages.
int CalculaFiles(REMOSTREIG *rm)
{
    double y = rm->desti_max_y - rm->desti_costat_y * 0.5;
    for (int32_t f = 0; f < rm->R_d; f++, y -= rm->desti_costat_y)
    {
        if (!rm->transformacio)
            FilaLineal(rm, y);
        else
            FilaTransformada(rm, f, y);
        if (EscriuFilaDesti(rm, f) != 0) return 1;
    }
    return 0;
}

// 12. The output takes its place once complete. 0, or 1 after the messages.
int Acaba(REMOSTREIG *rm)
{
    RECURSOS_REMOSTREIG &r = rm->r;
    if (rm->imatge)
    {
        r.adaptador->TancaLectura(r.lector);
        r.lector = nullptr;
        void *escriptor = r.escriptor;
        r.escriptor = nullptr;
        if (r.adaptador->TancaEscriptura(escriptor) != 0) return 1;
    }
    fclose(r.font);
    r.font = nullptr;
    if (!ConfirmaSubstitucioFitxer(&r.desti))
    {
        Avisa(rm->indicadors, msg_general::Error_escriptura_s_Disc_ple, rm->nom_desti);
        return 1;
    }
    return 0;
}
} // namespace

int RemostrejaBanda(const char *nom_font, double font_min_x, double font_max_x, double font_min_y,
                    double font_max_y, double font_costat_x, double font_costat_y, int32_t font_columnes,
                    int32_t font_files, int32_t font_bytes_fila, int8_t font_codi, uint8_t font_bytes_valor,
                    uint8_t font_te_nodata, double font_nodata, const char *nom_desti, double desti_min_x,
                    double desti_max_x, double desti_min_y, double desti_max_y, double desti_costat_x,
                    double desti_costat_y, int32_t desti_columnes, int32_t desti_files,
                    int32_t desti_bytes_fila, int8_t desti_codi, uint8_t *desti_te_nodata,
                    double *desti_nodata, const TRANSFORMACIO_SR *transformacio, uint32_t pas,
                    uint32_t qualitat_jpeg, int32_t metode, uint32_t indicadors)
{
    if (!nom_font || !nom_desti) return 1;
    REMOSTREIG rm;
    rm.nom_font = nom_font;
    rm.nom_desti = nom_desti;
    rm.indicadors = indicadors;
    rm.transformacio = transformacio;
    rm.pas = pas;
    rm.metode = metode;
    rm.font_min_x = font_min_x;
    rm.font_min_y = font_min_y;
    rm.font_costat_x = font_costat_x;
    rm.font_costat_y = font_costat_y;
    rm.font_columnes = font_columnes;
    rm.font_files = font_files;
    rm.font_codi = font_codi;
    rm.desti_costat_x = desti_costat_x;
    rm.desti_costat_y = desti_costat_y;
    rm.desti_codi = desti_codi;
    rm.desti_bytes_fila = desti_bytes_fila;
    uint8_t te_nodata_local = 0;
    double nodata_local = 0.0;
    rm.te_nodata_desti = desti_te_nodata ? desti_te_nodata : &te_nodata_local;
    rm.nodata_desti = desti_nodata ? desti_nodata : &nodata_local;

    if (AjustaGraellaDesti(&rm, &desti_min_x, &desti_max_x, &desti_min_y, &desti_max_y, &desti_columnes,
                           &desti_files) != 0)
        return 1;

    // 2. The linear mapping of the output extent onto the source extent.
    rm.sx = (font_max_x - font_min_x) / (desti_max_x - desti_min_x);
    rm.ox = font_max_x - rm.sx * desti_max_x;
    rm.sy = (font_max_y - font_min_y) / (desti_max_y - desti_min_y);
    rm.oy = font_max_y - rm.sy * desti_max_y;

    if (ObreFitxers(&rm, font_bytes_fila, font_bytes_valor, &font_te_nodata) != 0) return 1;
    if (CarregaFont(&rm, font_bytes_fila, font_bytes_valor, font_te_nodata, font_nodata, qualitat_jpeg) != 0)
        return 1;
    if (TriaNucli(&rm) != 0 || CalculaGraellaControl(&rm) != 0) return 1;
    PreparaFilesLineals(&rm);
    if (CalculaFiles(&rm) != 0) return 1;
    return Acaba(&rm);
}

int RemostrejaBandaMetadades(const char *nom_font, const METADADES_CAPA *md_font, uint32_t i_font,
                             const char *nom_desti, METADADES_CAPA *md_desti, uint32_t i_desti, int32_t metode,
                             uint32_t indicadors)
{
    auto banda = [](const METADADES_CAPA *md, uint32_t i) -> BANDA_RASTER * {
        if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES || !md->TaulaBD.taula) return nullptr;
        auto *c = static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
        if (!c->bandes || i >= c->n_bandes || !c->bandes[i].TipusCompressio) return nullptr;
        return &c->bandes[i];
    };
    const BANDA_RASTER *f = banda(md_font, i_font);
    BANDA_RASTER *d = banda(md_desti, i_desti);
    if (!f || !d)
    {
        Avisa(indicadors, msg_general::Cas_no_previst);
        return 1;
    }
    const int16_t qualitat = md_desti->DescripcioGeneral.AspectesTecnics.QualitatJPEG;
    const ENVOLUPANT &ef = f->ambit.EXTENT, &ed = d->ambit.EXTENT;
    return RemostrejaBanda(nom_font, ef.MinX, ef.MaxX, ef.MinY, ef.MaxY, f->CellX, f->CellY, f->columns, f->rows,
                           static_cast<int32_t>(f->BytesFila), f->TipusCompressio->codi,
                           f->TipusCompressio->BytesPerValor, f->TeNODATA, f->ValorNODATA, nom_desti, ed.MinX,
                           ed.MaxX, ed.MinY, ed.MaxY, d->CellX, d->CellY, d->columns, d->rows,
                           static_cast<int32_t>(d->BytesFila), d->TipusCompressio->codi, &d->TeNODATA,
                           &d->ValorNODATA, nullptr, 1, qualitat != 0 ? static_cast<uint16_t>(qualitat) : 75,
                           metode, indicadors);
}

int RemostrejaBandaDocRaster(const char *nom_font, const DOC_RASTER *doc_font, const char *nom_desti,
                             DOC_RASTER *doc_desti, int32_t metode, uint32_t indicadors)
{
    if (!doc_font || !doc_desti) return 1;
    double nodata_desti = atof(doc_desti->flag_value);
    int resultat = RemostrejaBanda(
        nom_font, doc_font->min_X, doc_font->max_X, doc_font->min_Y, doc_font->max_Y, doc_font->cell_X,
        doc_font->cell_Y, doc_font->columns, doc_font->rows, doc_font->row_bytes, doc_font->type_code,
        doc_font->value_bytes, doc_font->flag_defined, atof(doc_font->flag_value), nom_desti, doc_desti->min_X,
        doc_desti->max_X, doc_desti->min_Y, doc_desti->max_Y, doc_desti->cell_X, doc_desti->cell_Y,
        doc_desti->columns, doc_desti->rows, doc_desti->row_bytes, doc_desti->type_code, &doc_desti->flag_defined,
        &nodata_desti, nullptr, 1, 75, metode, indicadors);
    if (resultat == 0 && doc_desti->flag_defined) PosaNoDataDocRaster(doc_desti, nodata_desti);
    return resultat;
}

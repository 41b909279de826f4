/*
 * Feeds a JPEG compression with rows taken from a byte array in memory or from IMG band files. The
 * create calls only check and record their arguments; the start operation sets the image size,
 * density, palette and scaling, then picks a row reader suited to them. A single band passes
 * through a palette of at most 256 colours and comes out as indices when the caller asks for the
 * colour map, or as RGB otherwise. Three byte bands are interleaved as RGB without a palette. The
 * start must run before any row is read, since the readers rely on what it prepares.
 */
#include "formats/img_source_modules.h"
#include "formats/jpeg_errors.h"
#include "general/message_boxes.h"
#include "general/numeric_limits.h"
#include "general/units.h"
#include "img/img_rows.h"
#include "img/palette_scale.h"
#include "img/palettes.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "rel/metadata_record.h"

#include <cmath>
#include <cstring>

namespace
{
// A band without a positive size counts as absent, so the start operations can convert columns and
// rows to unsigned without a check.
const BANDA_RASTER *BandaDe(const METADADES_CAPA *md, uint32_t i)
{
    if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES || !md->TaulaBD.taula) return nullptr;
    const CONJUNT_BANDES *c = static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula);
    if (i >= c->n_bandes || !c->bandes) return nullptr;
    const BANDA_RASTER *b = &c->bandes[i];
    return (b->columns > 0 && b->rows > 0) ? b : nullptr;
}

// A band with no type recorded is read as bytes.
int CodiBanda(const BANDA_RASTER *b)
{
    return b->TipusCompressio ? b->TipusCompressio->codi : CODI_TIPUS_RASTER_BYTE;
}

bool EsCodiReal(int codi)
{
    return codi == 4 || codi == -4 || codi == 8 || codi == -8;
}

// The low 8 bits of the integer part; -1 when there is none (a byte then never matches).
int ByteNoData(double v)
{
    // The result is a remainder brought into 0..255: -1 gives 255 and 300.7 gives 44.
    if (!std::isfinite(v)) return -1;
    double r = std::fmod(std::trunc(v), 256.0);
    if (r < 0) r += 256.0;
    return static_cast<int>(r);
}

// The margin grows with the larger magnitude, so it works alike for small and large values. A NaN
// on either side compares unequal; IndexDeValor gives NaN cells the NODATA index anyway.
bool IgualsAmbTolerancia(double a, double b)
{
    return std::fabs(a - b) <= TOLERANCIA_ESTANDARD_FLOAT * std::fmax(std::fabs(a), std::fabs(b));
}

// A cell value (already known not to be NODATA) to its index. A value that is not a number has
// no colour of its own and takes the NODATA one.
uint8_t IndexDeValor(const PALETA_MODUL_FONT &p, double v, bool escala)
{
    // Tested first because NaN fails both limit comparisons and would reach the conversion to a
    // byte.
    if (std::isnan(v)) return p.i_nodata;
    if (escala) v = v * p.escala + p.desplacament;
    // The limits keep ordinary values off a NODATA index at either end of the palette, and also
    // keep the conversion below in range. That conversion drops the fraction: 7.9 becomes index 7.
    if (v < p.i_minim) return p.i_minim;
    if (v > p.i_maxim) return p.i_maxim;
    return static_cast<uint8_t>(v);
}

void PosaPixel(const PALETA_MODUL_FONT &p, JSAMPROW fila, uint32_t col, uint8_t index, bool rgb)
{
    if (rgb)
    {
        fila[3 * col] = p.mapa[0][index];
        fila[3 * col + 1] = p.mapa[1][index];
        fila[3 * col + 2] = p.mapa[2][index];
    }
    else
        fila[col] = index;
}

void FixaDensitat(j_compress_ptr info, const METADADES_CAPA *md, double escala_impressio)
{
    // A print scale of zero means no density is wanted, and the structure keeps the one it has.
    if (escala_impressio == 0.0 || !md) return;
    double factor = 1.0;
    // A layer without units keeps the factor of 1.
    if (md->SistRefHoritzontal.unitats[0])
        DonaFactorUnitatsLongitud(md->SistRefHoritzontal.unitats, &factor, "cm");
    // A result that is not finite, not positive or not below 2^32 is stored as 0, since converting
    // it to an integer would be undefined.
    const double d = md->DescripcioGeneral.AspectesTecnics.CellX * escala_impressio * factor;
    // Kept in 16 bits, as the JFIF field is.
    const UINT16 densitat =
        (std::isfinite(d) && d > 0 && d < 4294967296.0) ? static_cast<UINT16>(static_cast<uint32_t>(d)) : 0;
    // In libjpeg, unit 2 means dots per centimetre.
    info->density_unit = 2;
    info->X_density = densitat;
    info->Y_density = densitat;
}

// Call it after image_width is set, as the row buffer is sized from it: one sample per pixel for
// indices, three for colours.
void ParametresCompressio(j_compress_ptr info, MODUL_FONT *m, bool index)
{
    info->data_precision = 8;
    info->input_components = index ? 1 : 3;
    info->in_color_space = JCS_RGB;
    m->buffer =
        (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                   info->image_width * static_cast<JDIMENSION>(info->input_components), 1);
    m->files_buffer = 1;
}

// Each output is optional. The map handed back is the module's own, in the image pool, so the
// caller must not free it or use it after the compression ends.
void DonaSortides(const PALETA_MODUL_FONT &p, JSAMPARRAY *mapa, int *n, uint8_t *nodata)
{
    if (mapa) *mapa = p.mapa;
    if (n) *n = p.n_colors;
    if (nodata) *nodata = p.i_nodata;
}

// FONT_BANDA rows.
template <bool rgb, bool escala> JDIMENSION LlegeixFilaFontBanda(j_compress_ptr info, MODUL_FONT *m)
{
    FONT_BANDA *f = reinterpret_cast<FONT_BANDA *>(m);
    const BANDA_RASTER *b = BandaDe(f->md, f->i_banda);
    const uint32_t cols = info->image_width;
    // The offset is computed in size_t, since columns times rows can exceed 32 bits. Nothing
    // checks the row number, so the caller must stop at image_height rows.
    const uint8_t *fila = f->valors + static_cast<size_t>(cols) * f->fila;
    const bool te_nodata = b->TeNODATA != 0;
    const int nodata_byte = ByteNoData(b->ValorNODATA);
    for (uint32_t c = 0; c < cols; c++)
    {
        bool es_nodata;
        // The scaled index reader compares with the whole NODATA value, the other readers with its
        // low byte. A NODATA of 300 matches no cell here, but matches cells of 44 in the others.
        if (!rgb && escala)
            es_nodata = te_nodata && static_cast<double>(fila[c]) == b->ValorNODATA;
        else
            es_nodata = te_nodata && fila[c] == nodata_byte;
        const uint8_t index = es_nodata ? f->paleta.i_nodata : IndexDeValor(f->paleta, fila[c], escala);
        PosaPixel(f->paleta, m->buffer[0], c, index, rgb);
    }
    f->fila++;
    return 1;
}

// FONT_IMG rows of one band.
template <bool rgb, bool escala> JDIMENSION LlegeixFilaFontIMG(j_compress_ptr info, MODUL_FONT *m)
{
    FONT_IMG *f = reinterpret_cast<FONT_IMG *>(m);
    const BANDA_RASTER *b = BandaDe(f->md, f->i_banda1);
    const uint32_t cols = info->image_width;
    // No row number is passed, so rows come in file order from where the caller left f1. Returning
    // 0 tells the caller that no row was delivered.
    if (LlegeixFilaIMGDouble(f->f1, f->valors, static_cast<int32_t>(cols), static_cast<int8_t>(CodiBanda(b)),
                             static_cast<int32_t>(b->BytesFila)))
        return 0;
    for (uint32_t c = 0; c < cols; c++)
    {
        const double v = f->valors[c];
        // NODATA is compared with the raw cell value, before IndexDeValor applies the scale.
        const uint8_t index = (b->TeNODATA && IgualsAmbTolerancia(v, b->ValorNODATA))
                                  ? f->paleta.i_nodata
                                  : IndexDeValor(f->paleta, v, escala);
        PosaPixel(f->paleta, m->buffer[0], c, index, rgb);
    }
    return 1;
}

// All three planes are read before the buffer is touched, so a failed read returns 0 with the
// previous row intact. Neither palette nor NODATA plays a part here.
JDIMENSION LlegeixFila3BandesFontIMG(j_compress_ptr info, MODUL_FONT *m)
{
    FONT_IMG *f = reinterpret_cast<FONT_IMG *>(m);
    const int32_t cols = static_cast<int32_t>(info->image_width);
    FILE *fitxers[3] = {f->f1, f->f2, f->f3};
    const uint32_t bandes[3] = {f->i_banda1, f->i_banda2, f->i_banda3};
    uint8_t *files[3] = {f->vermell, f->verd, f->blau};
    for (int i = 0; i < 3; i++)
        if (LlegeixFilaIMG(fitxers[i], files[i], cols,
                           static_cast<int8_t>(CodiBanda(BandaDe(f->md, bandes[i]))), 0, 1, 0))
            return 0;
    JSAMPROW fila = m->buffer[0];
    for (int32_t c = 0; c < cols; c++)
    {
        fila[3 * c] = f->vermell[c];
        fila[3 * c + 1] = f->verd[c];
        fila[3 * c + 2] = f->blau[c];
    }
    return 1;
}

// The band's statistics are read here, so they must be in place before the start. Setting the row
// counter to 0 makes reading begin at the first row.
void IniciaFontBanda(j_compress_ptr info, MODUL_FONT *m)
{
    FONT_BANDA *f = reinterpret_cast<FONT_BANDA *>(m);
    const BANDA_RASTER *b = BandaDe(f->md, f->i_banda);
    info->image_width = static_cast<JDIMENSION>(b->columns);
    info->image_height = static_cast<JDIMENSION>(b->rows);
    f->fila = 0;
    FixaDensitat(info, f->md, f->escala_impressio);
    // Comes before the scaling, which needs the number of colours and overwrites the neutral
    // factors set by this call.
    PreparaPaletaModulFont(info, &f->paleta, f->paleta.nom_paleta);

    const double mn = b->estadistiques.minim, mx = b->estadistiques.maxim;
    double rang;
    // Whole numbers count both ends, so 0 to 255 spans 256 values; a real band spans just the
    // difference. A minimum above the maximum, as with no usable statistics, gives 1.
    if (mn <= mx)
        rang = EsCodiReal(CodiBanda(b)) ? mx - mn : mx + 1.0 - mn;
    else
        rang = 1.0;
    const double e = 1.1920928955078125e-07;
    // A NODATA outside the range takes one more place. With 0 to 254 and NODATA 255 the range
    // becomes 256, which 256 colours cover without scaling.
    if (b->TeNODATA && (b->ValorNODATA < mn - mn * e || b->ValorNODATA > mx + mx * e)) rang += 1.0;
    const double n = f->paleta.n_colors;
    // The maximum is tested apart from the range because a narrow range can still lie past the
    // palette: 200 to 210 spans 11 values but needs scaling for 16 colours.
    const bool escala = n < rang || n < mx || mn < 0;
    if (escala && rang > 0)
    {
        // Maps the minimum to 0 and the end of the range to n. With 10 to 49 and 16 colours the
        // factor is 0.4 and the offset -4, so 10 gives 0 and 49 gives 15.6, index 15.
        f->paleta.escala = n / rang;
        f->paleta.desplacament = n * -mn / rang;
    }
    else
    {
        // A real band whose minimum equals its maximum also lands here, avoiding a division by
        // zero. The scaling reader may still be chosen, and these factors leave its values
        // unchanged.
        f->paleta.escala = 1.0;
        f->paleta.desplacament = 0.0;
    }
    const bool index = f->mapa_sortida != nullptr;
    if (index)
        m->llegeix_files = escala ? LlegeixFilaFontBanda<false, true> : LlegeixFilaFontBanda<false, false>;
    else
        m->llegeix_files = escala ? LlegeixFilaFontBanda<true, true> : LlegeixFilaFontBanda<true, false>;
    DonaSortides(f->paleta, f->mapa_sortida, f->n_colors_sortida, f->nodata_sortida);
    ParametresCompressio(info, m, index);
}

// Nothing to release: the cell array is only borrowed and the palette is in the image pool.
void AcabaFontBanda(j_compress_ptr, MODUL_FONT *) {}

void IniciaFontIMG(j_compress_ptr info, MODUL_FONT *m)
{
    FONT_IMG *f = reinterpret_cast<FONT_IMG *>(m);
    const BANDA_RASTER *b1 = BandaDe(f->md, f->i_banda1);
    info->image_width = static_cast<JDIMENSION>(b1->columns);
    info->image_height = static_cast<JDIMENSION>(b1->rows);
    FixaDensitat(info, f->md, f->escala_impressio);
    j_common_ptr comu = reinterpret_cast<j_common_ptr>(info);
    // A composite has no palette, so it is delivered as RGB even if the caller asked for a map,
    // and the output pointers are left untouched.
    const bool index = f->mapa_sortida != nullptr && f->f2 == nullptr;
    if (!f->f2)
    {
        PreparaPaletaModulFont(info, &f->paleta, f->paleta.nom_paleta);
        // Only a return of 1 selects the scaling readers; the others ignore the factors. The
        // number of colours must already be known, hence the palette call above.
        const bool escala =
            CalculaEscalaPaletaBanda(&f->paleta.escala, &f->paleta.desplacament, f->md, f->i_banda1,
                                     static_cast<uint32_t>(f->paleta.n_colors)) == 1;
        if (index)
            m->llegeix_files = escala ? LlegeixFilaFontIMG<false, true> : LlegeixFilaFontIMG<false, false>;
        else
            m->llegeix_files = escala ? LlegeixFilaFontIMG<true, true> : LlegeixFilaFontIMG<true, false>;
        DonaSortides(f->paleta, f->mapa_sortida, f->n_colors_sortida, f->nodata_sortida);
        f->valors = static_cast<double *>(
            (*info->mem->alloc_large)(comu, JPOOL_IMAGE, sizeof(double) * static_cast<size_t>(b1->columns)));
    }
    else
    {
        const uint32_t bandes[3] = {f->i_banda1, f->i_banda2, f->i_banda3};
        for (uint32_t i : bandes)
        {
            const BANDA_RASTER *b = BandaDe(f->md, i);
            const int codi = CodiBanda(b);
            // The composite reader fills byte rows, so any other cell type is refused before the
            // rows are allocated.
            if (codi != 1 && codi != -1)
            {
                MostraErrorFormat("%s\n (%s)", FormataMissatge(msg_general::Banda_no_byte_composicio).c_str(),
                                  b->NomFitxer ? b->NomFitxer : "");
                AbandonaJPEG(comu);
            }
        }
        m->llegeix_files = LlegeixFila3BandesFontIMG;
        const size_t cols = static_cast<size_t>(b1->columns);
        f->vermell = static_cast<uint8_t *>((*info->mem->alloc_large)(comu, JPOOL_IMAGE, cols));
        f->verd = static_cast<uint8_t *>((*info->mem->alloc_large)(comu, JPOOL_IMAGE, cols));
        f->blau = static_cast<uint8_t *>((*info->mem->alloc_large)(comu, JPOOL_IMAGE, cols));
    }
    ParametresCompressio(info, m, index);
}

// The rows live in the image pool and go with the structure.
void AcabaFontIMG(j_compress_ptr, MODUL_FONT *) {}
} // namespace

// Leaves a usable palette in any case: a missing name, a failed read or an empty palette falls
// back to 256 greys.
void PreparaPaletaModulFont(j_compress_ptr info, PALETA_MODUL_FONT *p, const char *nom_paleta)
{
    j_common_ptr comu = reinterpret_cast<j_common_ptr>(info);
    p->nom_paleta = nom_paleta;
    p->n_colors = 0;
    if (nom_paleta)
    {
        PALETA_COLORS paleta{};
        if (LlegeixPaleta(nom_paleta, &paleta, PALETA_CLAUS_NUMERIQUES, 1) == 0 && paleta.n_colors > 0)
        {
            uint32_t n = paleta.n_colors;
            if (n > 256)
            {
                MostraErrorMissatge(msg_general::Paleta_mes_256_colors_s_u, nom_paleta, n);
                n = 256;
            }
            p->n_colors = static_cast<int32_t>(n);
            // Three rows of n samples, one per component, which is the layout of a libjpeg colour
            // map.
            p->mapa = (*info->mem->alloc_sarray)(comu, JPOOL_IMAGE, n, 3);
            std::memcpy(p->mapa[0], paleta.vermell, n);
            std::memcpy(p->mapa[1], paleta.verd, n);
            std::memcpy(p->mapa[2], paleta.blau, n);
            // The last entry stands for NODATA unless the palette marks one; if several are
            // marked, the last of them wins.
            p->i_nodata = static_cast<uint8_t>(n - 1);
            for (uint32_t i = 0; i < n; i++)
                if (paleta.estat[i] == ESTAT_PALETA_NODATA) p->i_nodata = static_cast<uint8_t>(i);
            // Narrows the index range when NODATA sits at an end. With 16 colours, NODATA 15
            // leaves 0 to 14 and NODATA 0 leaves 1 to 15; a NODATA in between leaves 0 to 15.
            p->i_minim = p->i_nodata == 0 ? 1 : 0;
            p->i_maxim = static_cast<uint8_t>(p->i_nodata == n - 1 ? n - 2 : n - 1);
        }
        // The colours in use were copied to the image pool above, so the loaded palette can go.
        AlliberaPaleta(&paleta, PALETA_CLAUS_NUMERIQUES);
    }
    if (p->n_colors == 0)
    {
        p->n_colors = 256;
        p->mapa = (*info->mem->alloc_sarray)(comu, JPOOL_IMAGE, 256, 3);
        for (int i = 0; i < 256; i++)
            p->mapa[0][i] = p->mapa[1][i] = p->mapa[2][i] = static_cast<JSAMPLE>(i);
        // Grey 255 is kept for NODATA, so an ordinary value of 255 is drawn as 254.
        p->i_nodata = 255;
        p->i_minim = 0;
        p->i_maxim = 254;
    }
    p->escala = 1.0;
    p->desplacament = 0.0;
}

namespace
{
// What a layer's source modules record alike: the layer, the palette to load and where the
// palette that the rows take is handed back.
template <class F>
void PosaCapaIPaleta(F *f, const METADADES_CAPA *md, const char *nom_paleta, double escala_impressio,
                     JSAMPARRAY *mapa_sortida, int *n_colors_sortida, uint8_t *nodata_sortida)
{
    // Only pointers are stored. The palette name and the output variables must last until the
    // start operation, and the layer until the last row, because the readers look up their band in
    // it.
    f->md = md;
    f->paleta.nom_paleta = nom_paleta;
    f->escala_impressio = escala_impressio;
    f->mapa_sortida = mapa_sortida;
    f->n_colors_sortida = n_colors_sortida;
    f->nodata_sortida = nodata_sortida;
}
} // namespace

// The array must hold columns times rows bytes, row after row with no padding.
FONT_BANDA *CreaModulFontBanda(j_compress_ptr info, const char *nom_paleta, const uint8_t *valors,
                               const METADADES_CAPA *md, uint32_t i_banda, double escala_impressio,
                               JSAMPARRAY *mapa_sortida, int *n_colors_sortida, uint8_t *nodata_sortida)
{
    if (!info || !valors || !BandaDe(md, i_banda))
    {
        MostraErrorMissatge(msg_general::Cas_no_previst);
        return nullptr;
    }
    FONT_BANDA *f = NouModul<FONT_BANDA>(info, IniciaFontBanda, AcabaFontBanda);
    PosaCapaIPaleta(f, md, nom_paleta, escala_impressio, mapa_sortida, n_colors_sortida, nodata_sortida);
    f->valors = valors;
    f->i_banda = i_banda;
    return f;
}

FONT_IMG *CreaModulFontIMG(j_compress_ptr info, const char *nom_paleta, FILE *f1, uint32_t i_banda1, FILE *f2,
                           uint32_t i_banda2, FILE *f3, uint32_t i_banda3, const METADADES_CAPA *md,
                           double escala_impressio, JSAMPARRAY *mapa_sortida, int *n_colors_sortida,
                           uint8_t *nodata_sortida)
{
    const BANDA_RASTER *b1 = BandaDe(md, i_banda1);
    bool be = info && f1 && b1;
    // A non-null f2 selects the composite, and only then are f3 and the other two bands checked.
    if (be && f2)
    {
        // The composite's bands must share the first band's size.
        const BANDA_RASTER *b2 = BandaDe(md, i_banda2), *b3 = BandaDe(md, i_banda3);
        be = f3 && b2 && b3 && b2->columns == b1->columns && b3->columns == b1->columns &&
             b2->rows == b1->rows && b3->rows == b1->rows;
    }
    if (!be)
    {
        MostraErrorMissatge(msg_general::Cas_no_previst);
        return nullptr;
    }
    FONT_IMG *f = NouModul<FONT_IMG>(info, IniciaFontIMG, AcabaFontIMG);
    PosaCapaIPaleta(f, md, nom_paleta, escala_impressio, mapa_sortida, n_colors_sortida, nodata_sortida);
    f->pub.fitxer_entrada = f1;
    f->f1 = f1;
    f->f2 = f2;
    f->f3 = f3;
    f->i_banda1 = i_banda1;
    f->i_banda2 = i_banda2;
    f->i_banda3 = i_banda3;
    return f;
}

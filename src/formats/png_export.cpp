/*
 * Renders one or three raster bands row by row into an RGBA PNG and writes the metadata record
 * that goes with it. The arguments select palette, grey or RGB rendering; the band set is then
 * read and checked, and the palette, inputs and row buffers are made ready before the output is
 * opened. The PNG is written through a replacement that is confirmed only once the writer has
 * closed without error. After that the record read for the source band is turned into the PNG's
 * own, saved, and followed by the world file if asked. RECURSOS holds the record, inputs and
 * palette throughout, so early returns release them.
 */
#include "formats/png_export.h"

#include "docrel/doc_from_metadata.h"
#include "docrel/process_registration.h"
#include "formats/formats_messages.h"
#include "formats/png_rows.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/band_set_operations.h"
#include "img/img_rows.h"
#include "img/palette_scale.h"
#include "img/palettes.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "messages/general.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
// Differs by more than 25 epsilons of the larger magnitude, so values that only rounding separates
// count as the same.
bool Difereix(double v, double w)
{
    return std::fabs(v - w) > 25.0 * 2.220446049250313e-16 * std::fmax(std::fabs(v), std::fabs(w));
}

// True for a usable limit: finite, and not the number of either sign that stands for no value.
bool ValorDeRang(double v)
{
    return std::isfinite(v) && Difereix(v, 2.9e+301) && Difereix(v, -2.9e+301);
}

// A band without a type counts as not byte, so callers need no null test of their own.
bool EsByte(const BANDA_RASTER &b)
{
    return b.TipusCompressio && (b.TipusCompressio->codi == 1 || b.TipusCompressio->codi == -1);
}

// A third file without a blue one means palette, both mean RGB and neither means grey. Only the
// palette rendering accepts bands that are not bytes.
enum class Representacio
{
    paleta,
    gris,
    rgb
};

// What one export holds open; released on every way out.
struct RECURSOS
{
    // Must be set to null if it is released early, or the destructor would release it again.
    METADADES_CAPA *md = nullptr;
    FILE *f[3] = {};
    PALETA_COLORS paleta{};
    // Tells the destructor that `paleta` needs releasing; an untouched palette is left alone.
    bool te_paleta = false;
    // Palette entry for each key, negative where the key has none.
    int32_t *taula = nullptr;
    ~RECURSOS()
    {
        for (FILE *x : f)
            if (x) fclose(x);
        if (te_paleta) AlliberaPaleta(&paleta, PALETA_CLAUS_NUMERIQUES);
        free(taula);
        if (md) AlliberaMetaDades(md);
    }
};

// Writes one opaque RGBA pixel. Cells without data are not painted, so they keep the transparent
// start value of the row.
void Pinta(uint8_t *p, uint8_t r, uint8_t g, uint8_t b)
{
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = 255;
}

// The record of the PNG: three bands on the grid of the ones rendered, in the PNG's channels 0-2.
int FesMetaDadesPNG(METADADES_CAPA *md, const char *png, const uint32_t idx[3], Representacio r)
{
    char absolut[MIDA_CAMI];
    if (!DonaCamiAbsolut(absolut, png))
    {
        MostraSenseMemoria();
        return 1;
    }
    // The cast relies on the caller having checked that the table is a band set.
    CONJUNT_BANDES *c = static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
    BANDA_RASTER *nou = CreaBandes(3);
    if (!nou) return 1;
    for (uint32_t k = 0; k < 3; k++)
    {
        // A band rendered twice gives a copy without identifier or name: both are unique in a set.
        const bool copia = k > 0 && (r != Representacio::rgb || idx[k] == idx[0]);
        bool ok = CopiaBanda(&nou[k], &c->bandes[idx[k]]) == 0;
        if (ok)
        {
            // The copy still names the source band's file; the record must point to the PNG
            // instead.
            free(nou[k].NomFitxer);
            nou[k].NomFitxer = strdup(absolut);
            ok = nou[k].NomFitxer != nullptr;
            if (!ok) MostraSenseMemoria();
        }
        if (!ok)
        {
            // Band k is included, because a copy that failed halfway may already own memory.
            for (uint32_t j = 0; j <= k; j++)
                AlliberaBanda(&nou[j]);
            free(nou);
            return 1;
        }
        if (copia)
        {
            free(nou[k].index);
            nou[k].index = nullptr;
            free(nou[k].NomCamp);
            nou[k].NomCamp = nullptr;
        }
        // The three bands share one file, and the channel tells them apart.
        nou[k].canal = k;
        // In these renderings the three bands are copies of a single one, so they need the type of
        // the PNG's bytes and descriptors of their own.
        if (r != Representacio::rgb)
        {
            DonaTipusDadaDeCodi(&nou[k].TipusCompressio, 11);
            char text[MIDA_DESCRIPTOR_BANDA];
            // The texts for channels 1 and 2 must directly follow Vermell_menu in the message
            // numbering.
            TreuMarcaMenu(text,
                          DonaTextMissatge(static_cast<uint16_t>(msg_general::Vermell_menu + k)).c_str());
            CopiaCadenaLimitada(nou[k].descriptor[0], text, MIDA_DESCRIPTOR_BANDA);
        }
        // The channels hold bytes, so the range of the source values no longer applies.
        nou[k].estadistiques.minim = 0;
        nou[k].estadistiques.maxim = 255;
    }
    // The old bands are released only now because they were the source of the copies. An earlier
    // failure leaves the set as it was.
    for (uint32_t i = 0; i < c->n_bandes; i++)
        AlliberaBanda(&c->bandes[i]);
    free(c->bandes);
    c->bandes = nou;
    c->n_bandes = 3;
    return 0;
}
// Refusals before any file: grey levels and colours are bytes, every band read has the grid of
// the first, and that grid is not empty. 0, or 1 after the message.
int RefusaBandesPNG(const CONJUNT_BANDES *c, const uint32_t idx[3], const char *const noms[3],
                    Representacio r)
{
    const BANDA_RASTER &bb = c->bandes[idx[0]];
    const int32_t cols = bb.columns, files = bb.rows;
    if (r != Representacio::paleta)
    {
        // RGB checks its three bands and grey just one. The palette rendering skips this block,
        // since it can read wider types.
        for (int k = 0; k < (r == Representacio::rgb ? 3 : 1); k++)
        {
            const BANDA_RASTER &x = c->bandes[idx[k]];
            if (!EsByte(x))
            {
                MostraErrorFormat("%s\n (%s)", FormataMissatge(msg_general::Banda_no_byte_composicio).c_str(),
                                  noms[k]);
                return 1;
            }
            // Rows of the three files are read in step into buffers of equal length, so the sizes
            // have to agree.
            if (x.columns != cols || x.rows != files)
            {
                MostraErrorMissatge(msg_general::Cas_no_previst);
                return 1;
            }
        }
    }
    // Also catches a palette band without a type, which the byte test above has not seen.
    if (cols <= 0 || files <= 0 || !bb.TipusCompressio)
    {
        MostraErrorMissatge(msg_general::Cas_no_previst);
        return 1;
    }
    return 0;
}
} // namespace

// All inputs are checked and loaded before the replacement is opened, so a refusal leaves an
// existing PNG untouched.
int ExportaRasterAPNG(const char *png, const char *banda, const char *tercer, const char *blau, double minim,
                      double maxim, const char *extensio_mon, uint32_t flags)
{
    if (!png || !banda || (blau && !tercer))
    {
        MostraErrorMissatge(msg_general::Cas_no_previst);
        return 1;
    }
    const Representacio r =
        blau ? Representacio::rgb : (tercer ? Representacio::paleta : Representacio::gris);
    RECURSOS rc;
    if (LlegeixMetaDades(banda, &rc.md, nullptr, 0) & MD_LLEGIDA_NO_USABLE) return 1;
    CONJUNT_BANDES *c = rc.md && rc.md->TaulaBD.tipus == TAULA_BD_BANDES
                            ? static_cast<CONJUNT_BANDES *>(rc.md->TaulaBD.taula)
                            : nullptr;
    // A missing record, a table that is not a band set and an unknown file all end as a negative
    // index and the same message.
    const int32_t b = c ? CercaBandaPerFitxer(c, banda, 0) : -1;
    if (b < 0)
    {
        MostraBandaNoTrobada();
        return 1;
    }
    uint32_t idx[3] = {static_cast<uint32_t>(b), static_cast<uint32_t>(b), static_cast<uint32_t>(b)};
    const char *noms[3] = {banda, nullptr, nullptr};
    if (r == Representacio::rgb)
    {
        noms[1] = tercer;
        noms[2] = blau;
        for (int k = 1; k < 3; k++)
        {
            // A file not found in the set keeps the first band's index, so its rows are read with
            // that band's size and type.
            const int32_t i = CercaBandaPerFitxer(c, noms[k], 0);
            if (i >= 0) idx[k] = static_cast<uint32_t>(i);
        }
    }
    BANDA_RASTER &bb = c->bandes[b];
    // Written into the record itself, and before the scale is computed, because
    // CalculaEscalaPaletaBanda is handed that record.
    if (ValorDeRang(minim)) bb.estadistiques.minim = minim;
    if (ValorDeRang(maxim)) bb.estadistiques.maxim = maxim;
    double escala = 1.0, desplacament = 0.0;
    // A minimum above the maximum turns scaling off, and values then serve directly as palette
    // keys. A NaN limit does not, since the comparison is false.
    const bool escalar =
        !(minim > maxim) && CalculaEscalaPaletaBanda(&escala, &desplacament, rc.md, idx[0], 256) == 1;
    const int32_t cols = bb.columns, files = bb.rows;

    if (RefusaBandesPNG(c, idx, noms, r)) return 1;
    uint32_t mida_taula = 0;
    if (r == Representacio::paleta)
    {
        // Set before reading, so that a palette loaded only in part is released too.
        rc.te_paleta = true;
        if (LlegeixPaleta(tercer, &rc.paleta, PALETA_CLAUS_NUMERIQUES, 1) != 0)
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, tercer);
            return 1;
        }
        if (CreaIndexPaletaPerClau(&rc.paleta, &rc.taula, &mida_taula) != 0) return 1;
    }
    for (int k = 0; k < (r == Representacio::rgb ? 3 : 1); k++)
    {
        rc.f[k] = ObreFitxer(noms[k], "rb");
        if (!rc.f[k])
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, noms[k]);
            return 1;
        }
    }
    const size_t n = static_cast<size_t>(cols);
    std::vector<uint8_t> bytes[3], rgba;
    std::vector<double> valors;
    try
    {
        // A buffer left empty marks a band that is not bytes; the row loop tests this to choose
        // how to read. After the checks above only the first band can be one, so a single row of
        // doubles is enough.
        for (int k = 0; k < (r == Representacio::rgb ? 3 : 1); k++)
            if (EsByte(c->bandes[idx[k]])) bytes[k].resize(n);
        if (!EsByte(bb)) valors.resize(n);
        rgba.resize(n * 4);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes, static_cast<uint64_t>(n * 8));
        return 1;
    }

    SUBSTITUCIO_FITXER s;
    FILE *fp = ObreSubstitucioFitxer(&s, png, "wb");
    if (!fp)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, png);
        return 1;
    }
    ESCRIPTOR_PNG *e = ObreEscripturaPNG(fp, png);
    if (!e) return 1;
    bool ok = EscriuCapcaleraPNG(e, static_cast<uint32_t>(cols), static_cast<uint32_t>(files)) == 0;
    const bool te_nodata = bb.TeNODATA != 0;
    const double nodata = bb.ValorNODATA;
    for (int32_t y = 0; ok && y < files; y++)
    {
        // Each row starts white and fully transparent. Cells skipped below, whether without data
        // or without a palette colour, simply stay that way.
        for (size_t i = 0; i < n; i++)
            Pinta(&rgba[i * 4], 255, 255, 255), rgba[i * 4 + 3] = 0;
        for (int k = 0; ok && k < (r == Representacio::rgb ? 3 : 1); k++)
        {
            const BANDA_RASTER &x = c->bandes[idx[k]];
            // Nothing here moves the file position, so the rows must be read in order from the
            // first.
            const int32_t llegit =
                bytes[k].empty()
                    ? LlegeixFilaIMGDouble(rc.f[k], valors.data(), x.columns, x.TipusCompressio->codi,
                                           static_cast<int32_t>(x.BytesFila))
                    : LlegeixFilaIMG(rc.f[k], bytes[k].data(), x.columns, x.TipusCompressio->codi, 0, 1, 0);
            if (llegit != 0)
            {
                MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, noms[k]);
                ok = false;
            }
        }
        if (!ok) break;
        for (size_t i = 0; i < n; i++)
        {
            uint8_t *p = &rgba[i * 4];
            if (r == Representacio::rgb)
            {
                // In RGB the first band alone decides whether the cell is transparent; the other
                // two are not tested.
                if (!(te_nodata && bytes[0][i] == nodata)) Pinta(p, bytes[0][i], bytes[1][i], bytes[2][i]);
                continue;
            }
            if (r == Representacio::gris)
            {
                if (!(te_nodata && bytes[0][i] == nodata)) Pinta(p, bytes[0][i], bytes[0][i], bytes[0][i]);
                continue;
            }
            uint32_t k;
            if (!bytes[0].empty())
            {
                if (te_nodata && bytes[0][i] == nodata) continue;
                // Byte values are used as keys unscaled; scaling applies only to the wider types.
                k = bytes[0][i];
            }
            else
            {
                double v = valors[i];
                if (te_nodata && !Difereix(v, nodata)) continue;
                // Still needed where no nodata value is set: converting NaN to an integer is
                // undefined.
                if (std::isnan(v)) continue;
                if (escalar) v = v * escala + desplacament;
                // Keys are limited to 0 to 255. With scale 0.5 and offset 10, 100 becomes key 60,
                // while 600 gives 310 and is cut to 255.
                k = v < 0 ? 0u : (v > 255 ? 255u : static_cast<uint32_t>(v));
            }
            // A key beyond the table, or one without an entry, leaves the cell transparent.
            if (k < mida_taula && rc.taula[k] >= 0 && static_cast<uint32_t>(rc.taula[k]) < rc.paleta.n_colors)
            {
                const uint32_t ent = static_cast<uint32_t>(rc.taula[k]);
                Pinta(p, rc.paleta.vermell[ent], rc.paleta.verd[ent], rc.paleta.blau[ent]);
            }
        }
        ok = EscriuFilaPNG(e, rgba.data()) == 0;
    }
    if (!ok)
    {
        // The writer closes the stream it gives up; the replacement is then only removed.
        AbandonaEscripturaPNG(e);
        TancaEscripturaPNG(e);
        s.f = nullptr;
        DescartaSubstitucioFitxer(&s);
        return 1;
    }
    // Closing can fail as well, so its result is checked before the old PNG is given up.
    if (TancaEscripturaPNG(e) != 0)
    {
        DescartaSubstitucioFitxer(&s);
        return 1;
    }
    if (!ConfirmaSubstitucioFitxer(&s))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, png);
        return 1;
    }

    // From here on the new PNG is in place: a failure in the record returns 1 but does not bring
    // the former image back.
    if (FesMetaDadesPNG(rc.md, png, idx, r) != 0) return 1;
    if (!(flags & EXPORTA_PNG_SENSE_LLINATGE))
        RegistraProcesAlLlinatge(&rc.md->Qualitat.llinatge, nullptr, nullptr, nullptr, nullptr, png);
    if (DesaMetaDades(png, rc.md, nullptr, nullptr, 0) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, png);
        return 1;
    }
    AlliberaMetaDades(rc.md);
    // Keeps the destructor from releasing the record a second time.
    rc.md = nullptr;
    // The result of writing the world file does not affect the return value.
    if (extensio_mon) DesaFitxerMonDeBanda(png, extensio_mon);
    return 0;
}

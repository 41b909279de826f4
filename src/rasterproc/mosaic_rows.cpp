/*
 * Lays input rows over a composite row, by one kernel for each kind of cell, and turns a row of
 * doubles into RGB planes. The overlay kernels share one contract: a skipped cell keeps both its
 * earlier value and its earlier source index, so the order of the calls decides which input shows.
 * The kernel for doubles and the RGB conversion rely on the same tolerant no-value test.
 */
#include "rasterproc/mosaic_rows.h"

#include "dbf/table_handle_types.h"
#include "img/palettes.h"
#include "img/raster_bands.h"
#include "img/row_nodata.h"
#include "rel/metadata_record.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

bool EsNoDadaMosaic(double v)
{
    // Without this an infinity would pass as no-value, because both the difference and the
    // tolerance below would be infinite.
    if (!std::isfinite(v)) return false;
    const double n = ValorNoDadaRaster;
    // The margin is relative and on the scale of float precision, about 3e-6 of the larger
    // magnitude, so a no-value that went through a float is still recognised.
    return std::fabs(v - n) <= 25.0 * FLT_EPSILON * std::max(std::fabs(v), std::fabs(n));
}

void CopiaFilaBytesNoTransparent(uint8_t *composicio, uint32_t *origen, uint32_t k, const uint8_t *entrada,
                                 uint32_t n, uint8_t index_transparent)
{
    for (uint32_t i = 0; i < n; i++)
    {
        if (entrada[i] == index_transparent) continue;
        composicio[i] = entrada[i];
        if (origen) origen[i] = k;
    }
}

void BarrejaFilaRGBA(uint8_t *composicio, uint32_t *origen, uint32_t k, const uint8_t *entrada, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
    {
        uint8_t *c = composicio + 4 * static_cast<size_t>(i);
        const uint8_t *e = entrada + 4 * static_cast<size_t>(i);
        const uint32_t a = e[3];
        for (int canal = 0; canal < 4; canal++)
        {
            // Alpha is blended like the colours. With a = 128, a cell of 100 under an input of 200
            // gives (12700 + 25600) / 255 = 150, truncated; a = 0 leaves the cell as it was and a
            // = 255 yields the input exactly.
            const uint32_t v = (255 - a) * c[canal] + a * e[canal];
            c[canal] = static_cast<uint8_t>(std::min<uint32_t>(v, 65025) / 255);
        }
        if (origen && a >= 1) origen[i] = k;
    }
}

void CopiaFilaBytes(uint8_t *composicio, uint32_t *origen, uint32_t k, const uint8_t *entrada, uint32_t n)
{
    if (n == 0) return;
    memcpy(composicio, entrada, n);
    if (origen) std::fill(origen, origen + n, k);
}

namespace
{
// Whether some of the n values is below -2.8e301 (only those can be the no-value).
bool PropDeNoDada(const double *v, uint32_t n)
{
    const double llindar = -2.8e301;
    uint32_t i = 0;
#ifdef __SSE2__
    const __m128d l = _mm_set1_pd(llindar);
    __m128d prop = _mm_setzero_pd();
    // The comparisons are gathered with OR and tested once after the loop; a NaN compares false
    // and so does not count.
    for (; i + 2 <= n; i += 2)
        prop = _mm_or_pd(prop, _mm_cmplt_pd(_mm_loadu_pd(v + i), l));
    if (_mm_movemask_pd(prop)) return true;
#endif
    // Takes the odd last value, or the whole run where SSE2 is not available.
    for (; i < n; i++)
        if (v[i] < llindar) return true;
    return false;
}
} // namespace

void CopiaFilaDoublesAmbDades(double *composicio, uint32_t *origen, uint32_t k, const double *entrada,
                              uint32_t n)
{
    // Blocks without a value near the no-value (the rule) are copied whole; only values near it
    // need the tolerant test, cell by cell.
    const uint32_t BLOC = 256;
    // A run of 600 cells is handled as 256, 256 and 88, so one no-value slows only its own block.
    for (uint32_t i0 = 0; i0 < n; i0 += BLOC)
    {
        const uint32_t fi = std::min(n, i0 + BLOC);
        if (!PropDeNoDada(entrada + i0, fi - i0))
        {
            std::copy(entrada + i0, entrada + fi, composicio + i0);
            if (origen) std::fill(origen + i0, origen + fi, k);
            continue;
        }
        for (uint32_t i = i0; i < fi; i++)
        {
            const double v = entrada[i];
            // The plain comparison comes first to spare most cells the costlier test. A value
            // below the threshold but outside the tolerance is still data and is copied, as is a
            // NaN.
            if (v < -2.8e301 && EsNoDadaMosaic(v)) continue;
            composicio[i] = v;
            if (origen) origen[i] = k;
        }
    }
}

void ConverteixFilaDoubleARGB(const PARAMETRES_MOSAIC *p, ENTRADA_MOSAIC *entrada, uint32_t banda)
{
    if (entrada->Format != FORMAT_MOSAIC_JPEG_RGB || !entrada->MD || !entrada->FilaDoubles || !entrada->Plans)
        return;
    if (entrada->MD->TaulaBD.tipus != TAULA_BD_BANDES || !entrada->MD->TaulaBD.taula) return;
    const CONJUNT_BANDES *c = static_cast<const CONJUNT_BANDES *>(entrada->MD->TaulaBD.taula);
    if (banda >= c->n_bandes) return;
    const int32_t columnes = c->bandes[banda].columns;
    // The entry's palette counts only when the run was given input palettes; otherwise the row
    // becomes grey.
    const PALETA_COLORS *paleta = p->PaletesEntrada ? entrada->Paleta : nullptr;
    if (paleta && (paleta->n_colors == 0 || !paleta->vermell || !paleta->verd || !paleta->blau))
        paleta = nullptr; // a palette of 16-bit components only gives no 8-bit colours
    uint8_t *r = entrada->Plans[0], *g = entrada->Plans[1], *b = entrada->Plans[2];
    for (int32_t i = 0; i < columnes; i++)
    {
        const double v = entrada->FilaDoubles[i];
        if (EsNoDadaMosaic(v))
        {
            r[i] = g[i] = b[i] = 255;
            continue;
        }
        if (!paleta)
        {
            // NaN compares false both ways and takes 0, as below the range
            const uint8_t gris = v > 255.0 ? 255 : (v >= 0.0 ? static_cast<uint8_t>(v) : 0);
            r[i] = g[i] = b[i] = gris;
            continue;
        }
        // The value is truncated to an index and held within the palette: with 16 colours, 7.9
        // takes colour 7, 20 takes 15, and -3 or NaN takes 0.
        const uint32_t n = paleta->n_colors;
        uint32_t j;
        if (!(v >= 0.0))
            j = 0;
        else if (v < static_cast<double>(n))
            j = static_cast<uint32_t>(v) & 0xFFu;
        else
            j = std::min<uint32_t>(n - 1, 255);
        if (j >= n) j = n - 1;
        r[i] = paleta->vermell[j];
        g[i] = paleta->verd[j];
        b[i] = paleta->blau[j];
    }
}

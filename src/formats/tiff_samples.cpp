// TIFF sample types, no data and value ranges.
#include "formats/tiff_samples.h"

#include "formats/tiff_reader.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/numeric_limits.h"
#include "img/row_nodata.h"
#include "messages/general.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Bands past the end of the list take its last value: with a count of 1, band 2 reads index 0.
// Without a list the format is 1, which the range update reads as unsigned integers.
uint16_t FormatBanda(const DESCRIPCIO_TIFF *d, uint32_t banda)
{
    if (!d->SampleFormat || d->SampleFormatCount == 0) return 1;
    // One value stands for every sample.
    return d->SampleFormat[banda < d->SampleFormatCount ? banda : d->SampleFormatCount - 1];
}

// The two tests are independent, so a first value can set both limits when the caller starts with
// the minimum above the maximum.
void Amplia(double v, uint32_t banda, double *minims, double *maxims)
{
    if (v < minims[banda]) minims[banda] = v;
    if (v > maxims[banda]) maxims[banda] = v;
}

// Integer samples are only read, never rewritten. The no data value loses its decimals before the
// comparison, so -9999.5 matches a sample of -9999.
template <typename T> void Enter(const void *mostra, uint8_t te_nodata, double nodata, uint32_t banda, double *minims,
                                 double *maxims)
{
    T v;
    memcpy(&v, mostra, sizeof v);
    if (te_nodata && static_cast<double>(v) == std::trunc(nodata)) return;
    Amplia(static_cast<double>(v), banda, minims, maxims);
}

template <typename T> void Real(void *mostra, uint8_t te_nodata, double nodata, uint8_t *substituit, double substitut,
                                uint32_t banda, double *minims, double *maxims)
{
    T v;
    memcpy(&v, mostra, sizeof v);
    const double epsilon = sizeof(T) == 4 ? FLT_EPSILON : DBL_EPSILON;
    const double d = static_cast<double>(v);
    // The tolerance is relative to the larger magnitude: for a float and a no data of -9999 it is
    // about 9999 x 1.19e-7 x 25 = 0.03, so -9999.02 matches. NaN and infinities enter here even
    // when there is no no data value.
    if (!std::isfinite(d) ||
        (te_nodata && std::fabs(d - nodata) <= std::fmax(std::fabs(nodata), std::fabs(d)) * epsilon * 25))
    {
        const T nou = static_cast<T>(substitut);
        memcpy(mostra, &nou, sizeof nou);
        // The flag is set but never cleared here, so one flag can gather the result of many
        // samples; the caller clears it first.
        if (substituit) *substituit = 1;
        return;
    }
    Amplia(d, banda, minims, maxims);
}
} // namespace

// The width decides first, and only the first sample's format is looked at. The sign carries the
// RLE choice: 2 bytes with format 2 give 2, or -2 with rle.
int8_t DonaCodiTipusMostraTIFF(uint8_t rle, int32_t bytes, const uint16_t *format)
{
    int8_t codi;
    if (bytes == 1)
        codi = 1;
    else if (bytes == 2)
        codi = !format || format[0] == 1 ? 5 : 2;
    else if (bytes == 4)
        codi = format && format[0] == 3 ? 4 : 3;
    else
        codi = 8;
    return rle ? static_cast<int8_t>(-codi) : codi;
}

int LlegeixNoDataTIFF(const DESCRIPCIO_TIFF *d, int8_t codi, uint8_t *te_nodata, uint8_t *segon, double *valor,
                      double *valor_defecte, char **text_defecte)
{
    *te_nodata = 0;
    *segon = 0;
    // Only the leading number is needed, so "-9999 m" gives -9999. Without a number, valor keeps
    // what the caller had.
    if (d && d->NoData && !EsTextNaN(d->NoData) && sscanf(d->NoData, "%lf", valor) == 1) *te_nodata = 1;
    double defecte;
    if (!DonaNoDataPerDefecteTipus(codi, true, &defecte))
    {
        MostraErrorMissatge(msg_general::Tipus_dades_sense_NoData_defecte);
        return 1;
    }
    char text[64];
    const int8_t base = static_cast<int8_t>(codi < 0 ? -codi : codi);
    if (base == 4 || base == 8)
        FormataDouble9Xifres(text, defecte);
    else
        FormataDoubleDecimals(text, 0, defecte);
    // The copy is made before the old text is freed, so a failure leaves the caller's default
    // value and text as they were.
    char *nou = strdup(text);
    if (!nou)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    *valor_defecte = defecte;
    free(*text_defecte);
    *text_defecte = nou;
    return 0;
}

// With posa, the description gets its own copy and the caller keeps its text; otherwise the
// caller's text is freed and nulled and the description is not touched.
void CanviaNoDataTIFF(DESCRIPCIO_TIFF *d, uint8_t posa, char **text)
{
    if (posa)
    {
        if (!d) return;
        free(d->NoData);
        d->NoData = text && *text ? strdup(*text) : nullptr;
        return;
    }
    if (!text) return;
    free(*text);
    *text = nullptr;
}

// Both range arrays are indexed by banda and need an entry for it. Only format 3 can rewrite the
// sample; a width its format does not list changes nothing.
void ActualitzaRangMostraTIFF(const DESCRIPCIO_TIFF *d, uint32_t banda, int32_t bytes, uint8_t te_nodata,
                              double nodata, uint8_t *substituit, double substitut, void *mostra, double *minims,
                              double *maxims)
{
    if (!d || !mostra || !minims || !maxims) return;
    switch (FormatBanda(d, banda))
    {
    case 1:
        if (bytes == 1) Enter<uint8_t>(mostra, te_nodata, nodata, banda, minims, maxims);
        if (bytes == 2) Enter<uint16_t>(mostra, te_nodata, nodata, banda, minims, maxims);
        if (bytes == 4) Enter<uint32_t>(mostra, te_nodata, nodata, banda, minims, maxims);
        break;
    case 2:
        if (bytes == 1) Enter<int8_t>(mostra, te_nodata, nodata, banda, minims, maxims);
        if (bytes == 2) Enter<int16_t>(mostra, te_nodata, nodata, banda, minims, maxims);
        if (bytes == 4) Enter<int32_t>(mostra, te_nodata, nodata, banda, minims, maxims);
        break;
    case 3:
        if (bytes == 4) Real<float>(mostra, te_nodata, nodata, substituit, substitut, banda, minims, maxims);
        if (bytes == 8) Real<double>(mostra, te_nodata, nodata, substituit, substitut, banda, minims, maxims);
        break;
    default: break;
    }
}

#include "img/row_nodata.h"

#include "docrel/raster_doc.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "img/img_cell_values.h"
#include "img/band_set_fields.h"
#include "img/raster_bands.h"
#include "img/rle_rows.h"
#include "messages/general.h"
#include "rel/metadata_setters.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <type_traits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace
{
bool IgualsTolerant(double a, double b, double epsilon)
{
    const bool na = !std::isfinite(a), nb = !std::isfinite(b);
    if (na || nb) return na && nb;
    const double fa = std::fabs(a), fb = std::fabs(b);
    return std::fabs(a - b) <= 25.0 * epsilon * (fa > fb ? fa : fb);
}

// The range of n values (NaN left out; none gives +inf, -inf), in four independent chains without
// branches, which keeps long rows quick.
template <class Valor> void RangFila(Valor valor, int32_t n, double *minim, double *maxim)
{
    const double inf = HUGE_VAL;
    double mn[4] = {inf, inf, inf, inf}, mx[4] = {-inf, -inf, -inf, -inf};
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (int j = 0; j < 4; j++)
        {
            const double a = valor(i + j);
            mn[j] = a < mn[j] ? a : mn[j];
            mx[j] = a > mx[j] ? a : mx[j];
        }
    for (; i < n; i++)
    {
        const double a = valor(i);
        mn[0] = a < mn[0] ? a : mn[0];
        mx[0] = a > mx[0] ? a : mx[0];
    }
    for (int j = 1; j < 4; j++)
    {
        mn[0] = mn[j] < mn[0] ? mn[j] : mn[0];
        mx[0] = mx[j] > mx[0] ? mx[j] : mx[0];
    }
    *minim = mn[0];
    *maxim = mx[0];
}

// RangFila of a row of doubles in memory: the same four chains, two to a vector register (the
// vector minimum and maximum take the second operand on NaN, as the comparisons above do), so
// the result is the same to the sign of a zero.
void RangFilaDoubles(const double *fila, int32_t n, double *minim, double *maxim)
{
#ifdef __SSE2__
    const __m128d inf = _mm_set1_pd(HUGE_VAL), menys_inf = _mm_set1_pd(-HUGE_VAL);
    __m128d mn01 = inf, mn23 = inf, mx01 = menys_inf, mx23 = menys_inf;
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128d a = _mm_loadu_pd(fila + i), b = _mm_loadu_pd(fila + i + 2);
        mn01 = _mm_min_pd(a, mn01);
        mn23 = _mm_min_pd(b, mn23);
        mx01 = _mm_max_pd(a, mx01);
        mx23 = _mm_max_pd(b, mx23);
    }
    double mn[4], mx[4];
    _mm_storeu_pd(mn, mn01);
    _mm_storeu_pd(mn + 2, mn23);
    _mm_storeu_pd(mx, mx01);
    _mm_storeu_pd(mx + 2, mx23);
    for (; i < n; i++)
    {
        const double a = fila[i];
        mn[0] = a < mn[0] ? a : mn[0];
        mx[0] = a > mx[0] ? a : mx[0];
    }
    for (int j = 1; j < 4; j++)
    {
        mn[0] = mn[j] < mn[0] ? mn[j] : mn[0];
        mx[0] = mx[j] > mx[0] ? mx[j] : mx[0];
    }
    *minim = mn[0];
    *maxim = mx[0];
#else
    RangFila([fila](int32_t i) { return fila[i]; }, n, minim, maxim);
#endif
}

// IgualsTolerant against one finite value, for whole rows: a cell outside the interval that holds
// every value the tolerance could take for equal is told apart by two comparisons.
struct ComparaTolerant
{
    double valor, epsilon, baix, alt;
    bool finit;
    ComparaTolerant(double v, double e) : valor(v), epsilon(e), finit(std::isfinite(v))
    {
        // |a - v| <= 25e max(|a|, |v|) implies |a - v| <= 25e |v| / (1 - 25e); the margin is wider,
        // past the rounding of its own bounds.
        const double marge = finit ? 30.0 * e * std::fabs(v) + DBL_MIN : 0.0;
        baix = v - marge;
        alt = v + marge;
    }
    bool operator()(double a) const
    {
        if (finit && (a < baix || a > alt)) return false;
        return IgualsTolerant(a, valor, epsilon);
    }
    // Whether some cell of the row may be equal (a row with no cell in the interval has none, the
    // rule, and needs no other pass).
    bool PotHaverHi(const double *fila, int32_t columnes) const;
};

bool ComparaTolerant::PotHaverHi(const double *fila, int32_t columnes) const
{
    if (!finit) return true;
#ifdef __SSE2__
    // Whether some cell falls in [baix, alt] (a NaN fails both comparisons), with no chain of
    // minima to wait on: the cells outside it are never equal, so the callers' walks give the
    // same as with the range test below.
    const __m128d b = _mm_set1_pd(baix), a = _mm_set1_pd(alt);
    __m128d dins0 = _mm_setzero_pd(), dins1 = dins0;
    int32_t i = 0;
    for (; i + 4 <= columnes; i += 4)
    {
        const __m128d v0 = _mm_loadu_pd(fila + i), v1 = _mm_loadu_pd(fila + i + 2);
        dins0 = _mm_or_pd(dins0, _mm_and_pd(_mm_cmpge_pd(v0, b), _mm_cmple_pd(v0, a)));
        dins1 = _mm_or_pd(dins1, _mm_and_pd(_mm_cmpge_pd(v1, b), _mm_cmple_pd(v1, a)));
    }
    if (_mm_movemask_pd(_mm_or_pd(dins0, dins1))) return true;
    for (; i < columnes; i++)
        if (fila[i] >= baix && fila[i] <= alt) return true;
    return false;
#else
    double mn, mx;
    RangFila([fila](int32_t i) { return fila[i]; }, columnes, &mn, &mx);
    return mn <= alt && mx >= baix;
#endif
}

bool EsRealODouble(int codi)
{
    return codi == 4 || codi == -4 || codi == 8 || codi == -8;
}

// The running range and the NODATA test of one row.
struct Rang
{
    double minim;
    double maxim;
    const double *nodata;
    bool tolerant;
    ComparaTolerant igual;
    Rang(double mn, double mx, const double *nd, bool t)
        : minim(mn), maxim(mx), nodata(nd), tolerant(t), igual(nd ? *nd : 0.0, FLT_EPSILON)
    {
    }
    void Afegeix(double v)
    {
        if (nodata && (tolerant ? igual(v) : v == *nodata)) return;
        if (v < minim) minim = v;
        if (v > maxim) maxim = v;
    }
};

struct DestiRang
{
    Rang *rang;
    int codi;
    int s;
    void Repeteix(const uint8_t *valor, int32_t, int32_t) { rang->Afegeix(ValorCellaIMG(codi, valor)); }
    void Copia(const uint8_t *valors, int32_t m, int32_t)
    {
        for (int32_t i = 0; i < m; i++)
            rang->Afegeix(ValorCellaIMG(codi, valors + static_cast<size_t>(i) * s));
    }
};

void MarcaNoData(int32_t columnes, double nodata, int codi, double *fila)
{
    const ComparaTolerant igual(nodata, codi == 8 || codi == -8 ? DBL_EPSILON : FLT_EPSILON);
    if (!igual.PotHaverHi(fila, columnes)) return;
    for (int32_t i = 0; i < columnes; i++)
        if (igual(fila[i])) fila[i] = ValorNoDadaRaster;
}

enum class ASSIGNACIO
{
    FETA,
    SENSE_DEFECTE, // the type has no default NODATA
    FALLIDA        // the record refused it and said why
};

// Cells holding the no-value take the NODATA; `assigna` gives the raster its default the first
// time one is met. 1, 0 or 2 as the public functions.
template <class Assigna>
int32_t PosaNoData(int32_t columnes, double *fila, bool te_nodata, double nodata, Assigna assigna)
{
    int32_t resultat = 0;
    static const ComparaTolerant sense_valor(ValorNoDadaRaster, FLT_EPSILON);
    if (!sense_valor.PotHaverHi(fila, columnes)) return 0;
    for (int32_t i = 0; i < columnes; i++)
    {
        if (!sense_valor(fila[i])) continue;
        if (!te_nodata)
        {
            const ASSIGNACIO a = assigna(&nodata);
            if (a != ASSIGNACIO::FETA)
            {
                if (a == ASSIGNACIO::SENSE_DEFECTE) MostraErrorMissatge(msg_general::Cas_no_previst);
                return 2;
            }
            te_nodata = true;
            resultat = 1;
        }
        fila[i] = nodata;
    }
    return resultat;
}
} // namespace

int32_t CalculaMinMaxFila(int16_t codi, int32_t columnes, const void *fila, double *minim, double *maxim,
                          const double *nodata)
{
    const int s = MidaValorCodiIMG(codi);
    if ((codi != 0 && s == 0) || (codi < 0 && !EsCodiRLEFila(codi)))
    {
        MostraErrorMissatge(msg_general::Cas_no_previst);
        return 1;
    }
    Rang rang(*minim, *maxim, nodata, EsRealODouble(codi));
    const uint8_t *p = static_cast<const uint8_t *>(fila);
    if (codi == 0)
    {
        for (int32_t k = 0; k < columnes; k++)
            rang.Afegeix((p[k >> 3] >> (k & 7)) & 1 ? 1.0 : 0.0);
    }
    else if (codi > 0)
    {
        // One loop a type: the type's switch stays out of the cells.
        auto recorre = [&](auto tipus)
        {
            constexpr int c = decltype(tipus)::value;
            auto valor = [p, s](int32_t k) { return ValorCellaIMG(c, p + static_cast<size_t>(k) * s); };
            // The row's range alone, when the NODATA cannot be among its cells.
            double mn, mx;
            if (c == 8 && std::endian::native == std::endian::little &&
                reinterpret_cast<uintptr_t>(p) % alignof(double) == 0)
                RangFilaDoubles(reinterpret_cast<const double *>(p), columnes, &mn, &mx);
            else
                RangFila(valor, columnes, &mn, &mx);
            const double *nd = rang.nodata;
            const bool sense =
                !nd || (rang.tolerant ? rang.igual.finit && (mn > rang.igual.alt || mx < rang.igual.baix)
                                      : !(*nd >= mn && *nd <= mx));
            if (sense)
            {
                if (mn < rang.minim) rang.minim = mn;
                if (mx > rang.maxim) rang.maxim = mx;
                return;
            }
            for (int32_t k = 0; k < columnes; k++)
                rang.Afegeix(valor(k));
        };
        if (!AmbCodiConstantIMG(codi, recorre))
            for (int32_t k = 0; k < columnes; k++)
                rang.Afegeix(ValorCellaIMG(codi, p + static_cast<size_t>(k) * s));
    }
    else
    {
        FONT_RLE_MEMORIA font{p, nullptr};
        DestiRang desti{&rang, codi, s};
        DescodificaFilaRLE(font, desti, columnes, s, false);
    }
    *minim = rang.minim;
    *maxim = rang.maxim;
    return 0;
}

int32_t NoDataDinsRang(double minim, double maxim, const double *nodata)
{
    if (!nodata) return 0;
    if (*nodata > minim && *nodata < maxim) return 1;
    return IgualsTolerant(*nodata, maxim, FLT_EPSILON) || IgualsTolerant(*nodata, minim, FLT_EPSILON) ? 1 : 0;
}

int32_t MarcaNoDataFilaDouble(const DOC_RASTER *doc, double *fila)
{
    if (doc->flag_defined) MarcaNoData(doc->columns, atof(doc->flag_value), doc->type_code, fila);
    return 0;
}

int32_t MarcaNoDataFilaBanda(const BANDA_RASTER *banda, double *fila)
{
    if (banda->TeNODATA)
        MarcaNoData(banda->columns, banda->ValorNODATA,
                    banda->TipusCompressio ? banda->TipusCompressio->codi : 0, fila);
    return 0;
}

int32_t MarcaNoDataFilaValor(int32_t columnes, uint8_t salta, double nodata, int8_t codi, double *fila)
{
    if (!salta) MarcaNoData(columnes, nodata, codi, fila);
    return 0;
}

bool DonaNoDataPerDefecteTipus(int8_t codi, bool formes_comprimides, double *nodata)
{
    int grup = -1;
    if (codi == 0 || codi == 10)
        grup = 0;
    else if (EsCodiRLEFila(codi) || MidaValorCodiIMG(codi) != 0)
        grup = codi < 0 ? -codi : codi;
    else if (formes_comprimides && codi >= 12 && codi <= 15)
        grup = 1;
    else if (formes_comprimides && codi >= 22 && codi <= 85 && codi % 10 >= 2 && codi % 10 <= 5 &&
             codi / 10 != 6 && codi / 10 != 7)
        grup = codi / 10;
    switch (grup)
    {
    case 0:
        *nodata = 0;
        return true;
    case 1:
        *nodata = 255;
        return true;
    case 2:
        *nodata = -32768;
        return true;
    case 5:
        *nodata = 65535;
        return true;
    case 3:
        *nodata = -2147483648.0;
        return true;
    case 4:
        *nodata = ValorNoDadaRasterFloat;
        return true;
    case 8:
        *nodata = ValorNoDadaRaster;
        return true;
    default:
        return false;
    }
}

int32_t PosaNoDataPerDefecteFilaDocRaster(DOC_RASTER *doc, double *fila)
{
    const int8_t codi = doc->type_code;
    return PosaNoData(doc->columns, fila, doc->flag_defined != 0,
                      doc->flag_defined ? atof(doc->flag_value) : 0.0,
                      [doc, codi](double *nodata)
                      {
                          if (!DonaNoDataPerDefecteTipus(codi, false, nodata))
                              return ASSIGNACIO::SENSE_DEFECTE;
                          char text[64];
                          if (EsRealODouble(codi))
                              FormataDouble9Xifres(text, *nodata);
                          else
                              FormataDoubleDecimals(text, 0, *nodata);
                          CopiaCadenaLimitada(doc->flag_value, text, sizeof doc->flag_value);
                          CopiaCadenaLimitada(doc->flag_defn, "NODATA", sizeof doc->flag_defn);
                          doc->flag_defined = 1;
                          return ASSIGNACIO::FETA;
                      });
}

int32_t PosaNoDataPerDefecteFila(METADADES_CAPA *md, int32_t banda, double *fila)
{
    BANDA_RASTER *b = nullptr;
    if (md && banda >= 0 && md->TaulaBD.tipus == TAULA_BD_BANDES)
        b = DonaBandaConjunt(static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula),
                             static_cast<uint32_t>(banda));
    if (!b)
    {
        MostraErrorMissatge(msg_general::Cas_no_previst);
        return 2;
    }
    return PosaNoData(b->columns, fila, b->TeNODATA != 0, b->ValorNODATA,
                      [md, banda, b](double *nodata)
                      {
                          if (!b->TipusCompressio ||
                              !DonaNoDataPerDefecteTipus(b->TipusCompressio->codi, true, nodata))
                              return ASSIGNACIO::SENSE_DEFECTE;
                          if (AssignaNoDataBanda(md, static_cast<uint32_t>(banda), 1, *nodata, "NODATA") != 0)
                              return ASSIGNACIO::FALLIDA;
                          // The band holds the value as its type stores it.
                          *nodata = b->ValorNODATA;
                          return ASSIGNACIO::FETA;
                      });
}

int32_t PosaNoDataPerDefecteFilaValors(int32_t columnes, uint8_t *te_nodata, double *nodata, int8_t codi,
                                       double *fila)
{
    return PosaNoData(columnes, fila, *te_nodata != 0, *nodata,
                      [te_nodata, nodata, codi](double *valor)
                      {
                          if (!DonaNoDataPerDefecteTipus(codi, false, valor))
                              return ASSIGNACIO::SENSE_DEFECTE;
                          *te_nodata = 1;
                          *nodata = *valor;
                          return ASSIGNACIO::FETA;
                      });
}

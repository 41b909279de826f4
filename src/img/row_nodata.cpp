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
#include <cstring>
#include <limits>
#include <type_traits>

namespace
{
bool IgualsTolerant(double a, double b, double epsilon)
{
    const bool na = !std::isfinite(a), nb = !std::isfinite(b);
    if (na || nb) return na && nb;
    return std::fabs(a - b) <= 25.0 * epsilon * std::fmax(std::fabs(a), std::fabs(b));
}

bool EsRealODouble(int codi)
{
    return codi == 4 || codi == -4 || codi == 8 || codi == -8;
}

// The running range and the NODATA test of one row.
struct Rang
{
    double *minim;
    double *maxim;
    const double *nodata;
    bool tolerant;
    void Afegeix(double v)
    {
        if (nodata && (tolerant ? IgualsTolerant(v, *nodata, FLT_EPSILON) : v == *nodata)) return;
        if (v < *minim) *minim = v;
        if (v > *maxim) *maxim = v;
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

// The range of a row of plain values without NODATA, in the values' own type: one pass the
// compiler can vectorise, then one comparison with the running range. NaN never takes part, as
// in Rang::Afegeix.
template <typename T> void RangFilaPlana(const uint8_t *p, int32_t columnes, double *minim, double *maxim)
{
    if (columnes <= 0) return;
    T mn, mx;
    std::memcpy(&mn, p, sizeof(T));
    if constexpr (std::is_floating_point_v<T>)
    {
        mn = std::numeric_limits<T>::infinity();
        mx = -mn;
    }
    else
        mx = mn;
    for (int32_t k = 0; k < columnes; k++)
    {
        T v;
        std::memcpy(&v, p + static_cast<size_t>(k) * sizeof(T), sizeof(T));
        mn = v < mn ? v : mn;
        mx = v > mx ? v : mx;
    }
    if (static_cast<double>(mn) < *minim) *minim = static_cast<double>(mn);
    if (static_cast<double>(mx) > *maxim) *maxim = static_cast<double>(mx);
}

// The typed pass for the plain codes of a little-endian host; false for the rest.
bool RangFilaPlanaCodi(int16_t codi, int32_t columnes, const uint8_t *p, double *minim, double *maxim)
{
    if constexpr (std::endian::native != std::endian::little) return false;
    switch (codi)
    {
    case 1:
        RangFilaPlana<uint8_t>(p, columnes, minim, maxim);
        return true;
    case 2:
        RangFilaPlana<int16_t>(p, columnes, minim, maxim);
        return true;
    case 5:
        RangFilaPlana<uint16_t>(p, columnes, minim, maxim);
        return true;
    case 3:
        RangFilaPlana<int32_t>(p, columnes, minim, maxim);
        return true;
    case 4:
        RangFilaPlana<float>(p, columnes, minim, maxim);
        return true;
    case 8:
        RangFilaPlana<double>(p, columnes, minim, maxim);
        return true;
    default:
        return false;
    }
}

void MarcaNoData(int32_t columnes, double nodata, int codi, double *fila)
{
    const double epsilon = codi == 8 || codi == -8 ? DBL_EPSILON : FLT_EPSILON;
    for (int32_t i = 0; i < columnes; i++)
        if (IgualsTolerant(fila[i], nodata, epsilon)) fila[i] = ValorNoDadaRaster;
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
    for (int32_t i = 0; i < columnes; i++)
    {
        if (!IgualsTolerant(fila[i], ValorNoDadaRaster, FLT_EPSILON)) continue;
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
    Rang rang{minim, maxim, nodata, EsRealODouble(codi)};
    const uint8_t *p = static_cast<const uint8_t *>(fila);
    if (codi == 0)
    {
        for (int32_t k = 0; k < columnes; k++)
            rang.Afegeix((p[k >> 3] >> (k & 7)) & 1 ? 1.0 : 0.0);
    }
    else if (codi > 0)
    {
        if (!nodata && RangFilaPlanaCodi(codi, columnes, p, minim, maxim)) return 0;
        for (int32_t k = 0; k < columnes; k++)
            rang.Afegeix(ValorCellaIMG(codi, p + static_cast<size_t>(k) * s));
    }
    else
    {
        FONT_RLE_MEMORIA font{p, nullptr};
        DestiRang desti{&rang, codi, s};
        DescodificaFilaRLE(font, desti, columnes, s, false);
    }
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

#include "rel/band_summary.h"

#include "docrel/band_description.h"
#include "docrel/quality_trees.h"
#include "general/dates.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "refsys/envelope.h"
#include "rel/metadata_record.h"
#include "win32/codepages.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace
{
bool DoublesIguals(double a, double b)
{
    return std::fabs(a - b) <= 25 * 2.220446e-16 * std::fmax(std::fabs(a), std::fabs(b));
}

// Two missing texts are equal; a missing one differs from any present one.
bool TextsIguals(const char *a, const char *b)
{
    if (!a || !b) return !a && !b;
    return strcmp(a, b) == 0;
}

// The one rule of every selector: the value that most of the n elements share, ties keeping the
// earlier element. `compta(i)` says whether element i takes part (filters), `igual(i, j)` whether
// two elements hold the same value. The index of the winner; 0 when none takes part.
template <typename COMPTA, typename IGUAL> uint32_t IndexMesFrequent(uint32_t n, COMPTA compta, IGUAL igual)
{
    if (n < 2) return 0;
    bool hi_ha = false;
    uint32_t guanyador = 0, millor = 0, ultim = 0;
    for (uint32_t i = 0; i < n; i++)
    {
        if (compta(i) && !(hi_ha && igual(i, guanyador)))
        {
            uint32_t vegades = 1;
            for (uint32_t j = i + 1; j < n; j++)
                if (compta(j) && igual(i, j)) vegades++;
            ultim = vegades;
            if (vegades > millor)
            {
                guanyador = i;
                millor = vegades;
                hi_ha = true;
            }
        }
        // No later element can be shared by more.
        if (static_cast<uint64_t>(i) + 1 + ultim >= n) break;
    }
    return guanyador;
}

template <typename T> const T &Camp(const void *primer, size_t pas, uint32_t i)
{
    return *reinterpret_cast<const T *>(static_cast<const char *>(primer) + pas * i);
}

bool Tots(uint32_t)
{
    return true;
}

struct RESUM
{
    METADADES_CAPA *md;
    CONJUNT_BANDES *c;
    const BANDA_RASTER *b;
    uint32_t n;

    template <typename IGUAL> const BANDA_RASTER &Guanyador(IGUAL igual) const
    {
        return b[IndexMesFrequent(n, Tots, igual)];
    }
    template <typename FILTRE, typename IGUAL> const BANDA_RASTER &Guanyador(FILTRE filtre, IGUAL igual) const
    {
        return b[IndexMesFrequent(n, filtre, igual)];
    }
    // The most frequent value of one real number of the bands.
    double Double(double BANDA_RASTER::*camp) const
    {
        return Guanyador([&](uint32_t i, uint32_t j) { return DoublesIguals(b[i].*camp, b[j].*camp); }).*camp;
    }
};

char *CopiaText(const char *text)
{
    return text ? strdup(text) : nullptr;
}

void Substitueix(char **desti, const char *font)
{
    free(*desti);
    *desti = CopiaText(font);
}

bool ExtensioEs(const char *ext, std::initializer_list<const char *> noms)
{
    for (const char *nom : noms)
        if (KxIgualsSenseCas1252(ext, nom)) return true;
    return false;
}

// Bands whose file names the format give that format's type.
void AssignaTipusPerExtensio(BANDA_RASTER *bandes, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
    {
        BANDA_RASTER &b = bandes[i];
        char ext[MIDA_CAMI];
        if (!b.NomFitxer || !DonaExtensio(ext, sizeof ext, b.NomFitxer) || strlen(ext) > 6) continue;
        int8_t codi = 0;
        if (ExtensioEs(ext, {"jpg", "jpeg"}))
            codi = 11;
        else if (b.TipusCompressio && b.TipusCompressio->nom[strspn(b.TipusCompressio->nom, " \t")])
            continue;
        else if (ExtensioEs(ext, {"jp2", "j2c", "jpc"}))
            codi = 12;
        else if (ExtensioEs(ext, {"sid"}))
            codi = 13;
        else if (ExtensioEs(ext, {"ecw"}))
            codi = 14;
        else if (ExtensioEs(ext, {"tif", "tiff"}))
            codi = 15;
        else
            continue;
        const TIPUS_DADA_RASTER *tipus = nullptr;
        if (DonaTipusDadaDeCodi(&tipus, codi)) b.TipusCompressio = tipus;
    }
}

void ResumeixNODATA(const RESUM &r)
{
    CONJUNT_BANDES *c = r.c;
    const BANDA_RASTER *b = r.b;
    c->TeNODATA =
        r.Guanyador([&](uint32_t i, uint32_t j) { return b[i].TeNODATA == b[j].TeNODATA; }).TeNODATA;
    if (c->TeNODATA == 0)
    {
        free(c->TextNODATA);
        c->TextNODATA = nullptr;
        c->ValorNODATA = 0;
        c->NODATADef[0] = '\0';
        return;
    }
    auto amb_nodata = [&](uint32_t i) { return b[i].TeNODATA == 1; };
    c->ValorNODATA = r.Guanyador(amb_nodata, [&](uint32_t i, uint32_t j)
                                 { return DoublesIguals(b[i].ValorNODATA, b[j].ValorNODATA); })
                         .ValorNODATA;
    Substitueix(&c->TextNODATA, r.Guanyador(amb_nodata, [&](uint32_t i, uint32_t j)
                                            { return TextsIguals(b[i].TextNODATA, b[j].TextNODATA); })
                                    .TextNODATA);
    CopiaCadenaLimitada(c->NODATADef,
                        r.Guanyador(amb_nodata, [&](uint32_t i, uint32_t j)
                                    { return strcmp(b[i].NODATADef, b[j].NODATADef) == 0; })
                            .NODATADef,
                        sizeof c->NODATADef);
}

// The layer's own extent, cell size and grid: one key made of all of them.
void ResumeixExtensio(const RESUM &r)
{
    const BANDA_RASTER *b = r.b;
    const BANDA_RASTER &g = r.Guanyador(
        [&](uint32_t i, uint32_t j)
        {
            const ENVOLUPANT &x = b[i].ambit.EXTENT, &y = b[j].ambit.EXTENT;
            return DoublesIguals(x.MinX, y.MinX) && DoublesIguals(x.MaxX, y.MaxX) &&
                   DoublesIguals(x.MinY, y.MinY) && DoublesIguals(x.MaxY, y.MaxY) &&
                   DoublesIguals(b[i].CellX, b[j].CellX) && DoublesIguals(b[i].CellY, b[j].CellY) &&
                   b[i].columns == b[j].columns && b[i].rows == b[j].rows;
        });
    ASPECTES_TECNICS_MD &a = r.md->DescripcioGeneral.AspectesTecnics;
    r.md->Ambit.EXTENT = g.ambit.EXTENT;
    a.CellX = g.CellX;
    a.CellY = g.CellY;
    a.columns = g.columns;
    a.rows = g.rows;
}

void ResumeixTipus(const RESUM &r)
{
    CONJUNT_BANDES *c = r.c;
    const BANDA_RASTER *b = r.b;
    c->TipusCompressio =
        r.Guanyador([&](uint32_t i, uint32_t j) { return b[i].TipusCompressio == b[j].TipusCompressio; })
            .TipusCompressio;
    c->BytesFila =
        r.Guanyador([&](uint32_t i, uint32_t j) { return b[i].BytesFila == b[j].BytesFila; }).BytesFila;
    c->TractamentVariable = r.Guanyador([&](uint32_t i, uint32_t j)
                                        { return b[i].TractamentVariable == b[j].TractamentVariable; })
                                .TractamentVariable;
    if (c->TractamentVariable != TRACTAMENT_QUANTITATIU_CONTINU) return;
    auto quantitativa = [&](uint32_t i) { return b[i].TractamentVariable == TRACTAMENT_QUANTITATIU_CONTINU; };
    CopiaCadenaLimitada(c->unitats,
                        r.Guanyador(quantitativa, [&](uint32_t i, uint32_t j)
                                    { return strcmp(b[i].unitats, b[j].unitats) == 0; })
                            .unitats,
                        sizeof c->unitats);
    c->MostrarUnitats = r.Guanyador(quantitativa, [&](uint32_t i, uint32_t j)
                                    { return b[i].MostrarUnitats == b[j].MostrarUnitats; })
                            .MostrarUnitats;
}

void ResumeixResolucio(const RESUM &r)
{
    const BANDA_RASTER *b = r.b;
    SIST_REF_HORITZONTAL &s = r.md->SistRefHoritzontal;
    s.resolution = r.Double(&BANDA_RASTER::resolution);
    s.ResolutionY = r.Double(&BANDA_RASTER::ResolutionY);
    CopiaCadenaLimitada(s.ResolutionUnits,
                        r.Guanyador([&](uint32_t i, uint32_t j)
                                    { return strcmp(b[i].ResolutionUnits, b[j].ResolutionUnits) == 0; })
                            .ResolutionUnits,
                        sizeof s.ResolutionUnits);
    s.EquivalentScaleDenominator =
        r.Guanyador([&](uint32_t i, uint32_t j)
                    { return b[i].EquivalentScaleDenominator == b[j].EquivalentScaleDenominator; })
            .EquivalentScaleDenominator;
    const BANDA_RASTER &q = r.Guanyador(
        [&](uint32_t i, uint32_t j)
        { return SonIgualsQualitats(&b[i].QualitatHoritzontal, &b[j].QualitatHoritzontal) != 0; });
    AlliberaArbreQualitat(&s.qualitat);
    AfegeixArbreQualitat(&s.qualitat, &q.QualitatHoritzontal, nullptr);
}

void ResumeixTransformacions(const RESUM &r)
{
    const BANDA_RASTER *b = r.b;
    AMBIT &a = r.md->Ambit;
    a.toler_env = r.Guanyador([&](uint32_t i, uint32_t j)
                              { return DoublesIguals(b[i].ambit.toler_env, b[j].ambit.toler_env); })
                      .ambit.toler_env;
    for (int k = 0; k < N_TRANSFORMACIONS_AMBIT; k++)
        a.transformacio[k] =
            r.Guanyador([&](uint32_t i, uint32_t j)
                        { return DoublesIguals(b[i].ambit.transformacio[k], b[j].ambit.transformacio[k]); })
                .ambit.transformacio[k];
}

// The defaults of the spectral descriptions; a band without one counts as a missing value. False
// when memory ran out (reported).
bool ResumeixDescripcions(const RESUM &r)
{
    const uint32_t n = r.n;
    auto **d = static_cast<const DESCRIPCIO_BANDA **>(malloc(sizeof(const DESCRIPCIO_BANDA *) * n));
    if (!d)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    for (uint32_t i = 0; i < n; i++)
        d[i] = r.b[i].DescripcioBanda;
    auto guanyador = [&](auto igual) -> const DESCRIPCIO_BANDA *
    {
        return d[IndexMesFrequent(n, Tots,
                                  [&](uint32_t i, uint32_t j)
                                  {
                                      if (!d[i] || !d[j]) return !d[i] && !d[j];
                                      return igual(*d[i], *d[j]);
                                  })];
    };
    CONJUNT_BANDES *c = r.c;
    const DESCRIPCIO_BANDA *g = guanyador([](const DESCRIPCIO_BANDA &x, const DESCRIPCIO_BANDA &y)
                                          { return strcmp(x.unitatsWavelength, y.unitatsWavelength) == 0; });
    CopiaCadenaLimitada(c->unitatsWavelength, g ? g->unitatsWavelength : "", sizeof c->unitatsWavelength);
    g = guanyador([](const DESCRIPCIO_BANDA &x, const DESCRIPCIO_BANDA &y)
                  { return x.BitsPerValue == y.BitsPerValue; });
    c->BitsPerValue = g ? g->BitsPerValue : 0;
    g = guanyador([](const DESCRIPCIO_BANDA &x, const DESCRIPCIO_BANDA &y)
                  { return x.ToneGradation == y.ToneGradation; });
    c->ToneGradation = g ? g->ToneGradation : -1;
    g = guanyador([](const DESCRIPCIO_BANDA &x, const DESCRIPCIO_BANDA &y)
                  { return x.CalibRadiom == y.CalibRadiom; });
    c->CalibRadiom = g ? g->CalibRadiom : 0;
    g = guanyador([](const DESCRIPCIO_BANDA &x, const DESCRIPCIO_BANDA &y)
                  { return strcmp(x.unitatsL, y.unitatsL) == 0; });
    CopiaCadenaLimitada(c->unitatsL, g ? g->unitatsL : "", sizeof c->unitatsL);
    free(d);
    return true;
}

void ResumeixDates(const RESUM &r)
{
    const BANDA_RASTER *b = r.b;
    AMBIT &a = r.md->Ambit;
    const BANDA_RASTER &g = r.Guanyador(
        [&](uint32_t i, uint32_t j)
        {
            return ComparaLlistesIntervals(b[i].ambit.nContentDate, b[i].ambit.ContentDate,
                                           b[j].ambit.nContentDate, b[j].ambit.ContentDate) != 0;
        });
    free(a.ContentDate);
    a.ContentDate = nullptr;
    a.nContentDate = 0;
    INTERVAL_DATES *copia = nullptr;
    size_t n_copia = 0;
    if (g.ambit.nContentDate > 0 &&
        CopiaIntervalsDates(&copia, &n_copia, g.ambit.ContentDate, g.ambit.nContentDate) == 0)
    {
        a.ContentDate = copia;
        a.nContentDate = static_cast<uint32_t>(n_copia);
    }
    const BANDA_RASTER &q = r.Guanyador(
        [&](uint32_t i, uint32_t j)
        { return SonIgualsQualitats(&b[i].ambit.QualitatTemporal, &b[j].ambit.QualitatTemporal) != 0; });
    AlliberaArbreQualitat(&a.QualitatTemporal);
    AfegeixArbreQualitat(&a.QualitatTemporal, &q.ambit.QualitatTemporal, nullptr);
}
} // namespace

void ActualitzaMDDesDeBandes(METADADES_CAPA *md)
{
    if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES || !md->TaulaBD.taula) return;
    auto *c = static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
    if (!c->bandes || c->n_bandes == 0) return;
    const RESUM r{md, c, c->bandes, c->n_bandes};
    const BANDA_RASTER *b = r.b;
    ASPECTES_TECNICS_MD &a = md->DescripcioGeneral.AspectesTecnics;

    Substitueix(&a.UbicacioAlternativa,
                r.Guanyador([&](uint32_t i, uint32_t j)
                            { return TextsIguals(b[i].UbicacioAlternativa, b[j].UbicacioAlternativa); })
                    .UbicacioAlternativa);
    Substitueix(&a.BaseAlternativa,
                r.Guanyador([&](uint32_t i, uint32_t j)
                            { return TextsIguals(b[i].BaseAlternativa, b[j].BaseAlternativa); })
                    .BaseAlternativa);
    ResumeixExtensio(r);
    a.ResolucioEscanneig_DPI = r.Double(&BANDA_RASTER::ResolucioEscanneig_DPI);
    a.ResolucioEscanneig_Y_DPI = r.Double(&BANDA_RASTER::ResolucioEscanneig_Y_DPI);
    AssignaTipusPerExtensio(c->bandes, c->n_bandes);
    ResumeixTipus(r);
    ResumeixNODATA(r);
    ResumeixResolucio(r);
    ResumeixTransformacions(r);
    ActualitzaEnvolupantTotalMD(md);
    c->IluminationElevationAngle = r.Double(&BANDA_RASTER::IluminationElevationAngle);
    c->IluminationAzimuthAngle = r.Double(&BANDA_RASTER::IluminationAzimuthAngle);
    if (!ResumeixDescripcions(r)) return;
    ResumeixDates(r);
}

void ActualitzaEnvolupantTotalMD(METADADES_CAPA *md)
{
    if (!md) return;
    ENVOLUPANT &total = md->Ambit.AmbitGlobal;
    const auto *c = md->TaulaBD.tipus == TAULA_BD_BANDES
                        ? static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula)
                        : nullptr;
    if (md->DescripcioGeneral.objects != 'I' || !c)
    {
        total = md->Ambit.EXTENT;
        return;
    }
    total.MinX = total.MinY = VALOR_SENSE_MD;
    total.MaxX = total.MaxY = -VALOR_SENSE_MD;
    for (uint32_t i = 0; c->bandes && i < c->n_bandes; i++)
    {
        const ENVOLUPANT &e = c->bandes[i].ambit.EXTENT;
        if (e.MinX < total.MinX) total.MinX = e.MinX;
        if (e.MaxX > total.MaxX) total.MaxX = e.MaxX;
        if (e.MinY < total.MinY) total.MinY = e.MinY;
        if (e.MaxY > total.MaxY) total.MaxY = e.MaxY;
    }
}

namespace
{
template <typename T, typename IGUAL>
const T *MesFrequentAmbPas(const T *primer, size_t pas, uint32_t n, IGUAL igual)
{
    if (!primer) return nullptr;
    auto valor = [&](uint32_t i) { return Camp<T>(primer, pas, i); };
    return &Camp<T>(
        primer, pas,
        IndexMesFrequent(n, Tots, [&](uint32_t i, uint32_t j) { return igual(valor(i), valor(j)); }));
}
} // namespace

const double *DonaDoubleMesFrequent(const double *primer, size_t pas, uint32_t n)
{
    return MesFrequentAmbPas(primer, pas, n, DoublesIguals);
}

const uint32_t *DonaEnterMesFrequent(const uint32_t *primer, size_t pas, uint32_t n)
{
    return MesFrequentAmbPas(primer, pas, n, [](uint32_t a, uint32_t b) { return a == b; });
}

const uint8_t *DonaOctetMesFrequent(const uint8_t *primer, size_t pas, uint32_t n)
{
    return MesFrequentAmbPas(primer, pas, n, [](uint8_t a, uint8_t b) { return a == b; });
}

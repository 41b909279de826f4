/*
 * Changes one metadata record in place and answers two questions about it. The band setters share
 * one path: DonaBanda finds the band, DonaRangBanda gives the limits and printing of its data
 * type, Retalla clamps the value, and DesaNoData or TreuNoData updates the stored fields.
 * DonaNoDataMaximTipus uses the same range table without a record. The remaining functions handle
 * the reference system, the vertical units, the cycled list, the identification and the polygon
 * table, and no function keeps state between calls.
 */
#include "rel/metadata_setters.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_rel_description.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/numeric_limits.h"
#include "general/strings.h"
#include "img/nodata_values.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "messages/general.h"
#include "refsys/refsys_tables.h"
#include "refsys/refsys_units.h"
#include "vector/vector_header.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// The largest single-precision value as a double: the upper end of real cells and the value
// that "nan" stands for.
constexpr double MAXIM_REAL = 3.4028234663852886e+38;

// Nine significant digits are enough to tell any two single-precision values apart and seventeen
// any two doubles; ENTER prints without decimals.
enum class PRINTAT
{
    ENTER,
    NOU_XIFRES,
    DISSET_XIFRES
};

// Both limits belong to the range. A double holds even the 32-bit integer limits exactly.
struct RANG_NODATA
{
    double minim;
    double maxim;
    PRINTAT printat;
};

// The NODATA range and printing of a data-type code; false for types without NODATA. The RLE
// forms are the negative codes, the codec forms carry the kind in their tens digit.
bool DonaRangNoData(int8_t codi, RANG_NODATA *rang)
{
    // The kind without its storage form: -3 gives 3, 15 gives 1 and 84 gives 8. From 22 up the
    // ones digit must be 2 to 5, so 26 is refused.
    int tipus;
    if (codi == 0 || codi == 10)
        tipus = 0;
    else if ((codi >= 1 && codi <= 5) || codi == 8 || (codi <= -1 && codi >= -5) || codi == -8)
        tipus = codi < 0 ? -codi : codi;
    else if (codi >= 11 && codi <= 15)
        tipus = 1;
    else if (codi >= 22 && codi % 10 >= 2 && codi % 10 <= 5 &&
             (codi / 10 == 2 || codi / 10 == 3 || codi / 10 == 4 || codi / 10 == 5 || codi / 10 == 8))
        tipus = codi / 10;
    else
        return false;
    switch (tipus)
    {
    case 0:
        *rang = {0, 1, PRINTAT::ENTER};
        break;
    case 1:
        *rang = {0, 255, PRINTAT::ENTER};
        break;
    case 2:
        *rang = {-32768, 32767, PRINTAT::ENTER};
        break;
    case 3:
        *rang = {-2147483648.0, 2147483647.0, PRINTAT::ENTER};
        break;
    case 4:
        *rang = {-MAXIM_REAL, MAXIM_REAL, PRINTAT::NOU_XIFRES};
        break;
    case 5:
        *rang = {0, 65535, PRINTAT::ENTER};
        break;
    // Only kind 8 arrives here, because the filter above lets through no kind other than 0 to 5
    // and 8.
    default:
        *rang = {-DBL_MAX, DBL_MAX, PRINTAT::DISSET_XIFRES};
        break;
    }
    return true;
}

void Imprimeix(char *buffer, PRINTAT printat, double valor)
{
    switch (printat)
    {
    case PRINTAT::ENTER:
        FormataDoubleDecimals(buffer, 0, valor);
        break;
    case PRINTAT::NOU_XIFRES:
        FormataDouble9Xifres(buffer, valor);
        break;
    case PRINTAT::DISSET_XIFRES:
        FormataDoubleXifresSignificatives(buffer, 17, valor);
        break;
    }
}

double Retalla(double valor, const RANG_NODATA &rang)
{
    if (valor < rang.minim) return rang.minim;
    if (valor > rang.maxim) return rang.maxim;
    return valor;
}

// The result points into the record's own band array: callers change it in place and must not free
// it. The table kind is tested before the cast because it tells what the untyped pointer refers
// to.
BANDA_RASTER *DonaBanda(METADADES_CAPA *md, uint32_t banda)
{
    if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES || !md->TaulaBD.taula) return nullptr;
    auto *conjunt = static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
    if (banda >= conjunt->n_bandes || !conjunt->bandes) return nullptr;
    return &conjunt->bandes[banda];
}

// ValorNODATA is left alone. The pointer is nulled after the free so that a later call here or in
// DesaNoData can free it again without harm.
void TreuNoData(BANDA_RASTER *b)
{
    b->TeNODATA = 0;
    free(b->TextNODATA);
    b->TextNODATA = nullptr;
    b->NODATADef[0] = '\0';
}

// A band with no TipusCompressio is treated like a type without NODATA.
bool DonaRangBanda(const BANDA_RASTER *b, RANG_NODATA *rang)
{
    return b->TipusCompressio && DonaRangNoData(b->TipusCompressio->codi, rang);
}

// Stores value, text and definition of a band whose flag is set. false when memory ran out.
bool DesaNoData(BANDA_RASTER *b, double valor, const char *text, const char *definicio)
{
    // The copy is made before anything changes, so a failure leaves the old value, text and
    // definition in place. It also lets the text passed in be the band's own TextNODATA, which is
    // freed below.
    char *nou = strdup(text);
    if (!nou)
    {
        MostraSenseMemoria();
        return false;
    }
    b->ValorNODATA = valor;
    free(b->TextNODATA);
    b->TextNODATA = nou;
    if (definicio) CopiaCadenaLimitada(b->NODATADef, definicio, sizeof b->NODATADef);
    return true;
}

bool EsBlanc(const char *text)
{
    return !text || EsCadenaEnBlanc(text);
}
} // namespace

int AssignaNoDataBanda(METADADES_CAPA *md, uint32_t banda, uint8_t te_nodata, double valor,
                       const char *definicio)
{
    BANDA_RASTER *b = DonaBanda(md, banda);
    if (!b) return 1;
    b->TeNODATA = te_nodata;
    if (!te_nodata)
    {
        TreuNoData(b);
        return 0;
    }
    RANG_NODATA rang;
    if (!DonaRangBanda(b, &rang))
    {
        MostraErrorMissatge(msg_general::Cas_no_previst);
        return 1;
    }
    // Clamping comes before printing so that the text shows the value stored: in a band of kind 2,
    // -40000 is stored and printed as -32768.
    valor = Retalla(valor, rang);
    char text[64];
    Imprimeix(text, rang.printat, valor);
    return DesaNoData(b, valor, text, definicio) ? 0 : 1;
}

int AssignaNoDataBandaDeText(METADADES_CAPA *md, uint32_t banda, uint8_t te_nodata, const char *text,
                             const char *definicio)
{
    BANDA_RASTER *b = DonaBanda(md, banda);
    if (!b) return 2;
    if (!te_nodata)
    {
        TreuNoData(b);
        return 0;
    }
    if (!text)
    {
        TreuNoData(b);
        return 2;
    }
    RANG_NODATA rang;
    if (!DonaRangBanda(b, &rang))
    {
        MostraErrorMissatge(msg_general::Cas_no_previst);
        // TreuNoData does not touch the value, so it is zeroed separately.
        b->ValorNODATA = 0;
        TreuNoData(b);
        return 1;
    }
    double valor;
    char imprimit[64];
    // Points at the caller's text or at the local buffer; DesaNoData copies it before either can
    // go away.
    const char *desat = text;
    // This test must come before sscanf: %lf also accepts "nan" and would give a value that
    // neither comparison in Retalla can clamp.
    if (EsTextNaN(text))
    {
        valor = MAXIM_REAL;
        // For the integer kinds MAXIM_REAL is clamped below to the top of the range, so a band of
        // kind 1 gets 255 with "nan" as its text.
        if (rang.printat != PRINTAT::ENTER)
        {
            Imprimeix(imprimit, rang.printat, valor);
            desat = imprimit;
        }
    }
    else if (sscanf(text, "%lf", &valor) != 1)
    {
        TreuNoData(b);
        return 2;
    }
    // The flag is set only once a number has been obtained, and as 1 whatever non-zero value came
    // in.
    b->TeNODATA = 1;
    return DesaNoData(b, Retalla(valor, rang), desat, definicio) ? 0 : 1;
}

int DonaNoDataMaximTipus(int8_t codi, double *valor, char **text)
{
    RANG_NODATA rang;
    if (!DonaRangNoData(codi, &rang)) return 1;
    double v;
    // Real and double kinds take the raster constants instead of the end of their range. Integer
    // kinds take their maximum, such as 32767 for code 2 and 65535 for code 5.
    switch (rang.printat)
    {
    case PRINTAT::NOU_XIFRES:
        v = static_cast<double>(ValorNoDadaRasterFloat);
        break;
    case PRINTAT::DISSET_XIFRES:
        v = ValorNoDadaRaster;
        break;
    default:
        v = rang.maxim;
        break;
    }
    char imprimit[64];
    Imprimeix(imprimit, rang.printat, v);
    // Both outputs are written only after this copy succeeds, so a failure leaves them as they
    // were. Either pointer may be null.
    char *nou = strdup(imprimit);
    if (!nou)
    {
        MostraSenseMemoria();
        return 1;
    }
    if (valor) *valor = v;
    if (text)
    {
        // On entry *text must be null or a heap pointer; the caller owns the new text.
        free(*text);
        *text = nou;
    }
    else
        free(nou);
    return 0;
}

void AssignaSistRefMD(METADADES_CAPA *md, const char *nom)
{
    if (!md || !nom) return;
    SIST_REF_HORITZONTAL &s = md->SistRefHoritzontal;
    char id[41];
    CopiaCadenaLimitada(id, nom, sizeof id);
    DonaIdGeodesOficial(id, sizeof id, nullptr, 0);
    if (strcmp(id, "Grafic-KeraXon") == 0)
    {
        s.HorizontalSystemDefinition = SIST_REF_GRAFIC;
        s.HorizontalSystemIdentifier[0] = '\0';
        return;
    }
    CopiaCadenaLimitada(s.HorizontalSystemIdentifier, id, sizeof s.HorizontalSystemIdentifier);
    // "plane" is ruled out before the lookup and so ends as local. For other names, any property
    // except the unknown one shows that the projection exists; which property it is does not
    // matter.
    if (strcmp(id, "plane") != 0 &&
        DonaPropietatProjeccio(id, PROPIETAT_PRJ_EQUIVALENT) != PROPIETAT_PRJ_DESCONEGUDA)
    {
        s.HorizontalSystemDefinition = SIST_REF_CARTOGRAFIC;
        DonaUnitatsSistRef(s.unitats, sizeof s.unitats, nom, nullptr);
        // Copied from the field filled just above, so the order of these two calls matters.
        CopiaCadenaLimitada(s.unitatsY, s.unitats, sizeof s.unitatsY);
        s.FactorDistorsio = 1.0;
        return;
    }
    // The identifier stored above stays, while the units and the factor keep their earlier values.
    s.HorizontalSystemDefinition = SIST_REF_LOCAL;
}

void AssignaUnitatsVerticalsMD(METADADES_CAPA *md, const char *unitats)
{
    if (!md || !unitats) return;
    CopiaCadenaLimitada(md->SistRefVertical.unitats, unitats, sizeof md->SistRefVertical.unitats);
}

int EsborraCiclatMD(METADADES_CAPA *md, int32_t index)
{
    if (!md) return 0;
    ASPECTES_TECNICS_MD &a = md->DescripcioGeneral.AspectesTecnics;
    if (a.nCiclat == 0 || !a.Ciclat) return 0;
    if (index == -1)
        a.nCiclat = 0;
    else
    {
        if (index < 0 || static_cast<uint32_t>(index) >= a.nCiclat) return 0;
        // With 4 entries and index 1, 4 - 1 - 1 = 2 entries move down; for the last entry nothing
        // moves.
        memmove(a.Ciclat[index], a.Ciclat[index + 1], (a.nCiclat - index - 1) * sizeof a.Ciclat[0]);
        a.nCiclat--;
    }
    if (a.nCiclat == 0)
    {
        free(a.Ciclat);
        a.Ciclat = nullptr;
    }
    return 0;
}

int TeIdentificacioMD(const IDENTIFICACIO_MD *id, int idioma)
{
    if (!id) return 0;
    if (!EsBlanc(id->codi.code) || !EsBlanc(id->codi.codeSpace)) return 1;
    if (idioma >= 0 && idioma < N_IDIOMES_CADENA_MULTIIDIOMA)
    {
        if (!EsBlanc(id->DatasetTitle[idioma])) return 1;
    }
    else
        for (int i = 0; i < N_IDIOMES_CADENA_MULTIIDIOMA; i++)
            if (!EsBlanc(id->DatasetTitle[i])) return 1;
    for (uint32_t i = 0; id->AlternateTitle && i < id->nAlternateTitle; i++)
        if (!EsBlanc(id->AlternateTitle[i].text)) return 1;
    // The mask keeps only the bits of the defined categories, so a stray higher bit does not count
    // as content.
    if (id->topicCategory.presencia & ((1u << N_CATEGORIES_TEMATIQUES_MD) - 1)) return 1;
    for (uint32_t i = 0; id->language && i < id->nLanguage; i++)
        if (!EsBlanc(id->language[i].codi)) return 1;
    for (uint32_t i = 0; id->Agregacions && i < id->nAgregacions; i++)
    {
        const AGREGACIO_MD &g = id->Agregacions[i];
        // A non-zero association or initiative type is enough, even when all the texts are blank.
        if (!EsBlanc(g.aggregateDatasetIdentifierFile) || !EsBlanc(g.FileIdentifier) || !EsBlanc(g.code) ||
            !EsBlanc(g.codeSpace) || g.associationType != 0 || g.initiativeType != 0)
            return 1;
    }
    return 0;
}

int EsPoligonsQuadrilatersMD(METADADES_CAPA *md, const char *poligons)
{
    if (!md || !poligons || md->DescripcioGeneral.objects != 'P' || md->TaulaBD.tipus != TAULA_BD_DBF ||
        !md->TaulaBD.taula)
        return 0;
    if (!(DonaIndicador10CapcaleraVector(poligons) & 0x10)) return 0;
    auto *bd = static_cast<BASE_DADES_XP *>(md->TaulaBD.taula);
    uint32_t c_vertexs = CercaCampTipusGeoTopoBDXP(bd, GEOTOPO_N_VERTEXS);
    uint32_t c_poligons = CercaCampTipusGeoTopoBDXP(bd, GEOTOPO_N_POLIGONS);
    // An index at or past ncamps means the field is absent; going on would read outside Camp.
    if (c_vertexs >= bd->ncamps || c_poligons >= bd->ncamps) return 0;
    // One buffer serves both fields, so it takes the wider width plus a terminator.
    uint32_t mida = bd->Camp[c_vertexs].BytesPerCamp;
    if (bd->Camp[c_poligons].BytesPerCamp > mida) mida = bd->Camp[c_poligons].BytesPerCamp;
    auto *valor = static_cast<char *>(malloc(mida + 1));
    if (!valor)
    {
        MostraSenseMemoria();
        return 0;
    }
    // Stays 1 when there is no record after the first, so an empty table also gives 1.
    int resultat = 1;
    // The first polygon is the outer one, which is never a quadrilateral.
    for (uint32_t r = 1; r < bd->nregistres && resultat; r++)
    {
        int n_vertexs, n_poligons;
        if (!LlegeixCellaDBFObrintFitxer(bd, c_vertexs, r, valor))
        {
            resultat = 0;
            break;
        }
        // Terminated at this field's own width, since the buffer may still hold longer text from
        // the other field.
        valor[bd->Camp[c_vertexs].BytesPerCamp] = '\0';
        if (sscanf(valor, "%d", &n_vertexs) != 1) continue;
        if (!LlegeixCellaDBFObrintFitxer(bd, c_poligons, r, valor))
        {
            resultat = 0;
            break;
        }
        valor[bd->Camp[c_poligons].BytesPerCamp] = '\0';
        if (sscanf(valor, "%d", &n_poligons) != 1) continue;
        if (n_vertexs != 4 || n_poligons > 1) resultat = 0;
    }
    free(valor);
    return resultat;
}

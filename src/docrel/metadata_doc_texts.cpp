/*
 * Turns the metadata of a layer, or of one raster band, into short texts: title, kind of object,
 * units, quality, resolution and largest tolerance. Band data is reached through one helper that
 * checks the table kind and the index, so a wrong index leads to a fallback text. The title goes
 * into the caller's buffer. The other functions return constants, pointers into the metadata, or a
 * static buffer that the next call of the same function overwrites, so callers should copy what
 * they need to keep.
 */
#include "docrel/metadata_doc_texts.h"

#include "docrel/quality_trees.h"
#include "general/message_format.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/metadata_record.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

const char *const DESCONEGUT = "unknown";

// Null counts as blank, as do spaces and tabs; a line break does not.
bool EsEnBlanc(const char *text)
{
    if (!text) return true;
    for (; *text; text++)
        if (*text != ' ' && *text != '\t') return false;
    return true;
}

// The table pointer is untyped, so the cast is valid only after the kind has been checked.
const CONJUNT_BANDES *ConjuntBandes(const METADADES_CAPA *md)
{
    if (md->TaulaBD.tipus != TAULA_BD_BANDES || !md->TaulaBD.taula) return nullptr;
    return static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula);
}

const BANDA_RASTER *Banda(const METADADES_CAPA *md, uint32_t i_banda)
{
    const CONJUNT_BANDES *conjunt = ConjuntBandes(md);
    if (!conjunt || i_banda >= conjunt->n_bandes || !conjunt->bandes) return nullptr;
    return &conjunt->bandes[i_banda];
}

bool EsRaster(const METADADES_CAPA *md)
{
    return md->DescripcioGeneral.objects == 'I';
}

// The destination must hold MIDA_TITOL_CAPA_BANDA bytes; the text is cut at 254.
void CopiaTallat(char *desti, const std::string &text)
{
    snprintf(desti, MIDA_TITOL_CAPA_BANDA, "%.254s", text.c_str());
}

// Tries the named accuracy measure if asked, then falls back to the first non-empty value in tree
// order. The result points into the tree or to a constant and must not be freed.
const char *QualitatDArbre(const ARBRE_QUALITAT *arbre, bool cerca_nomenada)
{
    if (!arbre) return DESCONEGUT;
    if (cerca_nomenada)
    {
        // Each text is copied before the next is requested, so the three do not depend on shared
        // storage.
        std::string p = DonaTextMissatge(msg_general::Exactitud), i = DonaTextMissatge(msg_general::ExactitudRelativa),
                    m = DonaTextMissatge(msg_general::T_RMS);
        const char *valor = DonaValorMesuraQualitat(arbre, p.c_str(), i.c_str(), m.c_str());
        if (valor && *valor) return valor;
    }
    for (uint32_t ip = 0; ip < arbre->nParametres; ip++)
    {
        const PARAMETRE_QUALITAT *par = &arbre->parametre[ip];
        for (uint32_t ii = 0; ii < par->nIndicadors; ii++)
        {
            const INDICADOR_QUALITAT *ind = &par->indicador[ii];
            for (uint32_t im = 0; im < ind->nMesures; im++)
                if (ind->mesura[im].valor[0]) return ind->mesura[im].valor;
        }
    }
    return DESCONEGUT;
}

} // namespace

char *DonaTitolCapaBanda(char *titol, const METADADES_CAPA *md, uint32_t i_banda)
{
    const char *titol_capa = md->Identificacio.DatasetTitle[0];
    const CONJUNT_BANDES *conjunt = ConjuntBandes(md);
    const BANDA_RASTER *banda = Banda(md, i_banda);
    // The label is added only when there are several bands: title "Relief" and label "B1" give
    // "Relief (B1)", but a single band gives "Relief".
    if (!EsRaster(md) || !conjunt || conjunt->n_bandes <= 1 || !banda)
    {
        CopiaTallat(titol, titol_capa);
        return titol;
    }
    std::string etiqueta;
    if (!EsEnBlanc(banda->descriptor[0]))
        etiqueta = banda->descriptor[0];
    else if (banda->NomCamp && *banda->NomCamp)
        etiqueta = banda->NomCamp;
    else if (banda->NomFitxer)
    {
        char nom[MIDA_CAMI];
        etiqueta = CopiaNomFitxerDeCami(nom, sizeof nom, banda->NomFitxer);
    }
    CopiaTallat(titol, EsEnBlanc(titol_capa) ? etiqueta : std::string(titol_capa) + " (" + etiqueta + ")");
    return titol;
}

const char *DonaTextTipusObjectes(const METADADES_CAPA *md)
{
    switch (md->DescripcioGeneral.objects)
    {
    case 'T':
        return "point";
    case 'N':
        return "node";
    case 'P':
        return "polygon";
    case 'A':
        // Only lines with a table of their own, other than a band table, are called arcs.
        return md->TaulaBD.tipus == TAULA_BD_BUIDA || md->TaulaBD.tipus == TAULA_BD_BANDES ? "line" : "arc";
    default:
        return "";
    }
}

const char *DonaTextUnitatsBanda(const METADADES_CAPA *md, uint32_t i_banda)
{
    const BANDA_RASTER *banda = Banda(md, i_banda);
    if (!banda) return "";
    // Values that are not continuous quantities have no units to show, so the band's descriptor or
    // field name stands in.
    if (banda->TractamentVariable != TRACTAMENT_QUANTITATIU_CONTINU)
    {
        if (!EsEnBlanc(banda->descriptor[0])) return banda->descriptor[0];
        return banda->NomCamp ? banda->NomCamp : "";
    }
    if (strcmp(banda->unitats, "?") == 0) return DESCONEGUT;
    if (!banda->unitats[0]) return "none";
    return banda->unitats;
}

const char *DonaTextQualitatValorsBanda(const METADADES_CAPA *md, uint32_t i_banda)
{
    const BANDA_RASTER *banda = Banda(md, i_banda);
    if (!banda) return DESCONEGUT;
    // The named accuracy measure is sought only for continuous quantities; other bands give their
    // first non-empty measure.
    return QualitatDArbre(&banda->Qualitat, banda->TractamentVariable == TRACTAMENT_QUANTITATIU_CONTINU);
}

const char *DonaTextQualitatHoritzontal(const METADADES_CAPA *md, uint32_t i_banda)
{
    if (EsRaster(md))
    {
        const BANDA_RASTER *banda = Banda(md, i_banda);
        return banda ? QualitatDArbre(&banda->QualitatHoritzontal, true) : DESCONEGUT;
    }
    return QualitatDArbre(&md->SistRefHoritzontal.qualitat, true);
}

const char *DonaTextResolucio(const METADADES_CAPA *md, uint32_t i_banda)
{
    static char text[20];
    double resolucio;
    if (EsRaster(md))
    {
        const BANDA_RASTER *banda = Banda(md, i_banda);
        if (!banda) return DESCONEGUT;
        resolucio = banda->resolution;
    }
    else
        resolucio = md->SistRefHoritzontal.resolution;
    // The threshold is about 0.000003, so 0.000001 counts as unknown. The negated test also
    // catches NaN.
    if (!(fabs(resolucio) > 25 * FLT_EPSILON)) return DESCONEGUT;
    char complet[64];
    FormataDoubleXifresSignificatives(complet, 15, resolucio);
    snprintf(text, sizeof text, "%.19s", complet);
    return text;
}

const char *DonaTextToleranciaMaximaMD(const METADADES_CAPA *md)
{
    static char text[20];
    // Serves as both starting point and sign that nothing was found: a tolerance must exceed it to
    // count. Only processes of the top level are searched, not those inside sources.
    const double minim = -VALOR_SENSE_MD;
    double maxim = minim;
    const NIVELL_LLINATGE *nivell = &md->Qualitat.llinatge.nivell;
    for (uint32_t p = 0; p < nivell->nProcessos; p++)
        for (uint32_t t = 0; t < nivell->proces[p].nTolerancies; t++)
            if (nivell->proces[p].tolerancia[t].valor > maxim) maxim = nivell->proces[p].tolerancia[t].valor;
    if (!(maxim > minim)) return DESCONEGUT;
    char complet[64];
    snprintf(complet, sizeof complet, "%g", maxim);
    snprintf(text, sizeof text, "%.19s", complet);
    return text;
}

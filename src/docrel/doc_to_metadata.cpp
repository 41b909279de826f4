/*
 * Turns old documentation records into metadata: a whole raster record from the documentation of
 * its bands, or just the horizontal reference system of an existing record from a vector
 * documentation. The raster path takes system, size and data type from the first documentation,
 * then sets titles, identifier, dates and comments, warns of bands that disagree with the first,
 * and fills the bands one by one. The record's units must be settled before the bands, which read
 * them for cell sides, resolution and position error. Titles also come before the bands, because
 * the descriptor of a categorical band builds on them.
 */
#include "docrel/doc_to_metadata.h"

#include "docrel/category_tables.h"
#include "docrel/doc_comments_lineage.h"
#include "docrel/raster_doc.h"
#include "docrel/vector_doc.h"
#include "general/file_dates.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "general/units.h"
#include "img/cell_geometry.h"
#include "img/image_metadata.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "messages/general.h"
#include "refsys/refsys_tables.h"
#include "refsys/refsys_units.h"
#include "rel/band_summary.h"
#include "rel/metadata_reader_support.h"
#include "rel/metadata_record.h"
#include "win32/codepages.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>

namespace
{

// Both names are compared without regard to case; any other name is taken as a cartographic
// system.
const char *const SIST_REF_PLA = "plane";
const char *const SIST_REF_GRAFIC_DOC = "Grafic-KeraXon";

// Null, empty and made only of blanks or tabs all count as blank.
bool EsEnBlanc(const char *text)
{
    if (!text) return true;
    for (; *text; text++)
        if (*text != ' ' && *text != '\t') return false;
    return true;
}

std::string TreuBlancsFinals(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

// The system on its way from a documentation to a record. The identifier stays empty for the
// graphic system, and units given as unknown are held as "?".
struct SIST_REF_DOC
{
    uint8_t definicio;
    char identificador[MIDA_ID_SIST_REF_MD];
    char unitats[MIDA_UNITATS_MD];
};

const char *UnitatsDoc(const char *unitats)
{
    return EsParaulaDesconegut(unitats) ? "?" : unitats;
}

// The reference system a documentation names, with the warning when its units are not those of
// the system's tables.
SIST_REF_DOC SistRefDeDoc(const char *nom, const char *unitats)
{
    SIST_REF_DOC s{};
    CopiaCadenaLimitada(s.unitats, UnitatsDoc(unitats), sizeof s.unitats);
    // The two special names are settled before the tables are asked, so their documented units are
    // kept and no units warning can arise.
    if (KxIgualsSenseCas1252(nom, SIST_REF_PLA))
    {
        s.definicio = SIST_REF_LOCAL;
        CopiaCadenaLimitada(s.identificador, nom, sizeof s.identificador);
        return s;
    }
    if (KxIgualsSenseCas1252(nom, SIST_REF_GRAFIC_DOC))
    {
        s.definicio = SIST_REF_GRAFIC;
        return s;
    }
    s.definicio = SIST_REF_CARTOGRAFIC;
    CopiaCadenaLimitada(s.identificador, nom, sizeof s.identificador);
    // The identifier goes through this call in place; SistRefDiferent does the same with a
    // documented name before it compares the two.
    DonaIdGeodesOficial(s.identificador, sizeof s.identificador, nullptr, 0);
    const char *del_sistema = DonaUnitatsSistRefEstatic(s.identificador, nullptr);
    // Units from the tables win over the documented ones, and the message appears only when the
    // two are not equivalent. When the tables give nothing or "?", the documented units stay.
    if (del_sistema && *del_sistema && strcmp(del_sistema, "?") != 0)
    {
        std::string propies = del_sistema;
        if (!SonUnitatsLongitudEquivalents(unitats, propies.c_str()))
            MostraErrorFormat("%s\n\n%s",
                              FormataMissatge(msg_general::Unitats_doc_diferents_sist_ref, unitats, s.identificador,
                                              propies.c_str())
                                  .c_str(),
                              DonaTextMissatge(msg_general::S_usen_unitats_sist_ref).c_str());
        CopiaCadenaLimitada(s.unitats, propies.c_str(), sizeof s.unitats);
    }
    return s;
}

// Sets definition, identifier and units only; unitatsY is left to the caller, as the vector path
// does.
void AssignaSistRefDoc(SIST_REF_HORITZONTAL *h, const SIST_REF_DOC &s)
{
    h->HorizontalSystemDefinition = s.definicio;
    CopiaCadenaLimitada(h->HorizontalSystemIdentifier, s.identificador, sizeof h->HorizontalSystemIdentifier);
    CopiaCadenaLimitada(h->unitats, s.unitats, sizeof h->unitats);
}

// Looks at the first character only, which keeps a text starting with "nan" or "inf" from being
// taken by sscanf as a number. A leading blank passes because sscanf skips it, so the caller must
// still check that the conversion succeeded.
bool ComencaComNombre(const char *text, bool admet_menys)
{
    char c = text[0];
    return (c >= '0' && c <= '9') || c == '.' || c == ' ' || c == '+' || (admet_menys && c == '-');
}

// The resolution of a documentation text; false when it is not a number.
bool LlegeixResolucio(const char *text, double *valor)
{
    // Without a completed text the original is read. When nothing converts, *valor keeps what the
    // caller put there, and the vector path relies on this.
    const char *completat = CompletaXifresSignificatives(text);
    return sscanf(completat ? completat : text, "%lf", valor) == 1;
}

// Values within 0.1 % of the missing-value mark, of either sign, or beyond it count as missing, so
// a mark that lost some digits in a text is still recognised.
bool EsValorUtil(double v)
{
    return std::isfinite(v) && fabs(v) < VALOR_SENSE_MD * 0.999;
}

// The layer title and band descriptors from the band titles (common beginning rule).
void AssignaTitols(METADADES_CAPA *md, const DOC_RASTER *docs, uint32_t n, bool amb_bandes)
{
    // The longest title is the yardstick, the first one when several tie. n must be at least 1,
    // which CreaMDRasterDesDeDoc checks.
    uint32_t llarg = 0;
    for (uint32_t i = 1; i < n; i++)
        if (strlen(docs[i].file_title) > strlen(docs[llarg].file_title)) llarg = i;
    const char *titol = docs[llarg].file_title;
    char *desti = md->Identificacio.DatasetTitle[0];
    if (EsEnBlanc(titol))
    {
        desti[0] = '\0';
        return;
    }
    const size_t n_llarg = strlen(titol);
    // Starts as the whole longest title and can only shrink. With a single documentation it stays
    // whole, so that band's descriptor ends up empty.
    size_t prefix = n_llarg;
    for (uint32_t i = 0; i < n; i++)
    {
        const char *t = docs[i].file_title;
        // A blank title would cut the common beginning to almost nothing, so it has no say.
        if (EsEnBlanc(t)) continue;
        size_t k = 0;
        while (k < prefix && t[k] && KxMajuscula1252(t[k]) == KxMajuscula1252(titol[k])) k++;
        prefix = k;
    }
    // The common beginning must be more than half of the longest title. "Red band" and "Red soil"
    // share 4 of 8 characters, which is not enough: the first title is used whole and the
    // descriptors are left alone.
    if (prefix * 2 <= n_llarg)
    {
        snprintf(desti, MIDA_TEXT_MD, "%.254s", titol);
        return;
    }
    std::string comu = TreuBlancsFinals(std::string(titol, prefix).substr(0, 254));
    bool claudator = false;
    // A bracket opened just before the titles part is dropped here and its closing partner below.
    // "Landsat (red)" and "Landsat (nir)" share 9 of 13 characters and give the title "Landsat"
    // with descriptors "red" and "nir".
    if (!comu.empty() && (comu.back() == '(' || comu.back() == '['))
    {
        comu.pop_back();
        comu = TreuBlancsFinals(comu);
        claudator = true;
    }
    CopiaCadenaLimitada(desti, comu.c_str(), MIDA_TEXT_MD);
    // A record built without bands has no band set to cast to below.
    if (!amb_bandes) return;
    auto *conjunt = static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
    for (uint32_t i = 0; i < n && i < conjunt->n_bandes; i++)
    {
        const char *t = docs[i].file_title;
        // Only blank titles can be shorter than the common beginning; the check keeps t + prefix
        // inside the text.
        if (strlen(t) < prefix) continue;
        std::string resta = TreuBlancsFinals(t + prefix);
        if (claudator && !resta.empty() && (resta.back() == ')' || resta.back() == ']')) resta.pop_back();
        snprintf(conjunt->bandes[i].descriptor[0], MIDA_DESCRIPTOR_BANDA, "%.254s", resta.c_str());
    }
}

// Compares by the kind of system the record holds, since the graphic one has no identifier to
// compare.
bool SistRefDiferent(const METADADES_CAPA *md, const DOC_RASTER *doc)
{
    const SIST_REF_HORITZONTAL &h = md->SistRefHoritzontal;
    if (h.HorizontalSystemDefinition == SIST_REF_LOCAL) return !KxIgualsSenseCas1252(doc->ref_system, SIST_REF_PLA);
    if (h.HorizontalSystemDefinition == SIST_REF_GRAFIC)
        return !KxIgualsSenseCas1252(doc->ref_system, SIST_REF_GRAFIC_DOC);
    // A copy, because the documentation is constant and the call works in place.
    char oficial[MIDA_ID_SIST_REF_MD];
    CopiaCadenaLimitada(oficial, doc->ref_system, sizeof oficial);
    DonaIdGeodesOficial(oficial, sizeof oficial, nullptr, 0);
    return strcmp(oficial, h.HorizontalSystemIdentifier) != 0;
}

// Only informs: neither the record nor the documentations change. The first documentation is
// skipped because the record took its system from it.
void ComprovaCoherencia(const METADADES_CAPA *md, const DOC_RASTER *docs, const char (*bandes)[MIDA_CAMI],
                        uint32_t n)
{
    const char *primera = bandes ? bandes[0] : "";
    for (uint32_t i = 1; i < n; i++)
    {
        const char *aquesta = bandes ? bandes[i] : "";
        if (SistRefDiferent(md, &docs[i]))
            MostraInformacioMissatge(msg_general::Inconsistencia_sist_ref_fitxers, docs[0].ref_system,
                                     docs[i].ref_system, primera, aquesta);
        if (!SonUnitatsLongitudEquivalents(UnitatsDoc(docs[i].ref_units), md->SistRefHoritzontal.unitats))
            MostraInformacioMissatge(msg_general::Inconsistencia_unitats_fitxers, md->SistRefHoritzontal.unitats,
                                     UnitatsDoc(docs[i].ref_units), primera, aquesta);
    }
}

// One band from its documentation; false when memory ran out (message 264 shown).
bool OmpleBanda(METADADES_CAPA *md, BANDA_RASTER *b, const DOC_RASTER *doc, const char *cami)
{
    // Without a path the band keeps its file name. The copy is made before the old name is freed,
    // so a failure leaves the band with a valid one.
    if (cami)
    {
        char *copia = strdup(cami);
        if (!copia)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return false;
        }
        free(b->NomFitxer);
        b->NomFitxer = copia;
    }
    const char *unitats = md->SistRefHoritzontal.unitats;
    b->columns = doc->columns;
    b->rows = doc->rows;
    b->ambit.EXTENT = {doc->min_X, doc->max_X, doc->min_Y, doc->max_Y};
    b->CellX = doc->cell_X;
    b->CellY = doc->cell_Y;
    const double envolupant[4] = {doc->min_X, doc->max_X, doc->min_Y, doc->max_Y};
    // Receives the documented cell sides by address, with the extent and dimensions they must
    // agree with.
    CalculaCostatCella(&b->CellX, &b->CellY, envolupant, doc->columns, doc->rows, unitats, nullptr, nullptr);
    const TIPUS_DADA_RASTER *tipus = nullptr;
    // An unknown type code leaves the band's previous type and row size in place.
    if (DonaTipusDadaDeCodi(&tipus, doc->type_code))
    {
        b->TipusCompressio = tipus;
        uint32_t bytes = 0;
        if (DonaBytesFilaTipus(&bytes, tipus->codi, static_cast<uint32_t>(doc->columns > 0 ? doc->columns : 0)))
            b->BytesFila = bytes;
    }

    double nodata;
    // A word such as "none" fails the first test and the band has no NODATA. Otherwise both the
    // number and its text as documented are kept. This must precede the category table, which is
    // given the NODATA value.
    if (ComencaComNombre(doc->flag_value, true) && sscanf(doc->flag_value, "%lf", &nodata) == 1)
    {
        char *text = strdup(doc->flag_value);
        if (!text)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return false;
        }
        b->TeNODATA = 1;
        b->ValorNODATA = nodata;
        free(b->TextNODATA);
        b->TextNODATA = text;
        if (!EsEnBlanc(doc->flag_defn) && strcmp(doc->flag_defn, "none") != 0)
            CopiaCadenaLimitada(b->NODATADef, doc->flag_defn, sizeof b->NODATADef);
    }
    else
        b->TeNODATA = 0;

    // No categories means a continuous quantity. Its units are shown only when really named:
    // unknown ones become "?" and stay hidden, blank or "none" leaves them empty.
    if (doc->legend_cats <= 0)
    {
        b->visible = BANDA_VISIBLE;
        b->MostrarUnitats = 0;
        b->TractamentVariable = TRACTAMENT_QUANTITATIU_CONTINU;
        if (EsParaulaDesconegut(doc->value_units))
            CopiaCadenaLimitada(b->unitats, "?", sizeof b->unitats);
        else if (!EsEnBlanc(doc->value_units) && strcmp(doc->value_units, "none") != 0)
        {
            CopiaCadenaLimitada(b->unitats, doc->value_units, sizeof b->unitats);
            b->MostrarUnitats = 1;
        }
        else
            b->unitats[0] = '\0';
    }
    else
    {
        b->TractamentVariable = TRACTAMENT_CATEGORIC;
        // In a categorical band the units text describes the categories, so it goes into the
        // descriptor: "Land use" with units "classes" becomes "Land use (classes)".
        if (EsEnBlanc(b->descriptor[0]))
            CopiaCadenaLimitada(b->descriptor[0], doc->value_units, MIDA_DESCRIPTOR_BANDA);
        else if (!EsEnBlanc(doc->value_units))
        {
            std::string d = std::string(b->descriptor[0]) + " (" + doc->value_units + ")";
            CopiaCadenaLimitada(b->descriptor[0], d.c_str(), MIDA_DESCRIPTOR_BANDA);
        }
        b->visible = BANDA_VISIBLE;
        TAULA_BD taula{};
        // The table needs the band's path. When it cannot be created the band remains visible
        // without a joined table.
        if (cami && CreaTaulaCategoriesMD(&taula, cami, doc->value_units, doc->categories,
                                          static_cast<uint32_t>(doc->legend_cats), nullptr, b->TeNODATA != 0,
                                          b->ValorNODATA, TAULA_CATEGORIES_NO_SOBREESCRIU, 1, &md->TaulaBD,
                                          b) == 0)
        {
            auto *taules = static_cast<TAULA_BD *>(calloc(1, sizeof(TAULA_BD)));
            if (taules)
            {
                // A shallow copy hands the table over to the band, so the local one must not be
                // released after this. Without the array nothing else owns it, and it is released
                // below.
                taules[0] = taula;
                b->JoinTaules = taules;
                b->NJoinTaules = 1;
                b->visible = BANDA_AMB_TAULES_JOIN;
            }
            else
            {
                AlliberaTaulaBD(&taula);
                MostraErrorMissatge(msg_general::No_mem);
            }
        }
    }

    // Resolution and position error are left untouched for the graphic system.
    if (md->SistRefHoritzontal.HorizontalSystemDefinition != SIST_REF_GRAFIC)
    {
        double resolucio = 0;
        if (doc->resolution[0] && strcmp(doc->resolution, "unknown") != 0 &&
            LlegeixResolucio(doc->resolution, &resolucio))
        {
            b->resolution = b->ResolutionY = resolucio;
            CopiaCadenaLimitada(b->ResolutionUnits, unitats, sizeof b->ResolutionUnits);
        }
        else
        {
            b->resolution = b->ResolutionY = 0;
            b->ResolutionUnits[0] = '\0';
        }
        if (AfegeixPrecisioPosicional(&b->QualitatHoritzontal, doc->posn_error, unitats)) return false;
    }
    // Depends on the treatment chosen above: only a continuous band has units for its value error,
    // a categorical one passes "?".
    if (AfegeixPrecisioValors(&b->Qualitat, doc->value_error,
                              b->TractamentVariable == TRACTAMENT_QUANTITATIU_CONTINU ? b->unitats : "?"))
        return false;

    // The range is taken whole or not at all; a missing one is stored inverted, with the minimum
    // above the maximum.
    const bool rang = EsValorUtil(doc->min_value) && EsValorUtil(doc->max_value);
    b->estadistiques.minim = rang ? doc->min_value : VALOR_SENSE_MD;
    b->estadistiques.maxim = rang ? doc->max_value : -VALOR_SENSE_MD;
    b->IluminationElevationAngle = b->IluminationAzimuthAngle = VALOR_SENSE_MD;
    return true;
}

// Without band paths there are no files to date, so both date fields stay as they were and the
// identifier comes from an empty text.
void AssignaIdentificadorIDates(METADADES_CAPA *md, const char (*bandes)[MIDA_CAMI], uint32_t n)
{
    const char *id;
    if (!bandes)
        id = CreaIdentificadorMD("");
    else
    {
        auto docs = std::make_unique<char[][MIDA_CAMI]>(n);
        // The documentation stands beside its band: "b1.img" gives "b1.doc". The band files date
        // the data, these files date the metadata.
        for (uint32_t i = 0; i < n; i++)
            snprintf(docs[i], MIDA_CAMI, "%s.doc", DonaCamiSenseExtensio(bandes[i]));
        CalculaIntervalDatesFitxers(&md->DescripcioGeneral.CreationDate, n, bandes, true);
        CalculaIntervalDatesFitxers(&md->MetaMetaDades.dateStamp, n, docs.get(), true);
        char base[MIDA_CAMI + 2];
        // "b1.img" gives the base "b1I"; the two extra bytes of the buffer leave room for the
        // letter.
        snprintf(base, sizeof base, "%s%c", DonaCamiSenseExtensio(bandes[0]), 'I');
        id = CreaIdentificadorMD(base);
    }
    CopiaCadenaLimitada(md->FileIdentifier, id ? id : "", sizeof md->FileIdentifier);
}

} // namespace

void OmpleSistRefMDDesDeDocVector(const DOC_VECTOR *doc, METADADES_CAPA *md)
{
    if (!doc || !md) return;
    SIST_REF_HORITZONTAL *h = &md->SistRefHoritzontal;
    AssignaSistRefDoc(h, SistRefDeDoc(doc->ref_system, doc->ref_units));
    CopiaCadenaLimitada(h->unitatsY, h->unitats, sizeof h->unitatsY);
    h->FactorDistorsio = 1.0;
    h->OrigenUnitats = 0;
    if (h->HorizontalSystemDefinition != SIST_REF_GRAFIC)
    {
        // Starts from the record's own resolution, which therefore survives a text that does not
        // begin like a number. A minus sign is not admitted, and a result of zero or less clears
        // resolution and units.
        double resolucio = h->resolution;
        if (ComencaComNombre(doc->resolution, false)) LlegeixResolucio(doc->resolution, &resolucio);
        if (resolucio > 0)
        {
            h->resolution = h->ResolutionY = resolucio;
            CopiaCadenaLimitada(h->ResolutionUnits, h->unitats, sizeof h->ResolutionUnits);
        }
        else
        {
            h->resolution = h->ResolutionY = 0;
            h->ResolutionUnits[0] = '\0';
        }
        h->OrigenEscala = 0;
        AfegeixPrecisioPosicional(&h->qualitat, doc->posn_error, h->unitats);
    }
    md->SistRefVertical.unitats[0] = '\0';
}

METADADES_CAPA *CreaMDRasterDesDeDoc(const DOC_RASTER *docs, const char (*bandes)[MIDA_CAMI], uint32_t n,
                                     const char *separador, const char *organisme, uint32_t flags)
{
    // Everything below reads docs[0], so an empty set is refused first.
    if (n == 0 || !docs) return nullptr;
    const bool sense_bandes = (flags & MD_DES_DE_DOC_SENSE_BANDES) != 0;
    METADADES_CAPA *md;
    if (sense_bandes)
    {
        md = CreaMetaDades();
        if (!md) return nullptr;
    }
    else
    {
        SIST_REF_DOC s = SistRefDeDoc(docs[0].ref_system, docs[0].ref_units);
        // The first documentation gives size and data type for the whole set; OmpleBanda then puts
        // each band's own values in.
        md = CreaMDImatge(s.definicio, s.definicio == SIST_REF_GRAFIC ? nullptr : s.identificador, s.unitats, n,
                          nullptr, docs[0].columns, docs[0].rows, 1, docs[0].type_code, nullptr);
        if (!md) return nullptr;
        // The band set came with the pixel extent and placeholder values; the documentation says
        // everything about each band below.
        AssignaSistRefDoc(&md->SistRefHoritzontal, s);
    }
    AssignaTitols(md, docs, n, !sense_bandes);
    AssignaIdentificadorIDates(md, bandes, n);
    md->DescripcioGeneral.objects = 'I';
    md->DescripcioGeneral.AspectesTecnics.TipusEstructura = 1;
    // Only the first documentation's comment is read; those of the other bands are not.
    LlegeixComentarisDoc(md, docs[0].comment, 0, separador, organisme);
    // Without bands the system is assigned only now, so it overwrites any definition, identifier
    // or units that reading the comment may have set.
    if (sense_bandes)
    {
        SIST_REF_DOC s = SistRefDeDoc(docs[0].ref_system, docs[0].ref_units);
        AssignaSistRefDoc(&md->SistRefHoritzontal, s);
    }
    // Compares against the record's system, so it must follow its assignment in both branches.
    ComprovaCoherencia(md, docs, bandes, n);
    if (sense_bandes) return md;

    auto *conjunt = static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
    for (uint32_t i = 0; i < n && i < conjunt->n_bandes; i++)
        if (!OmpleBanda(md, &conjunt->bandes[i], &docs[i], bandes ? bandes[i] : nullptr))
        {
            // One failed band discards the whole record, bands already filled included.
            AlliberaMetaDades(md);
            return nullptr;
        }
    // Must come last, when every band has its final values.
    ActualitzaMDDesDeBandes(md);
    return md;
}

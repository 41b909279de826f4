// Reading the reference-system sections of a ".rel", the units and name of a record's system,
// and the default system of an image that arrives without one.
#include "rel/spatial_reference_sections.h"

#include "docrel/quality_rel.h"
#include "docrel/sibling_bands.h"
#include "docrel/vector_doc.h"
#include "general/ini.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/messages.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "general/units.h"
#include "messages/general.h"
#include "refsys/refsys_object.h"
#include "refsys/refsys_tables.h"
#include "refsys/refsys_types.h"
#include "refsys/refsys_units.h"
#include "rel/metadata_versions.h"
#include "settings/metric_settings.h"
#include "settings/parameter_file.h"
#include "win32/codepages.h"
#include "win32/files.h"
#include "win32/ui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Room for the text of one key. The number readers below parse that text and also quote it in
// their error message, so it has to outlive the parsing.
const size_t MIDA_VALOR = 512;

// Message 1064 (the word for pixels) in the current language, cut to a units field.
void CopiaTextPixels(char *unitats)
{
    // The limit is the size of a units field, so the destination must be a buffer of at least
    // MIDA_UNITATS_MD bytes.
    CopiaCadenaLimitada(unitats, DonaTextMissatge(msg_general::T_pixels).c_str(), MIDA_UNITATS_MD);
}

// The units of a local or graphic system as read: a descriptor or the capitalised word for
// pixels in any of the three languages stands for the lower-case word of the current language.
void InterpretaUnitatsLlegides(char *unitats)
{
    // Taking the prefix through a string keeps the comparison within bounds when the units are
    // shorter than four characters, or empty.
    if (KxIgualsSenseCas1252(std::string(unitats).substr(0, 4), "STB#"))
    {
        // A bare "STB#" names no message, so it is read as no units at all.
        if (unitats[4] == '\0')
        {
            unitats[0] = '\0';
            return;
        }
        // What follows the prefix is looked up as a message descriptor. "STB#T_pixels", the form
        // the writer stores, ends as the word for pixels in the current language; a descriptor of
        // another message stays in the field as it was read.
        const uint16_t numero = stbDonaIDDeDescriptor(unitats + 4);
        if (numero == msg_general::T_pixels || numero == msg_general::Pixels_majuscula)
            CopiaTextPixels(unitats);
        return;
    }
    // Blank units are left blank: DonaUnitatsSistRefMD turns them into "pixels" for a plane.
    if (EsCadenaEnBlanc(unitats)) return;
    // The file may have been written under another language, so the capitalised word is tried in
    // all three, whatever the current one is.
    const int idiomes[] = {IDIOMA_CATALA, IDIOMA_CASTELLA, IDIOMA_ANGLES};
    for (int idioma : idiomes)
    {
        char text[256];
        stbEnBuffer(text, msg_general::Pixels_majuscula, idioma);
        if (KxIgualsSenseCas1252(unitats, text))
        {
            CopiaTextPixels(unitats);
            return;
        }
    }
}

// The three fields of a system, wherever they live.
struct CAMPS_SIST_REF
{
    uint8_t *definicio;
    char *identificador;
    char *unitats;
};

// Reads in a fixed order: definition, identifier, units. The units depend on both others, since
// the identifier may supply projection units and the definition decides whether the "unitats" key
// is consulted. A missing definition key takes `defecte`, or Cartographic when that is null.
// Returns 1 without reading anything when an argument is missing.
int LlegeixDefinicio(const char *rel, const char *seccio, const char *defecte, CAMPS_SIST_REF c, bool grafic)
{
    if (!rel || !seccio || !c.definicio) return 1;
    char valor[MIDA_VALOR];
    LlegeixCadenaINI(seccio, "HorizontalSystemDefinition", defecte ? defecte : NOM_SIST_REF_CARTOGRAFIC,
                     valor, sizeof valor, rel);
    if (KxIgualsSenseCas1252(valor, NOM_SIST_REF_CARTOGRAFIC))
        *c.definicio = SIST_REF_CARTOGRAFIC;
    else if (KxIgualsSenseCas1252(valor, NOM_SIST_REF_LOCAL))
        *c.definicio = SIST_REF_LOCAL;
    else if (grafic && KxIgualsSenseCas1252(valor, NOM_SIST_REF_GRAFIC))
        *c.definicio = SIST_REF_GRAFIC;
    else
    {
        // An unknown name is reported but does not stop the reading: the system becomes Local and
        // its identifier and units are still read. The graphic name ends here too when `grafic` is
        // false.
        MostraDefinicioSistRefIncorrecta(seccio, grafic);
        *c.definicio = SIST_REF_LOCAL;
    }

    LlegeixCadenaINI(seccio, "HorizontalSystemIdentifier", "", c.identificador, MIDA_ID_SIST_REF_MD, rel);
    std::string unitats_projeccio;
    // Units are taken from the projection when the identifier is recognised here. They are kept in
    // a string of their own because they serve below as default, as fallback and as replacement.
    if (DonaIdGeodesOficial(c.identificador, MIDA_ID_SIST_REF_MD, nullptr, 1) == 1)
    {
        const char *u = DonaUnitatsProjeccio(c.identificador);
        if (u) unitats_projeccio = u;
    }

    if (*c.definicio == SIST_REF_CARTOGRAFIC)
    {
        // A cartographic system ignores the "unitats" key. The field starts with the projection's
        // units, or "?" without them, and the units found for the identifier replace that when
        // there are any. The writer deletes the key for the same reason.
        CopiaCadenaLimitada(c.unitats, unitats_projeccio.empty() ? "?" : unitats_projeccio.c_str(),
                            MIDA_UNITATS_MD);
        const char *u = DonaUnitatsSistRefEstatic(c.identificador, rel);
        if (u && *u) CopiaCadenaLimitada(c.unitats, u, MIDA_UNITATS_MD);
        return 0;
    }
    LlegeixCadenaINI(seccio, "unitats", unitats_projeccio.empty() ? "?" : unitats_projeccio.c_str(),
                     c.unitats, MIDA_UNITATS_MD, rel);
    // Units that are unknown or pixels say less than a recognised projection, so the projection's
    // units win. With projection units "m", a stored "?" becomes "m", while a stored "km" is kept.
    if (!unitats_projeccio.empty() && EsUnitatDesconegudaOPixel(c.unitats))
    {
        CopiaCadenaLimitada(c.unitats, unitats_projeccio.c_str(), MIDA_UNITATS_MD);
        return 0;
    }
    InterpretaUnitatsLlegides(c.unitats);
    return 0;
}

// A number of the block: a text that is not a number, or a negative one, is reported (398) and
// replaced.
double LlegeixNombreSistRef(const char *rel, const char *seccio, const char *clau, const char *defecte,
                            double substitut)
{
    // The extra %c catches trailing text: "12.5" converts one item and is accepted, "12.5x"
    // converts two and is refused, and an empty text converts none. Zero is accepted; the
    // resolutions use it for "not given".
    char valor[MIDA_VALOR];
    LlegeixCadenaINI(seccio, clau, defecte, valor, sizeof valor, rel);
    double x;
    char sobra;
    if (sscanf(CompletaXifresSignificatives(valor), "%lf%c", &x, &sobra) != 1 || x < 0)
    {
        MostraErrorMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, valor, clau, seccio, rel);
        return substitut;
    }
    return x;
}

// Reads the scale denominator as a whole number with the same trailing-character test: "25000"
// gives 25000, but "1:25000" stops at the colon, converts two items and is reported. Any refused
// text gives 0, which the writer treats as no scale.
int32_t LlegeixEscalaSistRef(const char *rel, const char *seccio)
{
    char valor[MIDA_VALOR];
    LlegeixCadenaINI(seccio, "EquivalentScaleDenominator", "0", valor, sizeof valor, rel);
    long x;
    char sobra;
    if (sscanf(valor, "%ld%c", &x, &sobra) != 1 || x < 0 || x > INT32_MAX)
    {
        MostraErrorMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, valor,
                            "EquivalentScaleDenominator", seccio, rel);
        return 0;
    }
    return static_cast<int32_t>(x);
}

// An old ".rel" keeps its system in the vector documentation of its data file.
uint32_t ComprovaDocVectorAntic(const char *rel)
{
    // The search for data files gets a copy of the path, cut to MIDA_CAMI, so the caller's text is
    // not handed to it.
    char cami_rel[MIDA_CAMI];
    CopiaCadenaLimitada(cami_rel, rel, sizeof cami_rel);
    char(*fitxers)[MIDA_CAMI] = nullptr;
    uint32_t n = 0;
    CercaFitxersBandesImatge(cami_rel, nullptr, &fitxers, &n, 0);
    uint32_t resultat = 0;
    // The first file of the list stands for the data. An empty list and a listed file that is not
    // on disk give the same result, and the documentation is not tried then.
    if (!fitxers || n == 0 || GetFileAttributes(fitxers[0]) == INVALID_FILE_ATTRIBUTES)
        resultat = SIST_REF_MD_SENSE_FITXER;
    else
    {
        // The documentation is loaded just to learn whether it can be read, and is released at
        // once; nothing of it reaches the metadata record.
        DOC_VECTOR *doc = LlegeixDocVector(fitxers[0], nullptr, 0);
        if (!doc)
            resultat = SIST_REF_MD_SENSE_DOC;
        else
            AlliberaDocVector(doc);
    }
    // The list belongs to this function after the search, and free accepts the null of a search
    // that found nothing.
    free(fitxers);
    return resultat;
}
} // namespace

void MostraDefinicioSistRefIncorrecta(const char *seccio, bool grafic)
{
    const std::string camp = std::string("HorizontalSystemDefinition [") + seccio + "]";
    if (grafic)
        MostraErrorFormat("%s must be \"%s\", \"%s\", or \"%s\".", camp.c_str(), NOM_SIST_REF_CARTOGRAFIC,
                          NOM_SIST_REF_LOCAL, NOM_SIST_REF_GRAFIC);
    else
        MostraErrorFormat("%s must be \"%s\", or \"%s\".", camp.c_str(), NOM_SIST_REF_CARTOGRAFIC,
                          NOM_SIST_REF_LOCAL);
}

// The path is kept in the global FITXER_PARAMETRES, so the search runs again only while that is
// still null. Callers must be ready for a null result.
const char *AsseguraFitxerParametresMD()
{
    if (!FITXER_PARAMETRES) DonaCamiFitxerParametres(NOM_FITXER_PARAMETRES, DIRECTORI_PROGRAMA, nullptr);
    return FITXER_PARAMETRES;
}

// The result is either a constant or a pointer into the record itself, so it must not be used
// after the record is changed or released.
const char *DonaNomSistRefMD(const SIST_REF_HORITZONTAL *sistema)
{
    if (!sistema) return "";
    if (sistema->HorizontalSystemDefinition == SIST_REF_GRAFIC) return NOM_SIST_REF_GRAFIC;
    if (sistema->HorizontalSystemDefinition == SIST_REF_LOCAL &&
        EsCadenaEnBlanc(sistema->HorizontalSystemIdentifier))
        return NOM_SIST_REF_PLA;
    return sistema->HorizontalSystemIdentifier;
}

namespace
{
// Both records keep the definition, the identifier and the units under the same names.
template <class SISTEMA>
int LlegeixDefinicioDe(const char *rel, const char *seccio, const char *defecte, SISTEMA *sistema,
                       bool grafic)
{
    // The test comes before the addresses of the fields are taken. The three pointers then let one
    // reader fill either type of record.
    if (!sistema) return 1;
    return LlegeixDefinicio(
        rel, seccio, defecte,
        {&sistema->HorizontalSystemDefinition, sistema->HorizontalSystemIdentifier, sistema->unitats},
        grafic);
}
} // namespace

int LlegeixSistRefHoritzontal(const char *rel, const char *seccio, const char *defecte,
                              SIST_REF_TRIPLET_MD *sistema, bool grafic)
{
    return LlegeixDefinicioDe(rel, seccio, defecte, sistema, grafic);
}

int LlegeixSistRefHoritzontal(const char *rel, const char *seccio, const char *defecte,
                              SIST_REF_HORITZONTAL *sistema, bool grafic)
{
    return LlegeixDefinicioDe(rel, seccio, defecte, sistema, grafic);
}

// A null argument gives 0, the same value as a complete reading. For an older ".rel" the record is
// left untouched and just the result of the check comes back. Otherwise the definition is settled
// first, because it decides which of the remaining keys are read.
uint32_t LlegeixSistRefMD(const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    if (!rel || !md) return 0;
    if (!EsVersMetaDadesAlmenys4(rel)) return ComprovaDocVectorAntic(rel);

    uint32_t resultat = 0;
    SIST_REF_HORITZONTAL &srh = md->SistRefHoritzontal;
    const char *seccio = SECCIO_SIST_REF_HORITZONTAL;
    // The graphic system is accepted except for a series. The return value can be ignored, as it
    // signals missing arguments and none is missing here.
    LlegeixSistRefHoritzontal(rel, seccio, NOM_SIST_REF_CARTOGRAFIC, &srh,
                              md->hierarchyLevel != NIVELL_JERARQUIC_SERIE);
    // A cartographic system without identifier names nothing, so it becomes Local. An empty
    // section takes this path: the missing definition reads as Cartographic, the identifier is
    // blank, and the record ends as a plane. This must precede the creation of the object, which
    // needs an identifier.
    if (srh.HorizontalSystemDefinition == SIST_REF_CARTOGRAFIC &&
        EsCadenaEnBlanc(srh.HorizontalSystemIdentifier))
        srh.HorizontalSystemDefinition = SIST_REF_LOCAL;
    if ((flags & LLEGEIX_SIST_REF_MD_CREA_OBJECTE) && srh.HorizontalSystemDefinition == SIST_REF_CARTOGRAFIC)
    {
        // A record that is read again may still own an object; it is released before the pointer
        // is overwritten. The pointer must therefore be null or valid on entry.
        if (srh.SistemaReferencia)
        {
            AlliberaSistemaReferencia(srh.SistemaReferencia);
            srh.SistemaReferencia = nullptr;
        }
        srh.SistemaReferencia =
            CreaSistemaReferencia(srh.HorizontalSystemIdentifier, nullptr, rel, CREA_SR_INFORMA);
        // A failed object is flagged in the mask and the rest of the record is still read.
        if (!srh.SistemaReferencia) resultat |= SIST_REF_MD_OBJECTE_FALLIT;
    }
    // Zero marks the system as the record's own. With another value the writer deletes the
    // definition keys, as for a system taken over from a parent.
    srh.OrigenUnitats = 0;

    if (srh.HorizontalSystemDefinition == SIST_REF_GRAFIC)
    {
        // The units just read are the default for Y, matching the writer, which omits "unitatsY"
        // when both are equivalent. The resolution, scale and quality fields are not assigned in
        // this branch.
        LlegeixCadenaINI(seccio, "unitatsY", srh.unitats, srh.unitatsY, MIDA_UNITATS_MD, rel);
        srh.FactorDistorsio = LlegeixNombreSistRef(rel, seccio, "FactorDistorsio", "1", 1.0);
    }
    else
    {
        CopiaCadenaLimitada(srh.unitatsY, srh.unitats, MIDA_UNITATS_MD);
        srh.FactorDistorsio = 1.0;
        srh.resolution = LlegeixNombreSistRef(rel, seccio, "resolution", "0", 0);
        // The X resolution, as text, is the default of the Y one, so it must be read first. With
        // "resolution" 30 and no "ResolutionY", the default text yields 30 for Y as well.
        char defecte[32];
        FormataDoubleXifresSignificatives(defecte, 15, srh.resolution);
        srh.ResolutionY = LlegeixNombreSistRef(rel, seccio, "ResolutionY", defecte, 0);
        // Units mean nothing without a resolution, so they are emptied when both values are 0;
        // otherwise a missing key takes the units of the system.
        if (srh.resolution == 0 && srh.ResolutionY == 0)
            srh.ResolutionUnits[0] = '\0';
        else
            LlegeixCadenaINI(seccio, "ResolutionUnits", srh.unitats, srh.ResolutionUnits, MIDA_UNITATS_MD,
                             rel);
        srh.OrigenResolution = 0;
        srh.EquivalentScaleDenominator = LlegeixEscalaSistRef(rel, seccio);
        srh.OrigenEscala = 0;
        LlegeixQualitatREL(&srh.qualitat, SECCIO_QUALITAT_SIST_REF_HORITZONTAL, rel);
    }

    // A missing key reads as "?", unknown units, which is why the writer can delete the key for
    // them.
    LlegeixCadenaINI(SECCIO_SIST_REF_VERTICAL, "unitats", "?", md->SistRefVertical.unitats, MIDA_UNITATS_MD,
                     rel);
    LlegeixQualitatREL(&md->SistRefVertical.qualitat, SECCIO_QUALITAT_SIST_REF_VERTICAL, rel);
    return resultat;
}

char *DonaUnitatsSistRefMD(char *buffer, const METADADES_CAPA *md, const char *rel)
{
    static char estatic[MIDA_UNITATS_MD];
    char *desti = buffer ? buffer : estatic;
    desti[0] = '\0';
    if (!md) return desti;
    const SIST_REF_HORITZONTAL &srh = md->SistRefHoritzontal;
    const char *resultat;
    // For a local or graphic system the record's own units decide: a plane with blank units gives
    // "pixels", "?" gives "unknown", and "m" gives "m".
    if (srh.HorizontalSystemDefinition != SIST_REF_CARTOGRAFIC)
    {
        if (strcmp(DonaNomSistRefMD(&srh), NOM_SIST_REF_PLA) == 0 && EsCadenaEnBlanc(srh.unitats))
            resultat = "pixels";
        else
            resultat = strcmp(srh.unitats, "?") == 0 ? "unknown" : srh.unitats;
    }
    else if (strcmp(srh.HorizontalSystemIdentifier, NOM_SIST_REF_PLA) == 0 && EsCadenaEnBlanc(srh.unitats))
        resultat = "pixels";
    else
    {
        // For a cartographic system the identifier has the first word: if no units are found for
        // it the answer is "unknown", even when the record holds some. Otherwise the record's
        // units are preferred, and those of the system fill in for "?" or blank.
        const char *del_sistema = DonaUnitatsSistRefEstatic(srh.HorizontalSystemIdentifier, rel);
        if (!del_sistema || EsCadenaEnBlanc(del_sistema) || strcmp(del_sistema, "?") == 0)
            resultat = "unknown";
        else if (strcmp(srh.unitats, "?") == 0 || EsCadenaEnBlanc(srh.unitats))
            resultat = del_sistema;
        else
            resultat = srh.unitats;
    }
    CopiaCadenaLimitada(desti, resultat, MIDA_UNITATS_MD);
    return desti;
}

void AssignaSistRefMetricaMD(METADADES_CAPA *md)
{
    if (!md) return;
    // The structure starts zeroed. Definition, identifier and both units are replaced below;
    // resolution, scale and quality stay as they were.
    PARAMETRES_GENERALS parametres{};
    LlegeixSistRefMetrica(AsseguraFitxerParametresMD(), &parametres);
    SIST_REF_HORITZONTAL &srh = md->SistRefHoritzontal;
    srh.HorizontalSystemDefinition = SIST_REF_CARTOGRAFIC;
    CopiaCadenaLimitada(srh.HorizontalSystemIdentifier, parametres.RefSystem, MIDA_ID_SIST_REF_MD);
    CopiaCadenaLimitada(srh.unitats, parametres.RefUnits, MIDA_UNITATS_MD);
    CopiaCadenaLimitada(srh.unitatsY, parametres.RefUnits, MIDA_UNITATS_MD);
}

void AssignaSistRefPerDefecteMD(METADADES_CAPA *md, bool pregunta)
{
    if (!pregunta)
    {
        AssignaSistRefMetricaMD(md);
        return;
    }
    // The settings are read before asking because the question names their system as the
    // alternative to lat/long-WGS84.
    PARAMETRES_GENERALS parametres{};
    LlegeixSistRefMetrica(AsseguraFitxerParametresMD(), &parametres);
    const std::string text = DonaTextMissatge(msg_general::Imatge_sense_sist_ref) + "\n" +
                             FormataMissatge(msg_general::Assigna_latlong_WGS84_o_s, parametres.RefSystem);
    if (CaixaMissatge(GetActiveWindow(), text.c_str(), TITOL_PROGRAMA, MB_YESNO | MB_ICONINFORMATION,
                      IDYES) == IDYES)
    {
        // The record is tested after the answer, so the question appears even for a null record;
        // nothing is assigned then.
        if (!md) return;
        SIST_REF_HORITZONTAL &srh = md->SistRefHoritzontal;
        srh.HorizontalSystemDefinition = SIST_REF_CARTOGRAFIC;
        CopiaCadenaLimitada(srh.HorizontalSystemIdentifier, "lat/long-WGS84", MIDA_ID_SIST_REF_MD);
        CopiaCadenaLimitada(srh.unitats, "deg", MIDA_UNITATS_MD);
        CopiaCadenaLimitada(srh.unitatsY, "deg", MIDA_UNITATS_MD);
    }
    else
        AssignaSistRefMetricaMD(md);
}

/*
 * Decides whether two layer metadata records, or parts of them, hold the same content.
 * ComparaMetaDades compares the plain fields of the root record, then goes down into its sections
 * through the function for each, and the first difference found ends the walk. The comparison
 * functions give 0 for equal and non-zero for different; where a pointer may be null, two nulls
 * are equal and a single null is a difference. ComparaGeoreferenciaBandes stands apart: it gives 1
 * when two raster bands lie on the same grid. The `opcions` bits leave origins or reference
 * systems out, but only in the functions that receive them.
 */
#include "rel/metadata_compare.h"

#include "dbf/dbf_descriptors.h"
#include "docrel/lineage_edit.h"
#include "docrel/platform_rel.h"
#include "general/file_operations.h"
#include "img/raster_bands.h"
#include "refsys/refsys_compare.h"
#include "rel/layer_descriptor_sde.h"
#include "rel/layer_descriptor_sdo.h"
#include "win32/codepages.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// 1 when exactly one is null: the pair is decided; *decidit says whether to stop there.
template <typename T> bool NomesUnNul(const T *a, const T *b, bool *decidit)
{
    *decidit = !a || !b;
    // Two nulls set *decidit but return false, so callers test the result first (different) and
    // *decidit next (equal). Only when both are false may the fields be read.
    return *decidit && a != b;
}

// The comparison is case-sensitive, and a null text differs from an empty one.
int ComparaText(const char *a, const char *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    return strcmp(a, b) != 0 ? 1 : 0;
}

bool QuasiIguals(double a, double b)
{
    // The tolerance is relative, about 5.6e-15 of the larger magnitude: 1000 and 1000 + 1e-12
    // match because the limit there is about 5.6e-12. Zero matches only zero, and a NaN matches
    // nothing.
    return fabs(a - b) <= 25 * DBL_EPSILON * fmax(fabs(a), fabs(b));
}

// A transfer size this small counts as none.
bool EsZero(double v)
{
    // The limit here is absolute, about 5.6e-15, because the relative test of QuasiIguals shrinks
    // with its operands and would tell 0 from 1e-15.
    return fabs(v) <= 25 * DBL_EPSILON;
}

// Counts equal and arrays both null or both present, then element by element.
template <typename T, typename F>
int ComparaLlista(const T *a, uint32_t na, const T *b, uint32_t nb, F compara)
{
    // Equal counts let the loop below index both arrays with one bound. A null array differs from
    // one that is present even when both counts are 0.
    if (na != nb || (a == nullptr) != (b == nullptr)) return 1;
    // Elements are paired by position, so the same entries in another order are a difference.
    // Testing `a` is enough, since by now both arrays are null or both are present.
    for (uint32_t i = 0; a && i < na; i++)
        if (compara(&a[i], &b[i])) return 1;
    return 0;
}

// Names of the same file; two null names are the same.
int ComparaFitxer(const char *a, const char *b)
{
    // Only an answer of exactly 1 means the same file; whatever else EsMateixFitxer returns is
    // taken as a difference.
    return EsMateixFitxer(a, b, false, nullptr) == 1 ? 0 : 1;
}

// The null rule, then the same file.
int ComparaFitxerOpcional(const char *a, const char *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    return ComparaFitxer(a, b);
}

// An empty text is blank too. Only spaces and tabs are skipped, so a line break makes the text
// non-blank; `text` must not be null.
bool EsBlanc(const char *text)
{
    for (; *text; text++)
        if (*text != ' ' && *text != '\t') return false;
    return true;
}

// Gives ComparaResponsables the two-argument shape that ComparaLlista calls, with its third
// argument fixed at 0.
int ComparaOrganisme(const RESPONSABLE *a, const RESPONSABLE *b)
{
    return ComparaResponsables(a, b, 0);
}

int ComparaInterval(const INTERVAL_DATES *a, const INTERVAL_DATES *b)
{
    return ComprovaIntervalsDiferents(a, b);
}

int ComparaCadenes(const CADENA_MULTIIDIOMA *a, const CADENA_MULTIIDIOMA *b)
{
    return ComparaCadenaMultiidioma(a, b);
}

// ComparaLlista passes addresses of array elements, so neither pointer is null and no null rule is
// needed here.
int ComparaProces(const PROCES_COMANDA_MD *a, const PROCES_COMANDA_MD *b)
{
    return ComparaCadenaMultiidioma(&a->fees, &b->fees) ||
                   ComparaCadenaMultiidioma(&a->orderingInstructions, &b->orderingInstructions) ||
                   ComparaCadenaMultiidioma(&a->turnaround, &b->turnaround) ||
                   ComprovaDatesDiferents(&a->plannedAvailableDateTime, &b->plannedAvailableDateTime)
               ? 1
               : 0;
}

int ComparaRecurs(const RECURS_EN_LINIA *a, const RECURS_EN_LINIA *b)
{
    // The link and the protocol go straight to strcmp and must not be null; the description may
    // be, so it goes through ComparaText.
    return strcmp(a->linkage, b->linkage) || strcmp(a->protocol, b->protocol) ||
                   ComparaText(a->description, b->description) || a->function != b->function
               ? 1
               : 0;
}

int ComparaSuport(const SUPORT_MD *a, const SUPORT_MD *b)
{
    bool decidit;
    // The medium hangs from its transfer option by a pointer that may be null, so the null rule
    // comes before any field is read.
    if (NomesUnNul(a, b, &decidit)) return 1;
    if (decidit) return 0;
    return a->name != b->name || a->volumes != b->volumes ||
                   ComparaCadenaMultiidioma(&a->mediumNote, &b->mediumNote)
               ? 1
               : 0;
}

int ComparaOpcio(const OPCIO_TRANSFERENCIA_MD *a, const OPCIO_TRANSFERENCIA_MD *b)
{
    if (ComparaCadenaMultiidioma(&a->unitsOfDistribution, &b->unitsOfDistribution)) return 1;
    // Two sizes that both count as none are equal whatever their exact values, and none against a
    // real size is a difference. Only two real sizes reach the relative test: 0 and 1e-15 are
    // equal here, though QuasiIguals alone would separate them.
    bool za = EsZero(a->transferSize), zb = EsZero(b->transferSize);
    if (za != zb || (!za && !QuasiIguals(a->transferSize, b->transferSize))) return 1;
    if (ComparaLlista(a->onlineResource, a->nOnlineResource, b->onlineResource, b->nOnlineResource,
                      ComparaRecurs))
        return 1;
    return ComparaSuport(a->medium, b->medium);
}

int ComparaFormat(const FORMAT_DISTRIBUCIO_MD *a, const FORMAT_DISTRIBUCIO_MD *b)
{
    // The name and the standard are embedded multilingual texts, while the last three are plain
    // texts that may be null.
    return ComparaCadenaMultiidioma(&a->name, &b->name) ||
                   ComparaCadenaMultiidioma(&a->normaFormat, &b->normaFormat) ||
                   ComparaText(a->version, b->version) ||
                   ComparaText(a->amendmentNumber, b->amendmentNumber) ||
                   ComparaText(a->fileDecompressionTechnique, b->fileDecompressionTechnique)
               ? 1
               : 0;
}
} // namespace

// Compares the origin (unless left out), the use limitations and the kind, in that order, and goes
// into the legal part only for kind 1.
int ComparaRestriccioMD(const RESTRICCIO_MD *a, const RESTRICCIO_MD *b, uint32_t opcions)
{
    bool decidit;
    if (NomesUnNul(a, b, &decidit)) return 1;
    if (decidit) return 0;
    if (!(opcions & COMPARA_MD_SENSE_ORIGEN) && a->origen != b->origen) return 1;
    if (ComparaLlista(a->useLimitation, a->nUseLimitation, b->useLimitation, b->nUseLimitation,
                      ComparaCadenes))
        return 1;
    if (a->tipus != b->tipus) return 1;
    // For kinds other than 1 the comparison ends here, so whatever RestriccioLegal holds is not
    // looked at.
    if (a->tipus != 1) return 0;
    const RESTRICCIO_LEGAL_MD *la = a->RestriccioLegal, *lb = b->RestriccioLegal;
    // `decidit` is used again for the legal parts: two restrictions of kind 1 that both lack one
    // are equal.
    if (NomesUnNul(la, lb, &decidit)) return 1;
    if (decidit) return 0;
    if (la->accessConstraints != lb->accessConstraints || la->useConstraints != lb->useConstraints) return 1;
    return ComparaLlista(la->otherConstraints, la->nOtherConstraints, lb->otherConstraints,
                         lb->nOtherConstraints, ComparaCadenes);
}

int ComparaDistribuidorMD(const DISTRIBUIDOR_MD *a, const DISTRIBUIDOR_MD *b, uint32_t opcions)
{
    bool decidit;
    if (NomesUnNul(a, b, &decidit)) return 1;
    if (decidit) return 0;
    // The responsible party is compared with option 0 whatever `opcions` says;
    // COMPARA_MD_SENSE_ORIGEN affects only the distributor's own origin, tested last.
    if (ComparaResponsables(&a->distribuidor, &b->distribuidor, 0) ||
        ComparaLlista(a->OrderProcess, a->nOrderProcess, b->OrderProcess, b->nOrderProcess, ComparaProces) ||
        ComparaLlista(a->TransferOptions, a->nTransferOptions, b->TransferOptions, b->nTransferOptions,
                      ComparaOpcio) ||
        ComparaLlista(a->Formats, a->nFormats, b->Formats, b->nFormats, ComparaFormat))
        return 1;
    return !(opcions & COMPARA_MD_SENSE_ORIGEN) && a->origen != b->origen ? 1 : 0;
}

int ComparaDistribuidorsMD(const DISTRIBUIDOR_MD *a, uint32_t na, const DISTRIBUIDOR_MD *b, uint32_t nb,
                           uint32_t opcions)
{
    // The lambda carries `opcions` along, because ComparaLlista calls its comparer with two
    // elements and nothing else. Distributors listed in a different order are different.
    return ComparaLlista(a, na, b, nb,
                         [opcions](const DISTRIBUIDOR_MD *x, const DISTRIBUIDOR_MD *y)
                         { return ComparaDistribuidorMD(x, y, opcions); });
}

int ComparaSistRefVerticalMD(const SIST_REF_VERTICAL *a, const SIST_REF_VERTICAL *b)
{
    bool decidit;
    if (NomesUnNul(a, b, &decidit)) return 1;
    if (decidit) return 0;
    // There is no options argument, so the origins of the units and of the quality count in every
    // call. SonIgualsQualitats answers true for equal, the reverse of the Compara functions, hence
    // the negation.
    return strcmp(a->unitats, b->unitats) || a->origen != b->origen ||
                   !SonIgualsQualitats(&a->qualitat, &b->qualitat) || a->OrigenQualitat != b->OrigenQualitat
               ? 1
               : 0;
}

int ComparaCadenaMultiidiomaOpcional(const CADENA_MULTIIDIOMA *a, const CADENA_MULTIIDIOMA *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    return ComparaCadenaMultiidioma(a, b);
}

int ComparaDonantMD(const DONANT_MD *a, const DONANT_MD *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    return strcmp(a->NomFitxer, b->NomFitxer) || a->TipusDonaMetaDades != b->TipusDonaMetaDades ? 1 : 0;
}

int ComparaCapaBDMD(const CAPA_BD_MD *a, const CAPA_BD_MD *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    if (a->tipus != b->tipus) return 1;
    // Two records of the same kind that both lack their layer are equal. Past this test both layer
    // pointers are present.
    if (!a->capa || !b->capa) return a->capa == b->capa ? 0 : 1;
    // `capa` is untyped and `tipus` says what it points to. The kinds were found equal above, so
    // testing one of them settles the cast for both.
    if (a->tipus == CAPA_BD_MD_SDE)
        return ComparaCapaSDE(static_cast<const CAPA_SDE *>(a->capa), static_cast<const CAPA_SDE *>(b->capa));
    if (a->tipus == CAPA_BD_MD_SDO)
    {
        const uint8_t cap = 0;
        return ComparaCapaSDO(static_cast<const CAPA_SDO *>(a->capa), static_cast<const CAPA_SDO *>(b->capa),
                              &cap);
    }
    // For a kind other than SDE and SDO, having a layer on both sides is enough to be equal; its
    // contents are not compared.
    return 0;
}

// With COMPARA_MD_SENSE_ORIGEN only the keyword type table and what was loaded from it are left
// out. The origins of the code, titles, languages, keywords and aggregations are compared in
// either case.
int ComparaIdentificacioMD(const IDENTIFICACIO_MD *a, const IDENTIFICACIO_MD *b, uint32_t opcions)
{
    if (!a || !b) return a == b ? 0 : 1;
    if (strcmp(a->codi.code, b->codi.code) || strcmp(a->codi.codeSpace, b->codi.codeSpace) ||
        a->codi.origen != b->codi.origen)
        return 1;
    for (int i = 0; i < N_IDIOMES_CADENA_MULTIIDIOMA; i++)
        if (strcmp(a->DatasetTitle[i], b->DatasetTitle[i])) return 1;
    if (a->DocumentalDatasetTitle != b->DocumentalDatasetTitle) return 1;
    if (ComparaLlista(a->AlternateTitle, a->nAlternateTitle, b->AlternateTitle, b->nAlternateTitle,
                      [](const TITOL_ALTERNATIU_MD *x, const TITOL_ALTERNATIU_MD *y) {
                          return strcmp(x->text, y->text) || x->documental != y->documental ||
                                 x->origen != y->origen;
                      }))
        return 1;
    if (ComparaLlista(a->language, a->nLanguage, b->language, b->nLanguage,
                      [](const IDIOMA_MD *x, const IDIOMA_MD *y)
                      { return strcmp(x->codi, y->codi) || x->origen != y->origen; }))
        return 1;
    // Each category is one bit of `presencia`: k = 2 tests the bit of value 4. Bits from
    // N_CATEGORIES_TEMATIQUES_MD upwards are ignored, so a leftover there makes no difference.
    for (int k = 0; k < N_CATEGORIES_TEMATIQUES_MD; k++)
        if (((a->topicCategory.presencia >> k) & 1) != ((b->topicCategory.presencia >> k) & 1)) return 1;
    if (ComparaLlista(a->ParaulesClau, a->n_keywords, b->ParaulesClau, b->n_keywords,
                      [](const PARAULA_CLAU *x, const PARAULA_CLAU *y)
                      {
                          // This lambda returns bool where others return int; ComparaLlista only
                          // tests the result for non-zero.
                          for (int i = 0; i < N_IDIOMES_CADENA_MULTIIDIOMA; i++)
                              if (strcmp(x->keyword[i], y->keyword[i])) return true;
                          return x->keyword_type != y->keyword_type || x->OrigenTesaure != y->OrigenTesaure ||
                                 x->keyword_id != y->keyword_id || x->origen != y->origen;
                      }))
        return 1;
    if (!(opcions & COMPARA_MD_SENSE_ORIGEN))
    {
        // The row length must be found equal before the rows are compared, because the memcmp
        // below uses the length of `a` for both sides.
        if (ComparaBDXP(a->TaulaTipusParaulesClau, b->TaulaTipusParaulesClau, 0) ||
            a->LongitudFilaTipusCarregada != b->LongitudFilaTipusCarregada)
            return 1;
        const char *const *ca = a->ColumnesTipusCarregades, *const *cb = b->ColumnesTipusCarregades;
        if (ca && cb && ca[0] && cb[0])
        {
            // One row per record of the type table; tables of the same file compare equal above
            // whatever their counts, so the counts are checked before the rows are read.
            const BASE_DADES_XP *ta = a->TaulaTipusParaulesClau, *tb = b->TaulaTipusParaulesClau;
            if (ta && tb && ta->nregistres != tb->nregistres) return 1;
            // Without both tables there is no record count to bound the loop, so no row is read.
            uint32_t files = ta && tb ? ta->nregistres : 0;
            for (uint32_t i = 0; i < files; i++)
                if (memcmp(ca[i], cb[i], a->LongitudFilaTipusCarregada)) return 1;
        }
        else if ((ca == nullptr) != (cb == nullptr))
            return 1;
        if (a->IndexCampsTipus[0] != b->IndexCampsTipus[0] || a->IndexCampsTipus[1] != b->IndexCampsTipus[1])
            return 1;
    }
    // Links are compared in order and on their stored values: the dataset file name goes through
    // strcmp, so two spellings of one path are different here, unlike the names given to
    // ComparaFitxer.
    return ComparaLlista(
        a->Agregacions, a->nAgregacions, b->Agregacions, b->nAgregacions,
        [](const AGREGACIO_MD *x, const AGREGACIO_MD *y)
        {
            return strcmp(x->FileIdentifier, y->FileIdentifier) || strcmp(x->code, y->code) ||
                   strcmp(x->codeSpace, y->codeSpace) || x->origen != y->origen ||
                   strcmp(x->aggregateDatasetIdentifierFile, y->aggregateDatasetIdentifierFile) ||
                   x->associationType != y->associationType || x->EsRelDeSerie != y->EsRelDeSerie ||
                   strcmp(x->aggregateDataSetIdEntitat, y->aggregateDataSetIdEntitat) ||
                   x->initiativeType != y->initiativeType;
        });
}

int ComparaMantenimentContingut(const MANTENIMENT_CONTINGUT *a, const MANTENIMENT_CONTINGUT *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    if (a->ContentMaintenanceCode != b->ContentMaintenanceCode) return 1;
    const PERIODE_ISO8601 *pa = a->ContentMaintenancePeriode, *pb = b->ContentMaintenancePeriode;
    // Two missing periods are not yet a decision: the maintenance text after this block still has
    // to match.
    if (!pa || !pb)
    {
        if (pa != pb) return 1;
    }
    else if (pa->anys != pb->anys || pa->mesos != pb->mesos || pa->dies != pb->dies ||
             pa->hores != pb->hores || pa->minuts != pb->minuts || !QuasiIguals(pa->segons, pb->segons))
        return 1;
    return ComparaCadenaMultiidioma(&a->ContentMaintenance, &b->ContentMaintenance);
}

int ComparaAspectesTecnicsMD(const ASPECTES_TECNICS_MD *a, const ASPECTES_TECNICS_MD *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    if (a->TipusEstructura != b->TipusEstructura || a->OrigenTipusEstructura != b->OrigenTipusEstructura ||
        !QuasiIguals(a->MidaUsuari, b->MidaUsuari) || a->DocumentalMidaUsuari != b->DocumentalMidaUsuari ||
        ComparaCadenaMultiidioma(&a->DescMidaUsuari, &b->DescMidaUsuari) ||
        ComparaText(a->UbicacioAlternativa, b->UbicacioAlternativa) ||
        a->OrigenUbicacioAlternativa != b->OrigenUbicacioAlternativa ||
        ComparaText(a->BaseAlternativa, b->BaseAlternativa) ||
        a->OrigenBaseAlternativa != b->OrigenBaseAlternativa || a->columns != b->columns ||
        a->rows != b->rows || !QuasiIguals(a->CellX, b->CellX) || !QuasiIguals(a->CellY, b->CellY) ||
        !QuasiIguals(a->ResolucioEscanneig_DPI, b->ResolucioEscanneig_DPI) ||
        !QuasiIguals(a->ResolucioEscanneig_Y_DPI, b->ResolucioEscanneig_Y_DPI))
        return 1;
    using NOM = char[MIDA_CAMI];
    // Each element is a whole array of MIDA_CAMI characters, so the comparer receives pointers to
    // arrays and `*x` gives the name itself. Names are matched as files, not as texts.
    if (ComparaLlista(a->Ciclat, a->nCiclat, b->Ciclat, b->nCiclat,
                      [](const NOM *x, const NOM *y) { return ComparaFitxer(*x, *y); }))
        return 1;
    if (a->OrigenCiclat != b->OrigenCiclat || ComparaFitxer(a->ArcSource, b->ArcSource) ||
        a->OrigenArcSource != b->OrigenArcSource || a->QualitatJPEG != b->QualitatJPEG ||
        ComparaCadenaMultiidiomaOpcional(&a->comment, &b->comment))
        return 1;
    return ComparaPlataformaInstrument(a->PlataformaInstrument, b->PlataformaInstrument);
}

int ComparaDescripcioGeneralMD(const DESCRIPCIO_GENERAL_MD *a, const DESCRIPCIO_GENERAL_MD *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    // No options reach this section: restrictions are compared with 0, so their origins count even
    // when ComparaMetaDades was asked to leave origins out.
    if (a->objects != b->objects || a->OrigenObjects != b->OrigenObjects ||
        ComparaCadenaMultiidioma(&a->summary, &b->summary) || a->OrigenSummary != b->OrigenSummary ||
        ComparaCadenaMultiidioma(&a->purpose, &b->purpose) || a->OrigenPurpose != b->OrigenPurpose ||
        ComprovaIntervalsDiferents(&a->CreationDate, &b->CreationDate) ||
        ComparaLlista(a->ActualizationDate, a->nActualizationDate, b->ActualizationDate,
                      b->nActualizationDate, ComparaInterval) ||
        ComparaMantenimentContingut(a->ContentMaintenance, b->ContentMaintenance) ||
        a->OrigenContentMaintenance != b->OrigenContentMaintenance ||
        ComparaLlista(a->Organismes, a->nOrganismes, b->Organismes, b->nOrganismes, ComparaOrganisme) ||
        a->CoverageContentType != b->CoverageContentType ||
        ComparaLlista(a->Constraints, a->nConstraints, b->Constraints, b->nConstraints,
                      [](const RESTRICCIO_MD *x, const RESTRICCIO_MD *y)
                      { return ComparaRestriccioMD(x, y, 0); }))
        return 1;
    return ComparaAspectesTecnicsMD(&a->AspectesTecnics, &b->AspectesTecnics);
}

int ComparaSistRefHoritzontalMD(const SIST_REF_HORITZONTAL *a, const SIST_REF_HORITZONTAL *b,
                                uint32_t opcions)
{
    if (!a || !b) return a == b ? 0 : 1;
    if (a->HorizontalSystemDefinition != b->HorizontalSystemDefinition ||
        strcmp(a->HorizontalSystemIdentifier, b->HorizontalSystemIdentifier))
        return 1;
    // Either bit skips the full reference system, leaving the definition and identifier compared
    // above to stand for it. COMPARA_MD_SENSE_SIST_REF skips nothing else in this function.
    if (!(opcions & (COMPARA_MD_SENSE_ORIGEN | COMPARA_MD_SENSE_SIST_REF)) &&
        ComparaSistemesReferencia(a->SistemaReferencia, b->SistemaReferencia))
        return 1;
    if (strcmp(a->unitats, b->unitats) || strcmp(a->unitatsY, b->unitatsY) ||
        !QuasiIguals(a->FactorDistorsio, b->FactorDistorsio))
        return 1;
    // Leaving origins out also leaves out the resolution, the equivalent scale and the quality,
    // not just the origin fields among them.
    if (opcions & COMPARA_MD_SENSE_ORIGEN) return 0;
    return a->OrigenUnitats != b->OrigenUnitats || !QuasiIguals(a->resolution, b->resolution) ||
                   !QuasiIguals(a->ResolutionY, b->ResolutionY) ||
                   strcmp(a->ResolutionUnits, b->ResolutionUnits) ||
                   a->OrigenResolution != b->OrigenResolution ||
                   a->EquivalentScaleDenominator != b->EquivalentScaleDenominator ||
                   a->OrigenEscala != b->OrigenEscala || !SonIgualsQualitats(&a->qualitat, &b->qualitat) ||
                   a->OrigenQualitat != b->OrigenQualitat
               ? 1
               : 0;
}

// Strict by default: codes, names and slot assignments must all match. With
// COMPARA_MD_SENSE_ORIGEN two sets are equal as long as no slot holds conflicting codes.
int ComparaIdiomesMD(const IDIOMES_MD *a, const IDIOMES_MD *b, uint32_t opcions)
{
    if (!a || !b) return a == b ? 0 : 1;
    for (int i = 0; i < N_SLOTS_IDIOMA_MD; i++)
    {
        const char *ca = a->idioma[i].codi, *cb = b->idioma[i].codi;
        if (!(opcions & COMPARA_MD_SENSE_ORIGEN))
        {
            if (strcmp(ca, cb) || strcmp(a->idioma[i].nom, b->idioma[i].nom)) return 1;
        }
        else if (!EsBlanc(ca) && !EsBlanc(cb) && strcmp(ca, cb) &&
                 !(a->SlotAlternatiu == i && b->SlotAlternatiu == i))
            return 1;
    }
    if (opcions & COMPARA_MD_SENSE_ORIGEN) return 0;
    return a->SlotCatala != b->SlotCatala || a->SlotCastella != b->SlotCastella ||
                   a->SlotAngles != b->SlotAngles || a->SlotAlternatiu != b->SlotAlternatiu
               ? 1
               : 0;
}

int ComparaMetaMetaDadesMD(const METAMETADADES_MD *a, const METAMETADADES_MD *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    for (int e = 0; e < N_EXPORTACIONS_MD; e++)
    {
        const EXPORTACIO_HTM_MD &ha = a->ExportacioHTM[e], &hb = b->ExportacioHTM[e];
        const EXPORTACIO_XML_MD &xa = a->ExportacioXML[e], &xb = b->ExportacioXML[e];
        if (ha.MostrarBuidesHTM != hb.MostrarBuidesHTM) return 1;
        // Output names exist once per language and may be null, so the null rule is applied before
        // they are matched as files.
        for (int i = 0; i < N_IDIOMES_CADENA_MULTIIDIOMA; i++)
            if (ComparaFitxerOpcional(ha.FitxerHTM.text[i], hb.FitxerHTM.text[i]) ||
                ComparaFitxerOpcional(xa.FitxerXML.text[i], xb.FitxerXML.text[i]))
                return 1;
        if (ComparaFitxer(ha.PlantillaHTM, hb.PlantillaHTM) ||
            ha.ActualitzarFitxerHTM != hb.ActualitzarFitxerHTM ||
            ComparaFitxer(xa.PlantillaXML, xb.PlantillaXML) ||
            xa.ActualitzarFitxerXML != xb.ActualitzarFitxerXML)
            return 1;
    }
    if (ComparaLlista(a->language, a->nLanguage, b->language, b->nLanguage,
                      [](const IDIOMA_MD *x, const IDIOMA_MD *y)
                      { return strcmp(x->codi, y->codi) || x->origen != y->origen; }))
        return 1;
    // Languages are compared with option 0, which means the strict mode of ComparaIdiomesMD: names
    // and slot assignments count.
    if (ComparaIdiomesMD(&a->MDIdiom, &b->MDIdiom, 0) ||
        ComprovaIntervalsDiferents(&a->dateStamp, &b->dateStamp))
        return 1;
    return ComparaLlista(a->Organismes, a->nOrganismes, b->Organismes, b->nOrganismes, ComparaOrganisme);
}

// `opcions` goes on to the identification, the horizontal reference system and the distributors;
// the other sections are compared in full whatever it holds.
int ComparaMetaDades(const METADADES_CAPA *a, const METADADES_CAPA *b, uint32_t opcions)
{
    if (!a || !b) return a == b ? 0 : 1;
    // File names in this block, such as the parent's, are compared as texts, so the same file
    // written in two ways is a difference.
    if (strcmp(a->FileIdentifier, b->FileIdentifier) || ComparaText(a->BD_Documental, b->BD_Documental) ||
        strcmp(a->Id_BD_Documental, b->Id_BD_Documental) || ComparaCapaBDMD(a->CapaBD, b->CapaBD) ||
        a->hierarchyLevel != b->hierarchyLevel || a->hierarchyLevelName != b->hierarchyLevelName ||
        ComparaDonantMD(a->DonaMetaDades, b->DonaMetaDades) ||
        strcmp(a->parentIdentifierFile, b->parentIdentifierFile) ||
        strcmp(a->parentFileIdentifier, b->parentFileIdentifier) || strcmp(a->parentCode, b->parentCode) ||
        strcmp(a->parentCodeSpace, b->parentCodeSpace) || a->ReservatPares != b->ReservatPares)
        return 1;
    // The sections are embedded in the record, so their addresses are never null here and the null
    // tests inside those functions do not come into play.
    if (ComparaIdentificacioMD(&a->Identificacio, &b->Identificacio, opcions) ||
        ComparaDescripcioGeneralMD(&a->DescripcioGeneral, &b->DescripcioGeneral) ||
        ComparaSistRefHoritzontalMD(&a->SistRefHoritzontal, &b->SistRefHoritzontal, opcions) ||
        ComparaSistRefVerticalMD(&a->SistRefVertical, &b->SistRefVertical) ||
        ComparaAmbit(&a->Ambit, &b->Ambit) || ComparaTaulaBD(&a->TaulaBD, &b->TaulaBD, 0) ||
        ComparaLlinatges(&a->Qualitat.llinatge, &b->Qualitat.llinatge, 0) ||
        ComparaDistribuidorsMD(a->Distribuidors, a->nDistribuidors, b->Distribuidors, b->nDistribuidors,
                               opcions))
        return 1;
    return ComparaMetaMetaDadesMD(&a->MetaMetaDades, &b->MetaMetaDades);
}

namespace
{
// Gives band `i`, counted from 0, or null when the record is null, its table is not one of bands,
// or the index is past the end. The pointer leads into the record itself and must not outlive it
// or be freed.
const BANDA_RASTER *DonaBandaMD(const METADADES_CAPA *md, uint32_t i)
{
    // `taula` is untyped, so the table kind has to be checked before the cast below.
    if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES || !md->TaulaBD.taula) return nullptr;
    const auto *conjunt = static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula);
    return conjunt->bandes && i < conjunt->n_bandes ? &conjunt->bandes[i] : nullptr;
}

bool QuasiIgualsFloat(double a, double b)
{
    // Same relative test as QuasiIguals but at float precision, about 3e-6 of the larger value. At
    // a coordinate of 4600000 the limit is about 13.7, so 4600010 matches and 4600020 does not.
    return fabs(a - b) <= 25 * FLT_EPSILON * fmax(fabs(a), fabs(b));
}
} // namespace

// Gives 1 for the same grid and 0 otherwise, the reverse of the Compara functions above. A band
// that cannot be found also gives 0, so 0 does not prove that the grids differ.
int ComparaGeoreferenciaBandes(const METADADES_CAPA *a, uint32_t i, const METADADES_CAPA *b, uint32_t j,
                               bool compara_cella)
{
    const BANDA_RASTER *ba = DonaBandaMD(a, i), *bb = DonaBandaMD(b, j);
    // Past this test `a` and `b` are known to be present, since DonaBandaMD gives null for a null
    // record; the references below rely on it.
    if (!ba || !bb) return 0;
    const ENVOLUPANT &ea = ba->ambit.EXTENT, &eb = bb->ambit.EXTENT;
    const SIST_REF_HORITZONTAL &sa = a->SistRefHoritzontal, &sb = b->SistRefHoritzontal;
    // Size and extent come from the bands, the reference system and units from their records. The
    // identifier and units ignore case, unlike in ComparaSistRefHoritzontalMD, and the distortion
    // factor must match exactly. The cell width is tested only when `compara_cella` asks for it.
    bool igual = ba->columns == bb->columns && ba->rows == bb->rows && QuasiIgualsFloat(ea.MinX, eb.MinX) &&
                 QuasiIgualsFloat(ea.MinY, eb.MinY) && QuasiIgualsFloat(ea.MaxX, eb.MaxX) &&
                 QuasiIgualsFloat(ea.MaxY, eb.MaxY) &&
                 sa.HorizontalSystemDefinition == sb.HorizontalSystemDefinition &&
                 KxIgualsSenseCas1252(sa.HorizontalSystemIdentifier, sb.HorizontalSystemIdentifier) &&
                 KxIgualsSenseCas1252(sa.unitats, sb.unitats) &&
                 KxIgualsSenseCas1252(sa.unitatsY, sb.unitatsY) && sa.FactorDistorsio == sb.FactorDistorsio &&
                 (!compara_cella || QuasiIgualsFloat(ba->CellX, bb->CellX));
    return igual ? 1 : 0;
}

/*
 * Fills the merged record from the own record and the records of the series levels. Single values
 * are looked up in the order of DonaCandidatsMD, own record first; lists are joined in the order
 * of DonaFontsUnioMD, Multiseries first. A list step releases the merged list, reserves room for
 * the sum of the source counts and appends entries not yet there. The first failure ends a step
 * with 1. The merged record must not share lists or texts with the level records, as its own are
 * released while those are still to be read.
 */
#include "docrel/hierarchy_inheritance.h"

#include "docrel/hierarchy_levels.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_copy.h"

#include <cstdlib>
#include <cstring>

namespace
{
// A zero-filled array for the sum of the counts of the lists that take part; null with a count
// of 0 when the sum is 0. False after message 264.
template <typename T> bool ReservaUnio(T **array, uint32_t *n, uint64_t total)
{
    *array = nullptr;
    *n = 0;
    // A zero total must return before calloc, which may give null for a size of 0 and would then
    // be taken for lack of memory.
    if (total == 0) return true;
    *array = static_cast<T *>(calloc(static_cast<size_t>(total), sizeof(T)));
    if (*array) return true;
    MostraSenseMemoria();
    return false;
}

// Sum of the counts that a member gives for each source of the union.
template <typename F> uint64_t SumaFonts(const FONT_NIVELL_MD *fonts, int n, F compte)
{
    uint64_t total = 0;
    for (int i = 0; i < n; i++)
        if (fonts[i].md) total += compte(fonts[i].md);
    return total;
}

// The union of the lists of the sources, each added after those before it; 1 when the array
// cannot be had or an entry cannot be added.
template <typename T, typename L, typename A>
int HeretaUnio(T **array, uint32_t *n, const FONT_NIVELL_MD *fonts, int n_fonts,
               L *(*llista)(const METADADES_CAPA *, uint32_t *), A afegeix)
{
    // The sum is an upper bound, since repeated entries are skipped: sources of 2, 3, 0 and 4
    // entries reserve 9, and with two repeats *n ends at 7 with two zeroed entries behind it. The
    // old array must be released by the caller beforehand, because ReservaUnio overwrites the
    // pointer.
    uint64_t total = SumaFonts(fonts, n_fonts,
                               [llista](const METADADES_CAPA *md)
                               {
                                   uint32_t c = 0;
                                   return llista(md, &c) ? c : 0;
                               });
    if (!ReservaUnio(array, n, total)) return 1;
    for (int i = 0; i < n_fonts; i++)
    {
        uint32_t c = 0;
        const T *l = fonts[i].md ? llista(fonts[i].md, &c) : nullptr;
        // The count n runs across the sources, so an entry is compared with those of earlier
        // sources too, and the first source that has it gives the origin. On failure the entries
        // already counted stay in the array.
        if (afegeix(c, l, *array, fonts[i].origen, n) != 0) return 1;
    }
    return 0;
}

bool HiHaCodeSpace(const METADADES_CAPA *md)
{
    return !EsCadenaEnBlanc(md->Identificacio.codi.codeSpace);
}

bool HiHaSummary(const METADADES_CAPA *md)
{
    return HiHaTextMultiidioma(&md->DescripcioGeneral.summary) != 0;
}

bool HiHaPurpose(const METADADES_CAPA *md)
{
    return HiHaTextMultiidioma(&md->DescripcioGeneral.purpose) != 0;
}

bool HiHaDateStamp(const METADADES_CAPA *md)
{
    // A year of 0 at both ends means no date, so an interval with only one end filled still counts
    // as present.
    return md->MetaMetaDades.dateStamp.inici.any != 0 || md->MetaMetaDades.dateStamp.fi.any != 0;
}

// The first candidate whose value is present; with `ultim_sense_test` the last candidate when
// none is. Null when nothing is taken.
template <typename P>
const FONT_NIVELL_MD *PrimerPresent(const FONT_NIVELL_MD *candidats, int n, P present, bool ultim_sense_test)
{
    for (int i = 0; i < n; i++)
        if (candidats[i].md && present(candidats[i].md)) return &candidats[i];
    return ultim_sense_test && candidats[n - 1].md ? &candidats[n - 1] : nullptr;
}

// ---- identification

int HeretaTitolsAlternatius(METADADES_CAPA *md, const FONT_NIVELL_MD *fonts, int n_fonts)
{
    IDENTIFICACIO_MD &id = md->Identificacio;
    // A title holds its text inside the entry, so one free releases the whole list. ReservaUnio
    // then resets pointer and count even when it fails.
    free(id.AlternateTitle);
    uint64_t total =
        SumaFonts(fonts, n_fonts, [](const METADADES_CAPA *f) { return f->Identificacio.nAlternateTitle; });
    if (!ReservaUnio(&id.AlternateTitle, &id.nAlternateTitle, total)) return 1;
    for (int i = 0; i < n_fonts; i++)
        if (fonts[i].md)
            AfegeixTitolsAlternatiusNous(&id, &fonts[i].md->Identificacio, fonts[i].origen,
                                         &id.nAlternateTitle);
    return 0;
}

// Joins flags rather than list entries, and here the last source that sets a flag gives the
// origin: for a layer-sheet, a flag set by Multiseries and Series ends with origin 2, not 3.
// Nothing is cleared first, so flags already in the merged record stay and count in the test for a
// layer-sheet's own categories.
int HeretaCategories(METADADES_CAPA *md, METADADES_CAPA *propi)
{
    CATEGORIES_TEMATIQUES_MD &cat = md->Identificacio.topicCategory;
    const METADADES_CAPA *multi = DonaMDNivell(md, SLOT_NIVELL_MULTISERIE);
    AfegeixCategoriesTematiques(&cat, &multi->Identificacio.topicCategory, ORIGEN_MD_MULTISERIE);
    if (EsMDPropiDeCapa(propi))
    {
        AfegeixCategoriesTematiques(&cat, &DonaMDNivell(md, SLOT_NIVELL_FULL)->Identificacio.topicCategory,
                                    ORIGEN_MD_FULL);
        AfegeixCategoriesTematiques(&cat, &DonaMDNivell(md, SLOT_NIVELL_SERIE)->Identificacio.topicCategory,
                                    ORIGEN_MD_SERIE);
        // A layer-sheet's own categories count only where no level gave any.
        if (HiHaCategoriaTematica(md)) return 0;
    }
    AfegeixCategoriesTematiques(&cat, &propi->Identificacio.topicCategory, ORIGEN_MD_PROPI);
    return 0;
}

// ---- overview

std::string TextTipusObjecte(uint8_t objects)
{
    uint16_t m = DonaMissatgeTipusObjecte(objects);
    return m ? DonaTextMissatge(m) : std::string(" ");
}

// Compares the own kind with that of the Series and only shows a box, so the merge cannot fail
// here. Without a Series name in its slot there is no Series to compare with.
void ComprovaTipusObjectesSerie(METADADES_CAPA *md, const METADADES_CAPA *propi)
{
    if (!EsMDPropiDeCapa(propi) || !md->NomsRelPares || EsCadenaEnBlanc(md->NomsRelPares[SLOT_NIVELL_SERIE]))
        return;
    uint8_t capa = propi->DescripcioGeneral.objects;
    // The test is one-sided: nodes under a Series of arcs pass, arcs under a Series of nodes are
    // reported. A Series with kind 0 is reported against any documented layer kind.
    uint8_t serie = DonaMDNivell(md, SLOT_NIVELL_SERIE)->DescripcioGeneral.objects;
    // A layer that documents no kind has nothing to disagree with; nodes belong to arcs.
    if (capa == 0 || capa == serie || (capa == 'N' && serie == 'A')) return;
    // A kind of 0 is shown as a blank, because a zero character would end the text early.
    std::string a = FormataMissatge(msg_general::Serie_informa_tipus_objecte_s_c, TextTipusObjecte(serie),
                                    static_cast<char>(serie ? serie : ' '));
    std::string b = FormataMissatge(msg_general::CapaFull_informa_tipus_objecte_s_c, TextTipusObjecte(capa),
                                    static_cast<char>(capa));
    std::string c = FormataMissatge(msg_general::Es_permet_continuar_cal_corregir_divergencia_s,
                                    DonaTextMissatge(msg_general::Documentar_tipus_objecte_a_serie));
    MostraErrorFormat("%s\n\n%s\n\n%s %s", a.c_str(), b.c_str(),
                      DonaTextMissatge(msg_general::Dos_valors_haurien_ser_iguals).c_str(), c.c_str());
}

int HeretaTextsVisioGeneral(METADADES_CAPA *md, METADADES_CAPA *propi)
{
    DESCRIPCIO_GENERAL_MD &dg = md->DescripcioGeneral;
    FONT_NIVELL_MD candidats[4];
    int n = DonaCandidatsMD(md, propi, candidats);
    // A layer-sheet takes the Multiseries's summary only when it has one; a Series or Sheet
    // takes it in any case.
    const FONT_NIVELL_MD *f = PrimerPresent(candidats, n, HiHaSummary, !EsMDPropiDeCapa(propi));
    AlliberaCadenaMultiidioma(&dg.summary);
    if (f)
    {
        if (DuplicaCadenaMultiidioma(&dg.summary, &f->md->DescripcioGeneral.summary) != 0) return 1;
        dg.DocumentalSummary = f->md->DescripcioGeneral.DocumentalSummary;
        dg.OrigenSummary = f->origen;
    }
    // The purpose makes no such distinction: when every level is blank the Multiseries is still
    // taken and the origin becomes 3.
    f = PrimerPresent(candidats, n, HiHaPurpose, true);
    AlliberaCadenaMultiidioma(&dg.purpose);
    if (f)
    {
        if (DuplicaCadenaMultiidioma(&dg.purpose, &f->md->DescripcioGeneral.purpose) != 0) return 1;
        dg.OrigenPurpose = f->origen;
    }
    return 0;
}

int HeretaResponsables(RESPONSABLE **array, uint32_t *n, const FONT_NIVELL_MD *fonts, int n_fonts,
                       RESPONSABLE *(*llista)(const METADADES_CAPA *, uint32_t *))
{
    AlliberaLlistaResponsables(array, n);
    if (HeretaUnio(array, n, fonts, n_fonts, llista, AfegeixResponsablesNous) != 0) return 1;
    // Sorting waits for the whole union because the source order decides which origin a repeated
    // contact keeps. The count test also keeps a null array away from qsort.
    if (*n > 1) qsort(*array, *n, sizeof(RESPONSABLE), OrdenaResponsables);
    return 0;
}

RESPONSABLE *ContactesVisioGeneral(const METADADES_CAPA *md, uint32_t *n)
{
    *n = md->DescripcioGeneral.nOrganismes;
    return md->DescripcioGeneral.Organismes;
}

RESPONSABLE *ContactesMetaDades(const METADADES_CAPA *md, uint32_t *n)
{
    *n = md->MetaMetaDades.nOrganismes;
    return md->MetaMetaDades.Organismes;
}

int HeretaRestriccions(METADADES_CAPA *md, const FONT_NIVELL_MD *fonts, int n_fonts)
{
    DESCRIPCIO_GENERAL_MD &dg = md->DescripcioGeneral;
    // Each restriction may own further memory, so the entries are released before the array that
    // holds them.
    for (uint32_t i = 0; dg.Constraints && i < dg.nConstraints; i++)
        AlliberaRestriccioMD(&dg.Constraints[i]);
    free(dg.Constraints);
    uint64_t total =
        SumaFonts(fonts, n_fonts, [](const METADADES_CAPA *f) { return f->DescripcioGeneral.nConstraints; });
    if (!ReservaUnio(&dg.Constraints, &dg.nConstraints, total)) return 1;
    for (int i = 0; i < n_fonts; i++)
        if (fonts[i].md && AfegeixRestriccionsNoves(fonts[i].md->DescripcioGeneral.nConstraints,
                                                    fonts[i].md->DescripcioGeneral.Constraints,
                                                    dg.Constraints, fonts[i].origen, &dg.nConstraints) != 0)
            return 1;
    return 0;
}

int HeretaValorsPropisVisioGeneral(DESCRIPCIO_GENERAL_MD &dg, const DESCRIPCIO_GENERAL_MD &propi)
{
    dg.CreationDate = propi.CreationDate;
    free(dg.ActualizationDate);
    dg.ActualizationDate = nullptr;
    dg.nActualizationDate = 0;
    if (CopiaLlistaIntervalsMD(&dg.ActualizationDate, &dg.nActualizationDate, propi.ActualizationDate,
                               propi.nActualizationDate) != 0)
        return 1;
    if (dg.ContentMaintenance)
    {
        AlliberaMantenimentContingut(dg.ContentMaintenance);
        free(dg.ContentMaintenance);
        dg.ContentMaintenance = nullptr;
    }
    if (propi.ContentMaintenance)
    {
        // The zeroed block is attached to the record before it is filled, so that when the copy
        // fails it stays reachable for the caller's release.
        dg.ContentMaintenance =
            static_cast<MANTENIMENT_CONTINGUT *>(calloc(1, sizeof(MANTENIMENT_CONTINGUT)));
        if (!dg.ContentMaintenance)
        {
            MostraSenseMemoria();
            return 1;
        }
        if (CopiaMantenimentContingut(dg.ContentMaintenance, propi.ContentMaintenance) != 0) return 1;
    }
    dg.CoverageContentType = propi.CoverageContentType;
    // The kind byte, the user size, the alternative places, the cycled polygons, the arc source,
    // the comments: the technical aspects are the layer's own.
    AlliberaAspectesTecnicsMD(&dg.AspectesTecnics);
    return CopiaAspectesTecnicsMD(&dg.AspectesTecnics, &propi.AspectesTecnics);
}

// ---- metadata block

int HeretaIdiomesUnio(IDIOMA_MD **array, uint32_t *n, const FONT_NIVELL_MD *fonts, int n_fonts,
                      const IDIOMA_MD *(*llista)(const METADADES_CAPA *, uint32_t *))
{
    free(*array);
    return HeretaUnio(array, n, fonts, n_fonts, llista,
                      [](uint32_t c, const IDIOMA_MD *l, IDIOMA_MD *desti, uint8_t origen, uint32_t *n_desti)
                      {
                          // Reorders the arguments from what HeretaUnio passes and adds a result
                          // of 0, since AfegeixIdiomesNous returns none: its entries are plain
                          // characters and their copy cannot fail.
                          AfegeixIdiomesNous(desti, c, l, origen, n_desti);
                          return 0;
                      });
}

const IDIOMA_MD *IdiomesIdentificacio(const METADADES_CAPA *md, uint32_t *n)
{
    *n = md->Identificacio.nLanguage;
    return md->Identificacio.language;
}

const IDIOMA_MD *IdiomesMetaDades(const METADADES_CAPA *md, uint32_t *n)
{
    *n = md->MetaMetaDades.nLanguage;
    return md->MetaMetaDades.language;
}
} // namespace

// The test of MetaDadesPares carries all that follows: once it holds, DonaMDNivell gives a record
// for each of the four slots, so the lookups below need no null test.
int HeretaIdentificacioMD(METADADES_CAPA *md, METADADES_CAPA *propi)
{
    if (!md || !propi || !md->MetaDadesPares) return 1;
    IDENTIFICACIO_MD &id = md->Identificacio;
    const IDENTIFICACIO_MD &own = propi->Identificacio;
    memcpy(id.codi.code, own.codi.code, sizeof id.codi.code);

    FONT_NIVELL_MD candidats[4];
    int n = DonaCandidatsMD(md, propi, candidats);
    // The Multiseries, last in the order, is taken even when blank, so f is never null and a code
    // space blank everywhere ends blank with origin 3.
    const FONT_NIVELL_MD *f = PrimerPresent(candidats, n, HiHaCodeSpace, true);
    memcpy(id.codi.codeSpace, f->md->Identificacio.codi.codeSpace, sizeof id.codi.codeSpace);
    id.codi.origen = f->origen;

    memcpy(id.DatasetTitle, own.DatasetTitle, sizeof id.DatasetTitle);
    id.DocumentalDatasetTitle = own.DocumentalDatasetTitle;

    FONT_NIVELL_MD fonts[4];
    int n_fonts = DonaFontsUnioMD(md, propi, fonts);
    if (HeretaTitolsAlternatius(md, fonts, n_fonts) != 0) return 1;

    // The dataset languages are the layer's own, each once.
    FONT_NIVELL_MD nomes_propi = {propi, ORIGEN_MD_PROPI};
    // A single source still goes through the union because each entry is also compared with
    // earlier ones of its own list: codes a, b, a reserve room for 3 and leave 2.
    if (HeretaIdiomesUnio(&id.language, &id.nLanguage, &nomes_propi, 1, IdiomesIdentificacio) != 0) return 1;

    HeretaCategories(md, propi);

    free(id.ParaulesClau);
    AlliberaTaulaTipusParaulesClau(&id);
    if (CopiaIdentifGeograficsMD(&id, &own) != 0) return 1;

    free(id.Agregacions);
    id.Agregacions = nullptr;
    id.nAgregacions = 0;
    if (CopiaAgregacionsMD(&id.Agregacions, &id.nAgregacions, own.Agregacions, own.nAgregacions) != 0)
        return 1;
    // The Multiseries entry goes behind the copied own aggregations; added any earlier, it would
    // be lost in the release above. With 2 own entries it gets index 2 and the count becomes 3.
    return AfegeixAgregacioMultiserie(md);
}

int HeretaVisioGeneralMD(METADADES_CAPA *md, METADADES_CAPA *propi)
{
    if (!md || !propi || !md->MetaDadesPares) return 1;
    DESCRIPCIO_GENERAL_MD &dg = md->DescripcioGeneral;
    dg.objects = propi->DescripcioGeneral.objects;
    ComprovaTipusObjectesSerie(md, propi);
    if (HeretaTextsVisioGeneral(md, propi) != 0) return 1;

    FONT_NIVELL_MD fonts[4];
    int n_fonts = DonaFontsUnioMD(md, propi, fonts);
    if (HeretaResponsables(&dg.Organismes, &dg.nOrganismes, fonts, n_fonts, ContactesVisioGeneral) != 0)
        return 1;
    if (HeretaRestriccions(md, fonts, n_fonts) != 0) return 1;
    return HeretaValorsPropisVisioGeneral(dg, propi->DescripcioGeneral);
}

int HeretaMetaDadesMD(METADADES_CAPA *md, METADADES_CAPA *propi)
{
    if (!md || !propi || !md->MetaDadesPares) return 1;
    METAMETADADES_MD &mm = md->MetaMetaDades;
    const METAMETADADES_MD &own = propi->MetaMetaDades;
    for (int i = 0; i < N_EXPORTACIONS_MD; i++)
    {
        AlliberaExportacioHTMMD(&mm.ExportacioHTM[i]);
        AlliberaExportacioXMLMD(&mm.ExportacioXML[i]);
        if (CopiaExportacioHTMMD(&mm.ExportacioHTM[i], &own.ExportacioHTM[i]) != 0 ||
            CopiaExportacioXMLMD(&mm.ExportacioXML[i], &own.ExportacioXML[i]) != 0)
            return 1;
    }

    FONT_NIVELL_MD fonts[4];
    int n_fonts = DonaFontsUnioMD(md, propi, fonts);
    if (HeretaIdiomesUnio(&mm.language, &mm.nLanguage, fonts, n_fonts, IdiomesMetaDades) != 0) return 1;
    mm.MDIdiom = own.MDIdiom;

    // An own date is copied with the marca it already has; only a date from another level gets a
    // new one.
    if (HiHaDateStamp(propi))
        mm.dateStamp = own.dateStamp;
    else
    {
        // Candidates after the own record; the last one is taken without a test.
        FONT_NIVELL_MD candidats[4];
        int n = DonaCandidatsMD(md, propi, candidats);
        // Skipping the own record leaves 3 candidates for a layer-sheet and 1 for a Series or
        // Sheet, so there is always a last one to fall back on.
        const FONT_NIVELL_MD *f = PrimerPresent(candidats + 1, n - 1, HiHaDateStamp, true);
        mm.dateStamp = f->md->MetaMetaDades.dateStamp;
        // Stamped after the copy, which brought along the marca of the source record.
        mm.dateStamp.marca = f->origen;
    }
    return HeretaResponsables(&mm.Organismes, &mm.nOrganismes, fonts, n_fonts, ContactesMetaDades);
}

// Joins the distributors of the levels. One that both the Multiseries and the layer have is kept
// once, with origin 3, because the Multiseries comes first.
int HeretaDistribucioMD(METADADES_CAPA *md, METADADES_CAPA *propi)
{
    if (!md || !propi || !md->MetaDadesPares) return 1;
    AlliberaDistribuidorsMD(&md->Distribuidors, &md->nDistribuidors);
    FONT_NIVELL_MD fonts[4];
    int n_fonts = DonaFontsUnioMD(md, propi, fonts);
    uint64_t total = SumaFonts(fonts, n_fonts, [](const METADADES_CAPA *f) { return f->nDistribuidors; });
    if (!ReservaUnio(&md->Distribuidors, &md->nDistribuidors, total)) return 1;
    for (int i = 0; i < n_fonts; i++)
        if (fonts[i].md &&
            AfegeixDistribuidorsNous(fonts[i].md->nDistribuidors, fonts[i].md->Distribuidors,
                                     md->Distribuidors, fonts[i].origen, &md->nDistribuidors) != 0)
            return 1;
    return 0;
}

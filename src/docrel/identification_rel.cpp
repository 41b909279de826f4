/*
 * Moves the second-level metadata of a layer between its REL file, an INI text, and the record in
 * memory: titles, summary, dates, maintenance, organisations, sizes and what the neighbouring
 * modules add. Loading and saving each run through one public function that calls a helper per
 * topic and gathers failures as bits, stopping early only on some of them. Saving leaves out the
 * inherited values it checks for and removes keys that no longer have a value, so old content does
 * not come back on the next load. A marker text in a key stands for a value kept in the
 * documentary database, and saving writes the marker back in place of the value.
 */
#include "docrel/identification_rel.h"

#include "docrel/codelist_sets.h"
#include "docrel/constraints_distribution_rel.h"
#include "docrel/documentary_database.h"
#include "docrel/extent_level2_rel.h"
#include "docrel/iso_code_lists.h"
#include "docrel/keywords.h"
#include "docrel/platform_rel.h"
#include "docrel/responsible_parties_rel.h"
#include "docrel/second_level_keys.h"
#include "docrel/sibling_bands.h"
#include "general/dates.h"
#include "general/file_dates.h"
#include "general/ini.h"
#include "general/ini_lists.h"
#include "general/internal_error.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/multilingual_text.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_languages.h"
#include "rel/metadata_settings.h"
#include "rel/metadata_versions.h"
#include "rel/rel_creation_parameters.h"
#include "settings/responsible_parties.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
const char *const SECCIO_OVERVIEW = "OVERVIEW";
const char *const CLAU_DATA_CREACIO = "CreationDate";
const uint8_t ORIGEN_BD_DOCUMENTAL_RESPONSABLE = 1;
const uint8_t ROL_AUTOR = 4;

// A party is written unless inherited; of the authors that come from old documentation, only the
// first (`*autor_documental` says whether one has been met).
bool EsOrganismeADesar(const RESPONSABLE &r, bool *autor_documental)
{
    // Tested first, so an inherited documentary author does not use up the single place that
    // documentary authors have.
    if (r.heretat) return false;
    if (r.rol == ROL_AUTOR && r.origen == ORIGEN_BD_DOCUMENTAL_RESPONSABLE)
    {
        // The answer depends on the earlier calls: each pass over the list must start with its own
        // flag at false and visit the parties in the same order, or the count and the written
        // sections would disagree.
        if (*autor_documental) return false;
        *autor_documental = true;
    }
    return true;
}
} // namespace

// A missing or blank key is not an error: it returns 0 and leaves the interval initialised.
uint32_t LlegeixDataCreacio(const char *rel, METADADES_CAPA *md)
{
    INTERVAL_DATES *data = &md->DescripcioGeneral.CreationDate;
    InicialitzaIntervalDates(data);
    char valor[512];
    // The default is a special text rather than an empty one, so an absent key can be told from
    // one that is present.
    LlegeixCadenaINI(SECCIO_OVERVIEW, CLAU_DATA_CREACIO, VALOR_CLAU_ABSENT_INI, valor, sizeof valor, rel);
    if (strcmp(valor, VALOR_CLAU_ABSENT_INI) == 0 || EsCadenaEnBlanc(valor)) return 0;
    size_t n = 0;
    const uint8_t sense_hora_solar = 0; // a solar time is a wrong value here
    // The list reader is given room for one interval, the record's own, so nothing is allocated
    // here; a successful reading that yields no interval is handled as a wrong value.
    if (!LlegeixLlistaIntervalsDates(&n, 1, data, valor, SECCIO_OVERVIEW, CLAU_DATA_CREACIO, rel,
                                     &sense_hora_solar, true) ||
        n == 0)
    {
        // Whatever a failed reading left in the interval is wiped, so that no partial date stays
        // in the record.
        InicialitzaIntervalDates(data);
        return NIVELL2_VALOR_ERRONI;
    }
    return 0;
}

// Unless told that nothing changed, the stored date is discarded and computed again from the data
// files, so an edited value survives only with that flag or in a series document. Returns 0 or 1,
// not the bits the other helpers use.
int DesaDataCreacio(const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    INTERVAL_DATES *data = &md->DescripcioGeneral.CreationDate;
    // A series document has no data files of its own to take the date from.
    if (!(flags & NIVELL2_SENSE_CANVIS) && md->hierarchyLevel != NIVELL_JERARQUIC_SERIE)
    {
        InicialitzaIntervalDates(data);
        // The search gets a local copy of the path, limited to MIDA_CAMI, instead of the caller's
        // constant text.
        char cami[MIDA_CAMI];
        CopiaCadenaLimitada(cami, rel, sizeof cami);
        char(*fitxers)[MIDA_CAMI] = nullptr;
        uint32_t n = 0;
        CercaFitxersBandesImatge(cami, nullptr, &fitxers, &n, 0);
        // Freed however the dates' reading ends, memory running out included.
        const std::unique_ptr<char[][MIDA_CAMI], decltype(&free)> allibera(fitxers, &free);
        if (fitxers && n) CalculaIntervalDatesFitxers(data, n, fitxers, true);
    }
    // A year of 0 at both ends means that there is no date. The key is then deleted, and only if
    // it exists, so a file without it is not written to.
    if (data->inici.any == 0 && data->fi.any == 0)
    {
        if (!ExisteixClauINI(SECCIO_OVERVIEW, CLAU_DATA_CREACIO, rel)) return 0;
        return EscriuClauNivell2(rel, SECCIO_OVERVIEW, CLAU_DATA_CREACIO, nullptr) ? 1 : 0;
    }
    char *text = nullptr;
    if (EscriuLlistaIntervalsDates(&text, 1, data, false)) return 1;
    const bool buit = EsCadenaEnBlanc(text);
    uint32_t r = 0;
    // A blank text deletes the key through the null value; when the key is not there either, there
    // is nothing to do.
    if (!buit || ExisteixClauINI(SECCIO_OVERVIEW, CLAU_DATA_CREACIO, rel))
        r = EscriuClauNivell2(rel, SECCIO_OVERVIEW, CLAU_DATA_CREACIO, buit ? nullptr : text);
    free(text);
    return r ? 1 : 0;
}

// Must give the number of sections that DesaOrganismes writes, which is why both ask
// EsOrganismeADesar. For example, a documentary author, an inherited party, a second documentary
// author and an own editor count as 2.
uint32_t ComptaOrganismesADesar(const METADADES_CAPA *md)
{
    uint32_t n = 0;
    bool autor_documental = false;
    const DESCRIPCIO_GENERAL_MD &dg = md->DescripcioGeneral;
    for (uint32_t i = 0; dg.Organismes && i < dg.nOrganismes; i++)
        if (EsOrganismeADesar(dg.Organismes[i], &autor_documental)) n++;
    return n;
}

// ---- The second level as a whole

namespace
{
const char *const SECCIO_IDENTIFICACIO = "IDENTIFICATION";
const char *const SECCIO_ASPECTES = "OVERVIEW:ASPECTES_TECNICS";
const char *const PREFIX_ORGANISME = "OVERVIEW:ORGANISME_";
// The position in this array is the role stored for the party: a Promotor key gives role 1, a
// Distribuidor key role 3. Reordering it would change the roles read from old files.
const char *const CLAUS_ORGANISMES_ANTICS[] = {"Coordinador", "Promotor", "Editor", "Distribuidor"};
const uint8_t ROL_DESCONEGUT = 13;
const uint8_t ROL_PROCESSADOR = 6;
const uint8_t FILA_SEGONS_NECESSITAT = 9; // "asNeeded"
// What CercaFrequenciaMantenimentPerNom returns for a name that is not in its list.
const uint8_t NO_TROBADA_FREQUENCIA = 12;

bool EsRaster(const METADADES_CAPA *md)
{
    return md->DescripcioGeneral.objects == 'I';
}
bool SenseRELPropi(const METADADES_CAPA *md)
{
    return EsCadenaEnBlanc(md->FitxerRELPropi);
}

// Only a text that does not start with a number fails; what follows the digits is ignored. Base 10
// is fixed so that leading zeros do not mean octal: "012" gives 12.
bool LlegeixEnter(const char *text, long *valor)
{
    char *fi = nullptr;
    *valor = strtol(text, &fi, 10);
    return fi != text;
}

uint32_t LlegeixTitolsAlternatius(const char *rel, METADADES_CAPA *md)
{
    IDENTIFICACIO_MD &id = md->Identificacio;
    free(id.AlternateTitle);
    id.AlternateTitle = nullptr;
    id.nAlternateTitle = 0;
    const int n = ComptaClausNumeradesINI(SECCIO_IDENTIFICACIO, "AlternateTitle", rel, 1);
    if (n <= 0) return 0;
    // Room is taken for all the numbered keys; blank ones are skipped below and the array is
    // shrunk at the end.
    auto *titols =
        static_cast<TITOL_ALTERNATIU_MD *>(calloc(static_cast<size_t>(n), sizeof(TITOL_ALTERNATIU_MD)));
    if (!titols)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return NIVELL2_VALOR_ERRONI;
    }
    id.AlternateTitle = titols;
    uint32_t omplerts = 0;
    for (int i = 1; i <= n; i++)
    {
        char valor[MIDA_TEXT_MD];
        LlegeixCadenaINI(SECCIO_IDENTIFICACIO, ("AlternateTitle" + std::to_string(i)).c_str(), "", valor,
                         sizeof valor, rel);
        if (EsCadenaEnBlanc(valor)) continue;
        TITOL_ALTERNATIU_MD &t = titols[omplerts];
        CopiaCadenaLimitada(t.text, valor, sizeof t.text);
        // The count is raised before the database is asked, because that call gets the record and
        // the index of this title, which must already lie within the list. Texts "A", blank and
        // "C" end as two titles at indexes 0 and 1.
        id.nAlternateTitle = ++omplerts;
        if (strcmp(t.text, MARCA_BD_DOCUMENTAL) == 0 &&
            LlegeixDocumentBDDocumental(DOC_BD_TITOL_ALTERNATIU, md, omplerts - 1) == DOC_BD_FET)
            t.documental = 1;
    }
    // With only blank keys the record goes back to a null list and a count of 0. Otherwise a
    // failed shrink is harmless: the larger block stays in use.
    if (omplerts == 0)
    {
        free(titols);
        id.AlternateTitle = nullptr;
    }
    else if (auto *ajustat =
                 static_cast<TITOL_ALTERNATIU_MD *>(realloc(titols, omplerts * sizeof(TITOL_ALTERNATIU_MD))))
        id.AlternateTitle = ajustat;
    return 0;
}

// The marker is looked for in the first slot and, with the first-language suffix flag, in the
// others too. A failed database reading is not reported in the result; it only leaves
// DocumentalSummary unset.
uint32_t LlegeixResum(const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    DESCRIPCIO_GENERAL_MD &dg = md->DescripcioGeneral;
    if (LlegeixCadenaNivell2(rel, "OVERVIEW", "summary", 0, md, flags, &dg.summary))
        return NIVELL2_VALOR_ERRONI;
    char **t = dg.summary.text;
    if (t[0] && strcmp(t[0], MARCA_BD_DOCUMENTAL) == 0)
    {
        if (LlegeixDocumentBDDocumental(DOC_BD_RESUM, md, 0) == DOC_BD_FET) dg.DocumentalSummary = 1;
        return 0;
    }
    if (!(flags & SUFIX_IDIOMA_MD_PRIMER)) return 0;
    for (int k = 1; k < N_IDIOMES_CADENA_MULTIIDIOMA; k++)
    {
        if (!t[k] || strcmp(t[k], MARCA_BD_DOCUMENTAL) != 0) continue;
        // The database reading works on the record, not on a given slot, so the texts are swapped
        // first: the old first text moves to slot k and slot 0 is emptied to receive the summary.
        // The marker is kept aside until the outcome is known.
        char *marca = t[k], *primer = t[0];
        t[k] = primer;
        t[0] = nullptr;
        if (LlegeixDocumentBDDocumental(DOC_BD_RESUM, md, 0) == DOC_BD_FET)
        {
            dg.DocumentalSummary = 1;
            free(marca);
        }
        else
        {
            // Undoes the swap: anything the failed call left in slot 0 is released and both texts
            // return to their places, so each pointer keeps a single owner.
            free(t[0]);
            t[0] = primer;
            t[k] = marca;
        }
        // Only the first slot holding the marker is handled.
        break;
    }
    return 0;
}

// Two layouts are accepted. With ContentMaintenanceCode the code is read, then a period or,
// lacking one, a free text; without it, ContentMaintenance alone holds either a known frequency
// name or free text.
uint32_t LlegeixManteniment(const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    DESCRIPCIO_GENERAL_MD &dg = md->DescripcioGeneral;
    char valor[512];
    const bool amb_codi = ExisteixClauINI("OVERVIEW", "ContentMaintenanceCode", rel);
    if (amb_codi)
    {
        LlegeixCadenaINI("OVERVIEW", "ContentMaintenanceCode", "", valor, sizeof valor, rel);
        // A code key that is present but blank is wrong, whereas a missing or blank old key just
        // means no maintenance. Both return before the record is touched.
        if (EsCadenaEnBlanc(valor)) return NIVELL2_VALOR_ERRONI;
    }
    else
    {
        LlegeixCadenaINI("OVERVIEW", "ContentMaintenance", "", valor, sizeof valor, rel);
        if (EsCadenaEnBlanc(valor)) return 0;
    }
    auto *m = static_cast<MANTENIMENT_CONTINGUT *>(calloc(1, sizeof(MANTENIMENT_CONTINGUT)));
    if (!m)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return NIVELL2_VALOR_ERRONI;
    }
    // The old value is released only once the new block exists, so running out of memory leaves
    // the record as it was.
    if (dg.ContentMaintenance)
    {
        AlliberaMantenimentContingut(dg.ContentMaintenance);
        free(dg.ContentMaintenance);
    }
    dg.ContentMaintenance = m;
    if (!amb_codi)
    {
        const uint8_t fila = CercaFrequenciaMantenimentPerNom(valor);
        // Row 0 is treated like a name not found: the text is kept as free text under the
        // "asNeeded" row, so the words of the file are not lost.
        if (fila == NO_TROBADA_FREQUENCIA || fila == 0)
        {
            m->ContentMaintenanceCode = FILA_SEGONS_NECESSITAT;
            m->ContentMaintenance.text[0] = strdup(valor);
            if (!m->ContentMaintenance.text[0])
            {
                MostraErrorMissatge(msg_general::No_mem);
                return NIVELL2_VALOR_ERRONI;
            }
        }
        else
            m->ContentMaintenanceCode = fila;
        return 0;
    }
    uint32_t resultat = 0;
    long codi;
    if (LlegeixEnter(valor, &codi))
        m->ContentMaintenanceCode = DonaIndexFrequenciaManteniment(static_cast<uint32_t>(codi));
    else
    {
        MostraErrorMissatge(msg_general::Parametre_s_seccio_s_fitxer_s_erroni_ignorat,
                            "ContentMaintenanceCode", "OVERVIEW", rel);
        resultat |= NIVELL2_VALOR_ERRONI;
    }
    LlegeixCadenaINI("OVERVIEW", "ContentMaintenancePeriode", "", valor, sizeof valor, rel);
    if (!EsCadenaEnBlanc(valor))
    {
        // A period that can be read overrides the code: a code of another row together with "P1Y"
        // ends as "asNeeded" with the period. The free text is not read once the period key has
        // content.
        m->ContentMaintenancePeriode = LlegeixPeriodeISO8601(valor);
        if (m->ContentMaintenancePeriode) m->ContentMaintenanceCode = FILA_SEGONS_NECESSITAT;
        return resultat;
    }
    if (LlegeixCadenaNivell2(rel, "OVERVIEW", "ContentMaintenance", 0, md, flags, &m->ContentMaintenance))
        return resultat | NIVELL2_VALOR_ERRONI;
    // Free text in at least one language overrides the code in the same way.
    for (const char *text : m->ContentMaintenance.text)
        if (text) m->ContentMaintenanceCode = FILA_SEGONS_NECESSITAT;
    return resultat;
}

// A section whose only content is a role other than the unknown one is still kept, since every
// condition here must hold for the party to be dropped.
bool EsOrganismeBuit(const RESPONSABLE &r)
{
    return r.rol == ROL_DESCONEGUT && r.origen == 0 && !r.IndividualName[0] && !r.PositionName[0] &&
           !r.OrganisationName[0] && r.contacte.nOnlineResource == 0;
}

// The old keys, one organisation each.
std::vector<std::pair<uint8_t, std::string>> OrganismesAntics(const char *rel)
{
    std::vector<std::pair<uint8_t, std::string>> r;
    char valor[MIDA_TEXT_MD];
    // The unnumbered Coordinador counts only when there is no numbered one, so the same party is
    // not taken twice.
    if (ComptaClausNumeradesINI("OVERVIEW", "Coordinador", rel, 1) == 0)
    {
        LlegeixCadenaINI("OVERVIEW", "Coordinador", "", valor, MIDA_NOM_RESPONSABLE, rel);
        if (!EsCadenaEnBlanc(valor)) r.emplace_back(0, valor);
    }
    // The result is ordered by role and then by number: Coordinador1, Promotor1 and Promotor2 give
    // roles 0, 1, 1.
    for (uint8_t rol = 0; rol < 4; rol++)
    {
        const int n = ComptaClausNumeradesINI("OVERVIEW", CLAUS_ORGANISMES_ANTICS[rol], rel, 1);
        for (int i = 1; i <= n; i++)
        {
            LlegeixCadenaINI("OVERVIEW",
                             (std::string(CLAUS_ORGANISMES_ANTICS[rol]) + std::to_string(i)).c_str(), "",
                             valor, sizeof valor, rel);
            if (valor[0]) r.emplace_back(rol, valor);
        }
    }
    return r;
}

uint32_t LlegeixOrganismes(const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    DESCRIPCIO_GENERAL_MD &dg = md->DescripcioGeneral;
    // The parties own memory of their own, so each is released before the array that holds them.
    for (uint32_t i = 0; dg.Organismes && i < dg.nOrganismes; i++)
        AlliberaResponsable(&dg.Organismes[i]);
    free(dg.Organismes);
    dg.Organismes = nullptr;
    dg.nOrganismes = 0;

    const uint32_t versio = LlegeixVersMetaDades(rel);
    // Numbered sections are expected from version 4.2 on: 4.1 takes the old keys, 4.2 and 5.0 take
    // nOrganismes and its sections.
    const bool moderna = versio >= 5 || (versio == 4 && LlegeixSubVersMetaDades(rel) >= 2);
    uint32_t resultat = 0, n = 0;
    std::vector<std::pair<uint8_t, std::string>> antics;
    if (moderna)
    {
        char valor[512];
        LlegeixCadenaINI("OVERVIEW", "nOrganismes", "", valor, sizeof valor, rel);
        char *fi = nullptr;
        const unsigned long v = strtoul(valor, &fi, 10);
        // The whole text must be a number, so "3x" is refused. The sign is tested apart because
        // strtoul accepts "-1" and wraps it to a huge count.
        if (!EsCadenaEnBlanc(valor) && (fi == valor || *fi || valor[0] == '-' || v > 0xFFFFFFFFul))
        {
            MostraErrorValorClau(valor, "nOrganismes", "OVERVIEW", rel);
            resultat |= NIVELL2_VALOR_ERRONI;
        }
        else if (!EsCadenaEnBlanc(valor))
            n = static_cast<uint32_t>(v);
    }
    else
    {
        antics = OrganismesAntics(rel);
        n = static_cast<uint32_t>(antics.size());
    }
    if (n == 0) return resultat;
    auto *orgs = static_cast<RESPONSABLE *>(calloc(n, sizeof(RESPONSABLE)));
    if (!orgs)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return resultat | NIVELL2_VALOR_ERRONI;
    }
    // The array is attached before it is filled because the section reader receives the record and
    // the slot index. Slots not reached yet are zero from calloc.
    dg.Organismes = orgs;
    dg.nOrganismes = n;
    uint32_t guardats = 0;
    uint8_t autor = 0;
    const uint32_t flags_responsable = (flags & SUFIX_IDIOMA_MD_PRIMER) ? RESPONSABLE_REL_SUFIX_PRIMER : 0;
    for (uint32_t i = 0; i < n; i++)
    {
        // A rejected party does not advance `guardats`, so the next one reuses its slot and the
        // kept ones stay contiguous. The section number follows `i` instead: if section 2 is
        // empty, section 3 lands in slot 1.
        RESPONSABLE &r = orgs[guardats];
        InicialitzaResponsable(&r);
        if (!moderna)
        {
            r.rol = antics[i].first;
            CopiaCadenaLimitada(r.OrganisationName, antics[i].second.c_str(), sizeof r.OrganisationName);
            guardats++;
            continue;
        }
        const std::string seccio = PREFIX_ORGANISME + std::to_string(i + 1);
        const int llegit =
            LlegeixResponsableREL(&r, seccio.c_str(), rel, ROL_DESCONEGUT, md->MetaMetaDades.MDIdiom.idioma,
                                  flags_responsable, true, md, guardats, &autor);
        if (llegit == RESPONSABLE_REL_LLEGIT && !EsOrganismeBuit(r))
        {
            guardats++;
            continue;
        }
        resultat |= static_cast<uint32_t>(llegit);
        // The slot is about to be initialised again or cut off, so what the reader put in it must
        // be released now.
        AlliberaResponsable(&r);
    }
    dg.nOrganismes = guardats;
    if (guardats == 0)
    {
        free(orgs);
        dg.Organismes = nullptr;
        return resultat;
    }
    if (guardats < n)
        if (auto *ajustat = static_cast<RESPONSABLE *>(realloc(orgs, guardats * sizeof(RESPONSABLE))))
            dg.Organismes = ajustat;
    // Sorting must precede the search for the author, because the database call is given the
    // party's final index.
    qsort(dg.Organismes, guardats, sizeof(RESPONSABLE), OrdenaResponsables);
    if (autor)
        for (uint32_t i = 0; i < guardats; i++)
            if (dg.Organismes[i].rol == ROL_AUTOR &&
                dg.Organismes[i].origen == ORIGEN_BD_DOCUMENTAL_RESPONSABLE)
            {
                if (LlegeixDocumentBDDocumental(DOC_BD_AUTORS, md, i) != DOC_BD_FET)
                    resultat |= NIVELL2_VALOR_ERRONI;
                // One documentary author is enough; EsOrganismeADesar likewise saves just the
                // first of them.
                break;
            }
    return resultat;
}

uint32_t LlegeixMidaUsuari(const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    ASPECTES_TECNICS_MD &at = md->DescripcioGeneral.AspectesTecnics;
    // Reset before reading, so that a missing key or a wrong value leaves "no value" instead of
    // the previous size.
    at.MidaUsuari = VALOR_SENSE_MD;
    at.DocumentalMidaUsuari = 0;
    char valor[512];
    LlegeixCadenaINI(SECCIO_ASPECTES, "MidaUsuari", "", valor, sizeof valor, rel);
    uint32_t resultat = 0;
    if (strcmp(valor, MARCA_BD_DOCUMENTAL) == 0)
    {
        const int r = LlegeixDocumentBDDocumental(DOC_BD_MIDA_FITXER, md, 0);
        if (r == DOC_BD_FET)
            at.DocumentalMidaUsuari = 1;
        else if (r == 3)
            at.MidaUsuari = VALOR_SENSE_MD;
    }
    else if (!EsCadenaEnBlanc(valor))
    {
        // The completed text may be null, in which case the text as read is converted.
        const char *complet = CompletaXifresSignificatives(valor);
        char *fi = nullptr;
        const double v = strtod(complet ? complet : valor, &fi);
        // Blanks after the number are allowed, other text is not: "12.5 " is accepted and "12.5
        // MB" refused. Infinity and NaN are refused too.
        while (fi && EsBlanc(*fi))
            fi++;
        if (fi && !*fi && std::isfinite(v))
            at.MidaUsuari = v;
        else
        {
            MostraErrorMissatge(msg_general::Param_s_s_incorrecte_Usare_s, "MidaUsuari", rel, "2.9e+301");
            resultat |= NIVELL2_VALOR_ERRONI;
        }
    }
    // The description explains a size, so it is read only when there is one, in the file or in the
    // database.
    if ((EsValorNivell2(at.MidaUsuari) || at.DocumentalMidaUsuari) &&
        LlegeixCadenaNivell2(rel, SECCIO_ASPECTES, "DescMidaUsuari", 0, md, flags, &at.DescMidaUsuari))
        resultat |= NIVELL2_VALOR_ERRONI;
    return resultat;
}
} // namespace

// Failures in titles, purpose or the text of ActualizationDate return at once and leave the later
// topics unread; the others add their bit and the reading goes on. Creation date, content type,
// platform and extent are read only while FitxerRELPropi is blank.
uint32_t LlegeixMetaDadesNivell2(const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    DESCRIPCIO_GENERAL_MD &dg = md->DescripcioGeneral;
    uint32_t resultat = LlegeixTitolsAlternatius(rel, md);
    if (resultat) return resultat;

    if (ExisteixClauINI(SECCIO_IDENTIFICACIO, "topicCategory", rel))
    {
        char valor[512];
        LlegeixCadenaINI(SECCIO_IDENTIFICACIO, "topicCategory", "", valor, sizeof valor, rel);
        // Wrong categories are shown to the user but add no bit to the result.
        if (LlegeixCategoriesTematiques(valor, &md->Identificacio.topicCategory))
            MostraErrorValorClau("", "topicCategory", SECCIO_IDENTIFICACIO, rel);
    }
    // The old list is handed over and the returned one takes its place, so pointers to the former
    // list must not be kept across this call.
    md->Identificacio.language = LlegeixLlistaIdiomesREL(
        &md->Identificacio.nLanguage, md->Identificacio.language, SECCIO_IDENTIFICACIO, "language", rel);
    resultat |= LlegeixParaulesClau(rel, md, flags);

    resultat |= LlegeixResum(rel, md, flags);
    if (LlegeixCadenaNivell2(rel, "OVERVIEW", "purpose", 0, md, flags, &dg.purpose))
        return resultat | NIVELL2_VALOR_ERRONI;
    if (SenseRELPropi(md)) resultat |= LlegeixDataCreacio(rel, md);

    char *text = nullptr;
    if (!LlegeixTextNivell2(rel, "OVERVIEW", "ActualizationDate", &text))
        return resultat | NIVELL2_VALOR_ERRONI;
    // An absent key leaves the dates already in the record; only a text that was found replaces
    // them.
    if (text)
    {
        free(dg.ActualizationDate);
        dg.ActualizationDate = nullptr;
        dg.nActualizationDate = 0;
        size_t n = 0;
        const uint8_t sense_hora_solar = 0;
        // With no buffer and a limit of 0 the list is returned as a new block, unlike in
        // LlegeixDataCreacio, where the interval is supplied.
        dg.ActualizationDate = LlegeixLlistaIntervalsDates(&n, 0, nullptr, text, "OVERVIEW",
                                                           "ActualizationDate", rel, &sense_hora_solar, true);
        dg.nActualizationDate = dg.ActualizationDate ? static_cast<uint32_t>(n) : 0;
        if (!dg.ActualizationDate) resultat |= NIVELL2_VALOR_ERRONI;
        free(text);
    }

    resultat |= LlegeixManteniment(rel, md, flags);
    resultat |= LlegeixOrganismes(rel, md, flags);

    if (SenseRELPropi(md))
    {
        dg.CoverageContentType = 0;
        if (EsRaster(md))
        {
            char defecte[16], valor[512];
            // The code of row 0 is the default, so a raster without this key is read as if the
            // file held that code. This matches DesaMetaDadesNivell2, which writes no key for row
            // 0.
            snprintf(defecte, sizeof defecte, FORMAT_CODI_ISO, DonaCodiTipusContingut(0));
            LlegeixCadenaINI("OVERVIEW", "CoverageContentType", defecte, valor, sizeof valor, rel);
            long codi;
            if (LlegeixEnter(valor, &codi))
                dg.CoverageContentType = DonaIndexTipusContingut(static_cast<uint32_t>(codi));
            else
            {
                MostraErrorMissatge(msg_general::Parametre_s_seccio_s_fitxer_s_erroni_ignorat,
                                    "CoverageContentType", "OVERVIEW", rel);
                resultat |= NIVELL2_VALOR_ERRONI;
            }
        }
    }

    resultat |= LlegeixRestriccionsREL(rel, md, flags);
    resultat |= LlegeixMidaUsuari(rel, md, flags);
    if (SenseRELPropi(md) && EsRaster(md) && LlegeixPlataformaInstrumentREL(rel, md))
        resultat |= NIVELL2_VALOR_ERRONI;
    resultat |= LlegeixDistribucioREL(rel, md, flags);
    if (SenseRELPropi(md)) resultat |= LlegeixAmbitNivell2(rel, md, flags);
    return resultat;
}

namespace
{
// Checking first means that an absent key causes no write, and so no write error.
uint32_t EsborraSiHiEs(const char *rel, const char *seccio, const char *clau)
{
    return ExisteixClauINI(seccio, clau, rel) ? EscriuClauNivell2(rel, seccio, clau, nullptr) : 0;
}

// Numbered keys prefix + n, from `des_de` on, deleted while they hold a value.
uint32_t EsborraNumeradesDes(const char *rel, const char *seccio, const char *prefix, uint32_t des_de)
{
    uint32_t r = 0;
    for (uint32_t i = des_de;; i++)
    {
        const std::string clau = prefix + std::to_string(i);
        char valor[MIDA_CAMI];
        LlegeixCadenaINI(seccio, clau.c_str(), "", valor, sizeof valor, rel);
        // The first absent or empty number ends the run: starting at 3 with keys 3, 4 and 6, keys
        // 3 and 4 are deleted and 6 is not reached. The writers therefore number without gaps.
        if (!valor[0]) break;
        r |= EscriuClauNivell2(rel, seccio, clau.c_str(), nullptr);
    }
    return r;
}

uint32_t EsborraSeccio(const char *rel, const std::string &seccio)
{
    // A null key asks for the whole section to be removed, with everything in it.
    if (EscriuCadenaINI(seccio.c_str(), nullptr, nullptr, rel)) return 0;
    MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
    return NIVELL2_VALOR_ERRONI;
}

// A section without keys counts as absent, which is what ends the clean-up loops of
// DesaOrganismes.
bool SeccioAmbClaus(const char *rel, const std::string &seccio)
{
    size_t n = 0;
    char **claus = DonaClausSeccioINI(rel, seccio.c_str(), &n);
    if (claus) AlliberaClausSeccioINI(claus);
    return n > 0;
}

// Writes the text of every slot in use, the marker in the first slot when the value lives in the
// documentary database.
uint32_t EscriuCadenaDocumental(const char *rel, const char *seccio, const char *base,
                                const METADADES_CAPA *md, uint32_t flags, const CADENA_MULTIIDIOMA &cadena,
                                bool documental)
{
    uint32_t r = 0;
    for (int k = 0; k < N_IDIOMES_CADENA_MULTIIDIOMA; k++)
    {
        // Texts in slots that the record does not use are not written, even if they hold
        // something. Keys from before are not removed here, so the caller deletes them first.
        if (!SlotIdiomaUsatNivell2(md, k)) continue;
        const char *text = (k == 0 && documental) ? MARCA_BD_DOCUMENTAL : cadena.text[k];
        if (text) r |= EscriuClauNivell2(rel, seccio, ClauIdiomaNivell2(md, k, flags, base, 0).c_str(), text);
    }
    return r;
}

uint32_t DesaManteniment(const char *rel, const METADADES_CAPA *md, uint32_t flags)
{
    // All three keys go first, because period and text exclude each other and a change of kind
    // would leave the old one behind. An inherited or missing maintenance then ends with nothing
    // in the file.
    uint32_t r = EsborraSiHiEs(rel, "OVERVIEW", "ContentMaintenanceCode");
    r |= EsborraSiHiEs(rel, "OVERVIEW", "ContentMaintenancePeriode");
    r |= EsborraCadenaNivell2(rel, "OVERVIEW", "ContentMaintenance", 0);
    const DESCRIPCIO_GENERAL_MD &dg = md->DescripcioGeneral;
    const MANTENIMENT_CONTINGUT *m = dg.ContentMaintenance;
    if (!m || dg.OrigenContentMaintenance) return r;
    uint8_t fila = m->ContentMaintenanceCode;
    bool amb_text = false;
    for (int k = 0; k < N_IDIOMES_CADENA_MULTIIDIOMA; k++)
        amb_text |= SlotIdiomaUsatNivell2(md, k) && m->ContentMaintenance.text[k];
    // The same precedence as when reading: a period hides the text, and either one forces the
    // "asNeeded" row whatever code the record holds.
    if (m->ContentMaintenancePeriode)
    {
        char periode[128];
        if (EscriuPeriodeISO8601(periode, sizeof periode, m->ContentMaintenancePeriode))
            r |= EscriuClauNivell2(rel, "OVERVIEW", "ContentMaintenancePeriode", periode);
        fila = FILA_SEGONS_NECESSITAT;
    }
    else if (amb_text)
    {
        r |= EscriuCadenaNivell2(rel, "OVERVIEW", "ContentMaintenance", 0, md, flags, &m->ContentMaintenance);
        fila = FILA_SEGONS_NECESSITAT;
    }
    char codi[16];
    snprintf(codi, sizeof codi, FORMAT_CODI_ISO, DonaCodiFrequenciaManteniment(fila));
    return r | EscriuClauNivell2(rel, "OVERVIEW", "ContentMaintenanceCode", codi);
}

uint32_t DesaOrganismes(const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    DESCRIPCIO_GENERAL_MD &dg = md->DescripcioGeneral;
    uint32_t r = 0;
    if (!(flags & NIVELL2_SENSE_CANVIS))
    {
        // Every save that may change data makes sure that the configured processor is among the
        // parties. It is compared with the present ones first, so repeated saves do not add it
        // again; without a configured one nothing is added.
        const RESPONSABLE *defecte = DonaOrganismePerDefecte(FITXER_PARAMETRES, ROL_PROCESSADOR);
        bool hi_es = !defecte;
        for (uint32_t i = 0; !hi_es && dg.Organismes && i < dg.nOrganismes; i++)
            hi_es = ComparaResponsables(&dg.Organismes[i], defecte, 0) == 0;
        if (!hi_es && AfegeixResponsable(&dg.Organismes, &dg.nOrganismes, defecte)) r |= NIVELL2_VALOR_ERRONI;
    }
    // Counted after the default party may have been added, so that the number written includes it.
    const uint32_t n = ComptaOrganismesADesar(md);
    if (n == 0)
        r |= EsborraSiHiEs(rel, "OVERVIEW", "nOrganismes");
    else
        r |= EscriuClauNivell2(rel, "OVERVIEW", "nOrganismes", std::to_string(n).c_str());
    const uint32_t flags_responsable = (flags & SUFIX_IDIOMA_MD_PRIMER) ? RESPONSABLE_REL_SUFIX_PRIMER : 0;
    uint32_t escrits = 0;
    bool autor_documental = false;
    for (uint32_t i = 0; dg.Organismes && i < dg.nOrganismes; i++)
    {
        const RESPONSABLE &o = dg.Organismes[i];
        if (!EsOrganismeADesar(o, &autor_documental)) continue;
        // Sections are numbered by parties written, not by position in the list, so skipped ones
        // leave no gap and the last number equals nOrganismes.
        const std::string seccio = PREFIX_ORGANISME + std::to_string(++escrits);
        if (EscriuResponsableREL(&o, seccio.c_str(), rel, ROL_DESCONEGUT, md->MetaMetaDades.MDIdiom.idioma,
                                 flags_responsable))
            r |= NIVELL2_VALOR_ERRONI;
    }
    // Removes what a longer earlier list left: with 3 parties written and 5 in the file, sections
    // 4 and 5 go. Section numbers are tried upwards until one has no keys.
    for (uint32_t k = escrits + 1;; k++)
    {
        const std::string seccio = PREFIX_ORGANISME + std::to_string(k);
        if (!SeccioAmbClaus(rel, seccio)) break;
        for (uint32_t j = 1;; j++)
        {
            const std::string recurs = seccio + ":" + PREFIX_RECURS_EN_LINIA + std::to_string(j);
            if (!SeccioAmbClaus(rel, recurs)) break;
            // The online resources go before their party's section. In the other order, a save
            // interrupted in between would leave them unreachable, since the loop stops at a party
            // section without keys.
            r |= EsborraSeccio(rel, recurs);
        }
        r |= EsborraSeccio(rel, seccio);
    }
    // The keys of the old layout are dropped because the numbered sections now hold the parties.
    r |= EsborraNumeradesDes(rel, "OVERVIEW", "Coordinador", 1);
    r |= EsborraSiHiEs(rel, "OVERVIEW", "Coordinador");
    for (const char *clau : {"Promotor", "Editor", "Distribuidor"})
        r |= EsborraNumeradesDes(rel, "OVERVIEW", clau, 1);
    return r;
}

uint32_t DesaMidaUsuari(const char *rel, const METADADES_CAPA *md, uint32_t flags)
{
    const ASPECTES_TECNICS_MD &at = md->DescripcioGeneral.AspectesTecnics;
    // The description goes first in every case, so when there is no size neither key remains.
    uint32_t r = EsborraCadenaNivell2(rel, SECCIO_ASPECTES, "DescMidaUsuari", 0);
    if (at.DocumentalMidaUsuari)
        r |= EscriuClauNivell2(rel, SECCIO_ASPECTES, "MidaUsuari", MARCA_BD_DOCUMENTAL);
    else if (EsValorNivell2(at.MidaUsuari))
        r |= EscriuClauNivell2(rel, SECCIO_ASPECTES, "MidaUsuari",
                               FormataNombreNivell2(at.MidaUsuari, 16).c_str());
    else
        return r | EsborraSiHiEs(rel, SECCIO_ASPECTES, "MidaUsuari");
    return r | EscriuCadenaNivell2(rel, SECCIO_ASPECTES, "DescMidaUsuari", 0, md, flags, &at.DescMidaUsuari);
}
} // namespace

uint32_t DesaMetaDadesNivell2(const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    const IDENTIFICACIO_MD &id = md->Identificacio;
    DESCRIPCIO_GENERAL_MD &dg = md->DescripcioGeneral;
    // Both checks on the titles run before the first write, so an inconsistent list leaves the
    // file as it was.
    if (id.nAlternateTitle && !id.AlternateTitle)
    {
        ErrorIntern(__LINE__, "md_niv2");
        return NIVELL2_VALOR_ERRONI;
    }
    for (uint32_t i = 0; i < id.nAlternateTitle; i++)
        if (EsCadenaEnBlanc(id.AlternateTitle[i].text))
        {
            ErrorIntern(__LINE__, "md_niv2");
            return NIVELL2_VALOR_ERRONI;
        }
    uint32_t titols = 0;
    for (uint32_t i = 0; i < id.nAlternateTitle; i++)
    {
        const TITOL_ALTERNATIU_MD &t = id.AlternateTitle[i];
        if (t.origen) continue;
        // Only titles that are not inherited take a number: own "A", inherited "B", own "C" are
        // written as AlternateTitle1 and AlternateTitle2, and the deletion below starts at 3.
        const std::string clau = "AlternateTitle" + std::to_string(++titols);
        if (EscriuClauNivell2(rel, SECCIO_IDENTIFICACIO, clau.c_str(),
                              t.documental ? MARCA_BD_DOCUMENTAL : t.text))
            return NIVELL2_VALOR_ERRONI;
    }
    uint32_t resultat = EsborraNumeradesDes(rel, SECCIO_IDENTIFICACIO, "AlternateTitle", titols + 1);

    const char *categories = DonaCodisCategoriesTematiques(&id.topicCategory);
    if (categories && !EsCadenaEnBlanc(categories))
        resultat |= EscriuClauNivell2(rel, SECCIO_IDENTIFICACIO, "topicCategory", categories);
    else
        resultat |= EsborraSiHiEs(rel, SECCIO_IDENTIFICACIO, "topicCategory");
    const char *idiomes = DonaLlistaIdiomesMD(id.nLanguage, id.language);
    if (idiomes && !EsCadenaEnBlanc(idiomes))
        resultat |= EscriuClauNivell2(rel, SECCIO_IDENTIFICACIO, "language", idiomes);
    else
        resultat |= EsborraSiHiEs(rel, SECCIO_IDENTIFICACIO, "language");
    if (DesaParaulesClau(rel, md, flags)) resultat |= NIVELL2_VALOR_ERRONI;

    // Every language key is deleted before writing, so a language that lost its text leaves none
    // behind, and an inherited summary ends with no key at all.
    resultat |= EsborraCadenaNivell2(rel, "OVERVIEW", "summary", 0);
    if (!dg.OrigenSummary)
        resultat |=
            EscriuCadenaDocumental(rel, "OVERVIEW", "summary", md, flags, dg.summary, dg.DocumentalSummary);
    resultat |= EsborraCadenaNivell2(rel, "OVERVIEW", "purpose", 0);
    if (!dg.OrigenPurpose)
        resultat |= EscriuCadenaNivell2(rel, "OVERVIEW", "purpose", 0, md, flags, &dg.purpose);

    // This must be decided before calling DesaDataCreacio, which could compute a date from the
    // files again and write it back.
    if ((flags & NIVELL2_ESBORRA_DATA_CREACIO) || dg.CreationDate.marca == 7)
        resultat |= EsborraSiHiEs(rel, "OVERVIEW", CLAU_DATA_CREACIO);
    else if (DesaDataCreacio(rel, md, flags))
        return resultat | NIVELL2_VALOR_ERRONI;

    char *dates = nullptr;
    // Without dates `dates` stays null, and the branch below then deletes the key instead of
    // writing it.
    if (dg.ActualizationDate && dg.nActualizationDate &&
        EscriuLlistaIntervalsDates(&dates, dg.nActualizationDate, dg.ActualizationDate, true))
        return resultat | NIVELL2_VALOR_ERRONI;
    if (dates && !EsCadenaEnBlanc(dates))
        resultat |= EscriuClauNivell2(rel, "OVERVIEW", "ActualizationDate", dates);
    else
        resultat |= EsborraSiHiEs(rel, "OVERVIEW", "ActualizationDate");
    free(dates);

    resultat |= DesaManteniment(rel, md, flags);
    resultat |= DesaOrganismes(rel, md, flags);

    // The key is removed for anything but a raster, so a layer that changed kind does not keep a
    // content type.
    if (EsRaster(md) && dg.CoverageContentType != 0)
    {
        char codi[16];
        snprintf(codi, sizeof codi, FORMAT_CODI_ISO, DonaCodiTipusContingut(dg.CoverageContentType));
        resultat |= EscriuClauNivell2(rel, "OVERVIEW", "CoverageContentType", codi);
    }
    else
        resultat |= EsborraSiHiEs(rel, "OVERVIEW", "CoverageContentType");

    resultat |= DesaMidaUsuari(rel, md, flags);
    resultat |= DesaRestriccionsREL(rel, md, flags);
    if (EsRaster(md) && EscriuPlataformaInstrumentREL(rel, md))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
        resultat |= NIVELL2_VALOR_ERRONI;
    }
    bool qualitat_fallida = false;
    resultat |= DesaAmbitNivell2(rel, md, flags, &qualitat_fallida);
    // A failure in the quality part ends the save with a plain 1, dropping the bits gathered so
    // far and leaving the distribution unwritten.
    if (qualitat_fallida) return 1;
    return resultat | DesaDistribucioREL(rel, md, flags);
}

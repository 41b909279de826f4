/*
 * Fills the core properties record of a package from layer metadata. The document function walks
 * the dependency list with messages silenced until one layer's metadata reads, then hands it to
 * the metadata function, which copies each text into the record. Those copies belong to the record
 * and are released together when one of them fails.
 */
#include "kxz/core_properties.h"

#include "docrel/codelist_sets.h"
#include "general/date_texts.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/geographic_description.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/rel_kinds.h"
#include "settings/responsible_parties.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Must hold memory from malloc or strdup, because it is released with free.
char *NOM_USUARI_ACTUAL = nullptr;

void ReiniciaNomUsuariActual()
{
    free(NOM_USUARI_ACTUAL);
    NOM_USUARI_ACTUAL = nullptr;
}

namespace
{
// A copy with every CR LF made one blank; null for a null text.
std::string SenseSalts(const char *text)
{
    std::string s;
    for (const char *p = text; *p; ++p)
    {
        // Only the pair becomes a blank; a lone CR or LF is copied. Looking at p[1] stays within
        // the text, since after a CR it is at worst the terminator.
        if (p[0] == '\r' && p[1] == '\n')
        {
            s += ' ';
            ++p;
        }
        else
            s += *p;
    }
    return s;
}

// The old pointer is overwritten without being freed, so the field must own nothing beforehand.
bool Copia(char **desti, const std::string &text)
{
    *desti = strdup(text.c_str());
    return *desti != nullptr;
}

// Years 0 and 9999 count as no date and give an empty text.
void CopiaData(char *desti, const DATA_HORA *data)
{
    const char *iso = data->any != 0 && data->any != 9999 ? DonaDataISO8601(data) : nullptr;
    CopiaCadenaLimitada(desti, iso ? iso : "", 31);
}
} // namespace

int OmplePropietatsNucliMD(PROPIETATS_NUCLI_OPC *p, const METADADES_CAPA *md, const char *usuari)
{
    // The record must be zeroed or validly filled on entry, since its texts are released first.
    // Clearing it afterwards leaves null in the fields that get no text and lets the failure path
    // release a half-filled record.
    AlliberaPropietatsNucli(p);
    memset(p, 0, sizeof *p);
    const IDENTIFICACIO_MD &id = md->Identificacio;
    const DESCRIPCIO_GENERAL_MD &dg = md->DescripcioGeneral;
    bool ok = Copia(&p->Titol, id.DatasetTitle[0]);
    if (ok && dg.summary.text[0]) ok = Copia(&p->Tema, SenseSalts(dg.summary.text[0]));
    if (ok && dg.nOrganismes > 0 && dg.Organismes)
        ok = Copia(&p->Creador, dg.Organismes[0].IndividualName[0] ? dg.Organismes[0].IndividualName
                                                                    : dg.Organismes[0].OrganisationName);
    const char *qui = usuari ? usuari : NOM_USUARI_ACTUAL;
    if (ok && qui) ok = Copia(&p->ModificatPer, qui);
    if (ok && id.nLanguage > 0 && id.language) ok = Copia(&p->Idioma, id.language[0].codi);
    p->Versio = 1;
    p->SubVersio = 0;
    if (ok && dg.AspectesTecnics.comment.text[0])
        ok = Copia(&p->Descripcio, SenseSalts(dg.AspectesTecnics.comment.text[0]));
    if (ok)
    {
        const char *categories = DonaNomsCategoriesTematiques(&id.topicCategory, ", ");
        if (categories && *categories) ok = Copia(&p->ParaulesClau, categories);
    }
    if (ok) ok = Copia(&p->Identificador, md->FileIdentifier);
    if (md->Ambit.nContentDate > 0 && md->Ambit.ContentDate) CopiaData(p->Creat, &md->Ambit.ContentDate[0].inici);
    CopiaData(p->Modificat, &dg.CreationDate.inici);
    if (ok) ok = Copia(&p->EstatContingut, "Final");
    if (ok)
    {
        char *geo = OmpleDescripcioGeograficaMD(md);
        if (geo && *geo) ok = Copia(&p->Categoria, geo);
        // This text is owned here and freed whether or not it was copied; the category names above
        // are not.
        free(geo);
    }
    if (ok) return 0;
    AlliberaPropietatsNucli(p);
    MostraErrorMissatge(msg_general::No_mem);
    return 1;
}

int OmplePropietatsNucliDocument(PROPIETATS_NUCLI_OPC *p, const LLISTA_DEPENDENCIES *llista, const char *usuari)
{
    // Clears without releasing, so the record must not own texts on entry.
    memset(p, 0, sizeof *p);
    const uint8_t sense = SENSE_MISSATGES, sense_sac = SENSE_MISSATGES_SAC;
    SENSE_MISSATGES = SENSE_MISSATGES_SAC = 1;
    for (uint32_t i = 0; llista && llista->Noms && i < llista->nNoms; ++i)
    {
        // The copy's path is preferred to the original name when the list has one.
        const char *nom = llista->Copies[i] ? llista->Copies[i] : llista->Noms[i];
        char ext[16];
        if (!KxIgualsSenseCas1252(DonaExtensio(ext, sizeof ext, nom), "rel") || ComprovaAccesFitxer(nom, 0) != 0)
            continue;
        if (DonaTipusREL(nom, nullptr) != 1 && !EsCapaGeoDatabaseSDE(nom)) continue;
        METADADES_CAPA *md = nullptr;
        const uint32_t r = LlegeixMetaDades(nom, &md, nullptr, LLEGEIX_MD_SENSE_TAULES);
        if (r & MD_LLEGIDA_NO_USABLE)
        {
            AlliberaMetaDades(md);
            continue;
        }
        // The flags are restored before filling, so that a memory failure there can be reported.
        SENSE_MISSATGES = sense;
        SENSE_MISSATGES_SAC = sense_sac;
        if (md) OmplePropietatsNucliMD(p, md, usuari);
        AlliberaMetaDades(md);
        // The search ends at the first layer that reads, and 0 is returned even if filling failed,
        // which leaves the record released.
        return 0;
    }
    SENSE_MISSATGES = sense;
    SENSE_MISSATGES_SAC = sense_sac;
    return 0;
}

/*
 * Finds the level records of a merged record, sets the order in which levels are consulted, and
 * appends entries of one level to a merged list. The order tables feed the merge steps, which pass
 * each source with its origin to the appending functions; the list ones share AfegeixNous and
 * differ in how they compare, copy and stamp. Their destination arrays must already have room.
 * Only the aggregation list grows here, by one entry for the Multiseries.
 */
#include "docrel/hierarchy_levels.h"

#include "general/ini.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_compare.h"
#include "rel/metadata_copy.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Name of this unit in internal-error messages.
const char *const MODUL = "mdjerarq";

// Rows of the association-type and initiative-type lists that a Multiseries entry takes.
const uint8_t ASSOCIACIO_OBRA_MAJOR = 2; // "lagerWorkCitation"
const uint8_t INICIATIVA_COL_LECCIO = 2; // "collection"
const char *const ENTITAT_MULTISERIE = "##Multiserie##";

} // namespace

METADADES_CAPA *DonaMDNivell(METADADES_CAPA *md, int slot)
{
    if (!md || !md->MetaDadesPares || slot < 0 || slot >= N_PARES_MD) return nullptr;
    return &md->MetaDadesPares[slot];
}

METADADES_CAPA *DonaMDPropiNivells(METADADES_CAPA *md)
{
    if (!md || !md->MetaDadesPares) return nullptr;
    // Level 0 decides before the level name is looked at, so a record of that level gets slot 0
    // whatever its name.
    if (md->hierarchyLevel == NIVELL_JERARQUIC_CAPA) return DonaMDNivell(md, SLOT_NIVELL_CAPA_FULL);
    if (md->hierarchyLevelName == NOM_NIVELL_SERIE) return DonaMDNivell(md, SLOT_NIVELL_SERIE);
    return DonaMDNivell(md, SLOT_NIVELL_FULL);
}

int EsMDPropiDeCapa(const METADADES_CAPA *propi)
{
    return propi && propi->hierarchyLevel == NIVELL_JERARQUIC_CAPA ? 1 : 0;
}

// This order settles origins in the lists: a repeated entry keeps that of the first source, so one
// found in both Multiseries and own record is marked 3.
int DonaFontsUnioMD(METADADES_CAPA *md, const METADADES_CAPA *propi, FONT_NIVELL_MD fonts[4])
{
    int n = 0;
    fonts[n++] = {DonaMDNivell(md, SLOT_NIVELL_MULTISERIE), ORIGEN_MD_MULTISERIE};
    if (EsMDPropiDeCapa(propi))
    {
        // Slots and origins number these two levels the other way round: the Sheet is slot 2 with
        // origin 1, the Series slot 1 with origin 2.
        fonts[n++] = {DonaMDNivell(md, SLOT_NIVELL_FULL), ORIGEN_MD_FULL};
        fonts[n++] = {DonaMDNivell(md, SLOT_NIVELL_SERIE), ORIGEN_MD_SERIE};
    }
    fonts[n++] = {propi, ORIGEN_MD_PROPI};
    return n;
}

// Not the exact reverse of the union order: own and Multiseries change ends, but the Sheet comes
// before the Series in both.
int DonaCandidatsMD(METADADES_CAPA *md, const METADADES_CAPA *propi, FONT_NIVELL_MD candidats[4])
{
    int n = 0;
    candidats[n++] = {propi, ORIGEN_MD_PROPI};
    if (EsMDPropiDeCapa(propi))
    {
        candidats[n++] = {DonaMDNivell(md, SLOT_NIVELL_FULL), ORIGEN_MD_FULL};
        candidats[n++] = {DonaMDNivell(md, SLOT_NIVELL_SERIE), ORIGEN_MD_SERIE};
    }
    candidats[n++] = {DonaMDNivell(md, SLOT_NIVELL_MULTISERIE), ORIGEN_MD_MULTISERIE};
    return n;
}

uint16_t DonaMissatgeTipusObjecte(uint8_t objects)
{
    switch (objects)
    {
    case 'T':
        return msg_general::T_Punts;
    case 'A':
        return msg_general::T_Arcs;
    case 'N':
        return msg_general::T_Nodes;
    case 'P':
        return msg_general::T_Poligons;
    default:
        return 0;
    }
}

int HiHaTextMultiidioma(const CADENA_MULTIIDIOMA *cadena)
{
    if (!cadena) return 0;
    for (const char *t : cadena->text)
        if (t && !EsCadenaEnBlanc(t)) return 1;
    return 0;
}

int HiHaCategoriaTematica(const METADADES_CAPA *md)
{
    if (!md) return 0;
    // With 19 categories the mask is 0x7FFFF, which leaves out any bits above the flags.
    return (md->Identificacio.topicCategory.presencia & ((1u << N_CATEGORIES_TEMATIQUES_MD) - 1)) ? 1 : 0;
}

void AfegeixCategoriesTematiques(CATEGORIES_TEMATIQUES_MD *desti, const CATEGORIES_TEMATIQUES_MD *font,
                                 uint8_t origen)
{
    if (!desti || !font) return;
    if (origen > MAX_ORIGEN_CATEGORIA_MD)
    {
        ErrorIntern(__LINE__, MODUL);
        return;
    }
    for (int k = 0; k < N_CATEGORIES_TEMATIQUES_MD; k++)
        if (font->presencia & (1u << k))
        {
            // Flags are only added, and a later source overwrites the origin of a flag it repeats,
            // unlike the lists, where the first source keeps it.
            desti->presencia |= 1u << k;
            desti->origen[k] = origen;
        }
}

// Only the text decides equality, byte for byte; when a title repeats with another documental
// value, the value of the first one stays. The result of AfegeixNous is dropped because this copy
// cannot fail.
void AfegeixTitolsAlternatiusNous(IDENTIFICACIO_MD *desti, const IDENTIFICACIO_MD *font, uint8_t origen,
                                  uint32_t *n)
{
    if (!desti || !font) return;
    AfegeixNous(
        font->nAlternateTitle, font->AlternateTitle, desti->AlternateTitle, origen, n,
        [](const TITOL_ALTERNATIU_MD *a, const TITOL_ALTERNATIU_MD *b)
        { return strcmp(a->text, b->text) == 0; },
        [](TITOL_ALTERNATIU_MD *d, const TITOL_ALTERNATIU_MD *f)
        {
            memcpy(d->text, f->text, sizeof d->text);
            d->documental = f->documental;
            return 0;
        },
        [](TITOL_ALTERNATIU_MD *d, uint8_t o) { d->origen = o; });
}

void AfegeixIdiomesNous(IDIOMA_MD *desti, uint32_t n_font, const IDIOMA_MD *font, uint8_t origen, uint32_t *n)
{
    AfegeixNous(
        n_font, font, desti, origen, n,
        [](const IDIOMA_MD *a, const IDIOMA_MD *b)
        { return strncmp(a->codi, b->codi, MIDA_CODI_IDIOMA_MD) == 0; },
        [](IDIOMA_MD *d, const IDIOMA_MD *f)
        {
            memcpy(d->codi, f->codi, sizeof d->codi);
            d->codi[MIDA_CODI_IDIOMA_MD - 1] = '\0';
            return 0;
        },
        [](IDIOMA_MD *d, uint8_t o) { d->origen = o; });
}

int AfegeixResponsablesNous(uint32_t n_font, const RESPONSABLE *font, RESPONSABLE *desti, uint8_t origen,
                            uint32_t *n)
{
    return AfegeixNous(
        n_font, font, desti, origen, n,
        [](const RESPONSABLE *a, const RESPONSABLE *b) { return ComparaResponsables(a, b, 1) == 0; },
        [](RESPONSABLE *d, const RESPONSABLE *f)
        {
            // CopiaResponsable takes the source first, the reverse of the other copy functions
            // here.
            if (CopiaResponsable(f, d) == 0) return 0;
            // The half-made entry lies beyond *n, where no release of the counted entries would
            // reach it, so it is released here.
            AlliberaResponsable(d);
            return 1;
        },
        [](RESPONSABLE *d, uint8_t o) { d->heretat = o; });
}

int AfegeixRestriccionsNoves(uint32_t n_font, const RESTRICCIO_MD *font, RESTRICCIO_MD *desti, uint8_t origen,
                             uint32_t *n)
{
    return AfegeixNous(
        n_font, font, desti, origen, n,
        [](const RESTRICCIO_MD *a, const RESTRICCIO_MD *b)
        { return ComparaRestriccioMD(a, b, COMPARA_MD_SENSE_ORIGEN) == 0; },
        [](RESTRICCIO_MD *d, const RESTRICCIO_MD *f)
        {
            if (CopiaRestriccioMD(d, f) == 0) return 0;
            AlliberaRestriccioMD(d); // what the failed copy made
            return 1;
        },
        [](RESTRICCIO_MD *d, uint8_t o) { d->origen = o; });
}

int AfegeixDistribuidorsNous(uint32_t n_font, const DISTRIBUIDOR_MD *font, DISTRIBUIDOR_MD *desti,
                             uint8_t origen, uint32_t *n)
{
    // AfegeixNous stamps after the copy, so the origin given here replaces any copied from the
    // source record.
    return AfegeixNous(
        n_font, font, desti, origen, n,
        [](const DISTRIBUIDOR_MD *a, const DISTRIBUIDOR_MD *b)
        { return ComparaDistribuidorMD(a, b, COMPARA_MD_SENSE_ORIGEN) == 0; },
        [](DISTRIBUIDOR_MD *d, const DISTRIBUIDOR_MD *f)
        {
            if (CopiaDistribuidorMD(d, f) == 0) return 0;
            AlliberaDistribuidorMD(d);
            return 1;
        },
        [](DISTRIBUIDOR_MD *d, uint8_t o) { d->origen = o; });
}

int AmpliaAgregacionsMD(AGREGACIO_MD **agregacions, uint32_t *n, uint32_t *index, const char *titol)
{
    if (!agregacions || !n) return 1;
    // The result goes to a separate pointer because on failure the old block is still valid and
    // owned by the record. Success may move the block, so pointers to earlier entries must be
    // taken again.
    auto *nou = static_cast<AGREGACIO_MD *>(
        realloc(*agregacions, (static_cast<size_t>(*n) + 1) * sizeof(AGREGACIO_MD)));
    if (!nou)
    {
        MostraErrorAmbTitol(DonaTextMissatge(msg_general::No_mem).c_str(), titol ? titol : TITOL_PROGRAMA);
        return 1;
    }
    // realloc leaves the added bytes undefined, so the new entry is cleared here.
    memset(&nou[*n], 0, sizeof(AGREGACIO_MD));
    *agregacions = nou;
    if (index) *index = *n;
    (*n)++;
    return 0;
}

int AfegeixAgregacioMultiserie(METADADES_CAPA *md)
{
    if (!md || EsCadenaEnBlanc(md->parentIdentifierFile)) return 0;
    IDENTIFICACIO_MD &id = md->Identificacio;
    uint32_t i;
    // The entry is reached by index, since the array may have moved while growing; i is set only
    // on success.
    if (AmpliaAgregacionsMD(&id.Agregacions, &id.nAgregacions, &i, nullptr) != 0) return 1;
    AGREGACIO_MD &a = id.Agregacions[i];
    const char *rel = md->parentIdentifierFile;
    CopiaCadenaLimitada(a.aggregateDatasetIdentifierFile, rel, sizeof a.aggregateDatasetIdentifierFile);
    LlegeixCadenaINI("METADADES", "FileIdentifier", "", a.FileIdentifier, sizeof a.FileIdentifier, rel);
    LlegeixCadenaINI("IDENTIFICATION", "code", "", a.code, sizeof a.code, rel);
    // Needs the FileIdentifier already read above; the copy is limited to the size of code.
    if (EsCadenaEnBlanc(a.code)) CopiaCadenaLimitada(a.code, a.FileIdentifier, sizeof a.code);
    LlegeixCadenaINI("IDENTIFICATION", "codeSpace", "", a.codeSpace, sizeof a.codeSpace, rel);
    a.associationType = ASSOCIACIO_OBRA_MAJOR;
    a.EsRelDeSerie = 1;
    CopiaCadenaLimitada(a.aggregateDataSetIdEntitat, ENTITAT_MULTISERIE, sizeof a.aggregateDataSetIdEntitat);
    a.initiativeType = INICIATIVA_COL_LECCIO;
    return 0;
}

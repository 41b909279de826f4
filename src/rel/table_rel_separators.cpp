/*
 * Turns the language slots of a layer's record into key suffixes and moves separator texts between
 * memory and one key per suffix. Reading and writing ask the same function for a slot's suffix, so
 * with the same record and flags they meet on the same keys.
 */
#include "rel/table_rel_separators.h"

#include "general/strings.h"
#include "rel/metadata_languages.h"
#include "rel/metadata_record.h"
#include "relformat/table_rel_keys.h"

#include <cstdlib>

const char *DonaSufixSlotTaulaREL(const METADADES_CAPA *md, int slot, uint32_t flags)
{
    if (!md) return slot == 0 ? "" : nullptr;
    if (slot < 0 || slot >= N_SLOTS_IDIOMA_MD) return nullptr;
    const SLOT_IDIOMA_MD *idiomes = md->MetaMetaDades.MDIdiom.idioma;
    if (EsCadenaEnBlanc(idiomes[slot].codi)) return nullptr;
    return DonaSufixIdiomaLlistaMD(idiomes, slot, (flags & REL_TAULA_SUFIX_PRIMER) != 0);
}

int LlegeixCadenaMultiidiomaREL(const char *seccio, const char *rel, const METADADES_CAPA *md,
                                CADENA_MULTIIDIOMA *separador, uint32_t flags)
{
    if (!separador) return 0;
    int resultat = 0;
    for (int slot = 0; slot < N_IDIOMES_CADENA_MULTIIDIOMA; slot++)
    {
        // The old text goes before the suffix is looked up, so a slot without a language ends as
        // null too.
        free(separador->text[slot]);
        separador->text[slot] = nullptr;
        const char *sufix = DonaSufixSlotTaulaREL(md, slot, flags);
        if (!sufix) continue;
        if (LlegeixSeparadorClauREL(seccio, rel, sufix, &separador->text[slot]) != 0) resultat = 1;
    }
    return resultat;
}

int EscriuSeparadorREL(const char *seccio, const char *rel, const METADADES_CAPA *md,
                       const CADENA_MULTIIDIOMA *separador, uint32_t flags)
{
    // The keys go even when the separator is null: writing a null separator is how it is removed.
    if (EsborraSeparadorsREL(seccio, rel) != 0) return 1;
    for (int slot = 0; separador && slot < N_IDIOMES_CADENA_MULTIIDIOMA; slot++)
    {
        if (!separador->text[slot]) continue;
        const char *sufix = DonaSufixSlotTaulaREL(md, slot, flags);
        if (!sufix) continue;
        if (EscriuSeparadorClauREL(seccio, rel, sufix, separador->text[slot]) != 0) return 1;
    }
    return 0;
}

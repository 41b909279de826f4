// Completing the record of an alternative ".rel" (a second metadata file for the same data, whose
// METADADES key FitxerRELPropi names the layer's own ".rel") from the record of the own ".rel":
// what describes the data itself (reference systems, extent, main table, contacts and other
// lists) is taken from the own record, texts are placed by language, and every value taken
// carries origin 7. Afterwards the own record can be released: everything taken is a copy except
// the main table, whose ownership moves to the alternative record.
#pragma once

#include "rel/metadata_record.h"

#include <cstdint>

// Flag of MarcaOrigenMDPropi: also every entry of the lists.
#define MARCA_MD_PROPI_LLISTES 0x1

// 0 done; 1 failure (message shown; the alternative record may be partly completed).
int FusionaMDPropiEnAlternatiu(METADADES_CAPA *alternatiu, METADADES_CAPA *propi);
// The name the metadata reader calls it by: the table's record completed from the layer's own.
inline int CompletaMDDesDeRELPropi(METADADES_CAPA *alternatiu, METADADES_CAPA *propi)
{
    return FusionaMDPropiEnAlternatiu(alternatiu, propi);
}
// Every language of the alternative record must be one of the own record's, and an alternative
// language both have must be the same code. 0 compatible; 1 not (message 1768).
int ComprovaIdiomesMDAlternatiu(const METADADES_CAPA *alternatiu, const METADADES_CAPA *propi);
// The dataset languages and the keywords of type 2. 0, or 1 out of memory (message 264).
int FusionaIdentificacioMDPropi(METADADES_CAPA *alternatiu, const METADADES_CAPA *propi);
// The kind, dates, maintenance, contacts, constraints and technical aspects. 0, or 1 on failure.
int FusionaOverviewMDPropi(METADADES_CAPA *alternatiu, const METADADES_CAPA *propi);
// Adds the own parties not yet in the alternative array (inherited marker 7), their texts placed
// by language, and sorts the array. 0, or 1 out of memory (message 264; the array keeps the
// parties counted).
int FusionaResponsablesMDPropi(uint32_t n_propi, const RESPONSABLE *propis, RESPONSABLE **alternatius,
                               uint32_t *n_alternatius, const IDIOMES_MD *idiomes_propi,
                               const IDIOMES_MD *idiomes_alternatiu);
// Marks a whole record as taken from an own ".rel" (origin 7); null does nothing.
void MarcaOrigenMDPropi(METADADES_CAPA *md, uint32_t flags);

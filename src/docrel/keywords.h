// The keywords of a layer ([IDENTIFICATION] n_keywords, keyword..., keyword_type..., keyword_id...)
// and the keyword thesauri: the suite's "m_kw.dbf" (identifiers up to 1000000), the user's
// "u_kw.dbf" (above) and the keyword types of "m_kwttip.dbf".
#pragma once

#include "rel/metadata_record.h"

#include <cstdint>

#define FITXER_TESAURE_KX "m_kw.dbf"
#define FITXER_TESAURE_USUARI "u_kw.dbf"
#define FITXER_TIPUS_PARAULES_CLAU "m_kwttip.dbf"
#define MAX_ID_TESAURE_KX 1000000u

// Results of LlegeixParaulesClau (bits).
#define PARAULES_CLAU_SENSE_MEMORIA 0x01
#define PARAULES_CLAU_ERROR 0x10

// Entries reserved for a count of keywords: the multiple of 7 above it.
uint32_t DonaParaulesClauReservades(uint32_t n);
// Opens the keyword-type table into the identification with its ID_TIPUS column and the type
// names of the message language loaded. 0, or 0x10 (message 3 when asked).
uint32_t ObreTaulaTipusParaulesClau(IDENTIFICACIO_MD *identificacio, bool informa);
// True when the open type table holds the identifier (compared as trimmed texts).
bool ExisteixTipusParaulaClau(const IDENTIFICACIO_MD *identificacio, const char *id_tipus);
// Replaces the record's keywords by those of the ".rel", thesaurus references resolved. Mask as
// above.
uint32_t LlegeixParaulesClau(const char *rel, METADADES_CAPA *md, uint32_t flags);
// Writes the keywords of origin 0 and removes what an earlier list left. 0, or 1 when a key could
// not be written (no message; the others are still written).
int DesaParaulesClau(const char *rel, const METADADES_CAPA *md, uint32_t flags);
// A new array of `reservades` entries holding the first `n` of the source; null (counts 0) for
// no reservation or no source, and after message 264.
PARAULA_CLAU *CopiaParaulesClau(uint32_t *n_desti, uint32_t *reservades_desti, uint32_t n, uint32_t reservades,
                                const PARAULA_CLAU *font);

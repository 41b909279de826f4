// The multilingual separators of a table description in a ".rel", one key per language slot of
// the layer's record (relformat/table_rel_keys.h reads and writes each key).
#pragma once

#include "general/multilingual_text.h"

#include <cstdint>

struct METADADES_CAPA;

// Language slots of a description: without a record one slot with no suffix; with a record
// the slots whose code is not blank, suffixes as DonaSufixIdiomaLlistaMD gives them (slot 0
// carries its suffix with flag 0x10). Null for a slot that is not used.
#define REL_TAULA_SUFIX_PRIMER 0x10
const char *DonaSufixSlotTaulaREL(const METADADES_CAPA *md, int slot, uint32_t flags);
// Reads "-SEPARA-" plus suffix of every slot into the separator (a slot whose key is absent
// becomes null; the old texts are freed). 0 done, 1 out of memory.
int LlegeixCadenaMultiidiomaREL(const char *seccio, const char *rel, const METADADES_CAPA *md,
                                CADENA_MULTIIDIOMA *separador, uint32_t flags);
// Deletes the five keys, then writes the text of every slot that holds one. 0 done, 1 failure
// (message 40).
int EscriuSeparadorREL(const char *seccio, const char *rel, const METADADES_CAPA *md,
                       const CADENA_MULTIIDIOMA *separador, uint32_t flags);

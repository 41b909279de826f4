// Keys of the second level of a layer's ".rel" (identification, overview, keywords, constraints,
// distribution): texts read whole with the absent-key default, multilingual keys per language
// slot of the record with their suffixes, and writes that report a failure (message 40) and mark
// the result without stopping.
#pragma once

#include "rel/metadata_record.h"

#include <cstdint>
#include <string>

#define NIVELL2_VALOR_ERRONI 0x10
#define MARCA_BD_DOCUMENTAL "#BD_DOCUMENTAL#"

// True when the record's language slot holds a language (takes part in multilingual keys).
bool SlotIdiomaUsatNivell2(const METADADES_CAPA *md, int slot);
// Base key, slot suffix and, when `n` is not 0, the number.
std::string ClauIdiomaNivell2(const METADADES_CAPA *md, int slot, uint32_t flags, const char *base, uint32_t n);
// The key as a new heap text; null when absent (an empty value is kept). False when out of memory
// (message 264).
bool LlegeixTextNivell2(const char *rel, const char *seccio, const char *clau, char **text);
// Every slot in use from base + suffix (+ n); a slot whose key is absent keeps what it had. 0
// done, 1 out of memory (message 264).
int LlegeixCadenaNivell2(const char *rel, const char *seccio, const char *base, uint32_t n,
                         const METADADES_CAPA *md, uint32_t flags, CADENA_MULTIIDIOMA *cadena);
// Writes (or deletes, for null) one key; on failure message 40 and NIVELL2_VALOR_ERRONI.
uint32_t EscriuClauNivell2(const char *rel, const char *seccio, const char *clau, const char *valor);
// Deletes base (+ n) and its four suffixed forms.
uint32_t EsborraCadenaNivell2(const char *rel, const char *seccio, const char *base, uint32_t n);
// Writes the non-null text of every slot in use under base + suffix (+ n).
uint32_t EscriuCadenaNivell2(const char *rel, const char *seccio, const char *base, uint32_t n,
                             const METADADES_CAPA *md, uint32_t flags, const CADENA_MULTIIDIOMA *cadena);
// Numbers of optional values: set when not the no-value number (within 25 epsilons).
bool EsValorNivell2(double v);
// 15 or 16 significant digits without trailing zeros.
std::string FormataNombreNivell2(double v, int xifres);

// The code thesaurus of a field: a new two-field table holding, in sorted order, each distinct
// value of the field with a numeric code ("CODI_N", 0 for the first value), and the collection
// of a field's distinct values straight from an open data file.
#pragma once

#include "dbf/dbf_descriptors.h"
#include "general/memory_file.h"

#include <cstdint>
#include <cstdio>

// Number taken by a removed repeat while the values are sorted.
#define VALOR_DIFERENT_ELIMINAT 2.9e+301

// 1 done (also when the field has no value and no table is written), 0 failure. With
// `numeros_com_text` a numeric field is handled as text, as its values stand in the file.
uint32_t CreaTesaureCamp(const char *nom_font, uint32_t camp, const char *nom_desti,
                         uint8_t numeros_com_text);

// The distinct values of a field, read from the data file already open, field by field from
// `offset_primer_registre` + `offset_camp`, deleted records included. For type 'N' *valors is a
// locked global block of ascending doubles (values that do not read as numbers are left out);
// for 'C', 'D' and 'L' a locked global block of pointers to entries of `amplada` + 1 bytes
// (the field's bytes and a zero), ascending by unsigned bytes, the first pointer being the
// entries' block. Null when the count is 0. `avis` (or null) becomes 1 when numbers were left
// out or a text value was blank. 1 done, 0 failure (reported).
uint32_t DonaValorsDiferentsCampFitxer(FILE *f, uint32_t offset_primer_registre, uint32_t bytes_per_registre,
                                       uint32_t n_registres, char tipus, uint32_t amplada,
                                       uint32_t offset_camp, void **valors, uint32_t *n, uint8_t *avis);
uint32_t DonaValorsDiferentsCampMemoria(FITXER_MEMORIA *f, uint32_t offset_primer_registre,
                                        uint32_t bytes_per_registre, uint32_t n_registres, char tipus,
                                        uint32_t amplada, uint32_t offset_camp, void **valors, uint32_t *n,
                                        uint8_t *avis);
// Frees values of either kind and sets the pointer to null.
void AlliberaValorsDiferents(void **valors, char tipus);

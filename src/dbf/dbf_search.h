// The records of a DBF table whose field holds a value: texts shorter than the field are looked
// for as contained substrings, everything else by equality; a flexible mode ignores case and lets
// a logical value match its synonyms.
#pragma once

#include <cstdint>

// One entry of the positions list: the record, the offsets of the occurrences (or 0 for an
// equality), 0xFFFFFFFF, then the field's length without trailing blanks (substrings only).
#define MAX_POSICIONS_CERCA_DBF 255
#define U32_PER_POSICIO_CERCA_DBF (MAX_POSICIONS_CERCA_DBF + 3)
#define MIDA_POSICIO_CERCA_DBF (U32_PER_POSICIO_CERCA_DBF * 4)
#define FI_POSICIONS_CERCA_DBF 0xFFFFFFFFu

// 1 done (the count may be 0), 0 failure (reported). *registres (and *posicions when given) must
// be null at entry; they receive heap arrays (free) in ascending record order, or stay null when
// nothing was found. Flags: build the positions list, search a 'N' field as text, flexible, check
// the field, record count and type first; the last one has no effect.
uint32_t CercaRegistresValorCampDBF(const char *taula, uint32_t camp, const char *valor, uint32_t *n,
                                    uint32_t **registres, uint32_t **posicions, uint8_t amb_posicions,
                                    uint8_t numeros_com_text, uint8_t flexible, uint8_t comprova,
                                    uint8_t reservat);

// 1 when `valor` does not occur in `text`, 0 when it does; the second turns the text to lower
// case first (the value is expected in lower case).
int NoConteSubcadena(const char *text, const char *valor);
int NoConteSubcadenaMinuscules(const char *text, const char *valor);

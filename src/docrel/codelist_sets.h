// Small value types of the second-level metadata in their ".rel" text forms: the set of topic
// categories of a layer and the sets of legal restrictions as code lists ("001,007,013") and as
// name lists in a language, the ISO 8601 period of a maintenance frequency, the maintenance
// frequency found by its name, and whether a horizontal reference system is the record's.
#pragma once

#include "rel/metadata_record.h"

#include <cstddef>
#include <cstdint>

// Modes of the list builders.
#define LLISTA_CODIS_ISO 1
#define LLISTA_NOMS_IDIOMA_ACTUAL 2
#define LLISTA_NOMS_IDIOMA 3

// The categories present, in code order (all: also those taken over from a parent record, whose
// origin marker is not 0), as codes "%03d" (mode 1) or as message texts in the current language
// (mode 2) or in `idioma` (mode 3: 0 Catalan, 1 English, 2 Spanish), joined by the separator
// (null: ", "). A static 512-byte text valid until the next list of categories; null when no
// category is listed or the mode is not 1 to 3.
const char *DonaLlistaCategoriesTematiques(const CATEGORIES_TEMATIQUES_MD *categories, int mode, int idioma,
                                           const char *separador, bool tots);
// The code list that the writer stores: own categories only, joined by ",".
const char *DonaCodisCategoriesTematiques(const CATEGORIES_TEMATIQUES_MD *categories);
const char *DonaNomsCategoriesTematiques(const CATEGORIES_TEMATIQUES_MD *categories, const char *separador);
const char *DonaNomsCategoriesTematiquesIdioma(const CATEGORIES_TEMATIQUES_MD *categories, int idioma,
                                               const char *separador);
// Clears the set and sets the categories of a comma-separated code list (1 to 19). 0 done; 1 for a
// null or blank text (the set untouched), a null set, out of memory (message 264) or a wrong item
// (skipped; the following items are still read).
int LlegeixCategoriesTematiques(const char *text, CATEGORIES_TEMATIQUES_MD *categories);

// The same for a restriction set (bit k-1 for code k, 1 to 8), in a static text of its own.
const char *DonaLlistaRestriccions(uint8_t restriccions, int mode, int idioma, const char *separador);
const char *DonaCodisRestriccions(uint8_t restriccions);
const char *DonaNomsRestriccionsIdioma(uint8_t restriccions, int idioma, const char *separador);
int LlegeixRestriccions(const char *text, uint8_t *restriccions);

// "P", the non-zero years, months and days, then "T" and the non-zero hours, minutes and seconds
// ("%fS") when any of them is set: P1Y6M, PT1H30M, PT1.500000S; PT0S for a zero period (for "P"
// alone would not read back). Cut to the buffer; returns it.
char *EscriuPeriodeISO8601(char *text, size_t mida, const PERIODE_ISO8601 *periode);
// A new period (the caller frees it) read from a duration text; null for a null or blank text,
// for a text that is not a duration (message 9325) and when memory runs out (message 264).
PERIODE_ISO8601 *LlegeixPeriodeISO8601(const char *text);

// The row (0 to 11) of the maintenance frequency whose text in Catalan, Spanish or English or
// whose ISO name begins with the text or is a beginning of it, without regard to case; 12 when
// none does or the text is blank.
uint8_t CercaFrequenciaMantenimentPerNom(const char *text);

// 1 when the system has the record's definition kind, the same identifier (case counts) and
// equivalent units; else 0.
int EsMateixSistRefHoritzontal(const METADADES_CAPA *md, const SIST_REF_HORITZONTAL *sistema);

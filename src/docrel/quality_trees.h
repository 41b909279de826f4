// Quality trees of metadata: parameters (such as positional accuracy), their indicators and the
// measures of each indicator with a value, its type and units. Names are multilingual values:
// the predefined ones, by message number, follow the user's language. Finding, adding, deleting,
// copying, merging, comparing and releasing trees, and the ISO 19115 data-quality element of a
// parameter and indicator.
#pragma once

#include "dbf/field_quality_trees.h"

#include <cstdint>

// Finds or creates the parameter, the indicator and the measure named by the three texts
// (compared without regard to case; new names by message number when the predefined table
// knows them) and sets the measure's type, value (cut to 511 characters) and units (cut to 65;
// null is empty). With `copia` the measure takes both origin bytes as given; without it a new
// measure takes `origen` in both, an existing one that changes takes it as value origin and one
// that does not change gets value origin 0. 0 done, 1 out of memory (message 264).
int AfegeixMesuraQualitat(ARBRE_QUALITAT *arbre, const char *parametre, const char *indicador,
                          const char *mesura, char tipus, const char *valor, const char *unitats,
                          uint8_t origen, uint8_t origen_valor, bool copia);
// The value field (inside the tree) of the first measure whose three names equal the texts; a
// static empty text when there is none.
const char *DonaValorMesuraQualitat(const ARBRE_QUALITAT *arbre, const char *parametre, const char *indicador,
                                    const char *mesura);
// Deletes one measure and every level it leaves empty; the indices follow (see the unit).
// 0 done, 1 the tree became empty, 2 an index out of range (nothing changed).
int EsborraMesuraQualitat(ARBRE_QUALITAT *arbre, uint32_t *i_parametre, uint32_t *i_indicador,
                          uint32_t *i_mesura);
// Adds every measure of the source (copy flag set; origin bytes the forced one, both, or the
// source's own). 0 done, 1 out of memory (message 264; the measures added before stay).
int AfegeixArbreQualitat(ARBRE_QUALITAT *desti, const ARBRE_QUALITAT *font, const uint8_t *origen_forcat);
// Merges the second tree into the first (the larger numeric value wins); always 0.
int FusionaArbresQualitat(ARBRE_QUALITAT *primer, const ARBRE_QUALITAT *segon);
// 1 when both trees hold the same parameters, indicators and measures with equal values, 0 when
// they differ (or memory ran out).
int SonIgualsQualitats(const ARBRE_QUALITAT *a, const ARBRE_QUALITAT *b);
// Frees every name and array of the tree and leaves it empty.
void AlliberaArbreQualitat(ARBRE_QUALITAT *arbre);
// Free a node's children and array (the child count stays) or a measure's name.
void AlliberaParametreQualitat(PARAMETRE_QUALITAT *parametre);
void AlliberaIndicadorQualitat(INDICADOR_QUALITAT *indicador);
void AlliberaMesuraQualitat(MESURA_QUALITAT *mesura);

// The ISO 19115 data-quality element of a parameter and one of its indicators: 1 to 15, or 0;
// and its class name ("DQ_..."), or the empty text.
int DonaIndexElementDQ(const PARAMETRE_QUALITAT *parametre, uint32_t i_indicador);
const char *DonaNomElementDQ(const PARAMETRE_QUALITAT *parametre, uint32_t i_indicador);

// New heap copies of the text of a name (the caller frees them): empty for a missing name or
// index; null after message 264.
char *DonaCopiaNomParametre(const TEXT_MULTILINGUE *nom);
char *DonaCopiaNomIndicador(const TEXT_MULTILINGUE *nom);
char *DonaCopiaNomMesura(const TEXT_MULTILINGUE *nom);
char *DonaCopiaNomIndicadorDeParametre(const PARAMETRE_QUALITAT *parametre, uint32_t i_indicador);
char *DonaCopiaNomMesuraDIndicador(const INDICADOR_QUALITAT *indicador, uint32_t i_mesura);
char *DonaCopiaNomMesuraDeParametre(const PARAMETRE_QUALITAT *parametre, uint32_t i_indicador,
                                    uint32_t i_mesura);

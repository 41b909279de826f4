// A quality tree in one section of a ".rel": the keys "Parameter<P>", "Parameter<P>Indicator<I>"
// and "Parameter<P>Indicator<I>Measure<M>" with the measure's "TypeValues", "ResultValue" and
// "ResultUnits" appended. Names are "STB#" and a message descriptor or a free text. The writer
// writes only the measures that belong to the record and removes what an earlier, larger tree
// left in the section.
#pragma once

#include "docrel/quality_trees.h"

// Fills the tree (empty on entry) from the section. Wrong value types, logical values and units
// of logical values are reported (message 398) and mended; reading goes on.
void LlegeixQualitatREL(ARBRE_QUALITAT *arbre, const char *seccio, const char *rel);
// Writes the measures that do not have both origin bytes set, numbered from 1 in tree order.
// 0 done, 1 when a write or a deletion failed (the keys written so far stay).
int EscriuQualitatREL(const ARBRE_QUALITAT *arbre, const char *seccio, const char *rel);
// 1 when no measure of the indicator (of any indicator of the parameter) is to be written, also
// when there is none.
int IndicadorSenseMesuresAEscriure(const INDICADOR_QUALITAT *indicador);
int ParametreSenseMesuresAEscriure(const PARAMETRE_QUALITAT *parametre);

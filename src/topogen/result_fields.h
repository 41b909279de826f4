// Pieces of the design of an attribute transfer's result table: merging a donor field's definition
// into a result field, unique names with a suffix letter and the letter in descriptions.
#pragma once

#include <cstdint>

struct BASE_DADES_XP;
struct CAMP_BD_XP;

// Widens result field a so that it holds the values of donor field b: 'C' when the types differ,
// the larger width, the decimals b adds to a numeric field (its width grows by them), b's
// non-empty descriptions, and b's visibility when a is hidden. 0.
int FusionaDefinicioCamp(CAMP_BD_XP *a, const CAMP_BD_XP *b);
// Appends " (A)" with the letter in place of A to each non-empty description of the field; nothing
// for letter 0 or for a description that would reach 360 characters. 0.
int AfegeixSufixDescripcio(CAMP_BD_XP *camp, char lletra);
// Makes `nom` (a buffer of MIDA_NOM_CAMP_DBF) unique among the table's field names, compared
// without regard to case, and returns the letter the description of the field so named receives.
char FesUnicNomCampAmbLletra(const BASE_DADES_XP *taula, char *nom, char lletra_sufix);

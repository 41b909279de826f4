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
// When result field k is named as donor field j with "_" and the letter S - 1, appends a copy of
// field j (the table has room for it) under that name with the letter S, or "Z%3u_%c" while the
// name is taken; result fields described as field j with " (S-1)" receive the letter S. 1 when a
// field was appended, 0 when field k has another name or the copy fails.
int AfegeixCampSufixSeguent(BASE_DADES_XP *resultat, uint32_t k, const BASE_DADES_XP *donant, uint32_t j,
                            char lletra_sufix);
// Keeps result field k and the same-named donor field j apart: field k takes its name with "_"
// and the letter S - 1 (its last 10 characters), made unique, and a copy of field j is appended
// under that name with the letter S, made unique; the copy's associated tables take aliases that
// the result does not use yet ("_2", "_3"... after the donor's). Each description receives the
// letter its name ends with. 1 done; 0 after message 264 or 486, with field k as it was and
// nothing appended.
int DesdoblaCampsHomonims(BASE_DADES_XP *resultat, uint32_t k, const BASE_DADES_XP *donant, uint32_t j,
                          char lletra_sufix);

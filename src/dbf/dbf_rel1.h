// REL1 associated tables: the "[ASSOCIAT]" sections of an older ".rel" join a table's link
// fields to other DBF tables. Each link keeps the associated field descriptors and a sorted
// index of the associated key values, so that the associated record of a main record is found
// by binary search. Also the release of these structures and of field separators.
#pragma once

#include "dbf/dbf_descriptors.h"

#include <cstdint>

// 0 read (also with no ".rel" or no "[ASSOCIAT]" section), 1 failed: then no REL1 link is left.
int ObreTaulesAssociadesBDXP(BASE_DADES_XP *bd);
int ObreTaulesAssociadesBDXPInteractiu(BASE_DADES_XP *bd, uint8_t interactiu);

// Builds (or shares with another link to the same file) the key index of a link field; the
// result is also stored in the link's PucFerCercaBinaria. 1 ready, 0 failed.
uint8_t PreparaCampRelacional(uint32_t link, BASE_DADES_XP *bd);

// qsort comparators of the index entries: byte order of the texts; ascending numbers.
int ComparaEntradesIndexText(const void *a, const void *b);
int ComparaEntradesIndexNumeric(const void *a, const void *b);

void TancaFitxersAssociatsREL1(BASE_DADES_XP *bd);
void AlliberaNomsTaulesAssociadesREL1(BASE_DADES_XP *bd);
void AlliberaSeparadorsCampsAssociatsREL1(BASE_DADES_XP *bd);
void AlliberaCampsTaulesAssociadesREL1(BASE_DADES_XP *bd);
void AlliberaIndexsRelacionalsREL1(BASE_DADES_XP *bd);
// All of the above in that order; every link field becomes an ordinary visible field.
void AlliberaTaulesAssociadesREL1(BASE_DADES_XP *bd);

// The index of a DBF table of a REL4 list, when that table owns it, in the layout of the
// field's type.
void AlliberaIndexRelacionalTaula(const CAMP_BD_XP *camp, BASE_DADES_XP *taula);

void AlliberaSeparadorsCampsBDXP(BASE_DADES_XP *bd);
// The table's and the associated fields' separators.
void AlliberaSeparadorsBDXP(BASE_DADES_XP *bd);

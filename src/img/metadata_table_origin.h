// The origin marks of the main table of a metadata record taken over from another record: the
// handle and every field below it (through REL1 links and associated tables) carry the origin
// code, and the field descriptions move from the language slots of the record they came from to
// those of the record that takes them. Visits of the one table walk (img/table_walk.h).
#pragma once

#include <cstdint>

struct TAULA_BD;
struct IDIOMES_MD;

// Gives the handle and every table and field below it origin 7 and moves their descriptions from
// the slots of `font` to those of `desti` by language (the languages `desti` lacks end empty).
// 0 done; 1 for a null handle or language block, or after message 264.
int AdaptaTaulaBDIdiomesMD(TAULA_BD *taula, const IDIOMES_MD *desti, const IDIOMES_MD *font);
// Gives the handle and every table and field below it the origin code.
void MarcaOrigenTaulaBD(TAULA_BD *taula, uint8_t origen);

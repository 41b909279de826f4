// The descriptions that the tables of a metadata record keep in its four language slots, moved
// to the slots of another record when one record is merged into another, and the hierarchy
// level of every table and field below a table handle. A slot table gives, for each language of
// the suite in its fixed order, the slot (0-3) where a record keeps it, or 4 when it has none.
#pragma once

#include <cstdint>

struct TAULA_BD;
struct CAMP_BD_XP;
struct CAMP_ODBC;
struct BANDA_RASTER;

#define N_IDIOMES_TAULA_SLOTS 4
// The level that the tables and fields of a record whose languages were re-arranged take.
#define NIVELL_JERARQUIC_IDIOMES_ADAPTATS 7

// Each moves the descriptions from the slots of the current table `actual` to those of the
// target table `desti`: the target slot of a language receives the text of its current slot;
// slots of languages without a target or without a current slot end empty.
void ReordenaIdiomesCampBDXP(CAMP_BD_XP *camp, const uint32_t desti[N_IDIOMES_TAULA_SLOTS],
                             const uint32_t actual[N_IDIOMES_TAULA_SLOTS]);
void ReordenaIdiomesBanda(BANDA_RASTER *banda, const uint32_t desti[N_IDIOMES_TAULA_SLOTS],
                          const uint32_t actual[N_IDIOMES_TAULA_SLOTS]);
// Blank texts are dropped. 0 done; 1 after message 264, the column then as it was.
int ReordenaIdiomesCampODBC(CAMP_ODBC *camp, const uint32_t desti[N_IDIOMES_TAULA_SLOTS],
                            const uint32_t actual[N_IDIOMES_TAULA_SLOTS]);
// Re-arranges every field, column and band below the handle and gives every table, field and
// column reached the level NIVELL_JERARQUIC_IDIOMES_ADAPTATS. 0 done; 1 for a null handle or
// after a failed step (message 264), the walk stopping there.
int ReordenaIdiomesTaulaBD(TAULA_BD *taula, const uint32_t desti[N_IDIOMES_TAULA_SLOTS],
                           const uint32_t actual[N_IDIOMES_TAULA_SLOTS]);
// Gives the handle, and every DBF field, link sub-field and ODBC column below it with their
// associated tables, that hierarchy level; a band set keeps its bands' tables as they are.
void PosaNivellJerarquicTaulaBD(TAULA_BD *taula, uint8_t nivell);

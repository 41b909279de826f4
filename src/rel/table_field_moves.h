// Editing the column order and contents of a DBF table as a table editor does: a block of fields
// moved, duplicated with unique names and values (once or repeatedly), copied to the clipboard as
// text, and clipboard lines pasted into a field, one per record. Each change is one rewrite of
// the table under a temporary name renamed over it. All return 1 for success and 0 for failure.
#pragma once

#include <cstdint>

struct TAULA_BD;
struct BASE_DADES_XP;

// Values of `despres` of CopiaCampsDBF besides a field number (-1 before the first one).
#define COPIA_CAMPS_A_PORTARETALLS (-2)
#define ENGANXA_CAMP_DE_PORTARETALLS (-3)

// Fields primer ... primer + n - 1 moved after field `despres` (-1: first). A table with a ".rel"
// is opened through it and its description written back in the new order. 1 done; 0 failed, also
// when the table has moved and its ".rel" could not follow (said where it failed).
int MouCampsDBF(const char *nom, uint32_t primer, uint32_t n, int32_t despres, uint8_t comprova);
// The block duplicated after field `despres` (with `actualitza_rel`, the copies described in the
// ".rel" as new fields are); with -2 its values copied to the clipboard; with
// -3 the clipboard's lines pasted into field `primer`.
int CopiaCampsDBF(const char *nom, uint32_t primer, uint32_t n, int32_t despres, uint8_t comprova,
                  uint8_t actualitza_rel);
// `vegades` duplications, each right after the block itself.
int RepeteixCopiaCampsDBF(const char *nom, uint32_t primer, uint32_t n, uint32_t vegades, uint8_t comprova,
                          uint8_t actualitza_rel);
// Releases the table of a move: the handle opened through the ".rel" when it holds one (its data
// file closed), `bd` otherwise; then `bloc` (heap), with message 9091 when `avisa` is 1.
void AlliberaTaulaMouCamps(TAULA_BD *taula, BASE_DADES_XP *bd, void *bloc, uint8_t avisa);

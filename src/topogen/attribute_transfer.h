// The attribute transfer engine: the result table of a transfer written element by element from
// the receptor's records and those of its related donors (or the mean of its K nearest donors),
// with the proximity fields, the labelling report and the result's metadata.
#pragma once

#include "topogen/transfer_types.h"
#include "vector/graphic_element_records.h"

#include <cstdint>
#include <cstdio>

struct BASE_DADES_XP;
struct CAMP_BD_XP;

// Runs the transfer the block describes (relations computed, result name and extension set).
// 0; 1 after a message; 9 when the averaging arrays cannot be allocated (message 264). The block
// is not changed.
int TransfereixAtributs(TRANSFERENCIA_ATRIBUTS *t);

// The largest table (bytes) that a run reads whole, donor and receptor alike, instead of seeking
// to each related element's records (and indexing the table by seeks); tests set 0 to take the
// seeks. The reset puts back 256 MB.
void FixaMidaDonantEnMemoria(int32_t bytes);
void ReiniciaEstatTransferencia();

// n slots of `mida` bytes in one block; the table of pointers, or null (no message).
char **AssignaMatriuRegistres(uint32_t n, size_t mida);
void AlliberaMatriuRegistres(char **matriu);
// The longest run of consecutive relations with the same receptor element; 0 for none.
uint32_t DonaMaximRelacionsReceptor(const RELACIO_ELEMENTS *relacions, uint32_t n);
// Removes the relation at `posicio`, the later ones moving down; nothing for an empty list.
void EsborraRelacio(RELACIO_ELEMENTS *relacions, uint32_t posicio, uint32_t *n);
// Reads n consecutive records of `font` from the stream into slots in the result layout: the
// result fields whose correspondence names a field of this side (0 donor, 1 receptor) take its
// values, the rest are blank. `cru` holds a record of the source. 0, or 1 for a short read.
int LlegeixRegistresElement(FILE *f, char *const *slots, uint32_t n, const BASE_DADES_XP *resultat,
                            const CORRESPONDENCIA_CAMPS *corresp, const BASE_DADES_XP *font, char *cru,
                            int costat);
// A blank record of L bytes holding only the element number in the identifier field.
void CreaRegistreNomesIdGrafic(char *slot, uint32_t L, uint32_t element, const CAMP_BD_XP *camp_id);

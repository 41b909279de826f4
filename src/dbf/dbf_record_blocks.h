// Runs of whole records of a DBF table edited in place in its data file: deleting a run, opening
// a gap, inserting given records, blanking, moving, copying and repeating a block. The forms on
// an open table return 0 for success and 1 for failure; the forms that take a file name open a
// private table for the call and return 1 for success and 0 for failure.
#pragma once

#include "dbf/dbf_descriptors.h"

#include <cstdint>

// Records first ... last.
int EsborraRegistresDBF(BASE_DADES_XP *bd, uint32_t primer, uint32_t darrer, uint8_t comprova);
int EsborraRegistresDBFObrintFitxer(const char *nom, uint32_t primer, uint32_t darrer, uint8_t comprova);

// A gap of n records after record `despres` (-1: before the first one), blank with `omple`.
int InsereixRegistresDBF(BASE_DADES_XP *bd, int32_t despres, uint32_t n, uint8_t comprova, uint8_t omple,
                         uint8_t informa);
int InsereixRegistresDBFObrintFitxer(const char *nom, int32_t despres, uint32_t n, uint8_t comprova, uint8_t omple);
// n record buffers written after record `despres`; the table's date becomes the one given.
int InsereixRegistresDonatsDBF(BASE_DADES_XP *bd, uint32_t n, const void *const *registres, int32_t despres,
                               uint8_t dia, uint8_t mes, uint16_t any);

int BuidaRegistresDBFObrintFitxer(const char *nom, uint32_t primer, uint32_t darrer, uint8_t comprova);

// The block primer ... primer + n - 1 moved (or copied with `copia`) after record `despres`.
int MouOCopiaBlocRegistresDBF(BASE_DADES_XP *bd, uint32_t primer, uint32_t n, int32_t despres, uint8_t comprova,
                              uint8_t copia);
int MouBlocRegistresDBF(BASE_DADES_XP *bd, uint32_t primer, uint32_t n, int32_t despres, uint8_t comprova);
int MouBlocRegistresDBFObrintFitxer(const char *nom, uint32_t primer, uint32_t n, int32_t despres,
                                    uint8_t comprova);

// `vegades` copies of the block right after it. On failure the table stays the caller's.
int RepeteixBlocRegistresDBF(BASE_DADES_XP *bd, uint32_t primer, uint32_t n, int32_t vegades, uint8_t comprova);
int RepeteixBlocRegistresDBFObrintFitxer(const char *nom, uint32_t primer, uint32_t n, int32_t vegades,
                                         uint8_t comprova);

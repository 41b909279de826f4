// Cells and records of an open DBF table, read and written in place in its data file (stream or
// memory-buffered file, by ModeAcces), with the code-page conversion of 'C' values. Unlike the
// core of the engine these return 1 for success and 0 for failure (AssignaValorCampRegistreDBF
// and NormalitzaValorLogic excepted).
#pragma once

#include "dbf/dbf_descriptors.h"

#include <cstdint>

// `valor` holds the field's width; no terminator is written. 1 read, 0 after message 20 (a short
// read is a failure, whatever came in).
int LlegeixCellaDBF(BASE_DADES_XP *bd, uint32_t camp, uint32_t registre, char *valor);
int LlegeixCellaDBFObrintFitxer(BASE_DADES_XP *bd, uint32_t camp, uint32_t registre, char *valor);
// Exactly the field's width is written from `valor` (a 'C' value is converted in place first).
int EscriuCellaDBF(BASE_DADES_XP *bd, uint32_t camp, uint32_t registre, char *valor, uint8_t informa);
int EscriuCellaDBFObrintFitxer(BASE_DADES_XP *bd, uint32_t camp, uint32_t registre, char *valor);

int LlegeixRegistreDBF(BASE_DADES_XP *bd, uint32_t registre, void *buffer);
int LlegeixRegistreDBFObrintFitxer(BASE_DADES_XP *bd, uint32_t registre, void *buffer);
int LlegeixRegistreDBFOAssociada(BASE_DADES_XP *bd, uint32_t registre, uint32_t link, void *buffer);
// A null buffer writes blank records.
int EscriuRegistreDBF(BASE_DADES_XP *bd, uint32_t registre, const void *buffer);
int EscriuRegistreDBFObrintFitxer(BASE_DADES_XP *bd, uint32_t registre, const void *buffer);
int EscriuBlocRegistresDBF(BASE_DADES_XP *bd, uint32_t primer, const void *buffer, uint32_t n);

// The value of a field for the index-th record of a run of `mida` consecutive records (a
// negative index counts from the end): the run starts at record `inici`, or, when `inici` is
// negative, at byte -inici of the file. The buffer receives the terminated value ("" when
// blank); null when there is none.
char *LlegeixCellaDUnIdGrafic_DBF(char *valor, BASE_DADES_XP *bd, uint32_t link, uint32_t camp, int32_t index,
                                  int64_t inici, uint32_t mida);
// 1 when a value (maybe empty) was placed, 0 otherwise.
int LlegeixCellaEnllacDBF(BASE_DADES_XP *bd, uint32_t link, uint32_t camp, uint32_t registre, char *valor);

// 0 placed, 1 no such field (message 9230).
int AssignaValorCampRegistreDBF(const BASE_DADES_XP *bd, char *registre, const char *nom, const char *valor);
char NormalitzaValorLogic(char c, char defecte);

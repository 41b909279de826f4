// The bytes of a DBF file, classic (version 3) and extended (version 0x90: more than 255
// fields, 'C' fields of 255 bytes or more, long field names, 32-bit lengths): the reader of the
// header and descriptors, the header writer with its layout step, and the readers and writers of
// single header items.
#pragma once

#include "dbf/dbf_descriptors.h"

#include <cstdint>
#include <cstdio>

// Modes of EscriuCapcaleraDBF.
#define CAPCALERA_DBF_ACTUALITZA 0
#define CAPCALERA_DBF_CREA 1

// Reads the header and field descriptors from the open stream into the table (the core of
// ObreDBF). Before anything is allocated or looped over, the header, record length and record
// count are checked against the file's size. 0 read, 1 failure (reported; nothing is left
// allocated in the table).
int LlegeixCapcaleraDBF(BASE_DADES_XP *bd, FILE *f);
// For the check and repair of tables, on this thread: a header whose record length is larger than
// the file holds is still read when the records, at the length of the fields, fit the file.
void ToleraLongitudRegistreDBF(bool tolera);

// 1 written, 0 failed.
int EscriuCapcaleraDBF(BASE_DADES_XP *bd, uint8_t mode, uint8_t interactiu);
void PreparaEstructuraDBF(BASE_DADES_XP *bd);
int EscriuNRegistresDBF(BASE_DADES_XP *bd);
int EscriuDataDBF(BASE_DADES_XP *bd);
int EscriuBytesPerRegistreDBF(BASE_DADES_XP *bd);

// 0 on failure (message 3 or 20).
uint32_t DonaNRegistresDBFDeNom(const char *nom);
uint32_t DonaBytesPerRegistreDBFDeNom(const char *nom);
// Byte 29 of a table; 0 on failure (messages only when asked to report).
uint8_t DonaDriverIdiomaFitxerDBF(FILE *f, uint8_t informa);
uint8_t DonaDriverIdiomaFitxerMemoriaDBF(FITXER_MEMORIA *f, uint8_t informa);
uint8_t DonaDriverIdiomaDBFDeNom(const char *nom, uint8_t informa);

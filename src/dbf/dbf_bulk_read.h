// Chosen fields (or all of them) of every record of a DBF table loaded into one row matrix in
// memory, in one sequential pass over the data file read in large chunks. Like the cell and
// record unit these return 1 for success and 0 for failure.
#pragma once

#include "dbf/dbf_descriptors.h"

#include <cstdint>

// Options of CarregaCampsDBFAMemoria; they combine.
#define CARREGA_DBF_TREU_BLANCS_ESQUERRA 1 // leading blanks and tabs removed inside the value
#define CARREGA_DBF_TREU_BLANCS_DRETA 2    // trailing blanks and tabs removed inside the value
#define CARREGA_DBF_TERMINA_VALORS 4       // each value followed by a zero byte of its own
#define CARREGA_DBF_MARCA_ESBORRAT 8       // the record's deletion byte first in each row

// Default size of a read chunk, in bytes.
#define MIDA_TROS_LECTURA_DBF 0x8000000ull

// The row matrix (AssignaMatriu2D layout, released with AlliberaMatriu2D) gets one row per
// record: [deletion byte with option 8] then each chosen field's bytes [and a zero byte with
// option 4], then a final zero byte. `n_camps` -1 loads every field in table order. With no
// record, or no chosen field and option 8 clear, the matrix is null and the result 1. A field
// that runs past the record (a damaged header) takes no bytes in a row: its value is empty. A
// file that holds fewer records than its header announces fails the load (message 19) before
// anything is allocated for them.
int CarregaCampsDBFAMemoria(BASE_DADES_XP *bd, int32_t n_camps, const uint32_t *camps, char ***files,
                            uint8_t opcions, uint32_t *mida_fila);
// Releases rows loaded by CarregaCampsDBFAMemoria (`n_files` rows of `mida_fila` bytes, as the
// load gave them) like AlliberaMatriu2D, but keeps their memory for the next load that needs
// between half and all of it; one matrix is kept at a time, until ReiniciaLecturaMassivaDBF.
void AlliberaFilesCarregadesDBF(char **files, uint32_t n_files, uint32_t mida_fila);
// The bytes the value of a field takes in a row: its width, or 0 for a field past the record.
uint32_t DonaAmpladaValorCarregatDBF(const BASE_DADES_XP *bd, uint32_t camp);
// The same with the options given as flags: terminate values (4), keep the deletion byte (8),
// trim trailing blanks (2).
int CarregaCampsDBF(BASE_DADES_XP *bd, int32_t n_camps, const uint32_t *camps, char ***files, uint8_t termina,
                    uint8_t marca_esborrat, uint8_t treu_blancs_dreta, uint32_t *mida_fila);

// Records read per chunk for a table of that many records of that length: all of them below the
// chunk size, otherwise as many whole records as fit in it (at least one).
uint32_t DonaRegistresTrosLecturaDBF(uint32_t n_registres, uint32_t bytes_per_registre);
// The chunk size in bytes (0: back to the default). Lets tests exercise the chunked reading.
void FixaMidaTrosLecturaDBF(uint64_t bytes);
// Back to the default chunk size; frees the read buffer and any kept rows.
void ReiniciaLecturaMassivaDBF();

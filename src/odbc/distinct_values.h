// Lists of the distinct values of a field: reading them from a table, sorting and removing
// repeats, turning numbers into texts, printable lists of the values, and releasing a result.
//
// A result is either a locked global block of doubles or a 2-D global text array (a locked
// block of row pointers whose first entry is also the block holding the rows, each row
// `amplada` + 1 bytes long).
#pragma once

#include "dbf/dbf_descriptors.h"
#include "odbc/field_path.h"
#include "odbc/table_handle.h"

#include <cstdint>

// Results of DonaValorsDiferentsCampDBF.
#define VALORS_DIFERENTS_CAP 0
#define VALORS_DIFERENTS_TEXTOS 1
#define VALORS_DIFERENTS_NUMEROS 2

// The distinct values of a field of a DBF table (link -1: the table's own field; otherwise the
// field numbered in the associated table of that REL1 link field), read from the data file,
// deleted records included, sorted ascending. A numeric field ('N') gives a block of doubles in
// `numeros` (values that do not read as numbers are counted in `no_numeros`); any other field a
// text array in `textos` (trailing blanks removed, 'C' texts converted from the table's code
// page). The optional outputs receive the field's width, type, decimals and code page, its label
// (description in language 0, else its name) and the path of the table that holds it; both point
// into the table's descriptor. A data file the caller keeps open stays open at its position.
// VALORS_DIFERENTS_TEXTOS or _NUMEROS; VALORS_DIFERENTS_CAP on failure or without records
// (reported). Release with AlliberaSeleccio.
uint32_t DonaValorsDiferentsCampDBF(char ***textos, double **numeros, uint32_t *n, uint32_t *no_numeros,
                                    uint32_t *amplada, char *tipus, uint8_t *decimals, uint32_t *pagina_codis,
                                    char **etiqueta, char **cami_taula, BASE_DADES_XP *bd, int32_t link,
                                    uint32_t camp);

// The distinct values of the field that a path reaches from the handle, in the table that holds
// it (a DBF table, deleted records included, or an ODBC table; NULLs read as blank texts), with
// trailing blanks removed, sorted ascending: numbers for a field of type 'N' (the largest count
// of decimals among them in `decimals`), texts otherwise (rows of the field's width + 1; an ODBC
// numeric column of width 0 takes width 1). A table without values gives `n` 0, null outputs and
// the result of its type, without a message. VALORS_DIFERENTS_CAP for a path that reaches no
// field, for a raster band set, or on failure. Release with AlliberaSeleccio.
uint32_t DonaValorsDiferentsCampBD(char ***textos, double **numeros, uint32_t *n, uint32_t *no_numeros,
                                   uint32_t *amplada, uint8_t *decimals, TAULA_BD *taula,
                                   const ACCES_A_CAMP_BD4 *acces);

// Sorts and removes repeats. Numbers: the first `n_llegits` - `no_numeros` values are sorted,
// repeats are taken out and the distinct ones packed at the start; the freed slots receive
// VALOR_DIFERENT_ELIMINAT. Texts (rows of `mida_fila` bytes, compared as unsigned bytes up to
// the NUL): the same, the freed rows beginning with 0xFF. Packing, rather than marking and
// re-sorting, keeps a real value that starts with 0xFF among the distinct ones. With rows of
// size 1 (width 0) `n` is 1 when there is any row.
void DepuraValorsDiferents(char **textos, double *numeros, uint32_t *n, uint32_t n_llegits,
                           uint32_t no_numeros, char tipus, uint32_t mida_fila);

// Writes `n_valors` numbers as a text array of rows of `amplada` + 1 bytes ("%*.*f", cut at
// `amplada`). With `allibera` the numbers block is released. Count 0 gives a null array.
// 0 done, 1 failure.
uint32_t ConverteixValorsACadenes(char ***textos, double **numeros, uint32_t n_valors, uint32_t amplada,
                                  uint8_t decimals, uint8_t allibera);

// A heap list of printable entries, one per value: numbers "%*.*f", texts trimmed at both ends.
// Bit 0 of `flags` clear: every entry is a heap text of its own (the caller frees each one and
// then the list). Bit 0 set: all entries lie in one heap block that starts at the first entry,
// texts cut at `amplada` (the caller frees the first entry and then the list).
// 0 done, 1 failure (`n` the entries made).
uint32_t CreaLlistaCadenesValors(char ***llista, uint32_t *n, char **textos, double *numeros,
                                 uint32_t n_valors, uint32_t amplada, uint8_t decimals, uint32_t flags);

// Releases the blocks behind the non-null pointers and sets them to null.
void AlliberaSeleccio(char ***textos, double **numeros);

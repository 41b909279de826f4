// The single table: a DBF table whose fields carry associated tables flattened into one plain
// DBF table by physical joins, one associated table at a time (the last of a field's list
// first), nested links included, with a ".rel" that names the table it was made from. The
// intermediate tables and the DBF exports of ODBC tables live in the private temporary folder
// and are removed whatever happens; the result takes the place of an existing file only once it
// is complete.
#pragma once

#include "dbf/dbf_join.h"
#include "odbc/field_path.h"
#include "odbc/table_handle.h"
#include "win32/windows.h"

#include <cstdint>

// Flags of GeneraTaulaUnica.
#define TAULA_UNICA_CONSERVA_SENSE_PARELLA 0x01 // main records without a match are kept
#define TAULA_UNICA_CAMPS_TRIATS 0x02           // set by the operation when chosen fields are given
#define TAULA_UNICA_SELECCIO 0x04               // the record list is a selection of main records
#define TAULA_UNICA_ETIQUETA_ORIGEN 0x08        // fields labelled with their type and origin
#define TAULA_UNICA_CONSERVA_BUIDA 0x10         // an empty result is kept
#define TAULA_UNICA_INCOMPLETA 0x20             // set by the operation when a table was left unjoined

// Receives the progress of the work, 0 to 100.
typedef void (*PROGRES_TAULA_UNICA)(void *context, uint32_t percentatge);

// Makes the single table of the DBF handle `principal`.
// `triats` (or null) holds `n_triats` field paths naming the fields wanted, all fields when
// null; `posicions` (or null, at least `n_triats` entries) receives for each field of the
// result the index in `triats` of the path that named it. `resultat` (or null) receives a DBF
// handle on the result (released by the caller). `sortida` is the result's file, or null for a
// "JOIN" name in the temporary folder; a name that denotes a table of the tree is refused.
// `llista` (or null) follows the joins: it ends with, for each result record, the main record it
// comes from. `flags` as above, in and out. `progres` (or null) is called with `context`.
// 0 done, 1 failure (reported).
uint32_t GeneraTaulaUnica(TAULA_BD *principal, const ACCES_A_CAMP_BD4 *triats, uint32_t n_triats,
                          uint32_t *posicions, TAULA_BD *resultat, const char *sortida,
                          LLISTA_REGISTRES *llista, uint8_t *flags, PROGRES_TAULA_UNICA progres,
                          void *context);

// Orders two paths step by step: by field index, then by associated table (as signed 16-bit
// values); a path that runs out first goes after (1), the other before (-1). <0, 0, >0.
int32_t ComparaAccesCampBD4(const ACCES_A_CAMP_BD4 *a, const ACCES_A_CAMP_BD4 *b);
// The same for two pointers to paths (a sort comparator).
int ComparaPunterAccesCampBD4(const void *a, const void *b);

// Sets the cursor given and returns the result.
uint32_t RestauraCursor(uint32_t resultat, HCURSOR cursor);

// The table a single table was made from: [TAULA_PRINCIPAL] "TaulaPrincipal" of the table's
// ".rel", in a new buffer of MIDA_CAMI bytes that the caller frees ("" when absent); null after
// message 264.
char *DonaTaulaOrigenTaulaUnicaREL(const char *taula);

// The kind a result takes when its records were multiplied.
uint8_t DonaTipusRelacioMultiplicada(uint8_t tipus);

// Several SELECTs open at once on connection 0 of a layer's data source: each holds a query slot
// (a CONSULTA_SQL of the BD_ODBC) and a statement slot (a statement handle of connection 0).
// Opening in new or free slots, running a new text in slots in use (keeping their row buffers),
// fetching the next batch, freeing slots; and the progress text of the caller's status line.
#pragma once

#include "odbc/odbc_types.h"
#include "win32/types.h"

#include <cstdint>

// Slots not chosen yet.
#define CONSULTA_SDO_NO_TRIADA (-1)
#define SENTENCIA_SDO_NO_TRIADA 65535

// A new statement at the end and the SELECT as a new last query; then the first `files` rows,
// or every row with 0 (the result's record count is the rows fetched). 0 done, 1 failure.
int ObreConsultaNovaSDO(BD_ODBC *bd, const char *sql, int32_t *i_consulta, uint16_t *i_sent, uint32_t files);
// The text in the slots given (free ones when *i_consulta is -1); the slot keeps its row buffers
// for the next fetch. No row is fetched. 0 done, 1 failure.
int ReobreConsultaSDO(BD_ODBC *bd, const char *sql, int32_t *i_consulta, uint16_t *i_sent);
// Frees the query and statement most recently opened. 0 done, 1 failure.
int TancaConsultaSDO(BD_ODBC *bd, int32_t *i_consulta, uint16_t i_sent);
// Frees any query and its statement; the counts shrink only for the last ones. 0 done, 1 failure.
int AlliberaConsultaSDO(BD_ODBC *bd, int32_t *i_consulta, uint16_t i_sent);
// The first free query slot (or the count) and the first free statement slot (or the count).
void CercaSlotsLliuresSDO(BD_ODBC *bd, int32_t *i_consulta, uint16_t *i_sent);
// The next `files` rows into the query's row buffers: *cursor 0, *llegides the rows fetched,
// *lots + 1. 2 fetched, 0 failure (reported). Fewer rows than asked: the last batch.
int LlegeixLotFilesSDO(BD_ODBC *bd, uint16_t i_sent, int32_t i_consulta, TAULA_ODBC *taula, uint32_t files,
                       uint32_t *cursor, uint32_t *llegides, uint32_t *lots);
// The text into the control of the status dialog at once; the empty text clears it. No dialog,
// nothing.
void MostraEstatSDO(HWND dialeg, uint32_t control, const char *text);

// The array of SQL query records of a data source: making a slot exist and be empty, removing
// queries and releasing what a query owns.
#pragma once

#include "odbc/odbc_types.h"

#include <cstdint>

// Makes slot i exist (the slots before it too) and be empty. 1 done, 0 out of memory.
int PreparaConsultaODBC(BD_ODBC *bd, uint32_t i);
// Releases query i and closes the gap.
void TreuConsultaODBC(BD_ODBC *bd, uint32_t i);
void TreuDarreraConsultaODBC(BD_ODBC *bd);
// Removes the record at that address; nothing when none is.
void TreuConsultaODBCPerPunter(BD_ODBC *bd, CONSULTA_SQL *consulta);
// Releases the result description, the row block and its row table, the row status, and clears
// the record (null accepted). The table of origin is not the query's.
void AlliberaConsultaODBC(CONSULTA_SQL *consulta);
// Releases every query, from the last, and the array.
void AlliberaConsultesODBC(BD_ODBC *bd);

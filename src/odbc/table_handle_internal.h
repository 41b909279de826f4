// What the two units of the table handle share.
#pragma once

#include "odbc/odbc_types.h"
#include "odbc/table_handle.h"

#include <cstdint>

// The kind of a handle that holds a table; TAULA_BD_BUIDA for none (or a null handle).
uint8_t TipusTaulaBD(const TAULA_BD *taula);
// The result description of query `consulta` of an ODBC handle, or null.
TAULA_ODBC *TaulaConsultaBD(const TAULA_BD *taula, uint32_t consulta);

// The type catalog of a connection (the rows of SQLGetTypeInfo kept in the connection): their
// release.
#pragma once

#include "odbc/odbc_types.h"

#include <cstdint>

// Releases the five texts of a row (null accepted).
void AlliberaTipusODBC(TIPUS_ODBC *tipus);
// Releases every row of the connection's list and the list; nothing for a null object, an index
// out of range or a connection without list.
void AlliberaTipusConnexioODBC(BD_ODBC *bd, uint16_t i_con);

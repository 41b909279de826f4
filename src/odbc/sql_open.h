// Opening a query of an ODBC data source: a table name or an SQL statement (or, with neither,
// the user's choice in the table-or-SQL dialog) is executed on a statement of a connection and
// its result described into the query's TAULA_ODBC: one CAMP_ODBC per column, the real longest
// value of long text columns, the descriptions of the catalog table it reads (or the column
// labels) and the record count. Query 0 of a data source is the one a table handle reads.
#pragma once

#include "odbc/odbc_types.h"

#include <cstdint>

// Statement index that asks for a new statement on the connection.
#define NOVA_SENTENCIA_ODBC 65535

// Failure kinds of an opening.
#define ERROR_OBRE_TAULA_ODBC_CAP 0
#define ERROR_OBRE_TAULA_ODBC_CANCEL_LAT 1
#define ERROR_OBRE_TAULA_ODBC_ERROR 2

// While set, repeated column names of a result are not renamed.
extern uint8_t CONSERVA_NOMS_CAMPS_REPETITS_ODBC;

// Opens query slot `i_consulta` on statement `i_sent` of connection `i_con`. With `sql` that
// text is executed; with only `taula` a SELECT of the whole table. Names longer than the driver
// accepts are refused (message 9536). Without `mantenir` a failed execution removes the slot
// and records failure kind 2; with it the empty slot stays and the kind is not changed. The
// statement handle, or null.
SQLHSTMT ObreTaulaOSelectODBC(BD_ODBC *bd, uint32_t i_consulta, uint16_t i_con, uint16_t i_sent,
                              const char *sql, const char *taula, uint8_t mantenir);
// False (message 9536) for a table name longer than the connection's driver accepts; names are
// refused, never cut.
bool ComprovaNomTaulaODBC(const CONNEXIO_ODBC *con, const char *nom);
// The last failure kind (0 none, 1 cancelled by the user, 2 error), which is reset to 0.
uint8_t DonaErrorObreTaulaODBC();
// Reads the catalog of tables of the connection through statement *i_sent (which must be the
// connection's last) and makes a fresh statement in its slot. 1 done, 0 failure.
int CarregaTaulesConnexioODBC(BD_ODBC *bd, uint16_t i_con, uint16_t *i_sent);

// Puts the failure kind and the duplicate-names switch back to their first state (tests).
void ReiniciaObreTaulaODBC();

// The presentation of a described column whose type has a DBF letter: the display size a row
// may hold, visible and symbolisable, the default treatment ("?" units for treatment 3).
void PosaPresentacioCampODBC(CAMP_ODBC *camp, char lletra, int64_t display, int16_t tipus_sql);
// The driver's own name of the column's type into TipusOriginal (nothing when the driver tells
// none); false after message 264.
bool LlegeixTipusOriginalCampODBC(SQLHSTMT s, SQLUSMALLINT columna, CAMP_ODBC *camp);

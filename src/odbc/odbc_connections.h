// The ODBC data-source object: its environment, connections through file data sources, the
// statements of each connection, transactions, disconnection and release, and the two ways the
// library opens a data source (a ".dsn" file, or a database file or folder).
#pragma once

#include "odbc/odbc_types.h"

#include <cstdint>
#include <string>

// Object and environment. 1 done, 0 failure.
int CreaEntornODBC(SQLHENV *entorn);
// The connection record of a valid index, else null after message 9505 (8040 for no object).
CONNEXIO_ODBC *DonaConnexio(BD_ODBC *bd, uint16_t i_con);
// The pointer must be null on entry. 1 done, 0 failure.
int CreaBDODBC(BD_ODBC **bd);
// Releases the whole object (null accepted); the caller clears its pointer.
void AlliberaBDODBC(BD_ODBC *bd);

// Opening a data source. The object pointer must be null on entry; on failure the object is
// released and the pointer cleared. 0 done, 1 error.
int ObreFontDadesODBC(BD_ODBC **bd, const char *cami_dsn, const char *usuari, const char *contrasenya,
                      char **connexio_completa, uint8_t vol_completa, HWND finestra);
int ObreFitxerBDODBC(BD_ODBC **bd, const char *cami);
// The same through the driver manager's default data source, without a file; the object is
// created when the pointer is null and kept on failure. 1 done, 0 failure.
int ObreFontDadesODBCSenseFitxer(BD_ODBC **bd);

// Connections. Each appends one connection; a failed one stays in the array. 1 done, 0 failure.
// With `vol_completa` 1, *connexio_completa must be null and receives the completed connection
// text (the caller frees it).
int ConnectaODBC(BD_ODBC *bd, const char *cami_dsn, const char *usuari, const char *contrasenya,
                 char **connexio_completa, uint8_t vol_completa, HWND finestra);
// The same with a connection text already made of safe attributes (AfegeixAtributConnexioODBC);
// `cami_registre` is what the connection records as its ".dsn" path.
int ConnectaTextODBC(BD_ODBC *bd, const std::string &text_connexio, const char *cami_registre,
                     char **connexio_completa, uint8_t vol_completa, HWND finestra);
void FixaCursorsODBC(BD_ODBC *bd, uint16_t i_con);
// 1 done, 0 out of memory.
int LlegeixInfoSGBDODBC(BD_ODBC *bd, uint16_t i_con);
// SQLGetInfo on the connection. 1 done, 0 failure.
int DonaInfoConnexioODBC(BD_ODBC *bd, uint16_t i_con, int16_t tipus_info, void *buffer, int16_t mida,
                         int16_t *longitud);
// SQLGetFunctions into a new array (*funcions must be null). 1 done, 0 failure.
int DonaFuncionsODBC(BD_ODBC *bd, uint16_t i_con, uint16_t funcio, uint16_t **funcions);
// 0 done, 1 error.
int IniciaTransaccioODBC(BD_ODBC *bd, uint16_t i_con);
int AcabaTransaccioODBC(BD_ODBC *bd, uint16_t i_con, uint16_t tipus_final);
// Releases everything of the connection and clears its record, which stays in the array.
// 1 done, 0 failure.
int DesconnectaODBC(BD_ODBC *bd, uint16_t i_con);
// The ".dsn" path of connection 0, else its database name, else "" after a message.
const char *DonaNomBDODBC(BD_ODBC *bd);
// `desti` holds MIDA_CAMI bytes. 0 done, 1 not a single source (a diagnostic text in `desti`).
int DonaNomFontUnicaODBC(char *desti, BD_ODBC *bd);

// Statements. Index -1 (or the current count) appends one; a smaller index re-allocates a slot
// that was dropped. 1 done, 0 failure.
int CreaSentenciaODBC(BD_ODBC *bd, uint16_t i_con, int16_t i_sent, uint16_t *i_nova);
// Mode 1 drops the statement; any other is given to SQLFreeStmt. 1 done, 0 failure.
int AlliberaSentenciaODBC(BD_ODBC *bd, uint16_t i_con, uint16_t i_sent, uint8_t mode);
int AlliberaSentenciaODBCPerHandle(BD_ODBC *bd, uint16_t i_con, SQLHSTMT sentencia, uint8_t mode);

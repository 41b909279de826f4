// Copies and comparisons of the ODBC objects: a data source with its connections, catalog
// tables, queries, fields and driver entries. A copy describes the same source but holds no live
// ODBC handle (environment, connection, statement) nor rows: it can be compared, inspected and
// released, not queried. The comparison tells whether two descriptions of a table are the same;
// with flag 8 it names the first difference in an error box.
#pragma once

#include "odbc/odbc_types.h"

#include <cstdint>

// Flags of the comparisons (as those of the table handle and of DBF tables).
#define COMPARA_ODBC_ESTRUCTURA 1
#define COMPARA_ODBC_ESTRUCTURA_LAXA 2
#define COMPARA_ODBC_INFORMA 8

// Copies into a zeroed destination. 0 done, 1 error (a text that cannot be duplicated shows
// message 264). A failed copy leaves counts that match what was copied, so that the ordinary
// release functions release it.
int CopiaBDODBC(BD_ODBC *desti, const BD_ODBC *font);
int CopiaConnexioODBC(CONNEXIO_ODBC *desti, const CONNEXIO_ODBC *font);
int CopiaTaulaODBC(TAULA_ODBC *desti, const TAULA_ODBC *font);
int CopiaCampODBC(CAMP_ODBC *desti, const CAMP_ODBC *font);
int CopiaConsultaODBC(CONSULTA_SQL *desti, const CONSULTA_SQL *font);
int CopiaDriverODBC(DRIVER_ODBC *desti, const DRIVER_ODBC *font);

// 0 equal, 1 different; a null object equals only a null object. Texts compare with case.
int ComparaBDODBC(const BD_ODBC *a, const BD_ODBC *b, uint8_t flags);
int ComparaConnexioODBC(const CONNEXIO_ODBC *a, const CONNEXIO_ODBC *b, uint8_t flags);
int ComparaConsultaODBC(const CONSULTA_SQL *a, const CONSULTA_SQL *b, uint8_t flags);
int ComparaDriverODBC(const DRIVER_ODBC *a, const DRIVER_ODBC *b);
int ComparaTaulaODBC(const TAULA_ODBC *a, const TAULA_ODBC *b, uint8_t flags);
int ComparaCampODBC(const CAMP_ODBC *a, const CAMP_ODBC *b, uint8_t flags);
// The error box of a table difference: the statement (remark) of each table and the reason.
void InformaDiferenciaTaulaODBC(const TAULA_ODBC *a, const TAULA_ODBC *b, const char *motiu);

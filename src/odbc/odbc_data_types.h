// The type catalog of a connection (the rows of SQLGetTypeInfo kept in the connection): reading
// and release, the look-up of a type by name, the choice of the type most like a type of another
// data source, the type name a CREATE TABLE gives a field on a database system when no catalog
// type serves, and SQL string literals.
#pragma once

#include "odbc/odbc_types.h"

#include <cstdint>

// Reads the type catalog of connection `i_con` into its list (any earlier list is released
// first). Nothing is left on the connection: the statement and the query record used are
// removed on every road. 0 done, 1 error (message shown; no list).
int LlegeixTipusDadesODBC(BD_ODBC *bd, uint16_t i_con);
// Releases the five texts of a row (null accepted).
void AlliberaTipusODBC(TIPUS_ODBC *tipus);
// Releases every row of the connection's list and the list; nothing for a null object, an index
// out of range or a connection without list.
void AlliberaTipusConnexioODBC(BD_ODBC *bd, uint16_t i_con);

// Index of the first row whose TYPE_NAME equals the name without regard to case; -1 when none or
// when an argument is null.
int32_t DonaIndexTipusODBC(const CONNEXIO_ODBC *con, const char *nom);
// Index of the row of the connection most similar to `desitjat` (same DATA_TYPE, best score, the
// first of equal scores, never a score of 0; a row that passes every test at once); -1 none.
int32_t TriaTipusODBCMesSemblant(const TIPUS_ODBC *desitjat, const CONNEXIO_ODBC *con);
// The type name for a CREATE TABLE on that database system (names compared without case): its
// own names on "ACCESS" and "EXCEL", on "Oracle", and the ODBC names elsewhere; the field's type
// name of origin for an SQL type outside the table ("" when it has none).
const char *DonaNomTipusSQLSegonsSGBD(const CAMP_ODBC *camp, const char *sgbd);
// A new owned text: the text between single quotes, each single quote inside doubled; null for a
// null or blank text, and after message 264 when memory runs out.
char *DonaLiteralSQL(const char *text);

// Points of the similarity score of a row (`passos` receives how many of the eight tests pass).
uint32_t PuntuaTipusODBC(const TIPUS_ODBC *desitjat, const TIPUS_ODBC *candidat, uint32_t *passos);

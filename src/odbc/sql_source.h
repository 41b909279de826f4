// A table read whole from a data source: opening (or reusing) the data source, opening one query
// on it as query 0, counting its records and reading its rows; and the count of the records of a
// query.
#pragma once

#include "odbc/odbc_types.h"

#include <cstdint>

// Rows of ObreTaulaFontODBC that ask to count the records and read them all.
#define TOTES_LES_FILES_ODBC 0xFFFFFFFFu

// Stores the number of records of query i in its result description (0 for a statement that is
// not a SELECT), through a counting query and statement of its own that are removed afterwards.
// 0 done, 1 error.
int ComptaRegistresConsultaODBC(BD_ODBC *bd, uint16_t i_con, uint32_t i_consulta);
// Opens *bd (or reuses it: its queries and statements are released first) through a ".dsn" or a
// database file or folder, opens the table or the statement as query 0 on statement 0 of
// connection 0 and reads its rows: all of them (counted first) with `files` TOTES_LES_FILES_ODBC,
// else at most `files` without counting; as one rowset with `files_bloc` 0, else rowset by rowset.
// A source made here stays open in *bd after a later failure. 0 done, 1 error.
int ObreTaulaFontODBC(BD_ODBC **bd, const char *cami_dsn, const char *fitxer, const char *taula,
                      const char *sql, uint32_t files_bloc, uint8_t mantenir, uint8_t sense_estat,
                      uint32_t files);
// ObreTaulaFontODBC of all the rows.
int ObreTaulaDeFontODBC(BD_ODBC **bd, const char *cami_dsn, const char *fitxer, const char *taula,
                        const char *sql, uint32_t files_bloc, uint8_t mantenir, uint8_t sense_estat);

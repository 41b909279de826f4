// ODBC tables described by a layer's ".rel" file: a section names the data source (a ".dsn" file
// data source or a database file or folder), the table or SELECT statement and, for use without
// connecting, the description of the data source and of each field. The table is opened with a
// connection, or described from the keys alone so that the metadata can be read, shown and
// copied where the database cannot be reached. Also the opening of a table handle from the key
// "NomFitxer" and the direct execution of a statement on an open ODBC table.
#pragma once

#include "odbc/odbc_types.h"

#include <cstdint>

// Size of the work buffer of a table name described offline, terminator included.
#define MIDA_NOM_TAULA_ODBC_REL 512
// Record count of a table described offline whose ".rel" does not give it.
#define NREGISTRES_ODBC_DESCONEGUT 0xFFFFFFFFu

// A new data source with query 0 open (or, offline with a ".dsn", described from the keys of
// the section), or null after a reported failure. `taula` is the value of the key "Taula": a
// table name, or one SELECT statement (a ';' outside quoted text is refused with message 398).
BD_ODBC *LlegeixTaulaODBCDeREL(const char *cami_font, const char *taula, const char *cami_rel,
                               const char *seccio, uint8_t sense_connexio);
// Opens the ODBC table of a handle from the key "NomFitxer" of the section (relative to the
// ".rel"'s folder), or reuses the data source the handle holds, with the statement given. 0 done,
// 1 error (message 398 for an unusable "NomFitxer").
int ObreTaulaBDODBCDeREL(TAULA_BD *taula, const char *seccio, const char *cami_rel, const char *sql);
// Executes a statement on connection 0 of an ODBC handle; anything but SQL_SUCCESS (no rows
// affected, a warning) is reported and gives 1. 0 done.
int ExecutaSentenciaSQLTaulaBD(TAULA_BD *taula, const char *sql);

// True when the statement holds a ';' outside quoted text and names (more than one statement).
bool TeDiversesSentenciesSQL(const char *sql);

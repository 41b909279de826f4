// File data sources: the connection to a database file or folder through a temporary ".dsn"
// written for the first installed driver that declares the file's extension, the lists of
// installed drivers and of the machine's data sources, and the check that a ".dsn" may be used.
#pragma once

#include "odbc/odbc_types.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

typedef std::vector<std::pair<std::string, std::string>> ATRIBUTS_DSN_ODBC;

// Adds a connection to the database through a temporary file data source; with a null path,
// through the driver manager's default data source. 1 done, 0 failure.
int ConnectaFitxerBDODBC(BD_ODBC *bd, const char *cami);
// The installed drivers; *drivers must be null on entry. 1 done, 0 failure.
int LlegeixDriversODBC(BD_ODBC *bd, DRIVER_ODBC **drivers, int16_t *n_drivers);
// The data sources as pairs "name", NUL, "description", NUL, ended by one more NUL; *llista must
// be null on entry. 1 done, 0 failure.
int LlegeixFontsDadesODBC(BD_ODBC *bd, char **llista);
// Releases the eleven texts of an entry (not the entry).
void AlliberaDriverODBC(DRIVER_ODBC *driver);

// The steps of the temporary data source:
// the first driver of the object's list whose "FileExtns" contains the path's extension (of at
// most five characters; none is contained in every list), without regard to case; -1 none;
int CercaDriverPerExtensioODBC(const BD_ODBC *bd, const char *cami);
// the attributes for a database file (or folder) and its driver, with the driver's file usage
// (its "FileUsage" rewritten to "2" for a workbook) in *us_fitxer; 0 done, 1 after the message
// that says why none can be made (file usage, or a value that cannot be carried);
int ComposaAtributsFitxerBDODBC(DRIVER_ODBC *driver, const char *cami, ATRIBUTS_DSN_ODBC &atributs,
                                uint32_t *us_fitxer);
// writes them to the section "ODBC" of a ".dsn" file; a refused write shows the installer's
// errors and the next one is written all the same. 0 all written, 1 some refused.
int EscriuAtributsFitxerDSNODBC(const char *cami_dsn, const ATRIBUTS_DSN_ODBC &atributs);

// A ".dsn" given by a user or a data file may name only a driver registered with the driver
// manager (never a library) and may not carry an attribute that loads code, reads another data
// source or writes a file, also not one hidden after a ';' inside a value (the driver manager
// splits there). 0 usable (also when the file does not exist: the driver manager reports that),
// 1 refused after message 9534 naming the attribute.
int ComprovaFitxerDSNSegurODBC(const char *cami_dsn);

// Copying a table, or the result of a SELECT, from one ODBC data source into a new table of
// another (or the same) data source: the source rows are read, the destination table is made by a
// CREATE TABLE whose column types suit the destination's database system (from the two type
// catalogs, else from the fixed table of type names), and every row is written through one INSERT
// prepared once, its values bound as parameters (never pasted into the statement).
#pragma once

#include "odbc/odbc_types.h"

#include <cstdint>
#include <string>

// A path whose extension is "dsn" (any case) names a file data source; any other a database file
// or folder. 0 done, 1 error (message shown). A destination table that exists already (any case)
// stops the copy before anything is made (message 9531). A failure after the CREATE TABLE
// leaves the table and the rows written so far.
int CopiaTaulaEntreFontsODBC(const char *cami_desti, const char *taula_desti, const char *cami_font,
                             const char *taula_o_sql);

// True when the path's extension is "dsn", without regard to case.
bool EsCamiFitxerDSNODBC(const char *cami);
// True for a type name that may enter a CREATE TABLE as it stands: letters, digits and blanks,
// beginning with a letter, and at most one parenthesised list of numbers at its end.
bool EsNomTipusSQLPla(const char *nom);
// True when a source value of that SQL type is written as NULL on the destination: a blank value
// (empty, or only blanks and tabs), or on an "EXCEL" destination a date or timestamp before 1900.
bool ValorCopiaNulODBC(const char *valor, int16_t tipus_sql, const CONNEXIO_ODBC *desti);
// The column of field `camp` in the CREATE TABLE: its name delimited for the destination, the type
// and parameters, and " NOT NULL" for a field that takes no nulls (never on "EXCEL"). False (the
// text empty) when the type name is not plain.
bool DonaDefinicioColumnaCopiaODBC(const CAMP_ODBC *camp, const CONNEXIO_ODBC *font,
                                   const CONNEXIO_ODBC *desti, bool fonts_diferents, std::string &definicio);
// The type name and its parameters (such as "(20)" or "(10,2)") that field `camp` of the source
// gets in the CREATE TABLE of the destination. `font` is the source's connection (its catalog is
// used only when `fonts_diferents`); `desti` the destination's.
void DonaTipusColumnaCopiaODBC(const CAMP_ODBC *camp, const CONNEXIO_ODBC *font, const CONNEXIO_ODBC *desti,
                               bool fonts_diferents, std::string &nom_tipus, std::string &parametres);

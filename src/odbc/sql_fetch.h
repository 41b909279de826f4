// Fetching the rows of an open query as text. Every column of a known type (DBF letter 'C', 'N',
// 'D' or 'L') is read as a character string into one row layout shared by the three readers:
//   text part: for each known column in order, Display_Size + 1 bytes holding its value as a
//              NUL-ended Windows-1252 text, at the column's
//              BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles; T bytes in all;
//   indicators: right after, one 32-bit little-endian length per known column (I bytes): the
//              value's length in Windows-1252 bytes, or -1 (SQL_NULL_DATA) for a NULL, whose
//              text is empty.
// A row is T + I bytes; a data block holds rows one after the other and a row table points at
// them, row 0 at the start of the block. Values come from the driver in UTF-8 through a wider
// staging area and are converted on the way, so a value never loses characters to its encoding.
// A value longer than the column's display size comes back whole: one that its staging slot cut
// is read in pieces (SQLGetData until SQL_NO_DATA) from the row the cursor stands on, and the
// column's display size grows to the longest value (at most DISPLAY_SIZE_MAXIM_TEXT_LLARG_ODBC),
// so the layout above, T included, may change with any call. For that the rows are fetched one
// at a time, the rowsets of several rows being the readers' own, with the meaning the ODBC
// orientations give them. Each column's real width (the longest value seen, never above its
// display size) and its packed offsets grow with every fetch.
#pragma once

#include "odbc/odbc_types.h"

#include <cstdint>

// Orientation codes of CarregaFilesODBC besides the ODBC orientations 1 to 6: the next or the
// first rowset, where the end of the result is no error.
#define CODI_FILES_SEGUENTS_ODBC 99
#define CODI_FILES_PRIMERES_ODBC 98

// One rowset at a position of the cursor into `*fila`. Code 1 (next) and 4 (prior) that find a
// short rowset read again the last or the first whole one. Without `mantenir` each call makes a
// new block and row table and releases the previous ones after success; with it the caller's
// block (`*mida_buffer` bytes) is reused and grows. 1 done, 0 error (message shown).
int CarregaFilesODBC(SQLHSTMT sentencia, TAULA_ODBC *taula, char ***fila, uint32_t files, uint16_t codi,
                     int32_t desplacament, uint32_t *llegides, uint16_t **estat, uint32_t *bytes_text,
                     uint8_t mantenir, uint32_t *mida_buffer);
int LlegeixFilesODBC(SQLHSTMT sentencia, TAULA_ODBC *taula, char ***fila, uint32_t files, uint16_t codi,
                     int32_t desplacament, uint32_t *llegides, uint16_t **estat, uint32_t *bytes_text);
// Every row, rowset by rowset, into a new table of `capacitat` rows (`*fila` null on entry); rows
// beyond the capacity are counted and reported (message 9537), not kept. A failing fetch keeps
// the rows read before it. 1 done, 0 error.
int CarregaTotesFilesODBC(SQLHSTMT sentencia, TAULA_ODBC *taula, char ***fila, uint32_t capacitat,
                          uint32_t files_bloc, uint32_t *llegides, uint32_t *bytes_text);
// Every row, one by one, into a growing table (`*fila` null on entry), then the cursor is closed.
// With `avisos` a warning is shown and accepted; without it a warning of an attribute or a
// binding is an error. Three failed fetches in a row end the reading (message 9538) with the
// rows read. 0 done, 1 error.
int CarregaFilesUnaAUnaODBC(SQLHSTMT sentencia, TAULA_ODBC *taula, char ***fila, uint32_t *llegides,
                            uint32_t *bytes_text, uint8_t avisos);

// Fetches that fail one after another before the reading of CarregaFilesUnaAUnaODBC ends.
#define MAX_ERRORS_SEGUITS_FILES_ODBC 3

// Where the readers left a statement's cursor is forgotten: the statement was executed again (its
// cursor stands before the first row). ReiniciaFilesODBC forgets every statement (tests).
void OblidaPosicioFilesODBC(SQLHSTMT sentencia);
void ReiniciaFilesODBC();

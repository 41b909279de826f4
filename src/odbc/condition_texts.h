// Texts of a condition set: SQL WHERE expressions for databases and descriptions for people
// (compact with symbols, verbal with words, numbered placeholders, optionally in HTML). The
// links and their priorities decide where the parentheses go, so that a text means what the
// selection engine selects.
#pragma once

#include "dbf/dbf_descriptors.h"
#include "odbc/condition_sets.h"

#include <cstdint>

// Style flags of ConstrueixWhereSQLCondicions.
#define ESTIL_CONDICIONS_VERBAL 0x01u    // operators in words
#define ESTIL_CONDICIONS_MARCADORS 0x02u // "{n}" for each condition, from 1
#define ESTIL_CONDICIONS_COMPACTE 0x04u  // operators as symbols
#define ESTIL_CONDICIONS_HTML 0x08u      // bold names and values, coloured link words
#define ESTIL_CONDICIONS_SQL_ODBC 0x10u  // column names qualified by their table
#define ESTIL_CONDICIONS_SQL_SDE 0x20u   // bracketed names and ODBC date escapes

// Builds the text of the set in the style asked for, in the caller's locked global block
// `*text` of `*capacitat` bytes (both may be 0 at first; the block grows as needed and stays
// the caller's, to be freed with AlliberaGlobal). Names and types come from the handle `taula`
// (through each condition's field path, or its name when the path is not resolved) when given,
// else from `bd`; with neither, the name is "Attribute" and the type 'N'. Through a handle, the
// SQL style 0x10 qualifies each column by the table that holds it (a DBF table by its file name
// between '"', an ODBC table delimited as its connection wants; any other table shows "Cannot
// get table name." and the text is empty), and the style 0x20 turns a condition on an associated
// table into the keys of ConstrueixCondicioSQLViaRelacio.
// `text1`: in the verbal style a prefix of each condition; in the SQL style 0x20 a field name to
// use instead of the condition's own. `text2`: in the SQL style 0x20 a table alias.
// Values put into SQL are checked and written as literals: numbers canonically (anything else
// is refused), dates validated, texts in quotes with their quotes doubled; names are delimited
// with their delimiter doubled. A condition on a REL1 link field becomes the list of the link's
// keys whose associated records satisfy it ("1=0" when none does).
// The text (also in *text), or null after a message.
char *ConstrueixWhereSQLCondicions(char **text, uint32_t *capacitat, CONDICIONS_SELECCIO *condicions,
                                   BASE_DADES_XP *bd, TAULA_BD *taula, const char *text1, const char *text2,
                                   uint32_t estil);

// The same, with the names of the style 0x20 (fields and the alias) delimited as the connection
// `con` wants instead of between '[' and ']'.
struct CONNEXIO_ODBC;
char *ConstrueixWhereSQLCondicionsConnexio(char **text, uint32_t *capacitat, CONDICIONS_SELECCIO *condicions,
                                           BASE_DADES_XP *bd, TAULA_BD *taula, const char *text1,
                                           const char *text2, uint32_t estil, const CONNEXIO_ODBC *con);

// A condition whose field path crosses a field f of the handle's table into one of its associated
// tables (DBF or any other kind) as an SQL text in the style 0x20: f compared with the keys of
// the associated records that satisfy the condition, "(f='k1' OR f='k2' )"; "1=0 " when no
// record does. 0 done (the text in the caller's locked global block), 1 failed after a message.
int ConstrueixCondicioSQLViaRelacio(char **text, uint32_t *capacitat, TAULA_BD *taula,
                                    const CONDICIO_SELECCIO *condicio);

// Bytes of each caller's buffer of DonaNomsTaulesCondicions; a longer name is cut.
#define MIDA_NOM_TAULA_CONDICIONS 260

// The names of the ODBC tables that the conditions of the set reach (each once, case ignored),
// delimited for their connection when asked, into the caller's buffers `noms` (at most `maxim`;
// a null buffer takes no name). Conditions on other tables give no name. 0 done, 1 when an
// argument is null.
int DonaNomsTaulesCondicions(const CONDICIONS_SELECCIO *condicions, const TAULA_BD *taula, uint32_t maxim,
                             uint32_t *n, char **noms, uint8_t delimita);

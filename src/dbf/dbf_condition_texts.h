// Texts of a condition set: SQL WHERE expressions for databases and descriptions for people
// (compact with symbols, verbal with words, numbered placeholders, optionally in HTML). The
// links and their priorities decide where the parentheses go, so that a text means what the
// selection engine selects.
#pragma once

#include "dbf/dbf_conditions.h"
#include "dbf/dbf_descriptors.h"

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
// the caller's, to be freed with AlliberaGlobal). Names and types come from `bd` (the handle
// `taula` is not served yet); with neither, the name is "Attribute" and the type 'N'.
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

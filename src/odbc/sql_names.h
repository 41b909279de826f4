// SQL names and literals: the one home of the forms in which table and field names and values
// enter every SQL text the library builds. A name that is a plain word stays as it is; any other
// name is delimited with the closing delimiter doubled inside it, so that no name can end its
// identifier early. A value of a text, date or logical field becomes a quoted literal with its
// quotes doubled; a value of any other field enters only as a number, written canonically.
#pragma once

#include "odbc/odbc_types.h"

#include <cstdint>
#include <string>

// True for a name of ASCII letters, digits and '_' that does not start with a digit.
bool EsIdentificadorSQLSimple(const std::string &nom);
// The name without its leading blanks and up to its first NUL, as a plain word or between the two
// delimiters.
std::string DelimitaIdentificadorSQL(const std::string &nom, char obertura, char tancament);
// The same with the identifier quote of the connection ('"' when it gives none), or '[' and ']'
// without a connection.
std::string DelimitaNomSQL(const char *nom, const CONNEXIO_ODBC *con);
std::string DelimitaNomCampSQL(const char *nom, const CONNEXIO_ODBC *con);

// The value between single quotes, every single quote inside doubled.
std::string LiteralTextSQL(const std::string &valor);

// A LIKE pattern that matches the texts holding `valor` (between '%' and '%' when `conte`, else
// the value alone), with the value's own '%', '_' and escape characters escaped, so that the
// value matches only itself. `escapat` tells whether any was: the condition then needs
// ESCAPE_LIKE_SQL after the pattern (left out otherwise, for the DBMS that do not know it).
#define CARACTER_ESCAPE_LIKE_SQL '!'
#define ESCAPE_LIKE_SQL " ESCAPE '!'"
std::string PatroLIKESQL(const std::string &valor, bool conte, bool *escapat);
// A finite number alone (blanks around it allowed) written canonically: the shortest text that
// reads back as the same double. False after message 393 for anything else.
bool LiteralNumeroSQL(const std::string &valor, std::string &literal);

// The one place where every SQL text the library hands to a driver passes just before it is
// converted for the driver: a process-wide hook, null unless a test sets it, that may rewrite the
// text or refuse it. A refused text is reported as a failed execution.
#pragma once

#include "odbc/odbc_api.h"

#include <functional>
#include <string>

// True: the text (possibly rewritten in place) goes to the driver; false: it is refused.
using GANXO_TEXT_SQL_ODBC = std::function<bool(std::string &text)>;

void FixaGanxoTextSQLODBC(GANXO_TEXT_SQL_ODBC ganxo);
bool HiHaGanxoTextSQLODBC();
// Takes the hook away (tests).
void ReiniciaGanxoTextSQLODBC();

// The text through the hook and then in the driver's encoding (TextAODBC). False when the hook
// refused it: `driver` is then empty and nothing must reach the driver.
bool PreparaTextSQLODBC(const char *text, std::string &driver);
// SQLExecDirect and SQLPrepare of a library text through the hook; a refused text answers
// SQL_ERROR without calling the driver.
SQLRETURN ExecutaTextSQLODBC(SQLHSTMT sentencia, const char *text);
SQLRETURN PreparaSentenciaSQLODBC(SQLHSTMT sentencia, const char *text);

// The SQL unit of the database connections: names and literals, the texts of statements,
// opening a table or a SELECT, fetching rows, a table read whole from a data source, and the
// table-or-SQL dialog.
#pragma once

#include "odbc/sql_dialog.h"
#include "odbc/sql_fetch.h"
#include "odbc/sql_names.h"
#include "odbc/sql_open.h"
#include "odbc/sql_source.h"
#include "odbc/sql_statements.h"

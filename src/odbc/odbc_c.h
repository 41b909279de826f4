// The ODBC unit of the database connections: the data-source object and its connections,
// statements and queries, the catalog and field descriptions, diagnostics, file data sources
// and driver lists, the cursor choice and the check of known drivers.
#pragma once

#include "odbc/odbc_catalog.h"
#include "odbc/odbc_connections.h"
#include "odbc/odbc_cursors.h"
#include "odbc/odbc_data_types.h"
#include "odbc/odbc_diagnostics.h"
#include "odbc/odbc_driver_versions.h"
#include "odbc/odbc_file_sources.h"
#include "odbc/odbc_queries.h"
#include "odbc/odbc_types.h"

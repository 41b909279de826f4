// Reports of failed ODBC calls: the diagnostic records of a handle, the name of a return code
// and the error records of the ODBC installer library, each shown in a message box.
#pragma once

#include "odbc/odbc_api.h"

#include <cstdint>

// The diagnostic records of the first handle given (environment, connection, statement), one
// box each; message 8041 when no handle is given.
void InformaErrorODBC(SQLHENV entorn, SQLHDBC connexio, SQLHSTMT sentencia);
// The name of a return code in an information box (message 8041 for an unknown code).
void InformaRetornODBC(int16_t codi);
// The pending error records of the ODBC installer library, one box each.
void InformaErrorInstalladorODBC();

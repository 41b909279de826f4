// The check made right after a data source is connected: a Driver Manager of ODBC 3 or later,
// and a driver that, when the suite knows it, is not older than the version it was proven with.
#pragma once

#include "odbc/odbc_api.h"

// 1 accepted, 0 refused or failure.
int ComprovaVersioDriverODBC(SQLHDBC connexio);

// The steps that depend only on the texts the driver manager gave:
// 1 when a SQL_DM_VER text is of version 3 or later; else 0 after message 9519;
int ComprovaVersioGestorODBC(const char *versio_gestor);
// the row of the table of known drivers that has this SQL_DRIVER_NAME (without regard to case),
// or -1;
int CercaDriverConegutODBC(const char *nom_driver);
// for a known driver, 1 when its SQL_DRIVER_VER text is not older than the table's minimum (the
// major version, then the minor), else 0 after message 9522 with the minimum version.
int ComparaVersioDriverConegutODBC(int fila, const char *versio_driver);

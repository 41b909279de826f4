// The driver manager (libodbc) and its installer library (libodbcinst), loaded at the first ODBC
// call instead of at every program's start. This unit defines the ODBC functions the library
// calls, each passing its arguments to the driver manager's own once it is loaded; without it
// they fail as the driver manager fails when it cannot start (SQL_ERROR, FALSE).
#pragma once

// Tests: with a name, that shared object stands for the driver manager (or for the installer
// library) from the next call on; null puts the real one back.
void FixaBibliotequesODBC(const char *driver_manager, const char *instal_lador);

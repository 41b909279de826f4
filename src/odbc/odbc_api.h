// The ODBC and ODBC installer headers of the driver manager. They carry their own stand-ins for
// a few Windows types; the library's own (win32/types.h) come first and the headers' clashing
// ones are renamed out of the way, so both can be used in one unit.
#pragma once

#include "win32/codepages.h"
#include "win32/types.h"

#ifndef _WINDOWS_
#define _WINDOWS_
#define KX_ODBC_SENSE_WINDOWS_H
#endif
#define WCHAR KX_SQL_WCHAR
#define LPWSTR KX_SQL_LPWSTR
#define LPCWSTR KX_SQL_LPCWSTR
#define ULONG KX_SQL_ULONG
#include <sql.h>
#include <sqlext.h>
#include <odbcinst.h>
#undef WCHAR
#undef LPWSTR
#undef LPCWSTR
#undef ULONG
#ifdef KX_ODBC_SENSE_WINDOWS_H
#undef _WINDOWS_
#undef KX_ODBC_SENSE_WINDOWS_H
#endif

// The profile functions of WIN.INI, the file "WIN.INI" of the Windows folder
// (GetWindowsDirectory: C:\WINDOWS, below the folder that drive C: stands for).
#pragma once

#include "win32/types.h"

#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87L
#endif

// A value (trimmed, one pair of enclosing quotes removed), the key names of a section (key null)
// or the section names (section null, NUL-separated lists ended by an empty name) into the
// buffer; the default (trailing blanks removed) when absent. Returns the length copied without
// the final NUL; a cut value returns size - 1, a cut list size - 2.
DWORD GetProfileString(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer, DWORD size);
UINT GetProfileInt(LPCSTR section, LPCSTR key, int default_value);
// Sets a value; a null value deletes the key, a null key the whole section. The file is
// rewritten under a temporary name and renamed over the old one.
BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value);

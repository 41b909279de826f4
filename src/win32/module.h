// Module paths and handles.
#pragma once

#include "win32/types.h"

// Path of the running program in Windows form. A program file without extension is reported
// with ".exe", as Windows names programs; the path layer finds the file again under that name.
// Returns the length copied (without NUL), or 0 on failure; a cut result returns `size`.
DWORD GetModuleFileName(HMODULE module, char *buffer, DWORD size);
HMODULE GetModuleHandle(const char *name);

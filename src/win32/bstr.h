// COM strings (BSTR): a UTF-16 text with its length in bytes kept in the four bytes before it.
#pragma once

#include "win32/codepages.h"

typedef WCHAR *BSTR;

// A new string holding a copy of `text` (null for a null text or when memory runs out); the
// caller frees it with SysFreeString.
BSTR SysAllocString(const WCHAR *text);
// A new string of `n` characters copied from `text` (or left zeroed when `text` is null).
BSTR SysAllocStringLen(const WCHAR *text, UINT n);
void SysFreeString(BSTR text);
// Characters of the string (0 for null).
UINT SysStringLen(BSTR text);

// Directory searches with Windows' wildcard rules.
#pragma once

#include "win32/time.h"
#include "win32/types.h"

#include <string>

typedef struct _WIN32_FIND_DATAA
{
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
} WIN32_FIND_DATAA, WIN32_FIND_DATA, *PWIN32_FIND_DATA, *LPWIN32_FIND_DATA;

// The pattern is a folder and a name with wildcards: '*' any run of characters, '?' one
// character (or none at the end of the name or before its dot), "*.*" every name, also those
// without a dot, "*." the names without a dot, and "x.*" also the name "x". Names are compared
// without regard to case; "." and ".." are entries of every folder but the roots. Entries come
// in the order of their names without regard to case. There are no 8.3 aliases to match.
// Errors: ERROR_FILE_NOT_FOUND (2) when nothing matches or the name part is empty,
// ERROR_PATH_NOT_FOUND (3) when the folder does not exist, ERROR_NO_MORE_FILES (18) at the end.
HANDLE FindFirstFile(LPCSTR pattern, LPWIN32_FIND_DATA data);
BOOL FindNextFile(HANDLE search, LPWIN32_FIND_DATA data);
BOOL FindClose(HANDLE search);

// The name matching of FindFirstFile, for one name (both in Windows-1252).
bool KxCoincideixPatroCerca(const std::string &nom, const std::string &patro);

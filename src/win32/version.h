// The version of Windows that the layer reports.
//
// KX_WINDOWS_VERSION chooses it: "MAJOR.MINOR[.BUILD]" followed by any of the words
// "workstation" (the default), "server", "dc" (domain controller), "9x" (the Windows 95 family,
// platform 1), "win32s" (platform 0), "platform=N", "noex" (the extended structure is refused,
// as on systems that predate it); the single word "fail" makes GetVersionEx fail. Unset, empty or
// unreadable, it is "10.0.19045 workstation".
#pragma once

#include "win32/types.h"

typedef char CHAR;

#ifndef VER_PLATFORM_WIN32s
#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 0x0000001
#define VER_NT_DOMAIN_CONTROLLER 0x0000002
#define VER_NT_SERVER 0x0000003
#endif

typedef struct _OSVERSIONINFOA
{
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
} OSVERSIONINFOA, OSVERSIONINFO, *POSVERSIONINFO, *LPOSVERSIONINFO;

typedef struct _OSVERSIONINFOEXA
{
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
} OSVERSIONINFOEXA, OSVERSIONINFOEX, *POSVERSIONINFOEX, *LPOSVERSIONINFOEX;

// Fills the record whose size field names OSVERSIONINFO or OSVERSIONINFOEX (cast as on Windows).
// FALSE with ERROR_INSUFFICIENT_BUFFER for any other size.
BOOL GetVersionEx(LPOSVERSIONINFO info);

// The running process and the machine: process identity, processor information, WOW64 and the
// Windows folder.
#pragma once

#include "win32/types.h"

typedef void *LPVOID;
typedef uintptr_t DWORD_PTR;
typedef BOOL *PBOOL;

#ifndef PROCESSOR_ARCHITECTURE_INTEL
#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_ARM 5
#define PROCESSOR_ARCHITECTURE_IA64 6
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12
#define PROCESSOR_ARCHITECTURE_UNKNOWN 0xFFFF
#define PROCESSOR_INTEL_386 386
#define PROCESSOR_INTEL_PENTIUM 586
#define PROCESSOR_AMD_X8664 8664
#endif

typedef struct _SYSTEM_INFO
{
    union
    {
        DWORD dwOemId;
        struct
        {
            WORD wProcessorArchitecture;
            WORD wReserved;
        };
    };
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;

// The pseudo-handle of the current process, (HANDLE)-1 as on Windows.
HANDLE GetCurrentProcess();
DWORD GetCurrentProcessId();

// The processor of this machine as the running process sees it and as it is; the same here,
// since the process runs natively.
void GetSystemInfo(LPSYSTEM_INFO info);
void GetNativeSystemInfo(LPSYSTEM_INFO info);
// FALSE in *wow64: the process is native to the machine. Fails (ERROR_INVALID_HANDLE) for a
// handle other than the current process.
BOOL IsWow64Process(HANDLE process, PBOOL wow64);

// "C:\WINDOWS", the Windows folder on drive C:. Returns the length without the NUL, or the size
// needed (NUL included) when `size` is too small.
UINT GetWindowsDirectory(LPSTR buffer, UINT size);
// The answer of GetWindowsDirectory and GetSystemDirectory for the folder `carpeta`.
UINT KxDonaCarpetaFixa(const char *carpeta, LPSTR buffer, UINT size);

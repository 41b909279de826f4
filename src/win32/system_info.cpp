/*
 * Answers questions about the process and the machine from sysconf, the compiler's target macros
 * and fixed values. Both system information calls fill the record through one helper, so they
 * agree, and the folder call goes through a copy routine that takes any fixed path. Nothing is
 * kept between calls.
 */
#include "win32/system_info.h"

#include "win32/errors.h"

#include <cstring>
#include <unistd.h>

namespace
{
const char CARPETA_WINDOWS[] = "C:\\Windows";

void OmpleInfoSistema(LPSYSTEM_INFO info)
{
    // Fields that a branch below leaves alone, such as the processor type on ARM, read as 0.
    memset(info, 0, sizeof *info);
#if defined(__x86_64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    info->dwProcessorType = PROCESSOR_AMD_X8664;
#elif defined(__aarch64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#elif defined(__i386__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
    info->dwProcessorType = PROCESSOR_INTEL_PENTIUM;
#elif defined(__arm__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM;
#else
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
    long pagina = sysconf(_SC_PAGESIZE);
    long processadors = sysconf(_SC_NPROCESSORS_ONLN);
    if (processadors < 1) processadors = 1;
    info->dwPageSize = pagina > 0 ? static_cast<DWORD>(pagina) : 4096;
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x10000));
    info->lpMaximumApplicationAddress =
        reinterpret_cast<LPVOID>(sizeof(void *) == 8 ? static_cast<uintptr_t>(0x7FFFFFFEFFFFull)
                                                     : static_cast<uintptr_t>(0x7FFEFFFFu));
    // One bit per processor: 4 processors give (1 << 4) - 1 = 15. From the mask's full width on,
    // all bits are set instead, since a shift by the width or more is undefined.
    const int bits_mascara = static_cast<int>(sizeof(DWORD_PTR) * 8);
    info->dwActiveProcessorMask = processadors >= bits_mascara
                                      ? ~static_cast<DWORD_PTR>(0)
                                      : (static_cast<DWORD_PTR>(1) << processadors) - 1;
    info->dwNumberOfProcessors = static_cast<DWORD>(processadors);
    info->dwAllocationGranularity = 65536;
    info->wProcessorLevel = 6;
}
} // namespace

HANDLE GetCurrentProcess()
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(getpid());
}

void GetSystemInfo(LPSYSTEM_INFO info)
{
    if (info) OmpleInfoSistema(info);
}

void GetNativeSystemInfo(LPSYSTEM_INFO info)
{
    if (info) OmpleInfoSistema(info);
}

BOOL IsWow64Process(HANDLE process, PBOOL wow64)
{
    // The handle is judged first: with a wrong handle and a null result pointer, the error is
    // ERROR_INVALID_HANDLE.
    if (process != GetCurrentProcess() || !wow64)
    {
        SetLastError(process != GetCurrentProcess() ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *wow64 = FALSE;
    return TRUE;
}

UINT KxDonaCarpetaFixa(const char *carpeta, LPSTR buffer, UINT size)
{
    const UINT n = static_cast<UINT>(strlen(carpeta));
    // A null buffer asks for the size. For a folder of 10 characters, size 10 copies nothing and
    // returns 11, while size 11 copies 11 bytes and returns 10.
    if (!buffer || size <= n) return n + 1;
    memcpy(buffer, carpeta, n + 1);
    return n;
}

UINT GetWindowsDirectory(LPSTR buffer, UINT size)
{
    return KxDonaCarpetaFixa(CARPETA_WINDOWS, buffer, size);
}

/*
 * Names the running program in Windows form, gives the program's own module a handle, and keeps
 * the last error code, one per thread.
 */
#include "win32/module.h"

#include "win32/errors.h"
#include "win32/paths.h"

#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
thread_local DWORD g_last_error = 0;
}

DWORD GetLastError() { return g_last_error; }
void SetLastError(DWORD code) { g_last_error = code; }

DWORD GetModuleFileName(HMODULE, char *buffer, DWORD size)
{
    char exe[4096];
    // readlink writes no NUL, so one byte is held back for the one added below.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0 || !buffer || size == 0)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    exe[n] = '\0';
    // A program whose path has no Windows form leading back to it is not named by another.
    std::string w;
    if (!KxRutaAWindowsExacta(exe, w))
    {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    size_t barra = w.find_last_of('\\');
    std::string nom = barra == std::string::npos ? w : w.substr(barra + 1);
    // Only the last name is tested, so a dot in a folder does not count: "Z:\v1.2\tool" becomes
    // "Z:\v1.2\tool.exe".
    if (nom.find('.') == std::string::npos) w += ".exe";
    // An equal size is short too: 10 characters need 11 bytes with the NUL.
    if (w.size() >= size)
    {
        memcpy(buffer, w.data(), size - 1);
        buffer[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    memcpy(buffer, w.c_str(), w.size() + 1);
    return static_cast<DWORD>(w.size());
}

HMODULE GetModuleHandle(const char *name)
{
    // Only its address matters: a handle that is not null and stays the same for the whole run.
    static int s_modul_propi;
    if (name == nullptr) return reinterpret_cast<HMODULE>(&s_modul_propi);
    return nullptr;
}

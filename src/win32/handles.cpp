/*
 * Gives objects numeric handles, resolves them and closes them, and separately adjusts the
 * process's limit of open files. The mutex guards the table, not the objects: a pointer obtained
 * from a handle is good only until that handle is closed.
 */
#include "win32/handles.h"

#include <climits>
#include <mutex>
#include <sys/resource.h>
#include <unordered_map>

namespace
{
std::mutex g_mutex;
std::unordered_map<uintptr_t, KxObjecteHandle *> g_handles;
// Only counts upwards, by 4 from a first handle of 0x1004, so a closed handle's value does not
// come to name a newer object.
uintptr_t g_seguent = 0x1000;
} // namespace

HANDLE KxRegistraHandle(KxObjecteHandle *objecte)
{
    if (!objecte) return INVALID_HANDLE_VALUE;
    std::lock_guard<std::mutex> lock(g_mutex);
    // Values that cannot be taken for a pointer or for INVALID_HANDLE_VALUE.
    g_seguent += 4;
    g_handles[g_seguent] = objecte;
    return reinterpret_cast<HANDLE>(g_seguent);
}

KxObjecteHandle *KxObjecteDeHandle(HANDLE handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(handle));
    return it == g_handles.end() ? nullptr : it->second;
}

KxObjecteHandle *KxTreuHandle(HANDLE handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(handle));
    if (it == g_handles.end()) return nullptr;
    KxObjecteHandle *o = it->second;
    g_handles.erase(it);
    return o;
}

BOOL CloseHandle(HANDLE handle)
{
    // Taken out first, so of two simultaneous closes just one gets the object. Tanca then runs
    // without the mutex and may itself use handles.
    KxObjecteHandle *o = KxTreuHandle(handle);
    if (!o)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    bool ok = o->Tanca();
    delete o;
    return ok ? TRUE : FALSE;
}

UINT SetHandleCount(UINT n)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < n)
    {
        // With a soft limit of 1024 and a hard one of 4096, asking for 10000 sets and returns
        // 4096; if setrlimit fails, 1024 is returned.
        rlim_t nou = n;
        if (limit.rlim_max != RLIM_INFINITY && nou > limit.rlim_max) nou = limit.rlim_max;
        struct rlimit ampliat = limit;
        ampliat.rlim_cur = nou;
        if (setrlimit(RLIMIT_NOFILE, &ampliat) == 0) limit.rlim_cur = nou;
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > UINT_MAX) return UINT_MAX;
    return static_cast<UINT>(limit.rlim_cur);
}

/*
 * Answers two Windows name queries through POSIX calls: the password database for the account,
 * gethostname for the machine. Both work out the full name before looking at the caller's buffer,
 * so a null buffer serves to ask for the size, and both report failure by FALSE and SetLastError.
 */
#include "win32/accounts.h"

#include "win32/errors.h"

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

BOOL GetUserName(LPSTR buffer, DWORD *size)
{
    if (!size)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    long mida = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> dades(mida > 0 ? static_cast<size_t>(mida) : 16384);
    struct passwd compte;
    struct passwd *trobat = nullptr;
    int error;
    // ERANGE means the entry's strings did not fit. From 16384 bytes, six doublings reach the 1
    // MiB limit, where the last try is made.
    while ((error = getpwuid_r(geteuid(), &compte, dades.data(), dades.size(), &trobat)) == ERANGE &&
           dades.size() < (1u << 20))
        dades.resize(dades.size() * 2);
    if (error == EINTR) error = getpwuid_r(geteuid(), &compte, dades.data(), dades.size(), &trobat);
    if (error != 0 || !trobat || !trobat->pw_name || !*trobat->pw_name)
    {
        // A lookup that finds no entry may return 0 with a null result, so that case gets its own
        // error.
        SetLastError(error != 0 && error != ENOENT ? KxErrorWindowsDeErrno(error) : ERROR_NONE_MAPPED);
        return FALSE;
    }
    const size_t n = strlen(trobat->pw_name) + 1;
    if (!buffer || *size < n)
    {
        *size = static_cast<DWORD>(n);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    memcpy(buffer, trobat->pw_name, n);
    *size = static_cast<DWORD>(n);
    return TRUE;
}

BOOL GetComputerName(LPSTR buffer, DWORD *size)
{
    if (!size)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    char nom[256];
    if (gethostname(nom, sizeof nom) != 0)
    {
        SetLastError(KxErrorWindowsDeErrno(errno));
        return FALSE;
    }
    // A truncated host name may come back without its NUL.
    nom[sizeof nom - 1] = '\0';
    // Windows gives the NetBIOS name: the first label, in capitals, at most 15 characters.
    std::string t(nom, strcspn(nom, "."));
    // "build-server-west-2.lan" ends as "BUILD-SERVER-WE": it needs a buffer of 16 and reports 15.
    if (t.size() > MAX_COMPUTERNAME_LENGTH) t.resize(MAX_COMPUTERNAME_LENGTH);
    for (char &c : t)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!buffer || *size < t.size() + 1)
    {
        *size = static_cast<DWORD>(t.size() + 1);
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    memcpy(buffer, t.c_str(), t.size() + 1);
    *size = static_cast<DWORD>(t.size());
    return TRUE;
}

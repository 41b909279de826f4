// Current folders, full path names and the temporary folder.
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

namespace
{
// Copies `text` as the Windows buffer functions do.
DWORD RetornaText(const std::string &text, DWORD mida, LPSTR buffer)
{
    if (!buffer || mida <= text.size()) return static_cast<DWORD>(text.size() + 1);
    memmove(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

bool EsCarpetaExistent(const std::string &complet, std::string &posix)
{
    struct stat st;
    if (!KxRutaAPosix(complet.c_str(), posix))
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (stat(posix.c_str(), &st) != 0)
    {
        SetLastError(errno == ENOENT ? KxErrorInexistent(posix) : KxErrorWindowsDeErrno(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode))
    {
        SetLastError(ERROR_DIRECTORY);
        return false;
    }
    return true;
}
} // namespace

DWORD GetCurrentDirectory(DWORD mida, LPSTR buffer)
try
{
    const std::string actual = KxDirectoriActual();
    // A working folder whose POSIX name has no Windows form leading back to it has no name to give.
    if (KxNomSenseFitxerPosix(actual.c_str()))
    {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    return RetornaText(actual, mida, buffer);
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(DWORD(0));
}

BOOL SetCurrentDirectory(LPCSTR nom)
try
{
    std::string complet, posix;
    if (!KxCamiComplet(nom, complet))
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (!EsCarpetaExistent(complet, posix)) return FALSE;
    // Without a final separator, except at a root.
    bool arrel = (complet.size() == 3 && complet[1] == ':') ||
                 (complet.size() > 2 && complet[0] == '\\' &&
                  complet.find('\\', complet.find('\\', 2) + 1) + 1 == complet.size());
    if (!arrel)
        while (complet.size() > 1 && complet.back() == '\\')
            complet.pop_back();
    // Child processes and relative POSIX names follow it.
    if (chdir(posix.c_str()) != 0)
    {
        KxFixaErrorDesDErrno();
        return FALSE;
    }
    KxFixaDirectoriActual(complet);
    return TRUE;
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(FALSE);
}

DWORD GetFullPathName(LPCSTR nom, DWORD mida, LPSTR buffer, LPSTR *part_fitxer)
try
{
    std::string complet;
    if (part_fitxer) *part_fitxer = nullptr;
    if (!KxCamiComplet(nom, complet))
    {
        SetLastError(nom && *nom ? ERROR_INVALID_NAME : ERROR_INVALID_PARAMETER);
        return 0;
    }
    DWORD r = RetornaText(complet, mida, buffer);
    if (part_fitxer && buffer && r < mida && complet.back() != '\\')
        *part_fitxer = buffer + complet.find_last_of('\\') + 1;
    return r;
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(DWORD(0));
}

namespace
{
// The private temporary folder of the user, below TMPDIR (POSIX path).
std::string CarpetaTemporalPosix()
{
    const char *t = getenv("TMPDIR");
    std::string base = (t && *t) ? t : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/keraxon-" + std::to_string(getuid());
}
} // namespace

std::string KxCarpetaTemporalPrevista()
{
    return KxRutaAWindows(CarpetaTemporalPosix());
}

DWORD GetTempPath(DWORD mida, LPSTR buffer)
try
{
    std::string carpeta = CarpetaTemporalPosix();
    // The folder is named by a form that leads back to it, or it is neither made nor used.
    std::string w;
    if (!KxRutaAWindowsExacta(carpeta, w))
    {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    if (mkdir(carpeta.c_str(), 0700) != 0 && errno != EEXIST)
    {
        KxFixaErrorDesDErrno();
        return 0;
    }
    struct stat st;
    // Someone else's folder or a link put there in advance is not ours to use.
    if (lstat(carpeta.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    if ((st.st_mode & 0777) != 0700 && chmod(carpeta.c_str(), 0700) != 0)
    {
        KxFixaErrorDesDErrno();
        return 0;
    }
    if (w.back() != '\\') w += '\\';
    return RetornaText(w, mida, buffer);
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(DWORD(0));
}

DWORD GetShortPathName(LPCSTR llarg, LPSTR curt, DWORD mida)
try
{
    std::string posix;
    struct stat st;
    if (!llarg || !KxRutaAPosix(llarg, posix))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (lstat(posix.c_str(), &st) != 0)
    {
        SetLastError(errno == ENOENT ? KxErrorInexistent(posix) : KxErrorWindowsDeErrno(errno));
        return 0;
    }
    return RetornaText(llarg, mida, curt);
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(DWORD(0));
}

DWORD GetLongPathName(LPCSTR curt, LPSTR llarg, DWORD mida)
{
    return GetShortPathName(curt, llarg, mida);
}

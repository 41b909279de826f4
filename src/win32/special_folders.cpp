/*
 * Gives the special folders fixed Windows paths on C:, with the user's own under a profile named
 * from the environment. CamiEspecial is the one table of paths. KxCamiCarpetaEspecial returns its
 * text without touching the disk, while the two SHGet functions go through CarpetaDisponible,
 * which also creates the folder.
 */
#include "win32/special_folders.h"

#include "win32/errors.h"
#include "win32/paths.h"
#include "win32/system_info.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
const char CARPETA_PERFILS[] = "C:\\Documents and Settings\\";
const char CARPETA_SISTEMA[] = "C:\\WINDOWS\\system32";

// The user's profile name: $USERNAME, else $USER, in Windows-1252, without the characters that
// a folder name cannot hold.
std::string NomUsuari()
{
    const char *nom = getenv("USERNAME");
    if (!nom || !*nom) nom = getenv("USER");
    std::string r = nom && *nom ? nom : "User";
    if (KxEsUtf8NoAscii(r)) r = KxUtf8AAnsi(r);
    std::string net;
    // The cast matters where char is signed: an accented letter would be negative, compare below
    // 0x20 and be lost. "ana/b" becomes "anab".
    for (char c : r)
        if (!strchr("\\/:*?\"<>|", c) && static_cast<unsigned char>(c) >= 0x20) net += c;
    // A profile called "." or ".." would lead the paths out of its own folder, so these fall back
    // to "User" as an empty name does.
    return net.empty() || net == "." || net == ".." ? "User" : net;
}

// The Windows path of a special folder; empty for one the layer does not know.
std::string CamiEspecial(int csidl)
{
    const std::string usuari = CARPETA_PERFILS + NomUsuari() + "\\";
    const std::string tots = std::string(CARPETA_PERFILS) + "All Users\\";
    switch (csidl)
    {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        return usuari + "Desktop";
    case CSIDL_PROGRAMS:
        return usuari + "Start Menu\\Programs";
    case CSIDL_PERSONAL:
        return usuari + "My Documents";
    case CSIDL_STARTMENU:
        return usuari + "Start Menu";
    case CSIDL_APPDATA:
        return usuari + "Application Data";
    case CSIDL_COMMON_STARTMENU:
        return tots + "Start Menu";
    case CSIDL_COMMON_PROGRAMS:
        return tots + "Start Menu\\Programs";
    case CSIDL_COMMON_DESKTOPDIRECTORY:
        return tots + "Desktop";
    case CSIDL_COMMON_APPDATA:
        return tots + "Application Data";
    case CSIDL_WINDOWS:
        return "C:\\WINDOWS";
    case CSIDL_SYSTEM:
        return CARPETA_SISTEMA;
    case CSIDL_PROGRAM_FILES:
        return "C:\\Program Files";
    default:
        return "";
    }
}

// The folder, created when missing. False when it is unknown or cannot be made a folder.
bool CarpetaDisponible(int csidl, std::string &cami)
{
    // CSIDL_FLAG_CREATE is only removed to find the path; the folder is created with or without
    // it.
    cami = CamiEspecial(csidl & ~CSIDL_FLAG_CREATE);
    if (cami.empty())
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::string posix;
    if (!KxRutaAPosix(cami.c_str(), posix))
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    std::error_code e;
    std::filesystem::create_directories(posix, e);
    // The result of the creation is not tested by itself: this check covers a folder that existed
    // before, a failed creation and a file standing in its place.
    if (!std::filesystem::is_directory(posix, e))
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return true;
}
} // namespace

std::string KxCamiCarpetaEspecial(int csidl)
{
    return CamiEspecial(csidl & ~CSIDL_FLAG_CREATE);
}

HRESULT SHGetSpecialFolderLocation(HWND, int csidl, LPITEMIDLIST *list)
{
    if (!list) return E_INVALIDARG;
    *list = nullptr;
    std::string cami;
    if (!CarpetaDisponible(csidl, cami))
        return CamiEspecial(csidl & ~CSIDL_FLAG_CREATE).empty() ? E_INVALIDARG : E_FAIL;
    *list = ILCreateFromPath(cami.c_str());
    return *list ? S_OK : E_FAIL;
}

BOOL SHGetSpecialFolderPath(HWND, LPSTR path, int csidl, BOOL)
{
    if (!path) return FALSE;
    path[0] = '\0';
    std::string cami;
    // MAX_PATH counts the final NUL, so with its usual 260 the longest path accepted has 259
    // characters. On failure `path` stays an empty text.
    if (!CarpetaDisponible(csidl, cami) || cami.size() >= MAX_PATH) return FALSE;
    memcpy(path, cami.c_str(), cami.size() + 1);
    return TRUE;
}

UINT GetSystemDirectory(LPSTR buffer, UINT size)
{
    return KxDonaCarpetaFixa(CARPETA_SISTEMA, buffer, size);
}

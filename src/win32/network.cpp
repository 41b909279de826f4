#include "win32/network.h"

#include "win32/codepages.h"
#include "win32/errors.h"
#include "win32/paths.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace
{
// "\\server\share\rest" of a drive whose folder lies below the UNC root; empty otherwise.
std::string ConnexioUnitat(char lletra)
{
    const std::string var =
        std::string("KX_DRIVE_") + static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(lletra)));
    const char *v = getenv(var.c_str());
    if (!v || !*v) return std::string();
    std::string carpeta = KxCarpetaUnitat(lletra);
    std::string arrel = KxArrelUNC();
    if (carpeta.compare(0, arrel.size() + 1, arrel + "/") != 0) return std::string();
    std::string resta = carpeta.substr(arrel.size() + 1);
    // Server and share at least.
    size_t b = resta.find('/');
    if (b == std::string::npos || b == 0 || b + 1 >= resta.size()) return std::string();
    std::string unc = "\\\\" + KxUtf8AAnsi(resta);
    for (char &c : unc)
        if (c == '/') c = '\\';
    return unc;
}

bool EsUnitat(LPCSTR nom)
{
    return nom && isalpha(static_cast<unsigned char>(nom[0])) && nom[1] == ':';
}
} // namespace

DWORD WNetGetConnection(LPCSTR local, LPSTR remot, DWORD *longitud)
{
    if (!EsUnitat(local) || local[2] != '\0' || !longitud) return ERROR_BAD_DEVICE;
    std::string unc = ConnexioUnitat(local[0]);
    if (unc.empty()) return ERROR_NOT_CONNECTED;
    if (!remot || *longitud <= unc.size())
    {
        *longitud = static_cast<DWORD>(unc.size() + 1);
        return ERROR_MORE_DATA;
    }
    memcpy(remot, unc.c_str(), unc.size() + 1);
    return NO_ERROR;
}

DWORD WNetGetUniversalName(LPCSTR cami, DWORD nivell, void *buffer, DWORD *mida)
{
    if (!mida || (nivell != UNIVERSAL_NAME_INFO_LEVEL && nivell != REMOTE_NAME_INFO_LEVEL))
        return ERROR_INVALID_PARAMETER;
    if (!cami || !*cami) return ERROR_BAD_DEVICE;
    // A relative name lies on the current drive.
    std::string complet;
    if (!EsUnitat(cami) && !(cami[0] == '\\' && cami[1] == '\\') && KxCamiComplet(cami, complet))
        cami = complet.c_str();
    if (!EsUnitat(cami)) return ERROR_BAD_DEVICE;
    std::string connexio = ConnexioUnitat(cami[0]);
    if (connexio.empty()) return ERROR_NOT_CONNECTED;
    std::string resta = cami + 2;
    for (char &c : resta)
        if (c == '/') c = '\\';
    if (!resta.empty() && resta[0] != '\\') resta = "\\" + resta;
    std::string universal = connexio + resta;
    size_t cap = nivell == UNIVERSAL_NAME_INFO_LEVEL ? sizeof(UNIVERSAL_NAME_INFO) : sizeof(REMOTE_NAME_INFO);
    size_t cal = cap + universal.size() + 1;
    if (nivell == REMOTE_NAME_INFO_LEVEL) cal += connexio.size() + 1 + resta.size() + 1;
    if (!buffer || *mida < cal)
    {
        *mida = static_cast<DWORD>(cal);
        return ERROR_MORE_DATA;
    }
    char *p = static_cast<char *>(buffer) + cap;
    auto posa = [&p](const std::string &s)
    {
        char *inici = p;
        memcpy(p, s.c_str(), s.size() + 1);
        p += s.size() + 1;
        return inici;
    };
    if (nivell == UNIVERSAL_NAME_INFO_LEVEL)
        static_cast<LPUNIVERSAL_NAME_INFO>(buffer)->lpUniversalName = posa(universal);
    else
    {
        LPREMOTE_NAME_INFO r = static_cast<LPREMOTE_NAME_INFO>(buffer);
        r->lpUniversalName = posa(universal);
        r->lpConnectionName = posa(connexio);
        r->lpRemainingPath = posa(resta);
    }
    return NO_ERROR;
}

DWORD WNetAddConnection(LPCSTR remot, LPCSTR, LPCSTR local)
{
    if (!remot || remot[0] != '\\' || remot[1] != '\\') return ERROR_BAD_NETPATH;
    std::string complet, posix;
    if (!KxCamiComplet(remot, complet) || !KxRutaAPosix(complet.c_str(), posix)) return ERROR_BAD_NETPATH;
    struct stat st;
    if (stat(posix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_BAD_NETPATH;
    if (!local || !*local) return NO_ERROR;
    if (!EsUnitat(local) || local[2] != '\0') return ERROR_BAD_DEVICE;
    if (!KxCarpetaUnitat(local[0]).empty()) return ERROR_ALREADY_ASSIGNED;
    const std::string var =
        std::string("KX_DRIVE_") + static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(local[0])));
    setenv(var.c_str(), posix.c_str(), 1);
    return NO_ERROR;
}

DWORD WNetConnectionDialog(HWND, DWORD)
{
    return ERROR_NOT_SUPPORTED;
}

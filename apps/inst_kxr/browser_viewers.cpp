/*
 * Records a MIME type, its file extension and the program that opens it in the settings of two
 * browsers. One path writes "iexplore.ini" of the Windows folder with do32.exe as the program. The
 * other asks which program opens the extension, so that association must be in place beforehand,
 * and writes Netscape's INI file and then its registry keys. Both also list the type under a
 * numbered name, taking the first free one unless the type turns up before it.
 */
#include "inst_kxr/browser_viewers.h"

#include "general/associations.h"
#include "general/ini.h"
#include "general/paths.h"
#include "win32/codepages.h"
#include "win32/files.h"
#include "win32/profile.h"
#include "win32/registry.h"
#include "win32/system_info.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>

namespace
{
const int MAX_TIPUS_IEXPLORE = 2000;
const int MAX_TIPUS_NETSCAPE = 5000;
const char *const CLAU_NETSCAPE = "Software\\Netscape\\Netscape Navigator";

std::string NomTipus(int i)
{
    char nom[32];
    std::snprintf(nom, sizeof nom, "TYPE%d", i);
    return nom;
}

// The first free "TYPE%d" entry of section "Viewers" of an INI file (free: reading `lliure`),
// or the empty text when the MIME type is already there or there is no room.
std::string EntradaTipusLliureIni(const char *fitxer, const char *tipus_mime, const char *lliure, int maxim)
{
    for (int i = 0; i < maxim; ++i)
    {
        char valor[MIDA_CAMI] = "";
        // A missing entry reads as `lliure`, so absent and free look the same. With "*" as the
        // free mark, TYPE0=image/jpeg and no TYPE1, looking for image/jp2 returns "TYPE1".
        LlegeixCadenaINI("Viewers", NomTipus(i).c_str(), lliure, valor, sizeof valor, fitxer);
        if (!strcmp(valor, lliure)) return NomTipus(i);
        if (KxIgualsSenseCas1252(valor, tipus_mime)) return "";
    }
    return "";
}

int PosaSz(HKEY h, const char *nom, const std::string &valor)
{
    // The byte count takes in the closing NUL, as REG_SZ data requires: "Yes" is stored as 4
    // bytes.
    return RegSetValueEx(h, nom, 0, REG_SZ, reinterpret_cast<const BYTE *>(valor.c_str()),
                         static_cast<DWORD>(valor.size() + 1)) == ERROR_SUCCESS;
}

// Opens or creates a key below Netscape's key of the current user.
bool ObreSubclauNetscape(const char *subclau, HKEY *h)
{
    std::string cami = std::string(CLAU_NETSCAPE) + "\\" + subclau;
    return RegCreateKey(HKEY_CURRENT_USER, cami.c_str(), h) == ERROR_SUCCESS;
}
} // namespace

int RegistraVisorsIExplore(const char *dir_programa, const char *descripcio, const char *extensio,
                           const char *tipus_mime)
{
    if (!dir_programa || !extensio || !tipus_mime) return 0;
    char windows[MIDA_CAMI];
    UINT n = GetWindowsDirectory(windows, sizeof windows);
    // A result at or above the buffer size is the length needed, not a path, so it is treated like
    // an absent file.
    if (n == 0 || n >= sizeof windows) return 1;
    std::string fitxer = std::string(windows) + "\\iexplore.ini";
    // Mode 0 asks whether the file exists and mode 2 whether it can be written.
    if (KxAccesFitxer(fitxer.c_str(), 0) != 0 || KxAccesFitxer(fitxer.c_str(), 2) != 0) return 1;

    std::string tipus = EntradaTipusLliureIni(fitxer.c_str(), tipus_mime, "*", MAX_TIPUS_IEXPLORE);
    int r = 1;
    // An empty name means the type is already listed or no number is free; neither counts as a
    // failed write.
    if (!tipus.empty()) r &= EscriuCadenaINI("Viewers", tipus.c_str(), tipus_mime, fitxer.c_str());
    std::string programa = dir_programa;
    if (!programa.empty() && programa.back() != '\\') programa += '\\';
    programa += "do32.exe";
    r &= EscriuCadenaINI("Viewers", tipus_mime, programa.c_str(), fitxer.c_str());
    r &= EscriuCadenaINI("Suffixes", tipus_mime, (std::string(".") + extensio).c_str(), fitxer.c_str());
    r &= EscriuCadenaINI("Encodings", tipus_mime, "8bit", fitxer.c_str());
    r &= EscriuCadenaINI("MIME Descriptions", tipus_mime, descripcio ? descripcio : "", fitxer.c_str());
    r &= EscriuCadenaINI("SDI_Viewers", tipus_mime, "", fitxer.c_str());
    // Three null names are the profile API's request to flush its cached copy; the result is left
    // out of `r`.
    EscriuCadenaINI(nullptr, nullptr, nullptr, fitxer.c_str());
    return r;
}

int RegistraVisorsNetscape(const char *extensio, int es_win32, const char *tipus_mime)
{
    if (!extensio || !tipus_mime) return 0;
    char programa[MIDA_CAMI] = "";
    char *arguments = nullptr;
    if (!DonaProgramaAssociat(programa, extensio, &arguments) || !programa[0])
    {
        free(arguments);
        return 0;
    }
    // The browser runs this line: a program path with blanks goes in double quotes.
    std::string ordre = programa;
    if (ordre.find(' ') != std::string::npos && ordre[0] != '"') ordre = "\"" + ordre + "\"";
    // Arguments stay outside the quotes: C:\My Kx\do32.exe with /X becomes "C:\My Kx\do32.exe" /X.
    if (arguments && *arguments) ordre += std::string(" ") + arguments;
    free(arguments);

    char fitxer[MIDA_CAMI] = "";
    GetProfileString("Netscape", "ini", "", fitxer, sizeof fitxer);
    if (fitxer[0] && KxAccesFitxer(fitxer, 0) == 0)
    {
        EscriuCadenaINI("User Trusted External Applications", ordre.c_str(), "Yes", fitxer);
        EscriuCadenaINI("Suffixes", tipus_mime, extensio, fitxer);
        EscriuCadenaINI("Viewers", tipus_mime, ordre.c_str(), fitxer);
        std::string tipus = EntradaTipusLliureIni(fitxer, tipus_mime, "", MAX_TIPUS_NETSCAPE);
        if (!tipus.empty()) EscriuCadenaINI("Viewers", tipus.c_str(), tipus_mime, fitxer);
        EscriuCadenaINI(nullptr, nullptr, nullptr, fitxer);
    }

    if (!es_win32) return 0;
    HKEY h;
    // Opening comes before any RegCreateKey, which would otherwise create Netscape's key for a
    // user who has none.
    if (RegOpenKeyEx(HKEY_CURRENT_USER, CLAU_NETSCAPE, 0, KEY_READ, &h) != ERROR_SUCCESS) return 0;
    RegCloseKey(h);

    if (!ObreSubclauNetscape("Suffixes", &h)) return 1;
    PosaSz(h, tipus_mime, extensio);
    RegCloseKey(h);

    if (!ObreSubclauNetscape("Viewers", &h)) return 1;
    PosaSz(h, tipus_mime, ordre);
    for (int i = 0; i < MAX_TIPUS_NETSCAPE; ++i)
    {
        char valor[MIDA_CAMI] = "";
        // The query overwrites the size with the length it found, so it is set again on each turn.
        DWORD mida = sizeof valor, tipus = 0;
        LONG r =
            RegQueryValueEx(h, NomTipus(i).c_str(), nullptr, &tipus, reinterpret_cast<BYTE *>(valor), &mida);
        valor[sizeof valor - 1] = '\0';
        // Any other failure, such as a value that does not exist, leaves the text empty and so
        // marks the number as free.
        if (r != ERROR_SUCCESS && r != ERROR_MORE_DATA) valor[0] = '\0';
        if (r == ERROR_MORE_DATA) valor[0] = 'x', valor[1] = '\0'; // too long to be ours: taken
        if (!valor[0])
        {
            PosaSz(h, NomTipus(i).c_str(), tipus_mime);
            break;
        }
        if (KxIgualsSenseCas1252(valor, tipus_mime)) break;
    }
    RegCloseKey(h);

    if (!ObreSubclauNetscape("User Trusted External Applications", &h)) return 1;
    // The command line is the value's name and "Yes" its data, so another program path adds a
    // value instead of replacing one.
    PosaSz(h, ordre.c_str(), "Yes");
    RegCloseKey(h);
    return 0;
}

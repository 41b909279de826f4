/*
 * Answers GetVersionEx with a version described by the environment variable KX_WINDOWS_VERSION,
 * such as "5.2.3790 server". The text goes through Interpreta, which hands its first word to
 * LlegeixNumeros and reads the rest as options. A missing or malformed text gives 10.0.19045 as a
 * workstation. Nothing is cached: the variable is read at each call that passes a structure. The
 * description can also make the call fail, or refuse just the extended structure.
 */
#include "win32/version.h"

#include "win32/errors.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace
{
// The initial values describe an NT workstation, so a text with numbers alone needs no options.
struct VersioWindows
{
    bool falla = false;
    bool sense_ex = false;
    DWORD major = 0, minor = 0, build = 0;
    DWORD plataforma = VER_PLATFORM_WIN32_NT;
    BYTE producte = VER_NT_WORKSTATION;
};

bool LlegeixNumeros(const std::string &text, VersioWindows &v)
{
    DWORD parts[3] = {0, 0, 0};
    size_t n = 0, i = 0;
    for (;;)
    {
        size_t j = i;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9')
            j++;
        // Refuses an empty part, a fourth part, and more than nine digits; 999999999 still fits a
        // DWORD, so stoul cannot overflow it. Testing n here also keeps the write below within the
        // array.
        if (j == i || j - i > 9 || n == 3) return false;
        parts[n++] = static_cast<DWORD>(std::stoul(text.substr(i, j - i)));
        if (j == text.size()) break;
        if (text[j] != '.') return false;
        i = j + 1;
    }
    // "10" alone is refused, while "10.0" passes with build 0. `v` is written only after the whole
    // text is accepted.
    if (n < 2) return false;
    v.major = parts[0];
    v.minor = parts[1];
    v.build = parts[2];
    return true;
}

bool Interpreta(const char *text, VersioWindows &v)
{
    std::istringstream in(text);
    std::string paraula;
    if (!(in >> paraula)) return false;
    if (paraula == "fail")
    {
        v.falla = true;
        // "fail" must stand alone; a further word makes the text invalid.
        return !(in >> paraula);
    }
    if (!LlegeixNumeros(paraula, v)) return false;
    while (in >> paraula)
    {
        // Options come in any order and a later one overrides an earlier one. An unknown word
        // rejects the whole text. "platform=" has nine characters, so the limit of 18 leaves at
        // most nine digits.
        if (paraula == "workstation")
            v.producte = VER_NT_WORKSTATION;
        else if (paraula == "server")
            v.producte = VER_NT_SERVER;
        else if (paraula == "dc")
            v.producte = VER_NT_DOMAIN_CONTROLLER;
        else if (paraula == "9x")
            v.plataforma = VER_PLATFORM_WIN32_WINDOWS;
        else if (paraula == "win32s")
            v.plataforma = VER_PLATFORM_WIN32s;
        else if (paraula == "noex")
            v.sense_ex = true;
        else if (paraula.compare(0, 9, "platform=") == 0 && paraula.size() > 9 &&
                 paraula.find_first_not_of("0123456789", 9) == std::string::npos && paraula.size() <= 18)
            v.plataforma = static_cast<DWORD>(std::stoul(paraula.substr(9)));
        else
            return false;
    }
    return true;
}

VersioWindows VersioConfigurada()
{
    VersioWindows v;
    const char *text = getenv("KX_WINDOWS_VERSION");
    if (text && *text && Interpreta(text, v)) return v;
    // A fresh object, because a rejected text may have filled part of `v`.
    VersioWindows defecte;
    defecte.major = 10;
    defecte.minor = 0;
    defecte.build = 19045;
    return defecte;
}
} // namespace

BOOL GetVersionEx(LPOSVERSIONINFO info)
{
    if (!info)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The caller sets this size beforehand; it is what tells the plain structure from the extended
    // one.
    DWORD mida = info->dwOSVersionInfoSize;
    VersioWindows v = VersioConfigurada();
    bool ex = mida == sizeof(OSVERSIONINFOEXA);
    // All refusals come before the first write, so a failed call leaves the structure untouched. A
    // configured failure decides the error code even when the size is wrong too.
    if ((!ex && mida != sizeof(OSVERSIONINFOA)) || (ex && v.sense_ex) || v.falla)
    {
        SetLastError(v.falla ? ERROR_NOT_SUPPORTED : ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    info->dwMajorVersion = v.major;
    info->dwMinorVersion = v.minor;
    info->dwBuildNumber = v.build;
    info->dwPlatformId = v.plataforma;
    memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    if (ex)
    {
        // Valid because the size matched the extended structure, which begins with the same fields
        // as the plain one.
        LPOSVERSIONINFOEX e = reinterpret_cast<LPOSVERSIONINFOEX>(info);
        e->wServicePackMajor = 0;
        e->wServicePackMinor = 0;
        e->wSuiteMask = 0;
        e->wProductType = v.producte;
        e->wReserved = 0;
    }
    return TRUE;
}

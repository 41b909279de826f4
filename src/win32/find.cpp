/*
 * Lists the files of a folder that match a Windows wildcard pattern, following the DOS rules for
 * dots and trailing wildcards. The search does its whole work when it is opened: the pattern is
 * split into folder and name, the folder is resolved to a POSIX path, and every matching record is
 * gathered into an object behind a handle. Later calls only step through that stored list, so
 * files created or deleted in the meantime do not alter it. The list holds at least one record, as
 * a search without matches fails instead of giving a handle.
 */
#include "win32/find.h"

#include "win32/errors.h"
#include "win32/files.h"
#include "win32/handles.h"
#include "win32/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <vector>

namespace
{
// Wildcards as the file system matches them after FindFirstFile has rewritten the pattern.
enum TipusPeca
{
    LITERAL,
    ESTEL,     // '*'
    ESTEL_DOS, // '*' before a '.': does not cross the name's last dot
    INTERROG,  // '?': one character, or none at a dot or at the end
    PUNT_DOS   // '.' before a wildcard or at the end: a dot, or nothing at the end
};

struct Peca
{
    TipusPeca tipus;
    // Upper-cased Windows-1252 byte that a LITERAL must equal; 0 and unread in the other kinds.
    unsigned char c;
};

// Each character becomes one piece, its kind chosen by looking one character ahead. "a.*" gives
// LITERAL A, PUNT_DOS, ESTEL and so matches both "a" and "a.txt", while the dot of "*.txt" stays a
// LITERAL that the name must contain.
std::vector<Peca> Tradueix(const std::string &patro)
{
    std::vector<Peca> p;
    // Without this case the pattern would become ESTEL_DOS, PUNT_DOS, ESTEL; a single star states
    // directly that names without a dot match too.
    if (patro == "*.*") return {{ESTEL, 0}};
    for (size_t i = 0; i < patro.size(); ++i)
    {
        char c = patro[i];
        char seg = i + 1 < patro.size() ? patro[i + 1] : '\0';
        if (c == '?')
            p.push_back({INTERROG, 0});
        else if (c == '*')
            p.push_back({seg == '.' ? ESTEL_DOS : ESTEL, 0});
        else if (c == '.' && (seg == '?' || seg == '*' || seg == '\0'))
            p.push_back({PUNT_DOS, 0});
        else
            p.push_back({LITERAL, KxMajuscula1252(static_cast<unsigned char>(c))});
    }
    return p;
}

// Matches the pieces from `pi` on against the name from `ni` on, recursing only at stars. `ni`
// never passes the end of the name, and `darrer_punt` is the last dot of the whole name (npos if
// none), handed unchanged to each recursion.
bool Coincideix(const std::string &nom, size_t ni, const std::vector<Peca> &p, size_t pi, size_t darrer_punt)
{
    while (pi < p.size())
    {
        const Peca &pc = p[pi];
        switch (pc.tipus)
        {
        case LITERAL:
            if (ni >= nom.size() || KxMajuscula1252(static_cast<unsigned char>(nom[ni])) != pc.c)
                return false;
            ++ni;
            ++pi;
            break;
        case ESTEL:
            // Tries the longest stretch first, down to an empty one at k == ni; testing before the
            // decrement keeps the unsigned counter from wrapping when `ni` is 0.
            for (size_t k = nom.size() + 1; k-- > ni;)
                if (Coincideix(nom, k, p, pi + 1, darrer_punt)) return true;
            return false;
        case ESTEL_DOS:
        {
            // With "*." the name "abc" has no dot, so the star may take all of it and PUNT_DOS
            // matches nothing at the end. In "a.txt" the star stops at index 1, PUNT_DOS takes the
            // dot and "txt" is left over: no match.
            size_t limit = darrer_punt != std::string::npos && darrer_punt >= ni ? darrer_punt : nom.size();
            for (size_t k = limit + 1; k-- > ni;)
                if (Coincideix(nom, k, p, pi + 1, darrer_punt)) return true;
            return false;
        }
        case INTERROG:
            if (ni >= nom.size() || nom[ni] == '.')
                while (pi < p.size() && p[pi].tipus == INTERROG)
                    ++pi;
            else
                ++ni, ++pi;
            break;
        case PUNT_DOS:
            if (ni < nom.size() && nom[ni] == '.')
                ++ni;
            else if (ni < nom.size())
                return false;
            ++pi;
            break;
        }
    }
    // Pieces used up with characters left over is not a match.
    return ni == nom.size();
}

bool TeComodins(const std::string &s)
{
    return s.find_first_of("*?") != std::string::npos;
}

class Cerca : public KxObjecteHandle
{
  public:
    std::vector<WIN32_FIND_DATA> entrades;
    // Index of the next record to hand out; equal to the size of `entrades` once all are given.
    size_t seguent = 0;
};

// Fills a record from lstat, so a symbolic link is described itself and not its target. False,
// with `d` untouched, when the entry cannot be examined, for instance because it vanished after
// the folder was read.
bool Omple(const std::string &posix, const std::string &nom, WIN32_FIND_DATA &d)
{
    struct stat st;
    if (lstat(posix.c_str(), &st) != 0) return false;
    // Also supplies the NUL after `cFileName`, since the copy below takes at most one byte less
    // than the array.
    memset(&d, 0, sizeof d);
    // "." and ".." are passed as an empty name, or their leading dot would make them count as
    // hidden.
    d.dwFileAttributes = KxAtributsPosix(posix, st, nom == "." || nom == ".." ? std::string() : nom);
    KxTempsPosix(posix, &d.ftCreationTime, &d.ftLastAccessTime, &d.ftLastWriteTime);
    uint64_t mida = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    // A 5 GiB file (0x140000000) gives high 1 and low 0x40000000.
    d.nFileSizeHigh = static_cast<DWORD>(mida >> 32);
    d.nFileSizeLow = static_cast<DWORD>(mida & 0xFFFFFFFFu);
    size_t n = std::min(nom.size(), sizeof d.cFileName - 1);
    memcpy(d.cFileName, nom.data(), n);
    return true;
}

// True for "C:\", "\\server\share" and the latter with a final separator; "\\server\share\x" is
// not a root. Expects a full path.
bool EsArrelWindows(const std::string &complet)
{
    if (complet.size() == 3 && complet[1] == ':') return true;
    if (complet.size() < 2 || complet[0] != '\\' || complet[1] != '\\') return false;
    size_t s1 = complet.find('\\', 2);
    if (s1 == std::string::npos) return true;
    size_t s2 = complet.find('\\', s1 + 1);
    return s2 == std::string::npos || s2 + 1 == complet.size();
}
} // namespace

bool KxCoincideixPatroCerca(const std::string &nom, const std::string &patro)
{
    return Coincideix(nom, 0, Tradueix(patro), 0, nom.find_last_of('.'));
}

HANDLE FindFirstFile(LPCSTR patro, LPWIN32_FIND_DATA dades)
try
{
    if (!patro || !*patro || !dades)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string p(patro);
    size_t sep = p.find_last_of("\\/");
    std::string carpeta, nom;
    // "C:*.txt" has no separator, so the drive prefix is split off as the folder; a pattern ending
    // in a separator leaves no name and fails.
    if (sep != std::string::npos)
    {
        carpeta = p.substr(0, sep + 1);
        nom = p.substr(sep + 1);
    }
    else if (p.size() >= 2 && p[1] == ':')
    {
        carpeta = p.substr(0, 2);
        nom = p.substr(2);
    }
    else
        nom = p;
    if (nom.empty())
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string complet, posix;
    if (!KxCamiComplet(carpeta.empty() ? "." : carpeta.c_str(), complet) ||
        !KxRutaAPosix(complet.c_str(), posix))
    {
        SetLastError(!complet.empty() && KxNomSenseFitxerPosix(complet.c_str()) ? ERROR_INVALID_NAME
                                                                                : ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    while (posix.size() > 1 && posix.back() == '/')
        posix.pop_back();
    struct stat st;
    // Follows links, unlike Omple, so a folder reached through a symbolic link can be searched.
    if (stat(posix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Emptied for "/" so that adding "/" and a name does not yield a double slash.
    std::string prefix = posix == "/" ? std::string() : posix;
    bool arrel = EsArrelWindows(complet);

    std::vector<WIN32_FIND_DATA> entrades;
    std::vector<WIN32_FIND_DATA> punts;
    // Roots list no "." or ".."; elsewhere these must match the pattern like other names.
    if (!arrel)
    {
        const char *especials[2] = {".", ".."};
        for (const char *e : especials)
        {
            WIN32_FIND_DATA d;
            if (KxCoincideixPatroCerca(e, nom) && Omple(prefix + "/" + e, e, d)) punts.push_back(d);
        }
    }
    if (!TeComodins(nom) && nom != "." && nom != "..")
    {
        // One name: found without reading the whole folder when its case matches.
        std::string nom_net = nom;
        // Trailing dots and spaces are dropped as Windows does: "a.txt. " looks for "a.txt". A
        // name made only of them finds nothing.
        while (!nom_net.empty() && (nom_net.back() == '.' || nom_net.back() == ' '))
            nom_net.pop_back();
        std::string unic;
        WIN32_FIND_DATA d;
        if (!nom_net.empty() &&
            KxRutaAPosix((complet + (complet.back() == '\\' ? "" : "\\") + nom_net).c_str(), unic))
        {
            // The record carries the name taken from the resolved path, not the spelling the
            // caller typed.
            size_t b = unic.find_last_of('/');
            std::string trobat;
            if (KxNomAWindows(unic.substr(b + 1), trobat) && Omple(unic, trobat, d)) entrades.push_back(d);
        }
    }
    else if (!TeComodins(nom))
        entrades = punts;
    else
    {
        // Closed on every way out, memory running out while it is read included.
        std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(posix.c_str()), closedir);
        if (!dir)
        {
            KxFixaErrorDesDErrno();
            return INVALID_HANDLE_VALUE;
        }
        std::vector<WIN32_FIND_DATA> trobats;
        while (struct dirent *e = readdir(dir.get()))
        {
            std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            // A name without a Windows form that leads back to it is not handed out as another.
            std::string n1252;
            if (!KxNomAWindows(n, n1252)) continue;
            WIN32_FIND_DATA d;
            if (KxCoincideixPatroCerca(n1252, nom) && Omple(prefix + "/" + n, n1252, d)) trobats.push_back(d);
        }
        dir.reset();
        // readdir gives no useful order; sorting makes the listing repeatable, with the dot
        // entries placed ahead of it.
        std::sort(trobats.begin(), trobats.end(),
                  [](const WIN32_FIND_DATA &a, const WIN32_FIND_DATA &b)
                  { return KxComparaNomsWindows(a.cFileName, b.cFileName) < 0; });
        entrades = punts;
        entrades.insert(entrades.end(), trobats.begin(), trobats.end());
    }
    if (entrades.empty())
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::unique_ptr<Cerca> c(new Cerca);
    c->entrades = std::move(entrades);
    *dades = c->entrades[0];
    c->seguent = 1;
    HANDLE h = KxRegistraHandle(c.get());
    // Ownership is given up only after registration, so an exception thrown there still frees the
    // object.
    c.release();
    SetLastError(ERROR_SUCCESS);
    return h;
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(INVALID_HANDLE_VALUE);
}

BOOL FindNextFile(HANDLE cerca, LPWIN32_FIND_DATA dades)
{
    Cerca *c = KxObjecteDeHandleTipus<Cerca>(cerca);
    if (!c || !dades)
    {
        SetLastError(c ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The index stays put at the end, so further calls keep failing the same way.
    if (c->seguent >= c->entrades.size())
    {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *dades = c->entrades[c->seguent++];
    return TRUE;
}

BOOL FindClose(HANDLE cerca)
{
    // Checks the kind first, so that a handle of another type, such as an open file, is not closed
    // here.
    if (!KxObjecteDeHandleTipus<Cerca>(cerca))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(cerca);
}

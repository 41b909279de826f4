#include "win32/paths.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Unicode code points of Windows-1252 bytes 0x80-0x9F (0 = undefined).
const unsigned short kCp1252Alt[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::mutex g_mutex;
bool g_c_creada = false;

void AfegeixUtf8(std::string &out, unsigned cp)
{
    if (cp < 0x80)
        out += static_cast<char>(cp);
    else if (cp < 0x800)
    {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Upper-case form of a Windows-1252 byte for name comparison (as the file system of Windows
// folds: ASCII and the Latin-1 letters).
unsigned char Majuscula1252(unsigned char c)
{
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
    if (c == 0x9A) return 0x8A;
    if (c == 0x9C) return 0x8C;
    if (c == 0x9E) return 0x8E;
    if (c == 0xFF) return 0x9F;
    return c;
}

bool IgualsSenseCas(const std::string &a1252, const std::string &b1252)
{
    if (a1252.size() != b1252.size()) return false;
    for (size_t i = 0; i < a1252.size(); ++i)
        if (Majuscula1252(static_cast<unsigned char>(a1252[i])) !=
            Majuscula1252(static_cast<unsigned char>(b1252[i])))
            return false;
    return true;
}

bool Existeix(const std::string &posix)
{
    struct stat st;
    return lstat(posix.c_str(), &st) == 0;
}

// Finds the entry of `carpeta` whose name matches `nom` (UTF-8) without regard to case.
bool CercaSenseCas(const std::string &carpeta, const std::string &nom, std::string &trobat)
{
    DIR *d = opendir(carpeta.empty() ? "/" : carpeta.c_str());
    if (!d) return false;
    std::string clau = KxUtf8AAnsi(nom);
    bool ok = false;
    while (struct dirent *e = readdir(d))
    {
        if (IgualsSenseCas(KxUtf8AAnsi(e->d_name), clau))
        {
            trobat = e->d_name;
            ok = true;
            break;
        }
    }
    closedir(d);
    return ok;
}

std::string CarpetaInici()
{
    const char *home = getenv("HOME");
    if (home && *home) return home;
    return "/tmp";
}

void CreaCami(const std::string &cami)
{
    std::string parcial;
    size_t pos = 0;
    while (pos != std::string::npos)
    {
        pos = cami.find('/', pos + 1);
        parcial = cami.substr(0, pos);
        if (!parcial.empty()) mkdir(parcial.c_str(), 0755);
    }
}
} // namespace

std::string KxAnsiAUtf8(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text)
    {
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0xA0)
            AfegeixUtf8(out, kCp1252Alt[c - 0x80] ? kCp1252Alt[c - 0x80] : 0xFFFD);
        else
            AfegeixUtf8(out, c);
    }
    return out;
}

std::string KxUtf8AAnsi(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        unsigned char c = static_cast<unsigned char>(text[i]);
        unsigned cp;
        size_t n;
        if (c < 0x80)
        {
            cp = c;
            n = 1;
        }
        else if ((c & 0xE0) == 0xC0 && i + 1 < text.size())
        {
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            n = 2;
        }
        else if ((c & 0xF0) == 0xE0 && i + 2 < text.size())
        {
            cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            n = 3;
        }
        else if ((c & 0xF8) == 0xF0 && i + 3 < text.size())
        {
            cp = 0x10000;
            n = 4;
        }
        else
        {
            out += '?';
            ++i;
            continue;
        }
        i += n;
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        {
            out += static_cast<char>(cp);
            continue;
        }
        char sub = '?';
        for (int k = 0; k < 32; ++k)
            if (kCp1252Alt[k] == cp && cp != 0)
            {
                sub = static_cast<char>(0x80 + k);
                break;
            }
        out += sub;
    }
    return out;
}

void KxReiniciaUnitats()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_c_creada = false;
}

std::string KxCarpetaUnitat(char letter)
{
    char l = static_cast<char>(toupper(static_cast<unsigned char>(letter)));
    if (l < 'A' || l > 'Z') return std::string();
    std::string var = std::string("KX_DRIVE_") + l;
    const char *v = getenv(var.c_str());
    if (v && *v)
    {
        std::string s(v);
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        return s;
    }
    if (l == 'Z') return "/";
    if (l == 'C')
    {
        std::string c = CarpetaInici() + "/.keraxon/drive_c";
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_c_creada)
        {
            CreaCami(c);
            g_c_creada = true;
        }
        return c;
    }
    return std::string();
}

bool KxRutaAPosix(const char *ruta_windows, std::string &ruta_posix)
{
    ruta_posix.clear();
    if (!ruta_windows || !*ruta_windows) return false;
    std::string r(ruta_windows);
    for (char &c : r)
        if (c == '\\') c = '/';

    std::string base; // POSIX folder the rest is relative to (empty: already absolute)
    std::string resta;
    if (r.size() >= 2 && r[0] == '/' && r[1] == '/')
    {
        // UNC name: \\server\share\rest below the UNC root.
        const char *u = getenv("KX_UNC_ROOT");
        base = (u && *u) ? std::string(u) : CarpetaInici() + "/.keraxon/unc";
        resta = r.substr(2);
    }
    else if (r.size() >= 2 && r[1] == ':' && isalpha(static_cast<unsigned char>(r[0])))
    {
        base = KxCarpetaUnitat(r[0]);
        if (base.empty()) return false;
        resta = r.substr(2);
    }
    else if (r[0] == '/')
    {
        base = "/";
        resta = r.substr(1);
    }
    else
    {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return false;
        base = cwd;
        resta = r;
    }

    // Walk the components, matching existing ones without regard to case.
    std::string actual = base;
    while (actual.size() > 1 && actual.back() == '/') actual.pop_back();
    bool existeix = Existeix(actual.empty() ? "/" : actual);
    size_t pos = 0;
    std::vector<std::string> comps;
    while (pos <= resta.size())
    {
        size_t seg = resta.find('/', pos);
        if (seg == std::string::npos) seg = resta.size();
        std::string comp = resta.substr(pos, seg - pos);
        if (!comp.empty()) comps.push_back(comp);
        pos = seg + 1;
    }
    for (size_t i = 0; i < comps.size(); ++i)
    {
        const std::string &comp = comps[i];
        std::string nom = KxAnsiAUtf8(comp);
        std::string dir = actual == "/" ? std::string() : actual;
        if (comp == "." || comp == "..")
        {
            actual = dir + "/" + nom;
            continue;
        }
        std::string candidat = dir + "/" + nom;
        if (existeix && !Existeix(candidat))
        {
            std::string trobat;
            if (CercaSenseCas(actual, nom, trobat))
                candidat = dir + "/" + trobat;
            else if (i + 1 == comps.size() && nom.size() > 4 &&
                     IgualsSenseCas(KxUtf8AAnsi(nom.substr(nom.size() - 4)), ".EXE"))
            {
                std::string sense = nom.substr(0, nom.size() - 4);
                if (Existeix(dir + "/" + sense))
                    candidat = dir + "/" + sense;
                else if (CercaSenseCas(actual, sense, trobat))
                    candidat = dir + "/" + trobat;
                else
                    existeix = false;
            }
            else
                existeix = false;
        }
        actual = candidat;
    }
    if (actual.empty()) actual = "/";
    // Keep a final separator when the caller gave one (a folder).
    if (r.size() > 1 && r.back() == '/' && actual.back() != '/') actual += '/';
    ruta_posix = actual;
    return true;
}

std::string KxRutaAWindows(const std::string &ruta_posix)
{
    std::string millor_carpeta;
    char millor_lletra = 0;
    for (char l = 'A'; l <= 'Y'; ++l)
    {
        std::string var = std::string("KX_DRIVE_") + l;
        const char *v = getenv(var.c_str());
        std::string carpeta;
        if (v && *v)
            carpeta = KxCarpetaUnitat(l);
        else if (l == 'C')
            carpeta = KxCarpetaUnitat('C');
        if (carpeta.empty() || carpeta == "/") continue;
        if (ruta_posix.compare(0, carpeta.size(), carpeta) == 0 &&
            (ruta_posix.size() == carpeta.size() || ruta_posix[carpeta.size()] == '/') &&
            carpeta.size() > millor_carpeta.size())
        {
            millor_carpeta = carpeta;
            millor_lletra = l;
        }
    }
    std::string resta;
    std::string unitat;
    if (millor_lletra)
    {
        unitat = std::string(1, millor_lletra) + ":";
        resta = ruta_posix.substr(millor_carpeta.size());
    }
    else
    {
        unitat = "Z:";
        resta = ruta_posix;
    }
    if (resta.empty()) resta = "/";
    std::string out = unitat + KxUtf8AAnsi(resta);
    for (char &c : out)
        if (c == '/') c = '\\';
    return out;
}

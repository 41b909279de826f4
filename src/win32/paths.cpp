#include "win32/paths.h"

#include "win32/folder_listing.h"
#include "win32/gcc_diagnostics.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <algorithm>
#include <atomic>
#include <climits>
#include <map>

namespace
{
std::recursive_mutex g_mutex;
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

// Current folders.
bool g_dir_iniciat = false;
std::string g_dir_actual;
std::string g_dir_posix; // the working folder when g_dir_actual was taken
std::map<char, std::string> g_dir_unitats;

// The current folder follows the process's working folder when someone else changed it.
void IniciaDirectoris()
{
    char cwd[4096];
    std::string posix = getcwd(cwd, sizeof cwd) ? cwd : "/";
    if (g_dir_iniciat && posix == g_dir_posix) return;
    g_dir_iniciat = true;
    g_dir_posix = posix;
    g_dir_actual = KxRutaAWindows(posix);
    if (g_dir_actual.size() >= 2 && g_dir_actual[1] == ':')
        g_dir_unitats[static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(g_dir_actual[0])))] =
            g_dir_actual;
}

bool EsSep(char c)
{
    return c == '\\' || c == '/';
}

bool Existeix(const std::string &posix)
{
    struct stat st;
    return lstat(posix.c_str(), &st) == 0;
}

// Finds the entry of `carpeta` whose name matches `nom` (UTF-8) without regard to case; `st`, when
// given, is the folder's own status, just taken.
bool CercaSenseCas(const std::string &carpeta, const std::string &nom, std::string &trobat, const struct stat *st)
{
    return KxCercaEntradaSenseCas(carpeta, nom, trobat, st);
}

std::string CarpetaInici()
{
    const char *home = getenv("HOME");
    if (home && *home) return home;
    return "/tmp";
}

std::string CarpetaUnitat(char letter, bool crea);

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

namespace
{
// The Windows-1252 text in UTF-8 after `out`: a path is built in one string, not piece by piece.
void AfegeixAnsiUtf8(std::string &out, const std::string &text)
{
    size_t i = 0;
    while (i < text.size())
    {
        // ASCII as it is, a run at a time.
        size_t j = i;
        while (j < text.size() && static_cast<unsigned char>(text[j]) < 0x80)
            ++j;
        out.append(text, i, j - i);
        if (j == text.size()) break;
        const unsigned char c = static_cast<unsigned char>(text[j]);
        if (c < 0xA0)
            AfegeixUtf8(out, KxPuntCodi1252(c) < 0 ? 0xFFFD : static_cast<unsigned>(KxPuntCodi1252(c)));
        else
            AfegeixUtf8(out, c);
        i = j + 1;
    }
}
} // namespace

std::string KxAnsiAUtf8(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    AfegeixAnsiUtf8(out, text);
    return out;
}

namespace
{
// The Windows-1252 byte of a code point, or '?' when that code page has none.
char Byte1252(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (int k = 0x80; k < 0xA0; ++k)
        if (KxPuntCodi1252(static_cast<unsigned char>(k)) == static_cast<int>(cp))
            return static_cast<char>(k);
    return '?';
}

// The UTF-8 text in Windows-1252 after `out`: a byte that begins no well-formed sequence becomes
// one '?' and the bytes after it are read on their own, so that no '/' nor '.' is ever taken into
// another character.
void AfegeixUtf8Ansi(std::string &out, const char *text, size_t n)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    for (size_t i = 0; i < n;)
    {
        char32_t cp;
        const size_t llarg = KxDescodificaUtf8(p + i, n - i, &cp);
        out += llarg ? Byte1252(cp) : '?';
        i += llarg ? llarg : 1;
    }
}
} // namespace

std::string KxUtf8AAnsi(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    AfegeixUtf8Ansi(out, text.data(), text.size());
    return out;
}

bool KxNomAWindows(const std::string &nom, std::string &windows)
{
    windows.clear();
    if (nom == "." || nom == "..")
    {
        windows = nom;
        return true;
    }
    windows.reserve(nom.size());
    AfegeixUtf8Ansi(windows, nom.data(), nom.size());
    // A '\' would split the name in two; Windows drops the dots and blanks that end a name.
    for (char &c : windows)
        if (c == '\\') c = '?';
    for (size_t i = windows.size(); i > 0 && (windows[i - 1] == '.' || windows[i - 1] == ' '); --i)
        windows[i - 1] = '?';
    return windows.find_first_of("?*") == std::string::npos;
}

void KxReiniciaUnitats()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_c_creada = false;
    g_dir_iniciat = false;
    g_dir_actual.clear();
    g_dir_posix.clear();
    g_dir_unitats.clear();
    KxOblidaLlistesCarpetes();
}

std::string KxArrelUNC()
{
    const char *u = getenv("KX_UNC_ROOT");
    std::string s = (u && *u) ? std::string(u) : CarpetaInici() + "/.keraxon/unc";
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

std::string KxDirectoriActual()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    IniciaDirectoris();
    return g_dir_actual;
}

bool KxDirectoriActualUnitat(char letter, std::string &carpeta)
{
    char l = static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(letter)));
    if (CarpetaUnitat(l, false).empty()) return false;
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    IniciaDirectoris();
    auto it = g_dir_unitats.find(l);
    carpeta = it != g_dir_unitats.end() ? it->second : std::string(1, l) + ":\\";
    return true;
}

void KxFixaDirectoriActual(const std::string &complet)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    IniciaDirectoris();
    g_dir_actual = complet;
    char cwd[4096];
    g_dir_posix = getcwd(cwd, sizeof cwd) ? cwd : "/";
    if (complet.size() >= 2 && complet[1] == ':')
        g_dir_unitats[static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(complet[0])))] = complet;
}

// "X:\" followed by components none of which is empty, "." or "..", or ends in a dot or a blank,
// with or without a final separator: the full form of itself.
bool EsCompletCanonic(const std::string &r)
{
    if (r.size() < 3 || r[1] != ':' || r[2] != '\\' || !isalpha(static_cast<unsigned char>(r[0]))) return false;
    size_t inici = 3;
    for (size_t i = 3; i <= r.size(); ++i)
    {
        if (i < r.size() && r[i] != '\\') continue;
        const size_t n = i - inici;
        if (n == 0) return i == r.size(); // only the final separator (or the root) may end empty
        if (r[i - 1] == '.' || r[i - 1] == ' ') return false; // also "." and ".."
        inici = i + 1;
    }
    return true;
}

bool KxCamiComplet(const char *cami, std::string &complet)
{
    complet.clear();
    if (!cami || !*cami) return false;
    std::string r(cami);
    if (r[0] == '/' && (r.size() == 1 || !EsSep(r[1])))
    {
        // A POSIX path: tidied as text, then named from its drive.
        std::vector<std::string> parts;
        size_t pos = 0;
        while (pos <= r.size())
        {
            size_t f = r.find_first_of("/\\", pos);
            if (f == std::string::npos) f = r.size();
            std::string c = r.substr(pos, f - pos);
            if (c == "..")
            {
                if (!parts.empty()) parts.pop_back();
            }
            else if (!c.empty() && c != ".")
                parts.push_back(c);
            pos = f + 1;
        }
        std::string posix;
        KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
        for (const std::string &c : parts)
            posix += "/" + KxAnsiAUtf8(c);
        if (posix.empty()) posix = "/";
        KX_FI_SENSE_AVIS_RESTRICT
        complet = KxRutaAWindows(posix);
        if (EsSep(r.back()) && complet.back() != '\\') complet += '\\';
        return true;
    }
    for (char &c : r)
        if (c == '/') c = '\\';
    bool sep_final = r.size() > 1 && r.back() == '\\';
    if (EsCompletCanonic(r))
    {
        // Already full: a drive, its root and plain components, as the walk below would give it.
        if (CarpetaUnitat(r[0], false).empty()) return false;
        complet = std::move(r);
        return true;
    }

    std::string prefix, resta;
    if (r.size() >= 2 && r[0] == '\\' && r[1] == '\\')
    {
        size_t s1 = r.find('\\', 2);
        if (s1 == std::string::npos || s1 == 2) return false;
        size_t s2 = r.find('\\', s1 + 1);
        if (s2 == std::string::npos) s2 = r.size();
        if (s2 == s1 + 1) return false;
        prefix = r.substr(0, s2);
        resta = r.substr(s2);
    }
    else if (r.size() >= 2 && r[1] == ':' && isalpha(static_cast<unsigned char>(r[0])))
    {
        prefix = r.substr(0, 2);
        if (r.size() >= 3 && r[2] == '\\')
            resta = r.substr(2);
        else
        {
            std::string dir;
            if (!KxDirectoriActualUnitat(r[0], dir)) return false;
            prefix = dir.substr(0, 2);
            resta = dir.substr(2) + "\\" + r.substr(2);
        }
    }
    else
    {
        std::string dir = KxDirectoriActual();
        size_t arrel;
        if (dir.size() >= 2 && dir[0] == '\\' && dir[1] == '\\')
        {
            size_t s1 = dir.find('\\', 2);
            size_t s2 = s1 == std::string::npos ? std::string::npos : dir.find('\\', s1 + 1);
            arrel = s2 == std::string::npos ? dir.size() : s2;
        }
        else
            arrel = 2;
        prefix = dir.substr(0, arrel);
        resta = r[0] == '\\' ? r : dir.substr(arrel) + "\\" + r;
    }
    if (prefix.size() == 2 && CarpetaUnitat(prefix[0], false).empty()) return false;

    // The components are put straight after the prefix, a ".." taking the last one back off.
    complet = prefix;
    size_t parts = 0;
    size_t pos = 0;
    while (pos <= resta.size())
    {
        size_t f = resta.find('\\', pos);
        if (f == std::string::npos) f = resta.size();
        const size_t inici = pos;
        size_t fi = f;
        pos = f + 1;
        if (fi - inici == 2 && resta[inici] == '.' && resta[inici + 1] == '.')
        {
            if (parts)
            {
                complet.resize(complet.rfind('\\'));
                --parts;
            }
            continue;
        }
        // Windows drops trailing dots and blanks of a component ("x." is "x").
        while (fi > inici && (resta[fi - 1] == '.' || resta[fi - 1] == ' '))
            --fi;
        if (fi > inici)
        {
            complet += '\\';
            complet.append(resta, inici, fi - inici);
            ++parts;
        }
    }
    if (parts == 0 || sep_final) complet += '\\';
    return true;
}

bool KxEsArrelPosix(const std::string &ruta_posix)
{
    char real[PATH_MAX];
    if (!realpath(ruta_posix.c_str(), real)) return false;
    std::string r(real);
    if (r == "/") return true;
    auto igual = [&r](const std::string &carpeta)
    {
        char rc[PATH_MAX];
        return !carpeta.empty() && realpath(carpeta.c_str(), rc) && r == rc;
    };
    for (char l = 'A'; l <= 'Y'; ++l)
    {
        std::string var = std::string("KX_DRIVE_") + l;
        const char *v = getenv(var.c_str());
        if (((v && *v) || l == 'C') && igual(CarpetaUnitat(l, false))) return true;
    }
    char ru[PATH_MAX];
    std::string unc = KxArrelUNC();
    if (!realpath(unc.c_str(), ru)) return false;
    std::string arrel(ru);
    if (r == arrel) return true;
    if (r.compare(0, arrel.size() + 1, arrel + "/") != 0) return false;
    // A server folder or a share folder.
    std::string resta = r.substr(arrel.size() + 1);
    return std::count(resta.begin(), resta.end(), '/') <= 1;
}

namespace
{
// The folder of a drive; C:'s default folder is made only when `crea` (a path on it is about to be
// used), so that naming paths writes nothing.
std::string CarpetaUnitat(char letter, bool crea)
{
    char l = static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(letter)));
    if (l < 'A' || l > 'Z') return std::string();
    std::string var = std::string("KX_DRIVE_") + l;
    const char *v = getenv(var.c_str());
    if (v && *v)
    {
        std::string s(v);
        while (s.size() > 1 && s.back() == '/')
            s.pop_back();
        return s;
    }
    if (l == 'Z') return "/";
    if (l == 'C')
    {
        std::string c = CarpetaInici() + "/.keraxon/drive_c";
        if (!crea) return c;
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        if (!g_c_creada)
        {
            CreaCami(c);
            g_c_creada = true;
        }
        return c;
    }
    return std::string();
}
} // namespace

std::string KxCarpetaUnitat(char letter)
{
    return CarpetaUnitat(letter, true);
}

bool KxRutaAPosix(const char *ruta_windows, std::string &ruta_posix)
{
    return KxRutaAPosix(ruta_windows, ruta_posix, nullptr);
}

int KxLstatRuta(const std::string &ruta_posix, const KX_ESTAT_RUTA &estat, struct stat *st)
{
    // What was learnt is of the path without a final separator.
    if (!estat.conegut || (ruta_posix.size() > 1 && ruta_posix.back() == '/')) return lstat(ruta_posix.c_str(), st);
    if (estat.error)
    {
        errno = estat.error;
        return -1;
    }
    *st = estat.st;
    return 0;
}

int KxStatRuta(const std::string &ruta_posix, const KX_ESTAT_RUTA &estat, struct stat *st)
{
    // A missing name stays missing when followed; a link must be followed.
    if (estat.conegut && (estat.error || !S_ISLNK(estat.st.st_mode)) &&
        !(ruta_posix.size() > 1 && ruta_posix.back() == '/'))
        return KxLstatRuta(ruta_posix, estat, st);
    return stat(ruta_posix.c_str(), st);
}

namespace
{
// "." and ".." of a '/'-separated POSIX path folded as text (never above the root), as the full
// form of the path folds them (KxCamiComplet): the name the layer opens is the one that form names,
// whatever links lie on the way. A final separator is kept.
void PlegaPunts(std::string &r)
{
    bool punts = false;
    for (size_t i = 0; i + 1 < r.size() && !punts; ++i)
        punts = r[i] == '/' && r[i + 1] == '.' &&
                (i + 2 == r.size() || r[i + 2] == '/' ||
                 (r[i + 2] == '.' && (i + 3 == r.size() || r[i + 3] == '/')));
    if (!punts) return;
    const bool sep_final = r.size() > 1 && r.back() == '/';
    std::string plegat;
    plegat.reserve(r.size());
    size_t pos = 1;
    while (pos <= r.size())
    {
        size_t f = r.find('/', pos);
        if (f == std::string::npos) f = r.size();
        const size_t n = f - pos;
        if (n == 2 && r[pos] == '.' && r[pos + 1] == '.')
            plegat.resize(plegat.empty() ? 0 : plegat.rfind('/'));
        else if (n > 0 && !(n == 1 && r[pos] == '.'))
        {
            plegat += '/';
            plegat.append(r, pos, n);
        }
        pos = f + 1;
    }
    if (plegat.empty() || sep_final) plegat += '/';
    r = std::move(plegat);
}

// The POSIX folder a path is relative to and the rest of it, '/'-separated: the drive's folder or
// the UNC root for a Windows path (completed first), "/" for a POSIX one. `r` becomes the path as
// the rest is taken from (its final separator tells a folder).
bool BaseIResta(const char *ruta_windows, std::string &r, std::string &base, std::string &resta)
{
    r = ruta_windows;
    if (r[0] == '/' && (r.size() == 1 || !EsSep(r[1])))
    {
        for (char &c : r)
            if (c == '\\') c = '/';
        PlegaPunts(r);
        base = "/";
        resta = r.substr(1);
        return true;
    }
    std::string complet;
    if (!KxCamiComplet(ruta_windows, complet)) return false;
    for (char &c : complet)
        if (c == '\\') c = '/';
    r = complet;
    // A UNC name: \\server\share\rest below the UNC root.
    base = complet[0] == '/' ? KxArrelUNC() : KxCarpetaUnitat(complet[0]);
    resta = complet.substr(2);
    return !base.empty();
}


// Where the walk over the components starts and what is known there.
struct INICI_CAMI
{
    std::string actual;  // the POSIX folder reached
    size_t inici = 0;    // the first component still to look up
    bool existeix = false;
    bool falta_final = false; // the last component was found missing as given
    bool falta_inici = false; // the component at `inici` was found missing as given
    struct stat st_carpeta;   // the status of `actual` when `carpeta_coneguda`
    bool carpeta_coneguda = false;
};

// Where the whole path, or its folder, exists as given, every component up to there is its own
// exact match: only what follows needs looking up. Otherwise the deepest folder that exists as
// given (a path being made lacks its last folders only).
INICI_CAMI IniciDelCami(const std::string &base, const std::string &resta, const std::vector<std::string> &comps,
                        KX_ESTAT_RUTA *estat)
{
    INICI_CAMI c;
    c.actual = base;
    while (c.actual.size() > 1 && c.actual.back() == '/')
        c.actual.pop_back();
    if (comps.empty()) return c;
    // Room for the whole path in UTF-8 (a Windows-1252 character takes at most three bytes).
    const size_t mida_maxima = c.actual.size() + 3 * resta.size() + 2;
    std::string pare;
    pare.reserve(mida_maxima);
    pare = c.actual;
    // Where each folder of `pare` ends in it.
    std::vector<size_t> fins;
    fins.reserve(comps.size());
    bool amb_punts = false;
    for (size_t i = 0; i + 1 < comps.size(); ++i)
    {
        if (pare == "/") pare.clear();
        pare += '/';
        AfegeixAnsiUtf8(pare, comps[i]);
        fins.push_back(pare.size());
        amb_punts = amb_punts || comps[i] == "." || comps[i] == "..";
    }
    std::string tot;
    tot.reserve(mida_maxima);
    if (pare != "/") tot = pare;
    tot += '/';
    AfegeixAnsiUtf8(tot, comps.back());
    struct stat st_tot;
    if (!(estat && estat->nom_nou) && lstat(tot.c_str(), &st_tot) == 0)
    {
        c.actual = tot;
        c.inici = comps.size();
        c.existeix = true;
        if (estat)
        {
            estat->conegut = true;
            estat->error = 0;
            estat->st = st_tot;
        }
    }
    else if (lstat(pare.empty() ? "/" : pare.c_str(), &c.st_carpeta) == 0)
    {
        c.actual = pare;
        c.inici = comps.size() - 1;
        c.existeix = true;
        c.falta_final = true;
        c.carpeta_coneguda = S_ISDIR(c.st_carpeta.st_mode);
    }
    else if (comps.size() > 1)
    {
        size_t k = amb_punts ? 0 : comps.size() - 2;
        for (; k > 0; --k)
        {
            std::string avantpassat = pare.substr(0, fins[k - 1]);
            if (lstat(avantpassat.c_str(), &c.st_carpeta) == 0)
            {
                c.actual = std::move(avantpassat);
                c.inici = k;
                c.existeix = true;
                c.falta_inici = true;
                c.carpeta_coneguda = S_ISDIR(c.st_carpeta.st_mode);
                break;
            }
        }
        if (k == 0) c.existeix = Existeix(c.actual.empty() ? "/" : c.actual);
    }
    return c;
}

// The name a missing final component ending in ".exe" answers to without that extension (programs
// here carry none), or empty.
std::string SenseExe(const std::string &dir, const std::string &actual, const std::string &nom)
{
    if (nom.size() <= 4 || !KxIgualsSenseCas1252(KxUtf8AAnsi(nom.substr(nom.size() - 4)), ".EXE")) return {};
    std::string sense = nom.substr(0, nom.size() - 4);
    if (Existeix(dir + "/" + sense)) return dir + "/" + sense;
    std::string trobat;
    if (CercaSenseCas(actual, sense, trobat, nullptr)) return dir + "/" + trobat;
    return {};
}

// Walks the components from `c.inici`, matching existing ones without regard to case; true when a
// component was looked up and found missing (so is the path).
bool RecorreComponents(INICI_CAMI &c, const std::vector<std::string> &comps)
{
    bool falta = false;
    for (size_t i = c.inici; i < comps.size(); ++i)
    {
        const std::string &comp = comps[i];
        std::string nom = KxAnsiAUtf8(comp);
        std::string dir = c.actual == "/" ? std::string() : c.actual;
        if (comp == "." || comp == "..")
        {
            c.actual = dir + "/" + nom;
            continue;
        }
        std::string candidat = dir + "/" + nom;
        const bool final = i + 1 == comps.size();
        if (c.existeix && ((final && c.falta_final) || (i == c.inici && c.falta_inici) || !Existeix(candidat)))
        {
            std::string trobat;
            const struct stat *st = i == c.inici && c.carpeta_coneguda ? &c.st_carpeta : nullptr;
            std::string sense_exe;
            if (CercaSenseCas(c.actual, nom, trobat, st))
                candidat = dir + "/" + trobat;
            else if (final && !(sense_exe = SenseExe(dir, c.actual, nom)).empty())
                candidat = std::move(sense_exe);
            else
            {
                c.existeix = false;
                falta = true;
            }
        }
        c.actual = std::move(candidat);
    }
    return falta;
}
} // namespace

namespace
{
std::atomic<KX_GANXO_CARPETA> g_ganxo_carpeta{nullptr};
thread_local bool t_dins_ganxo = false;

bool MapaRuta(const char *ruta_windows, std::string &ruta_posix, KX_ESTAT_RUTA *estat);
} // namespace

void KxFixaGanxoCarpeta(KX_GANXO_CARPETA ganxo)
{
    g_ganxo_carpeta = ganxo;
}

bool KxRutaAPosix(const char *ruta_windows, std::string &ruta_posix, KX_ESTAT_RUTA *estat)
{
    if (!MapaRuta(ruta_windows, ruta_posix, estat)) return false;
    const KX_GANXO_CARPETA ganxo = g_ganxo_carpeta.load();
    if (!ganxo || t_dins_ganxo) return true;
    bool canviat = false;
    t_dins_ganxo = true;
    const bool ok = ganxo(ruta_posix, canviat);
    t_dins_ganxo = false;
    if (!ok)
    {
        ruta_posix.clear();
        if (estat) estat->conegut = false;
        return false;
    }
    // What the mapping learnt of the path may have changed with the files.
    return !canviat || MapaRuta(ruta_windows, ruta_posix, estat);
}

namespace
{
bool MapaRuta(const char *ruta_windows, std::string &ruta_posix, KX_ESTAT_RUTA *estat)
{
    ruta_posix.clear();
    if (estat) estat->conegut = false;
    if (!ruta_windows || !*ruta_windows) return false;
    std::string r, base, resta;
    if (!BaseIResta(ruta_windows, r, base, resta)) return false;
    // A name that no POSIX name answers to is refused rather than taken for another.
    if (KxNomSenseFitxerPosix(resta.c_str())) return false;
    const std::vector<std::string> comps = KxComponentsPosix(resta);
    INICI_CAMI c = IniciDelCami(base, resta, comps, estat);
    const bool falta = RecorreComponents(c, comps);
    // A component was found missing as given, in any case (the name itself or a folder above it):
    // so is the path, and its lstat need not be taken.
    if (estat && falta && !estat->conegut)
    {
        estat->conegut = true;
        estat->error = ENOENT;
    }
    std::string &actual = c.actual;
    if (actual.empty()) actual = "/";
    // Keep a final separator when the caller gave one (a folder).
    if (r.size() > 1 && r.back() == '/' && actual.back() != '/') actual += '/';
    ruta_posix = std::move(actual);
    return true;
}
} // namespace

bool KxNomSenseFitxerPosix(const char *ruta)
{
    for (const char *c = ruta; *c; ++c)
        if (*c == '?' || *c == '*' || KxPuntCodi1252(static_cast<unsigned char>(*c)) < 0) return true;
    return false;
}

bool KxRutaReal(const char *ruta, std::string &real, bool *existeix)
{
    real.clear();
    if (existeix) *existeix = false;
    std::string posix;
    if (!KxRutaAPosix(ruta, posix)) return false;
    while (posix.size() > 1 && posix.back() == '/')
        posix.pop_back();
    // The components missing below the part that exists, last first.
    std::vector<std::string> falten;
    char resolt[PATH_MAX];
    for (;;)
    {
        if (realpath(posix.c_str(), resolt)) break;
        if ((errno != ENOENT && errno != ENOTDIR) || posix == "/") return false;
        const size_t barra = posix.rfind('/');
        if (barra == std::string::npos) return false;
        falten.push_back(posix.substr(barra + 1));
        posix = barra == 0 ? std::string("/") : posix.substr(0, barra);
    }
    if (existeix) *existeix = falten.empty();
    real = resolt;
    for (auto c = falten.rbegin(); c != falten.rend(); ++c)
    {
        if (c->empty() || *c == ".") continue;
        if (*c == "..")
        {
            const size_t barra = real.rfind('/');
            real.resize(barra == 0 ? 1 : barra);
            continue;
        }
        if (real != "/") real += '/';
        real += *c;
    }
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
        if ((v && *v) || l == 'C') carpeta = CarpetaUnitat(l, false);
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
    KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
    if (resta.empty()) resta = "/";
    KX_FI_SENSE_AVIS_RESTRICT
    return unitat + KxNomsAWindows(resta);
}

std::string KxNomsAWindows(const std::string &noms)
{
    // Name by name: each stays one name of its own.
    std::string out, nom;
    out.reserve(noms.size());
    size_t pos = 0;
    while (pos <= noms.size())
    {
        size_t f = noms.find('/', pos);
        if (f == std::string::npos) f = noms.size();
        KxNomAWindows(noms.substr(pos, f - pos), nom);
        out += nom;
        if (f < noms.size()) out += '\\';
        pos = f + 1;
    }
    return out;
}

bool KxRutaAWindowsExacta(const std::string &ruta_posix, std::string &ruta_windows)
{
    ruta_windows = KxRutaAWindows(ruta_posix);
    return ruta_windows.find_first_of("?*") == std::string::npos;
}

bool KxEsUtf8(const std::string &s)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s.data());
    char32_t cp;
    for (size_t i = 0, llarg; i < s.size(); i += llarg)
        if ((llarg = KxDescodificaUtf8(p + i, s.size() - i, &cp)) == 0) return false;
    return true;
}

bool KxEsUtf8NoAscii(const std::string &s)
{
    return KxEsUtf8(s) && std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::vector<std::string> KxComponentsPosix(const std::string &resta)
{
    std::vector<std::string> comps;
    comps.reserve(static_cast<size_t>(std::count(resta.begin(), resta.end(), '/')) + 1);
    size_t pos = 0;
    while (pos <= resta.size())
    {
        size_t seg = resta.find('/', pos);
        if (seg == std::string::npos) seg = resta.size();
        if (seg > pos) comps.emplace_back(resta, pos, seg - pos);
        pos = seg + 1;
    }
    return comps;
}

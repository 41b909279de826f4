#include "win32/registry.h"

#include "win32/codepages.h"
#include "win32/notices.h"
#include "win32/paths.h"
#include "win32/system_calls.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace
{
struct Valor
{
    std::string nom; // Windows-1252; empty for the default value
    DWORD tipus = REG_NONE;
    std::vector<BYTE> dades;
};

struct Clau
{
    std::string nom;
    Clau *pare = nullptr;
    bool esborrada = false;
    std::vector<Valor> valors;
    std::vector<std::shared_ptr<Clau>> filles; // ordered by name without regard to case
    bool de_hklm = false;
};

struct Obert
{
    std::shared_ptr<Clau> clau;
    REGSAM acces;
};

std::recursive_mutex g_mutex;
bool g_carregat = false;
bool g_hklm_lectura = false;
std::string g_fitxer;
std::shared_ptr<Clau> g_hklm, g_hkcu, g_hku;
std::map<uintptr_t, Obert> g_oberts;
uintptr_t g_seguent = 0x1000;

const char *const kCapcalera = "Windows Registry Editor Version 5.00";

// Keys are kept in the order of their upper-cased bytes.
int ComparaNoms(const std::string &a, const std::string &b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        int x = KxMajuscula1252(static_cast<unsigned char>(a[i]));
        int y = KxMajuscula1252(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool IgualsNoms(const std::string &a, const std::string &b)
{
    return KxIgualsSenseCas1252(a, b);
}

// ---- the tree ----

Clau *CercaFilla(Clau *c, const std::string &nom)
{
    auto it = std::lower_bound(c->filles.begin(), c->filles.end(), nom,
                               [](const std::shared_ptr<Clau> &f, const std::string &n)
                               { return ComparaNoms(f->nom, n) < 0; });
    if (it != c->filles.end() && IgualsNoms((*it)->nom, nom)) return it->get();
    return nullptr;
}

std::shared_ptr<Clau> CompartidaDe(Clau *c)
{
    if (!c->pare)
    {
        if (c == g_hklm.get()) return g_hklm;
        if (c == g_hkcu.get()) return g_hkcu;
        return g_hku;
    }
    for (auto &f : c->pare->filles)
        if (f.get() == c) return f;
    return nullptr;
}

Clau *AfegeixFilla(Clau *c, const std::string &nom)
{
    auto nova = std::make_shared<Clau>();
    nova->nom = nom;
    nova->pare = c;
    nova->de_hklm = c->de_hklm;
    auto it = std::lower_bound(c->filles.begin(), c->filles.end(), nom,
                               [](const std::shared_ptr<Clau> &f, const std::string &n)
                               { return ComparaNoms(f->nom, n) < 0; });
    return c->filles.insert(it, nova)->get();
}

void TreuFilla(Clau *c, Clau *filla)
{
    for (auto it = c->filles.begin(); it != c->filles.end(); ++it)
        if (it->get() == filla)
        {
            c->filles.erase(it);
            return;
        }
}

void MarcaEsborrada(Clau *c)
{
    c->esborrada = true;
    for (auto &f : c->filles)
        MarcaEsborrada(f.get());
}

Valor *CercaValor(Clau *c, const std::string &nom)
{
    for (Valor &v : c->valors)
        if (IgualsNoms(v.nom, nom)) return &v;
    return nullptr;
}

// Splits "a\b\c" into its names; an empty name inside the path makes it invalid.
bool Components(const char *cami, std::vector<std::string> &noms)
{
    noms.clear();
    if (!cami || !*cami) return true;
    std::string s(cami);
    size_t ini = 0;
    for (;;)
    {
        size_t fi = s.find('\\', ini);
        std::string nom = s.substr(ini, fi == std::string::npos ? std::string::npos : fi - ini);
        if (nom.empty())
        {
            // A final separator is tolerated, as by Windows.
            if (fi == std::string::npos && !noms.empty()) return true;
            return false;
        }
        if (nom.size() > 255) return false;
        noms.push_back(nom);
        if (fi == std::string::npos) return true;
        ini = fi + 1;
    }
}

// ---- the file ----

std::string FitxerPerDefecte()
{
    const char *r = getenv("KX_REGISTRY");
    if (r && *r)
    {
        std::string posix;
        if (r[0] != '/' && KxRutaAPosix(r, posix)) return posix;
        return r;
    }
    const char *home = getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.keraxon/registry.reg";
}

void AfegeixUtf16(std::vector<BYTE> &out, const std::string &ansi)
{
    // Windows-1252 to UTF-16LE through the UTF-8 form of the path layer.
    std::string u = KxAnsiAUtf8(ansi);
    for (size_t i = 0; i < u.size();)
    {
        unsigned char c = static_cast<unsigned char>(u[i]);
        unsigned cp;
        if (c < 0x80)
        {
            cp = c;
            i += 1;
        }
        else if ((c & 0xE0) == 0xC0 && i + 1 < u.size())
        {
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(u[i + 1]) & 0x3Fu);
            i += 2;
        }
        else if (i + 2 < u.size())
        {
            cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(u[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(u[i + 2]) & 0x3Fu);
            i += 3;
        }
        else
        {
            cp = '?';
            i += 1;
        }
        out.push_back(static_cast<BYTE>(cp & 0xFF));
        out.push_back(static_cast<BYTE>(cp >> 8));
    }
}

std::string Utf16AUtf8(const BYTE *p, size_t n)
{
    std::string u;
    for (size_t i = 0; i + 1 < n; i += 2)
    {
        unsigned cp = p[i] | (p[i + 1] << 8);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < n)
        {
            unsigned lo = p[i + 2] | (p[i + 3] << 8);
            if (lo >= 0xDC00 && lo <= 0xDFFF)
            {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            }
        }
        if (cp < 0x80)
            u += static_cast<char>(cp);
        else if (cp < 0x800)
        {
            u += static_cast<char>(0xC0 | (cp >> 6));
            u += static_cast<char>(0x80 | (cp & 0x3F));
        }
        else if (cp < 0x10000)
        {
            u += static_cast<char>(0xE0 | (cp >> 12));
            u += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            u += static_cast<char>(0x80 | (cp & 0x3F));
        }
        else
        {
            u += static_cast<char>(0xF0 | (cp >> 18));
            u += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            u += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            u += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return u;
}

// A REG_MULTI_SZ is kept as its texts, each with its NUL, and one more NUL at the end.
void TancaLlista(std::vector<BYTE> &d)
{
    while (!d.empty() && d.back() == 0)
        d.pop_back();
    if (!d.empty()) d.push_back(0);
    d.push_back(0);
    if (d.size() == 1) d.push_back(0);
}

bool EsTipusText(DWORD t)
{
    return t == REG_SZ || t == REG_EXPAND_SZ || t == REG_MULTI_SZ;
}

// Data of string values is kept as the ANSI functions hand it over: Windows-1252 bytes with the
// terminating NUL (two at the end of a REG_MULTI_SZ).
std::vector<BYTE> TextDeUtf16(const std::vector<BYTE> &utf16, DWORD tipus)
{
    std::string ansi = KxUtf8AAnsi(Utf16AUtf8(utf16.data(), utf16.size()));
    std::vector<BYTE> d(ansi.begin(), ansi.end());
    if (tipus == REG_MULTI_SZ)
        TancaLlista(d);
    else if (d.empty() || d.back() != 0)
        d.push_back(0);
    return d;
}

std::string EscapaCadena(const std::string &s)
{
    std::string r;
    for (char c : s)
    {
        if (c == '\\' || c == '"') r += '\\';
        r += c;
    }
    return r;
}

bool TextSimple(const std::vector<BYTE> &d)
{
    // A REG_SZ goes between quotes when it is one NUL-terminated line.
    if (d.empty() || d.back() != 0) return false;
    for (size_t i = 0; i + 1 < d.size(); ++i)
        if (d[i] < 0x20) return false;
    return true;
}

void EscriuHex(std::string &out, const std::string &prefix, const std::vector<BYTE> &d)
{
    static const char *hex = "0123456789abcdef";
    out += prefix;
    size_t col = prefix.size();
    for (size_t i = 0; i < d.size(); ++i)
    {
        out += hex[d[i] >> 4];
        out += hex[d[i] & 15];
        col += 2;
        if (i + 1 < d.size())
        {
            out += ',';
            ++col;
            if (col > 76)
            {
                out += "\\\r\n  ";
                col = 2;
            }
        }
    }
    out += "\r\n";
}

void EscriuValor(std::string &out, const Valor &v)
{
    std::string nom = v.nom.empty() ? "@" : "\"" + EscapaCadena(KxAnsiAUtf8(v.nom)) + "\"";
    if (v.tipus == REG_SZ && TextSimple(v.dades))
    {
        std::string t(v.dades.begin(), v.dades.end() - 1);
        out += nom + "=\"" + EscapaCadena(KxAnsiAUtf8(t)) + "\"\r\n";
        return;
    }
    if (v.tipus == REG_DWORD && v.dades.size() == 4)
    {
        char b[16];
        uint32_t x =
            v.dades[0] | (v.dades[1] << 8) | (v.dades[2] << 16) | (static_cast<uint32_t>(v.dades[3]) << 24);
        snprintf(b, sizeof b, "%08x", x);
        out += nom + "=dword:" + b + "\r\n";
        return;
    }
    std::vector<BYTE> d = v.dades;
    if (EsTipusText(v.tipus))
    {
        d.clear();
        AfegeixUtf16(d, std::string(v.dades.begin(), v.dades.end()));
    }
    std::string prefix = nom + "=hex";
    if (v.tipus != REG_BINARY)
    {
        char b[16];
        snprintf(b, sizeof b, "(%x)", static_cast<unsigned>(v.tipus));
        prefix += b;
    }
    EscriuHex(out, prefix + ":", d);
}

void EscriuClau(std::string &out, const Clau *c, const std::string &cami)
{
    if (c->pare || !c->valors.empty())
    {
        out += "[" + KxAnsiAUtf8(cami) + "]\r\n";
        // The default value first, as an export lists it.
        for (const Valor &v : c->valors)
            if (v.nom.empty()) EscriuValor(out, v);
        for (const Valor &v : c->valors)
            if (!v.nom.empty()) EscriuValor(out, v);
        out += "\r\n";
    }
    for (const auto &f : c->filles)
        EscriuClau(out, f.get(), cami + "\\" + f->nom);
}

std::string TextFitxer()
{
    std::string out = std::string(kCapcalera) + "\r\n\r\n";
    EscriuClau(out, g_hklm.get(), "HKEY_LOCAL_MACHINE");
    EscriuClau(out, g_hkcu.get(), "HKEY_CURRENT_USER");
    EscriuClau(out, g_hku.get(), "HKEY_USERS");
    return out;
}

void CreaCarpetes(const std::string &fitxer)
{
    size_t pos = 0;
    while ((pos = fitxer.find('/', pos + 1)) != std::string::npos)
        mkdir(fitxer.substr(0, pos).c_str(), 0755);
}

// Writes the whole registry: another program started afterwards sees the change.
bool Desa()
{
    CreaCarpetes(g_fitxer);
    return KxReescriuFitxerPosix(g_fitxer, TextFitxer(), 0644);
}

// ---- reading the file ----

std::string LlegeixTot(const std::string &fitxer, bool &existeix)
{
    existeix = false;
    FILE *f = fopen(fitxer.c_str(), "rb");
    if (!f) return std::string();
    existeix = true;
    std::string s;
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    fclose(f);
    if (s.size() >= 2 && static_cast<unsigned char>(s[0]) == 0xFF && static_cast<unsigned char>(s[1]) == 0xFE)
        return Utf16AUtf8(reinterpret_cast<const BYTE *>(s.data()) + 2, s.size() - 2);
    if (s.compare(0, 3, "\xEF\xBB\xBF") == 0) return s.substr(3);
    return s;
}

// A file that is not UTF-8 (a hand-made REGEDIT4 file) is taken as Windows-1252.
bool EsUtf8(const std::string &s)
{
    for (size_t i = 0; i < s.size();)
    {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80             ? 1
                   : (c & 0xE0) == 0xC0 ? 2
                   : (c & 0xF0) == 0xE0 ? 3
                   : (c & 0xF8) == 0xF0 ? 4
                                        : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

Clau *ArrelDeNom(const std::string &nom, std::string &resta_prefix)
{
    struct
    {
        const char *nom;
        int arrel;
        const char *prefix;
    } const arrels[] = {{"HKEY_LOCAL_MACHINE", 0, ""},
                        {"HKLM", 0, ""},
                        {"HKEY_CURRENT_USER", 1, ""},
                        {"HKCU", 1, ""},
                        {"HKEY_USERS", 2, ""},
                        {"HKU", 2, ""},
                        {"HKEY_CLASSES_ROOT", 0, "Software\\Classes"},
                        {"HKCR", 0, "Software\\Classes"}};
    for (const auto &a : arrels)
        if (IgualsNoms(nom, a.nom))
        {
            resta_prefix = a.prefix;
            return a.arrel == 0 ? g_hklm.get() : a.arrel == 1 ? g_hkcu.get() : g_hku.get();
        }
    return nullptr;
}

// Key of a section name "ROOT\a\b"; created when `crea`.
Clau *ClauDeSeccio(const std::string &seccio, bool crea)
{
    std::string arrel = seccio.substr(0, seccio.find('\\'));
    std::string prefix;
    Clau *c = ArrelDeNom(arrel, prefix);
    if (!c) return nullptr;
    std::string resta = seccio.size() > arrel.size() ? seccio.substr(arrel.size() + 1) : "";
    if (!prefix.empty()) resta = resta.empty() ? prefix : prefix + "\\" + resta;
    std::vector<std::string> noms;
    if (!Components(resta.c_str(), noms)) return nullptr;
    for (const std::string &n : noms)
    {
        Clau *f = CercaFilla(c, n);
        if (!f)
        {
            if (!crea) return nullptr;
            f = AfegeixFilla(c, n);
        }
        c = f;
    }
    return c;
}

// Reads a quoted text from position i (at the opening quote); leaves i after the closing one.
bool LlegeixCometes(const std::string &l, size_t &i, std::string &out)
{
    if (i >= l.size() || l[i] != '"') return false;
    out.clear();
    for (++i; i < l.size(); ++i)
    {
        if (l[i] == '\\' && i + 1 < l.size())
            out += l[++i];
        else if (l[i] == '"')
        {
            ++i;
            return true;
        }
        else
            out += l[i];
    }
    return false;
}

bool LlegeixHex(const std::string &s, std::vector<BYTE> &d)
{
    d.clear();
    size_t i = 0;
    while (i < s.size())
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == ','))
            ++i;
        if (i >= s.size()) break;
        if (!isxdigit(static_cast<unsigned char>(s[i]))) return false;
        size_t j = i;
        while (j < s.size() && isxdigit(static_cast<unsigned char>(s[j])))
            ++j;
        if (j - i > 2) return false;
        d.push_back(static_cast<BYTE>(strtoul(s.substr(i, j - i).c_str(), nullptr, 16)));
        i = j;
    }
    return true;
}

void PosaValor(Clau *c, Valor v)
{
    Valor *ant = CercaValor(c, v.nom);
    if (ant)
    {
        ant->tipus = v.tipus;
        ant->dades = std::move(v.dades);
    }
    else
        c->valors.push_back(std::move(v));
}

void TreuValor(Clau *c, const std::string &nom)
{
    for (auto it = c->valors.begin(); it != c->valors.end(); ++it)
        if (IgualsNoms(it->nom, nom))
        {
            c->valors.erase(it);
            return;
        }
}

// One "name"=data line (its continuation lines joined) of section `c`.
bool LlegeixLiniaValor(Clau *c, const std::string &l)
{
    size_t i = 0;
    Valor v;
    if (l[0] == '@')
        i = 1;
    else
    {
        std::string nom;
        if (!LlegeixCometes(l, i, nom)) return false;
        v.nom = nom;
    }
    while (i < l.size() && (l[i] == ' ' || l[i] == '\t'))
        ++i;
    if (i >= l.size() || l[i] != '=') return false;
    ++i;
    while (i < l.size() && (l[i] == ' ' || l[i] == '\t'))
        ++i;
    std::string dada = l.substr(i);
    if (dada == "-")
    {
        TreuValor(c, v.nom);
        return true;
    }
    if (!dada.empty() && dada[0] == '"')
    {
        std::string t;
        size_t k = 0;
        if (!LlegeixCometes(dada, k, t)) return false;
        v.tipus = REG_SZ;
        v.dades.assign(t.begin(), t.end());
        v.dades.push_back(0);
    }
    else if (dada.compare(0, 6, "dword:") == 0)
    {
        std::string x = dada.substr(6);
        if (x.empty() || x.size() > 8 || x.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        uint32_t n = static_cast<uint32_t>(strtoul(x.c_str(), nullptr, 16));
        v.tipus = REG_DWORD;
        v.dades = {static_cast<BYTE>(n), static_cast<BYTE>(n >> 8), static_cast<BYTE>(n >> 16),
                   static_cast<BYTE>(n >> 24)};
    }
    else if (dada.compare(0, 3, "hex") == 0)
    {
        size_t k = 3;
        v.tipus = REG_BINARY;
        if (k < dada.size() && dada[k] == '(')
        {
            size_t fi = dada.find(')', k);
            if (fi == std::string::npos) return false;
            std::string t = dada.substr(k + 1, fi - k - 1);
            if (t.empty() || t.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
            v.tipus = static_cast<DWORD>(strtoul(t.c_str(), nullptr, 16));
            k = fi + 1;
        }
        if (k >= dada.size() || dada[k] != ':') return false;
        if (!LlegeixHex(dada.substr(k + 1), v.dades)) return false;
        if (EsTipusText(v.tipus)) v.dades = TextDeUtf16(v.dades, v.tipus);
    }
    else
        return false;
    PosaValor(c, std::move(v));
    return true;
}

void Carrega()
{
    g_hklm = std::make_shared<Clau>();
    g_hklm->nom = "HKEY_LOCAL_MACHINE";
    g_hklm->de_hklm = true;
    g_hkcu = std::make_shared<Clau>();
    g_hkcu->nom = "HKEY_CURRENT_USER";
    g_hku = std::make_shared<Clau>();
    g_hku->nom = "HKEY_USERS";
    g_fitxer = FitxerPerDefecte();
    const char *ro = getenv("KX_REGISTRY_HKLM_READONLY");
    g_hklm_lectura = ro && *ro && strcmp(ro, "0") != 0;

    bool existeix;
    std::string text = LlegeixTot(g_fitxer, existeix);
    bool utf8 = EsUtf8(text);
    std::vector<std::string> linies;
    size_t ini = 0;
    while (ini < text.size())
    {
        size_t fi = text.find('\n', ini);
        std::string l = text.substr(ini, fi == std::string::npos ? std::string::npos : fi - ini);
        ini = fi == std::string::npos ? text.size() : fi + 1;
        while (!l.empty() && (l.back() == '\r' || l.back() == ' ' || l.back() == '\t'))
            l.pop_back();
        if (!linies.empty() && !linies.back().empty() && linies.back().back() == '\\')
        {
            // A continued line: hex data wrapped over several lines.
            linies.back().pop_back();
            size_t k = l.find_first_not_of(" \t");
            linies.back() += k == std::string::npos ? "" : l.substr(k);
            continue;
        }
        linies.push_back(l);
    }
    Clau *seccio = nullptr;
    size_t errors = 0, primer_error = 0;
    for (size_t n = 0; n < linies.size(); ++n)
    {
        std::string l = utf8 ? KxUtf8AAnsi(linies[n]) : linies[n];
        size_t k = l.find_first_not_of(" \t");
        if (k == std::string::npos || l[k] == ';') continue;
        l = l.substr(k);
        if (n == 0 && (l == kCapcalera || l == "REGEDIT4")) continue;
        bool ok = true;
        if (l[0] == '[')
        {
            ok = l.back() == ']';
            std::string nom = l.substr(1, l.size() - 2);
            if (ok && !nom.empty() && nom[0] == '-')
            {
                Clau *c = ClauDeSeccio(nom.substr(1), false);
                if (c && c->pare)
                {
                    MarcaEsborrada(c);
                    TreuFilla(c->pare, c);
                }
                seccio = nullptr;
            }
            else if (ok)
            {
                seccio = ClauDeSeccio(nom, true);
                ok = seccio != nullptr;
            }
        }
        else if (seccio)
            ok = LlegeixLiniaValor(seccio, l);
        else
            ok = false;
        if (!ok && errors++ == 0) primer_error = n + 1;
    }
    if (errors)
        KxAvisa("%s: %zu line(s) not understood, the first near line %zu; they will be dropped "
                "at the next change\n",
                g_fitxer.c_str(), errors, primer_error);
    g_carregat = true;
}

void CarregaSiCal()
{
    if (!g_carregat) Carrega();
}

// ---- handles ----

// The key and rights behind a handle; the predefined handles open their root with every right
// (HKEY_LOCAL_MACHINE read-only under the switch).
bool Resol(HKEY h, std::shared_ptr<Clau> &clau, REGSAM &acces, LONG &err)
{
    CarregaSiCal();
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    acces = KEY_ALL_ACCESS;
    if (h == HKEY_LOCAL_MACHINE)
        clau = g_hklm;
    else if (h == HKEY_CURRENT_USER)
        clau = g_hkcu;
    else if (h == HKEY_USERS)
        clau = g_hku;
    else if (h == HKEY_CLASSES_ROOT)
    {
        Clau *c = ClauDeSeccio("HKEY_CLASSES_ROOT", !g_hklm_lectura);
        if (!c)
        {
            err = ERROR_FILE_NOT_FOUND;
            return false;
        }
        clau = CompartidaDe(c);
    }
    else
    {
        auto it = g_oberts.find(v);
        if (it == g_oberts.end())
        {
            err = ERROR_INVALID_HANDLE;
            return false;
        }
        clau = it->second.clau;
        acces = it->second.acces;
    }
    if (clau->esborrada)
    {
        err = ERROR_KEY_DELETED;
        return false;
    }
    return true;
}

const REGSAM kEscriptura = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE | KEY_CREATE_LINK;

// Rights a handle gets: those asked for, or null when a write right is asked for a key that
// may not be changed. With `maxim` (the older functions) every right the key allows.
bool AccesPermes(const Clau *c, REGSAM demanat, bool maxim, REGSAM &acces)
{
    bool nomes_lectura = c->de_hklm && g_hklm_lectura;
    if (maxim)
        acces = nomes_lectura ? KEY_READ : KEY_ALL_ACCESS;
    else if (nomes_lectura && (demanat & kEscriptura))
        return false;
    else
        acces = demanat;
    return true;
}

HKEY NouHandle(const std::shared_ptr<Clau> &c, REGSAM acces)
{
    uintptr_t v = g_seguent;
    g_seguent += 4;
    g_oberts[v] = {c, acces & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY)};
    return reinterpret_cast<HKEY>(v);
}

bool PotEscriure(const Clau *c, REGSAM acces, REGSAM cal)
{
    if (c->de_hklm && g_hklm_lectura) return false;
    return (acces & cal) == cal;
}
} // namespace

namespace
{
LONG ObreClau(HKEY key, LPCSTR subkey, REGSAM desired, bool maxim, PHKEY result)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::shared_ptr<Clau> c;
    REGSAM acces;
    LONG err;
    if (!Resol(key, c, acces, err)) return err;
    std::vector<std::string> noms;
    if (!Components(subkey, noms)) return ERROR_FILE_NOT_FOUND;
    Clau *p = c.get();
    for (const std::string &n : noms)
    {
        p = CercaFilla(p, n);
        if (!p) return ERROR_FILE_NOT_FOUND;
    }
    REGSAM donat;
    if (!AccesPermes(p, desired, maxim, donat)) return ERROR_ACCESS_DENIED;
    *result = NouHandle(CompartidaDe(p), donat);
    return ERROR_SUCCESS;
}
} // namespace

LONG RegOpenKeyEx(HKEY key, LPCSTR subkey, DWORD, REGSAM desired, PHKEY result)
{
    return ObreClau(key, subkey, desired, false, result);
}

// The older function opens with every right the caller has, as MAXIMUM_ALLOWED does.
LONG RegOpenKey(HKEY key, LPCSTR subkey, PHKEY result)
{
    return ObreClau(key, subkey, KEY_ALL_ACCESS, true, result);
}

namespace
{
LONG CreaClau(HKEY key, LPCSTR subkey, REGSAM desired, bool maxim, PHKEY result, LPDWORD disposition)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::shared_ptr<Clau> c;
    REGSAM acces;
    LONG err;
    if (!Resol(key, c, acces, err)) return err;
    std::vector<std::string> noms;
    if (!Components(subkey, noms)) return ERROR_BADKEY;
    Clau *p = c.get();
    size_t i = 0;
    for (; i < noms.size(); ++i)
    {
        Clau *f = CercaFilla(p, noms[i]);
        if (!f) break;
        p = f;
    }
    if (i < noms.size())
    {
        if (!PotEscriure(p, acces, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
        Clau *primera_nova = nullptr;
        Clau *pare_primera = p;
        for (; i < noms.size(); ++i)
        {
            p = AfegeixFilla(p, noms[i]);
            if (!primera_nova) primera_nova = p;
        }
        if (!Desa())
        {
            TreuFilla(pare_primera, primera_nova);
            return ERROR_CANTWRITE;
        }
        if (disposition) *disposition = REG_CREATED_NEW_KEY;
    }
    else if (disposition)
        *disposition = REG_OPENED_EXISTING_KEY;
    REGSAM donat;
    if (!AccesPermes(p, desired, maxim, donat)) return ERROR_ACCESS_DENIED;
    *result = NouHandle(CompartidaDe(p), donat);
    return ERROR_SUCCESS;
}
} // namespace

LONG RegCreateKeyEx(HKEY key, LPCSTR subkey, DWORD, LPSTR, DWORD, REGSAM desired,
                    const struct _SECURITY_ATTRIBUTES *, PHKEY result, LPDWORD disposition)
{
    return CreaClau(key, subkey, desired, false, result, disposition);
}

LONG RegCreateKey(HKEY key, LPCSTR subkey, PHKEY result)
{
    return CreaClau(key, subkey, KEY_ALL_ACCESS, true, result, nullptr);
}

LONG RegCloseKey(HKEY key)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key == HKEY_USERS ||
        key == HKEY_CLASSES_ROOT)
        return ERROR_SUCCESS;
    return g_oberts.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegSetValueEx(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE *data, DWORD size)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    std::shared_ptr<Clau> c;
    REGSAM acces;
    LONG err;
    if (!Resol(key, c, acces, err)) return err;
    if (!PotEscriure(c.get(), acces, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (!data && size) return ERROR_INVALID_PARAMETER; // Windows takes no data only with size 0
    Valor v;
    v.nom = name ? name : "";
    if (v.nom.size() > 16383) return ERROR_INVALID_PARAMETER;
    v.tipus = type;
    if (data) v.dades.assign(data, data + size);
    if (type == REG_SZ || type == REG_EXPAND_SZ)
    {
        // What follows the first NUL is not part of the text.
        auto nul = std::find(v.dades.begin(), v.dades.end(), 0);
        v.dades.erase(nul, v.dades.end());
        v.dades.push_back(0);
    }
    else if (type == REG_MULTI_SZ)
        TancaLlista(v.dades);
    std::vector<Valor> abans = c->valors;
    PosaValor(c.get(), std::move(v));
    if (!Desa())
    {
        c->valors = std::move(abans);
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    std::shared_ptr<Clau> c;
    REGSAM acces;
    LONG err;
    if (!Resol(key, c, acces, err)) return err;
    if (!(acces & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    const Valor *v = CercaValor(c.get(), name ? name : "");
    if (!v) return ERROR_FILE_NOT_FOUND;
    if (type) *type = v->tipus;
    DWORD n = static_cast<DWORD>(v->dades.size());
    if (size)
    {
        if (data && *size < n)
        {
            *size = n;
            return ERROR_MORE_DATA;
        }
        if (data && n) memcpy(data, v->dades.data(), n);
        *size = n;
    }
    return ERROR_SUCCESS;
}

LONG RegQueryValue(HKEY key, LPCSTR subkey, LPSTR data, LONG *size)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    HKEY h = key;
    if (subkey && *subkey)
    {
        LONG r = RegOpenKeyEx(key, subkey, 0, KEY_QUERY_VALUE, &h);
        if (r != ERROR_SUCCESS) return r;
    }
    DWORD tipus = REG_SZ;
    std::vector<BYTE> buf;
    DWORD n = 0;
    LONG r = RegQueryValueEx(h, "", nullptr, &tipus, nullptr, &n);
    if (r == ERROR_FILE_NOT_FOUND)
    {
        // Every key has a default text for this older function: the empty one.
        tipus = REG_SZ;
        buf.assign(1, 0);
        r = ERROR_SUCCESS;
    }
    else if (r == ERROR_SUCCESS)
    {
        buf.resize(n);
        r = RegQueryValueEx(h, "", nullptr, &tipus, buf.data(), &n);
    }
    if (h != key) RegCloseKey(h);
    if (r != ERROR_SUCCESS) return r;
    if (tipus != REG_SZ && tipus != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    LONG len = static_cast<LONG>(buf.size());
    if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    if (data && *size < len)
    {
        *size = len;
        return ERROR_MORE_DATA;
    }
    if (data) memcpy(data, buf.data(), buf.size());
    *size = len;
    return ERROR_SUCCESS;
}

LONG RegSetValue(HKEY key, LPCSTR subkey, DWORD type, LPCSTR data, DWORD)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (type != REG_SZ || !data) return ERROR_INVALID_PARAMETER;
    HKEY h = key;
    if (subkey && *subkey)
    {
        LONG r = RegCreateKeyEx(key, subkey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr);
        if (r != ERROR_SUCCESS) return r;
    }
    LONG r = RegSetValueEx(h, "", 0, REG_SZ, reinterpret_cast<const BYTE *>(data),
                           static_cast<DWORD>(strlen(data) + 1));
    if (h != key) RegCloseKey(h);
    return r;
}

LONG RegDeleteValue(HKEY key, LPCSTR name)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    std::shared_ptr<Clau> c;
    REGSAM acces;
    LONG err;
    if (!Resol(key, c, acces, err)) return err;
    if (!PotEscriure(c.get(), acces, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    std::string nom = name ? name : "";
    if (!CercaValor(c.get(), nom)) return ERROR_FILE_NOT_FOUND;
    std::vector<Valor> abans = c->valors;
    TreuValor(c.get(), nom);
    if (!Desa())
    {
        c->valors = std::move(abans);
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

LONG RegDeleteKey(HKEY key, LPCSTR subkey)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    std::shared_ptr<Clau> c;
    REGSAM acces;
    LONG err;
    if (!Resol(key, c, acces, err)) return err;
    std::vector<std::string> noms;
    if (!subkey || !*subkey || !Components(subkey, noms)) return ERROR_INVALID_PARAMETER;
    Clau *p = c.get();
    for (const std::string &n : noms)
    {
        p = CercaFilla(p, n);
        if (!p) return ERROR_FILE_NOT_FOUND;
    }
    if (p->de_hklm && g_hklm_lectura) return ERROR_ACCESS_DENIED;
    if (!p->filles.empty()) return ERROR_ACCESS_DENIED;
    std::shared_ptr<Clau> guardada = CompartidaDe(p);
    Clau *pare = p->pare;
    TreuFilla(pare, p);
    if (!Desa())
    {
        auto it = std::lower_bound(pare->filles.begin(), pare->filles.end(), guardada->nom,
                                   [](const std::shared_ptr<Clau> &f, const std::string &n)
                                   { return ComparaNoms(f->nom, n) < 0; });
        pare->filles.insert(it, guardada);
        return ERROR_CANTWRITE;
    }
    guardada->esborrada = true;
    return ERROR_SUCCESS;
}

LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD, LPSTR class_name,
                  LPDWORD class_size, struct _FILETIME *)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    std::shared_ptr<Clau> c;
    REGSAM acces;
    LONG err;
    if (!Resol(key, c, acces, err)) return err;
    if (!(acces & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    if (!name || !name_size) return ERROR_INVALID_PARAMETER;
    if (index >= c->filles.size()) return ERROR_NO_MORE_ITEMS;
    const std::string &nom = c->filles[index]->nom;
    if (*name_size <= nom.size()) return ERROR_MORE_DATA;
    memcpy(name, nom.c_str(), nom.size() + 1);
    *name_size = static_cast<DWORD>(nom.size());
    if (class_name && class_size && *class_size > 0) class_name[0] = '\0';
    if (class_size) *class_size = 0;
    return ERROR_SUCCESS;
}

LONG RegEnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD, LPDWORD type, LPBYTE data,
                  LPDWORD size)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    std::shared_ptr<Clau> c;
    REGSAM acces;
    LONG err;
    if (!Resol(key, c, acces, err)) return err;
    if (!(acces & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (!name || !name_size || (data && !size)) return ERROR_INVALID_PARAMETER;
    if (index >= c->valors.size()) return ERROR_NO_MORE_ITEMS;
    const Valor &v = c->valors[index];
    if (*name_size <= v.nom.size()) return ERROR_MORE_DATA;
    DWORD n = static_cast<DWORD>(v.dades.size());
    if (data && *size < n)
    {
        *size = n;
        return ERROR_MORE_DATA;
    }
    memcpy(name, v.nom.c_str(), v.nom.size() + 1);
    *name_size = static_cast<DWORD>(v.nom.size());
    if (type) *type = v.tipus;
    if (data && n) memcpy(data, v.dades.data(), n);
    if (size) *size = n;
    return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY key)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    std::shared_ptr<Clau> c;
    REGSAM acces;
    LONG err;
    if (!Resol(key, c, acces, err)) return err;
    return ERROR_SUCCESS; // every change is on disk already
}

std::string KxFitxerRegistre()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    CarregaSiCal();
    return g_fitxer;
}

void KxReiniciaRegistre()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_oberts.clear();
    g_hklm.reset();
    g_hkcu.reset();
    g_hku.reset();
    g_carregat = false;
    g_fitxer.clear();
    g_hklm_lectura = false;
}

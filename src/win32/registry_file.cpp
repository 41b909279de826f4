// The registry's file: the ".reg" export text of Windows ("Windows Registry Editor Version
// 5.00", UTF-8 here; UTF-16 files with a BOM and REGEDIT4 files in Windows-1252 are read too).
// Every byte of a name or text survives the file, the five Windows-1252 leaves undefined too.
//
//   - the file's name and its UTF-16 texts
//   - writing: the text of every key and value, written over the file after each change
//   - reading: the sections and value lines of the file, loaded at first use

#include "win32/registry_tree.h"

#include "win32/durable_files.h"
#include "win32/notices.h"
#include "win32/paths.h"
#include "win32/system_calls.h"
#include "win32/gcc_diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

using namespace kx_registre;

namespace
{
const char *const kCapcalera = "Windows Registry Editor Version 5.00";

// ================= the file's name and its UTF-16 texts =================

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

// The five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand in the file
// for the control characters of the same value, as Windows' own conversion of that code page
// maps them: written escaped so (C2 xx in UTF-8), they come back as the bytes they were instead
// of '?', and the file stays well-formed UTF-8.
bool EsIndefinit1252(unsigned char c)
{
    return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

std::string AnsiAUtf8Registre(const std::string &ansi)
{
    std::string out, tros;
    for (char c : ansi)
    {
        if (!EsIndefinit1252(static_cast<unsigned char>(c)))
        {
            tros += c;
            continue;
        }
        out += KxAnsiAUtf8(tros);
        tros.clear();
        out += '\xC2';
        out += c;
    }
    return out + KxAnsiAUtf8(tros);
}

std::string Utf8AAnsiRegistre(const std::string &utf8)
{
    // 0xC2 only ever begins a sequence, so the escapes are found by their two bytes.
    std::string out;
    size_t inici = 0;
    for (size_t i = 0; i + 1 < utf8.size(); i++)
        if (static_cast<unsigned char>(utf8[i]) == 0xC2 &&
            EsIndefinit1252(static_cast<unsigned char>(utf8[i + 1])))
        {
            out += KxUtf8AAnsi(utf8.substr(inici, i - inici));
            out += utf8[i + 1];
            inici = i + 2;
            i++;
        }
    return out + KxUtf8AAnsi(utf8.substr(inici));
}

void AfegeixUtf16(std::vector<BYTE> &out, const std::string &ansi)
{
    // Windows-1252 to UTF-16LE through the UTF-8 form.
    std::string u = AnsiAUtf8Registre(ansi);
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

// Data of string values is kept as the ANSI functions hand it over: Windows-1252 bytes with the
// terminating NUL (two at the end of a REG_MULTI_SZ).
std::vector<BYTE> TextDeUtf16(const std::vector<BYTE> &utf16, DWORD tipus)
{
    std::string ansi = Utf8AAnsiRegistre(Utf16AUtf8(utf16.data(), utf16.size()));
    std::vector<BYTE> d(ansi.begin(), ansi.end());
    if (tipus == REG_MULTI_SZ)
        TancaLlista(d);
    else if (d.empty() || d.back() != 0)
        d.push_back(0);
    return d;
}

// ================= writing =================

// The file is rewritten after every change: the plain ASCII names and texts that make most of it
// are taken as they are.
std::string Utf8(const std::string &ansi)
{
    for (char c : ansi)
        if (static_cast<unsigned char>(c) >= 0x80) return AnsiAUtf8Registre(ansi);
    return ansi;
}

std::string EscapaCadena(const std::string &s)
{
    if (s.find_first_of("\\\"") == std::string::npos) return s;
    std::string r;
    r.reserve(s.size() + 8);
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
    KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
    std::string nom = v.nom.empty() ? "@" : "\"" + EscapaCadena(Utf8(v.nom)) + "\"";
    KX_FI_SENSE_AVIS_RESTRICT
    if (v.tipus == REG_SZ && TextSimple(v.dades))
    {
        std::string t(v.dades.begin(), v.dades.end() - 1);
        out += nom + "=\"" + EscapaCadena(Utf8(t)) + "\"\r\n";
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
        // Only the keys that changed are written out again.
        if (!c->text_al_dia)
        {
            KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
            c->text = "[" + Utf8(cami) + "]\r\n";
            KX_FI_SENSE_AVIS_RESTRICT
            // The default value first, as an export lists it.
            for (const Valor &v : c->valors)
                if (v.nom.empty()) EscriuValor(c->text, v);
            for (const Valor &v : c->valors)
                if (!v.nom.empty()) EscriuValor(c->text, v);
            c->text += "\r\n";
            c->text_al_dia = true;
        }
        out += c->text;
    }
    for (const auto &f : c->filles)
        EscriuClau(out, f.get(), cami + "\\" + f->nom);
}

std::string TextFitxer()
{
    std::string out;
    out.reserve(1 << 16);
    out.append(kCapcalera).append("\r\n\r\n");
    EscriuClau(out, R().hklm.get(), "HKEY_LOCAL_MACHINE");
    EscriuClau(out, R().hkcu.get(), "HKEY_CURRENT_USER");
    EscriuClau(out, R().hku.get(), "HKEY_USERS");
    return out;
}

void CreaCarpetes(const std::string &fitxer)
{
    size_t pos = 0;
    while ((pos = fitxer.find('/', pos + 1)) != std::string::npos)
        mkdir(fitxer.substr(0, pos).c_str(), 0755);
}

} // namespace

namespace kx_registre
{
bool Desa()
{
    CreaCarpetes(R().fitxer);
    // The file keeps its permissions; one made read-only meanwhile is not replaced.
    struct stat st;
    const bool existeix = stat(R().fitxer.c_str(), &st) == 0;
    if (existeix && !(st.st_mode & S_IWUSR)) return false;
    const mode_t mode = existeix ? (st.st_mode & 07777) : 0644;
    if (!KxReescriuFitxerPosix(R().fitxer, TextFitxer(), mode)) return false;
    if (existeix) chmod(R().fitxer.c_str(), mode);
    return true;
}
} // namespace kx_registre

namespace
{
// ================= reading =================

std::string LlegeixTot(const std::string &fitxer, bool &existeix)
{
    std::string s;
    existeix = KxLlegeixFitxerPosix(fitxer.c_str(), s);
    if (!existeix) return std::string();
    if (s.size() >= 2 && static_cast<unsigned char>(s[0]) == 0xFF && static_cast<unsigned char>(s[1]) == 0xFE)
        return Utf16AUtf8(reinterpret_cast<const BYTE *>(s.data()) + 2, s.size() - 2);
    if (s.compare(0, 3, "\xEF\xBB\xBF") == 0) return s.substr(3);
    return s;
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
    R().hklm = std::make_shared<Clau>();
    R().hklm->nom = "HKEY_LOCAL_MACHINE";
    R().hklm->de_hklm = true;
    R().hkcu = std::make_shared<Clau>();
    R().hkcu->nom = "HKEY_CURRENT_USER";
    R().hku = std::make_shared<Clau>();
    R().hku->nom = "HKEY_USERS";
    R().fitxer = FitxerPerDefecte();
    const char *ro = getenv("KX_REGISTRY_HKLM_READONLY");
    R().hklm_lectura = ro && *ro && strcmp(ro, "0") != 0;

    bool existeix;
    std::string text = LlegeixTot(R().fitxer, existeix);
    // A read-only file stays so: nothing in it may be changed, as without rights.
    struct stat st;
    R().fitxer_lectura = existeix && stat(R().fitxer.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
    // A file that is not UTF-8 (a hand-made REGEDIT4 file) is taken as Windows-1252.
    bool utf8 = KxEsUtf8(text);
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
        std::string l = utf8 ? Utf8AAnsiRegistre(linies[n]) : linies[n];
        size_t k = l.find_first_not_of(" \t");
        if (k == std::string::npos || l[k] == ';') continue;
        l = l.substr(k);
        if (n == 0 && (l == kCapcalera || l == "REGEDIT4")) continue;
        bool ok = true;
        if (l[0] == '[')
        {
            ok = l.back() == ']';
            std::string nom = l.substr(1, l.size() - 2);
            // The values under a header that cannot be read belong to no key: they are dropped
            // with the line, never added to the key before it.
            if (!ok) seccio = nullptr;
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
                R().fitxer.c_str(), errors, primer_error);
    R().carregat = true;
}

} // namespace

namespace kx_registre
{
void CarregaSiCal()
{
    if (!R().carregat) Carrega();
}
} // namespace kx_registre

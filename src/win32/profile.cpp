/*
 * Reads and changes WIN.INI in the Windows folder, with no copy kept between calls. Each lookup or
 * change loads the whole file into lines, which two small parsers sort into section headers, key
 * lines and the rest. A lookup walks the lines while tracking whether it is inside the wanted
 * section; a change builds a second list of lines and rewrites the file from it. Lines that are
 * neither a header nor a key pass through a change untouched, unless their section is removed.
 */
#include "win32/profile.h"

#include "win32/paths.h"
#include "win32/stdio.h"
#include "win32/durable_files.h"
#include "win32/system_info.h"
#include "win32/gcc_diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// Held over the whole read, and over the whole read-and-rewrite, so threads of this process cannot
// lose each other's changes. It is not recursive: code that holds it must not call
// GetProfileString or GetProfileInt.
std::mutex g_mutex;

std::string FitxerWinIni()
{
    char carpeta[MAX_PATH];
    UINT n = GetWindowsDirectory(carpeta, sizeof carpeta);
    // A result as large as the buffer means the path did not fit, so it is treated like a failure.
    if (n == 0 || n >= sizeof carpeta) return std::string();
    return std::string(carpeta) + "\\WIN.INI";
}

std::string Retalla(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// The lines of the file, without their line ends.
std::vector<std::string> Linies(bool &existeix)
{
    std::vector<std::string> linies;
    existeix = false;
    FILE *f = KxObreFitxerWindows(FitxerWinIni().c_str(), "r");
    if (!f) return linies;
    existeix = true;
    std::string l;
    int c;
    while ((c = fgetc(f)) != EOF)
    {
        if (c == '\n')
        {
            linies.push_back(l);
            l.clear();
        }
        else
            l += static_cast<char>(c);
    }
    // Keeps a last line that has no line end.
    if (!l.empty()) linies.push_back(l);
    fclose(f);
    return linies;
}

// The name ends at the first ']' and the rest of the line is ignored: "[ fonts ] x" gives "fonts".
bool EsSeccio(const std::string &l, std::string &nom)
{
    std::string t = Retalla(l);
    if (t.size() < 2 || t[0] != '[') return false;
    size_t fi = t.find(']');
    if (fi == std::string::npos) return false;
    nom = Retalla(t.substr(1, fi - 1));
    return true;
}

// Splits at the first '=', so a value may hold more of them: "a = b=c" gives "a" and "b=c".
// Headers must be tested first, since "[x=y]" would pass here as a key.
bool EsClau(const std::string &l, std::string &clau, std::string &valor)
{
    std::string t = Retalla(l);
    if (t.empty() || t[0] == ';') return false;
    size_t igual = t.find('=');
    if (igual == std::string::npos) return false;
    clau = Retalla(t.substr(0, igual));
    valor = Retalla(t.substr(igual + 1));
    return true;
}

// In an uncut list each name ends in a NUL and one more closes the list; the result leaves out
// that last one. "ab" and "c" fill six bytes and give 5.
DWORD CopiaLlista(const std::vector<std::string> &noms, LPSTR buffer, DWORD size)
{
    if (!buffer || size == 0) return 0;
    if (size == 1)
    {
        buffer[0] = '\0';
        return 0;
    }
    DWORD n = 0;
    for (const std::string &nom : noms)
    {
        if (n + nom.size() + 2 > size)
        {
            // Cut: as much as fits, then the two NULs.
            size_t cap = size - 2 - n;
            memcpy(buffer + n, nom.data(), cap);
            buffer[size - 2] = '\0';
            buffer[size - 1] = '\0';
            return size - 2;
        }
        memcpy(buffer + n, nom.c_str(), nom.size() + 1);
        n += static_cast<DWORD>(nom.size() + 1);
    }
    buffer[n] = '\0';
    return n;
}

// Cuts the value to leave room for the NUL and returns the length copied: "hello" with size 4
// gives "hel" and 3.
DWORD CopiaValor(const std::string &v, LPSTR buffer, DWORD size)
{
    if (!buffer || size == 0) return 0;
    size_t n = std::min(v.size(), static_cast<size_t>(size - 1));
    memcpy(buffer, v.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}
} // namespace

// A null section lists the section names, and a null key lists the keys of the section. Otherwise
// the first matching key wins, even when the section appears more than once.
DWORD GetProfileString(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer, DWORD size)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    bool existeix;
    std::vector<std::string> linies = Linies(existeix);
    std::vector<std::string> noms;
    bool dins = false;
    for (const std::string &l : linies)
    {
        std::string nom, clau, valor;
        if (EsSeccio(l, nom))
        {
            dins = section && KxIgualsSenseCas1252(nom, section);
            if (!section) noms.push_back(nom);
            continue;
        }
        if (!section || !dins || !EsClau(l, clau, valor)) continue;
        if (!key)
        {
            noms.push_back(clau);
            continue;
        }
        if (KxIgualsSenseCas1252(clau, key))
        {
            // One matching pair of quotes is dropped; the length test keeps a lone quote from
            // counting as both ends.
            if (valor.size() >= 2 && (valor[0] == '"' || valor[0] == '\'') && valor.back() == valor[0])
                valor = valor.substr(1, valor.size() - 2);
            return CopiaValor(valor, buffer, size);
        }
    }
    if (!section || !key) return CopiaLlista(noms, buffer, size);
    std::string d = default_value ? default_value : "";
    while (!d.empty() && (d.back() == ' ' || d.back() == '\t'))
        d.pop_back();
    return CopiaValor(d, buffer, size);
}

// Takes no lock itself, because GetProfileString does.
UINT GetProfileInt(LPCSTR section, LPCSTR key, int default_value)
{
    char buf[64];
    // A missing key and an empty value both give length 0, hence the default. Text that does not
    // start with a number gives 0 instead, and "12abc" gives 12.
    if (!GetProfileString(section, key, "", buf, sizeof buf)) return static_cast<UINT>(default_value);
    return static_cast<UINT>(strtol(buf, nullptr, 10));
}

// A null key removes the section, and a null value removes the key.
BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value)
{
    if (!section || !*section)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    bool existeix;
    std::vector<std::string> linies = Linies(existeix);
    std::vector<std::string> noves;
    bool dins = false, trobada = false, fet = false;
    for (size_t i = 0; i < linies.size(); ++i)
    {
        const std::string &l = linies[i];
        std::string nom, clau, valor;
        if (EsSeccio(l, nom))
        {
            // The next header shows that the wanted section ended without the key, so the key is
            // added before that header is copied.
            if (dins && !fet && key && value)
            {
                // New key at the end of its section (before the blank lines that close it).
                size_t pos = noves.size();
                // Stops at the section's own header at the latest, as that line is never blank.
                while (pos > 0 && Retalla(noves[pos - 1]).empty())
                    --pos;
                noves.insert(noves.begin() + static_cast<std::ptrdiff_t>(pos),
                             std::string(key) + "=" + value);
                fet = true;
            }
            dins = KxIgualsSenseCas1252(nom, section);
            trobada = trobada || dins;
            if (dins && !key) continue; // the section goes
            noves.push_back(l);
            continue;
        }
        if (dins && !key) continue;
        if (dins && key && EsClau(l, clau, valor) && KxIgualsSenseCas1252(clau, key))
        {
            // The first match is replaced in place and later duplicates are dropped. With a null
            // value nothing is added, so all matches disappear.
            if (value && !fet) noves.push_back(std::string(key) + "=" + value);
            fet = true;
            continue;
        }
        noves.push_back(l);
    }
    if (key && value && !fet)
    {
        // Still inside the section here means it ran to the end of the file, with no later header
        // to trigger the insertion. Otherwise the section was never met, since leaving it would
        // have set fet.
        if (dins)
        {
            size_t pos = noves.size();
            while (pos > 0 && Retalla(noves[pos - 1]).empty())
                --pos;
            noves.insert(noves.begin() + static_cast<std::ptrdiff_t>(pos), std::string(key) + "=" + value);
        }
        else
        {
            if (!noves.empty() && !Retalla(noves.back()).empty()) noves.push_back("");
            KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
            noves.push_back("[" + std::string(section) + "]");
            KX_FI_SENSE_AVIS_RESTRICT
            noves.push_back(std::string(key) + "=" + value);
        }
    }
    // Removing a section that is not there succeeds without touching the file.
    if (!key && !trobada) return TRUE;
    std::string fitxer = FitxerWinIni();
    std::string posix;
    if (!KxRutaAPosix(fitxer.c_str(), posix))
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // The Windows folder always exists on Windows; an emulated drive gets it with its first WIN.INI.
    std::error_code e;
    // The error_code form does not throw; its result is not examined, and the outcome is decided
    // by the write below.
    std::filesystem::create_directories(std::filesystem::path(posix).parent_path(), e);
    // A text file of the Windows folder: CR LF line ends.
    std::string text;
    for (const std::string &l : noves)
        text += l + "\r\n";
    if (!KxReescriuFitxerPosix(posix, text, 0666))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

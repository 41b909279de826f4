#include "win32/process.h"

#include "win32/paths.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace
{
std::recursive_mutex g_mutex;
bool g_linia_feta = false;
std::string g_linia;

bool EsUtf8(const std::string &s)
{
    for (size_t i = 0; i < s.size();)
    {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// One argument of the program as the library sees it.
std::string ArgumentWindows(const std::string &arg)
{
    std::string a = EsUtf8(arg) ? KxUtf8AAnsi(arg) : arg;
    // "/DT=/posix/path": the folder in Windows form.
    if (a.size() > 5 && strncasecmp(a.c_str(), "/DT=", 4) == 0 && a[4] == '/' && a[5] != '/')
        a = a.substr(0, 4) + KxUtf8AAnsi(KxRutaAWindows(EsUtf8(arg) ? arg.substr(4) : KxAnsiAUtf8(a.substr(4))));
    return a;
}

void ConstrueixLinia(const std::vector<std::string> &args)
{
    g_linia.clear();
    for (size_t i = 0; i < args.size(); ++i)
    {
        if (i) g_linia += ' ';
        g_linia += KxCometesArgumentWindows(ArgumentWindows(args[i]));
    }
    g_linia_feta = true;
}
} // namespace

std::string KxCometesArgumentWindows(const std::string &a)
{
    if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos) return a;
    std::string r = "\"";
    size_t barres = 0;
    for (char c : a)
    {
        if (c == '\\')
        {
            ++barres;
            continue;
        }
        if (c == '"')
        {
            r.append(barres * 2 + 1, '\\');
            r += '"';
        }
        else
        {
            r.append(barres, '\\');
            r += c;
        }
        barres = 0;
    }
    r.append(barres * 2, '\\'); // before the closing quote
    r += '"';
    return r;
}

std::vector<std::string> KxSeparaLiniaOrdresWindows(const std::string &linia)
{
    std::vector<std::string> args;
    size_t i = 0, n = linia.size();
    for (;;)
    {
        while (i < n && (linia[i] == ' ' || linia[i] == '\t' || linia[i] == '\r' || linia[i] == '\n')) ++i;
        if (i >= n) break;
        std::string a;
        bool cometes = false;
        while (i < n && (cometes || (linia[i] != ' ' && linia[i] != '\t' && linia[i] != '\r' && linia[i] != '\n')))
        {
            size_t barres = 0;
            while (i < n && linia[i] == '\\')
            {
                ++barres;
                ++i;
            }
            if (i < n && linia[i] == '"')
            {
                a.append(barres / 2, '\\');
                if (barres % 2)
                    a += '"';
                else if (cometes && i + 1 < n && linia[i + 1] == '"')
                {
                    a += '"'; // a doubled quote inside quotes stands for one
                    ++i;
                }
                else
                    cometes = !cometes;
                ++i;
            }
            else
            {
                a.append(barres, '\\');
                if (i < n && (cometes || (linia[i] != ' ' && linia[i] != '\t' && linia[i] != '\r' && linia[i] != '\n')))
                    a += linia[i++];
            }
        }
        args.push_back(a);
    }
    return args;
}

void KxFixaArguments(int argc, char **argv)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    std::vector<std::string> args;
    for (int i = 0; i < argc && argv && argv[i]; ++i) args.push_back(argv[i]);
    ConstrueixLinia(args);
}

LPSTR GetCommandLine()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_linia_feta)
    {
        std::vector<std::string> args;
        if (FILE *f = fopen("/proc/self/cmdline", "rb"))
        {
            std::string tot;
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, f)) > 0) tot.append(buf, n);
            fclose(f);
            size_t ini = 0;
            while (ini < tot.size())
            {
                size_t fi = tot.find('\0', ini);
                if (fi == std::string::npos) fi = tot.size();
                args.push_back(tot.substr(ini, fi - ini));
                ini = fi + 1;
            }
        }
        ConstrueixLinia(args);
    }
    return g_linia.data();
}

void KxReiniciaLiniaOrdres()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_linia_feta = false;
    g_linia.clear();
}

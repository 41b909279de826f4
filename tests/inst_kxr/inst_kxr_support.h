// Common ground of the setup program's tests: a private folder per test, BMP files made and read
// field by field, and the running of the real program in a sandbox (its own drive C:, temporary
// folder, registry file and script of answers).
#pragma once

#include "kx_test_folder.h"
#include "kx_test_full_disk.h"
#include "win32/paths.h"
#include "win32/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace insttest
{
namespace fs = std::filesystem;
typedef std::vector<uint8_t> Bytes;

inline fs::path CarpetaPrivada()
{
    return KxCarpetaPrivadaProva("inst_kxr_");
}

inline void EscriuFitxer(const fs::path &p, const Bytes &b)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline void EscriuFitxer(const fs::path &p, const std::string &s)
{
    EscriuFitxer(p, Bytes(s.begin(), s.end()));
}

inline Bytes LlegeixFitxer(const fs::path &p)
{
    // Read whole at once: the setup program's own copy is tens of megabytes.
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    if (!in) return Bytes();
    const std::streamsize mida = in.tellg();
    Bytes b(mida > 0 ? static_cast<size_t>(mida) : 0);
    in.seekg(0);
    if (mida > 0 && !in.read(reinterpret_cast<char *>(b.data()), mida)) return Bytes();
    return b;
}

inline std::string Windows(const fs::path &p)
{
    return KxRutaAWindows(fs::absolute(p).string());
}

inline void Posa16(Bytes &b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

inline void Posa32(Bytes &b, uint32_t v)
{
    Posa16(b, v & 0xFFFF);
    Posa16(b, v >> 16);
}

inline uint32_t Llegeix32(const Bytes &b, size_t i)
{
    return b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (static_cast<uint32_t>(b[i + 3]) << 24);
}

inline uint32_t Llegeix16(const Bytes &b, size_t i)
{
    return b[i] | (b[i + 1] << 8);
}

// A bitmap in memory: colours as 0x00BBGGRR (COLORREF), top row first.
struct IMATGE
{
    int amplada = 0, alcada = 0;
    std::vector<uint32_t> pixels;
    uint32_t Pixel(int x, int y) const { return pixels[static_cast<size_t>(y) * amplada + x]; }
};

// Reads an uncompressed 8-bit or 24-bit BMP file with an information header.
inline bool LlegeixBMP(const fs::path &p, IMATGE &im)
{
    Bytes b = LlegeixFitxer(p);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
    const uint32_t pixels = Llegeix32(b, 10), capcalera = Llegeix32(b, 14);
    const int32_t amplada = static_cast<int32_t>(Llegeix32(b, 18)),
                  alcada = static_cast<int32_t>(Llegeix32(b, 22));
    const uint32_t bits = Llegeix16(b, 28), usats = Llegeix32(b, 46);
    if (amplada <= 0 || alcada == 0 || (bits != 8 && bits != 24) || Llegeix32(b, 30) != 0) return false;
    const int h = alcada < 0 ? -alcada : alcada;
    const size_t pas = (static_cast<size_t>(amplada) * bits + 31) / 32 * 4;
    if (pixels + pas * h > b.size()) return false;
    const size_t taula = 14 + capcalera;
    const uint32_t colors = bits == 8 ? (usats ? usats : 256) : 0;
    im.amplada = amplada;
    im.alcada = h;
    im.pixels.assign(static_cast<size_t>(amplada) * h, 0);
    for (int y = 0; y < h; ++y)
    {
        const size_t fila = pixels + pas * (alcada < 0 ? y : h - 1 - y);
        for (int x = 0; x < amplada; ++x)
        {
            const uint8_t *c;
            if (bits == 24)
                c = &b[fila + 3 * x];
            else
            {
                const uint32_t i = b[fila + x];
                if (i >= colors) return false;
                c = &b[taula + 4 * i];
            }
            im.pixels[static_cast<size_t>(y) * amplada + x] = c[2] | (c[1] << 8) | (c[0] << 16);
        }
    }
    return true;
}

// An 8-bit BMP file (information header, colours-used 0, 256 colours) whose pixel (x, y) has the
// colour index (x + 3y) % 256; colour i is (i, 255 - i, i / 2).
inline Bytes BMP8Bits(int amplada, int alcada)
{
    const uint32_t pas = (static_cast<uint32_t>(amplada) + 3) & ~3u;
    const uint32_t pixels = 14 + 40 + 1024;
    Bytes b = {'B', 'M'};
    Posa32(b, pixels + pas * alcada);
    Posa32(b, 0);
    Posa32(b, pixels);
    Posa32(b, 40);
    Posa32(b, static_cast<uint32_t>(amplada));
    Posa32(b, static_cast<uint32_t>(alcada));
    Posa16(b, 1);
    Posa16(b, 8);
    for (int i = 0; i < 6; ++i)
        Posa32(b, 0);
    for (int i = 0; i < 256; ++i)
    {
        b.push_back(static_cast<uint8_t>(i / 2));
        b.push_back(static_cast<uint8_t>(255 - i));
        b.push_back(static_cast<uint8_t>(i));
        b.push_back(0);
    }
    for (int y = alcada - 1; y >= 0; --y)
        for (uint32_t x = 0; x < pas; ++x)
            b.push_back(x < static_cast<uint32_t>(amplada) ? static_cast<uint8_t>((x + 3 * y) % 256) : 0);
    return b;
}

// A 24-bit BMP file whose pixel (x, y) is red x, green y, blue 100.
inline Bytes BMP24Bits(int amplada, int alcada)
{
    const uint32_t pas = (static_cast<uint32_t>(amplada) * 3 + 3) & ~3u;
    Bytes b = {'B', 'M'};
    Posa32(b, 54 + pas * alcada);
    Posa32(b, 0);
    Posa32(b, 54);
    Posa32(b, 40);
    Posa32(b, static_cast<uint32_t>(amplada));
    Posa32(b, static_cast<uint32_t>(alcada));
    Posa16(b, 1);
    Posa16(b, 24);
    for (int i = 0; i < 6; ++i)
        Posa32(b, 0);
    for (int y = alcada - 1; y >= 0; --y)
        for (uint32_t x = 0; x < pas; ++x)
        {
            const uint32_t px = x / 3;
            b.push_back(x >= static_cast<uint32_t>(amplada) * 3 ? 0
                        : x % 3 == 0                            ? 100
                        : x % 3 == 1                            ? static_cast<uint8_t>(y)
                                                                : static_cast<uint8_t>(px));
        }
    return b;
}

// Outcome of one run of a program.
struct EXECUCIO
{
    int codi = -1;      // exit code, or 128 + signal
    std::string errors; // what it wrote on standard error
    std::string sortida;
};

// Runs `programa` with the arguments in `carpeta`, its environment changed by `entorn` (an empty
// value removes the variable); standard input is empty. `limit_fitxers` (bytes) limits the size
// of the files the program writes: a write beyond it fails, or, with `mor_si_passa`, ends the
// program there and then (SIGXFSZ), as a kill in the middle of that write would.
inline EXECUCIO Executa(const std::string &programa, const std::vector<std::string> &arguments,
                        const fs::path &carpeta, const std::map<std::string, std::string> &entorn,
                        long limit_fitxers = -1, bool mor_si_passa = false)
{
    EXECUCIO r;
    std::vector<std::string> variables;
    for (char **e = environ; *e; ++e)
    {
        std::string v(*e);
        std::string nom = v.substr(0, v.find('='));
        if (!entorn.count(nom)) variables.push_back(v);
    }
    for (const auto &[nom, valor] : entorn)
        if (!valor.empty()) variables.push_back(nom + "=" + valor);
    std::vector<char *> envp, argv;
    for (std::string &v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string prog = programa;
    std::vector<std::string> args = arguments;
    argv.push_back(prog.data());
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const fs::path errors = carpeta / "stderr.txt", sortida = carpeta / "stdout.txt";
    pid_t pid = fork();
    if (pid == 0)
    {
        if (chdir(carpeta.c_str()) != 0) _exit(126);
        int in = open("/dev/null", O_RDONLY);
        int out = open(sortida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (limit_fitxers >= 0) KxDiscPle::LimitaFillDefinitivament(static_cast<rlim_t>(limit_fitxers));
        if (mor_si_passa) signal(SIGXFSZ, SIG_DFL);
        execve(prog.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    int estat = 0;
    while (waitpid(pid, &estat, 0) < 0 && errno == EINTR)
    {
    }
    r.codi = WIFEXITED(estat) ? WEXITSTATUS(estat) : 128 + WTERMSIG(estat);
    Bytes e = LlegeixFitxer(errors), s = LlegeixFitxer(sortida);
    r.errors.assign(e.begin(), e.end());
    r.sortida.assign(s.begin(), s.end());
    return r;
}
// The real setup program run in a sandbox of its own (drive C:, temporary folder, registry file,
// home) and driven by a script of answers; what it showed is read from its standard error.
class InstKxrSandboxTest : public ::testing::Test
{
  protected:
    fs::path dir;

    void SetUp() override
    {
        dir = CarpetaPrivada();
        fs::create_directories(dir / "c");
        fs::create_directories(dir / "tmp");
        PosaProgramesSistema(dir / "c");
    }

    // The Windows folder of a drive C: with the system programs that shortcuts and associations
    // name: stand-ins that start the shell, as tools/run.sh gives its sandbox.
    static void PosaProgramesSistema(const fs::path &c)
    {
        const std::string guio =
            "#!/bin/sh\n# Stand-in for a Windows program: the shell.\nexec /bin/sh \"$@\"\n";
        for (const fs::path &p : {c / "WINDOWS" / "system32" / "cmd.exe", c / "WINDOWS" / "notepad.exe"})
        {
            EscriuFitxer(p, guio);
            fs::permissions(p, fs::perms::owner_exec, fs::perm_options::add);
        }
    }

    // A text value of the sandbox's registry file as another program reads it, "<absent>" when it
    // is not there.
    std::string Registre(HKEY arrel, const std::string &clau, const char *nom) const
    {
        const char *abans = getenv("KX_REGISTRY");
        const std::string anterior = abans ? abans : "";
        setenv("KX_REGISTRY", (dir / "registry.reg").c_str(), 1);
        KxReiniciaRegistre();
        std::string r = "<absent>";
        HKEY h;
        if (RegOpenKeyEx(arrel, clau.c_str(), 0, KEY_READ, &h) == ERROR_SUCCESS)
        {
            char dades[2048];
            DWORD mida = sizeof dades, tipus = 0;
            if (RegQueryValueEx(h, nom, nullptr, &tipus, reinterpret_cast<BYTE *>(dades), &mida) ==
                ERROR_SUCCESS)
                r.assign(dades, mida > 0 && dades[mida - 1] == '\0' ? mida - 1 : mida);
            RegCloseKey(h);
        }
        if (abans)
            setenv("KX_REGISTRY", anterior.c_str(), 1);
        else
            unsetenv("KX_REGISTRY");
        KxReiniciaRegistre();
        return r;
    }

    void TearDown() override
    {
        if (!HasFailure()) fs::remove_all(dir);
    }

    fs::path C() const { return dir / "c"; }
    fs::path Temporal() const { return dir / "tmp" / ("keraxon-" + std::to_string(getuid())); }

    std::map<std::string, std::string> Entorn() const
    {
        return {{"KX_DRIVE_C", C().string()},
                {"TMPDIR", (dir / "tmp").string()},
                {"KX_REGISTRY", (dir / "registry.reg").string()},
                {"KX_UI", "script"},
                {"KX_SCRIPT", (dir / "guio").string()},
                {"KX_INST_KXR_FINESTRA_BMP", ""},
                {"KX_DISPLAY", "1024x768x32@96"},
                {"KX_WINDOWS_VERSION", ""},
                {"HOME", dir.string()}};
    }

    // Runs `programa` with the script of answers (one command a line).
    EXECUCIO ExecutaAmbGuio(const std::string &programa, const std::string &guio,
                            const std::vector<std::string> &arguments = {},
                            std::map<std::string, std::string> canvis = {}, long limit_fitxers = -1,
                            bool mor_si_passa = false) const
    {
        EscriuFitxer(dir / "guio", guio);
        std::map<std::string, std::string> entorn = Entorn();
        for (const auto &[nom, valor] : canvis)
            entorn[nom] = valor;
        return insttest::Executa(programa, arguments, dir, entorn, limit_fitxers, mor_si_passa);
    }

    std::vector<std::string> FitxersTemporals() const
    {
        std::vector<std::string> r;
        if (fs::exists(Temporal()))
            for (const auto &e : fs::recursive_directory_iterator(Temporal()))
                r.push_back(fs::relative(e.path(), Temporal()).generic_string());
        return r;
    }

    // A box of `caption` whose text begins with `text` was shown.
    static bool HiHaCaixa(const EXECUCIO &e, const std::string &caption, const std::string &text)
    {
        return e.errors.find("[" + caption + "] " + text) != std::string::npos;
    }
    // How many boxes show this text.
    static size_t CompteText(const EXECUCIO &e, const std::string &text)
    {
        size_t n = 0;
        for (size_t p = e.errors.find(text); p != std::string::npos; p = e.errors.find(text, p + 1))
            ++n;
        return n;
    }
};
} // namespace insttest

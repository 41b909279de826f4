// Common ground of the package tests: the real message tables with the box recorder
// (helpers/message_fixture.h), a private folder per test with the drives a fixture maps
// (helpers/drives.h), test data, a bit writer for hand-made deflate streams and the independent
// checkers (Python's zlib and zipfile, gzip, unzip).
#pragma once

#include "helpers/drives.h"
#include "helpers/message_fixture.h"
#include "kx_test_folder.h"
#include "kx_test_records.h"

#include "general/charsets.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "kxz/kxz.h"
#include "win32/paths.h"
#include "win32/ui.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kxztest
{
namespace fs = std::filesystem;

typedef std::vector<uint8_t> Bytes;

inline void EscriuFitxer(const fs::path &p, const Bytes &b)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline void EscriuFitxer(const fs::path &p, const std::string &s) { EscriuFitxer(p, Bytes(s.begin(), s.end())); }

inline Bytes LlegeixFitxer(const fs::path &p)
{
    const std::string s = KxLlegeixFitxerProva(p);
    return Bytes(s.begin(), s.end());
}

inline std::string Text(const Bytes &b) { return std::string(b.begin(), b.end()); }

// Windows form of a POSIX path, as the library takes it.
inline std::string Windows(const fs::path &p) { return KxRutaAWindows(fs::absolute(p).string()); }

// POSIX path of a Windows path given by the library.
inline fs::path Posix(const std::string &windows)
{
    std::string p;
    KxRutaAPosix(windows.c_str(), p);
    return fs::path(p);
}

// Runs a shell command; its exit code, with its output in `sortida`.
inline int Executa(const std::string &ordre, std::string *sortida = nullptr)
{
    FILE *p = popen((ordre + " 2>&1").c_str(), "r");
    if (!p) return -1;
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) s.append(buf, n);
    int estat = pclose(p);
    if (sortida) *sortida = s;
    return WIFEXITED(estat) ? WEXITSTATUS(estat) : -1;
}

inline std::string EinaZlib() { return "/usr/bin/python3 " KX_TEST_DATA "/kxz/zlib_tool.py"; }

inline std::string Cometes(const fs::path &p) { return "'" + p.string() + "'"; }

inline uint32_t CRCPython(const fs::path &p)
{
    std::string s;
    if (Executa(EinaZlib() + " crc " + Cometes(p), &s) != 0) return 0;
    return static_cast<uint32_t>(strtoul(s.c_str(), nullptr, 16));
}

// Test data of several kinds.
enum TIPUS_DADES
{
    DADES_TEXT,
    DADES_ATZAR,
    DADES_IGUALS,
    DADES_BINARI, // runs and repetitions at every distance
    DADES_POQUES_LLETRES
};

inline Bytes Dades(TIPUS_DADES tipus, size_t n, unsigned llavor = 1)
{
    std::mt19937 g(llavor);
    Bytes b;
    b.reserve(n);
    static const char *paraules[] = {"mapa ",    "capa ",  "raster ",   "vector ", "taula ", "KeraXon ",
                                     "projecci\xF3 ", "dades\r\n", "simbols ", "paleta ", "arc ",   "node "};
    switch (tipus)
    {
    case DADES_TEXT:
        while (b.size() < n)
            for (const char *c = paraules[g() % 12]; *c && b.size() < n; ++c) b.push_back(static_cast<uint8_t>(*c));
        break;
    case DADES_ATZAR:
        while (b.size() < n) b.push_back(static_cast<uint8_t>(g()));
        break;
    case DADES_IGUALS:
        b.assign(n, 'k');
        break;
    case DADES_BINARI:
        while (b.size() < n)
        {
            if (b.size() > 300 && g() % 3 == 0)
            {
                size_t dist = 1 + g() % std::min<size_t>(b.size(), 40000);
                size_t len = 3 + g() % 300;
                for (size_t i = 0; i < len && b.size() < n; ++i) b.push_back(b[b.size() - dist]);
            }
            else
                for (int i = 0; i < 20 && b.size() < n; ++i) b.push_back(static_cast<uint8_t>(g() % 7 * 37));
        }
        break;
    case DADES_POQUES_LLETRES:
        while (b.size() < n) b.push_back(static_cast<uint8_t>("abcd"[g() % 4]));
        break;
    }
    return b;
}

// Bits of a hand-made deflate stream: Huffman codes most significant bit first, other fields
// least significant bit first.
class EscriptorBits
{
  public:
    void Bits(uint32_t valor, int n)
    {
        for (int i = 0; i < n; ++i) Bit((valor >> i) & 1);
    }
    void Codi(uint32_t codi, int n)
    {
        for (int i = n - 1; i >= 0; --i) Bit((codi >> i) & 1);
    }
    // A symbol of the fixed literal/length code.
    void LiteralFix(unsigned s)
    {
        if (s < 144)
            Codi(0x30 + s, 8);
        else if (s < 256)
            Codi(0x190 + s - 144, 9);
        else if (s < 280)
            Codi(s - 256, 7);
        else
            Codi(0xC0 + s - 280, 8);
    }
    void Alinea()
    {
        while (n_ % 8) Bit(0);
    }
    Bytes Resultat() const { return b_; }

  private:
    Bytes b_;
    size_t n_ = 0;
    void Bit(uint32_t bit)
    {
        if (n_ % 8 == 0) b_.push_back(0);
        if (bit) b_.back() |= static_cast<uint8_t>(1u << (n_ % 8));
        ++n_;
    }
};

inline std::vector<std::string> TextsCaixes()
{
    return KxTextsCaixesProva();
}

inline std::string TextMissatge(uint16_t n) { return stb(0, n, 3); }

// Records every progress call.
struct REGISTRE_PROGRES
{
    std::vector<std::string> textos; // "(null)" for a null text
    std::vector<uint32_t> fets, totals;
};

inline int AnotaProgres(const char *text, uint32_t fet, uint32_t total, void *dades)
{
    REGISTRE_PROGRES *r = static_cast<REGISTRE_PROGRES *>(dades);
    r->textos.push_back(text ? text : "(null)");
    r->fets.push_back(fet);
    r->totals.push_back(total);
    return 0;
}

class KxzTest : public ::testing::Test
{
  protected:
    fs::path dir;
    kxsuport::UnitatsProva unitats; // drives that a fixture of the packages maps

    void SetUp() override
    {
        ReiniciaTaulesJocCaracters();
        FinalitzaStb();
        kxsuport::IniciaMissatgesProva();
        ReiniciaEstatKXZ();
        dir = KxCarpetaPrivadaProva("kx_kxz_");
    }

    void TearDown() override
    {
        unitats.Treu();
        FinalitzaStb();
        if (!HasFailure()) fs::remove_all(dir);
    }

    // Opens a POSIX path as a stream; the test fails when it cannot.
    FILE *Obre(const fs::path &p, const char *mode)
    {
        FILE *f = fopen(p.c_str(), mode);
        EXPECT_NE(nullptr, f) << p;
        return f;
    }
};
} // namespace kxztest

// Walking an operation through failures of one kind of call (allocations, writes), one call at a
// time: the rounds to run, the files of a folder as they stand and put back, what differs, the
// boxes shown, and the count of what a walk found.
//
// The suite runs a spread of rounds over the whole operation. By hand, the environment chooses
// the rounds: KX_TOTES_LES_RONDES=1 runs every round (it takes far longer), KX_RONDES=N a spread
// of N, KX_RONDA=K round K alone; KX_DES_DE=K drops the rounds before K (to take a sweep up where
// it stopped) and KX_TALL=S/T keeps the S-th of every T of them (0 <= S < T: T processes side by
// side walk one sweep). Run so, a walk goes on past a damaged round (up to 20 of them), the leaks
// are looked for after each round, so that the first round that leaks is named (else
// LeakSanitizer looks at the end of the program), and the walk says what it walked.
// LeakSanitizer sees the whole process: run one test at a time (--gtest_filter), or a leak found
// by one is named again by every test after it.
#pragma once

#include "kx_test_records.h"

#include "general/ini_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define KX_RONDES_AMB_LSAN 1
#endif
#endif

namespace kxrondes
{
namespace fs = std::filesystem;
// The calls to fail for an operation of `total` calls in at most `maxim` rounds: every one when
// they fit, else spread evenly over the whole run, the first and the last included.
inline std::vector<int64_t> KxRondesRepartides(int64_t total, int64_t maxim)
{
    std::vector<int64_t> rondes;
    if (total <= 0 || maxim <= 0) return rondes;
    if (total <= maxim)
    {
        for (int64_t i = 0; i < total; ++i)
            rondes.push_back(i);
        return rondes;
    }
    if (maxim == 1) return {0};
    for (int64_t k = 0; k < maxim; ++k)
    {
        const int64_t i = k * (total - 1) / (maxim - 1);
        if (rondes.empty() || rondes.back() != i) rondes.push_back(i);
    }
    return rondes;
}

inline bool TotesLesRondes()
{
    const char *v = getenv("KX_TOTES_LES_RONDES");
    return v && strcmp(v, "1") == 0;
}

// Whether the rounds were chosen by hand (see above).
inline bool RondesAMa()
{
    for (const char *v : {"KX_RONDES", "KX_RONDA", "KX_DES_DE", "KX_TALL"})
        if (getenv(v)) return true;
    return TotesLesRondes();
}

// The share of a sweep that a test walks: the S-th of every T rounds, as KX_TALL=S/T does by hand
// (0 of 1: the whole sweep). A long sweep is so split into tests of a few rounds each.
inline std::pair<int64_t, int64_t> &PartRondes()
{
    static std::pair<int64_t, int64_t> part{0, 1};
    return part;
}

// Sets the share of the sweeps walked while it lives.
class PART_RONDES
{
  public:
    PART_RONDES(int64_t s, int64_t t) { PartRondes() = {s, t}; }
    ~PART_RONDES() { PartRondes() = {0, 1}; }
    PART_RONDES(const PART_RONDES &) = delete;
    PART_RONDES &operator=(const PART_RONDES &) = delete;
};

// The calls to fail for an operation of `total` calls: `maxim` spread over the whole run, or
// those the environment chooses (see above), of the share the test walks.
inline std::vector<int64_t> RondesAProvar(int64_t total, int64_t maxim)
{
    const char *n = getenv("KX_RONDES"), *una = getenv("KX_RONDA"), *des_de = getenv("KX_DES_DE"),
               *tall = getenv("KX_TALL");
    std::vector<int64_t> totes =
        una ? std::vector<int64_t>{atoll(una)}
            : KxRondesRepartides(total, TotesLesRondes() ? total : n ? atoll(n) : maxim);
    if (!una && PartRondes().second > 1)
    {
        std::vector<int64_t> part;
        for (size_t i = 0; i < totes.size(); i++)
            if (int64_t(i) % PartRondes().second == PartRondes().first) part.push_back(totes[i]);
        totes.swap(part);
    }
    int64_t s = 0, t = 1;
    if (tall && sscanf(tall, "%" SCNd64 "/%" SCNd64, &s, &t) != 2) s = 0, t = 1;
    std::vector<int64_t> rondes;
    for (size_t i = 0; i < totes.size(); i++)
        if ((!des_de || totes[i] >= atoll(des_de)) && t > 0 && int64_t(i) % t == s) rondes.push_back(totes[i]);
    return rondes;
}


// What one round gave: the operation's result, whether the call to fail was reached, and the
// exception that escaped the call, if any (empty when none did).
struct RONDA
{
    int resultat = 0;
    bool fallida = false;
    std::string excepcio;
};

// The bytes of a file with what differs from run to run in a layer's metadata (the dates of the
// run, the identifiers drawn for the file and for the process, the numbers of the temporary
// layers it was made from) put as one mark.
inline std::string SenseDatesNiIdentificador(const fs::path &p, std::string dades)
{
    std::string ext = p.extension().string();
    for (char &c : ext)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (ext != ".rel") return dades;
    static const char *const CLAUS[] = {"\ndateStamp=", "\ndate=", "\nCreationDate=", "\nFileIdentifier=", "\ncode="};
    for (const char *clau : CLAUS)
        for (size_t i = dades.find(clau); i != std::string::npos; i = dades.find(clau, i + 1))
        {
            const size_t valor = i + strlen(clau), fi = dades.find('\r', valor);
            dades.replace(valor, (fi == std::string::npos ? dades.size() : fi) - valor, "*");
        }
    for (size_t i = dades.find("TMP"); i != std::string::npos; i = dades.find("TMP", i + 3))
        if (i + 7 <= dades.size() && isdigit(static_cast<unsigned char>(dades[i + 3])) &&
            isdigit(static_cast<unsigned char>(dades[i + 6])))
            dades.replace(i + 3, 4, "####");
    return dades;
}

// Every file below `carpeta`, by its path relative to it, with its bytes: as they are, or to be
// compared (the metadata without the marks of its run).
inline std::map<std::string, std::string> Fitxers(const fs::path &carpeta, bool tal_qual = false)
{
    std::map<std::string, std::string> f;
    std::error_code ec;
    if (!fs::exists(carpeta, ec)) return f;
    // The journals this process holds open (its temporary files', and those of an operation under
    // way) are not left by anything: their files are not listed.
    char propis[32];
    snprintf(propis, sizeof propis, "~kxjournal/%x-", static_cast<unsigned>(getpid()));
    for (const auto &e : fs::recursive_directory_iterator(carpeta))
        if (e.is_regular_file() && e.path().string().find(propis) == std::string::npos)
        {
            std::string dades = KxLlegeixFitxerProva(e.path());
            f[fs::relative(e.path(), carpeta).string()] =
                tal_qual ? std::move(dades) : SenseDatesNiIdentificador(e.path(), std::move(dades));
        }
    return f;
}

// Every file of the library's INI cache written back and forgotten: what a call leaves behind is
// then on the disk, and a file put back by the test is read anew.
inline void DesaCacheINI()
{
    DesaIOblidaFitxersINI();
}

// Every file below `carpeta` put back as `abans` holds them as they were (those not in it
// deleted).
inline void TornaA(const fs::path &carpeta, const std::map<std::string, std::string> &abans)
{
    DesaCacheINI();
    for (const auto &[nom, dades] : Fitxers(carpeta, true))
        if (!abans.count(nom)) fs::remove(carpeta / nom);
    for (const auto &[nom, dades] : abans)
    {
        const fs::path p = carpeta / nom;
        if (fs::exists(p) && KxLlegeixFitxerProva(p) == dades) continue;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc).write(dades.data(), static_cast<std::streamsize>(dades.size()));
    }
}

// The line of `dades` around byte `i`, its controls escaped, for a message.
inline std::string LiniaAl(const std::string &dades, size_t i)
{
    const size_t inici = dades.rfind('\n', i == 0 ? 0 : i - 1), fi = dades.find('\n', i);
    const size_t a = inici == std::string::npos ? 0 : inici + 1;
    std::string linia, cru = dades.substr(a, std::min<size_t>((fi == std::string::npos ? dades.size() : fi) - a, 120));
    for (char c : cru)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
        {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
            linia += hex;
        }
        else
            linia += c;
    return "\"" + linia + "\"";
}

// The files that differ between two sets (missing from one of them, or with other bytes), for a
// message: of a file in both, the first line that differs in each.
inline std::string Diferents(const std::map<std::string, std::string> &a, const std::map<std::string, std::string> &b)
{
    std::string s;
    for (const auto &[nom, dades] : a)
        if (!b.count(nom) || b.at(nom) != dades)
        {
            s += (s.empty() ? "" : " ") + nom;
            if (!b.count(nom)) continue;
            const std::string &altres = b.at(nom);
            size_t i = 0;
            while (i < dades.size() && i < altres.size() && dades[i] == altres[i])
                i++;
            s += " (" + LiniaAl(dades, i) + " against " + LiniaAl(altres, i) + ")";
        }
    for (const auto &[nom, dades] : b)
        if (!a.count(nom)) s += (s.empty() ? "" : " ") + nom;
    return s;
}

// The boxes shown so far, one a line, for a message.
inline std::string TextCaixes()
{
    std::string s;
    for (const std::string &c : KxTextsCaixesProva())
        s += "[" + c + "]\n";
    return s;
}

// True when LeakSanitizer finds memory that nothing points at any more (it reports what).
inline bool HiHaFuites()
{
#ifdef KX_RONDES_AMB_LSAN
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return false;
#endif
}
// What a walk chosen by hand found, told at its end: rounds walked, failed, damaged and the
// first that leaked. In the suite a walk stops at its first damaged round.
struct COMPTE_RONDES
{
    int64_t total = 0, fetes = 0, fallides = 0, malmeses = 0, fuita = -1;

    // Taken before each round: the failures the test had recorded then.
    int Inici() const { return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); }

    // After each round: whether the walk goes on. LeakSanitizer names a leak again at every
    // later look, so it looks no more once it has found one.
    bool Segueix(int64_t n, const RONDA &r, int inici)
    {
        const bool malmesa = Inici() != inici;
        fetes++;
        if (r.resultat != 0) fallides++;
        if (malmesa) malmeses++;
        if (!RondesAMa()) return !malmesa;
        if (fuita < 0 && HiHaFuites())
        {
            fuita = n;
            ADD_FAILURE() << "round " << n << " of " << total << " leaks";
        }
        return malmeses < 20;
    }

    ~COMPTE_RONDES()
    {
        if (!RondesAMa()) return;
        printf("%" PRId64 " rounds of %" PRId64 ", %" PRId64 " failed, damaged: %" PRId64 ", first leaking: %s\n",
               fetes, total, fallides, malmeses, fuita < 0 ? "none" : std::to_string(fuita).c_str());
    }
};
} // namespace kxrondes

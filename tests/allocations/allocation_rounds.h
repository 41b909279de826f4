// Walking an operation through failed allocations: the rounds to run, one round run with its
// allocation failed and whatever escapes it caught, the files of a folder as they stand, and the
// boxes that tell that memory ran out.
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

#include "allocations/failing_allocations.h"
#include "kx_test_records.h"

#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "messages/general.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define KX_RONDES_AMB_LSAN 1
#endif
#endif

namespace kxassignacions
{
namespace fs = std::filesystem;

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

// The allocation numbers to fail for an operation of `total` allocations: `maxim` spread over
// the whole run, or those the environment chooses (see above).
inline std::vector<int64_t> RondesAProvar(int64_t total, int64_t maxim)
{
    const char *n = getenv("KX_RONDES"), *una = getenv("KX_RONDA"), *des_de = getenv("KX_DES_DE"),
               *tall = getenv("KX_TALL");
    std::vector<int64_t> totes =
        una ? std::vector<int64_t>{atoll(una)}
            : KxRondesAssignacions(total, TotesLesRondes() ? total : n ? atoll(n) : maxim);
    int64_t s = 0, t = 1;
    if (tall && sscanf(tall, "%" SCNd64 "/%" SCNd64, &s, &t) != 2) s = 0, t = 1;
    std::vector<int64_t> rondes;
    for (size_t i = 0; i < totes.size(); i++)
        if ((!des_de || totes[i] >= atoll(des_de)) && t > 0 && int64_t(i) % t == s) rondes.push_back(totes[i]);
    return rondes;
}


// What one round gave: the operation's result, whether the allocation to fail was reached, and
// the exception that escaped the call, if any (empty when none did).
struct RONDA
{
    int resultat = 0;
    bool fallida = false;
    std::string excepcio;
};

// Runs `operacio` (which gives the call's result code) with its allocation `n` failed.
template <typename F> RONDA FesRonda(int64_t n, F &&operacio)
{
    RONDA r;
    const char *escapada = nullptr;
    KxFallaAssignacio(n);
    try
    {
        r.resultat = operacio();
    }
    catch (const std::exception &e)
    {
        escapada = typeid(e) == typeid(std::bad_alloc) ? "std::bad_alloc" : "std::exception";
    }
    catch (...)
    {
        escapada = "an exception of another type";
    }
    r.fallida = KxAssignacioFallida();
    KxFallaAssignacio(-1);
    if (escapada) r.excepcio = escapada;
    return r;
}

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
    for (const auto &e : fs::recursive_directory_iterator(carpeta))
        if (e.is_regular_file())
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

// Whether a box shown so far tells that memory ran out: it begins as one of the library's memory
// messages does, up to its first directive.
inline bool HiHaCaixaDeMemoria()
{
    static const uint16_t MISSATGES[] = {msg_general::No_mem, msg_general::No_mem_processar,
                                         msg_general::No_mem_I64u_bytes, msg_general::No_mem_codi_intern_hd_s,
                                         msg_general::No_mem_bloc_lu};
    for (const std::string &caixa : KxTextsCaixesProva())
        for (uint16_t m : MISSATGES)
        {
            std::string inici = DonaTextMissatge(m);
            inici = inici.substr(0, inici.find('%'));
            if (!inici.empty() && caixa.compare(0, inici.size(), inici) == 0) return true;
        }
    return false;
}

// The boxes shown so far, one a line, for a message.
inline std::string TextCaixes()
{
    std::string s;
    for (const std::string &c : KxTextsCaixesProva())
        s += "[" + c + "]\n";
    return s;
}

// Runs `operacio` as an entry point does: memory running out may throw below it, and is told.
template <typename F> int ComAEntrada(F &&operacio)
{
    try
    {
        return operacio();
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return 1;
    }
}

// A round's outcome checked: no exception; the folder's files complete when the call succeeded,
// else as they were, the call saying 1 and, where an allocation failed, the memory message.
inline void ComprovaRonda(const RONDA &ronda, const std::map<std::string, std::string> &ara,
                          const std::map<std::string, std::string> &abans,
                          const std::map<std::string, std::string> &complet)
{
    EXPECT_EQ("", ronda.excepcio);
    if (ronda.resultat == 0)
        EXPECT_TRUE(ara == complet) << "differing: " << Diferents(ara, complet);
    else
    {
        EXPECT_EQ(1, ronda.resultat);
        EXPECT_TRUE(ara == abans) << "differing: " << Diferents(ara, abans) << "\n" << TextCaixes();
        if (ronda.fallida)
        {
            EXPECT_TRUE(HiHaCaixaDeMemoria()) << TextCaixes();
        }
    }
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
} // namespace kxassignacions

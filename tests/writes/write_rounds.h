// Walking an operation through failed writes (kx_test_rounds.h chooses the rounds): one round run
// with its write failed, and the walk of an operation over a folder, each round checked: no
// exception; a call that succeeded leaves the files a run without failure leaves; one that
// failed says so (result 1 and a box) and leaves them as they were, or complete; nothing stays
// beside them nor in the temporary folder (the fixtures keep it inside the folder walked).
#pragma once

#include "kx_test_records.h"
#include "kx_test_rounds.h"
#include "writes/failing_writes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kxescriptures
{
using namespace kxrondes;
using FITXERS = std::map<std::string, std::string>;

inline const char *NomMode(MODE_FALLADA_ESCRIPTURA mode)
{
    return mode == FALLADA_DISC_PLE ? "full disk" : "one failed write";
}

// Runs `operacio` (which gives 0 done, else failed) with its write `n` failed as `mode`.
template <typename F> RONDA FesRonda(int64_t n, MODE_FALLADA_ESCRIPTURA mode, F &&operacio)
{
    RONDA r;
    KxFallaEscriptura(n, mode);
    try
    {
        r.resultat = operacio();
    }
    catch (const std::exception &e)
    {
        r.excepcio = e.what();
    }
    catch (...)
    {
        r.excepcio = "an exception of another type";
    }
    r.fallida = KxEscripturaFallida();
    KxFallaEscriptura(-1);
    return r;
}

// What the rounds compare with: the folder before the operation (as it is, to put it back, and to
// compare), after a run without failure, and the write-side calls of that run.
struct ESTATS_ESCRIPTURES
{
    FITXERS abans_tal, abans, complet;
    int64_t total = 0;
    std::vector<std::string> caixes; // shown by that run (questions it asks)
};

// Runs the operation once without failure over the folder as it stands (it must succeed and
// change something; the boxes it shows are questions it asks), then puts the folder back.
inline ESTATS_ESCRIPTURES EstatsEscriptures(const fs::path &dir, const std::function<int()> &operacio)
{
    ESTATS_ESCRIPTURES e;
    DesaCacheINI();
    e.abans_tal = Fitxers(dir, true);
    e.abans = Fitxers(dir);
    KxGravadoraBuida();
    int r = -1;
    e.total = KxCompteEscriptures([&] { r = operacio(); });
    DesaCacheINI();
    EXPECT_EQ(0, r) << TextCaixes();
    e.caixes = KxTextsCaixesProva();
    e.complet = Fitxers(dir);
    EXPECT_FALSE(e.complet == e.abans) << "the operation changed nothing";
    TornaA(dir, e.abans_tal);
    return e;
}

// Checks one round the ordinary way (see above); `ara` the folder after it.
inline void ComprovaRonda(const RONDA &ronda, const FITXERS &ara, const ESTATS_ESCRIPTURES &e)
{
    EXPECT_EQ("", ronda.excepcio);
    if (ronda.resultat == 0)
    {
        EXPECT_TRUE(ara == e.complet) << "success over files not complete: " << Diferents(ara, e.complet) << "\n"
                                      << TextCaixes();
        return;
    }
    EXPECT_EQ(1, ronda.resultat);
    bool dit = false;
    for (const std::string &c : KxTextsCaixesProva())
        if (std::find(e.caixes.begin(), e.caixes.end(), c) == e.caixes.end()) dit = true;
    EXPECT_TRUE(dit) << "a failure that said nothing\n" << TextCaixes();
    EXPECT_TRUE(ara == e.abans || ara == e.complet)
        << "differing from before: " << Diferents(ara, e.abans) << "\n"
        << TextCaixes();
}

// Walks `operacio` over `dir` through failed writes of `mode`, `maxim` rounds spread over its
// calls (or those the environment chooses). `comprova`, when given, checks a round instead of
// ComprovaRonda; `prepara`, when given, runs whenever the folder has been put back (what the
// bytes of its files do not hold: attributes).
inline void CaminaEscriptures(
    const fs::path &dir, MODE_FALLADA_ESCRIPTURA mode, int64_t maxim, const std::function<int()> &operacio,
    const std::function<void(const RONDA &, const FITXERS &, const ESTATS_ESCRIPTURES &)> &comprova = nullptr,
    const std::function<void()> &prepara = nullptr)
{
    if (prepara) prepara();
    const ESTATS_ESCRIPTURES e = EstatsEscriptures(dir, operacio);
    if (::testing::Test::HasFailure()) return;
    if (prepara) prepara();
    ASSERT_GT(e.total, 0);
    COMPTE_RONDES compte{e.total};
    for (int64_t n : RondesAProvar(e.total, maxim))
    {
        const int inici = compte.Inici();
        KxGravadoraBuida();
        const RONDA ronda = FesRonda(n, mode, operacio);
        DesaCacheINI();
        SCOPED_TRACE(std::string(NomMode(mode)) + ", round " + std::to_string(n) + " of " + std::to_string(e.total) +
                     (ronda.fallida ? "" : " (not reached)"));
        const FITXERS ara = Fitxers(dir);
        if (comprova)
            comprova(ronda, ara, e);
        else
            ComprovaRonda(ronda, ara, e);
        TornaA(dir, e.abans_tal);
        if (prepara) prepara();
        if (!compte.Segueix(n, ronda, inici)) break;
    }
}
} // namespace kxescriptures

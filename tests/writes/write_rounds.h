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
#include <csignal>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "helpers/fixed_clock.h"

#include "general/file_protection.h"
#include "general/file_system.h"
#include "general/journal_disk.h"

namespace kxescriptures
{
using namespace kxrondes;
using FITXERS = std::map<std::string, std::string>;

inline const char *NomMode(MODE_FALLADA_ESCRIPTURA mode)
{
    switch (mode)
    {
    case FALLADA_DISC_PLE:
        return "full disk";
    case FALLADA_DOBLE:
        return "two failed writes";
    case FALLADA_MORT:
        return "killed";
    case FALLADA_TALL:
        return "power cut";
    case FALLADA_TALL_NOMS:
        return "power cut keeping names";
    default:
        return "one failed write";
    }
}

// The distance of the second of two failed writes: KX_SEGONA by hand, else 1.
inline int64_t DistanciaSegona()
{
    const char *d = getenv("KX_SEGONA");
    return d && atoll(d) > 0 ? atoll(d) : 1;
}

// Runs `operacio` in a child process that a kill or a power cut ends right after its write `n`.
// The result: the child's (0 done, 1 failed) when it ended by itself; -1 when it was ended.
template <typename F> RONDA FesRondaEnFill(int64_t n, MODE_FALLADA_ESCRIPTURA mode, F &&operacio)
{
    RONDA r;
    // What the child writes is read from the files, not from this process's cache.
    DesaCacheINI();
    fflush(stdout);
    fflush(stderr);
    const pid_t fill = fork();
    if (fill == 0)
    {
        KxFallaEscriptura(n, mode);
        int resultat = 3;
        try
        {
            resultat = operacio() == 0 ? 0 : 1;
        }
        catch (...)
        {
        }
        _exit(resultat);
    }
    int estat = 0;
    if (fill < 0 || waitpid(fill, &estat, 0) != fill)
    {
        r.excepcio = "the child could not be made or waited for";
        return r;
    }
    if (WIFSIGNALED(estat) && WTERMSIG(estat) == SIGKILL)
    {
        r.fallida = true;
        r.resultat = -1;
    }
    else if (WIFEXITED(estat) && WEXITSTATUS(estat) <= 1)
        r.resultat = WEXITSTATUS(estat);
    else
        r.excepcio = "the child ended with status " + std::to_string(estat);
    return r;
}

// Runs `operacio` (which gives 0 done, else failed) with its write `n` failed as `mode`.
template <typename F> RONDA FesRonda(int64_t n, MODE_FALLADA_ESCRIPTURA mode, F &&operacio)
{
    if (EsModeFinal(mode)) return FesRondaEnFill(n, mode, operacio);
    RONDA r;
    KxDistanciaSegonaFallada(DistanciaSegona());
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
inline ESTATS_ESCRIPTURES EstatsEscriptures(const fs::path &dir, const std::function<int()> &operacio,
                                            MODE_FALLADA_ESCRIPTURA mode = FALLADA_TRANSITORIA)
{
    ESTATS_ESCRIPTURES e;
    DesaCacheINI();
    e.abans_tal = Fitxers(dir, true);
    e.abans = Fitxers(dir);
    KxGravadoraBuida();
    int r = -1;
    e.total = KxCompteEscriptures([&] { r = operacio(); }, mode);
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

// The folders below `dir` (itself included), as the next use of a layer finds them.
inline std::vector<fs::path> Carpetes(const fs::path &dir)
{
    std::vector<fs::path> v{dir};
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_directory()) v.push_back(it->path());
    return v;
}

// The next use of every folder below `dir` after a process ended in the middle: any path the
// library looks at in it puts back what a journal there keeps.
inline void UsaCarpetes(const fs::path &dir)
{
    for (const fs::path &c : Carpetes(dir))
        ComprovaAccesFitxer((c / "~").string().c_str(), 0);
}

// What an operation whose steps each leave a file whole may leave when it is ended between them
// (some of a package's members): `ara`, neither as before nor complete, checked.
using COMPROVA_PARCIAL = std::function<void(const FITXERS &ara, const ESTATS_ESCRIPTURES &)>;

// The check of a state between that is one set of files, as `mig` gives it from the walk's states.
inline COMPROVA_PARCIAL EstatEntre(const std::function<FITXERS(const ESTATS_ESCRIPTURES &)> &mig)
{
    if (!mig) return nullptr;
    return [mig](const FITXERS &ara, const ESTATS_ESCRIPTURES &e)
    {
        const FITXERS esperat = mig(e);
        EXPECT_TRUE(ara == esperat) << "after the next use, neither before nor complete, and differing from the "
                                       "state between: "
                                    << Diferents(ara, esperat) << "\n"
                                    << TextCaixes();
    };
}

// Whether the folder `c` below `dir` holds a file of `fitxers`.
inline bool TeFitxers(const fs::path &dir, const fs::path &c, const FITXERS &fitxers)
{
    const std::string prefix = fs::relative(c, dir).string() + "/";
    for (const auto &[nom, dades] : fitxers)
        if (nom.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

// `ara` without the files of the temporary folder below `dir` that neither state holds: what names
// a process's temporary files is not made durable, so a power cut may leave some there, never a
// user's file changed.
inline FITXERS SenseTemporalsRestants(FITXERS ara, const fs::path &dir, const ESTATS_ESCRIPTURES &e)
{
    const std::string temporals = CarpetaTemporalsDiaris(), d = dir.string() + "/";
    const bool dins = temporals.size() > d.size() && temporals.compare(0, d.size(), d) == 0;
    const std::string prefix = dins ? temporals.substr(d.size()) + "/" : std::string();
    for (auto it = ara.begin(); it != ara.end();)
        if (dins && it->first.compare(0, prefix.size(), prefix) == 0 && !e.abans.count(it->first) &&
            !e.complet.count(it->first))
            it = ara.erase(it);
        else
            ++it;
    return ara;
}

// Checks a round whose process was killed or lost the power (or ended by itself, the call not
// reached): after the next use of the folder, its files as they were or complete, and no folder
// that was not there before; when they are as they were, the operation run again completes them.
// With `parcial`, a state between them is checked by it, a folder where the complete run has files
// may be left, and the operation run again from that state completes them.
inline void ComprovaRondaFinal(const fs::path &dir, const RONDA &ronda, const ESTATS_ESCRIPTURES &e,
                               const std::vector<fs::path> &carpetes_abans,
                               const std::function<int()> &operacio,
                               const COMPROVA_PARCIAL &parcial = nullptr, bool tall = false)
{
    EXPECT_EQ("", ronda.excepcio);
    if (ronda.resultat != -1)
    {
        EXPECT_EQ(0, ronda.resultat) << "a run ended by itself failed";
        EXPECT_TRUE(Fitxers(dir) == e.complet) << Diferents(Fitxers(dir), e.complet);
        return;
    }
    KxGravadoraBuida();
    UsaCarpetes(dir);
    DesaCacheINI();
    const FITXERS ara = tall ? SenseTemporalsRestants(Fitxers(dir), dir, e) : Fitxers(dir);
    const bool abans = ara == e.abans, complet = ara == e.complet;
    if (!parcial)
        EXPECT_TRUE(abans || complet) << "after the next use, differing from before: " << Diferents(ara, e.abans)
                                      << "\nand from complete: " << Diferents(ara, e.complet) << "\n"
                                      << TextCaixes();
    else if (!abans && !complet)
        parcial(ara, e);
    std::vector<fs::path> carpetes = Carpetes(dir);
    for (const fs::path &c : carpetes)
        EXPECT_TRUE(std::find(carpetes_abans.begin(), carpetes_abans.end(), c) != carpetes_abans.end() ||
                    (parcial && TeFitxers(dir, c, e.complet)))
            << "a folder left: " << c;
    if (complet || (!abans && !parcial) || ::testing::Test::HasFailure()) return;
    KxGravadoraBuida();
    EXPECT_EQ(0, operacio()) << "run again\n" << TextCaixes();
    DesaCacheINI();
    const FITXERS final = tall ? SenseTemporalsRestants(Fitxers(dir), dir, e) : Fitxers(dir);
    EXPECT_TRUE(final == e.complet) << "run again: " << Diferents(final, e.complet);
}

// A second writer: a child process that protects `fitxer` as an operation of its own would and
// holds it until Allibera. The constructor returns once the child holds it (`llest`).
class ALTRE_ESCRIPTOR
{
  public:
    explicit ALTRE_ESCRIPTOR(const std::string &fitxer)
    {
        if (pipe(llest_) != 0) return;
        if (pipe(espera_) != 0)
        {
            close(llest_[0]);
            close(llest_[1]);
            return;
        }
        fill_ = fork();
        if (fill_ == 0)
        {
            close(llest_[0]);
            close(espera_[1]);
            auto *altre = new PROTECCIO_FITXERS;
            if (!altre->Protegeix(fitxer)) _exit(10);
            char c = 1;
            if (write(llest_[1], &c, 1) != 1) _exit(11);
            if (read(espera_[0], &c, 1) < 0) _exit(12);
            delete altre;
            _exit(0);
        }
        close(llest_[1]);
        close(espera_[0]);
        char c;
        llest = fill_ > 0 && read(llest_[0], &c, 1) == 1;
    }
    ALTRE_ESCRIPTOR(const ALTRE_ESCRIPTOR &) = delete;
    ALTRE_ESCRIPTOR &operator=(const ALTRE_ESCRIPTOR &) = delete;
    ~ALTRE_ESCRIPTOR() { Allibera(); }

    // Lets the child give the file up and end: whether it ended well.
    bool Allibera()
    {
        if (fill_ <= 0) return false;
        close(espera_[1]);
        close(llest_[0]);
        int estat = 0;
        const bool be = waitpid(fill_, &estat, 0) == fill_ && WIFEXITED(estat) && WEXITSTATUS(estat) == 0;
        fill_ = -1;
        return be;
    }

    bool llest = false;

  private:
    int llest_[2] = {-1, -1}, espera_[2] = {-1, -1};
    pid_t fill_ = -1;
};

// The name a walk's mode takes in a test's name ("one_failed_write", "power_cut"...).
inline std::string NomProvaMode(const ::testing::TestParamInfo<MODE_FALLADA_ESCRIPTURA> &i)
{
    std::string nom = NomMode(i.param);
    std::replace(nom.begin(), nom.end(), ' ', '_');
    return nom;
}

// Walks `operacio` over `dir` through failed writes of `mode`, `maxim` rounds spread over its
// calls (or those the environment chooses). `comprova`, when given, checks a round instead of
// ComprovaRonda; `prepara`, when given, runs whenever the folder has been put back (what the
// bytes of its files do not hold: attributes); `parcial`, when given, checks what a killed or cut
// round may leave between before and complete (ComprovaRondaFinal).
inline void CaminaEscriptures(
    const fs::path &dir, MODE_FALLADA_ESCRIPTURA mode, int64_t maxim, const std::function<int()> &operacio,
    const std::function<void(const RONDA &, const FITXERS &, const ESTATS_ESCRIPTURES &)> &comprova = nullptr,
    const std::function<void()> &prepara = nullptr, const COMPROVA_PARCIAL &parcial = nullptr)
{
    // Every run of the operation at one instant, however long the walk takes: the dates its files
    // carry (a table's day of last update) are those of the complete run.
    const kxsuport::DataFixa data;
    const std::function<int()> a_hora = [&]
    {
        data.Torna();
        return operacio();
    };
    if (prepara) prepara();
    const ESTATS_ESCRIPTURES e = EstatsEscriptures(dir, a_hora, mode);
    if (::testing::Test::HasFailure()) return;
    if (prepara) prepara();
    ASSERT_GT(e.total, 0);
    // A power cut keeps what undoes deletions beside the folder, on its file system.
    const fs::path ombra = dir.string() + ".cut";
    if (EsModeTall(mode)) KxFixaTall(dir.string().c_str(), ombra.string().c_str());
    const std::vector<fs::path> carpetes_abans = Carpetes(dir);
    COMPTE_RONDES compte{e.total};
    for (int64_t n : RondesAProvar(e.total, maxim))
    {
        const int inici = compte.Inici();
        KxGravadoraBuida();
        if (EsModeTall(mode)) fs::create_directories(ombra);
        const RONDA ronda = FesRonda(n, mode, a_hora);
        DesaCacheINI();
        SCOPED_TRACE(std::string(NomMode(mode)) + ", round " + std::to_string(n) + " of " + std::to_string(e.total) +
                     (ronda.fallida ? "" : " (not reached)"));
        if (EsModeFinal(mode))
        {
            ComprovaRondaFinal(dir, ronda, e, carpetes_abans, a_hora, parcial, EsModeTall(mode));
            if (EsModeTall(mode)) fs::remove_all(ombra);
            TornaA(dir, e.abans_tal);
            for (const fs::path &c : Carpetes(dir))
                if (std::find(carpetes_abans.begin(), carpetes_abans.end(), c) == carpetes_abans.end())
                    fs::remove_all(c);
            if (prepara) prepara();
            if (!compte.Segueix(n, ronda, inici)) break;
            continue;
        }
        // As the next use of the folder finds it: a journal a failed undo left is played back.
        UsaCarpetes(dir);
        DesaCacheINI();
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

// The writers' lock of a file between processes: a second writer waits its bound and is refused
// with its box, writing nothing; the lock of a process that died is free; a reader waits for the
// writer at work and reads what it left.
#include "general/file_locks.h"
#include "general/ini.h"
#include "general/ini_cache.h"

#include "test_ini_support.h"

#include <chrono>
#include <functional>
#include <thread>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using kxini::AmbCRLF;
using kxini::IniTest;
using kxini::LlegeixBinari;

class BloqueigFitxersTest : public IniTest
{
  protected:
    void TearDown() override
    {
        if (fill_ > 0)
        {
            kill(fill_, SIGKILL);
            waitpid(fill_, nullptr, 0);
        }
        ReiniciaEsperesBloqueigsFitxers();
        IniTest::TearDown();
    }

    // A child that takes the writer's lock of `fitxer`, says so, runs `mentre` and ends (holding
    // the lock until then). Returns once the child holds it.
    void Escriptor(const std::string &fitxer, const std::function<void()> &mentre)
    {
        int llest[2];
        ASSERT_EQ(0, pipe(llest));
        fflush(stdout);
        fill_ = fork();
        if (fill_ == 0)
        {
            close(llest[0]);
            BLOQUEIG_ESCRIPTURA b;
            if (!b.Pren(fitxer.c_str())) _exit(10);
            char c = 1;
            if (write(llest[1], &c, 1) != 1) _exit(11);
            mentre();
            _exit(0);
        }
        close(llest[1]);
        char c;
        ASSERT_EQ(1, read(llest[0], &c, 1));
        close(llest[0]);
    }

    pid_t fill_ = -1;
};
} // namespace

TEST_F(BloqueigFitxersTest, ASecondWriterWaitsItsBoundThenIsRefusedAndTheLockOfADeadWriterIsFree)
{
    kxini::EscriuBinari(dir / "a.ini", AmbCRLF("[S]\nk=1\n"));
    const std::string f = Nom("a.ini");
    Escriptor(f, [] { pause(); });
    FixaEsperesBloqueigsFitxers(300, 50);
    // The reader gives up its wait and reads the file as it stands.
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "2", f.c_str()));
    const auto inici = std::chrono::steady_clock::now();
    EXPECT_EQ(1, DesaEscripturesIOblidaFitxerINI(f.c_str()));
    EXPECT_GE(std::chrono::steady_clock::now() - inici, std::chrono::milliseconds(300));
    EXPECT_EQ(AmbCRLF("[S]\nk=1\n"), LlegeixBinari(dir / "a.ini"));
    EXPECT_EQ(Caixes(), std::vector<std::string>{
                            f + " is being changed by another program: try again when it has finished"});

    // Killed, the other writer holds nothing: the change kept in the cache is written now.
    kill(fill_, SIGKILL);
    waitpid(fill_, nullptr, 0);
    fill_ = -1;
    KxGravadoraBuida();
    EXPECT_EQ(0, DesaEscripturesIOblidaFitxerINI(f.c_str()));
    EXPECT_EQ(AmbCRLF("[S]\nk=2\n"), LlegeixBinari(dir / "a.ini"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(BloqueigFitxersTest, AReaderWaitsForTheWriterAtWorkAndReadsWhatItLeft)
{
    kxini::EscriuBinari(dir / "a.ini", AmbCRLF("[S]\nk=abans\n"));
    // The writer takes the lock by a table of the same name (another extension, another case):
    // one lock for both files.
    const std::string f = Nom("a.ini"), taula = Nom("A.dbf");
    Escriptor(taula,
              [&]
              {
                  usleep(50 * 1000);
                  if (EscriuCadenaINI("S", "k", "despres", f.c_str()) != 1 ||
                      DesaEscripturesIOblidaFitxerINI(f.c_str()) != 0)
                      _exit(12);
              });
    char valor[32];
    LlegeixCadenaINI("S", "k", "", valor, sizeof valor, f.c_str());
    EXPECT_STREQ("despres", valor);
    int estat = 0;
    ASSERT_EQ(fill_, waitpid(fill_, &estat, 0));
    fill_ = -1;
    EXPECT_TRUE(WIFEXITED(estat) && WEXITSTATUS(estat) == 0) << estat;
    EXPECT_TRUE(Caixes().empty());
}

// A writer's lock is its thread's: another thread of the process waits for it as another process
// would and is refused past its bound, while the holder's own nested holds and a reader of the
// process are not kept waiting; once let go, the other thread takes it.
TEST_F(BloqueigFitxersTest, AWriterOfAnotherThreadWaitsItsBoundThenTakesTheLockOnceFree)
{
    const std::string f = Nom("a.dbf"), rel = Nom("a.rel");
    FixaEsperesBloqueigsFitxers(300, 50);
    BLOQUEIG_ESCRIPTURA escriptor;
    ASSERT_TRUE(escriptor.Pren(f.c_str()));
    {
        BLOQUEIG_ESCRIPTURA niat;
        EXPECT_TRUE(niat.Pren(rel.c_str()));
    }
    bool pres = true, llegit = false;
    std::thread(
        [&]
        {
            BLOQUEIG_LECTURA lector;
            llegit = lector.Pren(rel.c_str());
            BLOQUEIG_ESCRIPTURA altre;
            pres = altre.Pren(rel.c_str());
        })
        .join();
    EXPECT_TRUE(llegit);
    EXPECT_FALSE(pres);
    EXPECT_EQ(Caixes(), std::vector<std::string>{
                            rel + " is being changed by another program: try again when it has finished"});
    escriptor.Deixa();
    KxGravadoraBuida();
    std::thread(
        [&]
        {
            BLOQUEIG_ESCRIPTURA altre;
            pres = altre.Pren(f.c_str());
        })
        .join();
    EXPECT_TRUE(pres);
    EXPECT_TRUE(Caixes().empty());
}

// The writers' lock of a file between processes: a second writer waits its bound and is refused
// with its box, writing nothing; the lock of a process that died is free; a reader waits for the
// writer at work and reads what it left; the files of a layer and its tables share one lock; a
// call waits one bound in all, however many files it opens.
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

// A writer killed while a child it made by fork (which never calls the library) lives on: the lock
// is free, the child keeping nothing of its parent's.
TEST_F(BloqueigFitxersTest, AChildMadeByForkKeepsNothingOfAKilledWritersLock)
{
    const std::string f = Nom("a.dbf");
    int tub[2];
    ASSERT_EQ(0, pipe(tub));
    Escriptor(f,
              [&]
              {
                  const pid_t net = fork();
                  if (net == 0)
                  {
                      pause();
                      _exit(0);
                  }
                  if (write(tub[1], &net, sizeof net) != sizeof net) _exit(12);
                  pause();
              });
    pid_t net = -1;
    ASSERT_EQ(static_cast<ssize_t>(sizeof net), read(tub[0], &net, sizeof net));
    close(tub[0]);
    close(tub[1]);
    kill(fill_, SIGKILL);
    waitpid(fill_, nullptr, 0);
    fill_ = -1;
    FixaEsperesBloqueigsFitxers(100, 100);
    BLOQUEIG_ESCRIPTURA b;
    EXPECT_TRUE(b.Pren(f.c_str()));
    EXPECT_TRUE(Caixes().empty());
    kill(net, SIGKILL);
    waitpid(net, nullptr, 0);
}

TEST_F(BloqueigFitxersTest, ASecondWriterWaitsItsBoundThenIsRefusedAndTheLockOfADeadWriterIsFree)
{
    kxini::EscriuBinari(dir / "a.ini", AmbCRLF("[S]\nk=1\n"));
    const std::string f = Nom("a.ini");
    Escriptor(f, [] { pause(); });
    FixaEsperesBloqueigsFitxers(300, 50);
    // The reader gives up its wait and reads the file as it stands; the writer's wait counts from
    // the reader's.
    const auto inici = std::chrono::steady_clock::now();
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "2", f.c_str()));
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

namespace
{
std::string Ocupat(const std::string &nom)
{
    return nom + " is being changed by another program: try again when it has finished";
}
} // namespace

// A layer's geometry, its ".rel" and its tables ("xA.dbf" and their ".rel" files) share the lock
// that the layer's writer holds: a reader of any of them waits its bound and is refused with the
// box; another layer's files, or a table of another name, are free.
TEST_F(BloqueigFitxersTest, TheFilesOfALayerAndOfItsTablesShareOneLock)
{
    Escriptor(Nom("x.arc"), [] { pause(); });
    FixaEsperesBloqueigsFitxers(50, 50);
    for (const char *nom : {"x.nod", "x.rel", "xA.dbf", "XN.DBF", "xA.rel", "xP.dbf", "xT.dbf", "x.dvn"})
    {
        KxGravadoraBuida();
        BLOQUEIG_LECTURA lectura;
        EXPECT_FALSE(lectura.Pren(Nom(nom).c_str())) << nom;
        EXPECT_EQ(Caixes(), std::vector<std::string>{Ocupat(Nom(nom))}) << nom;
        KxGravadoraBuida();
        BLOQUEIG_ESCRIPTURA escriptura;
        EXPECT_FALSE(escriptura.Pren(Nom(nom).c_str())) << nom;
        EXPECT_EQ(Caixes(), std::vector<std::string>{Ocupat(Nom(nom))}) << nom;
    }
    KxGravadoraBuida();
    for (const char *nom : {"y.arc", "yA.dbf", "xB.dbf", "xAA.dbf", "A.dbf"})
    {
        BLOQUEIG_LECTURA lectura;
        EXPECT_TRUE(lectura.Pren(Nom(nom).c_str())) << nom;
        BLOQUEIG_ESCRIPTURA escriptura;
        EXPECT_TRUE(escriptura.Pren(Nom(nom).c_str())) << nom;
    }
    EXPECT_TRUE(Caixes().empty());
}

// While another writer holds a layer, one call waits one bound in all: a write-back that read the
// file first, or the reads of several files of the layer, wait once; the first time the lock is
// found free, waits begin anew.
TEST_F(BloqueigFitxersTest, ACallWaitsOneBoundHoweverManyFilesItOpens)
{
    for (const char *f : {"x.rel", "xA.rel", "xN.rel"})
        kxini::EscriuBinari(dir / f, AmbCRLF("[S]\nk=1\n"));
    Escriptor(Nom("x.arc"), [] { pause(); });
    FixaEsperesBloqueigsFitxers(50, 50);
    char valor[8];
    for (const char *f : {"x.rel", "xA.rel", "xN.rel"})
    {
        LlegeixCadenaINI("S", "k", "", valor, sizeof valor, Nom(f).c_str());
        EXPECT_STREQ("1", valor) << f;
    }
    EXPECT_EQ(1u, DonaEsperesBloqueigsFitxers());
    ReiniciaCacheINI();

    ReiniciaEsperesBloqueigsFitxers();
    FixaEsperesBloqueigsFitxers(50, 50);
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "2", Nom("xA.rel").c_str()));
    EXPECT_EQ(1, DesaEscripturesIOblidaFitxerINI(Nom("xA.rel").c_str()));
    EXPECT_EQ(1u, DonaEsperesBloqueigsFitxers());
    EXPECT_EQ(Caixes(), std::vector<std::string>{Ocupat(Nom("xA.rel"))});
    EXPECT_EQ(AmbCRLF("[S]\nk=1\n"), LlegeixBinari(dir / "xA.rel"));

    // Found free once, the lock is waited for again when it is next held.
    kill(fill_, SIGKILL);
    waitpid(fill_, nullptr, 0);
    fill_ = -1;
    {
        BLOQUEIG_LECTURA lectura;
        EXPECT_TRUE(lectura.Pren(Nom("x.rel").c_str()));
    }
    Escriptor(Nom("x.arc"), [] { pause(); });
    KxGravadoraBuida();
    BLOQUEIG_LECTURA lectura;
    EXPECT_FALSE(lectura.Pren(Nom("xN.dbf").c_str()));
    EXPECT_EQ(2u, DonaEsperesBloqueigsFitxers());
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

// The rollback journal that keeps a user's files while an operation changes them: put back by a
// failure, confirmed by success, and played back by the next use of the folder when the process
// that kept them died; a second writer refused.
#include "general/files_support.h"

#include "general/file_protection.h"
#include "general/journal_disk.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "messages/general.h"

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace kxfitxers;

namespace
{
class ProteccioFitxersTest : public FitxersTest
{
  protected:
    fs::path capa;

    void SetUp() override
    {
        FitxersTest::SetUp();
        capa = q / "capa";
        fs::create_directories(capa);
        Escriu(capa / "x.arc", "arcs of before");
        Escriu(capa / "xA.dbf", "table of before");
        Escriu(capa / "altre.txt", "another layer's file");
    }

    std::string N(const char *nom) const { return W(capa / nom); }

    static fs::path Posix(const char *windows)
    {
        std::string p;
        KxRutaAPosix(windows, p);
        return p;
    }

    std::string TextCaixes() const
    {
        std::string s;
        for (const std::string &c : Caixes())
            s += "[" + c + "]\n";
        return s;
    }

    // The names in the layer's folder (the journals' folder, when it is there, among them).
    std::vector<std::string> Noms() const
    {
        std::vector<std::string> v;
        for (const auto &e : fs::directory_iterator(capa))
            v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }

    static std::vector<fs::path> Entrades(const fs::path &carpeta)
    {
        std::vector<fs::path> v;
        for (const auto &e : fs::recursive_directory_iterator(carpeta))
            v.push_back(e.path());
        return v;
    }

    std::vector<std::string> NomsAbans() const { return {"altre.txt", "x.arc", "xA.dbf"}; }

    bool CaixaDiu(const std::string &text) const
    {
        for (const std::string &c : Caixes())
            if (c.find(text) != std::string::npos) return true;
        return false;
    }

    // In a child process: keeps x.arc and xA.dbf, notes x.nod as one it makes, changes them all,
    // then ends as `fi` says without undoing anything: 0 by _exit, 1 killed. With a pipe, tells
    // the parent it is ready and waits until the pipe closes.
    pid_t CanviInacabat(int fi, int *tub_llest = nullptr, int *tub_espera = nullptr)
    {
        const pid_t p = fork();
        if (p != 0) return p;
        {
            auto *pr = new PROTECCIO_FITXERS;
            if (!pr->Protegeix(std::vector<std::string>{N("x.arc"), N("xA.dbf"), N("x.nod")})) _exit(10);
            Escriu(capa / "x.arc", "arcs of after");
            Escriu(capa / "xA.dbf", "table of after");
            Escriu(capa / "x.nod", "new nodes");
            if (tub_llest)
            {
                close(tub_espera[1]);
                char c = 1;
                if (write(tub_llest[1], &c, 1) != 1) _exit(11);
                if (read(tub_espera[0], &c, 1) < 0) _exit(12);
            }
            if (fi == 1) raise(SIGKILL);
            _exit(0);
        }
    }

    static int Espera(pid_t p)
    {
        int estat = 0;
        waitpid(p, &estat, 0);
        return estat;
    }
};

TEST_F(ProteccioFitxersTest, AFailurePutsBackWhatWasKeptAndTakesAwayWhatWasMade)
{
    {
        PROTECCIO_FITXERS p;
        ASSERT_TRUE(p.Protegeix(N("x.arc")));
        ASSERT_TRUE(p.Aparta(N("xA.dbf")));
        ASSERT_TRUE(p.Protegeix(N("x.nod")));
        // The copy keeps the name of the file it keeps, in the journals' folder.
        ASSERT_NE(nullptr, p.NomCopia(N("x.arc")));
        EXPECT_NE(std::string::npos, std::string(p.NomCopia(N("x.arc"))).find("~kxjournal"));
        EXPECT_EQ("arcs of before", Llegeix(Posix(p.NomCopia(N("x.arc")))));
        EXPECT_FALSE(fs::exists(capa / "xA.dbf"));
        Escriu(capa / "x.arc", "arcs of after");
        Escriu(capa / "xA.dbf", "table of after");
        Escriu(capa / "x.nod", "new nodes");
        EXPECT_TRUE(p.Restaura());
    }
    EXPECT_EQ(NomsAbans(), Noms());
    EXPECT_EQ("arcs of before", Llegeix(capa / "x.arc"));
    EXPECT_EQ("table of before", Llegeix(capa / "xA.dbf"));
    EXPECT_TRUE(Caixes().empty());
}

// A file whose name has no Windows name of its own is refused with a message, never kept under
// another name: "dir-\xE9/f\xE9.arc" was once named "dir-??rc", a file of the folder above, and
// kept by a journal there while the file itself was changed with none behind it.
TEST_F(ProteccioFitxersTest, AFileWithoutAWindowsNameIsRefusedNeverKeptUnderAnother)
{
    const fs::path fitxer = capa / "dir-\xE9" / "f\xE9.arc";
    Escriu(fitxer, "Latin-1 arcs");
    {
        PROTECCIO_FITXERS p;
        EXPECT_FALSE(p.Protegeix(W(fitxer)));
        EXPECT_FALSE(p.Aparta(W(fitxer)));
        EXPECT_FALSE(p.PreparaCarpeta(W(fitxer)));
        EXPECT_TRUE(p.Buida());
        EXPECT_FALSE(fs::exists(capa / "~kxjournal"));
        EXPECT_EQ(3u, Caixes().size()) << TextCaixes();
        EXPECT_TRUE(CaixaDiu("\\dir-?\\f?.arc")) << TextCaixes();
    }
    EXPECT_EQ((std::vector<std::string>{"altre.txt", "dir-\xE9", "x.arc", "xA.dbf"}), Noms());
    EXPECT_EQ(std::vector<fs::path>{fitxer}, Entrades(capa / "dir-\xE9"));
    EXPECT_EQ("Latin-1 arcs", Llegeix(fitxer));
}

TEST_F(ProteccioFitxersTest, ConfirmedChangesStayAndTheJournalGoes)
{
    PROTECCIO_FITXERS p;
    ASSERT_TRUE(p.Protegeix(std::vector<std::string>{N("x.arc"), N("x.nod")}));
    Escriu(capa / "x.arc", "arcs of after");
    Escriu(capa / "x.nod", "new nodes");
    EXPECT_TRUE(p.Confirma());
    EXPECT_EQ((std::vector<std::string>{"altre.txt", "x.arc", "x.nod", "xA.dbf"}), Noms());
    EXPECT_EQ("arcs of after", Llegeix(capa / "x.arc"));
    // Nothing left for the destructor to undo.
    EXPECT_TRUE(p.Buida());
}

TEST_F(ProteccioFitxersTest, TheNextUseOfTheFolderPlaysBackWhatADeadProcessLeft)
{
    for (int fi : {0, 1})
    {
        SCOPED_TRACE(fi ? "killed" : "ended without undoing");
        const pid_t p = CanviInacabat(fi);
        const int estat = Espera(p);
        ASSERT_TRUE(fi ? WIFSIGNALED(estat) : WIFEXITED(estat) && WEXITSTATUS(estat) == 0) << estat;
        // What the process left: its changes and the journal that undoes them.
        EXPECT_EQ("arcs of after", Llegeix(capa / "x.arc"));
        EXPECT_TRUE(fs::exists(capa / "~kxjournal"));
        KxGravadoraBuida();
        // Any use of a path of the folder, even of another layer's file, plays it back first.
        EXPECT_EQ(0, ComprovaAccesFitxer(N("altre.txt").c_str(), 0));
        EXPECT_EQ(NomsAbans(), Noms());
        EXPECT_EQ("arcs of before", Llegeix(capa / "x.arc"));
        EXPECT_EQ("table of before", Llegeix(capa / "xA.dbf"));
        ASSERT_EQ(1u, Caixes().size());
        EXPECT_TRUE(CaixaDiu(N("x.arc"))) << Caixes()[0];
        EXPECT_TRUE(CaixaDiu("put back as they were")) << Caixes()[0];
    }
}

TEST_F(ProteccioFitxersTest, ALiveWritersFilesAreRefusedToASecondWriterAndLeftToIt)
{
    int llest[2], espera[2];
    ASSERT_EQ(0, pipe(llest));
    ASSERT_EQ(0, pipe(espera));
    const pid_t p = CanviInacabat(0, llest, espera);
    close(llest[1]);
    close(espera[0]);
    char c;
    ASSERT_EQ(1, read(llest[0], &c, 1));
    {
        // The live journal is not played back: its writer is still at work.
        EXPECT_EQ(0, ComprovaAccesFitxer(N("x.arc").c_str(), 0));
        EXPECT_EQ("arcs of after", Llegeix(capa / "x.arc"));
        PROTECCIO_FITXERS segon;
        EXPECT_FALSE(segon.Protegeix(N("xA.dbf")));
        EXPECT_TRUE(CaixaDiu("is being changed by another program")) << TextCaixes();
        // A file the first writer does not hold can be kept.
        EXPECT_TRUE(segon.Protegeix(N("altre.txt")));
        EXPECT_TRUE(segon.Restaura());
    }
    close(espera[1]);
    close(llest[0]);
    Espera(p);
    EXPECT_EQ(0, ComprovaAccesFitxer(N("x.arc").c_str(), 0));
    EXPECT_EQ(NomsAbans(), Noms());
}

TEST_F(ProteccioFitxersTest, AJournalThatCannotBePlayedBackRefusesTheFilesItNames)
{
    Espera(CanviInacabat(1));
    // The copy of x.arc cannot come back: a folder took its name.
    fs::remove(capa / "x.arc");
    fs::create_directories(capa / "x.arc" / "inside");
    KxGravadoraBuida();
    EXPECT_NE(0, ComprovaAccesFitxer(N("x.arc").c_str(), 0));
    ASSERT_FALSE(Caixes().empty());
    EXPECT_TRUE(CaixaDiu("cannot be played back")) << TextCaixes();
    EXPECT_TRUE(CaixaDiu(".journal")) << TextCaixes();
    // Another layer's file of the folder is not held back.
    KxGravadoraBuida();
    FILE *f = ObreFitxer(N("altre.txt").c_str(), "rb");
    EXPECT_NE(nullptr, f);
    if (f) fclose(f);
    // Once the way is clear, the next use plays it back.
    fs::remove_all(capa / "x.arc");
    EXPECT_EQ(0, ComprovaAccesFitxer(N("x.arc").c_str(), 0));
    EXPECT_EQ(NomsAbans(), Noms());
    EXPECT_EQ("arcs of before", Llegeix(capa / "x.arc"));
}

TEST_F(ProteccioFitxersTest, APlaybackDeletesTheTemporaryFilesTheOperationMadeAndOnlyThose)
{
    const pid_t p = fork();
    if (p == 0)
    {
        auto *pr = new PROTECCIO_FITXERS;
        if (!pr->Protegeix(N("x.arc"))) _exit(10);
        char *t = CreaNomFitxerTemporal(nullptr, ".arc");
        if (!t) _exit(11);
        Escriu(Posix(t), "temporary arcs");
        raise(SIGKILL);
    }
    Espera(p);
    // The temporary file, beside the journal of the process's temporary files.
    std::vector<fs::path> temporals;
    for (const auto &e : fs::recursive_directory_iterator(tmp))
        if (e.is_regular_file() && e.path().string().find("~kxjournal") == std::string::npos)
            temporals.push_back(e.path());
    ASSERT_EQ(1u, temporals.size());
    // A file of another process that took the same name later is not the one the journal names.
    const fs::path altre = temporals[0].string() + ".other";
    Escriu(altre, "another process's file");
    // The layer's journal names only files of its own folder: the temporary file is named in the
    // journal of the temporary folder, and goes with the next use of that folder.
    EXPECT_EQ(0, ComprovaAccesFitxer(N("x.arc").c_str(), 0));
    EXPECT_EQ(NomsAbans(), Noms());
    EXPECT_EQ(0, ComprovaAccesFitxer(altre.string().c_str(), 0));
    EXPECT_FALSE(fs::exists(temporals[0]));
    EXPECT_TRUE(fs::exists(altre));
    std::vector<std::string> queden;
    for (const auto &e : fs::recursive_directory_iterator(tmp))
        queden.push_back(fs::relative(e.path(), tmp).string());
    std::sort(queden.begin(), queden.end());
    EXPECT_EQ((std::vector<std::string>{temporals[0].parent_path().filename().string(),
                                        fs::relative(altre, tmp).string()}),
              queden);
}

TEST_F(ProteccioFitxersTest, WhatAConfirmedOperationLeftGoesWithoutABox)
{
    // A process that confirmed and died before it removed its copies.
    fs::create_directories(capa / "~kxjournal" / "7fffffff-1");
    Escriu(capa / "~kxjournal" / "7fffffff-1" / "x.arc", "old copy");
    Escriu(capa / "~kxjournal" / "7fffffff-1.0.part", "partial copy");
    KxGravadoraBuida();
    EXPECT_EQ(0, ComprovaAccesFitxer(N("x.arc").c_str(), 0));
    EXPECT_EQ(NomsAbans(), Noms());
    EXPECT_EQ("arcs of before", Llegeix(capa / "x.arc"));
    EXPECT_TRUE(Caixes().empty()) << TextCaixes();
}
TEST_F(ProteccioFitxersTest, AnUndoLeftUnfinishedIsFinishedByTheNextUseInTheSameProcess)
{
    {
        PROTECCIO_FITXERS p;
        ASSERT_TRUE(p.Aparta(N("x.arc")));
        // A look at the folder while the journal is this process's own.
        EXPECT_EQ(0, ComprovaAccesFitxer(N("xA.dbf").c_str(), 0));
        // A folder took the name: the file set aside cannot come back.
        fs::create_directories(capa / "x.arc" / "inside");
        EXPECT_FALSE(p.Restaura());
    }
    fs::remove_all(capa / "x.arc");
    KxGravadoraBuida();
    EXPECT_EQ(0, ComprovaAccesFitxer(N("altre.txt").c_str(), 0));
    EXPECT_EQ(NomsAbans(), Noms());
    EXPECT_EQ("arcs of before", Llegeix(capa / "x.arc"));
}

TEST_F(ProteccioFitxersTest, AFolderPreparedBeforeAnyFileIsKeptLosesTheTemporaryFilesOfADeadProcess)
{
    // `protegeix`: the process goes on to keep and change x.arc before it dies.
    for (bool protegeix : {false, true})
    {
        SCOPED_TRACE(protegeix ? "then x.arc kept and changed" : "temporary files only");
        const pid_t p = fork();
        if (p == 0)
        {
            auto *pr = new PROTECCIO_FITXERS;
            pr->FixaCapa(N("x.arc"));
            if (!pr->PreparaCarpeta(N("x.arc"))) _exit(10);
            if (CreaFitxerTemporalGerma(N("x.arc").c_str()).empty()) _exit(11);
            if (protegeix)
            {
                if (!pr->Protegeix(N("x.arc"))) _exit(12);
                Escriu(capa / "x.arc", "arcs of after");
            }
            raise(SIGKILL);
        }
        const int estat = Espera(p);
        ASSERT_TRUE(WIFSIGNALED(estat)) << estat;
        EXPECT_NE(NomsAbans(), Noms());
        KxGravadoraBuida();
        EXPECT_EQ(0, ComprovaAccesFitxer(N("altre.txt").c_str(), 0));
        EXPECT_EQ(NomsAbans(), Noms());
        EXPECT_EQ("arcs of before", Llegeix(capa / "x.arc"));
        // Only a journal that put a file back says so, naming the layer.
        if (protegeix)
        {
            ASSERT_EQ(1u, Caixes().size()) << TextCaixes();
            EXPECT_TRUE(CaixaDiu(N("x.arc"))) << TextCaixes();
        }
        else
            EXPECT_TRUE(Caixes().empty()) << TextCaixes();
    }
}
} // namespace

namespace
{
// A child made by fork without exec holds copies of its parent's journals: whatever it does with
// them as it ends, the parent's files and journals stay the parent's.
TEST_F(ProteccioFitxersTest, AChildMadeByForkLeavesItsParentsJournalsAlone)
{
    auto *p = new PROTECCIO_FITXERS;
    ASSERT_TRUE(p->Protegeix(std::vector<std::string>{N("x.arc"), N("x.nod")}));
    Escriu(capa / "x.arc", "arcs of after");
    Escriu(capa / "x.nod", "new nodes");
    fflush(nullptr);
    const pid_t fill = fork();
    if (fill == 0)
    {
        // As an operation of the parent's that ends in the child: undone, confirmed, closed.
        p->Restaura();
        p->Confirma();
        delete p;
        TancaDiarisTemporals();
        _exit(0);
    }
    ASSERT_LT(0, fill);
    const int estat = Espera(fill);
    ASSERT_TRUE(WIFEXITED(estat) && WEXITSTATUS(estat) == 0) << estat;
    EXPECT_EQ("arcs of after", Llegeix(capa / "x.arc"));
    EXPECT_EQ("new nodes", Llegeix(capa / "x.nod"));
    // The parent's journal and its copies are still there, and still the parent's to undo.
    int diaris = 0;
    for (const auto &e : fs::directory_iterator(capa / "~kxjournal"))
        diaris += e.path().extension() == ".journal";
    EXPECT_EQ(1, diaris);
    EXPECT_TRUE(p->Restaura());
    delete p;
    EXPECT_EQ(NomsAbans(), Noms());
    EXPECT_EQ("arcs of before", Llegeix(capa / "x.arc"));
}
} // namespace

namespace
{
// A temporary file is named before it is made: a process that dies between making it and naming
// it with what it is leaves nothing in the temporary folder.
TEST_F(ProteccioFitxersTest, ATemporaryFileMadeAndNotYetNamedGoesWithTheNextUse)
{
    const fs::path carpeta_temporal = CarpetaTemporalsDiaris();
    ASSERT_FALSE(carpeta_temporal.empty());
    const fs::path temporal = carpeta_temporal / "TMP4242.arc";
    fflush(nullptr);
    const pid_t p = fork();
    if (p == 0)
    {
        new AMBIT_TEMPORALS;
        PreparaDiariTemporals();
        AnotaTemporalPrevistDiaris(W(temporal).c_str());
        Escriu(temporal, "temporary arcs, made and not yet named");
        raise(SIGKILL);
    }
    const int estat = Espera(p);
    ASSERT_TRUE(WIFSIGNALED(estat)) << estat;
    ASSERT_TRUE(fs::exists(temporal));
    // A file of the user's of a name taken already is never named so.
    Escriu(capa / "TMP4243.arc", "the user's own");
    {
        AMBIT_TEMPORALS a;
        AnotaTemporalPrevistDiaris(N("TMP4243.arc").c_str());
    }
    EXPECT_NE(0, ComprovaAccesFitxer(W(carpeta_temporal / "x").c_str(), 0));
    EXPECT_FALSE(fs::exists(temporal));
    EXPECT_EQ("the user's own", Llegeix(capa / "TMP4243.arc"));
}
} // namespace

// A journal the library did not write is never acted on: whatever stands in "~kxjournal" (a
// planted journal, a link, a FIFO, a huge file, another user's folder, a held lock), the next use
// of the folder deletes, replaces, creates nothing outside what this user's library wrote, never
// hangs, and refuses with a box that says why the files a journal it cannot trust names.
#include "general/journal_support.h"

#include "general/journal_folder.h"

#include "general/file_protection.h"
#include "general/file_system.h"
#include "general/journal_disk.h"
#include "general/journal_text.h"
#include "kx_test_unprivileged.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kxfitxers;

namespace
{
using namespace kxdiaris_prova;

struct CAS_ALIE
{
    const char *nom;
    std::function<void(DiarisAliensTest &)> planta;
    const char *us;    // the file used
    const char *caixa; // what the one box says (null: no box)
};

TEST_F(DiarisAliensTest, AJournalThatCannotBeTrustedDeletesReplacesAndCreatesNothing)
{
    using T = DiarisAliensTest;
    const std::vector<CAS_ALIE> casos = {
        {"a temporary file by an absolute path",
         [](T &t) { t.Planta(Diari("T 0 0 " + (t.fora / "sentinel.txt").string() + "\n")); }, "altre.txt",
         "a line of it is not one this program writes"},
        {"a temporary file through ..", [](T &t) { t.Planta(Diari("T 0 0 ../elsewhere/sentinel.txt\n")); },
         "altre.txt", "a line of it is not one this program writes"},
        {"a file made, named through ..", [](T &t) { t.Planta(Diari("N ../elsewhere/sentinel.txt\n")); }, "altre.txt",
         "a line of it is not one this program writes"},
        {"a file made, named with a drive", [](T &t) { t.Planta(Diari("N C:notes.txt\n")); }, "notes.txt",
         "a line of it is not one this program writes"},
        {"a sweep of a folder elsewhere", [](T &t) { t.Planta(Diari("S /\nG " + t.fora.string() + "\n")); },
         "altre.txt", "a line of it is not one this program writes"},
        {"a later version's journal",
         [](T &t)
         {
             t.Planta(Diari("N notes.txt\nK xA.dbf\n", "KeraXon journal 3\n"));
             fs::create_directories(t.diaris / ID);
             Escriu(t.diaris / ID / "xA.dbf", "impostor");
         },
         "xA.dbf", "another version of the program wrote it"},
        {"a journal that is a FIFO",
         [](T &t)
         {
             fs::create_directories(t.diaris);
             ASSERT_EQ(0, mkfifo((t.diaris / (std::string(ID) + ".journal")).c_str(), 0644));
         },
         "altre.txt", "it is not a regular file"},
        {"a journal that is a link to an endless device",
         [](T &t)
         {
             fs::create_directories(t.diaris);
             fs::create_symlink("/dev/zero", t.diaris / (std::string(ID) + ".journal"));
         },
         "altre.txt", "it is not a regular file"},
        {"a sparse journal of a GiB",
         [](T &t)
         {
             t.Planta(Diari("N notes.txt\n"));
             fs::resize_file(t.diaris / (std::string(ID) + ".journal"), 1ull << 30);
         },
         "notes.txt", "it is larger than a journal can be"},
        {"a copy that is a link to a file elsewhere",
         [](T &t)
         {
             t.Planta(Diari("K xA.dbf\n"));
             fs::create_directories(t.diaris / ID);
             fs::create_symlink(t.fora / "precious.dbf", t.diaris / ID / "xA.dbf");
         },
         "xA.dbf", "a copy it keeps is not a regular file of this user"},
        {"the copies' folder a link to a folder elsewhere, no journal",
         [](T &t)
         {
             fs::create_directories(t.diaris);
             fs::create_directory_symlink(t.fora, t.diaris / ID);
         },
         "altre.txt", nullptr},
        {"the copies' folder a link to a folder elsewhere, a journal of its header",
         [](T &t)
         {
             t.Planta(Diari(""));
             fs::create_directory_symlink(t.fora, t.diaris / ID);
         },
         "altre.txt", nullptr},
        {"the journals' folder a link to a folder of journals elsewhere",
         [](T &t)
         {
             fs::create_directories(t.fora / "j" / ID);
             Escriu(t.fora / "j" / (std::string(ID) + ".journal"), Diari("N sentinel.txt\nK precious.dbf\n"));
             Escriu(t.fora / "j" / ID / "precious.dbf", "impostor");
             fs::create_directory_symlink(t.fora / "j", t.diaris);
         },
         "altre.txt", nullptr},
        {"entries that are not the library's",
         [](T &t)
         {
             fs::create_directories(t.diaris / "a-folder");
             for (int i = 0; i < 300; i++)
                 Escriu(t.diaris / ("junk" + std::to_string(i)), "junk");
             Escriu(t.diaris / (std::string(ID) + ".lck"), "");
             Escriu(t.diaris / "7ffffff0-zz.journal", Diari("N notes.txt\n"));
         },
         "notes.txt", nullptr},
    };
    for (const CAS_ALIE &cas : casos)
    {
        SCOPED_TRACE(cas.nom);
        fs::remove_all(diaris);
        fs::remove_all(fora / "j");
        cas.planta(*this);
        const std::string abans_capa = Instantania(capa), abans_fora = Instantania(fora);
        KxGravadoraBuida();
        const int r = Usa(cas.us);
        EXPECT_EQ(abans_fora, Instantania(fora));
        EXPECT_EQ(abans_capa, Instantania(capa));
        if (cas.caixa)
        {
            EXPECT_NE(0, r);
            ASSERT_EQ(1u, Caixes().size()) << TextCaixes();
            EXPECT_NE(std::string::npos, Caixes()[0].find(cas.caixa)) << TextCaixes();
            EXPECT_NE(std::string::npos, Caixes()[0].find("cannot be played back")) << TextCaixes();
            // Another file of the folder that it does not name is used as ever, when it can be
            // told what it names.
        }
        else
        {
            EXPECT_EQ(0, r);
            EXPECT_TRUE(Caixes().empty()) << TextCaixes();
        }
    }
}

// A journal this library wrote, of a process that died: played back, whatever stands beside it.
TEST_F(DiarisAliensTest, ATrustedJournalIsPlayedBackAndWhatIsNotTheLibrarysIsLeftAlone)
{
    fs::create_directories(diaris / ID);
    Escriu(diaris / (std::string(ID) + ".journal"), Diari("L " + N("x.arc") + "\nK x.arc\nN x.nod\n"));
    Escriu(diaris / ID / "x.arc", "arcs of before");
    Escriu(capa / "x.arc", "arcs half changed");
    Escriu(capa / "x.nod", "nodes made");
    // A lock left as a folder by some other tool, and a name that is not the library's.
    fs::create_directories(diaris / (std::string(ID) + ".lock") / "x");
    Escriu(diaris / "readme", "not the library's");
    // A journal torn in its first write goes.
    Escriu(diaris / "7ffffff0-2.journal", std::string(CAPCALERA_DIARI).substr(0, 7));
    KxGravadoraBuida();
    EXPECT_EQ(0, Usa("altre.txt"));
    EXPECT_EQ("arcs of before", Llegeix(capa / "x.arc"));
    EXPECT_FALSE(fs::exists(capa / "x.nod"));
    ASSERT_EQ(1u, Caixes().size()) << TextCaixes();
    EXPECT_NE(std::string::npos, Caixes()[0].find("put back as they were")) << TextCaixes();
    EXPECT_FALSE(fs::exists(diaris / (std::string(ID) + ".journal")));
    EXPECT_FALSE(fs::exists(diaris / ID));
    EXPECT_FALSE(fs::exists(diaris / "7ffffff0-2.journal"));
    EXPECT_TRUE(fs::exists(diaris / (std::string(ID) + ".lock") / "x"));
    EXPECT_EQ("not the library's", Llegeix(diaris / "readme"));
}

// A live writer's journal is never played back under it, whatever happens to the names around
// it; a lock of the journals' folder held by someone else is waited for a bounded time only.
TEST_F(DiarisAliensTest, ALiveWriterIsLeftAloneAndAHeldLockHoldsNobodyForEver)
{
    int llest[2], espera[2];
    ASSERT_EQ(0, pipe(llest));
    ASSERT_EQ(0, pipe(espera));
    fflush(nullptr);
    const pid_t fill = fork();
    if (fill == 0)
    {
        close(llest[0]);
        close(espera[1]);
        auto *p = new PROTECCIO_FITXERS;
        if (!p->Protegeix(std::vector<std::string>{N("x.arc"), N("xA.dbf")})) _exit(10);
        Escriu(capa / "x.arc", "arcs being changed");
        char c = 1;
        if (write(llest[1], &c, 1) != 1) _exit(11);
        if (read(espera[0], &c, 1) < 0) _exit(12);
        _exit(0);
    }
    close(llest[1]);
    close(espera[0]);
    char c;
    ASSERT_EQ(1, read(llest[0], &c, 1));
    // Its journal removed by hand while it lives: its copies are not taken from it.
    std::string journal;
    for (const auto &e : fs::directory_iterator(diaris))
        if (e.path().extension() == ".journal") journal = e.path().string();
    ASSERT_FALSE(journal.empty());
    const std::string copies = journal.substr(0, journal.size() - 8);
    fs::remove(journal);
    KxGravadoraBuida();
    EXPECT_EQ(0, Usa("altre.txt"));
    EXPECT_EQ("arcs of before", Llegeix(fs::path(copies) / "x.arc"));
    EXPECT_EQ("arcs being changed", Llegeix(capa / "x.arc"));
    close(espera[1]);
    int estat = 0;
    waitpid(fill, &estat, 0);
    EXPECT_TRUE(WIFEXITED(estat) && WEXITSTATUS(estat) == 0) << estat;

    // A hot journal, and the journals' folder and the journal locked by another process that only
    // reads them (another open file description, as another process's: such locks belong to
    // those): what anyone can lock holds no reader.
    fs::remove_all(diaris);
    Planta(Diari("L " + N("x.arc") + "\nK x.arc\n"));
    fs::create_directories(diaris / ID);
    Escriu(diaris / ID / "x.arc", "arcs of before");
    int fd = open(diaris.c_str(), O_RDONLY | O_DIRECTORY);
    const int fd_diari = open((diaris / (std::string(ID) + ".journal")).c_str(), O_RDONLY);
    ASSERT_LE(0, fd);
    ASSERT_LE(0, fd_diari);
    ASSERT_EQ(0, flock(fd, LOCK_EX));
    ASSERT_EQ(0, flock(fd_diari, LOCK_EX));
    KxGravadoraBuida();
    EXPECT_EQ(0, Usa("x.arc"));
    EXPECT_EQ("arcs of before", Llegeix(capa / "x.arc"));
    ASSERT_EQ(1u, Caixes().size()) << TextCaixes();
    EXPECT_NE(std::string::npos, Caixes()[0].find("put back as they were")) << TextCaixes();
    close(fd);
    close(fd_diari);

    // The lock of this user's journals' folder, held by another of its processes: a reader that
    // has a journal to play back waits for it a bounded time only.
    fs::remove_all(diaris);
    Planta(Diari("K x.arc\n"));
    fs::create_directories(diaris / ID);
    Escriu(diaris / ID / "x.arc", "arcs of before");
    Escriu(capa / "x.arc", "arcs being changed");
    fd = open((diaris / "lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_LE(0, fd);
    ASSERT_EQ(0, flock(fd, LOCK_EX));
    KxGravadoraBuida();
    const auto inici = std::chrono::steady_clock::now();
    EXPECT_NE(0, Usa("x.arc"));
    EXPECT_LT(std::chrono::steady_clock::now() - inici, std::chrono::seconds(5));
    ASSERT_EQ(1u, Caixes().size()) << TextCaixes();
    EXPECT_NE(std::string::npos, Caixes()[0].find("is being changed by another program")) << TextCaixes();
    EXPECT_EQ("arcs being changed", Llegeix(capa / "x.arc"));
    close(fd);
    KxGravadoraBuida();
    EXPECT_EQ(0, Usa("x.arc"));
    EXPECT_EQ("arcs of before", Llegeix(capa / "x.arc"));
}

// A writer keeps its journals in a journals' folder of its own in which no one else can write:
// whatever stands at "~kxjournal" (a folder others can write in, another user's, a link, a file),
// it uses "~kxjournal.<uid>" beside it; one found there too refuses the change with a box naming
// the folder and why.
TEST_F(DiarisAliensTest, AWriterRefusesAJournalsFolderItCannotTrust)
{
    struct CAS
    {
        const char *nom;
        std::function<void(const fs::path &)> planta;
        const char *motiu;
        bool nomes_root;
    };
    const std::vector<CAS> casos = {
        {"writable by others",
         [](const fs::path &d)
         {
             fs::create_directories(d);
             chmod(d.c_str(), 0777);
         },
         "other users can write in it", false},
        {"another user's",
         [](const fs::path &d)
         {
             fs::create_directories(d);
             ASSERT_EQ(0, lchown(d.c_str(), 65534, 65534));
         },
         "it belongs to the user nobody", true},
        {"a link to a folder", [this](const fs::path &d) { fs::create_directory_symlink(fora, d); },
         "a link or a file has its name", false},
        {"a file", [](const fs::path &d) { Escriu(d, "a file"); }, "a link or a file has its name", false},
    };
    const fs::path propia = capa / kxdiaris::NomArrelUsuari();
    for (const CAS &cas : casos)
    {
        SCOPED_TRACE(cas.nom);
        if (cas.nomes_root && geteuid() != 0) continue;
        for (const fs::path &d : {diaris, propia})
        {
            std::error_code ec;
            fs::remove_all(d, ec);
            fs::remove(d, ec);
        }
        cas.planta(diaris);
        // Beside it, a folder of its own.
        KxGravadoraBuida();
        {
            VIGILANT v(10);
            PROTECCIO_FITXERS p;
            ASSERT_TRUE(p.Protegeix(N("xA.dbf"))) << TextCaixes();
            EXPECT_TRUE(fs::is_directory(propia));
            EXPECT_TRUE(p.Confirma());
        }
        EXPECT_TRUE(Caixes().empty()) << TextCaixes();
        EXPECT_FALSE(fs::exists(propia));
        // And that one planted too.
        cas.planta(propia);
        const std::string abans_capa = Instantania(capa), abans_fora = Instantania(fora);
        KxGravadoraBuida();
        {
            VIGILANT v(10);
            PROTECCIO_FITXERS p;
            EXPECT_FALSE(p.Protegeix(N("xA.dbf")));
        }
        EXPECT_EQ(abans_fora, Instantania(fora));
        EXPECT_EQ(abans_capa, Instantania(capa));
        ASSERT_EQ(1u, Caixes().size()) << TextCaixes();
        EXPECT_NE(std::string::npos, Caixes()[0].find("the journals' folder")) << TextCaixes();
        EXPECT_NE(std::string::npos, Caixes()[0].find(W(propia))) << TextCaixes();
        EXPECT_NE(std::string::npos, Caixes()[0].find(cas.motiu)) << TextCaixes();
    }
}

// Two users of one shared folder: what one of them puts in "~kxjournal" never acts on the other's
// files, never refuses a file of the other's that no one else can write, and a hot journal of its
// refuses the shared files it names, naming its user.
TEST_F(DiarisAliensTest, AnotherUsersJournalsNeverActOnThisUsersFiles)
{
    if (geteuid() != 0) GTEST_SKIP() << "a second user cannot be had: the tests do not run as root";
    const fs::path compartida = q / "shared";
    fs::create_directories(compartida);
    chmod(compartida.c_str(), 01777);
    Escriu(compartida / "notes.txt", "shared notes");
    chmod((compartida / "notes.txt").c_str(), 0666);
    Escriu(compartida / "t.dbf", "this user's table");
    // The other user reaches the shared folder.
    ObertPerAAltres(q);
    const std::string abans = Instantania(capa);
    // The other user points a copies' folder at this user's own folder, and plants a journal that
    // names the shared notes and this user's table with a copy of its own.
    bool ok = false;
    const std::string fet = KxExecutaSensePrivilegis(
        [&]
        {
            std::error_code ec;
            const fs::path d = compartida / "~kxjournal";
            if (access(compartida.c_str(), W_OK | X_OK) != 0) return std::string("unreachable");
            fs::create_directories(d / "7ffffff0-3", ec);
            fs::create_directory_symlink(capa, d / ID, ec);
            std::FILE *f = std::fopen((d / "7ffffff0-3.journal").c_str(), "wb");
            if (!f) return std::string("no journal");
            const std::string text = Diari("K t.dbf\nN notes.txt\n");
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
            f = std::fopen((d / "7ffffff0-3" / "t.dbf").c_str(), "wb");
            if (!f) return std::string("no copy");
            std::fclose(f);
            return std::string("done");
        },
        ok);
    ASSERT_TRUE(ok);
    if (fet == "unreachable") GTEST_SKIP() << "the other user cannot reach the test's folder";
    ASSERT_EQ("done", fet);
    KxGravadoraBuida();
    {
        VIGILANT v(10);
        EXPECT_NE(0, ComprovaAccesFitxer(W(compartida / "notes.txt").c_str(), 0));
        EXPECT_EQ(0, ComprovaAccesFitxer(W(compartida / "t.dbf").c_str(), 0));
    }
    EXPECT_EQ(abans, Instantania(capa));
    EXPECT_EQ("shared notes", Llegeix(compartida / "notes.txt"));
    EXPECT_EQ("this user's table", Llegeix(compartida / "t.dbf"));
    ASSERT_EQ(1u, Caixes().size()) << TextCaixes();
    EXPECT_NE(std::string::npos, Caixes()[0].find("it belongs to the user nobody")) << TextCaixes();
    // And this user changes its own table, its journal in a folder of its own.
    KxGravadoraBuida();
    {
        PROTECCIO_FITXERS p;
        ASSERT_TRUE(p.Protegeix(W(compartida / "t.dbf"))) << TextCaixes();
        Escriu(compartida / "t.dbf", "this user's table, changed");
        EXPECT_TRUE(p.Confirma());
    }
    EXPECT_EQ("this user's table, changed", Llegeix(compartida / "t.dbf"));
    EXPECT_TRUE(fs::exists(compartida / "~kxjournal" / "7ffffff0-3.journal"));
}
} // namespace

// A journal the library did not write is never acted on: whatever stands in "~kxjournal" (a
// planted journal, a link, a FIFO, a huge file, another user's folder, a held lock), the next use
// of the folder deletes, replaces, creates nothing outside what this user's library wrote, never
// hangs, and refuses with a box that says why the files a journal it cannot trust names.
#include "general/files_support.h"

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
const char ID[] = "7ffffff0-1";

// Ends the test process when a use of a folder does not return within its bound: a hang fails the
// test instead of holding the run.
class VIGILANT
{
  public:
    explicit VIGILANT(int segons)
        : fil([this, segons]
              {
                  for (int i = 0; i < segons * 20 && !acabat.load(); i++)
                      std::this_thread::sleep_for(std::chrono::milliseconds(50));
                  if (!acabat.load())
                  {
                      fprintf(stderr, "a use of the folder did not return within %d s\n", segons);
                      _exit(3);
                  }
              })
    {
    }
    ~VIGILANT()
    {
        acabat = true;
        fil.join();
    }

  private:
    std::atomic<bool> acabat{false};
    std::thread fil;
};

class DiarisAliensTest : public FitxersTest
{
  public:
    fs::path capa, fora, diaris;

    void SetUp() override
    {
        FitxersTest::SetUp();
        capa = q / "capa";
        fora = q / "elsewhere";
        diaris = capa / "~kxjournal";
        fs::create_directories(capa);
        fs::create_directories(fora);
        Escriu(capa / "x.arc", "arcs of before");
        Escriu(capa / "xA.dbf", "table of before");
        Escriu(capa / "altre.txt", "another layer's file");
        Escriu(capa / "notes.txt", "the user's notes");
        for (const char *n : {"sentinel.txt", "sentinel.rel", "sentinelA.dbf", "precious.dbf"})
            Escriu(fora / n, std::string("outside: ") + n);
        FixaEsperaBloqueigDiaris(200);
    }

    void TearDown() override
    {
        ReiniciaEsperaBloqueigDiaris();
        FitxersTest::TearDown();
    }

    std::string N(const char *nom) const { return W(capa / nom); }

    // Every entry below a folder, with the bytes of its files and the text of its links.
    static std::string Instantania(const fs::path &arrel)
    {
        std::vector<std::string> v;
        for (auto it = fs::recursive_directory_iterator(arrel); it != fs::recursive_directory_iterator(); ++it)
        {
            const fs::path &p = it->path();
            std::string e = fs::relative(p, arrel).string();
            if (fs::is_symlink(p))
                e += " -> " + fs::read_symlink(p).string();
            else if (fs::is_regular_file(p))
                // A huge file by its size: its bytes are not the point.
                e += fs::file_size(p) > (1u << 20) ? ": " + std::to_string(fs::file_size(p)) + " bytes" : ": " + Llegeix(p);
            else if (fs::is_directory(p))
                e += "/";
            else
                e += " (special)";
            v.push_back(e);
        }
        std::sort(v.begin(), v.end());
        std::string s;
        for (const std::string &e : v)
            s += e + "\n";
        return s;
    }

    std::string TextCaixes() const
    {
        std::string s;
        for (const std::string &c : Caixes())
            s += "[" + c + "]\n";
        return s;
    }

    static std::string Diari(const std::string &linies, const char *capcalera = CAPCALERA_DIARI)
    {
        return std::string(capcalera) + "P 2147483632 1\n" + linies;
    }

    void Planta(const std::string &text) const
    {
        fs::create_directories(diaris);
        Escriu(diaris / (std::string(ID) + ".journal"), text);
    }

    // Uses the file `nom` of the layer's folder as any reading would, within a bound of time.
    int Usa(const char *nom) const
    {
        VIGILANT v(10);
        return ComprovaAccesFitxer(N(nom).c_str(), 0);
    }
};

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
        {"another version's journal",
         [](T &t)
         {
             t.Planta(Diari("N notes.txt\nK xA.dbf\n", "KeraXon journal 1\n"));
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
             Escriu(t.diaris / (std::string(ID) + ".lock"), "");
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

    // A hot journal, and the journals' folder locked by another process that only reads it.
    fs::remove_all(diaris);
    Planta(Diari("K x.arc\n"));
    fs::create_directories(diaris / ID);
    Escriu(diaris / ID / "x.arc", "arcs of before");
    const int fd = open(diaris.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_LE(0, fd);
    // Another open file description, as another process's: flock locks belong to those.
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

// A writer uses a journals' folder only when it is this user's own and no one else can write in
// it: one found otherwise refuses the change with a box naming the folder and why.
TEST_F(DiarisAliensTest, AWriterRefusesAJournalsFolderItCannotTrust)
{
    struct CAS
    {
        const char *nom;
        std::function<void(DiarisAliensTest &)> planta;
        const char *motiu;
        bool nomes_root;
    };
    const std::vector<CAS> casos = {
        {"writable by others",
         [](DiarisAliensTest &t)
         {
             fs::create_directories(t.diaris);
             chmod(t.diaris.c_str(), 0777);
         },
         "it belongs to another user, or other users can write in it", false},
        {"another user's",
         [](DiarisAliensTest &t)
         {
             fs::create_directories(t.diaris);
             ASSERT_EQ(0, lchown(t.diaris.c_str(), 65534, 65534));
         },
         "it belongs to another user, or other users can write in it", true},
        {"a link to a folder",
         [](DiarisAliensTest &t) { fs::create_directory_symlink(t.fora, t.diaris); }, "a link or a file has its name",
         false},
        {"a file", [](DiarisAliensTest &t) { Escriu(t.diaris, "a file"); }, "a link or a file has its name", false},
    };
    for (const CAS &cas : casos)
    {
        SCOPED_TRACE(cas.nom);
        if (cas.nomes_root && geteuid() != 0) continue;
        std::error_code ec;
        fs::remove_all(diaris, ec);
        fs::remove(diaris, ec);
        cas.planta(*this);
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
        EXPECT_NE(std::string::npos, Caixes()[0].find(W(diaris))) << TextCaixes();
        EXPECT_NE(std::string::npos, Caixes()[0].find(cas.motiu)) << TextCaixes();
    }
}

// Two users of one shared folder: what one of them puts in "~kxjournal" never acts on the other's
// files, and the other's hot journal is refused, not acted on.
TEST_F(DiarisAliensTest, AnotherUsersJournalsNeverActOnThisUsersFiles)
{
    if (geteuid() != 0) GTEST_SKIP() << "a second user cannot be had: the tests do not run as root";
    const fs::path compartida = q / "shared";
    fs::create_directories(compartida);
    chmod(compartida.c_str(), 01777);
    Escriu(compartida / "notes.txt", "shared notes");
    Escriu(compartida / "t.dbf", "shared table");
    // The other user reaches the shared folder.
    for (fs::path p = q;; p = p.parent_path())
    {
        struct stat st;
        if (stat(p.c_str(), &st) == 0) chmod(p.c_str(), (st.st_mode & 07777) | 0005);
        if (p == dir) break;
    }
    const std::string abans = Instantania(capa);
    // The other user points a copies' folder at this user's own folder, and plants a journal that
    // names the shared table with a copy of its own.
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
    }
    EXPECT_EQ(abans, Instantania(capa));
    EXPECT_EQ("shared notes", Llegeix(compartida / "notes.txt"));
    EXPECT_EQ("shared table", Llegeix(compartida / "t.dbf"));
    ASSERT_EQ(1u, Caixes().size()) << TextCaixes();
    EXPECT_NE(std::string::npos, Caixes()[0].find("it belongs to another user")) << TextCaixes();
    // And this user's change of the shared table is refused, the folder being another user's.
    KxGravadoraBuida();
    {
        PROTECCIO_FITXERS p;
        EXPECT_FALSE(p.Protegeix(W(compartida / "t.dbf")));
    }
    EXPECT_EQ("shared table", Llegeix(compartida / "t.dbf"));
    EXPECT_TRUE(fs::exists(compartida / "~kxjournal" / "7ffffff0-3.journal"));
}
} // namespace

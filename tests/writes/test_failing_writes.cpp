// The writes that fail on request: what the other tests of this program stand on.
#include "writes/failing_writes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <functional>
#include <sys/wait.h>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// Pins down how armed failures behave by running real stdio and descriptor calls on files in a
// fresh temporary folder, then reading back what reached them. A test arms a failure by the index
// of the call it should hit, makes its calls, disarms with -1 and compares contents. Failures that
// return an error run in the test's own process; power cuts end the process, so they run in a
// forked child, and the parent reads what the cut left. TallaAlFinal first counts the calls of a
// sequence, then repeats it with the cut on the last one.
class EscripturesFallides : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char plantilla[] = "/tmp/kx_writes_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(plantilla));
        dir = plantilla;
    }
    void TearDown() override
    {
        // Runs after a fatal assertion too, so a failure left armed by a test that stopped halfway
        // does not reach the next one.
        KxFallaEscriptura(-1);
        fs::remove_all(dir);
    }
    std::string Llegeix(const char *nom) const
    {
        std::string s;
        FILE *f = fopen((dir / nom).c_str(), "rb");
        if (!f) return "<none>";
        int c;
        while ((c = getc(f)) != EOF)
            s += static_cast<char>(c);
        fclose(f);
        return s;
    }
    void Escriu(const char *nom, const char *dades) const
    {
        FILE *f = fopen((dir / nom).c_str(), "wb");
        ASSERT_NE(nullptr, f);
        fputs(dades, f);
        fclose(f);
    }
    // Runs `passos` in a child whose power goes right after their last write-side call, over the
    // files `prepara` makes in the folder (made before the watch: durable).
    void TallaAlFinal(const std::function<void()> &prepara, const std::function<void()> &passos)
    {
        prepara();
        // This first run is not cut: it only counts. The steps must make the same calls on each
        // run, or n - 1 would no longer be the last one.
        const int64_t n = KxCompteEscriptures(passos, FALLADA_TALL);
        ASSERT_GT(n, 0);
        // The counting run has changed the files, so the folder is emptied and prepared again for
        // the child to start from the same state.
        for (const auto &e : fs::directory_iterator(dir))
            fs::remove_all(e.path());
        prepara();
        // The second folder lies beside `dir`, not in it, so TearDown does not remove it and it is
        // removed here.
        const fs::path ombra = dir.string() + ".cut";
        fs::create_directories(ombra);
        const pid_t fill = fork();
        if (fill == 0)
        {
            KxFixaTall(dir.c_str(), ombra.c_str());
            // Calls are numbered from 0: of three counted, the last is number 2.
            KxFallaEscriptura(n - 1, FALLADA_TALL);
            passos();
            // Reached only if the cut never came; an exit is not a signal, so the parent's last
            // assertion then fails. _exit also keeps the child from running the test program's
            // exit handlers.
            _exit(3);
        }
        int estat = 0;
        ASSERT_EQ(fill, waitpid(fill, &estat, 0));
        fs::remove_all(ombra);
        ASSERT_TRUE(WIFSIGNALED(estat)) << estat;
    }
    fs::path dir;
};

TEST_F(EscripturesFallides, TheChosenCallFailsAloneAndWritesNothing)
{
    FILE *f = fopen((dir / "a").c_str(), "wb");
    ASSERT_NE(nullptr, f);
    // Numbering starts here: "x" is call 0, "y" is call 1 and fails, "z" is call 2, which gives
    // the three counted below.
    KxFallaEscriptura(1);
    EXPECT_EQ(1u, fwrite("x", 1, 1, f));
    errno = 0;
    EXPECT_EQ(0u, fwrite("y", 1, 1, f));
    EXPECT_EQ(EIO, errno);
    EXPECT_TRUE(ferror(f));
    EXPECT_GE(fputs("z", f), 0);
    EXPECT_TRUE(KxEscripturaFallida());
    EXPECT_EQ(3, KxEscripturesComptades());
    // Disarmed before the close because fclose is a counted call as well.
    KxFallaEscriptura(-1);
    EXPECT_EQ(0, fclose(f));
    // The first write was buffered before the failure purged the stream: a failed write loses
    // what the stream held, as a drive that failed its flush.
    EXPECT_EQ("z", Llegeix("a"));
}

TEST_F(EscripturesFallides, AFailedCloseClosesAndLosesTheBufferedBytes)
{
    FILE *f = fopen((dir / "a").c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fputs("abc", f);
    // Armed once "abc" is in the stream's buffer, so the close is call 0 and the three bytes are
    // still waiting for it.
    KxFallaEscriptura(0);
    errno = 0;
    EXPECT_EQ(EOF, fclose(f));
    EXPECT_EQ(EIO, errno);
    KxFallaEscriptura(-1);
    EXPECT_EQ("", Llegeix("a"));
}

TEST_F(EscripturesFallides, ReadOnlyHandlesAndTheStandardStreamsAreNeverCounted)
{
    FILE *w = fopen((dir / "a").c_str(), "wb");
    ASSERT_NE(nullptr, w);
    fclose(w);
    FILE *r = fopen((dir / "a").c_str(), "rb");
    ASSERT_NE(nullptr, r);
    const int fd = open((dir / "a").c_str(), O_RDONLY);
    // Call 0 is armed, so the first counted call would fail: the successes and the count of 0
    // together show that none of these was counted.
    KxFallaEscriptura(0);
    fflush(stdout);
    EXPECT_EQ(0, fclose(r));
    EXPECT_EQ(0, close(fd));
    EXPECT_EQ(0, KxEscripturesComptades());
    EXPECT_FALSE(KxEscripturaFallida());
}

TEST_F(EscripturesFallides, ARenameFailsWithoutMoving)
{
    FILE *f = fopen((dir / "a").c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fclose(f);
    KxFallaEscriptura(0);
    EXPECT_EQ(-1, rename((dir / "a").c_str(), (dir / "b").c_str()));
    // The same rename succeeds the second time, which it could not do had the failed one moved the
    // file.
    EXPECT_EQ(0, rename((dir / "a").c_str(), (dir / "b").c_str()));
    KxFallaEscriptura(-1);
    EXPECT_TRUE(fs::exists(dir / "b"));
}

TEST_F(EscripturesFallides, AFullDiskFailsEveryDataWriteFromThenOn)
{
    FILE *f = fopen((dir / "a").c_str(), "wb");
    ASSERT_NE(nullptr, f);
    const int fd = open((dir / "b").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // The fwrite of "x" is call 0 and only fills the buffer; the flush is call 1, where the disk
    // becomes full.
    KxFallaEscriptura(1, FALLADA_DISC_PLE);
    EXPECT_EQ(1u, fwrite("x", 1, 1, f));
    EXPECT_EQ(EOF, fflush(f)); // the byte the stream holds
    EXPECT_EQ(-1, write(fd, "y", 1));
    EXPECT_EQ(ENOSPC, errno);
    EXPECT_EQ(0, fsync(fd));                                                 // nothing to write
    EXPECT_EQ(0, rename((dir / "b").c_str(), (dir / "c").c_str()));          // renames go on
    EXPECT_EQ(0, close(fd));
    // Fails although one byte would fit in the stream's buffer: the call itself is refused, not a
    // later flush.
    EXPECT_EQ(EOF, fputc('z', f));
    KxFallaEscriptura(-1);
    fclose(f);
    EXPECT_EQ("", Llegeix("a"));
    EXPECT_EQ("", Llegeix("c"));
}

TEST_F(EscripturesFallides, CountingTellsTheCallsOfAnOperation)
{
    const int64_t n = KxCompteEscriptures(
        [&]
        {
            FILE *f = fopen((dir / "a").c_str(), "wb");
            fprintf(f, "%d", 12);
            fputc('\n', f);
            fclose(f);
        });
    // fprintf, fputc and fclose; the fopen is not counted.
    EXPECT_EQ(3, n);
}

// A file made durable (its bytes and its name), then appended to: a power cut at the append takes
// back what was appended, not what the fsync made durable.
TEST_F(EscripturesFallides, APowerCutKeepsWhatAnFsyncMadeDurable)
{
    const fs::path ombra = dir.string() + ".cut";
    fs::create_directories(ombra);
    const pid_t fill = fork();
    if (fill == 0)
    {
        KxFixaTall(dir.c_str(), ombra.c_str());
        // The folder's handle is read-only and not counted, so the first write is call 0, the
        // fsync of the file call 1 and the second write call 2.
        KxFallaEscriptura(2, FALLADA_TALL);
        const int fd = open((dir / "a").c_str(), O_WRONLY | O_CREAT, 0644);
        const int carpeta = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        // The file is new, so its name needs the folder's fsync as its bytes need the file's own.
        // A step that fails exits with 2, which the parent reports as not killed by a signal.
        if (fd < 0 || carpeta < 0 || write(fd, "durable", 7) != 7 || fsync(fd) != 0 || fsync(carpeta) != 0)
            _exit(2);
        (void)!write(fd, " and not", 8); // the cut comes here
        _exit(3);
    }
    int estat = 0;
    ASSERT_EQ(fill, waitpid(fill, &estat, 0));
    fs::remove_all(ombra);
    ASSERT_TRUE(WIFSIGNALED(estat)) << estat;
    EXPECT_EQ("durable", Llegeix("a"));
}

// A file durable as "0123456789" changed in place and not synced comes back as the last fsync of
// it left it, however its bytes reached it; what an fsync saw stays.
TEST_F(EscripturesFallides, APowerCutPutsBackTheBytesOverwrittenSinceTheLastFsync)
{
    struct CAS
    {
        const char *nom;
        std::function<void(const fs::path &)> passos;
        // What the file holds after the cut. Its length is the smaller of the durable one and the
        // one at the cut: 13 bytes over 10 come back as 10, a file cut to 8 stays at 8.
        const char *esperat;
    };
    // Opens without O_TRUNC, so the durable bytes are still there to be overwritten.
    const auto obre = [](const fs::path &a) { return open(a.c_str(), O_WRONLY); };
    const CAS casos[] = {
        {"pwrite inside",
         [&](const fs::path &a)
         {
             const int fd = obre(a);
             (void)!pwrite(fd, "XY", 2, 3);
             close(fd);
         },
         "0123456789"},
        {"write over the end",
         [&](const fs::path &a)
         {
             // Before the cut the file reads "01234abcdefgh": five bytes overwritten and three
             // added, both to be undone.
             const int fd = obre(a);
             lseek(fd, 5, SEEK_SET);
             (void)!write(fd, "abcdefgh", 8);
             close(fd);
         },
         "0123456789"},
        {"stream flushed by a seek",
         [](const fs::path &a)
         {
             // "bc" leaves the buffer at the second fseek and "gh" at the fclose, two different
             // ways to the file.
             FILE *f = fopen(a.c_str(), "r+b");
             fseek(f, 1, SEEK_SET);
             fwrite("bc", 1, 2, f);
             fseek(f, 6, SEEK_SET);
             fwrite("gh", 1, 2, f);
             fclose(f);
         },
         "0123456789"},
        {"formatted",
         [](const fs::path &a)
         {
             FILE *f = fopen(a.c_str(), "r+b");
             fprintf(f, "%s-%d", "ab", 7);
             fclose(f);
         },
         "0123456789"},
        {"shortened then lengthened",
         [&](const fs::path &a)
         {
             // Bytes 4 to 7 come back as "4567", not as the zeros and the "x" written there; 8 and
             // 9 stay cut off.
             const int fd = obre(a);
             (void)!ftruncate(fd, 4);
             (void)!ftruncate(fd, 8);
             (void)!pwrite(fd, "x", 1, 6);
             close(fd);
         },
         "01234567"},
        {"emptied after a write inside",
         [&](const fs::path &a)
         {
             const int fd = obre(a);
             (void)!pwrite(fd, "XY", 2, 0);
             close(fd);
             // "wb" empties the file and "new" makes it three bytes long, so the durable "012"
             // returns, neither "new" nor the "XY" written before.
             FILE *f = fopen(a.c_str(), "wb");
             fputs("new", f);
             fclose(f);
         },
         "012"},
        {"stream's bytes held over an fsync",
         [](const fs::path &a)
         {
             FILE *f = fopen(a.c_str(), "r+b");
             fwrite("AB", 1, 2, f);
             // fsync sees only what has left the stream: "AB" is still in its buffer and reaches
             // the file at the fclose, too late to be durable.
             fsync(fileno(f));
             fclose(f);
         },
         "0123456789"},
        {"written between fsyncs",
         [&](const fs::path &a)
         {
             const int fd = obre(a);
             (void)!pwrite(fd, "AB", 2, 0);
             // From here the durable start is "AB", so undoing "EF" must give "AB" back and not
             // the older "01".
             fsync(fd);
             (void)!pwrite(fd, "CD", 2, 2);
             (void)!pwrite(fd, "EF", 2, 0);
             close(fd);
         },
         "AB23456789"},
        {"synced",
         [&](const fs::path &a)
         {
             // The same pwrite as the first case; the fdatasync alone makes it stay.
             const int fd = obre(a);
             (void)!pwrite(fd, "XY", 2, 3);
             fdatasync(fd);
             close(fd);
         },
         "012XY56789"},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        TallaAlFinal([&] { Escriu("a", "0123456789"); }, [&] { c.passos(dir / "a"); });
        EXPECT_EQ(c.esperat, Llegeix("a"));
    }
}

// A file written and never synced, renamed over a durable target (or made), its folder synced:
// the name stays and its data is lost, as ext4 may leave it; synced first, its data stays too.
TEST_F(EscripturesFallides, APowerCutKeepsADurableNameOverDataNeverSyncedEmpty)
{
    for (const bool sincronitzat : {false, true})
        for (const bool reanomenat : {true, false})
        {
            SCOPED_TRACE(std::string(sincronitzat ? "synced" : "not synced") +
                         (reanomenat ? ", renamed" : ", made"));
            TallaAlFinal([&] { Escriu("b", "old target"); },
                         [&]
                         {
                             FILE *f = fopen((dir / (reanomenat ? "b.tmp" : "c")).c_str(), "wb");
                             fputs("new content", f);
                             // Moves the bytes out of the stream first, since the fsync below
                             // would not cover them in its buffer.
                             fflush(f);
                             if (sincronitzat) fsync(fileno(f));
                             fclose(f);
                             if (reanomenat) rename((dir / "b.tmp").c_str(), (dir / "b").c_str());
                             const int carpeta = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
                             // Makes the rename, or the new name "c", durable whether or not the
                             // data is.
                             fsync(carpeta);
                             close(carpeta);
                             // The cut comes at a write elsewhere, once the folder is synced.
                             FILE *m = fopen((dir / "m").c_str(), "wb");
                             fputs("m", m);
                             fclose(m);
                         });
            EXPECT_EQ("<none>", Llegeix("b.tmp"));
            // Unsynced, the renamed file reads as "" and not "old target": the durable name
            // already leads to the new file, whose bytes were lost.
            EXPECT_EQ(reanomenat ? (sincronitzat ? "new content" : "") : "old target", Llegeix("b"));
            EXPECT_EQ(reanomenat ? "<none>" : (sincronitzat ? "new content" : ""), Llegeix("c"));
            // Made after the folder's fsync, so its name goes as well as its data.
            EXPECT_EQ("<none>", Llegeix("m"));
        }
}
} // namespace

// The writes that fail on request: what the other tests of this program stand on.
#include "writes/failing_writes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <sys/wait.h>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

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
    fs::path dir;
};

TEST_F(EscripturesFallides, TheChosenCallFailsAloneAndWritesNothing)
{
    FILE *f = fopen((dir / "a").c_str(), "wb");
    ASSERT_NE(nullptr, f);
    KxFallaEscriptura(1);
    EXPECT_EQ(1u, fwrite("x", 1, 1, f));
    errno = 0;
    EXPECT_EQ(0u, fwrite("y", 1, 1, f));
    EXPECT_EQ(EIO, errno);
    EXPECT_TRUE(ferror(f));
    EXPECT_GE(fputs("z", f), 0);
    EXPECT_TRUE(KxEscripturaFallida());
    EXPECT_EQ(3, KxEscripturesComptades());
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
    KxFallaEscriptura(1, FALLADA_DISC_PLE);
    EXPECT_EQ(1u, fwrite("x", 1, 1, f));
    EXPECT_EQ(EOF, fflush(f)); // the byte the stream holds
    EXPECT_EQ(-1, write(fd, "y", 1));
    EXPECT_EQ(ENOSPC, errno);
    EXPECT_EQ(0, fsync(fd));                                                 // nothing to write
    EXPECT_EQ(0, rename((dir / "b").c_str(), (dir / "c").c_str()));          // renames go on
    EXPECT_EQ(0, close(fd));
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
        KxFallaEscriptura(2, FALLADA_TALL);
        const int fd = open((dir / "a").c_str(), O_WRONLY | O_CREAT, 0644);
        const int carpeta = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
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
} // namespace

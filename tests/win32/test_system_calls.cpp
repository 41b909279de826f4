/*
 * Checks that the descriptor calls carry on after a signal until the whole count is done, and that
 * failures give errno and the count reached. A worker thread publishes its kernel id and blocks on
 * a pipe; the test thread waits until it sleeps, signals it, and goes on once the shared counter
 * shows that the handler ran. The last test covers rewriting a file, where a failure must leave no
 * stray file behind.
 */
#include "kx_test_folder.h"
#include "kx_test_records.h"
#include "win32/durable_files.h"
#include "win32/system_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Atomic because the handler raises it on the worker thread while the test thread polls it.
std::atomic<int> g_senyals{0};

void Senyal(int)
{
    ++g_senyals;
}

// The scheduling state of a thread of this process ('S': asleep in a call).
char EstatFil(pid_t fil)
{
    std::ifstream in("/proc/self/task/" + std::to_string(fil) + "/stat");
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself hold spaces or a ')', so the search
    // goes from the end. In "12 (a) b) S 1" the last ')' is followed by a space and then the
    // state.
    size_t p = s.rfind(')');
    // '?' means the entry could not be read; it is not 'S', so the caller keeps polling.
    return p == std::string::npos || p + 2 >= s.size() ? '?' : s[p + 2];
}

// A handler installed without SA_RESTART: a blocked call returns with EINTR when it runs.
class CridesInterrompudes : public ::testing::Test
{
  protected:
    struct sigaction abans_
    {
    };
    // The -1 values let TearDown skip the closing when SetUp stopped before the pipe was made.
    int tub[2] = {-1, -1};
    void SetUp() override
    {
        // The empty braces zero sa_flags, which is what leaves SA_RESTART out.
        struct sigaction sa
        {
        };
        sa.sa_handler = Senyal;
        sigemptyset(&sa.sa_mask);
        ASSERT_EQ(sigaction(SIGUSR1, &sa, &abans_), 0);
        ASSERT_EQ(pipe(tub), 0);
        g_senyals = 0;
    }
    void TearDown() override
    {
        sigaction(SIGUSR1, &abans_, nullptr);
        for (int fd : tub)
            if (fd >= 0) close(fd);
    }
    // Interrupts the thread once it sleeps in its call.
    static void Interromp(std::thread &t, const std::atomic<pid_t> &fil)
    {
        // A signal sent before the thread sleeps could run its handler outside the call and
        // interrupt nothing. The id is zero until the thread has stored it.
        while (!fil || EstatFil(fil) != 'S')
            std::this_thread::yield();
        // Taken before the signal is sent; otherwise a quick handler could already be counted and
        // the wait below would never end.
        int abans = g_senyals;
        pthread_kill(t.native_handle(), SIGUSR1);
        while (g_senyals == abans)
            std::this_thread::yield();
    }
};
} // namespace

TEST_F(CridesInterrompudes, AReadGoesOnAfterASignal)
{
    char buf[6] = {};
    size_t fet = 0;
    bool ok = false;
    std::atomic<pid_t> fil{0};
    std::thread lector(
        [&]
        {
            // /proc names threads by kernel id, which the std::thread handle does not give.
            fil = static_cast<pid_t>(syscall(SYS_gettid));
            ok = KxLlegeixDescriptor(tub[0], buf, 5, fet);
        });
    Interromp(lector, fil);
    // Two of the five bytes wanted, so the helper must keep its place and ask for the other three.
    ASSERT_EQ(write(tub[1], "ab", 2), 2);
    Interromp(lector, fil); // asleep again with part of what it waits for
    ASSERT_EQ(write(tub[1], "cde", 3), 3);
    // ok and fet are plain variables, so they may be read only after the join.
    lector.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(fet, 5u);
    EXPECT_STREQ(buf, "abcde");
}

TEST_F(CridesInterrompudes, AWriteGoesOnAfterASignal)
{
    // More than the pipe holds: the writer sleeps until the other end reads.
    std::vector<char> dades(fcntl(tub[1], F_GETPIPE_SZ) * 2 + 7);
    // Neighbouring bytes differ, so data resumed one byte off would fail the last comparison.
    for (size_t i = 0; i < dades.size(); ++i)
        dades[i] = static_cast<char>(i * 7);
    size_t fet = 0;
    bool ok = false;
    std::atomic<pid_t> fil{0};
    std::thread escriptor(
        [&]
        {
            fil = static_cast<pid_t>(syscall(SYS_gettid));
            ok = KxEscriuDescriptor(tub[1], dades.data(), dades.size(), fet);
        });
    // With a pipe of 65536 bytes there are 131079 to write, so the signal lands on a write already
    // partly done. Such a call returns a short count instead of EINTR, and the rest must still
    // follow.
    Interromp(escriptor, fil);
    std::vector<char> llegit(dades.size());
    size_t n = 0;
    // Reading has to come before the join: the writer cannot finish until the pipe is drained.
    EXPECT_TRUE(KxLlegeixDescriptor(tub[0], llegit.data(), llegit.size(), n));
    escriptor.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(fet, dades.size());
    EXPECT_EQ(n, dades.size());
    EXPECT_EQ(llegit, dades);
}

TEST(CridesSistema, FailuresTellWhatWasDoneAndWhy)
{
    // A start value other than zero shows that the failed call itself sets the count to 0.
    size_t fet = 99;
    char c;
    EXPECT_FALSE(KxLlegeixDescriptor(-1, &c, 1, fet));
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(fet, 0u);
    EXPECT_FALSE(KxEscriuDescriptor(-1, "x", 1, fet));
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(KxCanviaMidaDescriptor(-1, 0));
    EXPECT_EQ(KxObreDescriptor("/no/such/folder/x", O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(CridesSistema, ARewriteIsWholeOrNothing)
{
    fs::path dir = KxCarpetaPrivadaProva("kx_crides_");
    fs::path f = dir / "WIN.INI";
    ASSERT_TRUE(KxReescriuFitxerPosix(f.string(), "[a]\r\n", 0644));
    EXPECT_EQ(KxLlegeixFitxerProva(f), "[a]\r\n");
    // The second rewrite replaces the old content and does not add to it.
    ASSERT_TRUE(KxReescriuFitxerPosix(f.string(), "[b]\r\nx=1\r\n", 0644));
    EXPECT_EQ(KxLlegeixFitxerProva(f), "[b]\r\nx=1\r\n");
    // A folder in the way: the rename fails, nothing is left beside it.
    fs::create_directories(dir / "carpeta" / "dins");
    EXPECT_FALSE(KxReescriuFitxerPosix((dir / "carpeta").string(), "x", 0644));
    EXPECT_TRUE(fs::is_directory(dir / "carpeta" / "dins"));
    std::vector<std::string> noms;
    for (const auto &e : fs::directory_iterator(dir))
        noms.push_back(e.path().filename().string());
    // Folder iteration has no set order, so the names are sorted before comparing. A temporary
    // file left behind would appear here as a third name.
    std::sort(noms.begin(), noms.end());
    EXPECT_EQ(noms, (std::vector<std::string>{"WIN.INI", "carpeta"}));
    fs::remove_all(dir);
}

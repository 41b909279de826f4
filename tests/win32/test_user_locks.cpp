// Where this user's writers' lock lives ($HOME/.keraxon/locks), and what happens when it cannot be
// had there: no lock, said once on standard error, and nothing made in a folder of another user's.
#include "win32/durable_files.h"
#include "win32/notices.h"

#include "kx_test_folder.h"
#include "kx_test_unprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

const uid_t NINGU = 65534;

// The text `prova` returns in a child process that keeps this one's privileges.
std::string EnUnFill(const std::function<std::string()> &prova, bool &ok)
{
    ok = false;
    int tub[2];
    if (pipe(tub) != 0) return "";
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(tub[0]);
        const std::string s = prova();
        if (write(tub[1], s.data(), s.size()) != static_cast<ssize_t>(s.size())) _exit(4);
        _exit(0);
    }
    close(tub[1]);
    std::string sortida;
    char buffer[4096];
    ssize_t n;
    while (pid > 0 && (n = read(tub[0], buffer, sizeof buffer)) > 0)
        sortida.append(buffer, static_cast<size_t>(n));
    close(tub[0]);
    int estat = 0;
    if (pid > 0) waitpid(pid, &estat, 0);
    ok = pid > 0 && WIFEXITED(estat) && WEXITSTATUS(estat) == 0;
    return sortida;
}

// In a process of its own with HOME set to `home` (unset when null), as the user "nobody" when
// `ningu`: "lock" when a byte of the lock file could be locked, else "none", then each notice
// that two uses of the lock file gave, after a '|'.
std::string UsaBloquejos(const char *home, bool ningu = false)
{
    const std::string h = home ? home : "";
    auto prova = [&]
    {
        if (home)
            setenv("HOME", h.c_str(), 1);
        else
            unsetenv("HOME");
        KxReiniciaAvisosCapa();
        const int fd = KxDescriptorBloquejosUsuari();
        const bool pres = fd >= 0 && KxPrenOctetFd(fd, 7, true) == 1;
        KxDescriptorBloquejosUsuari();
        std::string r = pres ? "lock" : "none";
        for (const std::string &a : KxAvisosCapa())
            r += "|" + a;
        return r;
    };
    bool ok = false;
    const std::string r = ningu ? KxExecutaSensePrivilegis(prova, ok) : EnUnFill(prova, ok);
    EXPECT_TRUE(ok) << h;
    return r;
}

// "none" and one notice that names `on`.
void SenseBloqueig(const std::string &r, const std::string &on)
{
    const std::string inici = "none|The writers' lock cannot be had: ";
    EXPECT_EQ(0u, r.rfind(inici, 0)) << r;
    EXPECT_EQ(1, std::count(r.begin(), r.end(), '|')) << r;
    EXPECT_NE(std::string::npos, r.find(on)) << r << " does not name " << on;
    EXPECT_NE(std::string::npos, r.find("other programs")) << r;
}

uid_t Propietari(const fs::path &p)
{
    struct stat st;
    return lstat(p.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

class BloquejosUsuariTest : public ::testing::Test
{
  protected:
    void SetUp() override { dir = KxCarpetaPrivadaProva("kx_bloquejos_"); }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path Carpeta(const char *nom, uid_t propietari = 0, mode_t mode = 0755)
    {
        const fs::path p = dir / nom;
        fs::create_directories(p);
        EXPECT_EQ(0, chown(p.c_str(), propietari, propietari));
        EXPECT_EQ(0, chmod(p.c_str(), mode));
        return p;
    }
    fs::path dir;
};
} // namespace

TEST_F(BloquejosUsuariTest, AHomeOfThisUserHoldsTheLock)
{
    const fs::path h = Carpeta("h");
    EXPECT_EQ("lock", UsaBloquejos(h.c_str()));
    struct stat st;
    ASSERT_EQ(0, lstat((h / ".keraxon").c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(0700u, st.st_mode & 0777);
    EXPECT_TRUE(fs::is_regular_file(h / ".keraxon" / "locks"));
    // A home reached through a link is the folder it names.
    fs::create_directory_symlink(h, dir / "enllac");
    EXPECT_EQ("lock", UsaBloquejos((dir / "enllac").c_str()));
}

// Where the lock cannot be had, a notice says so once, and nothing is made: not in a home that
// does not exist, nor in another user's (root running with a user's HOME), nor in the shared
// temporary folder when HOME is unset.
TEST_F(BloquejosUsuariTest, WithoutALockANoticeSaysSoOnceAndNothingIsMade)
{
    const bool tmp_hi_era = fs::exists(fs::symlink_status("/tmp/.keraxon"));
    SenseBloqueig(UsaBloquejos(nullptr), "HOME");
    if (!tmp_hi_era)
    {
        EXPECT_FALSE(fs::exists(fs::symlink_status("/tmp/.keraxon")));
        std::error_code ec;
        fs::remove_all("/tmp/.keraxon", ec);
    }
    SenseBloqueig(UsaBloquejos(""), "HOME");

    const fs::path absent = dir / "absent";
    SenseBloqueig(UsaBloquejos(absent.c_str()), absent.string());
    EXPECT_FALSE(fs::exists(fs::symlink_status(absent)));

    const fs::path altre = Carpeta("altre", NINGU);
    SenseBloqueig(UsaBloquejos(altre.c_str()), altre.string());
    EXPECT_FALSE(fs::exists(fs::symlink_status(altre / ".keraxon")));
    // The user's own programs then have theirs.
    EXPECT_EQ("lock", UsaBloquejos(altre.c_str(), true));
    EXPECT_EQ(NINGU, Propietari(altre / ".keraxon"));
    EXPECT_EQ(NINGU, Propietari(altre / ".keraxon" / "locks"));
    // The same home shared by two users: the other one's lock folder is not this user's.
    SenseBloqueig(UsaBloquejos(altre.c_str()), altre.string());
}

TEST_F(BloquejosUsuariTest, WhatStandsInTheWayIsNamedAndLeftAsItIs)
{
    const fs::path real = Carpeta("real");
    const fs::path enllac = Carpeta("enllac");
    fs::create_directory_symlink(real, enllac / ".keraxon");
    SenseBloqueig(UsaBloquejos(enllac.c_str()), (enllac / ".keraxon").string());
    EXPECT_TRUE(fs::is_empty(real));

    const fs::path fifo = Carpeta("fifo");
    fs::create_directory(fifo / ".keraxon");
    fs::permissions(fifo / ".keraxon", fs::perms::owner_all);
    ASSERT_EQ(0, mkfifo((fifo / ".keraxon" / "locks").c_str(), 0600));
    SenseBloqueig(UsaBloquejos(fifo.c_str()), (fifo / ".keraxon" / "locks").string());
    EXPECT_TRUE(fs::is_fifo(fifo / ".keraxon" / "locks"));

    const fs::path carpeta = Carpeta("carpeta");
    fs::create_directories(carpeta / ".keraxon" / "locks");
    fs::permissions(carpeta / ".keraxon", fs::perms::owner_all);
    SenseBloqueig(UsaBloquejos(carpeta.c_str()), (carpeta / ".keraxon" / "locks").string());

    // A lock folder others may write in.
    const fs::path oberta = Carpeta("oberta");
    fs::create_directory(oberta / ".keraxon");
    fs::permissions(oberta / ".keraxon", fs::perms::all);
    SenseBloqueig(UsaBloquejos(oberta.c_str()), (oberta / ".keraxon").string());

    // A home its user may not write in, and another user's, for a user whom permissions stop.
    const fs::path tancada = Carpeta("tancada", NINGU, 0555);
    SenseBloqueig(UsaBloquejos(tancada.c_str(), true), tancada.string());
    SenseBloqueig(UsaBloquejos(dir.c_str(), true), dir.string());
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / ".keraxon")));
}

#include "drive_q_fixture.h"

#include "win32/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

TEST_F(Win32Test, DriveLettersAndCaseInsensitiveLookup)
{
    fs::create_directories(dir / "Dades" / "Mapes");
    std::ofstream(dir / "Dades" / "Mapes" / "Comarques.TXT") << "x";
    std::string p;
    ASSERT_TRUE(KxRutaAPosix("q:\\DADES\\mapes\\comarques.txt", p));
    EXPECT_EQ(p, (dir / "Dades" / "Mapes" / "Comarques.TXT").string());
    ASSERT_TRUE(KxRutaAPosix("Q:/dades/nou/Fitxer.Txt", p));
    EXPECT_EQ(p, (dir / "Dades" / "nou" / "Fitxer.Txt").string()); // new names keep their case
    EXPECT_FALSE(KxRutaAPosix("K:\\x", p));                        // unmapped drive
    ASSERT_TRUE(KxRutaAPosix("/etc/hostname", p));
    EXPECT_EQ(p, "/etc/hostname");
    EXPECT_EQ(KxRutaAWindows((dir / "Dades" / "Mapes").string()), "Q:\\Dades\\Mapes");
    EXPECT_EQ(KxRutaAWindows("/usr/lib"), "Z:\\usr\\lib");
}

TEST_F(Win32Test, NamesAreWindows1252OnTheWay)
{
    std::string p;
    ASSERT_TRUE(KxRutaAPosix("Q:\\Catal\xE0 \x80.txt", p));
    EXPECT_EQ(p, (dir / "Catal\xC3\xA0 \xE2\x82\xAC.txt").string());
    EXPECT_EQ(KxUtf8AAnsi(KxAnsiAUtf8("\xD1"
                                      "and\xFA \x80\x9F")),
              "\xD1"
              "and\xFA \x80\x9F");
    // An accented capital finds its small-letter twin.
    std::ofstream(dir / "\xC3\xA0rea.txt") << "x";
    ASSERT_TRUE(KxRutaAPosix("Q:\\\xC0REA.TXT", p));
    EXPECT_EQ(p, (dir / "\xC3\xA0rea.txt").string());
}

TEST_F(Win32Test, PathsWhoseLastFoldersAreMissingFindTheirFoldersInAnyCase)
{
    fs::create_directories(dir / "Dades" / "Mapes" / "Comarques");
    std::ofstream(dir / "Dades" / "Mapes" / "Comarques" / "Llegenda.txt") << "x";
    const struct
    {
        const char *windows;
        const char *posix; // below the drive's folder
    } casos[] = {
        {"Q:\\Dades\\Mapes\\Comarques\\nou\\f.txt", "Dades/Mapes/Comarques/nou/f.txt"},
        {"Q:\\dades\\MAPES\\comarques\\nou\\f.txt", "Dades/Mapes/Comarques/nou/f.txt"},
        {"Q:\\Dades\\Mapes\\COMARQUES\\nou\\sub\\f.txt", "Dades/Mapes/Comarques/nou/sub/f.txt"},
        {"Q:\\Dades\\MAPES\\Comarques\\nou\\f.txt", "Dades/Mapes/Comarques/nou/f.txt"},
        {"Q:\\DADES\\Mapes\\Comarques\\LLEGENDA.TXT\\f.txt", "Dades/Mapes/Comarques/Llegenda.txt/f.txt"},
        {"Q:\\Dades\\nou\\sub\\altre\\f.txt", "Dades/nou/sub/altre/f.txt"},
        {"Q:\\Altres\\Mapes\\f.txt", "Altres/Mapes/f.txt"},
        {"Q:\\Dades\\.\\Mapes\\COMARQUES\\nou\\f.txt", "Dades/Mapes/Comarques/nou/f.txt"},
        {"Q:\\Dades\\Mapes\\..\\MAPES\\Comarques\\nou\\f.txt", "Dades/Mapes/Comarques/nou/f.txt"},
    };
    for (const auto &c : casos)
    {
        std::string p;
        ASSERT_TRUE(KxRutaAPosix(c.windows, p)) << c.windows;
        EXPECT_EQ(p, (dir / c.posix).string()) << c.windows;
    }
}

// Where a path really leads: the part that exists followed through its links, the rest as it
// would be made.
TEST_F(Win32Test, RealPathsFollowLinksAndKeepWhatIsMissing)
{
    fs::create_directories(dir / "dades");
    fs::create_directories(dir / "altre");
    fs::create_directory_symlink(dir / "altre", dir / "dades" / "enllac");
    std::ofstream(dir / "altre" / "f.txt") << "x";
    const std::string real_dir = fs::canonical(dir).string();
    struct CAS
    {
        const char *cami;
        std::string real;
        bool existeix;
    } casos[] = {
        {"Q:\\dades", real_dir + "/dades", true},
        {"Q:\\DADES\\Enllac\\F.TXT", real_dir + "/altre/f.txt", true},
        {"Q:\\dades\\enllac\\nou\\x.txt", real_dir + "/altre/nou/x.txt", false},
        {"Q:\\dades\\nou\\..\\x", real_dir + "/dades/x", false},
        {"Q:\\dades\\...\\..\\x", real_dir + "/x", false},
    };
    for (const CAS &c : casos)
    {
        std::string real;
        bool existeix = !c.existeix;
        ASSERT_TRUE(KxRutaReal(c.cami, real, &existeix)) << c.cami;
        EXPECT_EQ(c.real, real) << c.cami;
        EXPECT_EQ(c.existeix, existeix) << c.cami;
    }
    std::string real;
    EXPECT_FALSE(KxRutaReal("K:\\x", real));
}

// A POSIX path's "." and ".." are folded as text, as its full form folds them: a ".." after a link
// climbs from where the text says, not from where the link leads.
TEST_F(Win32Test, PosixPathsFoldTheirDotsAsTheirFullFormDoes)
{
    fs::create_directories(dir / "dades");
    fs::create_directories(dir / "altre/sota");
    fs::create_directory_symlink(dir / "altre/sota", dir / "dades" / "enllac");
    const std::string d = dir.string();
    struct
    {
        std::string cami, posix;
    } casos[] = {
        {d + "/dades/enllac/../x.txt", d + "/dades/x.txt"},
        {d + "/dades\\enllac\\..\\x.txt", d + "/dades/x.txt"},
        {d + "/dades/./enllac/./y", d + "/dades/enllac/y"},
        {d + "/dades/enllac/../", d + "/dades/"},
        {"/../..", "/"},
    };
    for (const auto &c : casos)
    {
        std::string posix, complet, des_del_complet;
        ASSERT_TRUE(KxRutaAPosix(c.cami.c_str(), posix)) << c.cami;
        EXPECT_EQ(c.posix, posix) << c.cami;
        ASSERT_TRUE(KxCamiComplet(c.cami.c_str(), complet)) << c.cami;
        ASSERT_TRUE(KxRutaAPosix(complet.c_str(), des_del_complet)) << complet;
        EXPECT_EQ(des_del_complet, posix) << c.cami;
    }
}

// Naming paths writes nothing: drive C:'s default folder is made only when a path on it is used.
TEST_F(Win32Test, DriveCIsMadeOnlyWhenAPathOnItIsUsed)
{
    const fs::path casa = dir / "casa";
    fs::create_directories(casa);
    const char *home = getenv("HOME");
    const std::string home_abans = home ? home : "";
    const char *c = getenv("KX_DRIVE_C");
    const std::string c_abans = c ? c : "";
    setenv("HOME", casa.c_str(), 1);
    unsetenv("KX_DRIVE_C");
    KxReiniciaUnitats();
    std::string complet, posix;
    EXPECT_EQ("Z:\\usr\\lib", KxRutaAWindows("/usr/lib"));
    EXPECT_TRUE(KxCamiComplet("C:\\dades\\x.txt", complet));
    EXPECT_TRUE(KxEsArrelPosix("/"));
    EXPECT_FALSE(fs::exists(casa / ".keraxon"));
    EXPECT_TRUE(KxRutaAPosix("C:\\dades\\x.txt", posix));
    EXPECT_TRUE(fs::is_directory(casa / ".keraxon/drive_c"));
    setenv("HOME", home_abans.c_str(), 1);
    if (c)
        setenv("KX_DRIVE_C", c_abans.c_str(), 1);
    KxReiniciaUnitats();
}

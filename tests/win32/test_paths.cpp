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

// A byte that is not UTF-8 becomes one '?' and takes nothing after it: an overlong form, a
// surrogate or a lead byte without its continuation bytes is as many marks as it has bytes.
TEST_F(Win32Test, BytesThatAreNotUtf8BecomeOneMarkEachAndSwallowNothing)
{
    const struct
    {
        std::string utf8, ansi;
    } casos[] = {
        {"f\xE9.arc", "f?.arc"},                          // a Latin-1 name: its next bytes stay
        {"dir-\xE9/f\xE9.arc", "dir-?/f?.arc"},           // its '/' too
        {"\xC0\xAE\xC0\xAE", "????"},                     // overlong "..": never a dot
        {"\xE0\x80\xAE", "???"},                          // overlong on three bytes
        {"\xF0\x80\x80\xAE", "????"},                     // and on four
        {"\xED\xA0\x80", "???"},                          // a surrogate
        {"\xF4\x90\x80\x80", "????"},                     // beyond U+10FFFF
        {"a\xC3", "a?"},                                  // cut short at the end
        {"\xC3(", "?("},                                  // a lead byte before ASCII
        {"\xE2\x82/x", "?\?/x"},                          // three-byte lead with one continuation
        {"\x80\xBF", "??"},                               // continuation bytes alone
        {"\xF8\x88\x80\x80\x80", "?????"},                // no lead byte of five
        {"Catal\xC3\xA0 \xE2\x82\xAC", "Catal\xE0 \x80"}, // well-formed: Windows-1252
        {"\xC2\x81", "?"},                                // a character Windows-1252 lacks: one mark
        {"\xF0\x9F\x98\x80.txt", "?.txt"},                // a character beyond the plane: one mark
    };
    for (const auto &c : casos)
        EXPECT_EQ(c.ansi, KxUtf8AAnsi(c.utf8)) << c.utf8;
}

// A POSIX name that has no Windows name of its own keeps its place in the Windows form: one
// component each, never "." or "..", with a '?' for each byte that cannot be carried; and that
// form leads to no file, never to another one.
TEST_F(Win32Test, NamesWithoutAWindowsNameStayOneComponentThatLeadsNowhere)
{
    const struct
    {
        std::string posix, windows;
    } casos[] = {
        {"dir-\xE9/f\xE9.arc", "Q:\\dir-?\\f?.arc"},
        {"B/a/\xC0\xAE\xC0\xAE/t.ini", "Q:\\B\\a\\????\\t.ini"},
        {"a\\b/c.txt", "Q:\\a?b\\c.txt"}, // a '\' is a separator in Windows form
        {"x./y", "Q:\\x?\\y"},            // Windows drops a name's final dots
        {".../y", "Q:\\???\\y"},
        {"z /y", "Q:\\z?\\y"},    // and blanks
        {"w?.txt", "Q:\\w?.txt"}, // no Windows name holds '?' or '*'
        {"w*.txt", "Q:\\w*.txt"},
        {"\xC2\x81/y", "Q:\\?\\y"},
    };
    fs::create_directories(dir / "B");
    // What those names might be taken for.
    for (const char *altre : {"t.ini", "B/t.ini", "dir-?\?rc", "a", "x", "y", "z"})
        std::ofstream(dir / altre) << "other";
    for (const auto &c : casos)
    {
        const fs::path p = dir / c.posix;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
        EXPECT_EQ(c.windows, KxRutaAWindows(p.string())) << c.posix;
        std::string w;
        EXPECT_FALSE(KxRutaAWindowsExacta(p.string(), w)) << c.posix;
        EXPECT_EQ(c.windows, w);
        std::string tornada;
        EXPECT_FALSE(KxRutaAPosix(KxRutaAWindows(p.string()).c_str(), tornada))
            << c.posix << " -> " << tornada;
    }
    // Names that do have one come back to themselves.
    for (const std::string n : {"Catal\xC3\xA0/\xE2\x82\xAC.txt", "a b/.x", "d\xC3\xA9j\xC3\xA0/f"})
    {
        const fs::path p = dir / n;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
        std::string w, tornada;
        EXPECT_TRUE(KxRutaAWindowsExacta(p.string(), w)) << n;
        ASSERT_TRUE(KxRutaAPosix(w.c_str(), tornada)) << n;
        EXPECT_EQ(p.string(), tornada);
    }
    // "." and ".." stay what they are: they are no names.
    EXPECT_EQ("Q:\\a\\..\\.\\b", KxRutaAWindows((dir / "a/.././b").string()));
}

// A Windows name with a wildcard, or with a byte that Windows-1252 gives no character, names no
// POSIX file: refused, in Windows and in POSIX form.
TEST_F(Win32Test, NamesThatNameNoPosixFileAreRefused)
{
    std::ofstream(dir / "a\xE9") << "Latin-1";
    std::ofstream(dir / "a\xEF\xBF\xBD") << "replacement character";
    std::string p;
    for (const std::string cami : {"Q:\\a?", "Q:\\A?", "Q:\\a*", "Q:\\a\x81", "Q:\\a\x8D\\x"})
        EXPECT_FALSE(KxRutaAPosix(cami.c_str(), p)) << cami << " -> " << p;
    EXPECT_FALSE(KxRutaAPosix((dir.string() + "/a?").c_str(), p)) << p;
    // Accented names are Windows-1252 and find their UTF-8 files, never the Latin-1 one.
    ASSERT_TRUE(KxRutaAPosix("Q:\\a\xE9", p));
    EXPECT_EQ((dir / "a\xC3\xA9").string(), p);
}

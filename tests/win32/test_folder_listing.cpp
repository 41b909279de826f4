// The kept listings of folders: a case-insensitive lookup gives what a fresh read of the folder
// would, after changes made outside the layer, folders replaced under the same path, and names
// that differ in case alone.
#include "drive_q_fixture.h"

#include "win32/folder_listing.h"
#include "win32/paths.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Translation has to succeed even when the file does not exist: callers also ask for deleted names
// and expect the last component back exactly as they spelled it.
std::string Mapa(const std::string &windows)
{
    std::string p;
    EXPECT_TRUE(KxRutaAPosix(windows.c_str(), p)) << windows;
    return p;
}

// The temporary stream closes at the end of the statement, so the file is complete before the next
// lookup. No folder is created here, so the parent must already exist.
void Crea(const fs::path &p)
{
    std::ofstream(p) << "x";
}
} // namespace

TEST_F(Win32Test, KeptListingsFollowChangesMadeOutsideTheLayer)
{
    const fs::path c = dir / "Simbols";
    fs::create_directories(c);
    for (int i = 0; i < 300; ++i)
        Crea(c / ("Simbol" + std::to_string(i) + ".txt"));
    // The first lookup reads the folder; the rest use what was kept.
    EXPECT_EQ(Mapa("q:\\SIMBOLS\\simbol7.TXT"), (c / "Simbol7.txt").string());

    struct CAS
    {
        const char *que;
        std::function<void()> canvi;
        const char *cerca;
        fs::path esperat;
    };
    // The cases run in order on one folder and build on each other: "Nou.Txt" is created, then
    // renamed, then looked up under its old name with no further change. Where no entry matches,
    // the expected path ends in the spelling asked for, such as NOU.TXT.
    const std::vector<CAS> casos = {
        {"created outside", [&] { Crea(c / "Nou.Txt"); }, "q:\\simbols\\NOU.TXT", c / "Nou.Txt"},
        {"renamed outside", [&] { fs::rename(c / "Nou.Txt", c / "Altre.txt"); }, "q:\\simbols\\ALTRE.TXT",
         c / "Altre.txt"},
        {"old name gone", [] {}, "q:\\simbols\\NOU.TXT", c / "NOU.TXT"},
        {"removed outside", [&] { fs::remove(c / "Simbol9.txt"); }, "q:\\simbols\\SIMBOL9.TXT", c / "SIMBOL9.TXT"},
        {"moved in from another folder",
         [&]
         {
             // The file is made in a sibling folder, so the folder under test gains an entry
             // through a rename alone.
             fs::create_directories(dir / "Altres");
             Crea(dir / "Altres" / "Vingut.txt");
             fs::rename(dir / "Altres" / "Vingut.txt", c / "Vingut.txt");
         },
         "q:\\simbols\\vingut.TXT", c / "Vingut.txt"},
        {"a folder made outside", [&] { fs::create_directory(c / "Sub"); }, "q:\\simbols\\SUB", c / "Sub"},
        {"created and removed at once",
         [&]
         {
             // The folder ends with the same names it had before, and the short-lived one must not
             // be found.
             Crea(c / "Breu.txt");
             fs::remove(c / "Breu.txt");
         },
         "q:\\simbols\\BREU.TXT", c / "BREU.TXT"},
    };
    for (const CAS &k : casos)
    {
        k.canvi();
        EXPECT_EQ(Mapa(k.cerca), k.esperat.string()) << k.que;
    }
}

TEST_F(Win32Test, AFolderReplacedUnderTheSamePathIsReadAgain)
{
    fs::create_directories(dir / "A");
    Crea(dir / "A" / "Vell.txt");
    EXPECT_EQ(Mapa("q:\\a\\VELL.TXT"), (dir / "A" / "Vell.txt").string());

    // Removed and made again.
    fs::remove_all(dir / "A");
    // The new folder has the old path, and a file system may even reuse the inode number, so
    // neither is enough to tell that a kept listing still holds.
    fs::create_directories(dir / "A");
    Crea(dir / "A" / "Nou.txt");
    EXPECT_EQ(Mapa("q:\\a\\NOU.TXT"), (dir / "A" / "Nou.txt").string());
    EXPECT_EQ(Mapa("q:\\a\\VELL.TXT"), (dir / "A" / "VELL.TXT").string());

    // Renamed away, another put in its place: the path names the new one.
    fs::rename(dir / "A", dir / "B");
    // From here the folder listed earlier as "A" is reached as "B", and "A" is a different folder
    // holding only Tercer.txt.
    fs::create_directories(dir / "A");
    Crea(dir / "A" / "Tercer.txt");
    EXPECT_EQ(Mapa("q:\\a\\TERCER.TXT"), (dir / "A" / "Tercer.txt").string());
    EXPECT_EQ(Mapa("q:\\a\\NOU.TXT"), (dir / "A" / "NOU.TXT").string());
    Crea(dir / "B" / "Quart.txt");
    EXPECT_EQ(Mapa("q:\\b\\QUART.TXT"), (dir / "B" / "Quart.txt").string());

    // Through a link whose target changes.
    fs::create_directory_symlink(dir / "A", dir / "Enllac");
    // The result keeps the link's own name in the path; only the file name takes its case from the
    // target folder.
    EXPECT_EQ(Mapa("q:\\Enllac\\tercer.txt"), (dir / "Enllac" / "Tercer.txt").string());
    // This removes the link itself and leaves folder "A" and its contents alone.
    fs::remove(dir / "Enllac");
    // The same link path now leads to "B", which holds Nou.txt and Quart.txt, so TERCER.TXT finds
    // no match and comes back as asked.
    fs::create_directory_symlink(dir / "B", dir / "Enllac");
    EXPECT_EQ(Mapa("q:\\Enllac\\quart.TXT"), (dir / "Enllac" / "Quart.txt").string());
    EXPECT_EQ(Mapa("q:\\Enllac\\TERCER.TXT"), (dir / "Enllac" / "TERCER.TXT").string());
}

TEST_F(Win32Test, NamesThatDifferInCaseAloneGiveTheOneTheFolderListsFirst)
{
    // The first three names are separate files only on a case-sensitive file system, which this
    // test needs.
    for (const char *n : {"Doble.txt", "DOBLE.TXT", "doble.Txt", "Sol.txt"})
        Crea(dir / n);
    EXPECT_EQ(Mapa("q:\\SOL.TXT"), (dir / "Sol.txt").string());
    // Reads the folder afresh on each call, so the expected name follows the order readdir gives
    // at that moment, not a sorted one. It is called only while a matching file is left; with none
    // it would return the folder itself.
    auto Primer = [&]
    {
        DIR *d = opendir(dir.c_str());
        std::string primer;
        while (struct dirent *e = readdir(d))
            if (KxIgualsSenseCas1252(e->d_name, "doble.txt"))
            {
                // The name is copied because the entry belongs to the directory stream, which is
                // closed before returning.
                primer = e->d_name;
                break;
            }
        closedir(d);
        return (dir / primer).string();
    };
    EXPECT_EQ(Mapa("q:\\dOBLE.txt"), Primer());
    // Each removal takes away the answer just given, so the next lookup must move on to another
    // match. After three removals none is left and the asked spelling returns.
    fs::remove(Primer());
    EXPECT_EQ(Mapa("q:\\dOBLE.txt"), Primer());
    fs::remove(Primer());
    EXPECT_EQ(Mapa("q:\\dOBLE.txt"), Primer());
    fs::remove(Primer());
    EXPECT_EQ(Mapa("q:\\dOBLE.txt"), (dir / "dOBLE.txt").string());
}

TEST_F(Win32Test, MoreFoldersThanAreKeptAreAllLookedUpRight)
{
    for (int i = 0; i < 100; ++i)
    {
        fs::create_directories(dir / ("C" + std::to_string(i)));
        Crea(dir / ("C" + std::to_string(i)) / "Fitxer.Txt");
    }
    // Room for fewer folders than there are, then for fewer names.
    const struct
    {
        size_t carpetes, noms;
    } limits[] = {{64, 0}, {0, 150}, {1, 1}, {0, 0}};
    for (const auto &l : limits)
    {
        SCOPED_TRACE(std::to_string(l.carpetes) + " folders, " + std::to_string(l.noms) + " names");
        // Forgetting first means no listing kept under the previous pair of limits can answer in
        // this round.
        KxOblidaLlistesCarpetes();
        KxLimitaLlistesCarpetes(l.carpetes, l.noms);
        // The second pass asks again for every folder of the first, whether or not its listing was
        // kept within the limits.
        for (int volta = 0; volta < 2; ++volta)
            for (int i = 0; i < 100; ++i)
                EXPECT_EQ(Mapa("q:\\c" + std::to_string(i) + "\\FITXER.TXT"),
                          (dir / ("C" + std::to_string(i)) / "Fitxer.Txt").string());
    }
    // Forgetting them changes no answer.
    KxOblidaLlistesCarpetes();
    EXPECT_EQ(Mapa("q:\\c5\\fitxer.txt"), (dir / "C5" / "Fitxer.Txt").string());
}

// Dated work folders, their clean-up by age, the deletion of old files and folder copies, under a
// fixed clock and a pinned time zone.
#include "filetools_support.h"

#include "general/paths.h"
#include "general/random.h"
#include "general/work_folders.h"
#include "win32/files.h"

#include <cstring>
#include <regex>
#include <set>

using namespace kxeines;

namespace
{
// 2005-03-15 12:00:00 UTC.
const time_t ARA = 1110888000;
// Stands in for the system clock, so that dates and ages are the same on each run.
time_t Rellotge()
{
    return ARA;
}

class DirectorisDatatsTest : public EinesFitxersTest
{
  protected:
    void SetUp() override
    {
        EinesFitxersTest::SetUp();
        // The clock is installed before the test body runs; the folder dates and file ages below
        // are all reckoned from ARA.
        FixaRellotgeDirectorisDatats(Rellotge);
    }

    // Lists one level only, as a set, because directory iteration has no fixed order.
    std::set<std::string> Entrades(const fs::path &relatiu = "") const
    {
        std::set<std::string> s;
        for (const auto &e : fs::directory_iterator(dir / relatiu))
            s.insert(e.path().filename().string());
        return s;
    }
};

TEST_F(DirectorisDatatsTest, CreatesUniqueDatedFolders)
{
    // Late evening in UTC is already the next day east of it.
    for (const char *tz : {"UTC0", "<+14>-14"})
    {
        // ARA is noon UTC, which is 02:00 on the 16th at fourteen hours east. In this notation the
        // sign is reversed, so -14 means east.
        ZonaHoraria zona(tz);
        const std::string prefix = strcmp(tz, "UTC0") == 0 ? "20050315-" : "20050316-";
        char a[MIDA_CAMI], b[MIDA_CAMI];
        // Compares addresses: on success the function returns the buffer it was given.
        ASSERT_EQ(a, CreaDirectoriDatatUnic(Nom("").c_str(), a));
        ASSERT_EQ(b, CreaDirectoriDatatUnic(Nom("").c_str(), b));
        // Both names carry the same date under the fixed clock, so the 30 characters after the
        // hyphen must make the difference.
        EXPECT_NE(std::string(a), std::string(b));
        for (const char *cami : {a, b})
        {
            std::string base = std::string(cami).substr(std::string(cami).rfind('\\') + 1);
            EXPECT_TRUE(std::regex_match(base, std::regex(prefix + "[0-9A-Z]{30}"))) << cami;
            EXPECT_EQ(Nom(base), std::string(cami));
            EXPECT_TRUE(fs::is_directory(dir / base)) << cami;
        }
    }
}

TEST_F(DirectorisDatatsTest, LeavesTheProcessGeneratorAlone)
{
    // Draws a number, seeds again with the same value, creates a folder and draws once more. The
    // numbers match only if the creation took nothing from the shared generator.
    FixaLlavorAtzar(1234);
    int32_t esperat = DonaEnterAtzar(0x7FFFFFFF);
    FixaLlavorAtzar(1234);
    char cami[MIDA_CAMI];
    ASSERT_NE(nullptr, CreaDirectoriDatatUnic(Nom("").c_str(), cami));
    EXPECT_EQ(esperat, DonaEnterAtzar(0x7FFFFFFF));
}

TEST_F(DirectorisDatatsTest, AParentThatDoesNotExistGivesNull)
{
    char cami[MIDA_CAMI];
    // The parent is not created on the way.
    EXPECT_EQ(nullptr, CreaDirectoriDatatUnic(Nom("absent").c_str(), cami));
    EXPECT_FALSE(fs::exists(dir / "absent"));
}

TEST_F(DirectorisDatatsTest, RemovesOldDatedFolders)
{
    ZonaHoraria zona("UTC0");
    // With 2 days the 12th goes and the 14th stays. With 0 the folder of the current day goes too,
    // and with -1 also that of the next day. Names without eight digits and a hyphen stay whatever
    // their age.
    struct Cas
    {
        int dies;
        std::set<std::string> queden;
    } casos[] = {
        {2,
         {"20050314-B", "20050315-A", "20050316-C", "2005x315-D", "20050315_E", "20050310-G", "altre",
          "f.txt"}},
        {0, {"20050316-C", "2005x315-D", "20050315_E", "20050310-G", "altre", "f.txt"}},
        {-1, {"2005x315-D", "20050315_E", "20050310-G", "altre", "f.txt"}},
    };
    for (const Cas &c : casos)
    {
        // The whole tree is rebuilt, since the previous case has deleted part of it.
        fs::remove_all(dir);
        for (const char *carpeta :
             {"20050315-A", "20050314-B", "20050316-C", "2005x315-D", "20050315_E", "altre"})
            Escriu(fs::path(carpeta) / "dins.txt", "x");
        Escriu("20050312-F/a.txt", "x");
        Escriu("20050312-F/b.txt", "x");
        Escriu("20050310-G/sub/c.txt", "x"); // a folder inside keeps it
        Escriu("f.txt", "x");
        // The result is 0 even though 20050310-G could not be removed.
        EXPECT_EQ(0, EsborraDirectorisDatatsAntics(Nom("").c_str(), c.dies));
        EXPECT_EQ(c.queden, Entrades()) << c.dies;
    }
    EXPECT_EQ(std::set<std::string>{"sub"}, Entrades("20050310-G"));
}

TEST_F(DirectorisDatatsTest, ALinkedDatedFolderGoesAlone)
{
    ZonaHoraria zona("UTC0");
    Escriu("fora/valuable.txt", "x");
    fs::create_directories(dir / "treball");
    // The link carries an old dated name, but what it points to lies outside the work folder. The
    // link must go without its target being emptied.
    fs::create_directory_symlink(dir / "fora", dir / "treball" / "20050101-ENLLAC");
    EXPECT_EQ(0, EsborraDirectorisDatatsAntics(Nom("treball").c_str(), 0));
    EXPECT_TRUE(Entrades("treball").empty());
    EXPECT_TRUE(fs::exists(dir / "fora" / "valuable.txt"));
}

TEST_F(DirectorisDatatsTest, DeletesOldFiles)
{
    // Any zone, with or without summer time: the age is the same.
    for (const char *tz : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "<-03>3"})
    {
        ZonaHoraria zona(tz);
        fs::remove_all(dir);
        struct Fitxer
        {
            // The age is in seconds before ARA, so a negative one lies in the future. The limit of
            // 60 minutes is inclusive: 3600 seconds is deleted and 3599 is kept. The hidden file
            // stays although it is a day old.
            const char *nom;
            time_t edat;
            bool queda;
        } fitxers[] = {
            {"vell.tmp", 3600, false},   {"jove.tmp", 3599, true},   {"antic.tmp", 86400 * 400, false},
            {".ocult.tmp", 86400, true}, {"futur.tmp", -7200, true},
        };
        for (const Fitxer &f : fitxers)
        {
            Escriu(f.nom, "x");
            FixaHoraEscriptura(f.nom, ARA - f.edat);
        }
        Escriu("sub/vell.tmp", "x");
        // Set after the file inside is written, because creating an entry updates the time of its
        // folder. The folder is old enough, yet neither it nor its content is touched.
        FixaHoraEscriptura("sub", ARA - 86400);
        EXPECT_EQ(0, EsborraFitxersAntics(Nom("").c_str(), 60, 0));
        std::set<std::string> queden = {"sub"};
        for (const Fitxer &f : fitxers)
            if (f.queda) queden.insert(f.nom);
        EXPECT_EQ(queden, Entrades()) << tz;
    }
}

TEST_F(DirectorisDatatsTest, TheNameLengthChoosesTheFiles)
{
    ZonaHoraria zona("UTC0");
    for (const char *nom : {"abc.tmp", "abcdefgh.tmp", "12345678.dbf"})
    {
        Escriu(nom, "x");
        FixaHoraEscriptura(nom, ARA - 86400 * 1000);
    }
    Escriu("sistema.tmp", "x");
    FixaHoraEscriptura("sistema.tmp", ARA - 86400);
    SetFileAttributes(Nom("sistema.tmp").c_str(), FILE_ATTRIBUTE_SYSTEM);
    // The attribute is read back because the storage below may not keep it; the file is expected
    // to survive only if it does.
    bool sistema = (GetFileAttributes(Nom("sistema.tmp").c_str()) & FILE_ATTRIBUTE_SYSTEM) != 0;

    // With 12 as the last argument the two names of twelve characters are deleted and the shorter
    // abc.tmp stays.
    EXPECT_EQ(0, EsborraFitxersAntics(Nom("").c_str(), 0, 12));
    std::set<std::string> esperat = {"abc.tmp"};
    if (sistema) esperat.insert("sistema.tmp");
    EXPECT_EQ(esperat, Entrades());

    // A null or blank folder is refused with 1.
    EXPECT_EQ(1, EsborraFitxersAntics(nullptr, 0, 0));
    EXPECT_EQ(1, EsborraFitxersAntics("  ", 0, 0));
}

TEST_F(DirectorisDatatsTest, CopiesTheFilesOfAFolder)
{
    Escriu("origen/a.txt", "A");
    Escriu("origen/b.dat", "B");
    Escriu("origen/.ocult", "H");
    Escriu("origen/sub/c.txt", "C");
    Escriu("desti/a.txt", "vell");
    // Copies visible files only and does not enter sub. The a.txt already in the target is
    // overwritten.
    EXPECT_EQ(0, CopiaFitxersDirectori(Nom("origen").c_str(), Nom("desti").c_str()));
    EXPECT_EQ((std::set<std::string>{"a.txt", "b.dat"}), Entrades("desti"));
    EXPECT_EQ("A", Llegeix("desti/a.txt"));
    EXPECT_EQ("B", Llegeix("desti/b.dat"));

    // A missing target is an error and is not created, whereas a missing source just leaves
    // nothing to copy and gives 0.
    EXPECT_EQ(1, CopiaFitxersDirectori(Nom("origen").c_str(), Nom("absent").c_str()));
    EXPECT_FALSE(fs::exists(dir / "absent"));
    EXPECT_EQ(0, CopiaFitxersDirectori(Nom("buit").c_str(), Nom("desti").c_str()));
    EXPECT_TRUE(Caixes().empty());
}
} // namespace

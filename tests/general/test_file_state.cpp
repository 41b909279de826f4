// File signatures, their comparison codes, the report of a missing file and the open-file budget.
#include "filetools_support.h"

#include "general/file_state.h"
#include "general/file_system.h"
#include "win32/files.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>

using namespace kxeines;

namespace
{
// Fixture whose helper turns a file name into its signature; the tests take signatures before and
// after a change, compare them, and then check the boxes shown along the way.
class EstatFitxerTest : public EinesFitxersTest
{
  protected:
    ESTAT_FITXER Estat(const char *nom)
    {
        ESTAT_FITXER e;
        // The filler bytes make a field that DonaEstatFitxer leaves unset show up as 0xAB, not as
        // a zero that happens to look right.
        memset(&e, 0xAB, sizeof e);
        EXPECT_EQ(1, DonaEstatFitxer(Nom(nom).c_str(), &e, 0)) << nom;
        return e;
    }
};

const time_t T0 = 1110897000; // 2005-03-15 14:30:00 UTC

TEST_F(EstatFitxerTest, TakesTheSignatureOfAFile)
{
    // The hour and minute expected below are those of T0 in UTC, so the result must not depend on
    // the zone of the machine.
    ZonaHoraria zona("UTC0");
    Escriu("a.dbf", std::string(1234, 'x'));
    FixaHoraEscriptura("a.dbf", T0);
    ESTAT_FITXER e = Estat("a.dbf");
    EXPECT_EQ(1, e.existeix);
    EXPECT_EQ(1234u, e.mida);
    EXPECT_EQ(0u, e.atributs & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(2005, e.data_escriptura.wYear);
    EXPECT_EQ(3, e.data_escriptura.wMonth);
    EXPECT_EQ(15, e.data_escriptura.wDay);
    EXPECT_EQ(14, e.data_escriptura.wHour);
    EXPECT_EQ(30, e.data_escriptura.wMinute);
    EXPECT_EQ(0, ComparaEstatsFitxer(&e, &e));
    // For a file that exists, the other values of the last argument must give a signature equal to
    // the one taken with 0.
    for (int refresc : {1, 2})
    {
        ESTAT_FITXER r;
        EXPECT_EQ(1, DonaEstatFitxer(Nom("a.dbf").c_str(), &r, refresc));
        EXPECT_EQ(0, ComparaEstatsFitxer(&e, &r));
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(EstatFitxerTest, ComparisonCodesGiveTheFirstDifference)
{
    ZonaHoraria zona("UTC0");
    // The codes rank the differences: 4 for size, 3 for date, 2 for time of day, 1 for attributes,
    // 0 for none. The third row changes size, day and read-only state together and still expects
    // 4, because the first difference found wins.
    struct Cas
    {
        const char *descripcio;
        size_t mida;
        time_t segons;
        long nanosegons;
        bool nomes_lectura;
        int esperat;
    } casos[] = {
        {"unchanged", 100, T0, 0, false, 0},
        {"touched within the same second", 100, T0, 700000000, false, 0},
        {"one byte more, whatever else changed", 101, T0 + 86400, 0, true, 4},
        {"another day", 100, T0 + 86400, 0, false, 3},
        {"another second", 100, T0 + 1, 0, false, 2},
        {"another minute", 100, T0 + 60, 0, false, 2},
        {"read-only now", 100, T0, 0, true, 1},
    };
    for (const Cas &c : casos)
    {
        Escriu("a.dbf", std::string(100, 'x'));
        // The earlier signature is taken 0.2 s into the second. The row at 0.7 s must still
        // compare as 0, while the row one whole second later gives 2.
        FixaHoraEscriptura("a.dbf", T0, 200000000);
        ESTAT_FITXER abans = Estat("a.dbf");
        // The content changes from x to y in each row, so the rows expecting 0 also show that
        // content is not compared. The time is set after the write, since writing would replace
        // it.
        Escriu("a.dbf", std::string(c.mida, 'y'));
        FixaHoraEscriptura("a.dbf", c.segons, c.nanosegons);
        if (c.nomes_lectura)
        {
            ASSERT_EQ(0, chmod((dir / "a.dbf").c_str(), 0444));
        }
        ESTAT_FITXER despres = Estat("a.dbf");
        EXPECT_EQ(c.esperat, ComparaEstatsFitxer(&abans, &despres)) << c.descripcio;
        // Gives back write permission so that the next row can rewrite the file.
        chmod((dir / "a.dbf").c_str(), 0644);
    }
}

TEST_F(EstatFitxerTest, AMissingFileIsReportedAndComparesAsUnchanged)
{
    const std::string absent = Nom("absent.dbf");
    ESTAT_FITXER e;
    EXPECT_EQ(0, DonaEstatFitxer(absent.c_str(), &e, 2));
    EXPECT_EQ(0, e.existeix);
    EXPECT_EQ(
        std::vector<std::string>{"[" + absent + "]\nfindfirst error. Path/file missing. Path/file missing."},
        Caixes());

    Escriu("a.dbf", "x");
    ESTAT_FITXER present = Estat("a.dbf");
    // A missing file on either side gives 0, so a caller must look at existeix to notice that a
    // file appeared or went away.
    EXPECT_EQ(0, ComparaEstatsFitxer(&e, &present));
    EXPECT_EQ(0, ComparaEstatsFitxer(&present, &e));

    // A missing folder: the system says "path not found".
    KxGravadoraBuida();
    const std::string sense_carpeta = Nom("no/hi/es.dbf");
    EXPECT_EQ(0, DonaEstatFitxer(sense_carpeta.c_str(), &e, 0));
    EXPECT_EQ(
        std::vector<std::string>{"[" + sense_carpeta + "]\nfindfirst error. Path/file missing. DOS Error 3."},
        Caixes());
}

TEST_F(EstatFitxerTest, TheSwitchTurnsTrackingOff)
{
    Escriu("a.dbf", "x");
    ESTAT_FITXER a = Estat("a.dbf");
    Escriu("a.dbf", "xyz");
    ESTAT_FITXER b = Estat("a.dbf");
    // Shows that the two signatures do differ, 1 byte against 3, so the 0 below can only come from
    // the switch.
    EXPECT_EQ(4, ComparaEstatsFitxer(&a, &b));

    SENSE_ESTAT_FITXERS = 1;
    EXPECT_EQ(0, ComparaEstatsFitxer(&a, &b));
    ESTAT_FITXER c;
    // Starts at 1 so that the 0 checked below proves the call writes the field. With the switch
    // on, even an absent file returns 1 and shows no box.
    c.existeix = 1;
    EXPECT_EQ(1, DonaEstatFitxer(Nom("absent.dbf").c_str(), &c, 0));
    EXPECT_EQ(0, c.existeix);
    EXPECT_TRUE(Caixes().empty());
}

// Uses up the process's descriptors under a low soft limit; the destructor gives them back.
class DescriptorsEsgotats
{
  public:
    DescriptorsEsgotats(rlim_t tou, rlim_t dur)
    {
        getrlimit(RLIMIT_NOFILE, &abans_);
        struct rlimit l = {tou, dur};
        ok_ = setrlimit(RLIMIT_NOFILE, &l) == 0;
        // Opens descriptors until the system refuses one; if the limit could not be set, ok_ stops
        // the loop before the first open.
        for (int fd; ok_ && (fd = open("/dev/null", O_RDONLY)) >= 0;)
            oberts_.push_back(fd);
    }
    ~DescriptorsEsgotats()
    {
        for (int fd : oberts_)
            close(fd);
        setrlimit(RLIMIT_NOFILE, &abans_);
    }
    // An empty list would mean that the new limit left no room from the start, and so that nothing
    // was used up here.
    bool ok() const { return ok_ && !oberts_.empty(); }

  private:
    struct rlimit abans_;
    bool ok_;
    std::vector<int> oberts_;
};

TEST_F(EstatFitxerTest, RunningOutOfHandlesRaisesTheBudget)
{
    Escriu("d/a.dbf", "x");
    const std::string patro = Nom("d/*.dbf"); // listing the folder takes a descriptor
    struct rlimit limit;
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &limit));
    // The limit bounds descriptor numbers, not how many are open, so what counts is the highest
    // one in use plus one. With 0, 1, 2 and 7 open, this gives 8.
    rlim_t ara = 0;
    for (int fd = 0; fd < 4096; fd++)
        if (fcntl(fd, F_GETFD) != -1) ara = fd + 1;
    // Above the first request (the initial budget of 20 plus 10), so that the first raise finds
    // more handles than the budget without granting any.
    const rlim_t sota = std::max<rlim_t>(ara, 30) + 10;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < sota + 100) GTEST_SKIP() << "hard limit too low";
    ESTAT_FITXER e;
    // Declared outside the block so that the result outlives the shortage: the checks run once the
    // descriptors are closed again.
    int r;
    {
        DescriptorsEsgotats esgotats(sota, limit.rlim_max);
        ASSERT_TRUE(esgotats.ok());
        r = DonaEstatFitxer(patro.c_str(), &e, 0);
    }
    EXPECT_EQ(1, r);
    EXPECT_EQ(1, e.existeix);
    std::vector<std::string> caixes = Caixes();
    ASSERT_EQ(2u, caixes.size());
    // With nothing open above descriptor 29, sota is 40. The first raise asks for 30 and finds 40
    // already there, which frees nothing; the second reaches 50, the listing succeeds, and 50
    // stays as the budget.
    EXPECT_EQ(std::to_string(sota) + " handles available", caixes[0]);
    EXPECT_EQ(std::to_string(sota + 10) + " handles available", caixes[1]);
    EXPECT_EQ(sota + 10, DonaPressupostHandles());
}

TEST_F(EstatFitxerTest, NoMoreHandlesToHaveIsReported)
{
    Escriu("d/a.dbf", "x");
    const std::string patro = Nom("d/*.dbf");
    rlim_t ara = 0;
    for (int fd = 0; fd < 4096; fd++)
        if (fcntl(fd, F_GETFD) != -1) ara = fd + 1;
    // At least 35, so still above the first request of 30: the first raise reports the handles
    // already there, as in the previous test.
    const rlim_t sostre = std::max<rlim_t>(ara, 30) + 5;
    ESTAT_FITXER e;
    int r;
    {
        // The hard limit leaves nothing to raise.
        DescriptorsEsgotats esgotats(sostre, sostre);
        ASSERT_TRUE(esgotats.ok());
        r = DonaEstatFitxer(patro.c_str(), &e, 0);
    }
    EXPECT_EQ(0, r);
    EXPECT_EQ(0, e.existeix);
    std::vector<std::string> caixes = Caixes();
    ASSERT_EQ(3u, caixes.size());
    // Both raises report the same number, since the soft limit already equals the hard one; the
    // call then gives up and the third box names the file pattern and the error.
    EXPECT_EQ(std::to_string(sostre) + " handles available", caixes[0]);
    EXPECT_EQ(std::to_string(sostre) + " handles available", caixes[1]);
    EXPECT_EQ(
        "[" + patro +
            "]\nfindfirst error. Too many open files. Parameter FILES or FILEHANDLES too low? DOS Error 4.",
        caixes[2]);
}
} // namespace

/*
 * Converts HTTP dates to ISO texts and writes HTTP dates from a SYSTEMTIME, a file or the clock.
 * The reader, ConverteixDataHTTPaISO, cuts up the text it is given, so the tests pass it through
 * AISO, which works on a copy. The same helper reads back what the writers produce, which checks
 * the two directions against each other.
 */
#include "test_internet_support.h"

#include "general/http_dates.h"

#include <sys/time.h>

namespace kxinet
{
namespace
{
using DatesHTTPTest = InternetTest;

// The return value is 0 even for texts that are not dates; those show as an empty result. The
// output is filled with 'x' first, so a missing terminator would spoil the comparison.
std::string AISO(const char *data)
{
    std::string copia = data;
    char sortida[MIDA_DATA_HTTP];
    memset(sortida, 'x', sizeof sortida);
    EXPECT_EQ(0, ConverteixDataHTTPaISO(copia.data(), sortida));
    return sortida;
}

TEST_F(DatesHTTPTest, DatesInEveryZoneFormBecomeISOTexts)
{
    // A two-digit year gets 20 in front, so 94 is 2094. Months go by their first three letters
    // with exact case: "November" works, "nov" gives zeros for month, day and time. An incomplete
    // time becomes 00:00:00 without a zone. No zone at all means Z, but one that is not
    // recognised, such as "gmt", J or +1601, leaves the suffix out. Single letters follow the
    // military zones, A being -01:00 and N +01:00.
    const char *casos[][2] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", "1994-11-06T08:49:37Z"},
        {"Sun, 06 Nov 1994 08:49:37 UT", "1994-11-06T08:49:37Z"},
        {"Sun, 06 Nov 1994 08:49:37 Z", "1994-11-06T08:49:37Z"},
        {"Tue, 15 Nov 94 08:12:31 EST", "2094-11-15T08:12:31-05:00"},
        {"Sun, 06 Nov 1994 08:49:37 EDT", "1994-11-06T08:49:37-04:00"},
        {"Sun, 06 Nov 1994 08:49:37 CST", "1994-11-06T08:49:37-06:00"},
        {"Sun, 06 Nov 1994 08:49:37 CDT", "1994-11-06T08:49:37-05:00"},
        {"Sun, 06 Nov 1994 08:49:37 MST", "1994-11-06T08:49:37-07:00"},
        {"Sun, 06 Nov 1994 08:49:37 MDT", "1994-11-06T08:49:37-06:00"},
        {"Sun, 06 Nov 1994 08:49:37 PST", "1994-11-06T08:49:37-08:00"},
        {"Sun, 06 Nov 1994 08:49:37 PDT", "1994-11-06T08:49:37-07:00"},
        {"Sun, 06 Nov 1994 08:49:37 CET", "1994-11-06T08:49:37+01:00"},
        {"Sun, 06 Nov 1994 08:49:37 CEST", "1994-11-06T08:49:37+02:00"},
        {"Sun, 06 Nov 1994 08:49:37 +0200", "1994-11-06T08:49:37+02:00"},
        {"Sun, 06 Nov 1994 08:49:37 -0930", "1994-11-06T08:49:37-09:30"},
        {"Sun, 06 Nov 1994 08:49:37 +1601", "1994-11-06T08:49:37"},
        {"Sun, 06 Nov 1994 08:49:37 A", "1994-11-06T08:49:37-01:00"},
        {"Sun, 06 Nov 1994 08:49:37 M", "1994-11-06T08:49:37-12:00"},
        {"Sun, 06 Nov 1994 08:49:37 N", "1994-11-06T08:49:37+01:00"},
        {"Sun, 06 Nov 1994 08:49:37 Y", "1994-11-06T08:49:37+12:00"},
        {"Sun, 06 Nov 1994 08:49:37 J", "1994-11-06T08:49:37"},
        {"Sun, 06 Nov 1994 08:49:37 gmt", "1994-11-06T08:49:37"},
        {"Sun, 06 Nov 1994 08:49:37", "1994-11-06T08:49:37Z"},
        {"Sun, 06 Nov 1994 08:49:375", "1994-11-06T00:00:00"},
        {"Sun, 06 Nov 1994 08:49", "1994-11-06T00:00:00"},
        {"Sun, 06 Nov 1994 08", "1994-11-06T00:00:00"},
        {"Sun, 06 Nov 1994", ""},
        {"Sunday, 06-Nov-94 08:49:37 GMT", ""},
        {"Sun, 06 nov 1994 08:49:37 GMT", "1994-00-00T00:00:00Z"},
        {"Sun, 06 November 1994 08:49:37 GMT", "1994-11-06T08:49:37Z"},
        {"Sun, 06 Nov 199 08:49:37 GMT", ""},
        {"", ""},
    };
    for (const auto &c : casos)
        EXPECT_EQ(c[1], AISO(c[0])) << c[0];
    char sortida[MIDA_DATA_HTTP];
    EXPECT_EQ(0, ConverteixDataHTTPaISO(nullptr, sortida));
    EXPECT_STREQ("", sortida);
}

TEST_F(DatesHTTPTest, TextIsCutAtTheSeparatorsFound)
{
    char text[] = "Sun, 06 Nov 1994 08:49:37 GMT";
    char sortida[MIDA_DATA_HTTP];
    ConverteixDataHTTPaISO(text, sortida);
    // NULs replace the separators in the caller's text: offset 4 after "Sun,", offset 7 after
    // "06". The zone starts at 26 and keeps the original terminator.
    EXPECT_STREQ("Sun,", text);
    EXPECT_STREQ("06", text + 5);
    EXPECT_STREQ("GMT", text + 26);
}

TEST_F(DatesHTTPTest, TimesAreWrittenAsWinInetWritesThemAndReadBack)
{
    SYSTEMTIME a = {1994, 11, 3, 6, 8, 49, 37, 500}; // a wrong weekday is not taken
    SYSTEMTIME b = {2000, 2, 0, 29, 23, 59, 59, 0};
    const char *da = DonaDataHTTP(&a);
    const char *db = DonaDataHTTP2(&b);
    EXPECT_STREQ("Sun, 06 Nov 1994 08:49:37 GMT", da);
    EXPECT_STREQ("Tue, 29 Feb 2000 23:59:59 GMT", db);
    EXPECT_STREQ("Sun, 06 Nov 1994 08:49:37 GMT", da); // the second buffer is another
    EXPECT_EQ("2000-02-29T23:59:59Z", AISO(db));
    // 2001 is not a leap year, so 29 February gives an empty text, without a message box.
    SYSTEMTIME dolent = {2001, 2, 0, 29, 0, 0, 0, 0};
    EXPECT_STREQ("", DonaDataHTTP(&dolent));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DatesHTTPTest, FileDatesAndTheCurrentTime)
{
    fs::path f = dir / "dated.txt";
    Escriu(f, "x");
    // 784111777 seconds after the Unix epoch is 1994-11-06 08:49:37 UTC. The second entry is the
    // modification time.
    struct timeval tv[2] = {{784111777, 0}, {784111777, 0}};
    ASSERT_EQ(0, utimes(f.c_str(), tv));
    EXPECT_STREQ("Sun, 06 Nov 1994 08:49:37 GMT", DonaDataHTTPFitxer(Windows(f).c_str()));
    EXPECT_STREQ("", DonaDataHTTPFitxer(Windows(dir / "absent.txt").c_str()));
    // Now: an RFC 1123 text of the current UTC day, read back into an ISO text.
    time_t ara = time(nullptr);
    std::string text = DonaDataHTTPFitxer(nullptr);
    ASSERT_EQ(29u, text.size()) << text;
    std::string iso = AISO(text.c_str());
    struct tm tm;
    gmtime_r(&ara, &tm);
    char dia[16];
    strftime(dia, sizeof dia, "%Y-%m-%d", &tm);
    // The day is taken before and after the call, and either one is accepted, so a run across
    // midnight UTC does not fail.
    time_t despres = time(nullptr);
    struct tm tm2;
    gmtime_r(&despres, &tm2);
    char dia2[16];
    strftime(dia2, sizeof dia2, "%Y-%m-%d", &tm2);
    EXPECT_TRUE(iso.compare(0, 10, dia) == 0 || iso.compare(0, 10, dia2) == 0) << iso;
    EXPECT_EQ('Z', iso.back());
}
} // namespace
} // namespace kxinet

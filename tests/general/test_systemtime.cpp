// SYSTEMTIME operations: validation, comparisons, one-hour shifts, differences, conversions and
// the fixed-position timestamp texts.
#include "filetools_support.h"
#include "python_codecs.h"

#include "general/systemtime.h"

#include <cstring>

using namespace kxeines;

namespace
{
// Builds a value field by field with no checks, so rows can hold dates that do not exist. The
// weekday comes last and defaults to 0 whatever the date is; a test that cares about it must pass
// it. The casts narrow to 16 bits, which leaves test values such as 60, 1000 or 65535 unchanged.
SYSTEMTIME Temps(int any, int mes, int dia, int hora = 0, int minut = 0, int segon = 0, int ms = 0,
                 int setmana = 0)
{
    SYSTEMTIME t;
    t.wYear = static_cast<WORD>(any);
    t.wMonth = static_cast<WORD>(mes);
    t.wDayOfWeek = static_cast<WORD>(setmana);
    t.wDay = static_cast<WORD>(dia);
    t.wHour = static_cast<WORD>(hora);
    t.wMinute = static_cast<WORD>(minut);
    t.wSecond = static_cast<WORD>(segon);
    t.wMilliseconds = static_cast<WORD>(ms);
    return t;
}

// Writes all eight fields, weekday included, so comparing two of these strings compares the whole
// structure, and a failed expectation prints both dates readably. The widths are minimums: a wider
// number is printed in full.
std::string Text(const SYSTEMTIME &t)
{
    char text[64];
    snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u w%u", t.wYear, t.wMonth, t.wDay, t.wHour,
             t.wMinute, t.wSecond, t.wMilliseconds, t.wDayOfWeek);
    return text;
}

using SystemTimeTest = EinesFitxersTest;

TEST_F(SystemTimeTest, Validation)
{
    // Codes 1 to 7 follow the order year, month, day, hour, minute, second, millisecond; a null
    // text marks a valid date. The last row breaks year, month, day and hour together and still
    // expects 1, so the first bad field in that order decides. February 29 passes in 2004 and 2000
    // but gives 3 in 2005 and 1900, which covers the century rule.
    struct Cas
    {
        SYSTEMTIME t;
        int codi;
        const char *text;
    } casos[] = {
        {Temps(2004, 2, 29, 23, 59, 59, 999), 0, nullptr},
        {Temps(0, 1, 1), 1, "Invalid Year"},
        {Temps(2005, 0, 1), 2, "Invalid Month"},
        {Temps(2005, 13, 1), 2, "Invalid Month"},
        {Temps(2005, 2, 29), 3, "Invalid Day"},
        {Temps(2005, 4, 0), 3, "Invalid Day"},
        {Temps(2000, 2, 29), 0, nullptr},
        {Temps(1900, 2, 29), 3, "Invalid Day"},
        {Temps(2005, 1, 1, 24), 4, "Invalid Hour"},
        {Temps(2005, 1, 1, 0, 60), 5, "Invalid Minute"},
        {Temps(2005, 1, 1, 0, 0, 60), 6, "Invalid Second"},
        {Temps(2005, 1, 1, 0, 0, 0, 1000), 7, "Invalid Millisecond"},
        {Temps(0, 13, 0, 24), 1, "Invalid Year"},
    };
    for (const Cas &c : casos)
    {
        // Rows with an error leave a message behind, and the next row begins by expecting none.
        KxGravadoraBuida();
        EXPECT_EQ(c.codi, ValidaSystemTime(&c.t, false)) << Text(c.t);
        EXPECT_TRUE(Caixes().empty());
        // The flag changes the reporting and not the result: with false no box appears, with true
        // the same code comes back and an invalid date shows exactly one box.
        EXPECT_EQ(c.codi, ValidaSystemTime(&c.t, true));
        if (c.text)
        {
            EXPECT_EQ(std::vector<std::string>{c.text}, Caixes());
        }
        else
        {
            EXPECT_TRUE(Caixes().empty());
        }
    }
}

TEST_F(SystemTimeTest, ComparisonsAndOneHourShifts)
{
    SYSTEMTIME a = Temps(2005, 3, 15, 10, 0, 0, 0, 2), b = Temps(2005, 3, 15, 10, 0, 0, 0, 5);
    EXPECT_EQ(0, ComparaSystemTime(&a, &b)); // the day of the week does not count
    // Each pair is decided by a different field. In the first one the earlier date has the larger
    // month, day and time, so the year must be weighed before them. The 9:60 row shows that an
    // out-of-range minute is still ordered and not refused.
    struct Ordre
    {
        SYSTEMTIME menor, major;
    } ordres[] = {
        {Temps(2004, 12, 31, 23, 59, 59, 999), Temps(2005, 1, 1)},
        {Temps(2005, 1, 31), Temps(2005, 2, 1)},
        {Temps(2005, 1, 1, 9), Temps(2005, 1, 1, 10)},
        {Temps(2005, 1, 1, 9, 59), Temps(2005, 1, 1, 9, 60)},
        {Temps(2005, 1, 1, 9, 9, 1), Temps(2005, 1, 1, 9, 9, 2)},
        {Temps(2005, 1, 1, 0, 0, 0, 1), Temps(2005, 1, 1, 0, 0, 0, 2)},
    };
    for (const Ordre &o : ordres)
    {
        EXPECT_EQ(-1, ComparaSystemTime(&o.menor, &o.major)) << Text(o.menor);
        // Swapping the arguments must flip the sign, which catches a comparison that looks at one
        // side alone.
        EXPECT_EQ(1, ComparaSystemTime(&o.major, &o.menor)) << Text(o.menor);
    }

    // The hour carries as far as needed: 23:30 on the 28th becomes 0:30 on the 29th, 23h on 28
    // February leads to the 29th in 2004 but to 1 March in 2005, and 31 December moves into the
    // next year. Minutes, seconds and milliseconds stay as they were.
    struct Suma
    {
        SYSTEMTIME abans, despres;
    } sumes[] = {
        {Temps(2005, 1, 28, 23, 30), Temps(2005, 1, 29, 0, 30)},
        {Temps(2004, 2, 28, 23), Temps(2004, 2, 29, 0)},
        {Temps(2005, 2, 28, 23), Temps(2005, 3, 1, 0)},
        {Temps(2005, 12, 31, 23), Temps(2006, 1, 1, 0)},
        {Temps(2005, 6, 30, 12, 5, 6, 7), Temps(2005, 6, 30, 13, 5, 6, 7)},
    };
    for (const Suma &s : sumes)
    {
        SYSTEMTIME t = s.abans;
        SumaUnaHoraSystemTime(&t);
        EXPECT_EQ(Text(s.despres), Text(t));
    }

    // Times exactly one hour apart count as equal in both directions, also across New Year. The
    // tolerance is not a range: 10:00:00.001 against 11:00 is one millisecond short of an hour and
    // gives -1, and 10:00 against 11:01 gives -1 as well. Equal times still give 0.
    struct Tolerant
    {
        SYSTEMTIME a, b;
        int esperat;
    } tolerants[] = {
        {Temps(2005, 3, 15, 10), Temps(2005, 3, 15, 11), 0},
        {Temps(2005, 3, 15, 11), Temps(2005, 3, 15, 10), 0},
        {Temps(2005, 3, 15, 10), Temps(2005, 3, 15, 11, 1), -1},
        {Temps(2005, 3, 15, 12, 0, 1), Temps(2005, 3, 15, 11), 1},
        {Temps(2005, 12, 31, 23, 30), Temps(2006, 1, 1, 0, 30), 0},
        {Temps(2005, 3, 15, 10, 0, 0, 1), Temps(2005, 3, 15, 11), -1},
        {Temps(2005, 3, 15, 10), Temps(2005, 3, 15, 10), 0},
    };
    for (const Tolerant &t : tolerants)
        EXPECT_EQ(t.esperat, ComparaSystemTimeTolerantHora(&t.a, &t.b)) << Text(t.a) << " " << Text(t.b);
}

TEST_F(SystemTimeTest, DifferencesInSeconds)
{
    // The result is the second time minus the first. Here b lies 0.5 s before a and gives 0; c
    // below lies 1.5 s before and gives -1, where rounding down would give -2.
    SYSTEMTIME a = Temps(2005, 3, 15, 10), b = Temps(2005, 3, 15, 9, 59, 59, 500);
    EXPECT_EQ(0, DiferenciaSegonsSystemTime(&a, &b)); // truncated towards zero
    SYSTEMTIME c = Temps(2005, 3, 15, 9, 59, 58, 500);
    EXPECT_EQ(-1, DiferenciaSegonsSystemTime(&a, &c));
    // A date with year 0 yields a marker instead of a difference: INT32_MIN when it is the first
    // argument, INT32_MAX when it is the second. The signs are not those of a very early date, so
    // callers cannot read them as an order.
    SYSTEMTIME sense_any = Temps(0, 3, 15);
    EXPECT_EQ(INT32_MIN, DiferenciaSegonsSystemTime(&sense_any, &a));
    EXPECT_EQ(INT32_MAX, DiferenciaSegonsSystemTime(&a, &sense_any));

    // Python supplies independent reference values, and its int() also cuts towards zero. The
    // first date is one day and one second after a, so 86401 is expected; the 1999 one has a
    // fraction and a negative sign, which tests the truncation again.
    std::vector<long long> v = EntersDePython("import datetime\n"
                                              "a = datetime.datetime(2005, 3, 15, 10)\n"
                                              "for b in [datetime.datetime(2005, 3, 16, 10, 0, 1), "
                                              "datetime.datetime(1999, 12, 31, 23, 59, 59, 999000),"
                                              " datetime.datetime(2024, 2, 29, 12)]:\n"
                                              "    print(int((b - a).total_seconds()))\n");
    ASSERT_EQ(3u, v.size());
    // These must repeat the Python dates in the same order, since the loop pairs them by index.
    SYSTEMTIME bs[] = {Temps(2005, 3, 16, 10, 0, 1), Temps(1999, 12, 31, 23, 59, 59, 999),
                       Temps(2024, 2, 29, 12)};
    for (size_t i = 0; i < 3; i++)
        EXPECT_EQ(v[i], DiferenciaSegonsSystemTime(&a, &bs[i])) << i;
    // Beyond 68 years the difference stays at the end of the range.
    SYSTEMTIME lluny = Temps(2100, 1, 1);
    SYSTEMTIME antic = Temps(1700, 1, 1);
    // The 400 years between both dates are 146097 days, or 12622780800 seconds, far above the
    // 2147483647 that fits. The result is held at the limit with the right sign instead of
    // wrapping round.
    EXPECT_EQ(INT32_MAX, DiferenciaSegonsSystemTime(&antic, &lluny));
    EXPECT_EQ(INT32_MIN, DiferenciaSegonsSystemTime(&lluny, &antic));
}

TEST_F(SystemTimeTest, LocalAndUtcConversionsInAZoneWithoutDaylightSaving)
{
    // POSIX zone texts give what must be added to local time to reach UTC, so -5:30 means a zone 5
    // hours 30 minutes ahead. 20:00 UTC therefore becomes 1:30 of the next day, here also of the
    // next month and year.
    ZonaHoraria zona("<+0530>-5:30");
    SYSTEMTIME utc = Temps(2005, 12, 31, 20, 0, 0, 250), local;
    ASSERT_EQ(1, ConverteixSystemTimeUTCALocal(&utc, &local));
    EXPECT_EQ(Text(Temps(2006, 1, 1, 1, 30, 0, 250, 0)), Text(local)); // a Sunday
    SYSTEMTIME tornada;
    // The local value carries weekday 0, yet 6 is expected for 31 December 2005, a Saturday: the
    // conversion works out the weekday from the date and does not copy it.
    ASSERT_EQ(1, ConverteixSystemTimeLocalAUTC(&local, &tornada));
    EXPECT_EQ(Text(Temps(2005, 12, 31, 20, 0, 0, 250, 6)), Text(tornada));
    // February 30 is refused with 0 in both directions, not rolled over into March.
    SYSTEMTIME impossible = Temps(2005, 2, 30);
    EXPECT_EQ(0, ConverteixSystemTimeUTCALocal(&impossible, &local));
    EXPECT_EQ(0, ConverteixSystemTimeLocalAUTC(&impossible, &local));
}

TEST_F(SystemTimeTest, CalendarAndMsDosTimes)
{
    ZonaHoraria zona("<-03>3");
    // timegm() reads its tuple as UTC, while the functions tested take local time. The zone lies
    // three hours behind UTC, so adding 3 * 3600 gives the expected instants. The last one, in
    // 2107, needs a time_t wider than 32 bits.
    std::vector<long long> v =
        EntersDePython("import calendar\n"
                       "print(calendar.timegm((2005, 3, 15, 14, 30, 15, 0, 0, 0)) + 3 * 3600)\n"
                       "print(calendar.timegm((1980, 1, 1, 0, 0, 0, 0, 0, 0)) + 3 * 3600)\n"
                       "print(calendar.timegm((2107, 12, 31, 23, 59, 58, 0, 0, 0)) + 3 * 3600)\n");
    ASSERT_EQ(3u, v.size());
    // The 999 ms must be dropped and not rounded up to the next second, and the wrong weekday
    // (that day was a Tuesday, 2) must have no effect.
    SYSTEMTIME t = Temps(2005, 3, 15, 14, 30, 15, 999, 4);
    EXPECT_EQ(v[0], ConverteixSystemTimeATimeT(&t));

    // MS-DOS words: seconds / 2 in bits 0-4, minutes 5-10, hours 11-15; day 0-4, month 5-8,
    // years since 1980 in 9-15.
    auto hora_dos = [](int h, int m, int s) { return static_cast<uint16_t>(h << 11 | m << 5 | s / 2); };
    // For 2005-03-15 this gives 25 << 9 | 3 << 5 | 15 = 0x326F, and 14:30:14 packs into 0x73C7
    // with the lambda above.
    auto data_dos = [](int a, int m, int d) { return static_cast<uint16_t>((a - 1980) << 9 | m << 5 | d); };
    // MS-DOS times count in steps of two seconds, so 14:30:15 cannot be written. The test uses
    // second 14 and expects one second less than the reference.
    EXPECT_EQ(v[0] - 1, ConverteixDataHoraDOSATimeT(hora_dos(14, 30, 14), data_dos(2005, 3, 15)));
    EXPECT_EQ(v[1], ConverteixDataHoraDOSATimeT(0, data_dos(1980, 1, 1)));
    // The latest date the format holds: 0xBF7D unpacks to hour 23, minute 59 and 29 * 2 = 58
    // seconds, 0xFF9F to 1980 + 127 = 2107, month 12, day 31.
    EXPECT_EQ(v[2], ConverteixDataHoraDOSATimeT(0xBF7D, 0xFF9F));
    time_t amb_29 = ConverteixDataHoraDOSATimeT(static_cast<uint16_t>(29), data_dos(2005, 3, 15));
    time_t amb_0 = ConverteixDataHoraDOSATimeT(0, data_dos(2005, 3, 15));
    EXPECT_EQ(58, amb_29 - amb_0);

    struct tm tm = {};
    // struct tm counts years from 1900 and months from 0, so 105 and 2 stand for March 2005.
    tm.tm_year = 105;
    tm.tm_mon = 2;
    tm.tm_mday = 15;
    tm.tm_hour = 14;
    tm.tm_min = 30;
    tm.tm_sec = 15;
    tm.tm_wday = 2;
    SYSTEMTIME des_de_tm;
    // The fill makes a skipped field show up as 65535. It matters above all for the milliseconds,
    // which struct tm lacks and which must come out as 0.
    memset(&des_de_tm, 0xFF, sizeof des_de_tm);
    ConverteixTmASystemTime(&des_de_tm, &tm);
    EXPECT_EQ(Text(Temps(2005, 3, 15, 14, 30, 15, 0, 2)), Text(des_de_tm));
}

TEST_F(SystemTimeTest, DatesBecomeSystemTimes)
{
    struct Cas
    {
        DATA_HORA data;
        SYSTEMTIME esperat;
    } casos[5];
    // Each row starts from InicialitzaData() and sets just the fields it is about; the last row
    // sets nothing more and must convert to zeros throughout.
    InicialitzaData(&casos[0].data);
    casos[0].data.any = 2005, casos[0].data.mes = 3, casos[0].data.dia = 15, casos[0].data.tipus = 2;
    // Hundredths become milliseconds: 25 * 10 = 250.
    casos[0].data.hora = 14, casos[0].data.minut = 30, casos[0].data.segon = 15,
    casos[0].data.centesimes = 25;
    casos[0].esperat = Temps(2005, 3, 15, 14, 30, 15, 250);
    InicialitzaData(&casos[1].data);
    casos[1].data.any = 2005, casos[1].data.mes = 3, casos[1].data.dia = 15;
    casos[1].esperat = Temps(2005, 3, 15);
    InicialitzaData(&casos[2].data);
    casos[2].data.any = 2005;
    // Month and day stay 0 when the date holds a year alone. They are not raised to 1, so the
    // result is no valid calendar date although the conversion returns 0.
    casos[2].esperat = Temps(2005, 0, 0);
    InicialitzaData(&casos[3].data);
    casos[3].data.any = 2005, casos[3].data.mes = 7, casos[3].data.dia = 4, casos[3].data.tipus = 1;
    casos[3].data.hora = 9, casos[3].data.minut = 5;
    casos[3].esperat = Temps(2005, 7, 4, 9, 5);
    InicialitzaData(&casos[4].data);
    casos[4].esperat = Temps(0, 0, 0);
    for (const Cas &c : casos)
    {
        SYSTEMTIME t;
        memset(&t, 0xFF, sizeof t);
        EXPECT_EQ(0, ConverteixDataHoraASystemTime(&c.data, &t));
        EXPECT_EQ(Text(c.esperat), Text(t));
    }
}

TEST_F(SystemTimeTest, Iso8601Texts)
{
    SYSTEMTIME t = Temps(2005, 3, 15, 14, 30, 15, 25, 2);
    // The milliseconds are padded to three digits: 25 must read .025, since .25 would mean 250.
    EXPECT_STREQ("2005-03-15T14:30:15.025Z", DonaTextSystemTimeISO8601(&t));
    // Starting values that differ from the text prove that each field is overwritten; weekday 6 is
    // there to show that it is not.
    SYSTEMTIME llegit = Temps(1, 1, 1, 1, 1, 1, 1, 6);
    // The return value is the number of fields read: 7 for a full text, 3 for a date alone, 0 when
    // not even the year can be read.
    EXPECT_EQ(7, LlegeixSystemTimeISO8601(&llegit, "2005-03-15T14:30:15.025Z"));
    EXPECT_EQ(Text(Temps(2005, 3, 15, 14, 30, 15, 25, 6)), Text(llegit)); // the weekday stays
    EXPECT_EQ(3, LlegeixSystemTimeISO8601(&llegit, "2006-04-16"));
    EXPECT_EQ(2006, llegit.wYear);
    EXPECT_EQ(16, llegit.wDay);
    EXPECT_EQ(0, LlegeixSystemTimeISO8601(&llegit, ""));
    EXPECT_EQ(0, LlegeixSystemTimeISO8601(&llegit, "x"));
}

TEST_F(SystemTimeTest, FixedPositionTexts)
{
    // Digits after the point are a decimal fraction: .25 gives 250, .5 gives 500, and .250999 is
    // cut to 250. Parts that are missing or blank become 0, so an empty text clears the structure
    // and "  -  -2005 " keeps its year alone. With normalising off, the weekday also ends as 0.
    struct Cas
    {
        const char *text;
        bool dia_primer;
        SYSTEMTIME esperat;
    } casos[] = {
        {"2005-03-15", false, Temps(2005, 3, 15)},
        {"2005-03-15 14:30", false, Temps(2005, 3, 15, 14, 30)},
        {"2005-03-15 14:30:15.25", false, Temps(2005, 3, 15, 14, 30, 15, 250)},
        {"2005-03-15 14:30:15.250999", false, Temps(2005, 3, 15, 14, 30, 15, 250)},
        {"", false, Temps(0, 0, 0)},
        {"15-03-2005 14:30:15.5", true, Temps(2005, 3, 15, 14, 30, 15, 500)},
        {"  -  -2005 ", true, Temps(2005, 0, 0)},
    };
    for (const Cas &c : casos)
    {
        SYSTEMTIME t;
        memset(&t, 0xFF, sizeof t);
        if (c.dia_primer)
            LlegeixSystemTimeDMA(c.text, &t, false);
        else
            LlegeixSystemTimeISO(&t, c.text, false);
        EXPECT_EQ(Text(c.esperat), Text(t)) << c.text;
    }

    // Normalising fills the day of the week, checked by Python's calendar.
    std::vector<long long> v = EntersDePython("import datetime\n"
                                              "for d in [(2005, 3, 15), (2000, 2, 29), (1999, 12, 31)]:\n"
                                              "    print((datetime.date(*d).weekday() + 1) % 7)\n");
    // Python counts weekdays from Monday = 0 and SYSTEMTIME from Sunday = 0, hence the (n + 1) %
    // 7: a Tuesday goes from 1 to 2, a Sunday from 6 to 0.
    ASSERT_EQ(3u, v.size());
    const char *iso[] = {"2005-03-15 08:00", "2000-02-29", "1999-12-31 23:59:59.999"};
    // The same moments as in iso, in the same order, so both readers must produce identical
    // structures.
    const char *dma[] = {"15-03-2005 08:00", "29-02-2000", "31-12-1999 23:59:59.999"};
    for (size_t i = 0; i < 3; i++)
    {
        SYSTEMTIME a, b;
        LlegeixSystemTimeISO(&a, iso[i], true);
        EXPECT_EQ(v[i], a.wDayOfWeek) << iso[i];
        EXPECT_NE(0, LlegeixSystemTimeDMA(dma[i], &b, true));
        EXPECT_EQ(Text(a), Text(b));
    }
    // The weekday 3 is planted to show that a date which cannot be normalised returns -1 and
    // leaves this field alone.
    SYSTEMTIME impossible = Temps(1, 1, 1, 0, 0, 0, 0, 3);
    EXPECT_EQ(-1, LlegeixSystemTimeDMA("30-02-2005 10:00", &impossible, true));
    EXPECT_EQ(Text(Temps(2005, 2, 30, 10, 0, 0, 0, 3)), Text(impossible)); // left as read
}

TEST_F(SystemTimeTest, FormattedTexts)
{
    SYSTEMTIME t = Temps(2005, 3, 15, 14, 30, 15, 250);
    // The index is the format code. Code 9 has no layout of its own and gives the full text of
    // code 0; in the year-first list below, code 5 does the same.
    const char *dia_primer[] = {"15-03-2005 14:30:15.250",
                                "15-03-2005 14:30:15",
                                "15-03-2005",
                                "14:30:15.250",
                                "14:30:15",
                                "15-03-2005 14:30",
                                "15-03-2005 14",
                                "03-2005",
                                "2005",
                                "15-03-2005 14:30:15.250"};
    const char *any_primer[] = {
        "2005-03-15 14:30:15.250", "2005-03-15 14:30:15", "2005-03-15", "14:30:15.250", "14:30:15",
        "2005-03-15 14:30:15.250"};
    char text[MIDA_TEXT_SYSTEMTIME];
    for (int codi = 0; codi < 10; codi++)
        EXPECT_STREQ(dia_primer[codi], FormataSystemTime(&t, text, codi)) << codi;
    for (int codi = 0; codi < 6; codi++)
        EXPECT_STREQ(any_primer[codi], FormataSystemTimeISO(&t, text, codi)) << codi;
    // Year 0 means no date: the text is empty even though month, day and hour are set.
    SYSTEMTIME zero = Temps(0, 3, 15, 14);
    EXPECT_STREQ("", FormataSystemTime(&zero, text, 0));
    EXPECT_STREQ("", FormataSystemTimeISO(&zero, text, 0));
    // Fields out of range never write beyond the buffer.
    SYSTEMTIME gran = Temps(65535, 65535, 65535, 65535, 65535, 65535, 65535);
    // The eight extra bytes are a guard zone. Five digits per field would need 41 characters, so
    // the text is cut to fill the buffer exactly, its NUL in the last place, and the first guard
    // byte must still be '#'.
    char vigilat[MIDA_TEXT_SYSTEMTIME + 8];
    memset(vigilat, '#', sizeof vigilat);
    FormataSystemTime(&gran, vigilat, 0);
    EXPECT_EQ(MIDA_TEXT_SYSTEMTIME - 1, static_cast<int>(strlen(vigilat)));
    EXPECT_EQ('#', vigilat[MIDA_TEXT_SYSTEMTIME]);

    // Takes a year-first text and writes it day-first with the codes of FormataSystemTime(): .25
    // is read as 250 ms and printed in three digits, and code 2 drops the time.
    EXPECT_STREQ("15-03-2005 14:30:15.250", ReformataTextDataISO("2005-03-15 14:30:15.25", text, 0));
    EXPECT_STREQ("15-03-2005", ReformataTextDataISO("2005-03-15 14:30:15.25", text, 2));
    EXPECT_STREQ("", ReformataTextDataISO("", text, 0));
}
} // namespace

// Now with its zone (time zones pinned through TZ) and the times of files and sets of files.
#include "general/file_dates.h"

#include "win32/files.h"
#include "win32/handles.h"

#include "test_ini_support.h"

#include <cstdlib>
#include <ctime>
#include <string>

namespace
{
using kxini::IniTest;

// Keeps the time zone of each test from reaching the next. TZ belongs to the whole process, so it
// is saved before the test and put back after it, while the test sets its own through FixaZona.
class FileDatesTest : public IniTest
{
  protected:
    std::string tz_anterior;
    // Tells an unset TZ from an empty one, which are different settings and must be restored
    // differently.
    bool tenia_tz = false;

    void SetUp() override
    {
        IniTest::SetUp();
        const char *tz = getenv("TZ");
        tenia_tz = tz != nullptr;
        // Copied because the pointer from getenv may stop being valid once setenv changes the
        // variable.
        if (tz) tz_anterior = tz;
    }

    void TearDown() override
    {
        if (tenia_tz)
            setenv("TZ", tz_anterior.c_str(), 1);
        else
            unsetenv("TZ");
        // The C library keeps the zone it has already read, so it must be told to read TZ again.
        tzset();
        IniTest::TearDown();
    }

    // Changing TZ alone is not enough: localtime_r need not look at the variable again, so tzset
    // must follow.
    static void FixaZona(const char *tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }

    // The offset of now in the stored convention (minutes that added to local time give UTC).
    static int16_t DesplacamentAra()
    {
        time_t t = time(nullptr);
        struct tm tm;
        localtime_r(&t, &tm);
        // tm_gmtoff counts seconds east of UTC, so the sign is turned: one hour east, 3600, gives
        // -60.
        return static_cast<int16_t>(-tm.tm_gmtoff / 60);
    }

    // Seconds between the date read and the clock (the clock read twice may straddle midnight:
    // a second try settles it).
    static long long DistanciaAra(const DATA_HORA &d)
    {
        struct tm tm = {};
        tm.tm_year = d.any - 1900;
        tm.tm_mon = d.mes - 1;
        tm.tm_mday = d.dia;
        tm.tm_hour = d.hora;
        tm.tm_min = d.minut;
        tm.tm_sec = d.segon;
        // timegm takes the local fields as if they were UTC, and the offset then corrects them:
        // 11:00 with -60 minutes becomes 10:00 UTC.
        long long utc = static_cast<long long>(timegm(&tm)) + d.desplacament * 60LL;
        return llabs(utc - static_cast<long long>(time(nullptr)));
    }

    // Checks the current time in one zone twice, as text and as fields. The text must be 17
    // characters of date and time followed by 5 of offset, which is why the offset is cut from
    // position 17.
    void ComprovaAra(const char *zona)
    {
        FixaZona(zona);
        SCOPED_TRACE(zona);
        std::string text = DonaTextDataHoraZona();
        int16_t esperat = DesplacamentAra();
        ASSERT_EQ(22u, text.size()) << text;
        EXPECT_EQ(DonaTextDesplacamentZona(esperat), text.substr(17));
        DATA_HORA d;
        for (int intent = 0; intent < 2; intent++)
        {
            ASSERT_EQ(0, DonaDataHoraActual(&d));
            // Two seconds of tolerance cover the time between the two clock reads. If both tries
            // miss, d keeps the last one and the check below fails.
            if (DistanciaAra(d) <= 2) break;
        }
        EXPECT_EQ(TIPUS_DH_LOCAL_DESPLACAMENT, d.tipus);
        EXPECT_EQ(esperat, d.desplacament);
        EXPECT_LE(DistanciaAra(d), 2);
    }

    // A file whose creation and last-write times are set (UTC file times). False when the file
    // system cannot keep a creation time.
    bool CreaAmbTemps(const char *nom, const FILETIME &creacio, const FILETIME &escriptura)
    {
        kxini::EscriuBinari(dir / nom, "x");
        HANDLE h = CreateFile(Nom(nom).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        // The null leaves the last access time as it is.
        BOOL ok = SetFileTime(h, &creacio, nullptr, &escriptura);
        // Share mode 0 keeps others from opening the file while the handle is open, so it is
        // closed whether or not the times could be set.
        CloseHandle(h);
        return ok != 0;
    }

    static FILETIME FileTimeDe(time_t t)
    {
        struct timespec ts = {t, 0};
        return KxFileTimeDeTimespec(ts);
    }

    // Converts to local time first and then splits into fields, which gives the tests the local
    // values they expect in a DATA_HORA.
    static SYSTEMTIME Local(const FILETIME &utc)
    {
        FILETIME local;
        SYSTEMTIME st{};
        FileTimeToLocalFileTime(&utc, &local);
        FileTimeToSystemTime(&local, &st);
        return st;
    }

    // Compares down to the second; fractions, kind and offset are left to the caller.
    static void ComprovaData(const DATA_HORA &d, const SYSTEMTIME &st)
    {
        EXPECT_EQ(st.wYear, d.any);
        EXPECT_EQ(st.wMonth, d.mes);
        EXPECT_EQ(st.wDay, d.dia);
        EXPECT_EQ(st.wHour, d.hora);
        EXPECT_EQ(st.wMinute, d.minut);
        EXPECT_EQ(st.wSecond, d.segon);
    }
};

TEST_F(FileDatesTest, NowCarriesTheZoneOffset)
{
    // In TZ the sign is that of hours west of UTC, so CET-1 is one hour east. The rules after the
    // commas give the start and end of summer time.
    ComprovaAra("CET-1CEST,M3.5.0,M10.5.0/3");
    // A zone west of UTC with a half hour, so a wrong sign or lost minutes would show.
    ComprovaAra("NST3:30NDT,M3.2.0,M11.1.0");
    // A zone without daylight saving still knows its offset.
    ComprovaAra("IST-5:30");
    ComprovaAra("UTC0");
    FixaZona("IST-5:30");
    // The stored offset is -330 minutes, yet the text shows it in the usual sense, east as
    // positive.
    EXPECT_EQ("+0530", std::string(DonaTextDataHoraZona()).substr(17));
}

TEST_F(FileDatesTest, NowWithoutZoneAndNumbers)
{
    FixaZona("CET-1CEST,M3.5.0,M10.5.0/3");
    DATA_HORA d;
    ASSERT_EQ(0, DonaDataHoraActualSenseZona(&d));
    EXPECT_EQ(TIPUS_DH_LOCAL, d.tipus);
    // The offset must be 0 although this zone is one or two hours from UTC.
    EXPECT_EQ(0, d.desplacament);
    std::string text = DonaTextDataHoraActual();
    ASSERT_EQ(17u, text.size());
    // The space follows the eight digits of year, month and day.
    EXPECT_EQ(' ', text[8]);

    uint8_t dia, mes;
    uint16_t any;
    DonaDataAvui(&dia, &mes, &any);
    int32_t numerica = DonaDataAvuiNumerica();
    // The date may have turned between the two calls only at midnight.
    if (numerica != any * 10000 + mes * 100 + dia) DonaDataAvui(&dia, &mes, &any);
    // Year, month and day share one decimal number: 1 March 2005 is 20050301.
    EXPECT_EQ(any * 10000 + mes * 100 + dia, numerica);
    int32_t hora = DonaHoraActualNumerica();
    EXPECT_LT(hora, 240000);
    // The limit of 61 admits second 60, a leap second.
    EXPECT_LT(hora % 100, 61);
    // Two more digits for the hundredths, so the day ends below 24000000.
    EXPECT_LT(DonaHoraCentesimesNumerica(), 24000000);
    EXPECT_NEAR(static_cast<double>(time(nullptr)), static_cast<double>(DonaTempsSistema()), 2.0);
}

TEST_F(FileDatesTest, TimesOfOneFile)
{
    FixaZona("CET-1CEST,M3.5.0,M10.5.0/3");
    FILETIME c, e;
    EXPECT_EQ(1, LlegeixDatesFitxer(Nom("absent.txt").c_str(), &c, &e));
    // 2005-03-01 10:00 UTC written, created a day later (a copy).
    FILETIME escriptura = FileTimeDe(1109671200), creacio = FileTimeDe(1109671200 + 86400);
    if (!CreaAmbTemps("copia.txt", creacio, escriptura)) GTEST_SKIP() << "no creation times here";
    // A creation time later than the last write gives -1 when both are asked for. Without the
    // creation time there is nothing to compare and the result is 0.
    EXPECT_EQ(-1, LlegeixDatesFitxer(Nom("copia.txt").c_str(), &c, &e));
    EXPECT_EQ(0, LlegeixDatesFitxer(Nom("copia.txt").c_str(), nullptr, &e));
    FILETIME local;
    FileTimeToLocalFileTime(&escriptura, &local);
    // The times come back as local file times, so the UTC value set on the file is converted
    // before comparing.
    EXPECT_EQ(0, CompareFileTime(&local, &e));
    FileTimeToLocalFileTime(&creacio, &local);
    LlegeixDatesFitxer(Nom("copia.txt").c_str(), &c, nullptr);
    EXPECT_EQ(0, CompareFileTime(&local, &c));
}

TEST_F(FileDatesTest, IntervalOfASetOfFiles)
{
    FixaZona("CET-1CEST,M3.5.0,M10.5.0/3");
    time_t ara = time(nullptr);
    // Yesterday and the day before: local time without offset (only today's offset is known).
    FILETIME t1 = FileTimeDe(ara - 2 * 86400), t2 = FileTimeDe(ara - 86400 - 3600);
    // The first name gets the later time, so the interval must come from comparing times and not
    // from the order of names.
    ASSERT_TRUE(CreaAmbTemps("a.txt", t2, t2));
    ASSERT_TRUE(CreaAmbTemps("b.txt", t1, t1));
    char noms[4][MAX_PATH] = {};
    snprintf(noms[0], MAX_PATH, "%s", Nom("a.txt").c_str());
    snprintf(noms[1], MAX_PATH, "%s", Nom("absent.txt").c_str());
    snprintf(noms[2], MAX_PATH, "%s", Nom("b.txt").c_str());
    INTERVAL_DATES iv;
    ASSERT_EQ(0, CalculaIntervalDatesFitxers(&iv, 3, noms, true));
    EXPECT_EQ(TIPUS_DH_LOCAL, iv.inici.tipus);
    EXPECT_EQ(TIPUS_DH_LOCAL, iv.fi.tipus);
    ComprovaData(iv.inici, Local(t1));
    ComprovaData(iv.fi, Local(t2));

    // One readable file among missing ones: a single interval.
    ASSERT_EQ(0, CalculaIntervalDatesFitxers(&iv, 2, noms, true));
    // A year of 0 marks the end as empty.
    EXPECT_EQ(0, iv.fi.any);
    ComprovaData(iv.inici, Local(t2));

    // A file written now: kind 3 with today's offset.
    FILETIME t3 = FileTimeDe(ara);
    ASSERT_TRUE(CreaAmbTemps("c.txt", t3, t3));
    snprintf(noms[3], MAX_PATH, "%s", Nom("c.txt").c_str());
    ASSERT_EQ(0, CalculaIntervalDatesFitxers(&iv, 1, &noms[3], true));
    SYSTEMTIME st = Local(t3);
    DATA_HORA avui;
    ASSERT_EQ(0, DonaDataHoraActual(&avui));
    // If midnight passed after the file was dated, its day is no longer today and the offset is
    // not checked.
    if (avui.dia == st.wDay)
    {
        EXPECT_EQ(TIPUS_DH_LOCAL_DESPLACAMENT, iv.inici.tipus);
        EXPECT_EQ(avui.desplacament, iv.inici.desplacament);
    }

    // Nothing readable: an empty interval; no names: bad arguments.
    ASSERT_EQ(0, CalculaIntervalDatesFitxers(&iv, 1, &noms[1], true));
    EXPECT_EQ(0, iv.inici.any);
    EXPECT_EQ(1, CalculaIntervalDatesFitxers(&iv, 0, noms, true));
    EXPECT_EQ(1, CalculaIntervalDatesFitxers(&iv, 2, nullptr, true));
}

TEST_F(FileDatesTest, IntervalFromFileTimes)
{
    FixaZona("UTC0");
    // 90 seconds after 10:00:00 is 10:01:30, written below as 10013000 with two digits of
    // hundredths.
    FILETIME a = FileTimeDe(1109671200), b = FileTimeDe(1109671200 + 90);
    INTERVAL_DATES iv;
    InicialitzaIntervalDates(&iv);
    ASSERT_EQ(0, OmpleIntervalDesDeFileTimes(&a, &b, TIPUS_DH_UTC, &iv));
    char text[MIDA_DATA_COMPACTA];
    EscriuDataCompacta(text, &iv.inici);
    EXPECT_STREQ("20050301 10000000Z", text);
    EscriuDataCompacta(text, &iv.fi);
    EXPECT_STREQ("20050301 10013000Z", text);
    ASSERT_EQ(0, OmpleIntervalDesDeFileTimes(&a, nullptr, TIPUS_DH_LOCAL, &iv));
    // The end filled by the call before must be emptied, not left over.
    EXPECT_EQ(0, iv.fi.any);
    // FileTimeToSystemTime rejects values with the top bit set, so this time cannot be converted.
    FILETIME dolent = {0xFFFFFFFFu, 0xFFFFFFFFu};
    EXPECT_EQ(1, OmpleIntervalDesDeFileTimes(&a, &dolent, TIPUS_DH_LOCAL, &iv));
    // A bad end still leaves the start filled, while a bad start leaves the start empty.
    EXPECT_EQ(2005, iv.inici.any);
    EXPECT_EQ(0, iv.fi.any);
    EXPECT_EQ(1, OmpleIntervalDesDeFileTimes(&dolent, &a, TIPUS_DH_LOCAL, &iv));
    EXPECT_EQ(0, iv.inici.any);
}
} // namespace

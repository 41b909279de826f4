/*
 * Converts instants between FILETIME, SYSTEMTIME and POSIX times, and describes the local zone.
 * The conversions meet in one unsigned 64-bit count of 100-nanosecond ticks, and calendar dates
 * are worked out as day numbers from 1970. The present time is read in GetSystemTimeAsFileTime,
 * which prefers the stopped clock when one is set; that atomic value is the one variable held
 * between calls. Offsets and daylight state come from localtime_r, and the zone's yearly changes
 * are found by probing it across the current year.
 */
#include "win32/time.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sys/time.h>

namespace
{
// Seconds from 1601-01-01 to 1970-01-01.
const int64_t kSegons1601A1970 = 11644473600LL;
const uint64_t kTicsSegon = 10000000ULL;
const uint64_t kTicsDia = 86400ULL * kTicsSegon;

// The instant the clock is stopped at (a FILETIME count), 0 while it follows the system.
std::atomic<uint64_t> g_rellotge_fix{0};

bool EsTraspas(int any)
{
    return (any % 4 == 0 && any % 100 != 0) || any % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table unchecked.
int DiesDelMes(int mes, int any)
{
    static const int dies[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return mes == 2 && EsTraspas(any) ? 29 : dies[mes - 1];
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DiesDeData(int64_t any, unsigned mes, unsigned dia)
{
    // January and February count as the end of the year before, so a leap day falls last in its
    // year and shifts no later month.
    any -= mes <= 2;
    // Rounds down for negative years too: -1 gives (-1 - 399) / 400 = -1, where plain division
    // would give 0.
    const int64_t era = (any >= 0 ? any : any - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(any - era * 400);
    // Months count from March = 0, and (153 * m + 2) / 5 is the number of days before month m: 31
    // for April, 306 for January.
    const unsigned doy = (153 * (mes > 2 ? mes - 3 : mes + 9) + 2) / 5 + dia - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. For 1970-01-01 the year is 1969, era 4, year of era 369
    // and day of era 135080; 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DiesDeData, with the same March-based year; the two must change together.
void DataDeDies(int64_t z, int64_t &any, unsigned &mes, unsigned &dia)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. The last term matters on the era's final
    // day: 146096 - 100 + 4 - 1 = 145999 gives year 399, and without it the result would be 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    any = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    dia = doy - (153 * mp + 2) / 5 + 1;
    mes = mp < 10 ? mp + 3 : mp - 9;
    any += mes <= 2;
}

// Offset from UTC in seconds (east positive) of the local time at instant t.
long DesplacamentLocal(time_t t, int *es_estiu = nullptr)
{
    struct tm tm;
    localtime_r(&t, &tm);
    if (es_estiu) *es_estiu = tm.tm_isdst > 0;
    return tm.tm_gmtoff;
}

// The target must hold 32 units. At most 31 are filled, so a NUL always ends the name, and the
// unsigned cast keeps bytes above 127 from being sign-extended.
void CopiaNom(uint16_t *desti, const char *nom)
{
    memset(desti, 0, 32 * sizeof(uint16_t));
    if (!nom) return;
    for (int i = 0; i < 31 && nom[i]; ++i)
        desti[i] = static_cast<unsigned char>(nom[i]);
}

// Instant of the first change of daylight state after `des_de` within `fins`, to the second.
time_t CercaCanvi(time_t des_de, time_t fins)
{
    // Only the daylight flag is compared, so a shift of the offset alone does not count as a
    // change. Steps of a day find the day of the change and halving then finds the second; -1
    // means that none was found.
    int estat0;
    DesplacamentLocal(des_de, &estat0);
    const time_t pas = 86400;
    time_t a = des_de;
    for (time_t t = des_de + pas; t <= fins + pas; t += pas)
    {
        int estat;
        DesplacamentLocal(t, &estat);
        if (estat != estat0)
        {
            time_t b = t; // state changes in (a, b]
            // Throughout, a is still in the old state and b already in the new one, so when they
            // are a second apart b is the first second of the new state.
            while (b - a > 1)
            {
                time_t m = a + (b - a) / 2;
                int e;
                DesplacamentLocal(m, &e);
                if (e == estat0)
                    a = m;
                else
                    b = m;
            }
            return b;
        }
        a = t;
    }
    return static_cast<time_t>(-1);
}

// Windows form of a yearly change: month, weekday, week of the month (5 = last) and the wall
// time before the change.
void RegleDeCanvi(time_t instant, long desplacament_abans, SYSTEMTIME &regla)
{
    memset(&regla, 0, sizeof regla);
    // Adding the old offset and reading the sum as UTC gives the wall clock before the change:
    // 01:00 UTC with an offset of 3600 reads 02:00.
    time_t local = instant + desplacament_abans;
    struct tm tm;
    gmtime_r(&local, &tm);
    regla.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    regla.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    int setmana = (tm.tm_mday - 1) / 7 + 1;
    // A weekday with no further one in its month is the last. In a month of 31 days, day 25 gives
    // 5 (25 + 7 > 31) but day 24 stays in week 4.
    if (tm.tm_mday + 7 > DiesDelMes(tm.tm_mon + 1, tm.tm_year + 1900)) setmana = 5;
    regla.wDay = static_cast<WORD>(setmana);
    regla.wHour = static_cast<WORD>(tm.tm_hour);
    regla.wMinute = static_cast<WORD>(tm.tm_min);
    regla.wSecond = static_cast<WORD>(tm.tm_sec);
}
} // namespace

bool KxDataLocal(time_t t, struct tm *local)
{
    return local && localtime_r(&t, local) != nullptr;
}

time_t KxTempsActual()
{
    FILETIME ara;
    GetSystemTimeAsFileTime(&ara);
    return KxTimespecDeFileTime(ara).tv_sec;
}

void KxFixaRellotge(const FILETIME &ara)
{
    // 1601-01-01 00:00 stands for the system's clock: the first tick after it is kept instead.
    g_rellotge_fix = std::max<uint64_t>(KxFileTimeA64(ara), 1);
}

void KxReiniciaRellotge()
{
    g_rellotge_fix = 0;
}

uint64_t KxFileTimeA64(const FILETIME &ft)
{
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME KxFileTimeDe64(uint64_t valor)
{
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(valor & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(valor >> 32);
    return ft;
}

FILETIME KxFileTimeDeTimespec(const struct timespec &ts)
{
    int64_t s = static_cast<int64_t>(ts.tv_sec) + kSegons1601A1970;
    // Instants before 1601 have no unsigned count and become 0.
    if (s < 0) return KxFileTimeDe64(0);
    return KxFileTimeDe64(static_cast<uint64_t>(s) * kTicsSegon + static_cast<uint64_t>(ts.tv_nsec) / 100);
}

struct timespec KxTimespecDeFileTime(const FILETIME &ft)
{
    uint64_t v = KxFileTimeA64(ft);
    struct timespec ts;
    // The subtraction is signed, so dates before 1970 get negative seconds while the nanoseconds
    // stay positive: half a second before 1970 is -1 s and 500000000 ns.
    ts.tv_sec = static_cast<time_t>(static_cast<int64_t>(v / kTicsSegon) - kSegons1601A1970);
    ts.tv_nsec = static_cast<long>((v % kTicsSegon) * 100);
    return ts;
}

void GetSystemTimeAsFileTime(LPFILETIME time)
{
    if (!time) return;
    // Read once, so that the value tested is the value returned even if another thread resets the
    // clock meanwhile.
    if (const uint64_t fix = g_rellotge_fix)
    {
        *time = KxFileTimeDe64(fix);
        return;
    }
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    *time = KxFileTimeDeTimespec(ts);
}

void GetSystemTime(LPSYSTEMTIME time)
{
    if (!time) return;
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    FileTimeToSystemTime(&ft, time);
}

void GetLocalTime(LPSYSTEMTIME time)
{
    if (!time) return;
    FILETIME ft, local;
    GetSystemTimeAsFileTime(&ft);
    FileTimeToLocalFileTime(&ft, &local);
    FileTimeToSystemTime(&local, time);
}

// A file time moved by the time zone's present offset, `signe` times (+1 to local, -1 to UTC).
static BOOL DesplacaFileTime(const FILETIME *de, LPFILETIME a, int signe)
{
    if (!de || !a)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t despl =
        static_cast<int64_t>(DesplacamentLocal(KxTempsActual())) * static_cast<int64_t>(kTicsSegon);
    *a = KxFileTimeDe64(static_cast<uint64_t>(static_cast<int64_t>(KxFileTimeA64(*de)) + signe * despl));
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME *utc, LPFILETIME local)
{
    return DesplacaFileTime(utc, local, 1);
}

BOOL LocalFileTimeToFileTime(const FILETIME *local, LPFILETIME utc)
{
    return DesplacaFileTime(local, utc, -1);
}

BOOL FileTimeToSystemTime(const FILETIME *file_time, LPSYSTEMTIME st)
{
    if (!file_time || !st || (file_time->dwHighDateTime & 0x80000000u))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    uint64_t v = KxFileTimeA64(*file_time);
    uint64_t dies = v / kTicsDia;
    uint64_t resta = v % kTicsDia;
    int64_t any;
    unsigned mes, dia;
    // Day 0 is 1601-01-01, a Monday.
    DataDeDies(static_cast<int64_t>(dies) + DiesDeData(1601, 1, 1), any, mes, dia);
    st->wYear = static_cast<WORD>(any);
    st->wMonth = static_cast<WORD>(mes);
    st->wDay = static_cast<WORD>(dia);
    // Sunday is 0, hence the added one: day 0 gives 1, Monday, and day 6 gives 0.
    st->wDayOfWeek = static_cast<WORD>((dies + 1) % 7);
    st->wHour = static_cast<WORD>(resta / (3600 * kTicsSegon));
    resta %= 3600 * kTicsSegon;
    st->wMinute = static_cast<WORD>(resta / (60 * kTicsSegon));
    resta %= 60 * kTicsSegon;
    st->wSecond = static_cast<WORD>(resta / kTicsSegon);
    st->wMilliseconds = static_cast<WORD>((resta % kTicsSegon) / 10000);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME *st, LPFILETIME file_time)
{
    // The month is tested before the day because DiesDelMes relies on it.
    if (!st || !file_time || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 ||
        st->wDay < 1 || st->wDay > DiesDelMes(st->wMonth, st->wYear) || st->wHour > 23 || st->wMinute > 59 ||
        st->wSecond > 59 || st->wMilliseconds > 999)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t dies = DiesDeData(st->wYear, st->wMonth, st->wDay) - DiesDeData(1601, 1, 1);
    uint64_t v = static_cast<uint64_t>(dies) * kTicsDia +
                 ((static_cast<uint64_t>(st->wHour) * 60 + st->wMinute) * 60 + st->wSecond) * kTicsSegon +
                 static_cast<uint64_t>(st->wMilliseconds) * 10000;
    *file_time = KxFileTimeDe64(v);
    return TRUE;
}

LONG CompareFileTime(const FILETIME *a, const FILETIME *b)
{
    uint64_t x = KxFileTimeA64(*a), y = KxFileTimeA64(*b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION info)
{
    if (!info)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return TIME_ZONE_ID_INVALID;
    }
    // Takes up the present TZ setting and fills tzname, which localtime_r need not do.
    tzset();
    memset(info, 0, sizeof *info);
    time_t ara = KxTempsActual();
    int estiu_ara;
    long despl_ara = DesplacamentLocal(ara, &estiu_ara);

    // Look at the whole current year for both states.
    struct tm tm;
    localtime_r(&ara, &tm);
    struct tm inici = {};
    inici.tm_year = tm.tm_year;
    inici.tm_mday = 1;
    // Lets mktime decide whether daylight time holds at that midnight. It is set again for the
    // next year, because mktime writes its finding back.
    inici.tm_isdst = -1;
    time_t t0 = mktime(&inici);
    struct tm final_any = inici;
    final_any.tm_year += 1;
    final_any.tm_isdst = -1;
    time_t t1 = mktime(&final_any);

    long despl_hivern = despl_ara, despl_estiu = despl_ara;
    bool hi_ha_hivern = false, hi_ha_estiu = false;
    // Samples every 15 days are enough to see both states, and the first sample in each gives its
    // offset.
    for (time_t t = t0; t < t1; t += 86400 * 15)
    {
        int e;
        long d = DesplacamentLocal(t, &e);
        if (e && !hi_ha_estiu) hi_ha_estiu = true, despl_estiu = d;
        if (!e && !hi_ha_hivern) hi_ha_hivern = true, despl_hivern = d;
    }
    CopiaNom(info->StandardName, tzname[0]);
    CopiaNom(info->DaylightName, tzname[1]);
    if (!hi_ha_estiu || !hi_ha_hivern)
    {
        info->Bias = static_cast<LONG>(-despl_ara / 60);
        return TIME_ZONE_ID_UNKNOWN;
    }
    // The sign turns round, from seconds east to minutes added to reach UTC: 3600 gives -60.
    info->Bias = static_cast<LONG>(-despl_hivern / 60);
    info->StandardBias = 0;
    info->DaylightBias = static_cast<LONG>(-(despl_estiu - despl_hivern) / 60);

    // The two changes of the year, written as Windows writes its yearly rules.
    time_t canvi = CercaCanvi(t0, t1);
    // Each search starts at the change found before, already in the new state, so it finds the
    // opposite change. A change not found leaves its record zeroed.
    for (int n = 0; n < 2 && canvi != static_cast<time_t>(-1); ++n)
    {
        int e;
        DesplacamentLocal(canvi, &e);
        long abans = DesplacamentLocal(canvi - 1);
        // The state entered picks the record, so the order of the two changes in the year, which
        // differs between hemispheres, does not matter.
        RegleDeCanvi(canvi, abans, e ? info->DaylightDate : info->StandardDate);
        canvi = CercaCanvi(canvi, t1);
    }
    return estiu_ara ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

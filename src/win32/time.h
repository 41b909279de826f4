// Windows times: SYSTEMTIME records, FILETIME counts and the time zone of the C library.
#pragma once

#include "win32/types.h"

#include <cstdint>
#include <ctime>

// 100-nanosecond intervals since 1601-01-01 00:00 UTC, in two 32-bit halves.
typedef struct _FILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

typedef struct _SYSTEMTIME
{
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek; // 0 Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

// Names are UTF-16 code units, as Windows keeps them.
typedef struct _TIME_ZONE_INFORMATION
{
    LONG Bias; // minutes that added to local standard time give UTC
    uint16_t StandardName[32];
    SYSTEMTIME StandardDate; // change to standard time: month, weekday, week (5 = last), hour
    LONG StandardBias;
    uint16_t DaylightName[32];
    SYSTEMTIME DaylightDate;
    LONG DaylightBias; // -60 where summer time is one hour ahead
} TIME_ZONE_INFORMATION, *PTIME_ZONE_INFORMATION, *LPTIME_ZONE_INFORMATION;

#define TIME_ZONE_ID_UNKNOWN 0u // the zone has no daylight saving
#define TIME_ZONE_ID_STANDARD 1u
#define TIME_ZONE_ID_DAYLIGHT 2u
#define TIME_ZONE_ID_INVALID 0xFFFFFFFFu

#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87L
#endif

void GetLocalTime(LPSYSTEMTIME time);
void GetSystemTime(LPSYSTEMTIME time);
void GetSystemTimeAsFileTime(LPFILETIME time);

// Conversions between local and UTC file times use the offset in force now (daylight saving
// included), as Windows does, not the offset at the date converted.
BOOL FileTimeToLocalFileTime(const FILETIME *utc, LPFILETIME local);
BOOL LocalFileTimeToFileTime(const FILETIME *local, LPFILETIME utc);

// FILETIME values of 2^63 or more fail; SYSTEMTIME fields must be in range (years 1601-30827),
// the day of the week is ignored on the way in and filled on the way out.
BOOL FileTimeToSystemTime(const FILETIME *file_time, LPSYSTEMTIME system_time);
BOOL SystemTimeToFileTime(const SYSTEMTIME *system_time, LPFILETIME file_time);

// -1, 0 or 1.
LONG CompareFileTime(const FILETIME *a, const FILETIME *b);

// The zone of the C library (TZ): TIME_ZONE_ID_UNKNOWN for a zone without daylight saving
// (Bias still holds its offset), else whether standard or daylight time is in force now.
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION info);

// Helpers of the layer: the broken-down local time (the C library's zone) of a POSIX time, false
// when it has none; the POSIX time now.
bool KxDataLocal(time_t t, struct tm *local);
time_t KxTempsActual();

// Tests: the layer's clock, from which every "now" of the library comes (GetSystemTimeAsFileTime,
// GetSystemTime, GetLocalTime, KxTempsActual and the zone's offset in force), and so the dates
// written into files. KxFixaRellotge stops it at a UTC file time, so that runs made at different
// moments write the same bytes; KxReiniciaRellotge gives it the system's time back.
void KxFixaRellotge(const FILETIME &ara);
void KxReiniciaRellotge();

// FILETIME <-> 64-bit count and <-> POSIX times.
uint64_t KxFileTimeA64(const FILETIME &ft);
FILETIME KxFileTimeDe64(uint64_t valor);
FILETIME KxFileTimeDeTimespec(const struct timespec &ts);
struct timespec KxTimespecDeFileTime(const FILETIME &ft);

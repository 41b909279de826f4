// Operations on Windows SYSTEMTIME values: validation, comparison (also with a tolerance of
// exactly one hour), differences in seconds, local and UTC conversions, the C library's calendar
// time, MS-DOS date words, and the fixed-position timestamp texts of database drivers.
#pragma once

#include "general/dates.h"
#include "win32/time.h"

#include <cstdint>
#include <ctime>

// Out buffers of the formatting operations hold this many characters.
#define MIDA_TEXT_SYSTEMTIME 24

// 0 valid, else 1 year, 2 month, 3 day, 4 hour, 5 minute, 6 second, 7 milliseconds (the first
// invalid field; shown in a fixed English text when asked).
int ValidaSystemTime(const SYSTEMTIME *temps, bool mostra);
// -1, 0 or 1; the day of the week is ignored.
int ComparaSystemTime(const SYSTEMTIME *a, const SYSTEMTIME *b);
void SumaUnaHoraSystemTime(SYSTEMTIME *temps);
// 0 also when the two are exactly one hour apart.
int ComparaSystemTimeTolerantHora(const SYSTEMTIME *a, const SYSTEMTIME *b);
// Seconds from a to b, truncated towards zero; -2147483648 when a cannot be converted,
// 2147483647 when b cannot.
int32_t DiferenciaSegonsSystemTime(const SYSTEMTIME *a, const SYSTEMTIME *b);
// 1 ok, 0 failure.
int ConverteixSystemTimeUTCALocal(const SYSTEMTIME *utc, SYSTEMTIME *local);
int ConverteixSystemTimeLocalAUTC(const SYSTEMTIME *local, SYSTEMTIME *utc);
// Calendar seconds through mktime (daylight flag 0), -1 when not representable.
time_t ConverteixSystemTimeATimeT(const SYSTEMTIME *temps);
void ConverteixTmASystemTime(SYSTEMTIME *temps, const struct tm *tm);
time_t ConverteixDataHoraDOSATimeT(uint16_t hora_dos, uint16_t data_dos);
int ConverteixDataHoraASystemTime(const DATA_HORA *data, SYSTEMTIME *temps);

// Static result, valid until the next call.
const char *DonaTextSystemTimeISO8601(const SYSTEMTIME *temps);
// Number of fields read.
int LlegeixSystemTimeISO8601(SYSTEMTIME *temps, const char *text);
// Texts laid over "0000-00-00 00:00:00.000" (year first) or "00-00-0000 00:00:00.000" (day
// first). With `normalitza` the day of the week is filled in; LlegeixSystemTimeDMA then gives
// non-zero when that worked and -1 for an impossible date.
void LlegeixSystemTimeISO(SYSTEMTIME *temps, const char *text, bool normalitza);
int LlegeixSystemTimeDMA(const char *text, SYSTEMTIME *temps, bool normalitza);
// `desti` holds MIDA_TEXT_SYSTEMTIME characters; year 0 gives the empty text.
char *FormataSystemTime(const SYSTEMTIME *temps, char *desti, int codi);
char *FormataSystemTimeISO(const SYSTEMTIME *temps, char *desti, int codi);
char *ReformataTextDataISO(const char *text, char *desti, int codi);

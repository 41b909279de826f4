/*
 * Reads, checks, compares, converts and prints SYSTEMTIME values. Texts are read by column: they
 * are laid over a template of zeros, LlegeixCamps cuts out the fields, and Normalitza may then
 * work out the day of the week. Differences and zone changes go through FILETIME, and calendar
 * seconds through mktime. The two formatters share one routine, which takes the number of fields
 * to show from a table. The only changing state is the static buffer behind
 * DonaTextSystemTimeISO8601.
 */
#include "general/systemtime.h"

#include "general/date_texts.h"
#include "general/message_boxes.h"
#include "general/strings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char PLANTILLA_ISO[] = "0000-00-00 00:00:00.000";
const char PLANTILLA_DMA[] = "00-00-0000 00:00:00.000";
// Length of both templates; with the closing NUL it makes the 24 of MIDA_TEXT_SYSTEMTIME.
const size_t MIDA_PLANTILLA = 23;
const int64_t UNITATS_SEGON = 10000000;

char text_iso8601[64];

int Compara(unsigned a, unsigned b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The text laid over its template: what the text lacks keeps the template's zeros.
std::string SobrePlantilla(const char *text, const char *plantilla)
{
    std::string r(plantilla);
    // "2024-03" gives "2024-03-00 00:00:00.000"; a null text gives the bare template, and
    // characters past the 23rd are dropped.
    if (text)
        for (size_t i = 0; i < MIDA_PLANTILLA && text[i]; i++)
            r[i] = text[i];
    return r;
}

WORD Camp(const std::string &text, size_t inici, size_t longitud)
{
    // The text is 23 characters long, so no column is out of range; strtoul gives 0 for a field
    // that does not begin with a number.
    return static_cast<WORD>(strtoul(text.substr(inici, longitud).c_str(), nullptr, 10));
}

// The fields of a text laid over its template: year first (`iso`) or day first.
void LlegeixCamps(SYSTEMTIME *t, const char *text, bool iso)
{
    std::string s = SobrePlantilla(text, iso ? PLANTILLA_ISO : PLANTILLA_DMA);
    // Only the date columns differ between the two layouts; the time starts at column 11 in both.
    // wDayOfWeek is left to the callers.
    t->wYear = Camp(s, iso ? 0 : 6, 4);
    t->wMonth = Camp(s, iso ? 5 : 3, 2);
    t->wDay = Camp(s, iso ? 8 : 0, 2);
    t->wHour = Camp(s, 11, 2);
    t->wMinute = Camp(s, 14, 2);
    t->wSecond = Camp(s, 17, 2);
    t->wMilliseconds = Camp(s, 20, 3);
}

// Fills the day of the week through a FILETIME; an impossible date is left as it was.
bool Normalitza(SYSTEMTIME *temps)
{
    FILETIME ft;
    SYSTEMTIME normal;
    // FILETIME carries no weekday, so converting back makes FileTimeToSystemTime compute it;
    // `temps` is replaced only when both steps succeed.
    if (!SystemTimeToFileTime(temps, &ft) || !FileTimeToSystemTime(&ft, &normal)) return false;
    *temps = normal;
    return true;
}

time_t TmATimeT(int segon, int minut, int hora, int dia, int mes, int any, int dia_setmana)
{
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    tm.tm_sec = segon;
    tm.tm_min = minut;
    tm.tm_hour = hora;
    tm.tm_mday = dia;
    // struct tm counts months from 0 and years from 1900: March 2024 becomes 2 and 124.
    tm.tm_mon = mes - 1;
    tm.tm_year = any - 1900;
    tm.tm_wday = dia_setmana;
    tm.tm_yday = 0;
    tm.tm_isdst = 0;
    // mktime takes the fields as local time and ignores the weekday and day of the year it is
    // given.
    return mktime(&tm);
}
} // namespace

int ValidaSystemTime(const SYSTEMTIME *t, bool mostra)
{
    // A null pointer shares code 1 with a bad year but shows no message.
    if (!t) return 1;
    int codi = 0;
    const char *text = nullptr;
    // The month is checked before the day, so DiesMes is asked only about months 1 to 12.
    if (t->wYear == 0)
        codi = 1, text = "Invalid Year";
    else if (t->wMonth == 0 || t->wMonth > 12)
        codi = 2, text = "Invalid Month";
    else if (t->wDay == 0 || t->wDay > DiesMes(t->wMonth, t->wYear))
        codi = 3, text = "Invalid Day";
    else if (t->wHour > 23)
        codi = 4, text = "Invalid Hour";
    else if (t->wMinute > 59)
        codi = 5, text = "Invalid Minute";
    else if (t->wSecond > 59)
        codi = 6, text = "Invalid Second";
    else if (t->wMilliseconds > 999)
        codi = 7, text = "Invalid Millisecond";
    if (codi && mostra) MostraError(text);
    return codi;
}

int ComparaSystemTime(const SYSTEMTIME *a, const SYSTEMTIME *b)
{
    int c;
    if ((c = Compara(a->wYear, b->wYear)) != 0) return c;
    if ((c = Compara(a->wMonth, b->wMonth)) != 0) return c;
    if ((c = Compara(a->wDay, b->wDay)) != 0) return c;
    if ((c = Compara(a->wHour, b->wHour)) != 0) return c;
    if ((c = Compara(a->wMinute, b->wMinute)) != 0) return c;
    if ((c = Compara(a->wSecond, b->wSecond)) != 0) return c;
    return Compara(a->wMilliseconds, b->wMilliseconds);
}

void SumaUnaHoraSystemTime(SYSTEMTIME *t)
{
    if (!t) return;
    t->wHour++;
    // Past 23 the hour carries into the day, then the month, then the year: 31-12-2023 23:30
    // becomes 01-01-2024 00:30. The day of the week is not moved.
    if (t->wHour != 24) return;
    t->wHour = 0;
    t->wDay++;
    if (t->wDay <= DiesMes(t->wMonth, t->wYear)) return;
    t->wDay = 1;
    t->wMonth++;
    if (t->wMonth != 13) return;
    t->wMonth = 1;
    t->wYear++;
}

int ComparaSystemTimeTolerantHora(const SYSTEMTIME *a, const SYSTEMTIME *b)
{
    // Each value in turn is moved on an hour, in a copy, and matched against the other: 10:00 and
    // 11:00 give 0, but 10:00 and 11:01 give -1.
    SYSTEMTIME a1 = *a, b1 = *b;
    SumaUnaHoraSystemTime(&a1);
    SumaUnaHoraSystemTime(&b1);
    if (ComparaSystemTime(a, &b1) == 0 || ComparaSystemTime(&a1, b) == 0) return 0;
    return ComparaSystemTime(a, b);
}

int32_t DiferenciaSegonsSystemTime(const SYSTEMTIME *a, const SYSTEMTIME *b)
{
    FILETIME fa, fb;
    // `a` is tried first, so two bad times give INT32_MIN.
    if (!a || !SystemTimeToFileTime(a, &fa)) return INT32_MIN;
    if (!b || !SystemTimeToFileTime(b, &fb)) return INT32_MAX;
    int64_t diferencia = static_cast<int64_t>(KxFileTimeA64(fb)) - static_cast<int64_t>(KxFileTimeA64(fa));
    int64_t segons = diferencia / UNITATS_SEGON;
    // Beyond 68 years the difference does not fit; it stays at the nearest end.
    if (segons > INT32_MAX) return INT32_MAX;
    if (segons < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(segons);
}

// A time moved between UTC and local time through FILETIMEs; 1, or 0 when it cannot be.
static int ConverteixSystemTimeZona(const SYSTEMTIME *de, SYSTEMTIME *a,
                                    BOOL (*canvi)(const FILETIME *, LPFILETIME))
{
    FILETIME f, g;
    if (!de || !a) return 0;
    // `a` is written only by the last step, after `de` has been read, so both may be the same
    // variable.
    if (!SystemTimeToFileTime(de, &f) || !canvi(&f, &g) || !FileTimeToSystemTime(&g, a)) return 0;
    return 1;
}

int ConverteixSystemTimeUTCALocal(const SYSTEMTIME *utc, SYSTEMTIME *local)
{
    return ConverteixSystemTimeZona(utc, local, FileTimeToLocalFileTime);
}

int ConverteixSystemTimeLocalAUTC(const SYSTEMTIME *local, SYSTEMTIME *utc)
{
    return ConverteixSystemTimeZona(local, utc, LocalFileTimeToFileTime);
}

time_t ConverteixSystemTimeATimeT(const SYSTEMTIME *t)
{
    if (!t) return -1;
    return TmATimeT(t->wSecond, t->wMinute, t->wHour, t->wDay, t->wMonth, t->wYear, t->wDayOfWeek);
}

void ConverteixTmASystemTime(SYSTEMTIME *t, const struct tm *tm)
{
    if (!t || !tm) return;
    t->wYear = static_cast<WORD>(tm->tm_year + 1900);
    t->wMonth = static_cast<WORD>(tm->tm_mon + 1);
    t->wDayOfWeek = static_cast<WORD>(tm->tm_wday);
    t->wDay = static_cast<WORD>(tm->tm_mday);
    t->wHour = static_cast<WORD>(tm->tm_hour);
    t->wMinute = static_cast<WORD>(tm->tm_min);
    t->wSecond = static_cast<WORD>(tm->tm_sec);
    t->wMilliseconds = 0;
}

time_t ConverteixDataHoraDOSATimeT(uint16_t hora_dos, uint16_t data_dos)
{
    // Seconds are stored halved to fit five bits. 0x53CA as the time and 0x5863 as the date unpack
    // to 10:30:20 on 3 March 2024 (year field 44, counted from 1980).
    return TmATimeT(2 * (hora_dos & 0x1F), (hora_dos >> 5) & 0x3F, (hora_dos >> 11) & 0x1F, data_dos & 0x1F,
                    (data_dos >> 5) & 0x0F, 1980 + ((data_dos >> 9) & 0x7F), 0);
}

int ConverteixDataHoraASystemTime(const DATA_HORA *data, SYSTEMTIME *t)
{
    char dia[512], hora[64];
    DescriuDiaData(data, dia, sizeof dia);
    DescriuHoraData(data, hora, sizeof hora);
    std::string text = std::string(dia) + " " + hora;
    // Read by column, so the day text must be ten characters in day-month-year order for the hour
    // to land at column 11.
    LlegeixSystemTimeDMA(text.c_str(), t, false);
    return 0;
}

const char *DonaTextSystemTimeISO8601(const SYSTEMTIME *t)
{
    text_iso8601[0] = '\0';
    if (!t) return text_iso8601;
    // The closing Z is fixed text: nothing is converted here, so the caller passes a UTC time.
    snprintf(text_iso8601, sizeof text_iso8601, "%04hu-%02hu-%02huT%02hu:%02hu:%02hu.%03huZ", t->wYear,
             t->wMonth, t->wDay, t->wHour, t->wMinute, t->wSecond, t->wMilliseconds);
    return text_iso8601;
}

int LlegeixSystemTimeISO8601(SYSTEMTIME *t, const char *text)
{
    if (!t || !text) return 0;
    // Reading stops at the first mismatch and later fields keep what they held: "2024-03-05" gives
    // 3 and leaves the time as it was.
    int n = sscanf(text, "%hu-%hu-%huT%hu:%hu:%hu.%hu", &t->wYear, &t->wMonth, &t->wDay, &t->wHour,
                   &t->wMinute, &t->wSecond, &t->wMilliseconds);
    return n < 0 ? 0 : n;
}

void LlegeixSystemTimeISO(SYSTEMTIME *t, const char *text, bool normalitza)
{
    if (!t) return;
    LlegeixCamps(t, text, true);
    if (normalitza)
        Normalitza(t);
    else
        t->wDayOfWeek = 0;
}

int LlegeixSystemTimeDMA(const char *text, SYSTEMTIME *t, bool normalitza)
{
    if (!t) return -1;
    LlegeixCamps(t, text, false);
    // Without the weekday the date is not checked either: 0 comes back whatever the fields hold.
    if (!normalitza)
    {
        t->wDayOfWeek = 0;
        return 0;
    }
    return Normalitza(t) ? 1 : -1;
}

// The texts by code: how many fields of the date (counted from the year) and of the time
// (counted from the hour) each shows; code 0 and the codes past the list show them all.
const int8_t CAMPS_TEXT_SYSTEMTIME[][2] = {{3, 4}, {3, 3}, {3, 0}, {0, 4}, {0, 3},
                                           {3, 2}, {3, 1}, {2, 0}, {1, 0}};

// The date day first (day-month-year) or, `iso`, year first; codes 5 to 8 are day first only.
static char *FormataSystemTimeOrdre(const SYSTEMTIME *t, char *desti, int codi, bool iso)
{
    if (!desti) return desti;
    desti[0] = '\0';
    if (!t || t->wYear == 0) return desti;
    // Code 7 picks {2, 0} and writes "03-2024" day first; with `iso` it is out of range and falls
    // back to row 0.
    const int8_t *camps = CAMPS_TEXT_SYSTEMTIME[codi >= 1 && codi <= (iso ? 4 : 8) ? codi : 0];
    const WORD data[3] = {t->wYear, t->wMonth, t->wDay};
    const WORD hora[4] = {t->wHour, t->wMinute, t->wSecond, t->wMilliseconds};
    std::string text;
    char camp[8];
    for (int i = 0; i < camps[0]; i++)
    {
        // Day first, the fields go the other way round.
        int k = iso ? i : camps[0] - 1 - i;
        snprintf(camp, sizeof camp, k == 0 ? "%04hu" : "%02hu", data[k]);
        if (i > 0) text += '-';
        text += camp;
    }
    // Codes 3 and 4 show no date, so no blank comes before the hour.
    for (int i = 0; i < camps[1]; i++)
    {
        snprintf(camp, sizeof camp, i == 3 ? "%03hu" : "%02hu", hora[i]);
        if (i > 0)
            text += i == 3 ? '.' : ':';
        else if (!text.empty())
            text += ' ';
        text += camp;
    }
    snprintf(desti, MIDA_TEXT_SYSTEMTIME, "%s", text.c_str());
    return desti;
}

char *FormataSystemTime(const SYSTEMTIME *t, char *desti, int codi)
{
    return FormataSystemTimeOrdre(t, desti, codi, false);
}

char *FormataSystemTimeISO(const SYSTEMTIME *t, char *desti, int codi)
{
    return FormataSystemTimeOrdre(t, desti, codi, true);
}

char *ReformataTextDataISO(const char *text, char *desti, int codi)
{
    SYSTEMTIME t;
    memset(&t, 0, sizeof t);
    // "2024-03-05" with code 2 gives "05-03-2024"; a null text reads as year 0 and gives the empty
    // text.
    LlegeixSystemTimeISO(&t, text, false);
    return FormataSystemTime(&t, desti, codi);
}

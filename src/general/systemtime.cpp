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
    if (text)
        for (size_t i = 0; i < MIDA_PLANTILLA && text[i]; i++)
            r[i] = text[i];
    return r;
}

WORD Camp(const std::string &text, size_t inici, size_t longitud)
{
    return static_cast<WORD>(strtoul(text.substr(inici, longitud).c_str(), nullptr, 10));
}

// Fills the day of the week through a FILETIME; an impossible date is left as it was.
bool Normalitza(SYSTEMTIME *temps)
{
    FILETIME ft;
    SYSTEMTIME normal;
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
    tm.tm_mon = mes - 1;
    tm.tm_year = any - 1900;
    tm.tm_wday = dia_setmana;
    tm.tm_yday = 0;
    tm.tm_isdst = 0;
    return mktime(&tm);
}
} // namespace

int ValidaSystemTime(const SYSTEMTIME *t, bool mostra)
{
    if (!t) return 1;
    int codi = 0;
    const char *text = nullptr;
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
    SYSTEMTIME a1 = *a, b1 = *b;
    SumaUnaHoraSystemTime(&a1);
    SumaUnaHoraSystemTime(&b1);
    if (ComparaSystemTime(a, &b1) == 0 || ComparaSystemTime(&a1, b) == 0) return 0;
    return ComparaSystemTime(a, b);
}

int32_t DiferenciaSegonsSystemTime(const SYSTEMTIME *a, const SYSTEMTIME *b)
{
    FILETIME fa, fb;
    if (!a || !SystemTimeToFileTime(a, &fa)) return INT32_MIN;
    if (!b || !SystemTimeToFileTime(b, &fb)) return INT32_MAX;
    int64_t diferencia = static_cast<int64_t>(KxFileTimeA64(fb)) - static_cast<int64_t>(KxFileTimeA64(fa));
    int64_t segons = diferencia / UNITATS_SEGON;
    // Beyond 68 years the difference does not fit; it stays at the nearest end.
    if (segons > INT32_MAX) return INT32_MAX;
    if (segons < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(segons);
}

int ConverteixSystemTimeUTCALocal(const SYSTEMTIME *utc, SYSTEMTIME *local)
{
    FILETIME f, l;
    if (!utc || !local) return 0;
    if (!SystemTimeToFileTime(utc, &f) || !FileTimeToLocalFileTime(&f, &l) ||
        !FileTimeToSystemTime(&l, local))
        return 0;
    return 1;
}

int ConverteixSystemTimeLocalAUTC(const SYSTEMTIME *local, SYSTEMTIME *utc)
{
    FILETIME l, f;
    if (!local || !utc) return 0;
    if (!SystemTimeToFileTime(local, &l) || !LocalFileTimeToFileTime(&l, &f) ||
        !FileTimeToSystemTime(&f, utc))
        return 0;
    return 1;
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
    return TmATimeT(2 * (hora_dos & 0x1F), (hora_dos >> 5) & 0x3F, (hora_dos >> 11) & 0x1F, data_dos & 0x1F,
                    (data_dos >> 5) & 0x0F, 1980 + ((data_dos >> 9) & 0x7F), 0);
}

int ConverteixDataHoraASystemTime(const DATA_HORA *data, SYSTEMTIME *t)
{
    char dia[512], hora[64];
    DescriuDiaData(data, dia, sizeof dia);
    DescriuHoraData(data, hora, sizeof hora);
    std::string text = std::string(dia) + " " + hora;
    LlegeixSystemTimeDMA(text.c_str(), t, false);
    return 0;
}

const char *DonaTextSystemTimeISO8601(const SYSTEMTIME *t)
{
    text_iso8601[0] = '\0';
    if (!t) return text_iso8601;
    snprintf(text_iso8601, sizeof text_iso8601, "%04hu-%02hu-%02huT%02hu:%02hu:%02hu.%03huZ", t->wYear,
             t->wMonth, t->wDay, t->wHour, t->wMinute, t->wSecond, t->wMilliseconds);
    return text_iso8601;
}

int LlegeixSystemTimeISO8601(SYSTEMTIME *t, const char *text)
{
    if (!t || !text) return 0;
    int n = sscanf(text, "%hu-%hu-%huT%hu:%hu:%hu.%hu", &t->wYear, &t->wMonth, &t->wDay, &t->wHour,
                   &t->wMinute, &t->wSecond, &t->wMilliseconds);
    return n < 0 ? 0 : n;
}

void LlegeixSystemTimeISO(SYSTEMTIME *t, const char *text, bool normalitza)
{
    if (!t) return;
    std::string s = SobrePlantilla(text, PLANTILLA_ISO);
    t->wYear = Camp(s, 0, 4);
    t->wMonth = Camp(s, 5, 2);
    t->wDay = Camp(s, 8, 2);
    t->wHour = Camp(s, 11, 2);
    t->wMinute = Camp(s, 14, 2);
    t->wSecond = Camp(s, 17, 2);
    t->wMilliseconds = Camp(s, 20, 3);
    if (normalitza)
        Normalitza(t);
    else
        t->wDayOfWeek = 0;
}

int LlegeixSystemTimeDMA(const char *text, SYSTEMTIME *t, bool normalitza)
{
    if (!t) return -1;
    std::string s = SobrePlantilla(text, PLANTILLA_DMA);
    t->wDay = Camp(s, 0, 2);
    t->wMonth = Camp(s, 3, 2);
    t->wYear = Camp(s, 6, 4);
    t->wHour = Camp(s, 11, 2);
    t->wMinute = Camp(s, 14, 2);
    t->wSecond = Camp(s, 17, 2);
    t->wMilliseconds = Camp(s, 20, 3);
    if (!normalitza)
    {
        t->wDayOfWeek = 0;
        return 0;
    }
    return Normalitza(t) ? 1 : -1;
}

char *FormataSystemTime(const SYSTEMTIME *t, char *desti, int codi)
{
    if (!desti) return desti;
    desti[0] = '\0';
    if (!t || t->wYear == 0) return desti;
    const size_t m = MIDA_TEXT_SYSTEMTIME;
    switch (codi)
    {
    case 1:
        snprintf(desti, m, "%02hu-%02hu-%04hu %02hu:%02hu:%02hu", t->wDay, t->wMonth, t->wYear, t->wHour,
                 t->wMinute, t->wSecond);
        break;
    case 2:
        snprintf(desti, m, "%02hu-%02hu-%04hu", t->wDay, t->wMonth, t->wYear);
        break;
    case 3:
        snprintf(desti, m, "%02hu:%02hu:%02hu.%03hu", t->wHour, t->wMinute, t->wSecond, t->wMilliseconds);
        break;
    case 4:
        snprintf(desti, m, "%02hu:%02hu:%02hu", t->wHour, t->wMinute, t->wSecond);
        break;
    case 5:
        snprintf(desti, m, "%02hu-%02hu-%04hu %02hu:%02hu", t->wDay, t->wMonth, t->wYear, t->wHour,
                 t->wMinute);
        break;
    case 6:
        snprintf(desti, m, "%02hu-%02hu-%04hu %02hu", t->wDay, t->wMonth, t->wYear, t->wHour);
        break;
    case 7:
        snprintf(desti, m, "%02hu-%04hu", t->wMonth, t->wYear);
        break;
    case 8:
        snprintf(desti, m, "%04hu", t->wYear);
        break;
    default:
        snprintf(desti, m, "%02hu-%02hu-%04hu %02hu:%02hu:%02hu.%03hu", t->wDay, t->wMonth, t->wYear,
                 t->wHour, t->wMinute, t->wSecond, t->wMilliseconds);
        break;
    }
    return desti;
}

char *FormataSystemTimeISO(const SYSTEMTIME *t, char *desti, int codi)
{
    if (!desti) return desti;
    desti[0] = '\0';
    if (!t || t->wYear == 0) return desti;
    const size_t m = MIDA_TEXT_SYSTEMTIME;
    switch (codi)
    {
    case 1:
        snprintf(desti, m, "%04hu-%02hu-%02hu %02hu:%02hu:%02hu", t->wYear, t->wMonth, t->wDay, t->wHour,
                 t->wMinute, t->wSecond);
        break;
    case 2:
        snprintf(desti, m, "%04hu-%02hu-%02hu", t->wYear, t->wMonth, t->wDay);
        break;
    case 3:
        snprintf(desti, m, "%02hu:%02hu:%02hu.%03hu", t->wHour, t->wMinute, t->wSecond, t->wMilliseconds);
        break;
    case 4:
        snprintf(desti, m, "%02hu:%02hu:%02hu", t->wHour, t->wMinute, t->wSecond);
        break;
    default:
        snprintf(desti, m, "%04hu-%02hu-%02hu %02hu:%02hu:%02hu.%03hu", t->wYear, t->wMonth, t->wDay,
                 t->wHour, t->wMinute, t->wSecond, t->wMilliseconds);
        break;
    }
    return desti;
}

char *ReformataTextDataISO(const char *text, char *desti, int codi)
{
    SYSTEMTIME t;
    memset(&t, 0, sizeof t);
    LlegeixSystemTimeISO(&t, text, false);
    return FormataSystemTime(&t, desti, codi);
}

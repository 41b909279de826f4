/*
 * Reads the clock and the times of files and turns both into DATA_HORA values. The current time
 * travels as text: numeric date and time are printed into a static buffer, an offset is added if
 * wanted, and the text is parsed back into the fields. File times are read as FILETIME, made
 * local, and reduced to the earliest and latest of a set before they fill an interval. A year of 0
 * marks an interval end that holds no date.
 */
#include "general/file_dates.h"

#include "general/charsets.h"
#include "general/file_system.h"
#include "general/strings.h"
#include "win32/files.h"
#include "win32/handles.h"
#include "win32/time.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
char text_data_hora_actual[40];
char text_data_hora_zona[48];

int32_t LlegeixNombre(const char *text)
{
    // The fixed base 10 matters: a time such as 080501 starts with a zero and must not be read as
    // octal.
    return static_cast<int32_t>(strtol(text, nullptr, 10));
}

// Now as compact text: the time of day first, then the date.
void TextAra(char *desti, size_t mida)
{
    int32_t hora = DonaHoraCentesimesNumerica();
    int32_t data = DonaDataAvuiNumerica();
    // The date is printed before the time, each padded to 8 digits. The padding restores zeros
    // that the numeric form drops: 09:05:03.07 arrives as 9050307 and is printed as 09050307.
    snprintf(desti, mida, "%08" PRId32 " %08" PRId32, data, hora);
}

int LlegeixAra(const char *text, DATA_HORA *data)
{
    // The zone text is empty when the offset could not be told, so that case ends here as a
    // failure.
    if (!data || EsCadenaEnBlanc(text)) return 1;
    const uint8_t flags = 0; // no solar suffix
    return LlegeixDataText(text, data, nullptr, nullptr, nullptr, false, &flags) != 0 ? 1 : 0;
}

// One date of an interval from a local file time.
bool OmpleData(const FILETIME *temps, uint8_t tipus, DATA_HORA *d)
{
    SYSTEMTIME st;
    // When the time cannot be converted, the date is left untouched and the caller has to mark it
    // as missing.
    if (!FileTimeToSystemTime(temps, &st)) return false;
    d->any = static_cast<int16_t>(st.wYear);
    d->mes = static_cast<uint8_t>(st.wMonth);
    d->dia = static_cast<uint8_t>(st.wDay);
    d->tipus = tipus;
    if (tipus == TIPUS_DH_LOCAL_DESPLACAMENT)
    {
        // Only today's offset is known: older times stay local time without offset.
        DATA_HORA ara;
        // The day fields must already be filled, as they are compared with today's here.
        if (DonaDataHoraActual(&ara) == 0 && ara.any == d->any && ara.mes == d->mes && ara.dia == d->dia)
            d->desplacament = ara.desplacament;
        else
            d->tipus = TIPUS_DH_LOCAL;
    }
    d->hora = static_cast<uint8_t>(st.wHour);
    d->minut = static_cast<uint8_t>(st.wMinute);
    d->segon = static_cast<uint8_t>(st.wSecond);
    // Milliseconds are cut, not rounded: 987 gives 98, so the value never reaches 100.
    d->centesimes = static_cast<uint8_t>(st.wMilliseconds / 10);
    return true;
}
} // namespace

time_t DonaTempsSistema()
{
    return KxTempsActual();
}

void DonaDataAvui(uint8_t *dia, uint8_t *mes, uint16_t *any)
{
    SYSTEMTIME ara;
    GetLocalTime(&ara);
    // A null pointer means that the caller does not want that part.
    if (dia) *dia = static_cast<uint8_t>(ara.wDay);
    if (mes) *mes = static_cast<uint8_t>(ara.wMonth);
    if (any) *any = static_cast<uint16_t>(ara.wYear);
}

int32_t DonaDataAvuiNumerica()
{
    uint8_t dia, mes;
    uint16_t any;
    DonaDataAvui(&dia, &mes, &any);
    char text[48];
    snprintf(text, sizeof text, "%04d%02d%02d", any, mes, dia);
    return LlegeixNombre(text);
}

int32_t DonaHoraActualNumerica()
{
    SYSTEMTIME ara;
    GetLocalTime(&ara);
    char text[48];
    snprintf(text, sizeof text, "%02d%02d%02d", ara.wHour, ara.wMinute, ara.wSecond);
    return LlegeixNombre(text);
}

int32_t DonaHoraCentesimesNumerica()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    char text[48];
    // For 14:05:09.427 the text is 14050942; the largest value, 23595999, fits easily in 32 bits.
    snprintf(text, sizeof text, "%02d%02d%02d%02d", st.wHour, st.wMinute, st.wSecond, st.wMilliseconds / 10);
    return LlegeixNombre(text);
}

const char *DonaTextDataHoraActual()
{
    TextAra(text_data_hora_actual, sizeof text_data_hora_actual);
    return text_data_hora_actual;
}

const char *DonaTextDataHoraZona()
{
    TextAra(text_data_hora_zona, sizeof text_data_hora_zona);
    TIME_ZONE_INFORMATION zona;
    DWORD r = GetTimeZoneInformation(&zona);
    LONG biaix;
    // Windows gives the bias in minutes to add to local time to reach UTC, so zones east of
    // Greenwich are negative: a Bias of -60 with a DaylightBias of -60 makes -120 in summer.
    if (r == TIME_ZONE_ID_DAYLIGHT)
        biaix = zona.Bias + zona.DaylightBias;
    else if (r == TIME_ZONE_ID_STANDARD || r == TIME_ZONE_ID_UNKNOWN)
        biaix = zona.Bias + zona.StandardBias; // a zone without daylight saving has its offset too
    else
    {
        text_data_hora_zona[0] = '\0';
        return text_data_hora_zona;
    }
    // The offset is appended after the date and time already in the buffer, within the room that
    // is left.
    size_t n = strlen(text_data_hora_zona);
    snprintf(text_data_hora_zona + n, sizeof text_data_hora_zona - n, "%s",
             DonaTextDesplacamentZona(static_cast<int16_t>(biaix)));
    return text_data_hora_zona;
}

int DonaDataHoraActualSenseZona(DATA_HORA *data)
{
    char text[sizeof text_data_hora_actual];
    // Parsing works on a copy because the static buffer is rewritten by the next request for the
    // current time.
    snprintf(text, sizeof text, "%s", DonaTextDataHoraActual());
    return LlegeixAra(text, data);
}

int DonaDataHoraActual(DATA_HORA *data)
{
    char text[sizeof text_data_hora_zona];
    snprintf(text, sizeof text, "%s", DonaTextDataHoraZona());
    return LlegeixAra(text, data);
}

int LlegeixDatesFitxer(const char *nom, FILETIME *creacio, FILETIME *escriptura)
{
    if (!nom || ComprovaAccesFitxer(nom, 0) != 0) return 1;
    char cami[MAX_PATH];
    // The character set is converted in place, so it is done on a copy and the caller's name stays
    // as it was.
    snprintf(cami, sizeof cami, "%s", nom);
    TaulaConversioJocCaracters[CONV_JC_NOM_INTERN_A_WINDOWS].text(cami);
    // Sharing both reading and writing lets the dates be read while another program has the file
    // open for writing.
    HANDLE h = CreateFile(cami, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        // A file the system had no memory to open still has its dates: taken for one without
        // them, a layer's documentation would lose its creation date.
        FallaSiSenseMemoriaWindows();
        return 1;
    }
    FILETIME c, e;
    if (!GetFileTime(h, &c, nullptr, &e))
    {
        CloseHandle(h);
        return 1;
    }
    CloseHandle(h);
    int r = 0;
    if (creacio)
    {
        if (!FileTimeToLocalFileTime(&c, creacio)) return 1;
        // Usual for copied files, which get a new creation time but keep their last write. The
        // dates are still delivered, so -1 is not a failure.
        if (CompareFileTime(&c, &e) > 0) r = -1;
    }
    if (escriptura && !FileTimeToLocalFileTime(&e, escriptura)) return 1;
    return r;
}

int OmpleIntervalDesDeFileTimes(const FILETIME *inici, const FILETIME *fi, uint8_t tipus,
                                INTERVAL_DATES *interval)
{
    if (!interval) return 1;
    // Without a start the whole interval is emptied; a failing end, further down, clears only the
    // end and keeps the start.
    if (!inici || !OmpleData(inici, tipus, &interval->inici))
    {
        interval->inici.any = 0;
        interval->fi.any = 0;
        return 1;
    }
    if (!fi)
    {
        interval->fi.any = 0;
        return 0;
    }
    if (!OmpleData(fi, tipus, &interval->fi))
    {
        interval->fi.any = 0;
        return 1;
    }
    return 0;
}

int CalculaIntervalDatesFitxers(INTERVAL_DATES *interval, size_t n, const char (*noms)[MAX_PATH],
                                bool usa_data_escriptura)
{
    if (!interval) return 1;
    InicialitzaIntervalDates(interval);
    if (n == 0 || !noms) return 1;
    bool algun = false;
    FILETIME primer{}, darrer{};
    for (size_t i = 0; i < n; i++)
    {
        FILETIME t;
        int r = usa_data_escriptura ? LlegeixDatesFitxer(noms[i], nullptr, &t)
                                    : LlegeixDatesFitxer(noms[i], &t, nullptr);
        // Only 1 skips the file: -1 still brings a usable time. Unreadable files are passed over
        // without failing the set.
        if (r == 1) continue;
        // The first usable file sets both limits, later ones only widen them: times 5, 3 and 9
        // leave 3 and 9.
        if (!algun || CompareFileTime(&t, &primer) < 0) primer = t;
        if (!algun || CompareFileTime(&t, &darrer) > 0) darrer = t;
        algun = true;
    }
    // With no readable file the call still succeeds and the interval stays as initialised.
    if (!algun) return 0;
    bool diferents = CompareFileTime(&primer, &darrer) != 0;
    // Equal limits, as with a single file, give a start and no end.
    OmpleIntervalDesDeFileTimes(&primer, diferents ? &darrer : nullptr, TIPUS_DH_LOCAL_DESPLACAMENT,
                                interval);
    return 0;
}

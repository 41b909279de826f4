/*
 * Writes Windows times as HTTP dates and turns HTTP date texts into ISO 8601. Formatted dates live
 * in two buffers shared by the whole process, so a result lasts only until the next call that uses
 * the same buffer. In the other direction the text is split in place into a DATA_HORA, and the
 * first field left unset decides how much of the ISO text is real and how much is zeros.
 */
#include "general/http_dates.h"

#include "general/dates.h"
#include "general/file_operations.h"
#include "general/internet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Two buffers let a caller hold two dates at once, one from DonaDataHTTP and one from
// DonaDataHTTP2.
char g_data_http[MIDA_DATA_HTTP];
char g_data_http2[MIDA_DATA_HTTP];

const char *Formata(const SYSTEMTIME *temps, char *buffer)
{
    buffer[0] = '\0';
    // The Internet libraries must be loaded before the formatting call. A null time or a failure
    // at either step gives the empty text, not null.
    if (!temps || CarregaBibliotequesInternet() != 0) return buffer;
    if (NoPucFormatarDataHTTP(temps, buffer)) buffer[0] = '\0';
    return buffer;
}

const struct
{
    const char *nom;
    // Minutes to add to local time to reach UTC, so zones west of Greenwich are positive: EST is
    // 300 and CET is -60.
    int16_t desplacament;
} kZones[] = {{"EST", 300}, {"EDT", 240}, {"CST", 360}, {"CDT", 300}, {"CEST", -120},
              {"CET", -60}, {"MST", 420}, {"MDT", 360}, {"PST", 480}, {"PDT", 420}};

const char *const kMesos[] = {"January", "February", "March",     "April",   "May",      "June",
                              "July",    "August",   "September", "October", "November", "December"};
const char *const kMesosCurts[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Month 1-12 of a name (with case), or 0.
int Mes(const char *nom)
{
    for (int i = 0; i < 12; ++i)
        if (strcmp(nom, kMesos[i]) == 0 || strcmp(nom, kMesosCurts[i]) == 0) return i + 1;
    return 0;
}

// The token at `*p` up to `separador` (made a NUL); false when there is no separator.
bool Talla(char *&p, char separador, char *&token)
{
    // On failure neither `p` nor `token` changes, so the caller can stop with what it has read so
    // far.
    char *s = strchr(p, separador);
    if (!s) return false;
    *s = '\0';
    token = p;
    p = s + 1;
    return true;
}

// Tries the fixed names, then the one-letter zones and last a numeric offset; what none of them
// recognises is marked as local time without an offset.
void LlegeixZona(const char *zona, DATA_HORA &d)
{
    if (strcmp(zona, "GMT") == 0 || strcmp(zona, "UT") == 0)
    {
        d.tipus = TIPUS_DH_UTC;
        return;
    }
    for (const auto &z : kZones)
        if (strcmp(zona, z.nom) == 0)
        {
            d.tipus = TIPUS_DH_LOCAL_DESPLACAMENT;
            d.desplacament = z.desplacament;
            return;
        }
    if (zona[0] && !zona[1])
    {
        if (zona[0] == 'Z')
        {
            d.tipus = TIPUS_DH_UTC;
            return;
        }
        // The position gives the hours: 'A' is 60 and 'M' 720, 'N' is -60 and 'Y' -720. 'J' is in
        // neither list and goes on to the numeric reading.
        const char *oest = strchr("ABCDEFGHIKLM", zona[0]);
        const char *est = strchr("NOPQRSTUVWXY", zona[0]);
        if (oest || est)
        {
            d.tipus = TIPUS_DH_LOCAL_DESPLACAMENT;
            d.desplacament = static_cast<int16_t>(oest ? (oest - "ABCDEFGHIKLM" + 1) * 60
                                                       : -(est - "NOPQRSTUVWXY" + 1) * 60);
            return;
        }
    }
    int16_t desplacament;
    if (LlegeixDesplacamentZona(zona, &desplacament) == 0)
    {
        d.tipus = TIPUS_DH_LOCAL_DESPLACAMENT;
        d.desplacament = desplacament;
    }
    else
        d.tipus = TIPUS_DH_LOCAL;
}

// Reads what it can of the date; each step without its separator stops.
void LlegeixData(char *text, DATA_HORA &d)
{
    // For "Sun, 06 Nov 1994 08:49:37 GMT" the blanks cut off the weekday, 06, Nov and 1994, the
    // colons 08 and 49, and the last blank 37, which leaves "GMT" for LlegeixZona.
    char *p = text, *token;
    if (!p || !Talla(p, ' ', token)) return; // the weekday
    if (!Talla(p, ' ', token)) return;
    d.dia = static_cast<uint8_t>(atoi(token));
    if (!Talla(p, ' ', token)) return;
    // An unknown month name leaves the field as it was initialised, and reading goes on.
    if (int m = Mes(token)) d.mes = static_cast<uint8_t>(m);
    if (!Talla(p, ' ', token)) return;
    // A two-digit year is put in the 2000s, so "07" is 2007; any other length leaves the year
    // unset.
    size_t n = strlen(token);
    if (n == 4)
        d.any = static_cast<int16_t>(atoi(token));
    else if (n == 2)
        d.any = static_cast<int16_t>(atoi((std::string("20") + token).c_str()));
    if (!Talla(p, ':', token)) return;
    d.hora = static_cast<uint8_t>(atoi(token));
    if (!Talla(p, ':', token)) return;
    d.minut = static_cast<uint8_t>(atoi(token));
    size_t resta = strlen(p);
    // Exactly two characters left are the seconds with no zone after them, and the time is then
    // taken as UTC.
    if (resta == 2)
    {
        d.segon = static_cast<uint8_t>(atoi(p));
        d.tipus = TIPUS_DH_UTC;
        return;
    }
    if (resta < 3 || !Talla(p, ' ', token)) return;
    d.segon = static_cast<uint8_t>(atoi(token));
    LlegeixZona(p, d);
}
} // namespace

const char *DonaDataHTTP(const SYSTEMTIME *temps)
{
    return Formata(temps, g_data_http);
}

const char *DonaDataHTTP2(const SYSTEMTIME *temps)
{
    return Formata(temps, g_data_http2);
}

const char *DonaDataHTTPFitxer(const char *fitxer)
{
    // Without a file name the current time is used; otherwise, the last write time in UTC. The
    // result shares its buffer with DonaDataHTTP.
    SYSTEMTIME temps;
    if (!fitxer)
        GetSystemTime(&temps);
    else
    {
        FILETIME escriptura;
        if (LlegeixDatesFitxerUTC(fitxer, nullptr, &escriptura, nullptr) != 0 ||
            !FileTimeToSystemTime(&escriptura, &temps))
        {
            g_data_http[0] = '\0';
            return g_data_http;
        }
    }
    return DonaDataHTTP(&temps);
}

int ConverteixDataHTTPaISO(char *text, char *sortida)
{
    if (!sortida) return 0;
    DATA_HORA d;
    InicialitzaData(&d);
    // Puts NULs into `text`, so the caller cannot use it as a whole date afterwards.
    LlegeixData(text, d);
    sortida[0] = '\0';
    // Without a year nothing is written. The return value is 0 in every case, so an empty
    // `sortida` is the sign of failure.
    if (d.any == 0 || d.any == DH_ANY_DESCONEGUT) return 0;
    // Tested from the month down: the first unset field and all those after it are written as
    // zeros. `sortida` must hold MIDA_DATA_HTTP bytes.
    if (d.mes == DH_NO_FIXAT)
        snprintf(sortida, MIDA_DATA_HTTP, "%04d-00-00T00:00:00", d.any);
    else if (d.dia == DH_NO_FIXAT)
        snprintf(sortida, MIDA_DATA_HTTP, "%04d-%02d-00T00:00:00", d.any, d.mes);
    else if (d.tipus == TIPUS_DH_SENSE_HORA || d.hora == DH_NO_FIXAT)
        snprintf(sortida, MIDA_DATA_HTTP, "%04d-%02d-%02dT00:00:00", d.any, d.mes, d.dia);
    else if (d.minut == DH_NO_FIXAT)
        snprintf(sortida, MIDA_DATA_HTTP, "%04d-%02d-%02dT%02d:00:00", d.any, d.mes, d.dia, d.hora);
    else if (d.segon == DH_NO_FIXAT)
        snprintf(sortida, MIDA_DATA_HTTP, "%04d-%02d-%02dT%02d:%02d:00", d.any, d.mes, d.dia, d.hora,
                 d.minut);
    else
        snprintf(sortida, MIDA_DATA_HTTP, "%04d-%02d-%02dT%02d:%02d:%02d", d.any, d.mes, d.dia, d.hora,
                 d.minut, d.segon);
    // The zone goes after the time, as in "1994-11-06T08:49:37Z"; a local time without a known
    // offset gets no suffix.
    size_t n = strlen(sortida);
    if (d.tipus == TIPUS_DH_UTC)
        snprintf(sortida + n, MIDA_DATA_HTTP - n, "Z");
    else if (d.tipus == TIPUS_DH_LOCAL_DESPLACAMENT && d.desplacament != DH_DESPLACAMENT_DESCONEGUT)
        snprintf(sortida + n, MIDA_DATA_HTTP - n, "%s", DonaTextDesplacamentZonaISO(d.desplacament));
    return 0;
}

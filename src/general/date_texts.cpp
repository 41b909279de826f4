/*
 * Turns DATA_HORA values into display texts and ISO 8601 texts, reads ISO 8601 back, and
 * normalises typed times and compiler build dates. The writers test the parts from coarse to fine
 * and stop at the first one that is not set, so finer parts behind it are ignored. Interval texts
 * are assembled in the caller's buffer from the same day and hour functions that serve a single
 * date. Reading resets the date first and then fills in what the text gives. The ISO writers
 * return static buffers that their next call overwrites.
 */
#include "general/date_texts.h"

#include "general/message_boxes.h"
#include "general/message_loader.h"
#include "general/messages.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "win32/time.h"
#include "messages/general.h"
#include "win32/gcc_diagnostics.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// DescriuData uses this number because it takes no language; DescriuIntervalDates receives its
// own.
const int IDIOMA_DEFECTE = 3;

// Result buffers of DonaDataISO8601 and DonaDiaISO8601. They are separate, so one result of each
// can be in use together, but two results of the same function cannot.
char data_iso[64];
char dia_iso[32];
char text_buit[1];

// Two values stand for a missing year, 0 and the explicit mark; code that tests just one of them
// lets the other through.
bool AnyConegut(int any)
{
    return any != 0 && any != DH_ANY_DESCONEGUT;
}

// The text of a message in a buffer of the caller's, so that two of them can be used together.
std::string Missatge(uint16_t numero, int idioma)
{
    char text[MAX_TEXT_MISSATGE + 1];
    return std::string(stbEnBuffer(text, numero, idioma));
}

// The copy into a string lets two offsets stand in one expression, as the interval note needs.
std::string Desplacament(int16_t desplacament)
{
    return std::string(DonaTextDesplacamentZonaISO(desplacament));
}

// The kind note of one date: " (Local clock time)", " (Local clock time, +01:00)" ...
std::string NotaTipus(const DATA_HORA *data, int idioma)
{
    switch (data->tipus)
    {
    case TIPUS_DH_LOCAL:
        return " (" + Missatge(msg_general::Hora_local_oficial, idioma) + ")";
    case TIPUS_DH_LOCAL_DESPLACAMENT:
        return " (" + Missatge(msg_general::Hora_local_oficial, idioma) + ", " +
               Desplacament(data->desplacament) + ")";
    case TIPUS_DH_UTC:
        return " (" + Missatge(msg_general::Hora_UTC, idioma) + ")";
    case TIPUS_DH_SOLAR:
        return " (" + Missatge(msg_general::Hora_local_solar, idioma) + ")";
    default:
        return std::string();
    }
}

// The number the C library reads from the characters between `inici` and `fi` (or the end).
long Nombre(const char *inici, const char *fi)
{
    // strtol gives 0 when there are no digits and stops at the first character that does not
    // belong to the number, so an empty or odd part reads as a number and not as an error.
    std::string s = fi ? std::string(inici, static_cast<size_t>(fi - inici)) : std::string(inici);
    return strtol(s.c_str(), nullptr, 10);
}

// Seconds, with hundredths when a decimal point follows them.
void LlegeixSegons(DATA_HORA *d, const char *inici, const char *fi)
{
    std::string s = fi ? std::string(inici, static_cast<size_t>(fi - inici)) : std::string(inici);
    size_t punt = s.find('.');
    if (punt == std::string::npos)
    {
        d->segon = static_cast<uint8_t>(strtol(s.c_str(), nullptr, 10));
        return;
    }
    d->segon = static_cast<uint8_t>(strtol(s.substr(0, punt).c_str(), nullptr, 10));
    int centesimes = 0, xifres = 0;
    // At most two decimals are read and further ones are dropped without rounding: ".345" gives
    // 34.
    for (size_t i = punt + 1; i < s.size() && isdigit(static_cast<unsigned char>(s[i])) && xifres < 2;
         i++, xifres++)
        centesimes = centesimes * 10 + (s[i] - '0');
    // A single decimal is tenths, so ".5" becomes 50 hundredths and not 5.
    if (xifres == 1) centesimes *= 10;
    d->centesimes = static_cast<uint8_t>(centesimes);
}

// The offset after a sign: hours ':' minutes; without ':' it stays 0. A '+' zone is stored
// negative (minutes that added to local time give UTC).
void LlegeixDesplacament(DATA_HORA *d, const char *text, int signe)
{
    const char *dos_punts = strchr(text, ':');
    if (!dos_punts) return;
    long h = Nombre(text, dos_punts);
    long m = dos_punts[1] ? Nombre(dos_punts + 1, nullptr) : 0;
    // "+01:30" arrives with signe -1 and gives -90; "-03:00" arrives with signe 1 and gives 180.
    d->desplacament = static_cast<int16_t>(signe * (60 * h + m));
}

// Walks from separator to separator and stores a field once the one that closes it is found; the
// day may also end the text. Fields not reached keep their initial values.
// "2024-05-17T10:20:30.5+02:00" gives 17 May 2024, 10:20:30, 50 hundredths and an offset of -120.
void LlegeixEstesa(DATA_HORA *d, const char *text, const char *guio1)
{
    d->any = static_cast<int16_t>(Nombre(text, guio1));
    const char *guio2 = strchr(guio1 + 1, '-');
    if (!guio2) return;
    d->mes = static_cast<uint8_t>(Nombre(guio1 + 1, guio2));
    const char *t = strchr(guio2 + 1, 'T');
    if (!t)
    {
        d->dia = static_cast<uint8_t>(Nombre(guio2 + 1, nullptr));
        return;
    }
    d->dia = static_cast<uint8_t>(Nombre(guio2 + 1, t));
    const char *dp1 = strchr(t + 1, ':');
    if (!dp1) return;
    d->hora = static_cast<uint8_t>(Nombre(t + 1, dp1));
    const char *dp2 = strchr(dp1 + 1, ':');
    if (!dp2) return;
    d->minut = static_cast<uint8_t>(Nombre(dp1 + 1, dp2));
    // The zone is searched for from the seconds on, so the hyphens of the date cannot be taken for
    // the sign of an offset.
    const char *s = dp2 + 1;
    const char *marca;
    if ((marca = strchr(s, 'Z')) != nullptr)
    {
        LlegeixSegons(d, s, marca);
        d->tipus = TIPUS_DH_UTC;
    }
    else if ((marca = strchr(s, '+')) != nullptr)
    {
        LlegeixSegons(d, s, marca);
        LlegeixDesplacament(d, marca + 1, -1);
        d->tipus = TIPUS_DH_LOCAL_DESPLACAMENT;
    }
    else if ((marca = strchr(s, '-')) != nullptr)
    {
        LlegeixSegons(d, s, marca);
        LlegeixDesplacament(d, marca + 1, 1);
        d->tipus = TIPUS_DH_LOCAL_DESPLACAMENT;
    }
    else if (*s)
    {
        LlegeixSegons(d, s, nullptr);
        d->tipus = TIPUS_DH_LOCAL;
    }
}

// Reads the form without separators, splitting whole numbers by division: 20240517 gives 2024,
// then 517 / 100 = 5 and 17. A time of 102030 splits the same way into 10, 20 and 30. Without a
// 'T' nothing is stored.
void LlegeixBasica(DATA_HORA *d, const char *text)
{
    const char *t = strchr(text, 'T');
    if (!t) return;
    long n = Nombre(text, t);
    d->any = static_cast<int16_t>(n / 10000);
    d->mes = static_cast<uint8_t>((n % 10000) / 100);
    d->dia = static_cast<uint8_t>(n % 100);
    const char *resta = t + 1;
    const char *marca;
    long hora = 0;
    if ((marca = strchr(resta, 'Z')) != nullptr)
    {
        hora = Nombre(resta, marca);
        d->tipus = TIPUS_DH_UTC;
    }
    else if ((marca = strchr(resta, '+')) != nullptr)
    {
        hora = Nombre(resta, marca);
        d->tipus = TIPUS_DH_LOCAL_DESPLACAMENT;
        LlegeixDesplacament(d, marca + 1, -1);
    }
    else if ((marca = strchr(resta, '-')) != nullptr)
    {
        hora = Nombre(resta, marca);
        d->tipus = TIPUS_DH_LOCAL_DESPLACAMENT;
        LlegeixDesplacament(d, marca + 1, 1);
    }
    else if (*resta)
    {
        hora = Nombre(resta, nullptr);
        d->tipus = TIPUS_DH_LOCAL;
    }
    if (hora != 0)
    {
        d->hora = static_cast<uint8_t>(hora / 10000);
        d->minut = static_cast<uint8_t>((hora % 10000) / 100);
        d->segon = static_cast<uint8_t>(hora % 100);
    }
}

// Leaves `valor` untouched on failure. NormalitzaTextHora relies on this to keep its defaults for
// blank parts.
bool DuesXifres(const char *t, int *valor)
{
    if (!isdigit(static_cast<unsigned char>(t[0])) || !isdigit(static_cast<unsigned char>(t[1])))
        return false;
    *valor = (t[0] - '0') * 10 + (t[1] - '0');
    return true;
}

// Two blanks are how a typed time marks a part as not set.
bool DosBlancs(const char *t)
{
    return t[0] == ' ' && t[1] == ' ';
}

bool EsSeparadorHora(char c)
{
    return c == ':' || c == '-' || c == '/' || c == '.' || c == ' ';
}

// Trims the caller's own text, not a copy, before showing it in the message.
void MostraFormatHora(char *text)
{
    TreuBlancsDreta(text);
    MostraErrorMissatge(msg_general::Format_hora_incorrecte_s_Usa_23_59_59_99, text);
}

// Returns the 0 of a refusal, so that each check in NormalitzaTextHora can show the message and
// leave in one statement.
int RefusaHora(char *text, bool mostra)
{
    if (mostra) MostraFormatHora(text);
    return 0;
}
} // namespace

// Blanks stand in for missing parts so that the columns stay aligned: "17-05-2024", "  -05-2024",
// "  -  -2024". The result is the length before any cut to `mida`. An unknown year empties `desti`
// but returns 1, so callers check the text and not the number.
int DescriuDiaData(const DATA_HORA *data, char *desti, size_t mida)
{
    char text[64];
    int n;
    if (!data || !AnyConegut(data->any))
    {
        CopiaCadenaLimitada(desti, "", mida);
        return 1;
    }
    if (data->mes == DH_NO_FIXAT)
        n = snprintf(text, sizeof text, "  -  -%04d", data->any);
    else if (data->dia == DH_NO_FIXAT)
        n = snprintf(text, sizeof text, "  -%02d-%04d", data->mes, data->any);
    else
        n = snprintf(text, sizeof text, "%02d-%02d-%04d", data->dia, data->mes, data->any);
    CopiaCadenaLimitada(desti, text, mida);
    return n;
}

// Writes as many parts as are set: "09", "09:05", "09:05:30" or "09:05:30.50". Without a time the
// text is empty and the result is 1, as in DescriuDiaData.
int DescriuHoraData(const DATA_HORA *data, char *desti, size_t mida)
{
    char text[64];
    int n;
    if (!data || data->any == 0 || data->tipus == TIPUS_DH_SENSE_HORA || data->hora == DH_NO_FIXAT)
    {
        CopiaCadenaLimitada(desti, "", mida);
        return 1;
    }
    if (data->minut == DH_NO_FIXAT)
        n = snprintf(text, sizeof text, "%02d", data->hora);
    else if (data->segon == DH_NO_FIXAT)
        n = snprintf(text, sizeof text, "%02d:%02d", data->hora, data->minut);
    else if (data->centesimes == DH_CENTESIMES_NO_FIXADES)
        n = snprintf(text, sizeof text, "%02d:%02d:%02d", data->hora, data->minut, data->segon);
    else
        n = snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", data->hora, data->minut, data->segon,
                     data->centesimes);
    CopiaCadenaLimitada(desti, text, mida);
    return n;
}

// The day goes straight into `desti` and the rest is appended. The result adds up the lengths of
// the parts without the joining blank, so it is not strlen(desti).
int DescriuData(const DATA_HORA *data, bool mostra_tipus, char *desti, size_t mida)
{
    if (!desti || mida == 0) return 0;
    int total = DescriuDiaData(data, desti, mida);
    if (EsCadenaEnBlanc(desti)) return total;
    AfegeixCadenaLimitada(desti, " ", mida);
    char hora[64];
    int n = DescriuHoraData(data, hora, sizeof hora);
    AfegeixCadenaLimitada(desti, hora, mida);
    if (EsCadenaEnBlanc(hora)) return total;
    total += n;
    if (mostra_tipus)
    {
        std::string nota = NotaTipus(data, IDIOMA_DEFECTE);
        AfegeixCadenaLimitada(desti, nota.c_str(), mida);
        total += static_cast<int>(nota.size());
    }
    return total;
}

// Builds texts such as "[ 17-05-2024 10:00 , 18-05-2024 ]". Each end shows its time only if it has
// one, and the kind note is written once for both. The result sums the lengths of the parts and is
// not strlen(desti).
int DescriuIntervalDates(const INTERVAL_DATES *interval, bool mostra_tipus, char *desti, size_t mida,
                         int idioma, bool nota_moda)
{
    if (!desti || mida == 0) return 0;
    desti[0] = '\0';
    if (!interval) return 0;
    const DATA_HORA &inici = interval->inici, &fi = interval->fi;
    char part[64];
    int total = DescriuDiaData(&inici, desti, mida);
    if (!EsCadenaEnBlanc(desti))
    {
        bool inici_horari = false, fi_horari = false;
        // Remembers the length before the blank, so that the blank can be cut off again if no time
        // follows.
        size_t abans = strlen(desti);
        AfegeixCadenaLimitada(desti, " ", mida);
        int n = DescriuHoraData(&inici, part, sizeof part);
        if (EsCadenaEnBlanc(part))
            desti[abans] = '\0';
        else
        {
            AfegeixCadenaLimitada(desti, part, mida);
            total += n;
            inici_horari = true;
        }
        abans = strlen(desti);
        n = DescriuDiaData(&fi, part, sizeof part);
        if (!EsCadenaEnBlanc(part))
        {
            AfegeixCadenaLimitada(desti, " , ", mida);
            AfegeixCadenaLimitada(desti, part, mida);
            total += n;
            abans = strlen(desti);
            AfegeixCadenaLimitada(desti, " ", mida);
            n = DescriuHoraData(&fi, part, sizeof part);
            if (EsCadenaEnBlanc(part))
                desti[abans] = '\0';
            else
            {
                AfegeixCadenaLimitada(desti, part, mida);
                total += n;
                fi_horari = true;
            }
        }
        if (mostra_tipus && (inici_horari || fi_horari))
        {
            // The single note describes the start if it shows a time, otherwise the end.
            const DATA_HORA &referencia = inici_horari ? inici : fi;
            std::string nota;
            if (referencia.tipus == TIPUS_DH_LOCAL_DESPLACAMENT)
            {
                std::string local = Missatge(msg_general::Hora_local_oficial, idioma);
                // Both offsets are written only when both ends show a time and the offsets differ,
                // as happens across a change to summer time.
                if (inici_horari && fi_horari && inici.desplacament != fi.desplacament)
                    nota = " (" + local + ", " + Desplacament(inici.desplacament) + " " +
                           Missatge(msg_general::conjuncio_i, idioma) + " " + Desplacament(fi.desplacament) +
                           ")";
                else
                    nota = " (" + local + ", " + Desplacament(referencia.desplacament) + ")";
            }
            else
                nota = NotaTipus(&referencia, idioma);
            AfegeixCadenaLimitada(desti, nota.c_str(), mida);
            total += static_cast<int>(nota.size());
        }
    }
    size_t longitud = strlen(desti);
    // The brackets need four more characters besides the NUL and are left out when they do not
    // fit. With mida 64 a text of 59 still gets them: 64 - 59 - 1 = 4.
    if (AnyConegut(inici.any) && AnyConegut(fi.any) && mida - longitud - 1 >= 4)
    {
        // Built apart because `desti` is both the source and the target of the copy.
        std::string tancat = "[ " + std::string(desti) + " ]";
        CopiaCadenaLimitada(desti, tancat.c_str(), mida);
        total += 4;
    }
    if (nota_moda)
    {
        KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
        std::string nota = " " + Missatge(msg_general::_dada_moda_, idioma);
        KX_FI_SENSE_AVIS_RESTRICT
        AfegeixCadenaLimitada(desti, nota.c_str(), mida);
        total += static_cast<int>(nota.size());
    }
    return total;
}

// Missing parts are written as zeros so that the text keeps its full form: a date with only a year
// gives "2024-00-00T00:00:00". An unknown year gives an empty text. Null is never returned.
const char *DonaDataISO8601(const DATA_HORA *d)
{
    data_iso[0] = '\0';
    if (!d || !AnyConegut(d->any)) return data_iso;
    const size_t m = sizeof data_iso;
    int n;
    // The order of the tests matters: each branch prints fields that the earlier tests have found
    // set.
    if (d->mes == DH_NO_FIXAT)
        n = snprintf(data_iso, m, "%04d-00-00T00:00:00", d->any);
    else if (d->dia == DH_NO_FIXAT)
        n = snprintf(data_iso, m, "%04d-%02d-00T00:00:00", d->any, d->mes);
    else if (d->tipus == TIPUS_DH_SENSE_HORA || d->hora == DH_NO_FIXAT)
        n = snprintf(data_iso, m, "%04d-%02d-%02dT00:00:00", d->any, d->mes, d->dia);
    else if (d->minut == DH_NO_FIXAT)
        n = snprintf(data_iso, m, "%04d-%02d-%02dT%02d:00:00", d->any, d->mes, d->dia, d->hora);
    else if (d->segon == DH_NO_FIXAT)
        n = snprintf(data_iso, m, "%04d-%02d-%02dT%02d:%02d:00", d->any, d->mes, d->dia, d->hora, d->minut);
    else if (d->centesimes == DH_CENTESIMES_NO_FIXADES)
        n = snprintf(data_iso, m, "%04d-%02d-%02dT%02d:%02d:%02d", d->any, d->mes, d->dia, d->hora, d->minut,
                     d->segon);
    else
        n = snprintf(data_iso, m, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", d->any, d->mes, d->dia, d->hora,
                     d->minut, d->segon, d->centesimes * 10);
    if (n < 0) return data_iso;
    // The zone is added whichever branch wrote the text. An unknown offset adds nothing, so the
    // result looks like a plain local time.
    if (d->tipus == TIPUS_DH_UTC)
        AfegeixCadenaLimitada(data_iso, "Z", m);
    else if (d->tipus == TIPUS_DH_LOCAL_DESPLACAMENT && d->desplacament != DH_DESPLACAMENT_DESCONEGUT)
        AfegeixCadenaLimitada(data_iso, DonaTextDesplacamentZonaISO(d->desplacament), m);
    return data_iso;
}

const char *DonaDiaISO8601(const DATA_HORA *d)
{
    dia_iso[0] = '\0';
    if (!d || !AnyConegut(d->any)) return dia_iso;
    if (d->mes == DH_NO_FIXAT)
        snprintf(dia_iso, sizeof dia_iso, "%04d-00-00", d->any);
    else if (d->dia == DH_NO_FIXAT)
        snprintf(dia_iso, sizeof dia_iso, "%04d-%02d-00", d->any, d->mes);
    else
        snprintf(dia_iso, sizeof dia_iso, "%04d-%02d-%02d", d->any, d->mes, d->dia);
    return dia_iso;
}

// A hyphen anywhere in the text selects the extended reader, otherwise the basic one runs. The
// result is 1 for a null argument or when year, month and day all stay empty. With a null text the
// date has still been initialised.
int LlegeixDataISO8601(DATA_HORA *data, const char *text)
{
    if (!data) return 1;
    InicialitzaData(data);
    if (!text) return 1;
    const char *guio = strchr(text, '-');
    if (guio)
        LlegeixEstesa(data, text, guio);
    else
        LlegeixBasica(data, text);
    return (data->any == 0 && data->mes == DH_NO_FIXAT && data->dia == DH_NO_FIXAT) ? 1 : 0;
}

// Takes texts in the form of __DATE__ and __TIME__: "May  7 2024" and "10:20:30" give "07-05-2024
// 10:20". `desti` needs 17 bytes, 16 characters and the NUL. Null or short arguments return a
// static empty text and leave `desti` alone; an unknown month or a leading '?' returns `desti`
// emptied.
char *ConverteixDataCompilacio(const char *data, const char *hora, char *desti)
{
    static const char *const mesos[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    text_buit[0] = '\0';
    // The lengths are checked first because the code below reads fixed positions, up to data[10]
    // and hora[4].
    if (!data || !hora || !desti || strlen(data) < 11 || strlen(hora) < 5) return text_buit;
    desti[0] = '\0';
    if (data[0] == '?' || hora[0] == '?') return desti;
    int mes = 0;
    for (int i = 0; i < 12 && !mes; i++)
        if (ComparaInsensibleN(data, mesos[i], 3) == 0) mes = i + 1;
    if (!mes) return desti;
    // __DATE__ pads days below 10 with a blank, which becomes a zero here.
    char dia0 = data[4] == ' ' ? '0' : data[4];
    snprintf(desti, 17, "%c%c-%02d-%.4s %c%c:%c%c", dia0, data[5], mes, data + 7, hora[0], hora[1], hora[3],
             hora[4]);
    return desti;
}

// Rewrites a typed time in place as eight digits, with 99 for parts not set: "12:30:05.50" becomes
// "12300550". Returns 1 if accepted and 0 if refused or null. The buffer needs at least 9 bytes
// even when the text is empty, because a blank text becomes "99999999".
int NormalitzaTextHora(char *text, bool mostra)
{
    if (!text) return 0;
    if (EsCadenaEnBlanc(text))
    {
        strcpy(text, "99999999");
        return 1;
    }
    // Eleven characters must be there before the fixed positions 2, 5, 8 and 9 to 10 are read;
    // anything after them is ignored.
    if (strnlen(text, 11) < 11) return RefusaHora(text, mostra);
    if (!EsSeparadorHora(text[2]) || !EsSeparadorHora(text[5]) || !EsSeparadorHora(text[8]))
        return RefusaHora(text, mostra);
    // 99 marks minutes and seconds as not set, and it survives when DuesXifres finds no digits.
    int hora, minut = 99, segon = 99, centesimes = 0;
    if (DuesXifres(text, &hora))
    {
        // An hour above 23 is not refused: the message appears if asked for, the whole time
        // becomes unknown and the result is 1.
        if (hora > 23)
        {
            if (mostra) MostraFormatHora(text);
            strcpy(text, "99999999");
            return 1;
        }
    }
    else if (DosBlancs(text))
    {
        strcpy(text, "99999999");
        return 1;
    }
    else
        return RefusaHora(text, mostra);
    if (DuesXifres(text + 3, &minut))
    {
        if (minut > 60) return RefusaHora(text, mostra);
    }
    else if (!DosBlancs(text + 3))
        return RefusaHora(text, mostra);
    if (DuesXifres(text + 6, &segon))
    {
        if (segon > 60) return RefusaHora(text, mostra);
    }
    else if (!DosBlancs(text + 6))
        return RefusaHora(text, mostra);
    if (!DuesXifres(text + 9, &centesimes))
    {
        if (!DosBlancs(text + 9)) return RefusaHora(text, mostra);
        // Blank hundredths are 00, but not after unknown seconds: an unset part unsets the
        // finer ones, as the compact time digits carry them.
        centesimes = segon == 99 ? 99 : 0;
    }
    // The size 9 is eight digits and the NUL, which fits because the text had at least 11
    // characters. "12:30:05.  " gives "12300500" and "12:30:  .  " gives "12309999".
    snprintf(text, 9, "%02d%02d%02d%02d", hora, minut, segon, centesimes);
    return 1;
}

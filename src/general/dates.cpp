/*
 * Holds dates whose finer parts may be unset, and reads, writes, compares, shifts and converts
 * them between local, offset, UTC and solar time. Text enters through LlegeixDataText, which ends
 * in NormalitzaDataHora so that nothing stays set below an unset part; the list readers run it on
 * each ';' item. ComparaDates brings differing offsets, or an offset time and a UTC one, to UTC
 * before comparing fields. The conversions shift the clock with SumaMinutsData, which carries
 * minutes up to the year. A stored offset is the minutes to add to reach UTC, so its sign is the
 * opposite of the written one.
 */
#include "general/dates.h"

#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Marks a longitude that is not set: InicialitzaHora stores it and EsNoValor recognises it.
const double NO_VALOR = 2.9e+301;
// A relative tolerance, 25 times the precision of a double; it has to be multiplied by the size of
// the values compared.
const double TOLERANCIA_DOUBLE = 25 * 2.220446e-16;

// Separate buffers for the plain and the ISO form, so one text of each can be in use at once; a
// further call of the same function overwrites its own.
char text_desplacament[16];
char text_desplacament_iso[16];

bool EsNoValor(double v)
{
    // A NaN counts as equal to the constant.
    if (std::isnan(v)) return true;
    // Both signs of the constant count as no value. An infinity does not, so DonaMinutsHoraSolar
    // tests for it separately.
    return !(std::fabs(v - NO_VALOR) > TOLERANCIA_DOUBLE * NO_VALOR) ||
           !(std::fabs(v + NO_VALOR) > TOLERANCIA_DOUBLE * NO_VALOR);
}

// Empties the date parts but keeps the offset and the longitude.
void BuidaParts(DATA_HORA *d)
{
    // Unlike InicialitzaData, this serves to drop a date that repeats another or to clear unused
    // array places, so the offset and longitude fields are left as they were.
    d->any = 0;
    d->mes = DH_NO_FIXAT;
    d->dia = DH_NO_FIXAT;
    d->tipus = TIPUS_DH_SENSE_HORA;
    d->hora = DH_NO_FIXAT;
    d->minut = DH_NO_FIXAT;
    d->segon = DH_NO_FIXAT;
    d->centesimes = DH_CENTESIMES_NO_FIXADES;
}

// Year 0 is the unset year and DH_ANY_DESCONEGUT a second way of saying that it is not known;
// comparisons treat both alike.
bool AnyDesconegut(int any)
{
    return any == 0 || any == DH_ANY_DESCONEGUT;
}

// Step 3 and 5 of the field comparison: -1, 1, or 0 (equal); *fins_aqui when both are unset.
int ComparaPart(int a, int b, int no_fixat, bool *fins_aqui)
{
    *fins_aqui = false;
    // Nothing finer can be set once a part is missing on both sides, so the caller stops here and
    // takes the dates as equal so far.
    if (a == no_fixat && b == no_fixat)
    {
        *fins_aqui = true;
        return 0;
    }
    // An unset part sorts before any set one: March 2005 without a day comes before 1 March 2005.
    if (a == no_fixat) return -1;
    if (b == no_fixat) return 1;
    return a < b ? -1 : (a > b ? 1 : 0);
}

void MostraDataIncorrecta(const char *part_data, const char *seccio, const char *clau, const char *fitxer)
{
    // Without section, key and file the bad value cannot be located, so only a general message
    // about a wrong date is given.
    if (!seccio || !clau || !fitxer)
        MostraErrorMissatge(msg_general::Parametre_s_incorrecte, DonaTextMissatge(msg_general::T_Data));
    else
        MostraErrorValorClau(part_data, clau, seccio, fitxer);
}

bool LlegeixSenseSigne(const char *text, unsigned long *v)
{
    return sscanf(text, "%lu", v) == 1;
}

// The gate before each number is parsed here: sscanf alone would accept digits followed by other
// characters.
bool EsClasseNombre(int classe)
{
    return classe >= 1 && classe <= 3;
}

// Reads the time part (step 11 and 12 of the reader) into d. Returns 1 for a bad text.
int LlegeixPartHora(char *hora, DATA_HORA *d, const uint8_t *flags)
{
    size_t n = strlen(hora);
    // A time with no suffix is local with no offset known.
    uint8_t tipus = TIPUS_DH_LOCAL;
    char ultim = n ? hora[n - 1] : '\0';
    if (ultim == 'Z' || ultim == 'U')
    {
        hora[n - 1] = '\0';
        tipus = TIPUS_DH_UTC;
    }
    else if (ultim == 'S')
    {
        // Solar times can be forbidden by the caller: with flags given and bit 0 clear, the 'S'
        // suffix makes the whole date a bad text. Null flags allow it.
        if (flags && !(*flags & 1)) return 1;
        hora[n - 1] = '\0';
        tipus = TIPUS_DH_SOLAR;
    }
    else
    {
        // The first sign found starts the zone. The zone is copied out before the text is cut
        // there, because the cut overwrites the sign itself.
        char *signe = strchr(hora, '+');
        if (!signe) signe = strchr(hora, '-');
        if (signe)
        {
            char zona[64];
            snprintf(zona, sizeof zona, "%s", signe);
            *signe = '\0';
            // An unreadable zone does not refuse the time; it becomes a plain local time and the
            // offset keeps the 0 set by LlegeixDataCopia.
            tipus = LlegeixDesplacamentZona(zona, &d->desplacament) == 0 ? TIPUS_DH_LOCAL_DESPLACAMENT
                                                                         : TIPUS_DH_LOCAL;
        }
    }
    unsigned long t;
    // An unreadable time still returns 0: the date already read is kept and stays without time,
    // since the type is set only further down.
    if (!EsClasseNombre(ClassificaTextNumeric(hora, nullptr)) || !LlegeixSenseSigne(hora, &t)) return 0;
    // The digits are hhmmsscc taken as one number: 14301500 gives 14, then 301500 / 10000 = 30,
    // then 1500 / 100 = 15, with 0 hundredths. Since the parts are counted from the right, the
    // leading zero parts may be missing but not the final ones.
    unsigned long h = t / 1000000, mi = (t % 1000000) / 10000, s = (t % 10000) / 100;
    // Leaves before the type is stored. An offset read from the zone may already be in d;
    // NormalitzaDataHora sets it back to 0 because the date has no time.
    if (h > 23) return 0;
    d->hora = static_cast<uint8_t>(h);
    d->tipus = tipus;
    // A value such as 99 stands for a part that is not known. NormalitzaDataHora then clears the
    // finer parts, so 14991500 keeps only the hour 14.
    d->minut = mi > 60 ? DH_NO_FIXAT : static_cast<uint8_t>(mi);
    d->segon = s > 60 ? DH_NO_FIXAT : static_cast<uint8_t>(s);
    d->centesimes = static_cast<uint8_t>(t % 100);
    return 0;
}

// The reader on its own copy of the text; returns the result before normalisation.
int LlegeixDataCopia(char *copia, DATA_HORA *data, const char *seccio, const char *clau, const char *fitxer,
                     bool mostra, const uint8_t *flags)
{
    TreuBlancsEsquerra(copia);
    if (EsCadenaEnBlanc(copia)) return 1;

    // The first blank splits the text into date and time; further blanks before the time are
    // skipped.
    char *part_data = copia;
    char *part_hora = nullptr;
    for (char *p = copia; *p; p++)
        if (EsBlanc(*p))
        {
            *p = '\0';
            part_hora = TreuBlancsEsquerra(p + 1);
            break;
        }
    bool negatiu = false;
    // The sign is taken off before the digits are split, because dividing a negative number would
    // give negative months and days; it goes back on the year alone.
    if (*part_data == '-')
    {
        negatiu = true;
        part_data++;
    }
    unsigned long v;
    // Digits are yyyymmdd as one number: 20050315 gives year 20050315 / 10000 = 2005, month 315 /
    // 100 = 3 and day 15.
    bool dolent =
        !EsClasseNombre(ClassificaTextNumeric(part_data, nullptr)) || !LlegeixSenseSigne(part_data, &v);
    // Years beyond 16 bits are outside the model.
    if (!dolent && (v / 10000 == DH_ANY_DESCONEGUT || v / 10000 > 32767)) dolent = true;
    if (!dolent)
    {
        int any = static_cast<int>(v / 10000);
        data->any = static_cast<int16_t>(negatiu ? -any : any);
        unsigned long mes = (v % 10000) / 100, dia = v % 100;
        // From here on a bad part is not an error: the coarser parts stay and 0 is returned. So
        // 20050000 is the year 2005 alone and 20050300 is March 2005.
        if (mes < 1 || mes > 12) return 0;
        data->mes = static_cast<uint8_t>(mes);
        // The day is checked against its own month and year, so 20050229 keeps only February 2005
        // while 20040229 is complete.
        if (dia == 0 || dia > static_cast<unsigned long>(DiesMes(static_cast<int>(mes), any))) return 0;
        data->dia = static_cast<uint8_t>(dia);
        data->desplacament = 0;
        // The time is looked at only after a full date, which keeps the rule that a time needs a
        // day.
        if (!part_hora || EsCadenaEnBlanc(part_hora)) return 0;
        if (LlegeixPartHora(part_hora, data, flags) == 0) return 0;
        dolent = true;
    }
    if (mostra) MostraDataIncorrecta(part_data, seccio, clau, fitxer);
    // A refused time part arrives here with year, month and day already stored, so everything is
    // emptied again.
    InicialitzaData(data);
    return 1;
}

// Empties the parts of array elements from `des_de` to `fins` (offsets and longitudes stay).
// The items of a list: a heap copy cut in place at each ';'.
size_t ComptaElements(const char *text)
{
    // Counts the empty items too, so it is an upper limit for the array: "a;;b" gives 3 even if
    // one is not kept.
    return static_cast<size_t>(ComptaCaracter(text, ';')) + 1;
}

char *SeguentElement(char **cursor)
{
    // A null cursor means that the last item was already given out. It differs from a cursor on an
    // empty text, which is what follows a final ';' and still counts as an item.
    char *inici = *cursor;
    if (!inici) return nullptr;
    char *punt_coma = strchr(inici, ';');
    if (punt_coma)
    {
        *punt_coma = '\0';
        *cursor = punt_coma + 1;
    }
    else
        *cursor = nullptr;
    return TreuBlancsExtrems(inici);
}

// Reads one interval item; returns 2 out of memory, 1 not kept, 0 kept.
int LlegeixInterval(char *element, INTERVAL_DATES *iv, const char *seccio, const char *clau,
                    const char *fitxer, const uint8_t *flags, bool mostra)
{
    // Without a comma `fi` stays null, and LlegeixDataText turns a null text into an empty end
    // date with result 1.
    char *fi = strchr(element, ',');
    if (fi) *fi++ = '\0';
    iv->marca = 0;
    int r_inici = LlegeixDataText(element, &iv->inici, seccio, clau, fitxer, mostra, flags);
    if (r_inici == 2) return 2;
    int r_fi = LlegeixDataText(fi, &iv->fi, seccio, clau, fitxer, true, flags);
    if (r_fi == 2) return 2;
    // Both ends must share one time kind to be comparable. When they differ the start decides: its
    // kind and offset replace those of the end, and the clock digits of the end do not change.
    if (iv->inici.tipus != TIPUS_DH_SENSE_HORA && iv->fi.tipus != TIPUS_DH_SENSE_HORA &&
        iv->inici.tipus != iv->fi.tipus)
    {
        iv->fi.tipus = iv->inici.tipus;
        iv->fi.desplacament = iv->inici.desplacament;
    }
    // Puts the ends in order. The call also empties an end equal to the start, so
    // "20050315,20050315" becomes a single date with no end.
    if (ComparaDates(&iv->inici, &iv->fi, true) == 1)
    {
        DATA_HORA t = iv->inici;
        iv->inici = iv->fi;
        iv->fi = t;
    }
    // With only the end readable, that date moves to the start, because the writers skip an
    // interval whose start has no year.
    if (r_inici == 1 && r_fi == 0)
    {
        iv->inici = iv->fi;
        BuidaParts(&iv->fi);
    }
    return r_inici == 1 && r_fi == 1 ? 1 : 0;
}

// Seconds of the day in hundredths from the set parts.
long CentesimesDia(const DATA_HORA *d)
{
    // Unset parts count as 0. The largest value of a day, 8639999, leaves room to add two of them
    // in a long.
    long s = 0;
    if (d->hora != DH_NO_FIXAT) s += d->hora * 360000L;
    if (d->minut != DH_NO_FIXAT) s += d->minut * 6000L;
    if (d->segon != DH_NO_FIXAT) s += d->segon * 100L;
    if (d->centesimes != DH_CENTESIMES_NO_FIXADES) s += d->centesimes;
    return s;
}

// Longitude test of the solar conversions.
bool LongitudConvertible(double longitud, int16_t *minuts)
{
    // The limit of 180 degrees keeps the shift within 720 minutes either way, so
    // ConverteixHoraSolarAUTC can negate it without overflow.
    if (DonaMinutsHoraSolar(longitud, minuts) != 0) return false;
    return longitud >= -180 && longitud <= 180;
}
} // namespace

// Gives 31 for any month outside the cases, so callers have to check the month themselves. By the
// century rule 2000 has 29 days in February and 1900 has 28.
int DiesMes(int mes, int any)
{
    switch (mes)
    {
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2:
        return (any % 4 == 0 && any % 100 != 0) || any % 400 == 0 ? 29 : 28;
    default:
        return 31;
    }
}

void InicialitzaHora(DATA_HORA *data)
{
    if (!data) return;
    data->tipus = TIPUS_DH_SENSE_HORA;
    data->hora = DH_NO_FIXAT;
    data->minut = DH_NO_FIXAT;
    data->segon = DH_NO_FIXAT;
    data->centesimes = DH_CENTESIMES_NO_FIXADES;
    data->desplacament = 0;
    data->longitud = NO_VALOR;
}

void InicialitzaData(DATA_HORA *data)
{
    if (!data) return;
    data->any = 0;
    data->mes = DH_NO_FIXAT;
    data->dia = DH_NO_FIXAT;
    InicialitzaHora(data);
}

void InicialitzaIntervalDates(INTERVAL_DATES *interval)
{
    if (!interval) return;
    InicialitzaData(&interval->inici);
    InicialitzaData(&interval->fi);
    interval->marca = 0;
}

// Clears downwards from the first unset part. The order of the tests matters, as each one relies
// on the result of the one before: a missing month clears the day, which clears the time kind,
// then the hour and so on. The code comes back unchanged so that the readers can end with this
// call; code 1, nothing read, forces an empty date.
int NormalitzaDataHora(DATA_HORA *d, int codi)
{
    if (!d) return codi;
    if (codi == 1) d->any = 0;
    if (d->any == 0) d->mes = DH_NO_FIXAT;
    if (d->mes == DH_NO_FIXAT) d->dia = DH_NO_FIXAT;
    if (d->dia == DH_NO_FIXAT) d->tipus = TIPUS_DH_SENSE_HORA;
    if (d->tipus == TIPUS_DH_SENSE_HORA)
    {
        d->hora = DH_NO_FIXAT;
        d->desplacament = 0;
    }
    if (d->hora == DH_NO_FIXAT) d->minut = DH_NO_FIXAT;
    if (d->minut == DH_NO_FIXAT) d->segon = DH_NO_FIXAT;
    if (d->segon == DH_NO_FIXAT) d->centesimes = DH_CENTESIMES_NO_FIXADES;
    return codi;
}

// Returns 0 when at least something was read, 1 when nothing was and 2 when memory ran out. The
// list readers drop an item on 1 and give up the whole list on 2.
int LlegeixDataText(const char *text, DATA_HORA *data, const char *seccio, const char *clau,
                    const char *fitxer, bool mostra_missatges, const uint8_t *flags)
{
    if (!data) return 1;
    if (!text)
    {
        InicialitzaData(data);
        return NormalitzaDataHora(data, 1);
    }
    // A date's text fits on the stack: only a longer one needs memory, so that running out of it
    // is never taken for a text without a date.
    char local[128];
    const size_t n = strlen(text);
    // The reader cuts the text in place, so the caller's constant text is never handed to it. The
    // strict comparison leaves room for the final NUL.
    char *copia = n < sizeof local ? static_cast<char *>(memcpy(local, text, n + 1)) : strdup(text);
    if (!copia)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return NormalitzaDataHora(data, 2);
    }
    InicialitzaData(data);
    int r = LlegeixDataCopia(copia, data, seccio, clau, fitxer, mostra_missatges, flags);
    // Only the strdup copy belongs to the heap.
    if (copia != local) free(copia);
    return NormalitzaDataHora(data, r);
}

// Accepts exactly a sign-like character and four digits, as in "+0130", up to 16 hours either way.
// Returns 1 and leaves the offset alone for anything else.
int LlegeixDesplacamentZona(const char *text, int16_t *desplacament)
{
    if (!text || strlen(text) != 5) return 1;
    char copia[6];
    memcpy(copia, text, 6);
    int classe = ClassificaTextNumeric(copia, nullptr);
    int v;
    if (!EsClasseNombre(classe) || sscanf(copia, "%d", &v) != 1) return 1;
    // Division truncates towards zero, so hours and minutes carry the same sign: "-0330" gives -3
    // and -30, a sum of -210 stored as 210. "+0130" is stored as -90.
    int h = v / 100, m = v % 100;
    if (std::abs(m) > 59 || std::abs(h) > 16 || std::abs(60 * h + m) > 960) return 1;
    if (desplacament) *desplacament = static_cast<int16_t>(-(60 * h + m));
    return 0;
}

namespace
{
const char *FormataDesplacament(char *buffer, size_t mida, int16_t desplacament, const char *format)
{
    // An unknown offset is written as no text at all, which differs from the known offset 0,
    // written "+0000".
    if (desplacament == DH_DESPLACAMENT_DESCONEGUT)
    {
        buffer[0] = '\0';
        return buffer;
    }
    long absolut = std::labs(static_cast<long>(desplacament));
    // Turns the stored sign back: -90 is written '+', 90 / 60 = 1 and 90 % 60 = 30, so "+0130".
    // Zero takes the '+'.
    snprintf(buffer, mida, format, desplacament <= 0 ? '+' : '-', absolut / 60, absolut % 60);
    return buffer;
}
} // namespace

const char *DonaTextDesplacamentZona(int16_t desplacament)
{
    return FormataDesplacament(text_desplacament, sizeof text_desplacament, desplacament, "%c%02ld%02ld");
}

const char *DonaTextDesplacamentZonaISO(int16_t desplacament)
{
    return FormataDesplacament(text_desplacament_iso, sizeof text_desplacament_iso, desplacament,
                               "%c%02ld:%02ld");
}

// Writes the form that LlegeixDataText reads, such as "20050315 14301500Z". `text` needs room for
// MIDA_DATA_COMPACTA bytes. The result is 0 in all cases; a date without a year shows as the empty
// text.
int EscriuDataCompacta(char *text, const DATA_HORA *d)
{
    if (!text) return 0;
    text[0] = '\0';
    if (!d || d->any == 0) return 0;
    int n = snprintf(text, MIDA_DATA_COMPACTA, "%04d%02d%02d", d->any, d->mes, d->dia);
    // A date without time ends here with just its eight digits.
    if (d->tipus == TIPUS_DH_SENSE_HORA || n < 0 || n >= MIDA_DATA_COMPACTA) return 0;
    const char *sufix = "";
    if (d->tipus == TIPUS_DH_UTC)
        sufix = "Z";
    else if (d->tipus == TIPUS_DH_SOLAR)
        sufix = "S";
    else if (d->tipus == TIPUS_DH_LOCAL_DESPLACAMENT)
        sufix = DonaTextDesplacamentZona(d->desplacament);
    // Unset hundredths are written as 00 to keep the time at eight digits, so they read back as a
    // set 0.
    int centesimes = d->centesimes == DH_CENTESIMES_NO_FIXADES ? 0 : d->centesimes;
    snprintf(text + n, MIDA_DATA_COMPACTA - n, " %02d%02d%02d%02d%s", d->hora, d->minut, d->segon, centesimes,
             sufix);
    return 0;
}

// The list readers of dates and of intervals: the items of a ';' list read one by one into the
// caller's array (at most `maxim`, the rest emptied) or into a new array cut to what was read.
template <class T, class LLEGEIX, class BUIDA>
T *LlegeixLlista(size_t *n, size_t maxim, T *propi, const char *text, bool mostra, LLEGEIX llegeix, BUIDA buida)
{
    // A blank text returns before *n or the caller's array is touched; callers should set the
    // count themselves beforehand.
    if (!text || EsCadenaEnBlanc(text)) return nullptr;
    char *copia = strdup(text);
    if (!copia)
    {
        if (mostra) MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    size_t n_elements = ComptaElements(copia);
    // `propi` decides the ownership: the caller's array is filled in place and never freed here,
    // while a null one means a new array that the caller must free.
    T *v = propi;
    if (!v && !(v = static_cast<T *>(calloc(n_elements, sizeof(T)))))
    {
        free(copia);
        if (mostra) MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    size_t compta = 0;
    if (n) *n = 0;
    char *cursor = copia;
    for (char *element; (element = SeguentElement(&cursor)) != nullptr;)
    {
        if (propi && compta >= maxim) break;
        // Each item is read straight into the next free place. The count moves only when it is
        // kept, so a rejected item is overwritten by the following one.
        int r = llegeix(element, &v[compta]);
        // Out of memory drops the whole list; *n is already 0, though a caller's own array may
        // hold some items read before.
        if (r == 2)
        {
            free(copia);
            if (!propi) free(v);
            return nullptr;
        }
        if (r == 0) compta++;
    }
    free(copia);
    if (propi)
    {
        // Clears the places past the last item so that old dates in the caller's array are not
        // taken for read ones.
        for (size_t i = compta; i < maxim; i++)
            buida(&propi[i]);
    }
    else if (compta == 0)
    {
        // A new array with nothing in it is not returned: null with *n at 0 means an empty list.
        free(v);
        return nullptr;
    }
    else if (compta < n_elements)
    {
        // Gives back the places reserved for rejected items. compta is above 0 here, so realloc is
        // never asked for zero bytes.
        T *petit = static_cast<T *>(realloc(v, compta * sizeof(T)));
        if (!petit)
        {
            free(v);
            if (mostra) MostraErrorMissatge(msg_general::No_mem);
            return nullptr;
        }
        v = petit;
    }
    if (n) *n = compta;
    return v;
}

DATA_HORA *LlegeixLlistaDates(size_t *n, size_t maxim, DATA_HORA *dates, const char *text, const char *seccio,
                              const char *clau, const char *fitxer, const uint8_t *flags, bool mostra)
{
    // Shares LlegeixLlista with the interval reader and supplies just the two steps that differ:
    // reading one item and emptying one place.
    return LlegeixLlista(
        n, maxim, dates, text, mostra,
        [&](char *element, DATA_HORA *d) { return LlegeixDataText(element, d, seccio, clau, fitxer, mostra, flags); },
        [](DATA_HORA *d) { BuidaParts(d); });
}

INTERVAL_DATES *LlegeixLlistaIntervalsDates(size_t *n, size_t maxim, INTERVAL_DATES *intervals,
                                            const char *text, const char *seccio, const char *clau,
                                            const char *fitxer, const uint8_t *flags, bool mostra)
{
    return LlegeixLlista(
        n, maxim, intervals, text, mostra,
        [&](char *element, INTERVAL_DATES *i) { return LlegeixInterval(element, i, seccio, clau, fitxer, flags, mostra); },
        [](INTERVAL_DATES *i)
        {
            BuidaParts(&i->inici);
            BuidaParts(&i->fi);
        });
}

// Replaces the text by a zeroed one with room for n dates or intervals; null after the message.
static char *ReservaTextDates(char **text, size_t n)
{
    // Each item gets 50 bytes: "20050315 14301500+0130" takes 22, so two of them with ',' and ';'
    // take 46. The added byte holds the final NUL, also when n is 0.
    if (!text) return nullptr;
    // The old text is released first, so *text must be null or come from malloc, and dates cannot
    // be read from it afterwards.
    free(*text);
    *text = static_cast<char *>(calloc(50 * n + 1, 1));
    if (!*text) MostraErrorMissatge(msg_general::No_mem);
    return *text;
}

int EscriuLlistaDates(char **text, size_t n, const DATA_HORA *dates)
{
    char *p = ReservaTextDates(text, n);
    if (!p) return 1;
    for (size_t i = 0; dates && i < n; i++)
    {
        // Dates without a year take no place in the list, nor a separator of their own.
        if (dates[i].any == 0) continue;
        EscriuDataCompacta(p, &dates[i]);
        p += strlen(p);
        if (i + 1 < n) *p++ = ';';
    }
    *p = '\0';
    return 0;
}

int EscriuLlistaIntervalsDates(char **text, size_t n, const INTERVAL_DATES *intervals, bool salta_marcats)
{
    char *p = ReservaTextDates(text, n);
    if (!p) return 1;
    for (size_t i = 0; intervals && i < n; i++)
    {
        const INTERVAL_DATES *iv = &intervals[i];
        // An interval is left out when it has no start, or when it is marked and the caller asks
        // to skip the marked ones.
        if ((salta_marcats && iv->marca) || iv->inici.any == 0) continue;
        EscriuDataCompacta(p, &iv->inici);
        p += strlen(p);
        // The comma appears only with an end, which is how LlegeixInterval tells a single date
        // from an interval.
        if (iv->fi.any != 0)
        {
            *p++ = ',';
            EscriuDataCompacta(p, &iv->fi);
            p += strlen(p);
        }
        if (i + 1 < n) *p++ = ';';
    }
    *p = '\0';
    return 0;
}

// Compares from the year down and stops at the first difference. Both pointers must be valid. A
// result of -1 does not always mean earlier: it is also given when just one year is unknown, or
// when all fields agree but the time kinds differ, whichever way round the dates are passed.
int ComparaDatesCampACamp(const DATA_HORA *a, DATA_HORA *b, bool buida_iguals)
{
    bool a_desc = AnyDesconegut(a->any), b_desc = AnyDesconegut(b->any);
    if (a_desc && b_desc) return 0;
    if (a_desc || b_desc) return -1;
    if (a->any != b->any) return a->any < b->any ? -1 : 1;

    bool tipus_diferents = false, fins_aqui = false;
    int r = ComparaPart(a->mes, b->mes, DH_NO_FIXAT, &fins_aqui);
    if (r) return r;
    if (!fins_aqui)
    {
        r = ComparaPart(a->dia, b->dia, DH_NO_FIXAT, &fins_aqui);
        if (r) return r;
    }
    if (!fins_aqui)
    {
        // On the same day, a date without time sorts before one with time. Two different kinds are
        // only noted, so that a difference in the clock fields can decide first.
        if (a->tipus == TIPUS_DH_SENSE_HORA && b->tipus == TIPUS_DH_SENSE_HORA)
            fins_aqui = true;
        else if (a->tipus == TIPUS_DH_SENSE_HORA)
            return -1;
        else if (b->tipus == TIPUS_DH_SENSE_HORA)
            return 1;
        else
            tipus_diferents = a->tipus != b->tipus;
    }
    const int parts_a[] = {a->hora, a->minut, a->segon, a->centesimes};
    const int parts_b[] = {b->hora, b->minut, b->segon, b->centesimes};
    const int no_fixat[] = {DH_NO_FIXAT, DH_NO_FIXAT, DH_NO_FIXAT, DH_CENTESIMES_NO_FIXADES};
    for (int i = 0; i < 4 && !fins_aqui; i++)
    {
        r = ComparaPart(parts_a[i], parts_b[i], no_fixat[i], &fins_aqui);
        if (r) return r;
    }
    if (tipus_diferents) return -1;
    // Reached only by dates equal in kind and fields; two unknown years returned 0 earlier and
    // leave b as it was.
    if (buida_iguals) BuidaParts(b);
    return 0;
}

// The same moment written with two offsets compares equal: 14:30 with "+0100" has the stored
// offset -60 and becomes 13:30 UTC, equal to 13:30 UTC. When a conversion fails, the dates are
// compared as written.
int ComparaDates(const DATA_HORA *a, DATA_HORA *b, bool buida_iguals)
{
    DATA_HORA ua = *a, ub = *b;
    bool convertida = false;
    if (a->tipus == TIPUS_DH_LOCAL_DESPLACAMENT && b->tipus == TIPUS_DH_UTC)
        convertida = ConverteixDataAUTC(a, &ua) == 0;
    else if (a->tipus == TIPUS_DH_UTC && b->tipus == TIPUS_DH_LOCAL_DESPLACAMENT)
        convertida = ConverteixDataAUTC(b, &ub) == 0;
    else if (a->tipus == TIPUS_DH_LOCAL_DESPLACAMENT && b->tipus == TIPUS_DH_LOCAL_DESPLACAMENT &&
             a->desplacament != b->desplacament)
    {
        // Both conversions must succeed before either is used; otherwise a UTC time would be
        // compared with a local one.
        DATA_HORA ta, tb;
        if (ConverteixDataAUTC(a, &ta) == 0 && ConverteixDataAUTC(b, &tb) == 0)
        {
            ua = ta;
            ub = tb;
            convertida = true;
        }
    }
    if (!convertida) return ComparaDatesCampACamp(a, b, buida_iguals);
    // The comparison works on the converted copies and so must not empty them; the caller's own b
    // is emptied afterwards.
    int r = ComparaDatesCampACamp(&ua, &ub, false);
    if (r == 0 && buida_iguals) BuidaParts(b);
    return r;
}

// Strict difference of contents, with no conversion of zones: the same moment under two offsets
// counts as different here and as equal in ComparaDates.
int ComprovaDatesDiferents(const DATA_HORA *a, const DATA_HORA *b)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    if (a->any != b->any || a->mes != b->mes || a->dia != b->dia || a->tipus != b->tipus ||
        a->hora != b->hora || a->minut != b->minut || a->segon != b->segon ||
        a->centesimes != b->centesimes || a->desplacament != b->desplacament)
        return 1;
    double maxim = std::fmax(std::fabs(a->longitud), std::fabs(b->longitud));
    // The tolerance grows with the larger longitude. Two unset longitudes give a difference of 0
    // and so count as equal.
    return std::fabs(a->longitud - b->longitud) > TOLERANCIA_DOUBLE * maxim ? 1 : 0;
}

int ComprovaIntervalsDiferents(const INTERVAL_DATES *a, const INTERVAL_DATES *b)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    if (a->marca != b->marca) return 1;
    return ComprovaDatesDiferents(&a->inici, &b->inici) || ComprovaDatesDiferents(&a->fi, &b->fi) ? 1 : 0;
}

// The result is 1 for equal lists, the opposite sense of the two functions above. Order counts,
// and a null list equals only another null list with the same count.
int ComparaLlistesIntervals(size_t na, const INTERVAL_DATES *a, size_t nb, const INTERVAL_DATES *b)
{
    if (na != nb || (!a) != (!b)) return 0;
    for (size_t i = 0; a && i < na; i++)
        if (ComprovaIntervalsDiferents(&a[i], &b[i])) return 0;
    return 1;
}

int EsIntervalPuntual(const INTERVAL_DATES *interval)
{
    if (!interval) return 0;
    // An interval without an end is a single moment.
    if (AnyDesconegut(interval->fi.any)) return 1;
    // ComparaDates takes its second date as modifiable, so it gets a copy.
    DATA_HORA fi = interval->fi;
    return ComparaDates(&interval->inici, &fi, false) == 0 ? 1 : 0;
}

// Moves the clock by m minutes, forwards or backwards, over the set parts; an unset part is
// skipped with its share of the shift. A set day needs a set month. An int16_t holds under 23
// days, so with the carry the day moves by 23 at most and crosses no more than one month.
int SumaMinutsData(int16_t m, DATA_HORA *d)
{
    if (!d) return 0;
    // All three remainders carry the sign of m: -90 gives -30 minutes and -1 hour, 1500 gives 0
    // minutes, 1 hour and 1 day.
    int q = m / 60, mins = m % 60, hrs = q % 24, dies = q / 24;
    if (m <= 0)
    {
        if (d->minut != DH_NO_FIXAT)
        {
            int minut = d->minut + mins;
            // Borrowing goes upwards, so minutes come before hours and hours before days. With m =
            // -90, 00:15 gives -15, hence 45 with hrs at -2, then -2, hence 22 with dies at -1:
            // 22:45 of the day before.
            if (minut < 0)
            {
                minut += 60;
                hrs--;
            }
            d->minut = static_cast<uint8_t>(minut);
        }
        if (d->tipus != TIPUS_DH_SENSE_HORA && d->hora != DH_NO_FIXAT)
        {
            int hora = d->hora + hrs;
            if (hora < 0)
            {
                hora += 24;
                dies--;
            }
            d->hora = static_cast<uint8_t>(hora);
        }
        if (d->dia != DH_NO_FIXAT)
        {
            int t = d->dia + dies;
            if (t < 1)
            {
                if (d->mes == 1)
                {
                    d->mes = 12;
                    d->any--;
                }
                else
                    d->mes--;
                // The month has already stepped back, so the days added are those of the new
                // month: 1 March 2005 less one day is 0 + 28, the 28th of February.
                t += DiesMes(d->mes, d->any);
            }
            d->dia = static_cast<uint8_t>(t);
        }
        return 0;
    }
    if (d->minut != DH_NO_FIXAT)
    {
        int minut = d->minut + mins;
        if (minut >= 60)
        {
            minut -= 60;
            hrs++;
        }
        d->minut = static_cast<uint8_t>(minut);
    }
    if (d->tipus != TIPUS_DH_SENSE_HORA && d->hora != DH_NO_FIXAT)
    {
        int hora = d->hora + hrs;
        if (hora >= 24)
        {
            hora -= 24;
            dies++;
        }
        d->hora = static_cast<uint8_t>(hora);
    }
    if (d->dia != DH_NO_FIXAT)
    {
        int t = d->dia + dies;
        // Going forward, the length is taken from the month being left, before it steps on: 31
        // January plus one day is 32 - 31, the 1st of February.
        int dies_mes = DiesMes(d->mes, d->any);
        if (t > dies_mes)
        {
            t -= dies_mes;
            if (d->mes >= 12)
            {
                d->mes = 1;
                d->any++;
            }
            else
                d->mes++;
        }
        d->dia = static_cast<uint8_t>(t);
    }
    return 0;
}

int DonaMinutsHoraSolar(double longitud, int16_t *minuts)
{
    if (!minuts || EsNoValor(longitud) || std::isinf(longitud)) return 1;
    // The sun takes 4 minutes for each degree (1440 minutes for 360). The fraction is dropped
    // towards zero: 2.17 degrees give 8.68, so 8 minutes.
    double m = std::trunc(4 * longitud);
    // The minutes must fit the shift of SumaMinutsData.
    if (m < -32768 || m > 32767) return 1;
    *minuts = static_cast<int16_t>(m);
    return 0;
}

int ConverteixDataAUTC(const DATA_HORA *data, DATA_HORA *utc)
{
    if (!data || !utc) return 1;
    switch (data->tipus)
    {
    case TIPUS_DH_UTC:
        *utc = *data;
        return 0;
    case TIPUS_DH_SOLAR:
        return ConverteixHoraSolarAUTC(data, utc);
    case TIPUS_DH_LOCAL_DESPLACAMENT:
    {
        // An offset that is not known cannot be applied.
        if (data->desplacament == DH_DESPLACAMENT_DESCONEGUT) return 1;
        // Works on a copy and stores it at the end, so `utc` may be the same object as `data`.
        DATA_HORA d = *data;
        d.tipus = TIPUS_DH_UTC;
        d.desplacament = 0;
        SumaMinutsData(data->desplacament, &d);
        *utc = d;
        return 0;
    }
    default:
        return 1;
    }
}

int ConverteixHoraSolarAUTC(const DATA_HORA *data, DATA_HORA *utc)
{
    if (!data || !utc) return 1;
    if (data->tipus == TIPUS_DH_UTC)
    {
        *utc = *data;
        return 0;
    }
    // The two functions hand each other the kind they do not handle. There is no endless loop,
    // because each one handles its own kind itself.
    if (data->tipus == TIPUS_DH_LOCAL_DESPLACAMENT) return ConverteixDataAUTC(data, utc);
    if (data->tipus != TIPUS_DH_SOLAR) return 1;
    int16_t minuts;
    if (!LongitudConvertible(data->longitud, &minuts)) return 1;
    DATA_HORA d = *data;
    d.tipus = TIPUS_DH_UTC;
    // Solar time runs ahead of UTC to the east, so the minutes are taken off: 14:00 at longitude
    // 30 is 120 minutes ahead and gives 12:00 UTC.
    SumaMinutsData(static_cast<int16_t>(-minuts), &d);
    *utc = d;
    return 0;
}

int ConverteixDataAHoraSolar(const DATA_HORA *data, DATA_HORA *solar)
{
    if (!data || !solar) return 1;
    DATA_HORA d = *data;
    switch (data->tipus)
    {
    case TIPUS_DH_SOLAR:
        *solar = *data;
        return 0;
    case TIPUS_DH_LOCAL_DESPLACAMENT:
        // An offset time goes to UTC first, as the longitude shift counts from there. The copy
        // keeps the longitude used below.
        if (ConverteixDataAUTC(data, &d) != 0) return 1;
        break;
    case TIPUS_DH_UTC:
        break;
    default:
        return 1;
    }
    int16_t minuts;
    if (!LongitudConvertible(d.longitud, &minuts)) return 1;
    d.tipus = TIPUS_DH_SOLAR;
    SumaMinutsData(minuts, &d);
    *solar = d;
    return 0;
}

int DonaDataMitjanaInterval(const INTERVAL_DATES *interval, DATA_HORA *m)
{
    if (!m || !interval) return 1;
    const DATA_HORA *a = &interval->inici, *b = &interval->fi;
    // Only an interval within one day has a middle here. Ends on different days return 1 with m
    // untouched.
    if (a->any != b->any || a->mes != b->mes || a->dia != b->dia) return 1;
    InicialitzaData(m);
    if (AnyDesconegut(a->any) || a->mes == DH_NO_FIXAT || a->dia == DH_NO_FIXAT) return 0;
    m->any = a->any;
    m->mes = a->mes;
    m->dia = a->dia;
    // Different kinds or offsets return 1 too, but by now m already holds the common day without
    // time.
    if (a->tipus != b->tipus || a->desplacament != b->desplacament) return 1;
    if (a->tipus == TIPUS_DH_SENSE_HORA) return 0;
    // Whole hundredths of the average, in integers so that no rounding creeps in.
    long mig = (CentesimesDia(a) + CentesimesDia(b)) / 2;
    m->tipus = a->tipus;
    m->desplacament = a->desplacament;
    // A part is set only when both ends have it, but its share is always taken off so that the
    // finer parts come out right.
    if (a->hora != DH_NO_FIXAT && b->hora != DH_NO_FIXAT) m->hora = static_cast<uint8_t>(mig / 360000);
    mig %= 360000;
    if (a->minut != DH_NO_FIXAT && b->minut != DH_NO_FIXAT) m->minut = static_cast<uint8_t>(mig / 6000);
    mig %= 6000;
    if (a->segon != DH_NO_FIXAT && b->segon != DH_NO_FIXAT) m->segon = static_cast<uint8_t>(mig / 100);
    mig %= 100;
    if (a->centesimes != DH_CENTESIMES_NO_FIXADES && b->centesimes != DH_CENTESIMES_NO_FIXADES)
        m->centesimes = static_cast<uint8_t>(mig);
    NormalitzaDataHora(m, 0);
    return 0;
}

// Appends one interval unless the list already has it; a duplicate also returns 0, with the count
// unchanged. *intervals must be null or come from malloc, and pointers into it may be invalid
// after the call. A null interval appends an empty one with no search for duplicates.
int AfegeixIntervalDates(INTERVAL_DATES **intervals, size_t *n, const INTERVAL_DATES *interval)
{
    if (!intervals || !n) return 1;
    INTERVAL_DATES nou;
    if (interval)
    {
        // Copied before the array is resized, so `interval` may point into that same array.
        nou = *interval;
        bool puntual = EsIntervalPuntual(&nou);
        for (size_t i = 0; *intervals && i < *n; i++)
        {
            INTERVAL_DATES *e = &(*intervals)[i];
            if (puntual != (EsIntervalPuntual(e) != 0)) continue;
            if (puntual)
            {
                DATA_HORA inici = e->inici;
                // Single moments are compared by their start alone, so one without an end matches
                // one whose end equals its start, and offsets are taken into account.
                if (ComparaDates(&nou.inici, &inici, false) == 0) return 0;
            }
            else if (!ComprovaIntervalsDiferents(&nou, e))
                return 0;
        }
    }
    else
        InicialitzaIntervalDates(&nou);
    auto *v = static_cast<INTERVAL_DATES *>(realloc(*intervals, (*n + 1) * sizeof(INTERVAL_DATES)));
    // When realloc fails the old array is still valid and still belongs to the caller.
    if (!v) return 1;
    v[*n] = nou;
    *intervals = v;
    (*n)++;
    return 0;
}

// Stops at the first failure, and those already added stay. `nous` must not point into *intervals,
// since adding may move that array.
int AfegeixIntervalsDates(INTERVAL_DATES **intervals, size_t *n, const INTERVAL_DATES *nous, size_t n_nous)
{
    for (size_t i = 0; nous && i < n_nous; i++)
        if (AfegeixIntervalDates(intervals, n, &nous[i]) != 0) return 1;
    return 0;
}

// The copy belongs to the caller, who frees it. An empty source is a success with a null copy and
// count 0, so a null copy alone does not mean failure.
int CopiaIntervalsDates(INTERVAL_DATES **copia, size_t *n_copia, const INTERVAL_DATES *intervals, size_t n)
{
    if (!copia || !n_copia) return 1;
    *copia = nullptr;
    *n_copia = 0;
    if (n == 0 || !intervals) return 0;
    *copia = static_cast<INTERVAL_DATES *>(malloc(n * sizeof(INTERVAL_DATES)));
    if (!*copia)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    memcpy(*copia, intervals, n * sizeof(INTERVAL_DATES));
    *n_copia = n;
    return 0;
}

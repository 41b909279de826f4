/*
 * Checks that dates keep their meaning when read from compact text, normalised, compared,
 * converted between kinds, shifted by minutes and kept in lists. Tests get a DATA_HORA from Data
 * or from a reader, call one function and often judge the result as text: Camps shows the raw
 * fields with their unset markers, Compacta what the writer makes of them. Offsets are the minutes
 * to add to reach UTC, so +0100 is held as -60. Message boxes pile up within a test, so expected
 * lists follow the order of the calls. Arrays the list functions allocate are released here with
 * free.
 */
#include "general/dates.h"

#include "test_ini_support.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
using kxini::IniTest;

class DatesTest : public IniTest
{
};

// The unset markers print as 99 and 100 in the expected texts; hundredths need the higher one
// because 99 is a valid value there.
const uint8_t C = DH_NO_FIXAT;
const uint8_t D = DH_CENTESIMES_NO_FIXADES;

DATA_HORA Data(int any, int mes, int dia, int tipus = 0, int hora = C, int minut = C, int segon = C,
               int cent = D, int desplacament = 0)
{
    DATA_HORA d;
    InicialitzaData(&d);
    d.any = static_cast<int16_t>(any);
    d.mes = static_cast<uint8_t>(mes);
    d.dia = static_cast<uint8_t>(dia);
    d.tipus = static_cast<uint8_t>(tipus);
    d.hora = static_cast<uint8_t>(hora);
    d.minut = static_cast<uint8_t>(minut);
    d.segon = static_cast<uint8_t>(segon);
    d.centesimes = static_cast<uint8_t>(cent);
    d.desplacament = static_cast<int16_t>(desplacament);
    return d;
}

// The text is copied into the returned string, so the local buffer may end with the call. A date
// of year 0 gives an empty string.
std::string Compacta(const DATA_HORA &d)
{
    char text[MIDA_DATA_COMPACTA];
    EscriuDataCompacta(text, &d);
    return text;
}

// Shows what the compact text hides: unset seconds print here as 99 but are written as 00 in
// "14309900". The k precedes the kind and the o the offset; longitud is not shown.
std::string Camps(const DATA_HORA &d)
{
    char t[96];
    snprintf(t, sizeof t, "%d/%d/%d k%d %d:%d:%d.%d o%d", d.any, d.mes, d.dia, d.tipus, d.hora, d.minut,
             d.segon, d.centesimes, d.desplacament);
    return t;
}

struct CasLectura
{
    const char *text;
    int resultat;
    const char *camps;     // fields after reading
    const char *reescrita; // the compact text written back
};

// A bad part is dropped with the finer ones and the rest is kept: 30 February leaves year and
// month, hour 24 leaves the date alone. Minute 60 passes and 61 does not. The time is
// right-aligned like the date, so "1230" is 12.30 seconds. Only a text that yields no usable date
// at all returns 1.
TEST_F(DatesTest, ReadsCompactTextsAndWritesThemBack)
{
    const CasLectura casos[] = {
        {"20050315", 0, "2005/3/15 k0 99:99:99.100 o0", "20050315"},
        {"  20050315", 0, "2005/3/15 k0 99:99:99.100 o0", "20050315"},
        // Digits are read right-aligned: 2005 is year 0, month 20, day 5, so nothing is left.
        {"2005", 0, "0/99/99 k0 99:99:99.100 o0", ""},
        {"20059999", 0, "2005/99/99 k0 99:99:99.100 o0", "20059999"},
        {"20050000", 0, "2005/99/99 k0 99:99:99.100 o0", "20059999"},
        {"-0500315", 0, "-50/3/15 k0 99:99:99.100 o0", "-0500315"},
        {"20050230", 0, "2005/2/99 k0 99:99:99.100 o0", "20050299"},
        {"20040229", 0, "2004/2/29 k0 99:99:99.100 o0", "20040229"},
        {"21000229", 0, "2100/2/99 k0 99:99:99.100 o0", "21000299"},
        {"20050315 14301500Z", 0, "2005/3/15 k2 14:30:15.0 o0", "20050315 14301500Z"},
        {"20050315 12000000U", 0, "2005/3/15 k2 12:0:0.0 o0", "20050315 12000000Z"},
        {"20050315 14309999+0100", 0, "2005/3/15 k3 14:30:99.100 o-60", "20050315 14309900+0100"},
        {"20050315 12000000-0330", 0, "2005/3/15 k3 12:0:0.0 o210", "20050315 12000000-0330"},
        // An offset out of range leaves local time without offset.
        {"20050315 12000000+1700", 0, "2005/3/15 k1 12:0:0.0 o0", "20050315 12000000"},
        {"20050315 12000000+1600", 0, "2005/3/15 k3 12:0:0.0 o-960", "20050315 12000000+1600"},
        {"20050315 24000000", 0, "2005/3/15 k0 99:99:99.100 o0", "20050315"},
        {"20050315 12600000", 0, "2005/3/15 k1 12:60:0.0 o0", "20050315 12600000"},
        {"20050315 12610000", 0, "2005/3/15 k1 12:99:99.100 o0", "20050315 12999900"},
        {"20050315 1230", 0, "2005/3/15 k1 0:0:12.30 o0", "20050315 00001230"},
        {"20050315 12000000S", 0, "2005/3/15 k4 12:0:0.0 o0", "20050315 12000000S"},
        // A suffix without time digits gives the date without time.
        {"20050315 Z", 0, "2005/3/15 k0 99:99:99.100 o0", "20050315"},
        {"99991231", 1, "0/99/99 k0 99:99:99.100 o0", ""},
        {"2005x315", 1, "0/99/99 k0 99:99:99.100 o0", ""},
        {"   ", 1, "0/99/99 k0 99:99:99.100 o0", ""},
        {"", 1, "0/99/99 k0 99:99:99.100 o0", ""},
        {"400000101", 1, "0/99/99 k0 99:99:99.100 o0", ""},
    };
    for (const CasLectura &c : casos)
    {
        SCOPED_TRACE(c.text);
        // Filled with a valid date first, so that values surviving a refused text would be seen.
        DATA_HORA d = Data(1999, 1, 1, 1, 1, 1, 1, 1);
        EXPECT_EQ(c.resultat, LlegeixDataText(c.text, &d, nullptr, nullptr, nullptr, false, nullptr));
        EXPECT_EQ(c.camps, Camps(d));
        EXPECT_EQ(c.reescrita, Compacta(d));
    }
    EXPECT_TRUE(Caixes().empty());
}

// The same text is refused with the byte at 0 and read as solar time with it at 1. A null pointer,
// as in the table above, also admits the suffix.
TEST_F(DatesTest, SolarSuffixFollowsTheFlagsByte)
{
    DATA_HORA d;
    uint8_t flags = 0;
    EXPECT_EQ(1, LlegeixDataText("20050315 12000000S", &d, nullptr, nullptr, nullptr, false, &flags));
    EXPECT_EQ(0, d.any);
    flags = 1;
    EXPECT_EQ(0, LlegeixDataText("20050315 12000000S", &d, nullptr, nullptr, nullptr, false, &flags));
    EXPECT_EQ(TIPUS_DH_SOLAR, d.tipus);
}

// The place is named when section, key and file are all given; with section and file null the
// message is the general one. The value quoted is the eight date digits, without the sign or the
// time.
TEST_F(DatesTest, BadDateShowsMessageNamingItsPlace)
{
    DATA_HORA d;
    EXPECT_EQ(1, LlegeixDataText("-99991231", &d, "EXTENT", "DataInici", "C:\\capa.rel", true, nullptr));
    EXPECT_EQ(1, LlegeixDataText("99991231", &d, nullptr, "DataInici", nullptr, true, nullptr));
    uint8_t flags = 0;
    EXPECT_EQ(1, LlegeixDataText("20050315 1200S", &d, "S", "K", "F", true, &flags));
    EXPECT_EQ(Caixes(), (std::vector<std::string>{
                            "Wrong value 99991231 in key DataInici in section [EXTENT] in file C:\\capa.rel.",
                            "Parameter 'Date' is incorrect.",
                            "Wrong value 20050315 in key K in section [S] in file F.",
                        }));
    // A partly valid date is no error.
    EXPECT_EQ(0, LlegeixDataText("20051345", &d, "S", "K", "F", true, nullptr));
    // Still the three boxes from before: month 13 is dropped, but the year remains and no message
    // is added.
    EXPECT_EQ(3u, Caixes().size());
}

// The text must have five characters, minutes below 60 and a total of at most 16 hours. The stored
// sign is reversed: -0330 gives 3 * 60 + 30 = 210. A first character of 0 reads as plus.
TEST_F(DatesTest, ZoneOffsetTexts)
{
    struct
    {
        const char *text;
        int resultat;
        int desplacament;
    } casos[] = {{"+0100", 0, -60}, {"-0330", 0, 210}, {"+1600", 0, -960}, {"-1600", 0, 960},
                 {"+1601", 1, 0},   {"+0060", 1, 0},   {"+1700", 1, 0},    {"+01:0", 1, 0},
                 {"+100", 1, 0},    {"+01000", 1, 0},  {"00100", 0, -60}};
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.text);
        int16_t d = 0;
        EXPECT_EQ(c.resultat, LlegeixDesplacamentZona(c.text, &d));
        EXPECT_EQ(c.desplacament, d);
    }
    EXPECT_STREQ("+0100", DonaTextDesplacamentZona(-60));
    EXPECT_STREQ("-0330", DonaTextDesplacamentZona(210));
    EXPECT_STREQ("+0000", DonaTextDesplacamentZona(0));
    EXPECT_STREQ("+01:00", DonaTextDesplacamentZonaISO(-60));
    EXPECT_STREQ("-03:30", DonaTextDesplacamentZonaISO(210));
    // An unknown offset gives an empty text, which differs from the "+0000" of a zero offset.
    EXPECT_STREQ("", DonaTextDesplacamentZona(DH_DESPLACAMENT_DESCONEGUT));
}

// An unset field makes the finer ones meaningless, so they are unset as well. Without a month the
// day, the time, the kind and the offset all go; without a minute just the seconds and hundredths
// do.
TEST_F(DatesTest, ConsistencyRule)
{
    DATA_HORA d = Data(2005, C, 15, 3, 10, 20, 30, 40, -60);
    EXPECT_EQ(0, NormalitzaDataHora(&d, 0));
    EXPECT_EQ("2005/99/99 k0 99:99:99.100 o0", Camps(d));
    d = Data(2005, 3, 15, 1, 10, C, 30, 40);
    NormalitzaDataHora(&d, 0);
    EXPECT_EQ("2005/3/15 k1 10:99:99.100 o0", Camps(d));
    d = Data(2005, 3, 15, 1, 10, 20, 30, 40);
    d.longitud = 12.5;
    // A second argument of 1 empties the date whatever it holds and returns 1, but longitud
    // survives.
    EXPECT_EQ(1, NormalitzaDataHora(&d, 1));
    EXPECT_EQ("0/99/99 k0 99:99:99.100 o0", Camps(d));
    EXPECT_EQ(12.5, d.longitud);

    EXPECT_EQ(29, DiesMes(2, 2000));
    EXPECT_EQ(28, DiesMes(2, 1900));
    EXPECT_EQ(29, DiesMes(2, 2004));
    EXPECT_EQ(30, DiesMes(11, 2005));
    EXPECT_EQ(31, DiesMes(12, 2005));
}

TEST_F(DatesTest, ListsOfDatesAndIntervals)
{
    size_t n = 99;
    // The null array with a maximum of 0 makes the reader allocate one and set n. The first pair
    // comes in reverse order and is swapped, so the earlier date is the start.
    INTERVAL_DATES *iv = LlegeixLlistaIntervalsDates(&n, 0, nullptr, "20050101,20041231; 20060101", nullptr,
                                                     nullptr, nullptr, nullptr, true);
    ASSERT_NE(nullptr, iv);
    ASSERT_EQ(2u, n);
    EXPECT_EQ("20041231", Compacta(iv[0].inici));
    EXPECT_EQ("20050101", Compacta(iv[0].fi));
    EXPECT_EQ("20060101", Compacta(iv[1].inici));
    EXPECT_EQ(0, iv[1].fi.any);
    EXPECT_TRUE(EsIntervalPuntual(&iv[1]));
    EXPECT_FALSE(EsIntervalPuntual(&iv[0]));
    // Goes through three writer calls by address and is freed once, after the last.
    char *text = nullptr;
    EXPECT_EQ(0, EscriuLlistaIntervalsDates(&text, n, iv, false));
    EXPECT_STREQ("20041231,20050101;20060101", text);
    // A flagged interval is skipped, leaving the separator the reader ignores.
    iv[1].marca = 1;
    EXPECT_EQ(0, EscriuLlistaIntervalsDates(&text, n, iv, true));
    EXPECT_STREQ("20041231,20050101;", text);
    free(iv);

    // Two equal ends collapse into a single date, held with an end of year 0.
    iv = LlegeixLlistaIntervalsDates(&n, 0, nullptr, "20050101,20050101", nullptr, nullptr, nullptr, nullptr,
                                     true);
    ASSERT_EQ(1u, n);
    EXPECT_EQ(0, iv[0].fi.any);
    free(iv);

    // An interval whose start is bad keeps its end as start.
    iv = LlegeixLlistaIntervalsDates(&n, 0, nullptr, "x,20050101 10000000Z", nullptr, nullptr, nullptr,
                                     nullptr, false);
    ASSERT_EQ(1u, n);
    EXPECT_EQ("20050101 10000000Z", Compacta(iv[0].inici));
    EXPECT_EQ(0, iv[0].fi.any);
    free(iv);

    EXPECT_EQ(0, EscriuLlistaIntervalsDates(&text, 0, nullptr, false));
    EXPECT_STREQ("", text);
    free(text);

    // Dates: a bad item is skipped (its element reused) after its message.
    DATA_HORA *d = LlegeixLlistaDates(&n, 0, nullptr, "20050315;99991231;;20060101 10000000", "S", "K", "F",
                                      nullptr, true);
    ASSERT_NE(nullptr, d);
    // Four items give two dates: the bad one is reported and the empty one between the semicolons
    // is passed over without a message.
    ASSERT_EQ(2u, n);
    EXPECT_EQ("20060101 10000000", Compacta(d[1]));
    EXPECT_EQ(Caixes(), std::vector<std::string>{"Wrong value 99991231 in key K in section [S] in file F."});
    text = nullptr;
    EXPECT_EQ(0, EscriuLlistaDates(&text, n, d));
    EXPECT_STREQ("20050315;20060101 10000000", text);
    free(text);
    free(d);

    EXPECT_EQ(nullptr, LlegeixLlistaDates(&n, 0, nullptr, "x;y", nullptr, nullptr, nullptr, nullptr, false));
    n = 7;
    EXPECT_EQ(nullptr, LlegeixLlistaDates(&n, 0, nullptr, "  ", nullptr, nullptr, nullptr, nullptr, false));
    // A blank list returns null and leaves the count as it was, so n cannot be relied on after a
    // null result.
    EXPECT_EQ(7u, n);

    // A caller's array: at most `maxim` read, the rest emptied.
    DATA_HORA v[3];
    for (DATA_HORA &e : v)
        e = Data(1999, 1, 1);
    v[2].desplacament = 5;
    EXPECT_EQ(v,
              LlegeixLlistaDates(&n, 3, v, "20050315;20060101", nullptr, nullptr, nullptr, nullptr, false));
    EXPECT_EQ(2u, n);
    EXPECT_EQ(0, v[2].any);
    // Emptying a spare element clears its year but not its offset, so such an element must be
    // recognised by year 0.
    EXPECT_EQ(5, v[2].desplacament);
    EXPECT_EQ(v,
              LlegeixLlistaDates(&n, 1, v, "20050315;20060101", nullptr, nullptr, nullptr, nullptr, false));
    EXPECT_EQ(1u, n);
}

// Returns 0 for equal, -1 for earlier and 1 for later, but -1 also when the dates cannot be
// compared.
TEST_F(DatesTest, Comparison)
{
    DATA_HORA utc = Data(2005, 3, 1, 2, 10, 0, 0, 0);
    DATA_HORA zona = Data(2005, 3, 1, 3, 11, 0, 0, 0, -60);
    EXPECT_EQ(0, ComparaDates(&utc, &zona, false));
    EXPECT_EQ(0, ComparaDates(&zona, &utc, false));
    DATA_HORA local = Data(2005, 3, 1, 1, 10, 0, 0, 0);
    // Local time without an offset has no place relative to UTC, so both orders give -1. The
    // result is therefore no ordering to sort mixed kinds by.
    EXPECT_EQ(-1, ComparaDates(&local, &utc, false));
    EXPECT_EQ(-1, ComparaDates(&utc, &local, false));
    DATA_HORA buida;
    InicialitzaData(&buida);
    EXPECT_EQ(-1, ComparaDates(&utc, &buida, false));
    EXPECT_EQ(-1, ComparaDates(&buida, &utc, false));
    DATA_HORA abans = Data(2005, 2, 28), despres = Data(2005, 3, 1);
    EXPECT_EQ(-1, ComparaDates(&abans, &despres, false));
    EXPECT_EQ(1, ComparaDates(&despres, &abans, false));
    DATA_HORA sense_dia = Data(2005, 3, C);
    EXPECT_EQ(-1, ComparaDates(&sense_dia, &despres, false));
    // Two offsets are compared in UTC.
    DATA_HORA z1 = Data(2005, 3, 1, 3, 12, 0, 0, 0, -60), z2 = Data(2005, 3, 1, 3, 13, 0, 0, 0, -120);
    // 12:00 less 60 minutes and 13:00 less 120 are both 11:00 UTC.
    EXPECT_EQ(0, ComparaDates(&z1, &z2, false));
    // Equal dates with clearing empty the second.
    DATA_HORA copia = utc;
    EXPECT_EQ(0, ComparaDates(&utc, &copia, true));
    EXPECT_EQ(0, copia.any);

    EXPECT_EQ(0, ComprovaDatesDiferents(nullptr, nullptr));
    EXPECT_EQ(1, ComprovaDatesDiferents(&utc, nullptr));
    DATA_HORA l = utc;
    l.longitud = 1.0;
    DATA_HORA l2 = l;
    // In a double this sum rounds back to 1.0, while 1.0001 below is a real difference.
    l2.longitud = 1.0 + 1e-16;
    EXPECT_EQ(0, ComprovaDatesDiferents(&l, &l2));
    l2.longitud = 1.0001;
    EXPECT_EQ(1, ComprovaDatesDiferents(&l, &l2));
}

TEST_F(DatesTest, ConversionsBetweenKinds)
{
    DATA_HORA utc;
    // 00:30 plus 60 minutes is 01:30. With -60 it falls back to 23:30 of the day before, which is
    // 28 February in 2005 and 29 in 2004.
    DATA_HORA d = Data(2005, 3, 1, 3, 0, 30, 0, 0, 60);
    ASSERT_EQ(0, ConverteixDataAUTC(&d, &utc));
    EXPECT_EQ("20050301 01300000Z", Compacta(utc));
    d.desplacament = -60;
    ASSERT_EQ(0, ConverteixDataAUTC(&d, &utc));
    EXPECT_EQ("20050228 23300000Z", Compacta(utc));
    d.any = 2004;
    ASSERT_EQ(0, ConverteixDataAUTC(&d, &utc));
    EXPECT_EQ("20040229 23300000Z", Compacta(utc));
    d.desplacament = DH_DESPLACAMENT_DESCONEGUT;
    EXPECT_EQ(1, ConverteixDataAUTC(&d, &utc));

    DATA_HORA local = Data(2005, 3, 1, 1, 10, 0, 0, 0);
    EXPECT_EQ(1, ConverteixDataAUTC(&local, &utc));
    EXPECT_EQ(1, ConverteixDataAUTC(nullptr, &utc));

    DATA_HORA solar = Data(2005, 3, 1, 4, 12, 0, 0, 0);
    // The sun takes four minutes per degree, so 2.25 degrees are 9 minutes and 12:00 becomes 11:51
    // UTC.
    solar.longitud = 2.25;
    ASSERT_EQ(0, ConverteixDataAUTC(&solar, &utc));
    EXPECT_EQ("20050301 11510000Z", Compacta(utc));
    solar.longitud = 190;
    EXPECT_EQ(1, ConverteixHoraSolarAUTC(&solar, &utc));
    solar.longitud = 2.9e+301;
    EXPECT_EQ(1, ConverteixHoraSolarAUTC(&solar, &utc));

    // At longitude 15 solar time is one hour ahead, and the way back gives the first date.
    solar.longitud = 15;
    ASSERT_EQ(0, ConverteixHoraSolarAUTC(&solar, &utc));
    EXPECT_EQ("20050301 11000000Z", Compacta(utc));
    DATA_HORA tornada;
    // Only utc is passed in, so the conversion to UTC must have carried the longitude along;
    // without it the way back could not find the hour to add.
    ASSERT_EQ(0, ConverteixDataAHoraSolar(&utc, &tornada));
    EXPECT_EQ(0, ComprovaDatesDiferents(&solar, &tornada));
    // Kind 3 goes through UTC.
    DATA_HORA zona = Data(2005, 3, 1, 3, 12, 0, 0, 0, -60);
    zona.longitud = 15;
    ASSERT_EQ(0, ConverteixDataAHoraSolar(&zona, &tornada));
    // 12:00 less the 60 minutes of offset is 11:00 UTC, and 15 degrees add 60 again.
    EXPECT_EQ("20050301 12000000S", Compacta(tornada));

    int16_t minuts = 0;
    EXPECT_EQ(0, DonaMinutsHoraSolar(-2.3, &minuts));
    // -2.3 degrees are -9.2 minutes, stored as whole minutes. The huge and infinite longitudes
    // below are refused, as they fit no int16_t.
    EXPECT_EQ(-9, minuts);
    EXPECT_EQ(1, DonaMinutsHoraSolar(-2.9e+301, &minuts));
    EXPECT_EQ(1, DonaMinutsHoraSolar(1.0 / 0.0, &minuts));
    EXPECT_EQ(1, DonaMinutsHoraSolar(1.0, nullptr));
}

// The carry must run through day, month and year: -1500 minutes are 25 hours, taking 1 March 00:00
// to 27 February 23:00. The dates are changed in place, so the table is not const.
TEST_F(DatesTest, MinutesAddedAcrossDaysMonthsAndYears)
{
    struct
    {
        DATA_HORA d;
        int16_t minuts;
        const char *resultat;
    } casos[] = {
        {Data(2005, 1, 1, 2, 0, 10, 0, 0), -30, "20041231 23400000Z"},
        {Data(2005, 2, 28, 2, 23, 50, 0, 0), 20, "20050301 00100000Z"},
        {Data(2004, 12, 31, 2, 23, 0, 0, 0), 90, "20050101 00300000Z"},
        {Data(2005, 3, 1, 2, 0, 0, 0, 0), -1500, "20050227 23000000Z"},
        {Data(2005, 3, 1, 2, 12, 0, 0, 0), 0, "20050301 12000000Z"},
        // Without a time only whole days move the date.
        {Data(2005, 3, 31), 1440, "20050401"},
    };
    for (auto &c : casos)
    {
        SCOPED_TRACE(c.resultat);
        EXPECT_EQ(0, SumaMinutsData(c.minuts, &c.d));
        EXPECT_EQ(c.resultat, Compacta(c.d));
    }
}

TEST_F(DatesTest, MiddleOfAnInterval)
{
    INTERVAL_DATES iv;
    iv.inici = Data(2005, 3, 1, 1, 10, 0, 0, 0);
    iv.fi = Data(2005, 3, 1, 1, 12, 0, 0, 0);
    iv.marca = 0;
    DATA_HORA m;
    ASSERT_EQ(0, DonaDataMitjanaInterval(&iv, &m));
    EXPECT_EQ("20050301 11000000", Compacta(m));
    iv.fi = Data(2005, 3, 1, 1, 10, 1, 0, 0);
    ASSERT_EQ(0, DonaDataMitjanaInterval(&iv, &m));
    EXPECT_EQ("20050301 10003000", Compacta(m));
    // Unsetting the seconds alone would leave hundredths set, so both ends are normalised before
    // use. The middle of 10:00 and 10:01 is then 10:00 with seconds unset, keeping the precision
    // of the ends.
    iv.inici.segon = C;
    iv.fi.segon = C;
    NormalitzaDataHora(&iv.inici, 0);
    NormalitzaDataHora(&iv.fi, 0);
    ASSERT_EQ(0, DonaDataMitjanaInterval(&iv, &m));
    EXPECT_EQ("2005/3/1 k1 10:0:99.100 o0", Camps(m));
    iv.fi = Data(2005, 3, 2, 1, 10, 0, 0, 0);
    m = Data(1999, 1, 1);
    EXPECT_EQ(1, DonaDataMitjanaInterval(&iv, &m));
    // A refused interval leaves the output as it was.
    EXPECT_EQ(1999, m.any);
    iv.fi = Data(2005, 3, 1, 2, 10, 0, 0, 0);
    EXPECT_EQ(1, DonaDataMitjanaInterval(&iv, &m));
}

TEST_F(DatesTest, ArraysOfIntervals)
{
    INTERVAL_DATES *v = nullptr;
    size_t n = 0;
    INTERVAL_DATES a{Data(2005, 1, 1), Data(0, C, C), 0};
    INTERVAL_DATES b{Data(2005, 1, 1), Data(2005, 2, 1), 0};
    // The array starts null and grows by address. An interval already present is not added but
    // still returns 0, so four calls leave two elements.
    EXPECT_EQ(0, AfegeixIntervalDates(&v, &n, &a));
    EXPECT_EQ(0, AfegeixIntervalDates(&v, &n, &a)); // a single date already present
    EXPECT_EQ(0, AfegeixIntervalDates(&v, &n, &b));
    EXPECT_EQ(0, AfegeixIntervalDates(&v, &n, &b));
    EXPECT_EQ(2u, n);
    // A null interval appends an empty one.
    EXPECT_EQ(0, AfegeixIntervalDates(&v, &n, nullptr));
    EXPECT_EQ(3u, n);
    EXPECT_EQ(0, v[2].inici.any);

    INTERVAL_DATES *copia = nullptr;
    size_t nc = 0;
    EXPECT_EQ(0, CopiaIntervalsDates(&copia, &nc, v, n));
    // Here 1 means equal, unlike ComparaDates. The mark and the count take part too, and two empty
    // lists are equal.
    EXPECT_EQ(1, ComparaLlistesIntervals(n, v, nc, copia));
    copia[1].marca = 1;
    EXPECT_EQ(0, ComparaLlistesIntervals(n, v, nc, copia));
    EXPECT_EQ(0, ComparaLlistesIntervals(n, v, nc - 1, copia));
    EXPECT_EQ(1, ComparaLlistesIntervals(0, nullptr, 0, nullptr));
    free(copia);
    // copia still holds the freed address, so copying zero elements has to reset it to null.
    EXPECT_EQ(0, CopiaIntervalsDates(&copia, &nc, v, 0));
    EXPECT_EQ(nullptr, copia);
    EXPECT_EQ(0u, nc);

    INTERVAL_DATES mes[2] = {b, {Data(2006, 1, 1), Data(0, C, C), 0}};
    EXPECT_EQ(0, AfegeixIntervalsDates(&v, &n, mes, 2));
    // b was present already, so only the 2006 date is added.
    EXPECT_EQ(4u, n);
    free(v);
}
} // namespace

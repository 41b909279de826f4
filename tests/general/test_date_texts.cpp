// Readable and ISO 8601 date texts, the build date, a file's write time and time fields.
#include "filetools_support.h"
#include "python_codecs.h"

#include "general/date_texts.h"
#include "general/file_operations.h"

#include <cstring>
#include <sstream>

using namespace kxeines;

namespace
{
// Builds one date for the tables. Fields a case leaves out take the unset markers, so Data(2005,
// 3) is a month without a day. The offset is in minutes with the opposite sign to the written one:
// -60 stands for +01:00 and 330 for -05:30.
DATA_HORA Data(int any, int mes = DH_NO_FIXAT, int dia = DH_NO_FIXAT, int tipus = TIPUS_DH_SENSE_HORA,
               int hora = DH_NO_FIXAT, int minut = DH_NO_FIXAT, int segon = DH_NO_FIXAT,
               int centesimes = DH_CENTESIMES_NO_FIXADES, int desplacament = 0)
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
    // Hundredths need an unset marker of their own, since 99 is a valid hundredth: the tables use
    // 99 for an unset minute or second and 100 here.
    d.centesimes = static_cast<uint8_t>(centesimes);
    d.desplacament = static_cast<int16_t>(desplacament);
    return d;
}

using TextsDatesTest = EinesFitxersTest;

// Runs three writers on the same date: day alone, hour alone, and both joined with the kind in
// parentheses. An unset minute cuts the hour to "09", an unset day leaves two blanks, and a date
// without time keeps the blank before the missing hour. Years 0 and 9999 count as no date.
TEST_F(TextsDatesTest, ReadableDatesAndTimes)
{
    struct Cas
    {
        DATA_HORA data;
        const char *dia, *hora, *data_tipus;
    } casos[] = {
        {Data(2005, 3, 15, 2, 14, 30, 15, 0), "15-03-2005", "14:30:15.00",
         "15-03-2005 14:30:15.00 (UTC time)"},
        {Data(2005, 3, 15, 1, 14, 30, 15), "15-03-2005", "14:30:15",
         "15-03-2005 14:30:15 (Local clock time)"},
        {Data(2005, 3, 15, 3, 14, 30, 99, 100, -60), "15-03-2005", "14:30",
         "15-03-2005 14:30 (Local clock time, +01:00)"},
        {Data(2005, 3, 15, 3, 9, 99, 99, 100, 330), "15-03-2005", "09",
         "15-03-2005 09 (Local clock time, -05:30)"},
        {Data(2005, 3, 15, 4, 6, 5, 4, 3), "15-03-2005", "06:05:04.03",
         "15-03-2005 06:05:04.03 (Local mean solar time)"},
        {Data(2005, 3, 15), "15-03-2005", "", "15-03-2005 "},
        {Data(2005, 3), "  -03-2005", "", "  -03-2005 "},
        {Data(2005), "  -  -2005", "", "  -  -2005 "},
        {Data(-44, 3, 15), "15-03--044", "", "15-03--044 "},
        {Data(0, 3, 15, 1, 10, 0, 0), "", "", ""},
        {Data(9999, 3, 15, 1, 10, 0, 0), "", "14", ""},
    };
    for (const Cas &c : casos)
    {
        char text[80];
        int n = DescriuDiaData(&c.data, text, sizeof text);
        EXPECT_STREQ(c.dia, text);
        // The return value is the text length, except that a date giving empty text returns 1.
        EXPECT_EQ(*c.dia ? static_cast<int>(strlen(c.dia)) : 1, n);
        DescriuHoraData(&c.data, text, sizeof text);
        if (c.data.any != 9999)
        {
            EXPECT_STREQ(c.hora, text) << c.data_tipus;
        }
        DescriuData(&c.data, true, text, sizeof text);
        EXPECT_STREQ(c.data_tipus, text);
    }
    char text[80];
    DATA_HORA utc = Data(2005, 3, 15, 2, 14, 30, 15, 0);
    DescriuData(&utc, false, text, sizeof text);
    EXPECT_STREQ("15-03-2005 14:30:15.00", text);
}

// Sizes 1 to 39 surround a full text of 33 characters, so both cut and whole results occur: 34 is
// the first size that holds the text and its terminator.
TEST_F(TextsDatesTest, ReadableWritersNeverPassTheSize)
{
    DATA_HORA d = Data(2005, 3, 15, 2, 14, 30, 15, 0);
    INTERVAL_DATES interval;
    InicialitzaIntervalDates(&interval);
    interval.inici = d;
    interval.fi = Data(2006, 1, 1, 2, 0, 0, 0, 0);
    const std::string complet = "15-03-2005 14:30:15.00 (UTC time)";
    for (size_t mida = 1; mida < 40; mida++)
    {
        char buffer[64];
        // The filler shows bytes that were not touched. With 64 bytes in the buffer, buffer[mida]
        // is a valid guard even at size 39.
        memset(buffer, '#', sizeof buffer);
        DescriuData(&d, true, buffer, mida);
        EXPECT_EQ(complet.substr(0, mida - 1), std::string(buffer)) << mida;
        EXPECT_EQ('#', buffer[mida]);
        memset(buffer, '#', sizeof buffer);
        DescriuIntervalDates(&interval, true, buffer, mida, IDIOMA_ANGLES, true);
        EXPECT_LT(strlen(buffer), mida);
        EXPECT_EQ('#', buffer[mida]);
    }
}

// A kind shared by both dates is written once, after the second, and two offsets appear only when
// they differ. An end of year 0 or 9999 makes a single date without brackets. A start of year 0
// gives no dates, even with a valid end, and leaves just the modal note.
TEST_F(TextsDatesTest, ReadableIntervals)
{
    struct Cas
    {
        DATA_HORA inici, fi;
        bool tipus, moda;
        const char *esperat;
    } casos[] = {
        {Data(2005, 1, 1), Data(2005, 12, 31), true, false, "[ 01-01-2005 , 31-12-2005 ]"},
        {Data(2005, 1, 1, 3, 10, 0, 99, 100, -60), Data(2005, 1, 1, 3, 12, 0, 99, 100, -120), true, false,
         "[ 01-01-2005 10:00 , 01-01-2005 12:00 (Local clock time, +01:00 and +02:00) ]"},
        {Data(2005, 1, 1, 3, 10, 0, 99, 100, -60), Data(2005, 1, 1, 3, 12, 0, 99, 100, -60), true, false,
         "[ 01-01-2005 10:00 , 01-01-2005 12:00 (Local clock time, +01:00) ]"},
        {Data(2005, 3, 15, 3, 10, 0, 99, 100, -60), Data(0), true, false,
         "15-03-2005 10:00 (Local clock time, +01:00)"},
        {Data(2005, 3, 15), Data(2005, 4, 1, 2, 8, 0, 0, 0), true, false,
         "[ 15-03-2005 , 01-04-2005 08:00:00.00 (UTC time) ]"},
        {Data(2005, 3, 15, 2, 8, 0, 0, 0), Data(2005, 4, 1, 2, 8, 0, 0, 0), false, false,
         "[ 15-03-2005 08:00:00.00 , 01-04-2005 08:00:00.00 ]"},
        {Data(2005), Data(9999), true, true, "  -  -2005 (modal data)"},
        {Data(2005), Data(2006), false, true, "[   -  -2005 ,   -  -2006 ] (modal data)"},
        {Data(0), Data(2006), false, true, " (modal data)"},
    };
    for (const Cas &c : casos)
    {
        INTERVAL_DATES interval;
        InicialitzaIntervalDates(&interval);
        interval.inici = c.inici;
        interval.fi = c.fi;
        char text[200];
        DescriuIntervalDates(&interval, c.tipus, text, sizeof text, IDIOMA_ANGLES, c.moda);
        EXPECT_STREQ(c.esperat, text);
    }
    char text[8] = "xx";
    // A null interval returns 0 but still empties the caller's text, which held "xx".
    EXPECT_EQ(0, DescriuIntervalDates(nullptr, true, text, sizeof text, IDIOMA_ANGLES, false));
    EXPECT_STREQ("", text);

    // Without four characters left the brackets are left out.
    INTERVAL_DATES any;
    InicialitzaIntervalDates(&any);
    any.inici = Data(2005, 1, 1);
    any.fi = Data(2005, 12, 31);
    // The two dates and " , " take 24 bytes with the terminator. A size of 27 leaves three, one
    // short of what "[ " and " ]" need.
    char curt[27];
    DescriuIntervalDates(&any, true, curt, sizeof curt, IDIOMA_ANGLES, false);
    EXPECT_STREQ("01-01-2005 , 31-12-2005", curt);
    // One byte more leaves exactly four, so the brackets return and the text fills the array.
    char just[28];
    DescriuIntervalDates(&any, true, just, sizeof just, IDIOMA_ANGLES, false);
    EXPECT_STREQ("[ 01-01-2005 , 31-12-2005 ]", just);
}

// Unset parts are written as zeros to keep the ISO shape: Data(2005) gives 2005-00-00T00:00:00.
// Hundredths become three decimals, 50 giving .500, and are dropped when unset. Kind 2 ends in Z
// and kind 3 in its offset, unless that is -32768, when no suffix is written.
TEST_F(TextsDatesTest, Iso8601Writers)
{
    struct Cas
    {
        DATA_HORA data;
        const char *completa, *dia;
    } casos[] = {
        {Data(2005, 3, 15, 2, 14, 30, 15, 50), "2005-03-15T14:30:15.500Z", "2005-03-15"},
        {Data(2005), "2005-00-00T00:00:00", "2005-00-00"},
        {Data(2005, 3), "2005-03-00T00:00:00", "2005-03-00"},
        {Data(2005, 3, 15), "2005-03-15T00:00:00", "2005-03-15"},
        {Data(2005, 3, 15, 1, 14), "2005-03-15T14:00:00", "2005-03-15"},
        {Data(2005, 3, 15, 1, 14, 30), "2005-03-15T14:30:00", "2005-03-15"},
        {Data(2005, 3, 15, 1, 14, 30, 15), "2005-03-15T14:30:15", "2005-03-15"},
        {Data(2005, 3, 15, 3, 14, 30, 15, 100, -60), "2005-03-15T14:30:15+01:00", "2005-03-15"},
        {Data(2005, 3, 15, 3, 14, 30, 15, 100, 330), "2005-03-15T14:30:15-05:30", "2005-03-15"},
        {Data(2005, 3, 15, 3, 14, 30, 15, 100, -32768), "2005-03-15T14:30:15", "2005-03-15"},
        {Data(2005, 3, 15, 4, 14, 30, 15, 100), "2005-03-15T14:30:15", "2005-03-15"},
        {Data(0), "", ""},
        {Data(9999, 1, 1), "", ""},
    };
    for (const Cas &c : casos)
    {
        EXPECT_STREQ(c.completa, DonaDataISO8601(&c.data));
        EXPECT_STREQ(c.dia, DonaDiaISO8601(&c.data));
    }
    EXPECT_STREQ("", DonaDataISO8601(nullptr));
    EXPECT_STREQ("", DonaDiaISO8601(nullptr));
}

// The rows also fix what a shortened text keeps. Decimals past the hundredths are cut, .123 giving
// 12, while a single one counts as tenths, .5 giving 50. The form without dashes needs its time:
// "20050315" alone is refused, and a refusal leaves year 0 with the other parts unset.
TEST_F(TextsDatesTest, Iso8601Reader)
{
    struct Cas
    {
        const char *text;
        int resultat;
        DATA_HORA esperada;
    } casos[] = {
        {"2005-03-15T14:30:15.5+01:00", 0, Data(2005, 3, 15, 3, 14, 30, 15, 50, -60)},
        {"2005-03-15T14:30:15.05-05:30", 0, Data(2005, 3, 15, 3, 14, 30, 15, 5, 330)},
        {"2005-03-15T14:30:15.123Z", 0, Data(2005, 3, 15, 2, 14, 30, 15, 12)},
        {"2005-03-15T14:30:15", 0, Data(2005, 3, 15, 1, 14, 30, 15)},
        {"2005-03-15T14:30:15+01", 0, Data(2005, 3, 15, 3, 14, 30, 15)},
        {"2005-03-15T14:30:15+01:", 0, Data(2005, 3, 15, 3, 14, 30, 15, 100, -60)},
        {"2005-03-15T14:30", 0, Data(2005, 3, 15, 0, 14)},
        {"2005-03-15T14", 0, Data(2005, 3, 15)},
        {"2005-03-15", 0, Data(2005, 3, 15)},
        {"2005-03", 0, Data(2005)},
        {"20050315T143015", 0, Data(2005, 3, 15, 1, 14, 30, 15)},
        {"20050315T000000Z", 0, Data(2005, 3, 15, 2)},
        {"20050315T143015+01:30", 0, Data(2005, 3, 15, 3, 14, 30, 15, 100, -90)},
        {"20050315", 1, Data(0)},
        {"", 1, Data(0)},
        {"abc", 1, Data(0)},
    };
    for (const Cas &c : casos)
    {
        // Starts as a full date so that a field the reader does not set shows up as stale, also
        // when it returns 1.
        DATA_HORA d = Data(1999, 1, 1, 1, 1, 1, 1, 1, 1);
        EXPECT_EQ(c.resultat, LlegeixDataISO8601(&d, c.text)) << c.text;
        const DATA_HORA &e = c.esperada;
        EXPECT_EQ(e.any, d.any) << c.text;
        EXPECT_EQ(e.mes, d.mes) << c.text;
        EXPECT_EQ(e.dia, d.dia) << c.text;
        EXPECT_EQ(e.tipus, d.tipus) << c.text;
        EXPECT_EQ(e.hora, d.hora) << c.text;
        EXPECT_EQ(e.minut, d.minut) << c.text;
        EXPECT_EQ(e.segon, d.segon) << c.text;
        EXPECT_EQ(e.centesimes, d.centesimes) << c.text;
        EXPECT_EQ(e.desplacament, d.desplacament) << c.text;
    }
}

// Uses Python's datetime as an independent reader of the same texts, then checks that writing and
// rereading a date is stable.
TEST_F(TextsDatesTest, Iso8601ReaderAgreesWithPython)
{
    const char *textos[] = {
        "2005-03-15T14:30:15.5+01:00", "2005-12-31T23:59:59.99Z", "1999-01-02T03:04:05-05:30",
        "2005-03-15T14:30:15",         "20050315T143015",         "2024-02-29T00:00:01.25+14:00"};
    // For each text the script prints nine integers: six from year to second, the hundredths, 1 or
    // -1 for with or without offset, and the offset negated to match desplacament, so +01:00 gives
    // -60. Z becomes +00:00 first, because older versions of fromisoformat reject it.
    std::string script = "import datetime\n";
    for (const char *t : textos)
        script += "d = datetime.datetime.fromisoformat('" + std::string(t) +
                  "'.replace('Z', '+00:00'))\n"
                  "o = d.utcoffset()\n"
                  "print(d.year, d.month, d.day, d.hour, d.minute, d.second, d.microsecond // 10000,"
                  " -1 if o is None else 1, 0 if o is None else -int(o.total_seconds() // 60))\n";
    std::vector<long long> v = EntersDePython(script);
    // Stops here on a wrong count, because the loop reads v in steps of nine and would pass its
    // end.
    ASSERT_EQ(9 * std::size(textos), v.size()) << "Python could not check the texts";
    for (size_t i = 0; i < std::size(textos); i++)
    {
        const long long *p = &v[9 * i];
        DATA_HORA d;
        ASSERT_EQ(0, LlegeixDataISO8601(&d, textos[i]));
        EXPECT_EQ(p[0], d.any);
        EXPECT_EQ(p[1], d.mes);
        EXPECT_EQ(p[2], d.dia);
        EXPECT_EQ(p[3], d.hora);
        EXPECT_EQ(p[4], d.minut);
        EXPECT_EQ(p[5], d.segon);
        // Python has no unset fraction and prints 0, so the unset marker is compared as 0.
        EXPECT_EQ(p[6], d.centesimes == DH_CENTESIMES_NO_FIXADES ? 0 : d.centesimes) << textos[i];
        // Python reports an offset for Z too, but here such a text becomes UTC, so the minutes are
        // compared only for the kind that carries an offset. A text without one must be local.
        if (p[7] > 0 && d.tipus == TIPUS_DH_LOCAL_DESPLACAMENT)
            EXPECT_EQ(p[8], d.desplacament) << textos[i];
        else if (p[7] > 0)
            EXPECT_EQ(TIPUS_DH_UTC, d.tipus);
        else
            EXPECT_EQ(TIPUS_DH_LOCAL, d.tipus);
        // Written back, the text reads the same.
        DATA_HORA r;
        // Kept in a std::string because DonaDataISO8601 is called again below. The source text
        // would not do for the comparison, as its form may differ: 20050315T143015 is written as
        // 2005-03-15T14:30:15.
        const std::string escrit = DonaDataISO8601(&d);
        ASSERT_EQ(0, LlegeixDataISO8601(&r, escrit.c_str()));
        EXPECT_EQ(escrit, std::string(DonaDataISO8601(&r)));
    }
}

// The day may be padded with a blank, as in "Mar  5", the month may be in lower case and the
// seconds may be absent. An unknown month or an unreadable time gives an empty text.
TEST_F(TextsDatesTest, BuildDate)
{
    char text[32];
    struct Cas
    {
        const char *data, *hora, *esperat;
    } casos[] = {
        {"Mar 15 2005", "14:30:15", "15-03-2005 14:30"},
        {"Mar  5 2005", "09:05:00", "05-03-2005 09:05"},
        {"dec 31 1999", "23:59", "31-12-1999 23:59"},
        {"Xyz 15 2005", "14:30:15", ""},
        {"??? ?? ????", "??:??:??", ""},
        {"Mar 15 2005", "?", ""},
    };
    for (const Cas &c : casos)
    {
        strcpy(text, "brut");
        EXPECT_STREQ(c.esperat, ConverteixDataCompilacio(c.data, c.hora, text)) << c.data;
    }
    strcpy(text, "brut");
    // The result is empty while the array keeps its old text, so a caller must use the returned
    // pointer.
    EXPECT_STREQ("", ConverteixDataCompilacio("Mar 15 05", "14:30:15", text));
    EXPECT_STREQ("brut", text); // too short: left alone
    EXPECT_STREQ("", ConverteixDataCompilacio(nullptr, "14:30", text));
    EXPECT_STREQ("", ConverteixDataCompilacio("Mar 15 2005", "14:30", nullptr));

    // The compiler's own build date, checked by Python's reading of it.
    std::vector<long long> v =
        EntersDePython("import datetime\nd = datetime.datetime.strptime('" __DATE__ " " __TIME__
                       "', '%b %d %Y %H:%M:%S')\nprint(d.day, d.month, d.year, d.hour, d.minute)\n");
    ASSERT_EQ(5u, v.size());
    char esperat[32];
    snprintf(esperat, sizeof esperat, "%02lld-%02lld-%04lld %02lld:%02lld", v[0], v[1], v[2], v[3], v[4]);
    EXPECT_STREQ(esperat, ConverteixDataCompilacio(__DATE__, __TIME__, text));
}

TEST_F(TextsDatesTest, WriteTimeOfAFileIsInUtc)
{
    // POSIX reverses the sign, so this zone is five and a half hours ahead of UTC. Local time
    // would read 20:00, which tells it apart from the 14:30 expected below.
    ZonaHoraria zona("<+0530>-5:30");
    Escriu("a.txt", "x");
    FixaHoraEscriptura("a.txt", 1110897000); // 2005-03-15 14:30:00 UTC
    char text[32] = "brut";
    EXPECT_STREQ("15-03-2005 14:30", DonaTextDataEscripturaFitxer(Nom("a.txt").c_str(), text));
    strcpy(text, "brut");
    EXPECT_STREQ("", DonaTextDataEscripturaFitxer(Nom("absent.txt").c_str(), text));
    EXPECT_STREQ("", text);
    EXPECT_STREQ("", DonaTextDataEscripturaFitxer(nullptr, text));
    EXPECT_STREQ("", DonaTextDataEscripturaFitxer("x", nullptr));
}

// An accepted field is rewritten in place as eight digits, 99 marking unset parts: "12:30:  .  "
// becomes 12309999, though hundredths missing after seconds become 00. Hour 25 is accepted as
// wholly unset, with a message, while minute 61 is refused. Minutes and seconds of 60 pass.
TEST_F(TextsDatesTest, TimeFields)
{
    struct Cas
    {
        const char *camp;
        int resultat;
        const char *despres;
        bool missatge;
    } casos[] = {
        {"14:30:15.50", 1, "14301550", false},   {"14-30-15/50", 1, "14301550", false},
        {"           ", 1, "99999999", false},   {"25:00:00.00", 1, "99999999", true},
        {"  :30:00.00", 1, "99999999", false},   {"12:61:00.00", 0, "12:61:00.00", true},
        {"12:30:  .  ", 1, "12309999", false},   {"12:30:15.  ", 1, "12301500", false},
        {"12:  :  .  ", 1, "12999999", false},   {"12:60:60.99", 1, "12606099", false},
        {"1a:30:00.00", 0, "1a:30:00.00", true}, {"12x30:00.00", 0, "12x30:00.00", true},
        {"12:30:00.5 ", 0, "12:30:00.5", true},  {"12:3", 0, "12:3", true},
    };
    for (const Cas &c : casos)
    {
        for (bool mostra : {false, true})
        {
            // Empties the recorder, or Caixes() would also return the boxes of earlier rows.
            KxGravadoraBuida();
            char camp[16];
            strcpy(camp, c.camp);
            EXPECT_EQ(c.resultat, NormalitzaTextHora(camp, mostra)) << c.camp;
            // A refused field stays as typed in silent mode, but showing the message may trim it:
            // "12:30:00.5 " loses its last blank.
            if (c.resultat || mostra)
                EXPECT_STREQ(c.despres, camp) << c.camp;
            else
                EXPECT_STREQ(c.camp, camp) << c.camp;
            if (mostra && c.missatge)
            {
                // An accepted hour is quoted as typed, although the field then holds 99999999; a
                // refused one is quoted as it is left in the field.
                std::string mostrat = c.resultat ? std::string(c.camp) : std::string(c.despres);
                EXPECT_EQ(std::vector<std::string>{"Invalid hour format or invalid hour (" + mostrat +
                                                   "). Please use the format 23:59:59.99."},
                          Caixes())
                    << c.camp;
            }
            else
                EXPECT_TRUE(Caixes().empty()) << c.camp;
        }
    }
}
} // namespace

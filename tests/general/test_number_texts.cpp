/*
 * Pins down, character by character, how numbers are turned into text and read back. Tables of
 * input and expected output cover the edge cases, while snprintf, strtod and atol serve as the
 * reference where results must equal the C library's. Many of the helpers write into a buffer of
 * the caller, so return values, truncation and untouched bytes are checked along with the text.
 * The comparisons with snprintf rely on the "C" numeric locale, which is process-wide state: the
 * last test replaces it with a decimal-comma locale and has to put it back.
 */
#include "general/number_texts.h"

#include "general/text_support.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// Adds nothing to TextAmbMissatges; it only gives these tests a suite name of their own on top of
// that fixture.
class TextsNumerics : public TextAmbMissatges
{
};

// Besides returning the text, checks that the formatter's result is the text's length, so every
// case that goes through here tests both. The check is an EXPECT because gtest's ASSERT macros
// need a function returning void.
std::string Xifres(int n, double v)
{
    char b[64];
    int r = FormataDoubleXifresSignificatives(b, n, v);
    EXPECT_EQ(r, (int)strlen(b));
    return b;
}

// The float parameter matters: the value reaches the formatter already rounded to single
// precision, as a real caller's would.
std::string XifresFloat(int n, float v)
{
    char b[64];
    int r = FormataFloatXifresSignificatives(b, n, v);
    EXPECT_EQ(r, (int)strlen(b));
    return b;
}

// Used as inputs whose results are compared as text, since a NaN is not equal even to itself.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

TEST_F(TextsNumerics, XifresSignificatives)
{
    // With n digits the fixed form holds from 10^-(18-n) up to 10^n inclusive: for n = 3, 1000
    // stays "1000" but 1234.5 becomes "1.23E+03"; for n = 2, 1e-16 stays fixed and 9e-17 does not.
    // The choice looks at the value before rounding, so 999.5 gives "1000". Requests above 17
    // digits act as 17, and zero or negative ones give "0.0" whatever the value. Zero itself gets
    // n decimals.
    struct
    {
        int n;
        double v;
        const char *esperat;
    } casos[] = {
        {3, 1234.5, "1.23E+03"},   {3, 1000, "1000"},          {3, 0.0123456, "0.0123"},
        {3, 9.9999, "10.0"},       {3, 0, "0.000"},            {3, -1234.5, "-1.23E+03"},
        {3, -0.5, "-0.500"},       {3, 999.5, "1000"},         {9, 1.5e-10, "1.50000000E-10"},
        {9, 1.5e-5, "0.0000150000000"}, {1, 0.05, "0.05"},     {1, 0.04, "0.04"},
        {1, 10, "10"},             {1, 11, "1E+01"},           {17, 0.1, "0.10000000000000001"},
        {25, 0.1, "0.10000000000000001"}, {0, 5, "0.0"},       {-2, 5, "0.0"},
        {3, NaN, "NAN"},           {3, Inf, "INF"},            {3, -Inf, "-INF"},
        {17, 1e17, "100000000000000000"}, {17, 1.5e17, "1.5000000000000000E+17"},
        {2, 1e-16, "0.00000000000000010"}, {2, 9e-17, "9.0E-17"},
    };
    for (auto &c : casos)
        EXPECT_EQ(Xifres(c.n, c.v), c.esperat) << c.n << " " << c.v;
    // The nine-digit variant returns a pointer to the text, so the call can be used directly as a
    // string.
    char b[32];
    EXPECT_STREQ(FormataDouble9Xifres(b, 2.0 / 3), "0.666666667");
    EXPECT_STREQ(FormataDouble9Xifres(b, NaN), "NAN");
}

TEST_F(TextsNumerics, XifresSignificativesFloat)
{
    // Floats stop at 9 digits, so asking for 12 gives "3.00000000". Their exponent form also
    // starts sooner on the small side: 1.5e-8 with 3 digits already needs it, whereas a double of
    // that size would still be written in fixed form. On the large side 1e9 with 9 digits is
    // exactly 10^9 and stays fixed.
    struct
    {
        int n;
        float v;
        const char *esperat;
    } casos[] = {
        {3, 1234.5f, "1.23E+03"}, {2, 0.5f, "0.50"},      {3, 1.5e-8f, "1.50E-08"},
        {3, 1.5e-7f, "0.000000150"}, {12, 3.0f, "3.00000000"}, {9, 1e9f, "1000000000"},
        {3, 0.0f, "0.000"},       {3, std::numeric_limits<float>::quiet_NaN(), "NAN"},
        {3, -std::numeric_limits<float>::infinity(), "-INF"},
    };
    for (auto &c : casos)
        EXPECT_EQ(XifresFloat(c.n, c.v), c.esperat) << c.n << " " << c.v;
}

// The fixed form shows exactly the digits of printf's exponent form, then zeros, and as many
// decimals as those digits need.
TEST_F(TextsNumerics, XifresSignificativesSegonsPrintf)
{
    // The fixed seed repeats the same draws on each run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937_64 gen(12345);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    // Exponents from -20 to 20 put values on both sides of each switch between fixed and exponent
    // form. Digits stop at 17 because larger requests are cut to that, and the reference would
    // then have more digits than the result.
    std::uniform_int_distribution<int> exponent(-20, 20), digits(1, 17);
    // Only queries the locale. The reference text from snprintf would carry another decimal mark
    // under a different one.
    ASSERT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
    for (int i = 0; i < 5000; i++)
    {
        int n = digits(gen);
        double v = mantissa(gen) * pow(10, exponent(gen));
        char e[64];
        // printf's precision counts the digits after the first one, hence n - 1 for n significant
        // digits.
        snprintf(e, sizeof(e), "%.*E", n - 1, v);
        std::string r = Xifres(n, v);
        double a = fabs(v);
        // Outside the fixed range the whole text must equal printf's. With n = 3 that means
        // magnitudes above 1000 or below 1e-15.
        if (a > pow(10, n) || a < pow(10, -(18 - n)))
        {
            EXPECT_EQ(r, e);
            continue;
        }
        // Keeps just the digits before the 'E', without sign or point: "-1.23E-02" leaves "123".
        std::string mant;
        for (const char *p = e; *p && *p != 'E'; p++)
            if (isdigit((unsigned char)*p))
                mant += *p;
        // Zeros are skipped only until the first other digit, as they merely place the point:
        // "0.0123" leaves "123", while "1000" keeps its three zeros.
        std::string xifres;
        for (char c : r)
            if (isdigit((unsigned char)c) && !(xifres.empty() && c == '0'))
                xifres += c;
        ASSERT_GE(xifres.size(), mant.size()) << r << " " << e;
        EXPECT_EQ(xifres.substr(0, mant.size()), mant) << r << " " << e;
        // Digits past the significant ones may only be zeros filling up to the units. 999.5 with n
        // = 3 shows it: printf gives "1.00E+03", so mant is "100", and the fixed text "1000" has
        // one zero more.
        EXPECT_EQ(xifres.find_first_not_of('0', mant.size()), std::string::npos) << r;
        // Starts just after the 'E'; atoi accepts the sign, so "-02" gives -2.
        int exp10 = atoi(strchr(e, 'E') + 1);
        const char *punt = strchr(r.c_str(), '.');
        int decimals = punt ? (int)strlen(punt + 1) : 0;
        // For n = 3 and an exponent of -2 the formula gives 3 - 1 + 2 = 4 decimals, as in
        // "0.0123". With exponent 3 it would give -1, so it is held at 0 and no point is expected.
        EXPECT_EQ(decimals, std::max(0, n - 1 - exp10)) << r << " " << e;
        // The digit comparisons drop the sign, so it needs its own check.
        EXPECT_EQ(r[0] == '-', v < 0) << r;
    }
}

TEST_F(TextsNumerics, Decimals)
{
    // Here the count is of decimals, and size alone decides the form: 1e17 is still written out in
    // full and 1e18 is not. At the small end 1e-17 simply rounds to "0.00", while the smaller
    // 5e-18 switches to exponent form. 2.5 without decimals gives "2" because an exact half goes
    // to the even digit.
    struct
    {
        int decimals;
        double v;
        const char *esperat;
    } casos[] = {
        {2, 1e18, "1.00E+18"}, {2, 5e-18, "5.00E-18"}, {2, 0, "0.00"},
        {2, 1e17, "100000000000000000.00"}, {2, 1e-17, "0.00"}, {2, -3.14159, "-3.14"},
        {0, 2.5, "2"}, {3, NaN, "NAN"}, {3, Inf, "INF"}, {3, -Inf, "-INF"},
    };
    char b[64];
    for (auto &c : casos)
    {
        EXPECT_EQ(FormataDoubleDecimals(b, c.decimals, c.v), (int)strlen(c.esperat));
        EXPECT_STREQ(b, c.esperat) << c.v;
    }
    // For floats the upper switch lies lower than for doubles: 1e9 is written in full, 1e10 with
    // an exponent.
    FormataFloatDecimals(b, 2, 1e10f);
    EXPECT_STREQ(b, "1.00E+10");
    FormataFloatDecimals(b, 2, 1e9f);
    EXPECT_STREQ(b, "1000000000.00");
    // 2.25 is exact in binary, so this is a true tie and goes to the even digit, 2.2 and not 2.3.
    FormataFloatDecimals(b, 1, 2.25f);
    EXPECT_STREQ(b, "2.2");
    // The width is a minimum that fills with blanks on the left, and it applies equally to fixed
    // form, exponent form and "NAN".
    FormataDoubleAmpladaDecimals(b, 10, 2, 3.14159);
    EXPECT_STREQ(b, "      3.14");
    FormataDoubleAmpladaDecimals(b, 10, 1, -2e20);
    EXPECT_STREQ(b, "  -2.0E+20");
    FormataDoubleAmpladaDecimals(b, 5, 1, NaN);
    EXPECT_STREQ(b, "  NAN");
    // An infinity keeps its sign, so that it reads back as itself.
    FormataDoubleAmpladaDecimals(b, 6, 1, -Inf);
    EXPECT_STREQ(b, "  -INF");
    EXPECT_EQ(-Inf, strtod(b, nullptr));
    // A width of 0 adds no padding.
    FormataFloatAmpladaDecimals(b, 0, 1, -std::numeric_limits<float>::infinity());
    EXPECT_STREQ(b, "-INF");
    FormataFloatAmpladaDecimals(b, 6, 1, 0.25f);
    EXPECT_STREQ(b, "   0.2");
}

TEST_F(TextsNumerics, Enters64)
{
    // The second argument is a minimum width filled with zeros; 0 asks for none. 5000000000 needs
    // more than 32 bits, so a narrowing anywhere on the way would change the text.
    char b[32];
    EXPECT_EQ(FormataEnterSenseSigne64(b, 0, 5000000000ULL), 10);
    EXPECT_STREQ(b, "5000000000");
    FormataEnterSenseSigne64(b, 0, std::numeric_limits<uint64_t>::max());
    EXPECT_STREQ(b, "18446744073709551615");
    FormataEnterSenseSigne64(b, 4, 7);
    EXPECT_STREQ(b, "0007");
    FormataEnter64(b, 0, -5000000000LL);
    EXPECT_STREQ(b, "-5000000000");
    // The lowest int64_t has no positive counterpart, so a formatter that negated it as a signed
    // value first would overflow.
    FormataEnter64(b, 0, std::numeric_limits<int64_t>::min());
    EXPECT_STREQ(b, "-9223372036854775808");
    FormataEnter64(b, 12, 42);
    EXPECT_STREQ(b, "000000000042");
    // The sign takes one place of the width: five places for -42 leave room for only two zeros.
    FormataEnter64(b, 5, -42);
    EXPECT_STREQ(b, "-0042");
}

// The field writers of the tables print through these instead of snprintf: every text and result
// must be what snprintf gives, rounding of exact halves, widths too small or negative and short
// buffers included.
TEST_F(TextsNumerics, CampsComSnprintf)
{
    // Holds exact halves that round to even (0.5, 2.5, 0.125), both zeros, tiny values that vanish
    // at few decimals, the largest magnitude and the smallest denormal of a double, and NaN and
    // infinity with either sign.
    const double reals[] = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, 1e-7, -1e-7, 123.456,
                            96.0, 48.000000000000007, 1e15 + 0.5, 9.999999999999999e22, -1.7976931348623157e308,
                            4.9e-324, std::numeric_limits<double>::quiet_NaN(),
                            -std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
    // A negative width means left alignment in printf, so -8 pads on the right. 300 is wider than
    // the small buffers, which forces a cut inside the padding.
    const int amplades[] = {0, 1, 5, 12, 20, 24, -8, 300};
    const int decimals[] = {0, 1, 2, 3, 6, 17, 40};
    // Size 0 must write nothing and size 1 only the NUL. 400 fits the longest case uncut: sign,
    // 309 digits, point and 40 decimals make 351 characters.
    const size_t mides[] = {0, 1, 4, 8, 400};
    for (double v : reals)
        for (int a : amplades)
            for (int d : decimals)
                for (size_t m : mides)
                {
                    char esperat[400], obtingut[400];
                    // Both buffers start with the same filler, so comparing all 400 bytes also
                    // catches a write past m or a missing NUL.
                    memset(esperat, 'x', sizeof esperat);
                    memset(obtingut, 'x', sizeof obtingut);
                    // snprintf returns the length the full text would have had even when it cuts
                    // it, and the replacement must report the same.
                    const int re = snprintf(esperat, m, "%*.*f", a, d, v);
                    const int ro = FormataCampDecimals(obtingut, m, a, d, v);
                    ASSERT_EQ(ro, re) << v << " " << a << " " << d << " " << m;
                    ASSERT_EQ(memcmp(obtingut, esperat, sizeof esperat), 0) << v << " " << a << " " << d << " " << m;
                }
    // Random values at the decimals the tables use.
    std::mt19937_64 g(7);
    for (int i = 0; i < 20000; i++)
    {
        double v;
        // Every third draw uses the raw bits as a double, which reaches any exponent and also NaNs
        // and infinities. The others are whole numbers up to ten million divided by a power of two
        // up to 2^22: exact binary fractions, among which ties in rounding are common.
        const uint64_t u = g();
        if (i % 3 == 0)
            memcpy(&v, &u, sizeof v);
        else
            v = std::ldexp(static_cast<double>(static_cast<int64_t>(u % 20000001) - 10000000), -static_cast<int>(u % 23));
        const int d = static_cast<int>(g() % 10), a = static_cast<int>(g() % 25);
        char esperat[400], obtingut[400];
        const int re = snprintf(esperat, sizeof esperat, "%*.*f", a, d, v);
        ASSERT_EQ(FormataCampDecimals(obtingut, sizeof obtingut, a, d, v), re) << v;
        ASSERT_STREQ(obtingut, esperat) << v << " " << d;
    }

    // A table's number field: finite values as above, anything else blank in its width.
    for (double v : reals)
        for (int a : amplades)
            for (size_t m : mides)
            {
                char esperat[400], obtingut[400];
                memset(esperat, 'x', sizeof esperat);
                memset(obtingut, 'x', sizeof obtingut);
                // The blank field takes negative widths as 0, unlike printf, which would pad "%*s"
                // to 8 places for -8. A NaN with width -8 therefore gives an empty text and a
                // result of 0.
                const int re = std::isfinite(v) ? snprintf(esperat, m, "%*.*f", a, 3, v)
                                                : snprintf(esperat, m, "%*s", a > 0 ? a : 0, "");
                ASSERT_EQ(FormataCampNumericDecimals(obtingut, m, a, 3, v), re) << v << " " << a << " " << m;
                ASSERT_EQ(memcmp(obtingut, esperat, sizeof esperat), 0) << v << " " << a << " " << m;
            }

    // The last two values are the largest of 32 and of 64 bits, which a narrower or signed path
    // would print wrongly.
    const uint64_t enters[] = {0, 7, 42, 4294967295ull, 18446744073709551615ull};
    for (uint64_t v : enters)
        for (int a : amplades)
            for (size_t m : mides)
            {
                char esperat[400], obtingut[400];
                memset(esperat, 'x', sizeof esperat);
                memset(obtingut, 'x', sizeof obtingut);
                // This writer pads with blanks and follows printf's left alignment for negative
                // widths, whereas FormataEnterSenseSigne64 pads with zeros.
                const int re = snprintf(esperat, m, "%*" PRIu64, a, v);
                ASSERT_EQ(FormataCampEnterSenseSigne(obtingut, m, a, v), re) << v << " " << a << " " << m;
                ASSERT_EQ(memcmp(obtingut, esperat, sizeof esperat), 0) << v << " " << a << " " << m;
            }
}

TEST_F(TextsNumerics, FormatAmbAmplada)
{
    // The width goes right after the '%'. A negative one puts '*' there instead, so the caller
    // passes the width as an argument when printing.
    EXPECT_STREQ(ConstrueixFormatAmplada("%.3f", 10), "%10.3f");
    const char *r = ConstrueixFormatAmplada("%.3f", -1);
    EXPECT_STREQ(r, "%*.3f");
    EXPECT_EQ(ConstrueixFormatAmplada("%d", 5), r); // one static buffer
    // r was not assigned again: the second call replaced the text it points to, so a result must
    // be used before the next call.
    EXPECT_STREQ(r, "%5d");
    // The full result would be "%123" and 60 letters, 64 characters; it is cut to 29.
    std::string llarg = "%" + std::string(60, 'x');
    EXPECT_EQ(strlen(ConstrueixFormatAmplada(llarg.c_str(), 123)), 29u);
}

TEST_F(TextsNumerics, TreuZerosFinals)
{
    // Zeros go only if they end the decimals, so "1500" and "100E+02" stay whole. A point left
    // without decimals goes too, a bare ".000" becomes "0", and an exponent is kept behind the
    // shortened mantissa.
    struct
    {
        const char *entrada, *esperat;
    } casos[] = {
        {"12.500", "12.5"}, {"3.000", "3"},     {".000", "0"},   {"1.500E+10", "1.5E+10"},
        {"1500", "1500"},   {"2.0e5", "2e5"},   {"0.0", "0"},    {"10.05", "10.05"},
        {"", ""},           {"100E+02", "100E+02"},
    };
    for (auto &c : casos)
    {
        // The text is edited in place, so each case needs a writable copy of its literal.
        char b[32];
        strcpy(b, c.entrada);
        EXPECT_STREQ(TreuZerosFinalsNombre(b), c.esperat) << c.entrada;
    }
    EXPECT_EQ(TreuZerosFinalsNombre(nullptr), nullptr);
}

TEST_F(TextsNumerics, SeparadorsDeMilersBlancs)
{
    // A single blank between digits counts as a separator if at most three digits precede it:
    // "12345 678" stays as it is. The group after the blank need not have three digits, so "1
    // 2345" is joined, but a short group ends the run: "1 23 456" gives "123 456". Leading blanks,
    // a blank after the sign and double blanks stay.
    struct
    {
        const char *entrada, *esperat;
    } casos[] = {
        {"1 234 567,5", "1234567,5"}, {"1234 567", "1234 567"}, {"-1 234", "-1234"},
        {"  12 345", "  12345"},      {"- 123", "- 123"},       {"1  234", "1  234"},
        {"12345 678", "12345 678"},   {"1 2345", "12345"},      {"1 23 456", "123 456"},
    };
    for (auto &c : casos)
    {
        char b[32];
        strcpy(b, c.entrada);
        EXPECT_STREQ(TreuSeparadorsMilersBlancs(b), c.esperat) << c.entrada;
    }
}

TEST_F(TextsNumerics, CompletaXifres)
{
    // Zeros are added up to 17 significant digits, or 9 for float, and leading zeros do not count:
    // "0.25" gets 15 zeros more. They go before any exponent, and a missing point is added first.
    // Leading blanks and whatever follows the number are dropped, but a text without a number
    // comes back unchanged.
    struct
    {
        const char *entrada, *esperat, *esperat_float;
    } casos[] = {
        {"1.5", "1.5000000000000000", "1.50000000"},
        {"0.25", "0.25000000000000000", "0.250000000"},
        {"12", "12.000000000000000", "12.0000000"},
        {"1E5", "1.0000000000000000E5", "1.00000000E5"},
        {"-0.001e-3", "-0.0010000000000000000e-3", "-0.00100000000e-3"},
        {"  7 abc", "7.0000000000000000", "7.00000000"},
        {"abc", "abc", "abc"},
        {"", "", ""},
        {"123456789012345678901", "123456789012345678901.", "12345678901234567890"},
    };
    for (auto &c : casos)
    {
        EXPECT_STREQ(CompletaXifresSignificatives(c.entrada), c.esperat) << c.entrada;
        EXPECT_STREQ(CompletaXifresSignificativesFloat(c.entrada), c.esperat_float) << c.entrada;
    }
    // Results never pass their buffers.
    std::string llarg(80, '9');
    // Eighty digits are cut to 40 characters for double and 20 for float.
    EXPECT_EQ(strlen(CompletaXifresSignificatives(llarg.c_str())), 40u);
    EXPECT_EQ(strlen(CompletaXifresSignificativesFloat(llarg.c_str())), 20u);
    char b[12];
    // The filler shows whether anything is written beyond the 8 bytes allowed. That size includes
    // the NUL, so seven characters of text remain.
    memset(b, 'z', sizeof(b));
    CopiaCompletantXifres(b, 8, "1.5");
    EXPECT_STREQ(b, "1.50000");
    EXPECT_EQ(b[8], 'z');
    // The size limit also holds for text that is not a number: five bytes leave four letters and
    // the NUL.
    CopiaCompletantXifresFloat(b, 5, "abcdefgh");
    EXPECT_STREQ(b, "abcd");
}

TEST_F(TextsNumerics, ComaIPunt)
{
    // When both marks appear, the last one is the decimal mark, whatever the mode. The mode
    // settles a comma on its own: with 2 it is decimal ("2,5" gives "2.5"), with 1 it groups
    // thousands ("25"). Blanks, sign and a unit behind the number are kept.
    struct
    {
        const char *entrada;
        int mode;
        const char *esperat;
    } casos[] = {
        {"1.234,5", 2, "1234.5"},   {"1,234.5", 2, "1234.5"},   {"2,5", 2, "2.5"},
        {"2,5", 1, "25"},           {"-2,5", 2, "-2.5"},        {"  3.5", 1, "  3.5"},
        {"7", 2, "7"},              {"1.234.567,89", 2, "1234567.89"},
        {"1,234,567.5", 1, "1234567.5"}, {"1,5 m", 2, "1.5 m"}, {" 1.000,5 kg", 1, " 1000.5 kg"},
    };
    for (auto &c : casos)
    {
        char b[32];
        strcpy(b, c.entrada);
        EXPECT_STREQ(NormalitzaComaPuntNombre(b, c.mode), c.esperat) << c.entrada << " " << c.mode;
    }
}

TEST_F(TextsNumerics, SeparadorsDonats)
{
    // Here the caller names the marks. With '.' as the decimal mark the text comes back untouched,
    // its grouping commas included; with ',' the grouping goes and the comma becomes a point. The
    // thousands mark may be null.
    struct
    {
        const char *entrada, *decimal, *milers, *esperat;
    } casos[] = {
        {"1,234.5", ".", ",", "1,234.5"},
        {"1.234.567,5", ",", ".", "1234567.5"},
        {"12,5", ",", nullptr, "12.5"},
        {"12345,5", ",", ".", "12345.5"},
        {"123", ",", ".", "123"},
        {"1 234,5", ",", " ", "1234.5"},
        {"2,5", nullptr, nullptr, "25"}, // English tables: a lone comma groups thousands
    };
    for (auto &c : casos)
    {
        char b[32];
        strcpy(b, c.entrada);
        EXPECT_STREQ(NormalitzaSeparadorsNombre(b, c.decimal, c.milers), c.esperat) << c.entrada;
    }
}

TEST_F(TextsNumerics, ComptaDecimals)
{
    // Counting stops at the exponent, so "1.5E3" has one decimal; null counts as none.
    EXPECT_EQ(ComptaDecimals("1.25"), 2);
    EXPECT_EQ(ComptaDecimals("3"), 0);
    EXPECT_EQ(ComptaDecimals("1.5E3"), 1);
    EXPECT_EQ(ComptaDecimals(nullptr), 0);
}

TEST_F(TextsNumerics, ClassificaTextNumeric)
{
    // The classes seen here are 0 for text that is no number, 1 for an integer that fits in 16
    // signed bits, 2 for a larger one of any length, 3 for a real and 4 for blank text. Decimals
    // are -1 for blank text and for an exponent without a point. Blanks around the number are
    // accepted, a tab is not, and 'd' works as an exponent letter. A decimal comma is rewritten as
    // a point in the caller's buffer.
    struct
    {
        const char *entrada;
        int classe, decimals;
        const char *despres;
    } casos[] = {
        {"123", 1, 0, "123"},      {"40000", 2, 0, "40000"},    {"-32768", 1, 0, "-32768"},
        {"32768", 2, 0, "32768"},  {"1,25", 3, 2, "1.25"},      {"1e5", 3, -1, "1e5"},
        {"   ", 4, -1, "   "},     {"", 4, -1, ""},             {"12 a", 0, 0, "12 a"},
        {"1 2", 0, 0, "1 2"},      {"- 5", 0, 0, "- 5"},        {"1.2.3", 0, 0, "1.2.3"},
        {"1e5e3", 0, 0, "1e5e3"},  {"+-1", 0, 0, "+-1"},        {"1.5e-3", 3, 1, "1.5e-3"},
        {" 42 ", 1, 0, " 42 "},    {"\t1", 0, 0, "\t1"},        {"1d2", 3, -1, "1d2"},
        {"99999999999999999999", 2, 0, "99999999999999999999"},
    };
    for (auto &c : casos)
    {
        char b[32];
        strcpy(b, c.entrada);
        // No case expects 99, so a count left unset would show.
        int decimals = 99;
        EXPECT_EQ(ClassificaTextNumeric(b, &decimals), c.classe) << c.entrada;
        EXPECT_EQ(decimals, c.decimals) << c.entrada;
        EXPECT_STREQ(b, c.despres);
        // The first call may have turned a comma into a point, so the input is restored before
        // trying the null count.
        strcpy(b, c.entrada);
        EXPECT_EQ(ClassificaTextNumeric(b, nullptr), c.classe);
    }
}

// The pieces read as numbers give atof's and atol's values bit for bit, the forms that do not
// fill tables (hexadecimal, infinities, out of range, stray signs) included.
TEST_F(TextsNumerics, LecturaDeTrossosComLaBibliotecaC)
{
    // Includes exponents without digits ("1e+"), which strtod reads as if they ended before the
    // 'e', and 9007199254740993, which is 2^53 + 1 and lies halfway between two doubles, so its
    // rounding must match as well.
    std::vector<std::string> textos = {"0",
                                       "-0",
                                       "+0",
                                       "12",
                                       "-12.",
                                       ".5",
                                       "-.5",
                                       ".",
                                       "-",
                                       "+-3",
                                       "--3",
                                       "1e5",
                                       "1E-5",
                                       "1e",
                                       "1e+",
                                       "2.5e-3x",
                                       "  7.25",
                                       "\t-7.25",
                                       "0x1p3",
                                       "-0X10",
                                       "inf",
                                       "-Infinity",
                                       "nan",
                                       "1e400",
                                       "-1e400",
                                       "1e-400",
                                       "4.9e-324",
                                       "2.2250738585072011e-308",
                                       "9007199254740993",
                                       "0.1000000000000000055511151231257827",
                                       "123456789012345678901234567890",
                                       "1-2",
                                       "3.14159abc",
                                       "",
                                       "  ",
                                       "abc",
                                       "00000000000000000000000000000000000001.5",
                                       "1,5"};
    std::mt19937_64 g(7);
    for (int i = 0; i < 2000; i++)
    {
        char b[64];
        const int decimals = static_cast<int>(g() % 8), amplada = 1 + static_cast<int>(g() % 20);
        // The shift leaves 53 random bits, as many as a double holds exactly, and the scaling then
        // spreads them over many magnitudes.
        const double v =
            std::ldexp(static_cast<double>(g() >> 11), -static_cast<int>(g() % 80)) * (g() % 2 ? 1 : -1);
        snprintf(b, sizeof b, "%*.*f", amplada, decimals, v);
        textos.push_back(b);
        // Seventeen significant digits are enough to identify any finite double.
        snprintf(b, sizeof b, "%.17g", v);
        textos.push_back(b);
    }
    for (const std::string &t : textos)
    {
        SCOPED_TRACE(t);
        char tros[64];
        // The C functions need a terminated text, so the reference reads a copy, cut at 40
        // characters. The reader gets the original, with its end first and its start second.
        snprintf(tros, sizeof tros, "%.40s", t.c_str());
        const double esperat = strtod(tros, nullptr),
                     llegit = LlegeixDoubleSubcadena(t.c_str() + t.size(), t.c_str());
        // Comparing bytes tells -0.0 from 0.0 and lets a NaN match itself, neither of which ==
        // would do.
        EXPECT_EQ(0, memcmp(&esperat, &llegit, sizeof esperat)) << esperat << " " << llegit;
        // For integers the limit is 11 characters counted after the leading blanks: a sign and ten
        // digits.
        snprintf(tros, sizeof tros, "%.11s", t.c_str() + strspn(t.c_str(), " \t"));
        EXPECT_EQ(atol(tros), LlegeixLongSubcadena(t.c_str() + t.size(), t.c_str()));
    }
}

TEST_F(TextsNumerics, LecturaDeTrossos)
{
    // The end is exclusive: with t + 7 the final 5 is left out and 3.2 is read. With t + 11 the
    // blanks and the ';' behind the number are ignored.
    const char *t = "x=  3.25  ;y";
    EXPECT_DOUBLE_EQ(LlegeixDoubleSubcadena(t + 11, t + 2), 3.25);
    EXPECT_DOUBLE_EQ(LlegeixDoubleSubcadena(t + 7, t + 2), 3.2);
    std::string llarg = "1." + std::string(60, '1');
    EXPECT_NEAR(LlegeixDoubleSubcadena(llarg.c_str() + llarg.size(), llarg.c_str()), 1.1111111111, 1e-9);
    const char *l = "  -123456789012";
    // Of the twelve digits only ten are read, because the sign uses up one of the 11 characters.
    EXPECT_EQ(LlegeixLongSubcadena(l + strlen(l), l), -1234567890L);
    // An end past the text's NUL, inside its buffer: the reading stops at the NUL.
    const char curt[12] = {'7', '7', '\0', '9', '9', '9', '9', '9', '9', '9', '9', '\0'};
    EXPECT_EQ(LlegeixLongSubcadena(curt + 10, curt), 77L);

    // The last argument limits how much text is scanned, and the result is the number of
    // conversions made, as with sscanf.
    double d = 0;
    EXPECT_EQ(LlegeixFormatSubcadena("12.5abc", "%lf", &d, 4), 1);
    EXPECT_DOUBLE_EQ(d, 12.5);
    // A long text is not cut short here: all 47 characters give 42, while the first 45 are just
    // zeros and give 0. Since i holds 42 by then, the 0 proves that it was written.
    std::string num = std::string(45, '0') + "42";
    int i = 0;
    EXPECT_EQ(LlegeixFormatSubcadena(num.c_str(), "%d", &i, num.size()), 1);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(LlegeixFormatSubcadena(num.c_str(), "%d", &i, 45), 1);
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(Caixes().empty());
}

// A program whose locale writes decimal commas still gets '.' in every number text.
TEST_F(TextsNumerics, SempreAmbPuntDecimal)
{
    namespace fs = std::filesystem;
    // The process id keeps test programs running at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("kx_locale_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // A locale of its own with nothing but a decimal comma: built in a fraction of the time a
    // whole national locale takes, and present whatever locales the machine has.
    {
        // The inner block closes the stream, so the source is fully on disk before localedef reads
        // it.
        std::ofstream font(dir / "coma.src");
        font << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3\nEND LC_NUMERIC\n";
    }
    // The -c option writes the locale even if there are warnings, which a source with a single
    // category can cause.
    std::string ordre = "localedef -c -i '" + (dir / "coma.src").string() + "' -f ANSI_X3.4-1968 '" +
                        (dir / "kx_coma").string() + "' >/dev/null 2>&1";
    // Success is judged by the LC_NUMERIC file and not by the exit status, which can be nonzero
    // after mere warnings.
    if (system(ordre.c_str()) == -1 || !fs::exists(dir / "kx_coma" / "LC_NUMERIC"))
    {
        // GTEST_SKIP leaves the function, so the directory has to be removed first.
        fs::remove_all(dir);
        GTEST_SKIP() << "localedef cannot build a locale (package libc-bin missing)";
    }
    // glibc looks for locales in LOCPATH, so it must be set before setlocale is called.
    setenv("LOCPATH", dir.c_str(), 1);
    ASSERT_NE(setlocale(LC_NUMERIC, "kx_coma"), nullptr);
    char prova[16];
    snprintf(prova, sizeof(prova), "%.1f", 1.5);
    EXPECT_STREQ(prova, "1,5"); // the locale is really in force

    char b[64];
    FormataDoubleXifresSignificatives(b, 3, 0.0123456);
    EXPECT_STREQ(b, "0.0123");
    FormataDoubleXifresSignificatives(b, 3, 1234.5);
    EXPECT_STREQ(b, "1.23E+03");
    FormataDoubleDecimals(b, 2, 2.5);
    EXPECT_STREQ(b, "2.50");
    FormataFloatXifresSignificatives(b, 2, 0.5f);
    EXPECT_STREQ(b, "0.50");
    const char *t = "3.75";
    // strtod itself would stop at the point under this locale and give 3, so the reader has to
    // deal with the locale on its own.
    EXPECT_DOUBLE_EQ(LlegeixDoubleSubcadena(t + 4, t), 3.75);
    double d = 0;
    EXPECT_EQ(LlegeixFormatSubcadena("6.5", "%lf", &d, 3), 1);
    EXPECT_DOUBLE_EQ(d, 6.5);

    // The locale belongs to the whole process: left in place, it would break the tests that
    // compare with snprintf.
    setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    fs::remove_all(dir);
}

} // namespace

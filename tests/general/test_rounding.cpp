/*
 * Checks rounding, tolerant floor, ceiling and remainder, and the conversion of angles between
 * decimal degrees and degrees, minutes and seconds. The cases sit on the borders: halves, values a
 * hair away from an integer, and signs on parts that follow a zero. Angle conversions are tested
 * in each direction, then as a round trip, and last through the text parser, which also refuses
 * what the conversion refuses. Message boxes are read back to separate silent refusals from
 * reported ones.
 */
#include "general/rounding.h"

#include "numeric_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace
{
class Rounding : public ::testing::Test
{
  protected:
    // Runs before each test so that the message checks start from a prepared recorder.
    void SetUp() override { kxnum::PreparaMissatges(); }
};

TEST_F(Rounding, ArrodoneixEnterHalvesAwayFromZeroAndClamps)
{
    EXPECT_EQ(3, ArrodoneixEnter(2.5));
    EXPECT_EQ(-3, ArrodoneixEnter(-2.5));
    EXPECT_EQ(-2, ArrodoneixEnter(-2.4));
    EXPECT_EQ(0, ArrodoneixEnter(0.49));
    // Values beyond 32 bits stop at the nearest limit and NaN gives 0. A plain cast of any of
    // these would be undefined behaviour.
    EXPECT_EQ(INT32_MAX, ArrodoneixEnter(1e12));
    EXPECT_EQ(INT32_MIN, ArrodoneixEnter(-1e12));
    EXPECT_EQ(INT32_MAX, ArrodoneixEnter(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(0, ArrodoneixEnter(std::nan("")));
}

TEST_F(Rounding, TolerantFloorAndCeiling)
{
    // This is the last double before 3, so even the strict version takes it as 3. An error of 1e-7
    // is absorbed only by the looser version, and the ceilings mirror this.
    EXPECT_EQ(3.0, CalculaTerraTolerantDouble(2.9999999999999996));
    EXPECT_EQ(3.0, CalculaTerraTolerant(2.9999999));
    EXPECT_EQ(2.0, CalculaTerraTolerantDouble(2.9999999));
    EXPECT_EQ(2.0, CalculaTerraTolerant(2.5));
    EXPECT_EQ(-3.0, CalculaTerraTolerant(-2.5));
    EXPECT_EQ(2.0, CalculaSostreTolerant(2.0000001));
    EXPECT_EQ(3.0, CalculaSostreTolerantDouble(2.0000001));
    EXPECT_EQ(2.0, CalculaSostreTolerantDouble(2.0000000000000004));
    EXPECT_EQ(-2.0, CalculaSostreTolerant(-2.5));
}

TEST_F(Rounding, RoundingToIntegralValuesAndDecimals)
{
    EXPECT_EQ(1.0, ArrodoneixDouble(0.5));
    EXPECT_EQ(-1.0, ArrodoneixDouble(-0.5));
    EXPECT_EQ(2.0, ArrodoneixDoubleMeitatAvall(2.5));
    EXPECT_EQ(3.0, ArrodoneixDoubleMeitatAvall(2.5000001));
    // Halves go towards minus infinity, not towards zero: 2.5 gives 2 but -2.5 gives -3.
    EXPECT_EQ(-3.0, ArrodoneixDoubleMeitatAvall(-2.5));
    EXPECT_EQ(2.0, ArrodoneixDoubleMeitatAvall(2.4));
    EXPECT_DOUBLE_EQ(3.142, ArrodoneixDoubleDecimals(3.14159, 3));
    EXPECT_EQ(-3.0, ArrodoneixDoubleDecimals(-2.5, 0));
    // 1.005 x 100 lies 1.4e-14 below 100.5, beyond the tolerance.
    EXPECT_DOUBLE_EQ(1.0, ArrodoneixDoubleDecimals(1.005, 2));
    // Negative decimals round to the left of the point: 1234 / 100 = 12.34, which rounds to 12 and
    // gives 1200.
    EXPECT_DOUBLE_EQ(1200.0, ArrodoneixDoubleDecimals(1234.0, -2));
}

TEST_F(Rounding, TolerantRemainders)
{
    // The double 0.1 is slightly more than a tenth, so a plain fmod leaves almost 0.1 here. A
    // remainder that close to the divisor counts as 0.
    EXPECT_EQ(0.0, RestaTolerantDouble(1.0, 0.1));
    EXPECT_EQ(1.5, RestaTolerantDouble(7.5, 2.0));
    EXPECT_EQ(0.0, RestaTolerantDouble(6.0, 2.0));
    // 1e-7 is noise at float precision but a remainder at double precision.
    EXPECT_EQ(0.0, RestaTolerantFloat(2.0000001, 1.0));
    EXPECT_NEAR(1e-7, RestaTolerantDouble(2.0000001, 1.0), 1e-15);
    EXPECT_EQ(0.0, RestaTolerantFloat(0.9999999, 1.0));
}

TEST_F(Rounding, RoundSteps)
{
    // Steps are not simply the nearest: 112 goes up to 125 although 100 is closer, while 111 goes
    // down. 9000, midway between 8000 and 10000, goes up. Zero, negative and extremely small
    // values come back unchanged.
    struct
    {
        double x, esperat;
    } casos[] = {{0.0123, 0.0125}, {47, 50},   {999, 1000},   {-5, -5},     {0, 0},
                 {100, 100},       {111, 100}, {112, 125},    {1600, 1500}, {8990, 8000},
                 {9000, 10000},    {770, 750}, {1e-21, 1e-21}};
    for (const auto &c : casos)
        EXPECT_DOUBLE_EQ(c.esperat, ArrodoneixAValorRodo(c.x)) << c.x;
}

TEST_F(Rounding, DegreesMinutesSecondsToDecimal)
{
    // The first non-zero part carries the sign for the whole angle: 0, -30, 36 means -(30/60 +
    // 36/3600) = -0.51. A minus on any later part is refused with 1.
    struct
    {
        double g, m, s;
        int resultat;
        double esperat;
    } casos[] = {
        {-10, 30, 0, 0, -10.5}, {0, -30, 0, 0, -0.5},   {0, 0, -36, 0, -0.01},
        {10, -30, 0, 1, 0},     {0, -30, -5, 1, 0},     {41, 30, 36, 0, 41.51},
        {0, 30, 36, 0, 0.51},   {0, -30, 36, 0, -0.51}, {10, 0, -1, 1, 0},
    };
    for (const auto &c : casos)
    {
        // A value no case expects, which shows that a refused angle leaves the output untouched.
        double out = 123.0;
        EXPECT_EQ(c.resultat, ConverteixGMSAGraus(&out, &c.g, &c.m, &c.s)) << c.g << " " << c.m;
        EXPECT_DOUBLE_EQ(c.resultat ? 123.0 : c.esperat, out) << c.g << " " << c.m << " " << c.s;
    }
}

TEST_F(Rounding, DecimalToDegreesMinutesSecondsRoundTrips)
{
    double g, m, s;
    ASSERT_EQ(0, ConverteixGrausAGMS(-10.5, &g, &m, &s));
    EXPECT_EQ(-10.0, g);
    EXPECT_EQ(30.0, m);
    EXPECT_NEAR(0.0, s, 1e-9);
    // Zero degrees cannot carry the minus, so it moves to the minutes.
    ASSERT_EQ(0, ConverteixGrausAGMS(-0.5, &g, &m, &s));
    EXPECT_EQ(0.0, g);
    EXPECT_EQ(-30.0, m);
    EXPECT_NEAR(0.0, s, 1e-9);
    ASSERT_EQ(0, ConverteixGrausAGMS(0.0, &g, &m, &s));
    EXPECT_EQ(0.0, g + m + s);

    // Below one minute the seconds are the first non-zero part and carry the sign.
    ASSERT_EQ(0, ConverteixGrausAGMS(-0.001, &g, &m, &s));
    EXPECT_EQ(0.0, m);
    EXPECT_NEAR(-3.6, s, 1e-6);

    // A fraction that prints as 60.000000 minutes gives 60 minutes and no seconds.
    ASSERT_EQ(0, ConverteixGrausAGMS(1.99999999999, &g, &m, &s));
    EXPECT_EQ(1.0, g);
    EXPECT_EQ(60.0, m);
    EXPECT_EQ(0.0, s);

    // The set includes angles whose sign falls on degrees, on minutes and, for -0.0002 (-0.72
    // seconds), on seconds alone. The output of one conversion must be valid input for the other.
    for (double x : {41.51, -41.51, -0.51, 0.25, 179.999, -0.0002})
    {
        ASSERT_EQ(0, ConverteixGrausAGMS(x, &g, &m, &s));
        double tornada = 0;
        ASSERT_EQ(0, ConverteixGMSAGraus(&tornada, &g, &m, &s)) << x;
        EXPECT_NEAR(x, tornada, 1e-8) << x;
    }
    EXPECT_TRUE(kxnum::TextsCaixes().empty());
}

TEST_F(Rounding, ReadingAnglesTypedByUsers)
{
    // The mark after the degrees is a single byte, and the parser accepts both 0xBA and 0xB0.
    const char *gms = "41\xBA 30' 36\"";
    EXPECT_DOUBLE_EQ(41.51, LlegeixAngleGMS(gms, ANGLE_GMS_GRAUS_MINUTS_SEGONS));
    EXPECT_DOUBLE_EQ(41.51, LlegeixAngleGMS("41\xB0 30' 36\"", 3));
    EXPECT_DOUBLE_EQ(41.5, LlegeixAngleGMS("41\xBA 30'", 2));
    // Minutes may be left out altogether and count as 0.
    EXPECT_DOUBLE_EQ(41.0, LlegeixAngleGMS("41\xBA", 2));
    EXPECT_DOUBLE_EQ(-10.5, LlegeixAngleGMS("-10\xBA 30'", 2));
    EXPECT_DOUBLE_EQ(41.51, LlegeixAngleGMS("41.51", ANGLE_GMS_DECIMAL));
    // The format argument is binding: decimal text is refused where marks are expected, and marked
    // text where a decimal is.
    EXPECT_EQ(ANGLE_GMS_INCORRECTE, LlegeixAngleGMS("41.51", ANGLE_GMS_GRAUS_MINUTS_SEGONS));
    EXPECT_EQ(ANGLE_GMS_INCORRECTE, LlegeixAngleGMS(gms, ANGLE_GMS_DECIMAL));
    EXPECT_EQ(ANGLE_GMS_INCORRECTE, LlegeixAngleGMS("abc", 3));
    EXPECT_EQ(ANGLE_GMS_INCORRECTE, LlegeixAngleGMS("x\xBA 30'", 2));
    EXPECT_EQ(ANGLE_GMS_INCORRECTE, LlegeixAngleGMS("41\xBA x'", 2));
    EXPECT_EQ(ANGLE_GMS_INCORRECTE, LlegeixAngleGMS("41\xBA 30' x\"", 2));
    // Rejected by the conversion: a negative minute after non-zero degrees.
    EXPECT_EQ(ANGLE_GMS_INCORRECTE, LlegeixAngleGMS("10\xBA -30'", 2));
    // None of the refusals above shows a message; only the two mistakes in the next test do.
    EXPECT_TRUE(kxnum::TextsCaixes().empty());
}

TEST_F(Rounding, ReadingAnglesReportsCommaAndMissingMinutes)
{
    EXPECT_EQ(ANGLE_GMS_INCORRECTE, LlegeixAngleGMS("41\xBA 30,5'", 2));
    EXPECT_EQ(ANGLE_GMS_INCORRECTE, LlegeixAngleGMS("41\xBA 36\"", 2));
    auto caixes = kxnum::TextsCaixes();
    // Stops the test here if a message is lacking, since the lines below index the list.
    ASSERT_EQ(2u, caixes.size());
    EXPECT_EQ("Decimal separator must be a point '.'", caixes[0]);
    EXPECT_EQ("Coordinate format error. Correct format: 'x\xBA y' z\"'.", caixes[1]);
}
} // namespace

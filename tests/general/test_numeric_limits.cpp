/*
 * Checks helpers that pick the smaller or larger of two numbers, classify special values and
 * compare floating-point numbers within a tolerance. The comparisons return 1 for different and 0
 * for equal, so an expected 0 means that the values match. They are tried just inside and just
 * outside their limits, with neighbours built by stepping through the representable values. NaN
 * and infinity get cases of their own because the helpers do not all treat them alike.
 */
#include "general/numeric_limits.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
// These are doubles; calls that take a float mostly use the INFINITY and NAN macros instead.
const double INF = std::numeric_limits<double>::infinity();
const double QNAN = std::numeric_limits<double>::quiet_NaN();

// The float `n` units in the last place away from x (n may be negative).
float Unitats(float x, int n)
{
    // At most one of the two loops runs, depending on the sign of n, and n = 0 returns x
    // unchanged. Stepping with nextafter stays right across powers of two, where the spacing
    // changes.
    for (int i = 0; i < n; i++)
        x = std::nextafter(x, INFINITY);
    for (int i = 0; i > n; i--)
        x = std::nextafter(x, -INFINITY);
    return x;
}

// The steps must be taken in double: one double unit at 1.0 is 2^-52, far too small to survive in
// a float.
double UnitatsDouble(double x, int n)
{
    for (int i = 0; i < n; i++)
        x = std::nextafter(x, INF);
    for (int i = 0; i > n; i--)
        x = std::nextafter(x, -INF);
    return x;
}

// Tells which argument came back when both are equal in value.
struct Marcat
{
    int valor, marca;
};

// On a tie the second argument is returned, which only the signed zeros can reveal, as equal
// integers look the same.
TEST(LimitsNumerics, MinimIMaximRetornenElSegonQuanSonIguals)
{
    EXPECT_EQ(5, MinimInt(5, 5));
    EXPECT_EQ(5, MaximInt(5, 5));
    // Equal doubles that can be told apart: +0.0 and -0.0.
    EXPECT_TRUE(std::signbit(MinimDouble(0.0, -0.0)));
    EXPECT_FALSE(std::signbit(MinimDouble(-0.0, 0.0)));
    EXPECT_TRUE(std::signbit(MaximDouble(0.0, -0.0)));
    EXPECT_FALSE(std::signbit(MaximFloat(-0.0f, 0.0f)));
    EXPECT_TRUE(std::signbit(MinimFloat(0.0f, -0.0f)));

    EXPECT_EQ(0x02, MinimByte(static_cast<uint8_t>(0x1FF), 0x02)) << "only the low byte counts";
    EXPECT_EQ(0xFF, MaximByte(static_cast<uint8_t>(0x1FF), 0x02));
    EXPECT_EQ(-3, MinimShort(-3, 2));
    // Read as signed, 0xFFFF would be -1 and lose to 2; the 32-bit unsigned cases with 0xFFFFFFFF
    // guard against the same slip.
    EXPECT_EQ(0xFFFF, MaximUShort(0xFFFF, 2));
    EXPECT_EQ(2, MinimUShort(0xFFFF, 2));
    EXPECT_EQ(-1, MinimLong(-1, 1));
    EXPECT_EQ(1, MaximI32(-1, 1));
    EXPECT_EQ(INT32_MIN, MinimI32(INT32_MIN, INT32_MAX));
    EXPECT_EQ(1u, MinimUnsigned(0xFFFFFFFFu, 1));
    EXPECT_EQ(0xFFFFFFFFu, MaximULong(0xFFFFFFFFu, 1));
    EXPECT_EQ(0xFFFFFFFFu, MaximU32(0xFFFFFFFFu, 1));
    EXPECT_EQ(1u, MinimU32(0xFFFFFFFFu, 1));
    EXPECT_EQ(1u, MinimULong(0xFFFFFFFFu, 1));
    EXPECT_EQ(0xFFFFFFFFu, MaximUnsigned(0xFFFFFFFFu, 1));
    EXPECT_EQ(-1, MinimI64(-1, 0)) << "the low words compare the other way";
    // The low 32 bits of 0x100000000 are zero, so a comparison of the low words alone would choose
    // the other value.
    EXPECT_EQ(INT64_C(0x100000000), MaximI64(INT64_C(0x100000000), INT64_C(0xFFFFFFFF)));
    EXPECT_EQ(1u, MinimU64(UINT64_C(1) << 32, 1));
    // The top bit would make this value negative in a signed comparison.
    EXPECT_EQ(UINT64_C(1) << 63, MaximU64(UINT64_C(1) << 63, 5));
    EXPECT_EQ(-7, MinimLong(-7, 7));
    EXPECT_EQ(7, MaximLong(-7, 7));
    EXPECT_EQ(7, MaximShort(-7, 7));
    EXPECT_EQ(-7, MinimInt(-7, 7));
    EXPECT_EQ(-7, MinimI32(-7, 7));
}

TEST(LimitsNumerics, MinimIMaximAmbNaN)
{
    // The argument order decides the result, since comparisons with NaN are false: the minimum
    // then returns its first argument and the maximum its second. This fits b <= a ? b : a and a >
    // b ? a : b, and rewriting either condition could change it.
    EXPECT_TRUE(std::isnan(MinimDouble(QNAN, 1.0)));
    EXPECT_EQ(1.0, MinimDouble(1.0, QNAN));
    EXPECT_EQ(1.0, MaximDouble(QNAN, 1.0));
    EXPECT_TRUE(std::isnan(MaximDouble(1.0, QNAN)));
    EXPECT_TRUE(std::isnan(MinimFloat(NAN, 1.0f)));
    EXPECT_EQ(1.0f, MaximFloat(NAN, 1.0f));
    EXPECT_EQ(-INF, MinimDouble(-INF, 3.0));
    EXPECT_EQ(INF, MaximDouble(3.0, INF));
}

TEST(LimitsNumerics, Classificacio)
{
    // The versions that take a value are true for infinities only: NaN gives false here in spite
    // of the name.
    EXPECT_TRUE(EsNoFinitDouble(INF));
    EXPECT_TRUE(EsNoFinitDouble(-INF));
    EXPECT_FALSE(EsNoFinitDouble(QNAN));
    EXPECT_FALSE(EsNoFinitDouble(1.7976931348623157e308));
    EXPECT_TRUE(EsNoFinitFloatValor(-INFINITY));
    EXPECT_FALSE(EsNoFinitFloatValor(NAN));
    EXPECT_FALSE(EsNoFinitFloatValor(FLT_MAX));

    // The versions that take a pointer also count NaN, so the two kinds are not interchangeable.
    for (double v : {INF, -INF, QNAN, -QNAN})
    {
        EXPECT_TRUE(EsNoFinitDoublePunter(&v)) << v;
        float f = static_cast<float>(v);
        EXPECT_TRUE(EsNoFinitFloat(&f)) << v;
    }
    // 1e-310 is a denormal, which is still finite.
    for (double v : {0.0, -0.0, 1e-310, DBL_MAX, -DBL_MAX})
    {
        EXPECT_FALSE(EsNoFinitDoublePunter(&v)) << v;
    }
    float fm = FLT_MAX;
    EXPECT_FALSE(EsNoFinitFloat(&fm));

    // A NaN has all exponent bits set and a nonzero fraction; with a zero fraction the same
    // exponent means infinity. The double version takes the low word first and the high word
    // second.
    EXPECT_TRUE(EsNaNFloatBits(0x7FC00000u));
    EXPECT_TRUE(EsNaNFloatBits(0xFF800001u));
    EXPECT_FALSE(EsNaNFloatBits(0x7F800000u)); // infinity
    EXPECT_FALSE(EsNaNFloatBits(0x3F800000u));
    EXPECT_TRUE(EsNaNDoubleBits(1, 0x7FF00000u)) << "fraction only in the low word";
    EXPECT_TRUE(EsNaNDoubleBits(0, 0xFFF80000u));
    EXPECT_FALSE(EsNaNDoubleBits(0, 0x7FF00000u));
    // The exponent 0x7FE is one short of all ones, so a full low word does not make it a NaN.
    EXPECT_FALSE(EsNaNDoubleBits(0xFFFFFFFFu, 0x7FE00000u));

    // Letter case does not matter in these spellings, but the whole text must match: a trailing
    // blank is enough to fail. Null is accepted and gives false.
    EXPECT_TRUE(EsTextNaN("nan"));
    EXPECT_TRUE(EsTextNaN("NaN"));
    EXPECT_TRUE(EsTextNaN("NAN"));
    EXPECT_FALSE(EsTextNaN("nan "));
    EXPECT_FALSE(EsTextNaN("na"));
    EXPECT_FALSE(EsTextNaN(""));
    EXPECT_FALSE(EsTextNaN(nullptr));

    EXPECT_EQ(0, DonaSigneDouble(-0.0));
    EXPECT_EQ(0, DonaSigneDouble(0.0));
    EXPECT_EQ(0, DonaSigneDouble(QNAN));
    // Narrowed to float this value would become zero and lose its sign.
    EXPECT_EQ(-1, DonaSigneDouble(-1e-300));
    EXPECT_EQ(1, DonaSigneDouble(INF));
    EXPECT_EQ(-1, DonaSigneFloat(-1e-40f));
    EXPECT_EQ(0, DonaSigneFloat(-0.0f));
    EXPECT_EQ(0, DonaSigneFloat(NAN));
    EXPECT_EQ(1, DonaSigneFloat(2.0f));
}

TEST(LimitsNumerics, DiferenciesRelatives)
{
    // One function pointer type lets five comparisons share the table. The limit is relative to
    // the larger magnitude, about 2.98e-6 or 5.55e-15: 1e10 and 1e10 + 2e4 differ by 2e-6 of their
    // size and match, while 0 and 1e-300 differ by all of it. Special values vary by function:
    // SonDoublesDiferents matches NaN with NaN and opposite infinities but not NaN with infinity,
    // the double-precision one matches infinity with NaN too, and SonDiferentsRelatiuDouble calls
    // even two equal infinities different.
    struct Cas
    {
        int (*f)(double, double);
        double a, b;
        int esperat;
    } casos[] = {
        {SonDoublesDiferents, 1.0, 1.0 + 2e-6, 0},
        {SonDoublesDiferents, 1.0, 1.0 + 4e-6, 1},
        {SonDoublesDiferents, 1e10, 1e10 + 2e4, 0}, // relative to the larger magnitude
        {SonDoublesDiferents, 0.0, 1e-300, 1},
        {SonDoublesDiferents, INF, -INF, 0},
        {SonDoublesDiferents, INF, 5.0, 1},
        {SonDoublesDiferents, 5.0, -INF, 1},
        {SonDoublesDiferents, QNAN, QNAN, 0},
        {SonDoublesDiferents, QNAN, 5.0, 1},
        {SonDoublesDiferents, 5.0, QNAN, 1},
        {SonDoublesDiferents, QNAN, INF, 1},
        {SonDoublesDiferentsPrecisioDouble, 1.0, 1.0 + 4e-15, 0},
        {SonDoublesDiferentsPrecisioDouble, 1.0, 1.0 + 1e-14, 1},
        {SonDoublesDiferentsPrecisioDouble, INF, QNAN, 0},
        {SonDoublesDiferentsPrecisioDouble, -INF, 1.0, 1},
        {SonDoublesDiferentsPrecisioDouble, 2.0, QNAN, 1},
        {SonDiferentsRelatiuDouble, 1.0, 1.0 + 4e-15, 0},
        {SonDiferentsRelatiuDouble, 1.0, 1.0 + 1e-14, 1},
        {SonDiferentsRelatiuDouble, QNAN, QNAN, 1},
        {SonDiferentsRelatiuDouble, INF, INF, 1},
        {SonDiferentsRelatiuFloat, -1.0, -1.0 - 2e-6, 0},
        {SonDiferentsRelatiuFloat, -1.0, -1.0 - 4e-6, 1},
        {SonDiferentsRelatiuFloat, 0.0, -0.0, 0},
        {SonDoublesDiferentsAmbLimitsFloat, 3.4028234663852886e38, 3.4028234663852886e38, 0},
        {SonDoublesDiferentsAmbLimitsFloat, -3.4028234663852886e38, -3.4028234663852886e38, 0},
        {SonDoublesDiferentsAmbLimitsFloat, 3.4028234663852886e38, 3.4028e38, 1},
        {SonDoublesDiferentsAmbLimitsFloat, 3.4028234663852886e38, -3.4028234663852886e38, 1},
        {SonDoublesDiferentsAmbLimitsFloat, QNAN, QNAN, 0},
        {SonDoublesDiferentsAmbLimitsFloat, QNAN, 1.0, 1},
        {SonDoublesDiferentsAmbLimitsFloat, QNAN, 3.4028234663852886e38, 0},
        {SonDoublesDiferentsAmbLimitsFloat, 2.0, 2.0 * (1 + 2e-6), 0},
    };
    for (const Cas &c : casos)
        EXPECT_EQ(c.esperat, c.f(c.a, c.b)) << c.a << " " << c.b;
    // Exact equality is right here, as 25 times a power of two has no rounding. It ties both
    // tolerances to 25 times the epsilon of float and of double.
    EXPECT_EQ(2.9802322387695312e-06, 25 * std::ldexp(1.0, -23));
    EXPECT_EQ(5.551115123125783e-15, 25 * std::ldexp(1.0, -52));
    EXPECT_EQ(TOLERANCIA_ESTANDARD_FLOAT, 25 * std::ldexp(1.0, -23));
    EXPECT_EQ(TOLERANCIA_ESTANDARD_DOUBLE, 25 * std::ldexp(1.0, -52));
}

TEST(LimitsNumerics, UnitatsEnElDarrerLloc)
{
    // Near zero the units are so small that counting them is useless, so an absolute band applies
    // instead. Its edge lies between 2.9e-6 and 3.1e-6.
    EXPECT_EQ(0, SonFloatsDiferents(0.0f, 2.9e-6f)) << "both near zero";
    EXPECT_EQ(1, SonFloatsDiferents(0.0f, 3.1e-6f));
    EXPECT_EQ(1, SonFloatsDiferents(3.1e-6f, 0.0f));
    EXPECT_EQ(0, SonFloatsDiferents(-0.0f, 0.0f));
    // The limit of 25 units is inclusive: 25 steps still match and 26 do not.
    EXPECT_EQ(0, SonFloatsDiferents(1.0f, Unitats(1.0f, 24)));
    EXPECT_EQ(0, SonFloatsDiferents(1.0f, Unitats(1.0f, 25)));
    EXPECT_EQ(1, SonFloatsDiferents(1.0f, Unitats(1.0f, 26)));
    // Below 1.0 the floats lie twice as close together, so 25 steps down cover half the distance
    // of 25 steps up and yet count the same.
    EXPECT_EQ(0, SonFloatsDiferents(Unitats(1.0f, -25), 1.0f)) << "across a power of two";
    EXPECT_EQ(1, SonFloatsDiferents(1.0f, Unitats(1.0f, -26)));
    EXPECT_EQ(0, SonFloatsDiferents(-1000.0f, Unitats(-1000.0f, -20))) << "negative values";
    EXPECT_EQ(1, SonFloatsDiferents(-1000.0f, Unitats(-1000.0f, 30)));
    EXPECT_EQ(1, SonFloatsDiferents(-1.0f, 1.0f));
    // NaN differs from everything, itself included, unlike in SonDoublesDiferents.
    EXPECT_EQ(1, SonFloatsDiferents(NAN, NAN));
    EXPECT_EQ(1, SonFloatsDiferents(NAN, 1.0f));
    EXPECT_EQ(0, SonFloatsDiferents(INFINITY, INFINITY));
    EXPECT_EQ(1, SonFloatsDiferents(INFINITY, -INFINITY));
    // Infinity is the very next bit pattern after FLT_MAX, so a count of units alone would call
    // them equal.
    EXPECT_EQ(1, SonFloatsDiferents(INFINITY, FLT_MAX));
    // The last two arguments are the units allowed and the width of the band around zero.
    EXPECT_EQ(0, SonFloatsDiferentsULP(1.0f, Unitats(1.0f, 3), 3, 1e-7f));
    EXPECT_EQ(1, SonFloatsDiferentsULP(1.0f, Unitats(1.0f, 4), 3, 1e-7f));
    // The near-zero band is 1e-4 wide at most, whatever the units allow.
    EXPECT_EQ(1, SonFloatsDiferentsULP(0.0f, 2e-4f, 1000000, 1.0f));
    // A width of 1.0 was asked for, yet only values under the 1e-4 cap match.
    EXPECT_EQ(0, SonFloatsDiferentsULP(0.0f, 0.9e-4f, 1000000, 1.0f));

    // Doubles through floats: 1.0 and 1.0 + 1e-9 are the same float.
    EXPECT_EQ(0, SonDoublesDiferentsComFloats(1.0, 1.0 + 1e-9));
    // Around 1.0 a float unit is about 1.19e-7, so 1e-5 is some 84 units, well over the limit.
    EXPECT_EQ(1, SonDoublesDiferentsComFloats(1.0, 1.0 + 1e-5));

    const double EPS = std::ldexp(1.0, -52);
    // The same inclusive limit of 25 holds for doubles, and for negative values as well.
    EXPECT_EQ(0, SonDoublesDiferentsULP(1.0, UnitatsDouble(1.0, 25), 25, EPS));
    EXPECT_EQ(1, SonDoublesDiferentsULP(1.0, UnitatsDouble(1.0, 26), 25, EPS));
    EXPECT_EQ(0, SonDoublesDiferentsULP(-5.0, UnitatsDouble(-5.0, -25), 25, EPS));
    // 1e-15 is an enormous number of units away from zero, so only the band can accept it; the
    // 1e-3 requested is reduced to 1e-9.
    EXPECT_EQ(0, SonDoublesDiferentsULP(0.0, 1e-15, 25, 1e-3)) << "inside the 1e-9 band";
    EXPECT_EQ(1, SonDoublesDiferentsULP(0.0, 2e-9, 25, 1.0)) << "beyond the band";
    EXPECT_EQ(1, SonDoublesDiferentsULP(QNAN, QNAN, 25, EPS));
    EXPECT_EQ(0, SonDoublesDiferentsULP(-INF, -INF, 25, EPS));
    EXPECT_EQ(1, SonDoublesDiferentsULP(DBL_MAX, INF, 25, EPS));
    EXPECT_EQ(1, SonDoublesDiferentsULP(1.0, -1.0, 25, EPS));
    EXPECT_EQ(1, SonDoublesDiferentsULP(1.0, 1.0 + 1e-15, -1, EPS)) << "a negative count allows nothing";
    // The distance in units between these two is about 1.8e19, more than a signed 64-bit integer
    // holds, so a plain signed subtraction would wrap and could look small.
    EXPECT_EQ(1, SonDoublesDiferentsULP(-DBL_MAX, DBL_MAX, INT32_MAX, EPS));
}
} // namespace

/*
 * Supplies minima and maxima per type, tests for infinity and NaN, and comparisons of
 * floating-point values with a tolerance. The comparisons return 1 for different and 0 for equal.
 * One group allows a difference relative to the larger value; the other counts the representable
 * values between the two and treats the neighbourhood of zero apart. They differ in how they rank
 * infinities and NaN, so one cannot simply replace another.
 */
#include "general/numeric_limits.h"

#include "general/sorting.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
const float EPSILON_FLOAT = 1.1920928955078125e-07f; // 2^-23
const float EPSILON_DOUBLE = 2.220446049250313e-16f; // 2^-52, exact as a float
// The largest finite float, written as a double.
const double MAXIM_FLOAT = 3.4028234663852886e38;

template <class T> T Minim(T a, T b)
{
    return a < b ? a : b;
}

template <class T> T Maxim(T a, T b)
{
    return a > b ? a : b;
}

// Equality with a constant, a NaN counting as equal.
bool IgualA(double x, double constant)
{
    return std::isnan(x) || x == constant;
}

// The tolerance is 25 epsilons of the larger magnitude. With the float epsilon that is about
// 2.98e-6 of it: 1000 and 1000.002 are equal, 1000.004 is different. Zero equals only zero, and
// the <= is what makes two zeros equal. A NaN makes the comparison fail and counts as different,
// so callers that want another answer must filter it first.
int DiferentsRelatiu(double a, double b, float epsilon)
{
    long double diferencia = std::fabs(a - b);
    long double limit = static_cast<long double>(MaximDouble(std::fabs(a), std::fabs(b))) * epsilon * 25.0f;
    return diferencia <= limit ? 0 : 1;
}

// Copying the bytes reads the pattern without breaking the aliasing rules, which a pointer cast
// would do.
uint32_t BitsFloat(float x)
{
    uint32_t b;
    memcpy(&b, &x, sizeof b);
    return b;
}

uint64_t BitsDouble(double x)
{
    uint64_t b;
    memcpy(&b, &x, sizeof b);
    return b;
}

// Both limits must hold. With 25 units of the float epsilon the second one, about 2.98e-6, is the
// tighter; the band takes over when many units are allowed. A NaN fails the comparisons and is not
// near zero.
bool ProperDeZero(long double x, long double banda, int32_t max_unitats, long double epsilon)
{
    return -banda <= x && x <= banda && std::fabs(x) <= max_unitats * epsilon;
}
} // namespace

uint8_t MinimByte(uint8_t a, uint8_t b)
{
    return Minim(a, b);
}
uint8_t MaximByte(uint8_t a, uint8_t b)
{
    return Maxim(a, b);
}
int16_t MinimShort(int16_t a, int16_t b)
{
    return Minim(a, b);
}
int16_t MaximShort(int16_t a, int16_t b)
{
    return Maxim(a, b);
}
uint16_t MinimUShort(uint16_t a, uint16_t b)
{
    return Minim(a, b);
}
uint16_t MaximUShort(uint16_t a, uint16_t b)
{
    return Maxim(a, b);
}
int32_t MinimInt(int32_t a, int32_t b)
{
    return Minim(a, b);
}
int32_t MaximInt(int32_t a, int32_t b)
{
    return Maxim(a, b);
}
int32_t MinimLong(int32_t a, int32_t b)
{
    return Minim(a, b);
}
int32_t MaximLong(int32_t a, int32_t b)
{
    return Maxim(a, b);
}
int32_t MinimI32(int32_t a, int32_t b)
{
    return Minim(a, b);
}
int32_t MaximI32(int32_t a, int32_t b)
{
    return Maxim(a, b);
}
uint32_t MinimUnsigned(uint32_t a, uint32_t b)
{
    return Minim(a, b);
}
uint32_t MaximUnsigned(uint32_t a, uint32_t b)
{
    return Maxim(a, b);
}
uint32_t MinimULong(uint32_t a, uint32_t b)
{
    return Minim(a, b);
}
uint32_t MaximULong(uint32_t a, uint32_t b)
{
    return Maxim(a, b);
}
uint32_t MinimU32(uint32_t a, uint32_t b)
{
    return Minim(a, b);
}
uint32_t MaximU32(uint32_t a, uint32_t b)
{
    return Maxim(a, b);
}
int64_t MinimI64(int64_t a, int64_t b)
{
    return Minim(a, b);
}
int64_t MaximI64(int64_t a, int64_t b)
{
    return Maxim(a, b);
}
uint64_t MinimU64(uint64_t a, uint64_t b)
{
    return Minim(a, b);
}
uint64_t MaximU64(uint64_t a, uint64_t b)
{
    return Maxim(a, b);
}

// When either argument is NaN the comparison is false and `a` is returned; the maxima below return
// `b` in that case. The order of the arguments therefore decides whether a NaN survives.
float MinimFloat(float a, float b)
{
    return a >= b ? b : a;
}

double MinimDouble(double a, double b)
{
    return a >= b ? b : a;
}

float MaximFloat(float a, float b)
{
    return a > b ? a : b;
}

double MaximDouble(double a, double b)
{
    return a > b ? a : b;
}

// True for the two infinities but not for NaN, unlike the pointer versions below, which test the
// exponent bits and accept both.
bool EsNoFinitFloatValor(float valor)
{
    return std::fabs(valor) == INFINITY;
}

bool EsNoFinitDouble(double valor)
{
    return std::fabs(valor) == INFINITY;
}

bool EsNoFinitFloat(const float *valor)
{
    return (BitsFloat(*valor) & 0x7F800000u) == 0x7F800000u;
}

bool EsNoFinitDoublePunter(const double *valor)
{
    return (BitsDouble(*valor) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

// All exponent bits set means infinity or NaN, and a mantissa other than zero tells the NaN:
// 0x7F800000 is infinity, 0x7FC00000 a NaN.
bool EsNaNFloatBits(uint32_t bits)
{
    return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0;
}

// The mantissa is spread over both words, 20 bits in the high one and 32 in the low one, so both
// have to be looked at.
bool EsNaNDoubleBits(uint32_t mot_baix, uint32_t mot_alt)
{
    return (mot_alt & 0x7FF00000u) == 0x7FF00000u && ((mot_alt & 0x000FFFFFu) != 0 || mot_baix != 0);
}

bool EsTextNaN(const char *text)
{
    return text && ComparaInsensible(text, "nan") == 0;
}

// Zero of either sign and NaN give 0.
int DonaSigneFloat(float valor)
{
    if (IgualA(valor, 0.0)) return 0;
    return std::signbit(valor) ? -1 : 1;
}

int DonaSigneDouble(double valor)
{
    if (IgualA(valor, 0.0)) return 0;
    return std::signbit(valor) ? -1 : 1;
}

int SonDiferentsRelatiuDouble(double a, double b)
{
    return DiferentsRelatiu(a, b, EPSILON_DOUBLE);
}

int SonDiferentsRelatiuFloat(double a, double b)
{
    return DiferentsRelatiu(a, b, EPSILON_FLOAT);
}

int SonDoublesDiferentsPrecisioDouble(double a, double b)
{
    bool no_finit_a = EsNoFinitDoublePunter(&a), no_finit_b = EsNoFinitDoublePunter(&b);
    // Two values that are not finite are equal here whichever they are, a NaN and an infinity
    // included.
    if (no_finit_a && no_finit_b) return 0;
    if (no_finit_a || no_finit_b) return 1;
    return DiferentsRelatiu(a, b, EPSILON_DOUBLE);
}

int SonDoublesDiferents(double a, double b)
{
    bool infinit_a = EsNoFinitDouble(a), infinit_b = EsNoFinitDouble(b);
    if (infinit_a && infinit_b) return 0;
    if (infinit_a || infinit_b) return 1;
    // Infinities have already returned, so these two tests serve NaN, which IgualA matches with
    // each constant: two NaN are equal, a NaN and a number are different.
    if ((IgualA(a, -INFINITY) && IgualA(b, -INFINITY)) || (IgualA(a, INFINITY) && IgualA(b, INFINITY)))
        return 0;
    if (IgualA(a, -INFINITY) || IgualA(a, INFINITY) || IgualA(b, -INFINITY) || IgualA(b, INFINITY)) return 1;
    return DiferentsRelatiu(a, b, EPSILON_FLOAT);
}

// The limits of float stand apart from the tolerance: a value at a limit equals the same limit but
// not a number just below it, which the relative comparison would accept.
int SonDoublesDiferentsAmbLimitsFloat(double a, double b)
{
    if ((IgualA(a, -MAXIM_FLOAT) && IgualA(b, -MAXIM_FLOAT)) ||
        (IgualA(a, MAXIM_FLOAT) && IgualA(b, MAXIM_FLOAT)))
        return 0;
    if (IgualA(a, -MAXIM_FLOAT) || IgualA(a, MAXIM_FLOAT) || IgualA(b, -MAXIM_FLOAT) ||
        IgualA(b, MAXIM_FLOAT))
        return 1;
    return DiferentsRelatiu(a, b, EPSILON_FLOAT);
}

int SonFloatsDiferentsULP(float a, float b, int32_t max_unitats, float epsilon)
{
    bool zero_a = ProperDeZero(a, 1e-4L, max_unitats, epsilon);
    bool zero_b = ProperDeZero(b, 1e-4L, max_unitats, epsilon);
    // Around zero the patterns lie very dense: 1e-7 and -1e-7 are far apart in units, yet both are
    // near zero and count as equal.
    if (zero_a) return zero_b ? 0 : 1;
    if (zero_b) return 1;
    // The largest float and infinity have adjacent patterns, so counting units would make them
    // equal.
    if (std::isinf(a) || std::isinf(b)) return a == b ? 0 : 1;
    if (EsNaNFloatBits(BitsFloat(a)) || EsNaNFloatBits(BitsFloat(b))) return 1;
    if (DonaSigneFloat(a) != DonaSigneFloat(b)) return a == b ? 0 : 1;
    // Images ordered as the values: negative patterns are mirrored below zero.
    int64_t ia = static_cast<int32_t>(BitsFloat(a)), ib = static_cast<int32_t>(BitsFloat(b));
    if (ia < 0) ia = INT64_C(0x80000000) - ia;
    if (ib < 0) ib = INT64_C(0x80000000) - ib;
    // Consecutive floats of one sign have consecutive patterns, so the difference counts steps:
    // 1.0 is 0x3F800000 and the next float 0x3F800001, one unit away. The 64-bit type keeps the
    // subtraction from overflowing.
    int64_t diferencia = ia > ib ? ia - ib : ib - ia;
    return diferencia > max_unitats ? 1 : 0;
}

int SonFloatsDiferents(float a, float b)
{
    return SonFloatsDiferentsULP(a, b, 25, EPSILON_FLOAT);
}

// Distances are counted in float units after narrowing, so 1 and 1 + 1e-9 are equal. The double
// epsilon only tightens the limit around zero.
int SonDoublesDiferentsComFloats(double a, double b)
{
    return SonFloatsDiferentsULP(static_cast<float>(a), static_cast<float>(b), 25, EPSILON_DOUBLE);
}

int SonDoublesDiferentsULP(double a, double b, int32_t max_unitats, double epsilon)
{
    bool zero_a = ProperDeZero(a, 1e-9L, max_unitats, epsilon);
    bool zero_b = ProperDeZero(b, 1e-9L, max_unitats, epsilon);
    if (zero_a) return zero_b ? 0 : 1;
    if (zero_b) return 1;
    if (std::isinf(a) || std::isinf(b)) return a == b ? 0 : 1;
    uint64_t bits_a = BitsDouble(a), bits_b = BitsDouble(b);
    if (EsNaNDoubleBits(static_cast<uint32_t>(bits_a), static_cast<uint32_t>(bits_a >> 32)) ||
        EsNaNDoubleBits(static_cast<uint32_t>(bits_b), static_cast<uint32_t>(bits_b >> 32)))
        return 1;
    if (DonaSigneDouble(a) != DonaSigneDouble(b)) return a == b ? 0 : 1;
    // Same sign here, so the mirrored images of both lie on one side and their difference fits.
    uint64_t ua = bits_a, ub = bits_b;
    if (static_cast<int64_t>(ua) < 0) ua = UINT64_C(0x8000000000000000) - ua;
    if (static_cast<int64_t>(ub) < 0) ub = UINT64_C(0x8000000000000000) - ub;
    int64_t ia = static_cast<int64_t>(ua), ib = static_cast<int64_t>(ub);
    uint64_t diferencia = ia > ib ? static_cast<uint64_t>(ia) - static_cast<uint64_t>(ib)
                                  : static_cast<uint64_t>(ib) - static_cast<uint64_t>(ia);
    // A negative `max_unitats` would become a huge unsigned limit in the cast, so it is tested
    // first and gives different.
    return max_unitats < 0 || diferencia > static_cast<uint64_t>(max_unitats) ? 1 : 0;
}

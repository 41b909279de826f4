/*
 * Checks the limits of the raster types and the functions that fit values, ranges and NODATA to
 * them. The constants are compared with NumPy, run in a separate Python process, and the functions
 * mostly with tables of cases looped over inside each test. A type is given by a numeric code, and
 * where a code appears with both signs its limits are the same. The functions share the idea of a
 * value set aside for NODATA: some clamp to the limits, some step off that value, and others
 * return it for what the type cannot hold.
 */
#include "img_rows_fixture.h"

#include "img/type_ranges.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
using namespace kximg;

class TypeRanges : public FilesIMGTest
{
};

// The expression sits inside a single-quoted shell argument, so it must not contain single quotes.
// Python's repr prints enough digits for the double to be read back exactly.
std::string PythonValor(const std::string &expr)
{
    std::string ordre = "/usr/bin/python3 -c 'import numpy as np; print(repr(float(" + expr + ")))'";
    FILE *p = popen(ordre.c_str(), "r");
    char buf[128] = {};
    // One byte of the zeroed buffer is held back for the terminator. If the process cannot be
    // started, nothing is read and the result is an empty string.
    size_t n = p ? fread(buf, 1, sizeof buf - 1, p) : 0;
    if (p) pclose(p);
    return std::string(buf, n);
}

// An empty answer becomes 0, which differs from the constants compared here, so a Python that does
// not run makes the test fail instead of passing unnoticed.
double Numpy(const std::string &expr)
{
    return strtod(PythonValor(expr).c_str(), nullptr);
}

TEST_F(TypeRanges, ConstantsAgreeWithNumpy)
{
    // The limit is 5.3e37 rounded to a float and widened back to double, hence the extra digits. A
    // plain 5.3e37 in double is slightly smaller.
    EXPECT_EQ(5.300000002951899e+37, MaximTipusReal);
    EXPECT_EQ(Numpy("np.float32(5.3e37)"), MaximTipusReal);
    EXPECT_EQ(-MaximTipusReal, MinimTipusReal);
    EXPECT_EQ(Numpy("np.iinfo(np.int16).min"), MinimTipusInteger);
    EXPECT_EQ(Numpy("np.iinfo(np.int16).max"), MaximTipusInteger);
    EXPECT_EQ(Numpy("np.iinfo(np.uint16).max"), MaximTipusUInteger);
    EXPECT_EQ(Numpy("np.iinfo(np.int32).min"), MinimTipusLong);
    EXPECT_EQ(Numpy("np.iinfo(np.int32).max"), MaximTipusLong);
    EXPECT_EQ(Numpy("np.iinfo(np.uint8).max"), MaximTipusByte);
    // 5 x FLT_EPSILON is lost next to FM in double arithmetic: the real fitter clamps to the
    // neighbouring float instead.
    EXPECT_EQ(Numpy("np.finfo(np.float32).eps * 5"), 5 * FLT_EPSILON);
    EXPECT_EQ(MaximTipusReal, MaximTipusReal - 5 * FLT_EPSILON);
    EXPECT_EQ(Numpy("np.nextafter(np.float32(5.3e37), np.float32(0))"),
              AjustaValorTipusReal(1e38, MaximTipusReal));
    EXPECT_EQ(-Numpy("np.nextafter(np.float32(5.3e37), np.float32(0))"),
              AjustaValorTipusReal(-1e38, MinimTipusReal));
}

// One row for the three fitters, which share a signature: they change the value through the
// pointer and return 0, or 1 when they refuse it.
struct CasFit
{
    int (*funcio)(double *, int32_t);
    int32_t codi;
    double entrada, sortida;
    int resultat;
};

// Halves round away from zero, so 12.5 gives 13 and -2.5 gives -3. The variant without NODATA
// stops one step short of the reserved end: 255 becomes 254 for code 1, and -32768 becomes -32767
// for code 2. Validation looks at the value before rounding it: 65535.4 is refused for code 5 and
// left alone, while 65534.6 is accepted and becomes 65535.
TEST_F(TypeRanges, FittersClampRoundAndValidate)
{
    const CasFit casos[] = {
        {RetallaValorATipus, 1, -3, 0, 0},
        {RetallaValorATipus, 1, 12.5, 13, 0},
        {RetallaValorATipus, 1, 300, 255, 0},
        {RetallaValorATipus, -1, 254.4, 254, 0},
        {RetallaValorATipus, 2, -2.5, -3, 0},
        {RetallaValorATipus, 2, 40000, 32767, 0},
        {RetallaValorATipus, 3, -3e9, -2147483648.0, 0},
        {RetallaValorATipus, 3, 2147483647.2, 2147483647.0, 0},
        {RetallaValorATipus, 0, 0.2, 1, 0},
        {RetallaValorATipus, 10, 0, 0, 0},
        {RetallaValorATipus, 4, 1e39, MaximTipusReal, 0},
        {RetallaValorATipus, 4, 1.5, 1.5, 0},
        {RetallaValorATipus, 4, -1e-39, 0, 0},
        {RetallaValorATipus, 5, NAN, 0, 0},
        {RetallaValorATipusSenseNoData, 1, 255, 254, 0},
        {RetallaValorATipusSenseNoData, 5, 70000, 65534, 0},
        {RetallaValorATipusSenseNoData, 2, -32768, -32767, 0},
        {RetallaValorATipusSenseNoData, -3, -2147483648.0, -2147483647.0, 0},
        {RetallaValorATipusSenseNoData, 4, -5.3e37, MinimTipusReal + 1e30, 0},
        {RetallaValorATipusSenseNoData, 4, 1e-39, 0, 0},
        {ValidaValorATipus, 5, -1, -1, 1},
        {ValidaValorATipus, 5, 65535.4, 65535.4, 1},
        {ValidaValorATipus, 5, 65534.6, 65535, 0},
        {ValidaValorATipus, 2, -2.5, -3, 0},
        {ValidaValorATipus, 4, 1e-39, 1e-39, 0},
        {ValidaValorATipus, 4, 6e37, 6e37, 1},
        {ValidaValorATipus, 1, NAN, NAN, 1},
    };
    for (const CasFit &c : casos)
    {
        // The fitters write in place, so each case works on a copy and keeps its input for the
        // failure text.
        double v = c.entrada;
        EXPECT_EQ(c.resultat, c.funcio(&v, c.codi)) << c.codi << " " << c.entrada;
        // NaN is not equal to itself, so a refused NaN that must stay as it was needs its own
        // check.
        if (std::isnan(c.sortida))
            EXPECT_TRUE(std::isnan(v));
        else
            EXPECT_EQ(c.sortida, v) << c.codi << " " << c.entrada;
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(TypeRanges, UnsupportedCodesShowMessage251AndChangeNothing)
{
    for (int32_t codi : {8, -8, 6, 7, 9, 11, -6, 100})
    {
        double v = 3.7, g = 9, o = 9, mn = 9, mx = 9, nd = 9;
        EXPECT_EQ(1, RetallaValorATipus(&v, codi));
        EXPECT_EQ(1, RetallaValorATipusSenseNoData(&v, codi));
        EXPECT_EQ(1, ValidaValorATipus(&v, codi));
        EXPECT_EQ(1, CalculaGuanyOffsetATipus(&g, &o, codi, 0, 10));
        EXPECT_EQ(1, DonaRangValidTipus(static_cast<int8_t>(codi), 1, 0, &mn, &mx, &nd));
        EXPECT_EQ(3.7, v);
        // The five outputs start at 9 and add up to 45, so the sum less 36 is 9 again if they were
        // left alone.
        EXPECT_EQ(9, g + o + mn + mx + nd - 36);
        // One message is expected from each of the five calls above.
        EsperaMissatges(std::vector<uint16_t>(5, msg_general::Tipus_raster_no_suportat));
    }
}

TEST_F(TypeRanges, GainAndOffsetStretchARangeOverAType)
{
    double g, o;
    EXPECT_EQ(0, CalculaGuanyOffsetATipus(&g, &o, 1, 10, 20));
    // Stretching 10..20 over 0..255 gives 255 / 10 = 25.5, and the offset brings 10 to 0: 0 - 10 x
    // 25.5 = -255.
    EXPECT_DOUBLE_EQ(25.5, g);
    EXPECT_DOUBLE_EQ(-255, o);
    // A range of zero width has no slope, so the result is 1 with gain 1 and offset 0, which leave
    // values unchanged.
    EXPECT_EQ(1, CalculaGuanyOffsetATipus(&g, &o, 1, 10, 10));
    EXPECT_EQ(1, g);
    EXPECT_EQ(0, o);
    EXPECT_EQ(0, CalculaGuanyOffsetATipus(&g, &o, 3, 0, 1));
    // The width of the type is 2147483647 + 2147483648 = 4294967295, and 0 has to land on the
    // lowest value, which makes that the offset.
    EXPECT_EQ(4294967295.0, g);
    EXPECT_EQ(-2147483648.0, o);
    EXPECT_EQ(1, CalculaGuanyOffsetATipus(&g, &o, -3, 5, 5));
    // Applies the gain and offset to both ends of the source range and expects the ends of the
    // type. The NODATA flag is 0 in the call for the limits, so none of the range is held back.
    for (int32_t codi : {2, -5})
    {
        EXPECT_EQ(0, CalculaGuanyOffsetATipus(&g, &o, codi, -7.5, 1000));
        double mn = -7.5, mx = 1000, tmn, tmx, nd;
        AplicaGuanyOffset(&mn, g, o);
        AplicaGuanyOffset(&mx, g, o);
        DonaRangValidTipus(static_cast<int8_t>(codi), 0, 0, &tmn, &tmx, &nd);
        EXPECT_NEAR(tmn, mn, 1e-9);
        EXPECT_NEAR(tmx, mx, 1e-9);
    }
    // Code 4 is not stretched: the values are kept as they are, and this counts as success.
    EXPECT_EQ(0, CalculaGuanyOffsetATipus(&g, &o, 4, -7.5, 1000));
    EXPECT_EQ(1, g);
    EXPECT_EQ(0, o);
    // Points closer than the tolerance give the identity and 1.
    EXPECT_EQ(1, CalculaGuanyOffset(&g, &o, 0, 1, 1e6, 1e6 + 1));
    // Ten apart at a million is enough: 1e6 goes to 0 and 1e6 + 10 to 1, so the gain is 1 / 10.
    EXPECT_EQ(0, CalculaGuanyOffset(&g, &o, 0, 1, 1e6, 1e6 + 10));
    EXPECT_DOUBLE_EQ(0.1, g);
}

// With the flag at 0 the full range comes back and the NODATA is untouched. With it at 1, a NODATA
// the type cannot hold is replaced, 300 by 255 for code 1, and one at an end of the range shortens
// it: 0 leaves 1..255. A NODATA in the middle, such as 100, cannot be cut out, so the range stays
// 0..255.
TEST_F(TypeRanges, ValidRangeSetsTheNoDataAside)
{
    struct Cas
    {
        int8_t codi;
        uint8_t te;
        double nodata, mn, mx, nd;
    } casos[] = {
        {1, 1, 300, 0, 254, 255},
        {1, 1, 0, 1, 255, 0},
        {1, 1, 100, 0, 255, 100},
        {1, 1, 255, 0, 254, 255},
        {1, 1, -4, 0, 254, 255},
        {1, 0, 7, 0, 255, 7},
        {2, 1, 32767, -32767, 32767, -32768},
        {-2, 1, -32768, -32767, 32767, -32768},
        {2, 1, 5, -32768, 32767, 5},
        {5, 1, 65535, 0, 65534, 65535},
        {3, 1, 3e9, -2147483647.0, 2147483647.0, -2147483648.0},
        {0, 1, 0.5, 0, 1, 0.5},
        {0, 1, 1, 1, 1, 0},
        {10, 1, 0, 1, 1, 0},
        {4, 1, 12, MinimTipusReal, MaximTipusReal, 12},
    };
    for (const Cas &c : casos)
    {
        double mn, mx, nd;
        EXPECT_EQ(0, DonaRangValidTipus(c.codi, c.te, c.nodata, &mn, &mx, &nd));
        EXPECT_EQ(c.mn, mn) << int(c.codi) << " " << c.nodata;
        EXPECT_EQ(c.mx, mx) << int(c.codi) << " " << c.nodata;
        EXPECT_EQ(c.nd, nd) << int(c.codi) << " " << c.nodata;
    }
    double mn, mx, nd;
    // 1e38 is beyond the real limits, so the NODATA falls back to the minimum and the valid range
    // has to start above it.
    EXPECT_EQ(0, DonaRangValidTipus(-4, 1, 1e38, &mn, &mx, &nd));
    EXPECT_EQ(MinimTipusReal, nd);
    EXPECT_GT(mn, MinimTipusReal);
    // The step is relative to the limit, about 3.2e31, because a bare 5 x FLT_EPSILON would vanish
    // at this size. The limit is negative, so subtracting the product raises it.
    EXPECT_DOUBLE_EQ(MinimTipusReal - 5 * FLT_EPSILON * MinimTipusReal, mn);
}

// Each row is function, value, NODATA and result. The missing value NV turns into the NODATA, and
// a value already equal to it stays. A value that clamping would bring onto the NODATA moves one
// step inwards: 300 gives 254 when the NODATA is 255, but 255 when it is 7. Values within range
// keep their decimals, as 12.25 shows.
TEST_F(TypeRanges, AdjustingKeepsValuesOffTheNoData)
{
    const double NV = ValorNoDadaRaster;
    struct Cas
    {
        double (*f)(double, double);
        double v, n, r;
    } casos[] = {
        {AjustaValorTipusByte, 0, 0, 0},
        {AjustaValorTipusByte, 0, 255, 0},
        {AjustaValorTipusByte, NV, 255, 255},
        {AjustaValorTipusByte, -5, 0, 1},
        {AjustaValorTipusByte, 300, 0, 255},
        {AjustaValorTipusByte, 300, 255, 254},
        {AjustaValorTipusByte, -5, 255, 0},
        {AjustaValorTipusByte, 12.25, 255, 12.25},
        {AjustaValorTipusByte, 300, 7, 255},
        {AjustaValorTipusByte, 7, 7, 7},
        {AjustaValorTipusByte, -1, 7, 0},
        {AjustaValorTipusBit, 3, 1, 0},
        {AjustaValorTipusBit, -3, 0, 1},
        {AjustaValorTipusBit, 0.5, 0, 0.5},
        {AjustaValorTipusUInteger, 1e6, 65535, 65534},
        {AjustaValorTipusUInteger, -1, 0, 1},
        {AjustaValorTipusInteger, 40000, 32767, 32766},
        {AjustaValorTipusInteger, 40000, 0, 32767},
        {AjustaValorTipusInteger, -40000, -32768, -32767},
        {AjustaValorTipusInteger, -40000, 5, -32768},
        {AjustaValorTipusInteger, -12.5, -32768, -12.5},
        {AjustaValorTipusInteger, 1e-16, 9, 0},
        {AjustaValorTipusLong, 3e9, 2147483647.0, 2147483646.0},
        {AjustaValorTipusLong, -3e9, -2147483648.0, -2147483647.0},
        {AjustaValorTipusLong, NV, -2147483648.0, -2147483648.0},
        {AjustaValorTipusReal, 1e38, 0, MaximTipusReal},
        {AjustaValorTipusReal, -1e38, 0, MinimTipusReal},
        {AjustaValorTipusReal, NV, -7, -7},
        {AjustaValorTipusReal, 0, 5, 0},
        {AjustaValorTipusReal, 2.5, MinimTipusReal, 2.5},
    };
    for (const Cas &c : casos)
        EXPECT_EQ(c.r, c.f(c.v, c.n)) << c.v << " " << c.n;
    // Clamped reals never equal a NODATA at ±FM, even once stored as a float.
    EXPECT_NE(static_cast<float>(MaximTipusReal),
              static_cast<float>(AjustaValorTipusReal(1e38, MaximTipusReal)));
    // The comparison is made in float because two doubles that differ could still become the same
    // value when stored.
    EXPECT_NE(ValorNoDadaRasterFloat, static_cast<float>(AjustaValorTipusReal(-1e38, MinimTipusReal)));
}

// Values out of range are replaced, not clamped: both 256 and -0.5 give 255 for code 1, and 32768
// gives -32768 for code 2. For code 8 finite values pass, while infinity and NaN become NV. Codes
// 6 and 10 give NV even for a plain 3.
TEST_F(TypeRanges, FilteringKeepsWhatTheTypeHolds)
{
    const double NV = ValorNoDadaRaster;
    struct Cas
    {
        double v;
        int32_t codi;
        double r;
    } casos[] = {
        {1, 0, 1},
        {2, 0, 0},
        {255, 1, 255},
        {256, -1, 255},
        {-0.5, 1, 255},
        {-32768, 2, -32768},
        {32768, -2, -32768},
        {65535, 5, 65535},
        {-1, -5, 65535},
        {-2147483648.0, 3, -2147483648.0},
        {2147483648.0, -3, -2147483648.0},
        {5.3e37, 4, 5.3e37},
        {6e37, -4, MinimTipusReal},
        {1e300, 8, 1e300},
        {-7, -8, -7},
        {NV, 8, NV},
        {INFINITY, 8, NV},
        {NAN, -8, NV},
        {3, 10, NV},
        {3, 6, NV},
        {NAN, 1, 255},
    };
    for (const Cas &c : casos)
        EXPECT_EQ(c.r, FiltraValorTipus(c.v, c.codi)) << c.v << " " << c.codi;
}

// The NODATA has to fit along with the range: 0..1 gives code 0, but with a NODATA of 2 it needs
// -1, and 0..254 with -1 needs -2. Asking for floating point starts at -4 and goes to -8 when the
// range or the NODATA exceeds the real limits, as 1e39 and 1e40 do. A null pointer means there is
// no NODATA.
TEST_F(TypeRanges, CompactTypeForARange)
{
    const double n255 = 255, n2 = 2, nm1 = -1, n1e40 = 1e40;
    struct Cas
    {
        double mn, mx;
        int32_t flotant;
        const double *nd;
        int8_t r;
    } casos[] = {
        {0, 1, 0, nullptr, 0},       {0, 1, 0, &n2, -1},        {0, 255, 0, nullptr, -1},
        {0, 254, 0, &nm1, -2},       {0, 300, 0, nullptr, -2},  {0, 40000, 0, nullptr, -5},
        {-1, 40000, 0, nullptr, -3}, {0, 5e9, 0, nullptr, -8},  {0, 1, 1, nullptr, -4},
        {0, 1, 1, &n1e40, -8},       {0, 1e39, 1, nullptr, -8}, {0, 200, 0, &n255, -1},
        {0, 1, -1, nullptr, 0},
    };
    for (const Cas &c : casos)
        EXPECT_EQ(c.r, TriaTipusRLEPerRang(c.mn, c.mx, c.flotant, c.nd)) << c.mn << " " << c.mx;
}

// The value must lie outside the range in use. While the type has room its code is kept: 0..254 in
// code -1 takes 255. When the range fills the type, a wider one is chosen: 0..255 in code -1 moves
// to -2 with 32767, and 0..65535 in code -5 moves to -3 with 2147483647.
TEST_F(TypeRanges, FreeNoDataWidensTheTypeWhenNeeded)
{
    struct Cas
    {
        double mn, mx;
        int8_t codi;
        double nd;
        int8_t codi_r;
    } casos[] = {
        {0, 0, 0, 1, 0},
        {1, 1, 0, 0, 0},
        {0, 1, 0, 255, 1},
        {0, 254, -1, 255, -1},
        {1, 255, 1, 0, 1},
        {0, 255, -1, 32767, -2},
        {0, 255, 1, 32767, 2},
        {0, 65535, -5, 2147483647.0, -3},
        {3, 65535, 5, 0, 5},
        {-32767, 32767, 2, -32768, 2},
        {-32768, 32766, -2, 32767, -2},
        {-32768, 32767, -2, 2147483647.0, -3},
        {-2147483648.0, 2147483647.0, 3, MaximTipusReal, 4},
        {0, 1, -3, -2147483648.0, -3},
        {MinimTipusReal, MaximTipusReal, -4, ValorNoDadaRaster, -8},
        {0, 1, 4, MinimTipusReal, 4},
        {0, 1, -8, ValorNoDadaRaster, -8},
        {ValorNoDadaRaster, 1, 8, -ValorNoDadaRaster, 8},
        {ValorNoDadaRaster, -ValorNoDadaRaster, -8, ValorNoDadaRaster, 8},
    };
    for (const Cas &c : casos)
    {
        double nd = 0;
        // 99 is not among the expected codes, so a call that leaves the output unwritten is
        // noticed.
        int8_t codi = 99;
        // The chosen NODATA comes back twice, as the result and through the pointer, and the two
        // have to agree.
        EXPECT_EQ(c.nd, TriaNoDataPerRang(c.mn, c.mx, c.codi, &nd, &codi)) << c.mn << " " << int(c.codi);
        EXPECT_EQ(c.nd, nd);
        EXPECT_EQ(c.codi_r, codi) << c.mn << " " << int(c.codi);
    }
    double nd;
    int8_t codi;
    // Same range and code as the third row above: 0..1 leaves no free value in code 0, so 255 is
    // the answer here too.
    EXPECT_EQ(255, DonaNoDataForaDeRang(0, 1, 0, &nd, &codi));
}
} // namespace

/*
 * Checks the nearest-cell and bilinear kernels on small windows whose answers can be worked out by
 * hand. Each case builds a window, may give it a NODATA value, reads one point through En and
 * compares the answer with a number or with NV, the no-value. A 10 x 5 grid serves the tests of
 * position, a 2 x 2 block those of bilinear arithmetic. Outside the window the two kernels part:
 * the nearest one answers NV, the bilinear one extrapolates.
 */
#include "kernel_fixture.h"

#include "img/kernel_bilinear.h"
#include "img/kernel_nearest.h"
#include "img/kernel_unrounded.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kxnucli;

namespace
{
// A 10 x 5 byte window whose cell (r, c) holds 10 r + c.
struct Graella
{
    // Sizes go columns first, then rows, the reverse of the order in w(r, c).
    Finestra<uint8_t> w{10, 5, std::vector<uint8_t>(50)};
    Graella()
    {
        for (int r = 0; r < 5; r++)
            for (int c = 0; c < 10; c++)
                w(r, c) = static_cast<uint8_t>(10 * r + c);
    }
};

TEST(KernelNearest, PointsAndEdges)
{
    Graella g;
    // The range is half open: 9.999 is in column 9, 10.0 in none. -0.001 must give NV, which a
    // bare cast to int would miss by truncating it to column 0.
    struct
    {
        double x, y, esperat;
    } casos[] = {
        {9.999, 4.999, 49}, {10.0, 0.0, NV}, {0.0, 5.0, NV}, {-0.0, 0.0, 0}, {-0.001, 0.0, NV},
        {NaN, 1.0, NV},     {1.0, NaN, NV},  {2.5, 3.5, 32}, {2.0, 3.0, 32}, {INF, 1.0, NV},
    };
    for (const auto &c : casos)
        EXPECT_EQ(c.esperat, g.w.En(InterpolaVeiProperByte, c.x, c.y)) << c.x << "," << c.y;
    // Without columns even (0, 0) is outside, and the empty cell array must not be read.
    Finestra<uint8_t> buida(0, 5, std::vector<uint8_t>{});
    EXPECT_EQ(NV, buida.En(InterpolaVeiProperByte, 0.0, 0.0));
}

TEST(KernelNearest, SignednessAndNodataPerType)
{
    Finestra<uint16_t> u(1, 1, std::vector<uint16_t>{0xFFFF});
    Finestra<int16_t> i(1, 1, std::vector<int16_t>{-1});
    Finestra<uint8_t> b(1, 1, std::vector<uint8_t>{0xFF});
    EXPECT_EQ(65535.0, u.En(InterpolaVeiProperUInteger, 0.5, 0.5));
    EXPECT_EQ(-1.0, i.En(InterpolaVeiProperInteger, 0.5, 0.5));
    EXPECT_EQ(255.0, b.En(InterpolaVeiProperByte, 0.5, 0.5));
    // Flag clear: the NODATA value is data.
    b.nodata = 255;
    EXPECT_EQ(255.0, b.En(InterpolaVeiProperByte, 0.5, 0.5));
    b.AmbNoData(255);
    EXPECT_EQ(NV, b.En(InterpolaVeiProperByte, 0.5, 0.5));
    // The extremes lie 4294967295 apart, which overflows 32 bits: a match by 32-bit difference
    // could take this cell for NODATA.
    Finestra<int32_t> l(1, 1, std::vector<int32_t>{2147483647});
    l.AmbNoData(-2147483647 - 1);
    EXPECT_EQ(2147483647.0, l.En(InterpolaVeiProperLong, 0.5, 0.5));
}

// Real and double NODATA by tolerance: the cell, the NODATA and whether it is matched.
TEST(KernelNearest, FloatingNodataMatch)
{
    // 0.0001 away from -100 still matches, 0.1 does not. NaN and both infinities match one
    // another, but not a finite value.
    struct
    {
        double cella, nodata;
        bool real_coincideix, double_coincideix;
    } casos[] = {
        {-100.0001, -100, true, true}, {-99.9, -100, false, false}, {-100.000001, -100, true, true},
        {NaN, NaN, true, true},        {5.0, NaN, false, false},    {INF, NaN, true, true},
        {-INF, INF, true, true},       {NaN, -1.0, false, false},   {-0.0, 0.0, true, true},
    };
    for (const auto &c : casos)
    {
        Finestra<float> r(1, 1, std::vector<float>{static_cast<float>(c.cella)});
        r.AmbNoData(static_cast<float>(c.nodata));
        Finestra<double> d(1, 1, std::vector<double>{c.cella});
        d.AmbNoData(c.nodata);
        double vr = r.En(InterpolaVeiProperReal, 0.2, 0.7), vd = d.En(InterpolaVeiProperDouble, 0.2, 0.7);
        EXPECT_EQ(c.real_coincideix, vr == NV) << c.cella << " vs " << c.nodata;
        EXPECT_EQ(c.double_coincideix, vd == NV) << c.cella << " vs " << c.nodata;
        // Only -99.9 and 5.0 get here. The value is checked for double alone, as -99.9 changes
        // when stored as float.
        if (!c.double_coincideix && std::isfinite(c.cella))
        {
            EXPECT_EQ(c.cella, vd);
        }
    }
}

// A 2 x 2 block on a two-row window: (N00, N01 / N10, N11) at the point (0.5 + dx, 0.5 + dy).
template <typename T>
double Bloc(FUNCIO_INTERPOLACIO k, std::vector<T> bloc, double dx, double dy, bool amb_nodata = false,
            T nodata = T{})
{
    // dx and dy count cells from the centre of N00: 1 is the next centre, and anything outside 0
    // to 1 extrapolates.
    Finestra<T> w(2, 2, std::move(bloc));
    if (amb_nodata) w.AmbNoData(nodata);
    return w.En(k, 0.5 + dx, 0.5 + dy);
}

TEST(KernelBilinear, RoundingSaturationAndExtrapolation)
{
    // Halves go away from zero, not to even: 10 and 20 at dx 0.25 make 12.5, hence 13, and 2.5
    // gives 3. Results are then clamped: 0 and 255 at dx 1.5 make 382.5, cut to 255, and at -0.5
    // make -127.5, raised to 0.
    struct
    {
        FUNCIO_INTERPOLACIO k;
        std::vector<uint8_t> bloc;
        double dx, dy, esperat;
    } casos[] = {
        {InterpolaBilinealByte, {10, 20, 10, 20}, 0.25, 0.5, 13},
        {InterpolaBilinealByteSenseArrodonir, {10, 20, 10, 20}, 0.25, 0.5, 12.5},
        {InterpolaBilinealByte, {0, 255, 0, 255}, 1.5, 0.0, 255},
        {InterpolaBilinealByteSenseArrodonir, {0, 255, 0, 255}, 1.5, 0.0, 382.5},
        {InterpolaBilinealByte, {0, 255, 0, 255}, -0.5, 0.0, 0},
        {InterpolaBilinealByteSenseArrodonir, {0, 255, 0, 255}, -0.5, 0.0, -127.5},
        {InterpolaBilinealByte, {10, 20, 10, 20}, -0.25, 0.0, 8},
        {InterpolaBilinealByte, {0, 5, 0, 5}, 0.5, 0.0, 3},
    };
    for (const auto &c : casos)
        EXPECT_EQ(c.esperat, Bloc<uint8_t>(c.k, c.bloc, c.dx, c.dy)) << c.dx << "," << c.dy;
    // Half away from zero on the negative side, and saturation of long and integer.
    EXPECT_EQ(-3.0, Bloc<int16_t>(InterpolaBilinealInteger, {0, -5, 0, -5}, 0.5, 0.0));
    // 2000000000 x 1.5 is 3000000000, past the largest long, so the limit has to be applied before
    // the conversion to 32 bits.
    EXPECT_EQ(2147483647.0, Bloc<int32_t>(InterpolaBilinealLong, {0, 2000000000, 0, 2000000000}, 1.5, 0));
    EXPECT_EQ(-2147483648.0, Bloc<int32_t>(InterpolaBilinealLong, {0, -2000000000, 0, -2000000000}, 1.5, 0));
    EXPECT_EQ(-32768.0, Bloc<int16_t>(InterpolaBilinealInteger, {0, -30000, 0, -30000}, 1.5, 0));
    EXPECT_EQ(65535.0, Bloc<uint16_t>(InterpolaBilinealUInteger, {0, 60000, 0, 60000}, 1.5, 0));
    EXPECT_EQ(7.5, Bloc<float>(InterpolaBilinealReal, {10, 20, 10, 20}, -0.25, 0.0));
    // Real and double limits; NaN gives the lower limit.
    const double lim_real = -static_cast<double>(ValorNoDadaRasterFloat);
    EXPECT_EQ(-lim_real, Bloc<float>(InterpolaBilinealReal, {NAN, 1, 1, 1}, 0.5, 0.5));
    EXPECT_EQ(lim_real, Bloc<float>(InterpolaBilinealReal, {0, 3e38f, 0, 3e38f}, 1.0, 0));
    // 1.7e308 x 1.5 overflows double to infinity, which is then cut to NV below and to 2.9e301
    // above.
    EXPECT_EQ(NV, Bloc<double>(InterpolaBilinealDouble, {0, -1.7e308, 0, -1.7e308}, 1.5, 0.0));
    EXPECT_EQ(2.9e301, Bloc<double>(InterpolaBilinealDouble, {0, 1.7e308, 0, 1.7e308}, 1.5, 0.0));
    EXPECT_EQ(-1e301, Bloc<double>(InterpolaBilinealDouble, {-1e301, 1, 1, 1}, 0.0, 0.0));
    EXPECT_EQ(NV, Bloc<double>(InterpolaBilinealDouble, {NaN, 1, 1, 1}, 0.5, 0.5));
    EXPECT_TRUE(std::isnan(Bloc<float>(InterpolaBilinealRealSenseArrodonir, {NAN, 1, 1, 1}, 0.5, 0.5)));
}

TEST(KernelBilinear, AnchorClampingAndSmallWindows)
{
    Graella g;
    // Cell centres give the cell, in the interior and on row or column 0.
    for (auto [x, y] : {std::pair{3.5, 2.5}, {0.5, 0.5}, {9.5, 4.5}, {0.5, 3.5}})
        EXPECT_EQ(10 * std::floor(y) + std::floor(x), g.w.En(InterpolaBilinealByteSenseArrodonir, x, y));
    // Beyond the last centre: extrapolated from columns 8 and 9 (row 0: 8 + dx).
    EXPECT_EQ(9.5, g.w.En(InterpolaBilinealByteSenseArrodonir, 10.0, 0.5));
    // The anchor stays at column 8, centre 8.5, however far out the point is: dx = 25 - 8.5 =
    // 16.5.
    EXPECT_EQ(8.0 + 16.5, g.w.En(InterpolaBilinealByteSenseArrodonir, 25.0, 0.5));
    // dy is 0.25 - 0.5 = -0.25, and one row is worth 10.
    EXPECT_EQ(-0.25 * 10, g.w.En(InterpolaBilinealByteSenseArrodonir, 0.5, 0.25));
    // One column: x plays no part; one cell: always the cell; none: the no-value.
    Finestra<uint8_t> col(1, 3, std::vector<uint8_t>{10, 20, 30});
    for (double x : {-3.0, 0.2, 0.9, 7.0})
        EXPECT_EQ(20.0, col.En(InterpolaBilinealByte, x, 1.5));
    Finestra<int16_t> una(1, 1, std::vector<int16_t>{-7});
    for (double x : {-3.0, 0.5, 9.0})
        EXPECT_EQ(-7.0, una.En(InterpolaBilinealInteger, x, x));
    Finestra<uint8_t> buida(0, 3, std::vector<uint8_t>{});
    Finestra<float> sense_files(3, 0, std::vector<float>{});
    EXPECT_EQ(NV, buida.En(InterpolaBilinealByte, 0.0, 0.0));
    EXPECT_EQ(NV, sense_files.En(InterpolaBilinealRealSenseArrodonir, 0.0, 0.0));
    EXPECT_EQ(NV, g.w.En(InterpolaBilinealByte, NaN, 1.0));
}

TEST(KernelBilinear, NodataCornersAreReplacedInOrder)
{
    // The results show which neighbour was used: the first block gives (20 + 10 + 20 + 30) / 4 =
    // 20, but would give 17.5 had N00 taken N01. A replaced corner can feed a later one, so the
    // order of replacement is part of the result.
    struct
    {
        std::vector<uint8_t> bloc;
        double dx, dy;
        bool amb_nodata;
        double rodo, sense;
    } casos[] = {
        // N00 takes N10 = 20.
        {{0, 10, 20, 30}, 0.5, 0.5, true, 20, 20},
        {{0, 10, 20, 30}, 0.0, 0.0, true, 20, 20},
        {{0, 10, 20, 30}, 0.0, 0.0, false, 0, 0},
        {{0, 0, 0, 0}, 0.5, 0.5, true, NV, NV},
        {{0, 0, 0, 0}, 0.5, 0.5, false, 0, 0},
        // N00 and N10 at NODATA: N00 takes N01 = 10, then N10 takes the new N00.
        {{0, 10, 0, 30}, 0.0, 1.0, true, 10, 10},
        {{0, 10, 0, 30}, 1.0, 1.0, true, 30, 30},
        // Only N11 valid: all take it.
        {{0, 0, 0, 40}, 0.3, 0.6, true, 40, 40},
    };
    for (const auto &c : casos)
    {
        // NODATA is 0 in every case; amb_nodata alone decides whether zeros are replaced or
        // interpolated.
        EXPECT_EQ(c.rodo, Bloc<uint8_t>(InterpolaBilinealByte, c.bloc, c.dx, c.dy, c.amb_nodata, 0));
        EXPECT_EQ(c.sense,
                  Bloc<uint8_t>(InterpolaBilinealByteSenseArrodonir, c.bloc, c.dx, c.dy, c.amb_nodata, 0));
    }
    // Tolerances: real -100.0001 matches -100 at 2^-23 but not at 2^-52; double never at 1e-6.
    EXPECT_EQ(5.0, Bloc<float>(InterpolaBilinealReal, {-100.0001f, 5, 5, 5}, 0.0, 0.0, true, -100.0f));
    EXPECT_FLOAT_EQ(-100.0001f, Bloc<float>(InterpolaBilinealRealSenseArrodonir, {-100.0001f, 5, 5, 5}, 0, 0,
                                            true, -100.0f));
    // An exact -100 is replaced, so the check above passes by its narrower tolerance, not because
    // the NODATA test is off.
    EXPECT_EQ(5.0, Bloc<float>(InterpolaBilinealRealSenseArrodonir, {-100.0f, 5, 5, 5}, 0, 0, true, -100.0f));
    // The nearest double kernel matches this same pair; here the cell stays data.
    EXPECT_EQ(-100.000001, Bloc<double>(InterpolaBilinealDouble, {-100.000001, 5, 5, 5}, 0, 0, true, -100.0));
    // NaN NODATA: NaN and infinite cells are NODATA, finite ones are not.
    EXPECT_EQ(5.0, Bloc<float>(InterpolaBilinealRealSenseArrodonir, {NAN, 5, INFINITY, 5}, 0, 0, true, NAN));
    // Long: the extremes do not match each other.
    EXPECT_EQ(2147483647.0, Bloc<int32_t>(InterpolaBilinealLongSenseArrodonir, {2147483647, 1, 1, 1}, 0, 0,
                                          true, -2147483647 - 1));
    EXPECT_EQ(1.0,
              Bloc<int32_t>(InterpolaBilinealLong, {-2147483647 - 1, 1, 1, 1}, 0, 0, true, -2147483647 - 1));
}
} // namespace

#include "kernel_fixture.h"

#include "img/kernel_cubic.h"
#include "img/kernel_unrounded.h"

#include <gtest/gtest.h>

using namespace kxnucli;

namespace
{
TEST(KernelCubic, Weights)
{
    struct
    {
        double t, w;
    } casos[] = {{0, 1},
                 {0.25, 0.8671875},
                 {-0.25, 0.8671875},
                 {0.75, 0.2265625},
                 {1.25, -0.0703125},
                 {1.75, -0.0234375},
                 {1, 0},
                 {2, 0},
                 {-2, 0},
                 {7, 0},
                 {0.5, 0.5625},
                 {NaN, 1}};
    for (const auto &c : casos)
        EXPECT_EQ(c.w, CalculaPesCubic(c.t)) << c.t;
    for (double t = 0; t < 1; t += 0.0625)
        EXPECT_NEAR(1.0,
                    CalculaPesCubic(t) + CalculaPesCubic(1 - t) + CalculaPesCubic(1 + t) +
                        CalculaPesCubic(2 - t),
                    1e-15);
}

// A 6 x 6 window whose cell (r, c) holds 10 r + c: cubic convolution reproduces it exactly.
template <typename T> void Lineal(Finestra<T> &w)
{
    for (int r = 0; r < w.f.files; r++)
        for (int c = 0; c < w.f.columnes; c++)
            w(r, c) = static_cast<T>(10 * r + c);
}

TEST(KernelCubic, BorderSwitchAndOvershoot)
{
    Finestra<uint8_t> w(6, 6, std::vector<uint8_t>(36));
    Lineal(w);
    struct
    {
        double x, y, esperat;
    } casos[] = {
        {2.5, 2.5, 22}, // anchor 1, not 2: the third column's centre
        {1.5, 3.0, 31}, // border: the cell that holds the point
        {4.5, 1.2, 14}, // x = columns - 1.5 is still inside, y is not
        {4.6, 2.5, 24}, // beyond columns - 1.5
        {6.0, 2.5, NV}, // outside: no value rather than a read past the cells
        {NaN, 2.5, NV},
    };
    for (const auto &c : casos)
        EXPECT_EQ(c.esperat, w.En(InterpolaCubicaTolerantByte, c.x, c.y)) << c.x << "," << c.y;
    EXPECT_NEAR(26.0000001, w.En(InterpolaCubicaTolerantByte, 1.5000001, 3.0), 1e-9);
    EXPECT_EQ(26.0, w.En(InterpolaCubicaByte, 1.5000001, 3.0));
    EXPECT_EQ(34.0, w.En(InterpolaCubicaByte, 4.5, 3.5));

    // Rows 0, 255, 255, 255, 255, 255 at (1.75, 2.5): 272.9296875 unrounded, 255 saturated.
    Finestra<uint8_t> s(6, 6, uint8_t{255});
    for (int r = 0; r < 6; r++)
        s(r, 0) = 0;
    EXPECT_EQ(272.9296875, s.En(InterpolaCubicaTolerantByte, 1.75, 2.5));
    EXPECT_EQ(255.0, s.En(InterpolaCubicaByte, 1.75, 2.5));
    Finestra<int32_t> l(6, 6, int32_t{2147483647});
    for (int r = 0; r < 6; r++)
        l(r, 0) = 0;
    EXPECT_EQ(2147483647.0, l.En(InterpolaCubicaLong, 1.75, 2.5));
    EXPECT_EQ(2147483647.0 * 1.0703125, l.En(InterpolaCubicaTolerantLong, 1.75, 2.5));

    // Under four columns every point answers from its cell.
    Finestra<int16_t> estreta(3, 6, std::vector<int16_t>(18));
    Lineal(estreta);
    EXPECT_EQ(21.0, estreta.En(InterpolaCubicaInteger, 1.7, 2.6));
}

TEST(KernelCubic, MeanFillOfNodataCells)
{
    // NODATA 0, all 10 but (2, 2) = 0 and (3, 3) = 26: the 0 becomes trunc(166 / 15) = 11.
    Finestra<uint8_t> w(6, 6, uint8_t{10});
    w(2, 2) = 0;
    w(3, 3) = 26;
    w.AmbNoData(0);
    EXPECT_EQ(11.0, w.En(InterpolaCubicaTolerantByte, 2.5, 2.5));
    EXPECT_EQ(11.0, w.En(InterpolaCubicaByte, 2.5, 2.5));
    // A border cell at NODATA, and one that is not.
    w(0, 0) = 0;
    EXPECT_EQ(NV, w.En(InterpolaCubicaByte, 0.3, 0.3));
    EXPECT_EQ(10.0, w.En(InterpolaCubicaByte, 1.3, 0.3));
    // Sixteen NODATA cells, then the same with the flag clear.
    Finestra<uint8_t> zeros(6, 6, uint8_t{0});
    zeros.AmbNoData(0);
    EXPECT_EQ(NV, zeros.En(InterpolaCubicaTolerantByte, 2.7, 2.7));
    EXPECT_EQ(NV, zeros.En(InterpolaCubicaByte, 2.7, 2.7));
    zeros.f.TeNoData = 0;
    EXPECT_EQ(0.0, zeros.En(InterpolaCubicaByte, 2.7, 2.7));

    // Integer: mean -7.6 is stored as -7, not -8.
    Finestra<int16_t> i(6, 6, int16_t{-8});
    i(0, 0) = -2;
    i(2, 2) = -32768;
    i.AmbNoData(-32768);
    EXPECT_EQ(-7.0, i.En(InterpolaCubicaTolerantInteger, 2.5, 2.5));
    EXPECT_EQ(-7.0, i.En(InterpolaCubicaInteger, 2.5, 2.5));
}

TEST(KernelCubic, FloatingNodataAndNonFiniteCells)
{
    // NODATA -1: a NaN cell is data; the tolerant kernel gives NaN, the plain one -5.3e37.
    Finestra<float> r(6, 6, 3.0f);
    r(2, 3) = NAN;
    r.AmbNoData(-1.0f);
    EXPECT_TRUE(std::isnan(r.En(InterpolaCubicaTolerantReal, 2.7, 2.7)));
    EXPECT_EQ(static_cast<double>(ValorNoDadaRasterFloat), r.En(InterpolaCubicaReal, 2.7, 2.7));
    // NaN NODATA: NaN and infinite cells take the mean of the finite ones.
    r(1, 1) = INFINITY;
    r.AmbNoData(NAN);
    EXPECT_DOUBLE_EQ(3.0, r.En(InterpolaCubicaTolerantReal, 2.7, 2.7));
    // -0.0 is the NODATA 0.0.
    Finestra<float> z(6, 6, 4.0f);
    z(2, 2) = -0.0f;
    z.AmbNoData(0.0f);
    EXPECT_EQ(4.0, z.En(InterpolaCubicaTolerantReal, 2.5, 2.5));
    // Real tolerance differs between the plain (2^-23) and tolerant (2^-52) kernels.
    Finestra<float> t(6, 6, 4.0f);
    t(2, 2) = -100.0001f;
    t.AmbNoData(-100.0f);
    EXPECT_EQ(4.0, t.En(InterpolaCubicaReal, 2.5, 2.5));
    EXPECT_FLOAT_EQ(-100.0001f, t.En(InterpolaCubicaTolerantReal, 2.5, 2.5));
    // +infinity against a NODATA of -infinity: both non-finite, so it is NODATA.
    Finestra<double> d(6, 6, 2.0);
    d(2, 2) = INF;
    d.AmbNoData(-INF);
    EXPECT_EQ(2.0, d.En(InterpolaCubicaDouble, 2.5, 2.5));
    // Border path: returned unchanged, no limit.
    Finestra<float> gran(6, 6, 1e38f);
    EXPECT_EQ(static_cast<double>(1e38f), gran.En(InterpolaCubicaReal, 0.2, 0.2));
    EXPECT_EQ(-static_cast<double>(ValorNoDadaRasterFloat), gran.En(InterpolaCubicaReal, 2.7, 2.7));
}
} // namespace

#include "kernel_fixture.h"

#include "general/value_measures.h"
#include "img/kernel_majority.h"
#include "img/kernel_median.h"

#include <gtest/gtest.h>

using namespace kxnucli;

namespace
{
class KernelMajority : public testing::Test
{
  protected:
    void SetUp() override { ReiniciaComptadorsEmpatMajoritari(); }
    void TearDown() override { ReiniciaComptadorsEmpatMajoritari(); }
};

TEST_F(KernelMajority, CentresBlocksAndWeights)
{
    // 6 x 6 of 7 with a patch of 3s around the single 9 at (2, 2).
    Finestra<uint8_t> w(6, 6, uint8_t{7});
    w(1, 1) = w(1, 2) = w(2, 1) = 3;
    w(2, 2) = 9;
    struct
    {
        double x, y, esperat;
    } casos[] = {
        {2.5, 2.5, 9},                // a centre answers its cell
        {1.5, 1.5, 3}, {2.6, 2.6, 9}, // nearest cell outweighs three farther ones
        {2.2, 2.2, 3},                // three cells outweigh the nearest one
        {2.0, 2.0, 3},                // corner: the simple majority
        {2.5, 2.1, 9},                // centre line x = 2.5: only column 2 (rows 1 and 2), row 2 nearer
        {-50, -50, 7},                // far outside: the nearest border block
        {80, 3.3, 7},  {NaN, 1, NV},  {1, INF, NV},
    };
    for (const auto &c : casos)
        EXPECT_EQ(c.esperat, w.En(InterpolaMajoritariByte, c.x, c.y)) << c.x << "," << c.y;
    // NODATA: a centre cell at NODATA, and the cell left out of a vote.
    w.AmbNoData(9);
    EXPECT_EQ(NV, w.En(InterpolaMajoritariByte, 2.5, 2.5));
    EXPECT_EQ(7.0, w.En(InterpolaMajoritariByte, 2.6, 2.6)); // block (2..3, 2..3) without the 9
    Finestra<int16_t> tots(2, 2, int16_t{-5});
    tots.AmbNoData(-5);
    EXPECT_EQ(NV, tots.En(InterpolaMajoritariInteger, 1.0, 1.0));
    tots.f.TeNoData = 0;
    EXPECT_EQ(-5.0, tots.En(InterpolaMajoritariInteger, 1.0, 1.0));
    Finestra<uint16_t> buida(0, 0, std::vector<uint16_t>{});
    EXPECT_EQ(NV, buida.En(InterpolaMajoritariUInteger, 0.0, 0.0));
    Finestra<int32_t> una(1, 1, std::vector<int32_t>{-2147483647 - 1});
    for (double p : {-4.0, 0.5, 0.2, 9.0})
        EXPECT_EQ(-2147483648.0, una.En(InterpolaMajoritariLong, p, 0.7));
}

TEST_F(KernelMajority, TiesRotatePerKernelAndSize)
{
    // Column 2 holds 4 (row 2) over 5 (row 3): (2.5, 3.0) weighs the two equally.
    Finestra<uint8_t> w(6, 6, uint8_t{0});
    w(2, 2) = 4;
    w(3, 2) = 5;
    Finestra<double> d(6, 6, 0.0);
    d(2, 2) = 4;
    d(3, 2) = 5;
    std::vector<double> byte_seq, double_seq;
    for (int i = 0; i < 4; i++)
        byte_seq.push_back(w.En(InterpolaMajoritariByte, 2.5, 3.0));
    // The double kernel has counters of its own: it starts again from the first class.
    for (int i = 0; i < 2; i++)
        double_seq.push_back(d.En(InterpolaMajoritariDouble, 2.5, 3.0));
    EXPECT_EQ((std::vector<double>{4, 5, 4, 5}), byte_seq);
    EXPECT_EQ((std::vector<double>{4, 5}), double_seq);

    // Three tied classes at a corner (the fourth cell NODATA) and four tied classes.
    Finestra<int16_t> t(4, 4, int16_t{0});
    t(1, 1) = 1;
    t(1, 2) = 2;
    t(2, 1) = 3;
    t(2, 2) = -1;
    t.AmbNoData(-1);
    std::vector<double> tres, quatre;
    for (int i = 0; i < 4; i++)
        tres.push_back(t.En(InterpolaMajoritariInteger, 2.0, 2.0));
    t.f.TeNoData = 0;
    for (int i = 0; i < 5; i++)
        quatre.push_back(t.En(InterpolaMajoritariInteger, 2.0, 2.0));
    EXPECT_EQ((std::vector<double>{1, 2, 3, 1}), tres);
    EXPECT_EQ((std::vector<double>{1, 2, 3, -1, 1}), quatre);
}

TEST_F(KernelMajority, ClassesByTolerancePerType)
{
    // 1 and 1 + 2^-22 are one class for real (met first wins) but two for double.
    const double a = 1.0, b = 1.0 + 1.0 / (1 << 22);
    Finestra<float> r(2, 2, std::vector<float>{static_cast<float>(a), 9.0f, static_cast<float>(b), 9.0f});
    Finestra<double> d(2, 2, std::vector<double>{a, 9.0, b, 9.0});
    // At (0.5, 1.0) only column 0 votes: real one class, double a tie of two.
    EXPECT_EQ(a, r.En(InterpolaMajoritariReal, 0.5, 1.0));
    EXPECT_EQ(a, d.En(InterpolaMajoritariDouble, 0.5, 1.0));
    EXPECT_EQ(b, d.En(InterpolaMajoritariDouble, 0.5, 1.0));
    EXPECT_EQ(a, r.En(InterpolaMajoritariReal, 0.5, 1.0));
}

class KernelMedian : public testing::Test
{
  protected:
    void SetUp() override { ReiniciaEstatMesures(); }
    void TearDown() override { ReiniciaEstatMesures(); }
};

TEST_F(KernelMedian, BlocksModesAndCutBlocks)
{
    Finestra<uint8_t> w(4, 4, std::vector<uint8_t>{10, 20, 1, 2, 30, 40, 3, 4, 5, 6, 50, 60, 7, 8, 70, 90});
    double treball[9];
    w.f.treball = treball;
    w.f.CostatX = w.f.CostatY = 2.0;
    struct
    {
        double x, y;
        uint32_t mode;
        double esperat;
    } casos[] = {
        {1.0, 1.0, 8, 25}, {1.0, 1.0, 2, 20}, {1.0, 1.0, 4, 30}, {3.0, 3.0, 8, 65}, {3.0, 0.7, 2, 2},
    };
    for (const auto &c : casos)
    {
        w.f.IndicadorsMediana = c.mode;
        EXPECT_EQ(c.esperat, w.En(InterpolaMedianaByte, c.x, c.y)) << c.x << "," << c.y << " mode " << c.mode;
    }
    // NODATA takes part.
    w.AmbNoData(10);
    w.f.IndicadorsMediana = 8;
    EXPECT_EQ(25.0, w.En(InterpolaMedianaByte, 1.0, 1.0));
    // No work array or no block size: no value.
    w.f.treball = nullptr;
    EXPECT_EQ(NV, w.En(InterpolaMedianaByte, 1.0, 1.0));
    w.f.treball = treball;
    w.f.CostatX = 0.0;
    EXPECT_EQ(NV, w.En(InterpolaMedianaByte, 1.0, 1.0));

    // 3 x 3 blocks: on 7 x 7 the last column still uses columns 3 to 5; on 8 x 8 block 2 is cut.
    Finestra<uint8_t> s(7, 7, std::vector<uint8_t>(49));
    for (int i = 0; i < 49; i++)
        s.cel[i] = static_cast<uint8_t>(i);
    s.f.treball = treball;
    s.f.CostatX = s.f.CostatY = 3.0;
    EXPECT_EQ(4 * 7 + 4, s.En(InterpolaMedianaByte, 4.5, 4.5));
    EXPECT_EQ(4 * 7 + 4, s.En(InterpolaMedianaByte, 6.5, 4.5));
    Finestra<uint8_t> v(8, 8, uint8_t{1});
    v.f.treball = treball;
    v.f.CostatX = v.f.CostatY = 3.0;
    EXPECT_EQ(NV, v.En(InterpolaMedianaByte, 7.5, 1.5));
    EXPECT_EQ(1.0, v.En(InterpolaMedianaByte, 4.5, 1.5));
}

// A block size that is not whole never gathers past (ceil W + 1) x (ceil H + 1) cells, and block
// 1 of width 2.5 covers columns 2, 3 and 4.
TEST_F(KernelMedian, FractionalBlockStaysInsideItsWorkArray)
{
    Finestra<uint8_t> w(10, 10, std::vector<uint8_t>(100));
    for (int r = 0; r < 10; r++)
        for (int c = 0; c < 10; c++)
            w(r, c) = static_cast<uint8_t>(c);
    std::vector<double> treball(4 * 4 + 8, -1.0);
    w.f.treball = treball.data();
    w.f.CostatX = w.f.CostatY = 2.5;
    w.f.IndicadorsMediana = 2;
    for (double x = 0.0; x < 10.0; x += 0.25)
        for (double y = 0.0; y < 10.0; y += 0.25)
            w.En(InterpolaMedianaByte, x, y);
    for (size_t i = 16; i < treball.size(); i++)
        EXPECT_EQ(-1.0, treball[i]);
    // x = 4.0: anchor 3, block 1: columns 2, 3, 4, median 3.
    EXPECT_EQ(3.0, w.En(InterpolaMedianaByte, 4.0, 4.0));
}
} // namespace

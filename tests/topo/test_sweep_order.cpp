// The order of segments along the sweep line: by y at the sweep point's x, by the directions of
// the parts leaving the sweep point (insertion) or arriving at it (removal) when they meet there,
// segments that parted at a point behind the sweep line by their directions from it, and identical
// segments by line and vertex indices.
#include "sweep_fixture.h"

#include "topo/sweep_order.h"

using namespace kxtopo_prova;

namespace
{
class SweepOrderTest : public EscombratTest
{
  protected:
    void EscombratA(double x, double y) { DonaEstatEscombrat().punt_escombrat = {x, y}; }
    EXTREM_SEGMENT S(uint32_t linia, PUNT_2D a, PUNT_2D b, uint32_t v0 = 0, uint32_t v1 = 1)
    {
        EXTREM_SEGMENT e = Seg(linia, a, b);
        e.vertex = v0;
        e.vertex_altre = v1;
        return e;
    }
};

TEST_F(SweepOrderTest, OrderAlongTheSweepLine)
{
    const EXTREM_SEGMENT alt = S(0, {0, 10}, {10, 12}), baix = S(1, {0, 0}, {10, 1});
    EscombratA(5, 20);
    EXPECT_EQ(-1, ComparaSegmentsCerca(const_cast<EXTREM_SEGMENT *>(&alt), const_cast<EXTREM_SEGMENT *>(&baix)));
    EXPECT_EQ(1, ComparaSegmentsCerca(const_cast<EXTREM_SEGMENT *>(&baix), const_cast<EXTREM_SEGMENT *>(&alt)));
    // A vertical segment counts with the y of its upper (start) point.
    const EXTREM_SEGMENT vertical = S(0, {5, 8}, {5, -3});
    EscombratA(5, 8);
    EXPECT_EQ(1, ComparaSegmentsEscombrat(&vertical, &alt, false));
    EXPECT_EQ(-1, ComparaSegmentsEscombrat(&vertical, &baix, false));
}

TEST_F(SweepOrderTest, SegmentsThroughTheSweepPointByDirection)
{
    // Two segments cross at (5, 5): just before the point the one coming from above is first,
    // just after it the one leaving upwards.
    const EXTREM_SEGMENT puja = S(0, {0, 0}, {10, 10}), baixa = S(1, {0, 10}, {10, 0});
    EscombratA(5, 5);
    EXPECT_EQ(-1, ComparaSegmentsEscombrat(&puja, &baixa, false));
    EXPECT_EQ(1, ComparaSegmentsEscombrat(&baixa, &puja, false));
    EXPECT_EQ(1, ComparaSegmentsEscombrat(&puja, &baixa, true));
    EXPECT_EQ(-1, ComparaSegmentsEscombrat(&baixa, &puja, true));
    // Downwards vertical leaving the point is the lowest direction.
    const EXTREM_SEGMENT avall = S(2, {5, 5}, {5, 0}), dreta = S(3, {5, 5}, {10, 5});
    EXPECT_EQ(1, ComparaSegmentsEscombrat(&avall, &dreta, false));
    EXPECT_EQ(-1, ComparaSegmentsEscombrat(&dreta, &avall, false));
}

TEST_F(SweepOrderTest, SegmentsThatPartedBehindTheSweepLineByTheirDirections)
{
    // Two segments from (0, 0), met by the sweep line a little after it (a point at x 0.03 above
    // them) where they are still within the tolerance of each other: the one leaving upwards is
    // higher, whichever order asks and whatever their lines.
    const EXTREM_SEGMENT avall = S(0, {0, 0}, {10, -1}), amunt = S(1, {0, 0}, {10, 1});
    EscombratA(0.03, 5);
    for (bool abans : {false, true})
    {
        EXPECT_EQ(-1, ComparaSegmentsEscombrat(&amunt, &avall, abans));
        EXPECT_EQ(1, ComparaSegmentsEscombrat(&avall, &amunt, abans));
    }
}

TEST_F(SweepOrderTest, IdenticalSegmentsByLineThenVertices)
{
    EscombratA(2, 2);
    const EXTREM_SEGMENT a = S(0, {0, 0}, {10, 10}, 3, 4), b = S(1, {0, 0}, {10, 10}, 0, 1);
    EXPECT_EQ(-1, ComparaSegmentsEscombrat(&a, &b, false));
    EXPECT_EQ(1, ComparaSegmentsEscombrat(&b, &a, false));
    // The same line: the same unordered pair is the same segment, another pair is ordered.
    const EXTREM_SEGMENT c = S(0, {0, 0}, {10, 10}, 4, 3), d = S(0, {0, 0}, {10, 10}, 5, 6);
    EXPECT_EQ(0, ComparaSegmentsEscombrat(&a, &c, false));
    EXPECT_EQ(0, ComparaSegmentsEscombrat(&a, &c, true));
    EXPECT_EQ(-1, ComparaSegmentsEscombrat(&a, &d, false));
    EXPECT_EQ(1, ComparaSegmentsEscombrat(&d, &a, false));
}
} // namespace

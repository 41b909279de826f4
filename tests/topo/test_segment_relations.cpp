// Plane tests between segments under the coincidence tolerance: interior crossings (including
// vertical segments and nearly parallel ones), points inside a segment with the point that stands
// for them, and the order of two directions.
#include "helpers/topo_fixture.h"

#include "topo/segment_relations.h"

#include <random>

using namespace kxtopo_prova;

namespace
{
// Checks three plane predicates on bare coordinates, with no store or sweep state involved:
// interior crossing of two segments, a point lying inside a segment, and the order of two
// directions. Tables cover the cases near the tolerance, and a random run compares crossings with
// exact integer arithmetic. The tolerance is shared state set before each test, so a test that
// needs another value sets it again before its first call.
class SegmentRelationsTest : public TopoTest
{
  protected:
    void SetUp() override
    {
        TopoTest::SetUp();
        // The table rows are built around 0.01: an offset of 0.005 counts as coincident and one of
        // 0.015 does not.
        FixaTolerancies(0.01, 0.01);
    }
};

struct SEG
{
    PUNT_2D a, b;
};

TEST_F(SegmentRelationsTest, InteriorCrossings)
{
    struct CAS
    {
        const char *nom;
        SEG s, r;
        // Only crossings inside both segments count, so a shared end or a T gives 0. Nearly
        // parallel pairs are refused by their cross product: directions (10, 0) and (30, -8e-6)
        // give 8e-5 in size, below 0.01 squared = 1e-4, while (30, -2e-3) gives 0.02 and is
        // accepted at (5, 0).
        int esperat;
        PUNT_2D q;
    } casos[] = {
        {"X", {{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}, 1, {5, 5}},
        {"shared end", {{0, 0}, {10, 10}}, {{10, 10}, {20, 0}}, 0, {}},
        {"ends within the tolerance", {{0, 0}, {10, 10}}, {{10.005, 9.995}, {20, 0}}, 0, {}},
        {"T junction", {{0, 0}, {10, 0}}, {{5, 0}, {5, 5}}, 0, {}},
        {"vertical across", {{5, -5}, {5, 5}}, {{0, 0}, {10, 2}}, 1, {5, 1}},
        {"across a vertical", {{0, 0}, {10, 2}}, {{5, 5}, {5, -5}}, 1, {5, 1}},
        {"vertical beside", {{15, -5}, {15, 5}}, {{0, 0}, {10, 2}}, 0, {}},
        {"vertical short of the other", {{5, 2}, {5, 5}}, {{0, 0}, {10, 2}}, 0, {}},
        {"both vertical", {{5, -5}, {5, 5}}, {{5.001, -3}, {5.001, 3}}, 0, {}},
        {"nearly parallel, |d| below tol^2", {{0, 0}, {10, 0}}, {{-10, 4e-6}, {20, -4e-6}}, 0, {}},
        {"shallow but above tol^2", {{0, 0}, {10, 0}}, {{-10, 1e-3}, {20, -1e-3}}, 1, {5, 0}},
        {"disjoint", {{0, 0}, {1, 1}}, {{5, 0}, {6, 1}}, 0, {}},
        {"would meet beyond the ends", {{0, 0}, {4, 4}}, {{0, 10}, {10, 0}}, 0, {}},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        PUNT_2D q{-1, -1};
        ASSERT_EQ(c.esperat, InterseccioInteriorSegments(&c.s.a, &c.s.b, &c.r.a, &c.r.b, &q));
        // The same answer whichever way round the segments and their ends are given.
        PUNT_2D q2{-1, -1};
        // Swaps the two segments and reverses both of them in a single call.
        EXPECT_EQ(c.esperat, InterseccioInteriorSegments(&c.r.b, &c.r.a, &c.s.b, &c.s.a, &q2));
        if (c.esperat)
        {
            EXPECT_NEAR(c.q.x, q.x, 1e-9);
            EXPECT_NEAR(c.q.y, q.y, 1e-9);
            EXPECT_NEAR(c.q.x, q2.x, 1e-9);
            EXPECT_NEAR(c.q.y, q2.y, 1e-9);
        }
    }
}

// Exact orientation of c against a->b on integer coordinates.
int64_t Orientacio(const PUNT_2D &a, const PUNT_2D &b, const PUNT_2D &c)
{
    // The casts are exact only for whole coordinates. For a (0, 0), b (10, 0), c (5, 3) this is 10
    // * 3 - 0 * 5 = 30, so c lies to the left.
    const int64_t v = (static_cast<int64_t>(b.x) - static_cast<int64_t>(a.x)) *
                          (static_cast<int64_t>(c.y) - static_cast<int64_t>(a.y)) -
                      (static_cast<int64_t>(b.y) - static_cast<int64_t>(a.y)) *
                          (static_cast<int64_t>(c.x) - static_cast<int64_t>(a.x));
    // Reduced to a sign so that callers can compare sides with !=; the raw products differ in size
    // even on the same side.
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// Random integer segments in general position: a crossing is found exactly when the exact
// orientations say the segments cross, and the point found lies on both.
TEST_F(SegmentRelationsTest, RandomCrossingsAgreeWithExactOrientation)
{
    // An end off the other line is at least 1 / (60 * sqrt(2)), about 0.012, away from it on this
    // grid, so a tolerance of 1e-6 cannot decide any of the compared pairs.
    FixaTolerancies(1e-6, 1e-6);
    std::mt19937 gen(81);
    std::uniform_int_distribution<int> coord(0, 60);
    int creuaments = 0, comparats = 0;
    for (int i = 0; i < 20000; i++)
    {
        PUNT_2D a0{double(coord(gen)), double(coord(gen))}, a1{double(coord(gen)), double(coord(gen))};
        PUNT_2D b0{double(coord(gen)), double(coord(gen))}, b1{double(coord(gen)), double(coord(gen))};
        const int64_t o1 = Orientacio(a0, a1, b0), o2 = Orientacio(a0, a1, b1);
        const int64_t o3 = Orientacio(b0, b1, a0), o4 = Orientacio(b0, b1, a1);
        // Also drops segments of zero length, since equal ends make two of the orientations zero.
        if (o1 == 0 || o2 == 0 || o3 == 0 || o4 == 0) continue; // touching or collinear
        comparats++;
        // Each segment must have its ends on opposite sides of the other; one condition alone
        // would also accept a segment that only crosses the other's extension.
        const bool creuen = o1 != o2 && o3 != o4;
        PUNT_2D q{};
        ASSERT_EQ(creuen ? 1 : 0, InterseccioInteriorSegments(&a0, &a1, &b0, &b1, &q))
            << a0.x << "," << a0.y << " " << a1.x << "," << a1.y << " / " << b0.x << "," << b0.y << " "
            << b1.x << "," << b1.y;
        if (!creuen) continue;
        creuaments++;
        // On both lines: the cross products nearly vanish.
        auto residu = [&](const PUNT_2D &p0, const PUNT_2D &p1)
        {
            // Cross product divided by length, which is the signed distance of q from the line.
            return ((p1.x - p0.x) * (q.y - p0.y) - (p1.y - p0.y) * (q.x - p0.x)) /
                   std::hypot(p1.x - p0.x, p1.y - p0.y);
        };
        EXPECT_NEAR(0, residu(a0, a1), 1e-9);
        EXPECT_NEAR(0, residu(b0, b1), 1e-9);
    }
    // Guards against an empty pass: if nearly every pair were skipped, or none crossed, the loop
    // would succeed without testing much.
    EXPECT_GT(comparats, 15000);
    EXPECT_GT(creuaments, 1000);
}

TEST_F(SegmentRelationsTest, PointInsideSegment)
{
    struct CAS
    {
        const char *nom;
        PUNT_2D p;
        SEG s;
        int esperat;
        // The point that stands for p on the segment. On a nearly horizontal segment it keeps p's
        // x and takes the y of the farther end: for x = 8 between 0 and 10 that is the end at 0,
        // so y = 0.008. Nearly vertical ones do the same with the axes exchanged, and a diagonal
        // uses the projection, (5.004, 4.996) giving (5, 5).
        PUNT_2D q;
    } casos[] = {
        {"on a horizontal", {5, 0.005}, {{0, 0}, {10, 0}}, 1, {5, 0}},
        {"horizontal: y of the farther end", {8, 0.004}, {{0, 0.008}, {10, 0}}, 1, {8, 0.008}},
        {"at an end", {0.005, 0}, {{0, 0}, {10, 0}}, 0, {}},
        {"just past the end's tolerance", {0.015, 0}, {{0, 0}, {10, 0}}, 1, {0.015, 0}},
        {"off the widened envelope", {5, 0.02}, {{0, 0}, {10, 0}}, 0, {}},
        {"beyond the end", {10.5, 0}, {{0, 0}, {10, 0}}, 0, {}},
        {"on a vertical", {0.003, 4}, {{0, 0}, {0.002, 10}}, 1, {0.002, 4}},
        {"vertical: too close to the end in y", {0, 9.995}, {{0, 0}, {0, 10}}, 0, {}},
        {"on a diagonal", {5.004, 4.996}, {{0, 0}, {10, 10}}, 1, {5, 5}},
        {"beside a diagonal", {5.02, 4.98}, {{0, 0}, {10, 10}}, 0, {}},
        {"projection within the tolerance of an end", {0.011, 0}, {{0, 0}, {10, 10}}, 0, {}},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        PUNT_2D q{-1, -1};
        // The projection is tested against the ends as well: (0.011, 0) falls on the diagonal at
        // (0.0055, 0.0055), within 0.01 of (0, 0) in x and y, so the answer is 0.
        ASSERT_EQ(c.esperat, PuntSobreSegment(&c.p, &c.s.a, &c.s.b, &q));
        if (c.esperat)
        {
            EXPECT_NEAR(c.q.x, q.x, 1e-9);
            EXPECT_NEAR(c.q.y, q.y, 1e-9);
        }
    }
}

TEST_F(SegmentRelationsTest, DirectionOrder)
{
    struct CAS
    {
        const char *nom;
        SEG p, q;
        // -1 puts the first segment before the second. The larger angle goes first, so a direction
        // counted as -pi comes after the others. With equal angles the rows put first the segment
        // with the earlier far end or, if they share it, the earlier start.
        int esperat;
    } casos[] = {
        {"rising before falling", {{0, 0}, {1, 1}}, {{0, 0}, {1, -1}}, -1},
        {"falling before rising", {{0, 0}, {1, -1}}, {{0, 0}, {1, 1}}, 1},
        {"vertical counts as -pi", {{0, 0}, {0, 1}}, {{0, 0}, {1, 0}}, 1},
        {"leftward counts as -pi", {{0, 0}, {-1, 5}}, {{0, 0}, {1, -5}}, 1},
        {"equal angles, far ends apart", {{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}, -1},
        {"equal angles, far ends apart (swapped)", {{2, 2}, {3, 3}}, {{0, 0}, {1, 1}}, 1},
        {"equal angles, same far end", {{0, 0}, {2, 2}}, {{1, 1}, {2, 2}}, -1},
        {"equal angles, same far end (swapped)", {{1, 1}, {2, 2}}, {{0, 0}, {2, 2}}, 1},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(c.esperat, ComparaDireccionsSegments(&c.p.a, &c.p.b, &c.q.a, &c.q.b, false));
    }
    // Inversion turns the angle order round.
    PUNT_2D o{0, 0}, u{1, 1}, d{1, -1};
    // The same pair without inversion, rising against falling, gives -1 in the table.
    EXPECT_EQ(1, ComparaDireccionsSegments(&o, &u, &o, &d, true));
    EXPECT_EQ(-1, ComparaDireccionsSegments(&o, &d, &o, &u, true));
}
} // namespace

// Plane tests between segments under the coincidence tolerance: interior crossings (including
// vertical segments and nearly parallel ones), points inside a segment with the point that stands
// for them, and the order of two directions.
#include "topo_fixture.h"

#include "topo/segment_relations.h"

using namespace kxtopo_prova;

namespace
{
class SegmentRelationsTest : public TopoTest
{
  protected:
    void SetUp() override
    {
        TopoTest::SetUp();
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

TEST_F(SegmentRelationsTest, PointInsideSegment)
{
    struct CAS
    {
        const char *nom;
        PUNT_2D p;
        SEG s;
        int esperat;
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
    EXPECT_EQ(1, ComparaDireccionsSegments(&o, &u, &o, &d, true));
    EXPECT_EQ(-1, ComparaDireccionsSegments(&o, &d, &o, &u, true));
}
} // namespace

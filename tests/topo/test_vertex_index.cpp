// The sorted vertex index: insertion, exact and tolerant finds, the earliest stored point winning,
// the strict tolerance, tags and growth; and random series checked against a plain search.
#include "helpers/topo_fixture.h"
#include "store_builder.h"

#include "topo/vertex_index.h"

#include <cmath>
#include <random>
#include <utility>

using namespace kxtopo_prova;

namespace
{
class VertexIndexTest : public TopoTest
{
  protected:
    INDEX_VERTEXS_ORDENATS index{};
    void SetUp() override
    {
        TopoTest::SetUp();
        ASSERT_EQ(0u, IniciaIndexVertexs(&index));
    }
    void TearDown() override
    {
        AlliberaIndexVertexs(&index);
        TopoTest::TearDown();
    }
    uint32_t Cerca(double x, double y, float tol, uint32_t *pos)
    {
        PUNT_2D p{x, y};
        return CercaOInsereixVertex(&p, pos, &index, &tol);
    }
};
} // namespace

TEST_F(VertexIndexTest, InsertsFindsAndSnaps)
{
    uint32_t pos = 99;
    EXPECT_EQ(500u, index.capacitat);
    EXPECT_EQ(0u, Cerca(10, 10, 0.5f, &pos));
    EXPECT_EQ(0u, pos);
    EXPECT_EQ(0u, index.serials[0]);
    // The same point again: stored exactly.
    EXPECT_EQ(0u, Cerca(10, 10, 0.5f, &pos));
    EXPECT_EQ(0u, pos);
    EXPECT_EQ(1u, index.n);
    // Equal only within 25 epsilon relative: the caller must move to the stored point.
    EXPECT_EQ(1u, Cerca(10 * (1 + 4 * 2.220446049250313e-16), 10, 0.0f, &pos));
    EXPECT_EQ(0u, pos);
    // A point within the tolerance snaps; one beyond is inserted in order.
    EXPECT_EQ(1u, Cerca(10.3, 9.8, 0.5f, &pos));
    EXPECT_EQ(0u, pos);
    EXPECT_EQ(0u, Cerca(5, 5, 0.5f, &pos));
    EXPECT_EQ(0u, pos);
    EXPECT_DOUBLE_EQ(10.0, index.punts[1].x);
    EXPECT_EQ(1u, index.serials[0]);
}

TEST_F(VertexIndexTest, TheEarliestStoredPointWinsOverTheNearest)
{
    uint32_t pos;
    ASSERT_EQ(0u, Cerca(0.0, 0.0, 0.1f, &pos)); // A, serial 0
    ASSERT_EQ(0u, Cerca(1.0, 0.0, 0.1f, &pos)); // B, serial 1
    // p is 0.9 from A and 0.1 from B: with tolerance 1, A answers.
    EXPECT_EQ(1u, Cerca(0.9, 0.0, 1.0f, &pos));
    EXPECT_DOUBLE_EQ(0.0, index.punts[pos].x);
    // And from the other side of A's position.
    ASSERT_EQ(0u, Cerca(-5.0, 0.0, 0.1f, &pos)); // serial 2, goes first
    EXPECT_EQ(1u, Cerca(0.5, 0.0, 1.0f, &pos));
    EXPECT_EQ(0u, index.serials[pos]);
}

TEST_F(VertexIndexTest, ExactlyAtTheToleranceIsAMiss)
{
    uint32_t pos;
    ASSERT_EQ(0u, Cerca(0.0, 0.0, 0.5f, &pos));
    EXPECT_EQ(0u, Cerca(0.5, 0.0, 0.5f, &pos));
    EXPECT_EQ(2u, index.n);
    EXPECT_EQ(0u, Cerca(0.0, -0.5, 0.5f, &pos));
    EXPECT_EQ(3u, index.n);
    EXPECT_EQ(1u, Cerca(0.0, -0.4999, 0.5f, &pos));
}

TEST_F(VertexIndexTest, TagsCollectTheCallsThatReachAPoint)
{
    uint32_t pos;
    index.etiqueta_actual = 1;
    ASSERT_EQ(0u, Cerca(1, 1, 0.1f, &pos));
    index.etiqueta_actual = 4;
    ASSERT_EQ(1u, Cerca(1.05, 1, 0.1f, &pos));
    index.etiqueta_actual = 2;
    ASSERT_EQ(0u, Cerca(1, 1, 0.1f, &pos));
    EXPECT_EQ(7u, index.etiquetes[pos]);
}

TEST_F(VertexIndexTest, GrowsFrom500To750AndKeepsItsOrder)
{
    uint32_t pos;
    for (int i = 0; i < 500; i++)
        ASSERT_EQ(0u, Cerca(500 - i, i % 7, 0.1f, &pos));
    EXPECT_EQ(500u, index.capacitat);
    ASSERT_EQ(0u, Cerca(-1, 0, 0.1f, &pos));
    EXPECT_EQ(750u, index.capacitat);
    EXPECT_EQ(0u, pos);
    for (uint32_t i = 1; i < index.n; i++)
        EXPECT_LT(index.punts[i - 1].x, index.punts[i].x);
}

TEST_F(VertexIndexTest, RandomSeriesAgreeWithAPlainSearch)
{
    std::mt19937 atzar(7);
    std::uniform_real_distribution<double> d(0, 100);
    const float tol = 0.75f;
    std::vector<PUNT_2D> guardats; // in insertion order
    for (int i = 0; i < 3000; i++)
    {
        PUNT_2D p{std::round(d(atzar) * 4) / 4, std::round(d(atzar) * 4) / 4};
        // The answer expected: the first stored point strictly within the tolerance.
        int esperat = -1;
        for (size_t j = 0; j < guardats.size() && esperat < 0; j++)
        {
            double dx = guardats[j].x - p.x, dy = guardats[j].y - p.y;
            if (dx * dx + dy * dy < double(tol) * double(tol)) esperat = static_cast<int>(j);
        }
        uint32_t pos;
        uint32_t r = CercaOInsereixVertex(&p, &pos, &index, &tol);
        if (esperat < 0)
        {
            ASSERT_EQ(0u, r);
            guardats.push_back(p);
        }
        else
        {
            ASSERT_EQ(guardats[esperat].x == p.x && guardats[esperat].y == p.y ? 0u : 1u, r);
            ASSERT_EQ(guardats[esperat].x, index.punts[pos].x);
            ASSERT_EQ(guardats[esperat].y, index.punts[pos].y);
            ASSERT_EQ(static_cast<uint32_t>(esperat), index.serials[pos]);
        }
    }
    EXPECT_EQ(guardats.size(), index.n);
}

// A node moved keeps the order in which it came in (it still wins over later points near it); a
// node that cannot be one with a stored point near it is stored beside it and found exactly; the
// question "another stored point within the tolerance" leaves out the one asked about.
TEST_F(VertexIndexTest, NodesMoveAndStandBesideOthers)
{
    uint32_t pos;
    for (const auto &[x, y] : {std::pair{10.0, 10.0}, std::pair{20.0, 20.0}, std::pair{30.0, 30.0}})
        ASSERT_EQ(0u, Cerca(x, y, 0.5f, &pos));
    const PUNT_2D vell{20, 20}, nou{5, 5.2}, lluny{40, 40};
    EXPECT_EQ(0u, MouVertexIndex(&index, &vell, &nou));
    EXPECT_EQ(1u, MouVertexIndex(&index, &lluny, &nou));
    ASSERT_EQ(3u, index.n);
    EXPECT_TRUE(index.punts[0] == nou);
    EXPECT_EQ(1u, index.serials[0]);
    EXPECT_FALSE(EsVertexIndex(&index, &vell));
    EXPECT_TRUE(EsVertexIndex(&index, &nou));
    // The moved node is found at its new place, and wins over a later point stored near it.
    EXPECT_EQ(1u, Cerca(5.1, 5.1, 0.5f, &pos));
    EXPECT_TRUE(index.punts[pos] == nou);
    const PUNT_2D costat{5.3, 5.2};
    EXPECT_TRUE(HiHaVertexIndexProper(&index, &costat, 0.5, nullptr));
    EXPECT_FALSE(HiHaVertexIndexProper(&index, &costat, 0.5, &nou));
    EXPECT_EQ(0u, FixaVertexIndex(&index, &costat));
    EXPECT_EQ(0u, FixaVertexIndex(&index, &costat));
    ASSERT_EQ(4u, index.n);
    EXPECT_TRUE(EsVertexIndex(&index, &costat));
    for (uint32_t i = 1; i < index.n; i++)
        EXPECT_LE(index.punts[i - 1].x, index.punts[i].x);
    // Exactly, each finds itself; near both, the earlier one wins.
    EXPECT_EQ(0u, Cerca(5.3, 5.2, 0.5f, &pos));
    EXPECT_TRUE(index.punts[pos] == costat);
    EXPECT_EQ(1u, Cerca(5.2, 5.2, 0.5f, &pos));
    EXPECT_TRUE(index.punts[pos] == nou);
}

// The line being inserted, the unsorted and the sorted sets of numbers, and the two collinearity
// tests of the cutting step.
#include "edit_fixture.h"

#include "edit/edit_support.h"
#include "edit/insertion_line.h"
#include "edit/segment_geometry.h"

#include <vector>

using namespace kxedit;

namespace
{
std::vector<uint32_t> Flags(const uint32_t *f, uint32_t n)
{
    return std::vector<uint32_t>(f, f + n);
}

class LiniaTest : public EditTest
{
};

TEST_F(LiniaTest, LineGrowsByTenInsertsByModeAndSetsSlots)
{
    LINIA_INSERCIO l;
    memset(&l, 0xAB, sizeof l);
    IniciaLiniaInsercio(&l, 0, nullptr);
    EXPECT_EQ(0u, l.n_vertexs);
    EXPECT_EQ(0u, l.capacitat);
    EXPECT_EQ(nullptr, l.vertexs);
    AfegeixVertexLiniaInsercio(&l, 1, 2);
    EXPECT_EQ(1u, l.n_vertexs);
    EXPECT_EQ(10u, l.capacitat);
    AlliberaLiniaInsercio(&l);

    // Inserting after vertex 0 of a fresh two-vertex line, by mode.
    const PUNT_2D dos[2] = {{0, 0}, {10, 0}};
    struct
    {
        int mode;
        std::vector<uint32_t> segments;
    } casos[] = {{0, {0, 1, 1}}, {1, {1, 0, 1}}, {2, {1, 1, 1}}};
    for (const auto &c : casos)
    {
        IniciaLiniaInsercio(&l, 2, dos);
        ASSERT_EQ(2u, l.capacitat);
        l.vertex_tall[1] = 1;
        InsereixVertexLiniaInsercio(&l, 0, 5, 0, c.mode);
        ASSERT_EQ(3u, l.n_vertexs);
        EXPECT_EQ(12u, l.capacitat);
        EXPECT_EQ(c.segments, Flags(l.segment_nou, 3)) << c.mode;
        EXPECT_EQ((std::vector<uint32_t>{0, 0, 1}), Flags(l.vertex_tall, 3));
        EXPECT_EQ(5.0, l.vertexs[1].x);
        EXPECT_EQ(10.0, l.vertexs[2].x);
        AlliberaLiniaInsercio(&l);
    }
    // Mode 2: slot a+1 keeps the flag it held before the insertion (as does the moved vertex).
    IniciaLiniaInsercio(&l, 2, dos);
    l.segment_nou[1] = 0;
    InsereixVertexLiniaInsercio(&l, 0, 5, 0, 2);
    EXPECT_EQ((std::vector<uint32_t>{1, 0, 0}), Flags(l.segment_nou, 3));
    AlliberaLiniaInsercio(&l);

    // Setting a slot: inside the capacity the count stays; at the capacity nothing changes.
    IniciaLiniaInsercio(&l, 3, nullptr);
    EXPECT_EQ(1, FixaVertexLiniaInsercio(&l, 9, 9, 3));
    l.segment_nou[1] = 0;
    l.vertex_tall[1] = 1;
    EXPECT_EQ(0, FixaVertexLiniaInsercio(&l, 7, 8, 1));
    EXPECT_EQ(3u, l.n_vertexs);
    EXPECT_EQ(8.0, l.vertexs[1].y);
    EXPECT_EQ(1u, l.segment_nou[1]);
    EXPECT_EQ(0u, l.vertex_tall[1]);
    BuidaLiniaInsercio(&l);
    EXPECT_EQ(0u, l.capacitat);
    AlliberaLiniaInsercio(&l);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(LiniaTest, SetsKeepOneCopyRemoveAndFollowRenumbering)
{
    CONJUNT_U32 c;
    BuidaConjuntU32(&c);
    for (uint32_t v : {5u, 3u, 5u, 7u})
        ASSERT_EQ(0, AfegeixConjuntU32(&c, v));
    EXPECT_EQ((std::vector<uint32_t>{5, 3, 7}), Flags(c.elements, c.n));
    TreuConjuntU32(&c, 9);
    EXPECT_EQ(3u, c.n);
    TreuConjuntU32(&c, 5);
    EXPECT_EQ((std::vector<uint32_t>{3, 7}), Flags(c.elements, c.n));
    AlliberaConjuntU32(&c);
    EXPECT_EQ(nullptr, c.elements);

    // Repeats put in by hand (as a caller filling the array does) go, the first of each staying.
    const uint32_t valors[] = {5, 3, 5, 3, 7};
    for (uint32_t v = 0; v < 5; v++)
        ASSERT_EQ(0, AfegeixConjuntU32(&c, v));
    memcpy(c.elements, valors, sizeof valors);
    ASSERT_EQ(5u, c.n);
    EXPECT_EQ(0, TreuRepetitsConjuntU32(&c));
    EXPECT_EQ((std::vector<uint32_t>{5, 3, 7}), Flags(c.elements, c.n));
    AlliberaConjuntU32(&c);
    EXPECT_EQ(0, TreuRepetitsConjuntU32(&c));

    // The sorted set follows the removal of arc 4: 4 goes, the greater numbers drop by one.
    CONJUNT_ORDENAT_U32 o{};
    for (uint32_t v : {2u, 4u, 6u, 9u})
        ASSERT_EQ(0, AfegeixConjuntOrdenat(&o, v));
    TreuConjuntOrdenat(&o, 4);
    EXPECT_EQ((std::vector<uint32_t>{2, 5, 8}), Flags(o.valors, o.n));
    TreuConjuntOrdenat(&o, 3);
    EXPECT_EQ((std::vector<uint32_t>{2, 4, 7}), Flags(o.valors, o.n));
    TreuConjuntOrdenat(nullptr, 3);
    AlliberaConjuntOrdenat(&o);

    PARELL_VECTORS p{malloc(8), 3, malloc(4)};
    AlliberaParellVectors(&p);
    EXPECT_EQ(nullptr, p.primer);
    EXPECT_EQ(nullptr, p.segon);
    EXPECT_EQ(0u, p.n);
    EXPECT_TRUE(Caixes().empty());
}

TEST(GeometriaSegments, ParallelAndDirectionTests)
{
    struct
    {
        double s[8];
        int esperat;
    } parallels[] = {
        {{0, 0, 10, 0.000005, 3, 1, 4, 1}, 1},   // both horizontal within 1e-5
        {{0, 0, 0.000005, 10, 3, 1, 3, 7}, 1},   // both vertical
        {{0, 0, 2, 1, 10, 10, 14, 12}, 1},       // cross product 0
        {{0, 0, 2, 1, 10, 10, 14, 12.00001}, 0}, // cross product 2e-5
        {{0, 0, 10, 0, 0, 0, 0, 10}, 0},         // horizontal against vertical
    };
    for (const auto &c : parallels)
        EXPECT_EQ(c.esperat,
                  SonSegmentsParallels(c.s[0], c.s[1], c.s[2], c.s[3], c.s[4], c.s[5], c.s[6], c.s[7]))
            << c.s[7];
    EXPECT_EQ(1, SegmentsParallels(0, 0, 2, 1, 10, 10, 14, 12));

    struct
    {
        double p[6]; // P, V, W
        int esperat;
    } direccio[] = {
        {{5, 0, 0, 0, 10, 0}, 1},                                   // between V and W
        {{-5, 0, 0, 0, 10, 0}, 0},                                  // behind V
        {{15, 0, 0, 0, 10, 0}, 1},                                  // beyond W, nearer W than V is
        {{25, 0, 0, 0, 10, 0}, 0},                                  // farther from W than V is
        {{5, 1, 0, 0, 10, 0}, 0},                                   // off the line
        {{0, 4, 0, 0, 0, 10}, 1},                                   // vertical: along y
        {{0, -4, 0, 0, 0, 10}, 0}, {{0.000001, 0, 0, 0, 10, 0}, 0}, // P on V
    };
    for (const auto &c : direccio)
        EXPECT_EQ(c.esperat, PuntEnDireccioSegment(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5]))
            << c.p[0] << "," << c.p[1];
}
} // namespace

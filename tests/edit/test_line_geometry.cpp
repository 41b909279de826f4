// The turn classes of three vertices, the contact of two segments of one line and the point behind
// the start of a segment, on vertical, level and sloping lines and at the edges of the tolerances.
#include "edit/line_geometry.h"
#include "edit/segment_geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Runs tables of coordinates with their expected results through the geometry predicates, each row
// printing its name or coordinates when it fails. Many rows come in pairs just inside and just
// outside a tolerance, so a changed threshold shows up as one named row. The segment contact test
// is also run with its arguments swapped, and the parallel test is held to its looser meaning at
// the end.
struct CasGir
{
    const char *nom;
    std::vector<PUNT_2D> v;
    // Index of the first of the three vertices: i, i+1 and i+2 are classified.
    uint32_t i;
    uint32_t classe;
};

TEST(ClassificaGirTresVertexs, Taula)
{
    // Returning exactly to the first vertex still counts as DINS; only passing it gives MES_ENLLA.
    // On the level line, a third vertex 1e-9 off is accepted and one 1e-7 off is not, while the
    // near-vertical row allows 1e-5 in x. With index 0xFFFFFFFF, i + 2 wraps to 1 in 32 bits, so a
    // plain i + 2 < n check would let it through and read outside the list.
    const CasGir casos[] = {
        {"vertical up, further up", {{0, 0}, {0, 5}, {0, 9}}, 0, GIR_SEGUEIX_RECTE},
        {"vertical up, back below the first", {{0, 0}, {0, 5}, {0, -1}}, 0, GIR_RETROCEDEIX_MES_ENLLA},
        {"vertical up, back to the first", {{0, 0}, {0, 5}, {0, 0}}, 0, GIR_RETROCEDEIX_DINS},
        {"vertical down, back between", {{0, 9}, {0, 2}, {0, 5}}, 0, GIR_RETROCEDEIX_DINS},
        {"vertical down, further down", {{0, 9}, {0, 2}, {0, -3}}, 0, GIR_SEGUEIX_RECTE},
        {"vertical down, back above the first", {{0, 9}, {0, 2}, {0, 10}}, 0, GIR_RETROCEDEIX_MES_ENLLA},
        {"vertical then sloping", {{0, 0}, {0, 5}, {1, 9}}, 0, GIR_NO_COLINEAL},
        {"vertical within 1e-5", {{0, 0}, {0.00001, 5}, {0, 9}}, 0, GIR_SEGUEIX_RECTE},
        {"level, back between", {{0, 0}, {10, 0}, {5, 0}}, 0, GIR_RETROCEDEIX_DINS},
        {"level, back beyond", {{0, 0}, {10, 0}, {-5, 0}}, 0, GIR_RETROCEDEIX_MES_ENLLA},
        {"level, straight on", {{0, 0}, {10, 0}, {15, 0}}, 0, GIR_SEGUEIX_RECTE},
        {"level leftwards, back beyond", {{10, 0}, {0, 0}, {12, 0}}, 0, GIR_RETROCEDEIX_MES_ENLLA},
        {"level leftwards, straight on", {{10, 0}, {0, 0}, {-2, 0}}, 0, GIR_SEGUEIX_RECTE},
        {"rising, straight on", {{0, 0}, {2, 2}, {3, 3}}, 0, GIR_SEGUEIX_RECTE},
        {"rising, back beyond", {{0, 0}, {2, 2}, {-1, -1}}, 0, GIR_RETROCEDEIX_MES_ENLLA},
        {"falling, back between", {{0, 4}, {4, 0}, {1, 3}}, 0, GIR_RETROCEDEIX_DINS},
        {"1e-9 off the line", {{0, 0}, {10, 0}, {20, 1e-9}}, 0, GIR_SEGUEIX_RECTE},
        {"1e-7 off the line", {{0, 0}, {10, 0}, {20, 1e-7}}, 0, GIR_NO_COLINEAL},
        {"a turn", {{0, 0}, {10, 0}, {10, 10}}, 0, GIR_NO_COLINEAL},
        {"from the second vertex", {{5, 5}, {0, 0}, {10, 0}, {5, 0}}, 1, GIR_RETROCEDEIX_DINS},
        {"fewer than three from the index", {{0, 0}, {10, 0}, {5, 0}}, 1, GIR_NO_COLINEAL},
        {"index far past the end", {{0, 0}, {10, 0}, {5, 0}}, 0xFFFFFFFFu, GIR_NO_COLINEAL},
    };
    for (const CasGir &c : casos)
        EXPECT_EQ(c.classe, ClassificaGirTresVertexs(c.v.data(), static_cast<uint32_t>(c.v.size()), c.i))
            << c.nom;
}

struct CasTall
{
    const char *nom;
    PUNT_2D a0, a1, b0, b1;
    int tallen;
};

TEST(EsTallenSegmentsLinia, Taula)
{
    // In the parameter rows, b lies on x + y = 20.01 and meets the diagonal a at (10.005, 10.005),
    // parameter 1.0005, which still counts as contact; x + y = 20.04 gives 1.002, which does not.
    // The allowance past either end therefore lies between 0.0005 and 0.002 of the length.
    // Envelopes 5e-6 apart pass and 1e-5 apart do not.
    const CasTall casos[] = {
        {"crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, 1},
        {"end to end", {0, 0}, {10, 0}, {10, 0}, {10, 10}, 1},
        {"T at the end of a", {0, 0}, {10, 0}, {5, -5}, {5, 5}, 1},
        // Beyond the end of a diagonal segment the envelopes still overlap (swapped: the other one).
        {"crossing at parameter 1.0005 of a", {0, 0}, {10, 10}, {9, 11.01}, {11.01, 9}, 1},
        {"crossing at parameter 1.002 of a", {0, 0}, {10, 10}, {9, 11.04}, {11.04, 9}, 0},
        {"crossing at parameter -0.0005 of a", {0, 0}, {10, 10}, {-1, 0.99}, {0.99, -1}, 1},
        {"crossing at parameter -0.002 of a", {0, 0}, {10, 10}, {-1, 0.96}, {0.96, -1}, 0},
        {"envelopes 1e-5 apart", {0, 0}, {10, 10}, {10.00001, 0}, {20, 10}, 0},
        {"collinear level overlap", {0, 0}, {10, 0}, {5, 0}, {15, 0}, 1},
        {"collinear level, gap of 5e-6", {0, 0}, {10, 0}, {10.000005, 0}, {15, 0}, 1},
        {"collinear level, gap of 0.0005 (envelopes apart)", {0, 0}, {10, 0}, {10.0005, 0}, {15, 0}, 0},
        {"parallel level 0.002 apart", {0, 0}, {10, 0}, {5, 0.002}, {15, 0.002}, 0},
        {"parallel sloping, same line, apart", {0, 0}, {1, 1}, {5, 5}, {6, 6}, 0},
        {"parallel sloping, same line, overlap", {0, 0}, {4, 4}, {3, 3}, {6, 6}, 1},
        {"parallel sloping, other line", {0, 0}, {4, 4}, {0, 0.000005}, {4, 4.000005}, 1},
        {"collinear vertical overlap", {0, 0}, {0, 10}, {0, 5}, {0, 15}, 1},
        {"collinear vertical, end to end", {0, 0}, {0, 10}, {0, 10}, {0, 15}, 1},
        {"degenerate b on the line of a", {0, 0}, {10, 0}, {5, 0}, {5, 0}, 1},
    };
    for (const CasTall &c : casos)
    {
        // A segment is named by the index of its first vertex, so 0 is a0-a1 and 2 is b0-b1; the
        // join a1-b0 is segment 1 and is not tested.
        std::vector<PUNT_2D> v{c.a0, c.a1, c.b0, c.b1};
        EXPECT_EQ(c.tallen, EsTallenSegmentsLinia(v.data(), 0, 2)) << c.nom;
        // The answer must not depend on which segment comes first, although the parameters are
        // measured along different segments.
        EXPECT_EQ(c.tallen, EsTallenSegmentsLinia(v.data(), 2, 0)) << c.nom << " (swapped)";
    }
    // Consecutive segments of one list share their vertex.
    std::vector<PUNT_2D> l{{0, 0}, {10, 0}, {10, 10}, {20, 10}};
    // The shared vertex (10, 0) is itself a contact, so code comparing a line with itself gets 1
    // for neighbouring segments.
    EXPECT_EQ(1, EsTallenSegmentsLinia(l.data(), 0, 1));
    EXPECT_EQ(0, EsTallenSegmentsLinia(l.data(), 0, 2));
}

TEST(TercerPuntRetrocedeix, Taula)
{
    // The rows giving 1 have the third point on the line and nearer the first point than the
    // second: x = 2 is 2 from the start and 8 from the end, and x = -3 is 3 against 13. The
    // midpoint x = 5 is a tie and gives 0, as does (2, 1), which is off the line.
    struct
    {
        double x1, y1, x2, y2, x3, y3;
        int r;
    } casos[] = {
        {0, 0, 10, 0, 2, 0, 1}, {0, 0, 10, 0, 5, 0, 0},  {0, 0, 10, 0, 12, 0, 0}, {0, 0, 10, 0, -3, 0, 1},
        {0, 0, 0, 10, 0, 2, 1}, {0, 0, 0, 10, 0, 11, 0}, {0, 0, 10, 10, 1, 1, 1}, {0, 0, 10, 0, 2, 1, 0},
    };
    for (const auto &c : casos)
        EXPECT_EQ(c.r, TercerPuntRetrocedeix(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3))
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " " << c.x3 << "," << c.y3;
}

TEST(SonSegmentsParallels, KeptBesideTheNewTests)
{
    // These two segments give 0 in the contact table above: being parallel says nothing about
    // lying on one line, so the two tests are not interchangeable.
    EXPECT_EQ(1, SonSegmentsParallels(0, 0, 10, 0, 5, 0.002, 15, 0.002));
    EXPECT_EQ(1, SonSegmentsParallels(0, 0, 0, 10, 3, 0, 3, 4));
    EXPECT_EQ(0, SonSegmentsParallels(0, 0, 10, 1, 0, 0, 10, 0));
}
} // namespace

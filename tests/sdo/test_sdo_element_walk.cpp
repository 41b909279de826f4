// The element walk over triplets and vertex lists: the arcs of lines, compounds and rings with
// their flag bytes, polygon measures, and the server answers it refuses.
#include "sdo/sdo_element_walk.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// One layer to walk and the results expected of it. The length of arcs is checked too, so one arc
// more or fewer fails even where a vertex count is 0.
struct Cas
{
    const char *nom;
    // Offset, type and interpretation. Offsets count ordinates from 1: in two dimensions offset 5
    // starts at the third vertex.
    std::vector<TRIPLET_SDO> t;
    std::vector<double> v;
    bool poligons;
    // Per arc: vertex count (0: not checked), flag byte (polygons).
    std::vector<std::pair<uint32_t, int>> arcs;
    // A negative area is not checked; it marks the cases with curves, where the area depends on
    // the chords that replace the curve.
    double area;
    uint32_t anells_exteriors;
};

TEST(SdoElementWalk, ArcsOfEachKindOfElement)
{
    // An element runs up to the offset of the next one, so "two lines" splits its 8 ordinates into
    // 2 vertices each. Subelements of a compound also take the first vertex of the next: in the
    // compound line offset 5 is the vertex (2, 0), which gives the first arc 3 vertices, not 2.
    // The hole of side 2 leaves 100 - 4 = 96.
    const std::vector<Cas> casos = {
        {"line string", {{1, 2, 1}}, {0, 0, 1, 1, 2, 0}, false, {{3, -1}}, 0, 0},
        {"two lines", {{1, 2, 1}, {5, 2, 1}}, {0, 0, 1, 1, 5, 5, 6, 6}, false, {{2, -1}, {2, -1}}, 0, 0},
        {"compound line: the arcs meet",
         {{1, 4, 2}, {1, 2, 1}, {5, 2, 2}},
         {0, 0, 1, 0, 2, 0, 3, 1, 4, 0},
         false,
         {{3, -1}, {0, -1}},
         0,
         0},
        {"outer and hole",
         {{1, 1003, 1}, {11, 2003, 1}},
         {0, 0, 10, 0, 10, 10, 0, 10, 0, 0, 2, 2, 2, 4, 4, 4, 4, 2, 2, 2},
         true,
         {{5, 2 + 5}, {5, 2 + 4}},
         96,
         1},
        {"rectangle", {{1, 1003, 3}}, {0, 0, 10, 5}, true, {{5, 2 + 1}}, 50, 1},
        {"circle", {{1, 1003, 4}}, {1, 0, 0, 1, -1, 0}, true, {{73, 2 + 5}}, -1, 1},
        {"compound ring",
         {{1, 1005, 3}, {1, 2, 1}, {5, 2, 2}, {9, 2, 1}},
         {0, 0, 2, 0, 2, 2, 1, 3, 0, 2, 0, 0},
         true,
         {{3, -1}, {0, -1}, {2, -1}},
         -1,
         1},
        {"two outer rings, a point and a user element passed over",
         {{1, 1003, 1}, {9, 1, 1}, {11, 0, 7}, {11, 1003, 1}},
         {0, 0, 1, 0, 1, 1, 0, 0, 9, 9, 5, 5, 6, 5, 6, 6, 5, 5},
         true,
         {{4, 2 + 5}, {4, 2 + 5}},
         1,
         2},
        {"a line in a polygon layer", {{1, 2, 1}}, {0, 0, 1, 1}, true, {}, 0, 0},
        // In map coordinates each ring's area is taken from its least x and y: raw products of
        // the coordinates give 0.
        {"1 cm square in map coordinates",
         {{1, 1003, 3}},
         {400010.37, 4600000.71, 400010.38, 4600000.72},
         true,
         {{5, 2 + 1}},
         1e-4,
         1},
    };
    for (const Cas &c : casos)
    {
        SCOPED_TRACE(c.nom);
        std::vector<ARC_ELEMENT_SDO> arcs;
        std::string error;
        ASSERT_EQ(0, CaminaElementsSDO(c.t.data(), (uint32_t)c.t.size(), c.v.data(), nullptr,
                                       (uint32_t)c.v.size() / 2, 2, c.poligons, 0, nullptr, &arcs, &error))
            << error;
        // Stops here on a mismatch, because the loop below indexes c.arcs by the arcs found.
        ASSERT_EQ(c.arcs.size(), arcs.size());
        for (size_t i = 0; i < arcs.size(); i++)
        {
            if (c.arcs[i].first)
            {
                EXPECT_EQ(c.arcs[i].first, arcs[i].vertexs.size() / 2) << i;
            }
            if (c.poligons && c.arcs[i].second >= 0)
            {
                EXPECT_EQ(c.arcs[i].second, arcs[i].indicadors) << i;
            }
        }
        // Consecutive arcs of a compound meet; only the last completes its ring.
        for (size_t i = 1; i < arcs.size(); i++)
            if (c.t[0].tipus == 4 || c.t[0].tipus == 1005)
            {
                EXPECT_EQ(c.t[0].tipus == 1005 && i + 1 == arcs.size(), arcs[i].tanca_anell != 0);
                const auto &a = arcs[i - 1].vertexs, &b = arcs[i].vertexs;
                EXPECT_EQ(a[a.size() - 2], b[0]);
                EXPECT_EQ(a[a.size() - 1], b[1]);
            }
        if (c.poligons)
        {
            const MESURA_POLIGON_SDO m = MesuraPoligonSDO(arcs);
            if (c.area >= 0)
            {
                // The tolerance has to stay far below the 1e-4 of the centimetre square. Products
                // near 400010 x 4600000 = 1.8e12 lie about 2.4e-4 apart in a double, more than
                // that whole area.
                EXPECT_NEAR(c.area, m.area, 1e-9);
            }
            EXPECT_EQ(c.anells_exteriors, m.anells_exteriors);
        }
    }
}

// A compound ring (a line, an arc of circle, a line) has the same area in map coordinates as at
// the origin: its arcs make one ring, measured from that ring's least x and y.
TEST(SdoElementWalk, CompoundRingAreaInMapCoordinates)
{
    const TRIPLET_SDO t[] = {{1, 1005, 3}, {1, 2, 1}, {5, 2, 2}, {9, 2, 1}};
    const double v[] = {0, 0, 2, 0, 2, 2, 1, 3, 0, 2, 0, 0};
    double w[12];
    for (int i = 0; i < 12; i++)
        w[i] = v[i] + (i % 2 ? 4600000.71 : 400010.37);
    std::vector<ARC_ELEMENT_SDO> a, b;
    ASSERT_EQ(0, CaminaElementsSDO(t, 4, v, nullptr, 6, 2, 1, 0, nullptr, &a, nullptr));
    ASSERT_EQ(0, CaminaElementsSDO(t, 4, w, nullptr, 6, 2, 1, 0, nullptr, &b, nullptr));
    const double origen = MesuraPoligonSDO(a).area;
    // The square below the arc gives 4 and the half disc of radius 1 above it about 1.57, so a
    // result over 4.5 shows that the arc's bulge was counted.
    EXPECT_GT(origen, 4.5);
    EXPECT_NEAR(origen, MesuraPoligonSDO(b).area, 1e-8);
}

TEST(SdoElementWalk, RectangleRingAndCircleArea)
{
    std::vector<ARC_ELEMENT_SDO> arcs;
    const TRIPLET_SDO r[] = {{1, 1003, 3}};
    const double c[] = {0, 0, 10, 5};
    ASSERT_EQ(0, CaminaElementsSDO(r, 1, c, nullptr, 2, 2, 1, 0, nullptr, &arcs, nullptr));
    EXPECT_EQ((std::vector<double>{0, 0, 0, 5, 10, 5, 10, 0, 0, 0}), arcs[0].vertexs);
    const TRIPLET_SDO ce[] = {{1, 1003, 4}};
    const double p[] = {100, 0, 0, 100, -100, 0};
    // The vector still holds the rectangle's arc. The circle's 72 chords enclose about 31376, and
    // 50 more or less would break one of the bounds below, so the walk has to replace what it was
    // given.
    ASSERT_EQ(0, CaminaElementsSDO(ce, 1, p, nullptr, 3, 2, 1, 0, nullptr, &arcs, nullptr));
    // A polygon inscribed in the circle, within the sagitta r/1050 of it.
    const double a = MesuraPoligonSDO(arcs).area;
    EXPECT_LT(a, M_PI * 1e4);
    // For r = 100 the sagitta of a 5 degree chord is r(1 - cos 2.5°), about 0.0952. The circle
    // that touches the chords from inside is therefore a lower bound.
    EXPECT_GT(a, M_PI * (100 - 100.0 / 1050) * (100 - 100.0 / 1050));
}

TEST(SdoElementWalk, RefusedAnswers)
{
    const std::vector<double> v = {0, 0, 1, 1, 2, 2, 3, 3};
    // Each list breaks one rule against the 4 vertices of v. Offset 2 would start on a y, offset
    // 11 would be a sixth vertex, a count of 3 has only one triplet after it, and offsets 1 and 3
    // leave the first line a single vertex.
    const std::vector<std::pair<const char *, std::vector<TRIPLET_SDO>>> casos = {
        {"offset not a multiple of the dimension", {{2, 2, 1}}},
        {"offset past the vertices", {{11, 2, 1}}},
        {"offset going back", {{5, 2, 1}, {1, 2, 1}}},
        {"compound count 0", {{1, 4, 0}, {1, 2, 1}}},
        {"compound count past the triplets", {{1, 4, 3}, {1, 2, 1}}},
        {"subelement not a line string", {{1, 4, 1}, {1, 1003, 1}}},
        {"unknown type", {{1, 6, 1}}},
        {"unknown interpretation", {{1, 2, 5}}},
        {"one vertex", {{1, 2, 1}, {3, 2, 1}, {5, 2, 1}}},
    };
    for (const auto &[nom, t] : casos)
    {
        SCOPED_TRACE(nom);
        std::vector<ARC_ELEMENT_SDO> arcs;
        std::string error;
        EXPECT_EQ(1, CaminaElementsSDO(t.data(), (uint32_t)t.size(), v.data(), nullptr, 4, 2, 0, 0, nullptr, &arcs,
                                       &error));
        EXPECT_FALSE(error.empty());
        // A refusal leaves no arcs behind, so a caller cannot take part of a geometry for the
        // whole.
        EXPECT_TRUE(arcs.empty());
    }
    // A vertex that is not a number is refused although its triplet is valid. The null error
    // pointer shows that the text is optional.
    const double nan[] = {0, 0, NAN, 1};
    const TRIPLET_SDO l[] = {{1, 2, 1}};
    std::vector<ARC_ELEMENT_SDO> arcs;
    EXPECT_EQ(1, CaminaElementsSDO(l, 1, nan, nullptr, 2, 2, 0, 0, nullptr, &arcs, nullptr));
}
} // namespace

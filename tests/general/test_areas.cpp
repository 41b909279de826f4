/*
 * Checks plane areas of rings in real and integer coordinates, polyline lengths, and the area and
 * perimeter of a triangle in space. Points are flat x, y arrays, and an array of vertex counts
 * tells where each ring ends. Most expected values can be worked out by hand; long polylines are
 * compared with a plain loop.
 */
#include "general/areas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
TEST(Areas, SignedAreaOfRings)
{
    // A closed ring repeats its first vertex, so a square has five. With y upwards, clockwise
    // rings count as positive and the opposite direction as negative.
    std::vector<double> cw = {0, 0, 0, 1, 1, 1, 1, 0, 0, 0};
    uint32_t n5 = 5;
    EXPECT_EQ(1.0, CalculaAreaAnells(cw.data(), &n5, 1));
    std::vector<double> ccw = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
    EXPECT_EQ(-1.0, CalculaAreaAnells(ccw.data(), &n5, 1));

    // Outer 10 x 10 clockwise and a 2 x 2 hole counter-clockwise.
    std::vector<double> dos = {0, 0, 0, 10, 10, 10, 10, 0, 0, 0, 4, 4, 6, 4, 6, 6, 4, 6, 4, 4};
    uint32_t vertexs[] = {5, 5};
    // The hole's direction makes its area negative, so a plain sum gives 100 - 4 = 96.
    EXPECT_EQ(96.0, CalculaAreaAnells(dos.data(), vertexs, 2));

    // Far from the origin the shift to the ring's minimum keeps the result exact.
    std::vector<double> lluny = {1e8, 1e8, 1e8, 1e8 + 1, 1e8 + 1, 1e8 + 1, 1e8 + 1, 1e8, 1e8, 1e8};
    // Unshifted products would be near 1e16, where neighbouring doubles are 2 apart, so an area of
    // 1 could be lost.
    EXPECT_EQ(1.0, CalculaAreaAnells(lluny.data(), &n5, 1));

    // A ring of one vertex adds nothing.
    std::vector<double> punt = {3, 3};
    uint32_t n1 = 1;
    EXPECT_EQ(0.0, CalculaAreaAnells(punt.data(), &n1, 1));
}

TEST(Areas, SignedAreaInIntegerCoordinates)
{
    std::vector<int32_t> punts = {0, 0, 0, 10, 10, 10, 10, 0, 0, 0, 4, 4, 6, 4, 6, 6, 4, 6, 4, 4};
    std::vector<int32_t> vertexs = {5, 5};
    // The structure only points into the two vectors, which must outlive it. Lowering `n_anells`
    // to 1 below leaves the hole out and gives 100.
    POLIGON_ENTERS p = {punts.data(), vertexs.data(), 2};
    EXPECT_EQ(96.0, CalculaAreaAnellsEnters(&p));
    p.n_anells = 1;
    EXPECT_EQ(100.0, CalculaAreaAnellsEnters(&p));

    EXPECT_EQ(0.0, CalculaAreaAnellsEnters(nullptr));
    POLIGON_ENTERS sense_punts = {nullptr, vertexs.data(), 2};
    EXPECT_EQ(0.0, CalculaAreaAnellsEnters(&sense_punts));
    POLIGON_ENTERS sense_comptes = {punts.data(), nullptr, 2};
    EXPECT_EQ(0.0, CalculaAreaAnellsEnters(&sense_comptes));
}

TEST(Areas, PolylineLength)
{
    std::vector<double> punts = {0, 0, 3, 4, 3, 0};
    double longitud = -1;
    EXPECT_EQ(0, CalculaLongitudPolilinia(punts.data(), 3, &longitud));
    // The line is not closed: 5 + 4 = 9, without the side back to the start.
    EXPECT_EQ(9.0, longitud);
    EXPECT_EQ(0, CalculaLongitudPolilinia(punts.data(), 1, &longitud));
    EXPECT_EQ(0.0, longitud);
    // A recognisable value shows that a call with no vertices returns 1 and leaves the output
    // untouched, whereas one vertex is a valid line of length 0.
    longitud = 7;
    EXPECT_EQ(1, CalculaLongitudPolilinia(punts.data(), 0, &longitud));
    EXPECT_EQ(7.0, longitud);
}

// Lengths of long lines, whose segments are taken in blocks: the sum must be the one of the
// segments added one by one from the first, bit for bit, for counts around the block edges.
TEST(Areas, PolylineLengthIsTheInOrderSum)
{
    // There is one segment fewer than vertices, so 257 vertices make 256 segments and 513 make
    // 512.
    for (uint32_t n : {2u, 3u, 256u, 257u, 258u, 259u, 512u, 513u, 1000u})
    {
        std::vector<double> punts;
        uint64_t llavor = 12345 + n;
        for (uint32_t i = 0; i < n; i++)
        {
            // Unsigned overflow wraps, so each count always gets the same points. Their uneven
            // lengths make the rounding depend on the order of addition.
            llavor = llavor * 6364136223846793005ull + 1442695040888963407ull;
            punts.push_back(static_cast<double>(llavor >> 11) * 1e-9);
            punts.push_back(static_cast<double>((llavor >> 3) & 0xFFFFF) * 0.37);
        }
        double esperada = 0.0;
        for (uint32_t i = 0; i + 1 < n; i++)
        {
            const double dx = punts[2 * i + 2] - punts[2 * i], dy = punts[2 * i + 3] - punts[2 * i + 1];
            esperada += std::sqrt(dx * dx + dy * dy);
        }
        double longitud = -1;
        ASSERT_EQ(0, CalculaLongitudPolilinia(punts.data(), n, &longitud)) << n;
        EXPECT_EQ(esperada, longitud) << n;
    }
}

TEST(Areas, TriangleInSpace)
{
    // The sides measure 1, sqrt(3) and sqrt(2). The cross product of the edges from the origin is
    // (0, -1, 1), and half its length is the area.
    double t[9] = {0, 0, 0, 1, 0, 0, 0, 1, 1};
    EXPECT_DOUBLE_EQ(sqrt(2.0) / 2, CalculaAreaTriangle3D(t));
    EXPECT_DOUBLE_EQ(1 + sqrt(3.0) + sqrt(2.0), CalculaPerimetreTriangle3D(t));
    for (int v = 0; v < 3; v++)
    {
        double sense[9] = {0, 0, 0, 1, 0, 0, 0, 1, 1};
        // Index 3v + 2 is the height of vertex v. A height of -1e300 at any one vertex must turn
        // both results into 2.9e301.
        sense[3 * v + 2] = -1e300;
        EXPECT_EQ(2.9e301, CalculaAreaTriangle3D(sense)) << v;
        EXPECT_EQ(2.9e301, CalculaPerimetreTriangle3D(sense)) << v;
    }
}
} // namespace

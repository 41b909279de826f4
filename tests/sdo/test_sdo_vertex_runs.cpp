// Vertex runs of elements: circles and arc strings into segments within r/1050 of the curve,
// rectangles into rings, runs appended; heights carried or interpolated.
#include "sdo/sdo_vertex_runs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
struct Sortida
{
    double *v = nullptr, *z = nullptr;
    uint32_t n = 0, cap = 0;
    ~Sortida()
    {
        free(v);
        free(z);
    }
    double x(uint32_t i) const { return v[2 * i]; }
    double y(uint32_t i) const { return v[2 * i + 1]; }
};

// Every vertex at r from the centre, and every chord's middle within r/1050 of the circle.
void EsperaSobreCercle(const Sortida &s, uint32_t de, uint32_t fins, double cx, double cy, double r)
{
    for (uint32_t i = de; i < fins; i++)
    {
        EXPECT_NEAR(r, hypot(s.x(i) - cx, s.y(i) - cy), 1e-9 * r) << i;
        if (i + 1 < fins)
        {
            const double mx = (s.x(i) + s.x(i + 1)) / 2, my = (s.y(i) + s.y(i + 1)) / 2;
            EXPECT_LE(r - hypot(mx - cx, my - cy), r / 1050 * (1 + 1e-9)) << i;
        }
    }
}

double Gir(const Sortida &s, uint32_t i)
{
    return (s.x(i + 1) - s.x(i)) * (s.y(i + 2) - s.y(i + 1)) - (s.y(i + 1) - s.y(i)) * (s.x(i + 2) - s.x(i + 1));
}

TEST(SdoVertexRuns, CircleOfThreePointsIs73VerticesFromAngleZeroBothWays)
{
    for (bool antihorari : {true, false})
    {
        SCOPED_TRACE(antihorari);
        // Three points of the circle of centre (1, 2), r 13, one way round or the other.
        std::vector<double> p = {1 + 13, 2, 1, 2 + 13, 1 - 13, 2};
        if (!antihorari) p = {1 - 13, 2, 1, 2 + 13, 1 + 13, 2};
        const double z[3] = {10, 20, 30};
        Sortida s;
        ASSERT_EQ(0, DensificaArcsCircularsSDO(p.data(), z, 3, &s.v, &s.z, &s.n, &s.cap, 1, 1, "m"));
        ASSERT_EQ(73u, s.n);
        EXPECT_NEAR(14, s.x(0), 1e-12);
        EXPECT_NEAR(2, s.y(0), 1e-12);
        EXPECT_EQ(s.x(0), s.x(72));
        EXPECT_EQ(s.y(0), s.y(72));
        EsperaSobreCercle(s, 0, 73, 1, 2, 13);
        EXPECT_EQ(antihorari, Gir(s, 0) > 0);
        // The given point of angle 0 keeps its height at both ends of the ring.
        EXPECT_DOUBLE_EQ(antihorari ? 10 : 30, s.z[0]);
        EXPECT_DOUBLE_EQ(s.z[0], s.z[72]);
        for (uint32_t i = 0; i < 73; i++)
        {
            EXPECT_GE(s.z[i], 10 - 1e-9);
            EXPECT_LE(s.z[i], 30 + 1e-9);
        }
    }
}

TEST(SdoVertexRuns, ArcStringFollowsEachArcAndKeepsTheGivenPoints)
{
    // First arc counter-clockwise on the circle of centre (0, 0), r 1, through angle 0; the
    // second clockwise on the circle of centre (1, 1), r 1; a third of collinear points stays
    // straight.
    const double v[] = {0, -1, 1, 0, 0, 1, 1, 2, 2, 1, 4, 1, 6, 1};
    const double z[] = {1, 2, 3, 4, 5, 6, 7};
    Sortida s;
    ASSERT_EQ(0, DensificaArcsCircularsSDO(v, z, 7, &s.v, &s.z, &s.n, &s.cap, 1, 0, nullptr));
    ASSERT_GT(s.n, 10u);
    // The ends of the arcs and the straight arc's middle are in the output, in order, with
    // their heights.
    std::vector<uint32_t> on;
    for (uint32_t k : {0, 2, 4, 5, 6})
    {
        bool trobat = false;
        for (uint32_t i = on.empty() ? 0 : on.back(); i < s.n && !trobat; i++)
            if (fabs(s.x(i) - v[2 * k]) < 1e-9 && fabs(s.y(i) - v[2 * k + 1]) < 1e-9)
            {
                on.push_back(i);
                EXPECT_DOUBLE_EQ(z[k], s.z[i]) << k;
                trobat = true;
            }
        ASSERT_TRUE(trobat) << k;
    }
    EXPECT_EQ(0u, on[0]);
    EXPECT_EQ(s.n - 1, on[4]);
    // Arc 1: centre (0, 0), counter-clockwise; arc 2: centre (1, 1), clockwise; arc 3 straight.
    EsperaSobreCercle(s, on[0], on[1] + 1, 0, 0, 1);
    EsperaSobreCercle(s, on[1], on[2] + 1, 1, 1, 1);
    for (uint32_t i = on[0]; i + 2 <= on[1]; i++)
        EXPECT_GT(Gir(s, i), 0) << i;
    for (uint32_t i = on[1]; i + 2 <= on[2]; i++)
        EXPECT_LT(Gir(s, i), 0) << i;
    EXPECT_EQ(on[2] + 2, on[4]);
    // New points take heights within those of the given points around them.
    for (uint32_t i = on[0] + 1; i < on[1]; i++)
    {
        EXPECT_GE(s.z[i], 1);
        EXPECT_LE(s.z[i], 3);
    }
}

TEST(SdoVertexRuns, RejectedArcInputs)
{
    const double v[] = {0, 0, 1, 1, 2, 0, 3, 3};
    const double recta[] = {0, 0, 1, 1, 2, 2};
    const double cinc[] = {1, 0, 0, 1, -1, 0, 0, -1, 1, 0};
    Sortida s;
    EXPECT_EQ(1, DensificaArcsCircularsSDO(v, nullptr, 4, &s.v, &s.z, &s.n, &s.cap, 0, 0, nullptr));
    EXPECT_EQ(1, DensificaArcsCircularsSDO(v, nullptr, 1, &s.v, &s.z, &s.n, &s.cap, 0, 0, nullptr));
    EXPECT_EQ(1, DensificaArcsCircularsSDO(cinc, nullptr, 5, &s.v, &s.z, &s.n, &s.cap, 0, 1, nullptr));
    EXPECT_EQ(1, DensificaArcsCircularsSDO(recta, nullptr, 3, &s.v, &s.z, &s.n, &s.cap, 0, 1, nullptr));
    EXPECT_EQ(0u, s.n);
    ASSERT_EQ(0, DensificaArcsCircularsSDO(recta, nullptr, 3, &s.v, &s.z, &s.n, &s.cap, 0, 0, nullptr));
    EXPECT_EQ(3u, s.n);
}

TEST(SdoVertexRuns, RectangleRingWithInterpolatedCorners)
{
    const double v[] = {0, 0, 10, 5};
    const double z[] = {100, 200};
    Sortida s;
    ASSERT_EQ(0, GeneraRectangleSDO(v, z, 2, &s.v, &s.z, &s.n, &s.cap, 1));
    ASSERT_EQ(5u, s.n);
    const double esperat[5][3] = {{0, 0, 100}, {0, 5, 100}, {10, 5, 200}, {10, 0, 200}, {0, 0, 100}};
    for (uint32_t i = 0; i < 5; i++)
    {
        EXPECT_EQ(esperat[i][0], s.x(i));
        EXPECT_EQ(esperat[i][1], s.y(i));
        EXPECT_DOUBLE_EQ(esperat[i][2], s.z[i]);
    }
    EXPECT_EQ(1, GeneraRectangleSDO(v, z, 3, &s.v, &s.z, &s.n, &s.cap, 1));
    EXPECT_EQ(5u, s.n);
}

TEST(SdoVertexRuns, AppendGrowsAndKeepsWhatWasThere)
{
    Sortida s;
    std::vector<double> v, z;
    for (int i = 0; i < 40; i++)
    {
        v.push_back(i);
        v.push_back(-i);
        z.push_back(i * 0.5);
    }
    ASSERT_EQ(0, AfegeixVertexsSDO(v.data(), z.data(), 15, &s.v, &s.z, &s.n, &s.cap, 1));
    ASSERT_EQ(0, AfegeixVertexsSDO(v.data() + 30, z.data() + 15, 25, &s.v, &s.z, &s.n, &s.cap, 1));
    ASSERT_EQ(40u, s.n);
    EXPECT_GE(s.cap, 40u);
    for (uint32_t i = 0; i < 40; i++)
    {
        EXPECT_EQ(i, s.x(i));
        EXPECT_EQ(-(double)i, s.y(i));
        EXPECT_EQ(i * 0.5, s.z[i]);
    }
}
} // namespace

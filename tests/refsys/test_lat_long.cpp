// "lat/long": its inverse from degrees and its forward to degrees, both cut to the turn and to the
// poles, and its empty printer.
#include "refsys/lat_long.h"
#include "refsys_manual.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kxsr;

namespace
{
const double PI = 3.14159265358979323846;
} // namespace

TEST(FormulesProjeccio, LatLongInversaTallaILimits)
{
    SistemaManual ll("lat/long", A_WGS84, INV_F_WGS84, {});
    ASSERT_EQ(0, ll.preparat);
    // This system needs no constants, so the count is 0 and the pointer is null; nothing may index
    // it.
    EXPECT_EQ(0u, ll.sr.projeccio.N_CONSTANTS);
    EXPECT_EQ(nullptr, ll.sr.projeccio.CONSTANTS);
    struct
    {
        // Input in degrees, expected output in radians. Code 1 means at least one coordinate was
        // cut; the limits themselves, 180 and 90, are accepted with 0.
        double x, y, lambda, fi;
        uint32_t codi;
    } casos[] = {
        {200, 95, PI, PI / 2, 1},
        {180, 90, PI, PI / 2, 0},
        {-180.0001, 0, -PI, 0, 1},
        {-180, -90, -PI, -PI / 2, 0},
        {10, -91, 10 * PI / 180, -PI / 2, 1},
    };
    for (auto &c : casos)
    {
        uint32_t codi;
        PUNT_3D p = ll.Inversa(c.x, c.y, &codi);
        EXPECT_EQ(c.codi, codi) << c.x << " " << c.y;
        EXPECT_DOUBLE_EQ(c.lambda, p.x);
        EXPECT_DOUBLE_EQ(c.fi, p.y);
        // The height is not an angle and must pass through unconverted.
        EXPECT_EQ(7.0, p.z);
    }
}

TEST(FormulesProjeccio, LatLongDirectaTallaAbansDeConvertir)
{
    SistemaManual ll("lat/long", A_WGS84, INV_F_WGS84, {});
    struct
    {
        // Input in radians. A longitude of 4, about 229 degrees, is cut to 180 and not wrapped to
        // -131; a latitude of 2, about 115 degrees, is cut to 90.
        double lambda, fi, x, y;
        uint32_t codi;
    } casos[] = {
        {4, 0, 180, 0, 1},   {0, 2, 0, 90, 1},         {0, -2, 0, -90, 1},
        {-4, 0, -180, 0, 1}, {PI, PI / 2, 180, 90, 0},
    };
    for (auto &c : casos)
    {
        uint32_t codi;
        PUNT_3D p = ll.Directa(c.lambda, c.fi, &codi);
        EXPECT_EQ(c.codi, codi) << c.lambda << " " << c.fi;
        EXPECT_DOUBLE_EQ(c.x, p.x);
        EXPECT_DOUBLE_EQ(c.y, p.y);
        EXPECT_EQ(7.0, p.z);
    }
    // Filled beforehand so that a printer returning the buffer untouched would fail.
    char buffer[64] = "brossa";
    EXPECT_STREQ("", ll.sr.projeccio.EscriuParametresProjeccio(&ll.sr, buffer));
}

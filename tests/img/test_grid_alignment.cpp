/*
 * Runs tables of worked cases through the functions that fit an interval, an extent or an envelope
 * to whole cells. One axis is tried first, with either its lower or its upper end kept. The extent
 * test then shows which end each axis keeps, and the envelope test adds an optional origin, a
 * column multiple and rounded counts. The functions edit their arguments in place, so each case
 * works on copies and compares edges and counts afterwards.
 */
#include "img/grid_alignment.h"
#include "refsys/envelope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct Eix
{
    double minim, maxim;
    int32_t n;
};

TEST(GridAlignment, OneAxisByMode)
{
    // Mode 3 widens: -7 to 13 with side 5 becomes -10 to 15, where the nearest line to -7 would be
    // -5. The 0.3 to 0.7 row needs a tolerance, because 0.3 / 0.1 falls just under 3 in binary and
    // a plain floor would add a fifth cell.
    struct
    {
        double minim, maxim, costat;
        int32_t mode;
        Eix des_del_minim, des_del_maxim;
    } casos[] = {
        // No snapping: the tolerant ceiling of the cells, the kept end fixed.
        {0, 10.05, 1, 0, {0, 11, 11}, {-0.95, 10.05, 11}},
        {0, 10.000001, 1, 0, {0, 10, 10}, {0.000001, 10.000001, 10}},
        {0.5, 10, 1, 0, {0.5, 10.5, 10}, {0, 10, 10}},
        {0.4, 9.6, 1, 1, {0, 10, 10}, {0, 10, 10}},
        {0.4, 9.6, 1, 2, {1, 9, 8}, {1, 9, 8}},
        {0.4, 9.6, 1, 3, {0, 10, 10}, {0, 10, 10}},
        {-7, 13, 5, 3, {-10, 15, 5}, {-10, 15, 5}},
        {0.3, 0.7, 0.1, 3, {0.3, 0.7, 4}, {0.3, 0.7, 4}},
        {5, 5, 1, 0, {5, 5, 0}, {5, 5, 0}},
    };
    for (const auto &c : casos)
    {
        // No case expects a count of -1, so a count left unwritten fails.
        Eix a{c.minim, c.maxim, -1}, b{c.minim, c.maxim, -1};
        ASSERT_EQ(0, AjustaIntervalAMallaDesDelMinim(&a.minim, &a.maxim, c.costat, &a.n, c.mode));
        ASSERT_EQ(0, AjustaIntervalAMallaDesDelMaxim(&b.minim, &b.maxim, c.costat, &b.n, c.mode));
        EXPECT_NEAR(c.des_del_minim.minim, a.minim, 1e-9) << c.maxim << " mode " << c.mode;
        EXPECT_NEAR(c.des_del_minim.maxim, a.maxim, 1e-9) << c.maxim << " mode " << c.mode;
        EXPECT_EQ(c.des_del_minim.n, a.n) << c.maxim << " mode " << c.mode;
        EXPECT_NEAR(c.des_del_maxim.minim, b.minim, 1e-9) << c.maxim << " mode " << c.mode;
        EXPECT_NEAR(c.des_del_maxim.maxim, b.maxim, 1e-9) << c.maxim << " mode " << c.mode;
        EXPECT_EQ(c.des_del_maxim.n, b.n) << c.maxim << " mode " << c.mode;
    }
    Eix e{1, 2, 7};
    // A side as small as the double epsilon, or NaN, returns 1 and leaves both edges and the count
    // untouched.
    EXPECT_EQ(1, AjustaIntervalAMallaDesDelMinim(&e.minim, &e.maxim, 2.220446049250313e-16, &e.n, 1));
    EXPECT_EQ(1, AjustaIntervalAMallaDesDelMaxim(&e.minim, &e.maxim, NAN, &e.n, 1));
    EXPECT_EQ(1.0, e.minim);
    EXPECT_EQ(2.0, e.maxim);
    EXPECT_EQ(7, e.n);
}

TEST(GridAlignment, ExtentKeepsItsWestAndNorthEdges)
{
    double x0 = 0.5, x1 = 10, y0 = 0.5, y1 = 10;
    int32_t c = 0, f = 0;
    // 9.5 cells become 10 on both axes: x grows east from 0.5 to 10.5, while y grows south from
    // 0.5 to 0.
    ASSERT_EQ(0, AjustaAmbitAMalla(&x0, &x1, &y0, &y1, 1, 1, &c, &f, 0));
    EXPECT_EQ(0.5, x0);
    EXPECT_EQ(10.5, x1);
    EXPECT_EQ(0.0, y0);
    EXPECT_EQ(10.0, y1);
    EXPECT_EQ(10, c);
    EXPECT_EQ(10, f);
}

TEST(GridAlignment, EnvelopeOnAGrid)
{
    const ENVOLUPANT origen = {0, 0, 0, 0};
    // Rounded counts can cut the envelope: 12 to 33 becomes 10 to 30 with 2 cells. The negative
    // row shows the lower edge going down, not towards zero: -12 gives -20.
    struct
    {
        ENVOLUPANT env;
        const ENVOLUPANT *origen;
        uint32_t multiple, indicadors;
        ENVOLUPANT esperat;
        int32_t columnes, files;
    } casos[] = {
        {{12, 37, 12, 37}, &origen, 1, 0, {10, 40, 10, 40}, 3, 3},
        {{12, 37, 12, 37}, &origen, 1, AJUST_ENVOLUPANT_COMPTES_ARRODONITS, {10, 40, 10, 40}, 3, 3},
        {{12, 33, 12, 33}, &origen, 1, AJUST_ENVOLUPANT_COMPTES_ARRODONITS, {10, 30, 10, 30}, 2, 2},
        {{-12, -3, -12, -3}, &origen, 0, 0, {-20, 0, -20, 0}, 2, 2},
        // Without an origin neither edge moves; the counts are rounded.
        {{12, 37, 12, 36}, nullptr, 0, 0, {12, 37, 12, 36}, 3, 2},
        // Degenerate: still one cell.
        {{5, 5, 5, 5}, nullptr, 0, 0, {5, 5, 5, 5}, 1, 1},
        {{5, 5, 5, 5}, nullptr, 0, AJUST_ENVOLUPANT_COMPTES_ARRODONITS, {5, 15, 5, 15}, 1, 1},
        // A multiple of 4 with 5 columns gives 8 and moves the east edge by 3 cells.
        {{0, 50, 0, 40}, nullptr, 4, 0, {0, 80, 0, 40}, 8, 4},
    };
    for (const auto &c : casos)
    {
        ENVOLUPANT e = c.env;
        int32_t col = -1, fil = -1;
        AjustaEnvolupantAMalla(&col, &fil, &e, c.origen, 10, 10, c.multiple, c.indicadors);
        EXPECT_DOUBLE_EQ(c.esperat.MinX, e.MinX) << c.env.MinX << " " << c.env.MaxX;
        EXPECT_DOUBLE_EQ(c.esperat.MaxX, e.MaxX) << c.env.MinX << " " << c.env.MaxX;
        EXPECT_DOUBLE_EQ(c.esperat.MinY, e.MinY) << c.env.MinX << " " << c.env.MaxX;
        EXPECT_DOUBLE_EQ(c.esperat.MaxY, e.MaxY) << c.env.MinX << " " << c.env.MaxX;
        EXPECT_EQ(c.columnes, col);
        EXPECT_EQ(c.files, fil);
    }
}
} // namespace

// Crossing lists of the rows of a turned grid: rows taken by angle class, sorting, the cut to at
// most 8 crossings beyond each side of the raster's frame, and the shift to the first centre.
#include "hand_context.h"

#include "rasterproc/row_scan_turned.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kxtira;

namespace kxtira_turned
{
using PARELLS = std::vector<std::pair<double, double>>;

PARELLS Llista(const CONTEXT_MA &m)
{
    PARELLS r;
    const PARELL_X_VALOR_TIRAFILA *p = static_cast<const PARELL_X_VALOR_TIRAFILA *>(m.ctx.talls_girats);
    for (uint32_t i = 0; i < m.ctx.n_talls_girats; i++)
        r.push_back({p[i].x, p[i].valor});
    return r;
}

// A comb of `n` teeth from x0 rightwards, one unit apart, covering y 0 .. 9.
std::vector<double> Pinta(double x0, int n)
{
    std::vector<double> v = {x0, -1};
    for (int k = 0; k < n; k++)
        v.insert(v.end(), {x0 + k, 9.0, x0 + k + 0.5, 9.0, x0 + k + 0.5, -1.0, x0 + k + 1.0, -1.0});
    v.insert(v.end(), {x0, -1});
    return v;
}

TEST(TurnedGridRows, AngleZeroSortsAndShifts)
{
    CONTEXT_MA m(10, 5, 1, 0, 0, TIRAFILA_MALLA_GIRADA, 0);
    m.Afegeix({{2.25, -1, 2.25, 9, 6.75, 9, 6.75, -1, 2.25, -1}}, 5);
    m.Afegeix({{6.75, -1, 6.75, 9, 8.25, 9, 8.25, -1, 6.75, -1}}, 3);
    for (int32_t r = 0; r < 5; r++)
    {
        ASSERT_EQ(0, TallsFilaGirada(&m.ctx, r));
        // Shifted by the first centre, 0.5; at one x the smaller value first.
        EXPECT_EQ(PARELLS({{1.75, 5}, {6.25, 3}, {6.25, 5}, {7.75, 3}}), Llista(m)) << r;
    }
}

TEST(TurnedGridRows, RowsTakenByAngleClass)
{
    struct CAS
    {
        double angle;
        int32_t marge;
        int32_t primera, darrera;
    } casos[] = {{M_PI / 4, 2, 4, 14}, {0, 2, 2, 17}, {std::atan(0.5), 1, 3, 15}};
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.angle);
        CONTEXT_MA m(20, 20, 1, -10, -10, TIRAFILA_MALLA_GIRADA, 0);
        m.ctx.angle = c.angle;
        m.ctx.marge = c.marge;
        m.Afegeix({{-30, -30, -30, 30, 30, 30, 30, -30, -30, -30}}, 1);
        for (int32_t r = 0; r < 20; r++)
        {
            ASSERT_EQ(0, TallsFilaGirada(&m.ctx, r));
            const bool presa = r >= c.primera && r <= c.darrera;
            // The square's sides lie west and east of the grid and are dropped or kept by the frames;
            // a row not taken has an empty list.
            if (!presa)
            {
                EXPECT_EQ(0u, m.ctx.n_talls_girats) << r;
            }
        }
    }
}

TEST(TurnedGridRows, AtMostEightBeyondEachSideOfTheFrame)
{
    // Margin 20 around a raster from x 0 to 10: the grown grid runs from -20 to 30. The comb has 30
    // crossings west of the raster, 4 inside and 30 east of it.
    CONTEXT_MA m(50, 45, 1, -20, -20, TIRAFILA_MALLA_GIRADA, 0);
    m.ctx.marge = 20;
    m.Afegeix({Pinta(-15, 15)}, 1);
    m.Afegeix({Pinta(2.1, 2)}, 2);
    m.Afegeix({Pinta(11, 15)}, 3);
    // Row 20 is the first that the margin leaves; its centre line is y 4.5.
    ASSERT_EQ(0, TallsFilaGirada(&m.ctx, 19));
    EXPECT_EQ(0u, m.ctx.n_talls_girats);
    ASSERT_EQ(0, TallsFilaGirada(&m.ctx, 20));
    const PARELLS l = Llista(m);
    ASSERT_EQ(8u + 4u + 8u, l.size());
    // The 8 nearest west of the raster (x up to 0, shifted by 0.5) and the 8 nearest east.
    EXPECT_DOUBLE_EQ(-4 - 0.5, l[0].first);
    EXPECT_DOUBLE_EQ(-0.5 - 0.5, l[7].first);
    EXPECT_DOUBLE_EQ(2.1 - 0.5, l[8].first);
    EXPECT_DOUBLE_EQ(11 - 0.5, l[12].first);
    EXPECT_DOUBLE_EQ(14.5 - 0.5, l[19].first);
}

TEST(TurnedGridRows, TheListGrowsPastItsFirstSize)
{
    CONTEXT_MA m(1200, 3, 1, 0, 0, TIRAFILA_MALLA_GIRADA, 0);
    m.Afegeix({Pinta(0.25, 600)}, 1);
    ASSERT_EQ(0, TallsFilaGirada(&m.ctx, 1));
    const PARELLS l = Llista(m);
    ASSERT_EQ(1200u, l.size());
    EXPECT_GE(m.ctx.n_talls_girats_reservats, 1200u);
    for (size_t i = 1; i < l.size(); i++)
        ASSERT_LT(l[i - 1].first, l[i].first);
}
} // namespace

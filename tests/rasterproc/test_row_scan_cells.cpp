#include "hand_context.h"

#include "rasterproc/row_scan_cells.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kxtira;
using V = std::vector<std::string>;

namespace
{
TEST(CellWriters, OverwriteOrFirstComeFirstServed)
{
    double c = ValorNoDadaRaster;
    EXPECT_EQ(1, EscriuValorCellaBuida(&c, 5));
    EXPECT_EQ(5.0, c);
    EXPECT_EQ(0, EscriuValorCellaBuida(&c, 7));
    EXPECT_EQ(5.0, c);
    EXPECT_EQ(1, EscriuValorCella(&c, 7));
    EXPECT_EQ(7.0, c);
    // A burnt no-value leaves the cell empty for a later object.
    c = ValorNoDadaRaster;
    EXPECT_EQ(1, EscriuValorCellaBuida(&c, ValorNoDadaRaster));
    EXPECT_EQ(1, EscriuValorCellaBuida(&c, 3));
    EXPECT_EQ(3.0, c);
    // NaN and infinities are not empty.
    for (double v : {std::numeric_limits<double>::quiet_NaN(), -HUGE_VAL, HUGE_VAL})
    {
        c = v;
        EXPECT_EQ(0, EscriuValorCellaBuida(&c, 1));
    }
}

TEST(CellWriters, TwoObjectsOnOneCellAndWhoCountsIt)
{
    for (uint32_t flags : {TF_SOBREESCRIU, 0u})
    {
        CONTEXT_MA m(3, 1, 1, 0, 0, TIRAFILA_VERTEXS, flags);
        m.Afegeix({{1.5, 0.5}}, 10);
        m.Afegeix({{1.2, 0.7}}, 20);
        RasteritzaVertexsFila(&m.ctx, 0);
        EXPECT_EQ(flags ? 20.0 : 10.0, m.fila[1]);
        EXPECT_EQ(1u, m.objectes[0].n_celles);
        EXPECT_EQ(flags ? 1u : 0u, m.objectes[1].n_celles);
    }
}

TEST(RowGeometry, EdgesColumnsAndTolerances)
{
    DOC_RASTER d{};
    d.rows = 4, d.columns = 3, d.cell_X = 2, d.min_X = 10, d.min_Y = 100, d.max_X = 16;
    EXPECT_EQ(106.0, YInferiorFilaTiraFila(&d, 0));
    EXPECT_EQ(108.0, YSuperiorFilaTiraFila(&d, 0));
    EXPECT_EQ(101.0, YCentreFilaTiraFila(&d, 3));
    EXPECT_EQ(-1, ColumnaTiraFila(&d, 9)); // west of the grid: not column 0
    EXPECT_EQ(-2, ColumnaTiraFila(&d, 7.9));
    EXPECT_EQ(2, ColumnaTiraFila(&d, 15.9));
    EXPECT_EQ(0, ColumnaLimitadaTiraFila(&d, 7.9));
    EXPECT_EQ(2, ColumnaLimitadaTiraFila(&d, 99));
    EXPECT_TRUE(IgualsTolTiraFila(1e-15, -1e-15));
    EXPECT_TRUE(IgualsTolTiraFila(1e6, 1e6 + 1e-10));
    EXPECT_FALSE(IgualsTolTiraFila(1, 1 + 1e-12));
    EXPECT_FALSE(MenorClarTiraFila(1e6, 1e6 + 1e-10));
    EXPECT_TRUE(MenorOIgualTiraFila(1e6 + 1e-10, 1e6));
}

TEST(VertexRows, PointsOnEdgesOfTheGrid)
{
    CONTEXT_MA m(4, 4, 1, 0, 0, TIRAFILA_VERTEXS);
    // x exactly x1 is not burnt; x0 goes to column 0; a vertex on a row line goes north, on a
    // column line east.
    m.Afegeix({{4, 1.5, 0, 1.5, 2, 2, 4 - 1e-14, 3.5}});
    EXPECT_EQ(V({"1,2", "2,0"}), m.Executa(RasteritzaVertexsFila));
    EXPECT_EQ(2u, m.objectes[0].n_celles);
}

TEST(VertexRows, SquaresOfPointHalfSize)
{
    struct
    {
        double r, x, y;
        V celles;
    } casos[] = {
        // 1.5 cells at a cell's centre: four rows (the one whose lower edge the top reaches),
        // three columns (not the one whose left edge the right side reaches).
        {1.5, 5.5, 5.5, {"2,4", "2,5", "2,6", "3,4", "3,5", "3,6", "4,4", "4,5", "4,6", "5,4", "5,5", "5,6"}},
        {0.2, 5.5, 5.5, {"4,5"}},
        // Past the last column and left of x0.
        {1.5, 9.5, 0.5, {"7,8", "7,9", "8,8", "8,9", "9,8", "9,9"}},
        {1.5, 0.5, 9.5, {"0,0", "0,1", "1,0", "1,1"}},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.r);
        CONTEXT_MA m(10, 10, 1, 0, 0, TIRAFILA_VERTEXS);
        m.ctx.semicostat_punt = c.r;
        m.Afegeix({{c.x, c.y}});
        EXPECT_EQ(c.celles, m.Executa(RasteritzaVertexsFila));
    }
}

TEST(VertexRows, ClosedRingUnderKind6BurnsItsFirstVertexOnce)
{
    for (int32_t op : {TIRAFILA_VERTEXS, TIRAFILA_VERTEXS_SENSE_TANCAMENT})
    {
        CONTEXT_MA m(4, 4, 1, 0, 0, op, 0);
        m.Afegeix({{0.5, 0.5, 2.5, 0.5, 2.5, 2.5, 0.5, 0.5}, {3.5, 3.5}});
        V esperat = {"1,2", "3,0", "3,2"};
        if (op == TIRAFILA_VERTEXS) esperat.insert(esperat.begin(), "0,3");
        EXPECT_EQ(esperat, m.Executa(RasteritzaVertexsFila));
        // Kind 6 also leaves out the single vertex of the second part.
        EXPECT_EQ(op == TIRAFILA_VERTEXS ? 4u : 3u, m.objectes[0].n_celles);
    }
}
} // namespace

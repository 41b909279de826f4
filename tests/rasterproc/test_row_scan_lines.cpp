#include "hand_context.h"

#include "rasterproc/row_scan_lines.h"

#include <gtest/gtest.h>

using namespace kxtira;
using V = std::vector<std::string>;

namespace
{
// Cells of row `fila` written by one segment.
V SegmentAFila(CONTEXT_MA &m, std::vector<double> p, int32_t fila)
{
    OBJECTE_TIRAFILA &o = m.Afegeix({p});
    std::fill(m.fila.begin(), m.fila.end(), ValorNoDadaRaster);
    RasteritzaSegmentFila(&m.ctx, &o, o.vertexs, nullptr, o.vertexs + 2, nullptr,
                          YInferiorFilaTiraFila(&m.doc, fila), YCentreFilaTiraFila(&m.doc, fila),
                          YSuperiorFilaTiraFila(&m.doc, fila));
    V r;
    for (int32_t c = 0; c < m.doc.columns; c++)
        if (m.fila[c] != ValorNoDadaRaster) r.push_back(std::to_string(c));
    return r;
}

TEST(SegmentRows, CentreRuleBetweenLoAndHi)
{
    // Row 5 spans y 4 to 5; the segment meets y 4 at x 2.3 and y 5 at x 5.2, its ends outside.
    const std::vector<double> p = {2.3 - 2.9, 3, 5.2 + 2.9, 6};
    CONTEXT_MA centre(10, 10);
    EXPECT_EQ(V({"2", "3", "4"}), SegmentAFila(centre, p, 5));
    CONTEXT_MA tot(10, 10, 1, 0, 0, TIRAFILA_LINIES, TF_SOBREESCRIU | TF_40000);
    EXPECT_EQ(V({"2", "3", "4", "5"}), SegmentAFila(tot, p, 5));
    // Shorter than a cell and passing no centre: nothing of its own.
    CONTEXT_MA curt(10, 10);
    EXPECT_EQ(V(), SegmentAFila(curt, {2.6, 4.2, 3.4, 4.4}, 5));
    // Wholly west of the grid or at its east edge.
    CONTEXT_MA fora(10, 10);
    EXPECT_EQ(V(), SegmentAFila(fora, {-5, 4.2, -0.1, 4.4}, 5));
    EXPECT_EQ(V(), SegmentAFila(fora, {10, 4.2, 12, 4.4}, 5));
}

TEST(LineRows, HorizontalSegmentsOnRowLinesGoNorth)
{
    CONTEXT_MA m(10, 10);
    m.Afegeix({{0.5, 4, 3.5, 4}});
    EXPECT_EQ(V({"5,0", "5,1", "5,2", "5,3"}), m.Executa(RasteritzaLiniesFila));
    EXPECT_EQ(4u, m.objectes[0].n_celles);
}

TEST(LineRows, SteepSegmentsAndVertexCellsOnce)
{
    // From a vertex inside row 1 to one three rows below; and a 45 degree segment.
    CONTEXT_MA m(10, 10);
    m.Afegeix({{1.5, 8.5, 2.5, 5.5}}, 1);
    m.Afegeix({{5.5, 0.5, 8.5, 3.5}}, 2);
    EXPECT_EQ(V({"1,1", "2,1", "3,2", "4,2", "6,8", "7,7", "8,6", "9,5"}), m.Executa(RasteritzaLiniesFila));
    EXPECT_EQ(4u, m.objectes[0].n_celles);
    EXPECT_EQ(4u, m.objectes[1].n_celles);
}

TEST(LineRows, SteepSegmentsThatDoNotReachTheCentreLineAddNoCell)
{
    // The segment ends in row 4 above its centre line: the line under the centre line would be in
    // column 0, which the segment never enters.
    CONTEXT_MA m(5, 5);
    m.Afegeix({{1.05, 0.9, 1.3, 1.9}});
    EXPECT_EQ(V({"3,1", "4,1"}), m.Executa(RasteritzaLiniesFila));
}

TEST(LineRows, FlatSpansWestOfTheGridStayOutOfIt)
{
    // In row 4 the segment runs from x -1.5 to -0.5: column 0 is not touched, also with 0x40000.
    CONTEXT_MA m(5, 5, 1, 0, 0, TIRAFILA_LINIES, TF_SOBREESCRIU | TF_40000);
    m.Afegeix({{-1.5, 0, 3.5, 5}});
    const V celles = m.Executa(RasteritzaLiniesFila);
    EXPECT_EQ(V({"0,2", "0,3", "1,1", "1,2", "2,0", "2,1", "3,0"}), celles);
}

TEST(LineRows, RingsLeaveTheirClosingVertexOut)
{
    const std::vector<double> anell = {0.5, 0.5, 3.5, 0.5, 3.5, 3.5, 0.5, 3.5, 0.5, 0.5};
    CONTEXT_MA linies(5, 5), anells(5, 5, 1, 0, 0, TIRAFILA_ANELLS);
    linies.Afegeix({anell});
    anells.Afegeix({anell});
    const V celles = linies.Executa(RasteritzaLiniesFila);
    EXPECT_EQ(celles, anells.Executa(RasteritzaLiniesFila));
    EXPECT_EQ(12u, celles.size());
    EXPECT_EQ(13u, linies.objectes[0].n_celles);
    EXPECT_EQ(12u, anells.objectes[0].n_celles);
}

TEST(LineRows, OutlinesOfKind0TakeTheSecondValue)
{
    CONTEXT_MA m(5, 5, 1, 0, 0, TIRAFILA_POLIGONS_I_CONTORNS);
    m.Afegeix({{0.5, 0.5, 3.5, 0.5}}, 1, 7);
    m.Executa(RasteritzaLiniesFila);
    EXPECT_EQ(0u, m.objectes[0].n_celles);
    EXPECT_EQ(4u, m.objectes[0].n_contorn);
}

TEST(LineRows, SnappingMovesTheObjectsVertices)
{
    CONTEXT_MA m(10, 10, 1, 0, 0, TIRAFILA_LINIES, TF_SOBREESCRIU | TF_10000);
    OBJECTE_TIRAFILA &o = m.Afegeix({{0.2, 0.3, 3.9, 2.2}});
    const V celles = m.Executa(RasteritzaLiniesFila);
    const double esperat[4] = {0.5, 0.5, 3.5, 2.5};
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(esperat[k], m.objectes[0].vertexs[k]) << k;
    (void)o;
    // The line between the centres: (0.5, 0.5) to (3.5, 2.5).
    EXPECT_EQ(V({"7,3", "8,1", "8,2", "9,0"}), celles);
}

TEST(LineRows, HeightRangeOfAFlatSegment)
{
    CONTEXT_MA m(10, 10, 1, 0, 0, TIRAFILA_LINIES, TF_SOBREESCRIU | TF_ALCADES);
    m.Afegeix({{0.5, -0.5, 8.5, 1.5}}, ValorNoDadaRaster, VALOR_SENSE_VALOR_TIRAFILA, {0, 80});
    std::fill(m.fila.begin(), m.fila.end(), ValorNoDadaRaster);
    RasteritzaLiniesFila(&m.ctx, 9);
    // Columns 2 to 5 are taken; heights 10 (x - 0.5) at their centres.
    EXPECT_EQ(50.0, m.objectes[0].valor);
    EXPECT_EQ(20.0, m.objectes[0].valor2);
    EXPECT_EQ(ValorNoDadaRaster, m.fila[3]); // nothing written by segments in heights mode
}

TEST(LineRows, HeightOnACrossing)
{
    EXPECT_EQ(15.0, InterpolaZTall(10, 0, 20, 2, 1));
    EXPECT_EQ(-1e300, InterpolaZTall(-1e300, 0, 20, 2, 1));
    EXPECT_EQ(-1e300, InterpolaZTall(10, 0, -1e300, 2, 1));
    EXPECT_EQ(10.0, InterpolaZTall(10, 3, 20, 3, 1));
}
} // namespace

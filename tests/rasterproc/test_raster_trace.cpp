// The boundary tracing of the raster-to-vector conversion on small grids given in memory: the
// arcs and nodes of the simple shapes, and the invariants of every traced result on random grids
// with NaN and no-data cells.
#include "raster_trace_fixture.h"

#include <random>

using namespace kxrv;

namespace
{
class TracaFronteresTest : public ::testing::Test
{
  protected:
    std::filesystem::path dir = KxCarpetaPrivadaProva("kx_rv_");
    std::string Arcs() const { return (dir / "sortida.arc").string(); }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// A grid of one band whose cell at row f and column c holds valor(f, c).
template <class VALOR> GRAELLA GraellaDe(int32_t columnes, int32_t files, VALOR valor)
{
    GRAELLA g;
    g.columnes = columnes;
    g.files = files;
    for (int32_t f = 0; f < files; f++)
        for (int32_t c = 0; c < columnes; c++)
            g.celles.push_back(valor(f, c));
    return g;
}

TEST_F(TracaFronteresTest, UniformRasterIsOneRingWithOneNode)
{
    const GRAELLA g = Graella({{5, 5, 5}, {5, 5, 5}});
    const TRACAT t = Traca(g, Arcs());
    ComprovaTracat(g, t);
    ASSERT_EQ(1u, t.arcs.size());
    ASSERT_EQ(1u, t.nodes.size());
    EXPECT_EQ(0u, t.arcs[0].node_ini);
    EXPECT_EQ(0u, t.arcs[0].node_fi);
    EXPECT_EQ(5u, t.arcs[0].n_vertexs); // four corners and the first again
    EXPECT_DOUBLE_EQ(2 * (3 * 1.0 + 2 * 2.0), t.arcs[0].longitud);
    EXPECT_EQ(0.0, t.env_nodes.MinX);
    EXPECT_EQ(4.0, t.env_nodes.MinY); // the north-west corner
}

TEST_F(TracaFronteresTest, OneDifferentCellGivesTwoRings)
{
    const GRAELLA g = Graella({{1, 1, 1}, {1, 2, 1}, {1, 1, 1}});
    const TRACAT t = Traca(g, Arcs());
    ComprovaTracat(g, t);
    ASSERT_EQ(2u, t.arcs.size());
    ASSERT_EQ(2u, t.nodes.size());
    for (size_t a = 0; a < 2; a++)
    {
        EXPECT_EQ(t.arcs[a].node_ini, t.arcs[a].node_fi);
        EXPECT_EQ(5u, t.arcs[a].n_vertexs);
    }
}

TEST_F(TracaFronteresTest, CheckerboardCornerIsANodeOfFourArcs)
{
    const GRAELLA g = Graella({{1, 2}, {2, 1}});
    const TRACAT t = Traca(g, Arcs());
    ComprovaTracat(g, t);
    size_t de_quatre = 0;
    for (const NODE_TRACAT &n : t.nodes)
        de_quatre += n.n_arcs == 4;
    EXPECT_EQ(1u, de_quatre);
}

TEST_F(TracaFronteresTest, ShapesKeepTheInvariants)
{
    const std::vector<std::vector<std::vector<double>>> casos = {
        {{1}},
        {{1, 2, 3}},
        {{1}, {2}, {3}},
        {{1, 1, 2, 2}, {1, 1, 2, 2}}, // a boundary from edge to edge: two nodes of three arcs
        {{1, 1, 1, 1, 1},
         {1, 2, 2, 2, 1},
         {1, 2, 1, 2, 1},
         {1, 2, 2, 2, 1},
         {1, 1, 1, 1, 1}}, // lake with island
        {{3, 3, 3, 3}, {3, 1, 1, 3}, {3, 1, 1, 3}, {3, 3, 3, 3}},
        {{1, 2, 1, 2}, {2, 1, 2, 1}, {1, 2, 1, 2}},
        {{1, 1, 1}, {1, 2, 1}, {1, 1, 2}}, // touching at one corner only
        {{1, 2, 2}, {2, 2, 1}, {2, 1, 1}},
        {{ND, 1, ND}, {1, ND, 1}, {ND, 1, ND}},
        {{1, 1, 1, 1}, {2, 2, 2, 1}, {1, 1, 2, 1}, {1, 2, 2, 1}, {1, 1, 1, 1}}, // a serpentine
    };
    for (size_t i = 0; i < casos.size(); i++)
    {
        SCOPED_TRACE(i);
        const GRAELLA g = Graella(casos[i]);
        ComprovaTracat(g, Traca(g, Arcs()));
        ComprovaTracat(g, Traca(g, Arcs(), RV_CONTORN_NODATA), RV_CONTORN_NODATA);
    }
}

TEST_F(TracaFronteresTest, BoundaryFromEdgeToEdgeHasTwoNodesOfThreeArcs)
{
    const GRAELLA g = Graella({{1, 1, 2, 2}, {1, 1, 2, 2}});
    const TRACAT t = Traca(g, Arcs());
    ComprovaTracat(g, t);
    ASSERT_EQ(2u, t.nodes.size());
    EXPECT_EQ(3u, t.nodes[0].n_arcs);
    EXPECT_EQ(3u, t.nodes[1].n_arcs);
}

TEST_F(TracaFronteresTest, AllNoDataTracesNothing)
{
    const GRAELLA g = Graella({{ND, ND}, {ND, ND}});
    const TRACAT t = Traca(g, Arcs());
    ComprovaTracat(g, t);
    EXPECT_TRUE(t.arcs.empty());
    EXPECT_TRUE(t.nodes.empty());
}

TEST_F(TracaFronteresTest, OutlineIgnoresValueChanges)
{
    const GRAELLA g = Graella({{1, 2, 3}, {4, 5, 6}});
    const TRACAT t = Traca(g, Arcs(), RV_CONTORN_NODATA);
    ComprovaTracat(g, t, RV_CONTORN_NODATA);
    EXPECT_EQ(1u, t.arcs.size());
}

// NaN is one region of its own: NaN cells next to numbers make boundaries, NaN next to NaN none.
TEST_F(TracaFronteresTest, NaNEqualsOnlyNaN)
{
    const double nan = std::nan("");
    const GRAELLA g = Graella({{nan, nan, 1}, {nan, 1, 1}});
    const TRACAT t = Traca(g, Arcs());
    ComprovaTracat(g, t);
    EXPECT_EQ(2u, t.nodes.size());
}

TEST_F(TracaFronteresTest, SeveralBandsDifferWhenAnyBandDiffers)
{
    GRAELLA g = Graella({{1, 1}, {1, 1}});
    g.n_bandes = 2;
    for (double v : {7.0, 7.0, 8.0, 7.0})
        g.celles.push_back(v);
    const TRACAT t = Traca(g, Arcs());
    ComprovaTracat(g, t);
    EXPECT_EQ(3u, t.arcs.size());
}

// More open chains than the first capacity of their array (a crack at every column), and a second
// row that closes them: the array grows with chains on both sides of the place being traced.
TEST_F(TracaFronteresTest, ManyOpenChainsGrowTheirArray)
{
    const GRAELLA g = GraellaDe(50401, 2, [](int32_t f, int32_t c) { return f == 1 ? 9 : c % 2; });
    const TRACAT t = Traca(g, Arcs());
    ComprovaTracat(g, t);
}

// A boundary from the top edge to the bottom beside thousands of short ones: its nodes wait for it
// while the others are made, finished and written, and take their place in the node records once it
// ends.
TEST_F(TracaFronteresTest, NodesThatWaitLongKeepTheirPlace)
{
    const GRAELLA g = GraellaDe(3, 3000, [](int32_t f, int32_t c) { return c == 0 ? 3 + f % 2 : c; });
    const TRACAT t = Traca(g, Arcs());
    ComprovaTracat(g, t);
}

// Random grids of 2 to 12 classes with NaN and no-data cells; KX_RV_ITERACIONS runs it longer.
TEST_F(TracaFronteresTest, RandomGridsNeverReachAnInconsistentState)
{
    const char *n = getenv("KX_RV_ITERACIONS");
    const int iteracions = n ? atoi(n) : 120;
    std::mt19937 rng(107);
    for (int it = 0; it < iteracions; it++)
    {
        GRAELLA g;
        g.columnes = 1 + static_cast<int32_t>(rng() % 20);
        g.files = 1 + static_cast<int32_t>(rng() % 20);
        g.n_bandes = 1 + (rng() % 4 == 0);
        const int classes = 2 + static_cast<int>(rng() % 11);
        const uint32_t opcions = rng() % 5 == 0 ? RV_CONTORN_NODATA : 0;
        for (size_t i = 0; i < static_cast<size_t>(g.columnes) * g.files * g.n_bandes; i++)
        {
            const int v = static_cast<int>(rng() % (classes + 2));
            g.celles.push_back(v == classes ? ND : v == classes + 1 ? std::nan("") : v);
        }
        SCOPED_TRACE(it);
        ComprovaTracat(g, Traca(g, Arcs(), opcions), opcions);
        if (HasFatalFailure()) return;
    }
}
} // namespace

// Cutting arcs of the "cadena" layer with segments of a line being inserted: crossings, vertex on
// vertex, parallel stretches and snapping, in test mode (codes and points, nothing changed) and in
// real mode (the arc split, the line's vertices and flags, the nodes reached).
#include "edit_fixture.h"

#include "edit/edit_files.h"
#include "edit/segment_cut.h"
#include "vector/topology_index.h"

#include <cmath>
#include <vector>

using namespace kxedit;

namespace
{
class TallTest : public EditTest
{
  protected:
    std::string arc;
    INDEX_TOPOLOGIC idx{};
    LINIA_INSERCIO linia{};
    CONJUNT_U32 nodes{};

    void SetUp() override
    {
        EditTest::SetUp();
        if (HasFatalFailure()) return;
        arc = GeneraCapa("cadena", "c");
        for (const char *f : {"c.pol", "cP.dbf", "cP.rel"})
            fs::remove(Capa(f));
        ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &idx));
    }
    void TearDown() override
    {
        AlliberaLiniaInsercio(&linia);
        AlliberaConjuntU32(&nodes);
        AlliberaIndexTopologic(&idx);
        EditTest::TearDown();
    }
    // Segment k of the line `punts` against segment i of arc a; the result, then the code and the
    // point in test mode.
    int Talla(const std::vector<PUNT_2D> &punts, uint32_t &k, uint32_t a, uint32_t i, bool prova,
              uint32_t *codi = nullptr, PUNT_2D *punt = nullptr)
    {
        AlliberaLiniaInsercio(&linia);
        IniciaLiniaInsercio(&linia, static_cast<uint32_t>(punts.size()), punts.data());
        std::vector<PUNT_2D> v;
        FITXER_EDICIO f(arc.c_str(), "rb");
        EXPECT_TRUE(
            LlegeixVertexsEdicio(f, arc.c_str(), idx.arcs[a].offset_vertexs, idx.arcs[a].n_vertexs, v));
        double dx = v[i + 1].x - v[i].x, dy = v[i + 1].y - v[i].y;
        return TallaArcAmbSegment(nullptr, arc.c_str(), nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                                  nullptr, &idx, v.data(), &linia, &k, i, a, dx, dy, std::fabs(dx) <= 1e-5,
                                  &nodes, nullptr, prova ? 1 : 0, codi, punt);
    }
    std::vector<uint32_t> Flags(const uint32_t *f) const
    {
        return std::vector<uint32_t>(f, f + linia.n_vertexs);
    }
};

TEST_F(TallTest, TestModeClassifiesEveryContactAndChangesNothing)
{
    auto abans = Fotografia();
    // Arc 4 runs from (30, 0) to (40, 0); arc 3 from (30, 0) up to (30, 10).
    struct
    {
        std::vector<PUNT_2D> linia;
        uint32_t a;
        int resultat;
        uint32_t codi;
        PUNT_2D punt;
    } casos[] = {
        {{{35, -5}, {35, 5}}, 4, 1, CONTACTE_CREUAMENT, {}},       // vertical line across the middle
        {{{32, -2}, {38, 2}}, 4, 1, CONTACTE_CREUAMENT, {}},       // oblique
        {{{32, 1}, {38, 5}}, 4, 0, 0, {}},                         // the line's extension only
        {{{35, 5}, {35, 0}}, 4, 1, CONTACTE_CREUAMENT, {}},        // the line ends on the arc
        {{{35, 5}, {35, 0.000001}}, 4, 1, CONTACTE_CREUAMENT, {}}, // ... once snapped
        {{{40, 5}, {40, 0}}, 4, 1, CONTACTE_EXTREM_COMU, {40, 0}}, // end on end
        {{{30, 0}, {40, 0}}, 4, 1, CONTACTE_COMPARTEIX_TRAM, {}},  // the same segment
        {{{34, 0}, {36, 0}}, 4, 1, CONTACTE_COMPARTEIX_TRAM, {}},  // a stretch of it
        {{{45, 0}, {50, 0}}, 4, 0, 0, {}},                         // one line, no overlap
        {{{40, 0}, {50, 0}}, 4, 1, CONTACTE_COMPARTEIX_TRAM, {}},  // the line starts where the arc ends
        {{{20, 0}, {30, 0}}, 4, 1, CONTACTE_EXTREM_COMU, {30, 0}}, // the line ends where the arc starts
        {{{30, 2}, {30, 8}}, 3, 1, CONTACTE_COMPARTEIX_TRAM, {}},  // vertical, inside arc 3
        {{{31, 2}, {31, 8}}, 3, 0, 0, {}},                         // vertical, beside it
    };
    for (const auto &c : casos)
    {
        uint32_t k = 0, codi = 99;
        PUNT_2D p{-1, -1};
        EXPECT_EQ(c.resultat, Talla(c.linia, k, c.a, 0, true, &codi, &p))
            << c.linia[0].x << "," << c.linia[0].y;
        EXPECT_EQ(c.codi, codi) << c.linia[0].x << "," << c.linia[0].y;
        if (c.codi == CONTACTE_EXTREM_COMU)
        {
            EXPECT_EQ(c.punt.x, p.x);
        }
        EXPECT_EQ(0u, k);
    }
    // The vertex 1e-6 off the arc's line was moved onto it.
    uint32_t k = 0;
    Talla({{35, 5}, {35, 0.000001}}, k, 4, 0, true);
    EXPECT_EQ(0.0, linia.vertexs[1].y);
    EXPECT_EQ(abans, Fotografia());
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(TallTest, ACrossingSplitsTheArcAndCutsTheLine)
{
    uint32_t k = 0;
    ASSERT_EQ(1, Talla({{35, -5}, {35, 5}}, k, 4, 0, false));
    EXPECT_EQ(1u, k);
    ASSERT_EQ(3u, linia.n_vertexs);
    EXPECT_EQ(0.0, linia.vertexs[1].y);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 0}), Flags(linia.vertex_tall));
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 1}), Flags(linia.segment_nou));
    EXPECT_EQ("OK\n3 10 [(30.0, 0.0), (35.0, 0.0)] []\n10 5 [(35.0, 0.0), (40.0, 0.0)] []\n",
              Comprova("c", {"arc=4", "arc=10"}));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(TallTest, VertexOnVertexAndParallelStretches)
{
    // The line meets the interior vertex (25, 1) of arc 2 and runs along the arc on both sides of
    // it: no split; the line's vertex there is marked.
    uint32_t k = 0;
    EXPECT_EQ(2, Talla({{27.5, 0.5}, {25, 1}, {23, 1}}, k, 2, 1, false));
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 0}), Flags(linia.vertex_tall));
    // Crossing it instead splits arc 2 there.
    k = 0;
    EXPECT_EQ(1, Talla({{25, 5}, {25, 1}, {28, -3}}, k, 2, 1, false));
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 0}), Flags(linia.vertex_tall));
    EXPECT_EQ("OK\n2 10 [(20.0, 0.0), (22.0, 1.0), (25.0, 1.0)] []\n", Comprova("c", {"arc=2"}));
    AlliberaIndexTopologic(&idx);
    ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &idx));

    // The same segment: it lies on the arc.
    k = 0;
    EXPECT_EQ(2, Talla({{30, 0}, {40, 0}}, k, 4, 0, false));
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), Flags(linia.segment_nou));
    // Beyond the arc's high end: its vertex goes into the line, the part on the arc marked 0, the
    // node at (40, 0) recorded.
    k = 0;
    EXPECT_EQ(2, Talla({{30, 0}, {45, 0}}, k, 4, 0, false));
    ASSERT_EQ(3u, linia.n_vertexs);
    EXPECT_EQ(40.0, linia.vertexs[1].x);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 1}), Flags(linia.segment_nou));
    EXPECT_EQ(1u, k);
    // The nodes reached: the new pseudo-node at (25, 1), then node 5.
    EXPECT_EQ((std::vector<uint32_t>{10, 5}),
              std::vector<uint32_t>(nodes.elements, nodes.elements + nodes.n));
    EXPECT_EQ("OK\n", Comprova("c"));
    EXPECT_TRUE(Caixes().empty());
}
} // namespace

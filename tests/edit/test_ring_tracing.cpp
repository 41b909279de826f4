// Rings traced through a pool of arc-list entries by the sharpest turn to the right, and rings
// oriented for their kind, on the grid and island layers of the polygon tests; polygon records
// rebuilt from arc lists.
#include "polygon_layer_fixture.h"

#include "edit/edit_files.h"
#include "edit/polygon_records.h"
#include "edit/ring_tracing.h"
#include "vector/topology_index.h"

#include <algorithm>
#include <cstdlib>

using namespace kxedit;

class RecorreAnellTest : public CapaPoligonsTest
{
  protected:
    static std::string Text(const std::vector<ENTRADA_LLISTA_ARCS> &v)
    {
        std::string r;
        for (const auto &e : v)
            r += std::to_string(e.indicadors) + ":" + std::to_string(e.arc) + " ";
        return r;
    }
};

// From the west side of the south-west square, at the node where the two squares meet the walk
// turns right into their shared arc rather than going on east: the south-west ring comes out and
// the south-east entries stay in the pool.
TEST_F(RecorreAnellTest, SharpestRightTurn)
{
    Genera("graella");
    std::vector<ENTRADA_LLISTA_ARCS> pool = {{1, 6}, {1, 2}, {5, 8}, {7, 0}, {1, 8}, {1, 3}, {5, 10}, {7, 1}};
    std::stable_sort(pool.begin(), pool.end(), [](const auto &a, const auto &b) { return a.arc < b.arc; });
    const uint32_t inici = static_cast<uint32_t>(
        std::find_if(pool.begin(), pool.end(), [](const auto &e) { return e.arc == 6; }) - pool.begin());
    FITXER_EDICIO fa(arc.c_str(), "rb");
    std::string nod = arc.substr(0, arc.size() - 4) + ".nod";
    FITXER_EDICIO fn(nod.c_str(), "rb");
    std::vector<ENTRADA_LLISTA_ARCS> sortida;
    std::vector<uint32_t> buffer;
    ASSERT_EQ(0, RecorreAnellPerAngleMinim(sortida, pool, inici, 1, idx.arcs, idx.nodes, fa, fn, buffer));
    EXPECT_EQ("1:6 1:2 5:8 7:0 ", Text(sortida));
    EXPECT_EQ("7:1 1:3 1:8 5:10 ", Text(pool));
}

// Orientation: a clockwise square is right as an outer ring and reversed as a hole; a ring of one
// closed arc only has its direction bit toggled.
TEST_F(RecorreAnellTest, Orientation)
{
    Genera("graella");
    FITXER_EDICIO fa(arc.c_str(), "rb");
    std::vector<ENTRADA_LLISTA_ARCS> sw = {{1, 6}, {1, 2}, {5, 8}, {7, 0}};
    EXPECT_EQ(0, OrientaAnell(sw.data(), 4, 1, fa, idx.arcs));
    EXPECT_EQ(1, OrientaAnell(sw.data(), 4, 0, fa, idx.arcs));
    EXPECT_EQ("1:0 1:8 5:2 7:6 ", Text(sw));
    EXPECT_EQ(0, OrientaAnell(sw.data(), 4, 0, fa, idx.arcs));

    AlliberaIndexTopologic(&idx);
    fs::remove_all(dir / "capa");
    Genera("forat");
    FITXER_EDICIO fb(arc.c_str(), "rb");
    std::vector<ENTRADA_LLISTA_ARCS> u = {{3, 0}};
    EXPECT_EQ(0, OrientaAnell(u.data(), 1, 1, fb, idx.arcs));
    EXPECT_EQ(1, OrientaAnell(u.data(), 1, 0, fb, idx.arcs));
    EXPECT_EQ("7:0 ", Text(u));
}

// The record of an arc list: counts, envelope, perimeter and signed area; a hole's ring counts
// against the area; the empty list gives the empty envelope.
TEST_F(RecorreAnellTest, RecordFromAList)
{
    Genera("forat");
    FITXER_EDICIO fa(arc.c_str(), "rb");
    const ENTRADA_LLISTA_ARCS l[] = {{3, 0}, {6, 1}};
    REGISTRE_POLIGON r{};
    uint32_t nv = 0;
    ASSERT_EQ(0, CalculaRegistrePoligon(&r, &nv, nullptr, nullptr, nullptr, l, 2, idx.arcs, fa, false));
    EXPECT_EQ(2u, r.n_arcs);
    EXPECT_EQ(1u, r.n_parts);
    EXPECT_EQ(1u, r.n_anells_exteriors);
    EXPECT_EQ(160.0, r.perimetre);
    EXPECT_EQ(800.0, r.area);
    EXPECT_EQ(10u, nv);
    EXPECT_EQ(30.0, r.envolupant.MaxX);
    ASSERT_EQ(0, CalculaRegistrePoligon(&r, &nv, nullptr, nullptr, nullptr, l, 0, idx.arcs, fa, false));
    EXPECT_EQ(0u, r.n_arcs);
    EXPECT_GT(r.envolupant.MinX, r.envolupant.MaxX);
}

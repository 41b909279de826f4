// One arc vertex rewritten in place: the place, the heights (a constant list made per-vertex only
// when the new ones differ, widening to more heights per vertex), the length fields, the
// envelopes of the arc, the header and the side polygons, and the crossing and collapse reports;
// the layer checked by the independent checker after each.
#include "edit_fixture.h"

#include "edit/index_writers.h"
#include "edit/topological_fields.h"
#include "edit/vertex_rewrite.h"
#include "edit/edit_files.h"
#include "vector/topology_index.h"
#include "vector/vector_header.h"

using namespace kxedit;

class CanviaVertexTest : public EditTest
{
  protected:
    INDEX_TOPOLOGIC idx{};
    uint8_t tallar = 9, col_lapse = 9;
    void TearDown() override
    {
        AlliberaIndexTopologic(&idx);
        EditTest::TearDown();
    }
    // Rewrites vertex v of arc a of the layer "capa/rius" as the move does: the records and the
    // header written back from the index afterwards.
    int Canvia(uint32_t a, uint32_t v, const PUNT_2D *p, const std::vector<double> &z = {},
               bool amb_pol = true, uint8_t canvia_node = 0, uint32_t node = 0, uint8_t inici = 0)
    {
        const std::string cami = Nom(fs::path("capa") / "rius.arc"), pol = Nom(fs::path("capa") / "rius.pol");
        AlliberaIndexTopologic(&idx);
        EXPECT_EQ(0, CarregaIndexTopologic(nullptr, cami.c_str(), &idx));
        FITXER_EDICIO f(cami.c_str(), "r+b");
        CAPCALERA_VECTOR cap;
        EXPECT_EQ(0, LlegeixCapcaleraVector(f, "arc", &cap));
        TAULA_EDICIO t(cami.c_str(), nullptr, nullptr);
        uint32_t ini = 0, fi = 0, la = 0, lae = 0;
        EXPECT_EQ(0, DonaCampsTopologicsArc(t.handle(), nullptr, &ini, &fi, &la, &lae));
        int r = CanviaVertexArc(amb_pol ? pol.c_str() : nullptr, cami.c_str(), f, a, v, p,
                                z.empty() ? nullptr : z.data(), static_cast<uint32_t>(z.size()), nullptr,
                                &idx, &cap.envolupant, t.bd(), la, lae, ini, fi, canvia_node, node, inici,
                                &tallar, &col_lapse, nullptr, nullptr);
        EXPECT_EQ(0, EscriuRegistresArcsIndex(f, &idx));
        EXPECT_EQ(0, EscriuCapcaleraVector(f, &cap));
        return r;
    }
    std::string Poligon(uint32_t p) const
    {
        return Python(
            "import struct\nd = open(r'" + Capa("rius.pol").string() +
            "', 'rb').read()\nn = struct.unpack_from('<I', d, 40)[0]\n"
            "print(struct.unpack_from('<4d', d, 8), struct.unpack_from('<4d', d, 48 + 8 * 10 + 64 * " +
            std::to_string(p) + "))\n");
    }
};

TEST_F(CanviaVertexTest, InteriorVertexMovedOutward)
{
    GeneraCapa("deu");
    const std::string pol0 = Poligon(0), pol2 = Poligon(2);
    // Arc 3 runs down x = 0 with polygon 1 on its side; its vertex (0, 5) goes out to (-3, 5).
    const PUNT_2D p{-3, 5};
    ASSERT_EQ(0, Canvia(3, 2, &p));
    EXPECT_EQ(0, tallar);
    EXPECT_EQ(0, col_lapse);
    EXPECT_EQ("OK\n3 0 [(0.0, 10.0), (0.0, 7.5), (-3.0, 5.0), (0.0, 2.5), (0.0, 0.0)] []\n",
              Comprova("rius", {"arc=3"}));
    // Polygon 1 and the header grew; polygon 0 (the universe) and polygon 2 did not.
    EXPECT_EQ("(-3.0, 50.0, -5.0, 20.0) (-3.0, 10.0, 0.0, 10.0)\n", Poligon(1));
    EXPECT_EQ(pol0.substr(pol0.find(") (")), Poligon(0).substr(Poligon(0).find(") (")));
    EXPECT_EQ(pol2.substr(pol2.find(") (")), Poligon(2).substr(Poligon(2).find(") (")));
}

TEST_F(CanviaVertexTest, CrossingAndCollapseReports)
{
    GeneraCapa("deu");
    // Arc 3's vertex (0, 5) pushed to x = 12 crosses arcs 1 and 4.
    const PUNT_2D dins{12, 5};
    ASSERT_EQ(0, Canvia(3, 2, &dins));
    EXPECT_EQ(1, tallar);
    EXPECT_EQ(0, col_lapse);
    // Arc 0 (node 0 has two arcs) shrunk onto its start: a collapse.
    GeneraCapa("deu");
    const PUNT_2D origen{0, 0};
    ASSERT_EQ(0, Canvia(0, 1, &origen));
    EXPECT_EQ(1, tallar);
    EXPECT_EQ(1, col_lapse);
}

namespace
{
struct CAS_CANVI_ALCADES
{
    const char *k;
    std::vector<double> z;
    const char *esperat; // the heights of arc 0 afterwards
    const char *arc9;    // the start of arc 9's heights, which must not move
};
} // namespace

class CanviaAlcadesTest : public CanviaVertexTest
{
  protected:
    void Executa(const std::vector<CAS_CANVI_ALCADES> &casos)
    {
        for (const CAS_CANVI_ALCADES &c : casos)
        {
            GeneraCapa("deu", "rius", c.k);
            const auto abans = Fotografia();
            ASSERT_EQ(0, Canvia(0, 1, nullptr, c.z));
            const std::string r = Comprova("rius", {"arc=0", "arc=9"});
            EXPECT_EQ(0u, r.rfind("OK\n", 0)) << c.k << r;
            EXPECT_NE(std::string::npos, r.find(std::string(c.esperat) + "\n")) << c.k << r;
            EXPECT_NE(std::string::npos, r.find(c.arc9)) << c.k << r;
            // Only the ".arc" changed.
            const auto despres = Fotografia();
            for (const auto &[nom, bytes] : abans)
            {
                if (nom == "rius.arc") continue;
                EXPECT_EQ(bytes, despres.at(nom)) << nom;
            }
        }
    }
};

TEST_F(CanviaAlcadesTest, ConstantList)
{
    Executa({
        // The same constant list: nothing changes.
        {"-2", {1000.0, 1000.5}, "[1000.0, 1000.5]", "[1009.0, 1009.5]"},
        // Other heights: per-vertex, the other vertex keeping the constant values.
        {"-2", {7.0, 8.0}, "[1000.0, 1000.5, 7.0, 8.0]", "[1009.0, 1009.5]"},
    });
}

TEST_F(CanviaAlcadesTest, PerVertexLists)
{
    Executa({
        // Three heights on a layer of one per vertex: every vertex widened, -1e300 in new places.
        {"1", {1.0, 2.0, 3.0}, "[10.0, -1e+300, -1e+300, 1.0, 2.0, 3.0]", "[910.0"},
        // Fewer heights than the width: the rest of the vertex's places are missing.
        {"2", {5.0}, "[10.0, 10.25, 5.0, -1e+300]", "[910.0, 910.25"},
        // An arc without heights in a layer with a height section gets a list of its own.
        {"0", {4.0}, "[-1e+300, 4.0]", "] []"},
    });
}

TEST_F(CanviaVertexTest, EndNodeRepointed)
{
    GeneraCapa("deu");
    // Arc 4's end vertex takes node 5's number in its records and its arc record (the move
    // handles the node lists; here only the arc's own data).
    const PUNT_2D p{20, 10};
    ASSERT_EQ(0, Canvia(4, 1, &p, {}, false, 1, 5, 0));
    EXPECT_EQ(5u, idx.arcs[4].node_fi);
    const std::string r = Comprova("rius", {"taula=A.dbf:NODE_FI"});
    EXPECT_NE(std::string::npos, r.find("(4, 5)")) << r;
}

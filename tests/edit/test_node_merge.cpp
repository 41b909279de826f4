// Node lists merged in place: a list that grows into its pad place or moves the lists behind it,
// an arc already listed kept once, the node's type and N.dbf fields, the source node removed with
// the numbers above it lowered, and the rounding of list lengths.
#include "edit_fixture.h"

#include "edit/index_writers.h"
#include "edit/insertion_line.h"
#include "edit/node_merge.h"
#include "general/file_system.h"
#include "vector/topology_index.h"
#include "vector/vector_header.h"

using namespace kxedit;

TEST(ArrodoneixAParellTest, Values)
{
    const int32_t casos[][2] = {{0, 0}, {1, 2}, {2, 2}, {3, 4}, {65535, 65536}};
    for (const auto &c : casos)
        EXPECT_EQ(c[1], ArrodoneixAParell(c[0]));
}

class AfegeixArcsNodeTest : public EditTest
{
  protected:
    INDEX_TOPOLOGIC idx{};
    FILE *f = nullptr;
    CAPCALERA_VECTOR cap{};
    std::string cami, cami_nod;
    void SetUp() override
    {
        EditTest::SetUp();
        cami = GeneraCapa("deu");
        cami_nod = Nom(fs::path("capa") / "rius.nod");
        ASSERT_EQ(0, CarregaIndexTopologic(nullptr, cami.c_str(), &idx));
        f = ObreFitxer(cami_nod.c_str(), "r+b");
        ASSERT_NE(nullptr, f);
        ASSERT_EQ(0, LlegeixCapcaleraVector(f, "nod", &cap));
    }
    void TearDown() override
    {
        if (f) fclose(f);
        AlliberaIndexTopologic(&idx);
        EditTest::TearDown();
    }
    // The node records written back as the callers do, then each node's offset, type and list.
    std::string Nodes()
    {
        EXPECT_EQ(0, EscriuRegistresNodesIndex(f, &idx));
        EXPECT_EQ(0, EscriuCapcaleraVector(f, &cap));
        fflush(f);
        return Python("import struct\nd = open(r'" + Capa("rius.nod").string() +
                      "', 'rb').read()\nm = struct.unpack_from('<I', d, 40)[0]\n"
                      "for i in range(m):\n    c, t, _, o = struct.unpack_from('<HBBI', d, 48 + 8 * i)\n"
                      "    print(i, o, t, list(struct.unpack_from('<%dI' % ((c + 1) // 2 * 2), d, o)))\n"
                      "print(len(d))\n");
    }
};

TEST_F(AfegeixArcsNodeTest, ListGrowsIntoPadThenMovesTheRest)
{
    const std::string abans = Nodes();
    EXPECT_NE(std::string::npos, abans.find("0 104 1 [0, 3]\n1 112 0 [0, 1, 4, 0]\n")) << abans;
    uint32_t a1 = 9, a2 = 9;
    uint8_t col = 9;
    // Node 1 (three arcs) takes arc 7 into its pad place: nothing behind it moves.
    const uint32_t arc7 = 7;
    ASSERT_EQ(0, AfegeixArcsANode(cami.c_str(), cami_nod.c_str(), &idx, 6, 1, f, &arc7, nullptr, nullptr,
                                  &cap, 0, &col, &a1, &a2, nullptr, nullptr));
    EXPECT_NE(std::string::npos, Nodes().find("1 112 0 [0, 1, 4, 7]\n2 128 0 [1, 2, 6, 0]\n")) << Nodes();
    // Node 0 (two arcs) grows to three: every later list moves on by 8 bytes.
    const uint32_t arc8 = 8;
    ASSERT_EQ(0, AfegeixArcsANode(cami.c_str(), cami_nod.c_str(), &idx, 4, 0, f, &arc8, nullptr, nullptr,
                                  &cap, 0, &col, &a1, &a2, nullptr, nullptr));
    const std::string r = Nodes();
    EXPECT_NE(std::string::npos, r.find("0 104 0 [0, 3, 8, 0]\n1 120 0 [0, 1, 4, 7]\n2 136 0 [1, 2, 6, 0]\n"))
        << r;
    EXPECT_NE(std::string::npos, r.find("6 200 2 [7, 0]\n208\n")) << r;
    // An arc the node already lists stays once.
    const uint32_t arc3 = 3;
    ASSERT_EQ(0, AfegeixArcsANode(cami.c_str(), cami_nod.c_str(), &idx, 3, 0, f, &arc3, nullptr, nullptr,
                                  &cap, 0, &col, &a1, &a2, nullptr, nullptr));
    EXPECT_EQ(r, Nodes());
    EXPECT_EQ("[(0, 3), (1, 4), (2, 3), (3, 3), (4, 3), (5, 3), (6, 1)]\n",
              Python("from dbfread import DBF\nprint([(r['ID_GRAFIC'], r['ARCS_A_NOD']) for r in DBF(r'" +
                     Capa("riusN.dbf").string() + "')])\n"));
}

TEST_F(AfegeixArcsNodeTest, SourceRemovedAndNumbersLowered)
{
    // Node 6 (the isolated loop's) merged into node 5 and removed: the loop's ends become node 5's.
    idx.arcs[7].node_ini = idx.arcs[7].node_fi = 5;
    CONJUNT_U32 conjunt{};
    AfegeixConjuntU32(&conjunt, 6);
    AfegeixConjuntU32(&conjunt, 2);
    uint32_t col_lapsat = 0;
    const uint32_t llista[] = {7};
    ASSERT_EQ(0, AfegeixArcsANode(cami.c_str(), cami_nod.c_str(), &idx, 6, 5, f, nullptr, llista, nullptr,
                                  &cap, 1, nullptr, nullptr, nullptr, &conjunt, &col_lapsat));
    EXPECT_EQ(0xFFFFFFFFu, col_lapsat);
    EXPECT_EQ(6u, cap.n_elements);
    ASSERT_EQ(1u, conjunt.n);
    EXPECT_EQ(2u, conjunt.elements[0]);
    AlliberaConjuntU32(&conjunt);
    // The arc records are the caller's to write; here the files are brought in step by hand.
    FILE *fa = ObreFitxer(cami.c_str(), "r+b");
    ASSERT_NE(nullptr, fa);
    EXPECT_EQ(0, EscriuRegistresArcsIndex(fa, &idx));
    fclose(fa);
    Nodes();
    const std::string r = Comprova("rius", {"nodes"});
    EXPECT_EQ(0u, r.rfind("OK\n", 0)) << r;
    EXPECT_NE(std::string::npos, r.find("5 0 [5, 6, 9, 7]")) << r;
}

TEST_F(AfegeixArcsNodeTest, MoreThan65535ArcsRefusedWithoutChange)
{
    // A node file whose node 0 already lists 65535 arcs (the index built by hand to match).
    const fs::path nod = dir / "capa" / "gran.nod";
    Python("import struct\nn = 65535\nd = b'NOD 1.1' + struct.pack('<B4dII', 0, 0, 1, 0, 1, 2, 0)\n"
           "d += struct.pack('<HBBI', n, 0, 0, 64) + struct.pack('<HBBI', 1, 3, 0, 64 + 4 * (n + 1))\n"
           "d += struct.pack('<%dI' % (n + 1), *range(n), 0) + struct.pack('<2I', 7, 0)\n"
           "open(r'" +
           nod.string() + "', 'wb').write(d)\n");
    REGISTRE_NODE nodes[2] = {{65535, 0, 0, 64}, {1, 3, 0, 64 + 4 * 65536}};
    INDEX_TOPOLOGIC gran{};
    gran.n_nodes = 2;
    gran.nodes = nodes;
    const std::string abans = Llegeix(nod);
    const std::string cami_gran = Nom(fs::path("capa") / "gran.nod");
    FILE *g = ObreFitxer(cami_gran.c_str(), "r+b");
    ASSERT_NE(nullptr, g);
    const uint32_t arc = 70000;
    KxGravadoraBuida();
    EXPECT_EQ(1, AfegeixArcsANode(cami.c_str(), cami_gran.c_str(), &gran, 1, 0, g, &arc, nullptr, nullptr,
                                  nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr));
    fclose(g);
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(abans, Llegeix(nod));
    EXPECT_EQ(65535, nodes[0].n_arcs);
}

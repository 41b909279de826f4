// Joining chains of arcs of the "cadena" layer: the files, the tables and the polygon file checked
// by the independent layer checker after each join.
#include "edit_fixture.h"

#include "edit/arc_join.h"
#include "vector/topology_index.h"

using namespace kxedit;

namespace
{
class UneixTest : public EditTest
{
  protected:
    std::string arc, pol;
    void Capa(const std::string &k = "")
    {
        arc = GeneraCapa("cadena", "c", k);
        pol = Nom("capa/c.pol");
    }
    uint32_t Uneix(uint32_t a, uint32_t b, const OPCIONS_EDICIO *o = nullptr,
                   VERTEXS_INICIALS_ARC *ini = nullptr)
    {
        return UneixCadenaArcs(pol.c_str(), arc.c_str(), a, b, nullptr, nullptr, nullptr, nullptr, nullptr,
                               ini, nullptr, o, nullptr, nullptr);
    }
};

TEST_F(UneixTest, TwoArcsAtAPseudoNodeBecomeOne)
{
    Capa("1");
    const OPCIONS_EDICIO porta{{0, 0, 0}};
    VERTEXS_INICIALS_ARC ini{};
    ASSERT_EQ(0u, Uneix(0, 1, &porta, &ini)) << testing::PrintToString(Caixes());
    // Arc 1 ran the other way: taken reversed; node 1 goes, higher nodes and arcs drop by one. The
    // shared vertex held 30 on arc 0 and 130 on arc 1: it keeps both, so every vertex gets two
    // slots, the missing ones the missing height.
    EXPECT_EQ(
        "OK\n0 1 [(0.0, 0.0), (5.0, 1.0), (10.0, 0.0), (15.0, 1.0), (20.0, 0.0)] "
        "[10.0, -1e+300, 20.0, -1e+300, 30.0, 130.0, 120.0, -1e+300, 110.0, -1e+300]\n"
        "0 3 [0]\n1 1 [0, 1]\n2 0 [1, 2, 3, 7, 8]\n3 3 [2]\n4 3 [3]\n5 1 [4, 6]\n6 1 [4, 5]\n7 1 [5, 6]\n"
        "8 1 [7, 8]\n"
        "[(0, 'riu'), (1, 'riu'), (2, 'arc3_0'), (3, 'arc4_0'), (4, 'anella'), (5, 'anella'), (6, 'altra'), "
        "(7, 'bucle'), (8, 'bucle'), (8, 'bucle')]\n"
        "[(0, 13), (1, 3), (2, 2)]\n",
        Comprova("c", {"arc=0", "nodes", "taula=A.dbf:NOM", "taula=P.dbf:N_ARCS"}));
    EXPECT_EQ(3u, ini.n);
    ASSERT_NE(nullptr, ini.vertexs);
    EXPECT_EQ(10.0, ini.vertexs[2].x);
    free(ini.vertexs);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(UneixTest, RingsLoopsCheckOnlyAndChainCodes)
{
    Capa("1");
    // Check only: nothing changes.
    auto abans = Fotografia();
    const OPCIONS_EDICIO comprova{{OPCIO_EDICIO_NOMES_COMPROVA, 0, 0}};
    EXPECT_EQ(0u, Uneix(0, 2, &comprova));
    EXPECT_EQ(abans, Fotografia());
    // The loop 8-9 at the junction 3: one entry left there; arc 9, the file's last, has its heights
    // cut off the end of the file.
    ASSERT_EQ(0u, Uneix(8, 9)) << testing::PrintToString(Caixes());
    std::string r = Comprova("c", {"arc=8", "nodes"});
    EXPECT_EQ(0u, r.find("OK\n3 3 [(30.0, 0.0), (35.0, -10.0), (25.0, -10.0), (30.0, 0.0)] "
                         "[810.0, -1e+300, 820.0, 910.0, 920.0, -1e+300, 930.0, -1e+300]\n"))
        << r;
    EXPECT_NE(std::string::npos, r.find("\n3 0 [2, 3, 4, 8]\n")) << r;
    // The ring 5, 6, 7: node 6 becomes a type-2 node holding only the joined arc. The records of
    // the removed arcs are carried: arc 6's, equal to arc 5's, is dropped; arc 7's is added.
    const OPCIONS_EDICIO porta{{0, 0, 0}};
    ASSERT_EQ(0u, Uneix(5, 7, &porta)) << testing::PrintToString(Caixes());
    r = Comprova("c", {"nodes", "taula=A.dbf:NOM"});
    EXPECT_EQ(0u, r.find("OK\n")) << r;
    EXPECT_NE(std::string::npos, r.find("6 2 [5]")) << r;
    EXPECT_NE(std::string::npos, r.find("(4, 'arc4_0'), (5, 'anella'), (5, 'altra'), (6, 'bucle')")) << r;
    // With 0x10 the removed arcs' records are deleted.
    const OPCIONS_EDICIO sense{{OPCIO_EDICIO_SENSE_REGISTRES_TRETS, 0, 0}};
    ASSERT_EQ(0u, Uneix(0, 2, &sense)) << testing::PrintToString(Caixes());
    r = Comprova("c", {"taula=A.dbf:NOM"});
    EXPECT_EQ(0u, r.find("OK\n[(0, 'riu'), (1, 'arc3_0')")) << r;
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(UneixTest, AnArcBetweenTwoJunctionsCannotBeJoined)
{
    arc = GeneraCapa("deu");
    pol = Nom("capa/rius.pol");
    auto abans = Fotografia();
    EXPECT_EQ(UNEIX_DUES_CRUILLES, Uneix(1, 2));
    EXPECT_EQ(abans, Fotografia());
    EXPECT_TRUE(Caixes().empty());
}
} // namespace

namespace
{
TEST_F(UneixTest, JoinAtAPseudoNodeFromTheArcsEndAndRefusals)
{
    arc = GeneraCapa("deu", "rius", "-2");
    pol = Nom("capa/rius.pol");
    auto abans = Fotografia();
    // Refusals leave every file as it was.
    std::string nod = Nom("capa/rius.nod");
    EXPECT_EQ(UNEIX_ERROR, UneixCadenaArcs(pol.c_str(), nod.c_str(), 0, 3, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(UNEIX_ERROR, Uneix(0, 10));
    INDEX_TOPOLOGIC buit{};
    EXPECT_EQ(UNEIX_INDEX_NO_COINCIDEIX,
              UneixCadenaArcs(pol.c_str(), arc.c_str(), 0, 3, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, &buit, nullptr, nullptr, nullptr));
    EXPECT_EQ(abans, Fotografia());
    EXPECT_EQ(3u, Caixes().size());
    // Arc 0 reaches arc 3 only from its start: the joined arc runs the other way, its sides swap.
    KxGravadoraBuida();
    INDEX_TOPOLOGIC idx{};
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &idx));
    uint32_t n = 0;
    CONJUNT_ORDENAT_U32 c{};
    for (uint32_t v : {2u, 3u, 7u})
        AfegeixConjuntOrdenat(&c, v);
    ASSERT_EQ(0u, UneixCadenaArcs(pol.c_str(), arc.c_str(), 0, 3, nullptr, nullptr, nullptr, nullptr, &n,
                                  nullptr, &idx, nullptr, &c, nullptr))
        << testing::PrintToString(Caixes());
    EXPECT_EQ(9u, n);
    EXPECT_EQ(9u, idx.n_arcs);
    EXPECT_EQ(6u, idx.n_nodes);
    EXPECT_EQ((std::vector<uint32_t>{2, 6}), std::vector<uint32_t>(c.valors, c.valors + c.n));
    // One set of heights per arc (1000, 1000.5 and 1003, 1003.5): the shared vertex holds both sets,
    // so every vertex gets four slots.
    EXPECT_EQ("OK\n0 2 [(10.0, 0.0), (0.0, 0.0), (0.0, 2.5), (0.0, 5.0), (0.0, 7.5), (0.0, 10.0)] "
              "[1000.0, 1000.5, -1e+300, -1e+300, 1000.0, 1000.5, 1003.0, 1003.5, 1003.0, 1003.5, -1e+300, "
              "-1e+300, 1003.0, 1003.5, -1e+300, -1e+300, 1003.0, 1003.5, -1e+300, -1e+300, 1003.0, 1003.5, "
              "-1e+300, -1e+300]\n",
              Comprova("rius", {"arc=0"}));
    AlliberaConjuntOrdenat(&c);
    AlliberaIndexTopologic(&idx);
    EXPECT_TRUE(Caixes().empty());
}
} // namespace

// Following chains of arcs through pseudo-nodes on the "cadena" layer: where each walk stops and
// why, the attribute comparison, and the inconsistencies it reports.
#include "edit_fixture.h"

#include "edit/arc_chain.h"
#include "general/file_system.h"
#include "vector/topology_index.h"
#include "vector/topology_records.h"

using namespace kxedit;

namespace
{
class CadenaTest : public EditTest
{
  protected:
    std::string arc;
    INDEX_TOPOLOGIC idx{};
    FILE *nod = nullptr;

    void Carrega()
    {
        arc = GeneraCapa("cadena", "c");
        ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &idx));
        nod = ObreFitxer(Nom("capa/c.nod").c_str(), "rb");
        ASSERT_NE(nullptr, nod);
    }
    void TearDown() override
    {
        if (nod) fclose(nod);
        AlliberaIndexTopologic(&idx);
        EditTest::TearDown();
    }
    // Walks from (arc, reversed) towards `objectiu`; the result, then the pairs and the nodes.
    std::string Segueix(uint32_t a, uint32_t invertit, uint32_t objectiu, const OPCIONS_EDICIO *o = nullptr,
                        const uint8_t *ellipsoidal = nullptr)
    {
        CADENA_ARCS c{};
        EXPECT_TRUE(AfegeixParellCadena(&c, a, invertit, NUMERO_EDICIO_FALLIT));
        int r = SegueixCadenaArcs(&c, idx.arcs, idx.n_arcs, objectiu, arc.c_str(), idx.nodes, idx.n_nodes,
                                  nod, o, nullptr, ellipsoidal);
        std::string s = std::to_string(r) + ":";
        for (uint32_t i = 0; i < c.n_parells; i++)
            s += " " + std::to_string(c.parells[2 * i]) + (c.parells[2 * i + 1] ? "r" : "");
        s += " /";
        for (uint32_t i = 0; i < c.n_nodes; i++)
            s += " " + std::to_string(c.nodes[i]);
        AlliberaRecursosEdicio(0, nullptr, nullptr, nullptr, nullptr, &c, nullptr);
        return s;
    }
};

TEST_F(CadenaTest, WalksStopWhereTheTopologyOrTheAttributesSay)
{
    Carrega();
    const OPCIONS_EDICIO atributs{{0x06, 0, 0}}, mig{{0x02, 0, 0}};
    const uint8_t ellipsoidal = 1;
    struct
    {
        uint32_t arc, invertit, objectiu;
        const OPCIONS_EDICIO *o;
        const char *esperat;
    } casos[] = {
        // Arc 1 runs against the chain: reversed; the target ends the walk.
        {0, 0, 2, nullptr, "0: 0 1r 2 / 1 2"},
        {2, 1, 0, nullptr, "0: 2r 1 0r / 2 1"},
        // No target on the way: a junction of five arcs, a dangling end.
        {0, 0, 99, nullptr, "2: 0 1r 2 / 1 2"},
        {0, 1, 99, nullptr, "8: 0r /"},
        {3, 0, 99, nullptr, "8: 3 /"},
        // Around the ring back to its first arc.
        {5, 0, 99, nullptr, "8: 5 6 7 / 7 8"},
        {8, 0, 99, nullptr, "2: 8 9 / 9"},
        // Same records but for LONG_ARC and N_VERTEXS match; a different name, or one record
        // against two, stops the walk; one bit alone compares nothing.
        {0, 0, 99, &atributs, "2: 0 1r 2 / 1 2"},
        {5, 0, 99, &atributs, "9: 5 6 / 7"},
        {8, 0, 99, &atributs, "9: 8 /"},
        {5, 0, 99, &mig, "8: 5 6 7 / 7 8"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(c.esperat, Segueix(c.arc, c.invertit, c.objectiu, c.o)) << c.arc << " " << c.objectiu;
    EXPECT_EQ("2: 0 1r 2 / 1 2", Segueix(0, 0, 99, &atributs, &ellipsoidal));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(CadenaTest, NodesThatDoNotFitTheWalkAreReported)
{
    Carrega();
    const std::string arcs = Msg(msg_general::FormatIncorrecte_s, arc);
    const std::string nodes = Msg(msg_general::FormatIncorrecte_s, Nom("capa/c.nod"));
    // A type-0 node with two arcs; a type-2 node after one arc.
    idx.nodes[3].n_arcs = 2;
    EXPECT_EQ("4: 2 /", Segueix(2, 0, 99));
    idx.nodes[1].tipus_node = NODE_ANELL;
    EXPECT_EQ("4: 0 /", Segueix(0, 0, 99));
    EXPECT_TRUE(Caixes().empty());

    struct
    {
        void (*avaria)(INDEX_TOPOLOGIC &);
        uint32_t arc, invertit;
        std::string caixa;
    } casos[] = {
        {[](INDEX_TOPOLOGIC &x) { x.nodes[1].tipus_node = NODE_ANELL; }, 2, 1, arcs},
        {[](INDEX_TOPOLOGIC &x) { x.arcs[0].node_fi = 40; }, 0, 0, arcs + "\ni_nod >= n_nod"},
        {[](INDEX_TOPOLOGIC &x) { x.nodes[1].n_arcs = 3; }, 0, 0,
         nodes + "\n" + Msg(msg_general::Node_de_linia) + " & n_arc!=2"},
        {[](INDEX_TOPOLOGIC &x) { x.nodes[1].offset_arcs = x.nodes[2].offset_arcs; }, 0, 0, nodes},
        {[](INDEX_TOPOLOGIC &x) { x.arcs[1].node_fi = 2; }, 0, 0, arcs},
    };
    for (const auto &c : casos)
    {
        AlliberaIndexTopologic(&idx);
        ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &idx));
        c.avaria(idx);
        KxGravadoraBuida();
        EXPECT_EQ(std::to_string(CADENA_ERROR), Segueix(c.arc, c.invertit, 99).substr(0, 10));
        EXPECT_EQ(std::vector<std::string>{c.caixa}, Caixes());
    }
    // A node type beyond 3: the internal error.
    idx.nodes[1].tipus_node = 7;
    KxGravadoraBuida();
    Segueix(0, 0, 99);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find("GiraArc"));
}
} // namespace

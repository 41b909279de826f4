// Splitting an arc at a vertex or at a new point, in both placements: the arc file with its 3D
// section, the node file, the polygon file and the three tables stay consistent (the independent
// checker); refusals leave every file unchanged.
#include "edit_fixture.h"

#include "edit/arc_append.h"
#include "edit/arc_split.h"
#include "general/memory_blocks.h"
#include "helpers/layer_tables.h"
#include "vector/topology_index.h"
#include "win32/ui.h"

using namespace kxedit;

namespace
{
OPCIONS_EDICIO Seguent()
{
    return OPCIONS_EDICIO{{0, 0, OPCIO_EDICIO_ARC_NOU_SEGUENT}};
}
} // namespace

class ParteixTest : public EditTest
{
  protected:
    void TreuPoligons()
    {
        for (const char *f : {"rius.pol", "riusP.dbf", "riusP.rel"})
            fs::remove(Capa(f));
    }
};

TEST_F(ParteixTest, AtAVertexTheNewArcGoesAtTheEndWithANewPseudoNode)
{
    std::string arc = GeneraCapa("deu", "rius", "3");
    std::string pol = Nom("capa/rius.pol");
    ASSERT_EQ(0, ParteixArcEnVertex(pol.c_str(), arc.c_str(), 3, 2, nullptr, nullptr, nullptr, 0, nullptr,
                                    0xFFFFFFFF, nullptr, nullptr, nullptr, nullptr, nullptr));
    // Both records of arc 3 were copied for arc 10 (the widened ID_GRAFIC holds 10); node 0 names
    // arc 10 instead of 3; polygons 1 and 0 have one arc more.
    EXPECT_EQ(
        "OK\n"
        "3 7 [(0.0, 10.0), (0.0, 7.5), (0.0, 5.0)] "
        "[310.0, 310.25, 310.5, 320.0, 320.25, 320.5, 330.0, 330.25, 330.5]\n"
        "7 0 [(0.0, 5.0), (0.0, 2.5), (0.0, 0.0)] "
        "[330.0, 330.25, 330.5, 340.0, 340.25, 340.5, 350.0, 350.25, 350.5]\n"
        "0 1 [0, 10]\n1 0 [0, 1, 4]\n2 0 [1, 2, 6]\n3 0 [2, 3, 9]\n4 0 [4, 5, 8]\n5 0 [5, 6, 9]\n6 2 [7]\n"
        "7 1 [3, 10]\n"
        "[(0, 'arc0_0'), (1, 'arc1_0'), (2, 'arc2_0'), (3, 'arc3_0'), (3, 'arc3_1'), (4, 'arc4_0'), "
        "(5, 'arc5_0'), (6, 'arc6_0'), (7, 'arc7_0'), (8, 'arc8_0'), (9, 'arc9_0'), (10, 'arc3_0'), "
        "(10, 'arc3_1')]\n"
        "[(0, 8), (1, 5), (2, 4), (3, 3), (3, 3), (4, 1), (5, 1)]\n",
        Comprova("rius", {"arc=3", "arc=10", "nodes", "taula=A.dbf:NOM", "taula=P.dbf:N_ARCS"}));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ParteixTest, AtANewPointHeightsAreInterpolated)
{
    std::string arc = GeneraCapa("deu", "rius", "1");
    std::string pol = Nom("capa/rius.pol");
    // Arc 0 runs from (0, 0) at height 10 to (10, 0) at 20.
    PUNT_2D p = {5, 0};
    ASSERT_EQ(0, ParteixArcEnVertex(pol.c_str(), arc.c_str(), 0, 0, &p, nullptr, nullptr, 0, nullptr,
                                    0xFFFFFFFF, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ("OK\n0 7 [(0.0, 0.0), (5.0, 0.0)] [10.0, 15.0]\n7 1 [(5.0, 0.0), (10.0, 0.0)] [15.0, 20.0]\n",
              Comprova("rius", {"arc=0", "arc=10"}));
    // A point after vertex 1 of arc 3: A B P and P C D E.
    PUNT_2D q = {0, 6};
    ASSERT_EQ(0, ParteixArcEnVertex(pol.c_str(), arc.c_str(), 3, 1, &q, nullptr, nullptr, 0, nullptr,
                                    0xFFFFFFFF, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ("OK\n3 8 [(0.0, 10.0), (0.0, 7.5), (0.0, 6.0)] [310.0, 320.0, 326.0]\n"
              "8 0 [(0.0, 6.0), (0.0, 5.0), (0.0, 2.5), (0.0, 0.0)] [326.0, 330.0, 340.0, 350.0]\n",
              Comprova("rius", {"arc=3", "arc=11"}));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ParteixTest, SecondPlacementRenumbersTheLaterArcsEverywhere)
{
    std::string arc = GeneraCapa("deu", "rius", "-2");
    TreuPoligons();
    OPCIONS_EDICIO o = Seguent();
    ASSERT_EQ(0, ParteixArcEnVertex(nullptr, arc.c_str(), 3, 2, nullptr, nullptr, nullptr, 0, nullptr,
                                    0xFFFFFFFF, nullptr, nullptr, nullptr, &o, nullptr));
    EXPECT_EQ(
        "OK\n"
        "3 7 [(0.0, 10.0), (0.0, 7.5), (0.0, 5.0)] [1003.0, 1003.5]\n"
        "7 0 [(0.0, 5.0), (0.0, 2.5), (0.0, 0.0)] [1003.0, 1003.5]\n"
        "1 4 [(10.0, 0.0), (20.0, 0.0)] [1004.0, 1004.5]\n"
        "0 1 [0, 4]\n1 0 [0, 1, 5]\n2 0 [1, 2, 7]\n3 0 [2, 3, 10]\n4 0 [5, 6, 9]\n5 0 [6, 7, 10]\n6 2 [8]\n"
        "7 1 [3, 4]\n"
        "[(0, 'arc0_0'), (1, 'arc1_0'), (2, 'arc2_0'), (3, 'arc3_0'), (3, 'arc3_1'), (4, 'arc3_0'), "
        "(4, 'arc3_1'), (5, 'arc4_0'), (6, 'arc5_0'), (7, 'arc6_0'), (8, 'arc7_0'), (9, 'arc8_0'), "
        "(10, 'arc9_0')]\n",
        Comprova("rius", {"arc=3", "arc=4", "arc=5", "nodes", "taula=A.dbf:NOM"}));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ParteixTest, SecondPlacementAtAPointKeepsPerVertexHeightsTogether)
{
    // The new arc's values follow the kept ones in one block.
    std::string arc = GeneraCapa("deu", "rius", "1");
    TreuPoligons();
    OPCIONS_EDICIO o = Seguent();
    PUNT_2D p = {15, 0};
    ASSERT_EQ(0, ParteixArcEnVertex(nullptr, arc.c_str(), 4, 0, &p, nullptr, nullptr, 0, nullptr, 0xFFFFFFFF,
                                    nullptr, nullptr, nullptr, &o, nullptr));
    EXPECT_EQ(
        "OK\n1 7 [(10.0, 0.0), (15.0, 0.0)] [410.0, 415.0]\n7 4 [(15.0, 0.0), (20.0, 0.0)] [415.0, 420.0]\n",
        Comprova("rius", {"arc=4", "arc=5"}));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ParteixTest, ClosedArcsAtTheirNodeAndListsThatGrow)
{
    std::string arc = GeneraCapa("deu");
    std::string pol = Nom("capa/rius.pol");
    // The isolated loop at node 6 (type 2), and the loop at junction 4 whose list of 3 has room.
    ASSERT_EQ(0, ParteixArcEnVertex(pol.c_str(), arc.c_str(), 7, 1, nullptr, nullptr, nullptr, 0, nullptr,
                                    0xFFFFFFFF, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(0, ParteixArcEnVertex(pol.c_str(), arc.c_str(), 8, 2, nullptr, nullptr, nullptr, 0, nullptr,
                                    0xFFFFFFFF, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(
        "OK\n0 1 [0, 3]\n1 0 [0, 1, 4]\n2 0 [1, 2, 6]\n3 0 [2, 3, 9]\n4 0 [4, 5, 8, 11]\n5 0 [5, 6, 9]\n"
        "6 1 [7, 10]\n7 1 [7, 10]\n8 1 [8, 11]\n"
        "[(0, 2), (1, 3), (2, 3), (3, 3), (4, 4), (5, 3), (6, 2), (7, 2), (8, 2)]\n",
        Comprova("rius", {"nodes", "taula=N.dbf:ARCS_A_NOD"}));

    // A loop at a node whose list holds 2 arcs: the list needs 8 more bytes.
    arc = GeneraCapa("bucle", "b", "1");
    ASSERT_EQ(0, ParteixArcEnVertex(nullptr, arc.c_str(), 1, 1, nullptr, nullptr, nullptr, 0, nullptr,
                                    0xFFFFFFFF, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ("OK\n0 3 [0]\n1 0 [0, 1, 2]\n2 1 [1, 2]\n", Comprova("b", {"nodes"}));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ParteixTest, UnsetSideFeedsTheSetAndTheIndexFollows)
{
    std::string arc = GeneraCapa("deu_fe", "rius", "3");
    std::string pol = Nom("capa/rius.pol");
    INDEX_TOPOLOGIC idx{};
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &idx));
    CONJUNT_ORDENAT_U32 conjunt{};
    RESUM_ARC *resums = nullptr;
    uint32_t n_resums = 0;
    ASSERT_EQ(0, ParteixArcEnVertex(pol.c_str(), arc.c_str(), 7, 2, nullptr, nullptr, nullptr, 0, nullptr,
                                    0xFFFFFFFF, &resums, &n_resums, &idx, nullptr, &conjunt));
    EXPECT_EQ("OK\n", Comprova());
    ASSERT_EQ(1u, conjunt.n);
    EXPECT_EQ(10u, conjunt.valors[0]);
    ASSERT_EQ(11u, n_resums);
    EXPECT_EQ(2u, resums[10].n_vertexs);
    EXPECT_EQ(50.0, resums[10].envolupant.MaxX);
    // The index now reads as the files do.
    INDEX_TOPOLOGIC disc{};
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &disc));
    ASSERT_EQ(disc.n_arcs, idx.n_arcs);
    ASSERT_EQ(disc.n_nodes, idx.n_nodes);
    for (uint32_t i = 0; i < idx.n_arcs; i++)
    {
        EXPECT_EQ(disc.arcs[i].offset_vertexs, idx.arcs[i].offset_vertexs) << i;
        EXPECT_EQ(disc.arcs_3d[i].offset_z, idx.arcs_3d[i].offset_z) << i;
    }
    for (uint32_t i = 0; i < idx.n_nodes; i++)
        EXPECT_EQ(disc.nodes[i].offset_arcs, idx.nodes[i].offset_arcs) << i;
    for (uint32_t i = 0; i < idx.n_poligons; i++)
        EXPECT_EQ(disc.poligons[i].offset_arcs, idx.poligons[i].offset_arcs) << i;
    AlliberaIndexTopologic(&disc);
    AlliberaIndexTopologic(&idx);
    AlliberaGlobal(resums);
    AlliberaConjuntOrdenat(&conjunt);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ParteixTest, RefusalsLeaveEveryFileUnchanged)
{
    std::string arc = GeneraCapa("deu", "rius", "1");
    std::string pol = Nom("capa/rius.pol"), nod = Nom("capa/rius.nod"), falta = Nom("capa/falta.arc");
    std::string altra = GeneraCapa("bucle", "b");
    INDEX_TOPOLOGIC idx{};
    ASSERT_EQ(0, CarregaIndexTopologic(nullptr, altra.c_str(), &idx));
    // A polygon file of non-topological groups.
    std::string grups = Llegeix(Capa("rius.pol"));
    grups[7] = 0x08;
    Escriu(Capa("grups.pol"), grups);
    std::string pol_grups = Nom("capa/grups.pol");
    auto abans = Fotografia();
    OPCIONS_EDICIO o = Seguent();
    auto parteix = [&](const char *p, const std::string &a, uint32_t i_arc, uint32_t i_vrt,
                       INDEX_TOPOLOGIC *index = nullptr, const OPCIONS_EDICIO *op = nullptr)
    {
        return ParteixArcEnVertex(p, a.c_str(), i_arc, i_vrt, nullptr, nullptr, nullptr, 0, nullptr,
                                  0xFFFFFFFF, nullptr, nullptr, index, op, nullptr);
    };
    EXPECT_EQ(1, parteix(pol.c_str(), arc, 3, 2, nullptr, &o));
    EXPECT_EQ(1, parteix(nullptr, nod, 3, 2));
    EXPECT_EQ(1, parteix(nullptr, falta, 3, 2));
    EXPECT_EQ(1, parteix(nullptr, arc, 10, 1));
    EXPECT_EQ(1, parteix(nullptr, arc, 3, 1, &idx));
    EXPECT_EQ(1, parteix(nullptr, arc, 0, 1));
    EXPECT_EQ(1, parteix(nullptr, arc, 0, 0));
    EXPECT_EQ(1, parteix(pol_grups.c_str(), arc, 3, 2));
    AlliberaIndexTopologic(&idx);
    EXPECT_EQ(abans, Fotografia());
    std::vector<std::string> esperat = {
        Msg(msg_general::Encara_no_implementat),
        Msg(msg_general::Extensio_fitxer_incorrecta_s, nod),
        Msg(msg_general::No_puc_obrir_s, falta),
        DonaTextMissatge(msg_general::T_Identificador_grafic_intern) +
            " >= " + DonaTextMissatge(msg_general::T_Nombre_objectes_grafics),
        Msg(msg_general::Fitxer_s_canviat, arc) + "\n" + DonaTextMissatge(msg_general::No_es_pot_continuar),
        "i_vrt > " + DonaTextMissatge(msg_general::T_Nombre_vertexs) + "-2",
        "i_vrt < 1",
        Msg(msg_general::Pol_grups_no_topologics),
    };
    EXPECT_EQ(esperat, Caixes());

    // A polygon table without ID_GRAFIC, a missing node table: refused before anything changes.
    KxGravadoraBuida();
    kxsuport::CreaTaulaShapelib(dir / "sense.dbf", {"-n", "POL", "2", "0"}, {{"1"}});
    std::string p_dbf = Llegeix(Capa("riusP.dbf"));
    fs::copy_file(dir / "sense.dbf", Capa("riusP.dbf"), fs::copy_options::overwrite_existing);
    abans = Fotografia();
    EXPECT_EQ(1, parteix(pol.c_str(), arc, 3, 2));
    EXPECT_EQ(abans, Fotografia());
    EXPECT_TRUE(HiHaCaixaQueConte(DonaTextMissatge(msg_general::Camp_IdGrafic_no_trobat).substr(1)));
    Escriu(Capa("riusP.dbf"), p_dbf);
    fs::remove(Capa("riusN.dbf"));
    abans = Fotografia();
    EXPECT_EQ(1, parteix(pol.c_str(), arc, 3, 2));
    EXPECT_EQ(abans, Fotografia());
}

TEST_F(ParteixTest, PublicOperationRecordsItsUndoEntry)
{
    std::string arc = GeneraCapa("bucle", "b");
    ESTAT_DESFER estat{};
    FixaEstatDesferActual(0, CAPA_DESFER_ARCS, arc.c_str(), nullptr, &estat, 1);
    OPCIONS_EDICIO o{};
    PUNT_2D p = {5, 0};
    ASSERT_EQ(0, ParteixArcEnVertexDesfer(nullptr, arc.c_str(), 0, 0, &p, nullptr, nullptr, 0, nullptr, 7,
                                          nullptr, nullptr, &o));
    EXPECT_EQ(1, ParteixArcEnVertexDesfer(nullptr, arc.c_str(), 0, 5, nullptr, nullptr, nullptr, 0, nullptr,
                                          7, nullptr, nullptr, &o));
    ASSERT_EQ(2u, estat.n_entrades);
    const REGISTRE_DESFER &r = estat.entrades[0].registre;
    EXPECT_EQ(9u, r.codi);
    EXPECT_EQ(0u, r.index_element);
    EXPECT_EQ(0u, r.index_vertex);
    EXPECT_EQ(0u, r.sense_punt);
    EXPECT_EQ(7u, r.registre_inicial);
    ASSERT_NE(nullptr, r.punt_nou);
    EXPECT_NE(&p, r.punt_nou);
    EXPECT_EQ(5.0, r.punt_nou->x);
    EXPECT_EQ(0, estat.entrades[0].fallada);
    EXPECT_EQ(1u, estat.entrades[1].registre.sense_punt);
    EXPECT_EQ(1, estat.entrades[1].fallada);
    EXPECT_EQ("OK\n", Comprova("b"));
    AlliberaEstatDesfer(&estat);
}

TEST_F(ParteixTest, ALoopNodeThatHoldsOtherArcsIsReportedAndTheSplitGoesOn)
{
    std::string arc = GeneraCapa("bucle", "b");
    // Node 1 holds arcs 0 and 1 but says it holds only the loop (type 2).
    std::string nod = Llegeix(Capa("b.nod"));
    nod[48 + 8 + 2] = 2;
    Escriu(Capa("b.nod"), nod);
    ASSERT_EQ(0, ParteixArcEnVertex(nullptr, arc.c_str(), 1, 1, nullptr, nullptr, nullptr, 0, nullptr,
                                    0xFFFFFFFF, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(DonaTextMissatge(msg_general::Inconsistencia_arc_nod) +
                  Msg(msg_general::Arc_I32u_node_I32u, uint32_t{1}, uint32_t{1}) + "\n" +
                  DonaTextMissatge(msg_general::Pots_continuar),
              Caixes()[0]);
    // Its type becomes 1; its list stays as it was; the new node joins the two parts.
    // (The checker reports the list that lacks the new arc before the nodes.)
    std::string nodes = Comprova("b", {"nodes"});
    EXPECT_EQ("0 3 [0]\n1 1 [0, 1]\n2 1 [1, 2]\n", nodes.substr(nodes.find("0 3 [0]")));
}

// An append counts room ahead in the index's arrays (they grow by doubling); a split replaces them
// by new arrays of their exact size. The room must not outlive the arrays it was counted for: the
// allocator may give a later array a freed one's address (an optimised build does so at once), and
// that array, taken for the old one, would be written past its end by the next append.
TEST_F(ParteixTest, TheRoomCountedForTheIndexArraysGoesWithThemWhenASplitReplacesThem)
{
    std::string arc = GeneraCapa("cadena", "c");
    for (const char *f : {"c.pol", "cP.dbf", "cP.rel"})
        fs::remove(Capa(f));
    INDEX_TOPOLOGIC idx{};
    ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &idx));
    // Arc 10 from the dangling end 4 to a new node 10.
    PUNT_2D v[2] = {{30, 10}, {40, 10}};
    ASSERT_EQ(0, AfegeixArcCapa(arc.c_str(), v, 2, nullptr, 0, 4, 10, nullptr, 0, nullptr, nullptr, &idx,
                                nullptr, nullptr));
    ASSERT_EQ(0, AfegeixArcANode(arc.c_str(), 4, NODE_LINIA, 10, &idx));
    ASSERT_EQ(0, AfegeixNodeCapa(arc.c_str(), &v[1], NODE_FINAL, 10, &idx));
    ASSERT_EQ(idx.arcs, idx.reserva_arcs.array);
    ASSERT_GT(idx.reserva_arcs.capacitat, idx.n_arcs);
    // Arc 10 split at (35, 10): arc 11 and node 11.
    PUNT_2D p = {35, 10};
    ASSERT_EQ(0, ParteixArcEnVertex(nullptr, arc.c_str(), 10, 0, &p, nullptr, nullptr, 0, nullptr, 0xFFFFFFFF,
                                    nullptr, nullptr, &idx, nullptr, nullptr));
    const struct
    {
        const char *nom;
        RESERVA_INDEX reserva;
        const void *array;
    } arrays[] = {{"arcs", idx.reserva_arcs, idx.arcs}, {"nodes", idx.reserva_nodes, idx.nodes}};
    for (const auto &a : arrays)
        EXPECT_TRUE(a.reserva.array == nullptr || a.reserva.array == a.array) << a.nom;
    // Appends go on from the new arrays.
    PUNT_2D w[2] = {{40, 10}, {50, 10}};
    ASSERT_EQ(0, AfegeixArcCapa(arc.c_str(), w, 2, nullptr, 0, 10, 12, nullptr, 0, nullptr, nullptr, &idx,
                                nullptr, nullptr));
    ASSERT_EQ(0, AfegeixArcANode(arc.c_str(), 10, NODE_LINIA, 12, &idx));
    ASSERT_EQ(0, AfegeixNodeCapa(arc.c_str(), &w[1], NODE_FINAL, 12, &idx));
    EXPECT_EQ("OK\n11 10 [(35.0, 10.0), (40.0, 10.0)] []\n10 12 [(40.0, 10.0), (50.0, 10.0)] []\n",
              Comprova("c", {"arc=11", "arc=12"}));
    AlliberaIndexTopologic(&idx);
    EXPECT_TRUE(Caixes().empty());
}

// Reversing an arc in place: vertices, heights by runs, end nodes in the record and the table, and
// the polygon file built on the layer; refusals that leave every file as it was.
#include "edit_fixture.h"

#include "edit/arc_reversal.h"
#include "win32/ui.h"
#include "helpers/layer_tables.h"
#include "vector/topology_index.h"

using namespace kxedit;

using GiraTest = EditTest;

TEST_F(GiraTest, ReversedTwiceGivesBackEveryFileWithHeightsMovedByRuns)
{
    std::string arc = GeneraCapa("deu", "rius", "3");
    auto original = Fotografia();
    QUATRE_PUNTS_EXTREMS q;
    ASSERT_EQ(0, GiraSentitArc(arc.c_str(), 3, nullptr, &q, nullptr, nullptr));
    // Vertex j of arc 3 held 10 (j + 1) + 300 and +0.25, +0.5: the runs of three move, each in its order.
    EXPECT_EQ("OK\n0 3 [(0.0, 0.0), (0.0, 2.5), (0.0, 5.0), (0.0, 7.5), (0.0, 10.0)] "
              "[350.0, 350.25, 350.5, 340.0, 340.25, 340.5, 330.0, 330.25, 330.5, 320.0, 320.25, 320.5, "
              "310.0, 310.25, 310.5]\n",
              Comprova("rius", {"arc=3"}));
    EXPECT_EQ(0.0, q.punt[0].y);
    EXPECT_EQ(2.5, q.punt[1].y);
    EXPECT_EQ(7.5, q.punt[2].y);
    EXPECT_EQ(10.0, q.punt[3].y);
    // The table's two records of arc 3 and the polygon file follow (the checker above); the closed
    // arc 7 keeps its node.
    ASSERT_EQ(0, GiraSentitArc(arc.c_str(), 7, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ("OK\n", Comprova());
    ASSERT_EQ(0, GiraSentitArc(arc.c_str(), 7, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(0, GiraSentitArc(arc.c_str(), 3, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(original, Fotografia());
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(GiraTest, HeightsForTheWholeArcStayAndTheIndexFollows)
{
    std::string arc = GeneraCapa("deu", "rius", "-2");
    std::string pol = Nom("capa/rius.pol");
    INDEX_TOPOLOGIC idx{};
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &idx));
    QUATRE_PUNTS_EXTREMS q;
    ASSERT_EQ(0, GiraSentitArc(arc.c_str(), 0, nullptr, &q, &idx, nullptr));
    EXPECT_EQ("OK\n1 0 [(10.0, 0.0), (0.0, 0.0)] [1000.0, 1000.5]\n", Comprova("rius", {"arc=0"}));
    // Two vertices A, B: the block B, A, B, A.
    EXPECT_EQ(10.0, q.punt[0].x);
    EXPECT_EQ(0.0, q.punt[1].x);
    EXPECT_EQ(10.0, q.punt[2].x);
    EXPECT_EQ(0.0, q.punt[3].x);
    EXPECT_EQ(1u, idx.arcs[0].node_ini);
    EXPECT_EQ(0u, idx.arcs[0].node_fi);
    AlliberaIndexTopologic(&idx);
}

TEST_F(GiraTest, TableWithoutNodeFieldsOrRecordsStillGetsTheArcReversed)
{
    std::string arc = GeneraCapa("deu");
    // The table lacks NODE_INI and NODE_FI, and arc 9 has no record.
    std::vector<std::vector<std::string>> files;
    for (int i = 0; i < 9; i++)
        files.push_back({std::to_string(i), "x"});
    fs::remove(Capa("riusA.dbf"));
    kxsuport::CreaTaulaShapelib(Capa("riusA.dbf"), {"-n", "ID_GRAFIC", "1", "0", "-s", "NOM", "4"}, files);
    auto taula = Llegeix(Capa("riusA.dbf"));
    ASSERT_EQ(0, GiraSentitArc(arc.c_str(), 2, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(0, GiraSentitArc(arc.c_str(), 9, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ("3 2 [(0.0, 10.0), (10.0, 10.0)] []\n", DescriuArc(2));
    EXPECT_EQ(taula, Llegeix(Capa("riusA.dbf")));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(GiraTest, RefusalsLeaveEveryFileUnchanged)
{
    std::string arc = GeneraCapa("deu", "rius", "1");
    // A header cut short, a version 2.0, an index of another layer, a table without ID_GRAFIC.
    fs::copy_file(Capa("rius.arc"), Capa("curt.arc"));
    fs::resize_file(Capa("curt.arc"), 30);
    std::string v2 = Llegeix(Capa("rius.arc"));
    v2[4] = '2';
    v2[6] = '0';
    Escriu(Capa("v2.arc"), v2);
    std::string altra = GeneraCapa("bucle", "b");
    INDEX_TOPOLOGIC idx{};
    ASSERT_EQ(0, CarregaIndexTopologic(nullptr, altra.c_str(), &idx));
    auto abans = Fotografia();
    std::string nod = Nom("capa/rius.nod"), falta = Nom("capa/falta.arc"), curt = Nom("capa/curt.arc"),
                versio = Nom("capa/v2.arc");
    EXPECT_EQ(1, GiraSentitArc(nod.c_str(), 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, GiraSentitArc(falta.c_str(), 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, GiraSentitArc(curt.c_str(), 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, GiraSentitArc(versio.c_str(), 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, GiraSentitArc(arc.c_str(), 10, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, GiraSentitArc(arc.c_str(), 0, nullptr, nullptr, &idx, nullptr));
    AlliberaIndexTopologic(&idx);
    EXPECT_EQ(abans, Fotografia());
    std::vector<std::string> esperat = {
        Msg(msg_general::Extensio_fitxer_incorrecta_s, nod),
        Msg(msg_general::No_puc_obrir_s, falta),
        Msg(msg_general::Error_lectura_fitxer_original) + " (" + curt + ")",
        Msg(msg_general::Versio_fitxer_vector_no_suportada),
        DonaTextMissatge(msg_general::T_Identificador_grafic_intern) +
            " >= " + DonaTextMissatge(msg_general::T_Nombre_objectes_grafics),
        Msg(msg_general::Fitxer_s_canviat, arc) + "\n" + DonaTextMissatge(msg_general::No_es_pot_continuar),
    };
    EXPECT_EQ(esperat, Caixes());

    KxGravadoraBuida();
    kxsuport::CreaTaulaShapelib(dir / "sense.dbf", {"-n", "ARC", "2", "0"}, {{"1"}});
    fs::copy_file(dir / "sense.dbf", Capa("riusA.dbf"), fs::copy_options::overwrite_existing);
    abans = Fotografia();
    EXPECT_EQ(1, GiraSentitArc(arc.c_str(), 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(abans, Fotografia());
    EXPECT_TRUE(HiHaCaixaQueConte(DonaTextMissatge(msg_general::Camp_IdGrafic_no_trobat).substr(1)));
}

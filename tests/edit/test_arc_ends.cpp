// Lookups at the ends of arcs, the node-list buffer, the crossing parameters, the arc-number
// comparator, and the records given to the arcs along which a line runs.
#include "edit_fixture.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_open.h"
#include "edit/arc_ends.h"
#include "edit/arc_records.h"
#include "general/memory_blocks.h"
#include "vector/graphic_element_records.h"
#include "vector/topology_index.h"

#include <cstring>

using namespace kxedit;

class ExtremsTest : public EditTest
{
  protected:
    INDEX_TOPOLOGIC idx{};
    std::string arc, pol;
    void Carrega(const char *tipus = "deu")
    {
        arc = GeneraCapa(tipus);
        pol = Nom("capa/rius.pol");
        ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &idx));
    }
    void TearDown() override
    {
        AlliberaIndexTopologic(&idx);
        EditTest::TearDown();
    }
    // The records of the arc table as (ID_GRAFIC, NOM), by the independent reader.
    std::string Registres() const
    {
        return Python("from dbfread import DBF\n"
                      "print([(r['ID_GRAFIC'], r['NOM']) for r in DBF(r'" +
                      Capa("riusA.dbf").string() + "')])\n");
    }
    // `n` record buffers of the arc table: copies of record `font` with NOM set to each name.
    char **Buffers(const std::vector<std::string> &noms, uint32_t font)
    {
        BASE_DADES_XP *bd = ObreDBF(Nom("capa/riusA.dbf").c_str(), OBRE_DBF_SENSE_REL);
        EXPECT_NE(nullptr, bd);
        char **b = CreaLlistaBuffers(static_cast<uint32_t>(noms.size()), bd->BytesPerRegistre, 0);
        for (size_t i = 0; i < noms.size(); i++)
        {
            EXPECT_EQ(1, LlegeixRegistreDBFObrintFitxer(bd, font, b[i]));
            std::string nom = noms[i] + std::string(10, ' ');
            memcpy(b[i] + bd->Camp[5].BytesAcumulats, nom.data(), 10);
        }
        AlliberaBDXP(bd);
        return b;
    }
};

TEST_F(ExtremsTest, NodeAtAPointPolygonOnASideAndEndVertices)
{
    Carrega();
    PUNT_2D p = {10, 0};
    EXPECT_EQ(1u, DonaNodeExtremEnPunt(arc.c_str(), &p, &idx));
    p = {0, 0};
    EXPECT_EQ(0u, DonaNodeExtremEnPunt(arc.c_str(), &p, &idx));
    p = {0, 5};
    EXPECT_EQ(7u, DonaNodeExtremEnPunt(arc.c_str(), &p, &idx)); // no arc ends there: the node count
    EXPECT_EQ(0u, DonaPoligonCostatArc(pol.c_str(), 8, 1, &idx));
    EXPECT_EQ(4u, DonaPoligonCostatArc(pol.c_str(), 8, 0, &idx));
    EXPECT_EQ(0, ComprovaVertexExtremArc(arc.c_str(), 3, 1, &idx));
    EXPECT_TRUE(Caixes().empty());

    // The failures give values no element takes.
    std::string falta = Nom("capa/falta.arc");
    EXPECT_EQ(0xFFFFFFFFu, DonaNodeExtremEnPunt(falta.c_str(), &p, &idx));
    EXPECT_EQ(0xFFFFFFFFu, DonaPoligonCostatArc(pol.c_str(), 10, 0, &idx));
    EXPECT_EQ(1, ComprovaVertexExtremArc(arc.c_str(), 3, 2, &idx));
    ASSERT_EQ(3u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::No_puc_obrir_s, falta), Caixes()[0]);
    EXPECT_EQ(DonaTextMissatge(msg_general::T_Identificador_grafic_intern) +
                  " >= " + DonaTextMissatge(msg_general::T_Nombre_objectes_grafics),
              Caixes()[1]);
    EXPECT_NE(std::string::npos, Caixes()[2].find("GiraArc"));

    uint32_t *llista = AssignaLlistaArcsNode(idx.nodes, idx.n_nodes);
    ASSERT_NE(nullptr, llista);
    EXPECT_GE(GlobalSize(GlobalHandle(llista)), 12u);
    AlliberaGlobal(llista);
    EXPECT_EQ(nullptr, AssignaLlistaArcsNode(idx.nodes, 0));
}

TEST(ParametresTall, ExactEndsAndTheFormulaOfTheSmallerExtent)
{
    double P[2] = {0, 0}, Q[2] = {10, 0};
    double t = -1;
    double B[2] = {0, -5}, C[2] = {0, 5};
    ParametreTallSegment(P, Q, B, C, 10, 0, 1, &t);
    EXPECT_EQ(0.0, t);
    double B2[2] = {10, -5}, C2[2] = {10, 5};
    ParametreTallSegment(P, Q, B2, C2, 10, 0, 1, &t);
    EXPECT_EQ(1.0, t);
    double B3[2] = {4, -5}, C3[2] = {4, 5};
    // The line x = 4 meets y = 0 at t 0.4: ((B.y - P.y) a + (P.x - B.x) b) / c with a 0, b 10, c -100.
    ParametreTallSegment(P, Q, B3, C3, 0, 10, -100, &t);
    EXPECT_DOUBLE_EQ(0.4, t);

    double R[2] = {0, 0}, S[2] = {10, 10}, A[2] = {5, 0}, A2[2] = {5.000001, 10};
    double u = -1;
    ParametreTallSegmentTol(R, S, A, A2, 10, 10, 1e-6, 10, 0.5, &u);
    EXPECT_DOUBLE_EQ(0.5, u); // |c| = 1e-6: the y formula
    ParametreTallSegmentTol(R, S, R, A2, 10, 10, 1e-6, 10, 0.5, &u);
    EXPECT_EQ(0.0, u);

    uint32_t v[] = {0xFFFFFFFFu, 1, 7, 0};
    qsort(v, 4, sizeof v[0], ComparaU32);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 7, 0xFFFFFFFFu}), std::vector<uint32_t>(v, v + 4));
}

TEST_F(ExtremsTest, OnlyRecordsNewToTheArcAreAppendedAfterItsOwn)
{
    Carrega();
    // The first is arc 3's own record seen from another arc: the same outside the topological fields.
    char **b = Buffers({"arc3_0", "nou_b", "nou_c"}, 0);
    EXPECT_EQ(0, AfegeixRegistresArc(arc.c_str(), nullptr, 3, b, 0, 3));
    uint32_t n = 3;
    AlliberaLlistaBuffers(&n, &b);
    EXPECT_EQ("[(0, 'arc0_0'), (1, 'arc1_0'), (2, 'arc2_0'), (3, 'arc3_0'), (3, 'arc3_1'), (3, 'nou_b'), "
              "(3, 'nou_c'), (4, 'arc4_0'), (5, 'arc5_0'), (6, 'arc6_0'), (7, 'arc7_0'), (8, 'arc8_0'), "
              "(9, 'arc9_0')]\n",
              Registres());
    EXPECT_EQ("OK\n", Comprova());
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ExtremsTest, LineWalkGivesItsRecordsToTheArcsItRunsAlong)
{
    Carrega();
    char **b = Buffers({"linia"}, 0);
    auto abans = Fotografia();
    // Not starting on a node: nothing happens.
    PUNT_2D fora[] = {{1, 1}, {10, 0}};
    EXPECT_EQ(1, AssignaRegistresRecorregut(arc.c_str(), fora, 2, nullptr, 1, b, 0, &idx));
    // Around the loop at node 4 and back: the walk stops at once.
    PUNT_2D volta[] = {{20, 0}, {25, -5}, {15, -5}, {20, 0}};
    EXPECT_EQ(0, AssignaRegistresRecorregut(arc.c_str(), volta, 4, nullptr, 1, b, 0, &idx));
    EXPECT_EQ(abans, Fotografia());

    // Node 0, over the inside of arc 0 to node 1, to node 2; then straight to node 0 (no arc joins
    // them: passed over) and along arc 3 to node 3.
    PUNT_2D linia[] = {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 0}, {0, 10}};
    EXPECT_EQ(0, AssignaRegistresRecorregut(arc.c_str(), linia, 6, nullptr, 1, b, 0, &idx));
    uint32_t n = 1;
    AlliberaLlistaBuffers(&n, &b);
    EXPECT_EQ("[(0, 'arc0_0'), (0, 'linia'), (1, 'arc1_0'), (1, 'linia'), (2, 'arc2_0'), (3, 'arc3_0'), "
              "(3, 'arc3_1'), (3, 'linia'), (4, 'arc4_0'), (5, 'arc5_0'), (6, 'arc6_0'), (7, 'arc7_0'), "
              "(8, 'arc8_0'), (9, 'arc9_0')]\n",
              Registres());
    EXPECT_EQ("OK\n", Comprova());
    EXPECT_TRUE(Caixes().empty());
}

// The table of a layer file, its topological fields by type or by name, and the insertion of a
// new arc's records.
#include "edit_fixture.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "edit/topological_fields.h"
#include "helpers/layer_tables.h"
#include "vector/graphic_element_records.h"
#include "vector/topology_records.h"

using namespace kxedit;

// The same call takes an arc, a node and a polygon path in turn. One t serves all three, so each
// table is released with AlliberaTaulaBD before the next is opened into it.
TEST_F(EditTest, LayerTableOpenedThroughItsRelAndFieldsFound)
{
    std::string arc = GeneraCapa("deu");
    TAULA_BD t{};
    BASE_DADES_XP *bd = DonaTaulaDBFCapa(arc.c_str(), nullptr, &t);
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ(11u, bd->nregistres);
    uint32_t nv = 0, ni = 0, nf = 0, la = 0, lae = 0;
    ASSERT_EQ(0, DonaCampsTopologicsArc(&t, &nv, &ni, &nf, &la, &lae));
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4}), (std::vector<uint32_t>{nv, ni, nf, la}));
    EXPECT_EQ(bd->ncamps, lae); // no LONG_ARCE: the field count
    AlliberaTaulaBD(&t);

    std::string nod = Nom("capa/rius.nod");
    bd = DonaTaulaDBFCapa(nod.c_str(), nullptr, &t);
    ASSERT_NE(nullptr, bd);
    uint32_t an = 0, tn = 0;
    ASSERT_EQ(0, DonaCampsTopologicsNode(&t, &an, &tn));
    EXPECT_EQ(1u, an);
    EXPECT_EQ(2u, tn);
    AlliberaTaulaBD(&t);

    std::string pol = Nom("capa/rius.pol");
    bd = DonaTaulaDBFCapa(pol.c_str(), nullptr, &t);
    ASSERT_NE(nullptr, bd);
    uint32_t camps[7];
    ASSERT_EQ(0, DonaCampsTopologicsPoligon(&t, &camps[0], &camps[1], &camps[2], &camps[3], &camps[4],
                                            &camps[5], &camps[6]));
    EXPECT_EQ(1u, camps[5]);
    // The absent-field rule holds for polygon tables too: an index equal to ncamps, one past the
    // last valid one, means the field is not there.
    EXPECT_EQ(bd->ncamps, camps[0]);
    AlliberaTaulaBD(&t);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(EditTest, FieldsFoundByNameWithoutCaseAndMissingGraphicIdRefused)
{
    // Field indices count from 0 in this order, so n_vertexs is 1, node_fi is 3 and Perimetre is
    // 4. There is no initial-node field, and the mixed case exercises the name comparison.
    kxsuport::CreaTaulaShapelib(dir / "m.dbf",
                                {"-n", "id_grafic", "3", "0", "-n", "n_vertexs", "3", "0", "-s", "nom", "5",
                                 "-n", "node_fi", "3", "0", "-n", "Perimetre", "8", "2"});
    BASE_DADES_XP *bd = ObreDBF(Nom("m.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    TAULA_BD t{};
    // Given an open table instead of a path, the call hands back that same pointer. The test
    // therefore ends with AlliberaBDXP on bd rather than AlliberaTaulaBD on t.
    ASSERT_EQ(bd, DonaTaulaDBFCapa(nullptr, bd, &t));

    // The 7s are sentinels: the table has only 5 fields, so neither a found index nor the absent
    // value 5 could be mistaken for them.
    uint32_t nv = 7, ni = 7;
    EXPECT_EQ(1, DonaCampsTopologicsArc(&t, &nv, &ni, nullptr, nullptr, nullptr));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Camp_IdGrafic_no_trobat)}), Caixes());
    EXPECT_EQ(7u, nv); // nothing filled

    // Naming field 0 as the graphic identifier by hand is enough for the same lookup to succeed.
    // Null outputs are fields the caller does not ask for.
    bd->IdGrafic = 0;
    uint32_t nf = 0, per = 0;
    ASSERT_EQ(0, DonaCampsTopologicsArc(&t, &nv, &ni, &nf, nullptr, nullptr));
    EXPECT_EQ(1u, nv);
    EXPECT_EQ(bd->ncamps, ni);
    EXPECT_EQ(3u, nf);
    ASSERT_EQ(0, DonaCampsTopologicsPoligon(&t, nullptr, &per, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(4u, per);
    AlliberaBDXP(bd);
}

TEST_F(EditTest, RecordsOfANewArcInsertedInsideTheTable)
{
    std::vector<std::vector<std::string>> files;
    // Each NOM repeats its record number, so the final listing shows which record a copy came
    // from.
    for (int i = 0; i < 10; i++)
        files.push_back({std::to_string(i), "2", "0", "1.000", "r" + std::to_string(i)});
    kxsuport::CreaTaulaShapelib(dir / "t.dbf",
                                {"-n", "ID_GRAFIC", "3", "0", "-n", "N_VERTEXS", "3", "0", "-n", "NODE_INI",
                                 "3", "0", "-n", "LONG_ARC", "10", "3", "-s", "NOM", "6"},
                                files);
    BASE_DADES_XP *bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    bd->IdGrafic = 0;
    {
        TAULA_EDICIO t(nullptr, bd, nullptr);
        ASSERT_TRUE(t.ObreDades());
        // Records 8 and 9 serve as templates: the insertion overwrites their identifier and arc
        // fields, while NOM keeps r8 and r9.
        char **regs = CreaLlistaBuffers(2, bd->BytesPerRegistre, 0);
        ASSERT_EQ(1, LlegeixRegistreDBF(bd, 8, regs[0]));
        ASSERT_EQ(1, LlegeixRegistreDBF(bd, 9, regs[1]));
        REGISTRE_ARC arc{};
        arc.n_vertexs = 7;
        arc.node_ini = 42;
        arc.longitud = 12.5;
        uint32_t n = 2, p = 5;
        // Fields 1, 2 and 3 receive the vertex count, initial node and length, and ncamps stands
        // for an absent field. Both records go in at position 5, so p advances to 5 + 2 = 7 and
        // the table grows from 10 to 12.
        ASSERT_EQ(0, InsereixRegistresArc(bd, &regs, &n, &p, 99, &arc, 1, 2, 3, bd->ncamps, 8.0));
        // The insertion consumes the buffers, leaving the count at 0 and the list null, so the
        // test has nothing to free.
        EXPECT_EQ(0u, n);
        EXPECT_EQ(nullptr, regs);
        EXPECT_EQ(7u, p);
        EXPECT_EQ(12u, bd->nregistres);
        ASSERT_EQ(1, EscriuNRegistresDBF(bd));
    }
    AlliberaBDXP(bd);
    std::string out =
        Python("from dbfread import DBF\n"
               "for r in DBF(r'" +
               (dir / "t.dbf").string() +
               "'):\n"
               "    print(r['ID_GRAFIC'], r['N_VERTEXS'], r['NODE_INI'], r['LONG_ARC'], r['NOM'])\n");
    // Old records 5 to 9 move up two places instead of being overwritten, and the originals of r8
    // and r9 stay unchanged at the end.
    EXPECT_EQ("0 2 0 1.0 r0\n1 2 0 1.0 r1\n2 2 0 1.0 r2\n3 2 0 1.0 r3\n4 2 0 1.0 r4\n"
              "99 7 42 12.5 r8\n99 7 42 12.5 r9\n"
              "5 2 0 1.0 r5\n6 2 0 1.0 r6\n7 2 0 1.0 r7\n8 2 0 1.0 r8\n9 2 0 1.0 r9\n",
              out);
    EXPECT_TRUE(Caixes().empty());
}

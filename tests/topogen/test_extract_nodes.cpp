// The readers the node layer of an extracted arc layer is built with: arc end points sorted and
// searched by place, the place of a node of a new node file, the DBF header checks, and the fields
// whose numbers an extract writes anew.
#include "topogen_fixture.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_rel_description.h"
#include "general/file_system.h"
#include "topogen/extract_nodes.h"
#include "topogen/extract_table_layout.h"
#include "vector/node_file_check.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"

#include <cstring>

namespace kxtopogen
{
namespace
{
using kxsuport::CreaTaulaShapelib;

struct ArcProva
{
    std::vector<PUNT_2D> vertexs;
    uint32_t ini, fi;
};

class ExtremsNodesTest : public GeneracioTest
{
  protected:
    // An arc file of the arcs given, records then vertices in turn.
    fs::path EscriuArcs(const std::vector<ArcProva> &arcs, const char *nom = "a.arc")
    {
        fs::path p = dir / nom;
        FILE *f = ObreFitxer(W(p).c_str(), "w+b");
        CAPCALERA_VECTOR cap;
        InicialitzaCapcaleraVector(&cap);
        strcpy(cap.tipus, "ARC");
        cap.n_elements = uint32_t(arcs.size());
        EXPECT_EQ(0, EscriuCapcaleraVector(f, &cap));
        uint32_t offset = MIDA_CAPCALERA_VECTOR + MIDA_REGISTRE_ARC * uint32_t(arcs.size());
        for (const ArcProva &a : arcs)
        {
            REGISTRE_ARC r;
            InicialitzaRegistreArc(&r);
            CalculaEnvolupantVertexs(a.vertexs.data(), uint32_t(a.vertexs.size()), &r.envolupant);
            r.n_vertexs = uint32_t(a.vertexs.size());
            r.offset_vertexs = offset;
            r.node_ini = a.ini;
            r.node_fi = a.fi;
            fwrite(&r, MIDA_REGISTRE_ARC, 1, f);
            offset += MIDA_VERTEX * r.n_vertexs;
        }
        for (const ArcProva &a : arcs)
            fwrite(a.vertexs.data(), MIDA_VERTEX, a.vertexs.size(), f);
        fclose(f);
        return p;
    }

    // A node file whose node k has the arc list given (first arc only matters here).
    fs::path EscriuNodes(const std::vector<std::vector<uint32_t>> &llistes, const char *nom = "a.nod")
    {
        fs::path p = dir / nom;
        FILE *f = ObreFitxer(W(p).c_str(), "w+b");
        CAPCALERA_VECTOR cap;
        InicialitzaCapcaleraVector(&cap);
        strcpy(cap.tipus, "NOD");
        cap.n_elements = uint32_t(llistes.size());
        EscriuCapcaleraVector(f, &cap);
        uint32_t offset = MIDA_CAPCALERA_VECTOR + MIDA_REGISTRE_NODE * uint32_t(llistes.size());
        for (const auto &l : llistes)
        {
            REGISTRE_NODE r = {uint16_t(l.size()), 0, 0, offset};
            fwrite(&r, MIDA_REGISTRE_NODE, 1, f);
            offset += 4 * uint32_t(l.size());
        }
        for (const auto &l : llistes)
            fwrite(l.data(), 4, l.size(), f);
        fclose(f);
        return p;
    }

    FILE *Obre(const fs::path &p)
    {
        FILE *f = ObreFitxer(W(p).c_str(), "rb");
        EXPECT_NE(nullptr, f);
        return f;
    }

    // Three arcs: 0 from node 0 (0,0) to node 1 (10,0), 1 from node 1 to node 2 (10,10), 2 a loop
    // on node 2.
    std::vector<ArcProva> Tres()
    {
        return {{{{0, 0}, {5, 1}, {10, 0}}, 0, 1},
                {{{10, 0}, {10, 10}}, 1, 2},
                {{{10, 10}, {12, 12}, {8, 12}, {10, 10}}, 2, 2}};
    }
};

TEST_F(ExtremsNodesTest, EndPointsAreSortedAndFoundByExactPlace)
{
    FILE *f = Obre(EscriuArcs(Tres()));
    uint32_t n = 0;
    EXTREM_ARC_PUNT *e = LlegeixExtremsArcs(f, &n);
    fclose(f);
    ASSERT_NE(nullptr, e);
    ASSERT_EQ(6u, n);
    for (uint32_t i = 1; i < n; i++)
        EXPECT_LE(ComparaPuntsXY(&e[i - 1], &e[i]), 0) << i;
    struct
    {
        PUNT_2D p;
        uint32_t node;
    } casos[] = {{{0, 0}, 0}, {{10, 0}, 1}, {{10, 10}, 2}, {{5, 1}, 0xFFFFFFFFu}, {{10, 1e-9}, 0xFFFFFFFFu}};
    for (const auto &c : casos)
        EXPECT_EQ(c.node, CercaNodeDePunt(&c.p, e, n)) << c.p.x << " " << c.p.y;
    free(e);
    PUNT_2D p = {0, 0};
    EXPECT_EQ(0xFFFFFFFFu, CercaNodeDePunt(&p, nullptr, 0));
}

TEST_F(ExtremsNodesTest, EndPointsOfACutOrForeignFileAreRefused)
{
    fs::path p = EscriuArcs(Tres());
    // Records that promise vertices past the end of the file.
    fs::resize_file(p, MIDA_CAPCALERA_VECTOR + 3 * MIDA_REGISTRE_ARC + 16);
    FILE *f = Obre(p);
    uint32_t n = 7;
    EXPECT_EQ(nullptr, LlegeixExtremsArcs(f, &n));
    EXPECT_EQ(0u, n);
    fclose(f);
    // A count the file cannot hold is refused before any allocation.
    fs::path q = EscriuArcs({}, "b.arc");
    FILE *g = ObreFitxer(W(q).c_str(), "r+b");
    uint32_t enorme = 0x7FFFFFFF;
    fseek(g, 40, SEEK_SET);
    fwrite(&enorme, 4, 1, g);
    fclose(g);
    f = Obre(q);
    EXPECT_EQ(nullptr, LlegeixExtremsArcs(f, &n));
    fclose(f);
    // Another kind of file: the header reader's message.
    fs::path r = EscriuNodes({{0}});
    f = Obre(r);
    EXPECT_EQ(nullptr, LlegeixExtremsArcs(f, &n));
    fclose(f);
    EXPECT_FALSE(Caixes().empty());
}

TEST_F(ExtremsNodesTest, NodePlaceFromItsFirstArc)
{
    // Node 0 first arc 0 (initial end), node 1 first arc 1 (its initial), node 2 first arc 1 (its
    // final end), node 3 first arc 0 which ends at neither of its nodes, node 4 an arc that does
    // not exist.
    FILE *a = Obre(EscriuArcs(Tres()));
    FILE *nd = Obre(EscriuNodes({{0}, {1, 0}, {1, 2}, {0}, {9}}));
    struct
    {
        uint32_t node;
        bool trobat;
        PUNT_2D p;
    } casos[] = {{0, true, {0, 0}}, {1, true, {10, 0}}, {2, true, {10, 10}}, {3, false, {}}, {4, false, {}},
                 {5, false, {}}};
    for (const auto &c : casos)
    {
        PUNT_2D p = {-1, -1};
        PUNT_2D *r = DonaCoordenadesNodeNou(&p, c.node, nd, a);
        EXPECT_EQ(c.trobat, r != nullptr) << c.node;
        if (c.trobat && r)
        {
            EXPECT_EQ(c.p.x, p.x) << c.node;
            EXPECT_EQ(c.p.y, p.y) << c.node;
        }
    }
    fclose(a);
    fclose(nd);
}

TEST_F(ExtremsNodesTest, DbfStructuresAndRecordCounts)
{
    fs::path t1 = dir / "t1.dbf", t2 = dir / "t2.dbf", t3 = dir / "t3.dbf";
    CreaTaulaShapelib(t1, {"-n", "ID_GRAFIC", "5", "0", "-s", "NOM", "8"}, {{"0", "a"}, {"1", "b"}});
    CreaTaulaShapelib(t2, {"-n", "ID_GRAFIC", "5", "0", "-s", "NOM", "8"}, {{"3", "zz"}});
    CreaTaulaShapelib(t3, {"-n", "ID_GRAFIC", "5", "0", "-s", "NOM", "9"}, {});
    FILE *a = Obre(t1), *b = Obre(t2), *c = Obre(t3);
    EXPECT_EQ(1, SonIgualsEstructuresDBF(a, b)) << "records differ, structure does not";
    EXPECT_EQ(0, SonIgualsEstructuresDBF(a, c)) << "a field width differs";
    EXPECT_EQ(2u, LlegeixNombreRegistresDBF(a));
    EXPECT_EQ(1u, LlegeixNombreRegistresDBF(b));
    EXPECT_EQ(0u, LlegeixNombreRegistresDBF(c));
    fclose(a);
    fclose(b);
    fclose(c);

    // Version 0x90: the high half of the header length at offset 30 must agree too; other
    // versions ignore it.
    auto Copia = [&](const fs::path &font, const char *nom, uint8_t versio, uint16_t alt) {
        fs::path p = dir / nom;
        fs::copy_file(font, p, fs::copy_options::overwrite_existing);
        FILE *f = ObreFitxer(W(p).c_str(), "r+b");
        fwrite(&versio, 1, 1, f);
        fseek(f, 30, SEEK_SET);
        fwrite(&alt, 2, 1, f);
        fclose(f);
        return p;
    };
    struct
    {
        uint8_t v1;
        uint16_t alt1;
        uint8_t v2;
        uint16_t alt2;
        int igual;
    } casos[] = {{0x90, 0, 0x90, 0, 1}, {0x90, 0, 0x90, 1, 0}, {0x03, 0, 0x03, 1, 1}, {0x03, 0, 0x90, 0, 0}};
    for (const auto &k : casos)
    {
        FILE *x = Obre(Copia(t1, "x.dbf", k.v1, k.alt1));
        FILE *y = Obre(Copia(t2, "y.dbf", k.v2, k.alt2));
        EXPECT_EQ(k.igual, SonIgualsEstructuresDBF(x, y)) << int(k.v1) << " " << k.alt2;
        fclose(x);
        fclose(y);
    }

    // A table cut inside its header: no structure, no count.
    fs::path curt = dir / "curt.dbf";
    fs::copy_file(t1, curt);
    fs::resize_file(curt, 6);
    FILE *k = Obre(curt);
    a = Obre(t1);
    EXPECT_EQ(0, SonIgualsEstructuresDBF(a, k));
    EXPECT_EQ(0xFFFFFFFFu, LlegeixNombreRegistresDBF(k));
    fclose(k);
    fclose(a);
}

// The identifier and the node fields are those the table's ".rel" gives their roles, else those of
// the usual names: with no description, with one that names other fields, and with a role it gives
// to no field of the table.
TEST_F(ExtremsNodesTest, NumberedFieldsByTheirRoleElseByTheUsualName)
{
    const uint32_t CAP = 5; // the field count: no such field
    struct
    {
        const char *rel;
        uint32_t id, tipus_node, arcs_a_node, node_ini;
    } casos[] = {
        {nullptr, 0, 3, 4, CAP},
        {"[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\n[GEOMETRIA_I_TOPOLOGIA]\r\nNomCampTipusNode=TN\r\n", 1, 2, 4,
         CAP},
        {"[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\n[GEOMETRIA_I_TOPOLOGIA]\r\nNomCampTipusNode=XX\r\n", 1, 3, 4,
         CAP},
    };
    for (size_t k = 0; k < std::size(casos); k++)
    {
        const fs::path t = dir / ("t" + std::to_string(k) + ".dbf");
        CreaTaulaShapelib(t,
                          {"-n", "ID_GRAFIC", "5",  "0",          "-n", "ID", "5",  "0",          "-n", "TN",
                           "2",  "0",         "-n", "TIPUS_NODE", "2",  "0",  "-n", "ARCS_A_NOD", "3",  "0"});
        if (casos[k].rel)
            Escriu(fs::path(t).replace_extension(".rel"),
                   std::string("[VERSIO]\r\nVers=4\r\nSubVers=3\r\n") + casos[k].rel);
        BASE_DADES_XP *bd = ObreDBFAmbREL(W(t).c_str());
        ASSERT_NE(nullptr, bd) << k;
        EXPECT_EQ(casos[k].id, CampGeoTopoTaula(bd, GEOTOPO_ID_GRAFIC)) << k;
        EXPECT_EQ(casos[k].tipus_node, CampGeoTopoTaula(bd, GEOTOPO_TIPUS_NODE)) << k;
        EXPECT_EQ(casos[k].arcs_a_node, CampGeoTopoTaula(bd, GEOTOPO_ARCS_A_NODE)) << k;
        EXPECT_EQ(casos[k].node_ini, CampGeoTopoTaula(bd, GEOTOPO_NODE_INI)) << k;
        AlliberaBDXP(bd);
    }
    EXPECT_TRUE(Caixes().empty());
}

class NodesExtracteTest : public ExtremsNodesTest
{
  protected:
    // The arcs as the save leaves them: vertices in "e.arc" from offset 0, records in the list with
    // offsets counted from there, node numbers of their source.
    std::vector<ARC_SELECCIO> Placa(const std::vector<ArcProva> &arcs, const std::vector<uint32_t> &nous)
    {
        f = ObreFitxer(Nom("e.arc").c_str(), "w+b");
        std::vector<ARC_SELECCIO> r;
        uint32_t offset = 0;
        InicialitzaEnvolupantBuit(&env_nodes);
        for (size_t i = 0; i < arcs.size(); i++)
        {
            ARC_SELECCIO a;
            InicialitzaRegistreArc(&a.arc);
            CalculaEnvolupantVertexs(arcs[i].vertexs.data(), uint32_t(arcs[i].vertexs.size()), &a.arc.envolupant);
            a.arc.n_vertexs = uint32_t(arcs[i].vertexs.size());
            a.arc.offset_vertexs = offset;
            a.arc.node_ini = arcs[i].ini;
            a.arc.node_fi = arcs[i].fi;
            a.nou = nous[i];
            fwrite(arcs[i].vertexs.data(), MIDA_VERTEX, arcs[i].vertexs.size(), f);
            offset += MIDA_VERTEX * a.arc.n_vertexs;
            AmpliaEnvolupantAmbVertex(&arcs[i].vertexs.front(), &env_nodes);
            AmpliaEnvolupantAmbVertex(&arcs[i].vertexs.back(), &env_nodes);
            r.push_back(a);
        }
        return r;
    }

    int Acaba(std::vector<ARC_SELECCIO> &arcs, AGRUPACIO_NODES g = AGRUPACIO_NODES::PER_NUMERO)
    {
        InicialitzaEnvolupantBuit(&env_capa);
        int r = AcabaCapaArcsExtracte(arcs.data(), uint32_t(arcs.size()), f, Nom("e.arc").c_str(),
                                      Nom("e.nod").c_str(), 0x01, &env_capa, &env_nodes, g, nullptr, &n_nodes);
        fclose(f);
        return r;
    }

    // The node records and lists of "e.nod"; the arc records of "e.arc".
    void LlegeixSortida()
    {
        FILE *g = Obre(dir / "e.nod");
        CAPCALERA_VECTOR cap;
        ASSERT_EQ(0, LlegeixCapcaleraVector(g, ".nod", &cap));
        EXPECT_EQ(0x03, cap.indicadors);
        nodes.assign(cap.n_elements, {});
        fread(nodes.data(), MIDA_REGISTRE_NODE, nodes.size(), g);
        llistes.clear();
        for (const REGISTRE_NODE &n : nodes)
        {
            std::vector<uint32_t> l(n.n_arcs);
            fseek(g, n.offset_arcs, SEEK_SET);
            fread(l.data(), 4, l.size(), g);
            llistes.push_back(l);
        }
        fclose(g);
        g = Obre(dir / "e.arc");
        ASSERT_EQ(0, LlegeixCapcaleraVector(g, ".arc", &cap));
        EXPECT_EQ(0x03, cap.indicadors);
        sortida.assign(cap.n_elements, {});
        fread(sortida.data(), MIDA_REGISTRE_ARC, sortida.size(), g);
        fclose(g);
    }

    FILE *f = nullptr;
    ENVOLUPANT env_capa, env_nodes;
    uint32_t n_nodes = 0;
    std::vector<REGISTRE_NODE> nodes;
    std::vector<std::vector<uint32_t>> llistes;
    std::vector<REGISTRE_ARC> sortida;
};

TEST_F(NodesExtracteTest, NodeTypesListsAndNumbering)
{
    // Source arcs selected in this order and numbered 2, 0, 1, 3, 4: A (8 -> 2), B (9 -> 1), a loop
    // C on node 2, a lone loop D on node 5, E (1 -> 7). Node 1 had a third, unselected arc.
    std::vector<ArcProva> a = {{{{10, 10}, {20, 0}}, 8, 2},
                               {{{0, 0}, {5, 2}, {10, 0}}, 9, 1},
                               {{{20, 0}, {25, 5}, {20, 10}, {20, 0}}, 2, 2},
                               {{{50, 50}, {60, 50}, {50, 60}, {50, 50}}, 5, 5},
                               {{{10, 0}, {10, -10}}, 1, 7}};
    std::vector<ARC_SELECCIO> arcs = Placa(a, {2, 0, 1, 3, 4});
    ASSERT_EQ(0, Acaba(arcs));
    EXPECT_EQ(6u, n_nodes);
    LlegeixSortida();
    // New nodes in the order of the source's: 1, 2, 5, 7, 8, 9.
    struct
    {
        uint8_t tipus;
        std::vector<uint32_t> arcs;
        PUNT_2D lloc;
    } esperat[] = {{NODE_LINIA, {0, 4}, {10, 0}},  {NODE_TIPIC, {1, 2}, {20, 0}},   {NODE_ANELL, {3}, {50, 50}},
                   {NODE_FINAL, {4}, {10, -10}}, {NODE_FINAL, {2}, {10, 10}},     {NODE_FINAL, {0}, {0, 0}}};
    ASSERT_EQ(6u, nodes.size());
    FILE *nd = Obre(dir / "e.nod"), *ar = Obre(dir / "e.arc");
    for (uint32_t k = 0; k < 6; k++)
    {
        EXPECT_EQ(esperat[k].tipus, nodes[k].tipus_node) << k;
        EXPECT_EQ(esperat[k].arcs.size(), nodes[k].n_arcs) << k;
        EXPECT_EQ(0u, nodes[k].offset_arcs % 8) << k;
        EXPECT_EQ(esperat[k].arcs, llistes[k]) << k;
        PUNT_2D p;
        ASSERT_NE(nullptr, DonaCoordenadesNodeNou(&p, k, nd, ar)) << k;
        EXPECT_EQ(esperat[k].lloc.x, p.x) << k;
        EXPECT_EQ(esperat[k].lloc.y, p.y) << k;
    }
    fclose(nd);
    fclose(ar);
    // The arcs in new order, B, C, A, D, E, with the new nodes at their ends.
    ASSERT_EQ(5u, sortida.size());
    uint32_t ini[] = {5, 1, 4, 2, 0}, fi[] = {0, 1, 1, 2, 3}, vertexs[] = {3, 4, 2, 4, 2};
    // The vertices stay in placement order (A, B, C, D, E) behind the records.
    const uint32_t base = MIDA_CAPCALERA_VECTOR + 5 * MIDA_REGISTRE_ARC;
    uint32_t offsets[] = {base + 32, base + 80, base, base + 144, base + 208};
    for (uint32_t i = 0; i < 5; i++)
    {
        EXPECT_EQ(ini[i], sortida[i].node_ini) << i;
        EXPECT_EQ(fi[i], sortida[i].node_fi) << i;
        EXPECT_EQ(vertexs[i], sortida[i].n_vertexs) << i;
        EXPECT_EQ(offsets[i], sortida[i].offset_vertexs) << i;
    }
    EXPECT_EQ(base + 240, fs::file_size(dir / "e.arc"));
    EXPECT_EQ(0.0, env_capa.MinX);
    EXPECT_EQ(60.0, env_capa.MaxX);
    EXPECT_EQ(-10.0, env_capa.MinY);
    // The layer's own checker finds nothing to say.
    EXPECT_EQ(0, ComprovaFitxerNodes(Nom("e").c_str(), false));
    EXPECT_TRUE(Caixes().empty()) << Caixes().front();
}

TEST_F(NodesExtracteTest, EndsOfTwoLayersGroupedByPlace)
{
    // X comes with the node numbers of one layer, Y and Z with those of another: numbers alone
    // would join X's far end (3) with Y's start (3), and split the shared place (1,0).
    std::vector<ArcProva> a = {{{{0, 0}, {1, 0}}, 7, 3}, {{{1, 0}, {2, 0}}, 3, 1}, {{{2, 0}, {3, 3}}, 1, 0}};
    a[1].vertexs[0].x = 1 + 1e-7; // within the node tolerance
    std::vector<ARC_SELECCIO> arcs = Placa(a, {0, 1, 2});
    ASSERT_EQ(0, Acaba(arcs, AGRUPACIO_NODES::PER_POSICIO));
    ASSERT_EQ(4u, n_nodes);
    LlegeixSortida();
    // Places by smallest number: (3,3) carries 0, (2,0) 1, (1,0) 3, (0,0) 7.
    uint32_t ini[] = {3, 2, 1}, fi[] = {2, 1, 0};
    uint8_t tipus[] = {NODE_FINAL, NODE_LINIA, NODE_LINIA, NODE_FINAL};
    for (uint32_t i = 0; i < 3; i++)
    {
        EXPECT_EQ(ini[i], sortida[i].node_ini) << i;
        EXPECT_EQ(fi[i], sortida[i].node_fi) << i;
    }
    for (uint32_t k = 0; k < 4; k++)
        EXPECT_EQ(tipus[k], nodes[k].tipus_node) << k;
}

TEST_F(NodesExtracteTest, NodeFileThatCannotBeCreated)
{
    std::vector<ARC_SELECCIO> arcs = Placa({{{{0, 0}, {1, 0}}, 0, 1}}, {0});
    fs::create_directory(dir / "e.nod");
    EXPECT_EQ(1, Acaba(arcs));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find("e.nod"));
}
TEST_F(NodesExtracteTest, NodeTableCarriedByPlace)
{
    // Input layer "in": arcs 0 (0,0)-(10,0) nodes 0 -> 1, 1 (10,0)-(20,0) nodes 1 -> 2. Its node
    // table has two records for node 1, one for node 0 and none for node 2.
    EscriuArcs({{{{0, 0}, {10, 0}}, 0, 1}, {{{10, 0}, {20, 0}}, 1, 2}}, "in.arc");
    EscriuNodes({{0}, {0, 1}, {1}}, "in.nod");
    CreaTaulaShapelib(dir / "inN.dbf",
                      {"-n", "ID_GRAFIC", "4", "0", "-n", "ARCS_A_NOD", "3", "0", "-n", "TIPUS_NODE", "2", "0", "-s",
                       "NOM", "6"},
                      {{"0", "1", "3", "zero"}, {"1", "2", "1", "una"}, {"1", "2", "1", "altra"}});
    EscriuTextWindows(dir / "inN.rel", "[PRINCIPAL]\nIdGrafic=ID_GRAFIC\nNomFitxer=inN.dbf\n");
    // The extract: arc 1 alone, then a far arc whose ends match nothing.
    std::vector<ARC_SELECCIO> arcs = Placa({{{{10, 0}, {20, 0}}, 1, 2}, {{{90, 0}, {99, 0}}, 5, 6}}, {0, 1});
    ASSERT_EQ(0, Acaba(arcs));
    ASSERT_EQ(0, DesaTaulaNodesExtracte(Nom("in").c_str(), Nom("e").c_str(), nullptr))
        << (Caixes().empty() ? "" : Caixes().front());
    // Node 0 of the extract is at (10,0): both records of node 1, renumbered and retyped (a dangle
    // now); node 1 at (20,0) had no record; the far nodes none either.
    std::string dump = Executa({"dbfdump", (dir / "eN.dbf").string()});
    EXPECT_NE(std::string::npos, dump.find("una")) << dump;
    EXPECT_NE(std::string::npos, dump.find("altra")) << dump;
    EXPECT_EQ(std::string::npos, dump.find("zero")) << dump;
    FILE *f = Obre(dir / "eN.dbf");
    EXPECT_EQ(2u, LlegeixNombreRegistresDBF(f));
    FILE *g = Obre(dir / "inN.dbf");
    EXPECT_EQ(1, SonIgualsEstructuresDBF(f, g));
    fclose(g);
    // Record 0: ID_GRAFIC "   0", ARCS_A_NOD "  1", TIPUS_NODE " 3".
    char r[1 + 4 + 3 + 2 + 1] = {};
    fseek(f, 32 * 5 + 1, SEEK_SET);
    fread(r, 1, 10, f);
    EXPECT_STREQ("    0  1 3", r);
    fclose(f);
}

// A node table of other fields (another name or type) is another structure; one whose fields are
// only of other widths is not, and its records are carried into the widths of the input's table.
TEST_F(NodesExtracteTest, NodeTableOfAnotherStructureRefusedWhenAppending)
{
    EscriuArcs({{{{0, 0}, {10, 0}}, 0, 1}}, "in.arc");
    EscriuNodes({{0}, {0}}, "in.nod");
    CreaTaulaShapelib(dir / "inN.dbf", {"-n", "ID_GRAFIC", "4", "0", "-s", "NOM", "3"}, {{"0", "u"}, {"1", "v"}});
    EscriuTextWindows(dir / "inN.rel", "[PRINCIPAL]\nIdGrafic=ID_GRAFIC\nNomFitxer=inN.dbf\n");
    // The existing layer meets the extract at (0, 0) only.
    EscriuArcs({{{{0, 0}, {5, 5}}, 0, 1}}, "ex.arc");
    std::vector<ARC_SELECCIO> arcs = Placa({{{{0, 0}, {10, 0}}, 0, 1}}, {0});
    ASSERT_EQ(0, Acaba(arcs));
    const struct
    {
        const char *cas;
        std::vector<std::string> camps;
        bool refusada;
    } casos[] = {{"another name", {"-n", "ID_GRAF", "4", "0", "-s", "NOM", "3"}, true},
                 {"another type", {"-s", "ID_GRAFIC", "4", "-s", "NOM", "3"}, true},
                 {"other widths", {"-n", "ID_GRAFIC", "5", "0", "-s", "NOM", "6"}, false}};
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.cas);
        KxGravadoraBuida();
        CreaTaulaShapelib(dir / "exN.dbf", c.camps, {{"0", "llarg"}});
        std::string ex_dbf = Nom("exN.dbf"), ex_arc = Nom("ex.arc");
        NODES_EXISTENTS ex = {ex_dbf.c_str(), ex_arc.c_str(), 1};
        if (c.refusada)
        {
            EXPECT_EQ(1, DesaTaulaNodesExtracte(Nom("in").c_str(), Nom("e").c_str(), &ex));
            ASSERT_FALSE(Caixes().empty());
            const std::string caixa = Caixes().back();
            EXPECT_NE(std::string::npos, caixa.find("different DBF structure")) << caixa;
            EXPECT_NE(std::string::npos, caixa.find("structure of the nodes file")) << caixa;
            continue;
        }
        // Node 0 lies where the existing node 0 does, node 1 where only the input's node 1: the
        // existing record, its text whole in the field widened to it, then the input's.
        ASSERT_EQ(0, DesaTaulaNodesExtracte(Nom("in").c_str(), Nom("e").c_str(), &ex))
            << (Caixes().empty() ? "" : Caixes().back());
        std::string dump = Executa({"dbfdump", "-m", (dir / "eN.dbf").string()});
        EXPECT_NE(std::string::npos, dump.find("NOM: llarg\n")) << dump;
        EXPECT_NE(std::string::npos, dump.find("NOM: v    \n")) << dump;
        FILE *f = Obre(dir / "eN.dbf");
        EXPECT_EQ(2u, LlegeixNombreRegistresDBF(f));
        fclose(f);
    }
}
} // namespace
} // namespace kxtopogen

// Empty arc layers, and layers grown by one arc, one node or one more arc at a node: the files
// read back by the independent struct reader and layer checker, the tables by dbfread and
// dbfdump, the ".rel" files by configparser.
#include "edit_fixture.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_open.h"
#include "edit/arc_append.h"
#include "edit/edit_names.h"
#include "edit/element_records.h"
#include "edit/empty_layer.h"
#include "helpers/configparser.h"
#include "helpers/layer_tables.h"
#include "odbc/table_handle.h"
#include "refsys/refsys_tables.h"
#include "vector/graphic_element_records.h"
#include "vector/topology_index.h"
#include "vector/topology_records.h"

#include <sstream>

using namespace kxedit;

namespace
{
class AfegeixTest : public EditTest
{
  protected:
    // The reference-system tables of data/, which the metadata of a new layer names.
    void SetUp() override
    {
        EditTest::SetUp();
        if (HasFatalFailure()) return;
        TancaTaulesSistRef();
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = strdup(W(KX_DATA_DIR).c_str());
    }
    void TearDown() override
    {
        TancaTaulesSistRef();
        EditTest::TearDown();
    }
    // Header flags and element count of a vector file, by struct.
    std::string Capcalera(const fs::path &p) const
    {
        return Python(
            "import struct\nd = open(r'" + p.string() +
            "', 'rb').read()\nprint(d[:3].decode(), d[7], struct.unpack_from('<I', d, 40)[0], len(d))\n");
    }
    std::string Camps(const fs::path &p) const
    {
        return Python("from dbfread import DBF\nprint(DBF(r'" + p.string() + "').field_names)\n");
    }
};

TEST_F(AfegeixTest, EmptyLayersOfEitherHalfOrBoth)
{
    fs::create_directories(dir / "capa");
    struct
    {
        const char *nom;
        int part;
        uint32_t indicadors;
        bool arcs, nodes;
        const char *cap_arc, *cap_nod;
        const char *camps_arc;
    } casos[] = {
        {"ambdues", 0, 0, true, true, "ARC 1 0 48", "NOD 1 0 48",
         "['ID_GRAFIC', 'N_VERTEXS', 'LONG_ARC', 'NODE_INI', 'NODE_FI']"},
        {"arcs", CAPA_BUIDA_ARCS, CAPA_BUIDA_3D | CAPA_BUIDA_ELLIPSOIDAL, true, false, "ARC 17 0 48", nullptr,
         "['ID_GRAFIC', 'N_VERTEXS', 'LONG_ARC', 'LONG_ARCE', 'NODE_INI', 'NODE_FI']"},
        {"nodes", CAPA_BUIDA_NODES, CAPA_BUIDA_SENSE_01, false, true, nullptr, "NOD 0 0 48", nullptr},
        {"sense", 3, CAPA_BUIDA_SENSE_01 | CAPA_BUIDA_3D, true, true, "ARC 16 0 48", "NOD 0 0 48", nullptr},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.nom);
        std::string arc = Nom(fs::path("capa") / (std::string(c.nom) + ".arc"));
        ASSERT_EQ(0, CreaCapaArcsBuida(arc.c_str(), c.part == 0 ? "Rius" : "", 3, c.indicadors, c.part));
        fs::path base = Capa(c.nom);
        for (const char *s : {".arc", "A.dbf", "A.rel"})
            EXPECT_EQ(c.arcs, fs::exists(base.string() + s)) << s;
        for (const char *s : {".nod", "N.dbf", "N.rel"})
            EXPECT_EQ(c.nodes, fs::exists(base.string() + s)) << s;
        if (c.cap_arc)
        {
            EXPECT_EQ(std::string(c.cap_arc) + "\n", Capcalera(base.string() + ".arc"));
        }
        if (c.cap_nod)
        {
            EXPECT_EQ(std::string(c.cap_nod) + "\n", Capcalera(base.string() + ".nod"));
        }
        if (c.camps_arc)
        {
            EXPECT_EQ(std::string(c.camps_arc) + "\n", Camps(base.string() + "A.dbf"));
        }
        if (c.nodes)
        {
            EXPECT_EQ("['ID_GRAFIC', 'ARCS_A_NOD', 'TIPUS_NODE']\n", Camps(base.string() + "N.dbf"));
            std::string dump = Executa({"dbfdump", base.string() + "N.dbf"});
            EXPECT_NE(std::string::npos, dump.find("ARCS_A_NOD")) << dump;
        }
    }
    // Titles: the description for the arcs; with the text of 1161 for the nodes, or the file's
    // bare name with it.
    const std::string nodes = DonaTextMissatge(msg_general::T_Nodes);
    auto titol = [&](const char *rel)
    {
        auto claus = kxsuport::ClausConfigparser(dir, Capa(rel));
        return claus["[IDENTIFICATION]DatasetTitle"];
    };
    EXPECT_EQ("Rius", titol("ambduesA.rel"));
    EXPECT_EQ("Rius [" + nodes + "]", titol("ambduesN.rel"));
    EXPECT_EQ("nodes [" + nodes + "]", titol("nodesN.rel"));
    EXPECT_EQ("", titol("arcsA.rel"));
    EXPECT_EQ(std::vector<std::string>{}, Caixes());
}

TEST_F(AfegeixTest, FirstArcOfAnEmpty3DLayerMakesTheSection)
{
    fs::create_directories(dir / "capa");
    std::string arc = Nom("capa/buida.arc");
    ASSERT_EQ(0, CreaCapaArcsBuida(arc.c_str(), "", 3, CAPA_BUIDA_3D, 0));
    INDEX_TOPOLOGIC idx{};
    ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &idx));
    PUNT_2D v[3] = {{0, 0}, {3, 4}, {6, 0}};
    const double z[3] = {10, 12, 11};
    CONJUNT_ORDENAT_U32 conjunt{};
    ASSERT_EQ(0, AfegeixArcCapa(arc.c_str(), v, 3, z, 1, 0, 1, nullptr, 0, nullptr, nullptr, &idx, nullptr,
                                &conjunt))
        << testing::PrintToString(Caixes());
    ASSERT_EQ(0, AfegeixNodeCapa(arc.c_str(), &v[0], NODE_FINAL, 0, &idx));
    ASSERT_EQ(0, AfegeixNodeCapa(arc.c_str(), &v[2], NODE_FINAL, 0, &idx));
    EXPECT_EQ("OK\n0 1 [(0.0, 0.0), (3.0, 4.0), (6.0, 0.0)] [10.0, 12.0, 11.0]\n0 3 [0]\n1 3 [0]\n",
              Comprova("buida", {"arc=0", "nodes"}));
    // Vertices at 104 after the record; the section at 104 + 16 n, its range that of the arc; the
    // header's envelope the arc's.
    EXPECT_EQ("104 152 10.0 12.0 (0.0, 6.0, 0.0, 4.0)\n",
              Python("import struct\nd = open(r'" + Capa("buida.arc").string() +
                     "', 'rb').read()\nprint(struct.unpack_from('<I', d, 48 + 36)[0], 104 + 48, "
                     "*struct.unpack_from('<2d', d, 152 + 16), struct.unpack_from('<4d', d, 8))\n"));
    // The metadata's extents follow the headers' envelopes.
    EXPECT_EQ("6", kxsuport::ClausConfigparser(dir, Capa("buidaA.rel"))["[EXTENT]MaxX"]);
    EXPECT_EQ("6", kxsuport::ClausConfigparser(dir, Capa("buidaN.rel"))["[EXTENT]MaxX"]);
    EXPECT_EQ(1u, conjunt.n);
    EXPECT_EQ(1u, idx.n_arcs);
    EXPECT_EQ(2u, idx.n_nodes);
    AlliberaConjuntOrdenat(&conjunt);
    AlliberaIndexTopologic(&idx);
    EXPECT_EQ(std::vector<std::string>{}, Caixes());
}

TEST_F(AfegeixTest, ArcsAndNodesGrowAnExistingLayer)
{
    std::string arc = GeneraCapa("cadena", "c", "1");
    // Appends are for arc layers whose polygons are built afterwards.
    for (const char *f : {"c.pol", "cP.dbf", "cP.rel"})
        fs::remove(Capa(f));
    INDEX_TOPOLOGIC idx{};
    ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &idx));
    const auto mida_nod = fs::file_size(Capa("c.nod"));
    // Arc 10 from the dangling node 4 to a new node; heights above the layer's range.
    PUNT_2D v[2] = {{30, 10}, {40, 10}};
    const double z[2] = {5000, 5001};
    CAMPS_AMPLIATS ampliats{};
    ASSERT_EQ(0, AfegeixArcCapa(arc.c_str(), v, 2, z, 1, 4, 10, nullptr, 0, nullptr, nullptr, &idx, &ampliats,
                                nullptr))
        << testing::PrintToString(Caixes());
    EXPECT_EQ(1u, ampliats.id_grafic); // ID_GRAFIC one digit wide: widened for 10
    // Node 4 had one arc: its pad word takes the second, the file keeps its size; the type given.
    ASSERT_EQ(0, AfegeixArcANode(arc.c_str(), 4, NODE_LINIA, 10, &idx));
    EXPECT_EQ(mida_nod, fs::file_size(Capa("c.nod")));
    ASSERT_EQ(0, AfegeixNodeCapa(arc.c_str(), &v[1], NODE_FINAL, 10, &idx));
    EXPECT_EQ("OK\n", Comprova("c"));
    // Arc 11 from the pseudo-node 1 (two arcs: its list grows by 8) to node 4 (becomes type 0).
    PUNT_2D w[3] = {{10, 0}, {20, 5}, {30, 10}};
    ASSERT_EQ(0, AfegeixArcCapa(arc.c_str(), w, 3, nullptr, 0, 1, 4, nullptr, 0, nullptr, nullptr, &idx,
                                nullptr, nullptr));
    ASSERT_EQ(0, AfegeixArcANode(arc.c_str(), 1, NODE_LINIA, 11, &idx));
    ASSERT_EQ(0, AfegeixArcANode(arc.c_str(), 4, NODE_LINIA, 11, &idx));
    EXPECT_EQ(
        "OK\n4 10 [(30.0, 10.0), (40.0, 10.0)] [5000.0, 5001.0]\n1 4 [(10.0, 0.0), (20.0, 5.0), (30.0, "
        "10.0)] []\n[(0, 'riu'), (1, 'riu'), (2, 'riu'), (3, 'arc3_0'), (4, 'arc4_0'), (5, 'anella'), (6, "
        "'anella'), (7, 'altra'), (8, 'bucle'), (9, 'bucle'), (9, 'bucle'), (10, ''), (11, '')]\n",
        Comprova("c", {"arc=10", "arc=11", "taula=A.dbf:NOM"}));
    // Node types: 1 and 4 now hold three arcs (type 0), the new node 10 one.
    EXPECT_EQ("[3, 0, 1, 0, 0, 3, 1, 1, 1, 1, 3]\n",
              Python("import struct\nd = open(r'" + Capa("c.nod").string() +
                     "', 'rb').read()\nn = struct.unpack_from('<I', d, 40)[0]\n"
                     "print([d[48 + 8 * i + 2] for i in range(n)])\n"));
    // The section's range takes in the new heights.
    EXPECT_EQ("5001.0\n", Python("import struct\nd = open(r'" + Capa("c.arc").string() +
                                 "', 'rb').read()\nn = struct.unpack_from('<I', d, 40)[0]\n"
                                 "u = struct.unpack_from('<4dIIIId', d, 48 + 56 * (n - 1))\n"
                                 "print(struct.unpack_from('<d', d, u[5] + 16 * u[4] + 24)[0])\n"));
    AlliberaIndexTopologic(&idx);
    EXPECT_TRUE(Caixes().empty());
}

// Vertex blocks out of arc order (arcs 0 and 1 swapped in the file) move block by block; the arcs
// already there keep their vertices and heights.
TEST_F(AfegeixTest, BlocksOutOfArcOrderKeepTheirArcs)
{
    std::string arc = GeneraCapa("cadena", "c", "1");
    for (const char *f : {"c.pol", "cP.dbf", "cP.rel"})
        fs::remove(Capa(f));
    ASSERT_EQ("", Python("import struct\np = r'" + Capa("c.arc").string() +
                         "'\nd = bytearray(open(p, 'rb').read())\n"
                         "n0, o0 = struct.unpack_from('<II', d, 48 + 32)\n"
                         "n1, o1 = struct.unpack_from('<II', d, 48 + 56 + 32)\n"
                         "assert o1 == o0 + 16 * n0\n"
                         "d[o0:o1 + 16 * n1] = d[o1:o1 + 16 * n1] + d[o0:o1]\n"
                         "struct.pack_into('<I', d, 48 + 36, o0 + 16 * n1)\n"
                         "struct.pack_into('<I', d, 48 + 56 + 36, o0)\n"
                         "open(p, 'wb').write(d)\n"));
    // The checker wants the blocks in arc order: its complaints about their offsets are set aside.
    auto arcs = [&](std::vector<std::string> quins)
    {
        std::istringstream in(Comprova("c", quins));
        std::string r, l;
        while (std::getline(in, l))
            if (l.find("vertex offset") == std::string::npos) r += l + "\n";
        return r;
    };
    const std::string abans = arcs({"arc=0", "arc=1", "arc=9"});
    INDEX_TOPOLOGIC idx{};
    ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &idx));
    PUNT_2D v[2] = {{30, 10}, {40, 10}};
    const double z[2] = {5000, 5001};
    ASSERT_EQ(0, AfegeixArcCapa(arc.c_str(), v, 2, z, 1, 4, 10, nullptr, 0, nullptr, nullptr, &idx, nullptr,
                                nullptr))
        << testing::PrintToString(Caixes());
    ASSERT_EQ(0, AfegeixArcANode(arc.c_str(), 4, NODE_LINIA, 10, &idx));
    ASSERT_EQ(0, AfegeixNodeCapa(arc.c_str(), &v[1], NODE_FINAL, 10, &idx));
    EXPECT_EQ(abans + "4 10 [(30.0, 10.0), (40.0, 10.0)] [5000.0, 5001.0]\n",
              arcs({"arc=0", "arc=1", "arc=9", "arc=10"}));
    AlliberaIndexTopologic(&idx);
    EXPECT_TRUE(Caixes().empty());
}

// A node list is padded to 8 bytes: the list of a new node placed after a node of three arcs
// starts 16 bytes after that node's list, not 12.
TEST_F(AfegeixTest, NewNodeAfterANodeOfThreeArcs)
{
    std::string arc = GeneraCapa("bucle", "b");
    for (const char *f : {"b.pol", "bP.dbf", "bP.rel"})
        fs::remove(Capa(f));
    INDEX_TOPOLOGIC idx{};
    ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &idx));
    // Node 1 holds the arc 0 and the loop 1; arc 2 from it to a new node 2 makes three.
    PUNT_2D v[2] = {{10, 0}, {20, 0}};
    ASSERT_EQ(0, AfegeixArcCapa(arc.c_str(), v, 2, nullptr, 0, 1, 2, nullptr, 0, nullptr, nullptr, &idx,
                                nullptr, nullptr))
        << testing::PrintToString(Caixes());
    ASSERT_EQ(0, AfegeixArcANode(arc.c_str(), 1, NODE_LINIA, 2, &idx));
    ASSERT_EQ(0, AfegeixNodeCapa(arc.c_str(), &v[1], NODE_FINAL, 2, &idx));
    EXPECT_EQ("OK\n", Comprova("b"));
    // Three records from 48, then the lists: 8 bytes for node 0, 16 for node 1, 8 for node 2.
    EXPECT_EQ("[(1, 72, [0]), (3, 80, [0, 1, 2]), (1, 96, [2])] 104\n",
              Python("import struct\nd = open(r'" + Capa("b.nod").string() +
                     "', 'rb').read()\nn = struct.unpack_from('<I', d, 40)[0]\nr = []\n"
                     "for i in range(n):\n    c, t, _, o = struct.unpack_from('<HBBI', d, 48 + 8 * i)\n"
                     "    r.append((c, o, list(struct.unpack_from('<%dI' % c, d, o))))\nprint(r, len(d))\n"));
    AlliberaIndexTopologic(&idx);
    EXPECT_TRUE(Caixes().empty());
}

// An arc and a node that widen the layer's envelope: the extent goes where the metadata readers
// take it from. A ".rel" that names no metadata version (and no old description file beside it)
// keeps no extent a reader uses: the append succeeds without a message and leaves it byte for byte.
TEST_F(AfegeixTest, ExtentOfAGrownLayerFollowsTheMetadataVersion)
{
    struct
    {
        std::string base;
        bool versio;
        const char *max_x; // [EXTENT]MaxX of both ".rel" files afterwards
    } casos[] = {{"b", true, "100"}, {"c", false, ""}};
    for (const auto &cas : casos)
    {
        SCOPED_TRACE(cas.versio ? "with VersMetaDades" : "without VersMetaDades");
        const std::string &b = cas.base;
        std::string arc = GeneraCapa("bucle", b);
        for (const std::string &f : {b + ".pol", b + "P.dbf", b + "P.rel"})
            fs::remove(Capa(f));
        for (const char *t : {"A", "N"})
            EscriuTextWindows(Capa(b + t + ".rel"),
                              std::string("[VERSIO]\nVers=4\nSubVers=3\n") +
                                  (cas.versio ? "VersMetaDades=4\nSubVersMetaDades=3\n" : "") +
                                  "[TAULA_PRINCIPAL]\nNomFitxer=" + b + t + ".dbf\nIdGrafic=ID_GRAFIC\n");
        const auto rel_a = Llegeix(Capa(b + "A.rel")), rel_n = Llegeix(Capa(b + "N.rel"));
        INDEX_TOPOLOGIC idx{};
        ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &idx));
        PUNT_2D v[2] = {{10, 0}, {100, 50}};
        EXPECT_EQ(0, AfegeixArcCapa(arc.c_str(), v, 2, nullptr, 0, 1, 2, nullptr, 0, nullptr, nullptr, &idx,
                                    nullptr, nullptr));
        EXPECT_EQ(0, AfegeixArcANode(arc.c_str(), 1, NODE_LINIA, 2, &idx));
        EXPECT_EQ(0, AfegeixNodeCapa(arc.c_str(), &v[1], NODE_FINAL, 2, &idx));
        EXPECT_EQ(std::vector<std::string>{}, Caixes());
        EXPECT_EQ("OK\n", Comprova(b));
        EXPECT_EQ(3u, idx.n_arcs);
        // The headers' envelopes grew in either case (MaxX at byte 16).
        for (const std::string &f : {b + ".arc", b + ".nod"})
            EXPECT_EQ("100.0\n", Python("import struct\nprint(struct.unpack_from('<d', open(r'" +
                                        Capa(f).string() + "', 'rb').read(), 16)[0])\n"))
                << f;
        EXPECT_EQ(cas.max_x, kxsuport::ClausConfigparser(dir, Capa(b + "A.rel"))["[EXTENT]MaxX"]);
        EXPECT_EQ(cas.max_x, kxsuport::ClausConfigparser(dir, Capa(b + "N.rel"))["[EXTENT]MaxX"]);
        if (!cas.versio)
        {
            EXPECT_EQ(rel_a, Llegeix(Capa(b + "A.rel")));
            EXPECT_EQ(rel_n, Llegeix(Capa(b + "N.rel")));
        }
        AlliberaIndexTopologic(&idx);
    }
}

// Widening only, with the caller's record buffers: a flagged field that the element's value outgrows
// widens in the table and in the buffers (their other cells moved along, nothing appended), so the
// same buffers then append at the table's new layout.
TEST_F(AfegeixTest, WideningOnlyKeepsTheCallersBuffersInStep)
{
    GeneraCapa("bucle", "b");
    kxsuport::CreaTaulaShapelib(dir / "capa" / "eA.dbf",
                                {"-n", "ID_GRAFIC", "1", "0", "-n", "NODE_INI", "1", "0", "-n", "NODE_FI",
                                 "1", "0", "-n", "N_VERTEXS", "2", "0", "-s", "NOM", "4"});
    BASE_DADES_XP *bd = ObreDBF(Nom("capa/eA.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    bd->IdGrafic = 0;
    REGISTRE_ARC a{};
    a.node_ini = 3;
    a.node_fi = 12;
    a.n_vertexs = 4;
    char **regs = CreaLlistaBuffers(2, bd->BytesPerRegistre, LLISTA_BUFFERS_BLANCS);
    ASSERT_NE(nullptr, regs);
    for (int k = 0; k < 2; k++)
        memcpy(regs[k] + bd->Camp[4].BytesAcumulats, k ? "dos " : "un  ", 4);
    // NODE_FI flagged, NODE_INI not: only NODE_FI grows (to 2), in the table and both buffers.
    CAMPS_TOPO_ACTUALITZAR camps{};
    camps.node_fi = 1;
    camps.node_ini = 1;
    ASSERT_EQ(0,
              EscriuRegistreTaulaElement(nullptr, bd, 2, regs, nullptr, 5, &a, nullptr, 0, 0, 0, &camps, 0))
        << testing::PrintToString(Caixes());
    EXPECT_EQ(1u, camps.node_fi);
    EXPECT_EQ(0u, camps.node_ini);
    EXPECT_EQ(2u, bd->Camp[2].BytesPerCamp);
    EXPECT_EQ(0u, bd->nregistres);
    for (int k = 0; k < 2; k++)
        EXPECT_EQ(k ? "dos " : "un  ", std::string(regs[k] + bd->Camp[4].BytesAcumulats, 4));
    EXPECT_EQ("[('NODE_FI', 2), ('NOM', 4)] 0\n",
              Python("from dbfread import DBF\nt = DBF(r'" + Capa("eA.dbf").string() +
                     "')\nprint([(f.name, f.length) for f in t.fields if f.name in ('NODE_FI', 'NOM')], "
                     "len(list(t)))\n"));
    // The same buffers appended: the element's values in the new widths, the names kept.
    ASSERT_EQ(0,
              EscriuRegistreTaulaElement(nullptr, bd, 2, regs, nullptr, 5, &a, nullptr, 0, 0, 0, &camps, 1))
        << testing::PrintToString(Caixes());
    EXPECT_EQ("[(4, 3, 12, 4, 'un'), (4, 3, 12, 4, 'dos')]\n",
              Python("from dbfread import DBF\nprint([(r['ID_GRAFIC'], r['NODE_INI'], r['NODE_FI'], "
                     "r['N_VERTEXS'], r['NOM']) for r in DBF(r'" +
                     Capa("eA.dbf").string() + "')])\n"));
    uint32_t n = 2;
    AlliberaLlistaBuffers(&n, &regs);
    AlliberaBDXP(bd);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(AfegeixTest, RecordsOfANewElementWidenAndAppend)
{
    GeneraCapa("bucle", "b");
    kxsuport::CreaTaulaShapelib(dir / "capa" / "pP.dbf",
                                {"-n", "ID_GRAFIC", "3", "0", "-n", "N_VERTEXS", "2", "0",
                                 "-n", "N_ARCS",    "2", "0", "-n", "N_POLIG",   "2", "0",
                                 "-n", "AREA",      "8", "2", "-s", "NOM",       "4"});
    BASE_DADES_XP *bd = ObreDBF(Nom("capa/pP.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    bd->IdGrafic = 0;
    TAULA_BD t{};
    InicialitzaTaulaBD(&t, TAULA_BD_DBF, bd, RELACIO_1_1);
    // Mode 0 with nothing flagged changes nothing.
    auto abans = Llegeix(Capa("pP.dbf"));
    CAMPS_AMPLIATS a{};
    REGISTRE_POLIGON p{};
    p.n_arcs = 7;
    p.n_anells_exteriors = 2;
    p.area = 12.5;
    ASSERT_EQ(0, AfegeixRegistresElement(nullptr, &t, 0, nullptr, false, 1001, nullptr, &p, 0, 0, 123, &a, 0))
        << testing::PrintToString(Caixes());
    EXPECT_EQ(abans, Llegeix(Capa("pP.dbf")));
    // Polygon 1000: ID_GRAFIC widened to 4 and flagged; five records asked without buffers give one,
    // N_VERTEXS from the argument.
    ASSERT_EQ(0,
              AfegeixRegistresElement(nullptr, &t, 5, nullptr, false, 1001, nullptr, &p, 0, 0, 123, &a, 1));
    EXPECT_EQ(1u, a.id_grafic);
    EXPECT_EQ("[{'ID_GRAFIC': 1000, 'N_VERTEXS': 123, 'N_ARCS': 7, 'N_POLIG': 2, 'AREA': 12.5, 'NOM': ''}]\n",
              Python("from dbfread import DBF\nprint([dict(r) for r in DBF(r'" + Capa("pP.dbf").string() +
                     "')])\n"));
    // With buffers, each is appended with the values (the field grown in it too).
    char **regs = CreaLlistaBuffers(2, bd->BytesPerRegistre, LLISTA_BUFFERS_BLANCS);
    ASSERT_NE(nullptr, regs);
    memcpy(regs[0] + bd->Camp[5].BytesAcumulats, "u   ", 4);
    memcpy(regs[1] + bd->Camp[5].BytesAcumulats, "dos ", 4);
    ASSERT_EQ(0, AfegeixRegistresElement(nullptr, &t, 2, regs, false, 1002, nullptr, &p, 0, 0, 9, &a, 1));
    EXPECT_EQ(0u, a.id_grafic);
    EXPECT_EQ("[(1000, ''), (1001, 'u'), (1001, 'dos')]\n",
              Python("from dbfread import DBF\nprint([(r['ID_GRAFIC'], r['NOM']) for r in DBF(r'" +
                     Capa("pP.dbf").string() + "')])\n"));
    // Records filled by the caller: short buffers resized to the record, then appended as they stand.
    uint32_t n = 2;
    AlliberaLlistaBuffers(&n, &regs);
    regs = CreaLlistaBuffers(1, 4, 0);
    ASSERT_NE(nullptr, regs);
    EXPECT_EQ(0, AfegeixRegistresTaula(nullptr, &t, 1, regs, false));
    memset(regs[0], ' ', bd->BytesPerRegistre);
    memcpy(regs[0] + bd->Camp[0].BytesAcumulats, "1001", 4);
    memcpy(regs[0] + bd->Camp[5].BytesAcumulats, "tres", 4);
    EXPECT_EQ(0, AfegeixRegistresTaula(nullptr, &t, 1, regs, true));
    EXPECT_EQ(4u, bd->nregistres);
    EXPECT_EQ("(1001, 'tres')\n",
              Python("from dbfread import DBF\nr = list(DBF(r'" + Capa("pP.dbf").string() +
                     "'))[-1]\nprint((r['ID_GRAFIC'], r['NOM']))\n"));
    n = 1;
    AlliberaLlistaBuffers(&n, &regs);
    AlliberaTaulaBD(&t);
    EXPECT_TRUE(Caixes().empty());
}
} // namespace

namespace
{
TEST_F(AfegeixTest, CharacterFieldsGoToTheTablesCodePage)
{
    fs::create_directories(dir / "capa");
    ASSERT_TRUE(kxsuport::CreaTaulaDbfPython(dir, dir / "capa" / "oA.dbf", "ID_GRAFIC N(3,0); NOM C(6)",
                                             ", codepage='cp850'", ""));
    BASE_DADES_XP *bd = ObreDBF(Nom("capa/oA.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    bd->IdGrafic = 0;
    TAULA_BD t{};
    InicialitzaTaulaBD(&t, TAULA_BD_DBF, bd, RELACIO_1_1);
    char **regs = CreaLlistaBuffers(1, bd->BytesPerRegistre, LLISTA_BUFFERS_BLANCS);
    ASSERT_NE(nullptr, regs);
    memcpy(regs[0] + bd->Camp[1].BytesAcumulats, "Ag\xE0", 3); // Windows-1252 a grave
    REGISTRE_ARC a{};
    a.n_vertexs = 2;
    ASSERT_EQ(0, AfegeixRegistresElement(nullptr, &t, 1, regs, false, 5, &a, nullptr, 0, 0, 0, nullptr, 1));
    // Code page 850 writes a grave as 0x85; dbfread decodes it back.
    EXPECT_EQ("[(4, 'Ag\xC3\xA0')]\n",
              Python("from dbfread import DBF\nprint([(r['ID_GRAFIC'], r['NOM']) for r in "
                     "DBF(r'" +
                     Capa("oA.dbf").string() + "')])\n"));
    uint32_t n = 1;
    AlliberaLlistaBuffers(&n, &regs);
    AlliberaTaulaBD(&t);
    EXPECT_TRUE(Caixes().empty());
}
} // namespace

namespace
{
// The attribute writer under the name the line and point operations call it by, on a table handed
// over as it stands (no handle of the caller's).
TEST_F(AfegeixTest, ElementRecordsThroughTheTableWriter)
{
    GeneraCapa("bucle", "b");
    kxsuport::CreaTaulaShapelib(dir / "capa" / "eA.dbf",
                                {"-n", "ID_GRAFIC", "1", "0", "-n", "NODE_INI",  "1", "0",
                                 "-n", "NODE_FI",   "1", "0", "-n", "N_VERTEXS", "2", "0",
                                 "-n", "LONG_ARC",  "8", "2", "-s", "NOM",       "4"});
    BASE_DADES_XP *bd = ObreDBF(Nom("capa/eA.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    bd->IdGrafic = 0;
    REGISTRE_ARC a{};
    a.node_ini = 3;
    a.node_fi = 12;
    a.n_vertexs = 4;
    a.longitud = 1.5;
    // Widening only, nothing switched on: the table stays as it was.
    const auto abans = Llegeix(Capa("eA.dbf"));
    CAMPS_TOPO_ACTUALITZAR camps{};
    ASSERT_EQ(
        0, EscriuRegistreTaulaElement(nullptr, bd, 0, nullptr, nullptr, 11, &a, nullptr, 0, 0, 0, &camps, 0))
        << testing::PrintToString(Caixes());
    EXPECT_EQ(abans, Llegeix(Capa("eA.dbf")));
    // Appending arc 10: ID_GRAFIC and NODE_FI grow to two digits, the buffer's own cells kept.
    char **regs = CreaLlistaBuffers(1, bd->BytesPerRegistre, LLISTA_BUFFERS_BLANCS);
    ASSERT_NE(nullptr, regs);
    memcpy(regs[0] + bd->Camp[5].BytesAcumulats, "nou ", 4);
    ASSERT_EQ(0,
              EscriuRegistreTaulaElement(nullptr, bd, 1, regs, nullptr, 11, &a, nullptr, 0, 0, 0, &camps, 1))
        << testing::PrintToString(Caixes());
    EXPECT_EQ(1u, camps.id_grafic);
    EXPECT_EQ("[(10, 3, 12, 4, 1.5, 'nou')]\n",
              Python("from dbfread import DBF\nprint([(r['ID_GRAFIC'], r['NODE_INI'], r['NODE_FI'], "
                     "r['N_VERTEXS'], r['LONG_ARC'], r['NOM']) for r in DBF(r'" +
                     Capa("eA.dbf").string() + "')])\n"));
    uint32_t n = 1;
    AlliberaLlistaBuffers(&n, &regs);
    AlliberaBDXP(bd);
    EXPECT_TRUE(Caixes().empty());
}
} // namespace

// Vertices and nodes moved in place on the generator's layers, each result checked by the
// independent checker: an interior vertex, an end leaving a node of three arcs, a dangling end
// snapping onto a node, two nodes merged, the cutting of a moved arc (never doubling an arc that
// belongs to polygons), heights alone, and refusals that change no byte.
#include "edit_fixture.h"

#include "edit/arc_removal.h"
#include "edit/arc_split.h"
#include "general/memory_blocks.h"
#include "edit/line_insertion.h"
#include "edit/polygon_support.h"
#include "edit/undo_records.h"
#include "edit/vertex_move.h"
#include "vector/topology_index.h"

using namespace kxedit;

class MouVertexTest : public EditTest
{
  protected:
    INDEX_TOPOLOGIC idx{};
    void TearDown() override
    {
        AlliberaIndexTopologic(&idx);
        EditTest::TearDown();
    }
    int Mou(uint32_t a, uint32_t v, const PUNT_2D *p, uint8_t o0 = 0, bool amb_pol = true,
            const std::vector<double> &z = {}, uint32_t n_registres = 0, char **registres = nullptr)
    {
        const std::string cami = Nom(fs::path("capa") / "rius.arc"), pol = Nom(fs::path("capa") / "rius.pol");
        const bool hi_ha_pol = amb_pol && fs::exists(Capa("rius.pol"));
        AlliberaIndexTopologic(&idx);
        EXPECT_EQ(0, CarregaIndexTopologic(hi_ha_pol ? pol.c_str() : nullptr, cami.c_str(), &idx));
        OPCIONS_EDICIO o{{o0, 0, 0}};
        return MouVertexArc(hi_ha_pol ? pol.c_str() : nullptr, cami.c_str(), a, v, p,
                            z.empty() ? nullptr : z.data(), static_cast<uint32_t>(z.size()), nullptr, nullptr,
                            n_registres, registres, nullptr, nullptr, nullptr, nullptr, &idx, &o);
    }
    std::string Revisa(const std::vector<std::string> &items = {"nodes"}) { return Comprova("rius", items); }
    // A layer of arcs given as vertex lists (nodes where their ends meet), written by the generator.
    void CapaArcs(const std::string &arcs)
    {
        fs::create_directories(dir / "capa");
        std::string s =
            Python("import sys\nsys.path.insert(0, r'" KX_SOURCE_DIR "/tests/edit')\n"
                   "import make_edit_layers as me\narcs = " +
                   arcs +
                   "\nends = []\nfor p in arcs:\n    for q in (p[0], p[-1]):\n"
                   "        if q not in ends: ends.append(q)\n"
                   "recs = [(p, ends.index(p[0]), ends.index(p[-1])) for p in arcs]\n"
                   "nodes = []\nfor n in range(len(ends)):\n"
                   "    l = [i for i, r in enumerate(recs) if n in r[1:]]\n"
                   "    e = sum((r[1] == n) + (r[2] == n) for r in recs)\n"
                   "    nodes.append((0 if e > 2 else (2 if len(l) == 1 else 1) if e == 2 else 3, l))\n"
                   "me.write_layer(r'" +
                   (dir / "capa").string() + "', 'rius', recs, nodes, ends, None, {})\n");
        ASSERT_TRUE(s.empty()) << s;
    }
};

TEST_F(MouVertexTest, InteriorVertexLeavesNodesAlone)
{
    GeneraCapa("deu", "rius", "1");
    const auto abans = Fotografia();
    const PUNT_2D p{-3, 5};
    ASSERT_EQ(0, Mou(3, 2, &p));
    const std::string r = Revisa({"arc=3"});
    EXPECT_EQ(0u, r.rfind("OK\n", 0)) << r;
    EXPECT_NE(std::string::npos, r.find("(-3.0, 5.0)")) << r;
    EXPECT_EQ(abans.at("rius.nod"), Fotografia().at("rius.nod"));
    EXPECT_EQ(abans.at("riusN.dbf"), Fotografia().at("riusN.dbf"));
}

TEST_F(MouVertexTest, EndLeavesANodeOfThreeArcs)
{
    GeneraCapa("deu", "rius", "1");
    // Arc 1 starts at node 1 with arcs 0 and 4: its start goes to a free place.
    const PUNT_2D p{12, 3};
    ASSERT_EQ(0, Mou(1, 0, &p));
    const std::string r = Revisa({"nodes", "arc=1", "taula=N.dbf:TIPUS_NODE"});
    EXPECT_EQ(0u, r.rfind("OK\n", 0)) << r;
    EXPECT_NE(std::string::npos, r.find("\n1 1 [0, 4]\n")) << r;
    EXPECT_NE(std::string::npos, r.find("\n7 3 [1]\n")) << r;
    EXPECT_NE(std::string::npos, r.find("\n7 2 [(12.0, 3.0), (10.0, 10.0)]")) << r;
    EXPECT_NE(std::string::npos, r.find("(7, 3)]")) << r;
}

TEST_F(MouVertexTest, DanglingEndSnapsOntoANode)
{
    GeneraCapa("cadena");
    // Arc 3 runs from junction 3 to the dangling node 4; its end goes within 1e-5 of node 7.
    const PUNT_2D p{10.000001, 20};
    ASSERT_EQ(0, Mou(3, 1, &p));
    const std::string r = Revisa({"nodes", "arc=3", "arc=5"});
    EXPECT_EQ(0u, r.rfind("OK\n", 0)) << r;
    // Node 4 went: node 7 is now 6 and holds arc 3 too; arc 5 (from node 6 to node 7) lowered.
    EXPECT_NE(std::string::npos, r.find("\n6 0 [5, 6, 3]\n")) << r;
    EXPECT_NE(std::string::npos, r.find("\n3 6 [(30.0, 0.0), (10.000001, 20.0)]")) << r;
    EXPECT_NE(std::string::npos, r.find("\n5 6 [(0.0, 20.0), (10.0, 20.0)]")) << r;
}

TEST_F(MouVertexTest, NodesMergedInNodeMode)
{
    // Node 0 moved onto node 1: arc 0 between them becomes a two-vertex loop, listed once.
    GeneraCapa("deu-nopol");
    const PUNT_2D p{10, 0};
    ASSERT_EQ(0, Mou(3, 4, &p, OPCIO_EDICIO_MOU_NODE));
    std::string r = Revisa();
    EXPECT_EQ(0u, r.rfind("OK\n", 0)) << r;
    EXPECT_NE(std::string::npos, r.find("\n0 0 [0, 1, 4, 3]\n")) << r;
    // With cutting the collapsed arc goes.
    GeneraCapa("deu-nopol");
    ASSERT_EQ(0, Mou(3, 4, &p, OPCIO_EDICIO_MOU_NODE | OPCIO_EDICIO_TALLA_LINIA));
    r = Revisa({"nodes", "taula=A.dbf:NOM"});
    EXPECT_EQ(0u, r.rfind("OK\n", 0)) << r;
    EXPECT_EQ(std::string::npos, r.find("arc0_0")) << r;
}

TEST_F(MouVertexTest, CuttingNeverDoublesAnArcOfPolygons)
{
    GeneraCapa("deu");
    Python("d = bytearray(open(r'" + Capa("rius.arc").string() + "', 'rb').read())\nd[7] |= 1\nopen(r'" +
           Capa("rius.arc").string() + "', 'wb').write(d)\n");
    // Arc 3 (polygon 1 beside it) pushed across arcs 1 and 4 with cutting: it stays one arc.
    const PUNT_2D p{12, 5};
    ASSERT_EQ(0, Mou(3, 2, &p, OPCIO_EDICIO_TALLA_LINIA));
    const std::string r = Revisa({"taula=A.dbf:NOM"});
    EXPECT_EQ(0u, r.rfind("OK\n", 0)) << r;
    EXPECT_EQ(10u, idx.n_arcs);
    EXPECT_EQ("0\n", Python("print(open(r'" + Capa("rius.arc").string() + "', 'rb').read()[7] & 1)\n"));
}

TEST_F(MouVertexTest, CuttingSplitsAFreeArc)
{
    // Without polygons the moved arc is cut where it crosses, its pieces keeping its records.
    GeneraCapa("deu-nopol");
    const PUNT_2D p{12, 5};
    ASSERT_EQ(0, Mou(3, 2, &p, OPCIO_EDICIO_TALLA_LINIA));
    const std::string r = Revisa({"taula=A.dbf:NOM"});
    EXPECT_EQ(0u, r.rfind("OK\n", 0)) << r;
    EXPECT_GT(idx.n_arcs, 10u);
}

TEST_F(MouVertexTest, HeightsOnly)
{
    GeneraCapa("deu", "rius", "1");
    const auto abans = Fotografia();
    ASSERT_EQ(0, Mou(0, 1, nullptr, 0, true, {7.5}));
    const std::string r = Revisa({"arc=0"});
    EXPECT_EQ(0u, r.rfind("OK\n", 0)) << r;
    EXPECT_NE(std::string::npos, r.find("[10.0, 7.5]")) << r;
    const auto despres = Fotografia();
    for (const char *f : {"rius.nod", "riusA.dbf", "riusN.dbf", "rius.pol"})
        EXPECT_EQ(abans.at(f), despres.at(f)) << f;
    // Two heights widen the arc's list: the lists of the later arcs move and their records follow.
    ASSERT_EQ(0, Mou(0, 1, nullptr, 0, true, {7.5, 8.5}));
    const std::string r2 = Revisa({"arc=0", "arc=9"});
    EXPECT_EQ(0u, r2.rfind("OK\n", 0)) << r2;
    EXPECT_NE(std::string::npos, r2.find("[10.0, -1e+300, 7.5, 8.5]")) << r2;
}

TEST_F(MouVertexTest, RefusalsChangeNothing)
{
    GeneraCapa("deu", "rius", "1");
    const auto abans = Fotografia();
    const PUNT_2D p{1, 1};
    EXPECT_EQ(1, Mou(10, 0, &p));
    EXPECT_EQ(1, Mou(0, 2, &p));
    // An index out of step with the files.
    const std::string cami = Nom(fs::path("capa") / "rius.arc");
    idx.n_nodes--;
    EXPECT_EQ(1, MouVertexArc(nullptr, cami.c_str(), 0, 0, &p, nullptr, 0, nullptr, nullptr, 0, nullptr,
                              nullptr, nullptr, nullptr, nullptr, &idx, nullptr));
    idx.n_nodes++;
    EXPECT_TRUE(HiHaCaixaQueConte("rius.nod")) << Caixes().size();
    EXPECT_EQ(abans, Fotografia());
}

TEST_F(MouVertexTest, FreeSegmentFoldedOntoItselfGoes)
{
    // The end of a free segment snaps onto its own start: a two-vertex loop alone at its node,
    // removed with the node; the other arc and its nodes are renumbered.
    CapaArcs("[[(0.0, 0.0), (5.0, 0.0)], [(10.0, 0.0), (20.0, 0.0)]]");
    const PUNT_2D p{0, 0};
    ASSERT_EQ(0, Mou(0, 1, &p));
    const std::string r = Revisa({"nodes", "arc=0", "taula=A.dbf:NOM"});
    EXPECT_EQ("OK\n0 3 [0]\n1 3 [0]\n0 1 [(10.0, 0.0), (20.0, 0.0)] []\n[(0, 'arc1_0')]\n", r);
}

TEST_F(MouVertexTest, FailedWriteInTheMiddleReported)
{
    GeneraCapa("deu");
    // The node file is the first file written through the checked writers in this move.
    FixaFalladaEscripturaEdicio(1);
    const PUNT_2D p{12, 3};
    EXPECT_EQ(1, Mou(1, 0, &p));
    EXPECT_FALSE(Caixes().empty());
}

TEST_F(MouVertexTest, EndSnapsFromAJunctionOntoAnotherNode)
{
    GeneraCapa("deu", "rius", "1");
    // Arc 1 leaves node 1 (three arcs) for node 0.
    const PUNT_2D p{0, 0};
    ASSERT_EQ(0, Mou(1, 0, &p));
    const std::string r = Revisa({"nodes", "taula=A.dbf:NODE_INI"});
    EXPECT_EQ(0u, r.rfind("OK\n", 0)) << r;
    EXPECT_NE(std::string::npos, r.find("\n0 0 [0, 3, 1]\n1 1 [0, 4]\n")) << r;
    EXPECT_NE(std::string::npos, r.find("(1, 0)")) << r;
}

TEST_F(MouVertexTest, NodeFollowedByItsArcs)
{
    GeneraCapa("deu", "rius", "2");
    const auto abans = Fotografia();
    // Node 5 (arcs 5, 6, 9) moves to a free place with every arc.
    const PUNT_2D p{22, 12};
    ASSERT_EQ(0, Mou(5, 1, &p, OPCIO_EDICIO_MOU_NODE));
    const std::string r = Revisa({"arc=5", "arc=6", "arc=9"});
    EXPECT_EQ(0u, r.rfind("OK\n", 0)) << r;
    EXPECT_NE(std::string::npos, r.find("(20.0, 0.0), (22.0, 12.0)]")) << r;
    EXPECT_NE(std::string::npos, r.find("[(22.0, 12.0), (10.0, 10.0)]")) << r;
    EXPECT_NE(std::string::npos, r.find("(20.0, 20.0), (22.0, 12.0)]")) << r;
    EXPECT_EQ(abans.at("riusN.dbf"), Fotografia().at("riusN.dbf"));
}

TEST_F(MouVertexTest, PseudoNodeLeftBehindDissolved)
{
    GeneraCapa("deu-nopol");
    // Arc 1 leaves node 1, which keeps arcs 0 and 4 and is dissolved into one arc.
    const PUNT_2D p{12, 3};
    ASSERT_EQ(0, Mou(1, 0, &p, OPCIO_EDICIO_DISSOL_PSEUDONODES));
    const std::string r = Revisa({"nodes"});
    EXPECT_EQ(0u, r.rfind("OK\n", 0)) << r;
    EXPECT_EQ(9u, idx.n_arcs);
    EXPECT_EQ(7u, idx.n_nodes);
}

TEST_F(MouVertexTest, LoneLoopSnapsWhole)
{
    // Arc 7 is a loop alone at node 6; its start snaps onto node 5: both its ends go there and
    // node 6 goes.
    GeneraCapa("deu-nopol");
    const PUNT_2D p{20, 10};
    ASSERT_EQ(0, Mou(7, 0, &p));
    const std::string r = Revisa({"nodes", "arc=7"});
    EXPECT_EQ(0u, r.rfind("OK\n", 0)) << r;
    EXPECT_NE(std::string::npos, r.find("\n5 0 [5, 6, 9, 7]\n")) << r;
    EXPECT_NE(std::string::npos, r.find("\n5 5 [(20.0, 10.0), (50.0, 0.0), (50.0, 5.0), (20.0, 10.0)]")) << r;
    EXPECT_EQ(6u, idx.n_nodes);
}

TEST_F(MouVertexTest, NewNodeNumberWidensIdGrafic)
{
    // N.dbf's ID_GRAFIC is one digit wide: the fourth new node (number 10) needs two.
    GeneraCapa("deu-nopol");
    const std::pair<uint32_t, PUNT_2D> moviments[] = {
        {1, {12, 3}}, {2, {8, 13}}, {5, {22, 3}}, {6, {18, 12}}};
    // The caller's copy of a record of A.dbf (NODE_INI one digit wide) follows the widening.
    const std::string registre =
        Python("d = open(r'" + Capa("riusA.dbf").string() +
               "', 'rb').read()\nh = int.from_bytes(d[8:10], 'little')\n"
               "l = int.from_bytes(d[10:12], 'little')\nprint(d[h:h + l].decode())\n");
    char *buffer = static_cast<char *>(malloc(registre.size()));
    memcpy(buffer, registre.data(), registre.size() - 1);
    for (const auto &[a, p] : moviments)
        ASSERT_EQ(0, Mou(a, 0, &p, 0, true, {}, 1, &buffer)) << a;
    // ID_GRAFIC, N_VERTEXS, then NODE_INI grown from one to two places, the value kept right-aligned.
    EXPECT_EQ(registre.substr(0, 5) + " " + registre.substr(5, registre.size() - 6),
              std::string(buffer, registre.size()));
    free(buffer);
    const std::string r = Revisa({"taula=N.dbf:ID_GRAFIC"});
    EXPECT_EQ(0u, r.rfind("OK\n", 0)) << r;
    EXPECT_NE(std::string::npos, r.find("(10, 10)]")) << r;
    EXPECT_EQ("2\n", Python("from dbfread import DBF\nprint([f.length for f in DBF(r'" +
                            Capa("riusN.dbf").string() + "').fields if f.name == 'ID_GRAFIC'][0])\n"));
}

TEST_F(MouVertexTest, EndLeavingAJunctionEqualsTheGeneratorsLayer)
{
    // The generator writes the expected layer itself: arc 1 starting at a new node 7 at (12, 3),
    // node 1 left with arcs 0 and 4.
    GeneraCapa("deu-nopol", "rius", "1");
    fs::create_directories(dir / "esperat");
    const std::string s =
        Python("import sys\nsys.path.insert(0, r'" KX_SOURCE_DIR "/tests/edit')\n"
               "import make_edit_layers as me\ng = me.layer_arcs('deu')\n"
               "arcs = list(g['arcs'])\nnodes = list(g['nodes'])\npts = list(g['points'])\n"
               "arcs[1] = ([(12.0, 3.0)] + list(arcs[1][0][1:]), 7, arcs[1][2])\n"
               "nodes[1] = (1, [0, 4])\nnodes.append((3, [1]))\npts.append((12.0, 3.0))\n"
               "me.write_layer(r'" +
               (dir / "esperat").string() + "', 'rius', arcs, nodes, pts, 1, g['records'])\n");
    ASSERT_TRUE(s.empty()) << s;
    const PUNT_2D p{12, 3};
    ASSERT_EQ(0, Mou(1, 0, &p));
    for (const char *f : {"rius.arc", "rius.nod"})
        EXPECT_EQ(Llegeix(dir / "esperat" / f), Llegeix(Capa(f))) << f;
    for (const char *t : {"riusA.dbf", "riusN.dbf"})
        EXPECT_EQ(
            Python("from dbfread import DBF\nprint(list(DBF(r'" + (dir / "esperat" / t).string() + "')))\n"),
            Python("from dbfread import DBF\nprint(list(DBF(r'" + Capa(t).string() + "')))\n"))
            << t;
}

TEST_F(MouVertexTest, InteriorMoveEqualsTheGeneratorsLayer)
{
    GeneraCapa("deu-nopol", "rius", "2");
    fs::create_directories(dir / "esperat");
    const std::string s =
        Python("import sys\nsys.path.insert(0, r'" KX_SOURCE_DIR "/tests/edit')\n"
               "import make_edit_layers as me\ng = me.layer_arcs('deu')\n"
               "arcs = list(g['arcs'])\nv = list(arcs[3][0])\nv[2] = (-3.0, 5.0)\n"
               "arcs[3] = (v, arcs[3][1], arcs[3][2])\n"
               "me.write_layer(r'" +
               (dir / "esperat").string() + "', 'rius', arcs, g['nodes'], g['points'], 2, g['records'])\n");
    ASSERT_TRUE(s.empty()) << s;
    const PUNT_2D p{-3, 5};
    ASSERT_EQ(0, Mou(3, 2, &p));
    // The node file's envelope is that of the node points, which the generator keeps.
    for (const char *f : {"rius.arc", "rius.nod", "riusN.dbf"})
        EXPECT_EQ(Llegeix(dir / "esperat" / f), Llegeix(Capa(f))) << f;
    EXPECT_EQ(Python("from dbfread import DBF\nprint(list(DBF(r'" + (dir / "esperat" / "riusA.dbf").string() +
                     "')))\n"),
              Python("from dbfread import DBF\nprint(list(DBF(r'" + Capa("riusA.dbf").string() + "')))\n"));
}

TEST_F(MouVertexTest, DanglingSnapEqualsTheGeneratorsLayer)
{
    // Arc 3's dangling end (node 4) snaps onto node 7: node 4 goes, the greater numbers drop by one.
    GeneraCapa("cadena", "rius", "1");
    fs::create_directories(dir / "esperat");
    const std::string s = Python(
        "import sys\nsys.path.insert(0, r'" KX_SOURCE_DIR "/tests/edit')\nimport make_edit_layers as me\n"
        "real = me.write_layer\n"
        "def moved(folder, base, arcs, nodes, pts, k, recs, polygons=None, names=None, orig=None):\n"
        "    low = lambda n: n - 1 if n > 4 else n\n"
        "    arcs = [(p, low(a), low(b)) for p, a, b in arcs]\n"
        "    arcs[3] = ([arcs[3][0][0], (10.0, 20.0)], 3, 6)\n"
        "    nodes = [nd for i, nd in enumerate(nodes) if i != 4]\n"
        "    nodes[6] = (0, [5, 6, 3])\n"
        "    pts = [q for i, q in enumerate(pts) if i != 4]\n"
        "    real(folder, base, arcs, nodes, pts, k, recs, polygons, names, orig)\n"
        "me.write_layer = moved\nme.cadena(r'" +
        (dir / "esperat").string() + "', 'rius', 1)\n");
    ASSERT_TRUE(s.empty()) << s;
    const PUNT_2D p{10, 20};
    ASSERT_EQ(0, Mou(3, 1, &p));
    for (const char *f : {"rius.arc", "rius.nod", "rius.pol"})
        EXPECT_EQ(Llegeix(dir / "esperat" / f), Llegeix(Capa(f))) << f;
    for (const char *t : {"riusA.dbf", "riusN.dbf"})
        EXPECT_EQ(
            Python("from dbfread import DBF\nprint(list(DBF(r'" + (dir / "esperat" / t).string() + "')))\n"),
            Python("from dbfread import DBF\nprint(list(DBF(r'" + Capa(t).string() + "')))\n"))
            << t;
}

TEST_F(MouVertexTest, FoldedSegmentLeavesThePolygonFileInStep)
{
    // The same fold in a layer with a polygon file (no arc on any polygon): the side table loses the
    // removed arc's pair.
    fs::create_directories(dir / "capa");
    const std::string s = Python(
        "import sys\nsys.path.insert(0, r'" KX_SOURCE_DIR "/tests/edit')\nimport make_edit_layers as me\n"
        "arcs = [([(0.0, 0.0), (5.0, 0.0)], 0, 1), ([(10.0, 0.0), (20.0, 0.0)], 2, 3)]\n"
        "nodes = [(3, [0]), (3, [0]), (3, [1]), (3, [1])]\n"
        "pts = [(0.0, 0.0), (5.0, 0.0), (10.0, 0.0), (20.0, 0.0)]\n"
        "sides = [(0xFFFFFFFF, 0xFFFFFFFF)] * 2\n"
        "polys = [((0.0, 20.0, 0.0, 0.0), 0, 0, 1.0, 1.0, [])]\n"
        "me.write_layer(r'" +
        (dir / "capa").string() + "', 'rius', arcs, nodes, pts, None, {}, (sides, polys))\n");
    ASSERT_TRUE(s.empty()) << s;
    const PUNT_2D p{0, 0};
    ASSERT_EQ(0, Mou(0, 1, &p));
    const std::string r = Revisa({"nodes", "arc=0"});
    EXPECT_EQ("OK\n0 3 [0]\n1 3 [0]\n0 1 [(10.0, 0.0), (20.0, 0.0)] []\n", r);
}

TEST_F(MouVertexTest, EnvelopeArraysRefreshed)
{
    GeneraCapa("deu");
    const std::string cami = Nom(fs::path("capa") / "rius.arc"), pol = Nom(fs::path("capa") / "rius.pol");
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), cami.c_str(), &idx));
    RESUM_ARC *resums = nullptr;
    RESUM_POLIGON *resums_pol = nullptr;
    uint32_t n_arcs = 0;
    const PUNT_2D p{-3, 5};
    ASSERT_EQ(0, MouVertexArc(pol.c_str(), cami.c_str(), 3, 2, &p, nullptr, 0, nullptr, nullptr, 0, nullptr,
                              nullptr, &resums, &n_arcs, &resums_pol, &idx, nullptr));
    ASSERT_NE(nullptr, resums);
    ASSERT_NE(nullptr, resums_pol);
    EXPECT_EQ(10u, n_arcs);
    EXPECT_EQ(-3.0, resums[3].envolupant.MinX);
    EXPECT_EQ(5u, resums[3].n_vertexs);
    // Polygon 1 lies beside arc 3; its entry follows its record.
    EXPECT_EQ(-3.0, resums_pol[1].envolupant.MinX);
    EXPECT_EQ(idx.poligons[2].offset_arcs, resums_pol[2].offset_arcs);
    AlliberaGlobal(resums);
    AlliberaGlobal(resums_pol);
}

// Vertices deleted from arcs in place, each result checked by the independent checker: a middle
// vertex, an end at a node of three arcs (dissolved or not), a dangling end, a loop alone at its
// node, node-deletion mode, a linked ".pol" whose topology must stay, heights, and the refusals.
#include "edit_fixture.h"

#include "edit/arc_removal.h"
#include "edit/line_insertion.h"
#include "edit/undo_records.h"
#include "edit/vertex_deletion.h"
#include "vector/topology_index.h"

#include <sys/stat.h>

using namespace kxedit;

// Deletes vertices from small generated layers and compares the files on disk with what the
// checker or the generator says. A test builds its layer with GeneraCapa or CapaArcs, calls
// Esborra, which reloads the index first, and then reads Revisa's text, a Fotografia snapshot or
// the counts left in idx.
class EsborraVertexTest : public EditTest
{
  protected:
    // Value-initialised because Esborra and TearDown release it, and the first release comes
    // before anything has been loaded.
    INDEX_TOPOLOGIC idx{};
    void TearDown() override
    {
        AlliberaIndexTopologic(&idx);
        EditTest::TearDown();
    }
    // The polygon file takes part when pol names one or when the layer has a rius.pol. Arguments
    // o0 and o1 fill the first two option bytes, and the result is the code of EsborraVertexArc.
    int Esborra(uint32_t a, uint32_t v, uint8_t o0 = 0, uint8_t o1 = 0, const char *pol = nullptr)
    {
        const std::string cami = Nom(fs::path("capa") / "rius.arc");
        const std::string cami_pol = pol ? std::string(pol) : Nom(fs::path("capa") / "rius.pol");
        const bool amb_pol = pol || fs::exists(Capa("rius.pol"));
        AlliberaIndexTopologic(&idx);
        // A path given in pol is kept out of the index load, so that a file that cannot be read is
        // met by the deletion and not here.
        EXPECT_EQ(0, CarregaIndexTopologic(amb_pol && !pol ? cami_pol.c_str() : nullptr, cami.c_str(), &idx));
        OPCIONS_EDICIO o{{o0, o1, 0}};
        return EsborraVertexArc(amb_pol ? cami_pol.c_str() : nullptr, cami.c_str(), a, v, nullptr, nullptr, 0,
                                nullptr, nullptr, nullptr, nullptr, &idx, &o);
    }
    // A layer of arcs given as vertex lists (the nodes where their ends meet) written by the generator.
    void CapaArcs(const std::string &arcs)
    {
        fs::create_directories(dir / "capa");
        // Ends are numbered in order of first appearance, and two ends share a node only if their
        // coordinates are equal. With e arc ends at a node, the type is 0 for e > 2 and 3 for e =
        // 1; for e = 2 it is 2 when one arc closes on itself and 1 when two arcs meet.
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
    // The answer starts with OK when the checks pass. The tests look for it with rfind(..., 0),
    // which can match only at position 0.
    std::string Revisa(const std::vector<std::string> &items = {"nodes"}) { return Comprova("rius", items); }
};

TEST_F(EsborraVertexTest, ArcsKeepTwoVertices)
{
    GeneraCapa("deu");
    const auto abans = Fotografia();
    // Arc 0 would be left with one vertex. The code is 2 here, while an unreadable polygon file
    // gives 1.
    EXPECT_EQ(2, Esborra(0, 0));
    // Node 1's arcs all have two vertices.
    EXPECT_EQ(2, Esborra(1, 0, 0, OPCIO_EDICIO_ESBORRA_NODE));
    EXPECT_EQ(abans, Fotografia());
}

TEST_F(EsborraVertexTest, MiddleVertexStraightensTheArc)
{
    GeneraCapa("cadena", "rius", "1");
    ASSERT_EQ(0, Esborra(0, 1));
    const std::string r = Revisa({"arc=0", "taula=A.dbf:LONG_ARC"});
    EXPECT_EQ(0u, r.rfind("OK\n", 0)) << r;
    // Per-vertex heights lose exactly the deleted vertex's.
    EXPECT_NE(std::string::npos, r.find("0 1 [(0.0, 0.0), (10.0, 0.0)] [10.0, 30.0]")) << r;
    // LONG_ARC is now the straight distance from (0, 0) to (10, 0).
    EXPECT_NE(std::string::npos, r.find("[(0, 10.0), (1,")) << r;
}

TEST_F(EsborraVertexTest, EndAtANodeOfThreeArcs)
{
    for (uint8_t dissol : {0, 1})
    {
        GeneraCapa("deu-nopol");
        // Arc 3 starts at node 3 with arcs 2 and 9.
        ASSERT_EQ(0, Esborra(3, 0, dissol ? OPCIO_EDICIO_DISSOL_PSEUDONODES : 0));
        const std::string r = Revisa({"nodes", "arc=3", "taula=A.dbf:NODE_INI"});
        EXPECT_EQ(0u, r.rfind("OK\n", 0)) << r;
        if (!dissol)
        {
            // Node lines read number, type, arcs. Node 3 keeps two arcs and so has type 1, while
            // arc 3 now starts at the new dangling node 7.
            EXPECT_NE(std::string::npos, r.find("\n3 1 [2, 9]\n")) << r;
            EXPECT_NE(std::string::npos, r.find("\n7 3 [3]\n")) << r;
            EXPECT_NE(std::string::npos, r.find("\n7 0 [(0.0, 7.5), (0.0, 5.0), (0.0, 2.5), (0.0, 0.0)]"))
                << r;
        }
        else
            EXPECT_EQ(7u, idx.n_nodes) << r;
    }
}

TEST_F(EsborraVertexTest, DanglingEndAndLoneLoop)
{
    CapaArcs("[[(0.0, 0.0), (1.0, 1.0), (2.0, 0.0), (3.0, 1.0)]]");
    const std::string nod = Fotografia().at("rius.nod"), ndbf = Fotografia().at("riusN.dbf");
    ASSERT_EQ(0, Esborra(0, 0));
    EXPECT_EQ(0u, Revisa().rfind("OK\n", 0)) << Revisa();
    // The end goes from (0, 0) to (1, 1) but keeps its node number, type and arc list, so neither
    // node file changes.
    EXPECT_EQ(nod, Fotografia().at("rius.nod"));
    EXPECT_EQ(ndbf, Fotografia().at("riusN.dbf"));

    // Arc 7 is a loop alone at node 6 (type 2): the node opens to type 3 and a new node comes.
    GeneraCapa("deu-nopol");
    ASSERT_EQ(0, Esborra(7, 0));
    const std::string r = Revisa();
    EXPECT_EQ(0u, r.rfind("OK\n", 0)) << r;
    // The opened loop has two separate ends, so arc 7 is listed at both nodes.
    EXPECT_NE(std::string::npos, r.find("\n6 3 [7]\n7 3 [7]\n")) << r;
}

TEST_F(EsborraVertexTest, NodeDeletionMode)
{
    // Three arcs of three vertices meet at (0, 0).
    CapaArcs("[[(0.0, 0.0), (1.0, 2.0), (0.0, 4.0)], [(0.0, 0.0), (2.0, -1.0), (4.0, 0.0)],"
             " [(-4.0, 0.0), (-2.0, -1.0), (0.0, 0.0)]]");
    ASSERT_EQ(0, Esborra(0, 0, 0, OPCIO_EDICIO_ESBORRA_NODE));
    const std::string r = Revisa({"nodes", "arc=0", "arc=1", "arc=2"});
    EXPECT_EQ(0u, r.rfind("OK\n", 0)) << r;
    EXPECT_NE(std::string::npos, r.find("[(1.0, 2.0), (0.0, 4.0)]")) << r;
    EXPECT_NE(std::string::npos, r.find("[(2.0, -1.0), (4.0, 0.0)]")) << r;
    EXPECT_NE(std::string::npos, r.find("[(-4.0, 0.0), (-2.0, -1.0)]")) << r;
    // Four nodes less the shared one, plus a new end for each of the three arcs, make six.
    EXPECT_EQ(6u, idx.n_nodes);
}

TEST_F(EsborraVertexTest, LinkedPolygonsKeepTheirTopology)
{
    GeneraCapa("deu");
    Python("d = bytearray(open(r'" + Capa("rius.pol").string() + "', 'rb').read())\nd[7] |= 0x20\nopen(r'" +
           Capa("rius.pol").string() + "', 'wb').write(d)\n");
    const auto abans = Fotografia();
    ASSERT_EQ(0, Esborra(3, 0));
    const std::string r = Revisa({"nodes", "arc=3", "arc=2"});
    EXPECT_EQ(0u, r.rfind("OK\n", 0)) << r;
    // The node moved onto (0, 7.5) with arcs 2 and 9; no node was added.
    EXPECT_NE(std::string::npos, r.find("\n3 0 [(0.0, 7.5), (0.0, 5.0), (0.0, 2.5), (0.0, 0.0)]")) << r;
    EXPECT_NE(std::string::npos, r.find("\n2 3 [(10.0, 10.0), (0.0, 7.5)]")) << r;
    EXPECT_EQ(7u, idx.n_nodes);
    // The sides and the polygons' arc lists are as they were (only envelopes may widen).
    const std::string pol = Fotografia().at("rius.pol");
    // Ten arcs at 8 bytes of sides each fill bytes 48 to 127. The next 64 x 6 bytes are left out
    // because they hold the envelopes, and everything from byte 512 on must be the same.
    EXPECT_EQ(abans.at("rius.pol").substr(48, 80), pol.substr(48, 80));
    EXPECT_EQ(abans.at("rius.pol").substr(128 + 64 * 6), pol.substr(128 + 64 * 6));
    struct stat sa, sp;
    ASSERT_EQ(0, stat(Capa("rius.arc").string().c_str(), &sa));
    ASSERT_EQ(0, stat(Capa("rius.pol").string().c_str(), &sp));
    EXPECT_EQ(sa.st_mtim.tv_sec, sp.st_mtim.tv_sec);
}

TEST_F(EsborraVertexTest, UnreadablePolygonFileRefused)
{
    GeneraCapa("deu");
    const auto abans = Fotografia();
    const std::string falta = Nom(fs::path("capa") / "cap.pol");
    EXPECT_EQ(1, Esborra(3, 0, 0, 0, falta.c_str()));
    EXPECT_TRUE(HiHaCaixaQueConte("cap.pol"));
    EXPECT_EQ(abans, Fotografia());
}

TEST_F(EsborraVertexTest, ConstantHeightsStay)
{
    GeneraCapa("cadena", "rius", "-2");
    ASSERT_EQ(0, Esborra(2, 1));
    const std::string r = Revisa({"arc=2"});
    EXPECT_EQ(0u, r.rfind("OK\n", 0)) << r;
    // One pair of heights serves all three remaining vertices; a per-vertex list would hold six
    // numbers.
    EXPECT_NE(std::string::npos, r.find("[(20.0, 0.0), (25.0, 1.0), (30.0, 0.0)] [1002.0, 1002.5]")) << r;
}

TEST_F(EsborraVertexTest, StraightenedStretchCut)
{
    // Without its top vertex arc 0 runs straight across arc 1.
    CapaArcs("[[(0.0, 0.0), (5.0, 5.0), (10.0, 0.0)], [(5.0, -2.0), (5.0, 2.0)]]");
    ASSERT_EQ(0, Esborra(0, 1, OPCIO_EDICIO_TALLA_LINIA));
    const std::string r = Revisa({"nodes", "taula=A.dbf:NOM"});
    EXPECT_EQ(0u, r.rfind("OK\n", 0)) << r;
    // The new straight stretch from (0, 0) to (10, 0) meets arc 1 at (5, 0), and both arcs are
    // split there: 2 + 2 = 4.
    EXPECT_EQ(4u, idx.n_arcs) << r;
    // Both pieces of the cut arc keep its record.
    EXPECT_NE(std::string::npos, r.find("(2, 'arc0_0'), (3, 'arc0_0')")) << r;
}

TEST_F(EsborraVertexTest, EqualsTheGeneratorsLayer)
{
    // Arc 3 loses its middle vertex (0, 5).
    GeneraCapa("deu-nopol");
    fs::create_directories(dir / "esperat");
    // The expected layer drops v[2], the same zero-based position passed to Esborra, and keeps the
    // arc's two end nodes.
    const std::string s = Python("import sys\nsys.path.insert(0, r'" KX_SOURCE_DIR "/tests/edit')\n"
                                 "import make_edit_layers as me\ng = me.layer_arcs('deu')\n"
                                 "arcs = list(g['arcs'])\nv = list(arcs[3][0])\ndel v[2]\n"
                                 "arcs[3] = (v, arcs[3][1], arcs[3][2])\n"
                                 "me.write_layer(r'" +
                                 (dir / "esperat").string() +
                                 "', 'rius', arcs, g['nodes'], g['points'], None, g['records'])\n");
    ASSERT_TRUE(s.empty()) << s;
    ASSERT_EQ(0, Esborra(3, 2));
    for (const char *f : {"rius.arc", "rius.nod", "riusN.dbf"})
        EXPECT_EQ(Llegeix(dir / "esperat" / f), Llegeix(Capa(f))) << f;
    // The arc table is compared by its parsed records, not by its bytes.
    EXPECT_EQ(Python("from dbfread import DBF\nprint(list(DBF(r'" + (dir / "esperat" / "riusA.dbf").string() +
                     "')))\n"),
              Python("from dbfread import DBF\nprint(list(DBF(r'" + Capa("riusA.dbf").string() + "')))\n"));
}

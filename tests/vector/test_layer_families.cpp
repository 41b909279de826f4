// Layer file families: deleting the arc, node, polygon and point files of a layer, copying point
// and arc layers (with the arcs under a polygon layer) under a new name, and turning the nodes of
// an arc layer into a point layer. Geometry files come from the independent generator; ".rel"
// files are read back by configparser.
#include "vector_fixture.h"

#include "vector/layer_families.h"
#include "vector/layer_tables.h"
#include "vector/topology_records.h"

#include <sys/stat.h>

using namespace kxvect;

namespace
{
// Builds small layers under "src", runs the family operations towards "dst" and compares the
// results byte by byte or through configparser. Geometry is made by a Python generator and tables
// by the program's own writers, so geometry checks do not rest on the code under test.
// CapaPoligons only names its arc layer in the metadata, so tests that copy the arcs below it call
// CapaArcs first. Deletion tests need no real layers and use plain text files from Crea in the
// test folder itself.
class LayerFamiliesTest : public VectorDocTest
{
  protected:
    void SetUp() override
    {
        VectorDocTest::SetUp();
        fs::create_directories(dir / "src");
        fs::create_directories(dir / "dst");
    }

    // Files with a recognisable content each.
    void Crea(const std::vector<std::string> &noms)
    {
        for (const std::string &n : noms)
            Escriu(dir / n, "content of " + n);
    }
    bool Hi(const std::string &n) const { return fs::exists(dir / n); }
    // Replaces all the permission bits, so no write permission remains. On POSIX systems removal
    // depends on the folder's permissions and not the file's, so there a file that survives was
    // kept by the deleting code itself.
    void SolsLectura(const std::string &n) const
    {
        fs::permissions(dir / n, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }

    // Runs Python with the independent generator importable as `m`.
    std::string Generador(const std::string &programa) const
    {
        // `programa` is pasted after the body of w, so it has to start at the left margin and each
        // statement must end in a newline. The names given to w are relative to the test folder,
        // and the binary mode keeps the bytes exactly as generated.
        return Python("import sys\nsys.path.insert(0, '" KX_SOURCE_DIR "/tests/vector')\n"
                      "import make_vector_fixtures as m\n"
                      "import os\n"
                      "d = sys.argv[1]\n"
                      "def w(n, b):\n"
                      "    open(os.path.join(d, n), 'wb').write(b)\n" +
                          programa,
                      {dir.string()});
    }

    // Keys of a ".rel" as configparser reads them, "section/key=value" per line.
    std::string Rel(const std::string &fitxer, const std::string &claus) const
    {
        // With strict=True a repeated section or key is an error, so a writer that appends a
        // duplicate instead of replacing it is noticed. `claus` is split at blanks and then at the
        // slash, so names may contain neither. The lines come out in the order requested, which
        // the callers' comparisons rely on, and a missing section also prints <absent>.
        return Python("import sys, configparser\n"
                      "c = configparser.ConfigParser(strict=True, interpolation=None)\n"
                      "c.optionxform = str\n"
                      "c.read(sys.argv[1], encoding='cp1252')\n"
                      "for item in sys.argv[2].split():\n"
                      "    s, k = item.split('/')\n"
                      "    print('%s=%s' % (k, c.get(s, k, fallback='<absent>')))\n",
                      {(dir / fitxer).string(), claus});
    }

    // An arc layer "src/<nom>": one closed arc of 5 vertices and its ring node, with tables and
    // metadata (the identifiers <identificador>_A and _N).
    void CapaArcs(const std::string &nom, const std::string &identificador)
    {
        Generador("sq = [(0.0, 0.0), (10.0, 0.0), (10.0, 10.0), (0.0, 10.0), (0.0, 0.0)]\n"
                  "w('src/" +
                  nom + ".arc', m.arc_file([(sq, 0, 0)]))\n" + "w('src/" + nom +
                  ".nod', m.node_file([(2, [0])], [sq[0]]))\n");
        REGISTRE_ARC arc;
        InicialitzaRegistreArc(&arc);
        // These must agree with the generated square: four corners plus the repeated first one
        // make 5 vertices, and four sides of 10 make a length of 40.
        arc.n_vertexs = 5;
        arc.longitud = 40;
        REGISTRE_NODE node = {1, NODE_ANELL, 0, 0};
        std::string base = Nom(("src/" + nom).c_str());
        // A failed ASSERT leaves only this helper, not the calling test, which would go on with an
        // incomplete layer and fail again further down.
        ASSERT_EQ(0, EscriuTaulaArcs(base.c_str(), &arc, 1, 1, nullptr, false, "m", 0));
        ASSERT_EQ(0, EscriuTaulaNodes(base.c_str(), &node, 1, 0));
        for (const char *s : {"A", "N"})
        {
            std::string rel = base + s + ".rel";
            EscriuCadenaINI("VERSIO", "Vers", "4", rel.c_str());
            EscriuCadenaINI("VERSIO", "SubVers", "3", rel.c_str());
            EscriuCadenaINI("VERSIO", "VersMetaDades", "5", rel.c_str());
            EscriuCadenaINI("METADADES", "FileIdentifier", (identificador + "_" + s).c_str(), rel.c_str());
            // The null section, key and value make the settings cache write the file out. Python
            // and the direct file operations of the tests see only what is on the disk.
            EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
        }
    }

    // A polygon layer "src/<nom>.pol" of the square, built on the arc layer `arcs` (as its
    // "P.rel" names it); its table is any valid one.
    void CapaPoligons(const std::string &nom, const std::string &arcs)
    {
        Generador("sq = [(0.0, 0.0), (10.0, 0.0), (10.0, 10.0), (0.0, 10.0), (0.0, 0.0)]\n"
                  "env = m.envelope(sq)\n"
                  "w('src/" +
                  nom +
                  ".pol', m.polygon_file([(0, 1)], [(env, 0xFFFFFFFF, 0, 40.0, 100.0, [(0x02 | 0x04, 0)]), "
                  "(env, 1, 1, 40.0, 100.0, [(0x01 | 0x02, 0)])], env))\n");
        REGISTRE_NODE node = {1, NODE_ANELL, 0, 0};
        // The node table writer serves as a source of a valid table. It adds "N.dbf" to the base
        // name it is given, hence the rename to the name a polygon layer expects.
        ASSERT_EQ(0, EscriuTaulaNodes(Nom("src/taula").c_str(), &node, 1, 0));
        fs::rename(dir / "src" / "taulaN.dbf", dir / "src" / (nom + "P.dbf"));
        // ArcSource is the link the copy follows from the polygons to their arcs; the identifier
        // <nom>_P lets tests tell a kept identifier from a renewed one.
        Escriu(dir / "src" / (nom + "P.rel"), "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\n[METADADES]\r\nFileIdentifier=" + nom +
                                                  "_P\r\n[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=" + arcs + "\r\n");
    }
};
} // namespace

TEST_F(LayerFamiliesTest, DeletingArcAndNodeParts)
{
    const std::vector<std::string> tots = {"x.arc", "x.dva", "xA.dbf", "xA.rel", "x.nod", "x.dvn", "xN.dbf", "xN.rel"};
    // `queden` has to follow the order of `tots`, since the survivors are collected in that order
    // and compared as vectors.
    const struct
    {
        int part;
        bool amb_arc;
        std::vector<std::string> queden;
    } casos[] = {
        {ESBORRA_ARCS_I_NODES, true, {}},
        {ESBORRA_NOMES_ARCS, true, {"x.nod", "x.dvn", "xN.dbf", "xN.rel"}},
        {ESBORRA_NOMES_NODES, true, {"x.arc", "x.dva", "xA.dbf", "xA.rel"}},
        // Without its ".arc" nothing of the layer is touched, not even its nodes.
        {ESBORRA_ARCS_I_NODES, false, {"x.dva", "xA.dbf", "xA.rel", "x.nod", "x.dvn", "xN.dbf", "xN.rel"}},
    };
    for (const auto &c : casos)
    {
        Crea(tots);
        if (!c.amb_arc) fs::remove(dir / "x.arc");
        // The result is 0 even in the case without the ".arc", where nothing is deleted, so
        // success does not mean that files were removed.
        EXPECT_EQ(0, EsborraFitxersCapaArcs(Nom("x.arc").c_str(), c.part)) << c.part;
        std::vector<std::string> queden;
        for (const std::string &n : tots)
            if (Hi(n)) queden.push_back(n);
        EXPECT_EQ(c.queden, queden) << c.part;
        // Clears the survivors, so that the next case starts from its own files. Removing a name
        // that is already gone is no error for fs::remove.
        for (const std::string &n : tots)
            fs::remove(dir / n);
    }
    EXPECT_TRUE(Caixes().empty());

    // A read-only documentation file is kept; the rest of the part goes.
    Crea(tots);
    SolsLectura("x.dva");
    // The layer is named without an extension here, and its files must be found just the same.
    EXPECT_EQ(0, EsborraFitxersCapaArcs(Nom("x").c_str(), ESBORRA_NOMES_ARCS));
    EXPECT_TRUE(Hi("x.dva"));
    EXPECT_FALSE(Hi("x.arc") || Hi("xA.dbf") || Hi("xA.rel"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(LayerFamiliesTest, DeletedRelIsNotWrittenBackByTheSettingsCache)
{
    Crea({"x.arc", "x.nod"});
    std::string rel = Nom("xA.rel");
    // EscriuCadenaINI reports success with 1, the opposite of the layer functions, which return 0.
    // The key may still be waiting in the settings cache at this point, with no file behind it
    // yet.
    ASSERT_EQ(1, EscriuCadenaINI("METADADES", "FileIdentifier", "pending", rel.c_str()));
    EXPECT_EQ(0, EsborraFitxersCapaArcs(Nom("x.arc").c_str(), ESBORRA_ARCS_I_NODES));
    // Forces out whatever the cache still holds. If the deletion had removed only the file and not
    // the pending key, this call would create xA.rel again.
    EscriuCadenaINI(nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(Hi("xA.rel"));
}

TEST_F(LayerFamiliesTest, FileThatCannotBeRemovedStopsWithItsName)
{
    Crea({"x.arc", "x.nod", "xN.dbf"});
    // A folder with something inside cannot be removed as a file, whatever the user's permissions,
    // which makes this failure repeatable.
    fs::create_directories(dir / "xA.dbf" / "inside");
    EXPECT_EQ(1, EsborraFitxersCapaArcs(Nom("x.arc").c_str(), ESBORRA_ARCS_I_NODES));
    // Exactly one message, naming the obstacle. Arc files are handled before node files, and the
    // first failure ends the run, so a layer can be left partly deleted.
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Fitxer_no_esborrat, Nom("xA.dbf").c_str())}, Caixes());
    // The node part was not reached.
    EXPECT_TRUE(Hi("x.nod") && Hi("xN.dbf"));
}

TEST_F(LayerFamiliesTest, DeletingPolygonAndPointLayers)
{
    Crea({"p.pol", "p.dvp", "pP.dbf", "pP.rel", "t.pnt", "t.dvt", "tT.dbf"});
    SolsLectura("t.dvt");
    // Neither missing members (there is no tT.rel) nor a wholly absent layer count as errors; the
    // read-only t.dvt is left behind without a message and the result is still 0.
    EXPECT_EQ(0, EsborraFitxersCapaPol(Nom("p.pol").c_str()));
    EXPECT_EQ(0, EsborraFitxersCapaPnt(Nom("t.pnt").c_str()));
    EXPECT_EQ(0, EsborraFitxersCapaPnt(Nom("absent.pnt").c_str()));
    std::vector<std::string> queden;
    // The folders "src" and "dst" made by SetUp are in the listing too, so only regular files are
    // collected.
    for (const auto &e : fs::directory_iterator(dir))
        if (e.is_regular_file()) queden.push_back(e.path().filename().string());
    EXPECT_EQ(std::vector<std::string>{"t.dvt"}, queden);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(LayerFamiliesTest, PointLayerCopy)
{
    Generador("w('src/t.pnt', m.point_file([(1.0, 2.0), (3.0, 4.0)]))\n");
    // One record for each of the two points, so that the borrowed node table has as many rows as
    // the point file has points.
    REGISTRE_NODE nodes[2] = {{1, NODE_FINAL, 0, 0}, {1, NODE_FINAL, 0, 0}};
    ASSERT_EQ(0, EscriuTaulaNodes(Nom("src/taula").c_str(), nodes, 2, 0));
    fs::rename(dir / "src" / "taulaN.dbf", dir / "src" / "tT.dbf");
    Escriu(dir / "src" / "tT.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\n[METADADES]\r\nFileIdentifier=punts_1\r\n");
    ASSERT_EQ(0, CopiaCapaPunts(Nom("dst/u.pnt").c_str(), Nom("src/t.pnt").c_str(), 0))
        << ::testing::PrintToString(Caixes());
    EXPECT_EQ(Llegeix(dir / "src/t.pnt"), Llegeix(dir / "dst/u.pnt"));
    EXPECT_EQ(Llegeix(dir / "src/tT.dbf"), Llegeix(dir / "dst/uT.dbf"));
    // A point copy keeps the identifier of its source, whereas the arc and polygon copies to new
    // files below must get another one.
    EXPECT_EQ("FileIdentifier=punts_1\n", Rel("dst/uT.rel", "METADADES/FileIdentifier"))
        << Llegeix(dir / "dst/uT.rel");
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());

    // A source without its table.
    fs::remove(dir / "src" / "tT.dbf");
    // The missing table makes the copy fail before the metadata is written, so no vT.rel is left
    // describing an incomplete layer.
    EXPECT_EQ(1, CopiaCapaPunts(Nom("dst/v.pnt").c_str(), Nom("src/t.pnt").c_str(), 0));
    EXPECT_FALSE(Caixes().empty());
    EXPECT_FALSE(Hi("dst/vT.rel"));
}

TEST_F(LayerFamiliesTest, ArcLayerCopyWithAndWithoutTables)
{
    CapaArcs("a", "xarxa");
    const struct
    {
        uint32_t opcions;
        bool taula_arcs, taula_nodes;
    } casos[] = {{0, true, true}, {COPIA_CAPA_SENSE_TAULA_ARCS, false, true},
                 {COPIA_CAPA_SENSE_TAULA_ARCS | COPIA_CAPA_SENSE_TAULA_NODES, false, false}};
    int i = 0;
    for (const auto &c : casos)
    {
        // Every case gets its own destination (b0, b1, b2), so a table left by an earlier case
        // cannot be mistaken for one that the switches should have suppressed.
        std::string b = "dst/b" + std::to_string(i++);
        ASSERT_EQ(0, CopiaCapaArcsPoligons(Nom((b + ".arc").c_str()).c_str(), Nom("src/a.arc").c_str(), c.opcions))
            << ::testing::PrintToString(Caixes());
        EXPECT_EQ(Llegeix(dir / "src/a.arc"), Llegeix(dir / (b + ".arc")));
        EXPECT_EQ(Llegeix(dir / "src/a.nod"), Llegeix(dir / (b + ".nod")));
        EXPECT_EQ(c.taula_arcs, Hi(b + "A.dbf"));
        EXPECT_EQ(c.taula_nodes, Hi(b + "N.dbf"));
        if (c.taula_arcs)
        {
            EXPECT_EQ(Llegeix(dir / "src/aA.dbf"), Llegeix(dir / (b + "A.dbf")));
        }
        // Other files get other identifiers; no polygon files are listed.
        std::string a = Rel(b + "A.rel", "METADADES/FileIdentifier OVERVIEW:ASPECTES_TECNICS/Ciclat1");
        // The new identifier is not fixed, so the test only rules out the old one.
        EXPECT_EQ(std::string::npos, a.find("FileIdentifier=xarxa_A\n")) << a;
        EXPECT_NE(std::string::npos, a.find("Ciclat1=<absent>\n")) << a;
        std::string n = Rel(b + "N.rel", "METADADES/FileIdentifier");
        EXPECT_EQ(std::string::npos, n.find("FileIdentifier=xarxa_N\n")) << n;
    }
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

TEST_F(LayerFamiliesTest, PolygonLayerCopyRepointsBothSides)
{
    CapaArcs("a", "xarxa");
    CapaPoligons("p", "a.arc");
    // The source given is the polygon file; its arcs are found through ArcSource in pP.rel. They
    // take the name of the destination, so a.arc becomes q.arc and its tables become qA.dbf and
    // qN.dbf.
    ASSERT_EQ(0, CopiaCapaArcsPoligons(Nom("dst/q.pol").c_str(), Nom("src/p.pol").c_str(), COPIA_CAPA_POLIGONS))
        << ::testing::PrintToString(Caixes());
    EXPECT_EQ(Llegeix(dir / "src/a.arc"), Llegeix(dir / "dst/q.arc"));
    EXPECT_EQ(Llegeix(dir / "src/aN.dbf"), Llegeix(dir / "dst/qN.dbf"));
    EXPECT_EQ(Llegeix(dir / "src/aA.dbf"), Llegeix(dir / "dst/qA.dbf"));
    // The polygon file itself is the caller's.
    EXPECT_FALSE(Hi("dst/q.pol"));
    // The link runs both ways and both ends must be renamed: the arcs list q.pol in Ciclat1 and
    // the polygons name q.arc in ArcSource. If one end kept the old name, the copy would still
    // point to the source layer.
    EXPECT_EQ("Ciclat1=q.pol\nCiclat2=<absent>\n",
              Rel("dst/qA.rel", "OVERVIEW:ASPECTES_TECNICS/Ciclat1 OVERVIEW:ASPECTES_TECNICS/Ciclat2"));
    std::string p = Rel("dst/qP.rel", "OVERVIEW:ASPECTES_TECNICS/ArcSource METADADES/FileIdentifier");
    EXPECT_EQ(0u, p.find("ArcSource=q.arc\n")) << p;
    EXPECT_EQ(std::string::npos, p.find("FileIdentifier=p_P\n")) << p;

    // Switch 8: the destination's own "P.rel" is only re-pointed.
    fs::copy_file(dir / "src" / "p.pol", dir / "dst" / "r.pol");
    fs::copy_file(dir / "src" / "pP.dbf", dir / "dst" / "rP.dbf");
    // Seen from "dst", this path leads to the same arcs that pP.rel names. The identifier "mine"
    // shows whether the file was edited in place or replaced by a copy of the source's, which
    // would bring p_P.
    Escriu(dir / "dst" / "rP.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\n[METADADES]\r\nFileIdentifier=mine\r\n"
                                   "[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=..\\src\\a.arc\r\n");
    ASSERT_EQ(0, CopiaCapaArcsPoligons(Nom("dst/r.pol").c_str(), Nom("src/p.pol").c_str(),
                                       COPIA_CAPA_REL_POL_EXISTENT))
        << ::testing::PrintToString(Caixes());
    EXPECT_EQ("ArcSource=r.arc\nFileIdentifier=mine\n",
              Rel("dst/rP.rel", "OVERVIEW:ASPECTES_TECNICS/ArcSource METADADES/FileIdentifier"));
    EXPECT_EQ("Ciclat1=r.pol\n", Rel("dst/rA.rel", "OVERVIEW:ASPECTES_TECNICS/Ciclat1"));
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

TEST_F(LayerFamiliesTest, CopyOntoTheSameArcFilesCopiesNothingAndKeepsIdentifiers)
{
    CapaArcs("a", "xarxa");
    CapaPoligons("p", "a.arc");
    // The contents are taken before the call because source and destination arcs are the same
    // files; copying a file onto itself could empty it.
    std::string arc = Llegeix(dir / "src/a.arc"), taula = Llegeix(dir / "src/aA.dbf");
    // A polygon layer "src/a.pol" on the arcs that already are "src/a.arc".
    ASSERT_EQ(0, CopiaCapaArcsPoligons(Nom("src/a.pol").c_str(), Nom("src/p.pol").c_str(), COPIA_CAPA_POLIGONS))
        << ::testing::PrintToString(Caixes());
    EXPECT_EQ(arc, Llegeix(dir / "src/a.arc"));
    EXPECT_EQ(taula, Llegeix(dir / "src/aA.dbf"));
    // The arc files stay what they were, so their identifier stays too, and only the link to the
    // new polygon file is added.
    EXPECT_EQ("FileIdentifier=xarxa_A\nCiclat1=a.pol\n",
              Rel("src/aA.rel", "METADADES/FileIdentifier OVERVIEW:ASPECTES_TECNICS/Ciclat1"));
    // The polygon metadata keeps p_P here, although it is written under a new name; in the copy to
    // other arc files above it has to change.
    EXPECT_EQ("FileIdentifier=p_P\nArcSource=a.arc\n",
              Rel("src/aP.rel", "METADADES/FileIdentifier OVERVIEW:ASPECTES_TECNICS/ArcSource"));
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

TEST_F(LayerFamiliesTest, ArcLayerCopyFailures)
{
    // No source arc file.
    EXPECT_EQ(1, CopiaCapaArcsPoligons(Nom("dst/b.arc").c_str(), Nom("src/none.arc").c_str(), 0));
    EXPECT_FALSE(Caixes().empty());
    // Emptied between the cases, so that the messages of one failure do not mix with those of the
    // next.
    KxGravadoraBuida();
    // Arcs without their metadata: nothing after the arc file.
    CapaArcs("a", "xarxa");
    fs::remove(dir / "src" / "aA.rel");
    // The arc metadata is needed before the nodes are copied. The test leaves open whether
    // dst/c.arc remains, so a caller should not take a failed copy to have left no files.
    EXPECT_EQ(1, CopiaCapaArcsPoligons(Nom("dst/c.arc").c_str(), Nom("src/a.arc").c_str(), 0));
    EXPECT_FALSE(Hi("dst/c.nod"));
    KxGravadoraBuida();
    // A polygon layer that names no arcs.
    Escriu(dir / "src" / "pP.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\n");
    Escriu(dir / "src" / "p.pol", "polygons");
    // Without ArcSource the copy cannot tell which arcs belong to the polygons, and it must stop
    // before creating any arc file.
    EXPECT_EQ(1, CopiaCapaArcsPoligons(Nom("dst/d.pol").c_str(), Nom("src/p.pol").c_str(), COPIA_CAPA_POLIGONS));
    EXPECT_FALSE(Hi("dst/d.arc"));
}

TEST_F(LayerFamiliesTest, NodesBecomePoints)
{
    CapaArcs("a", "xarxa");
    // Two arcs meeting at a line node, with a merged node file, and the point files the generator
    // expects of both layers.
    Generador("sq = [(0.0, 0.0), (10.0, 0.0), (10.0, 10.0), (0.0, 10.0), (0.0, 0.0)]\n"
              "a0 = [(0.0, 0.0), (5.0, 5.0)]\na1 = [(5.0, 5.0), (10.0, 0.0)]\n"
              "pts = [(0.0, 0.0), (5.0, 5.0), (10.0, 0.0)]\n"
              "w('src/m.arc', m.arc_file([(a0, 0, 1), (a1, 1, 2)]))\n"
              "w('src/m.nod', m.node_file([(3, [0]), (1, [1, 0]), (3, [1])], pts, 0x01 | 0x10))\n"
              "w('esperat2.pnt', m.point_file([sq[0]], 0x02))\n"
              "w('esperat3.pnt', m.point_file(pts, 0x03))\n");
    // The layer is named by its arc file, and the nodes are taken from the ".nod" beside it. The
    // single ring node becomes one point at the square's first corner, and the node table is
    // carried over unchanged as the point table.
    ASSERT_EQ(0, ConverteixNodesEnPunts(Nom("dst/n.pnt").c_str(), Nom("src/a.arc").c_str(), 0))
        << ::testing::PrintToString(Caixes());
    EXPECT_EQ(Llegeix(dir / "esperat2.pnt"), Llegeix(dir / "dst/n.pnt"));
    EXPECT_EQ(Llegeix(dir / "src/aN.dbf"), Llegeix(dir / "dst/nT.dbf"));
    // The node layer's metadata with this run in its lineage.
    std::string t = Rel("dst/nT.rel", "QUALITY:LINEAGE/processes METADADES/FileIdentifier");
    // The old identifier xarxa_N is extended, not replaced: the check stops at the underscore
    // because the rest is not fixed. Position 0 also ties processes=1 to the start of the output.
    EXPECT_EQ(0u, t.find("processes=1\nFileIdentifier=xarxa_N_")) << t;

    // Merged nodes keep their mark; heights are never claimed; switches leave out table and metadata.
    ASSERT_EQ(0, ConverteixNodesEnPunts(Nom("dst/f.pnt").c_str(), Nom("src/m.nod").c_str(),
                                        NODES_A_PUNTS_SENSE_TAULA | NODES_A_PUNTS_SENSE_METADADES))
        << ::testing::PrintToString(Caixes());
    // The node file was generated with flags 0x01 | 0x10 and the expected points with 0x03, that
    // is 0x02 | 0x01: the 0x01 is carried over and the 0x10 is dropped. Comparing whole files
    // checks this together with the three coordinates.
    EXPECT_EQ(Llegeix(dir / "esperat3.pnt"), Llegeix(dir / "dst/f.pnt"));
    EXPECT_FALSE(Hi("dst/fT.dbf") || Hi("dst/fT.rel"));
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

TEST_F(LayerFamiliesTest, NodeConversionRefusesWhatItCannotRead)
{
    CapaArcs("a", "xarxa");
    // Stands for an earlier result under the destination name. All three failing conversions below
    // aim at it, and the last line checks that none of them has touched it.
    Escriu(dir / "dst" / "n.pnt", "old points");
    // Version 1.2 of the node file.
    std::string nod = Llegeix(dir / "src/a.nod");
    // The version text takes four characters from offset 3. The replacement has the same length,
    // so everything after it stays in place and the version is the only thing wrong with the file.
    nod.replace(3, 4, " 1.2");
    Escriu(dir / "src" / "v.nod", nod);
    Escriu(dir / "src" / "v.arc", Llegeix(dir / "src/a.arc"));
    EXPECT_EQ(1, ConverteixNodesEnPunts(Nom("dst/n.pnt").c_str(), Nom("src/v.arc").c_str(), 0));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Versio_fitxer_vector_no_suportada)}, Caixes());
    KxGravadoraBuida();
    // No node file.
    EXPECT_EQ(1, ConverteixNodesEnPunts(Nom("dst/n.pnt").c_str(), Nom("src/none.arc").c_str(), 0));
    // The caller named none.arc, but the message has to name none.nod, the file that was actually
    // looked for.
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::No_puc_obrir_s, Nom("src/none.nod").c_str())}, Caixes());
    KxGravadoraBuida();
    // A node list naming an arc beyond the arc file: the old point file stays.
    Generador("a0 = [(0.0, 0.0), (5.0, 5.0)]\n"
              "w('src/w.arc', m.arc_file([(a0, 0, 1)]))\n"
              "w('src/w.nod', m.node_file([(3, [0]), (3, [7])], a0))\n");
    // The arc file holds a single arc, number 0, while the second node lists arc 7. Such a list
    // has to be refused before the destination is replaced.
    EXPECT_EQ(1, ConverteixNodesEnPunts(Nom("dst/n.pnt").c_str(), Nom("src/w.arc").c_str(), 0));
    EXPECT_FALSE(Caixes().empty());
    EXPECT_EQ("old points", Llegeix(dir / "dst/n.pnt"));
}

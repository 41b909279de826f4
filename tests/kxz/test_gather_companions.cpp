// Companion files gathered by file kind: rasters, vector families, shapefiles, certificates,
// old documentation files and applications.
#include "kxz_gather_fixture.h"
#include "messages/general.h"

using namespace kxztest;

namespace
{
// Builds small file sets in a simulated Windows drive, gathers a main file and compares what was
// listed with what should accompany it. Checks look at the return code (0, or 1 when a needed
// companion is missing), the list in gathering order, the children of one file written as
// "path:type", and the message boxes recorded meanwhile. The list and the boxes build up from call
// to call, so a test that gathers again calls Buida first. Some tests skip the general entry point
// and call the reader of one kind or a documentation helper directly.
const char kRel4[] = "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\n";
// Has no [VERSIO] section, which sets it apart from kRel4. The polygon and image cases depend on
// that difference: with this text the layer still needs its older documentation file (.doc, .dvp),
// with kRel4 it does not.
const char kRelAntic[] = "[PRINCIPAL]\nDescripcio=capa\n";

// Adds one helper to the shared fixture. It only writes files and never deletes, so a caller that
// runs several cases has to clear C:\m itself.
class Companys : public RecollidaKXZ
{
  protected:
    // Writes each file (name under C:\m\, text) and gathers C:\m\ + `principal`.
    int Recull(const std::vector<std::pair<std::string, std::string>> &fitxers, const std::string &principal)
    {
        for (const auto &f : fitxers)
            Text("C:\\m\\" + f.first, f.second);
        const std::string cami = "C:\\m\\" + principal;
        // The -1 says that the main file has no parent, so it enters the list without a pair of
        // its own.
        return AfegeixFitxerIDependencies(&llista, cami.c_str(), -1, TIPUS_DEP_ALTRES);
    }
};

TEST_F(Companys, RastersWithTheirMetadataDocumentationAndWorldFiles)
{
    // Each row is independent: files to write, file to gather, expected code, children in order
    // and expected box. The same extension can get another type by owner: .sld is 8 beside a TIFF
    // and 20 beside a GML. Extra files in a row show what must be left out, such as x.doc beside a
    // version 4 .rel, or x.jgw beside a .jpc.
    struct
    {
        const char *nom;
        std::vector<std::pair<std::string, std::string>> fitxers;
        const char *principal;
        int resultat;
        std::vector<std::string> fills; // of the main file
        const char *caixa;               // start of the first box, or null for none
    } casos[] = {
        {"IMG with REL 4", {{"x.img", "i"}, {"xI.rel", kRel4}, {"x.doc", "d"}}, "x.img", 0,
         {"C:\\m\\xI.rel:10"}, nullptr},
        {"IMG with old .rel needs its .doc", {{"x.img", "i"}, {"xI.rel", kRelAntic}, {"x.doc", "d"}}, "x.img", 0,
         {"C:\\m\\x.doc:12"}, nullptr},
        {"IMG without .rel nor .doc", {{"x.img", "i"}}, "x.img", 1, {}, "C:\\m\\x.doc"},
        {"JPC looks for the three JPEG 2000 world files",
         {{"x.jpc", "j"}, {"x.j2w", "w"}, {"x.jxw", "w"}, {"x.jfw", "w"}, {"x.jgw", "w"}}, "x.jpc", 0,
         {"C:\\m\\x.j2w:18", "C:\\m\\x.jxw:18", "C:\\m\\x.jfw:18"}, nullptr},
        {"JPEG with its world files", {{"x.jpg", "j"}, {"x.jgw", "w"}, {"x.jpgw", "w"}}, "x.jpg", 0,
         {"C:\\m\\x.jgw:18", "C:\\m\\x.jpgw:18"}, nullptr},
        {"TIFF companions of every kind",
         {{"x.tif", "t"}, {"x.tfw", "w"}, {"x.hdr", "h"}, {"x.xml", "<a/>"}, {"x.sld", "s"}}, "x.tif", 0,
         {"C:\\m\\x.tfw:18", "C:\\m\\x.hdr:18", "C:\\m\\x.xml:13", "C:\\m\\x.sld:8"}, nullptr},
        {"BMP with its B.rel", {{"x.bmp", "b"}, {"xB.rel", kRel4}, {"x.bpw", "w"}}, "x.bmp", 0,
         {"C:\\m\\xB.rel:10", "C:\\m\\x.bpw:18"}, nullptr},
        {"ASCII vector needs its .dvc", {{"v.vec", "v"}}, "v.vec", 1, {}, "C:\\m\\v.dvc"},
        {"GML with its styles and schema", {{"g.gml", "g"}, {"g.sld", "s"}, {"g.xsd", "x"}}, "g.gml", 0,
         {"C:\\m\\g.sld:20", "C:\\m\\g.xsd:25"}, nullptr},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.nom);
        // Companions left by an earlier row would be found again: "IMG without .rel nor .doc"
        // would succeed with the x.doc of the row before it.
        fs::remove_all(dir / "c" / "m");
        Buida();
        EXPECT_EQ(c.resultat, Recull(c.fitxers, c.principal));
        EXPECT_EQ(c.fills, Fills(std::string("C:\\m\\") + c.principal));
        // The message after << is evaluated only when the check fails. A failure here may mean
        // that no box appeared, hence the test for empty; in the other branch a failure means at
        // least one box, so index 0 exists.
        if (c.caixa)
            EXPECT_TRUE(CaixaComenca(0, NoPucObrir(c.caixa))) << (TextsCaixes().empty() ? "" : TextsCaixes()[0]);
        else
            EXPECT_TRUE(TextsCaixes().empty()) << TextsCaixes()[0];
    }
}

// Follows the chain polygon, arcs, nodes, where each layer brings its table, its .rel and its
// documentation file. The link from polygon to arcs is the "ARC source" line of r.dvp, which gives
// the name rivers without folder or extension.
TEST_F(Companys, OldPolygonLayerBringsItsArcSourceWithNodes)
{
    // The polygon's side files start with r and those of arcs and nodes with rivers, giving rP,
    // riversA and riversN, each as .dbf and .rel.
    for (const char *l : {"P", "A", "N"})
    {
        Taula(std::string("C:\\m\\") + (l[0] == 'P' ? "r" : "rivers") + l + ".dbf", {{"NOM", 10}}, {{"u"}});
        Text(std::string("C:\\m\\") + (l[0] == 'P' ? "r" : "rivers") + l + ".rel", kRelAntic);
    }
    Text("C:\\m\\r.pol", "p");
    Text("C:\\m\\r.dvp", "comment     : x\nARC source  : rivers\n");
    Text("C:\\m\\rivers.arc", "a");
    Text("C:\\m\\rivers.dva", "comment     : x\nNr Ciclats  : 1\nCiclat 1    : r.pol\n");
    Text("C:\\m\\rivers.nod", "n");
    Text("C:\\m\\rivers.dvn", "comment     : x\n");
    ASSERT_EQ(0, AfegeixFitxerIDependencies(&llista, "C:\\m\\r.pol", -1, TIPUS_DEP_VECTOR));
    EXPECT_EQ((std::vector<std::string>{"C:\\m\\r.pol", "C:\\m\\rP.dbf", "C:\\m\\rP.rel", "C:\\m\\r.dvp",
                                        "C:\\m\\rivers.arc", "C:\\m\\riversA.dbf", "C:\\m\\riversA.rel",
                                        "C:\\m\\rivers.dva", "C:\\m\\rivers.nod", "C:\\m\\riversN.dbf",
                                        "C:\\m\\riversN.rel", "C:\\m\\rivers.dvn"}),
              Llistats());
    // The arc file hangs from the polygon itself, not from the .dvp that names it, and the node
    // file hangs in turn from the arc file.
    EXPECT_EQ((std::vector<std::string>{"C:\\m\\rP.dbf:6", "C:\\m\\rP.rel:9", "C:\\m\\r.dvp:12",
                                        "C:\\m\\rivers.arc:3"}),
              Fills("C:\\m\\r.pol"));
    EXPECT_EQ("C:\\m\\rivers.nod:4", Fills("C:\\m\\rivers.arc").back());
    EXPECT_TRUE(TextsCaixes().empty()) << TextsCaixes()[0];

    // A broken cycled block is reported, and the gathering still succeeds.
    Buida();
    // Two blocks are announced and only one follows. The list must still reach the same 12 names,
    // so the check of the blocks only warns.
    Text("C:\\m\\rivers.dva", "comment     : x\nNr Ciclats  : 2\nCiclat 1    : r.pol\n");
    EXPECT_EQ(0, AfegeixFitxerIDependencies(&llista, "C:\\m\\r.pol", -1, TIPUS_DEP_VECTOR));
    ASSERT_EQ(1u, TextsCaixes().size());
    EXPECT_NE(std::string::npos, TextsCaixes()[0].find("99"));
    EXPECT_EQ(12u, llista.nNoms);

    // Without its arc source line the polygon file fails after listing what came before.
    Buida();
    Text("C:\\m\\r.dvp", "comment     : x\n");
    EXPECT_EQ(1, AfegeixFitxerIDependencies(&llista, "C:\\m\\r.pol", -1, TIPUS_DEP_VECTOR));
    // The four are r.pol, rP.dbf, rP.rel and r.dvp, the entries that come before rivers.arc in the
    // full list.
    EXPECT_EQ(4u, llista.nNoms);
    ASSERT_EQ(1u, TextsCaixes().size());
    EXPECT_NE(std::string::npos, TextsCaixes()[0].find("ARC source"));
}

// With version 4 metadata the arc source moves from the .dvp to the ArcSource key of rP.rel. No
// .dvp, .dva or .dvn is written, and the gathering must neither ask for them nor list them.
TEST_F(Companys, Rel4PolygonLayerNamesItsArcFileInItsMetadata)
{
    Taula("C:\\m\\rP.dbf", {{"NOM", 10}}, {{"u"}});
    Taula("C:\\m\\riversA.dbf", {{"NOM", 10}}, {{"u"}});
    Taula("C:\\m\\riversN.dbf", {{"NOM", 10}}, {{"u"}});
    // kRel4 is a plain char array, so it has to become a std::string before the + can join the two
    // texts.
    Text("C:\\m\\rP.rel", std::string(kRel4) + "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=rivers\n");
    Text("C:\\m\\riversA.rel", kRel4);
    Text("C:\\m\\riversN.rel", kRel4);
    for (const char *f : {"C:\\m\\r.pol", "C:\\m\\rivers.arc", "C:\\m\\rivers.nod"})
        Text(f, "x");
    ASSERT_EQ(0, AfegeixFitxerIDependencies(&llista, "C:\\m\\r.pol", -1, TIPUS_DEP_VECTOR));
    // No ".dvp": the arc file comes from "P.rel", with its extension added.
    EXPECT_EQ((std::vector<std::string>{"C:\\m\\rP.dbf:6", "C:\\m\\rP.rel:9"}), Fills("C:\\m\\r.pol"));
    // Here the arc file is a child of the .rel that names it, unlike in the old layout, where it
    // is a child of the polygon.
    EXPECT_EQ((std::vector<std::string>{"C:\\m\\rivers.arc:3"}), Fills("C:\\m\\rP.rel"));
    EXPECT_EQ(-1, CercaFitxerLlistaDependencies(&llista, "C:\\m\\r.dvp"));
    EXPECT_EQ(-1, CercaFitxerLlistaDependencies(&llista, "C:\\m\\rivers.dva"));
    // The search gives the position in the list or -1, so 0 or more means found. Reaching the node
    // layer's .rel proves that the chain went on past the arcs.
    EXPECT_GE(CercaFitxerLlistaDependencies(&llista, "C:\\m\\riversN.rel"), 0);
    EXPECT_TRUE(TextsCaixes().empty()) << TextsCaixes()[0];

    char arcs[MIDA_CAMI];
    EXPECT_STREQ("C:\\m\\rivers.arc", DonaFontArcsPoligons(arcs, "C:\\m\\r.pol", nullptr));
    Text("C:\\m\\rP.rel", std::string(kRel4) + "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=\n");
    // The same rP.rel was read a moment ago with ArcSource=rivers; the cache is dropped so that
    // the rewritten, empty value is the one read. An empty key counts as no source: null comes
    // back and one box names the key.
    ReiniciaCacheINI();
    EXPECT_EQ(nullptr, DonaFontArcsPoligons(arcs, "C:\\m\\r.pol", nullptr));
    ASSERT_EQ(1u, TextsCaixes().size());
    EXPECT_NE(std::string::npos, TextsCaixes()[0].find("ArcSource"));
}

// Removes companions from a complete shapefile to tell the required ones from the optional ones.
TEST_F(Companys, ShapefileNeedsItsIndexOnly)
{
    struct
    {
        std::vector<const char *> treu;
        int resultat;
        size_t llistats;
    } casos[] = {{{}, 0, 7}, {{".prj", ".sbn", ".sbx", ".shp.xml"}, 0, 3}, {{".shx"}, 1, 2}};
    for (const auto &c : casos)
    {
        fs::remove_all(dir / "c" / "s");
        fs::create_directories(dir / "c" / "s");
        Buida();
        const fs::path arrel = dir / "c" / "s" / "roads";
        // Shapelib's command line tools make a real .shp, .shx and .dbf, so they must be installed
        // where the test runs. The other companions only have to exist and hold a single letter.
        ASSERT_EQ(0, Executa("shpcreate " + Cometes(arrel) + " arc"));
        ASSERT_EQ(0, Executa("dbfcreate " + Cometes(arrel) + " -s NOM 20"));
        for (const char *e : {".prj", ".sbn", ".sbx", ".shp.xml"})
            EscriuFitxer(arrel.string() + e, std::string("x"));
        for (const char *e : c.treu)
            fs::remove(arrel.string() + e);
        EXPECT_EQ(c.resultat, AfegeixFitxerIDependencies(&llista, "C:\\s\\roads.shp", -1, TIPUS_DEP_VECTOR));
        EXPECT_EQ(c.llistats, llista.nNoms);
        // The table comes before the index, so it is the first child even in the row that fails
        // for lack of .shx.
        EXPECT_EQ("C:\\s\\roads.dbf:6", Fills("C:\\s\\roads.shp").at(0));
        if (c.resultat == 0 && c.llistats == 7)
        {
            EXPECT_EQ((std::vector<std::string>{"C:\\s\\roads.dbf:6", "C:\\s\\roads.shx:19", "C:\\s\\roads.sbn:0",
                                                "C:\\s\\roads.sbx:0", "C:\\s\\roads.prj:20",
                                                "C:\\s\\roads.shp.xml:13"}),
                      Fills("C:\\s\\roads.shp"));
        }
    }
}

// Gathers the same three files twice, first by stored names through a location table and then by
// their real paths, to show that the .jpK is taken only in the first case.
TEST_F(Companys, CertificatesOnlyThroughALocationTable)
{
    Text("C:\\x\\a.jpg", "j");
    Text("C:\\x\\a.jpK", "k");
    Text("C:\\x\\a.jgw", "w");
    Ubicacions({{"pkg\\a.jpg", "C:\\x\\a.jpg"}, {"pkg\\a.jpK", "C:\\x\\a.jpK"}, {"pkg\\a.jgw", "C:\\x\\a.jgw"}});
    ASSERT_EQ(0, AfegeixFitxerIDependencies(&llista, "pkg\\a.jpg", -1, TIPUS_DEP_ALTRES));
    // Stored names are listed; the certificate before the world file.
    EXPECT_EQ((std::vector<std::string>{"pkg\\a.jpK:25", "pkg\\a.jgw:18"}), Fills("pkg\\a.jpg"));

    Buida();
    // Without the table, names are taken as real paths. The .jpK still lies beside the image on
    // disk, yet only the world file is paired.
    llista.Ubicacions = nullptr;
    ASSERT_EQ(0, AfegeixFitxerIDependencies(&llista, "C:\\x\\a.jpg", -1, TIPUS_DEP_ALTRES));
    EXPECT_EQ((std::vector<std::string>{"C:\\x\\a.jgw:18"}), Fills("C:\\x\\a.jpg"));
}

TEST_F(Companys, WrongExtensionAndListedFiles)
{
    Text("C:\\m\\a.txt", "x");
    EXPECT_EQ(1, AfegeixFitxerArcs(&llista, "C:\\m\\a.txt", -1, TIPUS_DEP_ARC_DE_POLIGON));
    ASSERT_EQ(1u, TextsCaixes().size());
    // The catalogue text holds a %s for the path; filling it in allows the whole box to be
    // compared and not just its beginning.
    std::string t = TextMissatge(msg_general::Extensio_fitxer_incorrecta_s);
    EXPECT_EQ(t.replace(t.find("%s"), 2, "C:\\m\\a.txt"), TextsCaixes()[0]);
    // A file listed already only gets the pair, whatever its companions.
    Buida();
    // The returned position of the map serves as parent in the call below. gone.img is never
    // written to disk, so a success without boxes proves that a listed file is not opened again.
    const int32_t pare = AfegeixFitxerLlistaDependencies(&llista, "C:\\m\\map.kxm", -1, 1);
    AfegeixFitxerLlistaDependencies(&llista, "C:\\m\\gone.img", -1, 5);
    EXPECT_EQ(0, AfegeixRasterIMG(&llista, "C:\\m\\gone.img", pare, 5));
    EXPECT_EQ((std::vector<std::string>{"C:\\m\\gone.img:5"}), Fills("C:\\m\\map.kxm"));
    EXPECT_TRUE(TextsCaixes().empty());
}

// Checks the two readers of documentation files on their own: one fetches the value of the nth
// line with a given key, the other compares the announced number of cycled blocks with those
// present.
TEST_F(Companys, DocumentationValuesAndCycledBlocks)
{
    Text("C:\\m\\r.dvp", "comment     : first\ncomment     : second\nshort\nARC source  : later\n");
    char valor[MIDA_CAMI];
    struct
    {
        const char *clau;
        uint32_t n;
        int resultat;
        const char *valor;
    } casos[] = {{"comment", 1, 0, "first"}, {"comment", 2, 0, "second"}, {"comment", 3, 2, nullptr},
                 {"ARC source", 1, 2, nullptr}};
    for (const auto &c : casos)
    {
        EXPECT_EQ(c.resultat, LlegeixValorDocumentacio("C:\\m\\r", ".dvp", c.clau, valor, "C:\\m\\r.pol", c.n, nullptr));
        if (c.valor)
        {
            EXPECT_STREQ(c.valor, valor);
        }
    }
    // A documentation file that cannot be found gives 1, a different code from the 2 of a key that
    // is not there.
    EXPECT_EQ(1, LlegeixValorDocumentacio("C:\\m\\none", ".dvp", "comment", valor, "C:\\m\\r.pol", 1, nullptr));

    struct
    {
        const char *text;
        int resultat;
    } dva[] = {{"comment     : a\nNr Ciclats  : 2\nCiclat 1    : a.pol\nCiclat 2    : b.pol\n", 0},
               {"comment     : a\nNr Ciclats  : 2\nCiclat 1    : a.pol\ncomment     : b\n", 1},
               {"comment     : a\nNr Ciclats  : 1\n", 1},
               {"comment     : a\n", 0}};
    for (const auto &c : dva)
    {
        KxGravadoraInicia();
        Text("C:\\m\\a.dva", c.text);
        EXPECT_EQ(c.resultat, ComprovaCiclatsDVA("C:\\m\\a.dva")) << c.text;
        // The expected result doubles as the number of boxes: a mismatch returns 1 and shows one,
        // a good file returns 0 and shows none. This needs the recorder restarted before each
        // text.
        EXPECT_EQ(static_cast<size_t>(c.resultat), TextsCaixes().size());
    }
    KxGravadoraInicia();
    // A missing file is -1, so a caller can tell it from a wrong count of blocks.
    EXPECT_EQ(-1, ComprovaCiclatsDVA("C:\\m\\none.dva"));
    EXPECT_TRUE(CaixaComenca(0, NoPucObrir("C:\\m\\none.dva")));
}

TEST_F(Companys, ApplicationWithMessageTablesHelpAndList)
{
    for (const char *f : {"C:\\p\\NT\\prog.exe", "C:\\p\\prog.dst", "C:\\p\\NT\\prog.stb", "C:\\p\\NT\\prog.htm",
                          "C:\\p\\NT\\INST_KX3.000", "C:\\p\\data.txt"})
        Text(f, "x");
    // Holds one line of each sort: a path relative to the list's own folder (..\data.txt becomes
    // C:\p\data.txt), a web address and a blank line that are skipped, and an absolute path whose
    // leading star is dropped.
    Text("C:\\p\\NT\\prog.LST", "..\\data.txt\nhttp://example.org/x\n\n*C:\\abs\\y.txt\n");
    ASSERT_EQ(0, AfegeixAplicacio(&llista, "C:\\p\\NT\\prog.exe", -1, TIPUS_DEP_APLICACIO));
    // prog.dst is found one folder above the program. The six tables from prog.sca to prog.wus
    // were never written, nor was C:\abs\y.txt, yet they are listed: these names are added without
    // asking that the file exist.
    EXPECT_EQ((std::vector<std::string>{"C:\\p\\prog.dst:22", "C:\\p\\NT\\prog.stb:22", "C:\\p\\NT\\prog.sca:22",
                                        "C:\\p\\NT\\prog.ses:22", "C:\\p\\NT\\prog.sus:22", "C:\\p\\NT\\prog.wca:22",
                                        "C:\\p\\NT\\prog.wes:22", "C:\\p\\NT\\prog.wus:22", "C:\\p\\NT\\prog.htm:23",
                                        "C:\\p\\NT\\INST_KX3.000:0", "C:\\p\\data.txt:24", "C:\\abs\\y.txt:24"}),
              Fills("C:\\p\\NT\\prog.exe"));
    EXPECT_EQ(-1, CercaFitxerLlistaDependencies(&llista, "C:\\p\\NT\\prog.LST"));
    EXPECT_EQ(1, AfegeixAplicacio(&llista, "C:\\p\\NT\\prog.dll", -1, TIPUS_DEP_APLICACIO));
}
} // namespace

// The topology index of an arc layer: the records of the arc, node and polygon files written by
// the independent generators loaded together, read-only layers, every file refused with its
// message (counts beyond the file, node lists naming arcs that do not exist), and the search of
// the node at a point.

#include "node_fixture.h"

#include "vector/node_geometry.h"

#include <functional>
#include <sys/stat.h>

namespace kxvect
{
namespace
{
// Loads topology indexes from generated layers and searches nodes through them. SetUp generates
// the files; tests then place intact copies with Copia or patched ones with Altera, and Carrega
// fills the shared index from them. The searches take that index together with the arc and node
// files, opened separately by the test. Tests that load several times release the index between
// loads, and TearDown releases whatever is left.
class TopologyIndexTest : public NodeTest
{
  protected:
    INDEX_TOPOLOGIC index{};

    void SetUp() override
    {
        NodeTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test works on files
        // that were not generated.
        ASSERT_TRUE(GeneraFixtures());
        ASSERT_TRUE(GeneraCasos());
    }
    void TearDown() override
    {
        // Also runs after tests that have already released the index, so releasing twice in a row
        // has to do no harm.
        AlliberaIndexTopologic(&index);
        NodeTest::TearDown();
    }
    // Copies generated files into the test's folder.
    void Copia(std::initializer_list<const char *> fitxers)
    {
        // Overwriting lets a case put back an intact file over one that an earlier case altered.
        for (const char *f : fitxers)
            fs::copy_file(dir / "esperat" / f, dir / f, fs::copy_options::overwrite_existing);
    }
    int Carrega(const char *pol, const char *arc)
    {
        // Only the arc file is named; the node file is found from it, sq.nod for sq.arc. A null
        // pol loads no polygons.
        return CarregaIndexTopologic(pol ? Nom(pol).c_str() : nullptr, Nom(arc).c_str(), &index);
    }
    // A copy of a generated file with `bytes` put at `offset`.
    void Altera(const char *font, const char *desti, size_t offset, const std::string &bytes)
    {
        // The source is read whole before anything is written, so font and desti may have the same
        // name. The replacement is as long as what it covers, so later offsets do not move.
        std::string s = Fixture(font);
        s.replace(offset, bytes.size(), bytes);
        Escriu(dir / desti, s);
    }
};

std::string U32(uint32_t v)
{
    uint8_t b[4];
    kxle::PosaU32(b, v);
    // The explicit length keeps the zero bytes, which would otherwise end the string early.
    return std::string(reinterpret_cast<char *>(b), 4);
}

// Makes a file unwritable for this process, also when it runs with every privilege (the
// immutable attribute); undone at the end of the scope.
struct NOMES_LECTURA
{
    std::vector<fs::path> fitxers;
    bool immutable = false;
    explicit NOMES_LECTURA(std::vector<fs::path> f) : fitxers(std::move(f))
    {
        // The mode has to change before the immutable attribute is set, since afterwards chmod
        // would be refused.
        for (const fs::path &p : fitxers)
            chmod(p.c_str(), 0444);
        std::vector<std::string> ordre = {"/usr/bin/chattr", "+i"};
        for (const fs::path &p : fitxers)
            ordre.push_back(p.string());
        // Stays -1 when chattr is not installed, so the destructor does not try to undo an
        // attribute that was never set.
        int codi = -1;
        if (fs::exists("/usr/bin/chattr")) KxExecutaOrdreProva(ordre, &codi);
        immutable = codi == 0;
    }
    ~NOMES_LECTURA()
    {
        // The attribute comes off first: while it is set, neither the chmod below nor the removal
        // of the files can succeed.
        if (immutable)
        {
            std::vector<std::string> ordre = {"/usr/bin/chattr", "-i"};
            for (const fs::path &p : fitxers)
                ordre.push_back(p.string());
            KxExecutaOrdreProva(ordre);
        }
        for (const fs::path &p : fitxers)
            chmod(p.c_str(), 0644);
    }
};
} // namespace

TEST_F(TopologyIndexTest, LoadsArcsNodesAndPolygons)
{
    Copia({"sq.arc", "sq.nod", "sq.pol"});
    ASSERT_EQ(0, Carrega("sq.pol", "sq.arc"));
    EXPECT_TRUE(Caixes().empty());
    ASSERT_EQ(1u, index.n_arcs);
    EXPECT_EQ(5u, index.arcs[0].n_vertexs);
    // The vertices follow a 48-byte header and one 56-byte arc record, so they begin at 104.
    EXPECT_EQ(48u + 56u, index.arcs[0].offset_vertexs);
    // Five vertices with the first repeated at the end, around a 10 x 10 square: perimeter 40, and
    // area 100 for the polygon below.
    EXPECT_EQ(40.0, index.arcs[0].longitud);
    EXPECT_EQ(nullptr, index.arcs_3d); // no height section
    ASSERT_EQ(1u, index.n_nodes);
    // Both ends of the ring meet at this node, yet its list counts the arc once.
    EXPECT_EQ(1u, index.nodes[0].n_arcs);
    EXPECT_EQ(NODE_ANELL, index.nodes[0].tipus_node);
    // The arc lists follow the 48-byte header and one 8-byte node record.
    EXPECT_EQ(56u, index.nodes[0].offset_arcs);
    ASSERT_EQ(2u, index.n_poligons);
    EXPECT_EQ(100.0, index.poligons[1].area);
    EXPECT_EQ(1u, index.poligons[1].n_anells_exteriors);

    // Without a polygon file the polygons stay empty.
    AlliberaIndexTopologic(&index);
    ASSERT_EQ(0, Carrega(nullptr, "sq.arc"));
    EXPECT_EQ(0u, index.n_poligons);
    EXPECT_EQ(nullptr, index.poligons);
    EXPECT_EQ(1u, index.n_nodes);
}

TEST_F(TopologyIndexTest, HeightDescriptorsOfArcsWithHeights)
{
    Copia({"heights.arc", "heights.nod"});
    ASSERT_EQ(0, Carrega(nullptr, "heights.arc"));
    ASSERT_EQ(4u, index.n_arcs);
    EXPECT_EQ(5u, index.n_nodes);
    ASSERT_NE(nullptr, index.arcs_3d);
    // The four arcs have four different codes, 1, -1, 0 and 2, so descriptors assigned to the
    // wrong arc would show.
    EXPECT_EQ(1, index.arcs_3d[0].codi_nz);
    EXPECT_EQ(5.0, index.arcs_3d[0].z_min);
    EXPECT_EQ(7.0, index.arcs_3d[0].z_max);
    EXPECT_EQ(-1, index.arcs_3d[1].codi_nz);
    EXPECT_EQ(0, index.arcs_3d[2].codi_nz);
    EXPECT_EQ(OFFSET_Z_SENSE_VALORS, index.arcs_3d[2].offset_z);
    EXPECT_EQ(2, index.arcs_3d[3].codi_nz);
}

TEST_F(TopologyIndexTest, ReadOnlyLayerLoads)
{
    Copia({"sq.arc", "sq.nod", "sq.pol"});
    // Made after the copies, which could not be written over locked files, and named so that it
    // lasts until the test body ends; the files are writable again before TearDown.
    NOMES_LECTURA nomes_lectura({dir / "sq.arc", dir / "sq.nod", dir / "sq.pol"});
    // Tries to open for update. If that works, the files are not really protected and the load
    // below would prove nothing.
    FILE *prova = ObreFitxer(Nom("sq.arc").c_str(), "r+b");
    if (prova)
    {
        fclose(prova);
        GTEST_SKIP() << "the files cannot be made unwritable for this process";
    }
    ASSERT_EQ(0, Carrega("sq.pol", "sq.arc"));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(1u, index.n_arcs);
    EXPECT_EQ(1u, index.n_nodes);
    EXPECT_EQ(2u, index.n_poligons);
}

TEST_F(TopologyIndexTest, DamagedOrMissingFilesAreRefusedWithTheirMessage)
{
    struct Cas
    {
        const char *nom;
        // Run just before its own case is loaded, not when the table is built, because several
        // cases write the same file names.
        std::function<void()> prepara;
        const char *pol;
        const char *arc;
        std::function<std::string()> missatge;
    };
    const Cas casos[] = {
        {"not an arc file",
         [&] {
             Copia({"sq.arc", "sq.nod"});
         },
         nullptr, "sq.nod", [&] { return Msg(msg_general::Extensio_fitxer_incorrecta_s, Nom("sq.nod")); }},
        {"no arc file", [] {}, nullptr, "cap.arc",
         [&] { return Msg(msg_general::No_puc_obrir_s, Nom("cap.arc")); }},
        {"no node file",
         [&]
         {
             Copia({"sq.arc"});
             // The first case left a sq.nod in the folder. Removing a file that does not exist is
             // no error, so the case also works alone.
             fs::remove(dir / "sq.nod");
         },
         nullptr, "sq.arc", [&] { return Msg(msg_general::No_puc_obrir_s, Nom("sq.nod")); }},
        {"version 1.2", [&] { Altera("sq.arc", "v.arc", 3, " 1.2"); }, nullptr, "v.arc",
         [&] { return Msg(msg_general::Versio_fitxer_vector_no_suportada); }},
        {"node version 2.0",
         [&]
         {
             Copia({"sq.arc"});
             Altera("sq.nod", "v.nod", 3, " 2.0");
             // Replaces the v.arc of the version 1.2 case with an intact one, so that only the
             // node file can be refused.
             fs::copy_file(dir / "sq.arc", dir / "v.arc", fs::copy_options::overwrite_existing);
         },
         nullptr, "v.arc", [&] { return Msg(msg_general::Versio_fitxer_vector_no_suportada); }},
        {"an arc count far beyond the file", [&] { Altera("sq.arc", "n.arc", 40, U32(0x7FFFFFFF)); }, nullptr,
         "n.arc", [&] { return Msg(msg_general::Error_lectura_s_Corromput, Nom("n.arc")); }},
        {"a node count beyond the file",
         [&]
         {
             Copia({"sq.arc"});
             fs::copy_file(dir / "sq.arc", dir / "n.arc", fs::copy_options::overwrite_existing);
             // The count is at offset 40. 0x10000000 nodes of 8 bytes would need 2 GiB, far more
             // than the file has.
             Altera("sq.nod", "n.nod", 40, U32(0x10000000));
         },
         nullptr, "n.arc", [&] { return Msg(msg_general::Error_lectura_s_Corromput, Nom("n.nod")); }},
        {"a node list naming an arc that does not exist",
         [&]
         {
             Copia({"shared.arc"});
             // The list of node 1 (arcs 0 and 1) at 48 + 3 x 8 + 8 names arc 2 of a two-arc layer.
             Altera("shared.nod", "shared.nod", 48 + 24 + 8 + 4, U32(2));
         },
         nullptr, "shared.arc",
         [&] { return Msg(msg_general::Error_incontrolat_linia_ld_modul_s, 0L, "LibTop"); }},
        {"a polygon count beyond the file",
         [&]
         {
             Copia({"sq.arc", "sq.nod"});
             // The file holds 2 polygons, so 3 is the smallest count that goes beyond it.
             Altera("sq.pol", "p.pol", 40, U32(3));
         },
         "p.pol", "sq.arc", [&] { return Msg(msg_general::Error_lectura_s_Corromput, Nom("p.pol")); }},
        {"a polygon file of another kind",
         [&] {
             Copia({"sq.arc", "sq.nod"});
         },
         "sq.nod", "sq.arc", [&] { return Msg(msg_general::Extensio_fitxer_incorrecta_s, Nom("sq.nod")); }},
    };
    for (const Cas &cas : casos)
    {
        SCOPED_TRACE(cas.nom);
        // The checks below look at the last box, so one left by the previous case must not be
        // there to stand in for it.
        KxGravadoraBuida();
        cas.prepara();
        EXPECT_EQ(1, Carrega(cas.pol, cas.arc));
        std::vector<std::string> caixes = Caixes();
        ASSERT_FALSE(caixes.empty());
        std::string esperat = cas.missatge();
        // This message carries a source line number that the test cannot know, so only its
        // beginning and its module name are compared.
        if (esperat.find("LibTop") != std::string::npos)
        {
            // The line number in the text is the code's own.
            EXPECT_NE(std::string::npos, caixes.back().find("module 'LibTop'")) << caixes.back();
            EXPECT_EQ(0u, caixes.back().rfind("Unexpected error in line ", 0)) << caixes.back();
        }
        else
            EXPECT_EQ(esperat, caixes.back());
        // A refused load has to leave an index that can be released, and the release must clear
        // it, because the next case loads into the same one.
        AlliberaIndexTopologic(&index);
        EXPECT_EQ(nullptr, index.arcs);
        EXPECT_EQ(0u, index.n_arcs);
    }
}

TEST_F(TopologyIndexTest, NodeNearAPoint)
{
    Copia({"three.arc", "three.nod"});
    ASSERT_EQ(0, Carrega(nullptr, "three.arc"));
    FITXER_PROVA f_arc(Nom("three.arc"), "rb"), f_nod(Nom("three.nod"), "rb");
    // Nodes in x then y order: (0,0), (5,5), (5,10), (10,0).
    struct Cas
    {
        PUNT_2D p;
        int resultat;
        uint32_t node;
    };
    // The tolerance applies to each coordinate on its own: (1e-5, -1e-5) is about 1.41e-5 from
    // node 0 in a straight line and is still found, while 2e-5 along one axis is too far.
    const Cas casos[] = {
        {{5 + 0.5e-5, 5 - 0.5e-5}, 0, 1},
        {{5 + 2e-5, 5}, 1, 0},
        {{5, 10 - 2e-5}, 1, 0},
        {{1e-5, -1e-5}, 0, 0}, // a distance of exactly the tolerance still finds it
        {{10, 0}, 0, 3},
        {{7, 7}, 1, 0},
    };
    for (const Cas &cas : casos)
    {
        SCOPED_TRACE(::testing::Message() << cas.p.x << "," << cas.p.y);
        uint32_t node = 0xFFFF;
        // Without a height pointer only x and y decide. The result is 0 when a node is found and 1
        // when none is.
        EXPECT_EQ(cas.resultat, CercaNodeProper(&node, &cas.p, nullptr, f_nod, f_arc, &index, 0));
        if (cas.resultat == 0)
        {
            EXPECT_EQ(cas.node, node);
        }
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(TopologyIndexTest, NodeNearAPointWithItsHeight)
{
    Copia({"heights.arc", "heights.nod"});
    ASSERT_EQ(0, Carrega(nullptr, "heights.arc"));
    FITXER_PROVA f_arc(Nom("heights.arc"), "rb"), f_nod(Nom("heights.nod"), "rb");
    // Node (2,0) joins the last vertex of arc 0 (height 7) and the first of arc 1 (10): mode 0x01
    // takes the highest.
    const PUNT_2D p{2, 0};
    struct Cas
    {
        double z;
        uint8_t mode;
        int resultat;
    };
    // The node has heights 7 and 10, and mode 0x02 matches the 7. Heights are compared with a tiny
    // margin: 10 x (1 + 1e-15) still matches 10, but 10.001 does not.
    const Cas casos[] = {
        {10, 0x01, 0}, {7, 0x02, 0}, {7, 0x01, 1}, {10 * (1 + 1e-15), 0x01, 0}, {10.001, 0x01, 1}};
    for (const Cas &cas : casos)
    {
        SCOPED_TRACE(::testing::Message() << cas.z << " mode " << int(cas.mode));
        uint32_t node = 0xFFFF;
        EXPECT_EQ(cas.resultat, CercaNodeProper(&node, &p, &cas.z, f_nod, f_arc, &index, cas.mode));
        if (cas.resultat == 0)
        {
            EXPECT_EQ(1u, node);
        }
    }
    EXPECT_TRUE(Caixes().empty());
}

// The search that reads only the nodes of arcs around the point answers as the full one: at every
// node's point, within and beyond the tolerance of it, on the layers where ends meet most.
TEST_F(TopologyIndexTest, NodeSearchByEnvelopesAnswersAsTheFullSearch)
{
    for (const char *capa : {"three", "loop", "random", "closed"})
    {
        SCOPED_TRACE(capa);
        const std::string arc = std::string(capa) + ".arc", nod = std::string(capa) + ".nod";
        Copia({arc.c_str(), nod.c_str()});
        ASSERT_EQ(0, Carrega(nullptr, arc.c_str()));
        FITXER_PROVA f_arc(Nom(arc.c_str()), "rb"), f_nod(Nom(nod.c_str()), "rb");
        for (uint32_t i = 0; i < index.n_nodes; i++)
        {
            PUNT_2D p;
            ASSERT_EQ(0, LlegeixCoordenadesNode(&p, nullptr, i, index.nodes, index.n_nodes, f_nod, index.arcs,
                                                index.arcs_3d, index.n_arcs, f_arc, 0));
            // On the node, at the tolerance to either side, just beyond it and far off. Other
            // nodes may lie near the shifted points, so the two searches are compared with each
            // other and not with a fixed answer.
            for (double d : {0.0, 1e-5, -1e-5, 2e-5, 0.5})
            {
                const PUNT_2D q{p.x + d, p.y - d};
                // Both start from the same value, so the comparison below also holds when neither
                // search finds a node, provided neither writes a different number.
                uint32_t a = 0xFFFF, b = 0xFFFF;
                const int ra = CercaNodeProper(&a, &q, nullptr, f_nod, f_arc, &index, 0);
                EXPECT_EQ(ra, CercaNodeProperEnvolupants(&b, &q, nullptr, f_nod, f_arc, &index, 0))
                    << "node " << i << " offset " << d;
                EXPECT_EQ(a, b) << "node " << i << " offset " << d;
                // Only at the node's own point is success certain beforehand.
                if (d == 0.0)
                {
                    EXPECT_EQ(0, ra);
                }
            }
        }
        AlliberaIndexTopologic(&index);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(TopologyIndexTest, NodeSearchStopsAtANodeListNamingNoArc)
{
    Copia({"shared.arc", "shared.nod"});
    ASSERT_EQ(0, Carrega(nullptr, "shared.arc"));
    // The node file read during the search is damaged after the index was loaded: node 0's list
    // names arc 9.
    Altera("shared.nod", "shared.nod", 48 + 24, U32(9));
    // Opened after the damage, so the search reads the altered list.
    FITXER_PROVA f_arc(Nom("shared.arc"), "rb"), f_nod(Nom("shared.nod"), "rb");
    const PUNT_2D p{10, 0};
    uint32_t node = 0xFFFF;
    // 2 tells a failed search from 1, which means that no node is there.
    EXPECT_EQ(2, CercaNodeProper(&node, &p, nullptr, f_nod, f_arc, &index, 0));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find("module 'LibTop'"));
    // The caller's variable keeps its value when the search fails.
    EXPECT_EQ(0xFFFFu, node);
}

} // namespace kxvect

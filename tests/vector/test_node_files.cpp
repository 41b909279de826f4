// Building node files from arc ends: the node files equal those found independently in Python,
// the arcs get their node numbers, the old node file is replaced only by a complete new one, an
// inconsistent set of ends is reported, and the node layer gets its metadata.

#include "node_fixture.h"

#include "kx_test_full_disk.h"

#include "docrel/vector_doc.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "vector/node_files.h"

#include <algorithm>
#include <sstream>

namespace kxvect
{
namespace
{
const float TOLERANCIES[6] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f};

class NodeFilesTest : public NodeTest
{
  protected:
    METADADES_CAPA *md = nullptr;

    void SetUp() override
    {
        NodeTest::SetUp();
        md = CreaMetaDades();
        ASSERT_NE(nullptr, md);
        md->DescripcioGeneral.objects = 'A';
    }
    void TearDown() override
    {
        AlliberaMetaDades(md);
        NodeTest::TearDown();
    }

    int Genera(const std::string &nom, CAPA_ARCS &c, bool fusiona, CAPCALERA_VECTOR *cap = nullptr,
               uint32_t *n_nodes = nullptr, METADADES_CAPA *registre = nullptr,
               const DOC_VECTOR *doc = nullptr, bool forca_ambit = false)
    {
        uint32_t n = 0xDEAD;
        int r = GeneraFitxerNodes(Nom(nom.c_str()).c_str(), c.arcs.data(), &n, c.extrems.data(),
                                  static_cast<uint32_t>(c.arcs.size()), cap, registre, doc, 0, forca_ambit,
                                  TOLERANCIES[0], TOLERANCIES[1], TOLERANCIES[2], TOLERANCIES[3],
                                  TOLERANCIES[4], TOLERANCIES[5], 0, fusiona);
        if (n_nodes) *n_nodes = n;
        return r;
    }

    // A layer of arcs given by their vertices, written through the generator's layout.
    CAPA_ARCS Capa(const std::string &nom, const std::vector<std::vector<PUNT_2D>> &arcs)
    {
        std::string py = "import sys\nsys.path.insert(0, '" KX_SOURCE_DIR "/tests/vector')\n"
                         "from make_vector_fixtures import arc_file\n"
                         "arcs = [";
        for (const auto &a : arcs)
        {
            py += "([";
            for (const PUNT_2D &p : a)
                py += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "),";
            py += "], 0, 0),";
        }
        py += "]\nopen(sys.argv[1], 'wb').write(arc_file(arcs))\n";
        int codi = -1;
        Python(py, {(dir / nom).string()}, &codi);
        EXPECT_EQ(0, codi);
        return LlegeixCapa(Nom(nom.c_str()));
    }
};
} // namespace

TEST_F(NodeFilesTest, NodeFilesEqualThoseOfTheIndependentGenerator)
{
    ASSERT_TRUE(GeneraCasos());
    struct Cas
    {
        const char *nom;
        uint32_t n_nodes;
    };
    const Cas casos[] = {{"shared", 3},   {"closed", 1}, {"three", 4},
                         {"separate", 6}, {"loop", 2},   {"random", 0}};
    for (const Cas &cas : casos)
    {
        SCOPED_TRACE(cas.nom);
        std::string nom = cas.nom;
        fs::copy_file(dir / "esperat" / (nom + ".arc"), dir / (nom + ".arc"));
        // An older node file of the layer gives way to the new one.
        Escriu(dir / (nom + ".nod"), "old nodes");
        CAPA_ARCS c = LlegeixCapa(Nom((nom + ".arc").c_str()));
        std::vector<REGISTRE_ARC> esperats = c.arcs;
        for (REGISTRE_ARC &a : c.arcs)
            a.node_ini = a.node_fi = 0xEEEEEEEE;
        bool fusiona = Fixture((nom + ".txt").c_str()) == "merge";
        CAPCALERA_VECTOR cap;
        InicialitzaCapcaleraVector(&cap);
        uint32_t n_nodes = 0;
        ASSERT_EQ(0, Genera(nom + ".arc", c, fusiona, &cap, &n_nodes, md))
            << ::testing::PrintToString(Caixes());
        EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
        const std::string esperat = Fixture((nom + ".nod").c_str());
        EXPECT_EQ(esperat, Llegeix(dir / (nom + ".nod")));
        for (size_t i = 0; i < esperats.size(); i++)
        {
            EXPECT_EQ(esperats[i].node_ini, c.arcs[i].node_ini) << "arc " << i;
            EXPECT_EQ(esperats[i].node_fi, c.arcs[i].node_fi) << "arc " << i;
        }
        uint32_t en_fitxer = kxle::TreuU32(reinterpret_cast<const uint8_t *>(esperat.data()) + 40);
        if (cas.n_nodes)
        {
            EXPECT_EQ(cas.n_nodes, en_fitxer);
        }
        EXPECT_EQ(en_fitxer, n_nodes);
        EXPECT_EQ(en_fitxer, cap.n_elements);
        EXPECT_EQ(fusiona ? 0x01 : 0x00, cap.indicadors);
        // Only the layers' files remain: nothing left under a temporary name.
        for (const auto &e : fs::directory_iterator(dir))
        {
            const std::string ext = e.path().extension().string();
            EXPECT_TRUE(e.is_directory() || ext == ".arc" || ext == ".nod" || ext == ".rel" ||
                        ext == ".dbf" || ext == ".par")
                << e.path();
        }
    }
}

TEST_F(NodeFilesTest, CallersHeaderKeepsItsFlagsAndGetsTheNodeFilesHeader)
{
    CAPA_ARCS c = Capa("t.arc", {{{0, 0}, {5, 5}}, {{5, 5}, {10, 0}}});
    for (bool fusiona : {true, false})
    {
        SCOPED_TRACE(fusiona);
        CAPA_ARCS copia = c;
        CAPCALERA_VECTOR cap;
        InicialitzaCapcaleraVector(&cap);
        cap.indicadors = 0x80;
        cap.n_elements = 99;
        ASSERT_EQ(0, Genera("t.arc", copia, fusiona, &cap, nullptr, md));
        EXPECT_EQ(fusiona ? 0x81 : 0x80, cap.indicadors);
        EXPECT_EQ(fusiona ? 3u : 4u, cap.n_elements);
        EXPECT_EQ(0.0, cap.envolupant.MinX);
        EXPECT_EQ(10.0, cap.envolupant.MaxX);
        EXPECT_EQ(0.0, cap.envolupant.MinY);
        EXPECT_EQ(5.0, cap.envolupant.MaxY);
        const std::string nod = Llegeix(dir / "t.nod");
        ASSERT_GE(nod.size(), 48u);
        EXPECT_EQ(std::string("NOD 1.1"), nod.substr(0, 7));
        EXPECT_EQ(fusiona ? '\x81' : '\x80', nod[7]);
    }
}

TEST_F(NodeFilesTest, AFailedWriteLeavesTheOldNodeFile)
{
    ASSERT_TRUE(GeneraCasos());
    fs::copy_file(dir / "esperat" / "random.arc", dir / "random.arc");
    const std::string antic(300, 'n');
    Escriu(dir / "random.nod", antic);
    CAPA_ARCS c = LlegeixCapa(Nom("random.arc"));
    std::vector<REGISTRE_ARC> abans = c.arcs;
    int r;
    {
        // The new node file needs 384 bytes.
        KxDiscPle disc(200);
        ASSERT_TRUE(disc.Actiu());
        r = Genera("random.arc", c, true, nullptr, nullptr, md);
    }
    EXPECT_EQ(1, r);
    EXPECT_FALSE(Caixes().empty());
    EXPECT_EQ(antic, Llegeix(dir / "random.nod"));
    for (size_t i = 0; i < abans.size(); i++)
        EXPECT_EQ(abans[i].node_ini, c.arcs[i].node_ini);
    EXPECT_FALSE(fs::exists(dir / "randomN.rel"));
    // Only the arc file and the old node file: nothing left under a temporary name.
    for (const auto &e : fs::directory_iterator(dir))
        if (e.is_regular_file())
        {
            EXPECT_TRUE(e.path().filename() == "random.arc" || e.path().filename() == "random.nod" ||
                        e.path().filename() == "KeraXon.par")
                << e.path();
        }
}

TEST_F(NodeFilesTest, EndsThatAreNotOneStartAndOneEndOfEachArcAreReported)
{
    CAPA_ARCS c = Capa("m.arc", {{{0, 0}, {5, 5}}, {{5, 5}, {10, 0}}, {{5, 5}, {5, 10}}});
    struct Cas
    {
        const char *nom;
        uint32_t extrem;   // the end given a wrong arc number
        uint32_t num_arc;  // that number
        const char *punts; // the three points shown from the offending run
    };
    const Cas casos[] = {
        // Arc 0 three times, arc 1 once: the run of arc 0 comes first in arc order.
        {"an arc three times", 2, 0, "(0.000000,0.000000), (5.000000,5.000000), (5.000000,5.000000)"},
        // An arc number past the arc records: the records are never written there.
        {"an arc past the records", 5, 7, "(5.000000,5.000000), (5.000000,10.000000)"},
    };
    for (const Cas &cas : casos)
    {
        SCOPED_TRACE(cas.nom);
        KxGravadoraBuida();
        CAPA_ARCS copia = c;
        copia.extrems[cas.extrem].num_arc = cas.num_arc;
        for (REGISTRE_ARC &a : copia.arcs)
            a.node_ini = a.node_fi = 0xEEEEEEEE;
        EXPECT_EQ(1, Genera("m.arc", copia, true, nullptr, nullptr, md));
        EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Mes_d_un_origen_i_final_en_un_arc) + "\n   [" +
                                           cas.punts + "]"},
                  Caixes());
        for (const REGISTRE_ARC &a : copia.arcs)
            EXPECT_EQ(0xEEEEEEEEu, a.node_ini);
        // The node file and the metadata stay written.
        EXPECT_TRUE(fs::exists(dir / "m.nod"));
        EXPECT_TRUE(fs::exists(dir / "mN.rel"));
    }
}

TEST_F(NodeFilesTest, ArcsOfANodeAreListedInTheOrderTheirEndsCame)
{
    // Three arcs meet at (0, 0): the ends in arc order, then the same ends given backwards (and
    // two ends of one point given in the other order) list them the other way round; the node
    // numbers follow the points either way, and the ends are left in arc and end order.
    CAPA_ARCS c = Capa("o.arc", {{{0, 0}, {1, 0}}, {{0, 1}, {0, 0}}, {{0, 0}, {-1, 0}}});
    ASSERT_EQ(6u, c.extrems.size());
    struct Cas
    {
        const char *nom;
        bool enrere;
        uint32_t llista[3]; // the arc list of node 1, the point (0, 0)
    };
    const Cas casos[] = {{"in arc order", false, {0, 1, 2}}, {"backwards", true, {2, 1, 0}}};
    for (const Cas &cas : casos)
    {
        SCOPED_TRACE(cas.nom);
        CAPA_ARCS copia = c;
        if (cas.enrere) std::reverse(copia.extrems.begin(), copia.extrems.end());
        uint32_t n_nodes = 0;
        ASSERT_EQ(0, Genera("o.arc", copia, true, nullptr, &n_nodes, md)) << ::testing::PrintToString(Caixes());
        ASSERT_EQ(4u, n_nodes);
        // Nodes by x then y: (-1, 0), (0, 0), (0, 1), (1, 0).
        const uint32_t nodes[3][2] = {{1, 3}, {2, 1}, {1, 0}};
        for (uint32_t a = 0; a < 3; a++)
        {
            EXPECT_EQ(nodes[a][0], copia.arcs[a].node_ini) << "arc " << a;
            EXPECT_EQ(nodes[a][1], copia.arcs[a].node_fi) << "arc " << a;
        }
        for (uint32_t i = 0; i < 6; i++)
        {
            EXPECT_EQ(i / 2, copia.extrems[i].num_arc) << "end " << i;
            EXPECT_EQ(i % 2, copia.extrems[i].extrem) << "end " << i;
            EXPECT_EQ(nodes[i / 2][i % 2], copia.extrems[i].num_node) << "end " << i;
        }
        // Four records from 48, then the lists: node 0's one arc padded to 8 bytes, then node 1's.
        const std::string nod = Llegeix(dir / "o.nod");
        ASSERT_GE(nod.size(), 48u + 32 + 8 + 12);
        const auto *b = reinterpret_cast<const uint8_t *>(nod.data());
        EXPECT_EQ(3u, kxle::TreuU16(b + 48 + 8));
        EXPECT_EQ(48u + 32 + 8, kxle::TreuU32(b + 48 + 8 + 4));
        for (uint32_t k = 0; k < 3; k++)
            EXPECT_EQ(cas.llista[k], kxle::TreuU32(b + 48 + 32 + 8 + 4 * k)) << "entry " << k;
    }
}

TEST_F(NodeFilesTest, NodeLayerRecordFromTheCallersRecord)
{
    struct Cas
    {
        const char *nom;
        ENVOLUPANT ambit; // of the caller's record
        bool forca;
        ENVOLUPANT esperat;
    };
    const ENVOLUPANT nodes{0, 10, 0, 5};
    const Cas casos[] = {
        {"an empty extent", {2.9e301, -2.9e301, 2.9e301, -2.9e301}, false, nodes},
        {"an extent holding the nodes", {-100, 100, -50, 50}, false, {-100, 100, -50, 50}},
        {"an extent holding the nodes, forced", {-100, 100, -50, 50}, true, nodes},
        {"an extent equal to the nodes'", nodes, false, nodes},
        {"an extent cutting the nodes", {1, 20, -1, 20}, false, nodes},
    };
    CAPA_ARCS c = Capa("t.arc", {{{0, 0}, {5, 5}}, {{5, 5}, {10, 0}}});
    for (const Cas &cas : casos)
    {
        SCOPED_TRACE(cas.nom);
        ReiniciaRegistreProces();
        FixaRellotgeRegistreProces(kxsuport::RellotgeProvaDataHora);
        fs::remove(dir / "tN.rel");
        md->Ambit.EXTENT = cas.ambit;
        CAPA_ARCS copia = c;
        ASSERT_EQ(0, Genera("t.arc", copia, true, nullptr, nullptr, md, nullptr, cas.forca));
        std::map<std::string, std::string> k = Claus("tN.rel");
        auto text = [](double v)
        {
            std::ostringstream o;
            o << v;
            return o.str();
        };
        EXPECT_EQ(text(cas.esperat.MinX), k["[EXTENT]MinX"]);
        EXPECT_EQ(text(cas.esperat.MaxX), k["[EXTENT]MaxX"]);
        EXPECT_EQ(text(cas.esperat.MinY), k["[EXTENT]MinY"]);
        EXPECT_EQ(text(cas.esperat.MaxY), k["[EXTENT]MaxY"]);
        EXPECT_EQ("Nodes of the arc file '" + Nom("t.arc") + "'", k["[OVERVIEW:ASPECTES_TECNICS]comment1"]);
        // The run and its six tolerances, in their order.
        EXPECT_EQ("1", k["[QUALITY:LINEAGE]processes"]);
        EXPECT_EQ(0u, k["[QUALITY:LINEAGE:PROCESS1]date"].rfind("20240305", 0));
        const char *noms[6] = {"Precision", "Pseudogen", "Arc snap", "Undershoot", "Node snap", "Dangle"};
        for (int i = 0; i < 6; i++)
        {
            std::string n = std::to_string(i + 1);
            EXPECT_EQ(noms[i], k["[QUALITY:LINEAGE:PROCESS1:TOLERANCE]name" + n]);
            EXPECT_EQ(text(TOLERANCIES[i]), k["[QUALITY:LINEAGE:PROCESS1:TOLERANCE]value" + n]);
        }
        // The node table beside it.
        EXPECT_EQ("ID_GRAFIC", k["[TAULA_PRINCIPAL]IdGrafic"]);
        // The caller's record has no identifier yet: the node layer's is made from its own name.
        EXPECT_EQ(0u, k["[METADADES]FileIdentifier"].rfind("tN_", 0)) << k["[METADADES]FileIdentifier"];
    }
    // The caller's record is only copied.
    EXPECT_EQ('A', md->DescripcioGeneral.objects);
    EXPECT_EQ(0u, md->Qualitat.llinatge.nivell.nProcessos);
    EXPECT_EQ(nullptr, md->DescripcioGeneral.AspectesTecnics.comment.text[0]);
}

TEST_F(NodeFilesTest, NodeLayerRecordFromOldDocumentationOrFromTheArcLayer)
{
    CAPA_ARCS c = Capa("t.arc", {{{0, 0}, {5, 5}}, {{5, 5}, {10, 0}}});
    Escriu(dir / "t.dva",
           "file title  : Roads\r\nref. system : UTM-31N-ETRS89\r\nref. units  : m\r\n"
           "unit dist.  : 1.000000\r\nmin. X      : 0\r\nmax. X      : 10\r\nmin. Y      : 0\r\n"
           "max. Y      : 5\r\npos'n error : 2.5\r\nresolution  : 10\r\ntolerance   : 0.5\r\n");
    DOC_VECTOR *doc = LlegeixDocVector(Nom("t.dva").c_str(), nullptr, 0);
    ASSERT_NE(nullptr, doc);
    CAPA_ARCS copia = c;
    EXPECT_EQ(0, Genera("t.arc", copia, true, nullptr, nullptr, nullptr, doc));
    AlliberaDocVector(doc);
    std::map<std::string, std::string> k = Claus("tN.rel");
    // The run comes after what the documentation holds, with its tolerances.
    const std::string processos = k["[QUALITY:LINEAGE]processes"];
    const std::string darrer = processos.substr(processos.rfind(',') + 1);
    EXPECT_EQ("Precision", k["[QUALITY:LINEAGE:PROCESS" + darrer + ":TOLERANCE]name1"]);
    EXPECT_EQ("Dangle", k["[QUALITY:LINEAGE:PROCESS" + darrer + ":TOLERANCE]name6"]);
    EXPECT_EQ("Nodes of the arc file '" + Nom("t.arc") + "'", k["[OVERVIEW:ASPECTES_TECNICS]comment1"]);

    // Without either, the arc layer's own record, and no run registered.
    fs::remove(dir / "tN.rel");
    md->Ambit.EXTENT = ENVOLUPANT{-1, 11, -1, 6};
    ASSERT_EQ(0u, DesaMetaDades(Nom("t.arc").c_str(), md, nullptr, nullptr, 0));
    ASSERT_TRUE(fs::exists(dir / "tA.rel"));
    copia = c;
    EXPECT_EQ(0, Genera("t.arc", copia, true));
    k = Claus("tN.rel");
    EXPECT_EQ(0u, k.count("[QUALITY:LINEAGE]processes"));
    EXPECT_EQ("-1", k["[EXTENT]MinX"]);
    EXPECT_EQ("11", k["[EXTENT]MaxX"]);
    EXPECT_EQ("Nodes of the arc file '" + Nom("t.arc") + "'", k["[OVERVIEW:ASPECTES_TECNICS]comment1"]);
    EXPECT_EQ(1u, copia.arcs[1].node_ini);

    // An arc layer without metadata: the node file and table are written, the operation fails.
    fs::remove(dir / "tA.rel");
    fs::remove(dir / "tN.rel");
    copia = c;
    KxGravadoraBuida();
    EXPECT_EQ(1, Genera("t.arc", copia, true));
    EXPECT_EQ(std::vector<std::string>{}, Caixes());
    // The ".rel" holds the table's description only.
    k = Claus("tN.rel");
    EXPECT_EQ("ID_GRAFIC", k["[TAULA_PRINCIPAL]IdGrafic"]);
    EXPECT_EQ(0u, k.count("[OVERVIEW:ASPECTES_TECNICS]comment1"));
    EXPECT_TRUE(fs::exists(dir / "t.nod"));
    EXPECT_TRUE(fs::exists(dir / "tN.dbf"));
}

TEST_F(NodeFilesTest, NodeTableReadByDbfread)
{
    ASSERT_TRUE(GeneraCasos());
    fs::copy_file(dir / "esperat" / "three.arc", dir / "three.arc");
    CAPA_ARCS c = LlegeixCapa(Nom("three.arc"));
    ASSERT_EQ(0, Genera("three.arc", c, true, nullptr, nullptr, md));
    std::string py = "import sys, dbfread\n"
                     "for r in dbfread.DBF(sys.argv[1]):\n"
                     "    print(r['ID_GRAFIC'], r['ARCS_A_NOD'], r['TIPUS_NODE'])\n";
    int codi = -1;
    EXPECT_EQ("0 1 3\n1 3 0\n2 1 3\n3 1 3\n", Python(py, {(dir / "threeN.dbf").string()}, &codi));
    EXPECT_EQ(0, codi);
}

} // namespace kxvect

// Building node files from arc ends: the node files equal those found independently in Python,
// the arcs get their node numbers, the old node file is replaced only by a complete new one, an
// inconsistent set of ends is reported, and the node layer gets its metadata.

#include "node_fixture.h"

#include "kx_test_full_disk.h"

#include "docrel/vector_doc.h"
#include "rel/metadata_record.h"
#include "vector/node_files.h"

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
               uint32_t *n_nodes = nullptr, METADADES_CAPA *registre = nullptr, const DOC_VECTOR *doc = nullptr,
               bool forca_ambit = false)
    {
        uint32_t n = 0xDEAD;
        int r = GeneraFitxerNodes(Nom(nom.c_str()).c_str(), c.arcs.data(), &n, c.extrems.data(),
                                  static_cast<uint32_t>(c.arcs.size()), cap, registre, doc, 0, forca_ambit,
                                  TOLERANCIES[0], TOLERANCIES[1], TOLERANCIES[2], TOLERANCIES[3], TOLERANCIES[4],
                                  TOLERANCIES[5], 0, fusiona);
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
    const Cas casos[] = {{"shared", 3}, {"closed", 1}, {"three", 4}, {"separate", 6}, {"loop", 2}, {"random", 0}};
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
        ASSERT_EQ(0, Genera(nom + ".arc", c, fusiona, &cap, &n_nodes, md)) << ::testing::PrintToString(Caixes());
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
            EXPECT_TRUE(e.is_directory() || ext == ".arc" || ext == ".nod" || ext == ".rel" || ext == ".dbf" ||
                        ext == ".par")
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

} // namespace kxvect

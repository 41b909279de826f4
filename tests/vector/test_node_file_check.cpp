// Checking a node file against the node numbers of its arcs and repairing it: damaged copies of
// layers of the independent generator, the messages each kind of damage gives, and rebuilt files
// equal to the generator's; a repair that cannot be written leaves the old files.

#include "node_fixture.h"

#include "kx_test_full_disk.h"

#include "vector/node_file_check.h"

#include <functional>

namespace kxvect
{
namespace
{
// Runs ComprovaFitxerNodes on a layer called "capa", made from a generated arc file and a node
// file that may be damaged, then compares the return value, the recorded messages and the files on
// disk. Damage is done by patching bytes at fixed offsets, with U32 giving the four bytes of a
// number: both kinds of file keep their element count at 40 and their records from 48, 8 bytes for
// a node and 56 for an arc. Messages accumulate, so the recorder is emptied before a test checks a
// second time.
std::string U32(uint32_t v)
{
    uint8_t b[4];
    kxle::PosaU32(b, v);
    return std::string(reinterpret_cast<char *>(b), 4);
}

class NodeFileCheckTest : public NodeTest
{
  protected:
    void SetUp() override
    {
        NodeTest::SetUp();
        // A fatal failure here keeps the test body from running, so no test works on fixtures that
        // were not generated.
        ASSERT_TRUE(GeneraCasos());
    }
    // The generated layer `cas` copied as "capa", its node file changed by `altera` (none: no node file).
    void Capa(const char *cas, const std::function<void(std::string &)> &altera)
    {
        // Overwrites, since a test may set up the layer several times.
        fs::copy_file(dir / "esperat" / (std::string(cas) + ".arc"), dir / "capa.arc",
                      fs::copy_options::overwrite_existing);
        // An empty altera writes no node file but does not delete one either; a caller that wants
        // it missing must remove an earlier copy first.
        if (!altera) return;
        std::string nod = Fixture((std::string(cas) + ".nod").c_str());
        altera(nod);
        Escriu(dir / "capa.nod", nod);
    }
    std::string Capa() const { return Nom("capa"); }
    // The reason and the announcement of the repair share one message box, separated by a line
    // break.
    std::string Anunci(const std::string &motiu) const
    {
        return motiu + "\n" + Msg(msg_general::Programa_intentara_corregir_problema);
    }
};
} // namespace

// Each case damages one aspect of the node file and expects a message naming it, then the
// announcement with the number of inconsistencies. The result is 0 because the repair succeeds.
TEST_F(NodeFileCheckTest, DamageIsReportedOnceAndTheNodeFileRebuilt)
{
    struct Cas
    {
        const char *nom;
        const char *capa;
        std::function<void(std::string &)> altera;
        std::function<std::vector<std::string>()> caixes;
    };
    // Layer "three" has 4 nodes and 3 arcs, which meet at node 1; the offsets patched below follow
    // from that.
    const Cas casos[] = {
        {"a count off by one", "three", [](std::string &s) { s.replace(40, 4, U32(5)); },
         [&]
         {
             return std::vector<std::string>{
                 Msg(msg_general::Nombre_nodes_arcs_lu_diferent_capcalera_nodes_lu, 4u, 5u),
                 Anunci(Msg(msg_general::Detectades_lu_incoherencies_fitxer_nodes, 1u))};
         }},
        {"arc counts of two nodes", "three",
         [](std::string &s)
         {
             // The low byte of the node's arc count. Two nodes are wrong, yet the kind of damage
             // is reported once and the total of 2 goes in the announcement.
             s[48] = 2;     // node 0: one arc
             s[48 + 8] = 1; // node 1: three arcs
         },
         [&]
         {
             return std::vector<std::string>{
                 Msg(msg_general::Nombre_arcs_node_incoherent_amb_arcs),
                 Anunci(Msg(msg_general::Detectades_lu_incoherencies_fitxer_nodes, 2u))};
         }},
        {"an arc missing from a list", "three",
         // Node 1's list (0, 1, 2) at 48 + 32 + 8 names arc 0 twice.
         [](std::string &s) { s.replace(48 + 32 + 8 + 4, 4, U32(0)); },
         [&]
         {
             // The list becomes 0, 0, 2, so arc 1 ends at node 1 without being listed there.
             return std::vector<std::string>{
                 Msg(msg_general::Arc_absent_llista_arcs_node),
                 Anunci(Msg(msg_general::Detectades_lu_incoherencies_fitxer_nodes, 1u))};
         }},
        {"entries past the end of the file", "random", [](std::string &s) { s.resize(60); },
         [&]
         {
             // 60 bytes hold the header and one and a half node records, fewer than the header's
             // count calls for.
             return std::vector<std::string>{
                 Msg(msg_general::Error_lectura_s_Corromput, Nom("capa.nod")),
                 Anunci(Msg(msg_general::Detectades_lu_incoherencies_fitxer_nodes, 1u))};
         }},
        {"no node file", "loop", nullptr,
         [&] { return std::vector<std::string>{Anunci(Msg(msg_general::No_puc_obrir_s, Nom("capa.nod")))}; }},
    };
    for (const Cas &cas : casos)
    {
        SCOPED_TRACE(cas.nom);
        KxGravadoraBuida();
        // The previous case left a rebuilt node file, which would hide the missing one in the last
        // case.
        fs::remove(dir / "capa.nod");
        // A node layer's record and table that exist are left alone; a missing table is written.
        const bool amb_taula = cas.altera != nullptr;
        fs::remove(dir / "capaN.dbf");
        // The placeholder ends its line with a bare line feed, so the checks below can tell it
        // from a record the repair has written, which uses carriage return and line feed.
        Escriu(dir / "capaN.rel", "[METADADES]\n");
        if (amb_taula) Escriu(dir / "capaN.dbf", "table");
        Capa(cas.capa, cas.altera);
        EXPECT_EQ(0, ComprovaFitxerNodes(Capa().c_str(), false));
        EXPECT_EQ(cas.caixes(), Caixes());
        EXPECT_EQ(Fixture((std::string(cas.capa) + ".nod").c_str()), Llegeix(dir / "capa.nod"));
        // The damage was in the node file alone, so the arc file must come through the repair byte
        // for byte.
        EXPECT_EQ(Fixture((std::string(cas.capa) + ".arc").c_str()), Llegeix(dir / "capa.arc"));
        if (amb_taula)
        {
            EXPECT_EQ("[METADADES]\n", Llegeix(dir / "capaN.rel"));
            EXPECT_EQ("table", Llegeix(dir / "capaN.dbf"));
        }
        else
        {
            // rfind with position 0 tests for a prefix; the carriage return shows that the
            // placeholder was replaced when the table was created.
            EXPECT_EQ(0u, Llegeix(dir / "capaN.rel").rfind("[METADADES]\r\n", 0));
            EXPECT_TRUE(fs::exists(dir / "capaN.dbf"));
        }
        // A second check finds nothing.
        KxGravadoraBuida();
        EXPECT_EQ(0, ComprovaFitxerNodes(Capa().c_str(), false));
        EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    }
}

TEST_F(NodeFileCheckTest, AConsistentLayerGivesNoMessage)
{
    for (const char *cas : {"shared", "closed", "three", "separate", "loop", "random", "heights"})
    {
        SCOPED_TRACE(cas);
        // Changes nothing, but being non-empty it makes Capa write the node file.
        Capa(cas, [](std::string &) {});
        EXPECT_EQ(0, ComprovaFitxerNodes(Capa().c_str(), true));
        EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
        EXPECT_EQ(Fixture((std::string(cas) + ".nod").c_str()), Llegeix(dir / "capa.nod"));
    }
}

// Wrong types alone do not cause a rebuild: the type fields are corrected in the existing file and
// no metadata is written.
TEST_F(NodeFileCheckTest, NodeTypesAreRewrittenInPlaceOnlyInVersion11Files)
{
    // Node 1 of "three" (offset 48 + 8) is a typical node; node 3 an end node.
    auto tipus_erronis = [](std::string &s)
    {
        // The type is at offset 2 of the 8-byte node record, after the arc count.
        s[48 + 8 + 2] = NODE_LINIA;
        s[48 + 24 + 2] = NODE_ANELL;
    };
    Capa("three", tipus_erronis);
    EXPECT_EQ(0, ComprovaFitxerNodes(Capa().c_str(), true));
    EXPECT_EQ(
        (std::vector<std::string>{Msg(msg_general::Tipus_node_incoherent_amb_arcs),
                                  Anunci(Msg(msg_general::Detectades_lu_incoherencies_tipus_node, 2u))}),
        Caixes());
    EXPECT_EQ(Fixture("three.nod"), Llegeix(dir / "capa.nod"));
    EXPECT_FALSE(fs::exists(dir / "capaN.rel")); // no rebuild: nothing else written

    // A version 1.0 file is not checked for types.
    KxGravadoraBuida();
    Capa("three",
         [&](std::string &s)
         {
             tipus_erronis(s);
             // Index 6 is the minor digit of the version, so "1.1" becomes "1.0".
             s[6] = '0';
         });
    const std::string abans = Llegeix(dir / "capa.nod");
    EXPECT_EQ(0, ComprovaFitxerNodes(Capa().c_str(), true));
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    // The wrong types are still there: the file is accepted as it stands.
    EXPECT_EQ(abans, Llegeix(dir / "capa.nod"));
}

TEST_F(NodeFileCheckTest, RebuildAnnouncedAndMissingMetadataWritten)
{
    Capa("shared", nullptr);
    EXPECT_EQ(0, ComprovaFitxerNodes(Capa().c_str(), true));
    const std::string c = Capa();
    // With the last argument true, a rebuild ends with a second message listing the files written;
    // the calls that pass false get no such message.
    EXPECT_EQ((std::vector<std::string>{
                  Anunci(Msg(msg_general::No_puc_obrir_s, Nom("capa.nod"))),
                  Msg(msg_general::Fitxer_nodes_s_s_reparat, c, ".nod", c, "N.dbf", c, ".dvn", c, "N.rel")}),
              Caixes());
    EXPECT_EQ(Fixture("shared.nod"), Llegeix(dir / "capa.nod"));
    std::map<std::string, std::string> claus = Claus("capaN.rel");
    // The extent comes from the layer's own nodes, as there was no earlier metadata to take it
    // from.
    EXPECT_EQ("0", claus["[EXTENT]MinX"]);
    EXPECT_EQ("10", claus["[EXTENT]MaxX"]);
    EXPECT_EQ("5", claus["[EXTENT]MaxY"]);
    // The run that made the nodes, dated by the run's clock.
    EXPECT_EQ("1", claus["[QUALITY:LINEAGE]processes"]);
    EXPECT_EQ(0u, claus["[QUALITY:LINEAGE:PROCESS1]date"].rfind("20240305", 0));
}

// The gaps are closed by giving the numbers 0, 1, 2... in ascending order of the old ones, so 0,
// 4, 9, 12 go back to 0, 1, 2, 3 and match the untouched node file again.
TEST_F(NodeFileCheckTest, NodeNumbersWithGapsAreRenumberedInTheirOrder)
{
    // The arcs of "three" numbered 0, 1, 2, 3 become 0, 4, 9, 12; the node file as it was.
    std::string arc = Fixture("three.arc");
    const uint32_t vells[] = {0, 4, 9, 12};
    for (uint32_t i = 0; i < 3; i++)
        for (uint32_t camp : {40u, 44u})
        {
            // Start and end node are at 40 and 44 of each arc record: arc 1's start node is at 48
            // + 56 + 40 = 144.
            size_t p = 48 + 56 * i + camp;
            uint32_t n = kxle::TreuU32(reinterpret_cast<const uint8_t *>(arc.data()) + p);
            arc.replace(p, 4, U32(vells[n]));
        }
    Escriu(dir / "capa.arc", arc);
    fs::copy_file(dir / "esperat" / "three.nod", dir / "capa.nod");
    EXPECT_EQ(0, ComprovaFitxerNodes(Capa().c_str(), false));
    // Here the reason and the announcement arrive as two boxes, not joined as Anunci does.
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Index_nodes_arcs_consecutius_des_de_0),
                                        Msg(msg_general::Programa_intentara_corregir_problema)}),
              Caixes());
    EXPECT_EQ(Fixture("three.arc"), Llegeix(dir / "capa.arc"));
    EXPECT_EQ(Fixture("three.nod"), Llegeix(dir / "capa.nod"));
}

TEST_F(NodeFileCheckTest, ARepairThatCannotBeWrittenLeavesTheOldFiles)
{
    // Gaps in the numbering and a count off by one: the node file and the arc file both change.
    std::string arc = Fixture("random.arc");
    // p goes straight to the start node field of each of the 40 arcs, and camp adds 4 for the end
    // node.
    for (size_t p = 48 + 40; p < 48 + 56 * 40; p += 56)
        for (size_t camp : {size_t{0}, size_t{4}})
        {
            uint32_t n = kxle::TreuU32(reinterpret_cast<const uint8_t *>(arc.data()) + p + camp);
            // Multiplying by 3 turns 0, 1, 2 into 0, 3, 6: gaps appear but the order is kept.
            arc.replace(p + camp, 4, U32(3 * n));
        }
    Escriu(dir / "capa.arc", arc);
    std::string nod = Fixture("random.nod");
    nod.replace(40, 4, U32(1));
    Escriu(dir / "capa.nod", nod);
    int r;
    {
        // The limit holds until disc is destroyed at the end of the block, so the files are read
        // back under normal conditions.
        KxDiscPle disc(100); // the new node file needs more
        // If the limit were not in force the repair would succeed and the test would prove nothing
        // about failed writes.
        ASSERT_TRUE(disc.Actiu());
        r = ComprovaFitxerNodes(Capa().c_str(), true);
    }
    EXPECT_EQ(1, r);
    ASSERT_FALSE(Caixes().empty());
    // The last box is the one checked, since the damage found is announced before the write is
    // tried. It names the layer without an extension.
    EXPECT_EQ(Msg(msg_general::Error_escriptura_s_Disc_ple, Capa()), Caixes().back());
    EXPECT_EQ(nod, Llegeix(dir / "capa.nod"));
    EXPECT_EQ(arc, Llegeix(dir / "capa.arc"));
    // Metadata must not appear for a node file that was never replaced.
    EXPECT_FALSE(fs::exists(dir / "capaN.rel"));
    // Nothing left behind under a temporary name.
    for (const auto &e : fs::directory_iterator(dir))
        if (e.is_regular_file())
        {
            EXPECT_TRUE(e.path().filename() == "capa.arc" || e.path().filename() == "capa.nod" ||
                        e.path().filename() == "KeraXon.par")
                << e.path();
        }
}

// The arc file is the source for any repair, so when it cannot be read the result is 1 and no node
// file is made, even though the layer has none.
TEST_F(NodeFileCheckTest, AnArcFileThatCannotBeReadEndsTheCheck)
{
    struct Cas
    {
        const char *nom;
        std::function<void()> prepara;
        std::function<std::string()> missatge;
    };
    const Cas casos[] = {
        {"no arc file", [] {}, [&] { return Msg(msg_general::No_puc_obrir_s, Nom("capa.arc")); }},
        {"version 1.2",
         [&]
         {
             std::string s = Fixture("three.arc");
             // The minor digit of the version: the file claims to be 1.2.
             s[6] = '2';
             Escriu(dir / "capa.arc", s);
         },
         [&] { return Msg(msg_general::Versio_fitxer_vector_no_suportada); }},
        {"arc records past the end",
         [&]
         {
             std::string s = Fixture("three.arc");
             // The arc count rises from 3 to 1000, which would need 56000 bytes of records after
             // the header.
             s.replace(40, 4, U32(1000));
             Escriu(dir / "capa.arc", s);
         },
         [&] { return Msg(msg_general::Error_lectura_s_Corromput, Nom("capa.arc")); }},
    };
    for (const Cas &cas : casos)
    {
        SCOPED_TRACE(cas.nom);
        KxGravadoraBuida();
        // Takes away the previous case's arc file, so each case starts with none and the first,
        // which prepares nothing, stays without one.
        fs::remove(dir / "capa.arc");
        cas.prepara();
        EXPECT_EQ(1, ComprovaFitxerNodes(Capa().c_str(), true));
        ASSERT_FALSE(Caixes().empty());
        EXPECT_EQ(cas.missatge(), Caixes().back());
        EXPECT_FALSE(fs::exists(dir / "capa.nod"));
    }
}

} // namespace kxvect

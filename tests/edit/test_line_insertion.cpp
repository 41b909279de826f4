// Lines added to arc layers in place as one arc: the node numbers and types at the new arc's ends
// read back by the independent checker (which also checks every offset, list and table against the
// files), the ".pol" side entries and list offsets, heights of dropped vertices dropped with them,
// the header flag, and the checks that leave every byte as it was.
#include "edit_fixture.h"

#include "edit/arc_removal.h"
#include "edit/arc_split.h"
#include "edit/edit_files.h"
#include "edit/insertion_line.h"
#include "edit/line_insertion.h"
#include "vector/topology_index.h"
#include "general/memory_blocks.h"

#include <cstring>
#include <fstream>

using namespace kxedit;

class AfegeixLiniaTest : public EditTest
{
  protected:
    INDEX_TOPOLOGIC idx{};
    void TearDown() override
    {
        AlliberaIndexTopologic(&idx);
        EditTest::TearDown();
    }
    int Afegeix(const char *pol, const std::string &arc, const std::vector<PUNT_2D> &v,
                const double *z = nullptr, int32_t codi_nz = 0, const OPCIONS_EDICIO *opcions = nullptr,
                uint32_t tros = 0, RESUM_ARC **resums = nullptr, uint32_t *n_arcs = nullptr)
    {
        return AfegeixLiniaArcs(pol, arc.c_str(), v.data(), static_cast<uint32_t>(v.size()), z, codi_nz,
                                nullptr, nullptr, 0, nullptr, nullptr, resums, n_arcs, &idx, opcions, tros,
                                nullptr, nullptr, nullptr, nullptr);
    }
    // Flag byte of a vector file's header.
    uint8_t Indicadors(const std::string &fitxer) const
    {
        return static_cast<uint8_t>(Llegeix(Capa(fitxer))[7]);
    }
    void PosaIndicador01(const std::string &fitxer)
    {
        std::fstream f(Capa(fitxer), std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(7);
        char c = 0;
        f.read(&c, 1);
        c = static_cast<char>(c | 0x01);
        f.seekp(7);
        f.write(&c, 1);
    }
};

// The layer "bucle": node 0 at (0, 0) a dangling end of arc 0, node 1 at (10, 0) with arc 0 and the
// loop 1. Each case: the line, the options, the expected nodes (number, type, list) afterwards.
TEST_F(AfegeixLiniaTest, NodesAtTheEndsOfTheNewArc)
{
    const OPCIONS_EDICIO dissol{{OPCIO_EDICIO_DISSOL_PSEUDONODES, 0, 0}};
    const OPCIONS_EDICIO dissol_tros{{OPCIO_EDICIO_DISSOL_PSEUDONODES, OPCIO_EDICIO_TROS_TALLAT, 0}};
    struct
    {
        const char *que;
        std::vector<PUNT_2D> v;
        const OPCIONS_EDICIO *opcions;
        uint32_t n_arcs;
        const char *nodes;
    } casos[] = {
        {"open line between two new points",
         {{2, 2}, {4, 2}, {4, 4}},
         nullptr,
         3,
         "0 3 [0]\n1 0 [0, 1]\n2 3 [2]\n3 3 [2]\n"},
        {"closed line on two new coinciding ends",
         {{2, 2}, {4, 2}, {4, 4}, {2, 2}},
         nullptr,
         3,
         "0 3 [0]\n1 0 [0, 1]\n2 2 [2]\n"},
        {"closed line on a node with arcs",
         {{10, 0}, {12, 1}, {12, 2}, {10, 0}},
         nullptr,
         3,
         "0 3 [0]\n1 0 [0, 1, 2]\n"},
        {"closed line on a dangling end",
         {{0, 0}, {2, 3}, {4, 3}, {0, 0}},
         nullptr,
         3,
         "0 0 [0, 2]\n1 0 [0, 1]\n"},
        {"from a dangling end to a new point",
         {{0, 0}, {3, 4}},
         nullptr,
         3,
         "0 1 [0, 2]\n1 0 [0, 1]\n2 3 [2]\n"},
        // Node 0 goes; the joined arc follows the loop.
        {"the pseudo-node it leaves dissolved",
         {{3, 4}, {1, 2}, {0, 0}},
         &dissol,
         2,
         "0 0 [1, 0]\n1 3 [1]\n"},
        {"nothing dissolved for a piece of a cut line",
         {{0, 0}, {3, 4}},
         &dissol_tros,
         3,
         "0 1 [0, 2]\n1 0 [0, 1]\n2 3 [2]\n"},
        {"between two existing nodes", {{0, 0}, {5, 1}, {10, 0}}, nullptr, 3, "0 1 [0, 2]\n1 0 [0, 1, 2]\n"},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.que);
        fs::remove_all(dir / "capa");
        ReiniciaCacheINI(); // the new layer's ".rel" files are other files
        const size_t n_caixes = Caixes().size();
        std::string arc = GeneraCapa("bucle-nopol", "b");
        AlliberaIndexTopologic(&idx);
        ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &idx));
        RESUM_ARC *resums = nullptr;
        uint32_t n_arcs = 0;
        ASSERT_EQ(0, Afegeix(nullptr, arc, c.v, nullptr, 0, c.opcions, 0, &resums, &n_arcs));
        EXPECT_EQ(c.n_arcs, idx.n_arcs);
        EXPECT_EQ(c.n_arcs, n_arcs);
        ASSERT_NE(nullptr, resums);
        EXPECT_EQ(idx.arcs[idx.n_arcs - 1].offset_vertexs, resums[idx.n_arcs - 1].offset_vertexs);
        AlliberaGlobal(resums);
        EXPECT_EQ(std::string("OK\n") + c.nodes, Comprova("b", {"nodes"}));
        EXPECT_EQ(n_caixes, Caixes().size());
        // The index is the files.
        INDEX_TOPOLOGIC nou{};
        ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &nou));
        ASSERT_EQ(nou.n_arcs, idx.n_arcs);
        ASSERT_EQ(nou.n_nodes, idx.n_nodes);
        EXPECT_EQ(0, memcmp(nou.arcs, idx.arcs, sizeof(REGISTRE_ARC) * nou.n_arcs));
        EXPECT_EQ(0, memcmp(nou.nodes, idx.nodes, sizeof(REGISTRE_NODE) * nou.n_nodes));
        AlliberaIndexTopologic(&nou);
    }
    EXPECT_TRUE(Caixes().empty());
}

// Repeated vertices are dropped with their heights; a line that is only repeats changes nothing.
TEST_F(AfegeixLiniaTest, RepeatedVerticesAndTheirHeights)
{
    std::string arc = GeneraCapa("bucle-nopol", "b", "1");
    ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &idx));
    auto abans = Fotografia();
    EXPECT_EQ(0, Afegeix(nullptr, arc, {{5, 2}, {5.000005, 2}, {5.000001, 2.000008}}));
    EXPECT_EQ(0, Afegeix(nullptr, arc, {{5, 2}}));
    EXPECT_EQ(abans, Fotografia());
    EXPECT_EQ(2u, idx.n_arcs);

    // Vertex 1 repeats vertex 0 (1e-6 away), vertex 3 repeats vertex 2 (exactly): their heights go.
    const double z[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(0, Afegeix(nullptr, arc, {{2, 2}, {2.000001, 2}, {4, 2}, {4, 2}, {4, 4}}, z, 1));
    EXPECT_EQ("2 3 [(2.0, 2.0), (4.0, 2.0), (4.0, 4.0)] [1.0, 3.0, 5.0]\n", DescriuArc(2, "b"));
    // A constant list stays as it is.
    const double zc[] = {7};
    ASSERT_EQ(0, Afegeix(nullptr, arc, {{6, 1}, {6, 1}, {8, 1}}, zc, -1));
    EXPECT_EQ("4 5 [(6.0, 1.0), (8.0, 1.0)] [7.0]\n", DescriuArc(3, "b"));
    EXPECT_EQ("OK\n", Comprova("b"));
    EXPECT_TRUE(Caixes().empty());
}

// Header flag 0x01 is cleared by an insertion, left alone for a piece of a cut line.
TEST_F(AfegeixLiniaTest, HeaderFlagCleared)
{
    std::string arc = GeneraCapa("bucle-nopol", "b");
    ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &idx));
    PosaIndicador01("b.arc");
    PosaIndicador01("b.nod");
    ASSERT_EQ(0, Afegeix(nullptr, arc, {{2, 2}, {4, 2}}, nullptr, 0, nullptr, 1));
    EXPECT_EQ(0x01, Indicadors("b.arc") & 0x01);
    EXPECT_EQ(0x01, Indicadors("b.nod") & 0x01);
    ASSERT_EQ(0, Afegeix(nullptr, arc, {{2, 3}, {4, 3}}));
    EXPECT_EQ(0, Indicadors("b.arc") & 0x01);
    EXPECT_EQ(0, Indicadors("b.nod") & 0x01);
    EXPECT_EQ("OK\n", Comprova("b"));
}

// The ".pol": the new arc's sides 0xFFFFFFFE, the records and lists 8 bytes further, each list
// offset raised by 8, the lists themselves unchanged.
TEST_F(AfegeixLiniaTest, PolygonFileMakesRoomForTheSides)
{
    std::string arc = GeneraCapa("deu", "d");
    std::string pol = Nom("capa/d.pol");
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &idx));
    const std::string abans = Llegeix(Capa("d.pol"));
    ASSERT_EQ(0, Afegeix(pol.c_str(), arc, {{40, 0}, {45, -3}, {48, -3}}));
    const std::string ara = Llegeix(Capa("d.pol"));
    const size_t na = 10, np = 6;
    ASSERT_EQ(abans.size() + 8, ara.size());
    EXPECT_EQ(abans.substr(0, 48 + 8 * na), ara.substr(0, 48 + 8 * na));
    EXPECT_EQ(std::string("\xFE\xFF\xFF\xFF\xFE\xFF\xFF\xFF", 8), ara.substr(48 + 8 * na, 8));
    EXPECT_EQ(abans.substr(48 + 8 * na + 64 * np), ara.substr(48 + 8 * (na + 1) + 64 * np));
    for (size_t k = 0; k < np; k++)
    {
        std::string r0 = abans.substr(48 + 8 * na + 64 * k, 64),
                    r1 = ara.substr(48 + 8 * (na + 1) + 64 * k, 64);
        uint32_t o0 = 0, o1 = 0;
        memcpy(&o0, &r0[44], 4);
        memcpy(&o1, &r1[44], 4);
        EXPECT_EQ(o0 + 8, o1) << k;
        EXPECT_EQ(r0.substr(0, 44), r1.substr(0, 44)) << k;
        EXPECT_EQ(r0.substr(48), r1.substr(48)) << k;
    }
    EXPECT_EQ("OK\n", Comprova("d"));
    EXPECT_TRUE(Caixes().empty());
}

// The checks come before any write: every file byte for byte as it was.
TEST_F(AfegeixLiniaTest, ChecksLeaveEveryByte)
{
    std::string arc = GeneraCapa("deu", "d");
    std::string pol = Nom("capa/d.pol");
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &idx));
    fs::copy_file(Capa("d.pol"), Capa("d.xyz"));
    // A copy whose header says non-topological groups (flag 0x08 without 0x01).
    {
        std::string b = Llegeix(Capa("d.pol"));
        b[7] = static_cast<char>((b[7] & ~0x01) | 0x08);
        std::ofstream(Capa("g.pol"), std::ios::binary) << b;
    }
    std::string xyz = Nom("capa/d.xyz"), cap = Nom("capa/cap.pol"), g = Nom("capa/g.pol");
    auto abans = Fotografia();
    struct
    {
        const char *pol;
        const OPCIONS_EDICIO *opcions;
        int32_t desquadre;
        std::string missatge;
    } casos[] = {
        {xyz.c_str(), nullptr, 0, Msg(msg_general::Extensio_fitxer_incorrecta_s, xyz)},
        {cap.c_str(), nullptr, 0, Msg(msg_general::No_puc_obrir_s, cap)},
        {g.c_str(), nullptr, 0, Msg(msg_general::Pol_grups_no_topologics)},
        {pol.c_str(), nullptr, -1,
         Msg(msg_general::Fitxer_s_canviat, pol) + "\n" + Msg(msg_general::No_es_pot_continuar)},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.missatge);
        size_t n = Caixes().size();
        idx.n_poligons += c.desquadre;
        EXPECT_EQ(1, Afegeix(c.pol, arc, {{40, 0}, {45, -3}}, nullptr, 0, c.opcions));
        idx.n_poligons -= c.desquadre;
        auto caixes = Caixes();
        EXPECT_EQ(std::vector<std::string>{c.missatge},
                  std::vector<std::string>(caixes.begin() + n, caixes.end()));
        EXPECT_EQ(abans, Fotografia());
    }
    EXPECT_EQ(10u, idx.n_arcs);
}

// A piece cut against the layer's arcs: each stretch between cut vertices one arc, the arc it
// crosses split there, per-vertex heights following their vertices (the inserted cut vertex gets
// them interpolated along its segment).
TEST_F(AfegeixLiniaTest, PieceCutAtItsContacts)
{
    struct
    {
        const char *que;
        std::vector<PUNT_2D> v;
        uint32_t n_arcs;
        const char *nodes;
        const char *darrer;
    } casos[] = {
        {"apart from every arc: added whole",
         {{30, 30}, {31, 32}, {33, 30}},
         3,
         "0 3 [0]\n1 0 [0, 1]\n2 3 [2]\n3 3 [2]\n",
         "2 3 [(30.0, 30.0), (31.0, 32.0), (33.0, 30.0)] [10.0, 20.0, 30.0]\n"},
        // (7, 3) lies on the last segment of the loop: the loop is cut there too.
        {"crossing arc 0 at (5, 0), ending on the loop",
         {{5, -2}, {5, 2}, {7, 3}},
         6,
         "0 3 [0]\n1 0 [2, 1, 3]\n2 0 [0, 2, 4, 5]\n3 0 [1, 3, 5]\n4 3 [4]\n",
         "2 3 [(5.0, 0.0), (5.0, 2.0), (7.0, 3.0)] [15.0, 20.0, 30.0]\n"},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.que);
        fs::remove_all(dir / "capa");
        ReiniciaCacheINI();
        const size_t n_caixes = Caixes().size();
        std::string arc = GeneraCapa("bucle-nopol", "b", "1");
        AlliberaIndexTopologic(&idx);
        ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &idx));
        LINIA_INSERCIO tram{};
        IniciaLiniaInsercio(&tram, static_cast<uint32_t>(c.v.size()), c.v.data());
        const double z[] = {10, 20, 30};
        CONJUNT_U32 nodes{};
        {
            FITXER_EDICIO f(arc.c_str(), "rb");
            ASSERT_TRUE(f);
            EXPECT_EQ(0, InsereixTramTallantArcs(nullptr, arc.c_str(), z, 1, nullptr, nullptr, 0, nullptr,
                                                 nullptr, nullptr, nullptr, &idx, &tram, f, &nodes, nullptr,
                                                 nullptr, nullptr));
        }
        AlliberaConjuntU32(&nodes);
        AlliberaLiniaInsercio(&tram);
        EXPECT_EQ(c.n_arcs, idx.n_arcs);
        EXPECT_EQ(std::string("OK\n") + c.nodes, Comprova("b", {"nodes"}));
        EXPECT_EQ(c.darrer, DescriuArc(idx.n_arcs - 1, "b"));
        EXPECT_EQ(n_caixes, Caixes().size()) << testing::PrintToString(Caixes());
    }
}

// Cutting mode: a line that runs straight back is inserted once; a line crossing an arc twice and
// itself once ends up noded at every crossing, the pieces between them joined where no crossing
// is, and the heights follow their vertices.
TEST_F(AfegeixLiniaTest, CuttingMode)
{
    const OPCIONS_EDICIO talla{{OPCIO_EDICIO_TALLA_LINIA, 0, 0}};
    struct
    {
        const char *que;
        std::vector<PUNT_2D> v;
        std::vector<double> z;
        const char *arcs;
    } casos[] = {
        {"forward and straight back",
         {{2, -2}, {2, -4}, {2, -3}},
         {1, 2, 3},
         "2 3 [(2.0, -2.0), (2.0, -4.0)] [1.0, 2.0]\n"},
        {"crossing arc 0 twice and itself",
         {{2, -2}, {2, 2}, {4, 2}, {4, -1}, {1, -1}},
         {1, 2, 3, 4, 5},
         // Arc 0 cut at (2, 0) and (4, 0), the line at those and at (2, -1), where it crosses itself;
         // heights at the cuts interpolated along their segments.
         "2 4 [(2.0, 0.0), (4.0, 0.0)] [12.0, 14.0]\n"
         "3 5 [(2.0, -2.0), (2.0, -1.0)] [1.0, 1.25]\n"
         "2 4 [(2.0, 0.0), (2.0, 2.0), (4.0, 2.0), (4.0, 0.0)] [1.5, 2.0, 3.0, 3.6666666666666665]\n"
         "4 1 [(4.0, 0.0), (10.0, 0.0)] [14.0, 20.0]\n"
         "5 2 [(2.0, -1.0), (2.0, 0.0)] [1.25, 1.5]\n"
         "4 5 [(4.0, 0.0), (4.0, -1.0), (2.0, -1.0)] [3.6666666666666665, 4.0, 4.666666666666667]\n"
         "5 6 [(2.0, -1.0), (1.0, -1.0)] [4.666666666666667, 5.0]\n"},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.que);
        fs::remove_all(dir / "capa");
        ReiniciaCacheINI();
        const size_t n_caixes = Caixes().size();
        std::string arc = GeneraCapa("bucle-nopol", "b", "1");
        AlliberaIndexTopologic(&idx);
        ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &idx));
        PosaIndicador01("b.arc");
        ASSERT_EQ(0, Afegeix(nullptr, arc, c.v, c.z.data(), 1, &talla));
        EXPECT_EQ("OK\n", Comprova("b"));
        std::string arcs;
        for (uint32_t a = 2; a < idx.n_arcs; a++)
            arcs += DescriuArc(a, "b");
        EXPECT_EQ(c.arcs, arcs) << Comprova("b", {"nodes"});
        EXPECT_EQ(0, Indicadors("b.arc") & 0x01);
        EXPECT_EQ(n_caixes, Caixes().size()) << testing::PrintToString(Caixes());
    }
}

// Cutting mode with option byte 0 bit 0x02: the pseudo-node left at the dangling end is dissolved
// unless the caller protects it.
TEST_F(AfegeixLiniaTest, CuttingModeDissolvesUnprotectedPseudoNodes)
{
    const OPCIONS_EDICIO opcions{{OPCIO_EDICIO_TALLA_LINIA | OPCIO_EDICIO_DISSOL_PSEUDONODES, 0, 0}};
    for (bool protegit : {false, true})
    {
        SCOPED_TRACE(protegit ? "protected" : "not protected");
        fs::remove_all(dir / "capa");
        ReiniciaCacheINI();
        std::string arc = GeneraCapa("bucle-nopol", "b");
        AlliberaIndexTopologic(&idx);
        ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &idx));
        CONJUNT_U32 protegits{};
        ASSERT_EQ(0, AfegeixConjuntU32(&protegits, 0));
        const std::vector<PUNT_2D> v = {{0, 0}, {-3, 2}, {-6, 2}};
        EXPECT_EQ(0, AfegeixLiniaArcs(nullptr, arc.c_str(), v.data(), 3, nullptr, 0, nullptr, nullptr, 0,
                                      nullptr, nullptr, nullptr, nullptr, &idx, &opcions, 0,
                                      protegit ? &protegits : nullptr, nullptr, nullptr, nullptr));
        AlliberaConjuntU32(&protegits);
        EXPECT_EQ(protegit ? "OK\n0 1 [0, 2]\n1 0 [0, 1]\n2 3 [2]\n" : "OK\n0 0 [1, 0]\n1 3 [1]\n",
                  Comprova("b", {"nodes"}));
    }
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}

// Cutting mode on a layer with polygons: the split arcs keep their sides, the new ones get
// 0xFFFFFFFE, every list follows.
TEST_F(AfegeixLiniaTest, CuttingModeKeepsThePolygonFile)
{
    std::string arc = GeneraCapa("deu", "d");
    std::string pol = Nom("capa/d.pol");
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &idx));
    const OPCIONS_EDICIO talla{{OPCIO_EDICIO_TALLA_LINIA, 0, 0}};
    // Across arc 4 ((10, 0) to (20, 0)) and arc 8's loop below node 4.
    ASSERT_EQ(0, Afegeix(pol.c_str(), arc, {{12, 3}, {12, -3}, {18, -3}}, nullptr, 0, &talla));
    // Arcs 4 and 8 split at (12, 0) and (17, -3); the line in three arcs.
    EXPECT_EQ(15u, idx.n_arcs);
    EXPECT_EQ("OK\n", Comprova("d"));
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}

// Cutting mode against shapely's noding: the nodes of the layer (arc ends where other than two arc
// ends meet) are those of the unary union of the old arcs and the line, within 1e-5, and the total
// length is the union's.
TEST_F(AfegeixLiniaTest, CuttingModeNodesAsShapely)
{
    std::string arc = GeneraCapa("bucle-nopol", "b");
    ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &idx));
    const OPCIONS_EDICIO talla{{OPCIO_EDICIO_TALLA_LINIA, 0, 0}};
    // Across arc 0 twice, across itself, through the loop and out.
    const char *linia = "[(2, -2), (2, 2), (4, 2), (4, -1), (1, -1), (1, 4), (12, 4), (12, -2)]";
    const std::vector<PUNT_2D> v = {{2, -2}, {2, 2}, {4, 2}, {4, -1}, {1, -1}, {1, 4}, {12, 4}, {12, -2}};
    ASSERT_EQ(0, Afegeix(nullptr, arc, v, nullptr, 0, &talla));
    EXPECT_EQ("OK\n", Comprova("b"));
    const std::string programa =
        std::string("import struct\n"
                    "from collections import Counter\n"
                    "from shapely.geometry import LineString, MultiLineString\n"
                    "from shapely.ops import unary_union\n"
                    "d = open(r'") +
        Capa("b.arc").string() +
        "', 'rb').read()\n"
        "n = struct.unpack_from('<I', d, 40)[0]\n"
        "arcs = []\n"
        "for i in range(n):\n"
        "    e = struct.unpack_from('<4dIIIId', d, 48 + 56 * i)\n"
        "    arcs.append([struct.unpack_from('<2d', d, e[5] + 16 * j) for j in range(e[4])])\n"
        "def nodes(lines):\n"
        "    c = Counter()\n"
        "    for l in lines:\n"
        "        for p in (l[0], l[-1]):\n"
        "            c[(round(p[0], 5), round(p[1], 5))] += 1\n"
        "    return sorted(p for p, k in c.items() if k != 2)\n"
        "u = unary_union(MultiLineString([[(0, 0), (10, 0)], [(10, 0), (15, 5), (5, 5), (10, 0)], " +
        linia +
        "]))\n"
        "peces = [list(g.coords) for g in u.geoms]\n"
        "print(nodes(arcs) == nodes(peces), nodes(arcs))\n"
        "print(round(sum(LineString(a).length for a in arcs), 6) == round(u.length, 6))\n";
    std::string r = Python(programa);
    EXPECT_EQ("True", r.substr(0, 4)) << r;
    EXPECT_EQ("True\n", r.substr(r.find('\n') + 1)) << r;
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}

// Cutting mode in a layer whose arcs mix height lists: two values per vertex (arc 0), one constant
// value (arcs 1 and 4). The cut arcs' pieces keep their own kind of list, values per vertex
// interpolated at the cut, constant ones as they were; the arcs left whole keep theirs.
TEST_F(AfegeixLiniaTest, CuttingModeInALayerOfMixedHeights)
{
    std::string arc = GeneraCapa("deu-nopol", "d", "m");
    ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &idx));
    const std::string arc2 = DescriuArc(2, "d"), arc3 = DescriuArc(3, "d");
    const OPCIONS_EDICIO talla{{OPCIO_EDICIO_TALLA_LINIA, 0, 0}};
    const double z[] = {1, 2, 3, 4};
    ASSERT_EQ(0, Afegeix(nullptr, arc, {{5, -1}, {5, 1}, {15, 1}, {15, -1}}, z, 1, &talla))
        << testing::PrintToString(Caixes());
    EXPECT_EQ("OK\n", Comprova("d"));
    std::string arcs;
    for (uint32_t a : {0u, 1u, 4u})
        arcs += DescriuArc(a, "d");
    for (uint32_t a = 10; a < idx.n_arcs; a++)
        arcs += DescriuArc(a, "d");
    // Arcs 0, 1 and 4 cut at (5, 0), (10, 1) and (15, 0), their second pieces 10 to 12; the line's
    // heights at the cuts interpolated along its segments.
    EXPECT_EQ("0 7 [(0.0, 0.0), (5.0, 0.0)] [10.0, 10.25, 15.0, 15.25]\n"
              "1 8 [(10.0, 0.0), (10.0, 1.0)] [1001.0]\n"
              "1 9 [(10.0, 0.0), (15.0, 0.0)] [1004.0]\n"
              "7 1 [(5.0, 0.0), (10.0, 0.0)] [15.0, 15.25, 20.0, 20.25]\n"
              "8 2 [(10.0, 1.0), (10.0, 10.0)] [1001.0]\n"
              "9 4 [(15.0, 0.0), (20.0, 0.0)] [1004.0]\n"
              "10 7 [(5.0, -1.0), (5.0, 0.0)] [1.0, 1.5]\n"
              "7 8 [(5.0, 0.0), (5.0, 1.0), (10.0, 1.0)] [1.5, 2.0, 2.5]\n"
              "8 9 [(10.0, 1.0), (15.0, 1.0), (15.0, 0.0)] [2.5, 3.0, 3.5]\n"
              "9 11 [(15.0, 0.0), (15.0, -1.0)] [3.5, 4.0]\n",
              arcs);
    EXPECT_EQ(arc2, DescriuArc(2, "d"));
    EXPECT_EQ(arc3, DescriuArc(3, "d"));
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}

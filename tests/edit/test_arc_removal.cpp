// Arcs removed from arc layers in place: the files against the generator's own layer without that
// arc (byte for byte for ".arc" and ".nod", record by record for the tables), the independent
// checker after each, the ".pol" lists, the refusals that leave every byte as it was.
#include "edit_fixture.h"

#include "dbf/dbf_open.h"
#include "edit/arc_removal.h"
#include "edit/arc_split.h"
#include "edit/insertion_line.h"
#include "edit/topological_fields.h"
#include "edit/undo_records.h"
#include "vector/topology_index.h"

#include <functional>
#include "general/memory_blocks.h"

using namespace kxedit;

class EsborraArcTest : public EditTest
{
  protected:
    INDEX_TOPOLOGIC idx{};
    void TearDown() override
    {
        AlliberaIndexTopologic(&idx);
        EditTest::TearDown();
    }

    // The generator's layer KIND written into the folder `carpeta` as "x".
    void Genera(const std::string &carpeta, const std::string &tipus, const std::string &k)
    {
        fs::create_directories(dir / carpeta);
        std::vector<std::string> args = {"/usr/bin/python3", KX_SOURCE_DIR "/tests/edit/make_edit_layers.py",
                                         (dir / carpeta).string(), tipus, "x"};
        if (!k.empty()) args.push_back(k);
        int codi = -1;
        std::string s = Executa(args, &codi);
        ASSERT_EQ(0, codi) << s;
    }
    std::string Revisa(const std::string &carpeta) const
    {
        return Executa({"/usr/bin/python3", KX_SOURCE_DIR "/tests/edit/check_layer.py",
                        (dir / carpeta / "x").string(), "nodes", "taula=A.dbf:NOM", "taula=A.dbf:NODE_FI",
                        "taula=N.dbf:TIPUS_NODE"});
    }
};

namespace
{
struct CAS_ESBORRA
{
    const char *capa;
    uint32_t arc;
    const char *k;
    const char *que;
};
} // namespace

class EsborraArcCasos : public EsborraArcTest
{
  protected:
    // Each case: the layer, the arc, the heights. The expected layer is the generator's, built from
    // the arcs that remain (nodes left without arcs gone, node types from what remains).
    void Prova(const std::vector<CAS_ESBORRA> &casos)
    {
        for (const CAS_ESBORRA &c : casos)
        {
            SCOPED_TRACE(std::string(c.capa) + " arc " + std::to_string(c.arc) + ": " + c.que);
            fs::remove_all(dir / "capa");
            fs::remove_all(dir / "esperat");
            Genera("capa", std::string(c.capa) + "-nopol", c.k);
            Genera("esperat", std::string(c.capa) + "-sense" + std::to_string(c.arc), c.k);
            std::string arc = Nom("capa/x.arc");
            AlliberaIndexTopologic(&idx);
            ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &idx));
            uint32_t n_sortida = 0;
            RESUM_ARC *resums = nullptr;
            ASSERT_EQ(0, EsborraArc(nullptr, arc.c_str(), c.arc, nullptr, nullptr, nullptr, &resums,
                                    &n_sortida, &idx, nullptr, nullptr, 0));
            // The headers keep their envelope (the generator's is that of what remains).
            for (const char *f : {"x.arc", "x.nod"})
            {
                std::string e = Llegeix(dir / "esperat" / f), r = Llegeix(dir / "capa" / f);
                ASSERT_GE(r.size(), 48u);
                e.replace(8, 32, r.substr(8, 32));
                EXPECT_EQ(e, r) << f;
            }
            std::string esperat = Revisa("esperat");
            EXPECT_EQ("OK\n", esperat.substr(0, 3));
            EXPECT_EQ(esperat, Revisa("capa"));
            // The index is the files: loaded again it is the same.
            INDEX_TOPOLOGIC nou{};
            ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &nou));
            ASSERT_EQ(nou.n_arcs, idx.n_arcs);
            ASSERT_EQ(nou.n_nodes, idx.n_nodes);
            EXPECT_EQ(0, memcmp(nou.arcs, idx.arcs, sizeof(REGISTRE_ARC) * nou.n_arcs));
            EXPECT_EQ(0, memcmp(nou.nodes, idx.nodes, sizeof(REGISTRE_NODE) * nou.n_nodes));
            if (nou.arcs_3d)
            {
                EXPECT_EQ(0, memcmp(nou.arcs_3d, idx.arcs_3d, sizeof(REGISTRE_3D) * nou.n_arcs));
            }
            EXPECT_EQ(idx.n_arcs, n_sortida);
            ASSERT_NE(nullptr, resums);
            EXPECT_EQ(idx.arcs[idx.n_arcs - 1].offset_vertexs, resums[idx.n_arcs - 1].offset_vertexs);
            AlliberaGlobal(resums);
            AlliberaIndexTopologic(&nou);
        }
        EXPECT_TRUE(Caixes().empty());
    }
};

TEST_F(EsborraArcCasos, LoopAndDanglingArc)
{
    Prova({{"bucle", 0, "", "dangling arc: its node goes, the loop's node becomes type 2"},
           {"bucle", 1, "", "loop among other arcs: the node keeps one arc, type 3"},
           {"deu", 7, "-1", "loop alone on the last node: the last list cut"}});
}

TEST_F(EsborraArcCasos, ListsThatShrinkOrKeepTheirSize)
{
    Prova({{"deu", 8, "2", "loop at a node of three: list 16 -> 8 bytes, the later lists move"},
           {"deu", 0, "", "pseudo-node left with one arc (type 3), junction left with two (type 1)"},
           {"deu", 9, "", "the last arc"}});
}

TEST_F(EsborraArcCasos, RecordsAndHeights)
{
    Prova({{"deu", 3, "2", "arc of two records, heights per vertex"},
           {"deu", 5, "-2", "arc between two junctions, constant heights"}});
}

// Arcs whose height lists differ in kind and size (two per vertex, one constant value, one per
// vertex in turn): the records of the arcs after the removed one keep their own codes and values.
TEST_F(EsborraArcCasos, MixedHeightLists)
{
    Prova({{"deu", 1, "m", "a constant list between lists per vertex"},
           {"deu", 3, "m", "two values per vertex, the constant lists after it move"},
           {"deu", 8, "m", "a loop with one value per vertex at a node of three"}});
}

// Down to nothing: both files keep only their 48-byte header, the tables no record.
TEST_F(EsborraArcTest, TheLastArcLeavesHeadersOnly)
{
    Genera("capa", "bucle-nopol", "1");
    std::string arc = Nom("capa/x.arc");
    ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &idx));
    CONJUNT_U32 nodes{};
    ASSERT_EQ(0, AfegeixConjuntU32(&nodes, 1));
    ASSERT_EQ(0, AfegeixConjuntU32(&nodes, 0));
    ASSERT_EQ(0, EsborraArc(nullptr, arc.c_str(), 1, nullptr, nullptr, nullptr, nullptr, nullptr, &idx,
                            nullptr, &nodes, 0));
    // Node 1 stays (it keeps arc 0); the set's numbers are untouched.
    EXPECT_EQ((std::vector<uint32_t>{1, 0}), std::vector<uint32_t>(nodes.elements, nodes.elements + nodes.n));
    ASSERT_EQ(0, EsborraArc(nullptr, arc.c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, &idx,
                            nullptr, &nodes, 0));
    // Node 0 removed: the set's 1 drops to 0, its 0 is kept.
    EXPECT_EQ((std::vector<uint32_t>{0, 0}), std::vector<uint32_t>(nodes.elements, nodes.elements + nodes.n));
    AlliberaConjuntU32(&nodes);
    EXPECT_EQ(48u, fs::file_size(dir / "capa" / "x.arc"));
    EXPECT_EQ(48u, fs::file_size(dir / "capa" / "x.nod"));
    EXPECT_EQ(0u, idx.n_arcs);
    EXPECT_EQ(0u, idx.n_nodes);
    EXPECT_EQ("[]\n[]\n", Python("from dbfread import DBF\n"
                                 "for t in 'AN': print(list(DBF(r'" +
                                 (dir / "capa").string() + "/x' + t + '.dbf')))\n"));
    EXPECT_TRUE(Caixes().empty());
}

// The ".pol": the side entry goes and the lists follow.
TEST_F(EsborraArcTest, PolygonListsFollow)
{
    std::string arc = GeneraCapa("deu", "d");
    std::string pol = Nom("capa/d.pol");
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &idx));
    auto mida = fs::file_size(Capa("d.pol"));
    // Arc 5 is in polygon 0 (7 entries, 40 bytes -> 6, 32: the later lists move back) and 2 (4
    // entries, 24 -> 3, 16).
    ASSERT_EQ(0, EsborraArc(pol.c_str(), arc.c_str(), 5, nullptr, nullptr, nullptr, nullptr, nullptr, &idx,
                            nullptr, nullptr, 0));
    EXPECT_EQ(mida - 8 - 8 - 8, fs::file_size(Capa("d.pol")));
    std::string llistes =
        Python("import struct\n"
               "d = open(r'" +
               Capa("d.pol").string() +
               "', 'rb').read()\n"
               "na = 9\n"
               "np = struct.unpack_from('<I', d, 40)[0]\n"
               "for k in range(np):\n"
               "    r = struct.unpack_from('<4dIIIIdd', d, 48 + 8 * na + 64 * k)\n"
               "    print(k, r[5], [struct.unpack_from('<BI', d, r[7] + 5 * q) for q in range(r[4])])\n");
    EXPECT_EQ("0 0 [(0, 0), (0, 4), (4, 7), (4, 8), (2, 3), (2, 6)]\n"
              "1 4 [(5, 3), (5, 2), (5, 1), (7, 0)]\n"
              "2 3 [(1, 1), (5, 5), (7, 4)]\n"
              "3 3 [(1, 2), (1, 8), (3, 5)]\n"
              "4 1 [(3, 7)]\n"
              "5 1 [(7, 6)]\n",
              llistes);
    EXPECT_TRUE(Caixes().empty());
}

// Refusals and checks: every file byte for byte as it was.
TEST_F(EsborraArcTest, RefusalsChangeNothing)
{
    std::string arc = GeneraCapa("deu_fe", "d");
    std::string pol = Nom("capa/d.pol");
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &idx));
    fs::copy_file(Capa("d.pol"), Capa("d.xyz"));
    std::string xyz = Nom("capa/d.xyz"), cap = Nom("capa/cap.pol");
    auto abans = Fotografia();
    struct
    {
        const char *pol;
        uint32_t arc;
        uint8_t refusa;
        std::string missatge;
    } casos[] = {
        {xyz.c_str(), 9, 0, Msg(msg_general::Extensio_fitxer_incorrecta_s, xyz)},
        {cap.c_str(), 9, 0, Msg(msg_general::No_puc_obrir_s, cap)},
        {pol.c_str(), 0, 1, Msg(msg_general::Arc_no_esborrable_cicle)},
        {pol.c_str(), 7, 1, Msg(msg_general::Arc_no_esborrable_cicle)}, // side 0xFFFFFFFE
    };
    for (const auto &c : casos)
    {
        size_t n = Caixes().size();
        EXPECT_EQ(1, EsborraArc(c.pol, arc.c_str(), c.arc, nullptr, nullptr, nullptr, nullptr, nullptr, &idx,
                                nullptr, nullptr, c.refusa));
        auto caixes = Caixes();
        EXPECT_EQ(std::vector<std::string>{c.missatge},
                  std::vector<std::string>(caixes.begin() + n, caixes.end()))
            << c.arc;
        EXPECT_EQ(abans, Fotografia()) << c.arc;
    }
    // An index out of step with the ".pol".
    size_t n = Caixes().size();
    idx.n_poligons--;
    EXPECT_EQ(1, EsborraArc(pol.c_str(), arc.c_str(), 9, nullptr, nullptr, nullptr, nullptr, nullptr, &idx,
                            nullptr, nullptr, 1));
    idx.n_poligons++;
    EXPECT_EQ(n + 1, Caixes().size());
    EXPECT_EQ(abans, Fotografia());
}

// Pseudo-nodes: the highest first, each joined once; other nodes are left alone.
TEST_F(EsborraArcTest, PseudoNodesDissolved)
{
    std::string arc = GeneraCapa("cadena", "c");
    std::string pol = Nom("capa/c.pol");
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &idx));
    auto abans = Fotografia();
    CONJUNT_U32 nodes{};
    for (uint32_t n : {3u, 0u, 4u})
        ASSERT_EQ(0, AfegeixConjuntU32(&nodes, n));
    EXPECT_EQ(0, DissolPseudoNodes(pol.c_str(), arc.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                   &idx, &nodes, nullptr, nullptr, nullptr));
    EXPECT_EQ(abans, Fotografia());
    AlliberaConjuntU32(&nodes);
    // Nodes 1 and 2 join arcs 0, 1 and 2; node 1 twice.
    for (uint32_t n : {1u, 2u, 1u, 3u})
        ASSERT_EQ(0, AfegeixConjuntU32(&nodes, n));
    RESUM_ARC *resums = nullptr;
    uint32_t n_arcs = 0;
    EXPECT_EQ(0, DissolPseudoNodes(pol.c_str(), arc.c_str(), nullptr, nullptr, nullptr, &resums, &n_arcs,
                                   &idx, &nodes, nullptr, nullptr, nullptr));
    AlliberaConjuntU32(&nodes);
    EXPECT_EQ(8u, idx.n_arcs);
    EXPECT_EQ(8u, idx.n_nodes);
    EXPECT_EQ(8u, n_arcs);
    if (resums) AlliberaGlobal(resums);
    EXPECT_EQ("OK\n", Comprova("c"));
    EXPECT_TRUE(Caixes().empty());
}

// With option byte 0 bit 0x02 the junction left with two arcs is dissolved.
TEST_F(EsborraArcTest, RemovalDissolvesThePseudoNodeItLeaves)
{
    Genera("capa", "deu-nopol", "2");
    std::string arc = Nom("capa/x.arc");
    ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &idx));
    OPCIONS_EDICIO op{{OPCIO_EDICIO_DISSOL_PSEUDONODES, OPCIO_EDICIO_SENSE_DESFER, 0}};
    ASSERT_EQ(0, EsborraArc(nullptr, arc.c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, &idx, &op,
                            nullptr, 0));
    EXPECT_EQ(8u, idx.n_arcs);
    EXPECT_EQ(6u, idx.n_nodes);
    std::string r = Revisa("capa");
    EXPECT_EQ("OK\n", r.substr(0, 3)) << r;
    EXPECT_TRUE(Caixes().empty());
}

// A record of A.dbf naming an arc the layer does not have: nothing is written.
TEST_F(EsborraArcTest, ArcTableRecordBeyondTheArcs)
{
    Genera("capa", "bucle-nopol", "");
    std::string arc = Nom("capa/x.arc");
    ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &idx));
    idx.n_arcs = 1; // the table still has the records of arc 1
    auto abans = Fotografia();
    EXPECT_EQ(1, RenumeraNodesArcs(arc.c_str(), 0, nullptr, &idx));
    idx.n_arcs = 2;
    EXPECT_EQ(abans, Fotografia());
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find("GiraArc"));
}

// A write that fails part way (the test hook: the k-th file written fails) names the files already
// changed.
TEST_F(EsborraArcTest, FailurePartWayNamesTheFilesChanged)
{
    std::string arc = GeneraCapa("deu", "d");
    std::string pol = Nom("capa/d.pol"), nod = Nom("capa/d.nod");
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &idx));
    auto abans = Fotografia();
    FixaFalladaEscripturaEdicio(1);
    EXPECT_EQ(1, EsborraArc(pol.c_str(), arc.c_str(), 5, nullptr, nullptr, nullptr, nullptr, nullptr, &idx,
                            nullptr, nullptr, 0));
    EXPECT_EQ(abans, Fotografia());
    AlliberaIndexTopologic(&idx);
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &idx));
    FixaFalladaEscripturaEdicio(3);
    EXPECT_EQ(1, EsborraArc(pol.c_str(), arc.c_str(), 5, nullptr, nullptr, nullptr, nullptr, nullptr, &idx,
                            nullptr, nullptr, 0));
    auto caixes = Caixes();
    ASSERT_FALSE(caixes.empty());
    EXPECT_EQ(Msg(msg_general::Edicio_interrompuda_fitxers_canviats_s, nod + ", " + arc), caixes.back());
}

// The records of an element dropped and the greater identifiers lowered, in a table whose ID_GRAFIC
// is 10 wide and lacks some elements.
TEST_F(EditTest, TableRecordsOfAnElementGoAndTheGreaterNumbersDrop)
{
    Python("import sys\nsys.path.insert(0, r'" KX_SOURCE_DIR "/tests/edit')\n"
           "import make_edit_layers as m\n"
           "m.table(r'" +
           (dir / "t.dbf").string() +
           "', [('-n', 'ID_GRAFIC', 10, 0), ('-s', 'NOM', 4, 0)],\n"
           "        [[0, 'a'], [0, 'b'], [2, 'c'], [5, 'd'], [5, 'e'], [7, 'f']])\n");
    std::string nom = Nom("t.dbf");
    BASE_DADES_XP *bd = ObreDBF(nom.c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    {
        // Without its ".rel" the table has no field linked with the graphic identifier.
        TAULA_EDICIO t(nullptr, bd, nullptr);
        ASSERT_TRUE(t.ObreDades());
        EXPECT_EQ(1, EsborraRegistresElementTaula(bd, 0));
        EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Camp_IdGrafic_no_trobat)}, Caixes());
    }
    bd->IdGrafic = 0;
    struct
    {
        uint32_t element;
        const char *resultat;
    } casos[] = {
        {3, "[(0, 'a'), (0, 'b'), (2, 'c'), (4, 'd'), (4, 'e'), (6, 'f')]\n"}, // no record of 3
        {0, "[(1, 'c'), (3, 'd'), (3, 'e'), (5, 'f')]\n"},
        {5, "[(1, 'c'), (3, 'd'), (3, 'e')]\n"}, // the last record
        {9, "[(1, 'c'), (3, 'd'), (3, 'e')]\n"},
    };
    for (const auto &c : casos)
    {
        {
            TAULA_EDICIO t(nullptr, bd, nullptr);
            ASSERT_TRUE(t.ObreDades());
            EXPECT_EQ(0, EsborraRegistresElementTaula(bd, c.element));
            EXPECT_EQ(0, t.TancaDades());
        }
        EXPECT_EQ(c.resultat, Python("from dbfread import DBF\n"
                                     "print([(r['ID_GRAFIC'], r['NOM']) for r in DBF(r'" +
                                     (dir / "t.dbf").string() + "')])\n"))
            << c.element;
    }
    AlliberaBDXP(bd);
    EXPECT_EQ(1u, Caixes().size());
}

// The checks of the steps and of the removal: one message each, every byte as it was.
TEST_F(EsborraArcTest, ChecksLeaveEveryByte)
{
    std::string arc = GeneraCapa("deu", "d");
    std::string pol = Nom("capa/d.pol"), nod = Nom("capa/d.nod");
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &idx));
    // Copies of the ".pol" with a header cut short, another version, non-topological groups.
    std::string b = Llegeix(Capa("d.pol"));
    Escriu(Capa("curt.pol"), b.substr(0, 20));
    std::string v = b;
    v[6] = '9';
    Escriu(Capa("versio.pol"), v);
    std::string g = b;
    g[7] = 0x08;
    Escriu(Capa("grups.pol"), g);
    std::string curt = Nom("capa/curt.pol"), versio = Nom("capa/versio.pol"), grups = Nom("capa/grups.pol");
    auto abans = Fotografia();
    struct
    {
        const char *que;
        std::function<int()> fes;
        std::string missatge;
    } casos[] = {
        {"header cut short",
         [&]
         {
             return EsborraArc(curt.c_str(), arc.c_str(), 9, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &idx, nullptr, nullptr, 0);
         },
         ""},
        {"version",
         [&]
         {
             return EsborraArc(versio.c_str(), arc.c_str(), 9, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &idx, nullptr, nullptr, 0);
         },
         Msg(msg_general::Versio_fitxer_vector_no_suportada)},
        {"non-topological groups",
         [&]
         {
             return EsborraArc(grups.c_str(), arc.c_str(), 9, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &idx, nullptr, nullptr, 1);
         },
         Msg(msg_general::Pol_grups_no_topologics)},
        {"arc not in the node's list", [&] { return TreuArcDeNode(arc.c_str(), 0, 5, &idx); },
         Msg(msg_general::FormatIncorrecte_s, nod)},
        {"arc beyond the count", [&] { return EsborraRegistreArc(arc.c_str(), 10, nullptr, &idx); },
         Msg(msg_general::T_Identificador_grafic_intern) +
             " >= " + Msg(msg_general::T_Nombre_objectes_grafics)},
        {"index out of step",
         [&]
         {
             idx.n_nodes--;
             int r = EsborraNode(arc.c_str(), 0, &idx);
             idx.n_nodes++;
             return r;
         },
         Msg(msg_general::Fitxer_s_canviat, arc) + "\n" + Msg(msg_general::No_es_pot_continuar)},
    };
    for (const auto &c : casos)
    {
        size_t n = Caixes().size();
        EXPECT_EQ(1, c.fes()) << c.que;
        auto caixes = Caixes();
        ASSERT_EQ(n + 1, caixes.size()) << c.que;
        if (!c.missatge.empty())
        {
            EXPECT_EQ(c.missatge, caixes.back()) << c.que;
        }
        EXPECT_EQ(abans, Fotografia()) << c.que;
    }
}

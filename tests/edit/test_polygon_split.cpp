// Polygons of topological layers split in place along new arcs: the files checked by the
// independent layer checker, the pieces against shapely (their areas add up to the original's and
// their union is the original), the records against the rings, P.dbf through dbfdump (a copy of
// every record of the split polygon, the shared field divided by area), the analysis alone, and
// the refusals that change nothing.
#include "polygon_layer_fixture.h"

#include "edit/empty_layer.h"
#include "edit/empty_polygon_file.h"
#include "edit/line_insertion.h"
#include "edit/polygon_from_rings.h"
#include "edit/polygon_split.h"
#include "general/ini.h"
#include "topo/polygon_emancipation.h"
#include "vector/topology_index.h"

#include <fstream>

using namespace kxedit;

class TallaPoligonTest : public CapaPoligonsTest
{
  protected:
    // A new arc (no cutting) with its sides left open in the ".pol".
    void Arc(const std::vector<PUNT_2D> &v)
    {
        ASSERT_EQ(0, AfegeixLiniaArcs(pol.c_str(), arc.c_str(), v.data(), static_cast<uint32_t>(v.size()),
                                      nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                      &idx, nullptr, 0, nullptr, nullptr, nullptr, nullptr));
    }
    int Talla(const std::vector<uint32_t> &arcs, const std::vector<uint32_t> &per_cami, uint8_t illa = 0,
              uint32_t camp = 0xFFFFFFFFu, uint32_t poligon = 0, uint32_t tolerant = 0)
    {
        return TallaPoligonAmbArcs(pol.c_str(), arc.c_str(), arcs.data(), per_cami.data(),
                                   static_cast<uint32_t>(per_cami.size()), illa, nullptr, 0, nullptr, camp,
                                   nullptr, &idx, 0, poligon, tolerant);
    }
    std::string Geometria(const std::string &programa) const
    {
        return Python("BASE = r'" + (dir / "capa" / "rius").string() + "'\n" + GEOMETRIA_POLIGONS + programa);
    }
    std::string Taula() const { return Executa({"dbfdump", "-m", Capa("riusP.dbf").string()}); }
    // Cuts "capa/<base>.pol" after the entries of its last arc list, as files were written before
    // their last list was padded; the number of bytes cut.
    uint32_t TreuFarcimentFinal(const std::string &base = "rius")
    {
        int codi = -1;
        std::string s = Python(
            "import struct, os\n"
            "p = r'" +
                Capa(base + ".pol").string() +
                "'\n"
                "b = open(p, 'rb').read()\n"
                "na = struct.unpack_from('<I', open(r'" +
                Capa(base + ".arc").string() +
                "', 'rb').read(), 40)[0]\n"
                "n = struct.unpack_from('<I', b, 40)[0]\n"
                "fi = max(struct.unpack_from('<I', b, 48 + 8 * na + 64 * k + 44)[0] +\n"
                "         5 * struct.unpack_from('<I', b, 48 + 8 * na + 64 * k + 32)[0] for k in range(n))\n"
                "print(len(b) - fi)\n"
                "open(p, 'wb').write(b[:fi])\n",
            &codi);
        EXPECT_EQ(0, codi) << s;
        return codi == 0 ? uint32_t(std::stoul(s)) : 0;
    }
};

// One diagonal across the south-west square: two triangles whose areas add up to the square's and
// whose union is the square; each record's area and perimeter are its rings'; the table gets a
// copy of both records of the split polygon with the population halved.
TEST_F(TallaPoligonTest, DiagonalSplitsASquare)
{
    Genera("graella");
    Arc({{0, 0}, {10, 10}});
    ASSERT_EQ(0, Talla({12}, {1}, 0, 2));
    EXPECT_EQ("OK\n", Comprova());
    ASSERT_EQ(6u, idx.n_poligons);
    EXPECT_EQ("50.0 50.0 0.0 True 6\n"
              "1 1 4 4 1\n",
              Geometria("g1, g5 = geom(1), geom(5)\n"
                        "print(round(g1.area, 9), round(g5.area, 9),"
                        " round(unary_union([g1, g5]).symmetric_difference(box(0, 0, 10, 10)).area, 9),"
                        " abs(rec(1)[5] - g1.area) < 1e-9 and abs(rec(5)[5] - g5.area) < 1e-9 and "
                        "abs(rec(1)[4] - g1.length) < 1e-9"
                        " and abs(rec(5)[4] - g5.length) < 1e-9, sides(12)[0] + sides(12)[1])\n"
                        "print(rec(1)[2], rec(5)[2], len(rings(1)[0][1]), len(rings(5)[0][1]), NP - 5)\n"));
    const std::string t = Taula();
    for (const char *r : {"ID_GRAFIC:  1\nN_ARCS:  3\nPOBLACIO:     500.00",
                          "ID_GRAFIC:  1\nN_ARCS:  3\nPOBLACIO:     250.00",
                          "ID_GRAFIC:  5\nN_ARCS:  3\nPOBLACIO:     500.00\nNOM: sw_a",
                          "ID_GRAFIC:  5\nN_ARCS:  3\nPOBLACIO:     250.00\nNOM: sw_b"})
        EXPECT_NE(std::string::npos, t.find(r)) << r << "\n" << t;
    // The table stays sorted: the new records at the end.
    EXPECT_EQ(t.rfind("ID_GRAFIC:  4"), t.find("ID_GRAFIC:  4"));
    EXPECT_LT(t.find("ID_GRAFIC:  4"), t.find("ID_GRAFIC:  5"));
}

// A path of two arcs, the second drawn backwards, from the west side to the south side: the
// directions follow the nodes, and the corner triangle becomes a polygon of its own.
TEST_F(TallaPoligonTest, PathOfTwoArcs)
{
    Genera("graella");
    Arc({{0, 10}, {5, 5}});
    Arc({{10, 0}, {5, 5}});
    const uint32_t a = idx.n_arcs - 2;
    ASSERT_EQ(0, Talla({a, a + 1}, {2}));
    EXPECT_EQ("OK\n", Comprova());
    EXPECT_EQ("50.0 50.0 0.0\n",
              Geometria("g1, g5 = geom(1), geom(5)\n"
                        "print(round(min(g1.area, g5.area), 9), round(max(g1.area, g5.area), 9),"
                        " round(unary_union([g1, g5]).symmetric_difference(box(0, 0, 10, 10)).area, 9))\n"));
}

// A closed arc inside a polygon: a new island polygon and a hole in the polygon; the same outside
// every polygon (tolerant): a hole of the universal polygon and an island.
TEST_F(TallaPoligonTest, ClosedArcMakesAnIsland)
{
    Genera("forat");
    Arc({{2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}});
    ASSERT_EQ(0, Talla({2}, {1}, 0, 2));
    EXPECT_EQ("OK\n", Comprova());
    EXPECT_EQ("796.0 4.0 100.0 (1, 3)\n",
              Geometria("print(round(geom(1).area, 9), round(geom(3).area, 9), round(geom(2).area, 9),"
                        " sides(2))\n"));
    const std::string t = Taula();
    EXPECT_NE(std::string::npos, t.find("ID_GRAFIC:  1\nN_ARCS:  3\nPOBLACIO:     796.00")) << t;
    EXPECT_NE(std::string::npos, t.find("ID_GRAFIC:  3\nN_ARCS:  1\nPOBLACIO:       4.00")) << t;

    Arc({{100, 100}, {100, 110}, {110, 110}, {110, 100}, {100, 100}});
    EXPECT_EQ(9, Talla({3}, {1}));
    ASSERT_EQ(0, Talla({3}, {1}, 0, 0xFFFFFFFFu, 0, 1));
    EXPECT_EQ("OK\n", Comprova());
    EXPECT_EQ("100.0 (0, 4) 2\n", Geometria("print(round(geom(4).area, 9), sides(3), rec(0)[0])\n"));
}

// The analysis alone, and refusals that leave every file as it was.
TEST_F(TallaPoligonTest, AnalysisAndRefusals)
{
    Genera("graella");
    Arc({{0, 0}, {10, 10}});
    Arc({{10, 10}, {15, 15}}); // ends inside the north-east square
    const auto abans = Fotografia();
    EXPECT_EQ(0, EsPotPartirPoligon(pol.c_str(), arc.c_str(), std::vector<uint32_t>{12}.data(),
                                    std::vector<uint32_t>{1}.data(), 1, &idx, 0, 0));
    // An open path with one end free: it splits nothing.
    EXPECT_EQ(9, Talla({13}, {1}));
    // An arc that has polygons on its sides already.
    EXPECT_EQ(1, Talla({8}, {1}));
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Costat_arc_ja_en_poligon)));
    // Beyond the arcs.
    EXPECT_EQ(1, Talla({99}, {1}));
    EXPECT_TRUE(HiHaCaixaQueConte(" >= "));
    EXPECT_EQ(abans, Fotografia());
    idx.n_poligons--;
    EXPECT_EQ(1, Talla({12}, {1}));
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::No_es_pot_continuar)));
    idx.n_poligons++;
    EXPECT_EQ(abans, Fotografia());
}

// From the outer ring to the hole: one path leaves each ring with one end (9, or 1 when tolerant);
// two paths between them cut the sliver they enclose out of the polygon.
TEST_F(TallaPoligonTest, PathsBetweenOuterRingAndHole)
{
    Genera("forat");
    Arc({{0, 0}, {10, 10}});
    Arc({{0, 0}, {5, 2}, {10, 10}});
    const auto abans = Fotografia();
    EXPECT_EQ(9, Talla({2}, {1}));
    EXPECT_EQ(1, Talla({2}, {1}, 0, 0xFFFFFFFFu, 0, 1));
    EXPECT_EQ(abans, Fotografia());
    ASSERT_EQ(0, Talla({2, 3}, {1, 1}, 0, 2));
    EXPECT_EQ("OK\n", Comprova());
    EXPECT_EQ("785.0 15.0 800.0 1\n",
              Geometria("g1, g3 = geom(1), geom(3)\n"
                        "print(round(g1.area, 9), round(g3.area, 9), round(unary_union([g1, g3]).area, 9),"
                        " rec(1)[2])\n"));
    const std::string t = Taula();
    EXPECT_NE(std::string::npos, t.find("ID_GRAFIC:  1\nN_ARCS:  4\nPOBLACIO:     785.00")) << t;
    EXPECT_NE(std::string::npos, t.find("ID_GRAFIC:  3\nN_ARCS:  2\nPOBLACIO:      15.00")) << t;
}

// The file checks of the analysis, each before any change.
TEST_F(TallaPoligonTest, FileChecks)
{
    Genera("graella");
    Arc({{0, 0}, {10, 10}});
    const auto abans = Fotografia();
    const std::string bo = pol;
    std::string bytes = Llegeix(Capa("rius.pol"));
    struct
    {
        const char *fitxer;
        int posicio; // byte changed in the copy, or -1
        char valor;
        std::string missatge;
    } casos[] = {
        {"rius.pox", -1, 0,
         Msg(msg_general::Extensio_fitxer_incorrecta_s, Nom(fs::path("capa") / "rius.pox"))},
        {"cap.pol", -1, 0, Msg(msg_general::No_puc_obrir_s, Nom(fs::path("capa") / "cap.pol"))},
        {"mal.pol", 4, '2', Msg(msg_general::Versio_fitxer_vector_no_suportada)},
        {"nt.pol", 7, 0x08, Msg(msg_general::Pol_grups_no_topologics)},
    };
    for (const auto &c : casos)
    {
        pol = Nom(fs::path("capa") / c.fitxer);
        if (c.posicio >= 0)
        {
            std::string b = bytes;
            b[c.posicio] = c.valor;
            std::ofstream(Capa(c.fitxer), std::ios::binary) << b;
        }
        ReiniciaCaixesMissatge();
        EXPECT_EQ(1, Talla({12}, {1})) << c.fitxer;
        EXPECT_TRUE(HiHaCaixaQueConte(c.missatge))
            << c.fitxer << ": " << (Caixes().empty() ? "" : Caixes()[0]);
        if (c.posicio >= 0) fs::remove(Capa(c.fitxer));
    }
    pol = bo;
    EXPECT_EQ(abans, Fotografia());
}

// In a file of self-contained polygons a closed arc inside a polygon that touches no ring becomes
// a hole of it; no polygon is added.
TEST_F(TallaPoligonTest, HoleInASelfContainedPolygon)
{
    fs::create_directories(dir / "capa");
    arc = Nom(fs::path("capa") / "rius.arc");
    pol = Nom(fs::path("capa") / "rius.pol");
    ASSERT_EQ(0, CreaCapaArcsBuida(arc.c_str(), "Rius", 3, 0, 0));
    ASSERT_EQ(0, CreaFitxerPoligonsBuit(pol.c_str(), arc.c_str(), "Illes", 3, 0));
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &idx));
    const std::vector<PUNT_2D> q = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    const uint32_t n = 5;
    ASSERT_EQ(0, EscriuPoligonDesDeAnells(pol.c_str(), arc.c_str(), q.data(), &n, 1, nullptr, nullptr,
                                          nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, &idx, nullptr));
    Arc({{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}});
    ASSERT_EQ(0, Talla({1}, {1}));
    EXPECT_EQ("OK\n", Comprova());
    EXPECT_EQ(2u, idx.n_poligons);
    EXPECT_EQ("96.0 2 96.0\n", Geometria("print(round(geom(1).area, 9), rec(1)[0], rec(1)[5])\n"));
}

// A polygon file whose last arc list lacks its padding (as written before polygon files were
// padded to the end) is split all the same, and ends padded afterwards.
TEST_F(TallaPoligonTest, PolygonFileWithoutTheLastPadding)
{
    Genera("graella");
    ASSERT_NE(0u, TreuFarcimentFinal());
    Arc({{0, 0}, {10, 10}});
    ASSERT_EQ(0, Talla({12}, {1}, 0, 2)) << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ("OK\n", Comprova());
    ASSERT_EQ(6u, idx.n_poligons);
    EXPECT_EQ(0u, fs::file_size(dir / "capa" / "rius.pol") % 8);
}

// A layer written by the emancipation, whose last arc list (4 entries, 20 bytes) is padded like
// the others: the file ends on the 8-byte boundary and is split as any other (an unpadded one was
// refused as modified on disk). Its source, a short file of before the padding, opens as well.
TEST_F(TallaPoligonTest, EmancipatedLayerEndsPaddedAndIsSplit)
{
    Genera("graella");
    ASSERT_NE(0u, TreuFarcimentFinal());
    std::string font = Nom(fs::path("capa") / "rius"), nou = Nom(fs::path("capa") / "nou");
    const std::string rel = Nom(fs::path("capa") / "riusP.rel");
    EscriuCadenaINI("OVERVIEW:ASPECTES_TECNICS", "ArcSource", "rius.arc", rel.c_str());
    EscriuCadenaINI(nullptr, nullptr, nullptr, nullptr);
    PARAMETRES_EMANCIPACIO e{font.data(), font.data(), nou.data(), nou.data()};
    ASSERT_EQ(0u, EmancipaCapaPoligons(&e)) << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ(0u, fs::file_size(Capa("nou.pol")) % 8);
    AlliberaIndexTopologic(&idx);
    idx = INDEX_TOPOLOGIC{};
    pol = nou + ".pol";
    arc = nou + ".arc";
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &idx));
    Arc({{0, 0}, {10, 10}});
    KxGravadoraBuida();
    ASSERT_EQ(0, Talla({12}, {1}, 0, 2)) << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ("OK\n", Comprova("nou"));
    EXPECT_EQ(6u, idx.n_poligons);
    EXPECT_EQ(0u, fs::file_size(Capa("nou.pol")) % 8);
}

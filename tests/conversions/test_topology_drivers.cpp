// Topologies from line layers in one call: two crossing ".vec" line layers against shapely's
// noding of the same lines, the intersection strategies, inputs without lines, polygon results
// labelled from polygon layers, the overlay (a frame, polygon inputs) and the run that only cuts
// long lines.
#include "topo/polygon_fixture.h"
#include "topogen/vec_text.h"

#include "odbc/condition_sets.h"
#include "rel/polygon_arc_source.h"
#include "shp/shapefile_import.h"
#include "topo/vec_layers.h"
#include "topogen/micro_polygons.h"
#include "conversions/topology_drivers.h"

#include <fstream>
#include <map>
#include <sstream>

using namespace kxtopo_prova;

namespace
{
class DriversTopologiaTest : public TopoTest
{
  protected:
    // A ".vec" text of the lines (labels 1, 2, ...) with its ".dvc".
    void Vec(const std::string &nom, const std::vector<LINIA> &linies, const std::string &tipus = "line",
             const std::string &unitats = "m")
    {
        Escriu(dir / (nom + ".vec"), kxtopogen::TextVec(linies));
        EscriuTextWindows(dir / (nom + ".dvc"),
                          "file title  : linies\nid type     : long\nfile type   : ascii\nobject type : " +
                              tipus + "\nref. system : plane\nref. units  : " + unitats +
                              "\nunit dist.  : 1\nmin. X      : 0\n"
                              "max. X      : 100\nmin. Y      : 0\nmax. Y      : 100\npos'n error : unknown\n"
                              "resolution  : unknown\n");
    }

    // "arcs N length L" of an arc file, and the same of shapely's noding of the lines given.
    std::string Arcs(const std::string &arc)
    {
        int c = -1;
        std::string s =
            Python("import struct\n"
                   "d = open('" +
                       (dir / arc).string() +
                       "', 'rb').read()\n"
                       "n, = struct.unpack_from('<I', d, 40)\n"
                       "t = sum(struct.unpack_from('<4dIIIId', d, 48 + 56 * k)[8] for k in range(n))\n"
                       "print('arcs %d length %.9f' % (n, t))\n",
                   &c);
        EXPECT_EQ(0, c) << s;
        return s;
    }
    // The lines as a Python list of lists of (x, y).
    static std::string LiniesPython(const std::vector<LINIA> &linies)
    {
        std::string l = "[";
        for (const LINIA &x : linies)
        {
            l += "[";
            for (const PUNT_2D &q : x)
                l += "(" + std::to_string(q.x) + "," + std::to_string(q.y) + "),";
            l += "],";
        }
        l += "]";
        return l;
    }
    std::string Noding(const std::vector<LINIA> &linies)
    {
        const std::string l = LiniesPython(linies);
        int c = -1;
        std::string s = Python("from shapely.geometry import MultiLineString\n"
                               "from shapely.ops import unary_union\n"
                               "u = unary_union(MultiLineString(" +
                                   l +
                                   "))\n"
                                   "print('arcs %d length %.9f' % (len(u.geoms), u.length))\n",
                               &c);
        EXPECT_EQ(0, c) << s;
        return s;
    }
};

TEST_F(DriversTopologiaTest, CrossingLineLayersBecomeTheArcsShapelyNodes)
{
    std::vector<LINIA> a = {{{0, 0}, {50, 10}, {100, 0}}, {{0, 50}, {100, 50}}};
    std::vector<LINIA> b = {{{10, -10}, {20, 80}}, {{60, -5}, {70, 40}, {80, 90}}};
    Vec("a", a);
    Vec("b", b);
    std::vector<LINIA> totes = a;
    totes.insert(totes.end(), b.begin(), b.end());
    std::string esperat = Noding(totes);
    std::string ea = Nom("a.vec"), eb = Nom("b.vec");
    const char *entrades[] = {ea.c_str(), eb.c_str()};
    for (uint8_t flags : {0, TOPOLOGIA_PARELLES, TOPOLOGIA_ESCOMBRAT,
                          TOPOLOGIA_PARELLES | TOPOLOGIA_ESCOMBRAT, TOPOLOGIA_SENSE_AJUST})
    {
        SCOPED_TRACE(static_cast<int>(flags));
        std::string r = "r" + std::to_string(flags);
        ASSERT_EQ(0, CreaTopologiaCompleta(Nom(r + ".arc").c_str(), entrades, 2, nullptr, flags))
            << (Caixes().empty() ? "" : Caixes().back());
        EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
        EXPECT_EQ(esperat, Arcs(r + ".arc"));
        for (const char *ext : {".nod", "A.dbf", "A.rel", "N.dbf"})
            EXPECT_TRUE(fs::exists(dir / (r + ext))) << ext;
    }
}

TEST_F(DriversTopologiaTest, NoInputAndNoLines)
{
    // No input: 1 and no message.
    EXPECT_EQ(1, CreaTopologiaCompleta(Nom("r.arc").c_str(), nullptr, 0, nullptr, 0));
    EXPECT_TRUE(Caixes().empty());

    // An input without lines: the count and the deletion, no result left.
    Escriu(dir / "buit.vec", "0 0\r\n");
    EscriuTextWindows(
        dir / "buit.dvc",
        "file title  : buit\nid type     : long\nfile type   : ascii\nobject type : line\n"
        "ref. system : plane\nref. units  : m\nunit dist.  : 1\nmin. X      : 0\n"
        "max. X      : 1\nmin. Y      : 0\nmax. Y      : 1\npos'n error : ?\nresolution  : ?\n");
    std::string e = Nom("buit.vec");
    const char *entrades[] = {e.c_str()};
    EXPECT_EQ(1, CreaTopologiaCompleta(Nom("r.arc").c_str(), entrades, 1, nullptr, 0));
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(Msg(msg_general::T_Nombre_objectes_grafics) + " = 0. " +
                  Msg(msg_general::Fitxer_sera_esborrat) + "\n",
              Caixes().back());
    EXPECT_FALSE(fs::exists(dir / "r.arc"));
}

TEST_F(DriversTopologiaTest, LinesCutOnlyAtTheMaximumVertexCount)
{
    LINIA llarga;
    for (int i = 0; i < 25; i++)
        llarga.push_back({4.0 * i, (i % 2) * 3.0});
    // Two lines that cross stay two arcs: nothing is intersected.
    Vec("l", {llarga, {{0, -10}, {0, 10}}, {{50, -20}, {50, 20}}});
    ASSERT_EQ(0u, CreaArcsDesDeVec(Nom("l.vec").c_str(), Nom("net.arc").c_str(), "A", "A"));
    std::string e = Nom("l.vec");
    const char *entrades[] = {e.c_str()};
    ASSERT_EQ(0, CreaTopologiaSenseInterseccions(Nom("r.arc").c_str(), entrades, 1, 10, 1))
        << (Caixes().empty() ? "" : Caixes().back());
    // 25 vertices in pieces of at most 10 sharing their ends: 10, 10, 7; the crossing line stays whole.
    int c = -1;
    std::string s =
        Python("import struct\n"
               "d = open('" +
                   (dir / "r.arc").string() +
                   "', 'rb').read()\n"
                   "n, = struct.unpack_from('<I', d, 40)\n"
                   "print(sorted(struct.unpack_from('<4dIIIId', d, 48 + 56 * k)[4] for k in range(n)))\n",
               &c);
    EXPECT_EQ("[2, 2, 7, 10, 10]\n", s);

    // An arc layer without the topological-structure flag is refused.
    KxGravadoraBuida();
    std::string net = Nom("net.arc");
    const char *arcs[] = {net.c_str()};
    EXPECT_EQ(1, CreaTopologiaSenseInterseccions(Nom("t.arc").c_str(), arcs, 1, 10, 1));
    ASSERT_FALSE(Caixes().empty());
    EXPECT_NE(std::string::npos, Caixes().back().find(Msg(msg_general::Arcs_sense_estructura_topologica)));
    EXPECT_FALSE(fs::exists(dir / "t.arc"));
}
} // namespace

namespace
{
class PoligonsPerCampTest : public DriversTopologiaTest
{
};

TEST_F(PoligonsPerCampTest, PolygonsOfOneValueBecomeOne)
{
    // A grid of 3 x 3 cells of side 40; the cell with identifier 5 is "B", the others "A".
    std::vector<LINIA> l;
    for (int i = 0; i <= 3; i++)
        for (int j = 0; j < 3; j++)
        {
            l.push_back({{40.0 * j, 40.0 * i}, {40.0 * j + 40, 40.0 * i}});
            l.push_back({{40.0 * i, 40.0 * j}, {40.0 * i, 40.0 * j + 40}});
        }
    Vec("graella", l);
    std::string e = Nom("graella.vec");
    const char *entrades[] = {e.c_str()};
    ASSERT_EQ(0, CreaTopologiaCompleta(Nom("g_a.arc").c_str(), entrades, 1, nullptr, 0))
        << (Caixes().empty() ? "" : Caixes().back());
    ASSERT_EQ(0u, CreaPoligonsDesDeArcs(Nom("g.pol").c_str(), Nom("g_a").c_str(), 0));
    int c = -1;
    std::string ids = Python("from dbfread import DBF\n"
                             "t = DBF('" +
                                 (dir / "gP.dbf").string() +
                                 "', load=True)\n"
                                 "print(len(t.fields), ' '.join(str(r['ID_GRAFIC']) for r in t.records))\n",
                             &c);
    ASSERT_EQ(0, c) << ids;
    std::istringstream s(ids);
    uint32_t n_camps = 0;
    s >> n_camps;
    std::vector<std::string> args = {(dir / "gP.dbf").string(), "NOM", "4"};
    for (std::string id; s >> id;)
        args.push_back(id == "0" ? "" : id == "5" ? "B" : "A");
    std::string sortida;
    ASSERT_TRUE(Eina("../topogen/add_dbf_field.py", args, &sortida)) << sortida;

    ASSERT_EQ(
        0, CiclaPoligonsPerCamp(Nom("r.pol").c_str(), Nom("g.pol").c_str(), static_cast<uint16_t>(n_camps)))
        << (Caixes().empty() ? "" : Caixes().back());
    std::string r =
        Python("import struct\n"
               "from dbfread import DBF\n"
               "d = open('" +
                   (dir / "r.pol").string() +
                   "', 'rb').read()\n"
                   "a = open('" +
                   (dir / "r.arc").string() +
                   "', 'rb').read()\n"
                   "n, = struct.unpack_from('<I', d, 40)\n"
                   "na, = struct.unpack_from('<I', a, 40)\n"
                   "areas = sorted(abs(struct.unpack_from('<4dIIIIdd', d, 48 + 8 * na + 64 * p)[9])"
                   " for p in range(1, n))\n"
                   "t = DBF('" +
                   (dir / "rP.dbf").string() +
                   "', load=True)\n"
                   "print(areas, len(t.records), 'NOM' in t.field_names)\n",
               &c);
    // One polygon for each value, and polygon 0; the grouping field is not carried over.
    EXPECT_EQ("[1600.0, 12800.0] 3 False\n", r);
    char arcs[MIDA_CAMI];
    ASSERT_NE('\0', *DonaFitxerArcsDePoligons(arcs, Nom("r.pol").c_str()));
    std::string a = arcs;
    EXPECT_EQ("r.arc", a.substr(a.find_last_of("\\/") + 1));

    // A field the table does not have.
    KxGravadoraBuida();
    EXPECT_EQ(1, CiclaPoligonsPerCamp(Nom("s.pol").c_str(), Nom("g.pol").c_str(), 99));
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(Msg(msg_general::Camp_no_existeix_taula), Caixes().back());
    EXPECT_FALSE(fs::exists(dir / "s.pol"));
}
} // namespace

namespace
{
class MicroPoligonsTest : public DriversTopologiaTest
{
  protected:
    // "g.pol" has arcs of its own, "g.arc", and its nine cells of 1600 each.
    void NouCellesAmbArcsPropis()
    {
        char arcs[MIDA_CAMI];
        ASSERT_NE('\0', *DonaFitxerArcsDePoligons(arcs, Nom("g.pol").c_str()));
        std::string propis = arcs;
        EXPECT_EQ("g.arc", propis.substr(propis.find_last_of("\\/") + 1));
        EXPECT_EQ("[1600.0, 1600.0, 1600.0, 1600.0, 1600.0, 1600.0, 1600.0, 1600.0, 1600.0]\n",
                  Arees("g.pol", "g.arc"));
    }
    // Polygons under an area of 100 go, with no field chosen for the logical links or merged arcs.
    static CONDICIO_POLIGONS PerArea100()
    {
        CONDICIO_POLIGONS c{};
        c.criteris_eliminacio = ELIMINA_PER_AREA;
        c.llindar_area = 100;
        c.camp_enllac_logic = c.camp_logic = c.camp_enllac_arc_fusio = c.camp_arc_fusio =
            static_cast<uint32_t>(-1);
        return c;
    }

    // A grid of 3 x 3 cells of side 40 whose corner cell at the origin is cut by a small triangle
    // (area 12.5); the table gets a NOM different for each polygon.
    void Capa()
    {
        std::vector<LINIA> l = {{{0, 5}, {5, 0}}};
        for (int i = 0; i <= 3; i++)
            for (int j = 0; j < 3; j++)
            {
                l.push_back({{40.0 * j, 40.0 * i}, {40.0 * j + 40, 40.0 * i}});
                l.push_back({{40.0 * i, 40.0 * j}, {40.0 * i, 40.0 * j + 40}});
            }
        Vec("graella", l);
        std::string e = Nom("graella.vec");
        const char *entrades[] = {e.c_str()};
        ASSERT_EQ(0, CreaTopologiaCompleta(Nom("g_a.arc").c_str(), entrades, 1, nullptr, 0))
            << (Caixes().empty() ? "" : Caixes().back());
        ASSERT_EQ(0u, CreaPoligonsDesDeArcs(Nom("g.pol").c_str(), Nom("g_a").c_str(), 0));
        int c = -1;
        std::string ids = Python("from dbfread import DBF\n"
                                 "t = DBF('" +
                                     (dir / "gP.dbf").string() +
                                     "', load=True)\n"
                                     "print(' '.join(str(r['ID_GRAFIC']) for r in t.records))\n",
                                 &c);
        ASSERT_EQ(0, c) << ids;
        std::istringstream s(ids);
        std::vector<std::string> args = {(dir / "gP.dbf").string(), "NOM", "4"};
        for (std::string id; s >> id;)
            args.push_back(id == "0" ? "" : "c" + id);
        std::string sortida;
        ASSERT_TRUE(Eina("../topogen/add_dbf_field.py", args, &sortida)) << sortida;
    }

    std::string Arees(const std::string &pol, const std::string &arc)
    {
        int c = -1;
        std::string r = Python(
            "import struct\n"
            "d = open('" +
                (dir / pol).string() +
                "', 'rb').read()\n"
                "a = open('" +
                (dir / arc).string() +
                "', 'rb').read()\n"
                "n, = struct.unpack_from('<I', d, 40)\n"
                "na, = struct.unpack_from('<I', a, 40)\n"
                "print(sorted(round(abs(struct.unpack_from('<4dIIIIdd', d, 48 + 8 * na + 64 * p)[9]), 6)"
                " for p in range(1, n)))\n",
            &c);
        EXPECT_EQ(0, c) << r;
        return r;
    }

    static std::vector<std::string> Noms(const std::map<std::string, std::string> &contingut)
    {
        std::vector<std::string> n;
        for (const auto &[nom, bytes] : contingut)
            n.push_back(nom);
        return n;
    }
    std::vector<std::string> Noms() const { return Noms(Contingut()); }

    std::map<std::string, std::string> Contingut() const
    {
        std::map<std::string, std::string> c;
        for (const auto &e : fs::directory_iterator(dir))
        {
            if (e.is_directory()) continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            c[e.path().filename().string()] = s.str();
        }
        return c;
    }
};

TEST_F(MicroPoligonsTest, SmallPolygonsJoinTheirNeighbour)
{
    Capa();
    EXPECT_EQ("[12.5, 1587.5, 1600.0, 1600.0, 1600.0, 1600.0, 1600.0, 1600.0, 1600.0, 1600.0]\n",
              Arees("g.pol", "g_a.arc"));
    auto abans = Contingut();
    CONDICIO_POLIGONS c = PerArea100();
    ASSERT_EQ(0, EliminaMicroPoligons(Nom("g.pol").c_str(), &c)) << (Caixes().empty() ? "" : Caixes().back());
    // The layer now has arcs of its own, holding only the boundaries left.
    ASSERT_NO_FATAL_FAILURE(NouCellesAmbArcsPropis());
    // The 24 sides of the cells, two of them still cut where the triangle met them.
    EXPECT_EQ("26\n", Python("import struct\nprint(struct.unpack_from('<I', open('" +
                             (dir / "g.arc").string() + "', 'rb').read(), 40)[0])\n"));
    auto despres = Contingut();
    // The arcs it was built on, another layer's, as they were; no temporary layer left.
    for (const char *n : {"g_a.arc", "g_a.nod", "g_aA.dbf", "g_aA.rel"})
        EXPECT_TRUE(abans[n] == despres[n]) << n;
    EXPECT_NE(abans["g.pol"], despres["g.pol"]);
    for (const auto &[nom, bytes] : despres)
        EXPECT_TRUE(abans.count(nom) || nom.rfind("g", 0) == 0) << nom;
    for (const auto &[nom, bytes] : despres)
        EXPECT_NE(0u, nom.rfind("MCP", 0)) << nom;

    // No criterion chosen: the message, and the layer as it was.
    KxGravadoraBuida();
    CONDICIO_POLIGONS cap{};
    EXPECT_EQ(0, EliminaMicroPoligons(Nom("g.pol").c_str(), &cap));
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(Msg(msg_general::Cap_criteri_eliminacio), Caixes().back());
    EXPECT_EQ(despres, Contingut());
}

// A layer whose arcs are already its own keeps them under its name, run after run.
TEST_F(MicroPoligonsTest, ALayerWithItsOwnArcsKeepsTheirName)
{
    Capa();
    CONDICIO_POLIGONS c = PerArea100();
    ASSERT_EQ(0, EliminaMicroPoligons(Nom("g.pol").c_str(), &c)) << ::testing::PrintToString(Caixes());
    std::vector<std::string> abans = Noms();
    ASSERT_EQ(0, EliminaMicroPoligons(Nom("g.pol").c_str(), &c)) << ::testing::PrintToString(Caixes());
    ASSERT_NO_FATAL_FAILURE(NouCellesAmbArcsPropis());
    // The same files as before the second run: no layer under a made name, no temporary one.
    EXPECT_EQ(abans, Noms());
}

// A failure in the last step (the layer made self-contained) leaves every file as it was, whether
// the layer's arcs are another layer's or its own.
TEST_F(MicroPoligonsTest, AFailureInTheLastStepLosesNothing)
{
    Capa();
    CONDICIO_POLIGONS c = PerArea100();
    for (const char *cas : {"arcs of another layer", "own arcs"})
    {
        SCOPED_TRACE(cas);
        // A node file under the first name the new layer would be written under: that step
        // cannot start.
        ReiniciaNomsUnics();
        Escriu(dir / "g0000.nod", "");
        auto abans = Contingut();
        KxGravadoraBuida();
        EXPECT_EQ(1, EliminaMicroPoligons(Nom("g.pol").c_str(), &c));
        EXPECT_EQ(std::vector<std::string>{Msg(msg_general::No_puc_crear_temporal_s, "g????.pol")}, Caixes());
        auto despres = Contingut();
        EXPECT_EQ(Noms(abans), Noms(despres));
        for (const auto &[nom, bytes] : abans)
            EXPECT_TRUE(despres.count(nom) && despres[nom] == bytes) << nom;
        fs::remove(dir / "g0000.nod");
        // The second case: the same layer after a run that gave it its own arcs.
        ASSERT_EQ(0, EliminaMicroPoligons(Nom("g.pol").c_str(), &c)) << ::testing::PrintToString(Caixes());
    }
}
} // namespace

namespace
{
TEST_F(DriversTopologiaTest, OverlayOfLayersOfOneKind)
{
    std::vector<LINIA> a = {{{0, 0}, {50, 10}, {100, 0}}, {{0, 50}, {100, 50}}};
    std::vector<LINIA> b = {{{10, -10}, {20, 80}}, {{60, -5}, {70, 40}, {80, 90}}};
    Vec("a", a);
    Vec("b", b);
    std::vector<LINIA> totes = a;
    totes.insert(totes.end(), b.begin(), b.end());
    std::string ea = Nom("a.vec"), eb = Nom("b.vec");
    const char *entrades[] = {ea.c_str(), eb.c_str()};
    ASSERT_EQ(0, SuperposaCapesEnPoligons(Nom("r.arc").c_str(), entrades, 2, nullptr, 0, nullptr, 1, 0x8000))
        << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ(Noding(totes), Arcs("r.arc"));

    // Points.
    Vec("p", {{{1, 1}}, {{2, 2}}}, "point");
    Vec("q", {{{3, 3}}}, "point");
    std::string ep = Nom("p.vec"), eq = Nom("q.vec");
    const char *punts[] = {ep.c_str(), eq.c_str()};
    ASSERT_EQ(0, SuperposaCapesEnPoligons(Nom("s.pnt").c_str(), punts, 2, nullptr, 0, nullptr, 1, 0))
        << (Caixes().empty() ? "" : Caixes().back());
    int c = -1;
    std::string s = Python("import struct\nd = open('" + (dir / "s.pnt").string() +
                               "', 'rb').read()\nprint(struct.unpack_from('<I', d, 40)[0])\n",
                           &c);
    EXPECT_EQ("3\n", s);

    // Inputs of different kinds; a raster extra layer that cannot be read; a polygon result.
    std::string es = Nom("s.pnt");
    const char *mixtes[] = {ea.c_str(), es.c_str()};
    KxGravadoraBuida();
    EXPECT_EQ(1, SuperposaCapesEnPoligons(Nom("t.arc").c_str(), mixtes, 2, nullptr, 0, nullptr, 1, 0));
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(Msg(msg_general::Extensio_fitxer_incorrecta_s, es), Caixes().back());
    for (const char *r : {"t.pol", "t.arc"})
    {
        KxGravadoraBuida();
        EXPECT_EQ(
            1, SuperposaCapesEnPoligons(Nom(r).c_str(), entrades, 2, Nom("x.img").c_str(), 0, nullptr, 1, 0));
        ASSERT_FALSE(Caixes().empty());
        EXPECT_NE(std::string::npos, Caixes().front().find(Nom("x.img"))) << Caixes().front();
    }
    EXPECT_FALSE(fs::exists(dir / "t.arc"));
    EXPECT_FALSE(fs::exists(dir / "t.pol"));
    // The temporary zone layer went with the failure.
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_EQ(std::string::npos, e.path().filename().string().find("MRC")) << e.path();
}

TEST_F(DriversTopologiaTest, OverlayInsideAFrame)
{
    // A frame square 0..100 and lines that cross it.
    Vec("marc", {{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}});
    std::string ev = Nom("marc.vec");
    const char *vores[] = {ev.c_str()};
    ASSERT_EQ(0, CreaTopologiaCompleta(Nom("marc_a.arc").c_str(), vores, 1, nullptr, 0));
    ASSERT_EQ(0u, CreaPoligonsDesDeArcs(Nom("marc.pol").c_str(), Nom("marc_a").c_str(), 0));
    Vec("l", {{{-50, 50}, {150, 50}}, {{50, -50}, {50, 150}}});
    std::string el = Nom("l.vec"), em = Nom("marc.pol");
    const char *entrades[] = {el.c_str()};
    ASSERT_EQ(0,
              SuperposaCapesEnPoligons(Nom("r.arc").c_str(), entrades, 1, em.c_str(), 0, nullptr, 1, 0x8000))
        << (Caixes().empty() ? "" : Caixes().back());
    // The lines cut to the frame, as shapely nodes the clipped lines; the frame is no content.
    EXPECT_EQ(Noding({{{0, 50}, {100, 50}}, {{50, 0}, {50, 100}}}), Arcs("r.arc"));
}
} // namespace

namespace
{
TEST_F(DriversTopologiaTest, DegreesSnapAtTheDegreeTolerance)
{
    // Two lines whose ends lie 5e-6 apart: one node in metres, two in degrees.
    std::vector<LINIA> l = {{{0, 0}, {1, 0}}, {{1.000005, 0}, {2, 1}}};
    for (const char *unitats : {"m", "\xB0"})
    {
        SCOPED_TRACE(unitats);
        std::string nom = std::string("u") + (unitats[0] == 'm' ? "m" : "g");
        Vec(nom, l, "line", unitats);
        std::string e = Nom(nom + ".vec");
        const char *entrades[] = {e.c_str()};
        ASSERT_EQ(
            0, CreaTopologiaCompleta(Nom(nom + "_r.arc").c_str(), entrades, 1, nullptr, TOPOLOGIA_PARELLES))
            << (Caixes().empty() ? "" : Caixes().back());
        int c = -1;
        std::string s = Python("import struct\nd = open('" + (dir / (nom + "_r.nod")).string() +
                                   "', 'rb').read()\nprint(struct.unpack_from('<I', d, 40)[0])\n",
                               &c);
        EXPECT_EQ(unitats[0] == 'm' ? "3\n" : "4\n", s);
    }
}
} // namespace

namespace
{
class EtiquetatgeTest : public DriversTopologiaTest
{
  protected:
    // The file name of a path as the layers name it.
    static std::string NomDe(const std::string &cami) { return cami.substr(cami.find_last_of("\\/") + 1); }

    // A polygon layer `nom` (its ".arc" from the lines of `linies_arcs`, its ".pol" built from
    // `font_pol`'s arcs, by default its own) whose field NAME holds the name of each polygon given
    // by its rounded area.
    void Poligons(const std::string &nom, const std::vector<LINIA> &linies, const std::string &noms,
                  const std::vector<LINIA> *linies_pol = nullptr, const std::string &unitats = "m")
    {
        Vec(nom + "_l", linies, "line", unitats);
        std::string e = Nom(nom + "_l.vec");
        const char *entrades[] = {e.c_str()};
        ASSERT_EQ(0, CreaTopologiaCompleta(Nom(nom + ".arc").c_str(), entrades, 1, nullptr, 0));
        std::string font = nom;
        if (linies_pol)
        {
            font = nom + "_p";
            Vec(font + "_l", *linies_pol);
            std::string ep = Nom(font + "_l.vec");
            const char *ents[] = {ep.c_str()};
            ASSERT_EQ(0, CreaTopologiaCompleta(Nom(font + ".arc").c_str(), ents, 1, nullptr, 0));
        }
        ASSERT_EQ(0u, CreaPoligonsDesDeArcs(Nom(nom + ".pol").c_str(), Nom(font).c_str(), 0));
        char arcs[MIDA_CAMI];
        ASSERT_NE('\0', *DonaFitxerArcsDePoligons(arcs, Nom(nom + ".pol").c_str()));
        int c = -1;
        std::string valors =
            Python("import struct\nfrom dbfread import DBF\n"
                   "d = open('" +
                       (dir / (nom + ".pol")).string() +
                       "', 'rb').read()\n"
                       "a = open('" +
                       (dir / NomDe(arcs)).string() +
                       "', 'rb').read()\n"
                       "n, = struct.unpack_from('<I', d, 40)\n"
                       "na, = struct.unpack_from('<I', a, 40)\n"
                       "ar = {p: round(abs(struct.unpack_from('<4dIIIIdd', d, 48 + 8 * na + 64 * p)[9]))"
                       " for p in range(1, n)}\n"
                       "m = " +
                       noms +
                       "\n"
                       "t = DBF('" +
                       (dir / (nom + "P.dbf")).string() +
                       "', load=True)\n"
                       "print(' '.join(m.get(ar.get(r['ID_GRAFIC'], -1), '-') for r in t.records))\n",
                   &c);
        ASSERT_EQ(0, c) << valors;
        std::istringstream s(valors);
        std::vector<std::string> args = {(dir / (nom + "P.dbf")).string(), "NAME", "4"};
        for (std::string v; s >> v;)
            args.push_back(v == "-" ? "" : v);
        std::string sortida;
        ASSERT_TRUE(Eina("../topogen/add_dbf_field.py", args, &sortida)) << sortida;
    }

    // The field names of a table, in their order.
    std::vector<std::string> NomsCamps(const std::string &dbf)
    {
        int c = -1;
        std::string r = Python("from dbfread import DBF\n"
                               "print(' '.join(DBF('" +
                                   (dir / dbf).string() + "').field_names))\n",
                               &c);
        EXPECT_EQ(0, c) << r;
        std::istringstream s(r);
        std::vector<std::string> camps;
        for (std::string x; s >> x;)
            camps.push_back(x);
        return camps;
    }

    // Sorted "(area, name from the first layer, name from the second)" of the polygons of `pol`.
    std::string Etiquetes(const std::string &pol)
    {
        char arcs[MIDA_CAMI];
        EXPECT_NE('\0', *DonaFitxerArcsDePoligons(arcs, Nom(pol + ".pol").c_str()));
        int c = -1;
        std::string r =
            Python("import struct\nfrom dbfread import DBF\n"
                   "d = open('" +
                       (dir / (pol + ".pol")).string() +
                       "', 'rb').read()\n"
                       "a = open('" +
                       (dir / NomDe(arcs)).string() +
                       "', 'rb').read()\n"
                       "n, = struct.unpack_from('<I', d, 40)\n"
                       "na, = struct.unpack_from('<I', a, 40)\n"
                       "t = DBF('" +
                       (dir / (pol + "P.dbf")).string() +
                       "', load=True)\n"
                       "f = [x for x in t.field_names if x.startswith('NAME')]\n"
                       "v = {r['ID_GRAFIC']: tuple((r[x] or '').strip() for x in f) for r in t.records}\n"
                       "print(len(f), sorted((round(abs(struct.unpack_from('<4dIIIIdd', d, 48 + 8 * na + 64 "
                       "* p)[9]), 6),)"
                       " + v.get(p, ()) for p in range(1, n)))\n",
                   &c);
        EXPECT_EQ(0, c) << r;
        return r;
    }

    // The same from shapely: the faces of the noded lines, named by the polygons containing them.
    std::string Esperat(const std::vector<LINIA> &linies, const std::string &poligons_a,
                        const std::string &poligons_b, bool sense_no_coberts)
    {
        std::string l = "[";
        for (const LINIA &x : linies)
        {
            l += "[";
            for (const PUNT_2D &q : x)
                l += "(" + std::to_string(q.x) + "," + std::to_string(q.y) + "),";
            l += "],";
        }
        l += "]";
        int c = -1;
        std::string r = Python("from shapely.geometry import MultiLineString, Polygon\n"
                               "from shapely.ops import unary_union, polygonize\n"
                               "A = " +
                                   poligons_a + "\nB = " + poligons_b +
                                   "\n"
                                   "def nom(capa, p):\n"
                                   "    for k, g in capa:\n"
                                   "        if Polygon(g).contains(p): return k\n"
                                   "    return ''\n"
                                   "res = []\n"
                                   "for f in polygonize(unary_union(MultiLineString(" +
                                   l +
                                   "))):\n"
                                   "    p = f.representative_point()\n"
                                   "    e = (round(f.area, 6), nom(A, p), nom(B, p))\n"
                                   "    if " +
                                   (sense_no_coberts ? "e[1] or e[2]" : "True") +
                                   ": res.append(e)\n"
                                   "print(2, sorted(res))\n",
                               &c);
        EXPECT_EQ(0, c) << r;
        return r;
    }
};

TEST_F(EtiquetatgeTest, CompleteTopologyLabelledFromTwoPolygonLayers)
{
    // A: a square split at x = 30; B: a square across A's corner.
    std::vector<LINIA> a = {{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}, {{30, 0}, {30, 100}}};
    std::vector<LINIA> b = {{{60, 60}, {160, 60}, {160, 160}, {60, 160}, {60, 60}}};
    Poligons("pa", a, "{3000: 'L', 7000: 'R'}");
    Poligons("pb", b, "{10000: 'Q'}");
    std::string ea = Nom("pa.arc"), eb = Nom("pb.arc");
    const char *entrades[] = {ea.c_str(), eb.c_str()};
    std::vector<LINIA> totes = a;
    totes.insert(totes.end(), b.begin(), b.end());
    std::string esperat =
        Esperat(totes, "[('L', [(0,0),(30,0),(30,100),(0,100)]), ('R', [(30,0),(100,0),(100,100),(30,100)])]",
                "[('Q', [(60,60),(160,60),(160,160),(60,160)])]", true);
    for (const char *r : {"r.pol", "s.POL"})
    {
        SCOPED_TRACE(r);
        KxGravadoraBuida();
        ASSERT_EQ(0, CreaTopologiaCompleta(Nom(r).c_str(), entrades, 2, nullptr, 0))
            << (Caixes().empty() ? "" : Caixes().back());
        EXPECT_EQ(esperat, Etiquetes(std::string(r).substr(0, 1)));
    }
    // No label, cleaning or grouping layer left behind.
    for (const auto &e : fs::directory_iterator(dir))
    {
        std::string n = e.path().filename().string();
        for (const char *t : {"ETI", "MCP", "CICLAR3$", "MAR"})
            EXPECT_NE(0u, n.rfind(t, 0)) << n;
    }
}

// A face enclosed by two layers that neither covers (the court of a U closed by a bar): the
// result's polygon file ends on the 8-byte boundary of its arc lists.
TEST_F(EtiquetatgeTest, PolygonFileOfACourtBetweenTwoLayersEndsPadded)
{
    std::vector<LINIA> a = {
        {{0, 0}, {30, 0}, {30, 70}, {70, 70}, {70, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}};
    std::vector<LINIA> b = {{{0, -20}, {100, -20}, {100, 0}, {0, 0}, {0, -20}}};
    Poligons("pa", a, "{7200: 'U'}");
    Poligons("pb", b, "{2000: 'B'}");
    std::string ea = Nom("pa.arc"), eb = Nom("pb.arc");
    const char *entrades[] = {ea.c_str(), eb.c_str()};
    ASSERT_EQ(0, CreaTopologiaCompleta(Nom("r.pol").c_str(), entrades, 2, nullptr, 0))
        << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ(0u, fs::file_size(dir / "r.pol") % 8);
}

// Line layers alone have no polygons to label from: a polygon result keeps every face of the
// lines, without attributes.
TEST_F(EtiquetatgeTest, PolygonsOfLineLayersAloneStayUnlabelled)
{
    std::vector<LINIA> a = {{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}, {{30, -10}, {30, 110}}};
    std::vector<LINIA> b = {{{-10, 60}, {110, 60}}};
    Vec("la", a);
    Vec("lb", b);
    std::string ea = Nom("la.vec"), eb = Nom("lb.vec");
    const char *entrades[] = {ea.c_str(), eb.c_str()};
    std::vector<LINIA> totes = a;
    totes.insert(totes.end(), b.begin(), b.end());
    int c = -1;
    const std::string l = LiniesPython(totes);
    std::string esperat = Python("from shapely.geometry import MultiLineString\n"
                                 "from shapely.ops import unary_union, polygonize\n"
                                 "print(0, sorted((round(f.area, 6),) for f in polygonize(unary_union("
                                 "MultiLineString(" +
                                     l + ")))))\n",
                                 &c);
    ASSERT_EQ(0, c) << esperat;
    ASSERT_EQ(0, CreaTopologiaCompleta(Nom("q.pol").c_str(), entrades, 2, nullptr, 0))
        << ::testing::PrintToString(Caixes());
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(esperat, Etiquetes("q"));
}

TEST_F(EtiquetatgeTest, MicroPolygonsOfTheCompleteTopology)
{
    std::vector<LINIA> a = {{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}, {{30, 0}, {30, 100}}};
    std::vector<LINIA> b = {{{60, 60}, {160, 60}, {160, 160}, {60, 160}, {60, 60}}};
    Poligons("pa", a, "{3000: 'L', 7000: 'R'}");
    Poligons("pb", b, "{10000: 'Q'}");
    std::string ea = Nom("pa.arc"), eb = Nom("pb.arc");
    const char *entrades[] = {ea.c_str(), eb.c_str()};
    // With criteria the polygons below 2000 join a neighbour, and the layer owns its arcs.
    CONDICIO_POLIGONS cp{};
    cp.criteris_eliminacio = ELIMINA_PER_AREA;
    cp.llindar_area = 2000;
    cp.camp_enllac_logic = cp.camp_logic = cp.camp_enllac_arc_fusio = cp.camp_arc_fusio =
        static_cast<uint32_t>(-1);
    ASSERT_EQ(0, CreaTopologiaCompleta(Nom("m.pol").c_str(), entrades, 2, &cp, 0))
        << (Caixes().empty() ? "" : Caixes().back());
    char arcs_m[MIDA_CAMI];
    ASSERT_NE('\0', *DonaFitxerArcsDePoligons(arcs_m, Nom("m.pol").c_str()));
    // Arcs of its own (under a made name beside the layer when they could not take its name);
    // the old arc file, the layer's own, goes when it serves no longer.
    EXPECT_EQ(0u, NomDe(arcs_m).rfind("m", 0)) << arcs_m;
    if (NomDe(arcs_m) != "m.arc")
    {
        for (const char *n : {"m.arc", "m.nod", "mA.dbf", "mA.rel", "mN.dbf"})
            EXPECT_FALSE(fs::exists(dir / n)) << n;
    }
    int cm = -1;
    std::string mr = Python(
        "import struct\n"
        "d = open('" +
            (dir / "m.pol").string() +
            "', 'rb').read()\n"
            "a = open('" +
            (dir / NomDe(arcs_m)).string() +
            "', 'rb').read()\n"
            "n, = struct.unpack_from('<I', d, 40)\n"
            "na, = struct.unpack_from('<I', a, 40)\n"
            "ar = [abs(struct.unpack_from('<4dIIIIdd', d, 48 + 8 * na + 64 * p)[9]) for p in range(1, n)]\n"
            "print(len(ar), round(sum(ar), 6), min(ar) >= 2000)\n",
        &cm);
    EXPECT_EQ("3 18400.0 True\n", mr);
}

TEST_F(EtiquetatgeTest, TopologyWithoutIntersectionsLabelled)
{
    // Without intersections the arcs only meet at their ends: the same polygons when none cross.
    std::vector<LINIA> c = {{{200, 0}, {300, 0}, {300, 100}, {200, 100}, {200, 0}}};
    Poligons("pc", c, "{10000: 'C'}");
    std::string ec = Nom("pc.arc");
    const char *una[] = {ec.c_str()};
    ASSERT_EQ(0, CreaTopologiaSenseInterseccions(Nom("t.pol").c_str(), una, 1, 100, 0))
        << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ("1 [(10000.0, 'C')]\n", Etiquetes("t"));
}

TEST_F(EtiquetatgeTest, PolygonsNoInputCovers)
{
    // The arcs of A hold a second square that A's polygons do not use: that face is uncovered and
    // touches the universal polygon, so its boundary goes.
    std::vector<LINIA> a = {{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}},
                            {{200, 0}, {300, 0}, {300, 100}, {200, 100}, {200, 0}}};
    std::vector<LINIA> a_pol = {a[0]};
    Poligons("pa", a, "{10000: 'A'}", &a_pol);
    std::string ea = Nom("pa.arc");
    const char *entrades[] = {ea.c_str()};
    ASSERT_EQ(0, CreaTopologiaCompleta(Nom("r.pol").c_str(), entrades, 1, nullptr, 0))
        << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ("1 [(10000.0, 'A')]\n", Etiquetes("r"));
}

TEST_F(EtiquetatgeTest, HolesOfAnInputStayItsPolygons)
{
    // B: a ring of four polygons around an island polygon without a name.
    std::vector<LINIA> b = {{{0, 0}, {90, 0}, {90, 90}, {0, 90}, {0, 0}},
                            {{30, 30}, {60, 30}, {60, 60}, {30, 60}, {30, 30}},
                            {{30, 0}, {30, 30}},
                            {{60, 60}, {60, 90}},
                            {{0, 60}, {30, 60}},
                            {{60, 30}, {90, 30}}};
    Poligons("pb", b, "{1800: 'B'}");
    std::string eb = Nom("pb.arc");
    const char *ents[] = {eb.c_str()};
    // Every face of B's own arcs is one of its polygons (the hole too): all covered.
    ASSERT_EQ(0, CreaTopologiaCompleta(Nom("s.pol").c_str(), ents, 1, nullptr, 0))
        << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ("1 [(900.0, ''), (1800.0, 'B'), (1800.0, 'B'), (1800.0, 'B'), (1800.0, 'B')]\n",
              Etiquetes("s"));
}

TEST_F(EtiquetatgeTest, NothingCoveredIsAnEmptyResult)
{
    // Nothing covered: the deletion message and no polygons.
    std::vector<LINIA> d = {{{500, 0}, {600, 0}, {600, 100}, {500, 100}, {500, 0}}};
    std::vector<LINIA> d_pol = {{{700, 0}, {800, 0}, {800, 100}, {700, 100}, {700, 0}}};
    Poligons("pd", d, "{10000: 'D'}", &d_pol);
    std::string ed = Nom("pd.arc");
    const char *de[] = {ed.c_str()};
    KxGravadoraBuida();
    EXPECT_EQ(1, CreaTopologiaCompleta(Nom("u.pol").c_str(), de, 1, nullptr, 0));
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(Msg(msg_general::T_Nombre_objectes_grafics) + " = 0. " +
                  Msg(msg_general::Fitxer_sera_esborrat) + "\n",
              Caixes().back());
    EXPECT_FALSE(fs::exists(dir / "u.pol"));
    for (const auto &e : fs::directory_iterator(dir))
    {
        std::string n = e.path().filename().string();
        for (const char *t : {"ETI", "MCP"})
            EXPECT_NE(0u, n.rfind(t, 0)) << n;
    }
}
} // namespace

namespace
{
TEST_F(EtiquetatgeTest, OverlayOfPolygonLayersAroundAHole)
{
    // Three layers whose union is a ring around the square 30..60: no polygon may fill it.
    Poligons("p1", {{{0, 0}, {90, 0}, {90, 30}, {0, 30}, {0, 0}}}, "{2700: 'S'}");
    Poligons("p2", {{{0, 60}, {90, 60}, {90, 90}, {0, 90}, {0, 60}}}, "{2700: 'N'}");
    Poligons("p3",
             {{{0, 0}, {30, 0}, {30, 90}, {0, 90}, {0, 0}}, {{60, 0}, {90, 0}, {90, 90}, {60, 90}, {60, 0}}},
             "{2700: 'W'}");
    std::string e1 = Nom("p1.pol"), e2 = Nom("p2.pol"), e3 = Nom("p3.pol");
    const char *entrades[] = {e1.c_str(), e2.c_str(), e3.c_str()};
    auto Carpetes = [&]
    {
        std::vector<std::string> v;
        for (const auto &e : fs::directory_iterator(dir))
            if (e.is_directory()) v.push_back(e.path().filename().string());
        return v;
    };
    auto carpetes = Carpetes();
    ASSERT_EQ(0, SuperposaCapesEnPoligons(Nom("r.pol").c_str(), entrades, 3, nullptr, 0, nullptr, 1, 0x8000))
        << (Caixes().empty() ? "" : Caixes().back());
    char arcs[MIDA_CAMI];
    ASSERT_NE('\0', *DonaFitxerArcsDePoligons(arcs, Nom("r.pol").c_str()));
    int c = -1;
    std::string r = Python(
        "import struct\nfrom dbfread import DBF\nfrom shapely.geometry import Point, box\n"
        "d = open('" +
            (dir / "r.pol").string() +
            "', 'rb').read()\n"
            "a = open('" +
            (dir / NomDe(arcs)).string() +
            "', 'rb').read()\n"
            "n, = struct.unpack_from('<I', d, 40)\n"
            "na, = struct.unpack_from('<I', a, 40)\n"
            "ar = [abs(struct.unpack_from('<4dIIIIdd', d, 48 + 8 * na + 64 * p)[9]) for p in range(1, n)]\n"
            "t = DBF('" +
            (dir / "rP.dbf").string() +
            "', load=True)\n"
            "print(len(ar), round(sum(ar), 6), [f for f in t.field_names if 'X$$$' in f])\n",
        &c);
    // The eight cells of 30 x 30 around the hole; the hole is no polygon.
    EXPECT_EQ("8 7200.0 []\n", r);
    // No work folder left.
    EXPECT_EQ(carpetes, Carpetes());

    // Inputs of different kinds.
    std::string ea = Nom("p1.arc");
    const char *mixtes[] = {e1.c_str(), ea.c_str()};
    KxGravadoraBuida();
    EXPECT_EQ(1, SuperposaCapesEnPoligons(Nom("s.pol").c_str(), mixtes, 2, nullptr, 0, nullptr, 1, 0));
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(Msg(msg_general::Extensio_fitxer_incorrecta_s, ea), Caixes().back());
}
} // namespace

namespace
{
TEST_F(EtiquetatgeTest, DissolvedByTheTransferredAttribute)
{
    std::vector<LINIA> a = {{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}, {{30, 0}, {30, 100}}};
    std::vector<LINIA> b = {{{60, 60}, {160, 60}, {160, 160}, {60, 160}, {60, 60}}};
    Poligons("pa", a, "{3000: 'L', 7000: 'R'}");
    Poligons("pb", b, "{10000: 'Q'}");
    std::string ea = Nom("pa.arc"), eb = Nom("pb.arc");
    const char *entrades[] = {ea.c_str(), eb.c_str()};
    ASSERT_EQ(0,
              CreaTopologiaCompleta(Nom("r.pol").c_str(), entrades, 2, nullptr, TOPOLOGIA_DISSOL_PER_ATRIBUT))
        << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    // The fields of the labelled layer the dissolve starts from, but its last, the grouping one.
    ASSERT_EQ(0, CreaTopologiaCompleta(Nom("e.pol").c_str(), entrades, 2, nullptr, 0));
    std::vector<std::string> camps = NomsCamps("eP.dbf");
    ASSERT_FALSE(camps.empty());
    camps.pop_back();
    EXPECT_EQ(camps, NomsCamps("rP.dbf"));
    // Grouped by the last field, the second layer's name: the faces named 'Q' become shapely's union
    // of them; faces without a name join the universal polygon. Each polygon keeps the records of
    // its faces; the grouping field is gone.
    int c = -1;
    std::string esperat = Python("from shapely.geometry import box\n"
                                 "print(round(box(60, 60, 160, 160).area, 6), ['NAME_A'], ['', 'R'])\n",
                                 &c);
    ASSERT_EQ(0, c) << esperat;
    char arcs[MIDA_CAMI];
    ASSERT_NE('\0', *DonaFitxerArcsDePoligons(arcs, Nom("r.pol").c_str()));
    std::string r =
        Python("import struct\nfrom dbfread import DBF\n"
               "d = open('" +
                   (dir / "r.pol").string() +
                   "', 'rb').read()\n"
                   "a = open('" +
                   (dir / NomDe(arcs)).string() +
                   "', 'rb').read()\n"
                   "n, = struct.unpack_from('<I', d, 40)\n"
                   "na, = struct.unpack_from('<I', a, 40)\n"
                   "ar = [round(abs(struct.unpack_from('<4dIIIIdd', d, 48 + 8 * na + 64 * p)[9]), 6) for p "
                   "in range(1, n)]\n"
                   "t = DBF('" +
                   (dir / "rP.dbf").string() +
                   "', load=True)\n"
                   "f = [x for x in t.field_names if x.startswith('NAME')]\n"
                   "print(*ar, f, sorted(r['NAME_A'] or '' for r in t.records if r['ID_GRAFIC'] == 1))\n",
               &c);
    EXPECT_EQ(esperat, r);
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_EQ(std::string::npos, e.path().filename().string().find("CICLAR3$")) << e.path();
}

// The dissolved layer's description names the polygons dissolved as the result's own, not the
// temporary layer they were labelled in, which is gone.
TEST_F(EtiquetatgeTest, TheDissolveIsDescribedFromTheResult)
{
    Poligons("pa", {{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}, {{30, 0}, {30, 100}}},
             "{3000: 'L', 7000: 'R'}");
    std::string ea = Nom("pa.arc");
    const char *entrades[] = {ea.c_str()};
    ASSERT_EQ(0,
              CreaTopologiaCompleta(Nom("r.pol").c_str(), entrades, 1, nullptr, TOPOLOGIA_DISSOL_PER_ATRIBUT))
        << (Caixes().empty() ? "" : Caixes().back());
    const std::string rel = Llegeix(dir / "rP.rel");
    EXPECT_EQ(std::string::npos, rel.find("CICLAR3$")) << rel;
    EXPECT_NE(std::string::npos,
              rel.find(Msg(msg_general::Poligons_dissolts_camp_s_de_s_s, "NAME", Nom("r"), ".pol")))
        << rel;
}

// Line layers alone give no attribute: the last field is one of the measures, which the
// dissolved layer has of its own and keeps.
TEST_F(EtiquetatgeTest, DissolvedLinesKeepTheirMeasures)
{
    Vec("la", {{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}, {{30, -10}, {30, 110}}});
    std::string ea = Nom("la.vec");
    const char *entrades[] = {ea.c_str()};
    ASSERT_EQ(0, CreaTopologiaCompleta(Nom("e.pol").c_str(), entrades, 1, nullptr, 0));
    EXPECT_EQ(
        0, CreaTopologiaCompleta(Nom("r.pol").c_str(), entrades, 1, nullptr, TOPOLOGIA_DISSOL_PER_ATRIBUT));
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(NomsCamps("eP.dbf"), NomsCamps("rP.dbf"));
}
} // namespace

namespace
{
TEST_F(EtiquetatgeTest, PolygonOverlayInsideAFrame)
{
    // A layer of two polygons 0..200 x 0..100 split at x = 80, clipped by the frame 0..100 square.
    Poligons("p", {{{0, 0}, {200, 0}, {200, 100}, {0, 100}, {0, 0}}, {{80, 0}, {80, 100}}},
             "{8000: 'W', 12000: 'E'}");
    Poligons("marc", {{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}}, "{10000: 'F'}");
    std::string ep = Nom("p.pol"), em = Nom("marc.pol");
    const char *entrades[] = {ep.c_str()};
    ASSERT_EQ(0,
              SuperposaCapesEnPoligons(Nom("r.pol").c_str(), entrades, 1, em.c_str(), 0, nullptr, 1, 0x8000))
        << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ("1 [(2000.0, 'E'), (8000.0, 'W')]\n", Etiquetes("r"));
}
} // namespace

namespace
{
// The frame value chooses the frame polygons that clip, by their table.
TEST_F(EtiquetatgeTest, OverlayInsideTheFramePolygonsTheConditionsChoose)
{
    // A frame 0..100 split at x = 30 into L and R, and two lines across it.
    Poligons("marc", {{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}, {{30, 0}, {30, 100}}},
             "{3000: 'L', 7000: 'R'}");
    Vec("l", {{{-50, 50}, {150, 50}}, {{80, -50}, {80, 150}}});
    std::string el = Nom("l.vec"), em = Nom("marc.pol");
    const char *entrades[] = {el.c_str()};
    struct CONDICIONS
    {
        CONDICIONS_SELECCIO *c = static_cast<CONDICIONS_SELECCIO *>(calloc(1, sizeof(CONDICIONS_SELECCIO)));
        ~CONDICIONS()
        {
            AlliberaCondicions(c, 1);
            free(c);
        }
    } r;
    r.c->Condicio[0].Taula = -4;
    r.c->Condicio[0].Camp = -4;
    r.c->Condicio[0].NomCamp = strdup("NAME");
    r.c->Condicio[0].Operador = EQ;
    r.c->Condicio[0].Valor = strdup("R");
    ASSERT_EQ(
        0, SuperposaCapesEnPoligons(Nom("r.arc").c_str(), entrades, 1, em.c_str(), r.c, nullptr, 1, 0x8000))
        << ::testing::PrintToString(Caixes());
    // The lines cut to R alone (the whole frame would keep them from x = 0 on).
    EXPECT_EQ(Noding({{{30, 50}, {100, 50}}, {{80, 0}, {80, 100}}}), Arcs("r.arc"));
}

// The report byte lets the run show its information boxes: a ".vec" of polygons read as lines.
TEST_F(DriversTopologiaTest, TheReportByteShowsTheRunsInformation)
{
    Vec("p", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}}, "polygon");
    std::string ep = Nom("p.vec");
    const char *entrades[] = {ep.c_str()};
    for (uint8_t informe : {0, 1})
    {
        SCOPED_TRACE(static_cast<int>(informe));
        KxGravadoraBuida();
        const std::string r = "r" + std::to_string(informe) + ".arc";
        ASSERT_EQ(
            0, SuperposaCapesEnPoligons(Nom(r).c_str(), entrades, 1, nullptr, nullptr, nullptr, informe, 0))
            << ::testing::PrintToString(Caixes());
        EXPECT_EQ(informe ? std::vector<std::string>{Msg(msg_general::Poligons_vec_com_a_linies)}
                          : std::vector<std::string>{},
                  Caixes());
        EXPECT_EQ("arcs 1 length 40.000000000\n", Arcs(r));
    }
}
} // namespace

namespace
{
TEST_F(EtiquetatgeTest, PolygonOverlayWithARasterLayer)
{
    // A square 0..100 split at y = 40, and a raster of 4 x 4 cells of 25 over it whose two zones
    // meet at x = 50.
    // Plane coordinates of unknown units, as the raster's.
    Poligons("p", {{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}, {{0, 40}, {100, 40}}},
             "{4000: 'S', 6000: 'N'}", nullptr, "?");
    std::string dades;
    for (int r = 0; r < 4; r++)
        dades += std::string("\x01\x01\x02\x02", 4);
    Escriu(dir / "z.img", dades);
    EscriuTextWindows(dir / "zI.rel",
                      "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n[METADADES]\n"
                      "FileIdentifier=capa_z\n[OVERVIEW:ASPECTES_TECNICS]\ncolumns=4\nrows=4\n"
                      "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=plane\n"
                      "[EXTENT]\nMinX=0\nMaxX=100\nMinY=0\nMaxY=100\n"
                      "[ATTRIBUTE_DATA]\nTipusCompressio=byte\nIndexsNomsCamps=1\nNomCamp_1=valor\n"
                      "[ATTRIBUTE_DATA:valor]\nNomFitxer=z.img\n");
    std::string ep = Nom("p.pol"), ez = Nom("z.img");
    const char *entrades[] = {ep.c_str()};
    ASSERT_EQ(0, SuperposaCapesEnPoligons(Nom("r.pol").c_str(), entrades, 1, ez.c_str(), 0, nullptr, 1, 0x8000))
        << ::testing::PrintToString(Caixes());
    // Each polygon of the input cut in two by the zones' boundary.
    EXPECT_EQ("1 [(2000.0, 'S'), (2000.0, 'S'), (3000.0, 'N'), (3000.0, 'N')]\n", Etiquetes("r"));
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_EQ(std::string::npos, e.path().filename().string().find("MRC")) << e.path();
}
} // namespace

namespace
{
// Polygon layers imported from shapefiles: every polygon holds arcs of its own, so neighbours
// repeat their common boundary and nothing is intersected.
class ShapefilesImportatsTest : public EtiquetatgeTest
{
  protected:
    // A polygon shapefile `nom` (no ".prj") whose field `camp` names each ring (clockwise).
    void Shapefile(const std::string &nom, const std::string &camp,
                   const std::vector<std::pair<std::string, LINIA>> &poligons)
    {
        std::string cos =
            "import shapefile, sys\nw = shapefile.Writer(sys.argv[1], shapeType=shapefile.POLYGON)\n"
            "w.field('" +
            camp + "', 'C', 8)\n";
        for (const auto &[n, anell] : poligons)
        {
            cos += "w.poly([[";
            for (const PUNT_2D &q : anell)
                cos += "(" + std::to_string(q.x) + "," + std::to_string(q.y) + "),";
            cos += "]]); w.record('" + n + "')\n";
        }
        cos += "w.close()\n";
        int c = -1;
        std::string s = Python(cos, {(dir / nom).string()}, &c);
        ASSERT_EQ(0, c) << s;
    }

    // The shapefile imported by the suite's import into the layer `capa`.
    void Importa(const std::string &nom, const std::string &capa)
    {
        std::string shp = Nom(nom);
        CAPA_SHAPEFILE c{};
        c.nom_shapefile = shp.data();
        c.nom_resultat = strdup(Nom(capa).c_str());
        c.escala = 1.0;
        int r = ConverteixShapefileATopologia(&c, 0, 0, nullptr);
        free(c.nom_resultat);
        ASSERT_EQ(0, r) << ::testing::PrintToString(Caixes());
    }

    // "arcs N" of the arcs a polygon layer was built from.
    std::string ArcsDe(const std::string &pol)
    {
        char arcs[MIDA_CAMI];
        EXPECT_NE('\0', *DonaFitxerArcsDePoligons(arcs, Nom(pol + ".pol").c_str()));
        const std::string a = Arcs(NomDe(arcs));
        return a.substr(0, a.find(" length"));
    }

    static LINIA Quadrat(double x0, double y0, double x1, double y1)
    {
        return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
    }
};

// Two parcels side by side and a zone across both: the faces covered by either layer, each
// named from both, as the faces of the noded boundaries; and one layer alone becomes its
// topology, the common side one arc.
TEST_F(ShapefilesImportatsTest, OverlayOfImportedPolygonLayersIntersectsThem)
{
    Shapefile("parceles", "NAME_P", {{"A", Quadrat(0, 0, 10, 10)}, {"B", Quadrat(10, 0, 20, 10)}});
    Shapefile("zones", "NAME_Z", {{"Z", Quadrat(5, 5, 15, 15)}});
    Importa("parceles", "ip");
    Importa("zones", "iz");
    const std::vector<LINIA> vores = {Quadrat(0, 0, 10, 10), Quadrat(10, 0, 20, 10), Quadrat(5, 5, 15, 15)};
    const std::string esperat =
        Esperat(vores, "[('A', [(0,0),(10,0),(10,10),(0,10)]), ('B', [(10,0),(20,0),(20,10),(10,10)])]",
                "[('Z', [(5,5),(15,5),(15,15),(5,15)])]", true);
    const std::string ep = Nom("ip.pol"), ez = Nom("iz.pol");
    const char *entrades[] = {ep.c_str(), ez.c_str()};
    for (uint32_t mode : {0u, 0x20000u})
    {
        SCOPED_TRACE(mode);
        KxGravadoraBuida();
        const std::string r = "ov" + std::to_string(mode);
        ASSERT_EQ(
            0, SuperposaCapesEnPoligons(Nom(r + ".pol").c_str(), entrades, 2, nullptr, 0, nullptr, 1, mode))
            << ::testing::PrintToString(Caixes());
        EXPECT_EQ(esperat, Etiquetes(r));
        EXPECT_EQ("arcs 9", ArcsDe(r));
    }
    const char *una[] = {ep.c_str()};
    ASSERT_EQ(0, SuperposaCapesEnPoligons(Nom("o1.pol").c_str(), una, 1, nullptr, 0, nullptr, 1, 0))
        << ::testing::PrintToString(Caixes());
    EXPECT_EQ("1 [(100.0, 'A'), (100.0, 'B')]\n", Etiquetes("o1"));
    EXPECT_EQ("arcs 3", ArcsDe("o1"));
}

// A shapefile without ".prj" has no reference system, nor has the run's label layer made from
// it: they agree.
TEST_F(ShapefilesImportatsTest, CompleteTopologyOfAShapefileWithoutReferenceSystem)
{
    Shapefile("parceles", "NAME_P", {{"A", Quadrat(0, 0, 10, 10)}, {"B", Quadrat(10, 0, 20, 10)}});
    const std::string es = Nom("parceles.shp");
    const char *entrades[] = {es.c_str()};
    ASSERT_EQ(0, CreaTopologiaCompleta(Nom("tp.pol").c_str(), entrades, 1, nullptr, 0))
        << ::testing::PrintToString(Caixes());
    EXPECT_EQ("1 [(100.0, 'A'), (100.0, 'B')]\n", Etiquetes("tp"));
}

// A run that fails leaves nothing of its own under the result's name.
TEST_F(ShapefilesImportatsTest, AFailedCompleteTopologyLeavesNothing)
{
    // An open line closes no polygon.
    Vec("obert", {{{0, 0}, {10, 0}, {10, 10}}});
    const std::string e = Nom("obert.vec");
    const char *entrades[] = {e.c_str()};
    EXPECT_EQ(1, CreaTopologiaCompleta(Nom("tp.pol").c_str(), entrades, 1, nullptr, 0));
    for (const auto &f : fs::directory_iterator(dir))
        EXPECT_NE(0u, f.path().filename().string().rfind("tp", 0)) << f.path();
}
} // namespace

// Topologies from line layers in one call: two crossing ".vec" line layers against shapely's
// noding of the same lines, the intersection strategies, inputs without lines, a polygon result,
// and the run that only cuts long lines.
#include "topo/polygon_fixture.h"

#include "rel/polygon_arc_source.h"
#include "topo/vec_layers.h"
#include "topogen/micro_polygons.h"
#include "topogen/topology_drivers.h"

#include <fstream>
#include <map>
#include <sstream>

using namespace kxtopo_prova;

namespace
{
// Runs the topology drivers on small layers with known geometry and checks the files they leave in
// dir. Vec writes the lines as text, a driver turns them into arcs, and the polygon tests first
// build a polygon layer from those arcs, because the operation they check starts from one. Results
// are read back as raw bytes or tables by short Python scripts, so the checks do not rest on the
// program's own readers, and Noding supplies the expected arc count and length from shapely.
// Refusals are checked through the return value and, depending on the case, the last text in
// Caixes() and the absence of output files.
class DriversTopologiaTest : public TopoTest
{
  protected:
    // A ".vec" text of the lines (labels 1, 2, ...) with its ".dvc".
    void Vec(const std::string &nom, const std::vector<LINIA> &linies, const std::string &tipus = "line",
             const std::string &unitats = "m")
    {
        // The whole file is built in memory: for each line a header with its label and vertex
        // count, then one row per vertex, and at the end a "0 0" row. An empty list would leave
        // just that last row, which is the layer without lines used further down.
        std::string text;
        char v[128];
        for (size_t i = 0; i < linies.size(); i++)
        {
            text += std::to_string(i + 1) + " " + std::to_string(linies[i].size()) + "\r\n";
            for (const PUNT_2D &q : linies[i])
            {
                // 17 significant digits let a double survive the trip through text unchanged, so
                // an end such as 1.000005 is read back as the same number.
                snprintf(v, sizeof v, "%.17g %.17g NODATA\r\n", q.x, q.y);
                text += v;
            }
        }
        Escriu(dir / (nom + ".vec"), text + "0 0\r\n");
        // The extent written here is fixed at 0..100 whatever the lines are; some tests pass lines
        // that go outside it, such as -50..150.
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
        // Starting at -1 makes the check below pass only if Python really stores a zero exit code.
        int c = -1;
        // The arc count is the 32-bit integer at offset 40 and the arc records start at offset 48.
        // Each takes 4 doubles, 4 integers and 1 double, 32 + 16 + 8 = 56 bytes, and item 8 is
        // that last double, the length. The printed text has the same format as the one in Noding,
        // so the two can be compared as strings.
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
    std::string Noding(const std::vector<LINIA> &linies)
    {
        // Builds a Python list of lists of tuples; the trailing commas are valid Python, so the
        // last element needs no special case. std::to_string keeps six decimals, enough for the
        // whole-number coordinates passed here.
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
        // unary_union cuts the lines wherever they cross, so the number of parts in the result is
        // the number of arcs a full intersection should give.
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
    // Each line of one layer crosses both lines of the other and none of its own, which gives 4
    // crossings. Every line is cut twice into 3 pieces, so 4 x 3 = 12 arcs are expected.
    std::vector<LINIA> a = {{{0, 0}, {50, 10}, {100, 0}}, {{0, 50}, {100, 50}}};
    std::vector<LINIA> b = {{{10, -10}, {20, 80}}, {{60, -5}, {70, 40}, {80, 90}}};
    Vec("a", a);
    Vec("b", b);
    std::vector<LINIA> totes = a;
    totes.insert(totes.end(), b.begin(), b.end());
    std::string esperat = Noding(totes);
    // The strings must outlive the calls, since the array holds only pointers into them.
    std::string ea = Nom("a.vec"), eb = Nom("b.vec");
    const char *entrades[] = {ea.c_str(), eb.c_str()};
    // The flags choose how intersections are found or whether there is adjustment, and for these
    // lines none of the choices may change the result: all five runs are compared with the same
    // expected text.
    for (uint8_t flags : {0, TOPOLOGIA_PARELLES, TOPOLOGIA_ESCOMBRAT,
                          TOPOLOGIA_PARELLES | TOPOLOGIA_ESCOMBRAT, TOPOLOGIA_SENSE_AJUST})
    {
        SCOPED_TRACE(static_cast<int>(flags));
        // The flag value goes into the name so that each run writes its own files and the
        // existence checks below cannot be met by an earlier run.
        std::string r = "r" + std::to_string(flags);
        ASSERT_EQ(0, CreaTopologiaCompleta(Nom(r + ".arc").c_str(), entrades, 2, nullptr, flags))
            << (Caixes().empty() ? "" : Caixes().back());
        EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
        // The lengths are compared as text with nine decimals, so even a tiny shift of a node
        // would show.
        EXPECT_EQ(esperat, Arcs(r + ".arc"));
        for (const char *ext : {".nod", "A.dbf", "A.rel", "N.dbf"})
            EXPECT_TRUE(fs::exists(dir / (r + ext))) << ext;
    }
}

TEST_F(DriversTopologiaTest, NoInputNoLinesAndPolygonResults)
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
    // This must stop the test if it fails, because back() on an empty list is undefined.
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(Msg(msg_general::T_Nombre_objectes_grafics) + " = 0. " +
                  Msg(msg_general::Fitxer_sera_esborrat) + "\n",
              Caixes().back());
    EXPECT_FALSE(fs::exists(dir / "r.arc"));

    // A polygon result, in any case: refused before anything is written.
    Vec("a", {{{0, 0}, {100, 0}}});
    std::string a = Nom("a.vec");
    const char *una[] = {a.c_str()};
    // Both spellings are tried because the extension has to be recognised whatever its case.
    for (const char *r : {"p.pol", "q.POL"})
    {
        // Emptied before each call so that the message examined belongs to this call and not to
        // the previous one.
        KxGravadoraBuida();
        EXPECT_EQ(1, CreaTopologiaCompleta(Nom(r).c_str(), una, 1, nullptr, 0));
        ASSERT_FALSE(Caixes().empty());
        EXPECT_EQ(Msg(msg_general::Encara_no_implementat), Caixes().back());
    }
    KxGravadoraBuida();
    EXPECT_EQ(1, CreaTopologiaSenseInterseccions(Nom("s.pol").c_str(), una, 1, 10, 0));
    // The arc names are checked too, since a polygon layer comes with an arc file and a late
    // refusal could leave one behind.
    for (const char *n : {"p.pol", "p.arc", "q.POL", "q.arc", "s.pol", "s.arc"})
        EXPECT_FALSE(fs::exists(dir / n)) << n;
}

TEST_F(DriversTopologiaTest, LinesCutOnlyAtTheMaximumVertexCount)
{
    // A zigzag of 25 vertices from x = 0 to x = 96. The vertical line at x = 0 passes through its
    // first vertex and the one at x = 50 cuts the segment between x = 48 and x = 52, so a run that
    // intersected would give more arcs than the five expected.
    LINIA llarga;
    for (int i = 0; i < 25; i++)
        llarga.push_back({4.0 * i, (i % 2) * 3.0});
    // Two lines that cross stay two arcs: nothing is intersected.
    Vec("l", {llarga, {{0, -10}, {0, 10}}, {{50, -20}, {50, 20}}});
    // Arcs made directly from the same lines, kept for the refusal at the end of the test.
    ASSERT_EQ(0u, CreaArcsDesDeVec(Nom("l.vec").c_str(), Nom("net.arc").c_str(), "A", "A"));
    std::string e = Nom("l.vec");
    const char *entrades[] = {e.c_str()};
    ASSERT_EQ(0, CreaTopologiaSenseInterseccions(Nom("r.arc").c_str(), entrades, 1, 10, 1))
        << (Caixes().empty() ? "" : Caixes().back());
    // 25 vertices in pieces of at most 10 sharing their ends: 10, 10, 7; the crossing line stays whole.
    int c = -1;
    // Item 4 of an arc record, the first integer after the four doubles, is the vertex count. The
    // 24 segments of the zigzag split as 9 + 9 + 6, which with both ends counted gives 10, 10 and
    // 7 vertices. Sorting makes the check independent of the order of the arcs.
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
    // Searched for within the message rather than compared whole, so text around it does not
    // matter.
    EXPECT_NE(std::string::npos, Caixes().back().find(Msg(msg_general::Arcs_sense_estructura_topologica)));
    EXPECT_FALSE(fs::exists(dir / "t.arc"));
}
} // namespace

namespace
{
// Adds nothing to the base; it gives these tests a suite name of their own while reusing Vec and
// the other helpers. The tests of the base class are not run again under it.
class PoligonsPerCampTest : public DriversTopologiaTest
{
};

TEST_F(PoligonsPerCampTest, PolygonsOfOneValueBecomeOne)
{
    // A grid of 3 x 3 cells of side 40; the cell with identifier 5 is "B", the others "A".
    std::vector<LINIA> l;
    // The 12 passes add one horizontal and one vertical side each, 24 in all. The sides meet only
    // at their ends, so the grid points become the nodes.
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
    // The arcs are named here without their extension, and they must exist already: the polygons
    // are built from the result of the call above.
    ASSERT_EQ(0u, CreaPoligonsDesDeArcs(Nom("g.pol").c_str(), Nom("g_a").c_str(), 0));
    int c = -1;
    // Prints the number of fields and then the identifiers in record order, all on one line, so
    // that both can be read from a single stream.
    std::string ids = Python("from dbfread import DBF\n"
                             "t = DBF('" +
                                 (dir / "gP.dbf").string() +
                                 "', load=True)\n"
                                 "print(len(t.fields), ' '.join(str(r['ID_GRAFIC']) for r in t.records))\n",
                             &c);
    ASSERT_EQ(0, c) << ids;
    std::istringstream s(ids);
    // The fields are counted before NOM is added. Counting from zero, that number is the position
    // of the new field after the existing ones, and it is what CiclaPoligonsPerCamp receives
    // below.
    uint32_t n_camps = 0;
    s >> n_camps;
    std::vector<std::string> args = {(dir / "gP.dbf").string(), "NOM", "4"};
    // One value for each record, in the order the records were read. Identifier 0 gets an empty
    // value so that it joins neither "A" nor "B".
    for (std::string id; s >> id;)
        args.push_back(id == "0" ? "" : id == "5" ? "B" : "A");
    std::string sortida;
    ASSERT_TRUE(Eina("../topogen/add_dbf_field.py", args, &sortida)) << sortida;

    ASSERT_EQ(
        0, CiclaPoligonsPerCamp(Nom("r.pol").c_str(), Nom("g.pol").c_str(), static_cast<uint16_t>(n_camps)))
        << (Caixes().empty() ? "" : Caixes().back());
    // In a polygon file a table of 8 bytes per arc precedes the 64-byte polygon records, so the
    // arc count has to be read from the arc file to find them. Item 9 of a record is the area,
    // taken without sign, and the range starts at 1 to leave out polygon 0.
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
    // Only the file name is compared, so the folder does not matter. Without a separator
    // find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole string.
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
// Prepares a polygon layer with one tiny polygon, and offers a reader of areas and a snapshot of
// the directory to tell which files an operation changed.
class MicroPoligonsTest : public DriversTopologiaTest
{
  protected:
    // A grid of 3 x 3 cells of side 40 whose corner cell at the origin is cut by a small triangle
    // (area 12.5); the table gets a NOM different for each polygon.
    void Capa()
    {
        // The cut runs between two points that lie inside sides of the grid, not at their ends, so
        // the sides must be split there for the triangle to close. Its area is 5 x 5 / 2 = 12.5,
        // which leaves 1587.5 in the corner cell.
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
        // Distinct values keep every polygon different in the table, so a join cannot be put down
        // to equal attributes.
        for (std::string id; s >> id;)
            args.push_back(id == "0" ? "" : "c" + id);
        std::string sortida;
        ASSERT_TRUE(Eina("../topogen/add_dbf_field.py", args, &sortida)) << sortida;
    }

    // Gives the sorted areas without polygon 0. The arc file must be the one the polygons were
    // built on, because its arc count sets where their records begin; a wrong one would shift
    // every read. Rounding to six decimals hides floating-point noise.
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

    // Maps each file name in dir to its bytes, without entering subdirectories. Files are opened
    // in binary so that no line ending is translated and two snapshots are equal only if the files
    // are identical.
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
    // Taken before the call because the layer is modified in place, with no separate result name.
    auto abans = Contingut();
    CONDICIO_POLIGONS c{};
    c.criteris_eliminacio = ELIMINA_PER_AREA;
    // Above the triangle's 12.5 and well below the 1587.5 of the rest of its cell, so just one
    // polygon qualifies. Joined to that neighbour it gives 1600 again, and ten polygons become
    // nine.
    c.llindar_area = 100;
    // The conversion gives 4294967295, a number no table field can have, whereas the zeros left by
    // the initialiser could be taken for a first field.
    c.camp_enllac_logic = c.camp_logic = c.camp_enllac_arc_fusio = c.camp_arc_fusio =
        static_cast<uint32_t>(-1);
    ASSERT_EQ(0, EliminaMicroPoligons(Nom("g.pol").c_str(), &c)) << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ("[1600.0, 1600.0, 1600.0, 1600.0, 1600.0, 1600.0, 1600.0, 1600.0, 1600.0]\n",
              Arees("g.pol", "g_a.arc"));
    auto despres = Contingut();
    // The arcs and their metadata as they were; only the polygon layer changed; no temporary layer left.
    for (const char *n : {"g_a.arc", "g_a.nod", "g_aA.dbf", "g_aA.rel"})
        EXPECT_TRUE(abans[n] == despres[n]) << n;
    EXPECT_NE(abans["g.pol"], despres["g.pol"]);
    // Every file present after the call must have been there before it, which is how a leftover
    // temporary would be noticed.
    for (const auto &[nom, bytes] : despres)
        EXPECT_TRUE(abans.count(nom)) << nom;

    // No criterion chosen: the message, and the layer as it was.
    KxGravadoraBuida();
    CONDICIO_POLIGONS cap{};
    // Choosing no criterion counts as success, 0, although a message is given, so the return value
    // alone does not tell the caller that nothing was removed.
    EXPECT_EQ(0, EliminaMicroPoligons(Nom("g.pol").c_str(), &cap));
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(Msg(msg_general::Cap_criteri_eliminacio), Caixes().back());
    EXPECT_EQ(despres, Contingut());
}
} // namespace

namespace
{
// The lines are those of the crossing test, so the overlay has to reach the same noding that
// shapely gives.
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

    // Inputs of different kinds; a raster extra layer; a polygon result.
    const char *mixtes[] = {ea.c_str(), Nom("s.pnt").c_str()};
    std::string es = Nom("s.pnt");
    // es owns the text for as long as the calls need it, and the expected message is built from it
    // too: the input named must be the second one, the points.
    mixtes[1] = es.c_str();
    KxGravadoraBuida();
    EXPECT_EQ(1, SuperposaCapesEnPoligons(Nom("t.arc").c_str(), mixtes, 2, nullptr, 0, nullptr, 1, 0));
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(Msg(msg_general::Extensio_fitxer_incorrecta_s, es), Caixes().back());
    // The raster name is never created in this test, yet the expected answer is the "not
    // implemented" message, so the refusal does not depend on opening it.
    for (const char *r : {"t.pol", "t.arc"})
    {
        KxGravadoraBuida();
        EXPECT_EQ(
            1, SuperposaCapesEnPoligons(Nom(r).c_str(), entrades, 2, Nom("x.img").c_str(), 0, nullptr, 1, 0));
        ASSERT_FALSE(Caixes().empty());
        EXPECT_EQ(Msg(msg_general::Encara_no_implementat), Caixes().back());
    }
    EXPECT_FALSE(fs::exists(dir / "t.arc"));
    EXPECT_FALSE(fs::exists(dir / "t.pol"));
}

TEST_F(DriversTopologiaTest, OverlayInsideAFrameWaitsForClipping)
{
    // A frame square 0..100 and lines that cross it.
    Vec("marc", {{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}});
    std::string ev = Nom("marc.vec");
    const char *vores[] = {ev.c_str()};
    ASSERT_EQ(0, CreaTopologiaCompleta(Nom("marc_a.arc").c_str(), vores, 1, nullptr, 0));
    ASSERT_EQ(0u, CreaPoligonsDesDeArcs(Nom("marc.pol").c_str(), Nom("marc_a").c_str(), 0));
    // Both lines start and end 50 outside the frame, so an unclipped result would reach beyond it.
    Vec("l", {{{-50, 50}, {150, 50}}, {{50, -50}, {50, 150}}});
    std::string el = Nom("l.vec"), em = Nom("marc.pol");
    const char *entrades[] = {el.c_str()};
    // The engine does not clip to an outline yet: the frame is refused and nothing is written.
    EXPECT_EQ(1,
              SuperposaCapesEnPoligons(Nom("r.arc").c_str(), entrades, 1, em.c_str(), 0, nullptr, 1, 0x8000));
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(Msg(msg_general::Encara_no_implementat), Caixes().back());
    EXPECT_FALSE(fs::exists(dir / "r.arc"));
}
} // namespace

namespace
{
TEST_F(DriversTopologiaTest, DegreesSnapAtTheDegreeTolerance)
{
    // Two lines whose ends lie 5e-6 apart: one node in metres, two in degrees.
    std::vector<LINIA> l = {{{0, 0}, {1, 0}}, {{1.000005, 0}, {2, 1}}};
    // The second unit is the degree sign as the single byte it has in the Windows Western code
    // page, not in UTF-8.
    for (const char *unitats : {"m", "\xB0"})
    {
        SCOPED_TRACE(unitats);
        // The unit is mapped to a plain letter so that the degree byte never enters a file name
        // and the two runs do not share files.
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

// A vertex inserted into an arc: lengths and envelopes, given, interpolated and widened heights, a
// constant list kept or made per-vertex, N_VERTEXS widened from 9 to 10 (read back by dbfdump),
// the option that leaves length and header alone, and refusals that change no byte.
#include "edit_fixture.h"

#include "edit/undo_records.h"
#include "edit/vertex_insertion.h"
#include "general/library_state.h"
#include "refsys/ellipsoidal_measures.h"
#include "refsys/refsys_object.h"
#include "refsys/refsys_tables.h"
#include "refsys/transformations.h"
#include "edit/vertex_rewrite.h"
#include "vector/topology_index.h"

using namespace kxedit;

// Inserts one vertex into an arc of a generated layer and checks the arc, its length, its heights
// and the file headers. Insereix reloads the index and makes the call, and Arc asks the checker to
// describe the result. Derived fixtures add height cases and ellipsoidal lengths.
class InsereixVertexTest : public EditTest
{
  protected:
    INDEX_TOPOLOGIC idx{};
    void TearDown() override
    {
        AlliberaIndexTopologic(&idx);
        EditTest::TearDown();
    }
    // The new vertex goes between vertices i and i + 1 of arc a. An empty z is passed as a null
    // pointer with count 0, which leaves the height to the library, and a null o passes no
    // options.
    int Insereix(uint32_t a, uint32_t i, PUNT_2D p, const std::vector<double> &z = {},
                 const OPCIONS_EDICIO *o = nullptr, const std::string &base = "rius")
    {
        const std::string cami = Nom(fs::path("capa") / (base + ".arc"));
        const std::string pol = Nom(fs::path("capa") / (base + ".pol"));
        AlliberaIndexTopologic(&idx);
        EXPECT_EQ(0, CarregaIndexTopologic(nullptr, cami.c_str(), &idx));
        return InsereixVertexArc(fs::exists(Capa(base + ".pol")) ? pol.c_str() : nullptr, cami.c_str(), a, i,
                                 &p, z.empty() ? nullptr : z.data(), static_cast<uint32_t>(z.size()), nullptr,
                                 nullptr, nullptr, nullptr, &idx, o);
    }
    // When the checks pass, the text is OK and then a line with start node, end node, vertices and
    // heights, followed by the answer to extra if one is given.
    std::string Arc(uint32_t a, const std::string &extra = "")
    {
        std::vector<std::string> items = {"arc=" + std::to_string(a)};
        if (!extra.empty()) items.push_back(extra);
        return Comprova("rius", items);
    }
};

namespace
{
struct CAS_ALCADES_INSERCIO
{
    // Kind of heights, handed to GeneraCapa: empty for none, 1 or 2 for that many at each vertex,
    // -2 for one list of two that serves the whole arc.
    const char *k;
    std::vector<double> z;
    const char *esperat;
};
} // namespace

class InsereixAlcadesTest : public InsereixVertexTest
{
  protected:
    // Hides the inherited Executa, which runs an external command. Each case gets a new layer,
    // because the insertion before it has changed the files.
    void Executa(const std::vector<CAS_ALCADES_INSERCIO> &casos)
    {
        for (const CAS_ALCADES_INSERCIO &c : casos)
        {
            GeneraCapa("deu", "rius", c.k);
            ASSERT_EQ(0, Insereix(0, 0, {5, 0}, c.z)) << c.k;
            // A later arc keeps its heights and vertices.
            const std::string r = Comprova("rius", {"arc=0", "arc=9"});
            EXPECT_EQ(0u, r.rfind("OK\n0 1 " + std::string(c.esperat) + "\n", 0)) << c.k << r;
            EXPECT_NE(std::string::npos, r.find("(0.0, 20.0), (20.0, 20.0)")) << r;
        }
    }
};

TEST_F(InsereixAlcadesTest, PerVertexHeights)
{
    // Arc 0 runs from (0, 0) to (10, 0), so (5, 0) is halfway and gets the mean: 10.0 and 20.0
    // give 15.0, 10.25 and 20.25 give 15.25. In the last case the old height stays first in its
    // vertex's pair and -1e+300 fills the second place.
    Executa({
        {"", {}, "[(0.0, 0.0), (5.0, 0.0), (10.0, 0.0)] []"},
        // Interpolated between the neighbours, place by place.
        {"2", {}, "[(0.0, 0.0), (5.0, 0.0), (10.0, 0.0)] [10.0, 10.25, 15.0, 15.25, 20.0, 20.25]"},
        {"1", {3.0}, "[(0.0, 0.0), (5.0, 0.0), (10.0, 0.0)] [10.0, 3.0, 20.0]"},
        // Wider than the arc's lists: every vertex widened with missing heights.
        {"1", {3.0, 4.0}, "[(0.0, 0.0), (5.0, 0.0), (10.0, 0.0)] [10.0, -1e+300, 3.0, 4.0, 20.0, -1e+300]"},
    });
}

// The last case gives 7.0 and 8.0 against a constant 1000.0 and 1000.5, so the list grows from 2
// numbers to 3 x 2 = 6 and the old vertices repeat the constant pair.
TEST_F(InsereixAlcadesTest, ConstantHeights)
{
    // A constant list: kept when equal or absent, made per-vertex when different.
    Executa({
        {"-2", {1000.0, 1000.5}, "[(0.0, 0.0), (5.0, 0.0), (10.0, 0.0)] [1000.0, 1000.5]"},
        {"-2", {}, "[(0.0, 0.0), (5.0, 0.0), (10.0, 0.0)] [1000.0, 1000.5]"},
        {"-2",
         {7.0, 8.0},
         "[(0.0, 0.0), (5.0, 0.0), (10.0, 0.0)] [1000.0, 1000.5, 7.0, 8.0, 1000.0, 1000.5]"},
    });
}

TEST_F(InsereixVertexTest, LengthEnvelopeAndHeaderFlag)
{
    GeneraCapa("deu", "rius", "1");
    // Mark the layer as cut everywhere: an edit without cutting clears the mark.
    Python("d = bytearray(open(r'" + Capa("rius.arc").string() + "', 'rb').read())\nd[7] |= 1\nopen(r'" +
           Capa("rius.arc").string() + "', 'wb').write(d)\n");
    // Arc 4 measured 10 from (10, 0) to (20, 0); each new half is sqrt(89) = 9.434, which gives
    // 18.868.
    ASSERT_EQ(0, Insereix(4, 0, {15, -8}));
    // The length of arc 4 is 2 x sqrt(5^2 + 8^2); the height is interpolated halfway.
    EXPECT_EQ("OK\n1 4 [(10.0, 0.0), (15.0, -8.0), (20.0, 0.0)] [410.0, 415.0, 420.0]\n"
              "[(0, 10.0), (1, 10.0), (2, 10.0), (3, 10.0), (3, 10.0), (4, 18.868), (5, 10.0), (6, 10.0), "
              "(7, 26.18), (8, 24.142), (9, 40.0)]\n",
              Arc(4, "taula=A.dbf:LONG_ARC"))
        << Arc(4);
    // Byte 7 no longer has bit 0 set, and the double at offset 24 is -8.0, the y of the new
    // vertex.
    EXPECT_EQ("16 -8.0\n", Python("import struct\nd = open(r'" + Capa("rius.arc").string() +
                                  "', 'rb').read()\nprint(d[7], struct.unpack_from('<d', d, 24)[0])\n"));
}

TEST_F(InsereixVertexTest, OnTheCourseLeavesLengthAndHeader)
{
    GeneraCapa("deu");
    const std::string antic = Fotografia().at("rius.arc").substr(0, 48);
    const std::string taula = Python("from dbfread import DBF\nprint([r['LONG_ARC'] for r in DBF(r'" +
                                     Capa("riusA.dbf").string() + "')])\n");
    // The option sits in the second byte. The point (4, 0) splits the stretch of 10 into 4 + 6, so
    // the stored length stays right without being rewritten.
    OPCIONS_EDICIO o{{0, OPCIO_EDICIO_VERTEX_SOBRE_ARC, 0}};
    ASSERT_EQ(0, Insereix(0, 0, {4, 0}, {}, &o));
    EXPECT_EQ(antic, Fotografia().at("rius.arc").substr(0, 48));
    EXPECT_EQ(taula, Python("from dbfread import DBF\nprint([r['LONG_ARC'] for r in DBF(r'" +
                            Capa("riusA.dbf").string() + "')])\n"));
    EXPECT_EQ("OK\n0 1 [(0.0, 0.0), (4.0, 0.0), (10.0, 0.0)] []\n", Arc(0));
}

TEST_F(InsereixVertexTest, NineVerticesBecomeTenInAOneDigitField)
{
    fs::create_directories(dir / "capa");
    // The script wraps the generator's table writer to make N_VERTEXS one digit wide, then writes
    // a single arc of nine zigzag vertices, the most that such a field can count.
    std::string s =
        Python("import sys\nsys.path.insert(0, r'" KX_SOURCE_DIR "/tests/edit')\n"
               "import make_edit_layers as me\n"
               "me.table = (lambda t: lambda p, f, r: t(p, [(k, n, 1 if n == 'N_VERTEXS' else w, d) "
               "for k, n, w, d in f], r))(me.table)\n"
               "pts = [(float(j), float(j % 2)) for j in range(9)]\n"
               "me.write_layer(r'" +
               (dir / "capa").string() +
               "', 'rius', [(pts, 0, 1)], [(3, [0]), (3, [0])], [pts[0], pts[-1]], None, {})\n");
    ASSERT_TRUE(s.empty()) << s;
    ASSERT_EQ(0, Insereix(0, 3, {3.5, 0.5}));
    EXPECT_EQ(0u, Comprova().rfind("OK\n", 0)) << Comprova();
    const std::string d = Executa({"dbfdump", Capa("riusA.dbf").string()});
    EXPECT_NE(std::string::npos, d.find("10")) << d;
    const std::string h = Executa({"dbfdump", "-h", Capa("riusA.dbf").string()});
    EXPECT_NE(std::string::npos, h.find("N_VERTEXS")) << h;
    EXPECT_EQ("2\n", Python("from dbfread import DBF\nprint([f.length for f in DBF(r'" +
                            Capa("riusA.dbf").string() + "').fields if f.name == 'N_VERTEXS'][0])\n"));
}

TEST_F(InsereixVertexTest, RefusalsChangeNothing)
{
    GeneraCapa("deu", "rius", "1");
    const auto abans = Fotografia();
    // i must leave a vertex after it: arc 0 has two vertices, so only i = 0 is allowed.
    EXPECT_EQ(1, Insereix(0, 1, {5, 0}));
    EXPECT_TRUE(HiHaCaixaQueConte(" >= ")) << Caixes().size();
    // The layer has arcs 0 to 9, so 10 is the first number out of range.
    EXPECT_EQ(1, Insereix(10, 0, {5, 0}));
    const std::string cami = Nom(fs::path("capa") / "rius.ARX");
    PUNT_2D p{5, 0};
    // Called directly, because Insereix appends .arc to the name; idx still holds the index loaded
    // by the call before.
    EXPECT_EQ(1, InsereixVertexArc(nullptr, cami.c_str(), 0, 0, &p, nullptr, 0, nullptr, nullptr, nullptr,
                                   nullptr, &idx, nullptr));
    EXPECT_TRUE(HiHaCaixaQueConte("rius.ARX"));
    EXPECT_EQ(abans, Fotografia());
}

// The ellipsoidal length of a UTM arc after an insertion, against PROJ's geod on the points that
// cs2cs gives: LONG_ARCE moves by the change of the geodesic length.
class InsereixVertexEllipsoidalTest : public InsereixVertexTest
{
  protected:
    // Null until the test creates them, since TearDown also runs when the test is skipped.
    SISTEMA_REFERENCIA *sr = nullptr;
    TRANSFORMACIO_SR *tr = nullptr;
    void TearDown() override
    {
        // The transformation was made from sr, so it is released first. The measuring ellipsoid
        // set by FixaEllipsoideMesures is reset here so that it does not carry over into later
        // tests.
        AlliberaTransformacioSistRef(tr);
        AlliberaSistemaReferencia(sr);
        TancaTaulesSistRef();
        ReiniciaEllipsoideMesures();
        InsereixVertexTest::TearDown();
    }
    // The geodesic length of the UTM 31N (GRS80) polyline by cs2cs and geod.
    std::string Geod(const std::string &punts) const
    {
        // Each point is turned into longitude and latitude by cs2cs and stored swapped, because
        // geod reads latitude first. With -I geod answers two azimuths and then the distance, so
        // o[2] is summed over consecutive pairs. A failing tool raises an error through
        // check=True.
        return Python(
            "import subprocess\npts = " + punts +
            "\nll = []\nfor x, y in pts:\n"
            "    o = subprocess.run(['cs2cs', '-f', '%.12f', '+proj=utm', '+zone=31', '+ellps=GRS80', "
            "'+to', '+proj=longlat', '+ellps=GRS80'], input='%r %r\\n' % (x, y), capture_output=True, "
            "text=True, check=True).stdout.split()\n"
            "    ll.append((float(o[1]), float(o[0])))\n"
            "t = 0.0\nfor a, b in zip(ll, ll[1:]):\n"
            "    o = subprocess.run(['geod', '-I', '-f', '%.6f', '+ellps=GRS80', '+units=m'], "
            "input='%r %r %r %r\\n' % (a[0], a[1], b[0], b[1]), capture_output=True, text=True, "
            "check=True).stdout.split()\n"
            "    t += float(o[2])\nprint('%.3f' % t)\n");
    }
};

TEST_F(InsereixVertexEllipsoidalTest, LongArceFollowsTheGeodesic)
{
    if (system("command -v geod > /dev/null 2>&1 && command -v cs2cs > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "PROJ's tools are not installed";
    // The global is freed before being replaced, and strdup gives it a heap copy that a later free
    // can take.
    free(DIRECTORI_PROGRAMA);
    DIRECTORI_PROGRAMA = strdup(Nom(fs::path(KX_DATA_DIR)).c_str());
    sr = CreaSistemaReferencia("UTM-31N-ETRS89", nullptr, nullptr, 1);
    ASSERT_NE(nullptr, sr);
    tr = CreaTransformacioSistRef(sr, nullptr, TRANSF_SR_DIRECTA | TRANSF_SR_NOMES_GEOGRAFIQUES);
    ASSERT_NE(nullptr, tr);
    ASSERT_EQ(0, FixaEllipsoideMesures(sr));
    const PUNT_2D tots[3] = {{400000, 4600000}, {405000, 4601000}, {410000, 4610000}};
    const PUNT_2D dos[2] = {tots[0], tots[2]};
    // The arc's LONG_ARCE as the library writes it for the two-vertex arc.
    char inicial[32];
    // The starting value must match the two-vertex length, since the insertion adds only the
    // difference to what the field holds; an error here would stay in the final value. The three
    // decimals are those of the LONG_ARCE field.
    snprintf(inicial, sizeof inicial, "%.3f", LongitudEllipsoidalPunts(tr, dos, 2));
    fs::create_directories(dir / "capa");
    // N_VERTEXS among the fields tells the arc table from the others, and only that table gets the
    // extra LONG_ARCE field, 12 wide with 3 decimals, and the starting value in its record.
    const std::string s = Python(
        "import sys\nsys.path.insert(0, r'" KX_SOURCE_DIR "/tests/edit')\nimport make_edit_layers as me\n"
        "me.table = (lambda t: lambda p, f, r: t(p, f + [('-n', 'LONG_ARCE', 12, 3)] if 'N_VERTEXS' in "
        "str(f) else f, [x + [" +
        std::string(inicial) +
        "] for x in r] if 'N_VERTEXS' in str(f) else r))(me.table)\n"
        "pts = [(400000.0, 4600000.0), (410000.0, 4610000.0)]\n"
        "me.write_layer(r'" +
        (dir / "capa").string() + "', 'rius', [(pts, 0, 1)], [(3, [0]), (3, [0])], pts, None, {})\n");
    ASSERT_TRUE(s.empty()) << s;
    const std::string cami = Nom(fs::path("capa") / "rius.arc");
    ASSERT_EQ(0, CarregaIndexTopologic(nullptr, cami.c_str(), &idx));
    const PUNT_2D p = tots[1];
    ASSERT_EQ(0, InsereixVertexArc(nullptr, cami.c_str(), 0, 0, &p, nullptr, 0, nullptr, tr, nullptr, nullptr,
                                   &idx, nullptr));
    const double llegit = std::stod(Python("from dbfread import DBF\nprint([r['LONG_ARCE'] for r in DBF(r'" +
                                           Capa("riusA.dbf").string() + "')][0])\n"));
    // The field moved by the change of the ellipsoidal length: it holds the new arc's length.
    EXPECT_NEAR(LongitudEllipsoidalPunts(tr, tots, 3), llegit, 1e-3);
    // And that length is the geodesic one within the measuring unit's own agreement with geod
    // (about a millimetre on these 15 km).
    const double geod =
        std::stod(Geod("[(400000.0, 4600000.0), (405000.0, 4601000.0), (410000.0, 4610000.0)]"));
    // On about 15.4 km the tolerance comes to 2e-7 x 15400, about 3 mm.
    EXPECT_NEAR(geod, llegit, 2e-7 * geod);
    // LONG_ARC is the plane length, as shapely measures it.
    EXPECT_EQ(Python("from shapely.geometry import LineString\nprint('%.3f' % LineString([(400000, 4600000), "
                     "(405000, 4601000), (410000, 4610000)]).length)\n"),
              Python("from dbfread import DBF\nprint('%.3f' % [r['LONG_ARC'] for r in DBF(r'" +
                     Capa("riusA.dbf").string() + "')][0])\n"));
}

TEST_F(InsereixVertexTest, EqualsTheGeneratorsLayer)
{
    // Arc 4 gets (15, -8) between its two vertices.
    GeneraCapa("deu-nopol");
    fs::create_directories(dir / "esperat");
    // The argument i names the vertex before the new one, so position 1 in the Python list answers
    // to i = 0 in the call. The arc keeps its end nodes.
    const std::string s = Python("import sys\nsys.path.insert(0, r'" KX_SOURCE_DIR "/tests/edit')\n"
                                 "import make_edit_layers as me\ng = me.layer_arcs('deu')\n"
                                 "arcs = list(g['arcs'])\nv = list(arcs[4][0])\nv.insert(1, (15.0, -8.0))\n"
                                 "arcs[4] = (v, arcs[4][1], arcs[4][2])\n"
                                 "me.write_layer(r'" +
                                 (dir / "esperat").string() +
                                 "', 'rius', arcs, g['nodes'], g['points'], None, g['records'])\n");
    ASSERT_TRUE(s.empty()) << s;
    ASSERT_EQ(0, Insereix(4, 0, {15, -8}));
    for (const char *f : {"rius.arc", "rius.nod", "riusN.dbf"})
        EXPECT_EQ(Llegeix(dir / "esperat" / f), Llegeix(Capa(f))) << f;
    EXPECT_EQ(Python("from dbfread import DBF\nprint(list(DBF(r'" + (dir / "esperat" / "riusA.dbf").string() +
                     "')))\n"),
              Python("from dbfread import DBF\nprint(list(DBF(r'" + Capa("riusA.dbf").string() + "')))\n"));
}

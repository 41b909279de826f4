// The crossing tests of an edited vertex or segment against random small layers, each answer
// compared with shapely's brute-force segment intersection; and the contacts the tests forgive.
#include "edit_fixture.h"

#include "edit/crossing_checks.h"
#include "edit/edit_files.h"
#include "vector/topology_index.h"

#include <sstream>

using namespace kxedit;

class TallsVertexTest : public EditTest
{
  protected:
    INDEX_TOPOLOGIC idx{};
    void TearDown() override
    {
        AlliberaIndexTopologic(&idx);
        EditTest::TearDown();
    }
};

TEST_F(TallsVertexTest, AgreesWithShapelyOnRandomLayers)
{
    fs::create_directories(dir / "capa");
    uint32_t trobats = 0, nets = 0;
    int codi = -1;
    const std::string esperat = Executa({"/usr/bin/python3", KX_SOURCE_DIR "/tests/edit/crossing_layers.py",
                                         (dir / "capa").string(), "r", "30"},
                                        &codi);
    ASSERT_EQ(0, codi) << esperat;
    std::istringstream linies(esperat);
    std::string que;
    uint32_t llavor = 0, carregada = 0, a = 0, i = 0, ha_de_trobar = 0;
    while (linies >> llavor >> que >> a >> i >> ha_de_trobar)
    {
        const std::string cami = Nom(fs::path("capa") / ("r" + std::to_string(llavor) + ".arc"));
        if (llavor != carregada)
        {
            AlliberaIndexTopologic(&idx);
            ASSERT_EQ(0, CarregaIndexTopologic(nullptr, cami.c_str(), &idx)) << llavor;
            carregada = llavor;
        }
        FITXER_EDICIO f(cami.c_str(), "rb");
        ASSERT_TRUE(f);
        uint8_t trobat = 7;
        if (que == "V")
        {
            // The far ends of the arc are the points where a contact is allowed.
            const REGISTRE_ARC &r = idx.arcs[a];
            PUNT_2D p0{}, p1{};
            LlegeixAEdicio(f, nullptr, r.offset_vertexs, &p0, 16);
            LlegeixAEdicio(f, nullptr, r.offset_vertexs + 16ull * (r.n_vertexs - 1), &p1, 16);
            const bool tancat = r.node_ini == r.node_fi;
            const PUNT_2D *p = nullptr, *q = nullptr;
            if (i == 0)
                p = tancat ? nullptr : &p1;
            else if (i == r.n_vertexs - 1)
                p = tancat ? nullptr : &p0;
            else
                p = &p0, q = &p1;
            ASSERT_EQ(0, ComprovaTallsVertexArc(f, &idx, a, i, &trobat, p, q));
        }
        else
            ASSERT_EQ(0, ComprovaTallsSegmentArc(f, &idx, a, static_cast<int32_t>(i), &trobat));
        EXPECT_EQ(ha_de_trobar, trobat) << "seed " << llavor << ": " << que << " " << a << " " << i;
        (trobat ? trobats : nets)++;
    }
    // Both answers must have been exercised.
    EXPECT_GT(trobats, 20u);
    EXPECT_GT(nets, 20u);
}

// Handmade layers written by a short program: arcs given as vertex lists.
class TallsCasosTest : public TallsVertexTest
{
  protected:
    void Capa(const std::string &arcs)
    {
        fs::create_directories(dir / "capa");
        std::string s =
            Python("import sys, os\n"
                   "sys.path.insert(0, r'" KX_SOURCE_DIR "/tests/vector')\n"
                   "import make_vector_fixtures as mv\n"
                   "arcs = " +
                   arcs +
                   "\n"
                   "ends = []\n"
                   "for p in arcs:\n"
                   "    for q in (p[0], p[-1]):\n"
                   "        if q not in ends: ends.append(q)\n"
                   "recs = [(p, ends.index(p[0]), ends.index(p[-1])) for p in arcs]\n"
                   "lists = [[i for i, r in enumerate(recs) if n in r[1:]] for n in range(len(ends))]\n"
                   "open(r'" +
                   (dir / "capa" / "c.arc").string() +
                   "', 'wb').write(mv.arc_file(recs))\n"
                   "open(r'" +
                   (dir / "capa" / "c.nod").string() +
                   "', 'wb').write(mv.node_file("
                   "[(0, l) for l in lists], ends))\n");
        ASSERT_TRUE(s.empty()) << s;
        AlliberaIndexTopologic(&idx);
        ASSERT_EQ(0, CarregaIndexTopologic(nullptr, Nom(fs::path("capa") / "c.arc").c_str(), &idx));
    }
    uint8_t Vertex(uint32_t a, uint32_t v, const PUNT_2D *p = nullptr, const PUNT_2D *q = nullptr)
    {
        FITXER_EDICIO f(Nom(fs::path("capa") / "c.arc").c_str(), "rb");
        uint8_t t = 7;
        EXPECT_EQ(0, ComprovaTallsVertexArc(f, &idx, a, v, &t, p, q));
        return t;
    }
    uint8_t Segment(uint32_t a, int32_t s)
    {
        FITXER_EDICIO f(Nom(fs::path("capa") / "c.arc").c_str(), "rb");
        uint8_t t = 7;
        EXPECT_EQ(0, ComprovaTallsSegmentArc(f, &idx, a, s, &t));
        return t;
    }
};

// A layer holding a vertex that is not a number: the index an edit works on refuses it as it is
// read, naming the arc, so no crossing test ever runs on it; the files stay as they were.
TEST_F(TallsVertexTest, AnArcWithAVertexThatIsNotANumberIsRefused)
{
    fs::create_directories(dir / "capa");
    const std::string arc = (dir / "capa" / "c.arc").string(), nod = (dir / "capa" / "c.nod").string();
    const std::string s =
        Python("import sys\n"
               "sys.path.insert(0, r'" KX_SOURCE_DIR "/tests/vector')\n"
               "import make_vector_fixtures as mv\n"
               "nan = float('nan')\n"
               "recs = [([(0, 0), (5, 0), (10, 0)], 0, 1), ([(5, 0), (5, 4), (nan, 8)], 2, 3)]\n"
               "open(r'" +
               arc +
               "', 'wb').write(mv.arc_file(recs))\n"
               "open(r'" +
               nod +
               "', 'wb').write(mv.node_file([(3, [0]), (3, [0]), (3, [1]), (3, [1])], "
               "[(0, 0), (10, 0), (5, 0), (0, 8)]))\n");
    ASSERT_TRUE(s.empty()) << s;
    const std::string abans_arc = Llegeix(arc), abans_nod = Llegeix(nod);
    KxGravadoraBuida();
    EXPECT_EQ(1, CarregaIndexTopologic(nullptr, Nom(fs::path("capa") / "c.arc").c_str(), &idx));
    ASSERT_EQ(1u, Caixes().size()) << testing::PrintToString(Caixes());
    EXPECT_EQ("Element 2 of " + Nom(fs::path("capa") / "c.arc") +
                  " has a coordinate that is not a finite number.",
              Caixes()[0]);
    EXPECT_EQ(abans_arc, Llegeix(arc));
    EXPECT_EQ(abans_nod, Llegeix(nod));
}

TEST_F(TallsCasosTest, FirstVertexOnAnotherArc)
{
    // Arc 1's first vertex lies on arc 0's vertex (5, 0) and, elsewhere, inside a segment.
    Capa("[[(0, 0), (5, 0), (10, 0)], [(5, 0), (5, 8)], [(3, 4), (3, 9)], [(7, 0), (7, 9)]]");
    const PUNT_2D permes{5, 0}, altre{1, 1};
    EXPECT_EQ(1, Vertex(1, 0));
    EXPECT_EQ(0, Vertex(1, 0, &permes));
    EXPECT_EQ(0, Vertex(1, 0, &altre, &permes));
    EXPECT_EQ(1, Vertex(1, 0, &altre));
    // Arc 3 starts inside arc 0's second segment: a crossing kind, never forgiven.
    const PUNT_2D p3{7, 0};
    EXPECT_EQ(1, Vertex(3, 0, &p3));
    // Arc 2 touches nothing.
    EXPECT_EQ(0, Vertex(2, 0));
    EXPECT_EQ(0, Vertex(2, 1));
}

TEST_F(TallsCasosTest, LoopsAndOwnSegments)
{
    // A closed loop alone; an arc that doubles back across its own first segment.
    Capa("[[(0, 0), (10, 0), (10, 10), (0, 10), (0, 0)], [(20, 0), (30, 0), (30, 5), (25, -5)]]");
    // The last vertex of the loop: its last segment meets the first only at the closing vertex.
    EXPECT_EQ(0, Vertex(0, 4));
    EXPECT_EQ(0, Vertex(0, 2));
    EXPECT_EQ(0, Segment(0, 0));
    EXPECT_EQ(0, Segment(0, 3));
    EXPECT_EQ(0, Segment(0, 1));
    // Segment 2 of arc 1 crosses its own segment 0 (an earlier one); segment 0 a later one. The
    // arc is open, so its last segment crossing its first is found too.
    EXPECT_EQ(1, Segment(1, 2));
    EXPECT_EQ(1, Segment(1, 0));
    EXPECT_EQ(0, Segment(1, 1));
    EXPECT_EQ(1, Vertex(1, 3));
    // Out of range: nothing found.
    EXPECT_EQ(0, Segment(1, -1));
    EXPECT_EQ(0, Segment(1, 3));
}

TEST_F(TallsCasosTest, SegmentTouchingAnEndIsNotACrossing)
{
    Capa("[[(0, 0), (10, 0)], [(10, 0), (10, 10)], [(5, -5), (5, 5)], [(20, 0), (20, 5)]]");
    // Arc 1 shares arc 0's end vertex: kind 2 from another arc is forgiven.
    EXPECT_EQ(0, Segment(1, 0));
    // Arc 2 crosses arc 0.
    EXPECT_EQ(1, Segment(2, 0));
    EXPECT_EQ(1, Segment(0, 0));
    EXPECT_EQ(0, Segment(3, 0));
}

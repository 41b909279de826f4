// Outlines of drawn shapes written as ".vec" texts with their documentation.
#include "topo/polygon_fixture.h"

#include "docrel/vector_doc.h"
#include "odbc/condition_sets.h"
#include "topo/outline_classification.h"

using namespace kxtopo_prova;

namespace
{
// Tests two pieces of work on outlines: writing a closed ring as a vector text with its
// documentation, and classing rings and rectangles against the polygons that a condition selects.
// The class tests share a small layer and one condition, built afresh before each test, and pass
// both to the calls under test. The expected classes are 0 for outside, 1 for inside, 2 for
// crossing, 3 for a rectangle that holds the polygon and 9 for failure. The class tests end by
// checking that no working files stay in the temporary directory.
class ContornVecTest : public TopoTest
{
};

// Binary mode keeps the "\r\n" pairs as written, so the expected texts can spell them out. A file
// that cannot be opened reads as an empty string.
std::string LlegeixBytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(ContornVecTest, RingTextAndDocumentation)
{
    // The ring is closed by repeating its first vertex, and the count of 4 passed below includes
    // that repeat.
    const PUNT_2D anell[] = {{0, 0}, {0, 2.5}, {4, 2.5}, {0, 0}};
    ASSERT_EQ(EscriuContornVec(Nom("c.vec").c_str(), anell, 4, nullptr, "line", "UTM-31N", "m"), 0u);
    // A null label is written as "POL", coordinates carry six decimals and a "0 0" line ends the
    // text.
    EXPECT_EQ(LlegeixBytes(dir / "c.vec"), "POL 4\r\n0.000000 0.000000\r\n0.000000 2.500000\r\n"
                                           "4.000000 2.500000\r\n0.000000 0.000000\r\n0 0\r\n");
    DOC_VECTOR *doc = LlegeixDocVector(Nom("c.vec").c_str(), ".dvc", 0);
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(doc->object_type, "line");
    EXPECT_STREQ(doc->ref_system, "UTM-31N");
    EXPECT_STREQ(doc->ref_units, "m");
    EXPECT_STREQ(doc->id_type, "string");
    EXPECT_EQ(doc->file_type, 2);
    EXPECT_EQ(doc->min_X, 0.0);
    EXPECT_EQ(doc->max_X, 4.0);
    EXPECT_EQ(doc->max_Y, 2.5);
    AlliberaDocVector(doc);

    // A label of its own and the kind by default.
    ASSERT_EQ(EscriuContornVec(Nom("d.vec").c_str(), anell, 4, "R1", "", "UTM-31N", "m"), 0u);
    // Six characters cover exactly the first line: "R1 4" and its two line-end bytes.
    EXPECT_EQ(LlegeixBytes(dir / "d.vec").substr(0, 6), "R1 4\r\n");
    doc = LlegeixDocVector(Nom("d.vec").c_str(), ".dvc", 0);
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(doc->object_type, "polygon");
    AlliberaDocVector(doc);

    // The directory does not exist, so the call returns 1 and a message box names the path.
    EXPECT_EQ(EscriuContornVec(Nom("no/such/e.vec").c_str(), anell, 4, nullptr, "line", "", ""), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::No_puc_crear_s, Nom("no/such/e.vec"))));
}
} // namespace

namespace
{
// Polygon 1: the square (0,0)-(10,10) with the hole (3,3)-(7,7); polygon 2 fills the hole;
// polygon 3 the square (20,0)-(30,10).
class ClassificacioTest : public TopoTest
{
  protected:
    CONDICIONS_SELECCIO *condicions = nullptr;

    // The base set-up goes first because the paths below depend on it. Arcs 0, 1 and 2 are the
    // outer square, the hole and the far square. The pairs {0, 1}, {1, 2}, {0, 3} give the
    // polygons on the two sides of each arc, and the lists after them give each polygon's arcs, so
    // arc 1 serves both polygon 1 and polygon 2.
    void SetUp() override
    {
        TopoTest::SetUp();
        EscriuCapa(dir / "a", Nom("a.arc"),
                   FesCapa({Quadrat(0, 0, 10), Quadrat(3, 3, 4, false), Quadrat(20, 0, 10)}));
        EscriuDBF(dir / "aA.dbf", {{"ID_GRAFIC", 'N', 1, 0}}, {"0", "1", "2"});
        DescriuTaulaProva(Nom("aA.rel"), "aA.dbf");
        EscriuPoligonsProva(dir / "p", Nom("p.pol"), Nom("a.arc"), {{0, 1}, {1, 2}, {0, 3}},
                            {{{0x06, 0}, {0x06, 2}}, {{0x03, 0}, {0x02, 1}}, {{0x07, 1}}, {{0x03, 2}}},
                            {{"ID_GRAFIC", 'N', 1, 0}, {"NOM", 'C', 5, 0}},
                            {"0univ ", "1gran ", "2forat", "3altre"}, ENVOLUPANT{0, 30, 0, 10});
        // Zeroed memory leaves the fields not set below at zero. The strings come from strdup
        // because they are released later with the condition.
        condicions = static_cast<CONDICIONS_SELECCIO *>(calloc(1, sizeof(CONDICIONS_SELECCIO)));
        condicions->Condicio[0].Taula = -4;
        condicions->Condicio[0].Camp = -4;
        condicions->Condicio[0].NomCamp = strdup("ID_GRAFIC");
        condicions->Condicio[0].Operador = EQ;
        condicions->Condicio[0].Valor = strdup("1");
    }
    // The condition's contents are released before the block that holds them, and the base
    // tear-down runs last.
    void TearDown() override
    {
        AlliberaCondicions(condicions, 1);
        free(condicions);
        TopoTest::TearDown();
    }
    // Compares only the start of each name: rfind with position 0 matches nowhere else. The
    // iterator throws if the "tmp" directory is missing.
    bool TemporalsNets()
    {
        for (const auto &e : fs::directory_iterator(dir / "tmp"))
        {
            std::string n = e.path().filename().string();
            if (n.rfind("POLIGON", 0) == 0 || n.rfind("RECT", 0) == 0 || n.rfind("ARC_RETALLA", 0) == 0)
                return false;
        }
        return true;
    }
};

// Takes two opposite corners and gives five vertices, the last closing the ring.
std::vector<PUNT_2D> AnellRectangle(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
}

struct CAS_ANELL
{
    const char *nom;
    std::vector<PUNT_2D> anell;
    uint32_t esperat;
};

// The four numbers are minimum X, maximum X, minimum Y and maximum Y, unlike the corner order of
// AnellRectangle.
struct CAS_RECTANGLE
{
    const char *nom;
    double r[4];
    uint32_t esperat;
};

// Each case runs a whole nested run: the cases go in small groups.
TEST_F(ClassificacioTest, RingsInsideOutsideAndCrossing)
{
    const CAS_ANELL casos[] = {
        {"inside", AnellRectangle(1, 1, 2, 2), 1},
        {"outside", AnellRectangle(12, 1, 14, 3), 0},
        {"crossing", AnellRectangle(8, 1, 12, 3), 2},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(IntersecaContornAmbArcs(Nom("p.pol").c_str(), condicions, c.anell.data(),
                                          static_cast<uint32_t>(c.anell.size()), 0),
                  c.esperat)
            << (Caixes().empty() ? "" : Caixes()[0]);
    }
    EXPECT_TRUE(TemporalsNets());
}

// Neither ring touches an arc, yet both give 0. The first runs through the solid part of polygon 1
// but encloses the hole; the second lies in polygon 2, which the condition does not select.
TEST_F(ClassificacioTest, RingsAndTheHole)
{
    const CAS_ANELL casos[] = {
        {"around the hole", AnellRectangle(2, 2, 8, 8), 0},
        {"in the hole", AnellRectangle(4, 4, 5, 5), 0},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(IntersecaContornAmbArcs(Nom("p.pol").c_str(), condicions, c.anell.data(),
                                          static_cast<uint32_t>(c.anell.size()), 0),
                  c.esperat)
            << (Caixes().empty() ? "" : Caixes()[0]);
    }
    EXPECT_TRUE(TemporalsNets());
}

TEST_F(ClassificacioTest, RectanglesAgainstThePolygons)
{
    const CAS_RECTANGLE casos[] = {
        {"inside", {1, 2, 1, 2}, 1},
        {"disjoint", {12, 14, 1, 3}, 0},
        {"crossing", {8, 12, 1, 3}, 2},
        {"holding the polygon", {-1, 11, -1, 11}, 3},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(ClassificaRectangleAmbPoligons(Nom("p.pol").c_str(), condicions, c.r, 0), c.esperat)
            << (Caixes().empty() ? "" : Caixes()[0]);
    }
    EXPECT_TRUE(TemporalsNets());
}

// A rectangle of no width or height stands for a point: {12, 12, 1, 1} is the point (12, 1).
TEST_F(ClassificacioTest, RectanglesInTheHoleAndPoints)
{
    const CAS_RECTANGLE casos[] = {
        {"in the hole", {4, 5, 4, 5}, 0},
        {"a point inside", {1, 1, 1, 1}, 1},
        {"a point outside", {12, 12, 1, 1}, 0},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(ClassificaRectangleAmbPoligons(Nom("p.pol").c_str(), condicions, c.r, 0), c.esperat)
            << (Caixes().empty() ? "" : Caixes()[0]);
    }
    EXPECT_TRUE(TemporalsNets());
}

// Random rings and rectangles on a half-unit grid against polygon 3, a square of whole units, so
// that nothing lies within the tolerance of its boundary: the classes agree with shapely (the
// sequence gives one of each: 0, 1, 2 and 3).
TEST_F(ClassificacioTest, RandomShapesAgreeWithShapely)
{
    // The old value is freed before it is replaced, and the new one is again from strdup so that
    // TearDown can release it.
    free(condicions->Condicio[0].Valor);
    condicions->Condicio[0].Valor = strdup("3");
    uint32_t llavor = 148;
    // Gives half-unit values: a(16, 34) runs from 16.5 to 33.5. The upper bits are used because
    // the low bits of such a generator repeat quickly.
    auto a = [&](int de, int fins)
    {
        llavor = llavor * 1103515245u + 12345u;
        return de + 0.5 + static_cast<int>((llavor >> 16) % static_cast<uint32_t>(fins - de));
    };
    std::ofstream(dir / "pol.txt") << "20 0 20 10 30 10 30 0 20 0";
    std::ofstream formes(dir / "formes.txt");
    std::vector<uint32_t> nostres;
    // Gives whole sizes from 1 to 4 and advances the same seed, so changing the order of calls
    // changes every later shape.
    auto mida = [&]()
    {
        llavor = llavor * 1103515245u + 12345u;
        return 1.0 + static_cast<int>((llavor >> 16) % 4);
    };
    for (int k = 0; k < 2; k++)
    {
        // A small triangle about a random centre, and a rectangle.
        double cx = a(16, 34), cy = a(-4, 14), d = mida();
        // Whole sizes about a half-unit centre keep the vertices on half units. The slanted sides
        // rise 2 per unit of X, so at a whole X they are at a half-unit Y and miss the square's
        // corners.
        std::vector<PUNT_2D> t = {{cx - d, cy - d}, {cx, cy + d}, {cx + d, cy - d}, {cx - d, cy - d}};
        formes << "R";
        for (const PUNT_2D &q : t)
            formes << " " << q.x << " " << q.y;
        formes << "\n";
        nostres.push_back(IntersecaContornAmbArcs(Nom("p.pol").c_str(), condicions, t.data(), 4, 0));
        // The second rectangle is 16 units wide and high, enough to hold the 10-unit square, which
        // sizes of at most 4 could not do.
        double rx = a(16, 34), ry = a(-4, 14), dx = k == 1 ? 8 : mida(), dy = k == 1 ? 8 : mida();
        double r[4] = {rx - dx, rx + dx, ry - dy, ry + dy};
        formes << "B " << r[0] << " " << r[1] << " " << r[2] << " " << r[3] << "\n";
        nostres.push_back(ClassificaRectangleAmbPoligons(Nom("p.pol").c_str(), condicions, r, 0));
    }
    // Closing flushes the shapes to disk before the script reads them.
    formes.close();
    std::string s;
    ASSERT_TRUE(Eina("classify_shapes.py", {(dir / "pol.txt").string(), (dir / "formes.txt").string()}, &s))
        << s;
    // One class per line in the order the shapes were written, triangle then rectangle in each
    // round, to match the script's text exactly.
    std::string ours;
    for (uint32_t c : nostres)
        ours += std::to_string(c) + "\n";
    EXPECT_EQ(ours, s);
    EXPECT_TRUE(TemporalsNets());
}

// No "cap.pol" is ever created, so both calls fail on the polygon file, and even then no
// temporaries may remain.
TEST_F(ClassificacioTest, FailuresGiveNine)
{
    const double r[4] = {1, 2, 1, 2};
    EXPECT_EQ(ClassificaRectangleAmbPoligons(Nom("cap.pol").c_str(), condicions, r, 0), 9u);
    auto anell = AnellRectangle(1, 1, 2, 2);
    EXPECT_EQ(IntersecaContornAmbArcs(Nom("cap.pol").c_str(), condicions, anell.data(), 5, 0), 9u);
    EXPECT_TRUE(TemporalsNets());
}
} // namespace

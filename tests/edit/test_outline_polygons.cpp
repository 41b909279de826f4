// Outlines added to polygon layers: on a topological 2 x 2 grid the faces equal those shapely's
// polygonize gives for the arcs and the outline, and the layer checker finds the layer sound; on a
// file of self-contained polygons a closed outline becomes a polygon of one ring and an open one
// none; the undoable entry point hands over the state byte of the newest entry.
#include "edit_fixture.h"

#include "edit/empty_layer.h"
#include "edit/empty_polygon_file.h"
#include "edit/line_insertion.h"
#include "edit/outline_polygons.h"
#include "edit/polygon_support.h"
#include "edit/undo_entry_points.h"
#include "vector/topology_index.h"
#include "general/memory_blocks.h"
#include "win32/ui.h"

using namespace kxedit;

namespace
{
// Python: the areas of the polygons of the layer BASE (outer rings less holes) and of the faces
// of the arcs of ORIG with the outline OUT, both sorted.
const char *CARES = R"(
import struct
from shapely.geometry import Polygon, LineString
from shapely.ops import unary_union, polygonize
def arcs(path):
    A = open(path, 'rb').read()
    n = struct.unpack_from('<I', A, 40)[0]
    r = []
    for a in range(n):
        e = struct.unpack_from('<4dIIIId', A, 48 + 56 * a)
        r.append([struct.unpack_from('<2d', A, e[5] + 16 * i) for i in range(e[4])])
    return r
P = open(BASE + '.pol', 'rb').read()
V = arcs(BASE + '.arc')
NA = len(V)
NP = struct.unpack_from('<I', P, 40)[0]
def geom(k):
    r = struct.unpack_from('<4dIIIIdd', P, 48 + 8 * NA + 64 * k)
    outer, holes, cur = [], [], []
    for j in range(r[4]):
        f, a = struct.unpack_from('<BI', P, r[7] + 5 * j)
        v = list(V[a])
        if f & 4: v.reverse()
        cur += v if not cur else v[1:]
        if f & 2:
            (outer if f & 1 else holes).append(Polygon(cur))
            cur = []
    return unary_union(outer).difference(unary_union(holes)) if outer else None
mine = sorted(geom(k).area for k in range(1, NP) if geom(k) is not None)
faces = sorted(p.area for p in polygonize(unary_union([LineString(a) for a in arcs(ORIG)] + [LineString(OUT)])))
ok = len(mine) == len(faces) and all(abs(a - b) <= 1e-9 * max(1.0, b) for a, b in zip(mine, faces))
print(ok, len(mine), len(faces))
)";
} // namespace

class ContornTest : public EditTest
{
  protected:
    INDEX_TOPOLOGIC idx{};
    ESTAT_DESFER estat{};
    std::string arc, pol;
    void TearDown() override
    {
        AlliberaIndexTopologic(&idx);
        AlliberaEstatDesfer(&estat);
        EditTest::TearDown();
    }
    void Graella()
    {
        fs::create_directories(dir / "capa");
        int codi = -1;
        std::string s = Executa({"/usr/bin/python3", KX_SOURCE_DIR "/tests/edit/make_polygon_layers.py",
                                 (dir / "capa").string(), "graella", "rius"},
                                &codi);
        ASSERT_EQ(0, codi) << s;
        arc = Nom(fs::path("capa") / "rius.arc");
        pol = Nom(fs::path("capa") / "rius.pol");
        fs::copy_file(dir / "capa" / "rius.arc", dir / "orig.arc");
    }
    void Autonom()
    {
        fs::create_directories(dir / "capa");
        arc = Nom(fs::path("capa") / "rius.arc");
        pol = Nom(fs::path("capa") / "rius.pol");
        ASSERT_EQ(0, CreaCapaArcsBuida(arc.c_str(), "Rius", 3, 0, 0));
        ASSERT_EQ(0, CreaFitxerPoligonsBuit(pol.c_str(), arc.c_str(), "Illes", 3, 0));
        fs::copy_file(dir / "capa" / "rius.arc", dir / "orig.arc");
    }
    std::string Cares(const std::vector<PUNT_2D> &contorn)
    {
        std::string out = "[";
        for (const PUNT_2D &p : contorn)
            out += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + "),";
        out += "]";
        return Python("BASE = r'" + (dir / "capa" / "rius").string() + "'\nORIG = r'" + (dir / "orig.arc").string() +
                      "'\nOUT = " + out + "\n" + CARES);
    }
    int Afegeix(const std::vector<PUNT_2D> &c, CONJUNT_NUMEROS *fallats, uint8_t *e, uint32_t poligon = 0,
                RESUM_ARC **resums = nullptr, uint32_t *n_arcs = nullptr, RESUM_POLIGON **resums_pol = nullptr)
    {
        return AfegeixContornAPoligons(pol.c_str(), arc.c_str(), c.data(), static_cast<uint32_t>(c.size()), nullptr, 0,
                                       nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, resums, n_arcs, resums_pol,
                                       &idx, nullptr, fallats, e, poligon);
    }
};

TEST_F(ContornTest, OutlineAcrossTheGridSplitsEverySquareItCrosses)
{
    Graella();
    // Across the four squares, and one that cuts a corner of the south-west square from outside
    // (the universal polygon gets the new face between the outline and the grid).
    struct CAS
    {
        std::vector<PUNT_2D> contorn;
        const char *cares;
    } casos[] = {
        {{{5, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 5}}, "True 8 8\n"},
        {{{-2, 3}, {3, -2}, {-2, -2}, {-2, 3}}, nullptr}, // checked below with both outlines
    };
    CONJUNT_NUMEROS fallats;
    InicialitzaConjuntNumeros(&fallats);
    RESUM_POLIGON *resums_pol = nullptr;
    std::vector<PUNT_2D> tots;
    for (const CAS &c : casos)
    {
        ASSERT_EQ(0, Afegeix(c.contorn, &fallats, nullptr, 0, nullptr, nullptr, &resums_pol));
        EXPECT_EQ(0u, fallats.n);
        if (c.cares)
        {
            EXPECT_EQ(c.cares, Cares(c.contorn));
        }
        EXPECT_EQ("OK\n", Comprova());
        ASSERT_NE(nullptr, resums_pol);
        EXPECT_EQ(idx.poligons[idx.n_poligons - 1].n_arcs, resums_pol[idx.n_poligons - 1].n_arcs);
    }
    // The second outline's faces: checked with both outlines on the original arcs.
    EXPECT_EQ("True 10 10\n", Python("BASE = r'" + (dir / "capa" / "rius").string() + "'\nORIG = r'" +
                                     (dir / "orig.arc").string() +
                                     "'\nOUT = [(5, 5), (15, 5), (15, 15), (5, 15), (5, 5), (-2, 3), (3, -2), "
                                     "(-2, -2), (-2, 3)]\n" +
                                     std::string(CARES).replace(std::string(CARES).find("[LineString(OUT)]"), 17,
                                                                "[LineString(OUT[:5]), LineString(OUT[5:])]")));
    if (resums_pol) AlliberaGlobal(resums_pol);
    AlliberaConjuntNumeros(&fallats);
}

// An outline inside one square, touching nothing: an island, and a hole in the square.
TEST_F(ContornTest, OutlineInsideASquareBecomesAnIsland)
{
    Graella();
    std::vector<PUNT_2D> c = {{12, 12}, {12, 18}, {18, 18}, {18, 12}, {12, 12}};
    CONJUNT_NUMEROS fallats;
    InicialitzaConjuntNumeros(&fallats);
    ASSERT_EQ(0, Afegeix(c, &fallats, nullptr));
    EXPECT_EQ(0u, fallats.n);
    EXPECT_EQ(6u, idx.n_poligons);
    EXPECT_EQ("True 5 5\n", Cares(c));
    EXPECT_EQ("OK\n", Comprova());
    AlliberaConjuntNumeros(&fallats);
}

// An open outline in a topological file: its two pieces end inside the squares they cross and
// split nothing; both go into the failed-arc set and the layer stays sound.
TEST_F(ContornTest, OpenOutlinePiecesGoIntoTheFailedArcSet)
{
    Graella();
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &idx));
    const uint32_t n_arcs = idx.n_arcs, n_pol = idx.n_poligons;
    std::vector<PUNT_2D> c = {{5, 5}, {15, 5}};
    CONJUNT_NUMEROS fallats;
    InicialitzaConjuntNumeros(&fallats);
    EXPECT_EQ(0, Afegeix(c, &fallats, nullptr));
    // Two pieces and the middle edge cut in two.
    EXPECT_EQ(n_arcs + 3, idx.n_arcs);
    EXPECT_EQ(n_pol, idx.n_poligons);
    ASSERT_EQ(2u, fallats.n);
    EXPECT_GE(fallats.valors[0], n_arcs);
    EXPECT_GE(fallats.valors[1], n_arcs);
    EXPECT_EQ("OK\n", Comprova());
    AlliberaConjuntNumeros(&fallats);
}

TEST_F(ContornTest, SelfContainedFileTakesAClosedOutlineAsOnePolygon)
{
    Autonom();
    KxGravadoraBuida();
    std::vector<PUNT_2D> c = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    uint8_t e = ESTAT_CONTORN_PER_DECIDIR;
    RESUM_POLIGON *resums_pol = nullptr;
    RESUM_ARC *resums = nullptr;
    uint32_t n_arcs = 0;
    ASSERT_EQ(0, Afegeix(c, nullptr, &e, 0, &resums, &n_arcs, &resums_pol));
    EXPECT_EQ(ESTAT_CONTORN_POLIGON_NOU, e);
    ASSERT_EQ(2u, idx.n_poligons);
    EXPECT_EQ(1u, n_arcs);
    EXPECT_EQ("True 1 1\n", Cares(c));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ("OK\n", Comprova());

    // An open outline: message 486, no polygon, summaries still refreshed, result 0.
    std::vector<PUNT_2D> obert = {{20, 0}, {20, 10}, {30, 10}};
    ASSERT_EQ(0, Afegeix(obert, nullptr, &e, 0, &resums, &n_arcs, &resums_pol));
    EXPECT_EQ(2u, idx.n_poligons);
    EXPECT_TRUE(HiHaCaixaQueConte("GiraPol"));
    ASSERT_NE(nullptr, resums_pol);

    // Undecided with a polygon given: an outline inside polygon 1 is left to the editing program
    // (486, no change); one crossing it is added as a new polygon.
    KxGravadoraBuida();
    auto abans = Fotografia();
    e = ESTAT_CONTORN_PER_DECIDIR;
    std::vector<PUNT_2D> dins = {{2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}};
    EXPECT_EQ(1, Afegeix(dins, nullptr, &e, 1));
    EXPECT_EQ(ESTAT_CONTORN_PER_DECIDIR, e);
    EXPECT_EQ(abans, Fotografia());
    EXPECT_TRUE(HiHaCaixaQueConte("GiraPol"));
    std::vector<PUNT_2D> creua = {{8, 2}, {8, 4}, {14, 4}, {14, 2}, {8, 2}};
    ASSERT_EQ(0, Afegeix(creua, nullptr, &e, 1));
    EXPECT_EQ(ESTAT_CONTORN_POLIGON_NOU, e);
    EXPECT_EQ(3u, idx.n_poligons);
    if (resums_pol) AlliberaGlobal(resums_pol);
    if (resums) AlliberaGlobal(resums);
}

TEST_F(ContornTest, SelfContainedFileSplitsTheGivenPolygonByTheState)
{
    Autonom();
    std::vector<PUNT_2D> c = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    ASSERT_EQ(0, Afegeix(c, nullptr, nullptr));
    ASSERT_EQ(2u, idx.n_poligons);
    // The state of a split: the line, cut where it meets the ring, splits polygon 1.
    uint8_t e = 2;
    std::vector<PUNT_2D> linia = {{0, 5}, {10, 5}};
    OPCIONS_EDICIO o{{OPCIO_EDICIO_TALLA_LINIA, 0, 0}};
    ASSERT_EQ(0, AfegeixContornAPoligons(pol.c_str(), arc.c_str(), linia.data(), 2, nullptr, 0, nullptr, 0, nullptr,
                                         nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &idx, &o, nullptr,
                                         &e, 1));
    EXPECT_EQ(3u, idx.n_poligons);
    EXPECT_EQ("True 2 2\n", Python("BASE = r'" + (dir / "capa" / "rius").string() + "'\nORIG = r'" +
                                    (dir / "orig.arc").string() + "'\nOUT = [(0, 0), (0, 10), (10, 10), (10, 0), "
                                    "(0, 0), (0, 5), (10, 5)]\n" +
                                    std::string(CARES).replace(std::string(CARES).find("[LineString(OUT)]"), 17,
                                                               "[LineString(OUT[:5]), LineString(OUT[5:])]")));
    EXPECT_EQ("OK\n", Comprova());
}

TEST_F(ContornTest, EntryPointHandsTheNewestEntrysStateByte)
{
    Autonom();
    std::vector<PUNT_2D> c = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    OPCIONS_EDICIO o{};
    CONJUNT_NUMEROS fallats;
    InicialitzaConjuntNumeros(&fallats);
    // No stack: a null state byte, the outline goes in as a polygon.
    ASSERT_EQ(0, AfegeixContornAPoligonsDesfer(pol.c_str(), arc.c_str(), c.data(), 5, nullptr, 0, nullptr, 0, nullptr,
                                               nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &idx, &o,
                                               &fallats, nullptr, 0));
    EXPECT_EQ(2u, idx.n_poligons);
    FixaEstatDesferActual(0, CAPA_DESFER_POLIGONS, pol.c_str(), arc.c_str(), &estat, 1);
    // A stack without entries (this call saves none): a null state byte again, so a polygon number
    // does not ask for the decision.
    OPCIONS_EDICIO sense{{0, OPCIO_EDICIO_SENSE_DESFER, 0}};
    std::vector<PUNT_2D> f = {{40, 0}, {40, 10}, {50, 10}, {50, 0}, {40, 0}};
    ASSERT_EQ(0, AfegeixContornAPoligonsDesfer(pol.c_str(), arc.c_str(), f.data(), 5, nullptr, 0, nullptr, 0, nullptr,
                                               nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &idx, &sense,
                                               &fallats, nullptr, 1));
    EXPECT_EQ(0u, estat.n_entrades);
    EXPECT_EQ(3u, idx.n_poligons);
    std::vector<PUNT_2D> d = {{20, 0}, {20, 10}, {30, 10}, {30, 0}, {20, 0}};
    ASSERT_EQ(0, AfegeixContornAPoligonsDesfer(pol.c_str(), arc.c_str(), d.data(), 5, nullptr, 0, nullptr, 0, nullptr,
                                               nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &idx, &o,
                                               &fallats, nullptr, 0));
    ASSERT_EQ(1u, estat.n_entrades);
    const ENTRADA_DESFER &e = estat.entrades[0];
    EXPECT_EQ(15u, e.registre.codi);
    EXPECT_EQ(5u, e.registre.n_vertexs);
    EXPECT_EQ(30.0, e.registre.vertexs[2].x);
    EXPECT_EQ(ESTAT_CONTORN_POLIGON_NOU, e.estat_contorn);
    EXPECT_EQ(0, e.fallada);
    EXPECT_EQ(4u, idx.n_poligons);
    // A failure marks the entry it saved.
    EXPECT_EQ(1, AfegeixContornAPoligonsDesfer(nullptr, arc.c_str(), d.data(), 5, nullptr, 0, nullptr, 0, nullptr,
                                               nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &idx, &o,
                                               &fallats, nullptr, 0));
    ASSERT_EQ(2u, estat.n_entrades);
    EXPECT_EQ(1, estat.entrades[1].fallada);
    AlliberaConjuntNumeros(&fallats);
}

// The polygon entry points on a self-contained file: a swap, a separation of a one-part polygon
// and a removal, each with its record; then a merge, the split test and the plain split on the grid.
TEST_F(ContornTest, PolygonEntryPointsSaveTheirRecords)
{
    Autonom();
    std::vector<PUNT_2D> a = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    std::vector<PUNT_2D> b = {{20, 0}, {20, 10}, {30, 10}, {30, 0}, {20, 0}};
    ASSERT_EQ(0, Afegeix(a, nullptr, nullptr));
    ASSERT_EQ(0, Afegeix(b, nullptr, nullptr));
    FixaEstatDesferActual(0, CAPA_DESFER_POLIGONS, pol.c_str(), arc.c_str(), &estat, 1);
    OPCIONS_EDICIO o{};
    const uint32_t parell[] = {1, 2};
    ASSERT_EQ(0, CanviaOrdrePoligonsDesfer(pol.c_str(), parell, 2, 0x101, nullptr, nullptr, nullptr, &idx, &o));
    EXPECT_EQ(20.0, idx.poligons[1].envolupant.MinX);
    ASSERT_EQ(0, SeparaPartsPoligonDesfer(pol.c_str(), arc.c_str(), 1, nullptr, nullptr, nullptr, nullptr, &idx, &o));
    ASSERT_EQ(0, EsborraPoligonIArcsDesfer(pol.c_str(), 2, 0xFFFFFFFFu, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, &idx, &o));
    EXPECT_EQ(2u, idx.n_poligons);
    ASSERT_EQ(3u, estat.n_entrades);
    const REGISTRE_DESFER &r0 = estat.entrades[0].registre, &r1 = estat.entrades[1].registre,
                          &r2 = estat.entrades[2].registre;
    EXPECT_EQ(18u, r0.codi);
    ASSERT_EQ(2u, r0.n_llista);
    EXPECT_EQ(2u, r0.llista[1]);
    EXPECT_EQ(0x01, r0.octet_llista);
    EXPECT_EQ(17u, r1.codi);
    EXPECT_EQ(1u, r1.index_element);
    EXPECT_EQ(14u, r2.codi);
    EXPECT_EQ(2u, r2.index_element);
    EXPECT_EQ(0xFFFFFFFFu, r2.valor_4);
    for (uint32_t k = 0; k < 3; k++)
        EXPECT_EQ(0, estat.entrades[k].fallada);
    // A polygon beyond the count: the worker fails, its entry is marked.
    EXPECT_EQ(1, SeparaPartsPoligonDesfer(pol.c_str(), arc.c_str(), 9, nullptr, nullptr, nullptr, nullptr, &idx, &o));
    EXPECT_EQ(1, estat.entrades[3].fallada);
}

TEST_F(ContornTest, GridMergeSplitTestAndPlainSplit)
{
    Graella();
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &idx));
    FixaEstatDesferActual(0, CAPA_DESFER_POLIGONS, pol.c_str(), arc.c_str(), &estat, 1);
    OPCIONS_EDICIO o{};
    uint32_t llista[] = {3, 4};
    ASSERT_EQ(0, FusionaLlistaPoligonsDesfer(pol.c_str(), arc.c_str(), llista, 2, nullptr, nullptr, 0, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, &idx, &o));
    EXPECT_EQ(4u, idx.n_poligons);
    ASSERT_EQ(1u, estat.n_entrades);
    EXPECT_EQ(16u, estat.entrades[0].registre.codi);
    EXPECT_EQ(2u, estat.entrades[0].registre.n_llista);
    EXPECT_EQ("OK\n", Comprova());

    // A diagonal of the south-west square: the test says it splits, changing nothing; the plain
    // split makes the two triangles.
    std::vector<PUNT_2D> d = {{0, 0}, {10, 10}};
    ASSERT_EQ(0, AfegeixLiniaArcs(pol.c_str(), arc.c_str(), d.data(), 2, nullptr, 0, nullptr, nullptr, 0, nullptr,
                                  nullptr, nullptr, nullptr, &idx, nullptr, 0, nullptr, nullptr, nullptr, nullptr));
    const uint32_t nou = idx.n_arcs - 1, un = 1;
    auto abans = Fotografia();
    EXPECT_EQ(1, EsPotPartirPoligon(pol.c_str(), arc.c_str(), &nou, &un, 1, &idx));
    EXPECT_EQ(abans, Fotografia());
    ASSERT_EQ(0, TallaPoligon(pol.c_str(), arc.c_str(), &nou, &un, 1, nullptr, 0xFFFFFFFFu, nullptr, &idx, 0));
    EXPECT_EQ(5u, idx.n_poligons);
    EXPECT_EQ("OK\n", Comprova());
    // The same arc again splits nothing.
    EXPECT_EQ(0, EsPotPartirPoligon(pol.c_str(), arc.c_str(), &nou, &un, 1, &idx));
    EXPECT_EQ(1u, estat.n_entrades);
}

// Node points and heights recovered from arc files, nodes found at a point, directions of arcs at
// their nodes and their angular order, and the point comparator under a tolerance. The arc and node
// files are written byte by byte in their layout and their records read back by the library.

#include "vector_fixture.h"

#include "general/little_endian.h"
#include "vector/height_lists.h"
#include "vector/node_geometry.h"

#include <cmath>
#include <cstdlib>

namespace kxvect
{
namespace
{
constexpr double PI = 3.141592653589793;

struct ARC_PROVA
{
    std::vector<PUNT_2D> vertexs;
    uint32_t node_ini, node_fi;
};

void Afegeix32(std::string &s, uint32_t v)
{
    uint8_t b[4];
    kxle::PosaU32(b, v);
    s.append(reinterpret_cast<char *>(b), 4);
}
void Afegeix64(std::string &s, double v)
{
    uint8_t b[8];
    kxle::PosaF64(b, v);
    s.append(reinterpret_cast<char *>(b), 8);
}

// An arc file and a node file of the given arcs and node lists, their records read back.
class NodeGeometryTest : public VectorTest
{
  protected:
    REGISTRE_ARC *arcs = nullptr;
    REGISTRE_NODE *nodes = nullptr;
    uint32_t n_arcs = 0, n_nodes = 0;
    FILE *f_arc = nullptr, *f_nod = nullptr;
    uint64_t final_vertexs = 0; // where heights appended by the test begin

    void Allibera()
    {
        free(arcs);
        free(nodes);
        arcs = nullptr;
        nodes = nullptr;
        if (f_arc) fclose(f_arc);
        if (f_nod) fclose(f_nod);
        f_arc = f_nod = nullptr;
    }
    void TearDown() override
    {
        Allibera();
        VectorTest::TearDown();
    }

    // `alcades` (values appended after the vertices) go to the end of the arc file.
    void Construeix(const std::vector<ARC_PROVA> &a, const std::vector<std::vector<uint32_t>> &llistes,
                    const std::vector<double> &alcades = {})
    {
        Allibera();
        n_arcs = static_cast<uint32_t>(a.size());
        n_nodes = static_cast<uint32_t>(llistes.size());
        std::string arc(48, '\0');
        uint32_t offset = 48 + MIDA_REGISTRE_ARC * n_arcs;
        for (const ARC_PROVA &r : a)
        {
            for (double v : {r.vertexs[0].x, r.vertexs[0].x, r.vertexs[0].y, r.vertexs[0].y})
                Afegeix64(arc, v);
            Afegeix32(arc, static_cast<uint32_t>(r.vertexs.size()));
            Afegeix32(arc, offset);
            Afegeix32(arc, r.node_ini);
            Afegeix32(arc, r.node_fi);
            Afegeix64(arc, 0);
            offset += MIDA_VERTEX * static_cast<uint32_t>(r.vertexs.size());
        }
        for (const ARC_PROVA &r : a)
            for (const PUNT_2D &p : r.vertexs)
            {
                Afegeix64(arc, p.x);
                Afegeix64(arc, p.y);
            }
        final_vertexs = arc.size();
        for (double z : alcades)
            Afegeix64(arc, z);

        std::string nod(48, '\0');
        uint32_t offset_llista = 48 + MIDA_REGISTRE_NODE * n_nodes;
        std::string llistes_bytes;
        for (const auto &l : llistes)
        {
            uint8_t b[8] = {};
            kxle::PosaU16(b, static_cast<uint16_t>(l.size()));
            kxle::PosaU32(b + 4, offset_llista + static_cast<uint32_t>(llistes_bytes.size()));
            nod.append(reinterpret_cast<char *>(b), 8);
            for (uint32_t n : l)
                Afegeix32(llistes_bytes, n);
            llistes_bytes.resize((llistes_bytes.size() + 7) & ~size_t{7}, '\0');
        }
        nod += llistes_bytes;
        Escriu(dir / "capa.arc", arc);
        Escriu(dir / "capa.nod", nod);
        f_arc = ObreFitxer(Nom("capa.arc").c_str(), "rb");
        f_nod = ObreFitxer(Nom("capa.nod").c_str(), "rb");
        ASSERT_TRUE(f_arc && f_nod);
        arcs = LlegeixRegistresArcs(f_arc, n_arcs, "capa.arc", true);
        nodes = LlegeixRegistresNodes(f_nod, n_nodes, "capa.nod", true);
        ASSERT_TRUE(arcs && nodes);
    }

    int Coordenades(uint32_t node, PUNT_2D *p, double *z = nullptr, const REGISTRE_3D *r3d = nullptr,
                    uint8_t mode = 0)
    {
        return LlegeixCoordenadesNode(p, z, node, nodes, n_nodes, f_nod, arcs, r3d, n_arcs, f_arc, mode);
    }

    // One box whose text says the module is the library's.
    void EsperaErrorIntern()
    {
        auto c = Caixes();
        ASSERT_EQ(1u, c.size());
        EXPECT_NE(std::string::npos, c[0].find("module 'LibTop'")) << c[0];
        KxGravadoraBuida();
    }
};

// Three arcs around node 0 at (0,0): leaving at 0 degrees (arc 0, from the node), at 90 degrees
// (arc 1, from the node) and at 180 degrees (arc 2, ending at the node); arc 3 elsewhere.
const std::vector<ARC_PROVA> ESTRELLA = {
    {{{0, 0}, {2, 0}}, 0, 1},
    {{{0, 0}, {0, 3}}, 0, 2},
    {{{-4, 0}, {-1, 0}, {0, 0}}, 3, 0},
    {{{10, 10}, {11, 10}}, 4, 5},
};
const std::vector<std::vector<uint32_t>> LLISTES_ESTRELLA = {{0, 1, 2}, {0}, {1}, {2}, {3}, {3}};
} // namespace

TEST_F(NodeGeometryTest, NodePointsComeFromTheEndOfTheFirstArcThatReachesThem)
{
    Construeix(ESTRELLA, LLISTES_ESTRELLA);
    const PUNT_2D esperat[] = {{0, 0}, {2, 0}, {0, 3}, {-4, 0}, {10, 10}, {11, 10}};
    for (uint32_t n = 0; n < n_nodes; n++)
    {
        PUNT_2D p{-1, -1};
        ASSERT_EQ(0, Coordenades(n, &p)) << n;
        EXPECT_EQ(esperat[n].x, p.x) << n;
        EXPECT_EQ(esperat[n].y, p.y) << n;
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(NodeGeometryTest, InconsistentNodeAndArcFilesAreInternalErrors)
{
    // Node 1 lists arc 1, which does not end at it; node 2 lists an arc beyond the arc count.
    Construeix(ESTRELLA, {{0, 1, 2}, {1}, {7}, {2}, {3}, {3}});
    PUNT_2D p;
    for (uint32_t node : {1u, 2u, 6u, 99u})
    {
        EXPECT_EQ(1, Coordenades(node, &p)) << node;
        EsperaErrorIntern();
    }
    // An arc number out of range further down the list matters only when heights are wanted.
    Construeix(ESTRELLA, {{0, 1, 9}, {0}, {1}, {2}, {3}, {3}});
    EXPECT_EQ(0, Coordenades(0, &p));
    double z;
    EXPECT_EQ(1, Coordenades(0, &p, &z));
    EsperaErrorIntern();
}

TEST_F(NodeGeometryTest, ATruncatedArcFileCannotGiveANodePoint)
{
    Construeix(ESTRELLA, LLISTES_ESTRELLA);
    fclose(f_arc);
    std::string arc = Llegeix(dir / "capa.arc");
    Escriu(dir / "capa.arc", arc.substr(0, arc.size() - 8));
    f_arc = ObreFitxer(Nom("capa.arc").c_str(), "rb");
    PUNT_2D p;
    EXPECT_EQ(1, Coordenades(5, &p)); // arc 3's last vertex is cut
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::No_puc_obrir_fitxer_demanat)}, Caixes());
}

TEST_F(NodeGeometryTest, NodeHeightsFoldEveryArcEndAtTheNodeByTheMode)
{
    // Node 0: arc 0 without heights starts there; arc 1 ends there at height 12 (its start at
    // height 3 is elsewhere); arc 2, closed, starts at 5 and ends at 30 there.
    Construeix({{{{5, 5}, {0, 0}}, 0, 1},
                {{{7, 7}, {5, 5}}, 2, 0},
                {{{5, 5}, {6, 5}, {5, 6}, {5, 5}}, 0, 0}},
               {{0, 1, 2}, {0}, {1}}, {3, 12, 5, 1, 2, 30});
    uint32_t base = static_cast<uint32_t>(final_vertexs);
    REGISTRE_3D r3d[3];
    InicialitzaRegistre3D(&r3d[0], OFFSET_Z_SENSE_VALORS, 0);
    InicialitzaRegistre3D(&r3d[1], base, 1);
    InicialitzaRegistre3D(&r3d[2], base + 16, 1);
    struct
    {
        uint32_t node;
        uint8_t mode;
        bool amb_alcades;
        double z;
    } casos[] = {
        {0, 0, true, 12},            // the first arc has no height: the first height found
        {0, MODE_Z_MAXIMA, true, 30}, // both ends of the closed arc count
        {0, MODE_Z_MINIMA, true, 5},
        {2, 0, true, 3},
        {1, MODE_Z_MAXIMA, true, ALTURA_ABSENT}, // only the arc without heights
        {0, MODE_Z_MAXIMA, false, ALTURA_ABSENT},
    };
    for (const auto &c : casos)
    {
        PUNT_2D p;
        double z = 0;
        ASSERT_EQ(0, Coordenades(c.node, &p, &z, c.amb_alcades ? r3d : nullptr, c.mode)) << c.node;
        EXPECT_EQ(c.z, z) << c.node << " mode " << int(c.mode);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(NodeGeometryTest, AnArcLeavesANodeAlongItsEndSegment)
{
    Construeix({{{{0, 0}, {0, 1}}, 0, 1},
                {{{0, 0}, {1, 0}, {1, 1}}, 0, 1},
                {{{0, 0}, {1, -1}}, 0, 1},
                {{{3, 3}, {-1, 3}}, 0, 1}},
               {{0, 1, 2, 3}, {0, 1, 2, 3}});
    struct
    {
        uint32_t arc;
        bool invertit, inicial;
        double angle;
    } casos[] = {
        {0, false, true, PI / 2},      {0, false, false, 3 * PI / 2}, {0, true, true, 3 * PI / 2},
        {0, true, false, PI / 2},      {1, false, true, 0},           {1, false, false, 3 * PI / 2},
        {2, false, true, 7 * PI / 4},  {2, false, false, 3 * PI / 4}, {3, false, true, PI},
        {3, false, false, 0},
    };
    for (const auto &c : casos)
    {
        double angle = CalculaAngleArcANode(f_arc, arcs, c.arc, c.invertit, c.inicial);
        EXPECT_NEAR(c.angle, angle, 1e-12) << c.arc << c.invertit << c.inicial;
        EXPECT_GE(angle, 0);
        EXPECT_LT(angle, 2 * PI);
    }
    EXPECT_TRUE(Caixes().empty());

    arcs[0].n_vertexs = 1;
    EXPECT_EQ(0, CalculaAngleArcANode(f_arc, arcs, 0, false, false));
    EsperaErrorIntern();
}

TEST_F(NodeGeometryTest, ADirectionTakesItsPlaceAmongTheArcEndsAtANode)
{
    // Arc 4 ends at node 0 coming from below: it leaves the node at 270 degrees.
    std::vector<ARC_PROVA> a = ESTRELLA;
    a.push_back({{{0, -5}, {0, 0}}, 6, 0});
    Construeix(a, {{0, 1, 2}, {0}, {1}, {2}, {3}, {3}, {4}});
    uint32_t node0 = 0;
    struct
    {
        PUNT_2D punt;
        uint32_t posicio;
    } per_punt[] = {{{1, 1}, 1}, {{0, -1}, 0}, {{-1, 1}, 2}, {{1, -1}, 0}, {{-1, -0.5}, 0}};
    for (const auto &c : per_punt)
        EXPECT_EQ(c.posicio, OrdreAngularANode(&c.punt, &node0, 3, true, f_nod, nodes, f_arc, arcs, n_arcs))
            << c.punt.x << "," << c.punt.y;

    // Without a point the reference is an arc of the node, left out of the count.
    Construeix(a, {{0, 1, 2, 4}, {0}, {1}, {2}, {3}, {3}, {4}});
    struct
    {
        uint32_t arc;
        bool inicial;
        uint32_t posicio;
    } per_arc[] = {{0, true, 0}, {1, true, 1}, {2, false, 2}, {4, false, 0}};
    for (const auto &c : per_arc)
        EXPECT_EQ(c.posicio,
                  OrdreAngularANode(nullptr, nullptr, c.arc, c.inicial, f_nod, nodes, f_arc, arcs, n_arcs))
            << c.arc;
    EXPECT_TRUE(Caixes().empty());

    // An arc number the arc file does not hold is refused before anything is read by it: as the
    // reference arc, or in the node's list.
    EXPECT_EQ(ORDRE_ANGULAR_ERROR,
              OrdreAngularANode(nullptr, nullptr, n_arcs, true, f_nod, nodes, f_arc, arcs, n_arcs));
    EsperaErrorIntern();
    EXPECT_EQ(ORDRE_ANGULAR_ERROR,
              OrdreAngularANode(nullptr, nullptr, 0, true, f_nod, nodes, f_arc, arcs, n_arcs - 1));
    EsperaErrorIntern();
    const PUNT_2D p{1, 1};
    EXPECT_EQ(ORDRE_ANGULAR_ERROR, OrdreAngularANode(&p, &node0, 0, true, f_nod, nodes, f_arc, arcs, 4));
    EsperaErrorIntern();
}

TEST_F(NodeGeometryTest, LongArcListsAreOrderedToo)
{
    // Ten arcs leaving the origin every 36 degrees, in a scrambled list.
    std::vector<ARC_PROVA> a;
    std::vector<std::vector<uint32_t>> llistes = {{3, 7, 0, 9, 1, 5, 8, 2, 6, 4}};
    for (uint32_t i = 0; i < 10; i++)
    {
        double angle = i * PI / 5;
        a.push_back({{{0, 0}, {std::cos(angle), std::sin(angle)}}, 0, i + 1});
        llistes.push_back({i});
    }
    Construeix(a, llistes);
    uint32_t node0 = 0;
    for (uint32_t k = 0; k < 10; k++)
    {
        double angle = (k * 36 + 10) * PI / 180; // just past the arc of angle 36k
        PUNT_2D p{std::cos(angle), std::sin(angle)};
        uint32_t esperat = k == 9 ? 0 : k + 1;
        EXPECT_EQ(esperat, OrdreAngularANode(&p, &node0, 10, true, f_nod, nodes, f_arc, arcs, n_arcs)) << k;
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST(ComparaPuntsTol, XUnderToleranceThenYThenTheExactOrder)
{
    struct
    {
        double a[2], b[2];
        int resultat;
    } casos[] = {
        {{1, 5}, {1 + 1e-15, 3}, -1}, // x within tolerance, y apart: exact x decides
        {{1, 5}, {1, 3}, 1},          // x equal: y decides
        {{1, 3}, {1, 5}, -1},
        {{1, 5}, {1 + 1e-15, 5 - 1e-15}, 0},
        {{2, 0}, {1, 9}, 1},
        {{1, 9}, {2, 0}, -1},
        {{1e6, 1}, {1e6 + 1e-9, 1}, 0},
        {{0, 0}, {0, 0}, 0},
        {{0, 0}, {1e-300, 0}, -1}, // no tolerance around zero
    };
    for (const auto &c : casos)
    {
        EXPECT_EQ(c.resultat, ComparaPuntsTol(c.a, c.b)) << c.a[0] << "," << c.a[1] << " " << c.b[0] << "," << c.b[1];
        EXPECT_EQ(-c.resultat, ComparaPuntsTol(c.b, c.a));
    }
}
} // namespace kxvect

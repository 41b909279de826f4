// Relations between two layers on small fixtures, checked against pairs computed independently
// with shapely (points in polygons, shapefile donors) and with brute force in Python (nearest
// points, K nearest), and node creation checked on the arc file the layer reader sees.
#include "transfer_fixture.h"

#include "general/message_format.h"

#include "vector/topology_records.h"
#include "vector/vector_header.h"

namespace kxtopogen
{
namespace
{
class RelacionsTest : public TransferenciaTest
{
  protected:
    // Points of the grid test: inside each square, on a shared side, at the centre node, on the
    // outer boundary, outside.
    const std::string PUNTS =
        "[(0.5,0.5),(1.5,0.5),(1.5,1.5),(0.5,1.5),(1,0.5),(1,1),(0,0.5),(3,3),(0.25,0.75)]";

    // The pairs shapely gives: (point, polygon) for `contains`, or `touches` too with the flag;
    // points in no polygon go with polygon 0 unless `completa` is false. Shapely is asked once.
    std::set<std::pair<uint32_t, uint32_t>> ParellsShapely(bool vora, bool completa, bool punt_donant)
    {
        if (classes_.empty())
        {
            std::string r =
                Python("from shapely.geometry import Point, box\npols = " + std::string(GRAELLA_SHAPELY) +
                       "\npts = " + PUNTS +
                       "\nfor j, q in enumerate(pts):\n"
                       "    for p in range(1, 5):\n"
                       "        if pols[p].contains(Point(q)): print(j, p, 1)\n"
                       "        elif pols[p].touches(Point(q)): print(j, p, 2)\n");
            unsigned j, p, c;
            int n;
            for (const char *q = r.c_str(); sscanf(q, "%u %u %u%n", &j, &p, &c, &n) == 3; q += n)
                classes_.push_back({j, p, c});
        }
        std::set<std::pair<uint32_t, uint32_t>> s;
        std::set<uint32_t> tinguts;
        for (const auto &[j, p, c] : classes_)
            if (c == 1 || vora)
            {
                s.insert(punt_donant ? std::make_pair(j, p) : std::make_pair(p, j));
                tinguts.insert(j);
            }
        for (uint32_t j = 0; j < 9 && completa; j++)
            if (!tinguts.count(j)) s.insert(punt_donant ? std::make_pair(j, 0u) : std::make_pair(0u, j));
        return s;
    }
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> classes_;
};

TEST_F(RelacionsTest, PointsAndPolygonsAgreeWithShapely)
{
    CapaPoligons("graella", GRAELLA_TRANSFER);
    CapaPunts("punts", PUNTS);
    struct CAS
    {
        bool punt_donant;
        uint32_t indicadors;
    } casos[] = {{true, 0},
                 {true, TRANSFER_VORA_DINS},
                 {true, TRANSFER_SENSE_COMPLETAR},
                 {false, 0},
                 {false, TRANSFER_VORA_DINS}};
    for (const CAS &c : casos)
    {
        TRANSFERENCIA_ATRIBUTS t = c.punt_donant ? Bloc("punts", "pnt", "graella", "pol", 1)
                                                 : Bloc("graella", "pol", "punts", "pnt", 1);
        t.Indicadors = c.indicadors;
        ASSERT_EQ(0, CalculaRelacionsCapes(&t)) << (Caixes().empty() ? "" : Caixes()[0]);
        EXPECT_EQ(ParellsShapely(c.indicadors & TRANSFER_VORA_DINS,
                                 !(c.indicadors & TRANSFER_SENSE_COMPLETAR), c.punt_donant),
                  Parells(t))
            << c.punt_donant << " " << c.indicadors;
        EXPECT_TRUE(Ordenada(t));
        EXPECT_EQ(c.punt_donant ? 5u : 9u, t.NReceptors);
        EXPECT_EQ(c.punt_donant ? 9u : 5u, t.NDonants);
        AlliberaTransferenciaAtributs(&t);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(RelacionsTest, ShapefileDonorWithOverlappingShapes)
{
    CapaPunts("punts", "[(1,1),(2.5,2.5),(4,4),(9,9),(3.5,0.5)]");
    // Two overlapping squares and a square with a hole; the points inside both relate to both,
    // the point in the hole and the one outside to none.
    std::string prog =
        "import shapefile\nfrom shapely.geometry import Point, Polygon\n"
        "b = r'" +
        (dir / "zones").string() +
        "'\n"
        "shapes = [[[(0,0),(0,3),(3,3),(3,0),(0,0)]], [[(2,2),(2,5),(5,5),(5,2),(2,2)]],\n"
        "          [[(3,0),(3,2),(6,2),(6,0),(3,0)], [(3.2,0.2),(3.8,0.2),(3.8,0.8),(3.2,0.8),(3.2,0.2)]]]\n"
        "w = shapefile.Writer(b, shapeType=shapefile.POLYGON)\n"
        "w.field('NOM', 'C', 10)\n"
        "for k, s in enumerate(shapes):\n"
        "    w.poly(s); w.record('z%d' % k)\n"
        "w.close()\n"
        "open(b + '.prj', 'w').write('PROJCS[\"ETRS_1989_UTM_Zone_31N\",GEOGCS[\"GCS_ETRS_1989\","
        "DATUM[\"D_ETRS_1989\"]],PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Northing\",0.0]]')\n"
        "pts = [(1,1),(2.5,2.5),(4,4),(9,9),(3.5,0.5)]\n"
        "for k, s in enumerate(shapes):\n"
        "    pol = Polygon(s[0], s[1:])\n"
        "    for j, q in enumerate(pts):\n"
        "        if pol.contains(Point(q)): print(k + 1, j)\n";
    auto esperat = ParellsText(Python(prog));
    ASSERT_EQ(4u, esperat.size());
    // The shapefile and the point layer on one kind of system.
    Escriu(dir / "puntsT.rel",
           Llegeix(dir / "puntsT.rel") +
               "\r\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\nHorizontalSystemDefinition=Cartographic\r\n"
               "HorizontalSystemIdentifier=UTM-31N-ETRS89\r\n");
    ReiniciaCacheINI();
    TRANSFERENCIA_ATRIBUTS t = Bloc("zones", "shp", "punts", "pnt", 1);
    ASSERT_EQ(0, CalculaRelacionsCapes(&t)) << (Caixes().empty() ? "" : Caixes()[0]);
    EXPECT_EQ(esperat, Parells(t));
    EXPECT_EQ(4u, t.NDonants);
    AlliberaTransferenciaAtributs(&t);
}

// A "plane" system is the local plane whether it comes from an old documentation file or from a
// ".rel" that names it without saying its kind; a cartographic system is still another kind.
TEST_F(RelacionsTest, PlaneSystemsOfOldDocumentationAndOfMetadataAgree)
{
    CapaPoligons("graella", GRAELLA_TRANSFER);
    // Points documented only by their old documentation file.
    CapaPunts("punts", "[(0.5,0.5),(1.5,1.5)]", false);
    Escriu(dir / "punts.dvt", "file title  : punts\r\nref. system : plane\r\nref. units  : m\r\n"
                              "unit dist.  : 1\r\nmin. X      : 0\r\nmax. X      : 2\r\nmin. Y      : 0\r\n"
                              "max. Y      : 2\r\npos'n error : unknown\r\nresolution  : unknown\r\n"
                              "tolerance   : 0.5\r\n");
    const std::string rel_p = Llegeix(dir / "graellaP.rel"), rel_a = Llegeix(dir / "graellaA.rel");
    struct CAS
    {
        const char *sistema;
        int codi;
    } casos[] = {
        {"HorizontalSystemIdentifier=plane\r\n", 0},
        {"HorizontalSystemDefinition=Local\r\nHorizontalSystemIdentifier=plane\r\n", 0},
        {"HorizontalSystemIdentifier=UTM-31N-ETRS89\r\n", 9},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.sistema);
        // The polygons' system is their arcs'.
        for (const auto &[nom, text] : {std::pair{"graellaP.rel", rel_p}, std::pair{"graellaA.rel", rel_a}})
            Escriu(dir / nom, text + "\r\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\n" + c.sistema);
        ReiniciaCacheINI();
        KxGravadoraBuida();
        TRANSFERENCIA_ATRIBUTS t = Bloc("graella", "pol", "punts", "pnt", 1);
        EXPECT_EQ(c.codi, CalculaRelacionsCapes(&t));
        if (c.codi == 0)
        {
            EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
            EXPECT_EQ((std::set<std::pair<uint32_t, uint32_t>>{{1, 0}, {3, 1}}), Parells(t));
        }
        else
            EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::Inconsistencia_sist_ref_s_s_s_s,
                                                               "UTM-31N-ETRS89", "plane",
                                                               Nom("graella").c_str(), Nom("punts").c_str())},
                      Caixes());
        AlliberaTransferenciaAtributs(&t);
    }
}

TEST_F(RelacionsTest, ArcsAgainstPolygons)
{
    CapaPoligons("graella", GRAELLA_TRANSFER);
    // 0 inside polygon 1; 1 from its boundary inwards; 2 along the side shared by 1 and 2; 3 from
    // outside into 1 (its first vertex decides); 4 from inside 1 across into 2.
    CapaArcs("linies",
             "arcs = [([(0.2,0.2),(0.8,0.8)],0,1), ([(0.5,0),(0.5,0.5)],2,3), "
             "([(1,0.2),(1,0.5),(1,0.8)],4,5), ([(3,3),(0.5,0.5)],6,7), ([(0.5,0.6),(1.5,0.6)],8,9)]\n"
             "nodes = [(3,[k // 2]) for k in range(10)]\n"
             "punts = [(0,0),(3,3)]\n");
    struct CAS
    {
        bool poligon_donant;
        uint32_t indicadors;
        std::set<std::pair<uint32_t, uint32_t>> arc_poligon;
    } casos[] = {
        {true, 0, {{0, 1}, {1, 1}, {2, 0}, {3, 0}, {4, 1}}},
        // The interior vertex of arc 2 on the boundary decides under the flag, for both sides.
        {true, TRANSFER_VORA_DINS, {{0, 1}, {1, 1}, {2, 1}, {2, 2}, {3, 0}, {4, 1}}},
        {false, 0, {{0, 1}, {1, 1}, {2, 0}, {3, 0}, {4, 1}}},
    };
    for (const CAS &c : casos)
    {
        TRANSFERENCIA_ATRIBUTS t = c.poligon_donant ? Bloc("graella", "pol", "linies", "arc", 1)
                                                    : Bloc("linies", "arc", "graella", "pol", 1);
        t.Indicadors = c.indicadors;
        ASSERT_EQ(0, CalculaRelacionsCapes(&t)) << (Caixes().empty() ? "" : Caixes()[0]);
        std::set<std::pair<uint32_t, uint32_t>> esperat;
        for (auto [a, p] : c.arc_poligon)
            esperat.insert(c.poligon_donant ? std::make_pair(p, a) : std::make_pair(a, p));
        EXPECT_EQ(esperat, Parells(t)) << c.poligon_donant << " " << c.indicadors;
        EXPECT_TRUE(Ordenada(t));
        AlliberaTransferenciaAtributs(&t);
    }
}

// An arc layer holding a vertex that is not a number is refused as it is read, naming the arc,
// and nothing of either layer changes.
TEST_F(RelacionsTest, AnArcWithAVertexThatIsNotANumberIsRefused)
{
    CapaPoligons("graella", GRAELLA_TRANSFER);
    CapaArcs("linies",
             "arcs = [([(0.2,0.2),(0.8,0.8)],0,1), ([(0.5,0.1),(float('nan'),0.5),(0.6,0.6)],2,3)]\n"
             "nodes = [(3,[k // 2]) for k in range(4)]\n"
             "punts = [(0,0),(3,3)]\n");
    const std::string arc = Llegeix(dir / "linies.arc"), nod = Llegeix(dir / "linies.nod");
    for (bool poligon_donant : {true, false})
    {
        KxGravadoraBuida();
        TRANSFERENCIA_ATRIBUTS t = poligon_donant ? Bloc("graella", "pol", "linies", "arc", 1)
                                                  : Bloc("linies", "arc", "graella", "pol", 1);
        EXPECT_NE(0, CalculaRelacionsCapes(&t)) << poligon_donant;
        ASSERT_EQ(1u, Caixes().size()) << testing::PrintToString(Caixes());
        EXPECT_EQ("Element 2 of " + Nom("linies.arc") + " has a coordinate that is not a finite number.",
                  Caixes()[0]);
        AlliberaTransferenciaAtributs(&t);
    }
    EXPECT_EQ(arc, Llegeix(dir / "linies.arc"));
    EXPECT_EQ(nod, Llegeix(dir / "linies.nod"));
}

TEST_F(RelacionsTest, ArcAlongABoundaryIsDecidedByItsMidpoints)
{
    CapaPoligons("graella", GRAELLA_TRANSFER);
    // Both ends on the boundary, the midpoint inside polygon 1.
    CapaArcs("corda", "arcs = [([(0,0),(1,1)],0,1)]\nnodes = [(3,[0]),(3,[0])]\npunts = [(0,0),(1,1)]\n");
    TRANSFERENCIA_ATRIBUTS t = Bloc("graella", "pol", "corda", "arc", 1);
    ASSERT_EQ(0, CalculaRelacionsCapes(&t));
    EXPECT_EQ((std::set<std::pair<uint32_t, uint32_t>>{{1, 0}}), Parells(t));
    AlliberaTransferenciaAtributs(&t);
}

TEST_F(RelacionsTest, NeighbouringPolygonsFromSharedArcs)
{
    CapaPoligons("graella", GRAELLA_TRANSFER);
    TRANSFERENCIA_ATRIBUTS t = Bloc("graella", "pol", "graella", "pol", 2);
    ASSERT_EQ(0, CalculaRelacionsCapes(&t));
    // Independently: each side pair of the description, both ways, the universal polygon too.
    auto esperat =
        ParellsText(Python("costats = [(1,2),(2,3),(3,4),(4,1),(2,0),(3,0),(4,0),(1,0)]\n"
                           "for a, b in set(costats) | set((b, a) for a, b in costats): print(a, b)\n"));
    EXPECT_EQ(esperat, Parells(t));
    EXPECT_EQ(esperat.size(), t.NRelacions); // each pair once
    EXPECT_TRUE(Ordenada(t));
    EXPECT_EQ(5u, t.NReceptors);
    EXPECT_EQ(5u, t.NDonants);
    AlliberaTransferenciaAtributs(&t);
}

TEST_F(RelacionsTest, OwnTopologyAndUnforeseenCases)
{
    CapaPoligons("graella", GRAELLA_TRANSFER);
    CapaArcs("linies",
             "arcs = [([(0.2,0.2),(0.8,0.8)],0,1)]\nnodes = [(3,[0]),(3,[0])]\npunts = [(0,0),(1,1)]\n");
    CapaPunts("punts", "[(0.5,0.5)]");
    struct CAS
    {
        const char *donant, *ext_donant, *receptor, *ext_receptor;
        uint32_t criteri;
        int codi;
        const char *text; // in the report, or the box
    } casos[] = {
        {"graella", "pol", "graella", "arc", 1, 1,
         "Trying to label an arc layer with its own polygon layer.\n"},
        {"graella", "arc", "graella", "pol", 1, 2,
         "Trying to label a polygon layer with its own arc layer.\n"},
        {"graella", "nod", "graella", "arc", 1, 3, "Trying to label an arc layer with its own node layer.\n"},
        {"graella", "ARC", "graella", "nod", 1, 4, "Trying to label a node layer with its own arc layer.\n"},
        {"graella", "nod", "linies", "arc", 1, 9, "Case not foreseen."},
        {"punts", "pnt", "graella", "pol", 2, 9, "Case not foreseen."},
        {"graella", "pol", "punts", "pnt", 3, 9, "Case not foreseen."},
    };
    for (const CAS &c : casos)
    {
        size_t abans = Caixes().size();
        fs::path informe = dir / "informe.txt";
        FILE *f = fopen(informe.c_str(), "w");
        TRANSFERENCIA_ATRIBUTS t = Bloc(c.donant, c.ext_donant, c.receptor, c.ext_receptor, c.criteri);
        t.Reportatge = f;
        EXPECT_EQ(c.codi, CalculaRelacionsCapes(&t)) << c.text;
        fclose(f);
        if (c.codi == 9)
        {
            ASSERT_EQ(abans + 1, Caixes().size()) << c.text;
            EXPECT_EQ(c.text, Caixes().back());
        }
        else
        {
            EXPECT_EQ(abans, Caixes().size());
            EXPECT_EQ(c.text, Llegeix(informe));
        }
        AlliberaTransferenciaAtributs(&t);
    }
    // Without a report nothing is shown at all.
    size_t abans = Caixes().size();
    TRANSFERENCIA_ATRIBUTS t = Bloc("graella", "pol", "graella", "arc", 1);
    EXPECT_EQ(1, CalculaRelacionsCapes(&t));
    EXPECT_EQ(abans, Caixes().size());
}

// ---- Proximity.

class ProximitatTest : public TransferenciaTest
{
  protected:
    // Donors and receptors on integer-free coordinates from a seeded generator, plus fixed points
    // for the exact-distance cases.
    void Punts()
    {
        Python("import random\nrandom.seed(92)\n"
               "d = [(-20,-20),(40,0)] + [(random.uniform(0,10), random.uniform(0,10)) for _ in range(40)]\n"
               "r = [(-17,-16),(40,5),(40,-5)] + [(random.uniform(0,10), random.uniform(0,10)) for _ in "
               "range(30)]\n"
               "open(r'" +
               (dir / "donants.txt").string() + "', 'w').write(repr(d))\nopen(r'" +
               (dir / "receptors.txt").string() + "', 'w').write(repr(r))\n");
        CapaPunts("donants", Llegeix(dir / "donants.txt"));
        CapaPunts("receptors", Llegeix(dir / "receptors.txt"));
    }
    std::string Llistes() const
    {
        return "d = " + Llegeix(dir / "donants.txt") + "\nr = " + Llegeix(dir / "receptors.txt") +
               "\nimport math\n";
    }
};

TEST_F(ProximitatTest, NearestReceptorOfEachDonorAgreesWithBruteForce)
{
    Punts();
    for (double maxima : {5.0, 1.5})
    {
        TRANSFERENCIA_ATRIBUTS t = Bloc("donants", "pnt", "receptors", "pnt", 3);
        t.DistanciaMaxima = maxima;
        ASSERT_EQ(0, CalculaRelacionsCapes(&t)) << (Caixes().empty() ? "" : Caixes()[0]);
        // The last of equal distances wins; exactly the maximum distance counts.
        std::string r = Python(Llistes() +
                               "for i, p in enumerate(d):\n"
                               "    best, bd = None, 2.9e301\n"
                               "    for j, q in enumerate(r):\n"
                               "        h = math.hypot(p[0]-q[0], p[1]-q[1])\n"
                               "        if h <= bd:\n"
                               "            bd = h\n"
                               "            if h <= " +
                               std::to_string(maxima) +
                               ": best = j\n"
                               "    if best is not None: print(i, best)\n");
        auto esperat = ParellsText(r);
        EXPECT_EQ(esperat, Parells(t)) << maxima;
        if (maxima == 5.0)
        {
            EXPECT_TRUE(esperat.count({0, 0})); // exactly 5 apart
            EXPECT_TRUE(esperat.count({1, 2})); // two receptors 5 apart: the later one
        }
        EXPECT_TRUE(Ordenada(t));
        for (uint32_t k = 0; k < t.NRelacions; k++)
            EXPECT_EQ('E', t.Relacions[k].origen);
        EXPECT_EQ(33u, t.NReceptors);
        EXPECT_EQ(33u, t.NReceptorsInicial);
        EXPECT_EQ(42u, t.NDonants);
        AlliberaTransferenciaAtributs(&t);
    }
}

TEST_F(ProximitatTest, NearestDonorOfEachReceptorAndKNearestLists)
{
    Punts();
    TRANSFERENCIA_ATRIBUTS t = Bloc("donants", "pnt", "receptors", "pnt", 3);
    t.DistanciaMaxima = 2.0;
    t.CercaDesDeReceptors = 1;
    ASSERT_EQ(0, CalculaRelacionsCapes(&t));
    auto esperat = ParellsText(Python(Llistes() + "for j, q in enumerate(r):\n"
                                                  "    best, bd = None, 2.9e301\n"
                                                  "    for i, p in enumerate(d):\n"
                                                  "        h = math.hypot(p[0]-q[0], p[1]-q[1])\n"
                                                  "        if h <= bd:\n"
                                                  "            bd = h\n"
                                                  "            if h <= 2.0: best = i\n"
                                                  "    if best is not None: print(best, j)\n"));
    EXPECT_EQ(esperat, Parells(t));
    AlliberaTransferenciaAtributs(&t);

    // K nearest within the distance (exactly at it is not taken), against a sort; unfilled
    // entries are marked empty and come last.
    t = Bloc("donants", "pnt", "receptors", "pnt", 3);
    t.DistanciaMaxima = 2.0;
    t.CercaDesDeReceptors = 1;
    t.NVeinsPropers = 3;
    ASSERT_EQ(0, CalculaRelacionsCapes(&t));
    EXPECT_EQ(0u, t.NRelacions);
    ASSERT_EQ(33u, t.NLlistesVeins);
    std::string r =
        Python(Llistes() + "for j, q in enumerate(r):\n"
                           "    c = sorted((math.hypot(p[0]-q[0], p[1]-q[1]), i) for i, p in enumerate(d))\n"
                           "    c = sorted(i for h, i in c[:3] if h < 2.0 * (1 - 1e-6))\n"
                           "    print(' '.join(str(i) for i in c + [4294967295] * (3 - len(c))))\n");
    std::string meu;
    for (uint32_t j = 0; j < 33; j++)
    {
        for (uint32_t k = 0; k < 3; k++)
        {
            VEI_PROPER v;
            memcpy(&v, &t.VeinsPropers[j][k], sizeof v);
            meu += (k ? " " : "") + std::to_string(v.donant);
        }
        meu += "\n";
    }
    EXPECT_EQ(r, meu);
    AlliberaTransferenciaAtributs(&t);

    // K up to the donor count.
    t = Bloc("donants", "pnt", "receptors", "pnt", 3);
    t.DistanciaMaxima = 2.0;
    t.CercaDesDeReceptors = 1;
    t.NVeinsPropers = 42;
    EXPECT_EQ(0, CalculaRelacionsCapes(&t));
    AlliberaTransferenciaAtributs(&t);
    t.NVeinsPropers = 43;
    EXPECT_EQ(9, CalculaRelacionsCapes(&t));
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(
        "The number of points to apply the average cannot be higher than the number of points of the donor "
        "layer",
        Caixes().back());
    AlliberaTransferenciaAtributs(&t);
}

// On a lattice every distance ties with others and many equal the maximum exactly: the answers
// still follow the exhaustive search (the later of equal distances, the maximum included).
TEST_F(ProximitatTest, LatticeTiesAgreeWithBruteForce)
{
    Python("import random\nrandom.seed(7)\n"
           "d = [(random.randint(0, 12), random.randint(0, 12)) for _ in range(60)]\n"
           "r = [(random.randint(0, 12) * 0.5, random.randint(0, 12)) for _ in range(50)]\n"
           "open(r'" +
           (dir / "donants.txt").string() + "', 'w').write(repr(d))\nopen(r'" +
           (dir / "receptors.txt").string() + "', 'w').write(repr(r))\n");
    CapaPunts("donants", Llegeix(dir / "donants.txt"));
    CapaPunts("receptors", Llegeix(dir / "receptors.txt"));
    for (int des_de_receptors : {0, 1})
    {
        TRANSFERENCIA_ATRIBUTS t = Bloc("donants", "pnt", "receptors", "pnt", 3);
        t.DistanciaMaxima = 1.0;
        t.CercaDesDeReceptors = des_de_receptors;
        ASSERT_EQ(0, CalculaRelacionsCapes(&t));
        std::string r = Python(Llistes() + std::string(des_de_receptors ? "A, B = r, d\n" : "A, B = d, r\n") +
                               "for i, p in enumerate(A):\n"
                               "    best, bd = None, 2.9e301\n"
                               "    for j, q in enumerate(B):\n"
                               "        dx, dy = abs(p[0]-q[0]), abs(p[1]-q[1])\n"
                               "        if dx > bd or dy > bd: continue\n"
                               "        h = math.sqrt(dx*dx + dy*dy)\n"
                               "        if h <= bd:\n"
                               "            bd = h\n"
                               "            if h <= 1.0: best = j\n"
                               "    if best is not None: print(*((best, i) if " +
                               (des_de_receptors ? "True" : "False") + " else (i, best)))\n");
        EXPECT_EQ(ParellsText(r), Parells(t)) << des_de_receptors;
        AlliberaTransferenciaAtributs(&t);
    }
}

TEST_F(ProximitatTest, NodesMadeOnTheResultArcs)
{
    // One arc with an interior vertex at (5,0) and a long segment from (5,0) to (15,0).
    CapaArcs("xarxa",
             "arcs = [([(0,0),(5,0),(15,0)],0,1)]\nnodes = [(3,[0]),(3,[0])]\npunts = [(0,0),(15,0)]\n");
    // Donor 0 near the vertex, 1 again near it, 2 over the middle of the segment, 3 far from all,
    // 4 near node 0.
    CapaPunts("donants", "[(5,0.5),(5.2,0.4),(10,0.8),(50,50),(0.1,0)]");
    TRANSFERENCIA_ATRIBUTS t = Bloc("donants", "pnt", "xarxa", "nod", 3);
    std::string resultat = Nom("xarxa");
    t.NomResultat = strdup(resultat.c_str());
    t.DistanciaMaxima = 1.0;
    t.CreacioNodes = 1;
    ASSERT_EQ(0, CalculaRelacionsCapes(&t)) << (Caixes().empty() ? "" : Caixes()[0]);
    std::set<std::tuple<uint32_t, uint32_t, char>> fets;
    for (uint32_t k = 0; k < t.NRelacions; k++)
        fets.insert(
            {t.Relacions[k].donant, t.Relacions[k].receptor, static_cast<char>(t.Relacions[k].origen)});
    EXPECT_EQ(
        (std::set<std::tuple<uint32_t, uint32_t, char>>{{0, 2, 'V'}, {1, 2, 'V'}, {2, 3, 'T'}, {4, 0, 'E'}}),
        fets);
    EXPECT_EQ(2u, t.NReceptorsInicial);
    EXPECT_EQ(4u, t.NReceptors);
    // The layer reader sees three arcs and four nodes, the new nodes at (5,0) and (10,0).
    FILE *f = fopen((dir / "xarxa.arc").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    CAPCALERA_VECTOR cap;
    ASSERT_EQ(0, LlegeixCapcaleraVector(f, "arc", &cap));
    ASSERT_EQ(3u, cap.n_elements);
    REGISTRE_ARC *arcs = LlegeixRegistresArcs(f, 3, nullptr, true);
    ASSERT_NE(nullptr, arcs);
    std::set<uint32_t> nodes_nous;
    for (int a = 0; a < 3; a++)
        nodes_nous.insert({arcs[a].node_ini, arcs[a].node_fi});
    EXPECT_EQ((std::set<uint32_t>{0, 1, 2, 3}), nodes_nous);
    free(arcs);
    fclose(f);
    f = fopen((dir / "xarxa.nod").c_str(), "rb");
    ASSERT_EQ(0, LlegeixCapcaleraVector(f, "nod", &cap));
    EXPECT_EQ(4u, cap.n_elements);
    fclose(f);
    AlliberaTransferenciaAtributs(&t);
}
} // namespace
} // namespace kxtopogen

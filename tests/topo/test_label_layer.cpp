// The label point layer of a polygon layer: hand-made polygon layers, the ".pnt" read with struct,
// "T.dbf" with dbfread and "T.rel" with configparser (read_topo.py).
#include "topo/polygon_fixture.h"

#include "topo/label_layer.h"
#include "vector/polygon_rings.h"

#include <sstream>

using namespace kxtopo_prova;

namespace
{
// Polygon layers are built on disk, turned into label point layers by CreaPuntsEtiquetaPoligons,
// and the files it writes are compared with known or recomputed points. Capa writes a hand-made
// layer, and Llegeix turns each result file into text lines, so a test must call them in that
// order. The random test instead builds its polygons with CreaPoligonsDesDeArcs and reads the
// points as raw bytes. It pairs them with the outer rings in polygon order, because a point
// carries no polygon number of its own.
class CapaEtiquetesTest : public TopoTest
{
  protected:
    // An arc layer "a" of closed rings and a polygon layer "p" on it: polygon 0 takes every ring as
    // a hole, polygon k (from 1) the rings of `parts[k - 1]` as outer rings.
    void Capa(const std::vector<LINIA> &anells, const std::vector<std::vector<uint32_t>> &parts,
              const std::vector<std::string> &registres, int amplada_id = 1)
    {
        EscriuCapa(dir / "a", Nom("a.arc"), FesCapa(anells));
        // Indexed by ring. A ring belongs to one part only: listing it in a second part would
        // overwrite its sides while both polygons kept it in their lists.
        std::vector<std::pair<uint32_t, uint32_t>> costats(anells.size());
        // One list more than the parts, because list 0 is that of the universal polygon.
        std::vector<std::vector<ENTRADA_PROVA>> llistes(parts.size() + 1);
        for (uint32_t k = 0; k < parts.size(); k++)
            for (uint32_t a : parts[k])
            {
                costats[a] = {0, k + 1};
                llistes[0].push_back({0x06, a});
                llistes[k + 1].push_back({0x03, a});
            }
        // Each string in `registres` is a whole fixed-width record: `amplada_id` characters of
        // ID_GRAFIC, then four of NOM. So "1A   " goes with width 1 and " 1A   " with width 2.
        // Repeating an identifier gives that polygon several records.
        EscriuPoligonsProva(dir / "p", Nom("p.pol"), Nom("a.arc"), costats, llistes,
                            {{"ID_GRAFIC", 'N', amplada_id, 0}, {"NOM", 'C', 4, 0}}, registres,
                            ENVOLUPANT{0, 10, 0, 20});
    }

    // A script failure is recorded but doesn't stop the test, so the result may be empty; callers
    // check its size before indexing it.
    std::vector<std::string> Llegeix(const std::string &f)
    {
        std::string s;
        EXPECT_TRUE(Eina("read_topo.py", {(dir / f).string()}, &s)) << s;
        std::vector<std::string> r;
        std::istringstream in(s);
        std::string l;
        // The script's first line is dropped, which makes element 0 the header of the file read.
        std::getline(in, l);
        while (std::getline(in, l))
            r.push_back(l);
        return r;
    }
};

struct CAS_ETIQUETA
{
    const char *nom;
    LINIA anell;
    // The whole line that the script prints for point 1.
    const char *punt;
};

TEST_F(CapaEtiquetesTest, OnePointInsideEachPolygon)
{
    // On the line y = 5 the first U is cut into 0..2 and 6..10; the second is wider, so its
    // middle, 8, is taken. The other U gives 0..3 and 7..10, equally wide, and the first one wins
    // with 1.5.
    const std::vector<CAS_ETIQUETA> casos = {
        {"square", Quadrat(0, 0, 10), "point 1 5.0 5.0"},
        // A vertex on the first scan line moves it up by 0.001 x the height.
        {"vertex on the line", {{0, 0}, {0, 5}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, "point 1 5.0 5.005"},
        {"U, wider right arm",
         {{0, 0}, {0, 10}, {2, 10}, {2, 2}, {6, 2}, {6, 10}, {10, 10}, {10, 0}, {0, 0}},
         "point 1 8.0 5.0"},
        {"U, equal arms: the leftmost",
         {{0, 0}, {0, 10}, {3, 10}, {3, 2}, {7, 2}, {7, 10}, {10, 10}, {10, 0}, {0, 0}},
         "point 1 1.5 5.0"},
    };
    for (const CAS_ETIQUETA &c : casos)
    {
        SCOPED_TRACE(c.nom);
        Capa({c.anell}, {{0}}, {"0univ", "1A   "});
        ASSERT_EQ(CreaPuntsEtiquetaPoligons(Nom("e").c_str(), Nom("p.pol").c_str(), 0), 0u);
        auto pnt = Llegeix("e.pnt");
        // Header, envelope, the universal polygon's point and the point of the only part.
        ASSERT_EQ(pnt.size(), 4u);
        EXPECT_EQ(pnt[0], "header PNT 1.1 5 2");
        // The universal polygon's point is far to the left, out of the extent.
        EXPECT_EQ(pnt[2], "point 0 -10000000000.0 10.0");
        EXPECT_EQ(pnt[3], c.punt);
        // "point 1 " takes 8 characters, so x runs from there to the next space and y follows the
        // last one: "point 1 8.0 5.0" gives "8.0" and "5.0".
        std::string x = pnt[3].substr(8, pnt[3].find(' ', 8) - 8), y = pnt[3].substr(pnt[3].rfind(' ') + 1);
        // The envelope leaves out the universal polygon's point, so with a single label its
        // minimum and maximum are equal.
        EXPECT_EQ(pnt[1], "env " + x + " " + x + " " + y + " " + y);
        auto t = Llegeix("eT.dbf");
        EXPECT_EQ(t, (std::vector<std::string>{"ID_GRAFIC:N:1:0", "0", "1"}));
    }
    EXPECT_TRUE(Caixes().empty());
    // Every case writes over the same files, so this is the metadata of the last one.
    auto rel = Llegeix("eT.rel");
    std::string text;
    for (auto &l : rel)
        text += l + "\n";
    EXPECT_NE(text.find("Label points of the polygons of p.pol"), std::string::npos) << text;
    EXPECT_NE(text.find("[QUALITY:LINEAGE] processes=1"), std::string::npos) << text;
    EXPECT_NE(text.find("FileIdentifier=eT_"), std::string::npos) << text;
}

TEST_F(CapaEtiquetesTest, TwoOuterRingsGiveTwoPointsEachWithThePolygonRecords)
{
    // Polygon 1 has two outer rings and two records, polygon 2 one of each.
    Capa({Quadrat(0, 0, 10), Quadrat(20, 0, 4), Quadrat(0, 30, 2)}, {{0, 1}, {2}},
         {"0univ", "1A   ", "1AA  ", "2B   "});
    ASSERT_EQ(CreaPuntsEtiquetaPoligons(Nom("e").c_str(), Nom("p").c_str(), 1), 0u);
    auto pnt = Llegeix("e.pnt");
    ASSERT_EQ(pnt.size(), 6u);
    EXPECT_EQ(pnt[0], "header PNT 1.1 5 4");
    EXPECT_EQ(pnt[1], "env 1.0 22.0 2.0 31.0");
    EXPECT_EQ(pnt[3], "point 1 5.0 5.0");
    EXPECT_EQ(pnt[4], "point 2 22.0 2.0");
    EXPECT_EQ(pnt[5], "point 3 1.0 31.0");
    // Rows are numbered by point, not by polygon. Points 1 and 2 both repeat records A and AA of
    // polygon 1, and polygon 2's record B goes under point 3.
    EXPECT_EQ(Llegeix("eT.dbf"), (std::vector<std::string>{"ID_GRAFIC:N:1:0 NOM:C:4:0", "0|univ", "1|A",
                                                           "1|AA", "2|A", "2|AA", "3|B"}));
}

TEST_F(CapaEtiquetesTest, ThousandPointsWidenTheIdentifier)
{
    std::vector<LINIA> anells;
    std::vector<uint32_t> part;
    for (uint32_t k = 0; k < 999; k++)
    {
        // Unit squares 3 apart, 40 to a row, so that no two touch: k = 45 lies at (15, 3).
        anells.push_back(Quadrat(3.0 * (k % 40), 3.0 * (k / 40), 1));
        part.push_back(k);
    }
    for (uint32_t opcio : {0u, 1u})
    {
        SCOPED_TRACE(opcio);
        // The layer's identifier is 2 wide, too narrow for point 999, so the new table can't
        // simply copy that width.
        Capa(anells, {part}, {" 0univ", " 1A   "}, 2);
        ASSERT_EQ(CreaPuntsEtiquetaPoligons(Nom("e").c_str(), Nom("p.pol").c_str(), opcio), 0u);
        auto t = Llegeix("eT.dbf");
        // The field line and 1000 rows: the universal polygon's point and the 999 labels.
        ASSERT_EQ(t.size(), 1001u);
        EXPECT_EQ(t[0], opcio ? "ID_GRAFIC:N:3:0 NOM:C:4:0" : "ID_GRAFIC:N:3:0");
        EXPECT_EQ(t[1000], opcio ? "999|A" : "999");
    }
}

// Polygon layers built from random edges of a grid (holes, bridges, separate pieces): every point
// lies inside the part it labels and off its boundary, by shapely.
TEST_F(CapaEtiquetesTest, RandomLayersByShapely)
{
    uint32_t total = 0;
    std::ofstream parts(dir / "parts.txt");
    // 17 significant digits bring a double back unchanged from text.
    parts.precision(17);
    for (uint32_t llavor : {12345u, 777u, 4242u})
    {
        SCOPED_TRACE(llavor);
        std::vector<LINIA> l;
        // Edges of a grid of 8 x 8 cells of side 10, of which about a third are left out.
        for (int i = 0; i <= 8; i++)
            for (int j = 0; j < 8; j++)
                for (int d = 0; d < 2; d++)
                {
                    llavor = llavor * 1103515245u + 12345u;
                    if ((llavor >> 16) % 3 == 0) continue;
                    // Slanted a little so that scan lines meet vertices at odd heights.
                    double dx = 0.3 * ((llavor >> 20) % 3);
                    // Only the lower end of vertical edges with odd j moves: i = 2, j = 1 and dx =
                    // 0.3 give (20.3, 10) to (20, 20).
                    l.push_back(d ? LINIA{{10.0 * i + (j % 2) * dx, 10.0 * j}, {10.0 * i, 10.0 * j + 10}}
                                  : LINIA{{10.0 * j, 10.0 * i}, {10.0 * j + 10, 10.0 * i}});
                }
        EscriuCapa(dir / "r_a", Nom("r_a.arc"), FesCapa(l));
        ASSERT_EQ(CreaPoligonsDesDeArcs(Nom("r_p.pol").c_str(), Nom("r_a").c_str(), 0), 0u);
        ASSERT_EQ(CreaPuntsEtiquetaPoligons(Nom("r_e").c_str(), Nom("r_p").c_str(), 0), 0u);
        // The points, read as the layout gives them: x and y of each after the 48-byte header.
        std::vector<PUNT_2D> pnt;
        {
            std::ifstream in(dir / "r_e.pnt", std::ios::binary);
            std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (size_t o = 48; o + 16 <= b.size(); o += 16)
            {
                PUNT_2D q;
                memcpy(&q.x, &b[o], 8);
                memcpy(&q.y, &b[o + 8], 8);
                pnt.push_back(q);
            }
        }

        // The parts, as the polygons' rings give them, each after the point that labels it.
        FILE *fp = fopen((dir / "r_p.pol").c_str(), "rb"), *fa = fopen((dir / "r_a.arc").c_str(), "rb");
        ASSERT_TRUE(fp && fa);
        CAPCALERA_VECTOR cp, ca;
        ASSERT_EQ(LlegeixCapcaleraVectorV11(fp, ".pol", &cp), 0);
        ASSERT_EQ(LlegeixCapcaleraVectorV11(fa, ".arc", &ca), 0);
        REGISTRE_ARC *ra = LlegeixRegistresArcs(fa, ca.n_elements, nullptr, true);
        REGISTRE_POLIGON *rp = LlegeixRegistresPoligons(fp, cp.n_elements, ca.n_elements, nullptr, true);
        ASSERT_TRUE(ra && rp);
        PUNT_2D *v = nullptr;
        // Point 0 belongs to the universal polygon, so labels are counted from 1, like the
        // polygons below.
        uint32_t *nv = nullptr, na = 0, cv = 0, cr = 0, punt = 1;
        INFO_ANELL *info = nullptr;
        for (uint32_t p = 1; p < cp.n_elements; p++)
        {
            ASSERT_EQ(LlegeixVertexsElement(&v, &nv, &na, nullptr, nullptr, &info, nullptr, &cv, &cr, fp, fa,
                                            ra, ca.n_elements, nullptr, rp, p, false, 0, nullptr),
                      0)
                << (Caixes().empty() ? "" : Caixes().back());
            uint64_t o = 0;
            // `o` is where ring r starts in `v`; it must grow by nv[r] before r advances.
            for (uint32_t r = 0; r < na; o += nv[r], r++)
            {
                // An outer ring opens a new part and takes the next point. Rings that aren't outer
                // add their "R" line to the part already open.
                if (info[r].exterior == 1)
                {
                    ASSERT_LT(punt, pnt.size());
                    parts << "P " << pnt[punt].x << " " << pnt[punt].y << "\n";
                    punt++;
                }
                parts << "R";
                for (uint32_t k = 0; k < nv[r]; k++)
                    parts << " " << v[o + k].x << " " << v[o + k].y;
                parts << "\n";
            }
        }
        AlliberaVertexsElement(&v, &nv, &na, nullptr, &info, nullptr, &cv, &cr);
        free(ra);
        free(rp);
        fclose(fp);
        fclose(fa);
        // No point is left without an outer ring.
        EXPECT_EQ(punt, pnt.size());
        total += punt - 1;
    }
    // Closed here so that everything is on disk before the script opens it.
    parts.close();
    // Keeps the test from passing on layers with hardly any polygons.
    EXPECT_GT(total, 20u);
    std::string s;
    EXPECT_TRUE(Eina("check_label_points.py", {(dir / "parts.txt").string(), "1e-8"}, &s)) << s;
    // The count in the answer shows that the script checked every part written.
    EXPECT_EQ(s, "ok " + std::to_string(total) + "\n");
}

TEST_F(CapaEtiquetesTest, Failures)
{
    Capa({Quadrat(0, 0, 10)}, {{0}}, {"0univ", "1A   "});
    EXPECT_EQ(CreaPuntsEtiquetaPoligons(Nom("e").c_str(), Nom("cap.pol").c_str(), 0), 1u);
    // An arc file cut short.
    fs::resize_file(dir / "a.arc", 60);
    EXPECT_EQ(CreaPuntsEtiquetaPoligons(Nom("e").c_str(), Nom("p.pol").c_str(), 0), 1u);
    EXPECT_FALSE(Caixes().empty());
}
} // namespace

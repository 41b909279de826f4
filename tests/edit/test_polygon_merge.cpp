// Polygons of topological layers merged in place: neighbours, an island into the polygon whose
// hole it fills, polygons without a shared arc, and lists of polygons; the files checked by the
// independent layer checker, the merged polygon against shapely's union, P.dbf through dbfdump
// (records of both under the kept number, greater numbers lowered, duplicates summed and
// sorted), and the refusals that change nothing.
#include "polygon_layer_fixture.h"

#include "edit/polygon_merge.h"
#include "edit/polygon_support.h"
#include "edit/undo_records.h"
#include "general/memory_blocks.h"
#include "vector/topology_index.h"

#include <fstream>

using namespace kxedit;

class FusionaPoligonsTest : public CapaPoligonsTest
{
  protected:
    int Fusiona(uint32_t a, uint32_t b, int32_t clau = -1, int32_t suma = -1, uint8_t opcio = 0)
    {
        const OPCIONS_EDICIO op{{0, opcio, 0}};
        return FusionaPoligons(pol.c_str(), arc.c_str(), a, b, nullptr, clau, suma, -1, nullptr, 0, nullptr,
                               nullptr, nullptr, nullptr, &idx, &op);
    }
    std::string Geometria(const std::string &programa) const
    {
        return Python("BASE = r'" + (dir / "capa" / "rius").string() + "'\n" + GEOMETRIA_POLIGONS + programa);
    }
    // "ID:POBLACIO:NOM" of every record.
    std::string Taula() const
    {
        std::string d = Executa({"dbfdump", "-m", Capa("riusP.dbf").string()});
        std::string r;
        for (size_t p = d.find("ID_GRAFIC:"); p != std::string::npos; p = d.find("ID_GRAFIC:", p + 1))
        {
            size_t a = d.find("POBLACIO:", p), n = d.find("NOM:", p);
            char nom[16] = "";
            sscanf(d.c_str() + n + 4, "%15s", nom);
            r += std::to_string(atoi(d.c_str() + p + 10)) + ":" + std::to_string(atoi(d.c_str() + a + 9)) +
                 ":" + nom + " ";
        }
        return r;
    }
};

// Two neighbours: the shared arc loses both sides, the union is the rectangle, the greater numbers
// move down in the sides, the records and the table.
TEST_F(FusionaPoligonsTest, Neighbours)
{
    Genera("graella");
    ASSERT_EQ(0, Fusiona(2, 1));
    EXPECT_EQ("OK\n", Comprova());
    ASSERT_EQ(4u, idx.n_poligons);
    EXPECT_EQ("0.0 (4294967295, 4294967295) (2, 1) (2, 3) 200.0 6 1 1\n",
              Geometria("g = geom(1)\n"
                        "print(round(g.symmetric_difference(box(0, 0, 20, 10)).area, 9), sides(8), sides(2),"
                        " sides(9), rec(1)[5], rec(1)[0], rec(1)[2], NP - 3)\n"));
    EXPECT_EQ("0:0:mar 1:1000:sw_a 1:500:sw_b 1:200:se 2:300:nw 3:400:ne ", Taula());
}

// Duplicates by key (the count of arcs, equal after the merge) collapse into the first record of
// the kept polygon with the sum; with option 0x40 the records are sorted by the sum.
TEST_F(FusionaPoligonsTest, RecordsByKeyAndSum)
{
    Genera("graella");
    ASSERT_EQ(0, Fusiona(1, 3, 1, 2));
    EXPECT_EQ("0:0:mar 1:1300:sw_a 1:500:sw_b 2:200:se 3:400:ne ", Taula());
    ASSERT_EQ(0, Fusiona(2, 1, -1, 2, OPCIO_FUSIO_ORDENA));
    EXPECT_EQ("0:0:mar 1:1300:sw_a 1:500:sw_b 1:200:se 2:400:ne ", Taula());
    EXPECT_EQ("OK\n", Comprova());
    EXPECT_EQ("0.0\n", Geometria("print(round(geom(1).symmetric_difference(box(0, 0, 20, 20).difference("
                                 "box(10, 10, 20, 20))).area, 9))\n"));
}

// An island merged into the polygon whose hole it fills: the hole disappears.
TEST_F(FusionaPoligonsTest, IslandIntoItsHole)
{
    Genera("forat");
    ASSERT_EQ(0, Fusiona(1, 2));
    EXPECT_EQ("OK\n", Comprova());
    EXPECT_EQ("900.0 1 (4294967295, 4294967295)\n",
              Geometria("print(round(geom(1).area, 9), rec(1)[0], sides(1))\n"));
}

// No shared arc: nothing changes without option 0x20; with it, one polygon of two parts and flag
// 0x08.
TEST_F(FusionaPoligonsTest, NoSharedArc)
{
    Genera("graella");
    const auto abans = Fotografia();
    EXPECT_EQ(1, Fusiona(1, 4));
    EXPECT_EQ(abans, Fotografia());
    EXPECT_EQ(1, Fusiona(1, 4, -1, -1, OPCIO_FUSIO_SENSE_ARCS));
    EXPECT_EQ("OK\n", Comprova());
    EXPECT_EQ("200.0 2 9\n", Geometria("print(round(geom(1).area, 9), rec(1)[2], P[7])\n"));
    EXPECT_EQ("0:0:mar 1:1000:sw_a 1:500:sw_b 1:400:ne 2:200:se 3:300:nw ", Taula());
}

// A list: {3, 1, 4} merges 1 and 3, then 1 and the old 4 (now 3); a list starting with the
// universal polygon is refused.
TEST_F(FusionaPoligonsTest, ListOfPolygons)
{
    Genera("graella");
    uint32_t llista[] = {3, 1, 4};
    uint32_t n = 0;
    ASSERT_EQ(0, FusionaLlistaPoligons(pol.c_str(), arc.c_str(), llista, 3, nullptr, nullptr, 0, nullptr,
                                       nullptr, nullptr, nullptr, &resums, &n, &idx, nullptr));
    EXPECT_EQ(3u, n);
    EXPECT_EQ(3u, llista[2]);
    EXPECT_EQ("OK\n", Comprova());
    EXPECT_EQ("0.0 100.0\n",
              Geometria("print(round(geom(1).symmetric_difference(box(0, 0, 20, 20).difference("
                        "box(10, 0, 20, 10))).area, 9), round(geom(2).area, 9))\n"));
    const auto abans = Fotografia();
    uint32_t zero[] = {2, 0};
    EXPECT_EQ(1, FusionaLlistaPoligons(pol.c_str(), arc.c_str(), zero, 2, nullptr, nullptr, 0, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, &idx, nullptr));
    EXPECT_EQ(abans, Fotografia());
}

// Refusals before any change: the same number twice, a number beyond the count, a file that is not
// topological.
TEST_F(FusionaPoligonsTest, Refusals)
{
    Genera("graella");
    const auto abans = Fotografia();
    EXPECT_EQ(2, Fusiona(2, 2));
    const std::string id = Msg(msg_general::T_Identificador_grafic_intern);
    EXPECT_TRUE(HiHaCaixaQueConte(id + " 1 == " + id + " 2"));
    EXPECT_EQ(2, Fusiona(1, 5));
    EXPECT_TRUE(HiHaCaixaQueConte(" >= "));
    EXPECT_EQ(abans, Fotografia());

    // Without flag 0x01 the file holds groups that are not topological.
    std::string bytes = Llegeix(Capa("rius.pol"));
    bytes[7] = 0;
    {
        std::ofstream o(Capa("rius.pol"), std::ios::binary);
        o << bytes;
    }
    const auto sense = Fotografia();
    EXPECT_EQ(2, Fusiona(1, 2));
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Pol_grups_no_topologics)));
    EXPECT_EQ(sense, Fotografia());
}

// Option 0x40 puts the merged records in descending order of the summed field; a list whose first
// pair shares no arc leaves the numbers alone, so the next pair is still the right one.
TEST_F(FusionaPoligonsTest, SortedRecordsAndUntouchedPairs)
{
    Genera("graella");
    ASSERT_EQ(0, Fusiona(2, 4, -1, 2, OPCIO_FUSIO_ORDENA));
    EXPECT_EQ("0:0:mar 1:1000:sw_a 1:500:sw_b 2:400:ne 2:200:se 3:300:nw ", Taula());

    AlliberaIndexTopologic(&idx);
    fs::remove_all(dir / "capa");
    Genera("graella");
    uint32_t llista[] = {1, 4, 2};
    ASSERT_EQ(0, FusionaLlistaPoligons(pol.c_str(), arc.c_str(), llista, 3, nullptr, nullptr, 0, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, &idx, nullptr));
    EXPECT_EQ("OK\n", Comprova());
    EXPECT_EQ(4u, idx.n_poligons);
    EXPECT_EQ("0.0\n", Geometria("print(round(geom(1).symmetric_difference(box(0, 0, 20, 10)).area, 9))\n"));
}

// A kept polygon without records takes the removed polygon's records at its place in the table.
TEST_F(FusionaPoligonsTest, KeptPolygonWithoutRecords)
{
    Genera("graella-sense1");
    ASSERT_EQ(0, Fusiona(1, 2));
    EXPECT_EQ("0:0:mar 1:200:se 2:300:nw 3:400:ne ", Taula());
}

// Polygon building that keeps its rings as runs of the side list and builds them only when a
// search or the measures need them: the polygon file and table are byte for byte those of the
// building that holds every ring.
#include "topo/polygon_fixture.h"
#include "helpers/fixed_clock.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace kxtopo_prova;

namespace
{
class AnellsDiferitsTest : public TopoTest
{
  protected:
    std::vector<char> Bytes(const std::string &nom) const
    {
        std::ifstream f(dir / nom, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
};

// A closed ring of n vertices around (cx, cy), clockwise.
LINIA Cercle(double cx, double cy, double r, int n)
{
    LINIA l;
    for (int i = 0; i <= n; i++)
    {
        const double a = -2 * M_PI * (i % n) / n;
        l.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return l;
}

struct CAS_DIFERIT
{
    const char *nom;
    std::vector<LINIA> linies;
    uint32_t opcions;
    const char *sistema;
};

TEST_F(AnellsDiferitsTest, SameFilesAsWithEveryRingHeld)
{
    // Both runs date the tables they write: one day for both.
    const kxsuport::DataFixa data;
    // Cells of a grid sharing their sides, some holding an island, one island holding another.
    std::vector<LINIA> graella;
    for (int i = 0; i <= 4; i++)
        for (int j = 0; j < 4; j++)
        {
            graella.push_back({{10.0 * j, 10.0 * i}, {10.0 * j + 10, 10.0 * i}});
            graella.push_back({{10.0 * i, 10.0 * j}, {10.0 * i, 10.0 * j + 10}});
        }
    for (LINIA l : {Quadrat(2, 2, 6), Quadrat(3, 3, 2), Quadrat(22, 12, 3), Quadrat(32, 32, 4)})
        graella.push_back(l);
    // Rings of more vertices than a polygon builds on demand, with islands in them and in their
    // islands; a small polygon with holes of its own beside them.
    std::vector<LINIA> grans = {Cercle(100, 100, 90, 120), Quadrat(60, 60, 30),  Quadrat(70, 70, 10),
                                Cercle(130, 110, 20, 80),  Quadrat(125, 105, 5), Quadrat(300, 0, 20),
                                Quadrat(302, 2, 4),        Quadrat(310, 10, 4)};
    // Edges of an 8 x 8 grid chosen by a fixed sequence: dangles and bridges removed on the way.
    std::vector<LINIA> atzar;
    uint32_t llavor = 4242;
    for (int i = 0; i <= 8; i++)
        for (int j = 0; j < 8; j++)
            for (int d = 0; d < 2; d++)
            {
                llavor = llavor * 1103515245u + 12345u;
                if ((llavor >> 16) % 3 == 0) continue;
                atzar.push_back(d ? LINIA{{10.0 * i, 10.0 * j}, {10.0 * i, 10.0 * j + 10}}
                                  : LINIA{{10.0 * j, 10.0 * i}, {10.0 * j + 10, 10.0 * i}});
            }
    const LINIA utm = {
        {430000, 4580000}, {430000, 4581000}, {431500, 4581000}, {431500, 4580000}, {430000, 4580000}};
    const LINIA illa_utm = {
        {430100, 4580100}, {430200, 4580100}, {430200, 4580200}, {430100, 4580200}, {430100, 4580100}};
    CAS_DIFERIT casos[] = {
        {"grid", graella, CREA_POL_SENSE_PENJANTS, nullptr},
        {"large", grans, CREA_POL_SENSE_PENJANTS, nullptr},
        {"random", atzar, 0, nullptr},
        {"utm", {utm, illa_utm}, 0, "UTM-31N-ETRS89"},
    };
    for (const CAS_DIFERIT &c : casos)
    {
        SCOPED_TRACE(c.nom);
        const std::string arcs = std::string(c.nom) + "_a";
        EscriuCapa(dir / arcs, Nom(arcs + ".arc"), FesCapa(c.linies), "m", 1, c.sistema);
        const std::string tots = std::string(c.nom) + "_t", diferits = std::string(c.nom) + "_d";
        ASSERT_EQ(CreaPoligonsDesDeArcs(Nom(tots + ".pol").c_str(), Nom(arcs).c_str(), c.opcions), 0u)
            << (Caixes().empty() ? "" : Caixes().back());
        ASSERT_EQ(CreaPoligonsDesDeArcs(Nom(diferits + ".pol").c_str(), Nom(arcs).c_str(),
                                        c.opcions | CREA_POL_ANELLS_DIFERITS),
                  0u)
            << (Caixes().empty() ? "" : Caixes().back());
        EXPECT_TRUE(Caixes().empty());
        const std::vector<char> pol = Bytes(tots + ".pol");
        EXPECT_GT(pol.size(), 100u);
        EXPECT_TRUE(pol == Bytes(diferits + ".pol"));
        EXPECT_TRUE(Bytes(tots + "P.dbf") == Bytes(diferits + "P.dbf"));
    }
}

// The building with deferred rings reads the arcs where they lie in the mapped file; a damaged arc
// file stops it with the messages of the building that reads the records whole.
TEST_F(AnellsDiferitsTest, DamagedArcFilesGiveTheMessagesOfTheOrdinaryReading)
{
    struct DANY
    {
        const char *nom;
        void (*fes)(std::string *arc);
    } danys[] = {
        {"nan",
         [](std::string *a)
         {
             uint32_t offset;
             memcpy(&offset, a->data() + 48 + 56 + 36, 4);
             const double nan = std::nan("");
             memcpy(a->data() + offset + 8, &nan, 8);
         }},
        {"node",
         [](std::string *a)
         {
             const uint32_t node = 1000;
             memcpy(a->data() + 48 + 56 + 44, &node, 4);
         }},
        {"run",
         [](std::string *a)
         {
             const uint32_t n = 1000000;
             memcpy(a->data() + 48 + 32, &n, 4);
         }},
        {"cut", [](std::string *a) { a->resize(a->size() - 8); }},
    };
    for (const DANY &d : danys)
    {
        SCOPED_TRACE(d.nom);
        const std::string arcs = std::string(d.nom) + "_a";
        EscriuCapa(dir / arcs, Nom(arcs + ".arc"), FesCapa({Quadrat(0, 0, 10), Quadrat(20, 0, 10)}));
        std::string arc = Llegeix(dir / (arcs + ".arc"));
        d.fes(&arc);
        Escriu(dir / (arcs + ".arc"), arc);
        std::vector<std::string> missatges[2];
        for (uint32_t diferits : {0u, 1u})
        {
            KxGravadoraBuida();
            const std::string pol = std::string(d.nom) + (diferits ? "_d.pol" : "_t.pol");
            EXPECT_EQ(
                CreaPoligonsDesDeArcs(Nom(pol).c_str(), Nom(arcs).c_str(),
                                      CREA_POL_SENSE_PENJANTS | (diferits ? CREA_POL_ANELLS_DIFERITS : 0)),
                1u);
            missatges[diferits] = Caixes();
        }
        ASSERT_EQ(missatges[0].size(), 1u);
        EXPECT_EQ(missatges[1], missatges[0]);
    }
}
} // namespace

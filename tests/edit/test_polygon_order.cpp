// Polygons of a layer of self-contained polygons swapped, moved and separated: the ".pol" byte for
// byte against the independent generator, the layer checker, P.dbf through dbfdump (runs of
// records swapped and kept sorted), the parts of a polygon against shapely, and the refusals.
#include "polygon_layer_fixture.h"

#include "edit/empty_layer.h"
#include "edit/empty_polygon_file.h"
#include "edit/polygon_from_rings.h"
#include "edit/polygon_order.h"
#include "edit/polygon_support.h"
#include "general/memory_blocks.h"
#include "vector/topology_index.h"

using namespace kxedit;

namespace
{
std::vector<PUNT_2D> Caixa(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
}
} // namespace

class OrdrePoligonsTest : public CapaPoligonsTest
{
  protected:
    // Polygon 1: the square 0..10 with the hole 2..4 and three table records; 2 and 3 the squares at
    // x 20 and 40.
    void FaCapa()
    {
        CapaBuida();
        Escriu({Caixa(0, 0, 10, 10), Caixa(2, 2, 4, 4)}, nullptr, 3);
        Escriu({Caixa(20, 0, 30, 10)});
        Escriu({Caixa(40, 0, 50, 10)});
    }
    void Escriu(const std::vector<std::vector<PUNT_2D>> &anells, const uint8_t *exteriors = nullptr,
                uint32_t n_registres = 0)
    {
        std::vector<PUNT_2D> p;
        std::vector<uint32_t> n;
        for (const auto &a : anells)
        {
            p.insert(p.end(), a.begin(), a.end());
            n.push_back(static_cast<uint32_t>(a.size()));
        }
        std::vector<std::string> bufs(n_registres, std::string(200, ' '));
        std::vector<char *> regs;
        for (auto &b : bufs)
            regs.push_back(b.data());
        ASSERT_EQ(0,
                  EscriuPoligonDesDeAnells(pol.c_str(), arc.c_str(), p.data(), n.data(),
                                           static_cast<uint32_t>(n.size()), exteriors, nullptr, nullptr,
                                           nullptr, n_registres, n_registres ? regs.data() : nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, &idx, nullptr));
    }
    std::string PolGenerat(const std::string &descripcio) const
    {
        return Python("import sys\nsys.path.insert(0, r'" KX_SOURCE_DIR "/tests/vector')\n"
                      "import make_vector_fixtures as mv\n"
                      "sys.stdout.write(mv.polygon_file(" +
                      descripcio + ").hex())\n");
    }
    // "ID_GRAFIC:AREA" of every record of P.dbf.
    std::string Taula() const
    {
        std::string d = Executa({"dbfdump", "-m", Capa("riusP.dbf").string()});
        std::string r;
        for (size_t p = d.find("ID_GRAFIC:"); p != std::string::npos; p = d.find("ID_GRAFIC:", p + 1))
        {
            size_t a = d.find("\nAREA:", p);
            r += std::to_string(atoi(d.c_str() + p + 10)) + ":" + std::to_string(atoi(d.c_str() + a + 6)) +
                 " ";
        }
        return r;
    }
    int Canvia(uint32_t a, uint32_t b, uint8_t mode)
    {
        const uint32_t l[2] = {a, b};
        uint32_t n = 0;
        return CanviaOrdrePoligons(pol.c_str(), l, 2, mode, nullptr, &resums, &n, &idx);
    }
};

// Swapping polygons 1 and 3: sides, records, lists and the runs of 3 and 1 table records change
// places; the table stays sorted; swapping back gives the files back.
TEST_F(OrdrePoligonsTest, SwapTwoPolygons)
{
    FaCapa();
    const auto abans = Fotografia();
    EXPECT_EQ("0:0 1:96 1:96 1:96 2:100 3:100 ", Taula());
    ASSERT_EQ(0, Canvia(1, 3, 1));
    EXPECT_EQ(PolGenerat("[(0, 3), (3, 0), (0, 2), (0, 1)], [((0, 50, 0, 10), 0, 0, 0.0, 0.0, []), "
                         "((40, 50, 0, 10), 1, 1, 40.0, 100.0, [(3, 3)]), "
                         "((20, 30, 0, 10), 1, 1, 40.0, 100.0, [(3, 2)]), "
                         "((0, 10, 0, 10), 1, 1, 48.0, 96.0, [(3, 0), (6, 1)])], (0, 50, 0, 10), 0x28"),
              Hex(Llegeix(Capa("rius.pol"))));
    EXPECT_EQ("OK\n", Comprova());
    EXPECT_EQ("0:0 1:100 2:100 3:96 3:96 3:96 ", Taula());
    ASSERT_NE(nullptr, resums);
    EXPECT_EQ(40.0, resums[1].envolupant.MinX);
    ASSERT_EQ(0, Canvia(3, 1, 1));
    EXPECT_EQ(abans, Fotografia());
    // The same number twice changes nothing.
    ASSERT_EQ(0, Canvia(2, 2, 1));
    EXPECT_EQ(abans, Fotografia());
}

// Moving polygon 3 to place 1: the old 1 and 2 become 2 and 3.
TEST_F(OrdrePoligonsTest, MovePolygon)
{
    FaCapa();
    ASSERT_EQ(0, Canvia(3, 1, 0));
    EXPECT_EQ(PolGenerat("[(0, 2), (2, 0), (0, 3), (0, 1)], [((0, 50, 0, 10), 0, 0, 0.0, 0.0, []), "
                         "((40, 50, 0, 10), 1, 1, 40.0, 100.0, [(3, 3)]), "
                         "((0, 10, 0, 10), 1, 1, 48.0, 96.0, [(3, 0), (6, 1)]), "
                         "((20, 30, 0, 10), 1, 1, 40.0, 100.0, [(3, 2)])], (0, 50, 0, 10), 0x28"),
              Hex(Llegeix(Capa("rius.pol"))));
    EXPECT_EQ("0:0 1:100 2:96 2:96 2:96 3:100 ", Taula());
    ASSERT_EQ(0, Canvia(1, 3, 0));
    EXPECT_EQ("0:0 1:96 1:96 1:96 2:100 3:100 ", Taula());
}

// Three outer rings and a hole: two new polygons, one per later ring; the hole stays with the part
// that holds it; the parts are the original's.
TEST_F(OrdrePoligonsTest, SeparateParts)
{
    CapaBuida();
    const uint8_t ext[] = {1, 1, 0, 1};
    Escriu({Caixa(0, 0, 10, 10), Caixa(20, 0, 30, 10), Caixa(22, 2, 24, 4), Caixa(40, 0, 50, 10)}, ext);
    ASSERT_EQ(0, SeparaPartsPoligon(pol.c_str(), arc.c_str(), 1, nullptr, nullptr, &resums, nullptr, &idx,
                                    nullptr));
    EXPECT_EQ("OK\n", Comprova());
    ASSERT_EQ(4u, idx.n_poligons);
    std::string r = Python("import struct\nfrom shapely.geometry import Polygon\n"
                           "P = open(r'" +
                           Capa("rius.pol").string() +
                           "', 'rb').read()\n"
                           "A = open(r'" +
                           Capa("rius.arc").string() +
                           "', 'rb').read()\n"
                           "NA = struct.unpack_from('<I', A, 40)[0]\n"
                           "def area(k):\n"
                           "    r = struct.unpack_from('<4dIIIIdd', P, 48 + 8 * NA + 64 * k)\n"
                           "    s = 0\n"
                           "    for j in range(r[4]):\n"
                           "        f, a = struct.unpack_from('<BI', P, r[7] + 5 * j)\n"
                           "        e = struct.unpack_from('<4dIIIId', A, 48 + 56 * a)\n"
                           "        v = [struct.unpack_from('<2d', A, e[5] + 16 * i) for i in range(e[4])]\n"
                           "        s += Polygon(v).area * (1 if f & 1 else -1)\n"
                           "    return (round(s, 9), r[4], r[5], r[6], round(r[9], 9))\n"
                           "print(area(1), area(2), area(3))\n");
    EXPECT_EQ("(100.0, 1, 1, 1, 100.0) (96.0, 2, 1, 1, 96.0) (100.0, 1, 1, 1, 100.0)\n", r);

    // One part left: nothing to do.
    const auto abans = Fotografia();
    ASSERT_EQ(0, SeparaPartsPoligon(pol.c_str(), arc.c_str(), 1, nullptr, nullptr, nullptr, nullptr, &idx,
                                    nullptr));
    EXPECT_EQ(abans, Fotografia());
}

// Refusals: a number beyond the count, a topological file (487).
TEST_F(OrdrePoligonsTest, Refusals)
{
    FaCapa();
    const auto abans = Fotografia();
    EXPECT_EQ(1, Canvia(1, 7, 1));
    EXPECT_EQ(1, Canvia(7, 1, 0));
    EXPECT_EQ(1, SeparaPartsPoligon(pol.c_str(), arc.c_str(), 9, nullptr, nullptr, nullptr, nullptr, &idx,
                                    nullptr));
    EXPECT_TRUE(HiHaCaixaQueConte(" >= "));
    EXPECT_EQ(abans, Fotografia());

    fs::remove_all(dir / "capa");
    AlliberaIndexTopologic(&idx);
    GeneraCapa("deu");
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &idx));
    const auto deu = Fotografia();
    ReiniciaCaixesMissatge();
    EXPECT_EQ(1, Canvia(1, 2, 1));
    EXPECT_EQ(1, SeparaPartsPoligon(pol.c_str(), arc.c_str(), 1, nullptr, nullptr, nullptr, nullptr, &idx,
                                    nullptr));
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Opcio_no_valida)));
    EXPECT_EQ(deu, Fotografia());
}

// Polygons and rings removed from a layer of self-contained polygons with their arcs: the ".pol"
// byte for byte against the independent generator, the layer checker, P.dbf through dbfdump
// (records dropped, ID_GRAFIC renumbered, measures of a filled hole), the caller's summaries, and
// the refusals that change nothing.
#include "polygon_layer_fixture.h"

#include "edit/empty_layer.h"
#include "edit/empty_polygon_file.h"
#include "edit/polygon_from_rings.h"
#include "edit/polygon_removal.h"
#include "edit/polygon_support.h"
#include "general/memory_blocks.h"
#include "vector/topology_index.h"

using namespace kxedit;

namespace
{
// Clockwise when `horari`.
std::vector<PUNT_2D> Rectangle(double x0, double y0, double x1, double y1, bool horari)
{
    if (horari) return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}
} // namespace

class EsborraPoligonsTest : public CapaPoligonsTest
{
  protected:
    // Polygon 1: the square 0..10 with the hole 2..4 (arcs 0 and 1); 2 and 3: the squares at x 20
    // and 40 (arcs 2 and 3).
    void FaCapa()
    {
        CapaBuida();
        Escriu({Rectangle(0, 0, 10, 10, true), Rectangle(2, 2, 4, 4, false)});
        Escriu({Rectangle(20, 0, 30, 10, true)});
        Escriu({Rectangle(40, 0, 50, 10, true)});
    }
    void Escriu(const std::vector<std::vector<PUNT_2D>> &anells)
    {
        std::vector<PUNT_2D> p;
        std::vector<uint32_t> n;
        for (const auto &a : anells)
        {
            p.insert(p.end(), a.begin(), a.end());
            n.push_back(static_cast<uint32_t>(a.size()));
        }
        ASSERT_EQ(0, EscriuPoligonDesDeAnells(pol.c_str(), arc.c_str(), p.data(), n.data(),
                                              static_cast<uint32_t>(n.size()), nullptr, nullptr, nullptr,
                                              nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, &idx, nullptr));
    }
    std::string PolGenerat(const std::string &descripcio) const
    {
        return Python("import sys\nsys.path.insert(0, r'" KX_SOURCE_DIR "/tests/vector')\n"
                      "import make_vector_fixtures as mv\n"
                      "sys.stdout.write(mv.polygon_file(" +
                      descripcio + ").hex())\n");
    }
    // (ID_GRAFIC, PERIMETRE, AREA) of every record of P.dbf, by dbfdump.
    std::string Taula() const
    {
        std::string d = Executa({"dbfdump", "-m", Capa("riusP.dbf").string()});
        std::string r;
        for (const char *camp : {"ID_GRAFIC:", "PERIMETRE:", "AREA:"})
            for (size_t p = d.find(camp); p != std::string::npos; p = d.find(camp, p + 1))
            {
                if (p && d[p - 1] != '\n') continue;
                size_t q = d.find('\n', p);
                std::string v = d.substr(p + strlen(camp), q - p - strlen(camp));
                v.erase(0, v.find_first_not_of(' '));
                r += v + " ";
            }
        return r;
    }
};

// Whole polygons removed with their arcs: the greater numbers move down in the sides, the records,
// the lists and P.dbf; the summaries shrink and go with the last polygon.
TEST_F(EsborraPoligonsTest, PolygonWithItsArcs)
{
    FaCapa();
    uint32_t n = 0;
    ASSERT_EQ(0, EsborraPoligonIArcs(pol.c_str(), 2, 0xFFFFFFFFu, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     &resums, &n, &idx, nullptr));
    EXPECT_EQ(PolGenerat("[(0, 1), (0, 1), (0, 2)], [((0, 50, 0, 10), 0, 0, 0.0, 0.0, []), "
                         "((0, 10, 0, 10), 1, 1, 48.0, 96.0, [(3, 0), (2, 1)]), "
                         "((40, 50, 0, 10), 1, 1, 40.0, 100.0, [(3, 2)])], (0, 50, 0, 10), 0x28"),
              Hex(Llegeix(Capa("rius.pol"))));
    EXPECT_EQ("OK\n", Comprova());
    EXPECT_EQ("0 1 2 0.000 48.000 40.000 0.000 96.000 100.000 ", Taula());
    ASSERT_EQ(3u, n);
    ASSERT_NE(nullptr, resums);
    EXPECT_EQ(40.0, resums[2].envolupant.MinX);

    // The first polygon (several arcs in increasing order), then the last one.
    ASSERT_EQ(0, EsborraPoligonIArcs(pol.c_str(), 1, 0xFFFFFFFFu, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     &resums, &n, &idx, nullptr));
    ASSERT_EQ(0, EsborraPoligonIArcs(pol.c_str(), 1, 0xFFFFFFFFu, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     &resums, &n, &idx, nullptr));
    EXPECT_EQ(PolGenerat("[], [((0, 50, 0, 10), 0, 0, 0.0, 0.0, [])], (0, 50, 0, 10), 0x28"),
              Hex(Llegeix(Capa("rius.pol"))));
    EXPECT_EQ("OK\n", Comprova());
    EXPECT_EQ(1u, n);
    EXPECT_EQ(0u, idx.n_arcs);

    // The universal polygon too: nothing but the header is left, and no summary.
    ASSERT_EQ(0, EsborraPoligonIArcs(pol.c_str(), 0, 0xFFFFFFFFu, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     &resums, &n, &idx, nullptr));
    EXPECT_EQ(48u, Llegeix(Capa("rius.pol")).size());
    EXPECT_EQ(nullptr, resums);
    EXPECT_EQ(0u, n);
}

// A hole given by its arc: the arc goes, the polygon gets the hole's area back and loses its
// length, in the record and in its first table record.
TEST_F(EsborraPoligonsTest, RingRemoval)
{
    FaCapa();
    ASSERT_EQ(0, EsborraPoligonIArcs(pol.c_str(), 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr, &resums,
                                     nullptr, &idx, nullptr));
    EXPECT_EQ(PolGenerat("[(0, 1), (0, 2), (0, 3)], [((0, 50, 0, 10), 0, 0, 0.0, 0.0, []), "
                         "((0, 10, 0, 10), 1, 1, 40.0, 100.0, [(3, 0)]), "
                         "((20, 30, 0, 10), 1, 1, 40.0, 100.0, [(3, 1)]), "
                         "((40, 50, 0, 10), 1, 1, 40.0, 100.0, [(3, 2)])], (0, 50, 0, 10), 0x28"),
              Hex(Llegeix(Capa("rius.pol"))));
    EXPECT_EQ("OK\n", Comprova());
    EXPECT_EQ("0 1 2 3 0.000 40.000 40.000 40.000 0.000 100.000 100.000 100.000 ", Taula());

    // An arc that ends no ring of the polygon: nothing changes.
    const auto abans = Fotografia();
    ASSERT_EQ(0, EsborraPoligonIArcs(pol.c_str(), 1, 2, nullptr, nullptr, nullptr, nullptr, nullptr, &resums,
                                     nullptr, &idx, nullptr));
    EXPECT_EQ(abans, Fotografia());
}

// The refusals: a topological file (487), a polygon number beyond the count ("%s >= %s"), an
// index out of step (125 + 494): nothing changes.
TEST_F(EsborraPoligonsTest, RefusalsChangeNothing)
{
    FaCapa();
    const auto abans = Fotografia();
    ASSERT_EQ(1, EsborraPoligonIArcs(pol.c_str(), 4, 0xFFFFFFFFu, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, &idx, nullptr));
    EXPECT_TRUE(HiHaCaixaQueConte(" >= "));
    ASSERT_EQ(1, EsborraPoligonIArcs(pol.c_str(), 4, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, &idx, nullptr));
    ASSERT_EQ(1, EsborraPoligon(pol.c_str(), 4, nullptr, &idx));
    idx.n_poligons--;
    ReiniciaCaixesMissatge();
    ASSERT_EQ(1, EsborraPoligonIArcs(pol.c_str(), 1, 0xFFFFFFFFu, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, &idx, nullptr));
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::No_es_pot_continuar)));
    idx.n_poligons++;
    EXPECT_EQ(abans, Fotografia());

    fs::remove_all(dir / "capa");
    AlliberaIndexTopologic(&idx);
    GeneraCapa("deu");
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &idx));
    const auto deu = Fotografia();
    ReiniciaCaixesMissatge();
    ASSERT_EQ(1, EsborraPoligonIArcs(pol.c_str(), 1, 0xFFFFFFFFu, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, &idx, nullptr));
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Opcio_no_valida)));
    EXPECT_EQ(deu, Fotografia());
}

// In a topological layer the polygon alone goes: its table records leave P.dbf (two of them for
// polygon 3) and every greater number moves down in the sides and the table.
TEST_F(EsborraPoligonsTest, PolygonDeletionRenumbers)
{
    GeneraCapa("deu");
    arc = Nom(fs::path("capa") / "rius.arc");
    pol = Nom(fs::path("capa") / "rius.pol");
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &idx));
    const std::string abans = Llegeix(Capa("rius.pol"));
    const uint32_t N = idx.n_arcs, P = idx.n_poligons;
    ASSERT_EQ(0, EsborraPoligon(pol.c_str(), 3, nullptr, &idx));
    const std::string ara = Llegeix(Capa("rius.pol"));
    EXPECT_EQ(P - 1, idx.n_poligons);
    for (uint32_t a = 0; a < 2 * N; a++)
    {
        uint32_t v0 = 0, v1 = 0;
        memcpy(&v0, &abans[48 + 4 * a], 4);
        memcpy(&v1, &ara[48 + 4 * a], 4);
        EXPECT_EQ(v0 > 3 && v0 < 0xFFFFFFFEu ? v0 - 1 : v0, v1) << a;
    }
    // The records after the removed one and their lists, unchanged but for the offsets.
    EXPECT_EQ(abans.substr(48 + 8 * N + 64 * 4, 32), ara.substr(48 + 8 * N + 64 * 3, 32));
    const std::string d = Executa({"dbfdump", "-m", Capa("riusP.dbf").string()});
    std::string ids;
    for (size_t p = d.find("ID_GRAFIC:"); p != std::string::npos; p = d.find("ID_GRAFIC:", p + 1))
        ids += std::to_string(atoi(d.c_str() + p + 10)) + " ";
    EXPECT_EQ("0 1 2 3 4 ", ids);
    EXPECT_EQ(std::string::npos, d.find("pol3")) << d;
    INDEX_TOPOLOGIC nou{};
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &nou));
    EXPECT_EQ(0, memcmp(nou.poligons, idx.poligons, sizeof(REGISTRE_POLIGON) * idx.n_poligons));
    AlliberaIndexTopologic(&nou);
}

// The first ring of a list goes whole, its first entry included: a polygon of two parts keeps the
// other part, with its area and length.
TEST_F(EsborraPoligonsTest, FirstRingOfTheList)
{
    fs::create_directories(dir / "capa");
    arc = Nom(fs::path("capa") / "rius.arc");
    pol = Nom(fs::path("capa") / "rius.pol");
    ASSERT_EQ(0, CreaCapaArcsBuida(arc.c_str(), "Rius", 3, 0, 0));
    ASSERT_EQ(0, CreaFitxerPoligonsBuit(pol.c_str(), arc.c_str(), "Illes", 3, 0));
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &idx));
    std::vector<PUNT_2D> p = Rectangle(0, 0, 10, 10, true), q = Rectangle(20, 0, 30, 5, true);
    p.insert(p.end(), q.begin(), q.end());
    const uint32_t n[2] = {5, 5};
    const uint8_t ext[2] = {1, 1};
    ASSERT_EQ(0, EscriuPoligonDesDeAnells(pol.c_str(), arc.c_str(), p.data(), n, 2, ext, nullptr, nullptr,
                                          nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, &idx, nullptr));
    ASSERT_EQ(0, EsborraPoligonIArcs(pol.c_str(), 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, &idx, nullptr));
    EXPECT_EQ(PolGenerat("[(0, 1)], [((0, 30, 0, 10), 0, 0, 0.0, 0.0, []), "
                         "((0, 30, 0, 10), 1, 1, 30.0, 50.0, [(3, 0)])], (0, 30, 0, 10), 0x28"),
              Hex(Llegeix(Capa("rius.pol"))));
    EXPECT_EQ("OK\n", Comprova());
    EXPECT_EQ("0 1 0.000 30.000 0.000 50.000 ", Taula());
}

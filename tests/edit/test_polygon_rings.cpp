// Polygon layers of self-contained polygons: the empty layer on an arc layer (the ".pol" against
// the independent generator, P.dbf through dbfdump, the links in the metadata), and polygons
// written from rings (the ".pol" byte for byte against the generator, the layer checker, the
// orientation against shapely, the table's new record, and the checks that change nothing).
#include "polygon_layer_fixture.h"

#include "edit/empty_layer.h"
#include "edit/empty_polygon_file.h"
#include "edit/line_insertion.h"
#include "edit/polygon_from_rings.h"
#include "edit/polygon_split.h"
#include "edit/undo_records.h"
#include "refsys/refsys_types.h"
#include "refsys/refsys_object.h"
#include "refsys/refsys_tables.h"
#include "general/library_state.h"
#include "refsys/transformations.h"
#include "vector/topology_index.h"

#include <cstring>

using namespace kxedit;

namespace
{
std::vector<PUNT_2D> Quadrat(double x0, double y0, double x1, double y1, bool antihorari)
{
    if (antihorari) return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
}
} // namespace

class PoligonsAnellsTest : public CapaPoligonsTest
{
  protected:
    int Escriu(const std::vector<std::vector<PUNT_2D>> &anells, const uint8_t *exteriors = nullptr)
    {
        std::vector<PUNT_2D> p;
        std::vector<uint32_t> n;
        for (const auto &a : anells)
        {
            p.insert(p.end(), a.begin(), a.end());
            n.push_back(static_cast<uint32_t>(a.size()));
        }
        return EscriuPoligonDesDeAnells(pol.c_str(), arc.c_str(), p.data(), n.data(),
                                        static_cast<uint32_t>(n.size()), exteriors, nullptr, nullptr, nullptr,
                                        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        &idx, nullptr);
    }
    // The ".pol" that the independent generator writes from a description in Python.
    std::string PolGenerat(const std::string &descripcio) const
    {
        return Python("import sys\nsys.path.insert(0, r'" KX_SOURCE_DIR "/tests/vector')\n"
                      "import make_vector_fixtures as mv\n"
                      "E = mv.EMPTY\n"
                      "sys.stdout.write(mv.polygon_file(" +
                      descripcio + ").hex())\n");
    }
    std::string DbfDump(const std::string &fitxer) const
    {
        return Executa({"dbfdump", "-h", "-m", Capa(fitxer).string()});
    }
    // "NAME/width/decimals" of every field of a dbfdump listing, in order.
    static std::string Camps(const std::string &d)
    {
        std::string r;
        for (size_t p = d.find("Title=`"); p != std::string::npos; p = d.find("Title=`", p + 1))
        {
            size_t q = d.find('\'', p);
            int w = 0, dec = 0;
            sscanf(d.c_str() + q, "', Width=%d, Decimals=%d", &w, &dec);
            r += (r.empty() ? "" : " ") + d.substr(p + 7, q - p - 7) + "/" + std::to_string(w) + "/" +
                 std::to_string(dec);
        }
        return r;
    }
};

// An arc file without arcs: the header, no sides, the universal polygon's record with its list at
// 112; six fields of width 10 and 21 and one record of zeros; the metadata links both ways.
TEST_F(PoligonsAnellsTest, EmptyPolygonFileOnAnEmptyArcLayer)
{
    CapaBuida();
    EXPECT_EQ(PolGenerat("[], [((E, -E, E, -E), 0, 0, 0.0, 0.0, [])], (E, -E, E, -E), 0x20"),
              Hex(Llegeix(Capa("rius.pol"))));
    EXPECT_EQ(1u, idx.n_poligons);
    EXPECT_EQ(112u, idx.poligons[0].offset_arcs);

    std::string d = DbfDump("riusP.dbf");
    EXPECT_EQ("ID_GRAFIC/10/0 N_VERTEXS/10/0 PERIMETRE/21/3 AREA/21/3 N_ARCS/10/0 N_POLIG/10/0", Camps(d));
    EXPECT_NE(std::string::npos, d.find("ID_GRAFIC:          0\nN_VERTEXS:          0\nPERIMETRE:"
                                        "                 0.000\nAREA:                 0.000\n"))
        << d;
    const std::string taula = Llegeix(Capa("riusP.dbf"));
    // One record of 1 + 10 + 10 + 21 + 21 + 10 + 10 bytes.
    uint32_t n = 0;
    std::memcpy(&n, &taula[4], 4);
    EXPECT_EQ(1u, n);
    EXPECT_EQ(83, static_cast<uint8_t>(taula[10]) | (static_cast<uint8_t>(taula[11]) << 8));

    EXPECT_NE(std::string::npos, Llegeix(Capa("riusP.rel")).find("rius.arc"));
    EXPECT_NE(std::string::npos, Llegeix(Capa("riusA.rel")).find("rius.pol"));
}

// On a layer of 10 arcs every arc gets the universal polygon on both sides; the ellipsoidal fields
// come with their options, in field order.
TEST_F(PoligonsAnellsTest, EmptyPolygonFileOptions)
{
    GeneraCapa("deu");
    arc = Nom(fs::path("capa") / "rius.arc");
    pol = Nom(fs::path("capa") / "nou.pol");
    struct
    {
        uint32_t opcions;
        const char *mesures;
    } casos[] = {
        {0x100, "PERIMETRE/21/2 PERIMETREE/21/2 AREA/21/2"},
        {0x100 | 0x200 | 0x400, "PERIMETRE/21/2 PERIMETREE/21/2 AREA/21/2 AREAE/21/2"},
        {0x400 | 0x800, "PERIMETRE/21/2 AREA/21/2 AREAE/21/2"},
    };
    for (const auto &c : casos)
    {
        ASSERT_EQ(0, CreaFitxerPoligonsBuit(pol.c_str(), arc.c_str(), nullptr, 2, c.opcions));
        EXPECT_EQ(PolGenerat("[(0, 0)] * 10, [((E, -E, E, -E), 0, 0, 0.0, 0.0, [])], (E, -E, E, -E), 0x20"),
                  Hex(Llegeix(Capa("nou.pol"))));
        std::string d = DbfDump("nouP.dbf");
        EXPECT_EQ(std::string("ID_GRAFIC/10/0 N_VERTEXS/10/0 ") + c.mesures + " N_ARCS/10/0 N_POLIG/10/0",
                  Camps(d));
        EXPECT_NE(std::string::npos, d.find("N_ARCS:          0\nN_POLIG:          0")) << d;
    }
}

TEST_F(PoligonsAnellsTest, EmptyPolygonFileNeedsItsArcFile)
{
    fs::create_directories(dir / "capa");
    pol = Nom(fs::path("capa") / "rius.pol");
    EXPECT_EQ(1, CreaFitxerPoligonsBuit(pol.c_str(), Nom(fs::path("capa") / "cap.arc").c_str(), "", 3, 0));
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::No_puc_obrir_s, Nom(fs::path("capa") / "cap.arc"))))
        << Caixes()[0];
    EXPECT_FALSE(fs::exists(Capa("rius.pol")));
}

// One ring drawn counter-clockwise: one closed arc in drawing order, listed reversed (bit 0x04),
// the new polygon on the arc's first side; the universal polygon takes the header's envelope.
TEST_F(PoligonsAnellsTest, OneCounterClockwiseRing)
{
    CapaBuida();
    ASSERT_EQ(0, Escriu({Quadrat(0, 0, 10, 10, true)}));
    EXPECT_EQ(PolGenerat("[(1, 0)], [((0, 10, 0, 10), 0, 0, 0.0, 0.0, []), "
                         "((0, 10, 0, 10), 1, 1, 40.0, 100.0, [(7, 0)])], (0, 10, 0, 10), 0x20"),
              Hex(Llegeix(Capa("rius.pol"))));
    EXPECT_EQ("OK\n", Comprova());
    ASSERT_EQ(2u, idx.n_poligons);
    EXPECT_EQ(1u, idx.n_arcs);
    EXPECT_EQ(48u + 8u + 2 * 64u, idx.poligons[1].offset_arcs);
    std::string d = DbfDump("riusP.dbf");
    EXPECT_NE(std::string::npos, d.find("Record: 1\nID_GRAFIC:          1\nN_VERTEXS:          5\n"
                                        "PERIMETRE:                40.000\nAREA:               100.000\n"
                                        "N_ARCS:          1\nN_POLIG:          1\n"))
        << d;
    // The index agrees with the files.
    INDEX_TOPOLOGIC nou{};
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &nou));
    EXPECT_EQ(0, std::memcmp(nou.poligons, idx.poligons, sizeof(REGISTRE_POLIGON) * 2));
    AlliberaIndexTopologic(&nou);
}

// Ring orientations against shapely: each entry runs its ring clockwise for an outer ring and
// counter-clockwise for a hole, whichever way it was drawn; outer rings listed first; flag 0x08
// with more than one ring; the area is the outer rings' less the holes'.
TEST_F(PoligonsAnellsTest, RingOrientationsAndOrder)
{
    const uint8_t forat_primer[] = {0, 1, 1};
    struct
    {
        std::vector<std::vector<PUNT_2D>> anells;
        const uint8_t *exteriors;
        const char *entrades; // flags of each entry in list order, with its arc
        double area;
    } casos[] = {
        {{Quadrat(0, 0, 10, 10, false)}, nullptr, "3:0", 100},
        {{Quadrat(0, 0, 10, 10, true), Quadrat(2, 2, 4, 4, false)}, nullptr, "7:0 6:1", 96},
        {{Quadrat(0, 0, 10, 10, false), Quadrat(2, 2, 4, 4, true)}, nullptr, "3:0 2:1", 96},
        {{Quadrat(2, 2, 4, 4, false), Quadrat(0, 0, 10, 10, false), Quadrat(20, 0, 30, 10, true)},
         forat_primer,
         "3:1 7:2 6:0",
         196},
    };
    for (const auto &c : casos)
    {
        fs::remove_all(dir / "capa");
        CapaBuida();
        ASSERT_EQ(0, Escriu(c.anells, c.exteriors));
        EXPECT_EQ("OK\n", Comprova());
        std::string r = Python("import struct\nfrom shapely.geometry import LinearRing\n"
                               "d = open(r'" +
                               Capa("rius.pol").string() +
                               "', 'rb').read()\n"
                               "a = open(r'" +
                               Capa("rius.arc").string() +
                               "', 'rb').read()\n"
                               "n = struct.unpack_from('<I', a, 40)[0]\n"
                               "rec = struct.unpack_from('<4dIIIIdd', d, 48 + 8 * n + 64)\n"
                               "out = []\n"
                               "for j in range(rec[4]):\n"
                               "    f, k = struct.unpack_from('<BI', d, rec[7] + 5 * j)\n"
                               "    e = struct.unpack_from('<4dIIIId', a, 48 + 56 * k)\n"
                               "    v = [struct.unpack_from('<2d', a, e[5] + 16 * i) for i in range(e[4])]\n"
                               "    if f & 4: v.reverse()\n"
                               "    ok = LinearRing(v).is_ccw == (not f & 1)\n"
                               "    out.append('%d:%d%s' % (f, k, '' if ok else '!'))\n"
                               "print(' '.join(out), rec[9], d[7] & 0x09)\n");
        const bool varis = c.anells.size() > 1;
        char esperat[200];
        snprintf(esperat, sizeof esperat, "%s %.1f %d\n", c.entrades, c.area, varis ? 8 : 0);
        EXPECT_EQ(esperat, r);
    }
}

// A second polygon after the first: the first's list moves by the new sides and record; a layer
// built by cycling (flag 0x01) loses the flag and keeps its polygons.
TEST_F(PoligonsAnellsTest, PolygonsAppendedAfterOthers)
{
    CapaBuida();
    ASSERT_EQ(0, Escriu({Quadrat(0, 0, 10, 10, false)}));
    ASSERT_EQ(0, Escriu({Quadrat(20, 0, 30, 5, false), Quadrat(21, 1, 22, 2, true)}));
    EXPECT_EQ(PolGenerat("[(0, 1), (0, 2), (0, 2)], [((0, 30, 0, 10), 0, 0, 0.0, 0.0, []), "
                         "((0, 10, 0, 10), 1, 1, 40.0, 100.0, [(3, 0)]), "
                         "((20, 30, 0, 5), 1, 1, 34.0, 49.0, [(3, 1), (2, 2)])], (0, 30, 0, 10), 0x28"),
              Hex(Llegeix(Capa("rius.pol"))));
    EXPECT_EQ("OK\n", Comprova());

    fs::remove_all(dir / "capa");
    GeneraCapa("deu");
    arc = Nom(fs::path("capa") / "rius.arc");
    pol = Nom(fs::path("capa") / "rius.pol");
    Carrega();
    const uint32_t A = idx.n_arcs, P = idx.n_poligons;
    ASSERT_EQ(0, Escriu({Quadrat(100, 100, 110, 110, false)}));
    EXPECT_EQ("OK\n", Comprova());
    EXPECT_EQ(0, Llegeix(Capa("rius.pol"))[7] & 0x01);
    EXPECT_EQ(A + 1, idx.n_arcs);
    EXPECT_EQ(P + 1, idx.n_poligons);
    // Neither wholly topological nor self-contained any more: no split is made in it.
    const uint32_t a = A, n = 1;
    EXPECT_EQ(1, EsPotPartirPoligon(pol.c_str(), arc.c_str(), &a, &n, 1, &idx, 0, 1));
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Pol_grups_no_topologics)));
}

// The checks come before any change: the files stay as they were.
TEST_F(PoligonsAnellsTest, ChecksChangeNothing)
{
    CapaBuida();
    const auto abans = Fotografia();
    auto obert = Quadrat(0, 0, 10, 10, false);
    obert.back() = {0, 1};
    EXPECT_EQ(1, Escriu({obert}));
    EXPECT_TRUE(HiHaCaixaQueConte("GiraPol"));
    EXPECT_EQ(abans, Fotografia());

    const std::string bo = pol;
    pol = Nom(fs::path("capa") / "rius.pox");
    ReiniciaCaixesMissatge();
    EXPECT_EQ(1, Escriu({Quadrat(0, 0, 10, 10, false)}));
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Extensio_fitxer_incorrecta_s, pol)));
    EXPECT_EQ(abans, Fotografia());

    pol = bo;
    idx.n_poligons = 0;
    ReiniciaCaixesMissatge();
    EXPECT_EQ(1, Escriu({Quadrat(0, 0, 10, 10, false)}));
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::No_es_pot_continuar)));
    EXPECT_EQ(abans, Fotografia());
    idx.n_poligons = 1;
}

struct SRAllibera
{
    void operator()(SISTEMA_REFERENCIA *s) const { AlliberaSistemaReferencia(s); }
};
struct TRAllibera
{
    void operator()(TRANSFORMACIO_SR *t) const { AlliberaTransformacioSistRef(t); }
};

// With a transformation to longitude and latitude the table gets the ellipsoidal perimeter and
// area too: a square of 1 km in UTM zone 31 measures about 4 km and 1 km2 on the ellipsoid.
TEST_F(PoligonsAnellsTest, EllipsoidalMeasures)
{
    CapaBuida(POL_BUIT_AMB_PERIMETREE | POL_BUIT_AMB_AREAE);
    // The reference-system tables of the data folder.
    TancaTaulesSistRef();
    char *programa = DIRECTORI_PROGRAMA;
    DIRECTORI_PROGRAMA = strdup(W(KX_DATA_DIR).c_str());
    struct TORNA
    {
        char *p;
        ~TORNA()
        {
            TancaTaulesSistRef();
            free(DIRECTORI_PROGRAMA);
            DIRECTORI_PROGRAMA = p;
        }
    } torna{programa};
    std::unique_ptr<SISTEMA_REFERENCIA, SRAllibera> utm(
        CreaSistemaReferencia("UTM-31N-ETRS89", nullptr, nullptr, 0));
    ASSERT_TRUE(utm);
    std::unique_ptr<TRANSFORMACIO_SR, TRAllibera> t(
        CreaTransformacioSistRef(utm.get(), nullptr, TRANSF_SR_DIRECTA | TRANSF_SR_NOMES_GEOGRAFIQUES));
    ASSERT_TRUE(t);
    auto q = Quadrat(400000, 4600000, 401000, 4601000, false);
    const uint32_t n = 5;
    ASSERT_EQ(0, EscriuPoligonDesDeAnells(pol.c_str(), arc.c_str(), q.data(), &n, 1, nullptr, nullptr,
                                          nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, t.get(),
                                          nullptr, nullptr, &idx, nullptr));
    const std::string d = DbfDump("riusP.dbf");
    auto valor = [&](const char *camp)
    {
        size_t p = d.rfind(std::string("\n") + camp + ":");
        return p == std::string::npos ? -1.0 : atof(d.c_str() + p + strlen(camp) + 2);
    };
    EXPECT_EQ(4000.0, valor("PERIMETRE"));
    EXPECT_EQ(1e6, valor("AREA"));
    EXPECT_NEAR(4000.0, valor("PERIMETREE"), 4.0) << d;
    EXPECT_NEAR(1e6, valor("AREAE"), 2000.0) << d;
    EXPECT_NE(4000.0, valor("PERIMETREE"));
}

// Heights: each ring takes its own from the common array, by its code (one a vertex, or a
// constant list).
TEST_F(PoligonsAnellsTest, HeightsFollowTheirRings)
{
    fs::create_directories(dir / "capa");
    arc = Nom(fs::path("capa") / "rius.arc");
    pol = Nom(fs::path("capa") / "rius.pol");
    ASSERT_EQ(0, CreaCapaArcsBuida(arc.c_str(), "Rius", 3, CAPA_BUIDA_3D, 0));
    ASSERT_EQ(0, CreaFitxerPoligonsBuit(pol.c_str(), arc.c_str(), "Illes", 3, 0));
    Carrega();
    std::vector<PUNT_2D> p = Quadrat(0, 0, 10, 10, false), q = Quadrat(2, 2, 4, 4, true);
    p.insert(p.end(), q.begin(), q.end());
    const uint32_t n[2] = {5, 5};
    const int32_t codis[2] = {1, -2};
    const double z[7] = {1, 2, 3, 4, 1, 7.5, 8.5};
    ASSERT_EQ(0, EscriuPoligonDesDeAnells(pol.c_str(), arc.c_str(), p.data(), n, 2, nullptr, z, codis,
                                          nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, &idx, nullptr));
    EXPECT_EQ("OK\n", Comprova());
    EXPECT_NE(std::string::npos, DescriuArc(0).find("[1.0, 2.0, 3.0, 4.0, 1.0]")) << DescriuArc(0);
    EXPECT_NE(std::string::npos, DescriuArc(1).find("[7.5, 8.5]")) << DescriuArc(1);
}

// A ring that the insertion cuts into several arcs (cutting asked for, the ring crossing an arc):
// message 486 and the ".pol" left as it was, the arcs added staying in the arc file.
TEST_F(PoligonsAnellsTest, RingCutIntoSeveralArcsStopsBeforeThePolygonFile)
{
    CapaBuida();
    ASSERT_EQ(0, Escriu({Quadrat(0, 0, 10, 10, false)}));
    const std::string abans = Llegeix(Capa("rius.pol"));
    auto q = Quadrat(5, 5, 15, 15, false);
    const uint32_t n = 5;
    const OPCIONS_EDICIO talla{{OPCIO_EDICIO_TALLA_LINIA, 0, 0}};
    ReiniciaCaixesMissatge();
    EXPECT_EQ(1, EscriuPoligonDesDeAnells(pol.c_str(), arc.c_str(), q.data(), &n, 1, nullptr, nullptr,
                                          nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, &idx, &talla));
    EXPECT_TRUE(HiHaCaixaQueConte("GiraPol"));
    EXPECT_EQ(abans, Llegeix(Capa("rius.pol")));
    EXPECT_GT(idx.n_arcs, 2u);
}

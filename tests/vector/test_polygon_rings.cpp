// Rings of polygons gathered from their arcs: shared nodes, reversed arcs with their heights and
// origins, containers of inner rings checked against shapely, appending, capacities, and arc
// lists that name arcs the layer does not have.
#include "vector/polygon_rings.h"

#include "general/areas.h"
#include "vector/plane_geometry.h"
#include "polygon_layer_fixture.h"

#include <map>
#include <sstream>

using namespace kxvect;

// Vertices compare exactly: they are copied from the file, never computed.
static bool operator==(const PUNT_2D &p, const PUNT_2D &q)
{
    return p.x == q.x && p.y == q.y;
}

namespace
{
// Closing entries: outer ring, inner ring.
const uint8_t EXT = ARC_ANELL_EXTERIOR | ARC_TANCA_ANELL;
const uint8_t INT = ARC_TANCA_ANELL;

std::vector<ARC_PROVA> Arcs()
{
    return {
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {}},                 // 0 closed
        {{{20, 0}, {25, 0}, {30, 0}}, {}},                                  // 1
        {{{30, 0}, {30, 5}, {30, 10}, {20, 10}}, {}},                       // 2
        {{{20, 10}, {20, 0}}, {}},                                          // 3
        {{{40, 0}, {50, 0}, {50, 10}}, {1, 2, 3}},                          // 4
        {{{40, 0}, {40, 10}, {50, 10}}, {10, 20, 30}},                      // 5 walked reversed
        {{{100, 0}, {110, 0}, {110, 10}, {100, 10}, {100, 0}}, {}},         // 6 outer A
        {{{120, 0}, {140, 0}, {140, 20}, {120, 20}, {120, 0}}, {}},         // 7 outer B
        {{{125, 5}, {125, 10}, {130, 10}, {130, 5}, {125, 5}}, {}},         // 8 inside B
        {{{200, 200}, {200, 210}, {210, 210}, {210, 200}, {200, 200}}, {}}, // 9 outside all
    };
}

std::vector<POLIGON_PROVA> Poligons()
{
    return {
        {{{INT, 0}}, 0},
        {{{EXT, 0}}, 1},
        {{{0, 1}, {0, 2}, {EXT, 3}}, 1},
        {{{0, 4}, {EXT | ARC_INVERTIT, 5}}, 1},
        {{{EXT, 6}, {EXT, 7}, {INT, 8}, {INT, 9}}, 2},
    };
}

// The arrays of one gathering, freed at the end.
struct ANELLS
{
    PUNT_2D *v = nullptr;
    uint32_t *mides = nullptr;
    uint32_t n = 0, n_ext = 0;
    double *z = nullptr;
    INFO_ANELL *info = nullptr;
    ORIGEN_VERTEX *origens = nullptr;
    uint32_t cap_v = 0, cap_a = 0;
    ~ANELLS() { AlliberaVertexsElement(&v, &mides, &n, &z, &info, &origens, &cap_v, &cap_a); }
    uint32_t NVertexs() const
    {
        uint32_t t = 0;
        for (uint32_t i = 0; i < n; i++)
            t += mides[i];
        return t;
    }
};

class AnellsTest : public CapaPoligonsTest
{
  protected:
    std::string arc_, pol_;
    FILE *fa_ = nullptr, *fp_ = nullptr;
    REGISTRE_ARC *arcs_ = nullptr;
    REGISTRE_3D *arcs_3d_ = nullptr;
    REGISTRE_POLIGON *poligons_ = nullptr;

    void SetUp() override
    {
        CapaPoligonsTest::SetUp();
        ReiniciaCapacitatsVertexsElement();
        arc_ = Nom("anells.arc");
        pol_ = Nom("anells.pol");
        ASSERT_NO_FATAL_FAILURE(EscriuArcs(arc_, Arcs()));
        ASSERT_NO_FATAL_FAILURE(EscriuPoligons(pol_, Poligons(), Arcs(), arc_));
        Obre(pol_);
    }
    void Obre(const std::string &pol, uint32_t n_poligons = 5)
    {
        Tanca();
        fa_ = ObreFitxer(arc_.c_str(), "rb");
        fp_ = ObreFitxer(pol.c_str(), "rb");
        ASSERT_TRUE(fa_ && fp_);
        arcs_ = LlegeixRegistresArcs(fa_, 10, "anells.arc", true);
        ASSERT_TRUE(arcs_);
        arcs_3d_ = LlegeixRegistres3DArcs(fa_, arcs_, 10, nullptr, nullptr);
        ASSERT_TRUE(arcs_3d_);
        poligons_ = LlegeixRegistresPoligons(fp_, n_poligons, 10, "anells.pol", true);
    }
    void Tanca()
    {
        free(arcs_);
        free(arcs_3d_);
        free(poligons_);
        arcs_ = nullptr;
        arcs_3d_ = nullptr;
        poligons_ = nullptr;
        if (fa_) fclose(fa_);
        if (fp_) fclose(fp_);
        fa_ = fp_ = nullptr;
    }
    void TearDown() override
    {
        Tanca();
        CapaPoligonsTest::TearDown();
    }

    // Everything asked for; the arc records read from the arc file with `arcs_de_fitxer`, the
    // polygon record from the polygon file with `poligons_de_fitxer`.
    int Llegeix(ANELLS &a, uint32_t poligon, bool afegeix = false, bool arcs_de_fitxer = false,
                bool poligons_de_fitxer = false)
    {
        return LlegeixVertexsElement(
            &a.v, &a.mides, &a.n, &a.n_ext, &a.z, &a.info, &a.origens, &a.cap_v, &a.cap_a, fp_, fa_,
            arcs_de_fitxer ? nullptr : arcs_, 10, arcs_de_fitxer ? nullptr : arcs_3d_,
            poligons_de_fitxer ? nullptr : poligons_, poligon, afegeix, 0, "anells.pol");
    }
};

std::vector<PUNT_2D> Vertexs(const ANELLS &a)
{
    return std::vector<PUNT_2D>(a.v, a.v + a.NVertexs());
}
} // namespace

TEST_F(AnellsTest, AnellsUnitsPelsNodesCompartits)
{
    struct CAS
    {
        uint32_t poligon;
        std::vector<uint32_t> mides;
        std::vector<PUNT_2D> vertexs;
    } casos[] = {
        {1, {5}, Arcs()[0].vertexs},
        {2, {7}, {{20, 0}, {25, 0}, {30, 0}, {30, 5}, {30, 10}, {20, 10}, {20, 0}}},
        {3, {5}, {{40, 0}, {50, 0}, {50, 10}, {40, 10}, {40, 0}}},
        {4, {5, 5, 5, 5}, {{100, 0},  {110, 0},   {110, 10},  {100, 10},  {100, 0},   {120, 0},  {140, 0},
                           {140, 20}, {120, 20},  {120, 0},   {125, 5},   {125, 10},  {130, 10}, {130, 5},
                           {125, 5},  {200, 200}, {200, 210}, {210, 210}, {210, 200}, {200, 200}}},
    };
    for (bool de_fitxer : {false, true})
        for (const CAS &c : casos)
        {
            SCOPED_TRACE(testing::Message()
                         << "polygon " << c.poligon << (de_fitxer ? " from the files" : ""));
            ANELLS a;
            ASSERT_EQ(0, Llegeix(a, c.poligon, false, de_fitxer));
            EXPECT_EQ(c.mides, std::vector<uint32_t>(a.mides, a.mides + a.n));
            EXPECT_EQ(c.vertexs, Vertexs(a));
            EXPECT_EQ(c.poligon == 4 ? 2u : 1u, a.n_ext);
        }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(AnellsTest, RegistreDelPoligonDunFitxerEnCurs)
{
    // While a polygon file is written its records follow the header directly.
    std::string pol = Nom("encurs.pol");
    ASSERT_NO_FATAL_FAILURE(EscriuPoligons(pol, Poligons(), Arcs(), "", 0, false));
    Obre(pol);
    ANELLS a;
    ASSERT_EQ(0, Llegeix(a, 2, false, true, true));
    ASSERT_EQ(1u, a.n);
    EXPECT_EQ(7u, a.mides[0]);
    EXPECT_EQ((PUNT_2D{20, 10}), a.v[5]);
}

TEST_F(AnellsTest, ArcInvertitAmbAlturesIOrigens)
{
    ANELLS a;
    ASSERT_EQ(0, Llegeix(a, 3));
    ASSERT_EQ(5u, a.NVertexs());
    // Arc 4 gives 1, 2 and its last height is overwritten by the first walked height of arc 5.
    EXPECT_EQ((std::vector<double>{1, 2, 30, 20, 10}), std::vector<double>(a.z, a.z + 5));
    struct O
    {
        uint32_t arc_post, idx_post, arc_ant, idx_ant;
        uint8_t ind;
    } esperat[] = {
        {4, 0, 5, 0, 0x01}, // first: the closing arc's walk ends here
        {4, 1, SENSE_ORIGEN, SENSE_ORIGEN, 0x01},
        {5, 2, 4, 2, 0x05}, // shared node: arc 5 walked from its last vertex
        {5, 1, SENSE_ORIGEN, SENSE_ORIGEN, 0x05},
        {4, 0, 5, 0, 0x01}, // last: as the first
    };
    for (int k = 0; k < 5; k++)
    {
        SCOPED_TRACE(k);
        const ORIGEN_VERTEX &o = a.origens[k];
        EXPECT_EQ(esperat[k].arc_post, o.arc_posterior);
        EXPECT_EQ(esperat[k].idx_post, o.index_posterior);
        EXPECT_EQ(esperat[k].arc_ant, o.arc_anterior);
        EXPECT_EQ(esperat[k].idx_ant, o.index_anterior);
        EXPECT_EQ(esperat[k].ind, o.indicadors);
    }
}

TEST_F(AnellsTest, SenseDescriptorsLesAlturesFalten)
{
    ANELLS a;
    ASSERT_EQ(0,
              LlegeixVertexsElement(&a.v, &a.mides, &a.n, nullptr, &a.z, nullptr, nullptr, nullptr, nullptr,
                                    fp_, fa_, arcs_, 10, nullptr, poligons_, 3, false, 0, nullptr));
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(ALTURA_ABSENT, a.z[k]);
}

TEST_F(AnellsTest, ContenidorsIAreesComShapely)
{
    ANELLS a;
    for (uint32_t p = 1; p <= 4; p++)
        ASSERT_EQ(0, Llegeix(a, p, true));
    ASSERT_EQ(7u, a.n);
    ASSERT_EQ(5u, a.n_ext);
    // The rings as gathered go to shapely: area, orientation, and for each inner ring the first
    // outer ring of its polygon that its first vertex is not outside of.
    std::ostringstream anells;
    anells.precision(17);
    uint32_t inici = 0;
    for (uint32_t i = 0; i < a.n; i++)
    {
        anells << (a.info[i].exterior ? "E" : "I");
        for (uint32_t k = 0; k < a.mides[i]; k++)
            anells << ' ' << a.v[inici + k].x << ' ' << a.v[inici + k].y;
        anells << '\n';
        inici += a.mides[i];
    }
    Escriu(dir / "anells.txt", anells.str());
    std::string sortida = Python(R"(
import sys
from shapely.geometry import LinearRing, Point, Polygon
anells = []
for linia in open(sys.argv[1]):
    c = linia.split()
    v = list(map(float, c[1:]))
    anells.append((c[0] == 'E', list(zip(v[0::2], v[1::2]))))
for i, (ext, r) in enumerate(anells):
    cont = -1
    if not ext:
        # the outer rings of the same polygon: the last three rings form polygon 4
        for j in range(3, len(anells)):
            if anells[j][0] and Polygon(anells[j][1]).intersects(Point(r[0])):
                cont = j
                break
    print(Polygon(r).area, int(LinearRing(r).is_ccw), cont)
)",
                                 {(dir / "anells.txt").string()});
    std::istringstream in(sortida);
    const double arees[] = {100, 100, 100, 100, 400, 25, 100};
    inici = 0;
    for (uint32_t i = 0; i < a.n; i++)
    {
        SCOPED_TRACE(i);
        double area;
        int ccw;
        long cont;
        ASSERT_TRUE(in >> area >> ccw >> cont) << sortida;
        EXPECT_EQ(arees[i], area);
        EXPECT_EQ(ccw, EsAnellAntihorari(&a.v[inici].x, a.mides[i], nullptr));
        EXPECT_EQ(cont < 0 ? SENSE_CONTENIDOR : static_cast<uint32_t>(cont), a.info[i].contenidor);
        inici += a.mides[i];
    }
    // The inner ring inside the second outer ring of polygon 4, and one outside every outer ring.
    EXPECT_EQ(4u, a.info[5].contenidor);
    EXPECT_EQ(SENSE_CONTENIDOR, a.info[6].contenidor);

    // Gathered alone, polygon 4's rings are numbered from 0.
    ANELLS b;
    ASSERT_EQ(0, Llegeix(b, 4));
    EXPECT_EQ(1u, b.info[2].contenidor);
    EXPECT_EQ(SENSE_CONTENIDOR, b.info[3].contenidor);
}

TEST_F(AnellsTest, NomesMidesIComptes)
{
    uint32_t *mides = nullptr, n = 99, n_ext = 99;
    INFO_ANELL *info = nullptr;
    ASSERT_EQ(0, LlegeixVertexsElement(nullptr, &mides, &n, &n_ext, nullptr, &info, nullptr, nullptr, nullptr,
                                       fp_, fa_, arcs_, 10, nullptr, poligons_, 4, false, 0, nullptr));
    EXPECT_EQ(4u, n);
    EXPECT_EQ(2u, n_ext);
    EXPECT_EQ((std::vector<uint32_t>{5, 5, 5, 5}), std::vector<uint32_t>(mides, mides + 4));
    EXPECT_EQ(1, info[1].exterior);
    EXPECT_EQ(0, info[2].exterior);
    ASSERT_EQ(0, LlegeixVertexsElement(nullptr, &mides, &n, &n_ext, nullptr, &info, nullptr, nullptr, nullptr,
                                       fp_, fa_, arcs_, 10, nullptr, poligons_, 2, true, 0, nullptr));
    EXPECT_EQ(5u, n);
    EXPECT_EQ(3u, n_ext);
    EXPECT_EQ(7u, mides[4]);
    AlliberaVertexsElement(nullptr, &mides, &n, nullptr, &info, nullptr, nullptr, nullptr);
    EXPECT_EQ(nullptr, mides);
    EXPECT_EQ(0u, n);
    EXPECT_EQ(0u, KxNombreBlocsGlobals());
}

TEST_F(AnellsTest, CapacitatsInicialsICreixement)
{
    // 501 rings of arc 0: vertices grow to exactly 2505, rings by 20 from 500.
    std::vector<POLIGON_PROVA> p = Poligons();
    p[1].entrades.assign(501, ENTRADA_LLISTA_ARCS{EXT, 0});
    std::string pol = Nom("molts.pol");
    ASSERT_NO_FATAL_FAILURE(EscriuPoligons(pol, p, Arcs()));
    Obre(pol);
    ANELLS a;
    ASSERT_EQ(0, Llegeix(a, 2));
    EXPECT_EQ(CAPACITAT_INICIAL_VERTEXS_ANELLS, a.cap_v);
    EXPECT_EQ(CAPACITAT_INICIAL_ANELLS, a.cap_a);
    ASSERT_EQ(0, Llegeix(a, 1));
    EXPECT_EQ(501u, a.n);
    EXPECT_EQ(2505u, a.cap_v);
    EXPECT_EQ(520u, a.cap_a);
    for (uint32_t i = 0; i < a.n; i++)
        ASSERT_EQ(5u, a.mides[i]);
    EXPECT_EQ((PUNT_2D{0, 10}), a.v[2503]);
    // The unit keeps them for a caller that does not ask.
    ANELLS b;
    ASSERT_EQ(0,
              LlegeixVertexsElement(&b.v, &b.mides, &b.n, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, fp_, fa_, arcs_, 10, nullptr, poligons_, 2, false, 0, nullptr));
    uint32_t cap_v = 1, cap_a = 1;
    ASSERT_EQ(0,
              LlegeixVertexsElement(&b.v, &b.mides, &b.n, nullptr, nullptr, nullptr, nullptr, &cap_v, &cap_a,
                                    fp_, fa_, arcs_, 10, nullptr, poligons_, 2, false, 0, nullptr));
    EXPECT_EQ(CAPACITAT_INICIAL_VERTEXS_ANELLS, cap_v);
    EXPECT_EQ(CAPACITAT_INICIAL_ANELLS, cap_a);
}

TEST_F(AnellsTest, SenseMemoria)
{
    ANELLS a;
    KxFixaLimitMemoriaGlobal(600);
    EXPECT_EQ(1, Llegeix(a, 1));
    KxFixaLimitMemoriaGlobal(0);
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::No_mem)}), Caixes());
}

TEST_F(AnellsTest, LlistesQueNomenenArcsQueNoHiSon)
{
    // The records array is exactly the layer's: any arc number not below 10 would read past it.
    struct CAS
    {
        const char *nom;
        std::vector<ENTRADA_LLISTA_ARCS> entrades;
    } casos[] = {
        {"arc 1,000,000", {{EXT, 1000000}}},
        {"arc 10 of 10", {{0, 1}, {0, 2}, {EXT, 10}}},
        {"last arc number", {{EXT, 0xFFFFFFFFu}}},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        std::vector<POLIGON_PROVA> p = Poligons();
        p[1].entrades = c.entrades;
        std::string pol = Nom("malmes.pol");
        ASSERT_NO_FATAL_FAILURE(EscriuPoligons(pol, p, Arcs()));
        Obre(pol);
        for (bool de_fitxer : {false, true})
        {
            KxGravadoraBuida();
            ANELLS a;
            EXPECT_EQ(1, Llegeix(a, 1, false, de_fitxer));
            EXPECT_EQ(0u, a.n);
            EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Error_lectura_s_Corromput, "anells.pol")}),
                      Caixes());
        }
    }
}

TEST_F(AnellsTest, VertexsForaDelFitxer)
{
    // An arc record whose vertices pass the end of the file is not read, nor is memory asked for them.
    arcs_[0].n_vertexs = 0x10000000;
    ANELLS a;
    EXPECT_EQ(1, Llegeix(a, 1));
    EXPECT_LT(a.cap_v, 1000u);
    arcs_[0].n_vertexs = 0;
    EXPECT_EQ(1, Llegeix(a, 1));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Error_lectura_s_Corromput, "anells.pol"),
                                        Msg(msg_general::Error_lectura_s_Corromput, "anells.pol")}),
              Caixes());
}

// Whole polygon layers in memory and their summary.
namespace
{
class CapaTest : public CapaPoligonsTest
{
  protected:
    void SetUp() override
    {
        CapaPoligonsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(EscriuArcs(Nom("anells.arc"), Arcs()));
    }
    // The layer with the outer-ring fields of polygons 1 to 4 as given.
    void Poligons(const char *nom, const std::vector<uint32_t> &camps, uint8_t indicadors = 0)
    {
        std::vector<POLIGON_PROVA> p = ::Poligons();
        for (size_t i = 0; i < camps.size(); i++)
            p[i + 1].n_anells_exteriors = camps[i];
        ASSERT_NO_FATAL_FAILURE(EscriuPoligons(Nom(nom), p, Arcs(), Nom("anells.arc"), indicadors));
    }
};
} // namespace

TEST_F(CapaTest, ComptesDelsAnellsExteriors)
{
    // Outer rings gathered: 1, 1, 1, 2.
    struct CAS
    {
        std::vector<uint32_t> camps;
        uint32_t un_exterior, diferents, camp_no_1;
    } casos[] = {
        {{1, 1, 1, 2}, 3, 0, 0},
        {{2, 1, 0, 2}, 3, 2, 2},
        {{1, 1, 1, 1}, 3, 1, 0},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(testing::PrintToString(c.camps));
        ASSERT_NO_FATAL_FAILURE(Poligons("anells.pol", c.camps, INDICADOR_POL_08));
        for (bool nomes_comptes : {true, false})
        {
            CAPA_POLIGONS capa;
            ASSERT_EQ(1, CarregaCapaPoligons(Nom("anells.pol").c_str(), &capa, nomes_comptes));
            EXPECT_EQ(5u, capa.n_poligons);
            EXPECT_EQ(c.un_exterior, capa.n_un_anell_exterior);
            EXPECT_EQ(c.diferents, capa.n_exteriors_diferent);
            EXPECT_EQ(c.camp_no_1, capa.n_un_anell_camp_no_1);
            EXPECT_EQ(4u, capa.poligons[4].n_anells);
            EXPECT_EQ(nomes_comptes, capa.vertexs == nullptr);
            AlliberaCapaPoligons(&capa);
            EXPECT_EQ(0u, capa.n_poligons);
            EXPECT_EQ(nullptr, capa.poligons);
        }
        RESUM_CAPA_POLIGONS r;
        ASSERT_EQ(1, ResumCapaPoligons(Nom("anells.pol").c_str(), &r));
        EXPECT_EQ(1, r.indicador_08);
        EXPECT_EQ(4u, r.n_poligons);
        EXPECT_EQ(c.un_exterior, r.n_un_anell_exterior);
        EXPECT_EQ(c.diferents, r.n_exteriors_diferent);
        EXPECT_EQ(c.camp_no_1, r.n_un_anell_camp_no_1);
    }
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}

TEST_F(CapaTest, PoolsDeLaCapa)
{
    ASSERT_NO_FATAL_FAILURE(Poligons("anells.pol", {1, 1, 1, 2}));
    CAPA_POLIGONS capa;
    ASSERT_EQ(1, CarregaCapaPoligons(Nom("anells.pol").c_str(), &capa, false));
    const std::vector<POLIGON_PROVA> esperat = ::Poligons();
    const uint32_t vertexs[] = {5, 5, 7, 5, 20};
    for (uint32_t i = 0; i < 5; i++)
    {
        SCOPED_TRACE(i);
        const POLIGON_CAPA &p = capa.poligons[i];
        uint32_t n = 0;
        for (uint32_t k = 0; k < p.n_anells; k++)
            n += p.n_vertexs_anell[k];
        EXPECT_EQ(vertexs[i], n);
        for (size_t e = 0; e < esperat[i].entrades.size(); e++)
        {
            EXPECT_EQ(esperat[i].entrades[e].indicadors, p.entrades[e].indicadors);
            EXPECT_EQ(esperat[i].entrades[e].arc, p.entrades[e].arc);
        }
    }
    EXPECT_EQ((PUNT_2D{20, 10}), capa.poligons[2].vertexs[5]);
    EXPECT_EQ((PUNT_2D{125, 5}), capa.poligons[4].vertexs[10]);
    EXPECT_EQ(capa.poligons[3].vertexs, capa.vertexs + 5 + 5 + 7);
    AlliberaCapaPoligons(&capa);
}

TEST_F(CapaTest, FitxersQueNoEsCarreguen)
{
    ASSERT_NO_FATAL_FAILURE(Poligons("anells.pol", {1, 1, 1, 2}));
    CAPA_POLIGONS capa;
    RESUM_CAPA_POLIGONS r;
    // Silently: no name, no file.
    EXPECT_EQ(0, CarregaCapaPoligons(nullptr, &capa, true));
    EXPECT_EQ(0, CarregaCapaPoligons(Nom("cap.pol").c_str(), &capa, true));
    EXPECT_TRUE(Caixes().empty());
    // Another extension: the loader refuses it, the summary is empty.
    EXPECT_EQ(0, CarregaCapaPoligons(Nom("anells.arc").c_str(), &capa, true));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Extensio_fitxer_incorrecta_s, Nom("anells.arc"))}),
              Caixes());
    KxGravadoraBuida();
    memset(&r, 0x55, sizeof r);
    EXPECT_EQ(1, ResumCapaPoligons(Nom("anells.arc").c_str(), &r));
    EXPECT_EQ(0u, r.n_poligons);
    EXPECT_EQ(0, r.indicador_08);
    EXPECT_EQ(0, ResumCapaPoligons(Nom("cap.pol").c_str(), &r));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::No_puc_obrir_s, Nom("cap.pol"))}), Caixes());
}

TEST_F(CapaTest, UnaLlistaAmbUnArcQueNoHiEsNoEsLlegeixFora)
{
    // Arc 1,000,000 of a 10-arc layer, loaded through the topology index.
    std::vector<POLIGON_PROVA> p = ::Poligons();
    p[3].entrades[1].arc = 1000000;
    ASSERT_NO_FATAL_FAILURE(EscriuPoligons(Nom("malmes.pol"), p, Arcs(), Nom("anells.arc")));
    CAPA_POLIGONS capa;
    EXPECT_EQ(0, CarregaCapaPoligons(Nom("malmes.pol").c_str(), &capa, false));
    EXPECT_EQ(nullptr, capa.poligons);
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Error_lectura_s_Corromput, Nom("malmes.pol"))}),
              Caixes());
    KxGravadoraBuida();
    RESUM_CAPA_POLIGONS r;
    EXPECT_EQ(0, ResumCapaPoligons(Nom("malmes.pol").c_str(), &r));
    EXPECT_EQ(1u, Caixes().size());
}

// Layers given back for the next load: the same memory serves load after load, and every load
// still gives what a load into new memory gives.
namespace
{
// What a caller sees of a layer: its counts, each polygon's rings, vertices and arc-list entries
// (as many as the entries of `poligons` say).
std::string Descriu(const CAPA_POLIGONS &c, const std::vector<POLIGON_PROVA> &poligons)
{
    std::ostringstream s;
    s << c.n_poligons << ' ' << c.n_un_anell_exterior << ' ' << c.n_exteriors_diferent << ' '
      << c.n_un_anell_camp_no_1 << '\n';
    for (uint32_t i = 0; i < c.n_poligons; i++)
    {
        const POLIGON_CAPA &p = c.poligons[i];
        s << i << ':';
        const PUNT_2D *v = p.vertexs;
        for (uint32_t k = 0; k < p.n_anells; k++)
        {
            s << " [";
            for (uint32_t j = 0; j < p.n_vertexs_anell[k]; j++, v++)
                s << v->x << ',' << v->y << ' ';
            s << ']';
        }
        for (size_t e = 0; e < poligons[i].entrades.size(); e++)
            s << ' ' << int(p.entrades[e].indicadors) << '/' << p.entrades[e].arc;
        s << '\n';
    }
    return s.str();
}

// k square rings, each its own polygon, after polygon 0 on the first ring.
struct CAPA_QUADRATS
{
    std::vector<ARC_PROVA> arcs;
    std::vector<POLIGON_PROVA> poligons;
};

CAPA_QUADRATS Quadrats(uint32_t k)
{
    CAPA_QUADRATS c;
    c.poligons.push_back({{{INT, 0}}, 0});
    for (uint32_t i = 0; i < k; i++)
    {
        const double x = 20.0 * (i % 50), y = 20.0 * (i / 50);
        c.arcs.push_back({{{x, y}, {x, y + 10}, {x + 10, y + 10}, {x + 10, y}, {x, y}}, {}});
        c.poligons.push_back({{{EXT, i}}, 1});
    }
    return c;
}

class CapaGuardadaTest : public CapaPoligonsTest
{
  protected:
    struct CAPA_ESCRITA
    {
        std::string nom;
        std::vector<POLIGON_PROVA> poligons;
        std::string esperat; // as a load into new memory gives it
    };
    std::map<std::string, CAPA_ESCRITA> capes_;

    void SetUp() override
    {
        CapaPoligonsTest::SetUp();
        ReiniciaCarregaCapaPoligons();
    }
    void TearDown() override
    {
        ReiniciaCarregaCapaPoligons();
        CapaPoligonsTest::TearDown();
    }
    // Layer `nom` of k squares with its own arc file, and what a plain load of it gives.
    void Escriu(const std::string &nom, uint32_t k)
    {
        const CAPA_QUADRATS q = Quadrats(k);
        CAPA_ESCRITA c{Nom(nom + ".pol"), q.poligons, ""};
        ASSERT_NO_FATAL_FAILURE(EscriuArcs(Nom(nom + ".arc"), q.arcs));
        ASSERT_NO_FATAL_FAILURE(EscriuPoligons(c.nom, q.poligons, q.arcs, Nom(nom + ".arc")));
        CAPA_POLIGONS capa;
        ASSERT_EQ(1, CarregaCapaPoligons(c.nom.c_str(), &capa, false));
        c.esperat = Descriu(capa, c.poligons);
        AlliberaCapaPoligons(&capa);
        capes_[nom] = c;
    }
    // Loads `nom`, checks it against the plain load and gives it back; the vertex pool it had.
    const PUNT_2D *CarregaIDona(const std::string &nom)
    {
        const CAPA_ESCRITA &c = capes_.at(nom);
        CAPA_POLIGONS capa;
        EXPECT_EQ(1, CarregaCapaPoligons(c.nom.c_str(), &capa, false));
        EXPECT_EQ(c.esperat, Descriu(capa, c.poligons));
        const PUNT_2D *v = capa.vertexs;
        AlliberaCapaPoligonsCarregada(&capa);
        EXPECT_EQ(0u, capa.n_poligons);
        EXPECT_EQ(nullptr, capa.vertexs);
        return v;
    }
};
} // namespace

TEST_F(CapaGuardadaTest, CadaCarregaDonaElMateixQueAmbMemoriaNova)
{
    ASSERT_NO_FATAL_FAILURE(Escriu("gran", 400));
    ASSERT_NO_FATAL_FAILURE(Escriu("mitjana", 250)); // more than half of the large one
    ASSERT_NO_FATAL_FAILURE(Escriu("petita", 7));
    // Larger after smaller and smaller after larger, each loaded twice in a row.
    for (const char *nom : {"gran", "gran", "mitjana", "petita", "petita", "gran", "mitjana", "mitjana"})
    {
        SCOPED_TRACE(nom);
        CarregaIDona(nom);
    }
    // The same layer again writes into the memory given back.
    const PUNT_2D *v = CarregaIDona("gran");
    EXPECT_EQ(v, CarregaIDona("gran"));
    // So does one that needs more than half of it; a summary between them keeps it.
    RESUM_CAPA_POLIGONS r;
    ASSERT_EQ(1, ResumCapaPoligons(capes_["gran"].nom.c_str(), &r));
    EXPECT_EQ(400u, r.n_poligons);
    EXPECT_EQ(v, CarregaIDona("mitjana"));
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}

TEST_F(CapaGuardadaTest, UnaCapaMalmesaDespresDunaBona)
{
    ASSERT_NO_FATAL_FAILURE(Escriu("gran", 300));
    CarregaIDona("gran");
    CarregaIDona("gran");
    // The same squares, one list naming an arc the layer does not have.
    CAPA_QUADRATS q = Quadrats(300);
    q.poligons[120].entrades[0].arc = 1000000;
    ASSERT_NO_FATAL_FAILURE(EscriuPoligons(Nom("malmes.pol"), q.poligons, q.arcs, Nom("gran.arc")));
    CAPA_POLIGONS capa;
    EXPECT_EQ(0, CarregaCapaPoligons(Nom("malmes.pol").c_str(), &capa, false));
    EXPECT_EQ(nullptr, capa.poligons);
    EXPECT_EQ(0u, capa.n_poligons);
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Error_lectura_s_Corromput, Nom("malmes.pol"))}),
              Caixes());
    KxGravadoraBuida();
    // A failed load given back is only cleared; the good layer loads as before.
    AlliberaCapaPoligonsCarregada(&capa);
    CarregaIDona("gran");
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}

TEST_F(CapaGuardadaTest, NomesEsGuardaLaCapaDeLaDarreraCarrega)
{
    ASSERT_NO_FATAL_FAILURE(Escriu("a", 30));
    ASSERT_NO_FATAL_FAILURE(Escriu("b", 30));
    CAPA_POLIGONS a, b;
    ASSERT_EQ(1, CarregaCapaPoligons(capes_["a"].nom.c_str(), &a, false));
    ASSERT_EQ(1, CarregaCapaPoligons(capes_["b"].nom.c_str(), &b, false));
    // An older layer is freed, not kept: the next load cannot be given its blocks.
    AlliberaCapaPoligonsCarregada(&a);
    EXPECT_EQ(nullptr, a.poligons);
    const PUNT_2D *v = b.vertexs;
    EXPECT_EQ(capes_["b"].esperat, Descriu(b, capes_["b"].poligons));
    AlliberaCapaPoligonsCarregada(&b);
    EXPECT_EQ(v, CarregaIDona("a"));
    // The last layer freed the plain way: nothing is kept, the next load takes new memory.
    ASSERT_EQ(1, CarregaCapaPoligons(capes_["b"].nom.c_str(), &b, false));
    AlliberaCapaPoligons(&b);
    CarregaIDona("b");
}

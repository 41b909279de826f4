// Lines-to-arcs runs limited by a clipping outline: a ".vec" text of rings or the polygons of a
// polygon layer chosen by selection conditions; the total length of the result against shapely.
#include "helpers/topo_fixture.h"

#include "odbc/condition_sets.h"
#include "topo/clipping_outline.h"
#include "topo/input_checks.h"
#include "topo/line_loading.h"
#include "topo/lines_to_arcs_run.h"
#include "topo/polygon_fixture.h"
#include "topo/result_writer.h"

#include <sstream>

using namespace kxtopo_prova;

namespace
{
using LINIES_VEC = std::vector<std::vector<std::pair<double, double>>>;

class RetallTest : public TopoTest
{
  protected:
    MAGATZEM_LINIES m{};

    void TearDown() override
    {
        AlliberaMagatzemLinies(&m);
        TopoTest::TearDown();
    }

    // A ".vec" text of the lines given, of object type `tipus`.
    void Vec(const char *nom, const LINIES_VEC &linies, const char *tipus = "line")
    {
        std::string text;
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        int etiqueta = 1;
        for (const auto &l : linies)
        {
            text += std::to_string(etiqueta++) + " " + std::to_string(l.size()) + "\r\n";
            for (const auto &[x, y] : l)
            {
                text += std::to_string(x) + " " + std::to_string(y) + "\r\n";
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        }
        std::ofstream(dir / (std::string(nom) + ".vec"), std::ios::binary) << text + "0 0\r\n";
        std::ofstream(dir / (std::string(nom) + ".dvc"), std::ios::binary)
            << "file title  : linies\r\nid type     : long\r\nfile type   : ascii\r\nobject type : " << tipus
            << "\r\nref. system : plane\r\nref. units  : m\r\nunit dist.  : 1\r\nmin. X      : "
            << std::to_string(x0) << "\r\nmax. X      : " << std::to_string(x1)
            << "\r\nmin. Y      : " << std::to_string(y0) << "\r\nmax. Y      : " << std::to_string(y1)
            << "\r\npos'n error : unknown\r\nresolution  : unknown\r\n";
    }

    // A run of the main inputs with the clipping layer `retall` (auxiliary, or main when asked)
    // into "r"; the step that failed, or 0.
    int Executa(const std::vector<std::string> &entrades, const std::string &retall, OPCIONS_LINIES opcions,
                CONDICIONS_SELECCIO *condicions = nullptr, uint8_t retall_principal = 0)
    {
        AlliberaMagatzemLinies(&m);
        m = MAGATZEM_LINIES{};
        m.mostra_missatges = 1;
        m.substitueix_ambit = 1;
        m.opcions = opcions;
        m.tipus_sortida = (opcions & OPCIO_LINIES_ARCS) ? TIPUS_CAPA_ARC : TIPUS_CAPA_PNT;
        m.n_capes = static_cast<uint32_t>(entrades.size() + 1);
        m.capes = static_cast<CAPA_ENTRADA_LINIES *>(calloc(m.n_capes, sizeof(CAPA_ENTRADA_LINIES)));
        for (size_t i = 0; i < entrades.size(); i++)
            if (ObreCapaEntradaLinies(&m.capes[i], Nom(entrades[i]).c_str(), 1)) return 2;
        CAPA_ENTRADA_LINIES *c = &m.capes[entrades.size()];
        if (ObreCapaEntradaLinies(c, Nom(retall).c_str(), retall_principal)) return 2;
        c->retall = 1;
        c->condicions = condicions;
        m.nom_sortida = strdup(Nom("r").c_str());
        if (ComparaSistRefCapesEntrada(&m, PROPOSIT_LINIES_ORDINARI, 0)) return 4;
        m.tolerancies = {1e-5f, 1e-5f, 0, 0, 0, 0, 0};
        if (ObreFitxerSortidaLinies(&m)) return 6;
        if (CarregaCapesEntradaLinies(&m, CARREGA_AMB_ATRIBUTS)) return 7;
        if (ConverteixLiniesEnArcs(&m)) return 8;
        if (EscriuArcsINodesResultat(&m, 0)) return 9;
        AlliberaMagatzemLinies(&m);
        return 0;
    }

    // Our total length and shapely's, which must agree.
    void ComprovaLongitud(const char *linies, const char *retall)
    {
        std::string s;
        ASSERT_TRUE(Eina("check_clip.py",
                         {(dir / (std::string(linies) + ".vec")).string(),
                          (dir / (std::string(retall) + ".vec")).string(), (dir / "r.arc").string()},
                         &s))
            << s;
        std::istringstream in(s);
        std::string a, b;
        double nostra = -1, geos = -2;
        in >> a >> nostra >> b >> geos;
        EXPECT_NEAR(nostra, geos, 1e-6 * std::max(1.0, geos)) << s;
        EXPECT_GT(geos, 0.0);
    }
};

LINIES_VEC LiniesAtzar(uint32_t llavor, int n)
{
    auto a = [&]()
    {
        llavor = llavor * 1103515245u + 12345u;
        return double((llavor >> 8) % 2000) / 100.0;
    };
    LINIES_VEC l;
    for (int k = 0; k < n; k++)
        l.push_back({{a(), a()}, {a(), a()}, {a(), a()}});
    return l;
}

TEST_F(RetallTest, LinesClippedByAVecOutlineAgreeWithShapely)
{
    Vec("l", LiniesAtzar(4242, 12));
    // A concave outline with a notch, and a square with a square hole (two rings, even-odd).
    const std::vector<LINIES_VEC> retalls = {
        {{{2, 2}, {2, 18}, {10, 18}, {10, 8}, {14, 8}, {14, 18}, {18, 18}, {18, 2}, {2, 2}}},
        {{{1, 1}, {1, 19}, {19, 19}, {19, 1}, {1, 1}}, {{6, 6}, {6, 14}, {14, 14}, {14, 6}, {6, 6}}},
    };
    for (size_t k = 0; k < retalls.size(); k++)
    {
        SCOPED_TRACE(k);
        Vec("c", retalls[k], "polygon");
        ASSERT_EQ(0, Executa({"l.vec"}, "c.vec", OPCIO_LINIES_ARCS | OPCIO_LINIES_PARELLES))
            << (Caixes().empty() ? "" : Caixes()[0]);
        ComprovaLongitud("l", "c");
    }
    // The outline's own lines never reach the result: its length is that of the inputs alone.
}

// Two rings that cross: the outline is rebuilt from the polygons of their arcs, the piece they
// share (outside by the old rings) gone; the lengths still agree with shapely, and no temporary
// layer is left.
TEST_F(RetallTest, ACrossingOutlineIsRebuilt)
{
    Vec("l", LiniesAtzar(99, 12));
    Vec("c", {{{1, 1}, {1, 12}, {12, 12}, {12, 1}, {1, 1}}, {{6, 6}, {6, 19}, {19, 19}, {19, 6}, {6, 6}}},
        "polygon");
    ASSERT_EQ(0, Executa({"l.vec"}, "c.vec", OPCIO_LINIES_ARCS | OPCIO_LINIES_PARELLES))
        << (Caixes().empty() ? "" : Caixes()[0]);
    ComprovaLongitud("l", "c");
    for (const auto &e : fs::directory_iterator(dir / "tmp"))
        EXPECT_EQ(e.path().filename().string().find("ARC_RETALLA"), std::string::npos) << e.path();
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(RetallTest, AnEmptyClipSucceedsWithoutAResult)
{
    Vec("l", LiniesAtzar(7, 5));
    Vec("c", {{{100, 100}, {100, 110}, {110, 110}, {110, 100}, {100, 100}}}, "polygon");
    EXPECT_EQ(0, Executa({"l.vec"}, "c.vec", OPCIO_LINIES_ARCS | OPCIO_LINIES_PARELLES))
        << (Caixes().empty() ? "" : Caixes()[0]);
    EXPECT_FALSE(fs::exists(dir / "r.arc"));
}

TEST_F(RetallTest, APointRunKeepsThePointsInside)
{
    Vec("p", {{{1, 1}}, {{5, 5}}, {{9, 9}}, {{5, 0}}}, "point");
    Vec("c", {{{0, 0}, {0, 6}, {6, 6}, {6, 0}, {0, 0}}}, "polygon");
    ASSERT_EQ(0, Executa({"p.vec"}, "c.vec", OPCIO_LINIES_PUNTS)) << (Caixes().empty() ? "" : Caixes()[0]);
    std::string s;
    ASSERT_TRUE(Eina("read_topo.py", {(dir / "r.pnt").string()}, &s)) << s;
    // (5, 0) lies on the outline: not outside.
    EXPECT_NE(s.find("header PNT 1.1"), std::string::npos) << s;
    EXPECT_NE(s.find("point 0 1.0 1.0"), std::string::npos) << s;
    EXPECT_NE(s.find("point 1 5.0 5.0"), std::string::npos) << s;
    EXPECT_NE(s.find("point 2 5.0 0.0"), std::string::npos) << s;
    EXPECT_EQ(s.find("9.0 9.0"), std::string::npos) << s;
}

// A polygon layer as the clipping layer, its polygons chosen by a condition on its table.
TEST_F(RetallTest, PolygonLayerWithSelectionConditions)
{
    // Two squares side by side; polygon 2 is the right one.
    EscriuCapa(dir / "a", Nom("a.arc"), FesCapa({Quadrat(0, 0, 10), Quadrat(10, 0, 10)}));
    EscriuDBF(dir / "aA.dbf", {{"ID_GRAFIC", 'N', 1, 0}}, {"0", "1"});
    DescriuTaulaProva(Nom("aA.rel"), "aA.dbf");
    EscriuPoligonsProva(dir / "p", Nom("p.pol"), Nom("a.arc"), {{0, 1}, {0, 2}},
                        {{{0x06, 0}, {0x06, 1}}, {{0x03, 0}}, {{0x03, 1}}},
                        {{"ID_GRAFIC", 'N', 1, 0}, {"NOM", 'C', 4, 0}}, {"0univ", "1esq ", "2dre "},
                        ENVOLUPANT{0, 20, 0, 10});
    Vec("l", {{{-5, 5}, {25, 5}}, {{5, -5}, {5, 15}}, {{15, -5}, {15, 15}}});
    struct CONDICIONS
    {
        CONDICIONS_SELECCIO *c;
        ~CONDICIONS()
        {
            AlliberaCondicions(c, 1);
            free(c);
        }
    };
    auto condicio = [](const char *valor)
    {
        auto *c = static_cast<CONDICIONS_SELECCIO *>(calloc(1, sizeof(CONDICIONS_SELECCIO)));
        c->Condicio[0].Taula = -4;
        c->Condicio[0].Camp = -4;
        c->Condicio[0].NomCamp = strdup("NOM");
        c->Condicio[0].Operador = EQ;
        c->Condicio[0].Valor = strdup(valor);
        return c;
    };
    CONDICIONS dre_{condicio("dre")};
    CONDICIONS_SELECCIO *dre = dre_.c;
    ASSERT_EQ(0, Executa({"l.vec"}, "p.pol", OPCIO_LINIES_ARCS | OPCIO_LINIES_PARELLES, dre))
        << (Caixes().empty() ? "" : Caixes()[0]);
    // Inside the right square: the horizontal line from 10 to 20 and the vertical one at 15.
    std::string s;
    ASSERT_TRUE(Eina("read_topo.py", {(dir / "r.arc").string()}, &s)) << s;
    double total = 0;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        if (l.rfind("arc ", 0) == 0) total += std::stod(l.substr(l.find("length ") + 7));
    EXPECT_NEAR(total, 20.0, 1e-9) << s;

    KxGravadoraBuida();
    CONDICIONS cap_{condicio("cap")};
    CONDICIONS_SELECCIO *cap = cap_.c;
    EXPECT_EQ(7, Executa({"l.vec"}, "p.pol", OPCIO_LINIES_ARCS | OPCIO_LINIES_PARELLES, cap));
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::No_genera_marc_retall_s, "").substr(0, 30)));
}
} // namespace

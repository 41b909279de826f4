// Whole lines-to-arcs runs through the driver protocol, in every intersection mode, read back by
// the independent struct reader; the empty-result and refusal paths; nodes against their lines.
#include "helpers/topo_fixture.h"

#include "topo/input_checks.h"
#include "topo/line_loading.h"
#include "topo/lines_to_arcs_run.h"
#include "topo/result_writer.h"
#include "topo/sweep_state.h"
#include "store_builder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <tuple>

using namespace kxtopo_prova;

namespace
{
class LinesToArcsRunTest : public CapesTopoTest
{
  protected:
    MAGATZEM_LINIES m{};

    void TearDown() override
    {
        AlliberaMagatzemLinies(&m);
        CapesTopoTest::TearDown();
    }

    // The driver protocol on the inputs; the step that failed, or 0.
    int Executa(const std::vector<std::string> &entrades, const char *sortida, OPCIONS_LINIES opcions,
                TOLERANCIES_LINIES tol = {1e-5f, 1e-5f, 0, 0, 0, 0, 0}, uint8_t principal = 1)
    {
        AlliberaMagatzemLinies(&m);
        m = MAGATZEM_LINIES{};
        m.mostra_missatges = 1;
        m.substitueix_ambit = 1;
        m.opcions = opcions;
        m.tipus_sortida = (opcions & (OPCIO_LINIES_ARCS | OPCIO_LINIES_ARCS_SENSE_RETALL)) ? TIPUS_CAPA_ARC
                                                                                           : TIPUS_CAPA_PNT;
        m.n_capes = static_cast<uint32_t>(entrades.size());
        m.capes = static_cast<CAPA_ENTRADA_LINIES *>(calloc(entrades.size(), sizeof(CAPA_ENTRADA_LINIES)));
        for (size_t i = 0; i < entrades.size(); i++)
            if (ObreCapaEntradaLinies(&m.capes[i], Nom(entrades[i]).c_str(), principal)) return 2;
        m.nom_sortida = strdup(Nom(sortida).c_str());
        if (ComparaSistRefCapesEntrada(&m, PROPOSIT_LINIES_ORDINARI, 0)) return 4;
        m.tolerancies = tol;
        if (ObreFitxerSortidaLinies(&m)) return 6;
        if (CarregaCapesEntradaLinies(&m, CARREGA_AMB_ATRIBUTS)) return 7;
        if (ConverteixLiniesEnArcs(&m)) return 8;
        if (EscriuArcsINodesResultat(&m, 0)) return 9;
        AlliberaMagatzemLinies(&m);
        return 0;
    }

    std::map<std::string, std::vector<std::string>> Lector(const std::vector<std::string> &fitxers)
    {
        std::vector<std::string> camins;
        for (const std::string &f : fitxers)
            camins.push_back((dir / f).string());
        std::string sortida;
        EXPECT_TRUE(Eina("read_topo.py", camins, &sortida)) << sortida;
        std::map<std::string, std::vector<std::string>> r;
        std::vector<std::string> *actual = nullptr;
        std::istringstream s(sortida);
        for (std::string l; std::getline(s, l);)
            if (l.compare(0, 3, "== ") == 0)
                actual = &r[fs::path(l.substr(3)).filename().string()];
            else if (actual)
                actual->push_back(l);
        return r;
    }

    // A ".vec" text of the lines given, labels 1, 2, ...
    void Vec(const char *nom, const std::vector<std::vector<std::pair<double, double>>> &linies)
    {
        std::string text;
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        int etiqueta = 1;
        for (const auto &l : linies)
        {
            text += std::to_string(etiqueta++) + " " + std::to_string(l.size()) + "\r\n";
            for (const auto &[x, y] : l)
            {
                text += std::to_string(x) + " " + std::to_string(y) + " NODATA\r\n";
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        }
        Escriu(dir / (std::string(nom) + ".vec"), text + "0 0\r\n");
        EscriuTextWindows(
            dir / (std::string(nom) + ".dvc"),
            "file title  : linies\nid type     : long\nfile type   : ascii\nobject type : line\n"
            "ref. system : plane\nref. units  : m\nunit dist.  : 1\nmin. X      : " +
                std::to_string(x0) + "\nmax. X      : " + std::to_string(x1) +
                "\nmin. Y      : " + std::to_string(y0) + "\nmax. Y      : " + std::to_string(y1) +
                "\npos'n error : ?\nresolution  : ?\n");
    }

    static std::string Linia(const std::vector<std::string> &linies, const std::string &inici)
    {
        for (const std::string &l : linies)
            if (l.compare(0, inici.size(), inici) == 0) return l;
        return "";
    }
    void ComprovaModes(const std::vector<struct CAS_MODE> &casos);
    static size_t Compta(const std::vector<std::string> &linies, const std::string &inici)
    {
        return std::count_if(linies.begin(), linies.end(),
                             [&](const std::string &l) { return l.compare(0, inici.size(), inici) == 0; });
    }
};
} // namespace

namespace
{
struct CAS_MODE
{
    OPCIONS_LINIES opcions;
    uint32_t arcs, nodes, clean;
};
} // namespace

void LinesToArcsRunTest::ComprovaModes(const std::vector<CAS_MODE> &casos)
{
    // An X, a line from a point of one of its lines to a point of the other, and a loose line.
    Vec("l", {{{0, 0}, {4, 4}}, {{0, 4}, {4, 0}}, {{1, 1}, {1, 3}}, {{10, 0}, {12, 0}}});
    for (const CAS_MODE &c : casos)
    {
        SCOPED_TRACE(c.opcions);
        ASSERT_EQ(0, Executa({"l.vec"}, "r", OPCIO_LINIES_ARCS | c.opcions))
            << (Caixes().empty() ? "" : Caixes()[0]);
        auto llegit = Lector({"r.arc", "r.nod"});
        const std::vector<std::string> &arc = llegit["r.arc"];
        ASSERT_FALSE(arc.empty());
        std::istringstream capcalera(arc[0]);
        std::string h, tipus, versio;
        uint32_t indicadors = 0, n = 0;
        capcalera >> h >> tipus >> versio >> indicadors >> n;
        EXPECT_EQ(c.arcs, n);
        EXPECT_EQ(c.clean, indicadors & 1u);
        EXPECT_EQ(c.arcs, Compta(arc, "arc "));
        EXPECT_EQ(c.nodes, Compta(llegit["r.nod"], "node "));
        if (c.clean)
        {
            // The crossing is a node of four arcs, the two T junctions nodes of three.
            const std::vector<std::string> &nod = llegit["r.nod"];
            auto de = [&](const char *n)
            {
                return std::count_if(nod.begin(), nod.end(),
                                     [&](const std::string &l) { return l.find(n) != std::string::npos; });
            };
            EXPECT_EQ(1, de(" arcs 4 "));
            EXPECT_EQ(2, de(" arcs 3 "));
        }
    }
}

TEST_F(LinesToArcsRunTest, EveryModeWritesTheSameTopology)
{
    ComprovaModes({{0x8000, 8, 9, 1},
                   {0x10000, 8, 9, 1},
                   {0x20000, 8, 9, 1},
                   // No intersection: the lines as they came, no clean flag.
                   {0x40, 4, 8, 0}});
}

TEST_F(LinesToArcsRunTest, WithoutPseudogenOrPseudoNodeJoins)
{
    ComprovaModes({{0x8000 | 0x40000, 8, 9, 1}, {0x10000 | 0x40000, 8, 9, 1}, {0x20000 | 0x40000, 8, 9, 1}});
}

TEST_F(LinesToArcsRunTest, WithoutPseudoNodeJoins)
{
    ComprovaModes({{0x8000 | 0x80000, 8, 9, 1}, {0x10000 | 0x80000, 8, 9, 1}, {0x20000 | 0x80000, 8, 9, 1}});
}

TEST_F(LinesToArcsRunTest, APointRunSkipsEveryGeometricStep)
{
    // Crossing lines give a point per vertex and none at the crossing; the pseudogen vertex stays.
    Vec("l", {{{0, 0}, {2, 2}, {4, 4}}, {{0, 4}, {4, 0}}});
    ASSERT_EQ(0, Executa({"l.vec"}, "p", OPCIO_LINIES_PUNT_PER_VERTEX, {1e-5f, 1e-5f, 0, 0, 0, 5, 0}))
        << (Caixes().empty() ? "" : Caixes()[0]);
    auto llegit = Lector({"p.pnt"});
    ASSERT_FALSE(llegit["p.pnt"].empty());
    EXPECT_EQ(5u, Compta(llegit["p.pnt"], "point "));
    EXPECT_FALSE(fs::exists(dir / "p.nod"));
}

TEST_F(LinesToArcsRunTest, AnEmptyResultKeepsTheEarlierLayer)
{
    // A run whose only layer is auxiliary ends with no line: it fails with 7000 and leaves the
    // earlier "r" as it was.
    Vec("l", {{{0, 0}, {1, 0}}, {{1, 0}, {2, 0}}, {{1, 0}, {1, 1}}});
    ASSERT_EQ(0, Executa({"l.vec"}, "r", OPCIO_LINIES_ARCS | OPCIO_LINIES_PARELLES));
    std::string abans = Llegeix(dir / "r.arc");
    EXPECT_EQ(8, Executa({"l.vec"}, "r", OPCIO_LINIES_ARCS | OPCIO_LINIES_PARELLES,
                         {1e-5f, 1e-5f, 0, 0, 0, 0, 0}, 0));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find("no lines to turn into arcs"));
    AlliberaMagatzemLinies(&m);
    m = MAGATZEM_LINIES{};
    EXPECT_EQ(abans, Llegeix(dir / "r.arc"));
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_NE(0u, e.path().filename().string().rfind("~kx", 0)) << e.path();
}

TEST_F(LinesToArcsRunTest, AnUndershootIsClosedInEveryMode)
{
    Vec("l", {{{0, 0}, {10, 0}}, {{5, 5}, {5, 0.4}}});
    for (OPCIONS_LINIES o : {OPCIO_LINIES_PARELLES, OPCIO_LINIES_ESCOMBRAT, OPCIO_LINIES_AUTOMATIC})
    {
        SCOPED_TRACE(o);
        ASSERT_EQ(0, Executa({"l.vec"}, "r", OPCIO_LINIES_ARCS | o, {1e-5f, 1e-5f, 0, 0.5f, 0, 0, 0}))
            << (Caixes().empty() ? "" : Caixes()[0]);
        auto llegit = Lector({"r.arc", "r.nod"});
        EXPECT_EQ(3u, Compta(llegit["r.arc"], "arc "));
        EXPECT_EQ(4u, Compta(llegit["r.nod"], "node "));
        EXPECT_NE("", Linia(llegit["r.nod"], "node 1 arcs 3")) << Linia(llegit["r.nod"], "node 1");
    }
}

TEST_F(LinesToArcsRunTest, FileToFileRunOfAnArcLayer)
{
    Vec("l", {{{0, 0}, {4, 4}}, {{0, 4}, {4, 0}}, {{10, 0}, {12, 0}}});
    // Not intersected: two crossing arcs in a layer without the clean flag.
    ASSERT_EQ(0, Executa({"l.vec"}, "r", OPCIO_LINIES_ARCS | OPCIO_LINIES_SENSE_INTERSECCIO));
    ASSERT_EQ(0u, ConverteixFitxerArcs(Nom("r.arc").c_str(), Nom("s.arc").c_str()))
        << (Caixes().empty() ? "" : Caixes()[0]);
    EXPECT_TRUE(Caixes().empty());
    auto llegit = Lector({"s.arc", "s.nod", "sA.dbf", "sN.dbf", "sA.rel"});
    const std::vector<std::string> &arc = llegit["s.arc"];
    ASSERT_FALSE(arc.empty());
    std::istringstream capcalera(arc[0]);
    std::string h, tipus, versio;
    uint32_t indicadors = 0, n = 0;
    capcalera >> h >> tipus >> versio >> indicadors >> n;
    EXPECT_EQ(1u, indicadors & 1u);
    EXPECT_EQ(5u, n);
    EXPECT_EQ(7u, Compta(llegit["s.nod"], "node "));
    EXPECT_EQ(6u, llegit["sA.dbf"].size()); // the field line and a record per arc
    EXPECT_FALSE(llegit["sA.rel"].empty());
    if (TeEina("dbfdump"))
    {
        std::string dump = CapesTopoTest::Executa({"/usr/bin/dbfdump", (dir / "sA.dbf").string()});
        EXPECT_NE(std::string::npos, dump.find("NODE_INI")) << dump;
    }
}

TEST_F(LinesToArcsRunTest, FileToFileRunWithoutAnOutputStopsAtOnce)
{
    Vec("l", {{{0, 0}, {4, 4}}});
    ASSERT_EQ(0, Executa({"l.vec"}, "r", OPCIO_LINIES_ARCS | OPCIO_LINIES_PARELLES));
    EXPECT_EQ(1u, ConverteixFitxerArcs(Nom("r.arc").c_str(), Nom("no_hi_es/s.arc").c_str()));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_FALSE(fs::exists(dir / "no_hi_es"));
}

TEST_F(LinesToArcsRunTest, TheAutomaticModeSettlesOnTheSweepOrThePairwiseStep)
{
    struct CAS
    {
        const char *nom;
        double x_creuament;
        OPCIONS_LINIES esperat;
    };
    // Lines spread over x from 0 to 100; one X placed early or late.
    const CAS casos[] = {{"a crossing in the first tenth", 2, OPCIO_LINIES_ESCOMBRAT},
                         {"no crossing in the first tenth", 90, OPCIO_LINIES_PARELLES}};
    for (const CAS &c : casos)
    {
        ReiniciaEstatEscombrat();
        MAGATZEM_PROVA p(OPCIO_LINIES_ARCS | OPCIO_LINIES_AUTOMATIC | OPCIO_LINIES_SENSE_ARCS, 1e-5f);
        p->tolerancies.pseudogen = 1e-5f;
        for (int k = 0; k < 10; k++)
            p.Linia({{10.0 * k, 50}, {10.0 * k + 5, 55}});
        p.Linia({{c.x_creuament - 1, -1}, {c.x_creuament + 1, 1}});
        p.Linia({{c.x_creuament - 1, 1}, {c.x_creuament + 1, -1}});
        ASSERT_EQ(0u, ConverteixLiniesEnArcs(p.get())) << c.nom;
        EXPECT_EQ(c.esperat,
                  p->opcions & (OPCIO_LINIES_ESCOMBRAT | OPCIO_LINIES_PARELLES | OPCIO_LINIES_AUTOMATIC))
            << c.nom;
        EXPECT_EQ(14u, p->n_linies) << c.nom;
        ReiniciaEstatEscombrat();
    }
}

TEST_F(LinesToArcsRunTest, TheArcsWrittenAreTheUnionOfTheLines)
{
    // Inputs where no two pieces of one line meet at a node of two, so that no join makes an arc
    // the union would not have: loose segments, a walk that crosses itself, a grid.
    uint32_t llavor = 4242;
    auto aleatori = [&]()
    {
        llavor = llavor * 1103515245u + 12345u;
        return double((llavor >> 8) % 2000) / 100.0;
    };
    std::vector<std::vector<std::vector<std::pair<double, double>>>> entrades;
    std::vector<std::vector<std::pair<double, double>>> trossos;
    for (int k = 0; k < 16; k++)
        trossos.push_back({{aleatori(), aleatori()}, {aleatori(), aleatori()}});
    entrades.push_back(trossos);
    std::vector<std::pair<double, double>> cami;
    for (int k = 0; k < 25; k++)
        cami.push_back({aleatori(), aleatori()});
    entrades.push_back({cami, {{0, 0}, {20, 20}}});
    std::vector<std::vector<std::pair<double, double>>> graella;
    for (int k = 0; k <= 4; k++)
    {
        graella.push_back({{0, double(k)}, {4, double(k)}});
        graella.push_back({{double(k), 0}, {double(k), 4}});
    }
    entrades.push_back(graella);
    for (size_t e = 0; e < entrades.size(); e++)
        for (OPCIONS_LINIES mode : {OPCIO_LINIES_PARELLES, OPCIO_LINIES_ESCOMBRAT})
        {
            SCOPED_TRACE("input " + std::to_string(e) + " mode " + std::to_string(mode));
            Vec("u", entrades[e]);
            ASSERT_EQ(0, Executa({"u.vec"}, "r", OPCIO_LINIES_ARCS | mode))
                << (Caixes().empty() ? "" : Caixes()[0]);
            std::string sortida;
            EXPECT_TRUE(
                Eina("check_union.py",
                     {(dir / "u.vec").string(), (dir / "r.arc").string(), (dir / "r.nod").string(), "1e-4"},
                     &sortida))
                << sortida;
        }
    // The check itself sees a missing line.
    graella.pop_back();
    Vec("falta", graella);
    EXPECT_FALSE(Eina("check_union.py", {(dir / "falta.vec").string(), (dir / "r.arc").string(),
                                         (dir / "r.nod").string(), "1e-4"}));
}

TEST_F(LinesToArcsRunTest, RunningOutOfMemoryAnywhereInTheSweepLosesNothing)
{
    // Crossing lines and a self-crossing one; the global memory (the sweep's trees and the other
    // blocks of the run) limited at sampled amounts above what is in use until a run goes through
    // without a message. A sweep that runs out shows its message and gives way to the pairwise
    // step, which writes the same arcs; a run that fails writes nothing over the earlier layer.
    // Every run releases everything (the sanitizer build checks for leaks).
    std::vector<std::vector<std::pair<double, double>>> linies;
    for (int i = 0; i < 4; i++)
    {
        linies.push_back({{0, i + 0.5}, {4, i + 0.5}});
        linies.push_back({{i + 0.5, 0}, {i + 0.5, 4}});
    }
    linies.push_back({{0.2, 0.1}, {3.7, 3.3}, {3.6, 0.2}, {0.1, 3.8}, {2.2, 4.4}});
    Vec("l", linies);
    for (OPCIONS_LINIES o : {OPCIO_LINIES_ESCOMBRAT})
    {
        SCOPED_TRACE(o);
        ASSERT_EQ(0, Executa({"l.vec"}, "r", OPCIO_LINIES_ARCS | OPCIO_LINIES_PARELLES));
        const std::string abans = Llegeix(dir / "r.arc");
        bool fet = false;
        int fallades = 0, fallades_cedides = 0;
        for (size_t marge = 64; !fet && marge < 4 * 1024 * 1024; marge *= 2)
        {
            KxGravadoraBuida();
            KxFixaLimitMemoriaGlobal(KxBytesBlocsGlobals() + marge);
            const int r = Executa({"l.vec"}, "r", OPCIO_LINIES_ARCS | o);
            KxFixaLimitMemoriaGlobal(0);
            if (r == 0)
            {
                // A sweep that ran out gives way to the pairwise step: the same arcs, after its message.
                fet = Caixes().empty();
                const std::string ara = Llegeix(dir / "r.arc");
                EXPECT_EQ(abans.size(), ara.size()) << "margin " << marge;
                fallades_cedides += !fet;
                continue;
            }
            fallades++;
            ASSERT_FALSE(Caixes().empty()) << "step " << r << " margin " << marge;
            EXPECT_NE(std::string::npos, Caixes()[0].find(Msg(msg_general::No_mem)))
                << Caixes()[0] << " (step " << r << ", margin " << marge << ")";
            AlliberaMagatzemLinies(&m);
            m = MAGATZEM_LINIES{};
            EXPECT_EQ(abans, Llegeix(dir / "r.arc")) << "margin " << marge;
            for (const auto &e : fs::directory_iterator(dir))
                EXPECT_NE(0u, e.path().filename().string().rfind("~kx", 0)) << e.path();
        }
        EXPECT_TRUE(fet);
        EXPECT_LT(3, fallades + fallades_cedides);
    }
}

// "nan" and "inf" read as numbers, and a NaN in an arc file reads as a double: each is refused
// where it enters, naming its element, and the run stops at the load.
TEST_F(LinesToArcsRunTest, CoordinatesThatAreNotFiniteAreRefusedWhereTheyEnter)
{
    Vec("l", {{{0, 0}, {1.25, 2.5}, {3.25, 7.75}}, {{0, 7.75}, {3.25, 0}}});
    for (const char *dolent : {"nan 0 NODATA", "inf 0 NODATA", "0 -inf NODATA"})
    {
        SCOPED_TRACE(dolent);
        Escriu(dir / "n.vec", std::string("1 2\r\n0 0 NODATA\r\n3 3 NODATA\r\n2 3\r\n0 0 NODATA\r\n") +
                                  dolent + "\r\n1 1 NODATA\r\n0 0\r\n");
        fs::copy_file(dir / "l.dvc", dir / "n.dvc", fs::copy_options::overwrite_existing);
        KxGravadoraBuida();
        EXPECT_EQ(7, Executa({"n.vec"}, "s", OPCIO_LINIES_ARCS | OPCIO_LINIES_PARELLES));
        EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::Coordenada_no_finita_element_lu_s,
                                                           2ul, Nom("n.vec").c_str())},
                  Caixes());
        AlliberaMagatzemLinies(&m);
        m = MAGATZEM_LINIES{};
    }

    ASSERT_EQ(0, Executa({"l.vec"}, "r", OPCIO_LINIES_ARCS | OPCIO_LINIES_SENSE_INTERSECCIO));
    std::string arc = Llegeix(dir / "r.arc");
    // An inner vertex: no envelope holds its pair of values.
    const double vertex[2] = {1.25, 2.5}, nan = std::numeric_limits<double>::quiet_NaN();
    const size_t on = arc.find(std::string(reinterpret_cast<const char *>(vertex), sizeof vertex));
    ASSERT_NE(std::string::npos, on);
    arc.replace(on, sizeof nan, reinterpret_cast<const char *>(&nan), sizeof nan);
    Escriu(dir / "r.arc", arc);
    KxGravadoraBuida();
    EXPECT_EQ(7, Executa({"r.arc"}, "t", OPCIO_LINIES_ARCS | OPCIO_LINIES_PARELLES));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(0u, Caixes()[0].find("Element ")) << Caixes()[0];
    EXPECT_NE(std::string::npos, Caixes()[0].find("r.arc has a coordinate that is not a finite number"))
        << Caixes()[0];
    EXPECT_FALSE(fs::exists(dir / "t.arc"));
}

// Finite coordinates whose lengths overflow: the run ends and the table holds no "inf" or "nan"
// (the field is left blank).
TEST_F(LinesToArcsRunTest, LengthsThatOverflowAreWrittenBlank)
{
    Vec("l", {{{0, 0}, {1, 1}}});
    Escriu(dir / "h.vec",
           "1 2\r\n-1e308 -1e308\r\n1e308 1e308\r\n2 2\r\n-1e308 1e308\r\n1e308 -1e308\r\n0 0\r\n");
    fs::copy_file(dir / "l.dvc", dir / "h.dvc");
    for (OPCIONS_LINIES o : {OPCIO_LINIES_PARELLES, OPCIO_LINIES_SENSE_INTERSECCIO})
    {
        SCOPED_TRACE(o);
        KxGravadoraBuida();
        const int r = Executa({"h.vec"}, "r", OPCIO_LINIES_ARCS | o);
        if (r != 0)
        {
            EXPECT_EQ(8, r);
            AlliberaMagatzemLinies(&m);
            m = MAGATZEM_LINIES{};
            continue;
        }
        const std::string dbf = Llegeix(dir / "rA.dbf");
        EXPECT_EQ(std::string::npos, dbf.find("inf"));
        EXPECT_EQ(std::string::npos, dbf.find("nan"));
    }
}

namespace
{
// Five lines far from the origin: the crossing of the vertical line 4 with line 5 is met on a short
// piece of line 5 once its other crossings have cut it. Every mode places that crossing on the true
// point, and the arcs of line 5 on line 5, to far less than the precision.
TEST_F(LinesToArcsRunTest, CrossingsFarFromTheOriginAreExactInEveryMode)
{
    const std::pair<double, double> a5{400573.3, 4600809.1}, b5{400300.0, 4600347.3};
    Vec("c", {{{400799.1, 4600652.9}, {400049.1, 4600549.9}},
              {{400350.3, 4600493.9}, {400952.5, 4600704.1}},
              {{400021.4, 4600784.6}, {400705.9, 4600298.6}},
              {{400399.3, 4600484.9}, {400399.3, 4600540.6}},
              {a5, b5}});
    // The distance of (x, y) from line 5, worked from line 5's own ends.
    auto distancia5 = [&](double x, double y)
    {
        const double dx = b5.first - a5.first, dy = b5.second - a5.second;
        return std::fabs((x - a5.first) * dy - (y - a5.second) * dx) / std::hypot(dx, dy);
    };
    const double x45 = 400399.3, y45 = 4600515.089023052;
    // One output per mode, read back together.
    const std::vector<std::pair<OPCIONS_LINIES, std::string>> modes = {
        {OPCIO_LINIES_PARELLES, "rp"}, {OPCIO_LINIES_ESCOMBRAT, "re"}, {OPCIO_LINIES_AUTOMATIC, "ra"}};
    std::vector<std::string> fitxers;
    for (const auto &[mode, sortida] : modes)
    {
        ASSERT_EQ(0, Executa({"c.vec"}, sortida.c_str(), OPCIO_LINIES_ARCS | mode))
            << (Caixes().empty() ? "" : Caixes()[0]);
        fitxers.push_back(sortida + ".arc");
    }
    auto llegit = Lector(fitxers);
    for (const auto &[mode, sortida] : modes)
    {
        SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << mode);
        bool creuament = false;
        size_t arcs5 = 0;
        for (const std::string &l : llegit[sortida + ".arc"])
        {
            if (l.compare(0, 9, "vertices ") != 0) continue;
            std::istringstream s(l.substr(9));
            size_t k;
            s >> k;
            std::vector<std::pair<double, double>> v;
            for (std::string p; s >> p;)
                v.push_back({std::stod(p.substr(0, p.find(','))), std::stod(p.substr(p.find(',') + 1))});
            bool de5 = true;
            for (const auto &[x, y] : v)
            {
                de5 = de5 && distancia5(x, y) < 1e-3;
                if (std::fabs(x - x45) < 1e-3 && std::fabs(y - y45) < 1e-3)
                {
                    creuament = true;
                    EXPECT_EQ(x45, x);
                    EXPECT_NEAR(y45, y, 1e-9);
                }
            }
            if (!de5) continue;
            arcs5++;
            for (const auto &[x, y] : v)
                EXPECT_LT(distancia5(x, y), 1e-9) << "arc " << k << " vertex " << x << "," << y;
        }
        EXPECT_TRUE(creuament);
        EXPECT_GE(arcs5, 3u);
    }
}
} // namespace

namespace
{
using LINIES_PROVA = std::vector<std::vector<PUNT_2D>>;

double DistanciaSegment(const PUNT_2D &p, const PUNT_2D &a, const PUNT_2D &b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

double DistanciaLinia(const PUNT_2D &p, const std::vector<PUNT_2D> &l)
{
    double d = std::hypot(p.x - l[0].x, p.y - l[0].y);
    for (size_t k = 1; k < l.size(); k++)
        d = std::min(d, DistanciaSegment(p, l[k - 1], l[k]));
    return d;
}

double Orientacio(const PUNT_2D &a, const PUNT_2D &b, const PUNT_2D &c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// The segments that come out meet only at shared ends: none crosses another clear of a quarter of
// the precision, and no end lies within a quarter of it of another segment away from that one's
// ends (where a node that cannot hold both lines is left apart, it lies farther). What does not is
// described, one text a pair.
void ContactesSenseNode(const std::vector<std::pair<PUNT_2D, PUNT_2D>> &s, double precisio,
                        std::vector<std::string> *defectes)
{
    const double marge = precisio / 4;
    const auto Descriu = [&](const char *que, const PUNT_2D &p)
    {
        std::ostringstream t;
        t.precision(9);
        t << que << " at (" << p.x << ", " << p.y << ")";
        defectes->push_back(t.str());
    };
    for (size_t i = 0; i < s.size(); i++)
        for (size_t j = 0; j < i; j++)
        {
            const auto &[a, b] = s[i];
            const auto &[c, d] = s[j];
            const double la = std::hypot(b.x - a.x, b.y - a.y), lc = std::hypot(d.x - c.x, d.y - c.y);
            const double o1 = Orientacio(a, b, c), o2 = Orientacio(a, b, d), o3 = Orientacio(c, d, a),
                         o4 = Orientacio(c, d, b);
            if (o1 * o2 < 0 && o3 * o4 < 0 && std::fabs(o1) > marge * la && std::fabs(o2) > marge * la &&
                std::fabs(o3) > marge * lc && std::fabs(o4) > marge * lc)
                Descriu("two pieces cross", a);
            for (const auto &[p, u, w] :
                 {std::tuple{a, c, d}, std::tuple{b, c, d}, std::tuple{c, a, b}, std::tuple{d, a, b}})
                if (!(p == u) && !(p == w) && DistanciaSegment(p, u, w) < marge)
                    Descriu("an end touches a piece", p);
        }
}

// The points of the input lines farther than the precision from every piece, described; a line
// whose points are all one point at the precision (within it in x and in y) is not measured.
void PuntsPerduts(const LINIES_PROVA &linies, const std::vector<std::pair<PUNT_2D, PUNT_2D>> &peces,
                  float precisio, std::vector<std::string> *defectes)
{
    for (uint32_t k = 0; k < linies.size(); k++)
    {
        const std::vector<PUNT_2D> &l = linies[k];
        if (std::all_of(l.begin(), l.end(),
                        [&](const PUNT_2D &v) {
                            return std::fabs(v.x - l[0].x) <= precisio && std::fabs(v.y - l[0].y) <= precisio;
                        }))
            continue;
        for (const PUNT_2D &v : l)
        {
            double d = HUGE_VAL;
            for (const auto &[a, b] : peces)
                d = std::min(d, DistanciaSegment(v, a, b));
            if (d <= precisio) continue;
            std::ostringstream t;
            t.precision(9);
            t << "(" << v.x << ", " << v.y << ") of line " << k + 1 << " lies " << d / precisio
              << " times the precision from every piece";
            defectes->push_back(t.str());
        }
    }
}

// The lines converted in one mode (line k with origin k), the arcs kept in the store: every vertex
// of every line that comes out lies within the precision of each input line it comes from, and
// the pieces meet only at their ends; with `punts`, every point of the input lines lies within the
// precision of a piece. What does not is described, one text a vertex, a contact or a point. The
// input and output lines go to `exportacio` too, for check_node_distances.py.
std::vector<std::string> DefectesDeLaConversio(const LINIES_PROVA &linies, OPCIONS_LINIES mode,
                                               float precisio, std::ostringstream *exportacio,
                                               bool punts = false)
{
    ReiniciaEstatEscombrat();
    CAPA_ENTRADA_LINIES capa{};
    capa.principal = 1;
    MAGATZEM_PROVA p(OPCIO_LINIES_ARCS | mode | OPCIO_LINIES_SENSE_ARCS, precisio);
    p->tolerancies.pseudogen = precisio;
    for (uint32_t k = 0; k < linies.size(); k++)
        p.Linia(linies[k], {}, 0, {ORIGEN_LINIA{k, &capa}});
    std::vector<std::string> lluny;
    if (ConverteixLiniesEnArcs(p.get()) != 0) return {"the run failed"};
    std::vector<std::pair<PUNT_2D, PUNT_2D>> segments;
    *exportacio << "T " << precisio << "\n";
    for (uint32_t k = 0; k < linies.size(); k++)
    {
        *exportacio << "L " << k;
        for (const PUNT_2D &v : linies[k])
            *exportacio << " " << v.x << " " << v.y;
        *exportacio << "\n";
    }
    for (uint32_t i = 0; i < p->n_linies; i++)
    {
        const LINIA_MAGATZEM *l = &p->linies[i];
        const ORIGEN_LINIA *o = DonaOrigensLinia(p.get(), l);
        const std::vector<PUNT_2D> vs = p.Vertexs(i);
        *exportacio << "P ";
        for (uint32_t k = 0; k < l->n_origens; k++)
            *exportacio << (k ? "," : "") << o[k].posicio;
        for (const PUNT_2D &v : vs)
            *exportacio << " " << v.x << " " << v.y;
        *exportacio << "\n";
        for (size_t k = 1; k < vs.size(); k++)
            segments.emplace_back(vs[k - 1], vs[k]);
        for (const PUNT_2D &v : p.Vertexs(i))
            for (uint32_t k = 0; k < l->n_origens; k++)
            {
                const double d = DistanciaLinia(v, linies.at(o[k].posicio));
                if (d <= precisio) continue;
                std::ostringstream s;
                s.precision(9);
                s << "(" << v.x << ", " << v.y << ") lies " << d / precisio
                  << " times the precision from line " << o[k].posicio + 1;
                lluny.push_back(s.str());
            }
    }
    ContactesSenseNode(segments, precisio, &lluny);
    if (punts) PuntsPerduts(linies, segments, precisio, &lluny);
    ReiniciaEstatEscombrat();
    return lluny;
}

// Lines of a random set: n segments with ends on a grid of 0.001 in a square of side `costat`.
LINIES_PROVA Aleatories(uint32_t llavor, size_t n, uint32_t costat)
{
    std::mt19937 g(llavor);
    const auto c = [&] { return static_cast<double>(g() % (costat + 1)) / 1000.0; };
    LINIES_PROVA linies;
    for (size_t i = 0; i < n; i++)
    {
        const PUNT_2D a{c(), c()}, b{c(), c()};
        linies.push_back({a, b});
    }
    return linies;
}

// In the sweep modes a point may take the x of a point met before it within the precision, or be
// one with a point within the precision in x and in y, and the lines bend through it; crossings
// met one after the other along a line add such moves up. The pairwise step bends a line through a
// point within the precision of its present piece, which an earlier contact may have bent already.
// The nodes must still lie within the precision of every line they join, as the lines were loaded,
// and the pieces meet only at their ends.
struct CAS_NODES
{
    std::string nom;
    float precisio;
    LINIES_PROVA linies;
};

// Each case in every mode: nothing wrong (DefectesDeLaConversio) and no box; the results as
// check_node_distances.py reads them.
std::string ConverteixCasos(const std::vector<CAS_NODES> &casos)
{
    std::ostringstream exportacio;
    exportacio.precision(17);
    for (const CAS_NODES &c : casos)
        for (OPCIONS_LINIES mode : {OPCIO_LINIES_ESCOMBRAT, OPCIO_LINIES_AUTOMATIC, OPCIO_LINIES_PARELLES})
        {
            std::ostringstream nom;
            nom << c.nom << ", mode 0x" << std::hex << (OPCIO_LINIES_ARCS | mode);
            SCOPED_TRACE(nom.str());
            exportacio << "# " << nom.str() << "\n";
            EXPECT_EQ(std::vector<std::string>{},
                      DefectesDeLaConversio(c.linies, mode, c.precisio, &exportacio));
            const std::vector<std::string> caixes = KxTextsCaixesProva();
            EXPECT_TRUE(caixes.empty()) << (caixes.empty() ? "" : caixes[0]);
        }
    return exportacio.str();
}

TEST_F(LinesToArcsRunTest, NodesStayWithinThePrecisionOfTheirLinesInEveryMode)
{
    using CAS = CAS_NODES;
    // A steep line (16) crossed ten times.
    const LINIES_PROVA setze = {
        {{0.556, 0.019}, {0.264, 0.935}}, {{0.755, 0.269}, {0.1, 0.903}},   {{0.481, 0.367}, {0.225, 0.616}},
        {{0.008, 0.75}, {0.759, 0.383}},  {{0.283, 0.321}, {0.562, 0.739}}, {{0.72, 0.545}, {0.313, 0.742}},
        {{0.044, 0.896}, {0.115, 0.625}}, {{0.7, 0.926}, {0.269, 0.415}},   {{0.945, 0.702}, {0.032, 0.054}},
        {{0.463, 0.609}, {0.211, 0.997}}, {{0.015, 0.735}, {0.635, 0.696}}, {{0.14, 0.019}, {0.308, 0.79}},
        {{0.564, 0.921}, {0.277, 0.096}}, {{0.025, 0.523}, {0.403, 0.412}}, {{0.816, 0.541}, {0.237, 0.649}},
        {{0.44, 0.667}, {0.487, 0.06}}};
    std::vector<CAS> casos = {
        {"a steep line crossed ten times", 0.0015f, setze},
        // At a coarser precision a node came out 1.79 times it from line 15, in every mode.
        {"a steep line crossed ten times, at a coarser precision", 0.004f, setze},
        // Two near parallels 1.5 times the precision apart, crossed by a third: the pairwise step
        // ended line 2's lower piece at line 1's crossing, 1.5 times the precision from line 2.
        {"a line across two near parallels",
         0.002f,
         {{{0.5, 0}, {0.52, 1}}, {{0.503, 0}, {0.523, 1}}, {{0.2, 0.02}, {0.8, 0.08}}}},
        // Six lines of a random set: line 2 was laid onto another up to 2.14 times the precision away.
        {"six lines, one laid onto another",
         0.0015f,
         {{{0.409, 0.791}, {0.732, 0.169}},
          {{0.819, 0.03}, {0.371, 0.837}},
          {{0.673, 0.422}, {0.353, 0.217}},
          {{0.686, 0.836}, {0.569, 0.299}},
          {{0.622, 0.094}, {0.693, 0.935}},
          {{0.9, 0.876}, {0.62, 0.36}}}},
        // Two lines whose ends lie near each other (found by a random search).
        {"an end within the precision in x and y",
         1e-5f,
         {{{100.000024, 200.000032}, {100.000026, 200.00005}},
          {{100.000033, 200.000025}, {100.000029, 200.000015}}}},
        // The first line's end takes the x of its start, below it, and the second line's end
        // joins it there.
        {"an end within the precision in x only",
         1e-5f,
         {{{100.000035, 200.000008}, {100.000042, 200.000043}},
          {{100.000029, 200.000034}, {100.000035, 200.00002}}}},
        // Two crossing lines whose ends lie near the crossing: a point they share is placed
        // farther than the precision from one of them, and the sweep moves it back.
        {"a shared point off one of its lines",
         1e-5f,
         {{{100.000044, 200.00004}, {100.000006, 200.000001}},
          {{100.000009, 200.000042}, {100.000039, 200.000026}}}},
        // Two lines whose starts lie within the precision in x only: no place lies within it of
        // both lines, and the sweep gives the whole store up.
        {"starts within the precision in x only",
         0.05f,
         {{{4.11, 1.04}, {7.33, 0.02}}, {{4.08, 0.98}, {9.34, 5.87}}}},
        // A steep line's lower end within the precision of another steep line that crosses it
        // just above, beside two lines crossing far from there: the sweep leaves the first steep
        // line to the pairwise step and cuts the rest.
        {"a steep line's end near another, beside a crossing",
         0.05f,
         {{{8.47, 6.79}, {5.61, 8.47}},
          {{5.86, 7.24}, {5.36, 4.53}},
          {{5.68, 6.13}, {5.67, 7.24}},
          {{7.0, 8.5}, {7.2, 6.0}}}},
        // Found by a random search. A line's start within the precision of another line in x only:
        // their crossing takes the start's x and the pieces of the other line bend through it, and
        // the start lies within the precision of the bent piece but not of the line it comes from;
        // the pairwise step after the sweep would take the line through the start.
        {"a start near a piece bent through a crossing",
         0.05f,
         {{{3.08, 8.25}, {5.84, 1.74}}, {{4.09, 5.7}, {7.14, 8.76}}}},
        // The same where three lines cross near one another, beside a line apart from them that
        // the sweep keeps.
        {"a point near a bent piece where three lines cross",
         0.05f,
         {{{8.53, 2.04}, {7.5, 0.11}},
          {{6.66, 4.27}, {9.88, 5.69}},
          {{6.36, 3.23}, {8.48, 5.55}},
          {{6.87, 2.85}, {8.62, 6.22}}}},
    };
    {
        // Two steep lines 1.5 times the precision apart crossed by 15 others: the nodes zigzagged
        // between them, 1.5 times the precision off both.
        CAS c{"two near parallels crossed by fifteen lines",
              0.002f,
              {{{0.5, 0}, {0.52, 1}}, {{0.503, 0}, {0.523, 1}}}};
        for (int k = 0; k < 15; k++)
            c.linies.push_back({{0.2, 0.02 + 0.06 * k}, {0.8, 0.08 + 0.06 * k}});
        casos.push_back(c);
    }
    // Random sets at a precision of 1.5 grid steps left nodes up to 1.9 times it from their lines.
    for (uint32_t llavor : {6u, 8u})
        casos.push_back(
            {"20 random lines, seed " + std::to_string(llavor), 0.0015f, Aleatories(llavor, 20, 200)});
    const std::string resultats = ConverteixCasos(casos);
    // The same results measured by GEOS (shapely): no vertex beyond the precision, no crossing.
    Escriu(dir / "resultats.txt", resultats);
    std::string sortida;
    EXPECT_TRUE(Eina("check_node_distances.py", {(dir / "resultats.txt").string()}, &sortida)) << sortida;
    EXPECT_EQ("", sortida);
}

// The smallest sets found by tools/node-placement.sh where a node came out farther than the
// precision from a line it joins though a place within it of all its lines was there.
TEST_F(LinesToArcsRunTest, NodesTakeAPlaceWithinThePrecisionOfAllTheirLinesWhereOneIsThere)
{
    const std::vector<CAS_NODES> casos = {
        // A line's start near a level line, with another line's end beside it and a crossing
        // node within the precision of the place where all three are nearest: the node went 1.04
        // times the precision from a line, where a place just beside the other node lies within
        // 0.95 of it from all three.
        {"a node beside another that keeps it from its best place",
         0.0015f,
         {{{0.057, 0.025}, {0.097, 0.060}},
          {{0.012, 0.026}, {0.102, 0.026}},
          {{0.061, 0.024}, {0.028, 0.011}},
          {{0.113, 0.127}, {0.061, 0.025}}}},
        // Four lines crowding a node: the only place within the precision of all of them was a
        // node next to it along a line, and the node went 1.008 times the precision from two lines.
        {"a node whose only place is the next node along a line",
         0.0015f,
         {{{0.924, 0.479}, {0.007, 0.193}},
          {{0.420, 0.919}, {0.125, 0.021}},
          {{0.307, 0.987}, {0.202, 0.169}},
          {{0.074, 0.197}, {0.745, 0.482}},
          {{0.667, 0.142}, {0.135, 0.266}}}},
        // Nine lines crowding two nodes within the precision of each other: the place within it of
        // all the lines of both was too near the other node for either to move there alone, and a
        // node went 1.03 times the precision from two lines.
        {"two nodes whose lines only a place between them holds",
         0.0015f,
         {{{0.156, 0.448}, {0.986, 0.998}},
          {{0.249, 0.671}, {0.502, 0.641}},
          {{0.156, 0.515}, {0.634, 0.724}},
          {{0.870, 0.870}, {0.305, 0.553}},
          {{0.924, 0.464}, {0.169, 0.795}},
          {{0.541, 0.834}, {0.289, 0.173}},
          {{0.909, 0.132}, {0.317, 0.816}},
          {{0.239, 0.828}, {0.700, 0.493}},
          {{0.765, 0.074}, {0.375, 0.824}}}},
    };
    Escriu(dir / "resultats.txt", ConverteixCasos(casos));
    std::string sortida;
    EXPECT_TRUE(Eina("check_node_distances.py", {(dir / "resultats.txt").string()}, &sortida)) << sortida;
    EXPECT_EQ("", sortida);
}

// Two lines' ends at one point near a third line, beside a crossing of the third with one of them
// (the smallest set found by tools/node-placement.sh): two pieces whose ends lay within the
// precision of each other were taken for one, and a line was laid onto another 1.6 times the
// precision away. Where the line that stays lies too far from the other's line, the two pieces
// stay apart: every node within the precision of each line it joins.
TEST_F(LinesToArcsRunTest, PiecesAreNotTakenForOneWhereOneLiesTooFarFromTheOthersLine)
{
    const LINIES_PROVA linies = {{{0.009, 0.007}, {0.014, 0.039}},
                                 {{0.003, 0.024}, {0.040, 0.013}},
                                 {{0.009, 0.038}, {0.011, 0.024}},
                                 {{0.031, 0.001}, {0.012, 0.025}}};
    for (OPCIONS_LINIES mode : {OPCIO_LINIES_ESCOMBRAT, OPCIO_LINIES_AUTOMATIC, OPCIO_LINIES_PARELLES})
    {
        SCOPED_TRACE(mode);
        std::ostringstream exportacio;
        std::vector<std::string> lluny;
        for (const std::string &d : DefectesDeLaConversio(linies, mode, 0.0015f, &exportacio))
            if (d.find("times the precision") != std::string::npos || d == "the run failed")
                lluny.push_back(d);
        EXPECT_EQ(std::vector<std::string>{}, lluny);
        EXPECT_TRUE(Caixes().empty()) << (Caixes().empty() ? "" : Caixes()[0]);
    }
}

// The smallest sets found by tools/node-placement.sh where a line's end past its last crossing,
// farther than the precision from it, went with the node it stood for when that node moved to a
// place within the precision of all its lines (up to three times it away): the end lay 1.5 to
// 1.8 times the precision from every piece. The node moves no farther than the precision from an
// end it stands for; where no such place holds its lines, the lines there are met otherwise (the
// sweep leaves them to the pairwise step, the pairwise step gives the crossing a node of its own)
// and the end piece stays.
TEST_F(LinesToArcsRunTest, ALinesEndPastItsLastCrossingStaysInEveryMode)
{
    const std::vector<CAS_NODES> casos = {
        // The sweep bent the middle line through the last line's start, 1.55 times the precision
        // from it, then moved that point to their crossing, 1.58 times the precision away: the
        // start lay 1.52 times it from every piece (the pairwise step kept it).
        {"an end the sweep took to the crossing",
         0.0015f,
         {{{0.038, 0.029}, {0.009, 0.015}},
          {{0.008, 0.005}, {0.026, 0.021}},
          {{0.016, 0.009}, {0.008, 0.023}}}},
        // The pairwise step bent the last line through the first line's start, which lies within
        // the precision of it; the middle line's end then lay within the precision of the bent
        // piece but not of the line, and the node there moved to their crossing, 1.69 times the
        // precision away: the end lay 1.52 times it from every piece (the sweep kept it).
        {"an end the pairwise step took to the crossing",
         0.0015f,
         {{{0.208, 0.939}, {0.408, 0.156}},
          {{0.143, 0.262}, {0.277, 0.889}},
          {{0.401, 0.794}, {0.187, 0.953}}}},
        // Thirteen lines of a random set of 200: the sweep left the lines around a point it could
        // not place to the pairwise step, which bent one through a node 1.0 times the precision
        // from it; a line's start, 1.79 times the precision past its crossing with that line and
        // no other line near, went to the crossing with the node (the pairwise mode kept it).
        {"an end lost after the sweep, in a random set",
         0.0015f,
         {{{0.480, 0.299}, {0.599, 0.827}},
          {{0.174, 0.051}, {0.840, 0.911}},
          {{0.053, 0.580}, {0.878, 0.099}},
          {{0.709, 0.601}, {0.252, 0.393}},
          {{0.590, 0.789}, {0.692, 0.326}},
          {{0.536, 0.819}, {0.249, 0.232}},
          {{0.998, 0.315}, {0.025, 0.148}},
          {{0.316, 0.342}, {0.610, 0.003}},
          {{0.238, 0.374}, {0.699, 0.502}},
          {{0.843, 0.653}, {0.227, 0.980}},
          {{0.221, 0.905}, {0.793, 0.294}},
          {{0.564, 0.010}, {0.596, 0.997}},
          {{0.619, 0.405}, {0.148, 0.923}}}},
    };
    // Every input point within the precision of a piece, and the nodes within it of their lines.
    for (const CAS_NODES &c : casos)
        for (OPCIONS_LINIES mode : {OPCIO_LINIES_ESCOMBRAT, OPCIO_LINIES_AUTOMATIC, OPCIO_LINIES_PARELLES})
        {
            std::ostringstream nom, exportacio;
            nom << c.nom << ", mode 0x" << std::hex << mode;
            SCOPED_TRACE(nom.str());
            EXPECT_EQ(std::vector<std::string>{},
                      DefectesDeLaConversio(c.linies, mode, c.precisio, &exportacio, true));
            EXPECT_TRUE(Caixes().empty()) << (Caixes().empty() ? "" : Caixes()[0]);
        }
}
} // namespace

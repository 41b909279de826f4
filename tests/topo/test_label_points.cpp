// The label point of a polygon part: scan line choice, cuts into inside intervals, the widest
// interval, the switch to the largest ring and the failures.
#include "helpers/topo_fixture.h"

#include "messages/general.h"

#include <cmath>
#include <random>

using namespace kxtopo_prova;

namespace
{
struct PART
{
    std::vector<PUNT_2D> v;
    std::vector<uint32_t> anells;
    void Anell(std::initializer_list<PUNT_2D> a)
    {
        v.insert(v.end(), a);
        anells.push_back(uint32_t(a.size()));
    }
    double YMin() const
    {
        double m = v[0].y;
        for (const PUNT_2D &p : v)
            m = std::min(m, p.y);
        return m;
    }
    double YMax() const
    {
        double m = v[0].y;
        for (const PUNT_2D &p : v)
            m = std::max(m, p.y);
        return m;
    }
};

PART Anell(std::initializer_list<PUNT_2D> a)
{
    PART p;
    p.Anell(a);
    return p;
}

// A comb of `n` teeth of width 1 and gaps of width 1, its teeth pointing up from a base 0..1.
PART Pinta(uint32_t n)
{
    PART p;
    std::vector<PUNT_2D> a = {{0, 0}, {2.0 * n - 1, 0}};
    for (uint32_t i = n; i-- > 0;)
    {
        a.push_back({2.0 * i + 1, 10});
        a.push_back({2.0 * i, 10});
        if (i > 0)
        {
            a.push_back({2.0 * i, 1});
            a.push_back({2.0 * i - 1, 1});
        }
    }
    a.push_back({0, 0});
    p.v = a;
    p.anells = {uint32_t(a.size())};
    return p;
}
} // namespace

class LabelPointTest : public TopoTest
{
  protected:
    double *limits = nullptr;
    uint32_t n_limits = 0;
    void TearDown() override
    {
        free(limits);
        TopoTest::TearDown();
    }
    uint32_t Punt(const PART &p, float mitja, PUNT_2D *punt, uint32_t n_poligon = 1)
    {
        return CalculaPuntEtiqueta(punt, p.v.data(), p.anells.data(), uint32_t(p.anells.size()), p.YMin(),
                                   p.YMax(), &limits, &n_limits, mitja, n_poligon);
    }
    std::vector<double> Talls(const PART &p, double y, double **llista)
    {
        uint32_t n = 0;
        if (!TallsLiniaHoritzontal(llista, &n, y, p.v.data(), p.anells.data(), uint32_t(p.anells.size())))
            return {-1};
        return std::vector<double>(*llista, *llista + n);
    }
};

TEST_F(LabelPointTest, PointsOfTheCases)
{
    PART forat = Anell({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    forat.Anell({{2, 2}, {2, 8}, {4, 8}, {4, 2}, {2, 2}});
    // A small first ring whose envelope row meets nothing: the larger ring takes over.
    PART separats = Anell({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
    separats.Anell({{0, 12}, {10, 12}, {10, 20}, {5, 20}, {0, 20}, {0, 12}});
    PART iguals = Anell({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
    iguals.Anell({{0, 12}, {10, 12}, {10, 20}, {0, 20}, {0, 12}});
    struct CAS
    {
        const char *nom;
        PART part;
        float mitja;
        PUNT_2D esperat;
    } casos[] = {
        {"square", Anell({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}), 1e-8f, {5, 5}},
        {"vertex on the first line",
         Anell({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}, {0, 0}}),
         1e-8f,
         {5, 5.005}},
        {"vertex on the line, no half-width",
         Anell({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}, {0, 0}}),
         0.f,
         {5, 5.005}},
        {"U, wider right arm",
         Anell({{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 2}, {3, 2}, {3, 10}, {0, 10}, {0, 0}}),
         1e-8f,
         {8, 5}},
        {"U, equal arms: the leftmost",
         Anell({{0, 0}, {10, 0}, {10, 10}, {7, 10}, {7, 2}, {3, 2}, {3, 10}, {0, 10}, {0, 0}}),
         1e-8f,
         {1.5, 5}},
        {"hole: the wider side", forat, 1e-8f, {7, 5}},
        // Too narrow at the middle (a 1-wide tooth): the line moves up into the wide head.
        {"narrow neck", Anell({{0, 0}, {1, 0}, {1, 6}, {10, 6}, {10, 10}, {0, 10}, {0, 0}}), 1.f, {5, 7.5}},
        {"largest ring taken over", separats, 1e-8f, {5, 16}},
        {"largest ring, the first of equals", iguals, 1e-8f, {0.5, 0.5}},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        PUNT_2D p{-1, -1};
        ASSERT_EQ(Punt(c.part, c.mitja, &p), 0u);
        EXPECT_NEAR(p.x, c.esperat.x, 1e-9);
        EXPECT_NEAR(p.y, c.esperat.y, 1e-9);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(LabelPointTest, TouchesAndStretchesOnTheLine)
{
    struct CAS
    {
        const char *nom;
        PART part;
        std::vector<double> esperat;
    } casos[] = {
        // A notch vertex touching the line from above: the interval is split at it.
        {"vertex touch inside", Anell({{0, 0}, {10, 0}, {10, 10}, {5, 5}, {0, 10}, {0, 0}}), {0, 5, 5, 10}},
        // A vertex touching from outside leaves nothing.
        {"vertex touch outside", Anell({{0, 5}, {5, 10}, {10, 5}, {5, 0}, {0, 5}}), {0, 10}},
        {"stretch touched from above",
         Anell({{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 5}, {3, 5}, {3, 10}, {0, 10}, {0, 0}}),
         {0, 3, 6, 10}},
        {"stretch passed through",
         Anell({{0, 0}, {6, 0}, {6, 5}, {10, 5}, {10, 10}, {0, 10}, {0, 0}}),
         {0, 6}},
        {"ring starting on the line", Anell({{0, 5}, {0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}}), {0, 10}},
        {"bottom edge", Anell({{0, 5}, {10, 5}, {10, 10}, {0, 10}, {0, 5}}), {}},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(Talls(c.part, 5, &limits), c.esperat);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(LabelPointTest, BrokenRingsAreInternalErrors)
{
    std::string error = Msg(msg_general::Error_incontrolat_linia_ld_modul_s, 0, "etiquetes");
    error = error.substr(0, error.find('0'));
    // An open ring that starts on the line: a touch without its partner.
    EXPECT_EQ(Talls(Anell({{0, 5}, {10, 0}, {10, 10}}), 5, &limits), std::vector<double>{-1});
    // An open ring crossing once: an odd count.
    EXPECT_EQ(Talls(Anell({{0, 0}, {10, 10}}), 5, &limits), std::vector<double>{-1});
    ASSERT_EQ(Caixes().size(), 2u);
    for (const std::string &t : Caixes())
        EXPECT_EQ(t.rfind(error, 0), 0u) << t;
}

TEST_F(LabelPointTest, NoPointWideEnoughIsReported)
{
    PUNT_2D p{};
    PART quadrat = Anell({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    EXPECT_NE(Punt(quadrat, 6.f, &p, 7), 0u);
    ASSERT_EQ(Caixes().size(), 1u);
    const std::string t = Caixes()[0];
    EXPECT_NE(t.find(Msg(msg_general::Punt_etiqueta_no_trobat_poligon_lu, 7u)), std::string::npos) << t;
    EXPECT_NE(t.find(Msg(msg_general::Mitja_amplada_interval_mes_ample) + ": 5.000000"), std::string::npos)
        << t;

    double y = 0;
    PUNT_2D v[] = {{0, 5}};
    EXPECT_EQ(TriaLiniaEscombratEtiqueta(&y, 0, 1, v, 1, 2.f), 1u);       // narrower than the tolerance
    EXPECT_EQ(TriaLiniaEscombratEtiqueta(&y, 4.9, 5.1, v, 1, 0.15f), 1u); // every height too close
    EXPECT_EQ(TriaLiniaEscombratEtiqueta(&y, 0, 10, v, 1, 0.f), 0u);
    EXPECT_DOUBLE_EQ(y, 5.005);
}

// More crossings and bounds than the first capacities, and a list made before the bounds capacity
// grew used again afterwards (the sanitizer build catches a write past it).
TEST_F(LabelPointTest, BuffersGrowBeyondTheirFirstCapacity)
{
    double *antiga = nullptr;
    EXPECT_EQ(Talls(Anell({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}), 5, &antiga),
              (std::vector<double>{0, 10}));
    PART pinta = Pinta(130);
    std::vector<double> esperat;
    for (uint32_t i = 0; i < 130; i++)
        esperat.insert(esperat.end(), {2.0 * i, 2.0 * i + 1});
    EXPECT_EQ(Talls(pinta, 5, &limits), esperat);
    EXPECT_EQ(Talls(pinta, 5, &antiga), esperat);
    AlliberaTallsEtiqueta();
    EXPECT_EQ(Talls(pinta, 5, &antiga), esperat);
    free(antiga);
    PUNT_2D p{};
    ASSERT_EQ(Punt(pinta, 0.25f, &p), 0u);
    EXPECT_DOUBLE_EQ(p.x, 0.5);
    EXPECT_TRUE(Caixes().empty());
}

// Random star-shaped parts, half of them with a hole around their centre: every point lies inside
// its part and the horizontal stretch of the least half-width on each side of it too, by shapely.
TEST_F(LabelPointTest, RandomPartsAgainstShapely)
{
    std::mt19937 atzar(9511);
    std::uniform_real_distribution<double> radi(2, 10), radi_forat(0.3, 1.5);
    std::uniform_int_distribution<int> costats(3, 40);
    const float mitja = 1e-3f;
    std::string text;
    for (int k = 0; k < 60; k++)
    {
        PART p;
        auto Estrella = [&](int n, std::uniform_real_distribution<double> &r, double sentit)
        {
            std::vector<PUNT_2D> a;
            for (int i = 0; i < n; i++)
            {
                double angle = sentit * 2 * M_PI * i / n, d = r(atzar);
                a.push_back({d * cos(angle), d * sin(angle)});
            }
            a.push_back(a[0]);
            p.v.insert(p.v.end(), a.begin(), a.end());
            p.anells.push_back(uint32_t(a.size()));
        };
        Estrella(costats(atzar), radi, -1);
        if (k % 2) Estrella(costats(atzar), radi_forat, 1);
        PUNT_2D punt{};
        ASSERT_EQ(Punt(p, mitja, &punt, k + 1), 0u) << k;
        char linia[80];
        snprintf(linia, sizeof linia, "%.17g %.17g\n", punt.x, punt.y);
        text += linia;
        uint32_t inici = 0;
        for (uint32_t n : p.anells)
        {
            for (uint32_t i = inici; i < inici + n; i++)
            {
                snprintf(linia, sizeof linia, "%.17g %.17g ", p.v[i].x, p.v[i].y);
                text += linia;
            }
            text += "\n";
            inici += n;
        }
        text += "#\n";
    }
    Escriu(dir / "parts.txt", text);
    int codi = -1;
    std::string sortida = Python(R"(
import sys
from shapely.geometry import LineString, Point, Polygon
h = float(sys.argv[2])
fallades = 0
for n, bloc in enumerate(open(sys.argv[1]).read().split("#\n")[:-1]):
    files = bloc.strip().split("\n")
    x, y = map(float, files[0].split())
    anells = []
    for f in files[1:]:
        v = [float(t) for t in f.split()]
        anells.append([(v[i], v[i + 1]) for i in range(0, len(v), 2)])
    pol = Polygon(anells[0], anells[1:])
    tram = LineString([(x - h, y), (x + h, y)])
    if not pol.contains(Point(x, y)) or not pol.contains(tram):
        print("part", n, "point", x, y)
        fallades += 1
print("fallades", fallades)
)",
                                 {(dir / "parts.txt").string(), "0.000999"}, &codi);
    ASSERT_EQ(codi, 0) << sortida;
    EXPECT_NE(sortida.find("fallades 0"), std::string::npos) << sortida;
    EXPECT_TRUE(Caixes().empty());
}

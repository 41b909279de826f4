// Smoothing and simplification of lines: weights from distances, the moving window with its
// displacement test, rings across their seam, truncated windows at the ends, Douglas-Peucker
// (against shapely's), the arc preset and one line under a record.
#include "topogen_fixture.h"

#include "topogen/line_generalisation.h"

#include <cmath>
#include <random>
#include <sstream>

namespace kxtopogen
{
namespace
{
using Linia = std::vector<double>;

class GeneralitzacioTest : public GeneracioTest
{
  protected:
    double pesos[7] = {};

    // A record that smooths with the table given (copied into `pesos`) and does not simplify.
    PARAMETRES_GENERALITZACIO Parametres(const double *taula, uint32_t n, double d, uint32_t opcions = 0,
                                         uint32_t tipus = PESOS_DONATS)
    {
        PARAMETRES_GENERALITZACIO p{};
        p.Suavitza = 1;
        p.TolDesplacament = d;
        p.Opcions = opcions;
        p.TipusPesos = tipus;
        if (taula) std::copy(taula, taula + n, pesos);
        p.Pesos = pesos;
        p.NPesos = n;
        return p;
    }

    static Linia Suavitza(const Linia &in, PARAMETRES_GENERALITZACIO &p, int *resultat = nullptr)
    {
        Linia out(in.size(), -999);
        int r = SuavitzaLinia(out.data(), in.data(), static_cast<uint32_t>(in.size() / 2), &p, 1e-5);
        if (resultat) *resultat = r;
        return out;
    }
};

void EsperaProp(const Linia &esperada, const Linia &obtinguda, double marge = 1e-12)
{
    ASSERT_EQ(esperada.size(), obtinguda.size());
    for (size_t i = 0; i < esperada.size(); i++)
        EXPECT_NEAR(esperada[i], obtinguda[i], marge) << "coordinate " << i;
}

TEST_F(GeneralitzacioTest, WeightsFromDistances)
{
    double a[2] = {1, 2}, b[2] = {-2, 6};
    EXPECT_EQ(7, DistanciaManhattan(a, b));

    // Evenly spaced: cumulative lengths 2 1 . 1 2 give 1/9, 5/36, 1/2, 5/36, 1/9.
    PARAMETRES_GENERALITZACIO p = Parametres(nullptr, 5, 1, 0, PESOS_DISTANCIA);
    Linia l = {0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0};
    EXPECT_EQ(0, CalculaPesosPerDistancia(l.data(), &p, 2, 5));
    const double esperats[5] = {1.0 / 9, 5.0 / 36, 0.5, 5.0 / 36, 1.0 / 9};
    for (int k = 0; k < 5; k++)
        EXPECT_NEAR(esperats[k], pesos[k], 1e-15) << k;

    // Uneven: the nearer side weighs more; the non-centre weights still sum to one half.
    Linia m = {0, 0, 0, 1, 0, 4, 1, 4, 2, 4};
    EXPECT_EQ(0, CalculaPesosPerDistancia(m.data(), &p, 2, 5));
    EXPECT_GT(pesos[3], pesos[1]);
    EXPECT_NEAR(0.5, pesos[0] + pesos[1] + pesos[3] + pesos[4], 1e-15);

    // A window whose vertices all coincide has no length.
    Linia c = {0, 0, 1, 1, 1, 1, 1, 1, 2, 2};
    p.NPesos = 3;
    EXPECT_EQ(2, CalculaPesosPerDistancia(c.data(), &p, 2, 4));
    p.NPesos = 5;
    EXPECT_TRUE(Caixes().empty());

    // Weights that cannot sum to 1.
    Linia inf = {0, 0, INFINITY, 0, 2, 0, 3, 0, 4, 0};
    EXPECT_EQ(1, CalculaPesosPerDistancia(inf.data(), &p, 2, 5));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(0u, Caixes()[0].find("The weights should sum 1 but they sum ")) << Caixes()[0];
    EXPECT_NE(std::string::npos, Caixes()[0].find("nan")) << Caixes()[0];
}

TEST_F(GeneralitzacioTest, ShortLinesAreCopied)
{
    PARAMETRES_GENERALITZACIO p = Parametres(PESOS_DECREIXENTS_5, 5, 10);
    const Linia dos = {0, 0, 5, 5};
    const Linia quatre = {0, 0, 1, 5, 2, 0, 3, 5};
    int r = -1;
    EXPECT_EQ(dos, Suavitza(dos, p, &r));
    EXPECT_EQ(0, r);
    EXPECT_EQ(quatre, Suavitza(quatre, p, &r));
    EXPECT_EQ(1, r);
    // One fewer in short-line mode: 4 vertices are smoothed, here their truncated ends.
    p.LiniesCurtes = 1;
    p.Opcions = GENERALITZA_SUAVITZA_EXTREMS;
    Linia s = Suavitza(quatre, p, &r);
    EXPECT_EQ(1, r);
    EXPECT_NE(quatre, s);
    EXPECT_EQ(0, s[0]);
    EXPECT_EQ(5, s[7]);
}

TEST_F(GeneralitzacioTest, WindowAndDisplacementTest)
{
    // A straight, evenly spaced line stays where it is under the tapered table.
    Linia recta;
    for (int i = 0; i < 12; i++)
    {
        recta.push_back(3 + 2.5 * i);
        recta.push_back(-1 + 0.5 * i);
    }
    PARAMETRES_GENERALITZACIO p = Parametres(PESOS_DECREIXENTS_5, 5, 0.01);
    EsperaProp(recta, Suavitza(recta, p));

    // A zig-zag moves 0.4 towards its mean, kept or not by the displacement tolerance.
    Linia ziga;
    for (int i = 0; i < 9; i++)
    {
        ziga.push_back(i);
        ziga.push_back(i % 2);
    }
    const struct
    {
        double d;
        uint8_t sense_control;
        bool mou;
    } casos[] = {{0.5, 0, true}, {0.3, 0, false}, {0.3, 1, true}};
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.d);
        p = Parametres(PESOS_DECREIXENTS_5, 5, c.d);
        p.SenseControlDesplacament = c.sense_control;
        Linia s = Suavitza(ziga, p);
        for (int i = 0; i < 9; i++)
        {
            EXPECT_DOUBLE_EQ(i, s[2 * i]);
            double y = (i < 2 || i > 6 || !c.mou) ? i % 2 : (i % 2 ? 0.6 : 0.4);
            EXPECT_NEAR(y, s[2 * i + 1], 1e-12) << i;
        }
    }

    // A vertex that moves further than D but lands on the segment between its neighbours stays
    // smoothed.
    Linia desigual = {0, 0, 1, 0, 2, 0, 10, 0, 11, 0, 12, 0, 13, 0};
    p = Parametres(PESOS_DECREIXENTS_5, 5, 0.5);
    Linia s = Suavitza(desigual, p);
    EXPECT_NEAR(8.25, s[6], 1e-12);
    EXPECT_EQ(0, s[7]);
    // The tolerances of the segment test stay set.
    EXPECT_DOUBLE_EQ(0.45, g_ToleranciaCoincidencia);
    EXPECT_DOUBLE_EQ(1e-5, g_ToleranciaAlineacio);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(GeneralitzacioTest, ClosedRingIsSmoothedAcrossItsSeam)
{
    // Eight distinct vertices, the ninth repeating the first.
    const Linia anell = {0, 0, 2, 0, 4, 1, 4, 3, 3, 4, 1, 4, 0, 3, -1, 1, 0, 0};
    PARAMETRES_GENERALITZACIO p = Parametres(PESOS_DECREIXENTS_5, 5, 100, GENERALITZA_ANELL_TANCAT);
    Linia s = Suavitza(anell, p);
    auto x = [&](int i) { return anell[2 * i]; };
    auto y = [&](int i) { return anell[2 * i + 1]; };
    const double *w = PESOS_DECREIXENTS_5;
    // Vertex 0 takes vertices 6, 7, 0, 1, 2; vertex 7 takes 5, 6, 7, 0, 1.
    EXPECT_NEAR(w[0] * x(6) + w[1] * x(7) + w[2] * x(0) + w[3] * x(1) + w[4] * x(2), s[0], 1e-12);
    EXPECT_NEAR(w[0] * y(6) + w[1] * y(7) + w[2] * y(0) + w[3] * y(1) + w[4] * y(2), s[1], 1e-12);
    EXPECT_NEAR(w[0] * x(5) + w[1] * x(6) + w[2] * x(7) + w[3] * x(0) + w[4] * x(1), s[14], 1e-12);
    EXPECT_NEAR(w[0] * x(7) + w[1] * x(0) + w[2] * x(1) + w[3] * x(2) + w[4] * x(3), s[2], 1e-12);
    EXPECT_EQ(s[0], s[16]);
    EXPECT_EQ(s[1], s[17]);

    // Without the ring bit, or with ends further apart than the closure tolerance, the first and
    // last two vertices stay.
    PARAMETRES_GENERALITZACIO q = Parametres(PESOS_DECREIXENTS_5, 5, 100, 0);
    Linia t = Suavitza(anell, q);
    for (int i : {0, 1, 2, 3, 14, 15, 16, 17})
        EXPECT_EQ(anell[i], t[i]) << i;
    Linia obert = anell;
    obert[16] = 2e-5;
    t = Suavitza(obert, p);
    EXPECT_EQ(0, t[0]);
    EXPECT_EQ(2e-5, t[16]);

    // Distance weights are not available on a ring.
    p.TipusPesos = PESOS_DISTANCIA;
    int r = -1;
    Suavitza(anell, p, &r);
    EXPECT_EQ(0, r);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ("Unavailable option.", Caixes()[0]);
}

TEST_F(GeneralitzacioTest, TruncatedWindowsAtTheEnds)
{
    const Linia l = {0, 0, 1, 3, 2, 0, 3, 3, 4, 0, 5, 3};
    const double *w = PESOS_DECREIXENTS_5;
    for (uint32_t mou : {0u, 1u})
    {
        PARAMETRES_GENERALITZACIO p = Parametres(
            PESOS_DECREIXENTS_5, 5, 100, GENERALITZA_SUAVITZA_EXTREMS | (mou ? GENERALITZA_MOU_EXTREMS : 0));
        Linia s = Suavitza(l, p);
        // Vertex 1: positions 0 to 3 with weights 1 to 4, over their sum.
        EXPECT_NEAR((w[1] * 0 + w[2] * 3 + w[3] * 0 + w[4] * 3) / (w[1] + w[2] + w[3] + w[4]), s[3], 1e-12);
        // Vertex 0: positions 0 to 2 with weights 2 to 4, only with bit 2.
        double y0 = mou ? (w[2] * 0 + w[3] * 3 + w[4] * 0) / (w[2] + w[3] + w[4]) : 0;
        EXPECT_NEAR(y0, s[1], 1e-12);
        double y5 = mou ? (w[0] * 3 + w[1] * 0 + w[2] * 3) / (w[0] + w[1] + w[2]) : 3;
        EXPECT_NEAR(y5, s[11], 1e-12);
    }
    EXPECT_TRUE(Caixes().empty());

    // Refused: distance weights with truncated windows, and a window of even size, which would
    // reach one weight beyond its table.
    PARAMETRES_GENERALITZACIO p = Parametres(nullptr, 5, 1, GENERALITZA_SUAVITZA_EXTREMS, PESOS_DISTANCIA);
    int r = -1;
    Suavitza(l, p, &r);
    EXPECT_EQ(0, r);
    for (uint32_t tipus : {PESOS_DISTANCIA, PESOS_DONATS})
    {
        p = Parametres(PESOS_UNIFORMES_5, 4, 1, 0, tipus);
        Suavitza(l, p, &r);
        EXPECT_EQ(0, r);
    }
    EXPECT_EQ(std::vector<std::string>(3, "Unavailable option."), Caixes());
}

TEST_F(GeneralitzacioTest, DistanceWeightsPerVertex)
{
    // The coinciding window of vertex 3 leaves it in place; the straight part stays straight.
    const Linia l = {0, 0, 1, 0, 2, 0, 2, 0, 2, 0, 3, 1, 4, 0};
    PARAMETRES_GENERALITZACIO p = Parametres(nullptr, 3, 100, 0, PESOS_DISTANCIA);
    int r = -1;
    Linia s = Suavitza(l, p, &r);
    EXPECT_EQ(1, r);
    EXPECT_EQ(2, s[6]);
    EXPECT_EQ(0, s[7]);
    EXPECT_NEAR(1, s[2], 1e-12);
    EXPECT_NEAR(0, s[3], 1e-12);
    // Vertex 5 between (2,0) and (4,0), equally far along the line: weights 1/4 1/2 1/4.
    EXPECT_NEAR(3, s[10], 1e-12);
    EXPECT_NEAR(0.5, s[11], 1e-12);

    // Weights that do not sum to 1 stop the smoothing.
    Linia inf = l;
    inf[4] = INFINITY;
    Suavitza(inf, p, &r);
    EXPECT_EQ(0, r);
    EXPECT_EQ(1u, Caixes().size());
}

TEST_F(GeneralitzacioTest, DouglasPeuckerCases)
{
    // Interior vertices within the tolerance of the chord: only the ends stay.
    Linia l = {0, 0, 1, 0.1, 2, -0.1, 3, 0.05, 4, 0};
    uint32_t n = 5;
    EXPECT_EQ(1, SimplificaLinia(l.data(), &n, nullptr, 0.2, 1e-5));
    ASSERT_EQ(2u, n);
    EXPECT_EQ(4, l[2]);

    // A closed ring: its chord is no longer than the threshold, so the first split is the vertex
    // farthest from the start.
    Linia anell = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
    uint32_t treball[5];
    n = 5;
    EXPECT_EQ(1, SimplificaLinia(anell.data(), &n, treball, 0.8, 1e-5));
    ASSERT_EQ(3u, n);
    EsperaProp({0, 0, 1, 1, 0, 0}, Linia(anell.begin(), anell.begin() + 6));

    // Fewer than three vertices: nothing changes.
    Linia dos = {0, 0, 9, 9};
    n = 2;
    EXPECT_EQ(1, SimplificaLinia(dos.data(), &n, nullptr, 100, 1e-5));
    EXPECT_EQ(2u, n);

    // The first of equal maxima is kept.
    Linia iguals = {0, 0, 1, 1, 2, 0, 3, 1, 4, 0};
    n = 5;
    SimplificaLinia(iguals.data(), &n, nullptr, 0.9, 1e-5);
    ASSERT_EQ(3u, n);
    EXPECT_EQ(1, iguals[2]);

    Linia index = {10, 10, 11, 11, 12, 12, 13, 13};
    const uint32_t quins[2] = {1, 3};
    CompactaVertexs(2, index.data(), quins);
    EXPECT_EQ((Linia{11, 11, 13, 13}), Linia(index.begin(), index.begin() + 4));
}

TEST_F(GeneralitzacioTest, DouglasPeuckerKeepsTheVerticesShapelyKeeps)
{
    // Random lines one unit apart in x with y in [0, 1): every vertex projects inside each chord,
    // so the distance to the chord's line is shapely's distance to the segment; no ties.
    std::mt19937_64 generador(20261213);
    std::uniform_real_distribution<double> uniforme(0, 1);
    std::ostringstream entrada;
    entrada.precision(17);
    std::vector<std::pair<Linia, double>> linies;
    for (double tol : {0.05, 0.2, 0.45})
        for (int repeticio = 0; repeticio < 3; repeticio++)
        {
            Linia l;
            for (int i = 0; i < 300; i++)
            {
                l.push_back(i);
                l.push_back(uniforme(generador));
            }
            linies.push_back({l, tol});
            entrada << tol;
            for (double v : l)
                entrada << ' ' << v;
            entrada << '\n';
        }
    Escriu(dir / "linies.txt", entrada.str());
    std::string sortida =
        Python("import sys\n"
               "from shapely.geometry import LineString\n"
               "for linia in open(sys.argv[1]):\n"
               "    v = [float(t) for t in linia.split()]\n"
               "    tol, c = v[0], v[1:]\n"
               "    g = LineString(list(zip(c[0::2], c[1::2]))).simplify(tol, preserve_topology=False)\n"
               "    print(' '.join(str(int(x)) for x, y in g.coords))\n",
               {(dir / "linies.txt").string()});
    std::istringstream esperades(sortida);
    for (auto &[l, tol] : linies)
    {
        std::string linia;
        ASSERT_TRUE(std::getline(esperades, linia)) << sortida;
        uint32_t n = static_cast<uint32_t>(l.size() / 2);
        ASSERT_EQ(1, SimplificaLinia(l.data(), &n, nullptr, tol, 1e-5));
        std::string obtinguda;
        for (uint32_t i = 0; i < n; i++)
            obtinguda += (i ? " " : "") + std::to_string(static_cast<int>(l[2 * i]));
        EXPECT_EQ(linia, obtinguda) << "tolerance " << tol;
        EXPECT_LT(n, 300u);
    }
}

TEST_F(GeneralitzacioTest, ArcPreset)
{
    // A closed arc of 5 vertices is smoothed (ends across the seam) but not simplified.
    const Linia tancat = {0, 0, 4, 0, 4, 4, 0, 4, 0, 0};
    Linia s(tancat.size());
    uint32_t n = 5;
    EXPECT_EQ(1, SuavitzaISimplificaArc(s.data(), tancat.data(), &n, nullptr, 10, 1));
    EXPECT_EQ(5u, n);
    EXPECT_EQ(s[0], s[8]);
    EXPECT_NE(0, s[0]);

    // An open, nearly straight arc: smoothed with its ends fixed and simplified to its ends.
    const Linia obert = {0, 0, 1, 0.1, 2, 0, 3, 0.1, 4, 0, 5, 0.1, 6, 0};
    Linia o(obert.size());
    n = 7;
    uint32_t treball[7];
    EXPECT_EQ(1, SuavitzaArc(o.data(), obert.data(), &n, treball, 1, 0));
    ASSERT_EQ(2u, n);
    EsperaProp({0, 0, 6, 0}, Linia(o.begin(), o.begin() + 4));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(GeneralitzacioTest, OneLineUnderARecord)
{
    Linia l;
    for (int i = 0; i < 10; i++)
    {
        l.push_back(i);
        l.push_back(i % 2 ? 0.3 : 0);
    }
    PARAMETRES_GENERALITZACIO p = Parametres(PESOS_DECREIXENTS_5, 5, 100, 7);
    p.Simplifica = 1;
    p.TolSimplificacio = 0.2;
    Linia intermedi(l.size()), sortida(l.size());
    uint32_t n = 0;
    GeneralitzaLinia(sortida.data(), &n, intermedi.data(), l.data(), 10, nullptr, &p);
    EXPECT_EQ(7u, p.Opcions);
    // The first two and the last two vertices never move by smoothing.
    for (int i : {0, 1, 2, 3, 16, 17, 18, 19})
        EXPECT_EQ(l[i], intermedi[i]) << i;
    EXPECT_NEAR(0.3 * 0.4, intermedi[5], 1e-12);
    // The simplification removes what the smoothing flattened.
    EXPECT_LT(n, 10u);
    EXPECT_EQ(0, sortida[0]);
    EXPECT_EQ(9, sortida[2 * (n - 1)]);

    // Too short (4 vertices, or 5 closing on themselves) or not smoothing: copies.
    const Linia tancada = {0, 0, 1, 1, 2, 0, 1, -1, 0, 0};
    p.Simplifica = 0;
    for (uint32_t nv : {4u, 5u})
    {
        GeneralitzaLinia(sortida.data(), &n, intermedi.data(), tancada.data(), nv, nullptr, &p);
        EXPECT_EQ(nv, n);
        EXPECT_EQ(Linia(tancada.begin(), tancada.begin() + 2 * nv),
                  Linia(intermedi.begin(), intermedi.begin() + 2 * nv));
    }
    p.Suavitza = 0;
    GeneralitzaLinia(sortida.data(), &n, intermedi.data(), l.data(), 10, nullptr, &p);
    EXPECT_EQ(l, intermedi);
    EXPECT_EQ(l, sortida);
    // A failing smoothing (an even window) gives copies too.
    p.Suavitza = 1;
    p.NPesos = 4;
    GeneralitzaLinia(sortida.data(), &n, intermedi.data(), l.data(), 10, nullptr, &p);
    EXPECT_EQ(l, intermedi);
    EXPECT_EQ(7u, p.Opcions);
}
} // namespace
} // namespace kxtopogen

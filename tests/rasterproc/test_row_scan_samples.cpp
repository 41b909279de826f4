// Raster values at points (kind 7) and at vertices (kind 8) through the four kernels, over layers
// written by the library's writers and rows given as a caller gives them.
#include "hand_context.h"
#include "row_scan_fixture.h"

#include "img/kernel_bilinear.h"
#include "img/kernel_nearest.h"

#include "rasterproc/row_scan_samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace kxtira;

namespace kxtira_samples
{
const MALLA GRAELLA = {12, 10, 100, 200, 2};

struct MOSTREIG
{
    int resultat = -1;
    std::vector<double> valors;
    std::vector<uint32_t> n;
    std::vector<std::vector<double>> slots;
};

class MostrejaTiraFila : public TiraFilaTest
{
  protected:
    // Runs a reading scan over the grid with the raster given cell by cell (column, row).
    MOSTREIG Mostreja(const std::string &fitxer, int32_t op, uint32_t flags,
                      const std::function<double(int32_t, int32_t)> &raster,
                      const std::vector<uint32_t> &vertexs = {}, double inicial = 0)
    {
        MOSTREIG m;
        CONTEXT_TIRAFILA ctx;
        InicialitzaTiraFila(&ctx);
        DOC_RASTER d = DocMalla(GRAELLA);
        std::vector<double> fila(GRAELLA.columnes);
        if (ObreVectorTiraFilaAmbDocRaster(&ctx, fitxer.c_str(), &d) == 0)
        {
            ctx.operacio = op;
            ctx.flags = flags;
            ctx.fila = fila.data();
            m.resultat = ExecutaTiraFila(&ctx);
            for (uint32_t i = 0; m.resultat == 0 && i < ctx.n_objectes; i++)
                ctx.objectes[i].valor = inicial;
            for (int32_t r = 0; m.resultat == 0 && r < GRAELLA.files; r++)
            {
                for (int32_t c = 0; c < GRAELLA.columnes; c++)
                    fila[c] = raster(c, r);
                m.resultat = PreparaFilaTiraFila(&ctx, r);
            }
            for (uint32_t i = 0; m.resultat == 0 && i < ctx.n_objectes; i++)
            {
                m.valors.push_back(ctx.objectes[i].valor);
                m.n.push_back(ctx.objectes[i].n_celles);
                if (i < vertexs.size())
                {
                    const double *s = SlotsVertexsTiraFila(&ctx, &ctx.objectes[i]);
                    m.slots.emplace_back(s, s + vertexs[i]);
                }
            }
        }
        AlliberaTiraFila(&ctx);
        TancaVectorTiraFila(&ctx);
        return m;
    }
};

double Lineal(int32_t c, int32_t r)
{
    return 3.0 * c + 5.0 * r;
}

// Points on the lines between rows and columns and on the grid's edges, row by row by hand.
TEST(MostreigPunts, EachPointInOneRow)
{
    const std::vector<std::vector<double>> punts = {
        {1.5, 3.0}, // between rows 0 and 1: the southern row, 1
        {0.0, 2.5}, // western edge: sampled
        {4.0, 2.5}, // eastern edge: not sampled
        {2.0, 4.0}, // northern edge, on the line between columns 1 and 2: row 0, column 2
        {3.5, 0.0}, // southern edge: below the last row's band
    };
    for (FUNCIO_INTERPOLACIO nucli : {InterpolaVeiProperDouble, InterpolaBilinealDouble})
    {
        const bool proper = nucli == InterpolaVeiProperDouble;
        SCOPED_TRACE(proper);
        CONTEXT_MA m(4, 4, 1, 0, 0, TIRAFILA_MOSTRES_PUNTS, proper ? TF_10000 : TF_20000);
        m.ctx.tipus_objecte = OBJ_TIRAFILA_PNT;
        m.ctx.interpola = nucli;
        for (const auto &p : punts)
            m.Afegeix({p}, -7);
        DOC_RASTER w = m.doc;
        m.ctx.doc_finestra = &w;
        for (int32_t r = 0; r < 4; r++)
        {
            for (int32_t c = 0; c < 4; c++)
                m.fila[c] = 10 * r + c;
            // A one-row window: the nearest kernel's, and enough for the bilinear one on a
            // row whose values do not change from row to row within it.
            w.rows = 1;
            w.min_Y = YInferiorFilaTiraFila(&m.doc, r);
            w.max_Y = w.min_Y + 1;
            m.ctx.inici_finestra = m.fila.data();
            EXPECT_EQ(0, MostrejaPuntsFila(&m.ctx, r));
        }
        std::vector<uint32_t> n;
        for (const OBJECTE_TIRAFILA &o : m.objectes)
            n.push_back(o.n_celles);
        EXPECT_EQ(std::vector<uint32_t>({1, 1, 0, 1, 0}), n);
        if (proper)
        {
            EXPECT_EQ(11, m.objectes[0].valor);
            EXPECT_EQ(10, m.objectes[1].valor);
            EXPECT_EQ(2, m.objectes[3].valor);
        }
        else
            EXPECT_NEAR(11, m.objectes[0].valor, 1e-9);
        EXPECT_EQ(-7, m.objectes[2].valor);
        m.ctx.doc_finestra = nullptr;
    }
}

TEST_F(MostrejaTiraFila, PointsThroughTheKernels)
{
    // Column and row in the grid's pixels (cell 2 from (100, 200), 10 rows).
    auto P = [](double u, double v) { return PUNT_2D{100 + 2 * u, 200 + 2 * (10 - v)}; };
    const std::vector<PUNT_2D> punts = {
        P(3.3, 4.6),   // inside
        P(5.2, 3.0),   // on the line between rows 2 and 3: the southern row, 3
        P(0.01, 6.5),  // next to the western edge
        P(7.7, 0.01),  // next to the northern edge
        P(6.5, 8.5),   // cell without data
        P(11.99, 9.9), // the south-east corner cell
    };
    EscriuPunts(Nom("m.pnt"), punts);
    auto Raster = [](int32_t c, int32_t r) { return c == 6 && r == 8 ? ValorNoDadaRaster : Lineal(c, r); };

    const MOSTREIG proper = Mostreja(Nom("m.pnt"), TIRAFILA_MOSTRES_PUNTS, TF_10000, Raster);
    ASSERT_EQ(0, proper.resultat);
    EXPECT_EQ(std::vector<double>(
                  {Lineal(3, 4), Lineal(5, 3), Lineal(0, 6), Lineal(7, 0), ValorNoDadaRaster, Lineal(11, 9)}),
              proper.valors);
    EXPECT_EQ(std::vector<uint32_t>({1, 1, 1, 1, 1, 1}), proper.n);

    // Bilinear between the cell centres of a linear raster is the plane itself, extrapolated
    // beyond the outer centres.
    const MOSTREIG bilineal = Mostreja(Nom("m.pnt"), TIRAFILA_MOSTRES_PUNTS, TF_20000, Lineal);
    ASSERT_EQ(0, bilineal.resultat);
    ASSERT_EQ(punts.size(), bilineal.valors.size());
    for (size_t i = 0; i < punts.size(); i++)
    {
        const double u = (punts[i].x - 100) / 2, v = 10 - (punts[i].y - 200) / 2;
        EXPECT_NEAR(3 * (u - 0.5) + 5 * (v - 0.5), bilineal.valors[i], 1e-9) << i;
    }

    // 4 x 4 away from the borders follows a smooth raster closely (within 0.05 on a range of 20).
    auto Suau = [](int32_t c, int32_t r) { return 100 + 10 * std::sin(0.3 * c) * std::cos(0.25 * r); };
    const MOSTREIG cubic = Mostreja(Nom("m.pnt"), TIRAFILA_MOSTRES_PUNTS, TF_40000, Suau);
    ASSERT_EQ(0, cubic.resultat);
    for (size_t i : {0u, 1u})
    {
        const double u = (punts[i].x - 100) / 2 - 0.5, v = 10 - (punts[i].y - 200) / 2 - 0.5;
        EXPECT_NEAR(100 + 10 * std::sin(0.3 * u) * std::cos(0.25 * v), cubic.valors[i], 0.05) << i;
    }
    const MOSTREIG m1 = Mostreja(Nom("m.pnt"), TIRAFILA_MOSTRES_PUNTS, TF_80000, Lineal);
    ASSERT_EQ(0, m1.resultat);
    EXPECT_EQ(std::vector<uint32_t>({1, 1, 1, 1, 1, 1}), m1.n);
}

TEST_F(MostrejaTiraFila, VerticesOfArcsAndRings)
{
    auto P = [](double u, double v) { return PUNT_2D{100 + 2 * u, 200 + 2 * (10 - v)}; };
    // An arc with a vertex outside the grid and one on a cell without data; a closed ring.
    std::vector<ARC_PROVA> arcs = {
        {{P(1.5, 1.5), P(4.5, 2.5), P(-3, 2.5), P(6.5, 8.5)}, {}},
        {{P(2.5, 6.5), P(8.5, 6.5), P(8.5, 9.5), P(2.5, 6.5)}, {}},
    };
    EscriuArcs(Nom("v.arc"), arcs);
    EscriuDoc(Nom("v.arc"));
    auto Raster = [](int32_t c, int32_t r) { return c == 6 && r == 8 ? ValorNoDadaRaster : Lineal(c, r); };
    const MOSTREIG m = Mostreja(Nom("v.arc"), TIRAFILA_MOSTRES_VERTEXS, TF_10000, Raster, {4, 4});
    ASSERT_EQ(0, m.resultat);
    ASSERT_EQ(2u, m.slots.size());
    EXPECT_EQ(std::vector<double>({Lineal(1, 1), Lineal(4, 2), -1e300, -1e300}), m.slots[0]);
    EXPECT_EQ(std::vector<double>({Lineal(2, 6), Lineal(8, 6), Lineal(8, 9), Lineal(2, 6)}), m.slots[1]);
    EXPECT_EQ(3u, m.n[0]);
    EXPECT_EQ(4u, m.n[1]);
}

TEST_F(MostrejaTiraFila, ClosingVertexOfAPolygonRingCopiesTheFirst)
{
    auto P = [](double u, double v) { return PUNT_2D{100 + 2 * u, 200 + 2 * (10 - v)}; };
    // The ring's first vertex lies on a cell without data: its closing vertex keeps the missing
    // height too, taken from the first vertex's slot.
    std::vector<PUNT_2D> anell = {P(6.5, 8.5), P(9.5, 8.5), P(9.5, 5.5), P(6.5, 8.5)};
    EscriuArcs(Nom("r.arc"), {{anell, {}}});
    EscriuPoligons(Nom("r.pol"), {{{{0x07, 0}}, 1}, {{{0x07, 0}}, 1}}, {{anell, {}}}, "r.arc");
    EscriuDoc(Nom("r.pol"));
    auto Raster = [](int32_t c, int32_t r) { return c == 6 && r == 8 ? ValorNoDadaRaster : Lineal(c, r); };
    const MOSTREIG m = Mostreja(Nom("r.pol"), TIRAFILA_MOSTRES_VERTEXS, TF_10000, Raster, {4});
    ASSERT_EQ(0, m.resultat);
    ASSERT_EQ(1u, m.slots.size());
    EXPECT_EQ(-1e300, m.slots[0][0]);
    // The polygon reader may give the ring in either direction.
    EXPECT_EQ(Lineal(9, 8) + Lineal(9, 5), m.slots[0][1] + m.slots[0][2]);
    EXPECT_EQ(Lineal(9, 8) * Lineal(9, 5), m.slots[0][1] * m.slots[0][2]);
    EXPECT_EQ(-1e300, m.slots[0][3]);
    EXPECT_EQ(4u, m.n[0]);
}
} // namespace

#include <fstream>
#include <sstream>

namespace kxtira_samples
{
// Samples at random points of a random float raster against gdallocationinfo (nearest) and
// scipy's map_coordinates (bilinear), tests/rasterproc/sample_check.py.
TEST_F(MostrejaTiraFila, PointsAsGdalAndScipy)
{
    if (!TeEina("gdallocationinfo")) GTEST_SKIP() << "gdallocationinfo (gdal-bin) is not installed";
    const std::string script = KX_SOURCE_DIR "/tests/rasterproc/sample_check.py";
    int codi = -1;
    Executa({"/usr/bin/python3", script, "gen", dir.string(), "3"}, &codi);
    ASSERT_EQ(0, codi);
    const int32_t cols = 40, files = 30;
    std::vector<float> raster(static_cast<size_t>(cols) * files);
    {
        std::ifstream f(dir / "ras.bin", std::ios::binary);
        // Little-endian float32, as the library reads binary files on this platform.
        f.read(reinterpret_cast<char *>(raster.data()), static_cast<std::streamsize>(raster.size() * 4));
        ASSERT_TRUE(f.good());
    }
    std::vector<PUNT_2D> punts;
    {
        std::ifstream f(dir / "points.txt");
        PUNT_2D p;
        while (f >> p.x >> p.y)
            punts.push_back(p);
    }
    ASSERT_EQ(60u, punts.size());
    EscriuPunts(Nom("s.pnt"), punts);
    auto Mostra = [&](uint32_t flags)
    {
        std::vector<double> r(punts.size(), 0);
        CONTEXT_TIRAFILA ctx;
        InicialitzaTiraFila(&ctx);
        DOC_RASTER d = DocMalla({cols, files, 100, 200, 2, "real"});
        std::vector<double> fila(cols);
        EXPECT_EQ(0, ObreVectorTiraFilaAmbDocRaster(&ctx, Nom("s.pnt").c_str(), &d));
        ctx.operacio = TIRAFILA_MOSTRES_PUNTS;
        ctx.flags = flags;
        ctx.fila = fila.data();
        EXPECT_EQ(0, ExecutaTiraFila(&ctx));
        for (int32_t f = 0; f < files; f++)
        {
            for (int32_t c = 0; c < cols; c++)
                fila[c] = raster[static_cast<size_t>(f) * cols + c];
            EXPECT_EQ(0, PreparaFilaTiraFila(&ctx, f));
        }
        for (uint32_t i = 0; i < ctx.n_objectes; i++)
            r[ctx.objectes[i].referencia] = ctx.objectes[i].valor;
        EXPECT_EQ(punts.size(), ctx.n_objectes);
        AlliberaTiraFila(&ctx);
        TancaVectorTiraFila(&ctx);
        return r;
    };
    const std::vector<double> proper = Mostra(TF_10000), bilineal = Mostra(TF_20000);
    std::string ours;
    for (size_t i = 0; i < punts.size(); i++)
    {
        char l[96];
        snprintf(l, sizeof l, "%.17g %.17g\n", proper[i], bilineal[i]);
        ours += l;
    }
    EscriuText(Nom("ours.txt"), ours);
    const std::string sortida = Executa({"/usr/bin/python3", script, "check", dir.string()}, &codi);
    ASSERT_EQ(0, codi) << sortida;
    std::istringstream s(sortida);
    std::string nom, estat;
    long diferents, n;
    int linies = 0;
    while (s >> nom >> estat >> diferents >> n)
    {
        EXPECT_EQ("OK", estat) << nom << ": " << diferents << " points differ";
        EXPECT_EQ(60, n) << nom;
        linies++;
    }
    EXPECT_EQ(2, linies) << sortida;
    EXPECT_TRUE(Caixes().empty());
}
} // namespace

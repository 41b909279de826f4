// The collectors of the zonal statistics: class counts in first-met order, value lists that grow,
// the centre rule of their walkers, and polygons and arcs gathered over whole scans.
#include "hand_context.h"

#include "rasterproc/row_scan_polygons.h"
#include "rasterproc/row_scan_zonal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace kxtira;

namespace kxtira_zonal
{
using CLASSES = std::vector<std::pair<double, uint32_t>>;

CLASSES Classes(const OBJECTE_TIRAFILA &o)
{
    CLASSES r;
    const CLASSE_TIRAFILA *c = static_cast<const CLASSE_TIRAFILA *>(o.acumulador);
    for (uint32_t k = 0; k < o.n_celles; k++)
        r.push_back({c[k].valor, c[k].n});
    return r;
}

TEST(ZonalCollectors, ClassCounterAndValueWriter)
{
    std::vector<CLASSE_TIRAFILA> c(4);
    uint32_t n = 0;
    for (double v : {7.0, 7.0, ValorNoDadaRaster, 9.0, 7.0 + 1e-15, -2.9000000001e301})
        ComptaValorClasse(c.data(), &n, v);
    ASSERT_EQ(2u, n);
    EXPECT_EQ(7, c[0].valor);
    EXPECT_EQ(3u, c[0].n);
    EXPECT_EQ(9, c[1].valor);
    EXPECT_EQ(1u, c[1].n);
    double slot = 5;
    EXPECT_EQ(0, GuardaValorLlista(&slot, ValorNoDadaRaster));
    EXPECT_EQ(5, slot);
    EXPECT_NE(0, GuardaValorLlista(&slot, -HUGE_VAL));
    EXPECT_EQ(-HUGE_VAL, slot);
}

// A row of raster values walked with crossings given by hand.
struct FILA_ZONAL
{
    CONTEXT_MA m;
    std::vector<TALL_TIRAFILA> t;
    OBJECTE_TIRAFILA *o;
    FILA_ZONAL(const std::vector<double> &valors, const std::vector<double> &xs, bool classes)
        : m(static_cast<int32_t>(valors.size()), 1, 1, 0, 0, TIRAFILA_ZONAL_POLIGONS, 0)
    {
        m.fila = valors;
        m.ctx.fila = m.fila.data();
        o = &m.Afegeix({{0, 0}});
        if (classes)
        {
            o->acumulador = calloc(256, sizeof(CLASSE_TIRAFILA));
            o->capacitat_acumulador = 256;
        }
        else
        {
            // A list sized too small on purpose: it must grow.
            o->acumulador = calloc(1, sizeof(double));
            o->capacitat_acumulador = 1;
        }
        for (double x : xs)
            t.push_back({x, 0, 0});
        m.ctx.talls = t.data();
        m.ctx.n_talls = static_cast<uint32_t>(t.size());
    }
    ~FILA_ZONAL()
    {
        m.ctx.talls = nullptr;
        free(o->acumulador);
    }
    std::vector<double> Valors() const
    {
        const double *v = static_cast<const double *>(o->acumulador);
        return std::vector<double>(v, v + o->n_celles);
    }
};

TEST(ZonalCollectors, CentreRuleOfTheWalkers)
{
    const std::vector<double> fila = {1, 2, 3, 4, 5, 6, 7, 8};
    struct CAS
    {
        const char *nom;
        std::vector<double> xs;
        int32_t paritat;
        std::vector<double> esperat;
    } casos[] = {
        // A crossing on a centre counts as passed; one on an edge belongs to the cell east of it.
        {"on centre", {1.5, 4.5}, 0, {2, 3, 4}},
        {"on edges", {2, 5}, 0, {3, 4, 5}},
        {"starts inside", {2.2}, 1, {1, 2}},
        {"two spans", {0.2, 1.2, 5.6, 7.6}, 0, {1, 7, 8}},
        {"no crossing inside", {}, 1, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        FILA_ZONAL z(fila, c.xs, false);
        EXPECT_EQ(0, AcumulaFilaValors(&z.m.ctx, z.o, c.paritat, GuardaValorLlista));
        EXPECT_EQ(c.esperat, z.Valors());
        EXPECT_GE(z.o->capacitat_acumulador, z.o->n_celles);
    }
}

TEST(ZonalCollectors, ClassesInFirstMetOrderAndCellsWithoutData)
{
    FILA_ZONAL z({5, 7, 7, ValorNoDadaRaster, 9, 7, 3}, {1.1, 6.2}, true);
    EXPECT_EQ(0, AcumulaFilaClasses(&z.m.ctx, z.o, 0, ComptaValorClasse));
    EXPECT_EQ(CLASSES({{7, 3}, {9, 1}}), Classes(*z.o));
    FILA_ZONAL v({5, 7, ValorNoDadaRaster, 2.5}, {0.1, 3.9}, false);
    EXPECT_EQ(0, AcumulaFilaValors(&v.m.ctx, v.o, 0, GuardaValorLlista));
    EXPECT_EQ(std::vector<double>({5, 7, 2.5}), v.Valors());
}

TEST(ZonalCollectors, PolygonRowsGatherWholeRowsAndSpans)
{
    // Kind 10 with value lists: a polygon that covers row 0 whole and a span of row 1.
    CONTEXT_MA m(4, 2, 1, 0, 0, TIRAFILA_ZONAL_POLIGONS, 0);
    m.ctx.escriu_cella = GuardaValorLlista;
    m.ctx.recorre_trams = AcumulaFilaValors;
    OBJECTE_TIRAFILA &o = m.Afegeix({{-1, 0.6, -1, 3, 9, 3, 9, 0.6, 2.2, 0.6, 2.2, 0, 1.2, 0, 1.2, 0.6, -1, 0.6}});
    o.acumulador = calloc(1, sizeof(double));
    o.capacitat_acumulador = 1;
    for (int32_t f = 0; f < 2; f++)
    {
        for (int32_t c = 0; c < 4; c++)
            m.fila[c] = 10 * f + c;
        ASSERT_EQ(0, OmplePoligonsFila(&m.ctx, f));
    }
    const double *v = static_cast<const double *>(o.acumulador);
    EXPECT_EQ(std::vector<double>({0, 1, 2, 3, 11}), std::vector<double>(v, v + o.n_celles));
    free(o.acumulador);
    o.acumulador = nullptr;
}
} // namespace

#include "row_scan_fixture.h"

namespace kxtira_zonal
{
class ZonalLinies : public TiraFilaTest
{
  protected:
    // Kind 11 over an arc layer and a raster of `tipus` with the value 10 r + c; the gathered
    // values of each object, sorted.
    // With `rang`, each object's highest and lowest height as well (heights mode).
    std::vector<std::vector<double>> Recull(const char *tipus, uint32_t flags,
                                            std::vector<std::pair<double, double>> *rang = nullptr)
    {
        std::vector<std::vector<double>> r;
        CONTEXT_TIRAFILA ctx;
        InicialitzaTiraFila(&ctx);
        DOC_RASTER d = DocMalla({8, 8, 0, 0, 1, tipus});
        std::vector<double> fila(8);
        EXPECT_EQ(0, ObreVectorTiraFilaAmbDocRaster(&ctx, Nom("l.arc").c_str(), &d));
        ctx.operacio = TIRAFILA_ZONAL_LINIES;
        ctx.flags = flags;
        ctx.fila = fila.data();
        EXPECT_EQ(0, ExecutaTiraFila(&ctx));
        for (int32_t f = 0; f < 8; f++)
        {
            for (int32_t c = 0; c < 8; c++)
                fila[c] = f == 6 && c == 6 ? ValorNoDadaRaster : 10.0 * f + c + (strcmp(tipus, "real") == 0 ? 0.5 : 0);
            EXPECT_EQ(0, PreparaFilaTiraFila(&ctx, f));
        }
        for (uint32_t i = 0; i < ctx.n_objectes; i++)
        {
            const OBJECTE_TIRAFILA &o = ctx.objectes[i];
            std::vector<double> v;
            if (EsTipusComptatPerClassesTiraFila(ctx.doc_raster->type_code) && !(flags & TF_LLISTES_VALORS))
            {
                const CLASSE_TIRAFILA *k = static_cast<const CLASSE_TIRAFILA *>(o.acumulador);
                for (uint32_t j = 0; j < o.n_celles; j++)
                    for (uint32_t m = 0; m < k[j].n; m++)
                        v.push_back(k[j].valor);
            }
            else
            {
                const double *k = static_cast<const double *>(o.acumulador);
                v.assign(k, k + o.n_celles);
            }
            std::sort(v.begin(), v.end());
            r.push_back(v);
            if (rang) rang->emplace_back(o.valor, o.valor2);
        }
        AlliberaTiraFila(&ctx);
        TancaVectorTiraFila(&ctx);
        return r;
    }
};

TEST_F(ZonalLinies, ArcsOverByteAndRealRasters)
{
    // A horizontal arc along row 2 from column 1 to 5, and a vertical one down column 6 that
    // crosses the cell without data of row 6. The cell of an arc's first vertex is left to the arc
    // that ends there (the lines' statistics count a node once).
    EscriuArcs(Nom("l.arc"), {{{{1.5, 5.5}, {5.5, 5.5}}, {}}, {{{6.5, 7.5}, {6.5, 0.5}}, {}}});
    EscriuDoc(Nom("l.arc"));
    const std::vector<double> fila2 = {22, 23, 24, 25}, columna6 = {16, 26, 36, 46, 56, 76};
    for (uint32_t flags : {TF_10000, TF_10000 | TF_LLISTES_VALORS})
    {
        SCOPED_TRACE(flags);
        const auto b = Recull("byte", flags);
        ASSERT_EQ(2u, b.size());
        EXPECT_EQ(fila2, b[0]);
        EXPECT_EQ(columna6, b[1]);
    }
    const auto r = Recull("real", TF_10000);
    ASSERT_EQ(2u, r.size());
    EXPECT_EQ(std::vector<double>({22.5, 23.5, 24.5, 25.5}), r[0]);
    EXPECT_EQ(6u, r[1].size());
    EXPECT_TRUE(Caixes().empty());
}

// Heights mode: each arc's height range inside the grid (a first vertex's height included, a
// missing height left out, arcs leaving the grid measured up to its last cell centre) and the
// values of its vertices' cells, against tests/rasterproc/line_heights_check.py.
TEST_F(ZonalLinies, HeightRangesOfArcsAsNumpy)
{
    const double NZ = -1e300;
    const std::vector<ARC_PROVA> arcs = {
        {{{4.5, 5.5}, {12.5, 5.5}}, {10, 90}},                           // leaves by the east edge
        {{{2.5, 3.2}, {2.5, 11.2}}, {5, -3}},                             // leaves by the north edge
        {{{1.2, 1.3}, {3.7, 3.8}, {6.3, 1.1}, {6.6, 6.4}}, {7, NZ, 2, 12}}, // a missing height, no data
        {{{0.5, 0.5}, {1.5, 1.7}}, {NZ, NZ}},                            // no height at all
        {{{7.9, 0.2}, {0.3, 0.2}, {0.3, 7.7}}, {-4, 4, 20}}};            // along two edges
    EscriuArcs(Nom("l.arc"), arcs);
    EscriuDoc(Nom("l.arc"));
    {
        std::ofstream f(dir / "arcs.txt");
        f.precision(17);
        for (const ARC_PROVA &a : arcs)
        {
            for (size_t i = 0; i < a.vertexs.size(); i++)
                f << a.vertexs[i].x << ' ' << a.vertexs[i].y << ' ' << a.z[i] << ' ';
            f << '\n';
        }
    }
    int codi = -1;
    std::istringstream esperat(Executa(
        {"/usr/bin/python3", KX_SOURCE_DIR "/tests/rasterproc/line_heights_check.py", (dir / "arcs.txt").string()},
        &codi));
    ASSERT_EQ(0, codi);
    std::vector<std::vector<double>> linies;
    for (std::string l; std::getline(esperat, l);)
    {
        std::istringstream s(l);
        linies.emplace_back(std::istream_iterator<double>(s), std::istream_iterator<double>());
    }
    ASSERT_EQ(arcs.size(), linies.size());
    for (uint32_t flags : {TF_ALCADES, TF_ALCADES | TF_LLISTES_VALORS})
    {
        SCOPED_TRACE(flags);
        std::vector<std::pair<double, double>> rang;
        const auto v = Recull("byte", flags, &rang);
        ASSERT_EQ(arcs.size(), v.size());
        for (size_t i = 0; i < arcs.size(); i++)
        {
            SCOPED_TRACE(i);
            EXPECT_NEAR(linies[i][0], rang[i].first, 1e-9 * std::fmax(1, std::fabs(linies[i][0])));
            EXPECT_NEAR(linies[i][1], rang[i].second, 1e-9 * std::fmax(1, std::fabs(linies[i][1])));
            EXPECT_EQ(std::vector<double>(linies[i].begin() + 2, linies[i].end()), v[i]);
        }
    }
    EXPECT_TRUE(Caixes().empty());
}
} // namespace

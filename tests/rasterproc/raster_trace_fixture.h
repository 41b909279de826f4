// Common ground of the raster-to-vector tests: a grid of cells given in memory, traced line by
// line as the conversion does (framed by no-data), and the checks every traced result must pass:
// each crack between cells of different regions lies on exactly one arc, each arc's side values
// are those of the cells on its left and right, and V - E + F = 1 + C.
#pragma once

#include "kx_test_folder.h"

#include "img/row_nodata.h"
#include "rasterproc/raster_to_vector.h"
#include "rasterproc/raster_trace_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <tuple>
#include <set>
#include <numeric>
#include <string>
#include <vector>

namespace kxrv
{
const double ND = ValorNoDadaRaster;

// n bands of rows x columns cells, band after band, row 0 (north) first.
struct GRAELLA
{
    int32_t columnes = 0, files = 0;
    uint32_t n_bandes = 1;
    std::vector<double> celles;
    double Valor(uint32_t b, int32_t f, int32_t c) const
    {
        if (f < 0 || c < 0 || f >= files || c >= columnes) return ND;
        return celles[(static_cast<size_t>(b) * files + f) * columnes + c];
    }
};

inline GRAELLA Graella(const std::vector<std::vector<double>> &files)
{
    GRAELLA g;
    g.files = static_cast<int32_t>(files.size());
    g.columnes = static_cast<int32_t>(files[0].size());
    for (const auto &f : files)
        g.celles.insert(g.celles.end(), f.begin(), f.end());
    return g;
}

struct TRACAT
{
    int resultat = -1;
    std::vector<REGISTRE_ARC> arcs;
    std::vector<std::vector<PUNT_2D>> vertexs;
    std::vector<NODE_TRACAT> nodes;
    std::vector<double> costats;
    ENVOLUPANT env_nodes{};
};

inline bool Iguals(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Traces the grid (origin 0,0, cell 1 x 2 unless given) into `arcs_path`.
inline TRACAT Traca(const GRAELLA &g, const std::string &arcs_path, uint32_t opcions = 0, double cx = 1.0,
                    double cy = 2.0)
{
    TRACAT t;
    CONTEXT_RASTER_A_VECTOR ctx{};
    ctx.n_bandes = g.n_bandes;
    ctx.opcions = opcions;
    ctx.columnes = g.columnes;
    ctx.files = g.files;
    ctx.cella_x = cx;
    ctx.cella_y = cy;
    ctx.amplada_fila = g.columnes + 2;
    ctx.propietat_equidistant = RV_SENSE_MESURES_ELLIPSOIDALS;
    ctx.f_arcs = fopen(arcs_path.c_str(), "w+b");
    EXPECT_NE(nullptr, ctx.f_arcs);
    if (!ctx.f_arcs) return t;
    // The side values go to their own file as the arcs are made.
    const std::string valors_path = arcs_path + ".val";
    ctx.f_valors = fopen(valors_path.c_str(), "wb");
    ctx.nom_valors = strdup(valors_path.c_str());
    EXPECT_NE(nullptr, ctx.f_valors);
    std::vector<std::vector<double>> a(g.n_bandes), b(g.n_bandes);
    std::vector<double *> pa(g.n_bandes), pb(g.n_bandes);
    for (uint32_t k = 0; k < g.n_bandes; k++)
    {
        a[k].assign(g.columnes + 2, ND);
        b[k].assign(g.columnes + 2, ND);
        pa[k] = a[k].data();
        pb[k] = b[k].data();
    }
    double **anterior = pa.data(), **actual = pb.data();
    t.resultat = IniciaTracat(&ctx);
    for (int32_t r = 0; r <= g.files && t.resultat == 0; r++)
    {
        for (uint32_t k = 0; k < g.n_bandes; k++)
            for (int32_t c = 0; c < g.columnes; c++)
                actual[k][c + 1] = g.Valor(k, r, c);
        ctx.fila_anterior = anterior;
        ctx.fila_actual = actual;
        t.resultat = TracaFronteresFila(&ctx, r);
        std::swap(anterior, actual);
    }
    if (t.resultat == 0) t.resultat = AcabaTracat(&ctx);
    // The records as the files' writing makes them from what the tracing kept.
    if (t.resultat == 0 && ctx.n_arcs) t.resultat = CompletaRegistresArcs(&ctx);
    if (t.resultat == 0)
    {
        fflush(ctx.f_arcs);
        t.arcs.assign(ctx.arcs, ctx.arcs + ctx.n_arcs);
        // The node records from the tracing's node work file, in node order.
        EXPECT_EQ(0, RebobinaNodesTracats(&ctx));
        t.nodes.resize(ctx.n_nodes);
        for (NODE_TRACAT &n : t.nodes)
            EXPECT_EQ(0, LlegeixNodeTracat(&ctx, &n));
        t.costats.assign(2 * static_cast<size_t>(ctx.n_arcs) * g.n_bandes, 0.0);
        FILE *fv = fopen(valors_path.c_str(), "rb");
        EXPECT_NE(nullptr, fv);
        if (fv)
        {
            EXPECT_EQ(t.costats.size(), fread(t.costats.data(), sizeof(double), t.costats.size(), fv));
            EXPECT_EQ(EOF, fgetc(fv)) << "more side values than arcs";
            fclose(fv);
        }
        t.env_nodes = ctx.env_nodes;
        std::vector<PUNT_2D> tots(ctx.offset_vertexs / sizeof(PUNT_2D));
        fseek(ctx.f_arcs, 0, SEEK_SET);
        EXPECT_EQ(tots.size(), fread(tots.data(), sizeof(PUNT_2D), tots.size(), ctx.f_arcs));
        for (const REGISTRE_ARC &arc : t.arcs)
        {
            const size_t i = arc.offset_vertexs / sizeof(PUNT_2D);
            EXPECT_LE(i + arc.n_vertexs, tots.size());
            if (i + arc.n_vertexs > tots.size()) break;
            t.vertexs.emplace_back(tots.begin() + static_cast<long>(i),
                                   tots.begin() + static_cast<long>(i + arc.n_vertexs));
        }
    }
    ctx.fila_anterior = ctx.fila_actual = nullptr;
    AlliberaTracat(&ctx);
    EXPECT_FALSE(std::filesystem::exists(valors_path)) << "the side values' work file outlived the tracing";
    return t;
}

// Whether cells a and b (row, column in the grid; outside is no-data) lie in different regions.
inline bool Diferents(const GRAELLA &g, uint32_t opcions, int32_t fa, int32_t ca, int32_t fb, int32_t cb)
{
    for (uint32_t k = 0; k < g.n_bandes; k++)
    {
        const double a = g.Valor(k, fa, ca), b = g.Valor(k, fb, cb);
        if (opcions & RV_CONTORN_NODATA)
        {
            if ((a == ND) != (b == ND)) return true;
        }
        else if (!Iguals(a, b))
            return true;
    }
    return false;
}

// Every check of a traced result against its grid (cell 1 x 2, origin 0,0).
inline void ComprovaTracat(const GRAELLA &g, const TRACAT &t, uint32_t opcions = 0)
{
    ASSERT_EQ(0, t.resultat);
    const double cx = 1.0, cy = 2.0;
    // Unit cracks: key (kind, i, j): 0 a horizontal crack on line i from column j, 1 a vertical
    // crack at column line j over row i.
    // One flag per unit crack: kind (0 horizontal, 1 vertical), line or row from -1, column from -1.
    const size_t AW = static_cast<size_t>(g.columnes) + 3, AH = static_cast<size_t>(g.files) + 3;
    std::vector<uint8_t> cobertes(2 * AW * AH);
    size_t n_cobertes = 0;
    for (size_t a = 0; a < t.arcs.size(); a++)
    {
        const auto &v = t.vertexs[a];
        ASSERT_GE(v.size(), 2u);
        ASSERT_LT(t.arcs[a].node_ini, t.nodes.size());
        ASSERT_LT(t.arcs[a].node_fi, t.nodes.size());
        // The record's envelope and length are those of the arc's own vertices.
        ENVOLUPANT e{v[0].x, v[0].x, v[0].y, v[0].y};
        double longitud = 0;
        for (size_t i = 1; i < v.size(); i++)
        {
            e.MinX = std::min(e.MinX, v[i].x);
            e.MaxX = std::max(e.MaxX, v[i].x);
            e.MinY = std::min(e.MinY, v[i].y);
            e.MaxY = std::max(e.MaxY, v[i].y);
            longitud += std::hypot(v[i].x - v[i - 1].x, v[i].y - v[i - 1].y);
        }
        EXPECT_EQ(0, memcmp(&e, &t.arcs[a].envolupant, sizeof e)) << "arc " << a;
        EXPECT_DOUBLE_EQ(longitud, t.arcs[a].longitud) << "arc " << a;
        for (size_t i = 1; i < v.size(); i++)
        {
            const PUNT_2D p = v[i - 1], q = v[i];
            ASSERT_TRUE(p.x == q.x || p.y == q.y) << "arc " << a << " vertex " << i;
            ASSERT_FALSE(p.x == q.x && p.y == q.y) << "arc " << a << " repeats vertex " << i;
            const double dx = (q.x > p.x) - (q.x < p.x), dy = (q.y > p.y) - (q.y < p.y);
            const int n =
                static_cast<int>(std::lround(std::fabs(q.x - p.x) / cx + std::fabs(q.y - p.y) / cy));
            for (int s = 0; s < n; s++)
            {
                const double mx = p.x + dx * cx * (s + 0.5), my = p.y + dy * cy * (s + 0.5);
                // Left of the direction of travel (dx, dy): (-dy, dx).
                const double lx = mx - dy * cx * 0.5, ly = my + dx * cy * 0.5;
                const double rx = mx + dy * cx * 0.5, ry = my - dx * cy * 0.5;
                const int32_t lc = static_cast<int32_t>(std::floor(lx / cx)),
                              rc = static_cast<int32_t>(std::floor(rx / cx));
                const int32_t lf = g.files - 1 - static_cast<int32_t>(std::floor(ly / cy));
                const int32_t rf = g.files - 1 - static_cast<int32_t>(std::floor(ry / cy));
                ASSERT_TRUE(Diferents(g, opcions, lf, lc, rf, rc)) << "arc " << a << " between equal cells";
                for (uint32_t k = 0; k < g.n_bandes; k++)
                {
                    const double el = (opcions & RV_CONTORN_NODATA) ? 1.0 : g.Valor(k, lf, lc);
                    const double er = (opcions & RV_CONTORN_NODATA) ? 1.0 : g.Valor(k, rf, rc);
                    ASSERT_TRUE(Iguals(el, t.costats[(a * g.n_bandes + k) * 2])) << "left side of arc " << a;
                    ASSERT_TRUE(Iguals(er, t.costats[(a * g.n_bandes + k) * 2 + 1]))
                        << "right side of arc " << a;
                }
                const long i = dy == 0 ? g.files - std::lround(my / cy)
                                       : g.files - 1 - static_cast<long>(std::floor(my / cy));
                const long j = dy == 0 ? static_cast<long>(std::floor(mx / cx)) : std::lround(mx / cx);
                ASSERT_TRUE(i >= -1 && i <= g.files && j >= -1 && j <= g.columnes) << "arc " << a;
                uint8_t &clau = cobertes[(dy == 0 ? 0 : AW * AH) + static_cast<size_t>(i + 1) * AW +
                                         static_cast<size_t>(j + 1)];
                ASSERT_EQ(0, clau++) << "crack covered twice by arc " << a;
                n_cobertes++;
            }
        }
    }
    // Every crack between different regions is covered.
    size_t esquerdes = 0;
    for (int32_t f = -1; f <= g.files; f++)
        for (int32_t c = -1; c <= g.columnes; c++)
        {
            if (c < g.columnes && Diferents(g, opcions, f, c, f, c + 1)) esquerdes++;
            if (f < g.files && Diferents(g, opcions, f, c, f + 1, c)) esquerdes++;
        }
    ASSERT_EQ(esquerdes, n_cobertes);
    // V - E + F = 1 + C; F counts the 4-connected regions of the framed grid.
    const int32_t W = g.columnes + 2, H = g.files + 2;
    std::vector<int> pare(static_cast<size_t>(W) * H);
    std::iota(pare.begin(), pare.end(), 0);
    auto arrel = [&](int x)
    {
        while (pare[x] != x)
            x = pare[x] = pare[pare[x]];
        return x;
    };
    for (int32_t f = 0; f < H; f++)
        for (int32_t c = 0; c < W; c++)
        {
            if (c + 1 < W && !Diferents(g, opcions, f - 1, c - 1, f - 1, c))
                pare[arrel(f * W + c)] = arrel(f * W + c + 1);
            if (f + 1 < H && !Diferents(g, opcions, f - 1, c - 1, f, c - 1))
                pare[arrel(f * W + c)] = arrel((f + 1) * W + c);
        }
    size_t F = 0;
    for (int i = 0; i < W * H; i++)
        F += arrel(i) == i;
    std::vector<int> comp(t.nodes.size());
    std::iota(comp.begin(), comp.end(), 0);
    auto arrel_n = [&](int x)
    {
        while (comp[x] != x)
            x = comp[x] = comp[comp[x]];
        return x;
    };
    for (const REGISTRE_ARC &arc : t.arcs)
        comp[arrel_n(static_cast<int>(arc.node_ini))] = arrel_n(static_cast<int>(arc.node_fi));
    size_t C = 0;
    for (size_t i = 0; i < comp.size(); i++)
        C += arrel_n(static_cast<int>(i)) == static_cast<int>(i);
    EXPECT_EQ(static_cast<long>(t.nodes.size()) - static_cast<long>(t.arcs.size()) + static_cast<long>(F),
              1 + static_cast<long>(C));
    // Each node lists exactly the arcs that end there.
    std::vector<std::vector<uint32_t>> extrems(t.nodes.size());
    for (uint32_t a = 0; a < t.arcs.size(); a++)
    {
        extrems[t.arcs[a].node_ini].push_back(a);
        if (t.arcs[a].node_fi != t.arcs[a].node_ini) extrems[t.arcs[a].node_fi].push_back(a);
    }
    for (size_t n = 0; n < t.nodes.size(); n++)
    {
        std::vector<uint32_t> llista(t.nodes[n].arcs, t.nodes[n].arcs + t.nodes[n].n_arcs);
        EXPECT_EQ(extrems[n], llista) << "node " << n;
    }
}
} // namespace kxrv

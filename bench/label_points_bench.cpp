// Label points (CalculaPuntEtiqueta) of comb polygons of 10^4 and 10^5 teeth (4 vertices a tooth,
// every scan line cut into one interval a tooth) and of a grid of 300 x 300 unit squares, one call
// a square; beside them GEOSPointOnSurface_r (the point shapely's representative_point gives)
// through the GEOS C API on the same rings, built beforehand. The counters give the vertices, so
// that growth can be read per vertex.
#include "bench_support.h"
#include "topo/label_points.h"

#include <benchmark/benchmark.h>
#ifdef KX_AMB_GEOS
#include <geos_c.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
// A closed ring: a base from y = -1 to 0 under `dents` teeth of width 1, height 10, gap 1.
std::vector<PUNT_2D> Pinta(uint32_t dents)
{
    std::vector<PUNT_2D> v;
    v.push_back({0, -1});
    for (uint32_t i = 0; i < dents; i++)
    {
        double x = 2.0 * i;
        if (i > 0) v.push_back({x, 0});
        v.push_back({x, 10});
        v.push_back({x + 1, 10});
        if (i + 1 < dents) v.push_back({x + 1, 0});
    }
    v.push_back({2.0 * dents - 1, -1});
    v.push_back({0, -1});
    return v;
}

std::vector<PUNT_2D> Quadrat(double x, double y)
{
    return {{x, y}, {x, y + 1}, {x + 1, y + 1}, {x + 1, y}, {x, y}};
}

void BM_PintaEtiqueta(benchmark::State &state)
{
    std::vector<PUNT_2D> v = Pinta(static_cast<uint32_t>(state.range(0)));
    uint32_t n = static_cast<uint32_t>(v.size());
    double *limits = nullptr;
    uint32_t n_limits = 0;
    for (auto _ : state)
    {
        PUNT_2D p;
        if (CalculaPuntEtiqueta(&p, v.data(), &n, 1, -1, 10, &limits, &n_limits, 1e-8f, 1))
            state.SkipWithError("no point");
        benchmark::DoNotOptimize(p);
    }
    free(limits);
    AlliberaTallsEtiqueta();
    state.counters["vertexs"] = n;
}
BENCHMARK(BM_PintaEtiqueta)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_GraellaEtiqueta(benchmark::State &state)
{
    const int costat = static_cast<int>(state.range(0));
    std::vector<std::vector<PUNT_2D>> quadrats;
    for (int i = 0; i < costat; i++)
        for (int j = 0; j < costat; j++)
            quadrats.push_back(Quadrat(i * 2.0, j * 2.0));
    double *limits = nullptr;
    uint32_t n_limits = 0, n = 5;
    for (auto _ : state)
        for (const auto &q : quadrats)
        {
            PUNT_2D p;
            if (CalculaPuntEtiqueta(&p, q.data(), &n, 1, q[0].y, q[1].y, &limits, &n_limits, 1e-8f, 1))
                state.SkipWithError("no point");
            benchmark::DoNotOptimize(p);
        }
    free(limits);
    AlliberaTallsEtiqueta();
    state.counters["poligons"] = static_cast<double>(quadrats.size());
}
BENCHMARK(BM_GraellaEtiqueta)->Arg(300)->Unit(benchmark::kMillisecond);

#ifdef KX_AMB_GEOS
GEOSGeometry *Poligon(GEOSContextHandle_t h, const std::vector<PUNT_2D> &v)
{
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(v.size()), 2);
    for (size_t i = 0; i < v.size(); i++)
        GEOSCoordSeq_setXY_r(h, s, static_cast<unsigned>(i), v[i].x, v[i].y);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0);
}

void BM_PintaGEOS(benchmark::State &state)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<PUNT_2D> v = Pinta(static_cast<uint32_t>(state.range(0)));
    GEOSGeometry *g = Poligon(h, v);
    for (auto _ : state)
    {
        GEOSGeometry *p = GEOSPointOnSurface_r(h, g);
        benchmark::DoNotOptimize(p);
        GEOSGeom_destroy_r(h, p);
    }
    GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
    state.counters["vertexs"] = static_cast<double>(v.size());
}
BENCHMARK(BM_PintaGEOS)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_GraellaGEOS(benchmark::State &state)
{
    GEOSContextHandle_t h = GEOS_init_r();
    const int costat = static_cast<int>(state.range(0));
    std::vector<GEOSGeometry *> g;
    for (int i = 0; i < costat; i++)
        for (int j = 0; j < costat; j++)
            g.push_back(Poligon(h, Quadrat(i * 2.0, j * 2.0)));
    for (auto _ : state)
        for (GEOSGeometry *q : g)
        {
            GEOSGeometry *p = GEOSPointOnSurface_r(h, q);
            benchmark::DoNotOptimize(p);
            GEOSGeom_destroy_r(h, p);
        }
    for (GEOSGeometry *q : g)
        GEOSGeom_destroy_r(h, q);
    GEOS_finish_r(h);
    state.counters["poligons"] = static_cast<double>(g.size());
}
BENCHMARK(BM_GraellaGEOS)->Arg(300)->Unit(benchmark::kMillisecond);
#endif
} // namespace

KX_BENCHMARK_MAIN()

// Point in polygon: 1,000,000 random points classified against one polygon of 100,000 vertices
// (an outer ring of 90,000 vertices and ten holes of 1,000), with and without multilevel
// envelopes, and against GEOS prepared geometry (GEOSPreparedContains_r, points made beforehand)
// where GEOS is installed. The counters give the points found inside, so that the answers can be
// compared.
#include "bench_support.h"
#include "vector/multilevel_envelopes.h"
#include "vector/plane_geometry.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#ifdef KX_AMB_GEOS
#include <geos_c.h>
#endif

namespace
{
const size_t N_PUNTS = 1000000;
const double TOLERANCIA = 1e-6;

// Owns the envelopes and GEOS objects through raw handles that the destructor releases, so a copy
// would release them twice; the benchmarks take it by reference.
struct Entorn
{
    // Coordinates as x, y pairs, rings back to back with the outer one first.
    std::vector<double> vertexs;
    // Vertices in each ring, closing vertex included; adding them up gives where the next ring
    // starts in vertexs.
    std::vector<uint32_t> anells;
    std::vector<double> punts;
    ENVOLUPANTS_MULTINIVELL env{};
#ifdef KX_AMB_GEOS
    GEOSContextHandle_t geos = nullptr;
    GEOSGeometry *poligon = nullptr;
    const GEOSPreparedGeometry *preparat = nullptr;
    std::vector<GEOSGeometry *> punts_geos;
#endif

    // A ring of n vertices around (cx, cy) whose radius wanders between rmin and rmax.
    void Anell(std::mt19937_64 &g, double cx, double cy, double rmin, double rmax, uint32_t n, bool invers)
    {
        std::uniform_real_distribution<double> u(-1, 1);
        double r = (rmin + rmax) / 2;
        for (uint32_t k = 0; k + 1 < n; k++)
        {
            // The n - 1 distinct vertices share the full turn; a negative angle runs the ring the
            // other way, as the holes do.
            double a = 2 * M_PI * k / (n - 1) * (invers ? -1 : 1);
            // A random walk: each step is at most 0.005 of the range (1 unit for the outer ring,
            // 0.1 for a hole), clamped to its ends.
            r = std::fmin(rmax, std::fmax(rmin, r + (rmax - rmin) * 0.005 * u(g)));
            vertexs.insert(vertexs.end(), {cx + r * cos(a), cy + r * sin(a)});
        }
        // Closes the ring with an exact copy of its first vertex, since sin(2 * M_PI) is not
        // exactly 0 and GEOS refuses an open ring. For the first hole, 180,000 + 1,998 values are
        // stored, so the index is 180,000.
        vertexs.insert(vertexs.end(), {vertexs[vertexs.size() - 2 * (n - 1)], vertexs[vertexs.size() - 2 * (n - 1) + 1]});
        anells.push_back(n);
    }

    Entorn()
    {
        // The fixed seed repeats the same rings and points on each run; changing the order of the
        // draws changes them all.
        std::mt19937_64 g(45);
        Anell(g, 0, 0, 400, 600, 90000, false);
        for (int k = 0; k < 10; k++)
        {
            double a = 2 * M_PI * k / 10;
            // Holes stay apart: neighbouring centres are about 154 away and radii reach 60. They
            // also end at 310 from the origin, short of the outer ring's minimum of 400.
            Anell(g, 250 * cos(a), 250 * sin(a), 40, 60, 1000, true);
        }
        // The square reaches past the outer radius of 600, so points fall outside, in the holes
        // and in the polygon proper.
        std::uniform_real_distribution<double> u(-650, 650);
        punts.resize(2 * N_PUNTS);
        for (double &c : punts)
            c = u(g);
        CreaEnvolupantsMultinivell(&env, vertexs.data(), anells.data(), (uint32_t)anells.size());
#ifdef KX_AMB_GEOS
        geos = GEOS_init_r();
        std::vector<GEOSGeometry *> forats;
        // Index of the current ring's first vertex: 0, then 90,000, then 91,000.
        size_t v = 0;
        GEOSGeometry *exterior = nullptr;
        for (uint32_t c : anells)
        {
            GEOSCoordSequence *s = GEOSCoordSeq_create_r(geos, c, 2);
            for (uint32_t k = 0; k < c; k++)
                GEOSCoordSeq_setXY_r(geos, s, k, vertexs[2 * (v + k)], vertexs[2 * (v + k) + 1]);
            GEOSGeometry *anell = GEOSGeom_createLinearRing_r(geos, s);
            if (exterior == nullptr)
                exterior = anell;
            else
                forats.push_back(anell);
            v += c;
        }
        // GEOS takes ownership of the sequences, then of the rings, so destroying the polygon
        // frees them all.
        poligon = GEOSGeom_createPolygon_r(geos, exterior, forats.data(), (unsigned)forats.size());
        preparat = GEOSPrepare_r(geos, poligon);
        punts_geos.resize(N_PUNTS);
        for (size_t k = 0; k < N_PUNTS; k++)
            punts_geos[k] = GEOSGeom_createPointFromXY_r(geos, punts[2 * k], punts[2 * k + 1]);
#endif
    }
    ~Entorn()
    {
        AlliberaEnvolupantsMultinivell(&env);
#ifdef KX_AMB_GEOS
        for (GEOSGeometry *p : punts_geos)
            GEOSGeom_destroy_r(geos, p);
        // The prepared geometry refers to the polygon and goes first; the context serves these
        // calls and goes last.
        GEOSPreparedGeom_destroy_r(geos, preparat);
        GEOSGeom_destroy_r(geos, poligon);
        GEOS_finish_r(geos);
#endif
    }
};

Entorn &DonaEntorn()
{
    // Built on the first call, which the benchmarks make before their timed loop.
    static Entorn e;
    return e;
}

void Classifica(benchmark::State &state, bool amb_envolupants)
{
    Entorn &e = DonaEntorn();
    const ENVOLUPANTS_MULTINIVELL *env = amb_envolupants ? &e.env : nullptr;
    size_t dins = 0;
    for (auto _ : state)
    {
        // Restarted on each pass, so the counter does not grow with the iterations.
        dins = 0;
        for (size_t k = 0; k < N_PUNTS; k++)
            dins += EsPuntDinsPoligon(e.vertexs.data(), e.anells.data(), (uint32_t)e.anells.size(), &e.punts[2 * k],
                                      env, TOLERANCIA) == PUNT_DINS;
    }
    state.counters["inside"] = (double)dins;
    state.SetItemsProcessed(state.iterations() * N_PUNTS);
}

void BM_AmbEnvolupantsMultinivell(benchmark::State &state)
{
    Classifica(state, true);
}
BENCHMARK(BM_AmbEnvolupantsMultinivell)->Unit(benchmark::kMillisecond);

void BM_SenseEnvolupants(benchmark::State &state)
{
    Classifica(state, false);
}
BENCHMARK(BM_SenseEnvolupants)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ConstrueixEnvolupantsMultinivell(benchmark::State &state)
{
    Entorn &e = DonaEntorn();
    // A local set, leaving the shared one that the classification uses untouched.
    ENVOLUPANTS_MULTINIVELL env{};
    for (auto _ : state)
        benchmark::DoNotOptimize(
            CreaEnvolupantsMultinivell(&env, e.vertexs.data(), e.anells.data(), (uint32_t)e.anells.size()));
    AlliberaEnvolupantsMultinivell(&env);
}
BENCHMARK(BM_ConstrueixEnvolupantsMultinivell)->Unit(benchmark::kMicrosecond);

#ifdef KX_AMB_GEOS
void BM_GEOSPreparedContains(benchmark::State &state)
{
    Entorn &e = DonaEntorn();
    size_t dins = 0;
    for (auto _ : state)
    {
        dins = 0;
        // GEOS returns 2 on an exception, so comparing with 1 keeps failures out of the count.
        for (size_t k = 0; k < N_PUNTS; k++)
            dins += GEOSPreparedContains_r(e.geos, e.preparat, e.punts_geos[k]) == 1;
    }
    state.counters["inside"] = (double)dins;
    state.SetItemsProcessed(state.iterations() * N_PUNTS);
}
BENCHMARK(BM_GEOSPreparedContains)->Unit(benchmark::kMillisecond);
#endif
} // namespace

KX_BENCHMARK_MAIN()

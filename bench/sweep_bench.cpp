// The sweep-line intersection of a line store against GEOS noding (GEOSNode through the C API) of
// the same lines: grids of N horizontal and N vertical lines (N = 100, 300, 1000) and random
// segments (10^3 to 10^5; sparse: length about the mean spacing, some 0.3 crossings per segment;
// dense: four times longer, some 5 per segment). Counters: n + k (input segments plus crossing
// points), the sweep's rewinds, the stretches it left to the pairwise step, the points it moved
// back within the precision of their lines, the output lines. The store is built outside the
// timing.
#include "bench_support.h"
#include "topo/line_store.h"
#include "topo/sweep_intersection.h"
#include "topo/sweep_state.h"

#include <benchmark/benchmark.h>
#ifdef KX_AMB_GEOS
#include <geos_c.h>
#endif

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
using LINIES = std::vector<std::vector<PUNT_2D>>;

// Builds n horizontal and n vertical lines, each spanning 0 to n, so every horizontal crosses
// every vertical exactly once: 2n lines and n * n crossings. For n = 100 that is 200 lines and
// 10000 crossings.
LINIES Graella(int n)
{
    LINIES v;
    for (int i = 0; i < n; i++)
    {
        // The half-unit shift keeps crossings off the line ends: with n = 100 they lie between 0.5
        // and 99.5, while the ends are at 0 and 100.
        const double c = i + 0.5;
        v.push_back({{0, c}, {static_cast<double>(n), c}});
        v.push_back({{c, 0}, {c, static_cast<double>(n)}});
    }
    return v;
}

// Scatters n segments of one common length over a 1000 by 1000 square. The length shrinks with the
// square root of n, so the crossings per segment stay about factor * factor / pi at any n: near
// 0.3 for factor 1 and 5 for factor 4.
LINIES Aleatories(int n, double factor)
{
    // Seeding from n alone gives the sweep and GEOS the same segments at each size, and repeated
    // calls the same input. The sparse and dense sets also share start points and directions,
    // differing only in length.
    std::mt19937_64 g(20261213u + static_cast<unsigned>(n));
    std::uniform_real_distribution<double> u(0, 1000), a(0, 2 * M_PI);
    // For n = 10000 the mean spacing is 1000 / 100 = 10, so factor 1 gives length 10 and factor 4
    // gives 40.
    const double l = factor * 1000 / std::sqrt(static_cast<double>(n));
    LINIES v;
    for (int i = 0; i < n; i++)
    {
        const double x = u(g), y = u(g), t = a(g);
        // Only the start point is confined to the square; the far end may fall outside it.
        v.push_back({{x, y}, {x + l * cos(t), y + l * sin(t)}});
    }
    return v;
}

// Overwrites the store without releasing anything, so the caller must pass one that owns no memory
// and free it afterwards.
void Omple(MAGATZEM_LINIES *m, const LINIES &linies)
{
    *m = MAGATZEM_LINIES{};
    m->opcions = OPCIO_LINIES_ARCS;
    m->tolerancies.precisio = 1e-5f;
    m->mode_longitud_ellipsoidal = SENSE_LONGITUD_ELLIPSOIDAL;
    IniciaReservaEnvolupants(&m->reserva, N_RESERVA_ENVOLUPANTS);
    for (const auto &l : linies)
    {
        // The count before insertion is the index of the new last line, which keeps the store in
        // the order of the input.
        const uint32_t i = m->n_linies;
        InsereixLiniaMagatzem(m, i);
        m->linies[i].num_carrega = i;
        m->linies[i].vertexs = m->n_vertexs;
        AfegeixVertexsMagatzem(m, static_cast<uint32_t>(l.size()), l.data());
        m->linies[i].n_vertexs = static_cast<uint32_t>(l.size());
        // Comes last because the envelopes depend on the vertices and count just stored.
        CalculaEnvolupantsLinia(m, &m->linies[i]);
    }
}

// The sweep changes the store it is given, so each iteration fills a fresh one with the clock
// stopped. The counters keep the values of the last completed iteration.
void Sweep(benchmark::State &state, const LINIES &linies)
{
    uint32_t k = 0, represes = 0, trams = 0, moguts = 0, sortida = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        MAGATZEM_LINIES m;
        Omple(&m, linies);
        state.ResumeTiming();
        double x;
        if (CalculaInterseccionsEscombrat(&m, &x) != ESCOMBRAT_FET)
        {
            // No timing call may follow the error.
            state.SkipWithError("the sweep failed");
            // Leaving the loop here skips the release below, so the store is freed on this path
            // too.
            AlliberaMagatzemLinies(&m);
            break;
        }
        state.PauseTiming();
        k = DonaEstatEscombrat().n_interseccions;
        represes = DonaRepresesEscombrat();
        trams = DonaTramsLliuratsEscombrat();
        moguts = DonaPuntsRecolocatsEscombrat();
        // The store now holds the resulting lines, and their number must be read before it is
        // released.
        sortida = m.n_linies;
        AlliberaMagatzemLinies(&m);
        state.ResumeTiming();
    }
    // The grid of 100 gives 200 + 10000 = 10200.
    state.counters["n_plus_k"] = static_cast<double>(linies.size() + k);
    state.counters["rewinds"] = represes;
    state.counters["stretches_out"] = trams;
    state.counters["points_moved"] = moguts;
    state.counters["lines_out"] = sortida;
}

#ifdef KX_AMB_GEOS
void Geos(benchmark::State &state, const LINIES &linies)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry *> g;
    for (const auto &l : linies)
    {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(l.size()), 2);
        for (size_t i = 0; i < l.size(); i++)
            GEOSCoordSeq_setXY_r(h, s, static_cast<unsigned>(i), l[i].x, l[i].y);
        g.push_back(GEOSGeom_createLineString_r(h, s));
    }
    // The collection takes ownership of the line strings, as each of those took its coordinate
    // sequence; the vector keeps only the pointer array. It is built once because noding returns a
    // new geometry and leaves its input intact.
    GEOSGeometry *tot = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, g.data(), static_cast<unsigned>(g.size()));
    int n = 0;
    for (auto _ : state)
    {
        GEOSGeometry *r = GEOSNode_r(h, tot);
        if (!r) state.SkipWithError("GEOSNode failed");
        state.PauseTiming();
        n = r ? GEOSGetNumGeometries_r(h, r) : 0;
        GEOSGeom_destroy_r(h, r);
        state.ResumeTiming();
    }
    state.counters["lines_out"] = n;
    // Frees the member lines as well, and must precede the end of the context it uses.
    GEOSGeom_destroy_r(h, tot);
    GEOS_finish_r(h);
}
#endif

void BM_SweepGrid(benchmark::State &state)
{
    Sweep(state, Graella(static_cast<int>(state.range(0))));
}
void BM_SweepRandomSparse(benchmark::State &state)
{
    Sweep(state, Aleatories(static_cast<int>(state.range(0)), 1));
}
// Four times the sparse length gives about sixteen times the crossings.
void BM_SweepRandomDense(benchmark::State &state)
{
    Sweep(state, Aleatories(static_cast<int>(state.range(0)), 4));
}
BENCHMARK(BM_SweepGrid)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SweepRandomSparse)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SweepRandomDense)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
#ifdef KX_AMB_GEOS
void BM_GeosNodeGrid(benchmark::State &state)
{
    Geos(state, Graella(static_cast<int>(state.range(0))));
}
void BM_GeosNodeRandomSparse(benchmark::State &state)
{
    Geos(state, Aleatories(static_cast<int>(state.range(0)), 1));
}
void BM_GeosNodeRandomDense(benchmark::State &state)
{
    Geos(state, Aleatories(static_cast<int>(state.range(0)), 4));
}
// The sizes repeat those of the sweep, so each pair of results is for identical lines.
BENCHMARK(BM_GeosNodeGrid)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeosNodeRandomSparse)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeosNodeRandomDense)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
#endif
} // namespace

KX_BENCHMARK_MAIN()

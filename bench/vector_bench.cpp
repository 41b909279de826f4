// Writing 1,000,000 arcs of 8 vertices to an arc file and reading them back (records, then every
// arc's vertices, through the reading unit of the vector files), against shapelib's SHPWriteObject
// and SHPReadObject on the same polylines in a shapefile of arcs. "ParellLlegeixArcs" reads both
// in every iteration.
#include "startup/library_registrations.h"
#include "vector/topology_writing.h"
#include "win32/paths.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Times two writers and two readers on one set of pseudo-random polylines held in memory.
// DadesBench builds that set and a folder for this process at its first call, and the benchmarks
// share both. The write benchmarks produce the whole file anew in each iteration; the read ones
// write theirs once before the timed loop, so they also work alone under a filter. main removes
// the folder after the last run.
const uint32_t N_ARCS = 1000000;
const uint32_t N_VERTEXS = 8;

struct Dades
{
    std::vector<PUNT_2D> vertexs; // arc after arc
    fs::path carpeta;
    std::string arc;       // Windows form, for the library
    std::string shp_posix; // base name for shapelib
};

Dades &DadesBench()
{
    // Filled once, at the first call. The benchmarks call this ahead of their timed loops, so
    // generating the 8,000,000 vertices is not measured.
    static Dades d = []
    {
        Dades r;
        r.vertexs.resize(static_cast<size_t>(N_ARCS) * N_VERTEXS);
        // Fixed seed of the xorshift steps below, so that each run gets the same coordinates. It
        // must not be 0, which those steps would leave at 0.
        uint64_t llavor = 88172645463325252ull;
        for (uint32_t i = 0; i < N_ARCS; i++)
        {
            // Arcs start from a grid 1000 apart, 1000 arcs to a row: arc 1234 from x = 234000, y =
            // 1000.
            double x = (i % 1000) * 1000.0, y = (i / 1000) * 1000.0;
            for (uint32_t j = 0; j < N_VERTEXS; j++)
            {
                llavor ^= llavor << 13;
                llavor ^= llavor >> 7;
                llavor ^= llavor << 17;
                // x grows by 0 to 249.75 and y changes by -125 to 124.75. The step comes before
                // the store, so even the first vertex is off its grid point.
                x += static_cast<double>(llavor % 1000) * 0.25;
                y += static_cast<double>((llavor >> 20) % 1000) * 0.25 - 125;
                r.vertexs[static_cast<size_t>(i) * N_VERTEXS + j] = {x, y};
            }
        }
        r.carpeta = fs::temp_directory_path() / ("kx_vector_bench_" + std::to_string(getpid()));
        fs::create_directories(r.carpeta);
        r.arc = KxRutaAWindows((r.carpeta / "bench.arc").string());
        r.shp_posix = (r.carpeta / "bench").string();
        return r;
    }();
    return d;
}

void EscriuKeraXon(const Dades &d)
{
    FILE *f;
    // The vertices follow a 48-byte header and one 56-byte record per arc, so they begin at byte
    // 56,000,048.
    uint32_t base = 48 + 56 * N_ARCS;
    if (!ObreNouFitxerTopologic(&f, d.arc.c_str(), base)) abort();
    std::vector<REGISTRE_ARC> arcs(N_ARCS);
    ENVOLUPANT capa;
    InicialitzaEnvolupantBuit(&capa);
    uint32_t posicio = base;
    for (uint32_t i = 0; i < N_ARCS; i++)
    {
        const PUNT_2D *v = &d.vertexs[static_cast<size_t>(i) * N_VERTEXS];
        REGISTRE_ARC &a = arcs[i];
        InicialitzaRegistreArc(&a);
        a.n_vertexs = N_VERTEXS;
        // Each arc takes 128 bytes, so arc 1 gets 56,000,176. The last vertices end at
        // 184,000,048; above some 23 million arcs these 32-bit offsets would wrap.
        a.offset_vertexs = posicio;
        // No two arcs share a node: arc 3 runs from node 6 to node 7.
        a.node_ini = 2 * i;
        a.node_fi = 2 * i + 1;
        CalculaEnvolupantVertexs(v, N_VERTEXS, &a.envolupant);
        for (uint32_t j = 1; j < N_VERTEXS; j++)
            AcumulaLongitudIArea(nullptr, &a, &v[j - 1], &v[j]);
        if (!EscriuVertexs(f, v, N_VERTEXS)) abort();
        AmpliaEnvolupantCapaAmbArc(&capa, &a.envolupant);
        posicio += 16 * N_VERTEXS;
    }
    // The records wait in memory until here because the layer's envelope is complete only after
    // the last arc. The stream is still ours to close.
    if (!TancaFitxerArcs(f, arcs.data(), d.arc.c_str(), nullptr, 0, N_ARCS, 0, &capa, true)) abort();
    fclose(f);
}

void EscriuShapelib(const Dades &d)
{
    SHPHandle h = SHPCreate(d.shp_posix.c_str(), SHPT_ARC);
    if (!h) abort();
    double x[N_VERTEXS], y[N_VERTEXS];
    for (uint32_t i = 0; i < N_ARCS; i++)
    {
        const PUNT_2D *v = &d.vertexs[static_cast<size_t>(i) * N_VERTEXS];
        for (uint32_t j = 0; j < N_VERTEXS; j++)
        {
            x[j] = v[j].x;
            y[j] = v[j].y;
        }
        SHPObject *o = SHPCreateSimpleObject(SHPT_ARC, N_VERTEXS, x, y, nullptr);
        // -1 appends a new shape. The object holds its own copy of the coordinates, so x and y can
        // be reused, but it must be destroyed for each arc.
        if (SHPWriteObject(h, -1, o) < 0) abort();
        SHPDestroyObject(o);
    }
    SHPClose(h);
}

void BM_EscriuArcs(benchmark::State &state)
{
    const Dades &d = DadesBench();
    for (auto _ : state)
        EscriuKeraXon(d);
    state.SetItemsProcessed(state.iterations() * N_ARCS);
}

void BM_EscriuArcsShapelib(benchmark::State &state)
{
    const Dades &d = DadesBench();
    for (auto _ : state)
        EscriuShapelib(d);
    state.SetItemsProcessed(state.iterations() * N_ARCS);
}

// Records, then every arc's vertices, through the reading unit of the vector files.
double LlegeixKeraXon(const Dades &d, std::vector<PUNT_2D> &v)
{
    FILE *f = fopen((d.carpeta / "bench.arc").c_str(), "rb");
    CAPCALERA_VECTOR c;
    if (!f || LlegeixCapcaleraVector(f, "arc", &c) != 0) abort();
    LECTOR_VECTOR l;
    ObreLectorVector(&l, f);
    REGISTRE_ARC *arcs = LlegeixRegistresArcsLector(&l, c.n_elements, nullptr, true);
    if (!arcs) abort();
    double suma = 0;
    for (uint32_t i = 0; i < c.n_elements; i++)
    {
        // No capacity is passed, so v must already hold the longest arc; the callers size it to
        // N_VERTEXS.
        if (!LlegeixVertexsArcLector(&l, arcs[i].offset_vertexs, arcs[i].n_vertexs, v.data())) abort();
        // Takes one value from the vertices and one from the record; the callers hand the sum to
        // DoNotOptimize so that it counts as used.
        suma += v[arcs[i].n_vertexs - 1].x + arcs[i].longitud;
    }
    TancaLectorVector(&l);
    free(arcs);
    fclose(f);
    return suma;
}

double LlegeixShapelib(const Dades &d)
{
    SHPHandle h = SHPOpen(d.shp_posix.c_str(), "rb");
    if (!h) abort();
    int n = 0;
    SHPGetInfo(h, &n, nullptr, nullptr, nullptr);
    double suma = 0;
    for (int i = 0; i < n; i++)
    {
        SHPObject *o = SHPReadObject(h, i);
        if (!o) abort();
        suma += o->padfX[o->nVertices - 1] + o->dfXMax;
        SHPDestroyObject(o);
    }
    SHPClose(h);
    return suma;
}

void BM_LlegeixArcs(benchmark::State &state)
{
    const Dades &d = DadesBench();
    EscriuKeraXon(d);
    std::vector<PUNT_2D> v(N_VERTEXS);
    for (auto _ : state)
        benchmark::DoNotOptimize(LlegeixKeraXon(d, v));
    state.SetItemsProcessed(state.iterations() * N_ARCS);
}

void BM_LlegeixArcsShapelib(benchmark::State &state)
{
    const Dades &d = DadesBench();
    EscriuShapelib(d);
    for (auto _ : state)
        benchmark::DoNotOptimize(LlegeixShapelib(d));
    state.SetItemsProcessed(state.iterations() * N_ARCS);
}

// Elapsed time of one call of f in seconds, the unit SetIterationTime expects.
template <typename F> double Segons(F f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Both readings in every iteration, ours first: the time is ours, "x_shapelib" our time over
// shapelib's. Run with --benchmark_repetitions=5 and read the medians.
void BM_ParellLlegeixArcs(benchmark::State &state)
{
    const Dades &d = DadesBench();
    EscriuKeraXon(d);
    EscriuShapelib(d);
    std::vector<PUNT_2D> v(N_VERTEXS);
    double nostre = 0, seu = 0;
    for (auto _ : state)
    {
        const double t = Segons([&] { benchmark::DoNotOptimize(LlegeixKeraXon(d, v)); });
        seu += Segons([&] { benchmark::DoNotOptimize(LlegeixShapelib(d)); });
        nostre += t;
        state.SetIterationTime(t);
    }
    // Ratio of the totals over the iterations, below 1 when ours is faster: 2 s against 4 s give
    // 0.5.
    state.counters["x_shapelib"] = nostre / seu;
    state.SetItemsProcessed(state.iterations() * N_ARCS);
}

BENCHMARK(BM_EscriuArcs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EscriuArcsShapelib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LlegeixArcs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LlegeixArcsShapelib)->Unit(benchmark::kMillisecond);
// UseManualTime reports the time given to SetIterationTime; without it shapelib's reading would be
// included.
BENCHMARK(BM_ParellLlegeixArcs)->Unit(benchmark::kMillisecond)->UseManualTime();
} // namespace

int main(int argc, char **argv)
{
    KxRegistraOperacionsBiblioteca();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // With an error_code a failed removal does not throw. If no benchmark ran, this call first
    // builds the data.
    fs::remove_all(DadesBench().carpeta, ec);
    return 0;
}

// Smoothing and simplification of lines of 10^4, 10^5 and 10^6 vertices (random walks with steps of
// about one unit): our Douglas-Peucker (SimplificaLinia, tolerance 2) against GEOS's
// (GEOSSimplify_r on a line string made beforehand) where GEOS is installed, and our smoothing
// (SuavitzaLinia, tapered 5-weight window, displacement tolerance 1), which GEOS does not offer.
// The counters give the vertices kept, so that the answers can be compared; the complexity fit
// shows the growth.
#include "bench_support.h"
#include "topogen/line_generalisation.h"
#include "vector/tolerance_geometry.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#ifdef KX_AMB_GEOS
#include <geos_c.h>
#endif

namespace
{
// Both simplifiers take this one tolerance, so their times and their counts of kept vertices can
// be compared.
const double TOLERANCIA_SIMPLIFICACIO = 2;

// The fixed seed makes each call with the same n return the same line, so the cases of one size
// work on identical coordinates. Vertex i lies at positions 2i and 2i + 1.
std::vector<double> PasseigAleatori(size_t n)
{
    std::mt19937_64 generador(7);
    std::normal_distribution<double> pas(0, 1);
    std::vector<double> v(2 * n);
    double x = 0, y = 0;
    for (size_t i = 0; i < n; i++)
    {
        x += pas(generador);
        y += pas(generador);
        v[2 * i] = x;
        v[2 * i + 1] = y;
    }
    return v;
}

void Simplificacio(benchmark::State &estat)
{
    const size_t n = static_cast<size_t>(estat.range(0));
    const std::vector<double> linia = PasseigAleatori(n);
    std::vector<double> copia(linia.size());
    std::vector<uint32_t> treball(n + 1);
    uint32_t conservats = 0;
    for (auto _ : estat)
    {
        // The simplification overwrites its input, so the line is restored before each pass, off
        // the clock. Without this, later passes would time a line already simplified.
        estat.PauseTiming();
        memcpy(copia.data(), linia.data(), sizeof(double) * linia.size());
        estat.ResumeTiming();
        // Goes in as the vertex count and comes out as the number kept. Left unreset, the next
        // pass would read only the vertices the previous one kept.
        conservats = static_cast<uint32_t>(n);
        SimplificaLinia(copia.data(), &conservats, treball.data(), TOLERANCIA_SIMPLIFICACIO,
                        TOLERANCIA_TANCAMENT_LINIA);
        benchmark::DoNotOptimize(copia.data());
    }
    estat.counters["conservats"] = conservats;
    // The fit is over vertices, not doubles: for 10,000 vertices the buffer holds 20,000 values.
    estat.SetComplexityN(estat.range(0));
}

void Suavitzacio(benchmark::State &estat)
{
    const size_t n = static_cast<size_t>(estat.range(0));
    const std::vector<double> linia = PasseigAleatori(n);
    std::vector<double> sortida(linia.size());
    double pesos[5];
    memcpy(pesos, PESOS_DECREIXENTS_5, sizeof pesos);
    PARAMETRES_GENERALITZACIO p{};
    p.Suavitza = 1;
    // The parameters keep a pointer to the local weights, which must therefore outlive the loop
    // below.
    p.TolDesplacament = 1;
    p.TipusPesos = PESOS_DONATS;
    p.Pesos = pesos;
    p.NPesos = 5;
    for (auto _ : estat)
    {
        // Input and output are separate buffers, so nothing has to be restored between passes and
        // the timer is never paused.
        SuavitzaLinia(sortida.data(), linia.data(), static_cast<uint32_t>(n), &p, TOLERANCIA_TANCAMENT_LINIA);
        benchmark::DoNotOptimize(sortida.data());
    }
    ReiniciaTolerancies();
    estat.SetComplexityN(estat.range(0));
}

#ifdef KX_AMB_GEOS
void SimplificacioGEOS(benchmark::State &estat)
{
    const size_t n = static_cast<size_t>(estat.range(0));
    const std::vector<double> linia = PasseigAleatori(n);
    GEOSContextHandle_t geos = GEOS_init_r();
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(geos, static_cast<unsigned>(n), 2);
    for (size_t k = 0; k < n; k++)
        GEOSCoordSeq_setXY_r(geos, s, static_cast<unsigned>(k), linia[2 * k], linia[2 * k + 1]);
    // The line string takes ownership of the sequence, so only the geometry is destroyed at the
    // end.
    GEOSGeometry *g = GEOSGeom_createLineString_r(geos, s);
    int conservats = 0;
    for (auto _ : estat)
    {
        GEOSGeometry *r = GEOSSimplify_r(geos, g, TOLERANCIA_SIMPLIFICACIO);
        // Counting and freeing the result stay off the clock, but its allocation inside GEOS is
        // timed.
        estat.PauseTiming();
        conservats = GEOSGeomGetNumPoints_r(geos, r);
        GEOSGeom_destroy_r(geos, r);
        estat.ResumeTiming();
    }
    estat.counters["conservats"] = conservats;
    estat.SetComplexityN(estat.range(0));
    GEOSGeom_destroy_r(geos, g);
    GEOS_finish_r(geos);
}
BENCHMARK(SimplificacioGEOS)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
#endif
// A multiplier of 10 over this range gives three sizes: 10,000, 100,000 and 1,000,000 vertices.
BENCHMARK(Simplificacio)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(Suavitzacio)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
} // namespace

KX_BENCHMARK_MAIN()

// Reference-system transformations against PROJ on the same 1,000,000 points of UTM zone 31
// (ETRS89, GRS80): UTM to geographic coordinates and geographic to UTM, ours point by point
// through the transformation (TransformaPuntSistRef), PROJ's through its C API over arrays
// (proj_trans_generic, radians in and out), both in process; ours gives and takes the geographic
// system's degrees. The round trip UTM -> geographic ->
// UTM is also timed against PROJ's cct, whose time includes its text input and output.
#include "bench_support.h"
#include "general/library_state.h"
#include "refsys/refsys_object.h"
#include "refsys/refsys_tables.h"
#include "refsys/transformations.h"
#include "win32/paths.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// Times the same points through two transformation engines, in both directions and as a round
// trip. One lazily built fixture holds the points, their geographic form in degrees and in
// radians, our transformation and a text copy for the command-line tool; the benchmarks share it
// and leave its points unchanged. The in-process one-way cases go through two common timing loops,
// one per engine, after a check that the transformation exists. The round trips have loops of
// their own.
const size_t N_PUNTS = 1000000;

struct Entorn
{
    SISTEMA_REFERENCIA *utm = nullptr;
    SISTEMA_REFERENCIA *geo = nullptr;
    TRANSFORMACIO_SR *t = nullptr;
    std::vector<PUNT_3D> punts;     // UTM
    std::vector<PUNT_3D> geografics; // the same points in degrees (the system's unit), by our inverse
    std::vector<PUNT_3D> radians;    // and in radians, as PROJ takes them
    std::string fitxer;

    Entorn()
    {
        // The data directory is set before the two systems are created.
        DIRECTORI_PROGRAMA = strdup(KxRutaAWindows(KX_SOURCE_DIR "/data").c_str());
        utm = CreaSistemaReferencia("UTM-31N-ETRS89", nullptr, nullptr, 0);
        geo = CreaSistemaReferencia("lat/long-ETRS89", nullptr, nullptr, 0);
        // Created from UTM to geographic, so the direct sense yields degrees and the inverse one
        // UTM. Both senses are requested because the benchmarks use both. If either system is
        // missing, t stays null, which is what Preparat tests.
        if (utm && geo) t = CreaTransformacioSistRef(utm, geo, TRANSF_SR_DIRECTA | TRANSF_SR_INVERSA);
        // The fixed seed gives the same points in every run, so timings of different runs cover
        // equal work.
        std::mt19937_64 g(31);
        std::uniform_real_distribution<double> x(300000, 700000), y(4000000, 5000000);
        punts.resize(N_PUNTS);
        for (PUNT_3D &p : punts)
            p = {x(g), y(g), 0.0};
        // Without a transformation both geographic vectors stay empty, and the benchmarks that
        // read them are skipped by Preparat.
        if (t)
        {
            geografics.resize(N_PUNTS);
            radians.resize(N_PUNTS);
            for (size_t i = 0; i < N_PUNTS; i++)
            {
                PUNT_3D in = punts[i];
                TransformaPuntSistRef(t, &geografics[i], &in, TRANSF_PUNT_DIRECTA);
                // proj_torad multiplies by pi/180, so 180 degrees become 3.14159.
                radians[i] = {proj_torad(geografics[i].x), proj_torad(geografics[i].y), 0.0};
            }
        }
        fitxer = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/refsys_bench_punts.txt";
        FILE *f = fopen(fitxer.c_str(), "w");
        // Four columns, since cct reads x, y, z and t from each line by default. Four decimals
        // keep a tenth of a millimetre.
        for (const PUNT_3D &p : punts)
            fprintf(f, "%.4f %.4f 0 0\n", p.x, p.y);
        fclose(f);
    }
    ~Entorn()
    {
        remove(fitxer.c_str());
        // The transformation was made from the two systems, so it is released before them.
        AlliberaTransformacioSistRef(t);
        AlliberaSistemaReferencia(geo);
        AlliberaSistemaReferencia(utm);
    }
};

Entorn &DonaEntorn()
{
    // Built on the first call, which each benchmark makes before its timing loop, so generating
    // the points is not measured. It is destroyed at normal program exit, which also removes the
    // text file.
    static Entorn e;
    return e;
}

bool Preparat(benchmark::State &state, Entorn &e)
{
    if (e.t) return true;
    state.SkipWithError("the reference-system tables cannot be read");
    return false;
}

// Ours, one way: flags TRANSF_PUNT_DIRECTA (UTM to geographic) or 0.
void Nostre(benchmark::State &state, const std::vector<PUNT_3D> &origen, uint32_t flags)
{
    Entorn &e = DonaEntorn();
    double suma = 0;
    for (auto _ : state)
    {
        for (const PUNT_3D &p : origen)
        {
            PUNT_3D in = p, out;
            TransformaPuntSistRef(e.t, &out, &in, flags);
            // Adding up one coordinate and handing the sum to DoNotOptimize keeps the compiler
            // from discarding the transformations as unused.
            suma += out.x;
        }
        benchmark::DoNotOptimize(suma);
    }
    // Every source vector holds N_PUNTS points, so 10 iterations count as 10,000,000 items.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * N_PUNTS));
}

void BM_NostreUTMAGeografic(benchmark::State &state)
{
    Entorn &e = DonaEntorn();
    if (Preparat(state, e)) Nostre(state, e.punts, TRANSF_PUNT_DIRECTA);
}

void BM_NostreGeograficAUTM(benchmark::State &state)
{
    Entorn &e = DonaEntorn();
    if (Preparat(state, e)) Nostre(state, e.geografics, 0);
}

// PROJ's C API: the operation applied forward to arrays of the same points.
void Proj(benchmark::State &state, const char *operacio, const std::vector<PUNT_3D> &origen)
{
    PJ_CONTEXT *ctx = proj_context_create();
    PJ *pj = proj_create(ctx, operacio);
    if (!pj)
    {
        state.SkipWithError("PROJ cannot make the operation");
        proj_context_destroy(ctx);
        return;
    }
    std::vector<double> x(origen.size()), y(origen.size());
    for (auto _ : state)
    {
        // proj_trans_generic overwrites its arrays, so they are refilled before every pass;
        // otherwise the second pass would transform the results of the first. The copy is left out
        // of the time.
        state.PauseTiming();
        for (size_t i = 0; i < origen.size(); i++)
        {
            x[i] = origen[i].x;
            y[i] = origen[i].y;
        }
        state.ResumeTiming();
        // x and y are separate arrays, hence a stride of one double. Null z and t with a count of
        // 0 mean that PROJ takes them as 0.
        proj_trans_generic(pj, PJ_FWD, x.data(), sizeof(double), x.size(), y.data(), sizeof(double), y.size(),
                           nullptr, 0, 0, nullptr, 0, 0);
        benchmark::DoNotOptimize(x.data());
    }
    proj_destroy(pj);
    proj_context_destroy(ctx);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * N_PUNTS));
}

void BM_ProjUTMAGeografic(benchmark::State &state)
{
    Entorn &e = DonaEntorn();
    if (Preparat(state, e)) Proj(state, "+proj=pipeline +step +inv +proj=utm +zone=31 +ellps=GRS80", e.punts);
}

void BM_ProjGeograficAUTM(benchmark::State &state)
{
    Entorn &e = DonaEntorn();
    if (Preparat(state, e)) Proj(state, "+proj=utm +zone=31 +ellps=GRS80", e.radians);
}

void BM_UTMGeograficUTM(benchmark::State &state)
{
    Entorn &e = DonaEntorn();
    if (!Preparat(state, e)) return;
    double suma = 0;
    for (auto _ : state)
    {
        for (const PUNT_3D &p : e.punts)
        {
            PUNT_3D g, q;
            PUNT_3D in = p;
            TransformaPuntSistRef(e.t, &g, &in, TRANSF_PUNT_DIRECTA);
            // The degrees in g go straight back in, with flags 0 for the inverse sense, so each
            // item counts two transformations.
            TransformaPuntSistRef(e.t, &q, &g, 0);
            suma += q.x;
        }
        benchmark::DoNotOptimize(suma);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * N_PUNTS));
}

void BM_CctUTMGeograficUTM(benchmark::State &state)
{
    Entorn &e = DonaEntorn();
    // Preparat is not needed here: the text file is written even when our tables cannot be read,
    // and cct does not use them.
    if (system("command -v cct > /dev/null 2>&1") != 0)
    {
        state.SkipWithError("PROJ's cct is not installed");
        return;
    }
    std::string ordre =
        "cct +proj=pipeline +step +inv +proj=utm +zone=31 +ellps=GRS80 +step +proj=utm +zone=31 "
        "+ellps=GRS80 '" +
        e.fitxer + "' > /dev/null";
    for (auto _ : state)
        if (system(ordre.c_str()) != 0) state.SkipWithError("cct failed");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * N_PUNTS));
}
} // namespace

BENCHMARK(BM_NostreUTMAGeografic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjUTMAGeografic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NostreGeograficAUTM)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjGeograficAUTM)->Unit(benchmark::kMillisecond);
// The cct case spends its time in a child process, which this process's CPU time leaves out, so
// both round trips are compared by wall-clock time.
BENCHMARK(BM_UTMGeograficUTM)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CctUTMGeograficUTM)->Unit(benchmark::kMillisecond)->UseRealTime();

KX_BENCHMARK_MAIN()

// Reference-system transformations against PROJ's cct on the same points: 1,000,000 UTM zone 31
// points (ETRS89) taken to geographic coordinates and back to UTM. Ours runs in process; cct
// reads and writes the points as text, which its time includes.
#include "general/library_state.h"
#include "refsys/refsys_object.h"
#include "refsys/refsys_tables.h"
#include "refsys/transformations.h"
#include "win32/paths.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
const size_t N_PUNTS = 1000000;

struct Entorn
{
    SISTEMA_REFERENCIA *utm = nullptr;
    SISTEMA_REFERENCIA *geo = nullptr;
    TRANSFORMACIO_SR *t = nullptr;
    std::vector<PUNT_3D> punts;
    std::string fitxer;

    Entorn()
    {
        DIRECTORI_PROGRAMA = strdup(KxRutaAWindows(KX_SOURCE_DIR "/data").c_str());
        utm = CreaSistemaReferencia("UTM-31N-ETRS89", nullptr, nullptr, 0);
        geo = CreaSistemaReferencia("lat/long-ETRS89", nullptr, nullptr, 0);
        if (utm && geo) t = CreaTransformacioSistRef(utm, geo, TRANSF_SR_DIRECTA | TRANSF_SR_INVERSA);
        std::mt19937_64 g(31);
        std::uniform_real_distribution<double> x(300000, 700000), y(4000000, 5000000);
        punts.resize(N_PUNTS);
        for (PUNT_3D &p : punts)
            p = {x(g), y(g), 0.0};
        fitxer = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/refsys_bench_punts.txt";
        FILE *f = fopen(fitxer.c_str(), "w");
        for (const PUNT_3D &p : punts)
            fprintf(f, "%.4f %.4f 0 0\n", p.x, p.y);
        fclose(f);
    }
    ~Entorn()
    {
        remove(fitxer.c_str());
        AlliberaTransformacioSistRef(t);
        AlliberaSistemaReferencia(geo);
        AlliberaSistemaReferencia(utm);
    }
};

Entorn &DonaEntorn()
{
    static Entorn e;
    return e;
}

void BM_UTMGeograficUTM(benchmark::State &state)
{
    Entorn &e = DonaEntorn();
    if (!e.t)
    {
        state.SkipWithError("the reference-system tables cannot be read");
        return;
    }
    double suma = 0;
    for (auto _ : state)
    {
        for (const PUNT_3D &p : e.punts)
        {
            PUNT_3D g, q;
            PUNT_3D in = p;
            TransformaPuntSistRef(e.t, &g, &in, TRANSF_PUNT_DIRECTA);
            TransformaPuntSistRef(e.t, &q, &g, 0);
            suma += q.x;
        }
        benchmark::DoNotOptimize(suma);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * N_PUNTS));
}
BENCHMARK(BM_UTMGeograficUTM)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CctUTMGeograficUTM(benchmark::State &state)
{
    Entorn &e = DonaEntorn();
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
BENCHMARK(BM_CctUTMGeograficUTM)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();

// Lines to arcs: 1,000,000 vertices of shapefile polylines (1,000 lines of 1,000 vertices, with a
// ".dbf") loaded into the line store, cut at 500 vertices and written as an arc layer (".arc",
// ".nod", tables, ".rel"), against shapelib's SHPReadObject of every shape of the same file; the
// load alone and the cut and write alone beside, and a plain copy of the bytes written. And the
// sorted vertex index: CercaOInsereixVertex of 100,000 and 1,000,000 distinct points in x order
// and in random order (each insertion moves the tail of the index, so the random order costs n^2:
// a single pass of the million takes minutes).
#include "general/library_state.h"
#include "general/messages.h"
#include "topo/input_checks.h"
#include "topo/line_loading.h"
#include "topo/result_writer.h"
#include "topo/vertex_index.h"
#include "win32/paths.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const int N_LINIES = 1000;
const int N_VERTEXS = 1000;
const uint32_t MAXIM_VERTEXS = 500;

using kxbench::W;

fs::path Carpeta()
{
    static fs::path c = kxbench::CarpetaDelProces("kx_topo_bench_");
    return c;
}

// The shapefile of polylines, written once with shapelib; the message tables loaded.
bool Prepara()
{
    static int fet = -1;
    if (fet >= 0) return fet == 1;
    fet = 0;
    fs::create_directories(Carpeta());
    const std::string base = (Carpeta() / "linies").string();
    SHPHandle shp = SHPCreate(base.c_str(), SHPT_ARC);
    DBFHandle dbf = DBFCreate(base.c_str());
    if (!shp || !dbf) return false;
    DBFAddField(dbf, "CODI", FTInteger, 8, 0);
    std::vector<double> x(N_VERTEXS), y(N_VERTEXS);
    uint64_t llavor = 88172645463325252ull;
    for (int i = 0; i < N_LINIES; i++)
    {
        double px = (i % 40) * 5000.0, py = (i / 40) * 5000.0;
        for (int j = 0; j < N_VERTEXS; j++)
        {
            llavor ^= llavor << 13;
            llavor ^= llavor >> 7;
            llavor ^= llavor << 17;
            px += static_cast<double>(llavor % 1000) * 0.004 + 0.5;
            py += static_cast<double>((llavor >> 20) % 1000) * 0.004 - 2.0;
            x[j] = px;
            y[j] = py;
        }
        SHPObject *o = SHPCreateSimpleObject(SHPT_ARC, N_VERTEXS, x.data(), y.data(), nullptr);
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        DBFWriteIntegerAttribute(dbf, i, 0, i);
    }
    SHPClose(shp);
    DBFClose(dbf);
    if (!kxbench::IniciaAmbMissatgesDeProva()) return false;
    fet = 1;
    return true;
}

// Steps 1 to 7 of a driver run on the shapefile. 0, or the step that failed.
int CarregaRun(MAGATZEM_LINIES *m)
{
    *m = MAGATZEM_LINIES{};
    m->mostra_missatges = 1;
    m->substitueix_ambit = 1;
    m->opcions = OPCIO_LINIES_ARCS;
    m->tipus_sortida = TIPUS_CAPA_ARC;
    m->n_capes = 1;
    m->capes = static_cast<CAPA_ENTRADA_LINIES *>(calloc(1, sizeof(CAPA_ENTRADA_LINIES)));
    if (ObreCapaEntradaLinies(&m->capes[0], W(Carpeta() / "linies.shp").c_str(), 1)) return 2;
    m->nom_sortida = strdup(W(Carpeta() / "arcs").c_str());
    if (ComparaSistRefCapesEntrada(m, PROPOSIT_LINIES_ORDINARI, 0)) return 4;
    m->tolerancies = TOLERANCIES_LINIES{1e-5f, 1e-5f, 0, 0, 0, 0, 0};
    if (ObreFitxerSortidaLinies(m)) return 6;
    if (CarregaCapesEntradaLinies(m, CARREGA_AMB_ATRIBUTS)) return 7;
    return 0;
}

int TallaIEscriu(MAGATZEM_LINIES *m)
{
    if (TallaLiniesIEscriuArcs(m, MAXIM_VERTEXS)) return 8;
    if (EscriuArcsINodesResultat(m, 0)) return 9;
    return 0;
}

void BM_ShapelibSHPReadObject(benchmark::State &estat)
{
    if (!Prepara()) return estat.SkipWithError("no shapefile");
    const std::string base = (Carpeta() / "linies").string();
    for (auto _ : estat)
    {
        SHPHandle shp = SHPOpen(base.c_str(), "rb");
        int n, tipus;
        SHPGetInfo(shp, &n, &tipus, nullptr, nullptr);
        double suma = 0;
        for (int i = 0; i < n; i++)
        {
            SHPObject *o = SHPReadObject(shp, i);
            suma += o->padfX[o->nVertices - 1];
            SHPDestroyObject(o);
        }
        SHPClose(shp);
        benchmark::DoNotOptimize(suma);
    }
    estat.counters["vertexs"] = static_cast<double>(N_LINIES) * N_VERTEXS;
}

// The whole road: open, checks, load, cut, nodes, tables and metadata, the layer put in place.
void BM_CamiSencer(benchmark::State &estat)
{
    if (!Prepara()) return estat.SkipWithError("no shapefile");
    for (auto _ : estat)
    {
        MAGATZEM_LINIES m;
        int r = CarregaRun(&m);
        if (r == 0) r = TallaIEscriu(&m);
        AlliberaMagatzemLinies(&m);
        if (r) return estat.SkipWithError(("step " + std::to_string(r)).c_str());
    }
}

void BM_NomesCarrega(benchmark::State &estat)
{
    if (!Prepara()) return estat.SkipWithError("no shapefile");
    for (auto _ : estat)
    {
        MAGATZEM_LINIES m;
        int r = CarregaRun(&m);
        estat.PauseTiming();
        AlliberaMagatzemLinies(&m);
        estat.ResumeTiming();
        if (r) return estat.SkipWithError(("step " + std::to_string(r)).c_str());
    }
}

void BM_TallaIEscriu(benchmark::State &estat)
{
    if (!Prepara()) return estat.SkipWithError("no shapefile");
    for (auto _ : estat)
    {
        estat.PauseTiming();
        MAGATZEM_LINIES m;
        int r = CarregaRun(&m);
        estat.ResumeTiming();
        if (r == 0) r = TallaIEscriu(&m);
        estat.PauseTiming();
        AlliberaMagatzemLinies(&m);
        estat.ResumeTiming();
        if (r) return estat.SkipWithError(("step " + std::to_string(r)).c_str());
    }
}

// The floor of the writing: the bytes of the written layer (every file of a run's result), copied
// from memory under temporary names, each flushed to the disk (argument 1) or left in the cache
// (0), and renamed over the copy of the previous pass, as the layer replacement does.
void BM_CopiaPlanaSortida(benchmark::State &estat)
{
    if (!Prepara()) return estat.SkipWithError("no shapefile");
    MAGATZEM_LINIES m;
    int r = CarregaRun(&m);
    if (r == 0) r = TallaIEscriu(&m);
    AlliberaMagatzemLinies(&m);
    if (r) return estat.SkipWithError(("step " + std::to_string(r)).c_str());
    std::vector<std::pair<fs::path, std::string>> fitxers;
    size_t bytes = 0;
    for (const auto &e : fs::directory_iterator(Carpeta()))
    {
        const std::string nom = e.path().filename().string();
        if (nom.rfind("arcs", 0) != 0) continue;
        FILE *f = fopen(e.path().c_str(), "rb");
        std::string b(fs::file_size(e.path()), '\0');
        if (!f || fread(b.data(), 1, b.size(), f) != b.size()) return estat.SkipWithError("read");
        fclose(f);
        bytes += b.size();
        fitxers.emplace_back(Carpeta() / ("copia_" + nom), std::move(b));
    }
    for (auto _ : estat)
        for (const auto &[desti, b] : fitxers)
        {
            const std::string tmp = desti.string() + ".tmp";
            FILE *f = fopen(tmp.c_str(), "wb");
            if (!f || fwrite(b.data(), 1, b.size(), f) != b.size() || fflush(f) != 0 ||
                (estat.range(0) && fsync(fileno(f)) != 0) ||
                fclose(f) != 0 || rename(tmp.c_str(), desti.c_str()) != 0)
                return estat.SkipWithError("write");
        }
    estat.counters["files"] = static_cast<double>(fitxers.size());
    estat.counters["bytes"] = static_cast<double>(bytes);
}

// Distinct points in x order (a slow walk) or shuffled.
std::vector<PUNT_2D> Punts(size_t n, bool atzar)
{
    std::vector<PUNT_2D> p(n);
    for (size_t i = 0; i < n; i++)
        p[i] = {static_cast<double>(i) * 0.5, static_cast<double>((i * 7919) % 1000)};
    if (atzar) std::shuffle(p.begin(), p.end(), std::mt19937(11));
    return p;
}

void BM_CercaOInsereixVertex(benchmark::State &estat)
{
    const size_t n = static_cast<size_t>(estat.range(0));
    const bool atzar = estat.range(1) != 0;
    const std::vector<PUNT_2D> punts = Punts(n, atzar);
    const float tol = 1e-3f;
    for (auto _ : estat)
    {
        INDEX_VERTEXS_ORDENATS index;
        IniciaIndexVertexs(&index);
        uint32_t pos;
        for (const PUNT_2D &p : punts)
            CercaOInsereixVertex(&p, &pos, &index, &tol);
        if (index.n != n) estat.SkipWithError("points lost");
        AlliberaIndexVertexs(&index);
    }
    estat.SetItemsProcessed(static_cast<int64_t>(estat.iterations() * n));
}
} // namespace

BENCHMARK(BM_ShapelibSHPReadObject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CamiSencer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NomesCarrega)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TallaIEscriu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopiaPlanaSortida)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CercaOInsereixVertex)->Args({100000, 0})->Args({1000000, 0})->Unit(benchmark::kMillisecond);
// Random order: one pass each, the million alone takes minutes.
BENCHMARK(BM_CercaOInsereixVertex)
    ->Args({100000, 1})
    ->Args({200000, 1})
    ->Args({1000000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return kxbench::ExecutaIEsborra(argc, argv, Carpeta());
}

// ".vec" texts through topology: the cleaning of a polygon text of n overlapping random squares
// (UnificaVec: lines to arcs, polygons, the kind-3 rebuild, the export; n = 10^3, 10^4, 10^5)
// against GEOSUnaryUnion_r, the engine under shapely's unary_union, on the same squares; arcs
// written straight from 10^6 vertices of ".vec" lines (1,000 lines of 1,000 vertices,
// CarregaLiniesComArcs) against the loader and the writer of a lines-to-arcs run on the same text
// (CarregaCapesEntradaLinies, EscriuVertexsIRegistresArcs, EscriuArcsINodesResultat, no
// intersection); and the near-miss report (EscriuProximitatsLinies), whose pair loop is quadratic,
// over 25 to 100 zigzag lines of 100 vertices whose envelopes all overlap.
#include "bench_support.h"
#include "general/library_state.h"
#include "general/messages.h"
#include "general/paths.h"
#include "topo/direct_arc_writer.h"
#include "topo/input_checks.h"
#include "topo/line_loading.h"
#include "topo/near_misses.h"
#include "topo/result_writer.h"
#include "topo/vec_cleaning.h"
#include "win32/paths.h"

#include <benchmark/benchmark.h>
#ifdef KX_AMB_GEOS
#include <geos_c.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

std::string W(const fs::path &p)
{
    return KxRutaAWindows(fs::absolute(p).string());
}

fs::path Carpeta()
{
    static fs::path c = fs::temp_directory_path() / ("kx_vec_bench_" + std::to_string(getpid()));
    return c;
}

bool Prepara()
{
    static int fet = -1;
    if (fet >= 0) return fet == 1;
    fet = 0;
    fs::create_directories(Carpeta() / "tmp");
    const std::string programa = W(fs::path(KX_SOURCE_DIR) / "data" / "kx_test.exe");
    if (IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2 | 8) != 0) return false;
    free(DIRECTORI_PROGRAMA);
    DIRECTORI_PROGRAMA = strdup(W(fs::path(KX_SOURCE_DIR) / "data").c_str());
    FixaDirectoriTemporal(W(Carpeta() / "tmp").c_str());
    fet = 1;
    return true;
}

void EscriuDvc(const fs::path &vec, const char *tipus)
{
    fs::path dvc = vec;
    dvc.replace_extension(".dvc");
    std::ofstream(dvc, std::ios::binary) << "file title  : bench\r\nid type     : string\r\nfile type   : ascii\r\n"
                                         << "object type : " << tipus
                                         << "\r\nref. system : plane\r\nref. units  : m\r\nunit dist.  : 1\r\n"
                                            "min. X      : 0\r\nmax. X      : 1000000\r\nmin. Y      : 0\r\n"
                                            "max. Y      : 1000000\r\npos'n error : ?\r\nresolution  : ?\r\n";
}

// n squares of side 10 to 30 placed at random in a field that keeps about a fifth of them
// overlapping another.
struct QUADRAT
{
    double x, y, c;
};
std::vector<QUADRAT> Quadrats(int n)
{
    std::mt19937 g(7);
    double camp = 40.0 * std::sqrt(static_cast<double>(n));
    std::uniform_real_distribution<double> pos(0, camp), costat(10, 30);
    std::vector<QUADRAT> q(n);
    for (QUADRAT &s : q)
        s = {pos(g), pos(g), costat(g)};
    return q;
}

fs::path TextQuadrats(int n)
{
    // Joined by appending: GCC 12 at -O3 takes a literal put before a temporary string for an
    // overlapping copy.
    fs::path p = Carpeta() / std::string("q").append(std::to_string(n)).append(".vec");
    if (fs::exists(p)) return p;
    std::string t;
    char b[128];
    for (const QUADRAT &s : Quadrats(n))
    {
        snprintf(b, sizeof b, "Q 5\r\n%.3f %.3f\r\n%.3f %.3f\r\n%.3f %.3f\r\n%.3f %.3f\r\n%.3f %.3f\r\n", s.x, s.y, s.x,
                 s.y + s.c, s.x + s.c, s.y + s.c, s.x + s.c, s.y, s.x, s.y);
        t += b;
    }
    std::ofstream(p, std::ios::binary) << t << "0 0\r\n";
    EscriuDvc(p, "polygon");
    return p;
}

void BM_UnificaPoligonsVec(benchmark::State &st)
{
    if (!Prepara()) return st.SkipWithError("no message tables");
    const int n = static_cast<int>(st.range(0));
    const std::string entrada = W(TextQuadrats(n)), sortida = W(Carpeta() / "u.vec");
    for (auto _ : st)
        if (UnificaVec(sortida.c_str(), entrada.c_str(), nullptr, "U", 3, 0))
            return st.SkipWithError("cleaning failed");
    st.counters["quadrats"] = n;
    st.SetComplexityN(n);
}

#ifdef KX_AMB_GEOS
void BM_GEOSUnaryUnion(benchmark::State &st)
{
    const int n = static_cast<int>(st.range(0));
    GEOSContextHandle_t h = GEOS_init_r();
    for (auto _ : st)
    {
        std::vector<GEOSGeometry *> g;
        for (const QUADRAT &s : Quadrats(n))
        {
            GEOSCoordSequence *c = GEOSCoordSeq_create_r(h, 5, 2);
            const double xy[5][2] = {{s.x, s.y}, {s.x, s.y + s.c}, {s.x + s.c, s.y + s.c}, {s.x + s.c, s.y}, {s.x, s.y}};
            for (unsigned i = 0; i < 5; i++)
                GEOSCoordSeq_setXY_r(h, c, i, xy[i][0], xy[i][1]);
            g.push_back(GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, c), nullptr, 0));
        }
        GEOSGeometry *col =
            GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, g.data(), static_cast<unsigned>(g.size()));
        GEOSGeometry *u = GEOSUnaryUnion_r(h, col);
        benchmark::DoNotOptimize(u);
        GEOSGeom_destroy_r(h, u);
        GEOSGeom_destroy_r(h, col);
    }
    GEOS_finish_r(h);
    st.SetComplexityN(n);
}
#endif

// 1,000 lines of 1,000 vertices that meet nothing, as a ".vec".
fs::path TextLinies()
{
    fs::path p = Carpeta() / "linies.vec";
    if (fs::exists(p)) return p;
    std::ofstream f(p, std::ios::binary);
    char b[96];
    for (int l = 0; l < 1000; l++)
    {
        f << l << " 1000\r\n";
        for (int i = 0; i < 1000; i++)
        {
            snprintf(b, sizeof b, "%.3f %.3f\r\n", i * 2.0, l * 10.0 + (i % 7) * 0.5);
            f << b;
        }
    }
    f << "0 0\r\n";
    f.close();
    EscriuDvc(p, "line");
    return p;
}

// The store with the text as its one input and the output opened. 0, or the step that failed.
int PreparaMagatzem(MAGATZEM_LINIES *m, const fs::path &vec, const char *sortida)
{
    *m = MAGATZEM_LINIES{};
    m->opcions = OPCIO_LINIES_ARCS;
    m->substitueix_ambit = 1;
    m->tipus_sortida = TIPUS_CAPA_ARC;
    m->n_capes = 1;
    m->capes = static_cast<CAPA_ENTRADA_LINIES *>(calloc(1, sizeof(CAPA_ENTRADA_LINIES)));
    m->capes[0].geometria = GEOMETRIA_LINIES;
    if (ObreCapaEntradaLinies(&m->capes[0], W(vec).c_str(), 1)) return 1;
    m->nom_sortida = strdup(W(Carpeta() / sortida).c_str());
    if (ComparaSistRefCapesEntrada(m, PROPOSIT_LINIES_ORDINARI, 0)) return 2;
    m->tolerancies = TOLERANCIES_LINIES{1e-5f, 1e-5f, 0, 0, 0, 0, 0};
    if (ObreFitxerSortidaLinies(m)) return 3;
    return 0;
}

void BM_CarregaLiniesComArcs(benchmark::State &st)
{
    if (!Prepara()) return st.SkipWithError("no message tables");
    const fs::path vec = TextLinies();
    for (auto _ : st)
    {
        MAGATZEM_LINIES m;
        int r = PreparaMagatzem(&m, vec, "directe");
        if (r == 0 && CarregaLiniesComArcs(&m)) r = 4;
        if (r == 0 && EscriuArcsINodesResultat(&m, 0)) r = 5;
        AlliberaMagatzemLinies(&m);
        if (r) return st.SkipWithError(("step " + std::to_string(r)).c_str());
    }
    st.counters["vertexs"] = 1e6;
}

void BM_CarregadorIEscriptor(benchmark::State &st)
{
    if (!Prepara()) return st.SkipWithError("no message tables");
    const fs::path vec = TextLinies();
    for (auto _ : st)
    {
        MAGATZEM_LINIES m;
        int r = PreparaMagatzem(&m, vec, "carregat");
        if (r == 0 && CarregaCapesEntradaLinies(&m, CARREGA_AMB_ATRIBUTS)) r = 4;
        if (r == 0 && EscriuVertexsIRegistresArcs(&m)) r = 5;
        if (r == 0 && EscriuArcsINodesResultat(&m, 0)) r = 6;
        AlliberaMagatzemLinies(&m);
        if (r) return st.SkipWithError(("step " + std::to_string(r)).c_str());
    }
    st.counters["vertexs"] = 1e6;
}

// n zigzag lines of 100 vertices 0.5 apart, each spanning the height of all: every pair of lines
// overlaps, so the pair loop meets every pair of segments (neighbouring lines are near misses).
void BM_EscriuProximitatsLinies(benchmark::State &st)
{
    if (!Prepara()) return st.SkipWithError("no message tables");
    const int n = static_cast<int>(st.range(0));
    fs::path vec = Carpeta() / ("paral" + std::to_string(n) + ".vec");
    {
        std::ofstream f(vec, std::ios::binary);
        for (int l = 0; l < n; l++)
        {
            f << l << " 100\r\n";
            for (int i = 0; i < 100; i++)
                f << i << " " << (i % 2) * 1000.0 + l * 0.5 << "\r\n";
        }
        f << "0 0\r\n";
    }
    EscriuDvc(vec, "line");
    const std::string sortida = W(Carpeta() / "prox");
    for (auto _ : st)
    {
        st.PauseTiming();
        MAGATZEM_LINIES m;
        int r = PreparaMagatzem(&m, vec, "p");
        if (r == 0 && CarregaCapesEntradaLinies(&m, CARREGA_NOMES_GEOMETRIA)) r = 4;
        st.ResumeTiming();
        PARAMETRES_PROXIMITATS p{sortida.c_str(), ".csv", nullptr, 2, 0.1, 1.0};
        if (r == 0 && EscriuProximitatsLinies(&m, &p)) r = 5;
        st.PauseTiming();
        AlliberaMagatzemLinies(&m);
        st.ResumeTiming();
        if (r) return st.SkipWithError(("step " + std::to_string(r)).c_str());
    }
    st.SetComplexityN(n);
}
} // namespace

BENCHMARK(BM_UnificaPoligonsVec)->Arg(1000)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->Complexity();
#ifdef KX_AMB_GEOS
BENCHMARK(BM_GEOSUnaryUnion)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->Complexity();
#endif
BENCHMARK(BM_CarregaLiniesComArcs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CarregadorIEscriptor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EscriuProximitatsLinies)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1)->Complexity();
KX_BENCHMARK_MAIN()

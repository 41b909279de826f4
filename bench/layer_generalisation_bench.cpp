// Generalisation of whole arc layers of 2.5 x 10^4, 5 x 10^4 and 10^5 arcs of 20 vertices (random
// walks, one in each cell of a grid, so that no two meet): our GeneralitzaArcsIPoligons (tapered
// 5-weight window, displacement 1, simplification 0.5, node protection and the crossing tests
// against the arcs met through the grid of cells) against "ogr2ogr -simplify 0.5" on a shapefile
// of the same lines (GEOS's Douglas-Peucker with its topology-preserving variant off, no
// smoothing, no crossing tests). The layer is made once per size and copied before each run, out
// of the timing. The complexity fit shows the growth.
#include "bench_support.h"
#include "general/file_operations.h"
#include "general/library_state.h"
#include "general/messages.h"
#include "topogen/layer_generalisation.h"
#include "conversions/topology_drivers.h"
#include "win32/paths.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <system_error>
#include <unistd.h>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const uint32_t VERTEXS = 20;

// "<prefix><n><extension>", appended piece by piece.
std::string Fitxer(const char *prefix, uint64_t n, const char *extensio = "")
{
    std::string s = prefix;
    s += std::to_string(n);
    s += extensio;
    return s;
}

// The benchmark's private folder, removed at the end of the run.
struct CARPETA
{
    fs::path p;
    CARPETA() : p(fs::temp_directory_path() / Fitxer("kx_layer_gen_bench_", static_cast<uint64_t>(getpid())))
    {
        fs::create_directories(p);
    }
    ~CARPETA()
    {
        std::error_code e;
        fs::remove_all(p, e);
    }
};

fs::path Carpeta()
{
    static CARPETA c;
    return c.p;
}

// The message tables and the reference-system tables of the source tree.
bool IniciaMissatges()
{
    static int fet = -1;
    if (fet >= 0) return fet == 1;
    fet = 0;
    fs::path dades = fs::path(KX_SOURCE_DIR) / "data";
    const std::string programa = KxRutaAWindows(fs::absolute(dades / "kx_bench.exe").string());
    if (IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2 | 8) != 0) return false;
    free(DIRECTORI_PROGRAMA);
    DIRECTORI_PROGRAMA = strdup(KxRutaAWindows(fs::absolute(dades).string()).c_str());
    fet = 1;
    return true;
}

std::vector<std::vector<double>> Linies(uint32_t n)
{
    std::mt19937_64 g(11);
    std::uniform_real_distribution<double> pas(-0.4, 0.4);
    uint32_t costat = static_cast<uint32_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    std::vector<std::vector<double>> l(n);
    for (uint32_t k = 0; k < n; k++)
    {
        double x0 = 10.0 * (k % costat), y0 = 10.0 * (k / costat);
        for (uint32_t i = 0; i < VERTEXS; i++)
        {
            l[k].push_back(x0 + 1 + 8.0 * i / (VERTEXS - 1));
            l[k].push_back(y0 + 5 + 3 * pas(g));
        }
    }
    return l;
}

// The arc layer "a<n>.arc" (through a ".vec" and the run without intersections) and the shapefile
// "s<n>.shp" of the same lines, made once.
std::string Capa(uint32_t n)
{
    static std::map<uint32_t, std::string> fetes;
    if (fetes.count(n)) return fetes[n];
    if (!IniciaMissatges()) return "";
    fs::path d = Carpeta();
    auto l = Linies(n);
    std::string vec = (d / Fitxer("l", n, ".vec")).string();
    {
        std::ofstream f(vec, std::ios::binary);
        char b[96];
        for (uint32_t k = 0; k < n; k++)
        {
            f << (k + 1) << " " << VERTEXS << "\r\n";
            for (uint32_t i = 0; i < VERTEXS; i++)
            {
                snprintf(b, sizeof b, "%.6f %.6f NODATA\r\n", l[k][2 * i], l[k][2 * i + 1]);
                f << b;
            }
        }
        f << "0 0\r\n";
        std::ofstream dvc((d / Fitxer("l", n, ".dvc")).string(), std::ios::binary);
        dvc << "file title  : l\r\nid type     : long\r\nfile type   : ascii\r\nobject type : line\r\n"
               "ref. system : plane\r\nref. units  : m\r\nunit dist.  : 1\r\nmin. X      : 0\r\nmax. X      "
               ": "
            << 10.0 * std::ceil(std::sqrt(n))
            << "\r\nmin. Y      : 0\r\nmax. Y      : " << 10.0 * std::ceil(std::sqrt(n))
            << "\r\npos'n error : unknown\r\nresolution  : unknown\r\n";
    }
    std::string arc = (d / Fitxer("a", n, ".arc")).string();
    const char *entrades[] = {vec.c_str()};
    if (CreaTopologiaSenseInterseccions(arc.c_str(), entrades, 1, 1000, 1) != 0) return "";
    SHPHandle shp = SHPCreate((d / Fitxer("s", n)).c_str(), SHPT_ARC);
    std::vector<double> x(VERTEXS), y(VERTEXS);
    for (uint32_t k = 0; k < n; k++)
    {
        for (uint32_t i = 0; i < VERTEXS; i++)
            x[i] = l[k][2 * i], y[i] = l[k][2 * i + 1];
        SHPObject *o = SHPCreateSimpleObject(SHPT_ARC, VERTEXS, x.data(), y.data(), nullptr);
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
    }
    SHPClose(shp);
    DBFHandle dbf = DBFCreate((d / Fitxer("s", n)).c_str());
    DBFAddField(dbf, "ID", FTInteger, 8, 0);
    for (uint32_t k = 0; k < n; k++)
        DBFWriteIntegerAttribute(dbf, static_cast<int>(k), 0, static_cast<int>(k));
    DBFClose(dbf);
    return fetes[n] = arc;
}

void Copia(const fs::path &de, const fs::path &a)
{
    for (const char *sufix : {".arc", ".nod", "A.dbf", "A.rel", "N.dbf", "N.rel"})
        fs::copy_file(de.string() + sufix, a.string() + sufix, fs::copy_options::overwrite_existing);
}

void GeneralitzacioCapa(benchmark::State &estat)
{
    uint32_t n = static_cast<uint32_t>(estat.range(0));
    std::string arc = Capa(n);
    if (arc.empty())
    {
        estat.SkipWithError("the layer could not be made");
        return;
    }
    fs::path base = fs::path(arc).replace_extension(""), treball = Carpeta() / "g";
    for (auto _ : estat)
    {
        estat.PauseTiming();
        Copia(base, treball);
        estat.ResumeTiming();
        PARAMETRES_GENERALITZACIO p{};
        p.Suavitza = 1;
        p.TolDesplacament = 1;
        p.Simplifica = 1;
        p.TolSimplificacio = 0.5;
        p.TipusPesos = PESOS_DECREIXENTS;
        p.NPesos = 5;
        if (GeneralitzaArcsIPoligons(nullptr, (treball.string() + ".arc").c_str(), &p) != 0)
        {
            estat.SkipWithError("the generalisation failed");
            return;
        }
    }
    estat.SetComplexityN(n);
}

void Ogr2ogrSimplify(benchmark::State &estat)
{
    uint32_t n = static_cast<uint32_t>(estat.range(0));
    if (Capa(n).empty())
    {
        estat.SkipWithError("the layer could not be made");
        return;
    }
    std::string in = (Carpeta() / Fitxer("s", n, ".shp")).string();
    std::string out = (Carpeta() / "o.shp").string();
    for (auto _ : estat)
    {
        std::string ordre = "ogr2ogr -overwrite -f 'ESRI Shapefile' -simplify 0.5 '" + out + "' '" + in + "'";
        auto t0 = std::chrono::steady_clock::now();
        if (std::system(ordre.c_str()) != 0)
        {
            estat.SkipWithError("ogr2ogr failed");
            return;
        }
        estat.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    estat.SetComplexityN(n);
}
} // namespace

BENCHMARK(GeneralitzacioCapa)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(Ogr2ogrSimplify)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

KX_BENCHMARK_MAIN()

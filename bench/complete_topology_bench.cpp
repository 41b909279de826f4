// The complete topology of two line layers of 1.25 x 10^4, 2.5 x 10^4 and 5 x 10^4 random short
// lines each (3 vertices, about 4 units long, over a square that keeps about 2 crossings a line):
// our CreaTopologiaCompleta with an arc result (lines noded by the engine's own choice of
// strategy, by pairwise tests or by the sweep line; snapped, written with nodes and tables) against shapely's
// unary_union of the same lines (GEOS noding; the time measured inside Python, the reading of the lines left
// out). The polygon road, which needs the labelling of polygon results, is not measured. The counters give
// the arcs of each side, and the complexity fit the growth.
#include "bench_support.h"
#include "general/library_state.h"
#include "general/messages.h"
#include "conversions/topology_drivers.h"
#include "win32/paths.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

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
    CARPETA()
        : p(fs::temp_directory_path() /
            Fitxer("kx_complete_topology_bench_", static_cast<uint64_t>(getpid())))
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

// Layer `capa` (0 or 1) of n lines as a ".vec" with its ".dvc", and the same lines as WKT lines.
std::string Capa(uint32_t n, uint32_t capa)
{
    std::mt19937_64 g(100 * n + capa);
    double costat = std::sqrt(static_cast<double>(n)) * 6;
    std::uniform_real_distribution<double> pos(0, costat), angle(0, 2 * M_PI), gir(-0.5, 0.5);
    std::string base = (Carpeta() / Fitxer(capa ? "b" : "a", n)).string();
    std::ofstream vec(base + ".vec", std::ios::binary), wkt(base + ".wkt");
    char t[96];
    for (uint32_t k = 0; k < n; k++)
    {
        double x = pos(g), y = pos(g), a = angle(g);
        vec << (k + 1) << " 3\r\n";
        wkt << "LINESTRING (";
        for (int i = 0; i < 3; i++)
        {
            snprintf(t, sizeof t, "%.6f %.6f", x, y);
            vec << t << " NODATA\r\n";
            wkt << (i ? ", " : "") << t;
            x += 2 * std::cos(a);
            y += 2 * std::sin(a);
            a += gir(g);
        }
        wkt << ")\n";
    }
    vec << "0 0\r\n";
    std::ofstream dvc(base + ".dvc", std::ios::binary);
    dvc << "file title  : l\r\nid type     : long\r\nfile type   : ascii\r\nobject type : line\r\n"
           "ref. system : plane\r\nref. units  : m\r\nunit dist.  : 1\r\nmin. X      : -4\r\nmax. X      : "
        << costat + 4 << "\r\nmin. Y      : -4\r\nmax. Y      : " << costat + 4
        << "\r\npos'n error : unknown\r\nresolution  : unknown\r\n";
    return base;
}

std::map<uint32_t, std::vector<std::string>> capes;

const std::vector<std::string> &Capes(uint32_t n)
{
    if (!capes.count(n)) capes[n] = {Capa(n, 0), Capa(n, 1)};
    return capes[n];
}

uint32_t ArcsFitxer(const std::string &arc)
{
    FILE *f = fopen(arc.c_str(), "rb");
    if (!f) return 0;
    unsigned char b[48] = {};
    size_t llegits = fread(b, 1, 48, f);
    fclose(f);
    uint32_t n = 0;
    if (llegits == 48) memcpy(&n, b + 40, 4);
    return n;
}

void TopologiaCompleta(benchmark::State &estat)
{
    uint32_t n = static_cast<uint32_t>(estat.range(0));
    if (!IniciaMissatges())
    {
        estat.SkipWithError("no message tables");
        return;
    }
    const auto &c = Capes(n);
    std::string va = c[0] + ".vec", vb = c[1] + ".vec";
    const char *entrades[] = {va.c_str(), vb.c_str()};
    std::string resultat = (Carpeta() / "r.arc").string();
    for (auto _ : estat)
        if (CreaTopologiaCompleta(resultat.c_str(), entrades, 2, nullptr,
                                  static_cast<uint8_t>(estat.range(1))) != 0)
        {
            estat.SkipWithError("the topology failed");
            return;
        }
    estat.counters["arcs"] = ArcsFitxer(resultat);
    estat.SetComplexityN(n);
}

void ShapelyUnaryUnion(benchmark::State &estat)
{
    uint32_t n = static_cast<uint32_t>(estat.range(0));
    const auto &c = Capes(n);
    std::string temps = (Carpeta() / "temps.txt").string();
    std::string programa = "import time\n"
                           "from shapely import wkt\n"
                           "from shapely.ops import unary_union\n"
                           "l = [wkt.loads(x) for f in ('" +
                           c[0] + ".wkt', '" + c[1] +
                           ".wkt') for x in open(f)]\n"
                           "t = time.perf_counter()\n"
                           "u = unary_union(l)\n"
                           "t = time.perf_counter() - t\n"
                           "open('" +
                           temps + "', 'w').write('%r %d' % (t, len(u.geoms)))\n";
    std::string py = (Carpeta() / "u.py").string();
    std::ofstream(py) << programa;
    double arcs = 0;
    for (auto _ : estat)
    {
        if (std::system(("/usr/bin/python3 " + py).c_str()) != 0)
        {
            estat.SkipWithError("shapely failed");
            return;
        }
        std::ifstream in(temps);
        double t = 0;
        in >> t >> arcs;
        estat.SetIterationTime(t);
    }
    estat.counters["arcs"] = arcs;
    estat.SetComplexityN(n);
}
} // namespace

// Second argument: the intersection flags (0 the engine's choice, 2 pairwise, 4 sweep line).
BENCHMARK(TopologiaCompleta)
    ->ArgsProduct({{12500, 25000, 50000}, {0, TOPOLOGIA_PARELLES, TOPOLOGIA_ESCOMBRAT}})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(ShapelyUnaryUnion)
    ->Arg(12500)
    ->Arg(25000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

KX_BENCHMARK_MAIN()

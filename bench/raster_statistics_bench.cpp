// Statistics of a float band per polygon, the whole enrichment of a polygon layer (scan of the
// raster file, statistics per polygon, result table and metadata), against GDAL and SciPy on the
// same data: `gdal_rasterize -a ID` of the polygons written as a shapefile (shapelib) into a zone
// raster, then numpy reading both rasters and scipy.ndimage's labelled mean, variance, minimum,
// maximum and median (both whole commands, start-up included). The polygons are random 8-vertex
// rings, one in each cell of a square lattice over the grid (no two overlap). Sizes: 8192 x 8192
// cells with 10^4 polygons, and the growth in cells (2048^2, 4096^2 with 10^4 polygons) and in
// polygons (2500, 5000 over 8192^2). Without gdal_rasterize or SciPy their cases are skipped.
#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "topogen/direct_records.h"
#include "topogen/generated_tables.h"
#include "conversions/raster_statistics.h"
#include "vector/topology_records.h"
#include "vector/topology_writing.h"
#include "vector/vector_header.h"
#include "win32/paths.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

using kxbench::Aleatori;

float Valor(int32_t c, int32_t r)
{
    return static_cast<float>((c * 37 + r * 91) % 1000) / 10.0f - 20.0f;
}

// One closed 8-vertex ring in each of the first n cells of the lattice of g x g cells over the grid.
std::vector<std::vector<PUNT_2D>> Anells(uint32_t n, int32_t costat)
{
    const uint32_t g = static_cast<uint32_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    const double l = static_cast<double>(costat) / g;
    std::vector<std::vector<PUNT_2D>> r(n);
    for (uint32_t i = 0; i < n; i++)
    {
        const double cx = (i % g + 0.5) * l, cy = (i / g + 0.5) * l;
        for (int k = 0; k < 8; k++)
        {
            const double angle = 2 * M_PI * k / 8, radi = l * (0.25 + Aleatori(0.2));
            r[i].push_back({cx + radi * std::cos(angle), cy + radi * std::sin(angle)});
        }
        r[i].push_back(r[i][0]);
    }
    return r;
}

using kxbench::EscriuArcs;
using kxbench::EscriuPoligons;

// A table of the graphic identifiers 0 .. n - 1 and its description.
void EscriuTaula(const fs::path &dbf, const fs::path &rel, uint32_t n, const std::string &extra)
{
    DESCRIPTOR_CAMP_DBF c[1] = {};
    memcpy(c[0].nom, "ID_GRAFIC", 9);
    c[0].tipus = 'N';
    c[0].amplada = 6;
    FILE *f = fopen(dbf.c_str(), "wb");
    EscriuCapcaleraDBFFitxer(f, c, 1);
    for (uint32_t i = 0; i < n; i++)
        fprintf(f, " %6u", i);
    EscriuNRegistresDBFFitxer(f, n);
    fclose(f);
    std::ofstream(rel) << "[VERSIO]\r\nVersMetaDades=4\r\nSubVersMetaDades=0\r\nVers=4\r\nSubVers=3\r\n\r\n"
                          "[TAULA_PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\nTipusRelacio=RELACIO_1_N_DICC\r\n\r\n"
                          "[TAULA_PRINCIPAL:ID_GRAFIC]\r\nMostrarUnitats=0\r\n"
                       << extra;
}

void EscriuShape(const fs::path &base, const std::vector<std::vector<PUNT_2D>> &anells)
{
    SHPHandle s = SHPCreate(base.c_str(), SHPT_POLYGON);
    DBFHandle d = DBFCreate(base.c_str());
    DBFAddField(d, "ID", FTInteger, 10, 0);
    for (size_t i = 0; i < anells.size(); i++)
    {
        // Shapefile outer rings run clockwise.
        std::vector<double> x, y;
        for (size_t k = anells[i].size(); k-- > 0;)
            x.push_back(anells[i][k].x), y.push_back(anells[i][k].y);
        SHPObject *o = SHPCreateSimpleObject(SHPT_POLYGON, static_cast<int>(x.size()), x.data(), y.data(), nullptr);
        SHPWriteObject(s, -1, o);
        SHPDestroyObject(o);
        DBFWriteIntegerAttribute(d, static_cast<int>(i), 0, static_cast<int>(i + 1));
    }
    SHPClose(s);
    DBFClose(d);
}

// The folder of one size: the float band "r.img" with its "rI.rel", the polygon layer "v" with its
// tables and the shapefile "v.shp".
struct CARPETES : std::map<std::pair<int32_t, uint32_t>, fs::path>
{
    // Hundreds of megabytes each: gone when the program ends.
    ~CARPETES()
    {
        for (const auto &[mida, c] : *this)
            fs::remove_all(c);
    }
};

const fs::path &Carpeta(int32_t costat, uint32_t n)
{
    static CARPETES carpetes;
    fs::path &c = carpetes[{costat, n}];
    if (!c.empty()) return c;
    SENSE_MISSATGES = getenv("KX_BENCH_MISSATGES") ? 0 : 1;
    c = fs::temp_directory_path() /
        ("kx_raster_stats_bench_" + std::to_string(getpid()) + "_" + std::to_string(costat) + "_" + std::to_string(n));
    fs::create_directories(c);
    std::vector<uint8_t> fila(4 * static_cast<size_t>(costat));
    FILE *f = fopen((c / "r.img").c_str(), "wb");
    for (int32_t r = 0; r < costat; r++)
    {
        for (int32_t k = 0; k < costat; k++)
        {
            const float v = Valor(k, r);
            uint32_t u;
            memcpy(&u, &v, 4);
            kxle::PosaU32(&fila[4 * static_cast<size_t>(k)], u);
        }
        fwrite(fila.data(), 1, fila.size(), f);
    }
    fclose(f);
    const std::string s = std::to_string(costat);
    std::ofstream(c / "rI.rel") << "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n"
                                   "[METADADES]\r\nFileIdentifier=bench_00001\r\n[OVERVIEW:ASPECTES_TECNICS]\r\ncolumns="
                                << s << "\r\nrows=" << s
                                << "\r\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\nHorizontalSystemIdentifier=plane\r\n"
                                   "unitats=m\r\n[EXTENT]\r\nMinX=0\r\nMaxX="
                                << s << "\r\nMinY=0\r\nMaxY=" << s
                                << "\r\n[ATTRIBUTE_DATA]\r\nTipusCompressio=real\r\nIndexsNomsCamps=1\r\n"
                                   "NomCamp_1=valor\r\n[ATTRIBUTE_DATA:valor]\r\nNomFitxer=r.img\r\nmin=-20\r\nmax=80\r\n";
    const auto anells = Anells(n, costat);
    EscriuArcs(KxRutaAWindows((c / "v.arc").string()), anells);
    EscriuPoligons(KxRutaAWindows((c / "v.pol").string()), anells);
    EscriuTaula(c / "vA.dbf", c / "vA.rel", n, "");
    EscriuTaula(c / "vP.dbf", c / "vP.rel", n + 1, "\r\n[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=v.arc\r\n");
    EscriuShape(c / "v", anells);
    std::ofstream(c / "zonal.py") << "import numpy as np, sys\n"
                                     "from scipy import ndimage\n"
                                     "n = "
                                  << n
                                  << "\n"
                                     "z = np.fromfile(sys.argv[1], dtype=np.uint16)\n"
                                     "v = np.fromfile(sys.argv[2], dtype='<f4')\n"
                                     "l = np.arange(1, n + 1)\n"
                                     "r = [f(v, z, l) for f in (ndimage.mean, ndimage.variance, ndimage.minimum,"
                                     " ndimage.maximum, ndimage.median)]\n"
                                     "print(sum(float(np.nansum(x)) for x in r))\n";
    return c;
}

bool HiHa(const char *ordre)
{
    return kxbench::Executa(std::string(ordre) + " >/dev/null 2>&1");
}

void Enriqueix(benchmark::State &state)
{
    const int32_t costat = static_cast<int32_t>(state.range(0));
    const uint32_t n = static_cast<uint32_t>(state.range(1));
    const fs::path &c = Carpeta(costat, n);
    const std::string v = KxRutaAWindows((c / "v.pol").string()), r = KxRutaAWindows((c / "r.img").string()),
                      s = KxRutaAWindows((c / "s.pol").string());
    for (auto _ : state)
    {
        for (const char *x : {"s.pol", "sP.dbf", "sP.rel"})
            fs::remove(c / x);
        if (EnriqueixVectorAmbEstadistiquesRaster(v.c_str(), r.c_str(), s.c_str()) != 0)
            return state.SkipWithError("enrichment failed");
    }
    state.counters["cells"] = static_cast<double>(costat) * costat;
}

void GdalScipy(benchmark::State &state)
{
    const int32_t costat = static_cast<int32_t>(state.range(0));
    const uint32_t n = static_cast<uint32_t>(state.range(1));
    if (!HiHa("command -v gdal_rasterize")) return state.SkipWithError("gdal_rasterize is not installed");
    if (!HiHa("/usr/bin/python3 -c 'import scipy'")) return state.SkipWithError("SciPy is not installed");
    const fs::path &c = Carpeta(costat, n);
    const std::string s = std::to_string(costat);
    const std::string ordre = "gdal_rasterize -q -a ID -init 0 -te 0 0 " + s + " " + s + " -ts " + s + " " + s +
                              " -ot UInt16 -of ENVI " + (c / "v.shp").string() + " " + (c / "zones.bin").string() +
                              " && /usr/bin/python3 " + (c / "zonal.py").string() + " " + (c / "zones.bin").string() +
                              " " + (c / "r.img").string() + " >/dev/null";
    for (auto _ : state)
    {
        state.SetIterationTime(kxbench::Segons(
            [&]
            {
                if (!kxbench::Executa(ordre)) state.SkipWithError("command failed");
            }));
    }
}

void Arguments(benchmark::internal::Benchmark *b)
{
    b->Args({8192, 10000})->Args({2048, 10000})->Args({4096, 10000})->Args({8192, 2500})->Args({8192, 5000});
}
} // namespace

BENCHMARK(Enriqueix)->Apply(Arguments)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(GdalScipy)->Apply(Arguments)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

KX_BENCHMARK_MAIN()

// Raster-to-vector conversion of byte rasters (no smoothing): a 1000 x 1000 checkerboard, noise
// of 8 classes, 10 blobs and a one-cell-wide serpentine, into arc and node layers only and into
// polygons with their table and the final rebuild. The argument is the side: the noise runs at n,
// 2n and 4n cells (sides 1000, 1414, 2000) to show how the time grows, and at 4000, whose arc file
// passes 2 GiB (its offsets are unsigned 32-bit: the files may reach 4 GiB). The program loads the
// message tables of data/ as the tests do, so that a failing step says why on the standard error.
// gdal_polygonize.py -8 (8-connected, the same polygons) runs on the same bytes through an ENVI header as a
// separate program, start-up included, when it is installed; it builds polygons too.
#include "bench_support.h"
#include "general/library_state.h"
#include "general/messages.h"
#include "rasterproc/raster_to_vector.h"
#include "win32/paths.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

enum Forma
{
    ESCAC,
    SOROLL,
    TAQUES,
    SERP
};

uint64_t g_llavor = 88172645463325252ull;
uint32_t Aleatori()
{
    g_llavor ^= g_llavor << 13;
    g_llavor ^= g_llavor >> 7;
    g_llavor ^= g_llavor << 17;
    return static_cast<uint32_t>(g_llavor >> 32);
}

// Writes "r.img", its "rI.rel" and an ENVI header "r.hdr" over the same bytes; the folder.
fs::path Raster(Forma forma, int32_t costat)
{
    // One folder a run, removed when the run ends: the outputs of the large rasters take gigabytes.
    static const fs::path carpeta = kxbench::CarpetaDelProces("kx_rv_bench_");
    const fs::path dir = carpeta / (std::to_string(forma) + "_" + std::to_string(costat));
    fs::create_directories(dir);
    if (fs::exists(dir / "r.img")) return dir;
    std::vector<uint8_t> c(static_cast<size_t>(costat) * costat);
    double cx[10], cy[10], r2[10];
    for (int i = 0; i < 10; i++)
    {
        cx[i] = Aleatori() % costat;
        cy[i] = Aleatori() % costat;
        const double r = costat / 20.0 + Aleatori() % (costat / 10 + 1);
        r2[i] = r * r;
    }
    for (int32_t f = 0; f < costat; f++)
        for (int32_t k = 0; k < costat; k++)
        {
            uint8_t v = 0;
            switch (forma)
            {
            case ESCAC:
                v = static_cast<uint8_t>((f + k) & 1);
                break;
            case SOROLL:
                v = static_cast<uint8_t>(Aleatori() % 8);
                break;
            case TAQUES:
                for (int i = 0; i < 10; i++)
                    if ((f - cy[i]) * (f - cy[i]) + (k - cx[i]) * (k - cx[i]) <= r2[i])
                        v = static_cast<uint8_t>(1 + i);
                break;
            case SERP: // rows of 1 joined alternately at the east and west ends
                v = f % 2 == 0 ? 1 : ((f / 2) % 2 == 0 ? k == costat - 1 : k == 0);
                break;
            }
            c[static_cast<size_t>(f) * costat + k] = v;
        }
    std::ofstream(dir / "r.img", std::ios::binary).write(reinterpret_cast<const char *>(c.data()), c.size());
    const std::string s = std::to_string(costat);
    std::ofstream(dir / "rI.rel") << "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades="
                                     "0\r\n[METADADES]\r\nFileIdentifier=r\r\n"
                                     "[OVERVIEW:ASPECTES_TECNICS]\r\ncolumns="
                                  << s << "\r\nrows=" << s << "\r\n[EXTENT]\r\nMinX=0\r\nMaxX=" << s
                                  << "\r\nMinY=0\r\nMaxY=" << s
                                  << "\r\n[ATTRIBUTE_DATA]\r\nTipusCompressio=byte\r\nIndexsNomsCamps=1\r\n"
                                     "NomCamp_1=v\r\n[ATTRIBUTE_DATA:v]\r\nNomFitxer=r.img\r\n";
    std::ofstream(dir / "r.hdr")
        << "ENVI\nsamples = " << s << "\nlines = " << s
        << "\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\ndata type = 1\n"
           "interleave = bsq\nbyte order = 0\nmap info = {Arbitrary, 1, 1, 0, "
        << s << ", 1, 1, 0}\n";
    return dir;
}

void Converteix(benchmark::State &state, Forma forma, uint32_t opcions)
{
    if (!kxbench::IniciaAmbMissatgesDeProva())
    {
        state.SkipWithError("message tables not loaded");
        return;
    }
    const int32_t costat = static_cast<int32_t>(state.range(0));
    const fs::path dir = Raster(forma, costat);
    const std::string raster = KxRutaAWindows((dir / "r.img").string());
    const std::string sortida = KxRutaAWindows((dir / "sortida").string());
    for (auto _ : state)
        if (ConverteixBandaAVectorEstructurat(sortida.c_str(), raster.c_str(), nullptr, 0, nullptr, opcions))
            state.SkipWithError("conversion failed");
    state.counters["cells"] = static_cast<double>(costat) * costat;
}
void Converteix(benchmark::State &state, Forma forma)
{
    Converteix(state, forma, RV_NOMES_ARCS_NODES | RV_SENSE_SUAVITZAR);
}

void Gdal(benchmark::State &state, Forma forma)
{
    if (system("command -v gdal_polygonize.py >/dev/null 2>&1") != 0)
    {
        state.SkipWithError("gdal_polygonize.py not installed");
        return;
    }
    const int32_t costat = static_cast<int32_t>(state.range(0));
    const fs::path dir = Raster(forma, costat);
    for (auto _ : state)
    {
        fs::remove(dir / "g.shp");
        fs::remove(dir / "g.shx");
        fs::remove(dir / "g.dbf");
        const std::string ordre = "gdal_polygonize.py -8 -q " + (dir / "r.img").string() +
                                  " -f \"ESRI Shapefile\" " + (dir / "g.shp").string() + " >/dev/null 2>&1";
        const auto t0 = std::chrono::steady_clock::now();
        if (system(ordre.c_str()) != 0) state.SkipWithError("gdal_polygonize.py failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}

void KxEscac(benchmark::State &s)
{
    Converteix(s, ESCAC);
}
void KxSoroll(benchmark::State &s)
{
    Converteix(s, SOROLL);
}
void KxTaques(benchmark::State &s)
{
    Converteix(s, TAQUES);
}
void KxSerp(benchmark::State &s)
{
    Converteix(s, SERP);
}
void KxPoligonsEscac(benchmark::State &s)
{
    Converteix(s, ESCAC, RV_SENSE_SUAVITZAR);
}
void KxPoligonsSoroll(benchmark::State &s)
{
    Converteix(s, SOROLL, RV_SENSE_SUAVITZAR);
}
void KxPoligonsTaques(benchmark::State &s)
{
    Converteix(s, TAQUES, RV_SENSE_SUAVITZAR);
}
void KxPoligonsSerp(benchmark::State &s)
{
    Converteix(s, SERP, RV_SENSE_SUAVITZAR);
}
void GdalEscac(benchmark::State &s)
{
    Gdal(s, ESCAC);
}
void GdalSoroll(benchmark::State &s)
{
    Gdal(s, SOROLL);
}
void GdalTaques(benchmark::State &s)
{
    Gdal(s, TAQUES);
}
void GdalSerp(benchmark::State &s)
{
    Gdal(s, SERP);
}
} // namespace

BENCHMARK(KxEscac)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(KxPoligonsEscac)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(GdalEscac)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(KxSoroll)
    ->Arg(1000)
    ->Arg(1414)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(KxPoligonsSoroll)
    ->Arg(1000)
    ->Arg(1414)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(GdalSoroll)
    ->Arg(1000)
    ->Arg(1414)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(KxTaques)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(KxPoligonsTaques)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(GdalTaques)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(KxSerp)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(KxPoligonsSerp)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(GdalSerp)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

namespace
{
// Whole-command road, so that the time and the peak memory of one conversion can be taken from
// outside beside gdal_polygonize's (bench/raster_to_vector_pair.sh):
//   raster_to_vector_bench --raster SHAPE SIDE DIR   writes DIR/r.img, rI.rel and r.hdr
//   raster_to_vector_bench --polygons DIR            DIR/r.img into the polygons DIR/sortida
//   raster_to_vector_bench --arcs DIR                the same, arcs and nodes only
// SHAPE is checkerboard, noise, blobs or serpentine.
int OrdreSolta(int argc, char **argv)
{
    const std::string ordre = argv[1];
    if (ordre == "--raster" && argc == 5)
    {
        const std::string forma = argv[2];
        const Forma f = forma == "checkerboard" ? ESCAC
                        : forma == "noise"      ? SOROLL
                        : forma == "blobs"      ? TAQUES
                                                : SERP;
        const fs::path fet = Raster(f, atoi(argv[3]));
        fs::create_directories(argv[4]);
        for (const char *nom : {"r.img", "rI.rel", "r.hdr"})
            fs::copy_file(fet / nom, fs::path(argv[4]) / nom, fs::copy_options::overwrite_existing);
        fs::remove_all(kxbench::CarpetaDelProces("kx_rv_bench_"));
        return 0;
    }
    if ((ordre == "--polygons" || ordre == "--arcs") && argc == 3)
    {
        if (!kxbench::IniciaAmbMissatgesDeProva()) return 2;
        const fs::path dir = fs::absolute(argv[2]);
        const uint32_t opcions =
            ordre == "--arcs" ? RV_NOMES_ARCS_NODES | RV_SENSE_SUAVITZAR : RV_SENSE_SUAVITZAR;
        const std::string raster = KxRutaAWindows((dir / "r.img").string());
        const std::string sortida = KxRutaAWindows((dir / "sortida").string());
        const double s = kxbench::Segons(
            [&] {
                ConverteixBandaAVectorEstructurat(sortida.c_str(), raster.c_str(), nullptr, 0, nullptr,
                                                  opcions);
            });
        printf("%.3f s\n", s);
        FinalitzaStb();
        return 0;
    }
    fprintf(stderr, "usage: --raster SHAPE SIDE DIR | --polygons DIR | --arcs DIR\n");
    return 2;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && strncmp(argv[1], "--raster", 8) == 0) return OrdreSolta(argc, argv);
    if (argc > 1 && (strcmp(argv[1], "--polygons") == 0 || strcmp(argv[1], "--arcs") == 0))
        return OrdreSolta(argc, argv);
    return kxbench::ExecutaIEsborra(argc, argv, kxbench::CarpetaDelProces("kx_rv_bench_"));
}

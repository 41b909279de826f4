// Raster composites of byte IMG inputs of 2048 x 2048 cells laid side by side, against
// gdal_merge.py and against gdalbuildvrt followed by gdal_translate on the same inputs (read as
// ENVI files through a header beside each input; only the plain inputs, which GDAL reads):
// 16, 20 and 64 inputs, plain, run-length with a row index and run-length without one, and a
// mosaic of 2048 x 16384 cells made of 8 inputs one under the other. The peak resident size of
// the process is reported after each case (it never goes down, so run one case at a time with
// --benchmark_filter to see how it grows with the mosaic). The GDAL tools run as separate
// programs, start-up included; without them those cases are skipped.
#include "bench_support.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "img/img_row_index.h"
#include "img/img_rows.h"
#include "img/row_nodata.h"
#include "rasterproc/mosaic_driver.h"
#include "win32/paths.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const int32_t COSTAT = 2048;

// Inputs: n squares of COSTAT cells in `columnes` columns of squares; kind 0 plain bytes, 1
// run-length with a row index, 2 run-length without one.
struct Entrades
{
    fs::path carpeta;
    std::vector<std::string> noms;
};

void EscriuEntrada(const fs::path &img, int32_t x0, int32_t y0, int tipus, uint32_t llavor)
{
    FILE *f = fopen(img.c_str(), "wb");
    std::vector<double> fila(COSTAT);
    std::vector<uint32_t> offsets(COSTAT + 1, 0);
    for (int32_t r = 0; r < COSTAT; r++)
    {
        // runs of 16 equal cells, so that run-length rows are shorter than plain ones
        for (int32_t c = 0; c < COSTAT; c++)
            fila[c] = static_cast<double>(
                (llavor * 31 + static_cast<uint32_t>(r / 4) * 7 + static_cast<uint32_t>(c / 16)) % 250);
        offsets[r] = static_cast<uint32_t>(ftell(f));
        EscriuFilaIMGDouble(f, fila.data(), 1, COSTAT, tipus == 0 ? 1 : -1, 0);
    }
    if (tipus == 1) EscriuIndexFilesIMG(f, COSTAT, 0, offsets.data());
    fclose(f);
    const std::string base = img.stem().string();
    std::ofstream rel(img.parent_path() / (base + "I.rel"), std::ios::binary);
    rel << "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n[METADADES]"
           "\r\nFileIdentifier="
        << base << "\r\n[OVERVIEW:ASPECTES_TECNICS]\r\ncolumns=" << COSTAT << "\r\nrows=" << COSTAT
        << "\r\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\nHorizontalSystemIdentifier=plane\r\nunitats=m\r\n"
           "[EXTENT]\r\nMinX="
        << x0 << "\r\nMaxX=" << x0 + COSTAT << "\r\nMinY=" << y0 << "\r\nMaxY=" << y0 + COSTAT
        << "\r\n[ATTRIBUTE_DATA]\r\nTipusCompressio=" << (tipus == 0 ? "byte" : "byte-RLE")
        << "\r\nIndexsNomsCamps=1\r\nNomCamp_1=b1\r\n[ATTRIBUTE_DATA:b1]\r\nNomFitxer="
        << img.filename().string() << "\r\n";
    if (tipus == 0)
    {
        std::ofstream hdr(img.parent_path() / (base + ".hdr"));
        hdr << "ENVI\nsamples = " << COSTAT << "\nlines = " << COSTAT
            << "\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\ndata type = 1\ninterleave = bsq\n"
               "byte order = 0\nmap info = {Arbitrary, 1, 1, "
            << x0 << ", " << y0 + COSTAT << ", 1, 1}\n";
    }
}

const Entrades &Prepara(int n, int columnes, int tipus)
{
    // The inputs stay for the cases that share them and go when the program ends.
    static struct FETES : std::map<std::tuple<int, int, int>, Entrades>
    {
        ~FETES()
        {
            for (const auto &[clau, e] : *this)
            {
                std::error_code ec;
                fs::remove_all(e.carpeta, ec);
            }
        }
    } fetes;
    auto clau = std::make_tuple(n, columnes, tipus);
    auto it = fetes.find(clau);
    if (it != fetes.end()) return it->second;
    static bool iniciat = false;
    if (!iniciat)
    {
        SENSE_MISSATGES = 1;
        SENSE_MISSATGES_SAC = 1;
        iniciat = true;
    }
    Entrades e;
    e.carpeta =
        fs::temp_directory_path() / ("kx_mosaic_bench_" + std::to_string(getpid()) + "_" + std::to_string(n) +
                                     "_" + std::to_string(columnes) + "_" + std::to_string(tipus));
    fs::create_directories(e.carpeta);
    for (int i = 0; i < n; i++)
    {
        char nom[32];
        snprintf(nom, sizeof nom, "e%d.img", i);
        const fs::path img = e.carpeta / nom;
        EscriuEntrada(img, (i % columnes) * COSTAT, (i / columnes) * COSTAT, tipus, static_cast<uint32_t>(i));
        e.noms.push_back(img.string());
    }
    return fetes[clau] = e;
}

void PicMemoria(benchmark::State &state)
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["maxrss_MB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Args: inputs, columns of inputs, kind.
void Composicio(benchmark::State &state)
{
    const Entrades &e = Prepara(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                static_cast<int>(state.range(2)));
    std::vector<std::string> noms;
    for (const std::string &n : e.noms)
        noms.push_back(KxRutaAWindows(n));
    std::vector<char *> punters;
    for (std::string &n : noms)
        punters.push_back(n.data());
    const std::string sortida = KxRutaAWindows((e.carpeta / "out.img").string());
    for (auto _ : state)
    {
        ReiniciaCacheINI();
        PARAMETRES_MOSAIC p{};
        p.NomSortida = sortida.c_str();
        p.ExtSortida = ".img";
        p.NEntrades = static_cast<uint32_t>(punters.size());
        p.NomsEntrada = punters.data();
        p.ModeAmbit = 1;
        p.NoDataSortida = ValorNoDadaRaster;
        p.ToleranciaMalla = 1e-6;
        p.Opcions = MOSAIC_NO_PREGUNTIS;
        if (CreaMosaicRaster(&p)) state.SkipWithError("composite failed");
    }
    PicMemoria(state);
}

void Gdal(benchmark::State &state, bool vrt)
{
    if (system("command -v gdal_merge.py >/dev/null 2>&1 && command -v gdalbuildvrt >/dev/null 2>&1") != 0)
    {
        state.SkipWithError("GDAL tools not installed");
        return;
    }
    const Entrades &e = Prepara(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 0);
    std::string llista;
    for (const std::string &n : e.noms)
        llista += " '" + n + "'";
    const std::string out = (e.carpeta / "gdal.envi").string(), v = (e.carpeta / "m.vrt").string();
    const std::string ordre = vrt ? "gdalbuildvrt -q '" + v + "'" + llista +
                                        " && gdal_translate -q -of ENVI '" + v + "' '" + out + "'"
                                  : "gdal_merge.py -q -of ENVI -o '" + out + "'" + llista;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        if (system((ordre + " >/dev/null 2>&1").c_str()) != 0) state.SkipWithError("GDAL failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}
void GdalMerge(benchmark::State &state)
{
    Gdal(state, false);
}
void GdalVrtTranslate(benchmark::State &state)
{
    Gdal(state, true);
}
} // namespace

#define CASOS_PLANS Args({16, 4, 0})->Args({20, 5, 0})->Args({64, 8, 0})->Args({8, 1, 0})
BENCHMARK(Composicio)
    ->CASOS_PLANS->Args({16, 4, 1})
    ->Args({16, 4, 2})
    ->Args({64, 8, 1})
    ->Args({64, 8, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(GdalMerge)->CASOS_PLANS->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(GdalVrtTranslate)->CASOS_PLANS->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

KX_BENCHMARK_MAIN()

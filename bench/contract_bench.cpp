// Contraction by 4 of an 8192 x 8192 float IMG band (256 MB) with the mean, the median and the
// mode, and its expansion by 2. The band is written once in a folder kept between runs (with an
// ENVI header of the same grid), so that `gdalwarp -r average -tr 40 40` can be timed by hand on
// the same rows as a whole process against `contract_bench --una`, which runs one contraction by
// the mean and ends (see the README).
#include "general/library_state.h"
#include "general/messages.h"
#include "general/value_measures.h"
#include "img/raster_contraction.h"
#include "startup/library_registrations.h"
#include "win32/paths.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const int32_t COSTAT = 8192;

fs::path Carpeta()
{
    const char *c = getenv("KX_CONTRACT_BENCH_DIR");
    return c ? fs::path(c) : fs::temp_directory_path() / "kx_contract_bench";
}

std::string W(const fs::path &p)
{
    return KxRutaAWindows(fs::absolute(p).string());
}

// A smooth field with noise, as elevations: rows of floats, its ".rel" and its ENVI header.
bool PreparaFont()
{
    const fs::path dir = Carpeta();
    fs::create_directories(dir);
    const fs::path img = dir / "f.img";
    if (!fs::exists(img) || fs::file_size(img) != static_cast<uintmax_t>(COSTAT) * COSTAT * 4)
    {
        std::ofstream f(img, std::ios::binary);
        std::vector<float> fila(COSTAT);
        uint32_t atzar = 12345;
        for (int32_t r = 0; r < COSTAT; r++)
        {
            for (int32_t c = 0; c < COSTAT; c++)
            {
                atzar = atzar * 1664525u + 1013904223u;
                fila[c] = static_cast<float>(500 + 300 * std::sin(r * 0.003) * std::cos(c * 0.002) +
                                             static_cast<double>(atzar >> 24) / 32);
            }
            f.write(reinterpret_cast<const char *>(fila.data()),
                    static_cast<std::streamsize>(fila.size() * 4));
        }
        if (!f) return false;
    }
    std::ofstream(dir / "fI.rel", std::ios::binary)
        << "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n"
        << "[OVERVIEW:ASPECTES_TECNICS]\r\ncolumns=" << COSTAT << "\r\nrows=" << COSTAT << "\r\n"
        << "[EXTENT]\r\nMinX=400000\r\nMaxX=" << 400000 + 10 * COSTAT << "\r\nMinY=" << 4600000 - 10 * COSTAT
        << "\r\nMaxY=4600000\r\n"
        << "[ATTRIBUTE_DATA]\r\nIndexsNomsCamps=1\r\nNomCamp_1=z\r\n"
        << "[ATTRIBUTE_DATA:z]\r\nNomFitxer=f.img\r\nTipusCompressio=real\r\n";
    std::ofstream(dir / "f.hdr")
        << "ENVI\nsamples = " << COSTAT << "\nlines = " << COSTAT
        << "\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\ndata type = 4\n"
           "interleave = bsq\nbyte order = 0\n"
           "map info = {Arbitrary, 1, 1, 400000, 4600000, 10, 10}\n";
    return true;
}

bool Inicia()
{
    static bool fet = false;
    if (fet) return true;
    const std::string programa = W(fs::path(KX_SOURCE_DIR) / "data" / "kx_test.exe");
    if (IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2 | 8) != 0 || !PreparaFont())
        return false;
    // The installed tables of data/ stand for the program folder's.
    free(DIRECTORI_PROGRAMA);
    DIRECTORI_PROGRAMA = strdup(W(fs::path(KX_SOURCE_DIR) / "data").c_str());
    fet = true;
    return true;
}

int32_t Executa(int32_t factor, char criteri)
{
    return ContreuOExpandeixRaster(W(Carpeta() / "f.img").c_str(), W(Carpeta() / "o.img").c_str(), factor,
                                   criteri, 75, nullptr, 0, MESURA_PROMITJA, 0);
}

void BM_Contreu4(benchmark::State &estat)
{
    const char criteri = static_cast<char>(estat.range(0));
    if (!Inicia())
    {
        estat.SkipWithError("no source");
        return;
    }
    for (auto _ : estat)
        if (Executa(-4, criteri) != 0) estat.SkipWithError("contraction failed");
    estat.SetBytesProcessed(static_cast<int64_t>(estat.iterations()) * COSTAT * COSTAT * 4);
}

void BM_Expandeix2(benchmark::State &estat)
{
    if (!Inicia())
    {
        estat.SkipWithError("no source");
        return;
    }
    for (auto _ : estat)
        if (Executa(2, 0) != 0) estat.SkipWithError("expansion failed");
    estat.SetBytesProcessed(static_cast<int64_t>(estat.iterations()) * COSTAT * COSTAT * 4);
}
} // namespace

BENCHMARK(BM_Contreu4)->Arg('m')->Arg('d')->Arg('M')->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Expandeix2)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    KxRegistraOperacionsBiblioteca();
    // One contraction by the mean, for timing the whole process beside gdalwarp's.
    if (argc > 1 && strcmp(argv[1], "--una") == 0) return Inicia() && Executa(-4, 'm') == 0 ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code e;
    fs::remove(Carpeta() / "o.img", e);
    fs::remove(Carpeta() / "oI.rel", e);
    return 0;
}

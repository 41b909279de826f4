// Row and window reading through the MrSID adapter with the tests' stand-in decoder built beside
// the tests: 20,000 rows of a described 2000-column image read with the image's own block height
// (none: 128 rows), 64 rows and 1 row, counting the decode calls; then 1000 x 1000 windows of a
// 16000 x 16000 image at magnifications 1 to 1/16. Goals: one decode call per block, and the time
// per row flat as the rows grow (the 5,000- and 20,000-row runs). Run by hand; the figures go to
// the README.
#include "formats/mrsid_images.h"
#include "formats/mrsid_library.h"
#include "general/library_loader.h"
#include "general/library_state.h"
#include "general/memory_blocks.h"
#include "general/messages.h"
#include "win32/paths.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

using kxbench::W;

fs::path Carpeta()
{
    static const fs::path c = []
    {
        fs::path p = kxbench::CarpetaDelProces("kx_mrsid_bench_");
        fs::create_directories(p);
        return p;
    }();
    return c;
}

int64_t (*g_decodes)() = nullptr;

bool Inicia()
{
    static int fet = -1;
    if (fet >= 0) return fet == 1;
    fet = 0;
    const std::string programa = W(fs::path(KX_SOURCE_DIR) / "data" / "kx_test.exe");
    if (IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2 | 8) != 0) return false;
    EstableixCarpetaBibliotequesExternes(W(KX_MRSID_STANDIN_DIR).c_str());
    if (CarregaDLLMrSID() != 0) return false;
    void *control = dlopen((fs::path(KX_MRSID_STANDIN_DIR) / "liblti_dsdk_cdll.so").c_str(), RTLD_NOW);
    if (!control) return false;
    g_decodes = reinterpret_cast<int64_t (*)()>(dlsym(control, "mrsidstub_decodes"));
    for (int files : {5000, 20000})
        std::ofstream(Carpeta() / ("files" + std::to_string(files) + ".sid"))
            << "KX-ECW-STANDIN\nsize 2000 " << files << "\nformula 0 3 7 1 256\n";
    std::ofstream(Carpeta() / "gran.sid") << "KX-ECW-STANDIN\nsize 16000 16000\nformula 0 3 7 1 256\n";
    fet = g_decodes ? 1 : 0;
    return fet == 1;
}

// Every row of the image with the block height given (0: the image's own, else 128).
void BM_Files(benchmark::State &estat)
{
    if (!Inicia()) return estat.SkipWithError("no preparation");
    const int files = static_cast<int>(estat.range(0));
    const uint32_t bloc = static_cast<uint32_t>(estat.range(1));
    const std::string cami = W(Carpeta() / ("files" + std::to_string(files) + ".sid"));
    int64_t crides = 0;
    for (auto _ : estat)
    {
        IMATGE_MRSID *im = ObreImatgeMrSID(cami.c_str(), 0);
        void **b = im ? CreaBuffersFilaMrSID(im) : nullptr;
        if (!b) return estat.SkipWithError("open failed");
        const int64_t abans = g_decodes();
        PreparaBlocsMrSID(im, bloc);
        for (int r = 0; r < files; r++)
            if (LlegeixFilaMrSID(im, b) != 0) return estat.SkipWithError("row failed");
        crides = g_decodes() - abans;
        AlliberaBuffersMrSID(b);
        TancaImatgeMrSID(im);
    }
    estat.counters["decodes"] = static_cast<double>(crides);
    estat.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(files) * estat.iterations(),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Files)
    ->Args({5000, 0})
    ->Args({20000, 0})
    ->Args({5000, 64})
    ->Args({20000, 64})
    ->Args({5000, 1})
    ->Args({20000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A 1000 x 1000 DIB of the whole image's window that the magnification 1 / 2^k covers.
void BM_Finestra(benchmark::State &estat)
{
    if (!Inicia()) return estat.SkipWithError("no preparation");
    const double costat = 1000.0 * (1 << estat.range(0));
    IMATGE_MRSID *im = ObreImatgeMrSID(W(Carpeta() / "gran.sid").c_str(), 0);
    if (!im) return estat.SkipWithError("open failed");
    double m = 0;
    for (auto _ : estat)
    {
        double f[4] = {0, costat, 16000 - costat, 16000};
        int32_t columnes = 1000, files = 1000, c0, r0;
        if (AjustaFinestraMrSID(im, &m, f, &columnes, &files, &c0, &r0) != 0) return estat.SkipWithError("fit");
        columnes = files = 1000;
        void *dib = CreaDIBMrSID(im, f, &columnes, &files, nullptr, nullptr, 0);
        if (!dib) return estat.SkipWithError("dib failed");
        AlliberaGlobal(dib);
    }
    estat.counters["magnification"] = m;
    TancaImatgeMrSID(im);
}
BENCHMARK(BM_Finestra)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

// The run's folder goes with the run.
int main(int argc, char **argv)
{
    return kxbench::ExecutaIEsborra(argc, argv, Carpeta());
}

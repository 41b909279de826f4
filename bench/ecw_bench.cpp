// Conversions through the decoding library of ECW and JPEG 2000 images, with the tests' stand-in
// decoder built beside the tests: a 10000 x 10000 RGB described image into three IMG files and
// into a banded JPEG (the stand-in's own time is counted apart), and a large JPEG 2000 image into
// IMG bands against opj_decompress and gdal_translate -of ENVI on the same file (run as programs,
// their whole time counted). Goals: the adapter's own time under 10 % of the run beside the
// decoder's, and at most 1.1 of opj_decompress's wall time. Run by hand; the figures go to the
// README.
#include "formats/ecw_images.h"
#include "formats/ecw_library.h"
#include "general/library_loader.h"
#include "general/library_state.h"
#include "general/messages.h"
#include "general/paths.h"
#include "win32/paths.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

const int COSTAT_DESCRITA = 10000;
const int COSTAT_JP2 = 4000;

using kxbench::Executa;
using kxbench::W;

fs::path Carpeta()
{
    static const fs::path c = kxbench::CarpetaDelProces("kx_ecw_bench_");
    return c;
}

bool Inicia()
{
    static int fet = -1;
    if (fet >= 0) return fet == 1;
    fet = 0;
    if (!kxbench::IniciaAmbTemporal(Carpeta())) return false;
    EstableixCarpetaBibliotequesExternes(W(KX_ECW_STANDIN_DIR).c_str());
    if (CarregaDLLsECW() != 0) return false;
    const fs::path c = Carpeta();
    std::ofstream(c / "rgb.ecw") << "KX-ECW-STANDIN\nsize " << COSTAT_DESCRITA << " " << COSTAT_DESCRITA
                                 << "\nbands 3\nunits 1\norigin 400000.5 4600000.5\nincrement 1 -1\n"
                                    "projection NUTM31\ndatum ETRS89\nformula 50 3 7 1 256\n";
    // A JPEG 2000 image of smooth gradients with noise, made once by opj_compress.
    if (!fs::exists(c / "gran.jp2"))
    {
        const std::string py = "import numpy as np\n"
                               "n = " + std::to_string(COSTAT_JP2) + "\n"
                               "r, k = np.mgrid[0:n, 0:n]\n"
                               "g = np.random.default_rng(1).integers(0, 24, (n, n))\n"
                               "rgb = np.dstack([(r // 7 + g) % 256, (k // 5 + g) % 256, ((r + k) // 11 + g) % 256])\n"
                               "open('" + (c / "gran.ppm").string() + "', 'wb').write(b'P6\\n%d %d\\n255\\n' % (n, n) + "
                               "rgb.astype(np.uint8).tobytes())\n";
        std::ofstream(c / "fes.py") << py;
        if (!Executa("/usr/bin/python3 " + (c / "fes.py").string()) ||
            !Executa("opj_compress -i " + (c / "gran.ppm").string() + " -o " + (c / "gran.jp2").string() +
                     " >/dev/null 2>&1"))
            return false;
    }
    fet = 1;
    return true;
}

// The decoder's own time inside a conversion: its opening, view and row entry points are wrapped
// by ones that time each call, so that the adapter's share is measured within the same run,
// whatever the load of the machine.
double SegonsDescodificador = 0;
FUNCIONS_ECW Originals{};

template <typename F, typename... A> auto Cronometra(F f, A... a)
{
    const auto t0 = std::chrono::steady_clock::now();
    const auto r = f(a...);
    SegonsDescodificador += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return r;
}

ECW_ERROR ObreCronometrat(const char *cami, ECW_VIEW **vista, ECW_CALLBACK_REFRESC refresc)
{
    return Cronometra(Originals.pNCScbmOpenFileView, cami, vista, refresc);
}

ECW_ERROR VistaCronometrada(ECW_VIEW *vista, uint32_t n, uint32_t *bandes, uint32_t c0, uint32_t f0,
                            uint32_t c1, uint32_t f1, uint32_t amplada, uint32_t alcada)
{
    return Cronometra(Originals.pNCScbmSetFileView, vista, n, bandes, c0, f0, c1, f1, amplada, alcada);
}

int32_t LecturaFilaCronometrada(ECW_VIEW *vista, int32_t tipus, void **files)
{
    return Cronometra(Originals.pNCScbmReadViewLineBILEx, vista, tipus, files);
}

ECW_ERROR TancaCronometrat(ECW_VIEW *vista, int32_t descarta)
{
    return Cronometra(Originals.pNCScbmCloseFileViewEx, vista, descarta);
}

// Runs a conversion with the decoder's calls timed and reports the adapter's share of the whole.
template <typename F> void AmbQuotaAdaptador(benchmark::State &estat, F &&conversio)
{
    double total = 0;
    SegonsDescodificador = 0;
    Originals = FuncionsECW;
    FuncionsECW.pNCScbmOpenFileView = ObreCronometrat;
    FuncionsECW.pNCScbmSetFileView = VistaCronometrada;
    FuncionsECW.pNCScbmReadViewLineBILEx = LecturaFilaCronometrada;
    FuncionsECW.pNCScbmCloseFileViewEx = TancaCronometrat;
    for (auto _ : estat)
    {
        bool ok = false;
        total += kxbench::Segons([&] { ok = conversio(); });
        if (!ok)
        {
            estat.SkipWithError("conversion failed");
            break;
        }
    }
    FuncionsECW = Originals;
    if (total > 0) estat.counters["adapter_share_pct"] = 100.0 * (total - SegonsDescodificador) / total;
}

// One conversion into the names given (one per band), timed whole.
bool Converteix(const fs::path &font, const std::vector<std::string> &sortides)
{
    char **noms = static_cast<char **>(calloc(sortides.size(), sizeof(char *)));
    for (size_t k = 0; k < sortides.size(); k++)
        noms[k] = strdup(W(Carpeta() / sortides[k]).c_str());
    int32_t n = -1;
    int mode = 0;
    const int r = ObreImatgeECW(W(font).c_str(), &noms, 0, &n, 75, &mode, nullptr);
    for (size_t k = 0; k < sortides.size(); k++)
        free(noms[k]);
    free(noms);
    return r == 0;
}

void BM_DescritaATresIMG(benchmark::State &estat)
{
    if (!Inicia()) return estat.SkipWithError("no preparation");
    AmbQuotaAdaptador(estat, [] { return Converteix(Carpeta() / "rgb.ecw", {"r.img", "g.img", "b.img"}); });
}
BENCHMARK(BM_DescritaATresIMG)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DescritaAJPEG(benchmark::State &estat)
{
    if (!Inicia()) return estat.SkipWithError("no preparation");
    AmbQuotaAdaptador(estat, [] { return Converteix(Carpeta() / "rgb.ecw", {"rgb.jpg", "x", "y"}); });
}
BENCHMARK(BM_DescritaAJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();

// The stand-in alone: the same rows read and thrown away, for the adapter's share of the runs above.
void BM_DescritaNomesLectura(benchmark::State &estat)
{
    if (!Inicia()) return estat.SkipWithError("no preparation");
    for (auto _ : estat)
    {
        IMATGE_ECW *im = ObreFitxerECW(W(Carpeta() / "rgb.ecw").c_str());
        uint32_t bandes[3] = {0, 1, 2};
        FuncionsECW.pNCScbmSetFileView(im->vista, 3, bandes, 0, 0, im->columnes - 1, im->files - 1, im->columnes,
                                       im->files);
        std::vector<uint8_t> bloc(static_cast<size_t>(im->columnes) * 3);
        void *files[3] = {bloc.data(), bloc.data() + im->columnes, bloc.data() + 2 * im->columnes};
        for (uint32_t r = 0; r < im->files; r++)
            FuncionsECW.pNCScbmReadViewLineBILEx(im->vista, 0, files);
        TancaFitxerECW(im);
    }
}
BENCHMARK(BM_DescritaNomesLectura)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JP2AIMG(benchmark::State &estat)
{
    if (!Inicia()) return estat.SkipWithError("no preparation");
    AmbQuotaAdaptador(estat,
                      [] {
                          return Converteix(Carpeta() / "gran.jp2", {"j_r.img", "j_g.img", "j_b.img"});
                      });
}
BENCHMARK(BM_JP2AIMG)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpjDecompress(benchmark::State &estat)
{
    kxbench::CronometraOrdre(estat, Inicia(),
                             "opj_decompress -i " + (Carpeta() / "gran.jp2").string() + " -o " +
                                 (Carpeta() / "gran_ref.raw").string());
}
BENCHMARK(BM_OpjDecompress)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_GdalENVI(benchmark::State &estat)
{
    kxbench::CronometraOrdre(estat, Inicia(),
                             "gdal_translate -q -of ENVI " + (Carpeta() / "gran.jp2").string() + " " +
                                 (Carpeta() / "gran_envi.img").string());
}
BENCHMARK(BM_GdalENVI)->Unit(benchmark::kMillisecond)->UseManualTime();
} // namespace

// The run's folder goes with the run.
int main(int argc, char **argv)
{
    return kxbench::ExecutaIEsborra(argc, argv, Carpeta());
}

// The image conversions on an 8192 x 8192 colour image: a JPEG into three IMG bands and three IMG
// bands back into a JPEG, and the three bands exported to PNG, against gdal_translate -of ENVI,
// -of JPEG and -of PNG on the same pixels (the bands as one ENVI file; run as a program, its whole
// time counted). Goal: at most gdal_translate's wall time. Run by hand; the ratios go to the
// README.
#include "formats/jpeg_conversion.h"
#include "formats/png_export.h"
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
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Both sides of the image, so one band of bytes takes 8192 x 8192 = 67,108,864 bytes and rgb.bsq,
// with three, 201,326,592.
const uint32_t COSTAT = 8192;
// Passed for both value arguments of the conversions that start from bands. It lies far outside
// the 0 to 255 of a byte, so no pixel can equal it.
constexpr double SENSE_VALOR = 2.9e+301;

using kxbench::Executa;
using kxbench::W;

fs::path Carpeta()
{
    // Held in a static so that the preparation, the benchmarks and main share one path, worked out
    // on the first call.
    static const fs::path c = kxbench::CarpetaDelProces("kx_conversion_bench_");
    return c;
}

// Smooth gradients with noise, a different mix in each band.
void Fila(uint32_t y, int banda, std::vector<uint8_t> &fila)
{
    // Seeded from the row and the band alone, so a row comes out the same on each run and whatever
    // the order of the calls. The unsigned product wraps modulo 2^32.
    uint32_t llavor = y * 2654435761u + static_cast<uint32_t>(banda);
    for (uint32_t x = 0; x < COSTAT; x++)
    {
        llavor = llavor * 1664525u + 1013904223u;
        // The top byte is used because the low bits of a generator modulo 2^32 repeat after short
        // cycles. The remainder keeps the noise within 0 to 11.
        const uint32_t soroll = (llavor >> 24) % 12;
        // The cast keeps the sum modulo 256, so a gradient falls back to 0 instead of saturating:
        // in band 0, x = y = 8191 with noise 5 gives 221 + 154 + 5 = 380, stored as 124.
        fila[x] = static_cast<uint8_t>(banda == 0   ? (x / 37 + y / 53 + soroll)
                                       : banda == 1 ? (x / 29 + soroll)
                                                    : (y / 31 + soroll));
    }
}

// The three bands as IMG files of bytes with their ".rel", the same pixels as one ENVI file, and
// a JPEG made from the bands.
bool Inicia()
{
    // Three states: -1 not tried, 0 failed, 1 ready. It drops to 0 before the work starts, so an
    // early return is remembered and later benchmarks skip without preparing again.
    static int fet = -1;
    if (fet >= 0) return fet == 1;
    fet = 0;
    if (!kxbench::IniciaAmbTemporal(Carpeta())) return false;
    const fs::path c = Carpeta();
    const char *noms[3] = {"r.img", "g.img", "b.img"};
    {
        // The inner block closes this stream, and each turn of the loop closes its band, so
        // buffered rows are flushed before the conversion below reads the bands.
        std::ofstream envi(c / "rgb.bsq", std::ios::binary);
        std::vector<uint8_t> fila(COSTAT);
        for (int b = 0; b < 3; b++)
        {
            std::ofstream img(c / noms[b], std::ios::binary);
            for (uint32_t y = 0; y < COSTAT; y++)
            {
                Fila(y, b, fila);
                img.write(reinterpret_cast<const char *>(fila.data()), COSTAT);
                // With the band as the outer loop, whole bands follow one another, which is the
                // bsq interleave declared in the header.
                envi.write(reinterpret_cast<const char *>(fila.data()), COSTAT);
            }
        }
    }
    std::ofstream(c / "rgb.hdr") << "ENVI\nsamples = " << COSTAT << "\nlines = " << COSTAT
                                 << "\nbands = 3\nheader offset = 0\nfile type = ENVI Standard\n"
                                    "data type = 1\ninterleave = bsq\nbyte order = 0\n";
    // One ".rel" serves the three bands: each NomCamp_n names an ATTRIBUTE_DATA section, and that
    // section names the file. The extent equals the pixel count, so a cell measures 1 x 1.
    std::ofstream(c / "rI.rel")
        << "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n"
           "[METADADES]\nFileIdentifier=rgb_00001\n"
           "[OVERVIEW:ASPECTES_TECNICS]\ncolumns="
        << COSTAT << "\nrows=" << COSTAT << "\n[EXTENT]\nMinX=0\nMaxX=" << COSTAT
        << "\nMinY=0\nMaxY=" << COSTAT
        << "\n[ATTRIBUTE_DATA]\nIndexsNomsCamps=1,2,3\nNomCamp_1=r\nNomCamp_2=g\nNomCamp_3=b\n"
           "[ATTRIBUTE_DATA:r]\nNomFitxer=r.img\nTipusCompressio=byte\n"
           "[ATTRIBUTE_DATA:g]\nNomFitxer=g.img\nTipusCompressio=byte\n"
           "[ATTRIBUTE_DATA:b]\nNomFitxer=b.img\nTipusCompressio=byte\n";
    const std::string r = W(c / "r.img"), g = W(c / "g.img"), b = W(c / "b.img");
    // Made here because two benchmarks, the library's and GDAL's, take this JPEG as their input.
    if (ConverteixImatgeAJPEG(W(c / "rgb.jpg").c_str(), r.c_str(), g.c_str(), b.c_str(), SENSE_VALOR,
                              SENSE_VALOR, 75, 0, nullptr, 0, nullptr, CONVERSIO_JPEG_SENSE_LLINATGE) != 0)
        return false;
    fet = 1;
    return true;
}

void BM_JPEGATresIMG(benchmark::State &estat)
{
    if (!Inicia()) return estat.SkipWithError("no preparation");
    const fs::path c = Carpeta();
    // The outputs carry their own "o_" names, since r.img, g.img and b.img are the sources of
    // other benchmarks and must stay unchanged.
    const std::string jpeg = W(c / "rgb.jpg"), r = W(c / "o_r.img"), g = W(c / "o_g.img"),
                      b = W(c / "o_b.img");
    for (auto _ : estat)
        if (ConverteixJPEGAImatge(jpeg.c_str(), r.c_str(), g.c_str(), b.c_str(), 0, 1, 1,
                                  CONVERSIO_JPEG_SENSE_LLINATGE) != 0)
            return estat.SkipWithError("conversion failed");
}
// Wall time, so that the figure compares with the whole-process time of the GDAL runs.
BENCHMARK(BM_JPEGATresIMG)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TresIMGAJPEG(benchmark::State &estat)
{
    if (!Inicia()) return estat.SkipWithError("no preparation");
    const fs::path c = Carpeta();
    // Written to o.jpg, leaving rgb.jpg intact for the benchmarks that decode it.
    const std::string jpeg = W(c / "o.jpg"), r = W(c / "r.img"), g = W(c / "g.img"), b = W(c / "b.img");
    for (auto _ : estat)
        if (ConverteixImatgeAJPEG(jpeg.c_str(), r.c_str(), g.c_str(), b.c_str(), SENSE_VALOR, SENSE_VALOR, 75,
                                  0, nullptr, 0, nullptr, CONVERSIO_JPEG_SENSE_LLINATGE) != 0)
            return estat.SkipWithError("conversion failed");
}
BENCHMARK(BM_TresIMGAJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TresIMGAPNG(benchmark::State &estat)
{
    if (!Inicia()) return estat.SkipWithError("no preparation");
    const fs::path c = Carpeta();
    const std::string png = W(c / "o.png"), r = W(c / "r.img"), g = W(c / "g.img"), b = W(c / "b.img");
    for (auto _ : estat)
        if (ExportaRasterAPNG(png.c_str(), r.c_str(), g.c_str(), b.c_str(), SENSE_VALOR, SENSE_VALOR, nullptr,
                              EXPORTA_PNG_SENSE_LLINATGE) != 0)
            return estat.SkipWithError("export failed");
}
BENCHMARK(BM_TresIMGAPNG)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GdalJPEGAENVI(benchmark::State &estat)
{
    // Inicia() is an argument, so the preparation ends before CronometraOrdre begins and cannot
    // enter its timing.
    kxbench::CronometraOrdre(estat, Inicia(),
                             "gdal_translate -q -of ENVI " + (Carpeta() / "rgb.jpg").string() + " " +
                                 (Carpeta() / "gdal_envi.img").string());
}
// Manual time makes the library report the duration handed to it for each iteration, not this
// process's own clock.
BENCHMARK(BM_GdalJPEGAENVI)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_GdalENVIAJPEG(benchmark::State &estat)
{
    // QUALITY=75 matches the 75 given to ConverteixImatgeAJPEG. The input is the raw file that
    // rgb.hdr describes.
    kxbench::CronometraOrdre(estat, Inicia(),
                             "gdal_translate -q -of JPEG -co QUALITY=75 " + (Carpeta() / "rgb.bsq").string() +
                                 " " + (Carpeta() / "gdal.jpg").string());
}
BENCHMARK(BM_GdalENVIAJPEG)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_GdalENVIAPNG(benchmark::State &estat)
{
    // No creation option is given, so the PNG driver's default compression applies.
    kxbench::CronometraOrdre(estat, Inicia(),
                             "gdal_translate -q -of PNG " + (Carpeta() / "rgb.bsq").string() + " " +
                                 (Carpeta() / "gdal.png").string());
}
BENCHMARK(BM_GdalENVIAPNG)->Unit(benchmark::kMillisecond)->UseManualTime();
} // namespace

int main(int argc, char **argv)
{
    // Some 800 MB of images: none stays behind.
    return kxbench::ExecutaIEsborra(argc, argv, Carpeta());
}

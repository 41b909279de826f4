// An 8192 x 8192 RGB image written and read as a banded JPEG (64 rows per strip) and as one plain
// stream through the banded JPEG layer, against cjpeg and djpeg of the same libjpeg on the same
// pixels (run as programs, their time included whole); and rows read in a random order, in rows
// per second, for several strip heights. djpeg's like-for-like pair is "BM_LecturaOrdre", our
// decoder as a whole command writing the same PPM to a file as djpeg does (jpeg_ppm, a program of
// its own: bench/jpeg_ppm.cpp); "BM_Lectura" reads in
// process and writes nothing. Run by hand; the ratios go to bench/README.md.
#include "formats/jpeg_banded.h"
#include "startup/library_registrations.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const uint32_t COSTAT = 8192;
const uint16_t QUALITAT = 75;

std::string Carpeta()
{
    static const std::string c = []
    {
        fs::path p = fs::temp_directory_path() / ("kx_jpeg_bench_" + std::to_string(getpid()));
        fs::create_directories(p);
        return p.string();
    }();
    return c;
}

// Image-like rows: smooth gradients with noise, a different mix on each row. Made once (the
// whole image, 192 MiB), so that the timings are those of the coding, as cjpeg's are of reading
// a file and coding.
const std::vector<uint8_t> &Imatge()
{
    static const std::vector<uint8_t> imatge = []
    {
        std::vector<uint8_t> v(static_cast<size_t>(COSTAT) * COSTAT * 3);
        for (uint32_t y = 0; y < COSTAT; y++)
        {
            std::mt19937 atzar(y);
            uint8_t *p = v.data() + static_cast<size_t>(y) * COSTAT * 3;
            for (uint32_t x = 0; x < COSTAT; x++)
            {
                p[x] = static_cast<uint8_t>((x + y) / 64 + atzar() % 8);
                p[COSTAT + x] = static_cast<uint8_t>(x / 32 + atzar() % 4);
                p[2 * COSTAT + x] = static_cast<uint8_t>(y / 32);
            }
        }
        return v;
    }();
    return imatge;
}

// The planes of row y.
void Fila(uint32_t y, uint8_t *plans[3])
{
    uint8_t *p = const_cast<uint8_t *>(Imatge().data()) + static_cast<size_t>(y) * COSTAT * 3;
    for (int k = 0; k < 3; k++)
        plans[k] = p + static_cast<size_t>(k) * COSTAT;
}

void Escriu(const std::string &cami, uint32_t per_franja)
{
    FILE *f = fopen(cami.c_str(), "wb");
    ESCRIPTOR_JPEG_FRANGES *e =
        ObreEscripturaJPEGFranges(f, cami.c_str(), 3, QUALITAT, COSTAT, COSTAT, per_franja, nullptr);
    uint8_t *plans[3];
    for (uint32_t y = 0; y < COSTAT; y++)
    {
        Fila(y, plans);
        EscriuFilaJPEGFranges(e, plans);
    }
    TancaEscripturaJPEGFranges(e);
    fclose(f);
}

std::string Fitxer(uint32_t per_franja)
{
    const std::string cami = Carpeta() + "/nostre_" + std::to_string(per_franja) + ".jpg";
    if (!fs::exists(cami)) Escriu(cami, per_franja);
    return cami;
}

void EscriuPPM(const std::string &cami)
{
    FILE *f = fopen(cami.c_str(), "wb");
    fprintf(f, "P6\n%u %u\n255\n", COSTAT, COSTAT);
    std::vector<uint8_t> rgb(COSTAT * 3);
    uint8_t *plans[3];
    for (uint32_t y = 0; y < COSTAT; y++)
    {
        Fila(y, plans);
        for (uint32_t x = 0; x < COSTAT; x++)
        {
            rgb[x * 3] = plans[0][x];
            rgb[x * 3 + 1] = plans[1][x];
            rgb[x * 3 + 2] = plans[2][x];
        }
        fwrite(rgb.data(), 1, rgb.size(), f);
    }
    fclose(f);
}

void BM_Escriptura(benchmark::State &state)
{
    const uint32_t per_franja = static_cast<uint32_t>(state.range(0));
    const std::string cami = Carpeta() + "/escrit.jpg";
    Imatge();
    for (auto _ : state)
        Escriu(cami, per_franja);
}
BENCHMARK(BM_Escriptura)->Arg(64)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Cjpeg(benchmark::State &state)
{
    const std::string ppm = Carpeta() + "/imatge.ppm";
    if (!fs::exists(ppm)) EscriuPPM(ppm);
    const std::string ordre =
        "cjpeg -quality " + std::to_string(QUALITAT) + " -outfile " + Carpeta() + "/cjpeg.jpg " + ppm;
    for (auto _ : state)
        if (system(ordre.c_str()) != 0) state.SkipWithError("cjpeg failed");
}
BENCHMARK(BM_Cjpeg)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Lectura(benchmark::State &state)
{
    const std::string cami = Fitxer(static_cast<uint32_t>(state.range(0)));
    std::vector<uint8_t> r(COSTAT), g(COSTAT), b(COSTAT);
    uint8_t *plans[3] = {r.data(), g.data(), b.data()};
    for (auto _ : state)
    {
        FILE *f = fopen(cami.c_str(), "rb");
        LECTOR_JPEG_FRANGES *l = ObreLecturaJPEGFranges(f, cami.c_str());
        for (uint32_t y = 0; y < COSTAT; y++)
            LlegeixFilaJPEGFranges(l, plans, -1);
        TancaLecturaJPEGFranges(l);
        fclose(f);
    }
}
BENCHMARK(BM_Lectura)->Arg(64)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

// The PPM command, built beside this program (bench/jpeg_ppm.cpp).
std::string OrdrePPM()
{
    char cami[4096];
    const ssize_t n = readlink("/proc/self/exe", cami, sizeof cami - 1);
    return n > 0 ? (fs::path(std::string(cami, static_cast<size_t>(n))).parent_path() / "jpeg_ppm").string()
                 : "jpeg_ppm";
}

// Our decoder as a whole command writing the PPM that djpeg writes below (plain or banded file).
void BM_LecturaOrdre(benchmark::State &state)
{
    // Joined by appending: GCC 12 at -O3 takes a literal put before a temporary string for an
    // overlapping copy.
    const std::string ordre = std::string("'")
                                  .append(OrdrePPM())
                                  .append("' ")
                                  .append(Fitxer(static_cast<uint32_t>(state.range(0))))
                                  .append(" ")
                                  .append(Carpeta())
                                  .append("/nostra.ppm");
    for (auto _ : state)
        if (system(ordre.c_str()) != 0) state.SkipWithError("jpeg_ppm failed");
}
BENCHMARK(BM_LecturaOrdre)->Arg(64)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Djpeg(benchmark::State &state)
{
    const std::string ordre = "djpeg -pnm -outfile " + Carpeta() + "/djpeg.ppm " + Fitxer(0);
    for (auto _ : state)
        if (system(ordre.c_str()) != 0) state.SkipWithError("djpeg failed");
}
BENCHMARK(BM_Djpeg)->Unit(benchmark::kMillisecond)->Iterations(2);

// Rows in a random order: rows per second against the strip height (0: one plain stream).
void BM_LecturaAleatoria(benchmark::State &state)
{
    const uint32_t per_franja = static_cast<uint32_t>(state.range(0));
    const std::string cami = Fitxer(per_franja);
    const int n = per_franja == 0 ? 20 : 1000;
    std::vector<uint8_t> r(COSTAT), g(COSTAT), b(COSTAT);
    uint8_t *plans[3] = {r.data(), g.data(), b.data()};
    std::mt19937 atzar(7);
    FILE *f = fopen(cami.c_str(), "rb");
    LECTOR_JPEG_FRANGES *l = ObreLecturaJPEGFranges(f, cami.c_str());
    for (auto _ : state)
        for (int i = 0; i < n; i++)
            LlegeixFilaJPEGFranges(l, plans, static_cast<int32_t>(atzar() % COSTAT));
    TancaLecturaJPEGFranges(l);
    fclose(f);
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LecturaAleatoria)
    ->Arg(16)
    ->Arg(64)
    ->Arg(256)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
} // namespace

int main(int argc, char **argv)
{
    KxRegistraOperacionsBiblioteca();
    // `jpeg_bench escriu OUT R`: the benchmark's image written as OUT, in strips of R rows (0: plain).
    if (argc == 4 && std::string(argv[1]) == "escriu")
    {
        Escriu(argv[2], static_cast<uint32_t>(atoi(argv[3])));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// A GIF of 256 and of 16 colours written and read row by row through the GIF layer, against
// giflib's gif2rgb for decoding and Pillow for encoding on the same images (run as programs, their
// start-up included: the goal is at most 1.5 times theirs). gif2rgb's like-for-like pair is
// "BM_LecturaGIFOrdre", our decoder as a whole command (`gif_rgb`, gif_rgb.cpp) writing the same RGB
// file; "BM_LecturaGIF" reads in process and writes nothing. The side in pixels is the second argument (1024, 2048,
// 4096), to see that the time is linear in the pixels. Run by hand; the ratios go to
// bench/README.md.
#include "formats/gif_access.h"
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

std::string Carpeta()
{
    static const std::string c = []
    {
        fs::path p = fs::temp_directory_path() / ("kx_gif_bench_" + std::to_string(getpid()));
        fs::create_directories(p);
        return p.string();
    }();
    return c;
}

// Image-like indices: smooth regions with noise.
void Fila(uint32_t y, uint32_t costat, int colors, std::vector<JSAMPLE> &fila)
{
    std::mt19937 atzar(y);
    for (uint32_t x = 0; x < costat; x++)
        fila[x] = static_cast<JSAMPLE>(((x + y) / 48 + (x / 96) * 3 + atzar() % 3) % static_cast<uint32_t>(colors));
}

std::string Nom(const char *prefix, uint32_t costat, int colors)
{
    return Carpeta() + "/" + prefix + std::to_string(costat) + "_" + std::to_string(colors) + ".gif";
}

void Escriu(const std::string &cami, uint32_t costat, int colors)
{
    std::vector<JSAMPLE> r(256), g(256), b(256);
    for (int i = 0; i < 256; i++)
    {
        r[i] = static_cast<JSAMPLE>(i * 7);
        g[i] = static_cast<JSAMPLE>(255 - i);
        b[i] = static_cast<JSAMPLE>(i * 3);
    }
    JSAMPLE *mapa[3] = {r.data(), g.data(), b.data()};
    FILE *f = fopen(cami.c_str(), "wb");
    ESCRIPTOR_GIF *e = ObreEscripturaGIF(f, cami.c_str(), mapa, static_cast<uint32_t>(colors), 0, 0, costat, costat);
    std::vector<JSAMPLE> fila(costat);
    JSAMPLE *p[1] = {fila.data()};
    for (uint32_t y = 0; y < costat; y++)
    {
        Fila(y, costat, colors, fila);
        EscriuFilaGIF(e, p);
    }
    TancaEscripturaGIF(e);
    fclose(f);
}

void BM_EscripturaGIF(benchmark::State &state)
{
    const int colors = static_cast<int>(state.range(0));
    const uint32_t costat = static_cast<uint32_t>(state.range(1));
    const std::string cami = Nom("escrit", costat, colors);
    for (auto _ : state)
        Escriu(cami, costat, colors);
    state.SetItemsProcessed(state.iterations() * costat * costat);
}

void BM_LecturaGIF(benchmark::State &state)
{
    const int colors = static_cast<int>(state.range(0));
    const uint32_t costat = static_cast<uint32_t>(state.range(1));
    const std::string cami = Nom("llegit", costat, colors);
    Escriu(cami, costat, colors);
    std::vector<JSAMPLE> fila(costat);
    JSAMPLE *p[1] = {fila.data()};
    for (auto _ : state)
    {
        FILE *f = fopen(cami.c_str(), "rb");
        LECTOR_GIF *l = ObreLecturaGIF(f, cami.c_str());
        for (uint32_t y = 0; y < costat; y++)
            LlegeixFilaGIF(l, p);
        benchmark::DoNotOptimize(fila.data());
        TancaLecturaGIF(l);
        fclose(f);
    }
    state.SetItemsProcessed(state.iterations() * costat * costat);
}

// The `gif_rgb` command built beside this program.
std::string OrdreGifRGB()
{
    char cami[4096];
    const ssize_t n = readlink("/proc/self/exe", cami, sizeof cami - 1);
    return n > 0 ? (fs::path(std::string(cami, static_cast<size_t>(n))).parent_path() / "gif_rgb").string()
                 : "gif_rgb";
}

// Our decoder as a whole command writing the same RGB file as gif2rgb below.
void BM_LecturaGIFOrdre(benchmark::State &state)
{
    const int colors = static_cast<int>(state.range(0));
    const uint32_t costat = static_cast<uint32_t>(state.range(1));
    const std::string cami = Nom("llegit", costat, colors);
    Escriu(cami, costat, colors);
    // Joined by appending: GCC 12 at -O3 takes a literal put before a temporary string for an
    // overlapping copy.
    const std::string ordre = std::string("'")
                                  .append(OrdreGifRGB())
                                  .append("' '")
                                  .append(cami)
                                  .append("' '")
                                  .append(Carpeta())
                                  .append("/nostra.rgb'");
    for (auto _ : state)
        if (system(ordre.c_str()) != 0) state.SkipWithError("gif_rgb failed");
    state.SetItemsProcessed(state.iterations() * costat * costat);
}

// giflib's decoder on the same file, writing one RGB file as its output.
void BM_LecturaGif2rgb(benchmark::State &state)
{
    const int colors = static_cast<int>(state.range(0));
    const uint32_t costat = static_cast<uint32_t>(state.range(1));
    const std::string cami = Nom("llegit", costat, colors);
    Escriu(cami, costat, colors);
    const std::string ordre = "gif2rgb -1 -o '" + Carpeta() + "/sortida.rgb' '" + cami + "'";
    for (auto _ : state)
        if (system(ordre.c_str()) != 0) state.SkipWithError("gif2rgb failed");
    state.SetItemsProcessed(state.iterations() * costat * costat);
}

// Pillow's encoder on the same indices, from a raw file (its start-up and the reading of the
// raw file included, as our writer's making of the rows is).
void BM_EscripturaPillow(benchmark::State &state)
{
    const int colors = static_cast<int>(state.range(0));
    const uint32_t costat = static_cast<uint32_t>(state.range(1));
    const std::string cru = Carpeta() + "/index.raw";
    {
        FILE *f = fopen(cru.c_str(), "wb");
        std::vector<JSAMPLE> fila(costat);
        for (uint32_t y = 0; y < costat; y++)
        {
            Fila(y, costat, colors, fila);
            fwrite(fila.data(), 1, fila.size(), f);
        }
        fclose(f);
    }
    const std::string ordre = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                              "im = Image.frombytes('P', (" + std::to_string(costat) + ", " + std::to_string(costat) +
                              "), open(sys.argv[1], 'rb').read()); im.putpalette(list(range(256)) * 3); "
                              "im.save(sys.argv[2], optimize=False)\" '" + cru + "' '" + Carpeta() + "/pillow.gif'";
    for (auto _ : state)
        if (system(ordre.c_str()) != 0) state.SkipWithError("Pillow failed");
    state.SetItemsProcessed(state.iterations() * costat * costat);
}

void Mides(benchmark::internal::Benchmark *b)
{
    for (int colors : {256, 16})
        for (int costat : {1024, 2048, 4096})
            b->Args({colors, costat});
    b->Unit(benchmark::kMillisecond);
}
} // namespace

BENCHMARK(BM_EscripturaGIF)->Apply(Mides);
BENCHMARK(BM_EscripturaPillow)->Apply(Mides);
BENCHMARK(BM_LecturaGIF)->Apply(Mides);
BENCHMARK(BM_LecturaGIFOrdre)->Apply(Mides);
BENCHMARK(BM_LecturaGif2rgb)->Apply(Mides);

int main(int argc, char **argv)
{
    KxRegistraOperacionsBiblioteca();
    // `gif_bench escriu OUT COLORS SIDE`: the benchmark's image written as OUT.
    if (argc == 5 && std::string(argv[1]) == "escriu")
    {
        Escriu(argv[2], static_cast<uint32_t>(atoi(argv[4])), atoi(argv[3]));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(Carpeta());
    return 0;
}

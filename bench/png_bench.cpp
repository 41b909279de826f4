// An 8192 x 8192 RGBA image written and read as PNG row by row through the PNG layer, against
// netpbm's pnmtopng and pngtopnm on the same pixels (run as programs, their time included whole:
// the goal is at most 1.2 times theirs). Run by hand; the ratios go to the README.
#include "bench_support.h"
#include "formats/png_rows.h"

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

std::string Carpeta()
{
    static const std::string c = []
    {
        fs::path p = fs::temp_directory_path() / ("kx_png_bench_" + std::to_string(getpid()));
        fs::create_directories(p);
        return p.string();
    }();
    return c;
}

// Image-like rows: smooth gradients with noise, a different mix on each row.
void Fila(uint32_t y, std::vector<png_byte> &fila)
{
    std::mt19937 atzar(y);
    for (uint32_t x = 0; x < COSTAT; x++)
    {
        png_byte *p = &fila[x * 4];
        p[0] = static_cast<png_byte>((x + y) / 64 + atzar() % 8);
        p[1] = static_cast<png_byte>(x / 32 + atzar() % 4);
        p[2] = static_cast<png_byte>(y / 32);
        p[3] = 255;
    }
}

void Escriu(const std::string &cami)
{
    FILE *f = fopen(cami.c_str(), "wb");
    ESCRIPTOR_PNG *e = ObreEscripturaPNG(f, cami.c_str());
    EscriuCapcaleraPNG(e, COSTAT, COSTAT);
    std::vector<png_byte> fila(COSTAT * 4);
    for (uint32_t y = 0; y < COSTAT; y++)
    {
        Fila(y, fila);
        EscriuFilaPNG(e, fila.data());
    }
    TancaEscripturaPNG(e);
    fclose(f);
}

// The same pixels (without the constant alpha) as a PPM for pnmtopng.
void EscriuPPM(const std::string &cami)
{
    FILE *f = fopen(cami.c_str(), "wb");
    fprintf(f, "P6\n%u %u\n255\n", COSTAT, COSTAT);
    std::vector<png_byte> fila(COSTAT * 4), rgb(COSTAT * 3);
    for (uint32_t y = 0; y < COSTAT; y++)
    {
        Fila(y, fila);
        for (uint32_t x = 0; x < COSTAT; x++)
            for (int c = 0; c < 3; c++)
                rgb[x * 3 + c] = fila[x * 4 + c];
        fwrite(rgb.data(), 1, rgb.size(), f);
    }
    fclose(f);
}

void BM_EscripturaPNG(benchmark::State &state)
{
    const std::string cami = Carpeta() + "/nostre.png";
    for (auto _ : state)
        Escriu(cami);
}
BENCHMARK(BM_EscripturaPNG)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_LecturaPNG(benchmark::State &state)
{
    const std::string cami = Carpeta() + "/nostre.png";
    if (!fs::exists(cami)) Escriu(cami);
    std::vector<png_byte> fila(COSTAT * 4);
    for (auto _ : state)
    {
        FILE *f = fopen(cami.c_str(), "rb");
        LECTOR_PNG *l = ObreLecturaPNG(f, cami.c_str());
        IniciaLecturaPNG(l);
        for (uint32_t y = 0; y < COSTAT; y++)
            LlegeixFilaPNG(l, fila.data());
        AlliberaLecturaPNG(l);
        fclose(f);
    }
}
BENCHMARK(BM_LecturaPNG)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Pnmtopng(benchmark::State &state)
{
    const std::string ppm = Carpeta() + "/imatge.ppm", png = Carpeta() + "/netpbm.png";
    if (!fs::exists(ppm)) EscriuPPM(ppm);
    const std::string ordre = "pnmtopng " + ppm + " > " + png + " 2>/dev/null";
    for (auto _ : state)
        if (system(ordre.c_str()) != 0) state.SkipWithError("pnmtopng failed");
}
BENCHMARK(BM_Pnmtopng)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Pngtopnm(benchmark::State &state)
{
    const std::string cami = Carpeta() + "/nostre.png";
    if (!fs::exists(cami)) Escriu(cami);
    const std::string ordre = "pngtopnm " + cami + " > /dev/null 2>&1";
    for (auto _ : state)
        if (system(ordre.c_str()) != 0) state.SkipWithError("pngtopnm failed");
}
BENCHMARK(BM_Pngtopnm)->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace

KX_BENCHMARK_MAIN()

// An 8192 x 8192 raster of bytes, 16-bit integers and floats, plain and run-length, written row
// by row from its own type, read back in its own type and as doubles, and reached at random rows
// (through the row index for run-length files). The plain files are the ones that numpy's
// fromfile/tofile are timed on by hand for the comparison in the README.
#include "img/img_row_index.h"
#include "img/img_rows.h"
#include "startup/library_registrations.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const int32_t COSTAT = 8192;
const int N_PATRONS = 16;

int MidaValor(int codi)
{
    switch (codi < 0 ? -codi : codi)
    {
    case 1:
        return 1;
    case 2:
        return 2;
    default:
        return 4;
    }
}

// Rows of an image-like band: stretches of equal values (runs) between noisy stretches (literal
// groups), a different mix in each of 16 row patterns.
std::vector<uint8_t> Patro(int codi, int p)
{
    const int s = MidaValor(codi);
    std::vector<uint8_t> fila(static_cast<size_t>(COSTAT) * s);
    std::mt19937 atzar(static_cast<unsigned>(p));
    double v = 0;
    for (int32_t c = 0; c < COSTAT; c++)
    {
        if ((c / 64 + p) % 3 == 0)
            v = static_cast<double>(atzar() % 200);
        else if (c % 64 == 0)
            v = static_cast<double>((c / 64 + p) % 100);
        uint8_t *q = &fila[static_cast<size_t>(c) * s];
        if (s == 1)
            q[0] = static_cast<uint8_t>(v);
        else if (s == 2)
        {
            int16_t x = static_cast<int16_t>(v * 10 - 1000);
            memcpy(q, &x, 2);
        }
        else
        {
            float x = static_cast<float>(v * 0.5 + 0.25);
            memcpy(q, &x, 4);
        }
    }
    return fila;
}

fs::path Carpeta()
{
    static fs::path c = []
    {
        fs::path p = fs::temp_directory_path() / ("kx_img_rows_bench_" + std::to_string(getpid()));
        fs::create_directories(p);
        return p;
    }();
    return c;
}

std::string NomFitxer(int codi)
{
    return (Carpeta() / ((codi < 0 ? "rle" : "plain") + std::to_string(codi < 0 ? -codi : codi) + ".img"))
        .string();
}

const std::vector<std::vector<uint8_t>> &Patrons(int codi)
{
    static std::vector<std::vector<uint8_t>> p[9];
    auto &v = p[codi < 0 ? -codi : codi];
    if (v.empty())
        for (int i = 0; i < N_PATRONS; i++)
            v.push_back(Patro(codi, i));
    return v;
}

bool Escriu(int codi)
{
    FILE *f = fopen(NomFitxer(codi).c_str(), "wb");
    if (!f) return false;
    const auto &patrons = Patrons(codi);
    std::vector<uint32_t> inicis;
    bool ok = true;
    for (int32_t r = 0; ok && r < COSTAT; r++)
    {
        inicis.push_back(static_cast<uint32_t>(ftell(f)));
        ok = EscriuFilaIMG(f, patrons[r % N_PATRONS].data(), 1, COSTAT, static_cast<int8_t>(codi), 0,
                           static_cast<uint8_t>(MidaValor(codi))) == 0;
    }
    if (ok && codi < 0) ok = EscriuIndexFilesIMG(f, COSTAT, 0, inicis.data()) == 0;
    return fclose(f) == 0 && ok;
}

// Reads run on the file the write benchmark left, or on one written now.
void Assegura(int codi)
{
    if (!fs::exists(NomFitxer(codi))) Escriu(codi);
}

void BM_Escriu(benchmark::State &state)
{
    const int codi = static_cast<int>(state.range(0));
    Patrons(codi);
    for (auto _ : state)
        if (!Escriu(codi)) state.SkipWithError("write failed");
    state.SetBytesProcessed(state.iterations() * int64_t{COSTAT} * COSTAT * MidaValor(codi));
}

void BM_Llegeix(benchmark::State &state)
{
    const int codi = static_cast<int>(state.range(0));
    Assegura(codi);
    std::vector<uint8_t> fila(static_cast<size_t>(COSTAT) * MidaValor(codi));
    for (auto _ : state)
    {
        FILE *f = fopen(NomFitxer(codi).c_str(), "rb");
        for (int32_t r = 0; r < COSTAT; r++)
            if (LlegeixFilaIMG(f, fila.data(), COSTAT, static_cast<int8_t>(codi), 0,
                               static_cast<uint8_t>(MidaValor(codi)), 0) != 0)
            {
                state.SkipWithError("read failed");
                break;
            }
        fclose(f);
        benchmark::DoNotOptimize(fila.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{COSTAT} * COSTAT * MidaValor(codi));
}

void BM_LlegeixDouble(benchmark::State &state)
{
    const int codi = static_cast<int>(state.range(0));
    Assegura(codi);
    std::vector<double> fila(COSTAT);
    for (auto _ : state)
    {
        FILE *f = fopen(NomFitxer(codi).c_str(), "rb");
        for (int32_t r = 0; r < COSTAT; r++)
            if (LlegeixFilaIMGDouble(f, fila.data(), COSTAT, static_cast<int8_t>(codi), 0) != 0)
            {
                state.SkipWithError("read failed");
                break;
            }
        fclose(f);
        benchmark::DoNotOptimize(fila.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{COSTAT} * COSTAT * MidaValor(codi));
}

// 8192 rows in a random order, each positioned (row index for run-length files) and read.
void BM_FilesAtzar(benchmark::State &state)
{
    const int codi = static_cast<int>(state.range(0));
    Assegura(codi);
    std::vector<int32_t> ordre(COSTAT);
    for (int32_t i = 0; i < COSTAT; i++)
        ordre[i] = i;
    std::shuffle(ordre.begin(), ordre.end(), std::mt19937(5));
    std::vector<uint8_t> fila(static_cast<size_t>(COSTAT) * MidaValor(codi));
    const uint8_t s = static_cast<uint8_t>(MidaValor(codi));
    for (auto _ : state)
    {
        FILE *f = fopen(NomFitxer(codi).c_str(), "rb");
        for (int32_t r : ordre)
            if (SituaFilaIMG(f, COSTAT, COSTAT, static_cast<int8_t>(codi), 0, s, r, nullptr) != 0 ||
                LlegeixFilaIMG(f, fila.data(), COSTAT, static_cast<int8_t>(codi), 0, s, 0) != 0)
            {
                state.SkipWithError("read failed");
                break;
            }
        fclose(f);
    }
    state.SetItemsProcessed(state.iterations() * int64_t{COSTAT});
}

const std::vector<int64_t> CODIS = {1, 2, 4, -1, -2, -4};
} // namespace

BENCHMARK(BM_Escriu)->ArgsProduct({CODIS})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Llegeix)->ArgsProduct({CODIS})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LlegeixDouble)->ArgsProduct({CODIS})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilesAtzar)->ArgsProduct({CODIS})->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    KxRegistraOperacionsBiblioteca();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The plain files stay for the numpy comparison when KX_IMG_BENCH_KEEP is set.
    if (!getenv("KX_IMG_BENCH_KEEP"))
        fs::remove_all(Carpeta());
    else
        printf("files kept in %s\n", Carpeta().string().c_str());
    return 0;
}

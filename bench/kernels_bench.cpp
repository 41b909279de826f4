// 10,000,000 points on 4096 x 4096 byte and float windows with the nearest, bilinear and cubic
// kernels, called through the pointer the selector gives, as a resampling does. The same points
// go to scipy.ndimage.map_coordinates of orders 0, 1 and 3 for the comparison in the README
// (timed by hand: the points are the uniform ones of this seed).
#include "bench_support.h"
#include "img/kernel_selector.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{
const int32_t COSTAT = 4096;
const size_t N_PUNTS = 10000000;

const std::vector<double> &Punts()
{
    static const std::vector<double> punts = []
    {
        std::vector<double> p(2 * N_PUNTS);
        std::mt19937_64 atzar(51);
        std::uniform_real_distribution<double> u(0.0, static_cast<double>(COSTAT));
        for (auto &v : p)
            v = u(atzar);
        return p;
    }();
    return punts;
}

template <typename T> void Nucli(benchmark::State &estat, int8_t codi, int32_t metode)
{
    std::vector<T> cel(static_cast<size_t>(COSTAT) * COSTAT);
    std::mt19937 atzar(7);
    for (auto &v : cel)
        v = static_cast<T>(atzar() % 256);
    FINESTRA_RASTER f{};
    OmpleFinestraRaster(&f, cel.data(), COSTAT, COSTAT, 0, nullptr, 1.0, 1.0, 0.0, 0.0);
    FUNCIO_INTERPOLACIO k = nullptr;
    if (TriaFuncioInterpolacio(&k, codi, metode, 0) != 0)
    {
        estat.SkipWithError("no kernel");
        return;
    }
    const std::vector<double> &p = Punts();
    for (auto _ : estat)
    {
        double suma = 0;
        for (size_t i = 0; i < N_PUNTS; i++)
            suma += k(&p[2 * i], &f);
        benchmark::DoNotOptimize(suma);
    }
    estat.SetItemsProcessed(static_cast<int64_t>(estat.iterations() * N_PUNTS));
}

void BM_ByteNearest(benchmark::State &s)
{
    Nucli<uint8_t>(s, 1, 0);
}
void BM_ByteBilinear(benchmark::State &s)
{
    Nucli<uint8_t>(s, 1, 1);
}
void BM_ByteCubic(benchmark::State &s)
{
    Nucli<uint8_t>(s, 1, 2);
}
void BM_FloatNearest(benchmark::State &s)
{
    Nucli<float>(s, 4, 0);
}
void BM_FloatBilinear(benchmark::State &s)
{
    Nucli<float>(s, 4, 1);
}
void BM_FloatCubic(benchmark::State &s)
{
    Nucli<float>(s, 4, 2);
}
} // namespace

BENCHMARK(BM_ByteNearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByteBilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByteCubic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloatNearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloatBilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloatCubic)->Unit(benchmark::kMillisecond);
KX_BENCHMARK_MAIN()

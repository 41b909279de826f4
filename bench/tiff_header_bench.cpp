// The TIFF header reader against libtiff's tiffinfo on the same files: classic TIFF and BigTIFF
// images of one column whose first directory lists 10^4, 10^5 and 10^6 strips (the strip offsets
// and byte counts dominate the reading). tiffinfo runs as a process of its own, so its time
// includes starting it; the goal is at most its time, growing linearly with the strips. Its
// like-for-like pair is "BM_ReadImageFileHeaderOrdre", our reader as a whole command printing the
// same strip list; "BM_ReadImageFileHeader" reads in process and prints nothing.
#include "formats/tiff_reader.h"
#include "startup/library_registrations.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
void Posa(std::vector<uint8_t> &b, uint64_t v, int n)
{
    for (int i = 0; i < n; i++)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A one-column image of `tires` rows, one row a strip; little-endian.
std::string Fitxer(uint32_t tires, bool big)
{
    const std::string cami = "/tmp/kx_tiff_bench_" + std::to_string(tires) + (big ? "_big" : "") + ".tif";
    if (access(cami.c_str(), R_OK) == 0) return cami;
    const int w = big ? 8 : 4, mida_entrada = big ? 20 : 12;
    const int n_entrades = 8;
    const uint64_t directori = big ? 16 : 8;
    const uint64_t fi_directori = directori + (big ? 8 : 2) + n_entrades * mida_entrada + w;
    const uint64_t offsets = fi_directori, counts = offsets + uint64_t(tires) * w, pixels = counts + uint64_t(tires) * w;
    std::vector<uint8_t> b = {'I', 'I'};
    if (big)
    {
        Posa(b, 43, 2);
        Posa(b, 8, 2);
        Posa(b, 0, 2);
        Posa(b, directori, 8);
        Posa(b, n_entrades, 8);
    }
    else
    {
        Posa(b, 42, 2);
        Posa(b, directori, 4);
        Posa(b, n_entrades, 2);
    }
    const uint16_t LLARG = big ? 16 : 4;
    auto entrada = [&](uint16_t tag, uint16_t tipus, uint64_t n, uint64_t valor)
    {
        Posa(b, tag, 2);
        Posa(b, tipus, 2);
        Posa(b, n, w);
        Posa(b, valor, w);
    };
    entrada(256, 4, 1, 1);
    entrada(257, 4, 1, tires);
    entrada(258, 3, 1, 8);
    entrada(259, 3, 1, 1);
    entrada(262, 3, 1, 1);
    entrada(273, LLARG, tires, offsets);
    entrada(278, 4, 1, 1);
    entrada(279, LLARG, tires, counts);
    Posa(b, 0, w);
    for (uint32_t i = 0; i < tires; i++)
        Posa(b, pixels + i, w);
    for (uint32_t i = 0; i < tires; i++)
        Posa(b, 1, w);
    b.resize(b.size() + tires);
    FILE *f = fopen(cami.c_str(), "wb");
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
    return cami;
}

void BM_ReadImageFileHeader(benchmark::State &estat)
{
    const std::string cami = Fitxer(static_cast<uint32_t>(estat.range(0)), estat.range(1) != 0);
    for (auto _ : estat)
    {
        DESCRIPCIO_TIFF d{};
        if (ReadImageFileHeader(cami.c_str(), &d) != 0) estat.SkipWithError("read failed");
        benchmark::DoNotOptimize(d.StripOffsets);
        FreeImageFileHeader(&d);
    }
    estat.SetComplexityN(estat.range(0));
}

// `tiff_header_bench info FILE`: the header read and its strip list printed one strip a line, as
// `tiffinfo -s` prints it, so that both can be timed as whole commands doing the same work.
int OrdreInfo(const char *cami)
{
    DESCRIPCIO_TIFF d{};
    if (ReadImageFileHeader(cami, &d) != 0) return 1;
    printf("  %u Strips:\n", d.StripOffsetsCount);
    for (uint32_t i = 0; i < d.StripOffsetsCount; i++)
        printf("    %3u: [%8llu, %8llu]\n", i, static_cast<unsigned long long>(d.StripOffsets[i]),
               static_cast<unsigned long long>(i < d.StripByteCountsCount ? d.StripByteCounts[i] : 0));
    FreeImageFileHeader(&d);
    return fflush(stdout) == 0 ? 0 : 1;
}

std::string Programa()
{
    char cami[4096];
    const ssize_t n = readlink("/proc/self/exe", cami, sizeof cami - 1);
    return n > 0 ? std::string(cami, static_cast<size_t>(n)) : "tiff_header_bench";
}

// Our reader as a whole command printing the list, as tiffinfo below.
void BM_ReadImageFileHeaderOrdre(benchmark::State &estat)
{
    const std::string cami = Fitxer(static_cast<uint32_t>(estat.range(0)), estat.range(1) != 0);
    // Joined by appending: GCC 12 at -O3 takes a literal put before a temporary string for an
    // overlapping copy.
    const std::string ordre =
        std::string("'").append(Programa()).append("' info ").append(cami).append(" > /dev/null 2>&1");
    for (auto _ : estat)
        if (system(ordre.c_str()) != 0) estat.SkipWithError("tiff_header_bench info failed");
    estat.SetComplexityN(estat.range(0));
}

void BM_Tiffinfo(benchmark::State &estat)
{
    const std::string cami = Fitxer(static_cast<uint32_t>(estat.range(0)), estat.range(1) != 0);
    const std::string ordre = "tiffinfo -s " + cami + " > /dev/null 2>&1";
    for (auto _ : estat)
        if (system(ordre.c_str()) != 0) estat.SkipWithError("tiffinfo failed");
    estat.SetComplexityN(estat.range(0));
}

void Mides(benchmark::internal::Benchmark *b)
{
    for (int big : {0, 1})
        for (int n : {10000, 100000, 1000000})
            b->Args({n, big});
    b->Unit(benchmark::kMillisecond);
}
} // namespace

BENCHMARK(BM_ReadImageFileHeader)->Apply(Mides);
BENCHMARK(BM_ReadImageFileHeaderOrdre)->Apply(Mides);
BENCHMARK(BM_Tiffinfo)->Apply(Mides);

int main(int argc, char **argv)
{
    KxRegistraOperacionsBiblioteca();
    if (argc == 3 && std::string(argv[1]) == "info") return OrdreInfo(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

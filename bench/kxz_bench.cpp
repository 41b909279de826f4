// The package engine's deflate and inflate against zlib's on the same data: speed (bytes of
// uncompressed data per second) and compressed size.
#include "kxz/deflate.h"
#include "kxz/inflate.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
typedef std::vector<uint8_t> Bytes;

enum DADES
{
    TEXT,
    BINARI,
    ATZAR
};

// 4 MB of text made of words, of binary data with repetitions at every distance, or of random
// bytes.
const Bytes &Dades(int tipus)
{
    static Bytes d[3];
    Bytes &b = d[tipus];
    if (!b.empty()) return b;
    const size_t n = 4u << 20;
    std::mt19937 g(7);
    static const char *paraules[] = {"mapa ",  "capa ",   "raster ", "vector ", "taula ", "KeraXon ",
                                     "dades\r\n", "simbols ", "paleta ", "arc ",    "node ",  "poligon "};
    b.reserve(n);
    while (b.size() < n)
    {
        if (tipus == TEXT)
            for (const char *c = paraules[g() % 12]; *c; ++c) b.push_back(static_cast<uint8_t>(*c));
        else if (tipus == ATZAR)
            b.push_back(static_cast<uint8_t>(g()));
        else if (b.size() > 300 && g() % 3 == 0)
        {
            size_t dist = 1 + g() % std::min<size_t>(b.size(), 30000), len = 3 + g() % 200;
            for (size_t i = 0; i < len; ++i) b.push_back(b[b.size() - dist]);
        }
        else
            for (int i = 0; i < 24; ++i) b.push_back(static_cast<uint8_t>(g() % 11 * 23));
    }
    b.resize(n);
    return b;
}

Bytes DeflateZlib(const Bytes &in, int nivell)
{
    z_stream z{};
    deflateInit2(&z, nivell, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, in.size()));
    z.next_in = const_cast<Bytef *>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

size_t InflateZlib(const Bytes &in, Bytes &out)
{
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytef *>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    inflate(&z, Z_FINISH);
    size_t n = z.total_out;
    inflateEnd(&z);
    return n;
}

// Runs one operation of the engine from memory to memory; the bytes written.
int64_t DeflateNostre(const Bytes &in, Bytes &out, int nivell)
{
    FILE *fi = fmemopen(const_cast<uint8_t *>(in.data()), in.size(), "rb");
    FILE *fo = fmemopen(out.data(), out.size(), "wb");
    int64_t n = ComprimeixMembreDeflate(fi, fo, nivell, static_cast<uint32_t>(in.size()), nullptr, nullptr);
    fclose(fi);
    fclose(fo);
    return n;
}

int64_t InflateNostre(const Bytes &in, Bytes &out)
{
    FILE *fi = fmemopen(const_cast<uint8_t *>(in.data()), in.size(), "rb");
    FILE *fo = fmemopen(out.data(), out.size(), "wb");
    int64_t n = DescomprimeixMembreDeflate(fi, fo, static_cast<uint32_t>(out.size()), nullptr, nullptr);
    fclose(fi);
    fclose(fo);
    return n;
}

void BM_DeflateKXZ(benchmark::State &state)
{
    const Bytes &in = Dades(static_cast<int>(state.range(0)));
    Bytes out(in.size() + in.size() / 100 + 1024);
    int64_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(n = DeflateNostre(in, out, static_cast<int>(state.range(1))));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    state.counters["ratio"] = static_cast<double>(n) / static_cast<double>(in.size());
}

void BM_DeflateZlib(benchmark::State &state)
{
    const Bytes &in = Dades(static_cast<int>(state.range(0)));
    size_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(n = DeflateZlib(in, static_cast<int>(state.range(1))).size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    state.counters["ratio"] = static_cast<double>(n) / static_cast<double>(in.size());
}

// Both inflaters decode the same stream, written by zlib at level 6.
void BM_InflateKXZ(benchmark::State &state)
{
    const Bytes &in = Dades(static_cast<int>(state.range(0)));
    const Bytes z = DeflateZlib(in, 6);
    // One byte more: a memory stream opened for writing ends its buffer with a zero byte.
    Bytes out(in.size() + 1);
    for (auto _ : state) benchmark::DoNotOptimize(InflateNostre(z, out));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    if (!std::equal(in.begin(), in.end(), out.begin())) state.SkipWithError("inflated data differ");
}

void BM_InflateZlib(benchmark::State &state)
{
    const Bytes &in = Dades(static_cast<int>(state.range(0)));
    const Bytes z = DeflateZlib(in, 6);
    Bytes out(in.size());
    for (auto _ : state) benchmark::DoNotOptimize(InflateZlib(z, out));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    if (out != in) state.SkipWithError("inflated data differ");
}

// zlib's inflate followed by the CRC-32 of its output, which the engine always computes.
void BM_InflateZlibCRC(benchmark::State &state)
{
    const Bytes &in = Dades(static_cast<int>(state.range(0)));
    const Bytes z = DeflateZlib(in, 6);
    Bytes out(in.size());
    for (auto _ : state)
    {
        size_t n = InflateZlib(z, out);
        benchmark::DoNotOptimize(crc32(0, out.data(), static_cast<uInt>(n)));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void Nivells(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"data", "level"});
    for (int d : {TEXT, BINARI, ATZAR})
        for (int nivell : {1, 6, 9}) b->Args({d, nivell});
    b->Unit(benchmark::kMillisecond);
}
} // namespace

BENCHMARK(BM_DeflateKXZ)->Apply(Nivells);
BENCHMARK(BM_DeflateZlib)->Apply(Nivells);
BENCHMARK(BM_InflateKXZ)->ArgName("data")->DenseRange(TEXT, ATZAR)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateZlib)->ArgName("data")->DenseRange(TEXT, ATZAR)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateZlibCRC)->ArgName("data")->DenseRange(TEXT, ATZAR)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

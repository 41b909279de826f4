// The package engine's deflate and inflate against zlib's and libdeflate's on the same data:
// speed (bytes of uncompressed data per second) and compressed size. Four corpora of 4 MB:
// text made of words, binaries (this program and the shared libraries it runs with), an image
// (an 8-bit RGB raster of smooth terrain with noise, as a map's raster layer holds) and random
// bytes, which deflate keeps in stored blocks. Every inflater decodes the same stream, written by
// zlib at level 6, and computes the CRC-32 of its output as the engine always does.
#include "bench_support.h"
#include "kxz/deflate.h"
#include "kxz/engine.h"
#include "kxz/inflate.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
typedef std::vector<uint8_t> Bytes;

enum DADES
{
    TEXT,
    BINARIS,
    IMATGE,
    ATZAR
};

const size_t kMida = 4u << 20;

void AfegeixFitxer(Bytes &b, const std::string &cami)
{
    std::ifstream in(cami, std::ios::binary);
    char buf[65536];
    while (b.size() < kMida)
    {
        in.read(buf, sizeof buf);
        if (in.gcount() <= 0) break;
        b.insert(b.end(), buf, buf + in.gcount());
    }
}

// The program and the shared libraries it has mapped, as they lie on the disk.
void Binaris(Bytes &b)
{
    AfegeixFitxer(b, "/proc/self/exe");
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> vistos;
    std::string linia;
    while (b.size() < kMida && std::getline(maps, linia))
    {
        size_t p = linia.find('/');
        if (p == std::string::npos || linia.find(".so", p) == std::string::npos) continue;
        std::string cami = linia.substr(p);
        if (vistos.insert(cami).second) AfegeixFitxer(b, cami);
    }
}

// 1024 x 1366 pixels of RGB: a sum of octaves of value noise as height, tinted by height, with
// a little noise of the sensor.
void Imatge(Bytes &b, std::mt19937 &g)
{
    const int amplada = 1024, alcada = static_cast<int>(kMida / 3 / 1024) + 1;
    const int n = 257;
    std::vector<float> reixa(static_cast<size_t>(n) * n);
    for (float &v : reixa) v = static_cast<float>(g() % 1000) / 1000.0f;
    auto Soroll = [&](float x, float y)
    {
        int xi = static_cast<int>(x) % (n - 1), yi = static_cast<int>(y) % (n - 1);
        float fx = x - std::floor(x), fy = y - std::floor(y);
        fx = fx * fx * (3 - 2 * fx);
        fy = fy * fy * (3 - 2 * fy);
        auto V = [&](int i, int j) { return reixa[static_cast<size_t>(j) * n + i]; };
        float a = V(xi, yi) + (V(xi + 1, yi) - V(xi, yi)) * fx;
        float c = V(xi, yi + 1) + (V(xi + 1, yi + 1) - V(xi, yi + 1)) * fx;
        return a + (c - a) * fy;
    };
    for (int y = 0; y < alcada; ++y)
        for (int x = 0; x < amplada; ++x)
        {
            float h = 0, escala = 1.0f / 64, pes = 0.5f;
            for (int o = 0; o < 5; ++o, escala *= 2, pes *= 0.5f) h += pes * Soroll(x * escala, y * escala);
            const int soroll = static_cast<int>(g() % 7) - 3;
            const int v = std::clamp(static_cast<int>(h * 255) + soroll, 0, 255);
            b.push_back(static_cast<uint8_t>(std::clamp(v / 2 + 40 + soroll, 0, 255)));
            b.push_back(static_cast<uint8_t>(std::clamp(v, 0, 255)));
            b.push_back(static_cast<uint8_t>(std::clamp(255 - v / 2 + soroll, 0, 255)));
        }
}

const Bytes &Dades(int tipus)
{
    static Bytes d[4];
    Bytes &b = d[tipus];
    if (!b.empty()) return b;
    std::mt19937 g(7);
    static const char *paraules[] = {"mapa ",  "capa ",     "raster ",  "vector ", "taula ", "KeraXon ",
                                     "dades\r\n", "simbols ", "paleta ", "arc ",    "node ",  "poligon "};
    b.reserve(kMida);
    if (tipus == BINARIS) Binaris(b);
    if (tipus == IMATGE) Imatge(b, g);
    while (b.size() < kMida)
    {
        if (tipus == ATZAR)
            b.push_back(static_cast<uint8_t>(g()));
        else
            for (const char *c = paraules[g() % 12]; *c; ++c) b.push_back(static_cast<uint8_t>(*c));
    }
    b.resize(kMida);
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

// The stream every inflater decodes.
const Bytes &Stream(int tipus)
{
    static Bytes s[4];
    if (s[tipus].empty()) s[tipus] = DeflateZlib(Dades(tipus), 6);
    return s[tipus];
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

// Ours and zlib's in every iteration, ours first: the time is ours; "x_zlib" our speed over
// zlib's (its time over ours), "talla" our size over zlib's. Run with --benchmark_repetitions=5
// and read the medians.
void BM_ParellDeflate(benchmark::State &state)
{
    const Bytes &in = Dades(static_cast<int>(state.range(0)));
    const int nivell = static_cast<int>(state.range(1));
    Bytes out(in.size() + in.size() / 100 + 1024);
    int64_t n = 0;
    size_t z = 0;
    double nostre = 0, seu = 0;
    for (auto _ : state)
    {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(n = DeflateNostre(in, out, nivell));
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(z = DeflateZlib(in, nivell).size());
        auto t2 = std::chrono::steady_clock::now();
        const double t = std::chrono::duration<double>(t1 - t0).count();
        nostre += t;
        seu += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(t);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    state.counters["x_zlib"] = seu / nostre;
    state.counters["talla"] = static_cast<double>(n) / static_cast<double>(z);
}

// The same for inflate (with the CRC-32 on both sides): "x_zlib" our speed over zlib's.
void BM_ParellInflate(benchmark::State &state)
{
    const Bytes &in = Dades(static_cast<int>(state.range(0)));
    const Bytes &z = Stream(static_cast<int>(state.range(0)));
    Bytes out(in.size() + 1), out_zlib(in.size());
    double nostre = 0, seu = 0;
    for (auto _ : state)
    {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(InflateNostre(z, out));
        auto t1 = std::chrono::steady_clock::now();
        size_t n = InflateZlib(z, out_zlib);
        benchmark::DoNotOptimize(crc32(0, out_zlib.data(), static_cast<uInt>(n)));
        auto t2 = std::chrono::steady_clock::now();
        const double t = std::chrono::duration<double>(t1 - t0).count();
        nostre += t;
        seu += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(t);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    state.counters["x_zlib"] = seu / nostre;
    if (!std::equal(in.begin(), in.end(), out.begin())) state.SkipWithError("inflated data differ");
}

void BM_DeflateLibdeflate(benchmark::State &state)
{
    const Bytes &in = Dades(static_cast<int>(state.range(0)));
    libdeflate_compressor *c = libdeflate_alloc_compressor(static_cast<int>(state.range(1)));
    Bytes out(libdeflate_deflate_compress_bound(c, in.size()));
    size_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(n = libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    state.counters["ratio"] = static_cast<double>(n) / static_cast<double>(in.size());
}

void BM_InflateKXZ(benchmark::State &state)
{
    const Bytes &in = Dades(static_cast<int>(state.range(0)));
    const Bytes &z = Stream(static_cast<int>(state.range(0)));
    // One byte more: a memory stream opened for writing ends its buffer with a zero byte.
    Bytes out(in.size() + 1);
    for (auto _ : state) benchmark::DoNotOptimize(InflateNostre(z, out));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    if (!std::equal(in.begin(), in.end(), out.begin()) ||
        CRCOperacio != crc32(0, in.data(), static_cast<uInt>(in.size())))
        state.SkipWithError("inflated data differ");
}

// zlib's inflate followed by the CRC-32 of its output, which the engine always computes.
void BM_InflateZlibCRC(benchmark::State &state)
{
    const Bytes &in = Dades(static_cast<int>(state.range(0)));
    const Bytes &z = Stream(static_cast<int>(state.range(0)));
    Bytes out(in.size());
    for (auto _ : state)
    {
        size_t n = InflateZlib(z, out);
        benchmark::DoNotOptimize(crc32(0, out.data(), static_cast<uInt>(n)));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    if (out != in) state.SkipWithError("inflated data differ");
}

void BM_InflateLibdeflateCRC(benchmark::State &state)
{
    const Bytes &in = Dades(static_cast<int>(state.range(0)));
    const Bytes &z = Stream(static_cast<int>(state.range(0)));
    Bytes out(in.size());
    libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    for (auto _ : state)
    {
        size_t n = 0;
        libdeflate_deflate_decompress(d, z.data(), z.size(), out.data(), out.size(), &n);
        benchmark::DoNotOptimize(libdeflate_crc32(0, out.data(), n));
    }
    libdeflate_free_decompressor(d);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    if (out != in) state.SkipWithError("inflated data differ");
}

// The CRC-32 alone: the engine's, zlib's and libdeflate's over the same 4 MB.
void BM_CRC32KXZ(benchmark::State &state)
{
    const Bytes &in = Dades(TEXT);
    for (auto _ : state)
    {
        ActualitzaCRC32(nullptr, 0);
        benchmark::DoNotOptimize(ActualitzaCRC32(in.data(), static_cast<uint32_t>(in.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_CRC32Zlib(benchmark::State &state)
{
    const Bytes &in = Dades(TEXT);
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, in.data(), static_cast<uInt>(in.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_CRC32Libdeflate(benchmark::State &state)
{
    const Bytes &in = Dades(TEXT);
    for (auto _ : state) benchmark::DoNotOptimize(libdeflate_crc32(0, in.data(), in.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void Nivells(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"data", "level"});
    for (int d : {TEXT, BINARIS, IMATGE, ATZAR})
        for (int nivell : {1, 6, 9}) b->Args({d, nivell});
    b->Unit(benchmark::kMillisecond);
}

void Corpus(benchmark::internal::Benchmark *b)
{
    b->ArgName("data")->DenseRange(TEXT, ATZAR)->Unit(benchmark::kMillisecond);
}
} // namespace

// data: 0 text, 1 binaries, 2 image, 3 random (stored blocks).
BENCHMARK(BM_DeflateKXZ)->Apply(Nivells);
BENCHMARK(BM_DeflateZlib)->Apply(Nivells);
BENCHMARK(BM_DeflateLibdeflate)->Apply(Nivells);
BENCHMARK(BM_ParellDeflate)->Apply(Nivells)->UseManualTime();
BENCHMARK(BM_ParellInflate)->Apply(Corpus)->UseManualTime();
BENCHMARK(BM_InflateKXZ)->Apply(Corpus);
BENCHMARK(BM_InflateZlibCRC)->Apply(Corpus);
BENCHMARK(BM_InflateLibdeflateCRC)->Apply(Corpus);
BENCHMARK(BM_CRC32KXZ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CRC32Zlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CRC32Libdeflate)->Unit(benchmark::kMillisecond);

KX_BENCHMARK_MAIN()

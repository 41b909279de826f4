// Vertex edits of one arc in the middle of layers of 10^4, 10^5 and 10^6 arcs (4 vertices and one
// height each, the node file and both tables): a vertex inserted and deleted again, an interior
// vertex moved, and, for comparison, a copy of the bytes of the ".arc" behind the edited arc (what
// an edit that opens or closes a gap must move at least). Goal: an insertion or a deletion costs
// about one such copy (within 1.2x), a move of an interior vertex far less, all growing linearly
// with the layer.
#include "edit/vertex_deletion.h"
#include "edit/vertex_insertion.h"
#include "edit/vertex_move.h"
#include "general/library_state.h"
#include "general/messages.h"
#include "startup/library_registrations.h"
#include "vector/topology_index.h"
#include "win32/paths.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Writes chain layers byte by byte and times library edits on the arc in their middle. Capa builds
// a layer once per size and remembers it, so the benchmarks of that size work on the same files
// one after another, edits included. The edit benchmarks start the library, load the topological
// index before the timed loop and pass that index to each edit; the tail copy reads the ".arc"
// with plain file calls.
std::string W(const fs::path &p)
{
    return KxRutaAWindows(fs::absolute(p).string());
}

fs::path Carpeta()
{
    static fs::path c = fs::temp_directory_path() / ("kx_vertex_bench_" + std::to_string(getpid()));
    return c;
}

// Appends the raw bytes of v, so the argument's type fixes the width of the field in the file;
// hence the explicit types where a literal would be an int.
template <typename T> void Posa(std::string &s, T v)
{
    s.append(reinterpret_cast<const char *>(&v), sizeof v);
}

// Makes 48 bytes: 3 + 4 + 1 for type, version text and flags, 32 for least and greatest x and y, 4
// for the count and 4 of zeros. The offsets in Capa rely on this size.
void Capcalera(std::string &s, const char *tipus, uint8_t indicadors, double x1, uint32_t n)
{
    s.append(tipus, 3);
    s += " 1.1";
    Posa<uint8_t>(s, indicadors);
    for (double d : {0.0, x1, 0.0, 0.1})
        Posa(s, d);
    Posa(s, n);
    Posa<uint32_t>(s, 0);
}

void Rel(const fs::path &rel, const std::string &dbf)
{
    std::ofstream f(rel, std::ios::binary);
    f << "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n[TAULA_PRINCIPAL]"
         "\r\nNomFitxer="
      << dbf << "\r\nIdGrafic=ID_GRAFIC\r\n";
}

bool Inicia()
{
    // -1 not tried yet, 0 failed, 1 started: the start is tried once and its result kept for later
    // calls.
    static int fet = -1;
    if (fet >= 0) return fet == 1;
    const std::string programa = W(fs::path(KX_SOURCE_DIR) / "data" / "kx_test.exe");
    fet = IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2 | 8) == 0 ? 1 : 0;
    free(DIRECTORI_PROGRAMA);
    DIRECTORI_PROGRAMA = strdup(W(fs::path(KX_SOURCE_DIR) / "data").c_str());
    return fet == 1;
}

// The layer "n<N>/capa": a chain of N arcs of four vertices, one height per vertex.
fs::path Capa(uint32_t n)
{
    // Google Benchmark may call a function several times while it settles the iteration count; the
    // map spares building the layer again.
    static std::map<uint32_t, fs::path> fetes;
    auto it = fetes.find(n);
    if (it != fetes.end()) return it->second;
    std::string nom = std::to_string(n);
    nom.insert(nom.begin(), 'n');
    fs::path dir = Carpeta() / nom;
    fs::create_directories(dir);
    std::string arc, nod;
    Capcalera(arc, "ARC", 0x10, n, n);
    // Vertices start after the header and the 56-byte arc records and take 64 bytes per arc: with
    // n = 10000, arc 0 has them at 560048 and arc 1 at 560112.
    const uint32_t offset = 48 + 56 * n;
    for (uint32_t i = 0; i < n; i++)
    {
        for (double d : {double(i), i + 1.0, 0.0, 0.1})
            Posa(arc, d);
        Posa<uint32_t>(arc, 4);
        Posa(arc, offset + 64 * i);
        Posa(arc, i);
        Posa(arc, i + 1);
        Posa(arc, 1.0 + 0.0);
    }
    for (uint32_t i = 0; i < n; i++)
        for (double x : {0.0, 0.25, 0.5, 1.0})
        {
            Posa(arc, i + x);
            Posa(arc, 0.0);
        }
    arc += std::string(16, '\0');
    Posa(arc, 0.0);
    Posa(arc, double(n));
    // Computed only after the 32 bytes above are appended, since it builds on the size so far; the
    // heights start behind the 24-byte entries still to come. For n = 10000 that is 1200080 +
    // 240000 = 1440080, then 32 bytes per arc.
    const uint32_t z = static_cast<uint32_t>(arc.size()) + 24 * n;
    for (uint32_t i = 0; i < n; i++)
    {
        Posa(arc, double(i));
        Posa(arc, i + 1.0);
        Posa<int32_t>(arc, 1);
        Posa(arc, z + 32 * i);
    }
    for (uint32_t i = 0; i < n; i++)
        for (double h : {0.0, 0.25, 0.5, 1.0})
            Posa(arc, i + h);
    Capcalera(nod, "NOD", 0, n, n + 1);
    for (uint32_t i = 0; i <= n; i++)
    {
        // The two ends of the chain touch one arc, the nodes between them two. These counts and
        // types must agree with the node table below.
        Posa<uint16_t>(nod, i == 0 || i == n ? 1 : 2);
        Posa<uint8_t>(nod, i == 0 || i == n ? 3 : 1);
        Posa<uint8_t>(nod, 0);
        Posa(nod, 48 + 8 * (n + 1) + 8 * i);
    }
    for (uint32_t i = 0; i <= n; i++)
    {
        // Node 5 lists arcs 4 and 5. An end node has one arc, so its second place is a filler 0
        // that keeps the 8 bytes per node assumed by the offsets above.
        Posa(nod, i == 0 ? 0 : i - 1);
        Posa<uint32_t>(nod, i == 0 || i == n ? 0 : i);
    }
    std::ofstream(dir / "capa.arc", std::ios::binary) << arc;
    std::ofstream(dir / "capa.nod", std::ios::binary) << nod;
    DBFHandle a = DBFCreate((dir / "capaA.dbf").c_str());
    DBFAddField(a, "ID_GRAFIC", FTInteger, 7, 0);
    DBFAddField(a, "N_VERTEXS", FTInteger, 3, 0);
    DBFAddField(a, "NODE_INI", FTInteger, 7, 0);
    // Seven digits just hold the last node number of the largest layer, 1000000.
    DBFAddField(a, "NODE_FI", FTInteger, 7, 0);
    DBFAddField(a, "LONG_ARC", FTDouble, 12, 3);
    for (uint32_t i = 0; i < n; i++)
    {
        DBFWriteIntegerAttribute(a, int(i), 0, int(i));
        DBFWriteIntegerAttribute(a, int(i), 1, 4);
        DBFWriteIntegerAttribute(a, int(i), 2, int(i));
        DBFWriteIntegerAttribute(a, int(i), 3, int(i + 1));
        DBFWriteDoubleAttribute(a, int(i), 4, 1.0);
    }
    DBFClose(a);
    DBFHandle nd = DBFCreate((dir / "capaN.dbf").c_str());
    DBFAddField(nd, "ID_GRAFIC", FTInteger, 7, 0);
    DBFAddField(nd, "ARCS_A_NOD", FTInteger, 2, 0);
    DBFAddField(nd, "TIPUS_NODE", FTInteger, 1, 0);
    for (uint32_t i = 0; i <= n; i++)
    {
        DBFWriteIntegerAttribute(nd, int(i), 0, int(i));
        DBFWriteIntegerAttribute(nd, int(i), 1, i == 0 || i == n ? 1 : 2);
        DBFWriteIntegerAttribute(nd, int(i), 2, i == 0 || i == n ? 3 : 1);
    }
    DBFClose(nd);
    Rel(dir / "capaA.rel", "capaA.dbf");
    Rel(dir / "capaN.rel", "capaN.dbf");
    fetes[n] = dir;
    return dir;
}

// The bytes of the ".arc" from the middle arc's vertices to the end, copied to another file.
void CopiaCua(benchmark::State &estat)
{
    const uint32_t n = static_cast<uint32_t>(estat.range(0));
    const fs::path arc = Capa(n) / "capa.arc", desti = Carpeta() / "cua.bin";
    // Skips the header, the records and the vertices of the arcs before n / 2, the arc the edits
    // use: for n = 10000, 560048 + 320000 = 880048.
    const uint64_t des_de = 48 + 56ull * n + 64ull * (n / 2);
    std::vector<char> b(1 << 20);
    for (auto _ : estat)
    {
        FILE *f = fopen(arc.c_str(), "rb"), *g = fopen(desti.c_str(), "wb");
        fseek(f, static_cast<long>(des_de), SEEK_SET);
        size_t r;
        while ((r = fread(b.data(), 1, b.size(), f)) > 0)
            fwrite(b.data(), 1, r, g);
        fclose(f);
        fclose(g);
    }
}

// Owns the loaded index and releases it on any return from a benchmark. Pass it by reference: a
// copy's destructor would release the same index again.
struct CAPA_OBERTA
{
    std::string arc;
    INDEX_TOPOLOGIC idx{};
    ~CAPA_OBERTA() { AlliberaIndexTopologic(&idx); }
};

bool Obre(CAPA_OBERTA &c, uint32_t n)
{
    c.arc = W(Capa(n) / "capa.arc");
    return CarregaIndexTopologic(nullptr, c.arc.c_str(), &c.idx) == 0;
}

// A vertex inserted into the middle arc, then deleted: two edits per iteration.
void InsereixIEsborra(benchmark::State &estat)
{
    const uint32_t n = static_cast<uint32_t>(estat.range(0));
    CAPA_OBERTA c;
    // Obre is not tried when the library did not start. After SkipWithError ahead of the loop, the
    // loop runs no iteration.
    if (!Inicia() || !Obre(c, n)) estat.SkipWithError("layer");
    const uint32_t a = n / 2;
    const PUNT_2D p{a + 0.375, 0.05};
    const double z = a + 0.375;
    for (auto _ : estat)
    {
        // The new point lies between vertex 1 (a + 0.25) and vertex 2 (a + 0.5), so it becomes
        // number 2, the one the deletion takes out. The arc is back to four vertices for the next
        // iteration.
        if (InsereixVertexArc(nullptr, c.arc.c_str(), a, 1, &p, &z, 1, nullptr, nullptr, nullptr, nullptr, &c.idx,
                              nullptr) != 0 ||
            EsborraVertexArc(nullptr, c.arc.c_str(), a, 2, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                             &c.idx, nullptr) != 0)
        {
            estat.SkipWithError("edit");
            break;
        }
    }
    // Elapsed time over the number of edits, two per iteration: 100 iterations in 2 s give 0.01 s.
    estat.counters["per_edicio_ms"] = benchmark::Counter(2.0 * estat.iterations(),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The middle arc's second vertex moved back and forth.
void Mou(benchmark::State &estat)
{
    const uint32_t n = static_cast<uint32_t>(estat.range(0));
    CAPA_OBERTA c;
    if (!Inicia() || !Obre(c, n)) estat.SkipWithError("layer");
    const uint32_t a = n / 2;
    // Alternates y between 0.05 and 0, so that consecutive iterations do not write the same
    // position twice.
    bool anada = true;
    for (auto _ : estat)
    {
        const PUNT_2D p{a + 0.25, anada ? 0.05 : 0.0};
        anada = !anada;
        if (MouVertexArc(nullptr, c.arc.c_str(), a, 1, &p, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                         nullptr, nullptr, &c.idx, nullptr) != 0)
        {
            estat.SkipWithError("move");
            break;
        }
    }
}
} // namespace

BENCHMARK(CopiaCua)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(InsereixIEsborra)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(Mou)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    KxRegistraOperacionsBiblioteca();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Must wait for the last benchmark: Capa hands out remembered paths without checking that the
    // files still exist.
    fs::remove_all(Carpeta());
    return 0;
}

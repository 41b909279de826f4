// Loading a polygon layer of 100,000 and 400,000 one-ring polygons of 11 vertices into memory
// (CarregaCapaPoligons, then every vertex of every polygon visited), against shapelib's
// SHPReadObject of every shape of the same polygons in a shapefile. The layer is written by the
// library's own topology writers: the arc file (one closed arc per polygon), its node file, the
// polygon file with its arc lists and the metadata naming the arc file. Argument: the polygons.
// "Parell" runs both in every iteration, ours first: the time is ours, "x_shapelib" our time over
// shapelib's; run it with --benchmark_repetitions=5 and read the medians. Each load gives its layer
// back with AlliberaCapaPoligonsCarregada, as a program that loads layer after layer would, and
// one untimed load comes first: what is measured is a load after another.
#include "startup/library_registrations.h"
#include "vector/polygon_rings.h"
#include "vector/topology_writing.h"
#include "vector/vector_header.h"
#include "win32/paths.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const uint32_t N_VERTEXS = 11; // the last repeats the first
bool carpeta_creada = false;

fs::path Carpeta()
{
    static fs::path c = []
    {
        fs::path r = fs::temp_directory_path() / ("kx_polygon_bench_" + std::to_string(getpid()));
        fs::create_directories(r);
        carpeta_creada = true;
        return r;
    }();
    return c;
}

struct Capa
{
    std::string pol;       // Windows form, for the library
    std::string shp_posix; // base name for shapelib
};

// Ring i: ten points on a small circle around its own centre, closed.
void Anell(uint32_t i, PUNT_2D *v)
{
    const double cx = (i % 1000) * 100.0, cy = (i / 1000) * 100.0;
    for (uint32_t j = 0; j + 1 < N_VERTEXS; j++)
    {
        const double a = 6.283185307179586 * j / (N_VERTEXS - 1);
        v[j] = {cx + 40 * cos(a) + (i % 7), cy - 40 * sin(a)}; // clockwise
    }
    v[N_VERTEXS - 1] = v[0];
}

void PosaU32(uint8_t *b, uint32_t v)
{
    for (int k = 0; k < 4; k++)
        b[k] = static_cast<uint8_t>(v >> (8 * k));
}

void EscriuArcs(const std::string &nom, uint32_t n)
{
    FILE *f;
    const uint32_t base = 48 + 56 * n;
    if (!ObreNouFitxerTopologic(&f, nom.c_str(), base)) abort();
    std::vector<REGISTRE_ARC> arcs(n);
    ENVOLUPANT capa;
    InicialitzaEnvolupantBuit(&capa);
    uint32_t posicio = base;
    PUNT_2D v[N_VERTEXS];
    for (uint32_t i = 0; i < n; i++)
    {
        Anell(i, v);
        REGISTRE_ARC &a = arcs[i];
        InicialitzaRegistreArc(&a);
        a.n_vertexs = N_VERTEXS;
        a.offset_vertexs = posicio;
        a.node_ini = a.node_fi = i;
        CalculaEnvolupantVertexs(v, N_VERTEXS, &a.envolupant);
        for (uint32_t j = 1; j < N_VERTEXS; j++)
            AcumulaLongitudIArea(nullptr, &a, &v[j - 1], &v[j]);
        if (!EscriuVertexs(f, v, N_VERTEXS)) abort();
        AmpliaEnvolupantCapaAmbArc(&capa, &a.envolupant);
        posicio += 16 * N_VERTEXS;
    }
    if (!TancaFitxerArcs(f, arcs.data(), nom.c_str(), nullptr, 0, n, 0, &capa, true)) abort();
    fclose(f);
}

// One ring node per arc, each listing its arc.
void EscriuNodes(const std::string &posix, uint32_t n)
{
    CAPCALERA_VECTOR c;
    InicialitzaCapcaleraVector(&c);
    memcpy(c.tipus, "NOD", 4);
    c.indicadors = INDICADOR_NODES_FUSIONATS;
    c.n_elements = n;
    PUNT_2D v[N_VERTEXS];
    for (uint32_t i = 0; i < n; i++)
    {
        Anell(i, v);
        AmpliaEnvolupantAmbVertex(&v[0], &c.envolupant);
    }
    FILE *f = fopen(posix.c_str(), "w+b");
    if (!f || EscriuCapcaleraVector(f, &c) != 0) abort();
    std::vector<uint8_t> b(8 * static_cast<size_t>(n) * 2);
    for (uint32_t i = 0; i < n; i++)
    {
        uint8_t *e = &b[8 * static_cast<size_t>(i)];
        e[0] = 1;
        e[1] = 0;
        e[2] = NODE_ANELL;
        e[3] = 0;
        PosaU32(e + 4, 48 + 8 * n + 8 * i);
        uint8_t *l = &b[8 * (static_cast<size_t>(n) + i)];
        PosaU32(l, i);
        PosaU32(l + 4, 0);
    }
    if (fwrite(b.data(), 1, b.size(), f) != b.size() || fclose(f) != 0) abort();
}

// Polygon 0 (the outside) with an empty list, then polygon i + 1 on arc i.
void EscriuPoligons(const std::string &nom, const std::string &rel_posix, const std::string &arc,
                    uint32_t n_arcs)
{
    const uint32_t n = n_arcs + 1;
    std::vector<REGISTRE_POLIGON> p(n);
    std::vector<uint32_t> costats(2 * static_cast<size_t>(n_arcs));
    ENVOLUPANT capa;
    InicialitzaEnvolupantBuit(&capa);
    PUNT_2D v[N_VERTEXS];
    for (uint32_t i = 0; i < n; i++)
    {
        InicialitzaRegistrePoligon(&p[i]);
        if (i == 0) continue;
        Anell(i - 1, v);
        CalculaEnvolupantVertexs(v, N_VERTEXS, &p[i].envolupant);
        p[i].n_arcs = 1;
        p[i].n_anells_exteriors = 1;
        AmpliaEnvolupantCapaAmbArc(&capa, &p[i].envolupant);
        costats[2 * static_cast<size_t>(i - 1)] = i;
        costats[2 * static_cast<size_t>(i - 1) + 1] = 0;
    }
    if (CalculaOffsetsLlistesArcsPol(p.data(), n, n_arcs) != 0) abort();
    FILE *f;
    if (!ObreNouFitxerTopologic(&f, nom.c_str(), 48 + 8 * n_arcs + 64 * n)) abort();
    uint32_t mida = 0;
    for (uint32_t i = 0; i < n; i++)
    {
        if (i)
        {
            ENTRADA_LLISTA_ARCS e{ARC_ANELL_EXTERIOR | ARC_TANCA_ANELL, i - 1};
            if (!EscriuEntradaLlistaArcsPol(f, &e, nom.c_str(), nullptr)) abort();
        }
        if (!CompletaLlistaArcsPol(f, nom.c_str(), nullptr, p[i].n_arcs, &mida)) abort();
    }
    if (!TancaFitxerPoligons(f, p.data(), costats.data(), nom.c_str(), nullptr, 0, n, n_arcs, 0, &capa, true,
                             true))
        abort();
    fclose(f);
    const std::string rel =
        "[VERSIO]\r\nVersMetaDades=4\r\n[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=" + arc + "\r\n";
    FILE *r = fopen(rel_posix.c_str(), "wb");
    if (!r || fwrite(rel.data(), 1, rel.size(), r) != rel.size() || fclose(r) != 0) abort();
}

void EscriuShapefile(const std::string &base, uint32_t n)
{
    SHPHandle h = SHPCreate(base.c_str(), SHPT_POLYGON);
    if (!h) abort();
    PUNT_2D v[N_VERTEXS];
    double x[N_VERTEXS], y[N_VERTEXS];
    for (uint32_t i = 0; i < n; i++)
    {
        Anell(i, v);
        for (uint32_t j = 0; j < N_VERTEXS; j++)
        {
            x[j] = v[j].x;
            y[j] = v[j].y;
        }
        SHPObject *o = SHPCreateSimpleObject(SHPT_POLYGON, N_VERTEXS, x, y, nullptr);
        if (SHPWriteObject(h, -1, o) < 0) abort();
        SHPDestroyObject(o);
    }
    SHPClose(h);
}

const Capa &DonaCapa(uint32_t n)
{
    static std::map<uint32_t, Capa> capes;
    auto it = capes.find(n);
    if (it != capes.end()) return it->second;
    Capa c;
    // Joined by appending: GCC 12 at -O3 takes a literal put before a temporary string for an
    // overlapping copy.
    const std::string base = (Carpeta() / std::string("p").append(std::to_string(n))).string();
    const std::string arc = KxRutaAWindows(base + ".arc");
    c.pol = KxRutaAWindows(base + ".pol");
    c.shp_posix = base + "_shp";
    EscriuArcs(arc, n);
    EscriuNodes(base + ".nod", n);
    EscriuPoligons(c.pol, base + "P.rel", arc, n);
    EscriuShapefile(c.shp_posix, n);
    // Read once, so that both start with their files in the page cache.
    for (const char *e : {".arc", ".nod", ".pol", "_shp.shp", "_shp.shx"})
        if (FILE *f = fopen((base + e).c_str(), "rb"))
        {
            std::vector<char> b(1 << 20);
            while (fread(b.data(), 1, b.size(), f) > 0)
            {
            }
            fclose(f);
        }
    return capes.emplace(n, c).first->second;
}

double Nostre(const Capa &c, uint32_t n)
{
    CAPA_POLIGONS capa;
    if (CarregaCapaPoligons(c.pol.c_str(), &capa, false) != 1 || capa.n_poligons != n + 1) abort();
    double suma = 0;
    for (uint32_t i = 0; i < capa.n_poligons; i++)
    {
        const POLIGON_CAPA &p = capa.poligons[i];
        const PUNT_2D *v = p.vertexs;
        for (uint32_t k = 0; k < p.n_anells; k++)
            for (uint32_t j = 0; j < p.n_vertexs_anell[k]; j++, v++)
                suma += v->x + v->y;
    }
    AlliberaCapaPoligonsCarregada(&capa);
    return suma;
}

double Shapelib(const Capa &c, uint32_t n)
{
    SHPHandle h = SHPOpen(c.shp_posix.c_str(), "rb");
    if (!h) abort();
    int registres = 0;
    SHPGetInfo(h, &registres, nullptr, nullptr, nullptr);
    if (static_cast<uint32_t>(registres) != n) abort();
    double suma = 0;
    for (int i = 0; i < registres; i++)
    {
        SHPObject *o = SHPReadObject(h, i);
        if (!o) abort();
        for (int j = 0; j < o->nVertices; j++)
            suma += o->padfX[j] + o->padfY[j];
        SHPDestroyObject(o);
    }
    SHPClose(h);
    return suma;
}

template <typename F> double Segons(F f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_CarregaPoligons(benchmark::State &state)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const Capa &c = DonaCapa(n);
    Nostre(c, n); // the memory of a load before, as for a program that loads layer after layer
    for (auto _ : state)
        benchmark::DoNotOptimize(Nostre(c, n));
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_PoligonsShapelib(benchmark::State &state)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const Capa &c = DonaCapa(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(Shapelib(c, n));
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_ParellPoligons(benchmark::State &state)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const Capa &c = DonaCapa(n);
    Nostre(c, n);
    double nostre = 0, seu = 0, a = 0, b = 0;
    for (auto _ : state)
    {
        const double t = Segons([&] { a = Nostre(c, n); });
        seu += Segons([&] { b = Shapelib(c, n); });
        // Both visit the same coordinates (shapelib without polygon 0, which has none).
        if (a != b)
        {
            state.SkipWithError("the two loads differ");
            return;
        }
        nostre += t;
        state.SetIterationTime(t);
    }
    state.counters["x_shapelib"] = nostre / seu;
    state.SetItemsProcessed(state.iterations() * n);
}

void Mides(benchmark::internal::Benchmark *b)
{
    b->ArgName("poligons")->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);
}
} // namespace

BENCHMARK(BM_CarregaPoligons)->Apply(Mides);
BENCHMARK(BM_PoligonsShapelib)->Apply(Mides);
BENCHMARK(BM_ParellPoligons)->Apply(Mides)->UseManualTime();

int main(int argc, char **argv)
{
    KxRegistraOperacionsBiblioteca();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReiniciaCarregaCapaPoligons();
    std::error_code e;
    if (carpeta_creada) fs::remove_all(Carpeta(), e);
    return 0;
}

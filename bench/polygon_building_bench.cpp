// Polygon building from arc layers of three families: grids of N x N cells (N = 100, 300, 1000;
// one component, every node shared), M x M separate squares (M = 30, 100, 300; one component per
// square, each enclosed by polygon 0) and D concentric squares (D = 100, 1000; each component
// inside the one before). Timed: the angular order at the nodes (OrdenaArcsNodesCiclat), the
// cycling with its measures (CiclaArcsEnPoligons), the measures alone (MesuraPoligonsCiclat) and
// the whole run with its files (CreaPoligonsDesDeArcs); beside them GEOSPolygonize_r through the
// GEOS C API on the same arcs (line strings made beforehand). The counters give the arcs and the
// polygons built, so that growth can be read per arc. BM_Dissol rebuilds the grids' polygon layer
// dissolved by a class of ten values (RefaPoligonsCapa), against bench/dissolve_bench.py.
#include "general/library_state.h"
#include "general/messages.h"
#include "general/strings.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "relformat/rel_versions.h"
#include "startup/library_registrations.h"
#include "topo/polygon_building.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"
#include "vector/record_bytes.h"
#include "win32/paths.h"

#include <benchmark/benchmark.h>
#ifdef KX_AMB_GEOS
#include <geos_c.h>
#endif

#include <algorithm>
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
using LINIA = std::vector<PUNT_2D>;

// Gives a path in the Windows form that the library calls in this bench take. The bench opens its
// own files with the host path, so each file has two spellings, and W must wrap only what goes to
// the library.
std::string W(const fs::path &p)
{
    return KxRutaAWindows(fs::absolute(p).string());
}

// The name is worked out once and carries the process number, so two runs at the same time do not
// write over each other's layers. Nothing is created here: IniciaMissatges makes the folder and
// main removes it.
fs::path Carpeta()
{
    static fs::path c = fs::temp_directory_path() / ("kx_polygon_building_bench_" + std::to_string(getpid()));
    return c;
}

// Runs the set-up once for the whole process and remembers the outcome: -1 not tried, 0 failed, 1
// ready. The flag goes to 0 before the work starts, so that a failed start is reported again on
// later calls and not tried again. The benchmark library may enter each function several times,
// which makes this necessary.
bool IniciaMissatges()
{
    static int fet = -1;
    if (fet >= 0) return fet == 1;
    fet = 0;
    fs::create_directories(Carpeta());
    const std::string programa = W(fs::path(KX_SOURCE_DIR) / "data" / "kx_test.exe");
    if (IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2 | 8) != 0) return false;
    // The global owns a heap string, so the old one is freed and the new one is made with strdup.
    // The temporary from W lives until the end of the statement, long enough to be copied.
    free(DIRECTORI_PROGRAMA);
    DIRECTORI_PROGRAMA = strdup(W(fs::path(KX_SOURCE_DIR) / "data").c_str());
    fet = 1;
    return true;
}

// One pass of the inner loop adds a horizontal arc on row i and a vertical one on column i, each
// of length 1. That makes 2 n (n + 1) arcs: n = 100 gives 20,200 arcs over 101 x 101 nodes.
std::vector<LINIA> Graella(int n)
{
    std::vector<LINIA> l;
    for (int i = 0; i <= n; i++)
        for (int j = 0; j < n; j++)
        {
            l.push_back({{double(j), double(i)}, {double(j + 1), double(i)}});
            l.push_back({{double(i), double(j)}, {double(i), double(j + 1)}});
        }
    return l;
}

// A closed ring of five points, the first repeated at the end, running up the left side and then
// clockwise. As both ends are the same point, EscriuCapa gives the whole square one arc and one
// node.
LINIA Quadrat(double x, double y, double c)
{
    return {{x, y}, {x, y + c}, {x + c, y + c}, {x + c, y}, {x, y}};
}

// The squares have side 1 and stand 2 apart, so a gap of 1 keeps them from sharing a node. With m
// = 30 there are 900 arcs, each a component of its own.
std::vector<LINIA> Separats(int m)
{
    std::vector<LINIA> l;
    for (int i = 0; i < m; i++)
        for (int j = 0; j < m; j++)
            l.push_back(Quadrat(2.0 * j, 2.0 * i, 1));
    return l;
}

// Square i runs from -1 - i to 1 + i on both axes: the first from -1 to 1, the second from -2 to
// 2. The arcs go from the innermost outwards and never touch.
std::vector<LINIA> Concentrics(int d)
{
    std::vector<LINIA> l;
    for (int i = 0; i < d; i++)
        l.push_back(Quadrat(-1.0 - i, -1.0 - i, 2.0 + 2 * i));
    return l;
}

void Escriu(const fs::path &p, const std::vector<uint8_t> &b)
{
    FILE *f = fopen(p.c_str(), "wb");
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
}

// Appends a header of 48 bytes: the type at 0, the version text at 3, the envelope as min x, max
// x, min y, max y from 8, and the element count at 40. The other bytes stay zero. Prepara and
// EscriuTaulaClasses read the count back from byte 40.
void Capcalera(std::vector<uint8_t> &b, const char *tipus, const ENVOLUPANT &e, uint32_t n)
{
    uint8_t c[48] = {};
    memcpy(c, tipus, 3);
    memcpy(c + 3, " 1.1", 4);
    double v[4] = {e.MinX, e.MaxX, e.MinY, e.MaxY};
    memcpy(c + 8, v, 32);
    memcpy(c + 40, &n, 4);
    b.insert(b.end(), c, c + 48);
}

// The arc layer `base` (".arc", ".nod", "A.rel"), nodes where line ends coincide.
void EscriuCapa(const fs::path &base, const std::vector<LINIA> &linies)
{
    uint32_t n = static_cast<uint32_t>(linies.size());
    std::map<std::pair<double, double>, uint32_t> index;
    std::vector<std::vector<uint32_t>> arcs_node;
    std::vector<std::pair<uint32_t, uint32_t>> extrems;
    // Returns the node number of a point, adding a node at its first appearance. emplace leaves an
    // existing entry alone, so the number offered is used only for a new point. Points match by
    // exact equality, which holds here because the generated coordinates are small whole numbers.
    auto node = [&](const PUNT_2D &p)
    {
        auto r = index.emplace(std::make_pair(p.x, p.y), static_cast<uint32_t>(arcs_node.size()));
        if (r.second) arcs_node.emplace_back();
        return r.first->second;
    };
    // The envelope starts inside out, so the first arc replaces all four limits.
    ENVOLUPANT capa{2.9e301, -2.9e301, 2.9e301, -2.9e301};
    std::vector<uint8_t> registres, vertexs;
    // The vertices follow the header and the n records of 56 bytes. With 20,200 arcs the first
    // vertex lies at 48 + 1,131,200 = 1,131,248.
    uint32_t offset = 48 + 56 * n;
    for (uint32_t a = 0; a < n; a++)
    {
        const LINIA &l = linies[a];
        uint32_t i = node(l.front()), f = node(l.back());
        arcs_node[i].push_back(a);
        // A closed line begins and ends at the same node and is listed there once; an open one is
        // listed at both of its nodes.
        if (f != i) arcs_node[f].push_back(a);
        REGISTRE_ARC r{};
        r.envolupant = ENVOLUPANT{2.9e301, -2.9e301, 2.9e301, -2.9e301};
        for (size_t k = 0; k < l.size(); k++)
        {
            r.envolupant.MinX = std::min(r.envolupant.MinX, l[k].x);
            r.envolupant.MaxX = std::max(r.envolupant.MaxX, l[k].x);
            r.envolupant.MinY = std::min(r.envolupant.MinY, l[k].y);
            r.envolupant.MaxY = std::max(r.envolupant.MaxY, l[k].y);
            if (k) r.longitud += std::hypot(l[k].x - l[k - 1].x, l[k].y - l[k - 1].y);
            uint8_t v[16];
            memcpy(v, &l[k].x, 8);
            memcpy(v + 8, &l[k].y, 8);
            vertexs.insert(vertexs.end(), v, v + 16);
        }
        capa.MinX = std::min(capa.MinX, r.envolupant.MinX);
        capa.MaxX = std::max(capa.MaxX, r.envolupant.MaxX);
        capa.MinY = std::min(capa.MinY, r.envolupant.MinY);
        capa.MaxY = std::max(capa.MaxY, r.envolupant.MaxY);
        r.n_vertexs = static_cast<uint32_t>(l.size());
        // The offset moves on by 16 bytes a vertex in the order in which the vertices are
        // appended, so each record points at its own. A grid arc has two vertices and takes 32
        // bytes.
        r.offset_vertexs = offset;
        offset += 16 * r.n_vertexs;
        r.node_ini = i;
        r.node_fi = f;
        uint8_t b[56];
        PosaRegistreArc(b, r);
        registres.insert(registres.end(), b, b + 56);
    }
    std::vector<uint8_t> arc;
    Capcalera(arc, "ARC", capa, n);
    arc.insert(arc.end(), registres.begin(), registres.end());
    arc.insert(arc.end(), vertexs.begin(), vertexs.end());
    Escriu(base.string() + ".arc", arc);
    uint32_t nn = static_cast<uint32_t>(arcs_node.size());
    std::vector<uint8_t> nod, llistes;
    Capcalera(nod, "NOD", capa, nn);
    uint32_t o = 48 + 8 * nn;
    for (uint32_t k = 0; k < nn; k++)
    {
        REGISTRE_NODE r{};
        r.n_arcs = static_cast<uint16_t>(arcs_node[k].size());
        // The list's place is the start of all the lists plus what has been gathered so far, so it
        // must be taken before this node's arcs are appended.
        r.offset_arcs = o + static_cast<uint32_t>(llistes.size());
        uint8_t b[8];
        PosaRegistreNode(b, r);
        nod.insert(nod.end(), b, b + 8);
        for (uint32_t a : arcs_node[k])
        {
            uint8_t v[4];
            memcpy(v, &a, 4);
            llistes.insert(llistes.end(), v, v + 4);
        }
        // Each list is filled up with zeros to a multiple of 8 bytes, so that the next one starts
        // aligned. Three arcs take 12 bytes and are padded to 16; the padding is not counted in
        // n_arcs.
        while (llistes.size() % 8)
            llistes.push_back(0);
    }
    nod.insert(nod.end(), llistes.begin(), llistes.end());
    Escriu(base.string() + ".nod", nod);
    METADADES_CAPA *md = CreaMetaDades();
    CopiaCadenaLimitada(md->SistRefHoritzontal.unitats, "m", sizeof md->SistRefHoritzontal.unitats);
    md->Ambit.EXTENT = capa;
    md->DescripcioGeneral.objects = 'A';
    DesaMetaDades(W(base.string() + ".arc").c_str(), md, nullptr, nullptr, 0);
    AlliberaMetaDades(md);
    const VERSIO_REL versio = {4, 3, 0};
    EscriuVersSubVersVariant(W(base.string() + "A.rel").c_str(), "VERSIO", "", &versio);
}

// A test layer held in memory beside its files: nom is also the base name on disk, and linies
// gives the arc count for the counters and the input for GEOS.
struct FAMILIA
{
    std::string nom;
    std::vector<LINIA> linies;
};

// Builds and writes each layer once and hands out the stored copy afterwards, so the benchmarks
// share the files. The references stay valid while more layers are added, because std::map does
// not move its elements. Familia(0, 100) gives "grid100"; type 1 gives separate squares and any
// other type nested ones.
const FAMILIA &Familia(int tipus, int n)
{
    static std::map<std::pair<int, int>, FAMILIA> fetes;
    auto it = fetes.find({tipus, n});
    if (it != fetes.end()) return it->second;
    FAMILIA f;
    f.nom = (tipus == 0 ? "grid" : tipus == 1 ? "squares" : "nested") + std::to_string(n);
    f.linies = tipus == 0 ? Graella(n) : tipus == 1 ? Separats(n) : Concentrics(n);
    EscriuCapa(Carpeta() / f.nom, f.linies);
    return fetes.emplace(std::make_pair(tipus, n), std::move(f)).first->second;
}

// The steps before cycling, as CreaPoligonsDesDeArcs runs them, in mode 2.
bool Prepara(CONTEXT_CICLAT *ctx, const std::string &base)
{
    *ctx = CONTEXT_CICLAT{};
    ctx->tipus_ciclat = CICLAT_ARCS;
    ctx->mode_penjants = 2;
    // The name is copied to the heap because Allibera releases it with free.
    ctx->nom_arcs = strdup(W(base).c_str());
    ctx->f_arcs = fopen((base + ".arc").c_str(), "rb");
    ctx->f_nodes = fopen((base + ".nod").c_str(), "rb");
    if (!ctx->f_arcs || !ctx->f_nodes) return false;
    // Reading the 48 bytes yields the count and also leaves the stream at the first record.
    uint8_t c[48];
    if (fread(c, 1, 48, ctx->f_arcs) != 48) return false;
    memcpy(&ctx->n_arcs, c + 40, 4);
    if (fread(c, 1, 48, ctx->f_nodes) != 48) return false;
    memcpy(&ctx->n_nodes, c + 40, 4);
    ctx->arcs = LlegeixRegistresArcs(ctx->f_arcs, ctx->n_arcs, nullptr, true);
    ctx->nodes = LlegeixRegistresNodes(ctx->f_nodes, ctx->n_nodes, nullptr, true);
    // PreparaCiclat runs only when both record arrays were read; its zero for success becomes true
    // here.
    return ctx->arcs && ctx->nodes && PreparaCiclat(ctx) == 0;
}

// Releases what Prepara and the cycling left in the context. free accepts null, but fclose does
// not, hence the two tests. The final reset leaves no pointer to released memory and also clears
// n_poligons, so callers read the count before coming here.
void Allibera(CONTEXT_CICLAT *ctx)
{
    AlliberaCiclat(ctx);
    free(ctx->nom_arcs);
    free(ctx->arcs);
    free(ctx->nodes);
    free(ctx->poligons);
    if (ctx->f_arcs) fclose(ctx->f_arcs);
    if (ctx->f_nodes) fclose(ctx->f_nodes);
    *ctx = CONTEXT_CICLAT{};
}

// The arc count is multiplied by the iterations, divided by the measured time and then inverted,
// which gives seconds per arc. For example, 20,200 arcs in 0.0202 s give 1e-6, one microsecond. A
// caller that has no polygon count passes 0.
void Comptadors(benchmark::State &st, const FAMILIA &f, uint32_t poligons)
{
    st.counters["arcs"] = static_cast<double>(f.linies.size());
    st.counters["polygons"] = poligons;
    st.counters["us_per_arc"] =
        benchmark::Counter(static_cast<double>(f.linies.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The context is prepared once, outside the timing, and each pass orders the nodes of that same
// context.
void BM_Ordena(benchmark::State &st)
{
    if (!IniciaMissatges()) return st.SkipWithError("message tables");
    const FAMILIA &f = Familia(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
    CONTEXT_CICLAT ctx;
    if (!Prepara(&ctx, (Carpeta() / f.nom).string())) return st.SkipWithError("preparation");
    for (auto _ : st)
        if (OrdenaArcsNodesCiclat(&ctx)) st.SkipWithError("order");
    Comptadors(st, f, 0);
    Allibera(&ctx);
}

// Cycling fills the context with polygons, so each pass gets a fresh one. Reading the layer and
// releasing the context happen with the clock stopped, which leaves only CiclaArcsEnPoligons in
// the measured time.
void BM_Cicla(benchmark::State &st)
{
    if (!IniciaMissatges()) return st.SkipWithError("message tables");
    const FAMILIA &f = Familia(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
    uint32_t poligons = 0;
    for (auto _ : st)
    {
        st.PauseTiming();
        CONTEXT_CICLAT ctx;
        if (!Prepara(&ctx, (Carpeta() / f.nom).string())) return st.SkipWithError("preparation");
        st.ResumeTiming();
        if (CiclaArcsEnPoligons(&ctx)) st.SkipWithError("cycling");
        st.PauseTiming();
        poligons = ctx.n_poligons;
        Allibera(&ctx);
        st.ResumeTiming();
    }
    Comptadors(st, f, poligons);
}

// The polygons are cycled once before the loop, and each pass measures that same set again.
// Without the cycling there would be no polygons to measure.
void BM_Mesura(benchmark::State &st)
{
    if (!IniciaMissatges()) return st.SkipWithError("message tables");
    const FAMILIA &f = Familia(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
    CONTEXT_CICLAT ctx;
    if (!Prepara(&ctx, (Carpeta() / f.nom).string()) || CiclaArcsEnPoligons(&ctx))
        return st.SkipWithError("cycling");
    for (auto _ : st)
        if (MesuraPoligonsCiclat(&ctx)) st.SkipWithError("measures");
    Comptadors(st, f, ctx.n_poligons);
    Allibera(&ctx);
}

// Each pass reads the arc files and writes the polygon layer again under the same name, so file
// access is part of the time. The polygon count is not read back and is given as 0.
void BM_Crea(benchmark::State &st)
{
    if (!IniciaMissatges()) return st.SkipWithError("message tables");
    const FAMILIA &f = Familia(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
    std::string arcs = W(Carpeta() / f.nom), pol = W(Carpeta() / (f.nom + "_pol"));
    for (auto _ : st)
        if (CreaPoligonsDesDeArcs(pol.c_str(), arcs.c_str(), 0)) st.SkipWithError("run");
    Comptadors(st, f, 0);
}

// Dissolving the grid of N x N cells by a class of ten values (kind 9 of RefaPoligonsCapa: the
// whole records compared, same-class cells that touch along a side merged, those that touch at a
// corner joined into one polygon of several parts). Cell (i, j) (column i, row j) takes the class
// Classe(i, j), a mix of the two numbers in 32-bit arithmetic that bench/dissolve_bench.py
// repeats for shapely's unary_union of each class. The source layer is built once, outside the
// timing.
uint32_t Classe(uint32_t i, uint32_t j)
{
    // Unsigned products wrap modulo 2^32, and a repetition in another language has to wrap in the
    // same way to give the same classes. Cell (0, 0) keeps h at 0 and gets class 0.
    uint32_t h = (i * 73856093u) ^ (j * 19349663u);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h % 10u;
}

// The polygon table of the grid's source layer: ID_GRAFIC and CLASSE, polygon 0 without a class.
bool EscriuTaulaClasses(const fs::path &pol, const fs::path &dbf)
{
    FILE *f = fopen(pol.c_str(), "rb");
    if (!f) return false;
    uint8_t c[48];
    if (fread(c, 1, 48, f) != 48)
    {
        fclose(f);
        return false;
    }
    fclose(f);
    uint32_t n = 0;
    memcpy(&n, c + 40, 4);
    std::string arc = pol.string();
    arc.replace(arc.size() - 8, 8, ".arc"); // "_src.pol" -> ".arc"
    FILE *fa = fopen(arc.c_str(), "rb");
    FILE *fp = fopen(pol.c_str(), "rb");
    if (!fa || !fp)
    {
        if (fa) fclose(fa);
        if (fp) fclose(fp);
        return false;
    }
    // The .pol file holds two side numbers per arc between its header and its polygon records. The
    // arc count is therefore needed to read them, and it comes from the header of the .arc file.
    CAPCALERA_VECTOR ca{}, cp{};
    REGISTRE_POLIGON *rp = nullptr;
    if (LlegeixCapcaleraVector(fa, ".arc", &ca) == 0 && LlegeixCapcaleraVector(fp, ".pol", &cp) == 0)
        rp = LlegeixRegistresPoligons(fp, cp.n_elements, ca.n_elements, nullptr, true);
    fclose(fa);
    fclose(fp);
    if (!rp) return false;
    // The sizes follow the dBASE layout. A record is the deletion mark, 8 characters of number and
    // 2 of class, 11 bytes; the header is 32 bytes, two field descriptors of 32 and the end mark,
    // 97 bytes.
    const uint16_t mida_registre = 1 + 8 + 2, mida_capcalera = 32 + 2 * 32 + 1;
    std::string b(32, '\0');
    b[0] = 3;
    memcpy(&b[4], &n, 4);
    memcpy(&b[8], &mida_capcalera, 2);
    memcpy(&b[10], &mida_registre, 2);
    const std::pair<const char *, std::pair<char, int>> camps[] = {{"ID_GRAFIC", {'N', 8}},
                                                                   {"CLASSE", {'C', 2}}};
    for (const auto &[nom, t] : camps)
    {
        // A field descriptor holds the name from byte 0, filled with zeros, the type at 11 and the
        // width at 16.
        std::string d(32, '\0');
        memcpy(&d[0], nom, strlen(nom));
        d[11] = t.first;
        d[16] = static_cast<char>(t.second);
        b += d;
    }
    b += '\r';
    char r[16];
    for (uint32_t p = 0; p < n; p++)
    {
        // The leading space marks the record as not deleted. Both formats must give exactly 11
        // characters: polygon 57 of class 3 becomes a space, "      57" and "3 ". For the cells,
        // the lower left corner of the envelope gives column and row, as cells have side 1;
        // rounding removes any small error in it.
        if (p == 0)
            snprintf(r, sizeof r, " %8u  ", p);
        else
            snprintf(r, sizeof r, " %8u%-2u", p,
                     Classe(static_cast<uint32_t>(std::lround(rp[p].envolupant.MinX)),
                            static_cast<uint32_t>(std::lround(rp[p].envolupant.MinY))));
        b.append(r, mida_registre);
    }
    b += '\x1a';
    free(rp);
    Escriu(dbf, std::vector<uint8_t>(b.begin(), b.end()));
    return true;
}

void BM_Dissol(benchmark::State &st)
{
    if (!IniciaMissatges()) return st.SkipWithError("message tables");
    const FAMILIA &f = Familia(0, static_cast<int>(st.range(0)));
    const fs::path font = Carpeta() / (f.nom + "_src.pol");
    std::string arcs = W(Carpeta() / f.nom), origen = W(font),
                resultat = W(Carpeta() / (f.nom + "_dissolt.pol"));
    // The source layer stays in the folder between calls, so later entries for the same grid size
    // reuse it.
    if (!fs::exists(font))
    {
        if (CreaPoligonsDesDeArcs(origen.c_str(), arcs.c_str(), 0))
            return st.SkipWithError("source polygons not built");
        if (!EscriuTaulaClasses(font, Carpeta() / (f.nom + "_srcP.dbf")))
            return st.SkipWithError("source table not written");
    }
    for (auto _ : st)
        if (RefaPoligonsCapa(resultat.c_str(), origen.c_str(), 0x08))
            return st.SkipWithError("dissolve failed");
    // The count comes from the header of the last result, read after the timing.
    uint32_t n = 0;
    if (FILE *p = fopen((Carpeta() / (f.nom + "_dissolt.pol")).c_str(), "rb"))
    {
        uint8_t c[48];
        if (fread(c, 1, 48, p) == 48) memcpy(&n, c + 40, 4);
        fclose(p);
    }
    const double cel_les = static_cast<double>(st.range(0)) * static_cast<double>(st.range(0));
    st.counters["cells"] = cel_les;
    st.counters["polygons"] = n;
    st.counters["us_per_cell"] = benchmark::Counter(cel_les, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}

#ifdef KX_AMB_GEOS
// The line strings are made before the loop and reused by all passes, since GEOSPolygonize_r does
// not take them over. Each coordinate sequence, on the other hand, passes to its line string and
// is not destroyed separately. Destroying the result is part of the timed loop.
void BM_GEOSPolygonize(benchmark::State &st)
{
    const FAMILIA &f = Familia(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry *> g;
    for (const LINIA &l : f.linies)
    {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(l.size()), 2);
        for (unsigned i = 0; i < l.size(); i++)
            GEOSCoordSeq_setXY_r(h, s, i, l[i].x, l[i].y);
        g.push_back(GEOSGeom_createLineString_r(h, s));
    }
    uint32_t poligons = 0;
    for (auto _ : st)
    {
        GEOSGeometry *r = GEOSPolygonize_r(h, g.data(), static_cast<unsigned>(g.size()));
        poligons = static_cast<uint32_t>(GEOSGetNumGeometries_r(h, r));
        GEOSGeom_destroy_r(h, r);
    }
    for (GEOSGeometry *x : g)
        GEOSGeom_destroy_r(h, x);
    GEOS_finish_r(h);
    Comptadors(st, f, poligons);
}
#endif

// Gives each benchmark eight runs. The first number picks the family in Familia and the second its
// size, so {0, 1000} is the grid of 2,002,000 arcs.
void Mides(benchmark::internal::Benchmark *b)
{
    for (int n : {100, 300, 1000})
        b->Args({0, n});
    for (int m : {30, 100, 300})
        b->Args({1, m});
    for (int d : {100, 1000})
        b->Args({2, d});
    b->Unit(benchmark::kMillisecond);
}
} // namespace

BENCHMARK(BM_Ordena)->Apply(Mides);
BENCHMARK(BM_Cicla)->Apply(Mides);
BENCHMARK(BM_Mesura)->Apply(Mides);
BENCHMARK(BM_Crea)->Apply(Mides);
// Only the grid size is passed here, because BM_Dissol fixes the family itself.
BENCHMARK(BM_Dissol)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
#ifdef KX_AMB_GEOS
BENCHMARK(BM_GEOSPolygonize)->Apply(Mides);
#endif

int main(int argc, char **argv)
{
    KxRegistraOperacionsBiblioteca();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code e;
    // The layers are shared between benchmarks, so the folder goes only after all have run. With
    // the error code given, a failed removal does not throw.
    fs::remove_all(Carpeta(), e);
    return 0;
}

// Vector editing on a layer of 100,000 arcs, or KX_EDIT_BENCH_ARCS (a chain of 4-vertex arcs with
// one height per vertex, its node file, a polygon file whose universal polygon holds every arc on
// both sides, and the arc, node and polygon tables): 1,000 splits at the end, 1,000 splits right
// after the split arc (without the polygon file, which that placement refuses), 1,000 reversals,
// 1,000 joins of two arcs through a pseudo-node, 1,000 appends of an arc with its nodes, removals of
// arcs spread over the layer, and lines inserted as new arcs (apart from the layer, or cut where they
// cross an arc), each run on a fresh copy of the layer, against copying the layer's files once. The
// goals: a split, join or append costs at most twice a copy of the files, a removal or an insertion
// at most 1.2 copies of the bytes behind its edit point, and each grows with the files' size.
// KX_EDIT_BENCH_OPS sets how many removals and insertions a run makes (default 1,000);
// KX_EDIT_BENCH_KEEP=DIR keeps the layer after the last run of each of them in DIR/<operation>.
#include "edit/arc_append.h"
#include "edit/arc_join.h"
#include "edit/arc_removal.h"
#include "edit/arc_reversal.h"
#include "edit/arc_split.h"
#include "edit/layer_copy.h"
#include "edit/line_insertion.h"
#include "edit/undo_records.h"
#include "general/ini_cache.h"
#include "general/library_state.h"
#include "general/messages.h"
#include "vector/topology_index.h"
#include "vector/topology_records.h"
#include "win32/paths.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The layer's size: 100,000 arcs, or KX_EDIT_BENCH_ARCS (to show how the costs grow with it).
uint32_t NombreArcs()
{
    static const uint32_t n = []
    {
        const char *v = getenv("KX_EDIT_BENCH_ARCS");
        const unsigned long long d = v ? strtoull(v, nullptr, 10) : 0;
        return d >= 1000 && d <= 10000000 ? static_cast<uint32_t>(d) : 100000u;
    }();
    return n;
}
const uint32_t N_OPERACIONS = 1000;

// Removals and insertions a run: 1,000, or KX_EDIT_BENCH_OPS (fewer for the largest layers).
uint32_t NombreOperacionsCua()
{
    static const uint32_t n = []
    {
        const char *v = getenv("KX_EDIT_BENCH_OPS");
        const unsigned long long d = v ? strtoull(v, nullptr, 10) : 0;
        return d >= 1 && d <= 1000 ? static_cast<uint32_t>(d) : N_OPERACIONS;
    }();
    return n;
}

using kxbench::W;

fs::path Carpeta()
{
    static fs::path c = fs::temp_directory_path() / ("kx_edit_bench_" + std::to_string(getpid()));
    return c;
}

template <typename T> void Posa(std::string &s, T v)
{
    s.append(reinterpret_cast<const char *>(&v), sizeof v);
}

void Capcalera(std::string &s, const char *tipus, uint8_t indicadors, double x0, double x1, double y0,
               double y1, uint32_t n)
{
    s.append(tipus, 3);
    s += " 1.1";
    Posa<uint8_t>(s, indicadors);
    for (double d : {x0, x1, y0, y1})
        Posa(s, d);
    Posa(s, n);
    Posa<uint32_t>(s, 0);
}

void Rel(const fs::path &rel, const std::string &dbf, const std::string &ciclat = "")
{
    std::ofstream f(rel, std::ios::binary);
    f << "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n[TAULA_PRINCIPAL]"
         "\r\nNomFitxer="
      << dbf << "\r\nIdGrafic=ID_GRAFIC\r\n";
    if (!ciclat.empty()) f << "[OVERVIEW:ASPECTES_TECNICS]\r\nCiclat1=" << ciclat << "\r\n";
}

// The layer "base/capa", written once; the message tables loaded.
bool Prepara()
{
    static int fet = -1;
    if (fet >= 0) return fet == 1;
    fet = 0;
    fs::path dir = Carpeta() / "base";
    fs::create_directories(dir);
    const uint32_t n = NombreArcs(), v = 4;
    std::string arc, nod, pol;
    Capcalera(arc, "ARC", 0x10, 0, n, 0, 0.1, n);
    uint32_t offset = 48 + 56 * n;
    for (uint32_t i = 0; i < n; i++)
    {
        for (double d : {double(i), i + 1.0, 0.0, 0.1})
            Posa(arc, d);
        Posa(arc, v);
        Posa(arc, offset + 16 * v * i);
        Posa(arc, i);
        Posa(arc, i + 1);
        Posa(arc, 2 * std::hypot(0.25, 0.1) + 0.5);
    }
    for (uint32_t i = 0; i < n; i++)
        for (double x : {0.0, 0.25, 0.5, 1.0})
        {
            Posa(arc, i + x);
            Posa(arc, x == 0.25 ? 0.1 : 0.0);
        }
    arc += std::string(16, '\0');
    Posa(arc, 0.0);
    Posa(arc, double(n));
    uint32_t z = static_cast<uint32_t>(arc.size()) + 24 * n;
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
    Capcalera(nod, "NOD", 0, 0, n, 0, 0, n + 1);
    for (uint32_t i = 0; i <= n; i++)
    {
        Posa<uint16_t>(nod, i == 0 || i == n ? 1 : 2);
        Posa<uint8_t>(nod, i == 0 || i == n ? 3 : 1);
        Posa<uint8_t>(nod, 0);
        Posa(nod, 48 + 8 * (n + 1) + 8 * i);
    }
    for (uint32_t i = 0; i <= n; i++)
    {
        Posa(nod, i == 0 ? 0 : i - 1);
        Posa<uint32_t>(nod, i == 0 || i == n ? 0 : i);
    }
    Capcalera(pol, "POL", 0x01, 0, n, 0, 0.1, 1);
    for (uint32_t i = 0; i < 2 * n; i++)
        Posa<uint32_t>(pol, 0);
    for (double d : {0.0, double(n), 0.0, 0.1})
        Posa(pol, d);
    Posa(pol, 2 * n);
    Posa<uint32_t>(pol, 0);
    Posa<uint32_t>(pol, 0);
    Posa(pol, 48 + 8 * n + 64);
    Posa(pol, 0.0);
    Posa(pol, 0.0);
    for (uint32_t i = 0; i < n; i++)
    {
        Posa<uint8_t>(pol, 0);
        Posa(pol, i);
    }
    for (uint32_t i = n; i-- > 0;)
    {
        Posa<uint8_t>(pol, i == 0 ? 0x06 : 0x04);
        Posa(pol, i);
    }
    pol.append((8 - pol.size() % 8) % 8, '\0');
    std::ofstream(dir / "capa.arc", std::ios::binary) << arc;
    std::ofstream(dir / "capa.nod", std::ios::binary) << nod;
    std::ofstream(dir / "capa.pol", std::ios::binary) << pol;

    // Numbers eight digits wide, so that no edit of a layer of up to 10^7 arcs widens a field
    // (a one-off rewrite of the whole table, which would swamp the per-edit figures).
    DBFHandle a = DBFCreate((dir / "capaA.dbf").c_str());
    DBFAddField(a, "ID_GRAFIC", FTInteger, 8, 0);
    DBFAddField(a, "N_VERTEXS", FTInteger, 3, 0);
    DBFAddField(a, "NODE_INI", FTInteger, 8, 0);
    DBFAddField(a, "NODE_FI", FTInteger, 8, 0);
    DBFAddField(a, "LONG_ARC", FTDouble, 12, 3);
    DBFAddField(a, "NOM", FTString, 10, 0);
    for (uint32_t i = 0; i < n; i++)
    {
        DBFWriteIntegerAttribute(a, int(i), 0, int(i));
        DBFWriteIntegerAttribute(a, int(i), 1, 4);
        DBFWriteIntegerAttribute(a, int(i), 2, int(i));
        DBFWriteIntegerAttribute(a, int(i), 3, int(i + 1));
        DBFWriteDoubleAttribute(a, int(i), 4, 2 * std::hypot(0.25, 0.1) + 0.5);
        DBFWriteStringAttribute(a, int(i), 5, "riu");
    }
    DBFClose(a);
    DBFHandle nd = DBFCreate((dir / "capaN.dbf").c_str());
    DBFAddField(nd, "ID_GRAFIC", FTInteger, 8, 0);
    DBFAddField(nd, "ARCS_A_NOD", FTInteger, 2, 0);
    DBFAddField(nd, "TIPUS_NODE", FTInteger, 1, 0);
    for (uint32_t i = 0; i <= n; i++)
    {
        DBFWriteIntegerAttribute(nd, int(i), 0, int(i));
        DBFWriteIntegerAttribute(nd, int(i), 1, i == 0 || i == n ? 1 : 2);
        DBFWriteIntegerAttribute(nd, int(i), 2, i == 0 || i == n ? 3 : 1);
    }
    DBFClose(nd);
    DBFHandle p = DBFCreate((dir / "capaP.dbf").c_str());
    DBFAddField(p, "ID_GRAFIC", FTInteger, 6, 0);
    DBFAddField(p, "N_ARCS", FTInteger, 7, 0);
    DBFWriteIntegerAttribute(p, 0, 0, 0);
    DBFWriteIntegerAttribute(p, 0, 1, int(2 * n));
    DBFClose(p);
    Rel(dir / "capaA.rel", "capaA.dbf", "capa.pol");
    Rel(dir / "capaN.rel", "capaN.dbf");
    Rel(dir / "capaP.rel", "capaP.dbf");

    const std::string programa = W(fs::path(KX_SOURCE_DIR) / "data" / "kx_test.exe");
    if (IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2 | 8) != 0) return false;
    free(DIRECTORI_PROGRAMA);
    DIRECTORI_PROGRAMA = strdup(W(fs::path(KX_SOURCE_DIR) / "data").c_str());
    fet = 1;
    return true;
}

// A fresh copy of the layer in "treball". The metadata of the copy the last run edited are
// written back and forgotten first, as a program does when it closes a layer: the library keeps
// them cached, and would otherwise find the new copy's files changed under its unsaved edits.
void CopiaNova(bool amb_poligons)
{
    DesaIOblidaFitxersINI();
    fs::path t = Carpeta() / "treball";
    fs::remove_all(t);
    fs::create_directories(t);
    for (const auto &e : fs::directory_iterator(Carpeta() / "base"))
    {
        std::string nom = e.path().filename().string();
        if (!amb_poligons && (nom == "capa.pol" || nom == "capaP.dbf" || nom == "capaP.rel")) continue;
        fs::copy_file(e.path(), t / nom);
    }
}

void CopiaCapa(benchmark::State &estat)
{
    if (!Prepara()) estat.SkipWithError("layer");
    std::string desti = W(Carpeta() / "copia" / "capa.arc"), font = W(Carpeta() / "base" / "capa.arc");
    fs::create_directories(Carpeta() / "copia");
    for (auto _ : estat)
    {
        // The six files of the arc layer and the polygon file with its table.
        if (CopiaFitxersCapaArcs(desti.c_str(), font.c_str(), 0) != 0) estat.SkipWithError("copy");
        for (const char *f : {"capa.pol", "capaP.dbf", "capaP.rel"})
            fs::copy_file(Carpeta() / "base" / f, Carpeta() / "copia" / f,
                          fs::copy_options::overwrite_existing);
    }
}

// The time of one operation, from `n` operations an iteration.
void PerOperacio(benchmark::State &estat, uint32_t n)
{
    estat.counters["per_operacio_ms"] = benchmark::Counter(
        double(n) * estat.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Each iteration: a fresh copy of the layer with its polygon file and its index loaded, untimed;
// then `operacio(pol, arc, k, &idx)` for k below NombreOperacionsCua(), timed. The first one that
// does not return 0 ends the case with `error`.
template <class F> void SobreCopiaIndexada(benchmark::State &estat, const char *error, F operacio)
{
    if (!Prepara()) estat.SkipWithError("layer");
    std::string arc = W(Carpeta() / "treball" / "capa.arc"), pol = W(Carpeta() / "treball" / "capa.pol");
    for (auto _ : estat)
    {
        estat.PauseTiming();
        CopiaNova(true);
        INDEX_TOPOLOGIC idx{};
        if (CarregaIndexTopologic(pol.c_str(), arc.c_str(), &idx) != 0) estat.SkipWithError("index");
        estat.ResumeTiming();
        const uint32_t m = NombreOperacionsCua();
        for (uint32_t k = 0; k < m; k++)
            if (operacio(pol, arc, k, &idx) != 0)
            {
                estat.SkipWithError(error);
                break;
            }
        AlliberaIndexTopologic(&idx);
    }
    // The edited layer kept for comparing one build's files with another's.
    if (const char *desti = getenv("KX_EDIT_BENCH_KEEP"))
    {
        std::error_code ec;
        fs::copy(Carpeta() / "treball", fs::path(desti) / error, fs::copy_options::recursive, ec);
    }
    PerOperacio(estat, NombreOperacionsCua());
}

void Parteix(benchmark::State &estat, bool seguent)
{
    if (!Prepara()) estat.SkipWithError("layer");
    std::string arc = W(Carpeta() / "treball" / "capa.arc"), pol = W(Carpeta() / "treball" / "capa.pol");
    OPCIONS_EDICIO o{{0, 0, static_cast<uint8_t>(seguent ? OPCIO_EDICIO_ARC_NOU_SEGUENT : 0)}};
    for (auto _ : estat)
    {
        estat.PauseTiming();
        CopiaNova(!seguent);
        estat.ResumeTiming();
        for (uint32_t k = 0; k < N_OPERACIONS; k++)
        {
            // Distinct arcs of the layer as written: after itself, taken downwards so that no split
            // renumbers an arc still to be split.
            uint32_t i = seguent ? (N_OPERACIONS - 1 - k) * (NombreArcs() / N_OPERACIONS)
                                 : static_cast<uint32_t>((uint64_t(k) * 7919) % NombreArcs());
            if (ParteixArcEnVertex(seguent ? nullptr : pol.c_str(), arc.c_str(), i, 1, nullptr, nullptr,
                                   nullptr, 0, nullptr, 0xFFFFFFFF, nullptr, nullptr, nullptr, &o,
                                   nullptr) != 0)
            {
                estat.SkipWithError("split");
                break;
            }
        }
    }
    PerOperacio(estat, N_OPERACIONS);
}

void Gira(benchmark::State &estat)
{
    if (!Prepara()) estat.SkipWithError("layer");
    std::string arc = W(Carpeta() / "treball" / "capa.arc");
    for (auto _ : estat)
    {
        estat.PauseTiming();
        CopiaNova(true);
        estat.ResumeTiming();
        for (uint32_t k = 0; k < N_OPERACIONS; k++)
            if (GiraSentitArc(arc.c_str(), static_cast<uint32_t>((uint64_t(k) * 7919) % NombreArcs()),
                              nullptr, nullptr, nullptr, nullptr) != 0)
            {
                estat.SkipWithError("reversal");
                break;
            }
    }
}

// Joins of arcs i and i + 1 through their pseudo-node (with the polygon file), taken downwards so
// that no join renumbers a pair still to be joined.
void Uneix(benchmark::State &estat)
{
    if (!Prepara()) estat.SkipWithError("layer");
    std::string arc = W(Carpeta() / "treball" / "capa.arc"), pol = W(Carpeta() / "treball" / "capa.pol");
    for (auto _ : estat)
    {
        estat.PauseTiming();
        CopiaNova(true);
        estat.ResumeTiming();
        for (uint32_t k = 0; k < N_OPERACIONS; k++)
        {
            uint32_t i = (N_OPERACIONS - 1 - k) * (NombreArcs() / N_OPERACIONS);
            if (UneixCadenaArcs(pol.c_str(), arc.c_str(), i, i + 1, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
            {
                estat.SkipWithError("join");
                break;
            }
        }
    }
    PerOperacio(estat, N_OPERACIONS);
}

// Appends of an arc with heights after the last node, with that node's list grown and a new node
// at its other end (without the polygon file: appends come before polygons are built).
void Afegeix(benchmark::State &estat)
{
    if (!Prepara()) estat.SkipWithError("layer");
    std::string arc = W(Carpeta() / "treball" / "capa.arc");
    for (auto _ : estat)
    {
        estat.PauseTiming();
        CopiaNova(false);
        INDEX_TOPOLOGIC idx{};
        if (CarregaIndexTopologic(nullptr, arc.c_str(), &idx) != 0) estat.SkipWithError("index");
        estat.ResumeTiming();
        for (uint32_t k = 0; k < N_OPERACIONS; k++)
        {
            const uint32_t a = idx.n_arcs, darrer = idx.n_nodes - 1;
            const double x = NombreArcs() + k;
            PUNT_2D v[2] = {{x, 0}, {x + 1, 0}};
            const double z[2] = {x, x + 1};
            if (AfegeixArcCapa(arc.c_str(), v, 2, z, 1, darrer, darrer + 1, nullptr, 0, nullptr, nullptr,
                               &idx, nullptr, nullptr) != 0 ||
                AfegeixArcANode(arc.c_str(), darrer, NODE_LINIA, a, &idx) != 0 ||
                AfegeixNodeCapa(arc.c_str(), &v[1], NODE_FINAL, a, &idx) != 0)
            {
                estat.SkipWithError("append");
                break;
            }
        }
        AlliberaIndexTopologic(&idx);
    }
    PerOperacio(estat, N_OPERACIONS);
}

// Removals of arcs spread over the layer (with the polygon file, their side entries and list
// entries), taken downwards so that no removal renumbers an arc still to be removed.
void Esborra(benchmark::State &estat)
{
    SobreCopiaIndexada(estat, "removal",
                       [](const std::string &pol, const std::string &arc, uint32_t k, INDEX_TOPOLOGIC *idx)
                       {
                           const uint32_t m = NombreOperacionsCua();
                           uint32_t i = (m - 1 - k) * (NombreArcs() / m);
                           return EsborraArc(pol.c_str(), arc.c_str(), i, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, idx, nullptr, nullptr, 0);
                       });
}

// Lines of two vertices with a height each inserted into the layer with its polygon file and
// tables. Apart from the layer (`talla` false): each becomes a new arc with two new nodes. Cut
// (`talla` true): each crosses arc i across its last segment, so that arc is cut in two and the
// line becomes two arcs meeting it at the new node. The arcs crossed are distinct and far apart.
void Insereix(benchmark::State &estat, bool talla)
{
    OPCIONS_EDICIO o{{static_cast<uint8_t>(talla ? OPCIO_EDICIO_TALLA_LINIA : 0), 0, 0}};
    SobreCopiaIndexada(estat, "insertion",
                       [&](const std::string &pol, const std::string &arc, uint32_t k, INDEX_TOPOLOGIC *idx)
                       {
                           const uint32_t i = static_cast<uint32_t>((uint64_t(k) * 7919) % NombreArcs());
                           const double x = i + 0.75;
                           PUNT_2D v[2] = {{x, talla ? -1.0 : 1.0}, {talla ? x : x + 0.5, talla ? 1.0 : 1.5}};
                           const double z[2] = {x, x + 1};
                           return AfegeixLiniaArcs(pol.c_str(), arc.c_str(), v, 2, z, 1, nullptr, nullptr, 0,
                                                   nullptr, nullptr, nullptr, nullptr, idx, &o, 0, nullptr,
                                                   nullptr, nullptr, nullptr);
                       });
}

void InsereixApart(benchmark::State &estat)
{
    Insereix(estat, false);
}
void InsereixTallant(benchmark::State &estat)
{
    Insereix(estat, true);
}

void ParteixAlFinal(benchmark::State &estat)
{
    Parteix(estat, false);
}
void ParteixSeguent(benchmark::State &estat)
{
    Parteix(estat, true);
}
} // namespace

BENCHMARK(CopiaCapa)->Unit(benchmark::kMillisecond);
BENCHMARK(ParteixAlFinal)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ParteixSeguent)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Gira)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Uneix)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Afegeix)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Esborra)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(InsereixApart)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(InsereixTallant)->Unit(benchmark::kMillisecond)->Iterations(1);
// The layers (close to a gigabyte at 10^6 arcs) go with the run.
int main(int argc, char **argv)
{
    if (!kxbench::ExecutaBenchmarks(argc, argv)) return 1;
    std::error_code e;
    fs::remove_all(Carpeta(), e);
    return 0;
}

// Point edits in a layer of 10^6 points (".pnt" without heights, T.dbf, T.rel): 10^5 points added
// with the duplicate test and 10^5 points moved, each step a lookup in the sorted index plus the
// bytes it moves (the index entries behind the new place); and the undoable move against the move
// alone, with a saved entry without a snapshot and with one (a copy of the layer). Goal: a save
// without a snapshot adds under 5% to the edit.
#include "edit/point_edit.h"
#include "edit/point_index.h"
#include "edit/undo_entry_points.h"
#include "edit/undo_records.h"
#include "general/library_state.h"
#include "general/messages.h"
#include "startup/library_registrations.h"
#include "win32/paths.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

std::string W(const fs::path &p)
{
    return KxRutaAWindows(fs::absolute(p).string());
}

fs::path Carpeta()
{
    static fs::path c = fs::temp_directory_path() / ("kx_point_bench_" + std::to_string(getpid()));
    return c;
}

template <typename T> void Posa(std::string &s, T v)
{
    s.append(reinterpret_cast<const char *>(&v), sizeof v);
}

bool Inicia()
{
    static int fet = -1;
    if (fet >= 0) return fet == 1;
    const std::string programa = W(fs::path(KX_SOURCE_DIR) / "data" / "kx_test.exe");
    fet = IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2 | 8) == 0 ? 1 : 0;
    free(DIRECTORI_PROGRAMA);
    DIRECTORI_PROGRAMA = strdup(W(fs::path(KX_SOURCE_DIR) / "data").c_str());
    return fet == 1;
}

// A fresh layer "<nom>/capa" of n points on a 1000-wide grid, its table with one record per point.
fs::path Capa(const std::string &nom, uint32_t n)
{
    fs::path dir = Carpeta() / nom;
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string s = "PNT 1.1";
    Posa<uint8_t>(s, 0x01);
    for (double d : {0.0, 999.0, 0.0, double(n / 1000)})
        Posa(s, d);
    Posa(s, n);
    Posa<uint32_t>(s, 0);
    for (uint32_t i = 0; i < n; i++)
    {
        Posa(s, double(i % 1000));
        Posa(s, double(i / 1000));
    }
    std::ofstream(dir / "capa.pnt", std::ios::binary) << s;
    DBFHandle t = DBFCreate((dir / "capaT.dbf").c_str());
    DBFAddField(t, "ID_GRAFIC", FTInteger, 7, 0);
    for (uint32_t i = 0; i < n; i++)
        DBFWriteIntegerAttribute(t, int(i), 0, int(i));
    DBFClose(t);
    std::ofstream(dir / "capaT.rel", std::ios::binary)
        << "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n[TAULA_PRINCIPAL]"
           "\r\nNomFitxer=capaT.dbf\r\nIdGrafic=ID_GRAFIC\r\n";
    return dir;
}

struct CAPA_OBERTA
{
    std::string pnt;
    INDEX_PUNTS idx{};
    ~CAPA_OBERTA() { AlliberaIndexPunts(&idx); }
};

// 10^5 points added with the duplicate test, off the grid (each a new place).
void AfegeixUnic(benchmark::State &estat)
{
    CAPA_OBERTA c;
    if (!Inicia()) estat.SkipWithError("start");
    c.pnt = W(Capa("afegeix", 1000000) / "capa.pnt");
    if (CarregaIndexPunts(c.pnt.c_str(), &c.idx) != 0) estat.SkipWithError("layer");
    OPCIONS_EDICIO o{{OPCIO_EDICIO_PUNT_UNIC, 0, 0}};
    std::mt19937 g(3);
    for (auto _ : estat)
    {
        PUNT_2D p{(g() % 1000000) / 1000.0 + 0.5e-3, (g() % 1000000) / 1000.0 + 0.5e-3};
        if (AfegeixPunt(c.pnt.c_str(), &p, nullptr, 0, nullptr, 0, nullptr, &c.idx, &o) == 2)
            estat.SkipWithError("add");
    }
}

// 10^5 plain moves of random points to random places.
void Mou(benchmark::State &estat)
{
    CAPA_OBERTA c;
    if (!Inicia()) estat.SkipWithError("start");
    c.pnt = W(Capa("mou", 1000000) / "capa.pnt");
    if (CarregaIndexPunts(c.pnt.c_str(), &c.idx) != 0) estat.SkipWithError("layer");
    std::mt19937 g(5);
    for (auto _ : estat)
    {
        PUNT_2D p{(g() % 1000000) / 1000.0 + 0.25e-3, (g() % 1000000) / 1000.0};
        if (MouPunt(c.pnt.c_str(), g() % c.idx.n_punts, &p, nullptr, 0, nullptr, &c.idx, nullptr) != 0)
            estat.SkipWithError("move");
    }
}

// The same move through its entry point: 0 the worker alone (no stack), 1 with an entry saved
// without a snapshot, 2 with a snapshot at every entry (a layer of 10^5 points).
void MouDesfer(benchmark::State &estat)
{
    const int mode = static_cast<int>(estat.range(0));
    CAPA_OBERTA c;
    if (!Inicia()) estat.SkipWithError("start");
    const uint32_t n = mode == 2 ? 100000 : 1000000;
    c.pnt = W(Capa("desfer" + std::to_string(mode), n) / "capa.pnt");
    if (CarregaIndexPunts(c.pnt.c_str(), &c.idx) != 0) estat.SkipWithError("layer");
    ESTAT_DESFER pila{};
    NEntradesBlocDesfer = mode == 2 ? 1 : 1000000;
    if (mode) FixaEstatDesferActual(0, CAPA_DESFER_PUNTS, c.pnt.c_str(), nullptr, &pila, 1);
    OPCIONS_EDICIO o{{0, 0, 0}};
    std::mt19937 g(7);
    // Without a snapshot: the one of the first entry is taken before timing.
    if (mode == 1)
    {
        PUNT_2D p{0.5, 0.5};
        MouPuntDesfer(c.pnt.c_str(), 0, &p, nullptr, 0, nullptr, &c.idx, &o);
    }
    for (auto _ : estat)
    {
        PUNT_2D p{(g() % 1000000) / 1000.0 + 0.25e-3, (g() % 1000000) / 1000.0};
        if (MouPuntDesfer(c.pnt.c_str(), g() % c.idx.n_punts, &p, nullptr, 0, nullptr, &c.idx, &o) != 0)
            estat.SkipWithError("move");
    }
    AlliberaEstatDesfer(&pila);
    ReiniciaEstatDesfer();
}
} // namespace

BENCHMARK(AfegeixUnic)->Iterations(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Mou)->Iterations(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(MouDesfer)->Arg(0)->Arg(1)->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(MouDesfer)->Arg(2)->Iterations(50)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    KxRegistraOperacionsBiblioteca();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(Carpeta());
    return 0;
}

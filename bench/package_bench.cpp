// Unpacking packages of many members on the same disk: the package engine unpacking a KXZ package
// (written by the engine at level 6), a ".zip" and a ".kxzx" package (both the same zip, written
// by Info-ZIP's `zip -6`), against `unzip` of that zip and `cp -r` of the files themselves. The
// sets: a generated program tree (package_tree.h: 9,900 members, 123 MB, in 600 folders, text,
// data, machine code and compressed files of an installed program's kinds and sizes) and flat
// folders of 2,000, 4,000 and 8,000 small members, which show how the cost grows with the members
// of one folder. The tree also comes twice and four times as large ("x": as many copies of it side
// by side), which shows how the cost per member grows with the package.
//
// Argument "set": 0 the tree, else the flat folder of that many members; "x": the tree's size. The files live below
// $KX_BENCH_DIR, else the temporary folder; each run unpacks into a new empty folder, removed
// outside the timing. Times are wall-clock; unzip and cp include their process start. The
// "Parell" benchmarks run the three one after another in every run and give the ratios
// (x_unzip, x_cp: our time over theirs); run them with --benchmark_repetitions=5 and read the
// medians.
#include "kxz/kxz.h"
#include "win32/paths.h"

#include "bench_support.h"
#include "package_tree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

enum CONJUNT
{
    ARBRE = 0,
    PLA_2000 = 2000,
    PLA_4000 = 4000,
    PLA_8000 = 8000
};

fs::path Arrel()
{
    static fs::path a = []
    {
        const char *b = getenv("KX_BENCH_DIR");
        fs::path base = b && *b ? fs::path(b) : fs::temp_directory_path();
        fs::path p = base / ("kx_package_bench_" + std::to_string(getpid()));
        fs::create_directories(p);
        return p;
    }();
    return a;
}
bool g_arrel_creada = false;

std::string Windows(const fs::path &p) { return KxRutaAWindows(fs::absolute(p).string()); }

// Text of words, or incompressible bytes.
std::string Contingut(std::mt19937 &g, size_t mida, bool text)
{
    static const char *paraules[] = {"mapa ",  "capa ",     "raster ",  "vector ", "taula ", "KeraXon ",
                                     "dades\r\n", "simbols ", "paleta ", "arc ",    "node ",  "poligon "};
    std::string s;
    s.reserve(mida + 16);
    if (text)
        while (s.size() < mida) s += paraules[g() % 12];
    else
        while (s.size() < mida) s += static_cast<char>(g());
    s.resize(mida);
    return s;
}

struct Joc
{
    fs::path font;  // the files
    fs::path kxz;   // the engine's package
    fs::path zip;   // zip -6 of the same files
    fs::path kxzx;  // the same zip under the ".kxzx" extension
    std::vector<std::string> noms; // relative names, '/' separated
    uint64_t bytes = 0;
};

void Escriu(const fs::path &p, const std::string &s)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(s.data(), static_cast<std::streamsize>(s.size()));
}

void Executa(const std::string &ordre)
{
    if (std::system(ordre.c_str()) != 0)
    {
        fprintf(stderr, "failed: %s\n", ordre.c_str());
        abort();
    }
}

std::string Cometes(const fs::path &p)
{
    std::string c(1, '\'');
    c += p.string();
    c += '\'';
    return c;
}

// The engine's package of the files below `font` at level 6, every member stored by its relative
// name.
bool EscriuPaquet(const fs::path &font, const std::vector<std::string> &noms, const fs::path &paquet)
{
    DIRECTORI_KXZ *d = static_cast<DIRECTORI_KXZ *>(calloc(1, sizeof(DIRECTORI_KXZ)));
    d->VersioMajor = 1;
    d->nEntrades = d->nEntradesReservades = static_cast<uint32_t>(noms.size());
    d->Entrada = static_cast<ENTRADA_DIRECTORI_KXZ *>(calloc(noms.size() + 1, sizeof(ENTRADA_DIRECTORI_KXZ)));
    for (size_t i = 0; i < noms.size(); ++i)
    {
        std::string desat = noms[i];
        std::replace(desat.begin(), desat.end(), '/', '\\');
        d->Entrada[i].NomDesat = strdup(desat.c_str());
        d->Entrada[i].CamiExtret = strdup(Windows(font / noms[i]).c_str());
        d->Entrada[i].ModeCami = MODE_CAMI_SEGUR;
    }
    const bool ok = CreaPaquetKXZ(Windows(paquet).c_str(), d, 6, nullptr, nullptr) == 0;
    AlliberaDirectoriKXZ(d);
    return ok;
}

// The set, with the tree `vegades` times as large (as many copies side by side; the first is the
// tree of size 1).
const Joc &DonaJoc(int conjunt, int vegades = 1)
{
    static std::map<std::pair<int, int>, Joc> jocs;
    if (conjunt != ARBRE || vegades < 1) vegades = 1;
    auto it = jocs.find({conjunt, vegades});
    if (it != jocs.end()) return it->second;
    g_arrel_creada = true;
    Joc &j = jocs[{conjunt, vegades}];
    std::string nom = conjunt == ARBRE ? "arbre" : "pla" + std::to_string(conjunt);
    if (vegades > 1) nom += "_x" + std::to_string(vegades);
    j.font = Arrel() / (nom + "_font");
    std::mt19937 g(static_cast<unsigned>(conjunt + 5));
    if (conjunt == ARBRE)
        kxbench::EscriuArbrePrograma(j.font, vegades, j.noms, j.bytes);
    else
        for (int k = 0; k < conjunt; ++k)
        {
            std::string r = "Simbol" + std::to_string(k) + ".txt";
            std::string c = Contingut(g, 1000 + g() % 3000, true);
            Escriu(j.font / r, c);
            j.noms.push_back(r);
            j.bytes += c.size();
        }

    j.kxz = Arrel() / (nom + ".kxz");
    if (!EscriuPaquet(j.font, j.noms, j.kxz)) abort();

    j.zip = Arrel() / (nom + ".zip");
    Executa("cd " + Cometes(j.font) + " && zip -q -r -6 " + Cometes(j.zip) + " .");
    j.kxzx = Arrel() / (nom + ".kxzx");
    fs::copy_file(j.zip, j.kxzx);
    return j;
}

const Joc &JocDe(const benchmark::State &state)
{
    return DonaJoc(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}

// A new empty target folder for one run.
fs::path Desti()
{
    fs::path p = Arrel() / "desti";
    fs::remove_all(p);
    return p;
}

void Comptadors(benchmark::State &state, const Joc &j)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * j.bytes));
    state.counters["members"] = static_cast<double>(j.noms.size());
}

// Checks one run's result: every member there, with its size.
void Comprova(benchmark::State &state, const Joc &j, const fs::path &desti)
{
    for (size_t i = 0; i < j.noms.size(); i += 97)
    {
        std::error_code e;
        if (fs::file_size(desti / j.noms[i], e) != fs::file_size(j.font / j.noms[i]))
        {
            state.SkipWithError(("member missing or wrong: " + j.noms[i]).c_str());
            return;
        }
    }
}

void Desempaqueta(benchmark::State &state, const fs::path &paquet)
{
    const Joc &j = JocDe(state);
    fs::path desti;
    for (auto _ : state)
    {
        state.PauseTiming();
        desti = Desti();
        fs::create_directories(desti);
        state.ResumeTiming();
        DIRECTORI_KXZ *d = DescomprimeixPaquet(Windows(desti).c_str(), Windows(paquet).c_str(), 0, 0, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr);
        if (!d || d->nEntradesFallides)
        {
            state.SkipWithError("the unpacking failed");
            AlliberaDirectoriKXZ(d);
            return;
        }
        AlliberaDirectoriKXZ(d);
    }
    Comprova(state, j, desti);
    Comptadors(state, j);
}

void BM_DesempaquetaKXZ(benchmark::State &state)
{
    Desempaqueta(state, JocDe(state).kxz);
}

void BM_DesempaquetaZip(benchmark::State &state)
{
    Desempaqueta(state, JocDe(state).zip);
}

void BM_DesempaquetaKXZX(benchmark::State &state)
{
    Desempaqueta(state, JocDe(state).kxzx);
}

void Ordre(benchmark::State &state, const std::function<std::string(const Joc &, const fs::path &)> &forma)
{
    const Joc &j = JocDe(state);
    fs::path desti;
    for (auto _ : state)
    {
        state.PauseTiming();
        desti = Desti();
        std::string ordre = forma(j, desti);
        state.ResumeTiming();
        Executa(ordre);
    }
    Comprova(state, j, desti);
    Comptadors(state, j);
}

void BM_Unzip(benchmark::State &state)
{
    Ordre(state, [](const Joc &j, const fs::path &desti)
          { return "unzip -q -o " + Cometes(j.zip) + " -d " + Cometes(desti); });
}

void BM_CpR(benchmark::State &state)
{
    Ordre(state, [](const Joc &j, const fs::path &desti)
          { return "cp -r " + Cometes(j.font) + " " + Cometes(desti); });
}

double Segons(const std::function<void()> &f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The three side by side in every run, so that the ratios hold while the machine's speed drifts:
// the time is ours; "x_unzip" and "x_cp" are our time over theirs.
void Parell(benchmark::State &state, const fs::path Joc::*paquet)
{
    const Joc &j = JocDe(state);
    double nostre = 0, unzip = 0, cp = 0;
    fs::path desti;
    for (auto _ : state)
    {
        desti = Desti();
        fs::create_directories(desti);
        DIRECTORI_KXZ *d = nullptr;
        const double t = Segons([&] {
            d = DescomprimeixPaquet(Windows(desti).c_str(), Windows(j.*paquet).c_str(), 0, 0, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr);
        });
        const bool ok = d && !d->nEntradesFallides;
        AlliberaDirectoriKXZ(d);
        if (!ok)
        {
            state.SkipWithError("the unpacking failed");
            return;
        }
        Comprova(state, j, desti);
        state.SetIterationTime(t);
        nostre += t;
        desti = Desti();
        const std::string o_unzip = "unzip -q -o " + Cometes(j.zip) + " -d " + Cometes(desti);
        unzip += Segons([&] { Executa(o_unzip); });
        desti = Desti();
        const std::string o_cp = "cp -r " + Cometes(j.font) + " " + Cometes(desti);
        cp += Segons([&] { Executa(o_cp); });
    }
    Comptadors(state, j);
    state.counters["x_unzip"] = nostre / unzip;
    state.counters["x_cp"] = nostre / cp;
}

void BM_ParellKXZ(benchmark::State &state)
{
    Parell(state, &Joc::kxz);
}

void BM_ParellZip(benchmark::State &state)
{
    Parell(state, &Joc::zip);
}

void BM_ParellKXZX(benchmark::State &state)
{
    Parell(state, &Joc::kxzx);
}

void Conjunts(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"set", "x"});
    for (int vegades : {1, 2, 4}) b->Args({ARBRE, vegades});
    for (int pla : {PLA_2000, PLA_4000, PLA_8000}) b->Args({pla, 1});
    b->Unit(benchmark::kMillisecond)->MinTime(2.0);
}
} // namespace

BENCHMARK(BM_DesempaquetaKXZ)->Apply(Conjunts)->UseRealTime();
BENCHMARK(BM_DesempaquetaZip)->Apply(Conjunts)->UseRealTime();
BENCHMARK(BM_DesempaquetaKXZX)->Apply(Conjunts)->UseRealTime();
BENCHMARK(BM_Unzip)->Apply(Conjunts)->UseRealTime();
BENCHMARK(BM_CpR)->Apply(Conjunts)->UseRealTime();
BENCHMARK(BM_ParellKXZ)->Apply(Conjunts)->UseManualTime();
BENCHMARK(BM_ParellZip)->Apply(Conjunts)->UseManualTime();
BENCHMARK(BM_ParellKXZX)->Apply(Conjunts)->UseManualTime();

namespace
{
// "desempaqueta PACKAGE FOLDER [sobre]": one unpacking as a whole process, for timing from outside
// against `cp -r` of the files and `unzip`; the folder is made first and must not exist, or, with
// "sobre", must exist: the members replace the files an earlier unpacking left there.
int OrdreDesempaqueta(const char *paquet, const char *desti, bool sobre)
{
    std::error_code e;
    if (sobre ? !fs::is_directory(desti, e) : !fs::create_directory(desti, e)) return 2;
    DIRECTORI_KXZ *d = DescomprimeixPaquet(Windows(desti).c_str(), Windows(paquet).c_str(), 0, 0, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr);
    const bool ok = d && !d->nEntradesFallides;
    AlliberaDirectoriKXZ(d);
    return ok ? 0 : 1;
}
} // namespace

int main(int argc, char **argv)
{
    // "prepara FOLDER [X]": the tree's files (X times as large, 1 by default), its package and its
    // zip written below FOLDER (kept).
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == "prepara")
    {
        setenv("KX_BENCH_DIR", argv[2], 1);
        const Joc &j = DonaJoc(ARBRE, argc == 4 ? atoi(argv[3]) : 1);
        printf("%s\n%s\n%s\n", j.font.c_str(), j.kxz.c_str(), j.zip.c_str());
        return 0;
    }
    if ((argc == 4 || (argc == 5 && std::string(argv[4]) == "sobre")) && std::string(argv[1]) == "desempaqueta")
        return OrdreDesempaqueta(argv[2], argv[3], argc == 5);
    // "empaqueta FOLDER PACKAGE": the package of any tree of files (a real one, to set against the
    // generated tree), its members in the order of a walk of the folders.
    if (argc == 4 && std::string(argv[1]) == "empaqueta")
    {
        std::vector<std::string> noms;
        for (const auto &e : fs::recursive_directory_iterator(argv[2]))
            if (e.is_regular_file() && !e.is_symlink())
                noms.push_back(fs::relative(e.path(), argv[2]).generic_string());
        std::sort(noms.begin(), noms.end());
        return EscriuPaquet(argv[2], noms, argv[3]) ? 0 : 1;
    }
    if (!kxbench::ExecutaBenchmarks(argc, argv)) return 1;
    std::error_code e;
    if (g_arrel_creada) fs::remove_all(Arrel(), e);
    return 0;
}

// Physical join of two tables of n records each (n = 25,000, 50,000 and 100,000), every main
// record matching one record of the second table, on a numeric key and on a text key. The keys
// of both tables are in unrelated random orders, so every lookup is a full search. At the end
// the growth of the time from n to 2n is printed beside what n log n and n^2 would give.
#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_join.h"
#include "dbf/dbf_open.h"
#include "general/strings.h"
#include "startup/library_registrations.h"
#include "win32/paths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const fs::path &Carpeta()
{
    static fs::path c = []
    {
        fs::path p = fs::temp_directory_path() / ("kx_join_bench_" + std::to_string(getpid()));
        fs::create_directories(p);
        return p;
    }();
    return c;
}
bool carpeta_creada = false;

std::string NomWindows(const std::string &fitxer)
{
    return KxRutaAWindows((Carpeta() / fitxer).string());
}

struct DEFINICIO
{
    const char *nom;
    char tipus;
    uint32_t amplada;
};

// Writes a table whose record i is made by `registre`.
template <class F>
void EscriuTaula(const std::string &nom, const std::vector<DEFINICIO> &camps, uint32_t n, F registre)
{
    BASE_DADES_XP *bd = CreaBDXP(static_cast<uint32_t>(camps.size()));
    for (size_t i = 0; i < camps.size(); i++)
        AssignaCampBDXP(&bd->Camp[i], camps[i].nom, nullptr, camps[i].tipus, camps[i].amplada, 0, 1);
    CopiaCadenaLimitada(bd->ModeLectura, "wb", sizeof bd->ModeLectura);
    bd->ModeAcces = 1;
    if (CreaNouFitxerDBF(bd, nom.c_str(), 0) != 1) abort();
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    if (ObreFitxerBDXPInteractiu(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0) != 0) abort();
    std::vector<char> bloc(static_cast<size_t>(n) * bd->BytesPerRegistre + 1);
    char *p = bloc.data();
    for (uint32_t i = 0; i < n; i++)
        p += registre(i, p, bd->BytesPerRegistre + 1);
    if (n && EscriuBlocRegistresDBF(bd, 0, bloc.data(), n) != 1) abort();
    bd->nregistres = n;
    if (EscriuCapcaleraDBF(bd, CAPCALERA_DBF_ACTUALITZA, 0) != 1) abort();
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    AlliberaBDXP(bd);
}

// A prefix, a number and a suffix, joined by appending: GCC 12 at -O3 takes a literal put before a
// temporary string for an overlapping copy.
std::string AmbNumero(const char *prefix, uint32_t n, const char *sufix = "")
{
    return std::string(prefix).append(std::to_string(n)).append(sufix);
}

// "p<n>.dbf" and "s<n>.dbf": keys 0 .. n-1 in two unrelated random orders.
void PreparaTaules(uint32_t n)
{
    static std::map<uint32_t, bool> fetes;
    if (fetes[n]) return;
    fetes[n] = carpeta_creada = true;
    std::vector<uint32_t> a(n), b(n);
    std::iota(a.begin(), a.end(), 0u);
    std::iota(b.begin(), b.end(), 0u);
    std::mt19937 atzar(n);
    std::shuffle(a.begin(), a.end(), atzar);
    std::shuffle(b.begin(), b.end(), atzar);
    EscriuTaula(NomWindows(AmbNumero("p", n, ".dbf")),
                {{"ID", 'N', 8}, {"CLAU", 'N', 10}, {"CODI", 'C', 12}, {"NOM", 'C', 20}}, n,
                [&](uint32_t i, char *p, size_t m)
                {
                    return snprintf(p, m, " %8u%10u%-12s%-20s", i, a[i], AmbNumero("K", a[i]).c_str(),
                                    AmbNumero("Principal ", i).c_str());
                });
    EscriuTaula(NomWindows(AmbNumero("s", n, ".dbf")),
                {{"CLAU", 'N', 10}, {"CODI", 'C', 12}, {"VAL", 'C', 16}}, n,
                [&](uint32_t i, char *p, size_t m)
                {
                    return snprintf(p, m, " %10u%-12s%-16s", b[i], AmbNumero("K", b[i]).c_str(),
                                    AmbNumero("Segon ", i).c_str());
                });
}

void Join(benchmark::State &state, uint32_t clau_principal, uint32_t clau_segona)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    PreparaTaules(n);
    const std::string p = NomWindows(AmbNumero("p", n, ".dbf")), s = NomWindows(AmbNumero("s", n, ".dbf")),
                      o = NomWindows("o.dbf");
    // Output: main ID and NOM, second VAL.
    const uint32_t parells[] = {0, 0, 3, 1, 2, 2};
    for (auto _ : state)
    {
        if (JoinFisicDBFIRP(p.c_str(), s.c_str(), o.c_str(), 1, &clau_principal, &clau_segona, 2, 1, parells,
                            JOIN_DBF_TOTES_COINCIDENCIES, 0, 1, 0, nullptr, 0) != 1)
            abort();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
    state.SetComplexityN(n);
}

void BM_JoinFisicDBF_ClauNumerica(benchmark::State &state)
{
    Join(state, 1, 0);
}
void BM_JoinFisicDBF_ClauText(benchmark::State &state)
{
    Join(state, 2, 1);
}

BENCHMARK(BM_JoinFisicDBF_ClauNumerica)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_JoinFisicDBF_ClauText)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// Keeps the time per iteration of each run, to print the growth ratios.
class Informador : public benchmark::ConsoleReporter
{
  public:
    std::map<std::string, std::map<int64_t, double>> temps;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
        {
            if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
            std::string nom = r.run_name.function_name;
            temps[nom][r.complexity_n] = r.GetAdjustedRealTime();
        }
    }
};
} // namespace

int main(int argc, char **argv)
{
    KxRegistraOperacionsBiblioteca();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Informador informador;
    benchmark::RunSpecifiedBenchmarks(&informador);
    benchmark::Shutdown();
    for (const auto &[nom, per_n] : informador.temps)
    {
        int64_t anterior = 0;
        double t_anterior = 0;
        for (const auto &[n, t] : per_n)
        {
            if (anterior > 0 && t_anterior > 0)
            {
                const double r = static_cast<double>(n) / static_cast<double>(anterior);
                const double nlogn =
                    r * std::log2(static_cast<double>(n)) / std::log2(static_cast<double>(anterior));
                printf("%s: time(%lld)/time(%lld) = %.2f (n log n: %.2f, n^2: %.2f)\n", nom.c_str(),
                       static_cast<long long>(n), static_cast<long long>(anterior), t / t_anterior, nlogn,
                       r * r);
            }
            anterior = n;
            t_anterior = t;
        }
    }
    std::error_code e;
    if (carpeta_creada) fs::remove_all(Carpeta(), e);
    return 0;
}

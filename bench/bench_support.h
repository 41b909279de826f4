// Set-up the benchmark programs share: the run's own folder, the library started on the message
// tables of data/, outside commands run and timed as a whole, and small layers of one ring per
// polygon written by the library's own topology writers.
#pragma once

#include "vector/vector_header.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace kxbench
{
namespace fs = std::filesystem;

// `p` made absolute, in the library's path form.
std::string W(const fs::path &p);

// "<temporary folder>/<prefix><process id>": one folder per run, not created here.
fs::path CarpetaDelProces(const std::string &prefix);

// Starts the library on data/kx_test.exe with the message tables kept in memory and data/ as the
// program folder, once per run; false when the start failed.
bool IniciaAmbMissatgesDeProva();

// The same start, then `carpeta`/tmp made and set as the library's temporary folder.
bool IniciaAmbTemporal(const fs::path &carpeta);

// Runs `ordre` through the shell; true when it ends with 0.
bool Executa(const std::string &ordre);

// Each iteration runs `ordre` (its output dropped) and counts its wall time as the manual time;
// the first failure ends the case with the command as the error. Without `preparat` the case ends
// at once as "no preparation".
void CronometraOrdre(benchmark::State &estat, bool preparat, const std::string &ordre);

// Wall time of `f()` in seconds.
template <class F> double Segons(F &&f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A shapefile of n shapes written by pyshp into `carpeta` as "<tipus><n>", once: `tipus` "punts"
// (points on a 1000-wide lattice) or "poligons" (10 x 10 squares, with a 2 x 2 hole when
// `amb_forat`), fields ID and NOM. Its path without extension; "" when it can't be written.
std::string ShapefilePyshp(const fs::path &carpeta, const char *tipus, long n, bool amb_forat);

// Starts the library (IniciaAmbMissatgesDeProva), then runs the benchmarks of the command line;
// false, with nothing run, when the start fails or the line holds an argument that Google
// Benchmark does not know.
bool ExecutaBenchmarks(int argc, char **argv);

// Runs the benchmarks of the command line, closes the library and removes `carpeta`.
int ExecutaIEsborra(int argc, char **argv, const fs::path &carpeta);

// For a case that records the boxes it expects (KxGravadoraInicia, win32/ui.h): ends the case
// with the first recorded box whose text holds none of `esperades`, then forgets them.
void ComprovaCaixes(benchmark::State &estat, std::initializer_list<const char *> esperades);

// A pseudo-random number in [0, maxim): xorshift from a fixed seed, so each run draws the same
// objects.
double Aleatori(double maxim);

// Arc file `nom` with one arc per element, nodes 2i and 2i + 1; aborts on a write failure.
void EscriuArcs(const std::string &nom, const std::vector<std::vector<PUNT_2D>> &elements);

// Polygon file `nom`: polygon i + 1 on arc i, the universal polygon 0 on arc 0; aborts on a write
// failure.
void EscriuPoligons(const std::string &nom, const std::vector<std::vector<PUNT_2D>> &anells);
} // namespace kxbench

// The main of a benchmark program that needs nothing else: the library started as every program
// starts it, then the benchmarks.
#define KX_BENCHMARK_MAIN()                                                                      \
    int main(int argc, char **argv)                                                              \
    {                                                                                            \
        return kxbench::ExecutaBenchmarks(argc, argv) ? 0 : 1;                                   \
    }

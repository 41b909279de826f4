// Reading every cell of a 1,000,000-record table: the table engine's cell reader through a stdio
// stream and through a memory-buffered file, against shapelib's DBFReadStringAttribute on the
// same file.
#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "general/strings.h"
#include "win32/paths.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const uint32_t N_REGISTRES = 1000000;
bool taula_creada = false;

struct Taula
{
    fs::path posix;
    std::string windows;
};

// The table, written once by the engine: a text, a number, a date and a code per record.
const Taula &TaulaBench()
{
    static Taula t = []
    {
        Taula r;
        fs::path carpeta = fs::temp_directory_path() / ("kx_dbf_bench_" + std::to_string(getpid()));
        fs::create_directories(carpeta);
        r.posix = carpeta / "bench.dbf";
        r.windows = KxRutaAWindows(r.posix.string());
        BASE_DADES_XP *bd = CreaBDXP(4);
        AssignaCampBDXP(&bd->Camp[0], "NOM", nullptr, 'C', 20, 0, 1);
        AssignaCampBDXP(&bd->Camp[1], "VALOR", nullptr, 'N', 12, 3, 1);
        AssignaCampBDXP(&bd->Camp[2], "DATA", nullptr, 'D', 8, 0, 1);
        AssignaCampBDXP(&bd->Camp[3], "CODI", nullptr, 'C', 6, 0, 1);
        CopiaCadenaLimitada(bd->ModeLectura, "wb", sizeof bd->ModeLectura);
        bd->ModeAcces = 1;
        if (CreaNouFitxerDBF(bd, r.windows.c_str(), 0) != 1) abort();
        CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
        if (ObreFitxerBDXPInteractiu(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0) != 0) abort();
        const uint32_t per_bloc = 10000;
        std::vector<char> bloc(static_cast<size_t>(per_bloc) * bd->BytesPerRegistre + 1);
        for (uint32_t primer = 0; primer < N_REGISTRES; primer += per_bloc)
        {
            char *p = bloc.data();
            for (uint32_t i = primer; i < primer + per_bloc; i++)
                p += snprintf(p, bd->BytesPerRegistre + 1, " %-20s%12.3f%04u%02u%02u%-6s",
                              ("Registre " + std::to_string(i)).c_str(), i * 0.125, 1900 + i % 120,
                              1 + i % 12, 1 + i % 28, ("C" + std::to_string(i % 997)).c_str());
            if (EscriuBlocRegistresDBF(bd, primer, bloc.data(), per_bloc) != 1) abort();
        }
        bd->nregistres = N_REGISTRES;
        if (EscriuCapcaleraDBF(bd, CAPCALERA_DBF_ACTUALITZA, 0) != 1) abort();
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        AlliberaBDXP(bd);
        taula_creada = true;
        return r;
    }();
    return t;
}

void LlegeixTotesLesCelles(benchmark::State &state, uint32_t mode_acces)
{
    const Taula &t = TaulaBench();
    for (auto _ : state)
    {
        BASE_DADES_XP *bd = ObreDBF(t.windows.c_str(), 0);
        bd->ModeAcces = mode_acces;
        if (ObreFitxerBDXPInteractiu(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0) != 0) abort();
        char valor[32];
        uint64_t suma = 0;
        for (uint32_t r = 0; r < bd->nregistres; r++)
            for (uint32_t c = 0; c < bd->ncamps; c++)
            {
                if (LlegeixCellaDBF(bd, c, r, valor) != 1) abort();
                suma += static_cast<unsigned char>(valor[0]);
            }
        benchmark::DoNotOptimize(suma);
        TancaIAlliberaBDXP(bd, nullptr, 0);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(N_REGISTRES) * 4);
}

void BM_LlegeixCellaDBF_Stream(benchmark::State &state)
{
    LlegeixTotesLesCelles(state, 0);
}
void BM_LlegeixCellaDBF_FitxerMemoria(benchmark::State &state)
{
    LlegeixTotesLesCelles(state, 1);
}

void BM_Shapelib_DBFReadStringAttribute(benchmark::State &state)
{
    const Taula &t = TaulaBench();
    for (auto _ : state)
    {
        DBFHandle h = DBFOpen(t.posix.c_str(), "rb");
        if (!h) abort();
        const int registres = DBFGetRecordCount(h), camps = DBFGetFieldCount(h);
        uint64_t suma = 0;
        for (int r = 0; r < registres; r++)
            for (int c = 0; c < camps; c++)
                suma += static_cast<unsigned char>(DBFReadStringAttribute(h, r, c)[0]);
        benchmark::DoNotOptimize(suma);
        DBFClose(h);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(N_REGISTRES) * 4);
}

BENCHMARK(BM_LlegeixCellaDBF_Stream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LlegeixCellaDBF_FitxerMemoria)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shapelib_DBFReadStringAttribute)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code e;
    if (taula_creada) fs::remove_all(TaulaBench().posix.parent_path(), e);
    return 0;
}

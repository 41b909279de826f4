// Every cell of a 1,000,000-record table of ten typed fields (texts, numbers with and without
// decimals, dates and a logical value), each cell read as its type: through both access modes
// (a plain stdio stream and the memory-buffered file), cell by cell (LlegeixCellaDBF), record by
// record (LlegeixRegistreDBF, each field taken from the record) and with the bulk reader
// (CarregaCampsDBFAMemoria; its rows freed, or given back for the next load with
// AlliberaFilesCarregadesDBF); numbers are read by the library's readers of a piece of text
// (LlegeixLongSubcadena for whole numbers, LlegeixDoubleSubcadena for the others), logical values
// by NormalitzaValorLogic, texts and dates stay texts. Against shapelib's typed readers on the
// same file, which classify the fields the same way: DBFReadIntegerAttribute,
// DBFReadDoubleAttribute, DBFReadLogicalAttribute and DBFReadStringAttribute.
#include "dbf/dbf_bulk_read.h"
#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "general/arrays.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "win32/paths.h"

#include "bench_support.h"
#include "table_records.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const uint32_t N_REGISTRES = 1000000;
const uint32_t N_CAMPS = 10;
bool taula_creada = false;

struct CAMP
{
    const char *nom;
    char tipus;
    uint32_t amplada;
    uint8_t decimals;
};
const CAMP kCamps[N_CAMPS] = {{"NOM", 'C', 20, 0},  {"VALOR", 'N', 12, 3},      {"DATA", 'D', 8, 0},
                              {"CODI", 'C', 6, 0},  {"COMPTE", 'N', 8, 0},      {"MESURA", 'F', 14, 6},
                              {"ACTIU", 'L', 1, 0}, {"DESCRIPCIO", 'C', 40, 0}, {"IMPORT", 'N', 10, 2},
                              {"ALTA", 'D', 8, 0}};

struct Taula
{
    fs::path posix;
    std::string windows;
};

// The table written by the engine at `posix`.
void EscriuTaula(const fs::path &posix)
{
    const std::string windows = KxRutaAWindows(posix.string());
    BASE_DADES_XP *bd = CreaBDXP(N_CAMPS);
    for (uint32_t i = 0; i < N_CAMPS; ++i)
        AssignaCampBDXP(&bd->Camp[i], kCamps[i].nom, nullptr, kCamps[i].tipus, kCamps[i].amplada,
                        kCamps[i].decimals, 1);
    CopiaCadenaLimitada(bd->ModeLectura, "wb", sizeof bd->ModeLectura);
    bd->ModeAcces = 1;
    if (CreaNouFitxerDBF(bd, windows.c_str(), 0) != 1) abort();
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    if (ObreFitxerBDXPInteractiu(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0) != 0) abort();
    const uint32_t per_bloc = 10000;
    std::vector<char> bloc(static_cast<size_t>(per_bloc) * bd->BytesPerRegistre + 1);
    for (uint32_t primer = 0; primer < N_REGISTRES; primer += per_bloc)
    {
        char *p = bloc.data();
        for (uint32_t i = primer; i < primer + per_bloc; i++)
        {
            p = EscriuRegistreTaulaBench(p, bd->BytesPerRegistre, i);
        }
        if (EscriuBlocRegistresDBF(bd, primer, bloc.data(), per_bloc) != 1) abort();
    }
    bd->nregistres = N_REGISTRES;
    if (EscriuCapcaleraDBF(bd, CAPCALERA_DBF_ACTUALITZA, 0) != 1) abort();
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    AlliberaBDXP(bd);
}

// The table, written once by the engine.
const Taula &TaulaBench()
{
    static Taula t = []
    {
        Taula r;
        fs::path carpeta = fs::temp_directory_path() / ("kx_dbf_bench_" + std::to_string(getpid()));
        fs::create_directories(carpeta);
        r.posix = carpeta / "bench.dbf";
        r.windows = KxRutaAWindows(r.posix.string());
        EscriuTaula(r.posix);
        taula_creada = true;
        // Read once, so that every road starts with the file in the page cache.
        if (FILE *f = fopen(r.posix.c_str(), "rb"))
        {
            std::vector<char> b(1 << 20);
            while (fread(b.data(), 1, b.size(), f) > 0)
            {
            }
            fclose(f);
        }
        return r;
    }();
    return t;
}

// How a field is read, as shapelib classifies it: whole numbers below ten figures, other
// numbers, logical values, texts (dates among them).
enum class LECTURA
{
    ENTER,
    REAL,
    LOGIC,
    TEXT
};

LECTURA Lectura(const CAMP_BD_XP &c)
{
    if (c.TipusCamp == 'N' || c.TipusCamp == 'F')
        return c.decimals == 0 && c.BytesPerCamp < 10 ? LECTURA::ENTER : LECTURA::REAL;
    return c.TipusCamp == 'L' ? LECTURA::LOGIC : LECTURA::TEXT;
}

std::vector<LECTURA> Lectures(const BASE_DADES_XP *bd)
{
    std::vector<LECTURA> l;
    for (uint32_t c = 0; c < bd->ncamps; c++)
        l.push_back(Lectura(bd->Camp[c]));
    return l;
}

// The cell of `amplada` bytes read as its type; something of every value, so that none is left
// unread.
inline double Pren(const char *valor, uint32_t amplada, LECTURA l)
{
    switch (l)
    {
    case LECTURA::ENTER:
        return static_cast<double>(LlegeixLongSubcadena(valor + amplada, valor));
    case LECTURA::REAL:
        return LlegeixDoubleSubcadena(valor + amplada, valor);
    case LECTURA::LOGIC:
        return NormalitzaValorLogic(valor[0], '?');
    default:
        return static_cast<unsigned char>(valor[0]);
    }
}

BASE_DADES_XP *Obre(const std::string &windows, uint32_t mode_acces)
{
    BASE_DADES_XP *bd = ObreDBF(windows.c_str(), 0);
    if (!bd) abort();
    bd->ModeAcces = mode_acces;
    if (ObreFitxerBDXPInteractiu(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0) != 0) abort();
    return bd;
}

// Each road opens the table, reads every cell as its type and closes it; the sum of what it read.
double Cella(const std::string &windows, uint32_t mode_acces)
{
    BASE_DADES_XP *bd = Obre(windows, mode_acces);
    const std::vector<LECTURA> l = Lectures(bd);
    char valor[64];
    double suma = 0;
    for (uint32_t r = 0; r < bd->nregistres; r++)
        for (uint32_t c = 0; c < bd->ncamps; c++)
        {
            const CAMP_BD_XP &camp = bd->Camp[c];
            if (LlegeixCellaDBF(bd, c, r, valor) != 1) abort();
            suma += Pren(valor, camp.BytesPerCamp, l[c]);
        }
    TancaIAlliberaBDXP(bd, nullptr, 0);
    return suma;
}

double Registre(const std::string &windows, uint32_t mode_acces)
{
    BASE_DADES_XP *bd = Obre(windows, mode_acces);
    const std::vector<LECTURA> l = Lectures(bd);
    std::vector<char> registre(bd->BytesPerRegistre);
    double suma = 0;
    for (uint32_t r = 0; r < bd->nregistres; r++)
    {
        if (LlegeixRegistreDBF(bd, r, registre.data()) != 1) abort();
        for (uint32_t c = 0; c < bd->ncamps; c++)
        {
            const CAMP_BD_XP &camp = bd->Camp[c];
            suma += Pren(registre.data() + camp.BytesAcumulats, camp.BytesPerCamp, l[c]);
        }
    }
    TancaIAlliberaBDXP(bd, nullptr, 0);
    return suma;
}

// `reutilitza`: the rows are given back with AlliberaFilesCarregadesDBF, so that each load after
// the first fills the previous one's memory instead of new pages.
double Massiu(const std::string &windows, uint32_t mode_acces, bool reutilitza)
{
    BASE_DADES_XP *bd = Obre(windows, mode_acces);
    char **files = nullptr;
    uint32_t mida = 0;
    if (CarregaCampsDBFAMemoria(bd, -1, nullptr, &files, CARREGA_DBF_TERMINA_VALORS, &mida) != 1) abort();
    const std::vector<LECTURA> l = Lectures(bd);
    double suma = 0;
    for (uint32_t r = 0; r < bd->nregistres; r++)
    {
        const char *valor = files[r];
        for (uint32_t c = 0; c < bd->ncamps; c++)
        {
            suma += Pren(valor, bd->Camp[c].BytesPerCamp, l[c]);
            valor += bd->Camp[c].BytesPerCamp + 1;
        }
    }
    if (reutilitza)
        AlliberaFilesCarregadesDBF(files, bd->nregistres, mida);
    else
        AlliberaMatriu2D(reinterpret_cast<void **>(files));
    TancaIAlliberaBDXP(bd, nullptr, 0);
    return suma;
}

double Shapelib(const fs::path &posix)
{
    DBFHandle h = DBFOpen(posix.c_str(), "rb");
    if (!h) abort();
    const int registres = DBFGetRecordCount(h), camps = DBFGetFieldCount(h);
    std::vector<DBFFieldType> tipus(static_cast<size_t>(camps));
    for (int c = 0; c < camps; c++)
        tipus[c] = DBFGetFieldInfo(h, c, nullptr, nullptr, nullptr);
    double suma = 0;
    for (int r = 0; r < registres; r++)
        for (int c = 0; c < camps; c++)
            switch (tipus[c])
            {
            case FTInteger:
                suma += DBFReadIntegerAttribute(h, r, c);
                break;
            case FTDouble:
                suma += DBFReadDoubleAttribute(h, r, c);
                break;
            case FTLogical:
                suma += static_cast<unsigned char>(*DBFReadLogicalAttribute(h, r, c));
                break;
            default:
                suma += static_cast<unsigned char>(DBFReadStringAttribute(h, r, c)[0]);
                break;
            }
    DBFClose(h);
    return suma;
}

void Comptadors(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(N_REGISTRES) * N_CAMPS);
}

template <class F> void Road(benchmark::State &state, F llegeix)
{
    TaulaBench(); // written outside the timing
    for (auto _ : state)
        benchmark::DoNotOptimize(llegeix());
    Comptadors(state);
}

void BM_CellaStream(benchmark::State &state)
{
    Road(state, [] { return Cella(TaulaBench().windows, 0); });
}
void BM_CellaFitxerMemoria(benchmark::State &state)
{
    Road(state, [] { return Cella(TaulaBench().windows, 1); });
}
void BM_RegistreStream(benchmark::State &state)
{
    Road(state, [] { return Registre(TaulaBench().windows, 0); });
}
void BM_RegistreFitxerMemoria(benchmark::State &state)
{
    Road(state, [] { return Registre(TaulaBench().windows, 1); });
}
void BM_MassiuStream(benchmark::State &state)
{
    Road(state, [] { return Massiu(TaulaBench().windows, 0, false); });
}
void BM_MassiuFitxerMemoria(benchmark::State &state)
{
    Road(state, [] { return Massiu(TaulaBench().windows, 1, false); });
}
void BM_MassiuReutilitzaStream(benchmark::State &state)
{
    Road(state, [] { return Massiu(TaulaBench().windows, 0, true); });
    ReiniciaLecturaMassivaDBF();
}
void BM_MassiuReutilitzaFitxerMemoria(benchmark::State &state)
{
    Road(state, [] { return Massiu(TaulaBench().windows, 1, true); });
    ReiniciaLecturaMassivaDBF();
}
void BM_Shapelib(benchmark::State &state)
{
    Road(state, [] { return Shapelib(TaulaBench().posix); });
}

// One road on a table already written, as a whole process, for timing from outside against
// "shapelib" on the same file. The sum goes to standard output, so that nothing is left unread.
int OrdreUna(const std::string &cami, const std::string &road)
{
    const fs::path posix = fs::absolute(cami);
    const std::string windows = KxRutaAWindows(posix.string());
    double suma;
    if (road == "cella")
        suma = Cella(windows, 0);
    else if (road == "cella_memoria")
        suma = Cella(windows, 1);
    else if (road == "registre")
        suma = Registre(windows, 0);
    else if (road == "registre_memoria")
        suma = Registre(windows, 1);
    else if (road == "massiu")
        suma = Massiu(windows, 0, false);
    else if (road == "massiu_memoria")
        suma = Massiu(windows, 1, false);
    else if (road == "shapelib")
        suma = Shapelib(posix);
    else
    {
        fprintf(stderr, "unknown road: %s\n", road.c_str());
        return 2;
    }
    printf("%.17g\n", suma);
    return 0;
}

BENCHMARK(BM_CellaStream)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_CellaFitxerMemoria)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_RegistreStream)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_RegistreFitxerMemoria)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_MassiuStream)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_MassiuFitxerMemoria)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_MassiuReutilitzaStream)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_MassiuReutilitzaFitxerMemoria)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Shapelib)->Unit(benchmark::kMillisecond)->MinTime(2);
} // namespace

int main(int argc, char **argv)
{
    // "prepara FILE": the table written; "ROAD FILE": one road over it (see OrdreUna).
    if (argc == 3 && std::string(argv[1]) == "prepara")
    {
        EscriuTaula(fs::absolute(argv[2]));
        return 0;
    }
    if (argc == 3 && argv[1][0] != '-') return OrdreUna(argv[2], argv[1]);
    if (!kxbench::ExecutaBenchmarks(argc, argv)) return 1;
    std::error_code e;
    if (taula_creada) fs::remove_all(TaulaBench().posix.parent_path(), e);
    return 0;
}

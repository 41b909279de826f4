/*
 * Prepares and runs what the benchmark programs have in common: the library's start, outside
 * commands, test data and the benchmark run itself. IniciaAmbMissatgesDeProva is the base of
 * IniciaAmbTemporal and ExecutaBenchmarks, while ExecutaIEsborra expects the caller to have
 * started the library and closes it at the end. The start's result and the random state are
 * static, so they are shared by the whole process. EscriuArcs and EscriuPoligons lay out their
 * files by computed offsets, so the order of their writes matters.
 */
#include "bench_support.h"

#include "general/library_state.h"
#include "general/messages.h"
#include "general/paths.h"
#include "vector/topology_records.h"
#include "vector/topology_writing.h"
#include "win32/paths.h"
#include "win32/ui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <unistd.h>

namespace kxbench
{
std::string W(const fs::path &p)
{
    return KxRutaAWindows(fs::absolute(p).string());
}

fs::path CarpetaDelProces(const std::string &prefix)
{
    // The process id keeps runs at the same time out of each other's folder.
    return fs::temp_directory_path() / (prefix + std::to_string(getpid()));
}

bool IniciaAmbMissatgesDeProva()
{
    // The static initialiser runs once, on the first call; a failed start is remembered as well
    // and not tried again.
    static const bool fet = []
    {
        const std::string programa = W(fs::path(KX_SOURCE_DIR) / "data" / "kx_test.exe");
        if (IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2 | 8) != 0) return false;
        // The global owns a malloc'd string, so the old one is freed and the new one comes from
        // strdup.
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = strdup(W(fs::path(KX_SOURCE_DIR) / "data").c_str());
        return true;
    }();
    return fet;
}

bool IniciaAmbTemporal(const fs::path &carpeta)
{
    if (!IniciaAmbMissatgesDeProva()) return false;
    fs::create_directories(carpeta / "tmp");
    // Set on each call, so a later call with another folder moves the temporary files although the
    // library is not started again.
    FixaDirectoriTemporal(W(carpeta / "tmp").c_str());
    return true;
}

bool Executa(const std::string &ordre)
{
    return std::system(ordre.c_str()) == 0;
}

void CronometraOrdre(benchmark::State &estat, bool preparat, const std::string &ordre)
{
    if (!preparat) return estat.SkipWithError("no preparation");
    for (auto _ : estat)
    {
        const auto t0 = std::chrono::steady_clock::now();
        // The redirection is appended to the text, so in a compound command such as "a; b" it
        // covers b alone.
        if (!Executa(ordre + " >/dev/null 2>&1")) return estat.SkipWithError(ordre.c_str());
        // This time counts only for benchmarks registered with UseManualTime(); it includes the
        // start of the shell.
        estat.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}

std::string ShapefilePyshp(const fs::path &carpeta, const char *tipus, long n, bool amb_forat)
{
    std::string nom = std::string(tipus) + std::to_string(n);
    fs::path base = carpeta / nom;
    // An existing .shp is reused as it is. Its name holds `tipus` and n but not `amb_forat`, so
    // layers with and without holes need separate folders.
    if (fs::exists(base.string() + ".shp")) return base.string();
    fs::create_directories(carpeta);
    std::string script = (carpeta / "escriu.py").string();
    FILE *f = fopen(script.c_str(), "w");
    if (!f) return "";
    // Percent signs are doubled for fprintf and reach Python single. Shapes fill rows of 1000:
    // point 1234 lies at (2340, 10), and square 1234 starts at (4680, 20), with gaps of 10 between
    // squares.
    fprintf(f, "import shapefile, sys\n"
               "base, tipus, n = sys.argv[1], sys.argv[2], int(sys.argv[3])\n"
               "if tipus == 'punts':\n"
               "    w = shapefile.Writer(base, shapeType=shapefile.POINT)\n"
               "    w.field('ID', 'N', 10); w.field('NOM', 'C', 12)\n"
               "    for i in range(n):\n"
               "        w.point((i %% 1000) * 10.0, (i // 1000) * 10.0); w.record(i, 'p%%d' %% i)\n"
               "else:\n"
               "    w = shapefile.Writer(base, shapeType=shapefile.POLYGON)\n"
               "    w.field('ID', 'N', 10); w.field('NOM', 'C', 12)\n"
               "    for i in range(n):\n"
               "        x, y = (i %% 1000) * 20.0, (i // 1000) * 20.0\n");
    // The outer ring runs clockwise and the hole counterclockwise, which is how a shapefile tells
    // them apart. The eight blanks keep the line inside Python's loop.
    if (amb_forat)
        fprintf(f, "        w.poly([[[x, y], [x, y + 10], [x + 10, y + 10], [x + 10, y], [x, y]],\n"
                   "                [[x + 2, y + 2], [x + 4, y + 2], [x + 4, y + 4], [x + 2, y + 4], [x + 2, "
                   "y + 2]]])\n");
    else
        fprintf(f, "        w.poly([[[x, y], [x, y + 10], [x + 10, y + 10], [x + 10, y], [x, y]]])\n");
    fprintf(f, "        w.record(i, 'q%%d' %% i)\n"
               "w.close()\n");
    // Closing flushes the script to disk before Python reads it.
    fclose(f);
    std::string ordre =
        "/usr/bin/python3 '" + script + "' '" + base.string() + "' " + tipus + " " + std::to_string(n);
    if (!Executa(ordre)) return "";
    return base.string();
}

bool ExecutaBenchmarks(int argc, char **argv)
{
    if (!IniciaAmbMissatgesDeProva())
    {
        fprintf(stderr, "The library cannot start on the message tables of data/.\n");
        return false;
    }
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken out the arguments it knows, so whatever is left is unknown.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return true;
}

int ExecutaIEsborra(int argc, char **argv, const fs::path &carpeta)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FinalitzaStb();
    std::error_code e;
    // With an error_code a failed removal does not throw, and the program still ends with 0.
    fs::remove_all(carpeta, e);
    return 0;
}

void ComprovaCaixes(benchmark::State &estat, std::initializer_list<const char *> esperades)
{
    // Only surplus boxes are reported: an expected box that never appeared passes, and with an
    // empty list the first recorded box is an error.
    for (const KX_CAIXA_GRAVADA &c : KxGravadoraCaixes())
    {
        bool esperada = false;
        for (const char *e : esperades)
            esperada = esperada || c.text.find(e) != std::string::npos;
        if (!esperada)
        {
            estat.SkipWithError(("unexpected box: " + c.text).c_str());
            break;
        }
    }
    KxGravadoraBuida();
}

double Aleatori(double maxim)
{
    // The state must never be zero, since xorshift would then stay at zero. It is shared by the
    // callers, so the objects drawn depend on the order of the calls.
    static uint64_t llavor = 88172645463325252ull;
    llavor ^= llavor << 13;
    llavor ^= llavor >> 7;
    llavor ^= llavor << 17;
    // The remainder is at most 1000000006, so the quotient stays below 1.
    return static_cast<double>(llavor % 1000000007ull) / 1000000007.0 * maxim;
}

void EscriuArcs(const std::string &nom, const std::vector<std::vector<PUNT_2D>> &elements)
{
    const uint32_t n = static_cast<uint32_t>(elements.size());
    FILE *f;
    if (ObreNouFitxerTopologic(&f, nom.c_str(), 48 + 56 * n) != 1) abort();
    std::vector<REGISTRE_ARC> arcs(n);
    ENVOLUPANT capa;
    InicialitzaEnvolupantBuit(&capa);
    // Vertices start after 48 bytes and 56 per arc, and take 16 bytes each. With two arcs of 3 and
    // 2 vertices, the first list is at 160 and the second at 208. Offsets are 32-bit, which limits
    // the size of the layer.
    uint32_t posicio = 48 + 56 * n;
    for (uint32_t i = 0; i < n; i++)
    {
        InicialitzaRegistreArc(&arcs[i]);
        arcs[i].n_vertexs = static_cast<uint32_t>(elements[i].size());
        arcs[i].offset_vertexs = posicio;
        // Arcs never share a node number, even where their ends coincide.
        arcs[i].node_ini = 2 * i;
        arcs[i].node_fi = 2 * i + 1;
        for (const PUNT_2D &p : elements[i])
            EscriuVertexEnvolupant(f, &p, nom.c_str(), nullptr, &arcs[i].envolupant);
        AmpliaEnvolupantCapaAmbArc(&capa, &arcs[i].envolupant);
        posicio += 16 * arcs[i].n_vertexs;
    }
    if (TancaFitxerArcs(f, arcs.data(), nom.c_str(), nullptr, 0, n, 0, &capa, true) != 1) abort();
    fclose(f);
}

void EscriuPoligons(const std::string &nom, const std::vector<std::vector<PUNT_2D>> &anells)
{
    const uint32_t n_arcs = static_cast<uint32_t>(anells.size()), n = n_arcs + 1;
    std::vector<REGISTRE_POLIGON> p(n);
    ENVOLUPANT capa;
    InicialitzaEnvolupantBuit(&capa);
    for (uint32_t i = 0; i < n; i++)
    {
        InicialitzaRegistrePoligon(&p[i]);
        p[i].n_arcs = 1;
        p[i].n_anells_exteriors = 1;
        // Polygon 0 borrows the first ring, so `anells` must hold at least one.
        for (const PUNT_2D &v : anells[i ? i - 1 : 0])
            AmpliaEnvolupantAmbVertex(&v, &p[i].envolupant);
        // Polygon 0 is left out of the layer's envelope; its ring is counted through polygon 1.
        if (i) AmpliaEnvolupantCapaAmbArc(&capa, &p[i].envolupant);
    }
    // The cast to size_t keeps the doubling from wrapping at 32 bits.
    std::vector<uint32_t> costats(2 * static_cast<size_t>(n_arcs) + 2, SENSE_POLIGON);
    // Here non-zero means failure, unlike the writers below, which return 1 on success. It needs
    // the `n_arcs` values set above.
    if (CalculaOffsetsLlistesArcsPol(p.data(), n, n_arcs)) abort();
    FILE *f;
    // Three rings make four polygons, so the arc lists start at 48 + 24 + 256 = 328.
    if (ObreNouFitxerTopologic(&f, nom.c_str(), 48 + 8 * n_arcs + 64 * n) != 1) abort();
    uint32_t mida = 0;
    for (uint32_t i = 0; i < n; i++)
    {
        // Polygons 0 and 1 both list arc 0, polygon 2 lists arc 1, and so on. `mida` is carried
        // from one list to the next, so it is set to 0 just once, before the loop.
        const ENTRADA_LLISTA_ARCS e = {0x03, i ? i - 1 : 0};
        if (EscriuEntradaLlistaArcsPol(f, &e, nom.c_str(), nullptr) != 1 ||
            CompletaLlistaArcsPol(f, nom.c_str(), nullptr, 1, &mida) != 1)
            abort();
    }
    if (TancaFitxerPoligons(f, p.data(), costats.data(), nom.c_str(), nullptr, 0, n, n_arcs, 0, &capa, true,
                            true) != 1)
        abort();
    fclose(f);
}
} // namespace kxbench

// Extracting the objects a condition selects (one in ten: ID below n / 10) from a point layer and
// from a polygon layer of n disjoint squares (whose universal polygon is traced around the
// selected ones), both imported from shapefiles written by pyshp, against ogr2ogr -where on the
// same condition over the shapefiles; and the same point selection appended to the extract that
// holds it (every point merged). The sizes run 10^5, 4 x 10^5 and 10^6 objects to see the growth.
#include "general/library_state.h"
#include "general/memory_blocks.h"
#include "general/messages.h"
#include "shp/shapefile_import.h"
#include "topogen/selection_extract.h"
#include "vector/layer_families.h"
#include "vector/vector_header.h"
#include "win32/paths.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

fs::path Carpeta()
{
    static fs::path c = fs::temp_directory_path() / ("kx_selection_extract_bench_" + std::to_string(getpid()));
    return c;
}

std::string W(const fs::path &p)
{
    return KxRutaAWindows(fs::absolute(p).string());
}

// The shapefile of `tipus` ("punts" or "poligons") with n shapes, written by pyshp once.
std::string Shapefile(const char *tipus, long n)
{
    std::string nom = std::string(tipus) + std::to_string(n);
    fs::path base = Carpeta() / nom;
    if (fs::exists(base.string() + ".shp")) return base.string();
    fs::create_directories(Carpeta());
    std::string script = (Carpeta() / "escriu.py").string();
    FILE *f = fopen(script.c_str(), "w");
    if (!f) return "";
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
               "        x, y = (i %% 1000) * 20.0, (i // 1000) * 20.0\n"
               "        w.poly([[[x, y], [x, y + 10], [x + 10, y + 10], [x + 10, y], [x, y]]])\n"
               "        w.record(i, 'q%%d' %% i)\n"
               "w.close()\n");
    fclose(f);
    std::string ordre = "/usr/bin/python3 '" + script + "' '" + base.string() + "' " + tipus + " " + std::to_string(n);
    if (system(ordre.c_str()) != 0) return "";
    return base.string();
}

bool Prepara()
{
    static int fet = -1;
    if (fet >= 0) return fet == 1;
    fet = 0;
    const std::string programa = W(fs::path(KX_SOURCE_DIR) / "data" / "kx_test.exe");
    if (IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2 | 8) != 0) return false;
    free(DIRECTORI_PROGRAMA);
    DIRECTORI_PROGRAMA = strdup(W(fs::path(KX_SOURCE_DIR) / "data").c_str());
    fet = 1;
    return true;
}

const char *Tipus(const benchmark::State &state)
{
    return state.range(1) ? "poligons" : "punts";
}

// The suite's layer imported from the shapefile once; its path with extension.
std::string Capa(const benchmark::State &state)
{
    const long n = state.range(0);
    std::string shp = Shapefile(Tipus(state), n);
    if (shp.empty()) return "";
    const char *ext = state.range(1) ? ".pol" : ".pnt";
    fs::path capa = Carpeta() / ("capa_" + std::string(Tipus(state)) + std::to_string(n));
    if (fs::exists(capa.string() + ext)) return W(capa) + ext;
    std::string nom = W(shp), res = W(capa);
    CAPA_SHAPEFILE c{};
    c.nom_shapefile = nom.data();
    c.nom_resultat = strdup(res.c_str());
    c.escala = 1.0;
    int r = ConverteixShapefileATopologia(&c, 0, 0, nullptr);
    free(c.nom_resultat);
    if (r != 0) return "";
    if (state.range(1))
    {
        // The import marks its polygons as having no universal polygon to trace; a layer built
        // into a topology has one, which the extract traces around the selection.
        FILE *f = fopen((capa.string() + ext).c_str(), "r+b");
        CAPCALERA_VECTOR cap;
        bool ok = f && LlegeixCapcaleraVector(f, "POL", &cap) == 0;
        cap.indicadors &= uint8_t(~0x20);
        ok = ok && EscriuCapcaleraVector(f, &cap) == 0;
        if (f) fclose(f);
        if (!ok) return "";
    }
    return res + ext;
}

void BM_Extracte(benchmark::State &state)
{
    std::string capa = Prepara() ? Capa(state) : "";
    if (capa.empty())
    {
        state.SkipWithError("no layer");
        return;
    }
    const char *ext = state.range(1) ? ".pol" : ".pnt";
    const std::string sortida = W(Carpeta() / "extracte") + ext;
    const std::string llindar = std::to_string(state.range(0) / 10);
    for (auto _ : state)
    {
        SELECCIO_OBJECTES s{};
        CONDICIO_SELECCIO &c = s.condicions.Condicio[0];
        c.Taula = TAULA_CONDICIO_PER_NOM;
        c.Camp = TAULA_CONDICIO_PER_NOM;
        c.NomCamp = strdup("ID");
        c.Valor = strdup(llindar.c_str());
        c.Operador = LT;
        if (DesaSeleccioComVectorEstructurat(sortida.c_str(), capa.c_str(), &s, 1, nullptr, 0, 0) != 0)
            state.SkipWithError("extract failed");
        state.PauseTiming();
        AlliberaGlobal(s.llista);
        AlliberaCondicions(&s.condicions, 1);
        if (state.range(1))
            EsborraFitxersCapaPol(sortida.c_str());
        else
            EsborraFitxersCapaPnt(sortida.c_str());
        state.ResumeTiming();
    }
}

// The same selection appended to the extract that already holds it: every point merged.
void BM_AfegeixIguals(benchmark::State &state)
{
    std::string capa = Prepara() ? Capa(state) : "";
    if (capa.empty())
    {
        state.SkipWithError("no layer");
        return;
    }
    const char *ext = state.range(1) ? ".pol" : ".pnt";
    const std::string sortida = W(Carpeta() / "afegit") + ext;
    const std::string llindar = std::to_string(state.range(0) / 10);
    auto Extreu = [&]() {
        SELECCIO_OBJECTES s{};
        CONDICIO_SELECCIO &c = s.condicions.Condicio[0];
        c.Taula = TAULA_CONDICIO_PER_NOM;
        c.Camp = TAULA_CONDICIO_PER_NOM;
        c.NomCamp = strdup("ID");
        c.Valor = strdup(llindar.c_str());
        c.Operador = LT;
        int r = DesaSeleccioComVectorEstructurat(sortida.c_str(), capa.c_str(), &s, 1, nullptr, 0, 0);
        AlliberaGlobal(s.llista);
        AlliberaCondicions(&s.condicions, 1);
        return r;
    };
    for (auto _ : state)
    {
        state.PauseTiming();
        if (state.range(1))
            EsborraFitxersCapaPol(sortida.c_str());
        else
            EsborraFitxersCapaPnt(sortida.c_str());
        int r = Extreu();
        state.ResumeTiming();
        if (r != 0 || Extreu() != 0) state.SkipWithError("extract failed");
    }
}

void BM_Ogr2ogrWhere(benchmark::State &state)
{
    std::string shp = Shapefile(Tipus(state), state.range(0));
    if (shp.empty())
    {
        state.SkipWithError("no shapefile");
        return;
    }
    std::string sortida = (Carpeta() / "ogr").string();
    const std::string on = "ID < " + std::to_string(state.range(0) / 10);
    for (auto _ : state)
    {
        state.PauseTiming();
        fs::remove_all(sortida);
        state.ResumeTiming();
        std::string ordre = "ogr2ogr -where '" + on + "' '" + sortida + "' '" + shp + ".shp' 2>/dev/null";
        if (system(ordre.c_str()) != 0) state.SkipWithError("ogr2ogr failed");
    }
}

// (objects, 0 points or 1 polygons)
#define MIDES Args({100000, 0})->Args({400000, 0})->Args({1000000, 0})->Args({100000, 1})->Args({400000, 1})->Args({1000000, 1})
BENCHMARK(BM_Extracte)->MIDES->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AfegeixIguals)->Args({100000, 0})->Args({400000, 0})->Args({1000000, 0})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Ogr2ogrWhere)->MIDES->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FinalitzaStb();
    fs::remove_all(Carpeta());
    return 0;
}

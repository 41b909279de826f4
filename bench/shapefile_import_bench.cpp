// Importing a point shapefile (10^6 points at full size) and a polygon shapefile (10^5 squares with
// a hole each), both written by pyshp, into the suite's layers, against ogr2ogr copying the same
// files into new shapefiles and against shapelib reading every shape of them. The size argument
// runs the same at 10^5 and 4 x 10^5 shapes to see the growth.
#include "general/library_state.h"
#include "general/messages.h"
#include "shp/shapefile_import.h"
#include "win32/paths.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

using kxbench::W;

fs::path Carpeta()
{
    static fs::path c = kxbench::CarpetaDelProces("kx_shp_import_bench_");
    return c;
}

// The shapefile of `tipus` ("punts" or "poligons") with n shapes, written by pyshp once.
std::string Shapefile(const char *tipus, long n)
{
    return kxbench::ShapefilePyshp(Carpeta(), tipus, n, true);
}

bool Prepara()
{
    return kxbench::IniciaAmbMissatgesDeProva();
}

const char *Tipus(const benchmark::State &state)
{
    return state.range(1) ? "poligons" : "punts";
}

void BM_Importa(benchmark::State &state)
{
    std::string shp = Prepara() ? Shapefile(Tipus(state), state.range(0)) : "";
    if (shp.empty())
    {
        state.SkipWithError("no shapefile");
        return;
    }
    std::string nom = W(shp), res = W(Carpeta() / "resultat");
    for (auto _ : state)
    {
        CAPA_SHAPEFILE capa{};
        capa.nom_shapefile = nom.data();
        capa.nom_resultat = strdup(res.c_str());
        capa.escala = 1.0;
        if (ConverteixShapefileATopologia(&capa, 0, 0, nullptr) != 0) state.SkipWithError("import failed");
        free(capa.nom_resultat);
    }
}

void BM_Ogr2ogr(benchmark::State &state)
{
    std::string shp = Shapefile(Tipus(state), state.range(0));
    if (shp.empty())
    {
        state.SkipWithError("no shapefile");
        return;
    }
    std::string sortida = (Carpeta() / "ogr").string();
    for (auto _ : state)
    {
        fs::remove_all(sortida);
        std::string ordre = "ogr2ogr -f 'ESRI Shapefile' '" + sortida + "' '" + shp + ".shp' 2>/dev/null";
        if (system(ordre.c_str()) != 0) state.SkipWithError("ogr2ogr failed");
    }
}

void BM_ShapelibSHPReadObject(benchmark::State &state)
{
    std::string shp = Shapefile(Tipus(state), state.range(0));
    if (shp.empty())
    {
        state.SkipWithError("no shapefile");
        return;
    }
    for (auto _ : state)
    {
        SHPHandle h = SHPOpen(shp.c_str(), "rb");
        int n = 0, tipus = 0;
        SHPGetInfo(h, &n, &tipus, nullptr, nullptr);
        long vertexs = 0;
        for (int i = 0; i < n; i++)
        {
            SHPObject *o = SHPReadObject(h, i);
            vertexs += o ? o->nVertices : 0;
            SHPDestroyObject(o);
        }
        SHPClose(h);
        benchmark::DoNotOptimize(vertexs);
    }
}

// (shapes, 0 points or 1 polygons)
#define MIDES Args({1000000, 0})->Args({100000, 1})->Args({100000, 0})->Args({400000, 0})->Args({400000, 1})
BENCHMARK(BM_Importa)->MIDES->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Ogr2ogr)->Args({1000000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ShapelibSHPReadObject)->Args({1000000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    return kxbench::ExecutaIEsborra(argc, argv, Carpeta());
}

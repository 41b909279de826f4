// Extracting the objects a condition selects (one in ten: ID below n / 10) from a point layer and
// from a polygon layer of n disjoint squares (whose universal polygon is traced around the
// selected ones), both imported from shapefiles written by pyshp, against ogr2ogr -where on the
// same condition over the shapefiles; and the same point selection appended to the extract that
// holds it (every point merged). The sizes run 10^5, 4 x 10^5 and 10^6 objects to see the growth.
#include "general/library_state.h"
#include "general/memory_blocks.h"
#include "general/message_format.h"
#include "general/messages.h"
#include "messages/general.h"
#include "shp/shapefile_import.h"
#include "conversions/extract_entry.h"
#include "vector/layer_families.h"
#include "vector/vector_header.h"
#include "win32/paths.h"
#include "win32/ui.h"

#include "bench_support.h"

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

using kxbench::W;

fs::path Carpeta()
{
    static fs::path c = kxbench::CarpetaDelProces("kx_selection_extract_bench_");
    return c;
}

// The shapefile of `tipus` ("punts" or "poligons") with n shapes, written by pyshp once.
std::string Shapefile(const char *tipus, long n)
{
    return kxbench::ShapefilePyshp(Carpeta(), tipus, n, false);
}

bool Prepara()
{
    return kxbench::IniciaAmbMissatgesDeProva();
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

// The case's layer, the path of its extract `nom` and the ID below which objects are selected (a
// tenth of them); false, with the case ended, when the layer can't be made.
bool Cas(benchmark::State &state, const char *nom, std::string *capa, std::string *sortida,
         std::string *llindar)
{
    *capa = Prepara() ? Capa(state) : "";
    if (capa->empty())
    {
        state.SkipWithError("no layer");
        return false;
    }
    *sortida = W(Carpeta() / nom) + (state.range(1) ? ".pol" : ".pnt");
    *llindar = std::to_string(state.range(0) / 10);
    return true;
}

// The selection of the objects whose ID is below `llindar`.
void IDMenorQue(SELECCIO_OBJECTES *s, const std::string &llindar)
{
    CONDICIO_SELECCIO &c = s->condicions.Condicio[0];
    c.Taula = TAULA_CONDICIO_PER_NOM;
    c.Camp = TAULA_CONDICIO_PER_NOM;
    c.NomCamp = strdup("ID");
    c.Valor = strdup(llindar.c_str());
    c.Operador = LT;
}

void AlliberaSeleccio(SELECCIO_OBJECTES *s)
{
    AlliberaGlobal(s->llista);
    AlliberaCondicions(&s->condicions, 1);
}

// The extract's files, of the layer kind of the case.
void EsborraSortida(const benchmark::State &state, const std::string &sortida)
{
    if (state.range(1))
        EsborraFitxersCapaPol(sortida.c_str());
    else
        EsborraFitxersCapaPnt(sortida.c_str());
}

void BM_Extracte(benchmark::State &state)
{
    std::string capa, sortida, llindar;
    if (!Cas(state, "extracte", &capa, &sortida, &llindar)) return;
    for (auto _ : state)
    {
        SELECCIO_OBJECTES s{};
        IDMenorQue(&s, llindar);
        if (DesaSeleccioComVectorEstructurat(sortida.c_str(), capa.c_str(), &s, 1, nullptr, 0, 0) != 0)
            state.SkipWithError("extract failed");
        state.PauseTiming();
        AlliberaSeleccio(&s);
        EsborraSortida(state, sortida);
        state.ResumeTiming();
    }
}

// The same selection appended to the extract that already holds it: every point merged.
void BM_AfegeixIguals(benchmark::State &state)
{
    std::string capa, sortida, llindar;
    if (!Cas(state, "afegit", &capa, &sortida, &llindar)) return;
    auto Extreu = [&]() {
        SELECCIO_OBJECTES s{};
        IDMenorQue(&s, llindar);
        int r = DesaSeleccioComVectorEstructurat(sortida.c_str(), capa.c_str(), &s, 1, nullptr, 0, 0);
        AlliberaSeleccio(&s);
        return r;
    };
    // The library asks before it adds to an existing layer, and is answered yes.
    KxGravadoraInicia();
    for (auto _ : state)
    {
        state.PauseTiming();
        EsborraSortida(state, sortida);
        int r = Extreu();
        state.ResumeTiming();
        if (r != 0 || Extreu() != 0) state.SkipWithError("extract failed");
    }
    kxbench::ComprovaCaixes(state, {FormataMissatge(msg_general::Fitxer_vector_s_existeix_afegir, sortida).c_str()});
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
    return kxbench::ExecutaIEsborra(argc, argv, Carpeta());
}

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

// The shapefile `shp` (path without extension) imported into the layer `capa` (path without
// extension); a polygon layer is given the universal polygon that the extract traces. False when
// the import fails.
bool Importa(const std::string &shp, const fs::path &capa, bool poligons)
{
    std::string nom = W(shp), res = W(capa);
    CAPA_SHAPEFILE c{};
    c.nom_shapefile = nom.data();
    c.nom_resultat = strdup(res.c_str());
    c.escala = 1.0;
    int r = ConverteixShapefileATopologia(&c, 0, 0, nullptr);
    free(c.nom_resultat);
    if (r != 0) return false;
    if (!poligons) return true;
    // The import marks its polygons as having no universal polygon to trace; a layer built into a
    // topology has one, which the extract traces around the selection.
    FILE *f = fopen((capa.string() + ".pol").c_str(), "r+b");
    CAPCALERA_VECTOR cap;
    bool ok = f && LlegeixCapcaleraVector(f, "POL", &cap) == 0;
    cap.indicadors &= uint8_t(~0x20);
    ok = ok && EscriuCapcaleraVector(f, &cap) == 0;
    if (f) fclose(f);
    return ok;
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
    if (!Importa(shp, capa, state.range(1) != 0)) return "";
    return W(capa) + ext;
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

namespace
{
// The second polygon set of the whole commands: 24-gons (one 24-vertex ring each, 20 apart as the
// squares) with six fields, two of them long texts, written by pyshp into `base`.
bool EscriuPoligonsRics(const fs::path &base, long n)
{
    const fs::path script = base.parent_path() / "escriu_rics.py";
    FILE *f = fopen(script.c_str(), "w");
    if (!f) return false;
    fputs("import math, shapefile, sys\n"
          "base, n = sys.argv[1], int(sys.argv[2])\n"
          "w = shapefile.Writer(base, shapeType=shapefile.POLYGON)\n"
          "w.field('ID', 'N', 10); w.field('NOM', 'C', 40); w.field('CLASSE', 'N', 4)\n"
          "w.field('VALOR', 'N', 19, 6); w.field('DATA', 'D'); w.field('DESCRIPCIO', 'C', 120)\n"
          "ring = [(5 * math.sin(2 * math.pi * k / 24), 5 * math.cos(2 * math.pi * k / 24)) for k in "
          "range(24)]\n"
          "for i in range(n):\n"
          "    x, y = (i % 1000) * 20.0 + 5, (i // 1000) * 20.0 + 5\n"
          "    w.poly([[[x + dx, y + dy] for dx, dy in ring] + [[x + ring[0][0], y + ring[0][1]]]])\n"
          "    w.record(i, 'parcel.la %d del full %d' % (i, i // 1000), i % 37, i * 0.37, '2024%02d%02d' % "
          "(i % 12 + 1, i % 28 + 1),\n"
          "             'descripcio llarga de la parcel.la %d, classe %d, amb text fins a omplir el camp' % "
          "(i, i % 37))\n"
          "w.close()\n",
          f);
    fclose(f);
    return kxbench::Executa("/usr/bin/python3 '" + script.string() + "' '" + base.string() + "' " +
                            std::to_string(n));
}

// The data of the whole commands, so that one extract can be timed from outside as a user's program
// runs it (the command extract_selection) beside ogr2ogr -where (bench/selection_extract_pair.sh):
//   selection_extract_bench --layer SET N DIR   DIR/poligons.shp with N polygons of SET (squares,
//                                               the benchmarks' set, or rich), imported into
//                                               DIR/capa.pol
int OrdreSolta(int argc, char **argv)
{
    const std::string ordre = argv[1];
    if (ordre == "--layer" && argc == 5)
    {
        const std::string joc = argv[2];
        const long n = atol(argv[3]);
        const fs::path dir = fs::absolute(argv[4]);
        fs::create_directories(dir);
        const fs::path shp = dir / "poligons";
        bool ok;
        if (joc == "squares")
        {
            const std::string fet = kxbench::ShapefilePyshp(dir, "poligons", n, false);
            ok = !fet.empty();
            for (const char *e : {".shp", ".shx", ".dbf"})
                if (ok) fs::rename(fet + e, shp.string() + e);
        }
        else if (joc == "rich")
            ok = EscriuPoligonsRics(shp, n);
        else
        {
            fprintf(stderr, "unknown set %s\n", joc.c_str());
            return 2;
        }
        if (!ok || !kxbench::IniciaAmbMissatgesDeProva() || !Importa(shp.string(), dir / "capa", true))
            return 1;
        FinalitzaStb();
        return 0;
    }
    fprintf(stderr, "usage: --layer squares|rich N DIR\n");
    return 2;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && strcmp(argv[1], "--layer") == 0) return OrdreSolta(argc, argv);
    return kxbench::ExecutaIEsborra(argc, argv, Carpeta());
}

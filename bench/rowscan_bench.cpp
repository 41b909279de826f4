// Burning vector layers into a byte raster with the row scan, against gdal_rasterize on the same
// objects written as shapefiles (shapelib): 1,000,000 segments (an arc layer of two-vertex arcs)
// and 1,000,000 points over a 10000 x 10000 grid, both written as a raster file of bytes. The
// first argument doubles the rows of the grid and the objects together, to show how the time
// grows; the second puts the objects in the files from north to south, as a layer made row by row
// holds them, instead of in random order (the scan reads each object's geometry from the file
// when its first row comes).
// gdal_rasterize runs as a separate program (its start-up included); without it those cases are
// skipped.
#include "bench_support.h"

#include "docrel/raster_doc.h"
#include "general/message_boxes.h"
#include "img/img_rows.h"
#include "img/row_nodata.h"
#include "rasterproc/row_scan_context.h"
#include "rasterproc/row_scan_open.h"
#include "rasterproc/row_scan_rows.h"
#include "rasterproc/row_scan_setup.h"
#include "vector/topology_writing.h"
#include "vector/vector_header.h"
#include "win32/paths.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const int32_t COLUMNES = 10000, FILES = 10000;
const uint32_t N_OBJECTES = 1000000;

struct Capes
{
    fs::path carpeta;
    int32_t files;
};

using kxbench::Aleatori;

void EscriuDoc(const fs::path &p)
{
    std::ofstream(p) << "file title  : bench\nref. system : plane\nref. units  : m\nunit dist.  : 1.000000\n"
                        "min. X      : 0\nmax. X      : 1\nmin. Y      : 0\nmax. Y      : 1\n"
                        "pos'n error : unknown\nresolution  : 1\ntolerance   : 0.5\nNr Ciclats  : 0\n";
}

// The arc layer, the point layer and their shapefiles for `factor` times the rows and objects.
const Capes &DonaCapes(int factor, bool ordenats)
{
    static std::map<int, Capes> capes;
    auto it = capes.find(factor * 2 + ordenats);
    if (it != capes.end()) return it->second;
    // Without the reference-system tables installed, reading the documentation would say so.
    SENSE_MISSATGES = 1;
    Capes c;
    c.files = FILES * factor;
    c.carpeta = fs::temp_directory_path() / ("kx_rowscan_bench_" + std::to_string(getpid()) + "_" +
                                             std::to_string(factor * 2 + ordenats));
    fs::create_directories(c.carpeta);
    const uint32_t n = N_OBJECTES * factor;
    std::vector<PUNT_2D> segments(2 * static_cast<size_t>(n)), punts(n);
    for (uint32_t i = 0; i < n; i++)
    {
        const double x = Aleatori(COLUMNES), y = Aleatori(c.files);
        segments[2 * i] = {x, y};
        segments[2 * i + 1] = {std::min(x + Aleatori(20) - 10, COLUMNES - 0.5),
                               std::min(y + Aleatori(20) - 10, c.files - 0.5)};
        punts[i] = {Aleatori(COLUMNES), Aleatori(c.files)};
    }
    if (ordenats)
    {
        // As a layer made row by row holds them: north first.
        std::vector<uint32_t> ordre(n);
        for (uint32_t i = 0; i < n; i++)
            ordre[i] = i;
        std::sort(ordre.begin(), ordre.end(),
                  [&](uint32_t a, uint32_t b)
                  {
                      return std::max(segments[2 * a].y, segments[2 * a + 1].y) >
                             std::max(segments[2 * b].y, segments[2 * b + 1].y);
                  });
        std::vector<PUNT_2D> s2(segments.size());
        for (uint32_t i = 0; i < n; i++)
            s2[2 * i] = segments[2 * ordre[i]], s2[2 * i + 1] = segments[2 * ordre[i] + 1];
        segments.swap(s2);
    }

    // The arc layer through the library's topology writers.
    {
        std::vector<std::vector<PUNT_2D>> elements(n);
        for (uint32_t i = 0; i < n; i++)
            elements[i] = {segments[2 * i], segments[2 * i + 1]};
        kxbench::EscriuArcs(KxRutaAWindows((c.carpeta / "seg.arc").string()), elements);
    }
    EscriuDoc(c.carpeta / "seg.dva");

    // The point layer: header and vertices.
    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    memcpy(cap.tipus, "PNT", 4);
    cap.n_elements = n;
    for (const PUNT_2D &p : punts)
        AmpliaEnvolupantAmbVertex(&p, &cap.envolupant);
    const std::string pnt = KxRutaAWindows((c.carpeta / "pts.pnt").string());
    FILE *f;
    if (ObreNouFitxerTopologic(&f, pnt.c_str(), 0) != 1 || EscriuCapcaleraVector(f, &cap) != 0 ||
        EscriuVertexs(f, punts.data(), n) != 1)
        abort();
    fclose(f);
    EscriuDoc(c.carpeta / "pts.dvt");

    // The same objects as shapefiles.
    SHPHandle s = SHPCreate((c.carpeta / "seg").c_str(), SHPT_ARC);
    for (uint32_t i = 0; i < n; i++)
    {
        double x[2] = {segments[2 * i].x, segments[2 * i + 1].x},
               y[2] = {segments[2 * i].y, segments[2 * i + 1].y};
        SHPObject *o = SHPCreateSimpleObject(SHPT_ARC, 2, x, y, nullptr);
        SHPWriteObject(s, -1, o);
        SHPDestroyObject(o);
    }
    SHPClose(s);
    s = SHPCreate((c.carpeta / "pts").c_str(), SHPT_POINT);
    for (uint32_t i = 0; i < n; i++)
    {
        SHPObject *o = SHPCreateSimpleObject(SHPT_POINT, 1, &punts[i].x, &punts[i].y, nullptr);
        SHPWriteObject(s, -1, o);
        SHPDestroyObject(o);
    }
    SHPClose(s);
    DBFHandle d = DBFCreate((c.carpeta / "seg").c_str());
    DBFAddField(d, "ID", FTInteger, 10, 0);
    for (uint32_t i = 0; i < n; i++)
        DBFWriteIntegerAttribute(d, static_cast<int>(i), 0, static_cast<int>(i));
    DBFClose(d);
    fs::copy_file(c.carpeta / "seg.dbf", c.carpeta / "pts.dbf");
    return capes.emplace(factor * 2 + ordenats, c).first->second;
}

// One burn of the layer with the constant 1 into a byte raster file.
void Crema(const Capes &c, const char *capa, benchmark::State &state)
{
    CONTEXT_TIRAFILA ctx;
    InicialitzaTiraFila(&ctx);
    DOC_RASTER d{};
    d.columns = COLUMNES;
    d.rows = c.files;
    d.max_X = COLUMNES;
    d.max_Y = c.files;
    d.cell_X = d.cell_Y = 1;
    strcpy(d.data_type, "byte");
    const std::string nom = KxRutaAWindows((c.carpeta / capa).string());
    if (ObreVectorTiraFilaAmbDocRaster(&ctx, nom.c_str(), &d)) state.SkipWithError("opening");
    ctx.flags |= TF_VALOR_CONSTANT;
    ctx.valor_constant = 1;
    if (ExecutaTiraFila(&ctx)) state.SkipWithError("set-up");
    std::vector<double> fila(COLUMNES);
    std::vector<uint8_t> bytes(COLUMNES);
    ctx.fila = fila.data();
    FILE *f = fopen((c.carpeta / "out.img").c_str(), "wb");
    for (int32_t r = 0; r < c.files; r++)
    {
        std::fill(fila.begin(), fila.end(), ValorNoDadaRaster);
        if (PreparaFilaTiraFila(&ctx, r)) state.SkipWithError("row");
        // The burnt values are fitted to bytes by the scan; the cells left without one are 0.
        // One pass to the row of bytes, written as it stands.
        for (int32_t k = 0; k < COLUMNES; k++)
            bytes[k] = static_cast<uint8_t>(static_cast<int32_t>(fila[k] == ValorNoDadaRaster ? 0.0 : fila[k]));
        if (EscriuFilaIMG(f, bytes.data(), 0, COLUMNES, 1, 0, 1)) state.SkipWithError("writing");
    }
    fclose(f);
    ctx.fila = nullptr;
    AlliberaTiraFila(&ctx);
    TancaVectorTiraFila(&ctx);
}

void TiraFila(benchmark::State &state, const char *capa)
{
    const Capes &c = DonaCapes(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state)
        Crema(c, capa, state);
}

void Gdal(benchmark::State &state, const char *capa)
{
    if (system("command -v gdal_rasterize >/dev/null 2>&1") != 0)
    {
        state.SkipWithError("gdal_rasterize is not installed");
        return;
    }
    const Capes &c = DonaCapes(static_cast<int>(state.range(0)), state.range(1) != 0);
    const std::string ordre = "gdal_rasterize -q -burn 1 -te 0 0 " + std::to_string(COLUMNES) + " " +
                              std::to_string(c.files) + " -ts " + std::to_string(COLUMNES) + " " +
                              std::to_string(c.files) + " -ot Byte -of ENVI " + (c.carpeta / capa).string() +
                              ".shp " + (c.carpeta / "gdal.bin").string();
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        if (system(ordre.c_str()) != 0) state.SkipWithError("gdal_rasterize failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}

void TiraFilaSegments(benchmark::State &s)
{
    TiraFila(s, "seg.arc");
}
void TiraFilaPunts(benchmark::State &s)
{
    TiraFila(s, "pts.pnt");
}
void GdalSegments(benchmark::State &s)
{
    Gdal(s, "seg");
}
void GdalPunts(benchmark::State &s)
{
    Gdal(s, "pts");
}
} // namespace

// Arguments: the factor of rows and objects (1 or 2), and whether the objects lie in the file from
// north to south (1) or in random order (0).
#define CASOS ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(1)
BENCHMARK(TiraFilaSegments)->CASOS->UseRealTime();
BENCHMARK(GdalSegments)->CASOS->UseManualTime();
BENCHMARK(TiraFilaPunts)->CASOS->UseRealTime();
BENCHMARK(GdalPunts)->CASOS->UseManualTime();

KX_BENCHMARK_MAIN()

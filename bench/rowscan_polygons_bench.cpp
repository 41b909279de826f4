// Polygons through the row scan over a 10000 x 10000 byte grid, against GDAL on the same polygons
// written as a shapefile (shapelib): 100,000 polygons burnt into a raster file (against
// `gdal_rasterize -burn 1`, the whole command), the zonal class counts of 10,000 of them over a byte
// raster (against `gdal_rasterize -a ID` of a zone raster plus numpy's bincount per zone, both
// whole commands), and the raster values at 10^6 vertices of 125,000 arcs (kind 8, bilinear).
// gdal_rasterize and numpy run as separate programs (their start-up included); without them those
// cases are skipped.
#include "bench_support.h"

#include "docrel/raster_doc.h"
#include "general/message_boxes.h"
#include "img/img_rows.h"
#include "img/row_nodata.h"
#include "rasterproc/row_scan_context.h"
#include "rasterproc/row_scan_open.h"
#include "rasterproc/row_scan_rows.h"
#include "rasterproc/row_scan_setup.h"
#include "rasterproc/row_scan_zonal.h"
#include "vector/vector_header.h"
#include "win32/paths.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The side in cells and, since Malla gives cells of one unit, also the extent in map units. The
// raster description, the generated shapes, the GDAL commands and the numpy script take their size
// from it, so they stay in step when it changes.
const int32_t COSTAT = 10000;

using kxbench::Aleatori;

// A class from 0 to 10 computed from the cell alone, so the scan and val.bin get the same raster
// without sharing a file: column 3, row 2 gives 21 + 26 = 47, and 47 % 11 = 3. The largest sum,
// 9999 * 20 = 199980, is far below the int32_t limit.
uint8_t Valor(int32_t c, int32_t r)
{
    return static_cast<uint8_t>((c * 7 + r * 13) % 11);
}

// The documentation of an arc file, or of a polygon file on the arc file `arcs`.
void EscriuDoc(const fs::path &p, const std::string &arcs = "")
{
    std::ofstream(p) << "file title  : bench\nref. system : plane\nref. units  : m\nunit dist.  : 1.000000\n"
                        "min. X      : 0\nmax. X      : 1\nmin. Y      : 0\nmax. Y      : 1\n"
                        "pos'n error : unknown\nresolution  : 1\ntolerance   : 0.5\n"
                     << (arcs.empty() ? "Nr Ciclats  : 0\n" : "ARC source  : " + arcs + "\n");
}

// Closed rings (or open lines) of `v` vertices around random centres.
std::vector<std::vector<PUNT_2D>> Anells(uint32_t n, uint32_t v, double rmin, double rmax, bool tancats)
{
    std::vector<std::vector<PUNT_2D>> r(n);
    for (auto &a : r)
    {
        // The margin of rmax on both sides keeps whole shapes inside the grid, provided that
        // Aleatori(m) stays between 0 and m: with rmax = 16 the centres lie between 16 and 9984.
        const double cx = rmax + Aleatori(COSTAT - 2 * rmax), cy = rmax + Aleatori(COSTAT - 2 * rmax);
        for (uint32_t k = 0; k < v; k++)
        {
            // The angle grows by a fixed step (45 degrees for 8 vertices) while the radius varies.
            // A ring therefore never crosses itself, however irregular it is, and it runs
            // anticlockwise.
            const double angle = 2 * M_PI * k / v, radi = rmin + Aleatori(rmax - rmin);
            a.push_back({cx + radi * std::cos(angle), cy + radi * std::sin(angle)});
        }
        // The first vertex is copied, not recomputed, so the ends match exactly. A closed ring of
        // 8 vertices stores 9 points.
        if (tancats) a.push_back(a[0]);
    }
    return r;
}

using kxbench::EscriuArcs;
using kxbench::EscriuPoligons;

// Writes the .shp and .dbf pair that gdal_rasterize reads. The ID is the index plus one, which
// leaves 0 free to mean "no polygon" in the zone raster.
void EscriuShape(const fs::path &base, const std::vector<std::vector<PUNT_2D>> &anells)
{
    SHPHandle s = SHPCreate(base.c_str(), SHPT_POLYGON);
    DBFHandle d = DBFCreate(base.c_str());
    DBFAddField(d, "ID", FTInteger, 10, 0);
    for (size_t i = 0; i < anells.size(); i++)
    {
        // Shapefile outer rings run clockwise.
        std::vector<double> x, y;
        // The decrement inside the test lets an unsigned index run from size - 1 down to 0 without
        // wrapping round in the body.
        for (size_t k = anells[i].size(); k-- > 0;)
            x.push_back(anells[i][k].x), y.push_back(anells[i][k].y);
        SHPObject *o = SHPCreateSimpleObject(SHPT_POLYGON, static_cast<int>(x.size()), x.data(), y.data(), nullptr);
        // A shape number of -1 appends, so shape i lines up with the attribute row i written
        // below.
        SHPWriteObject(s, -1, o);
        SHPDestroyObject(o);
        DBFWriteIntegerAttribute(d, static_cast<int>(i), 0, static_cast<int>(i + 1));
    }
    SHPClose(s);
    DBFClose(d);
}

struct Capes
{
    fs::path carpeta;
};

// Builds the layers on the first call and returns the same folder afterwards, so the benchmarks of
// a run work on the same shapes.
const Capes &DonaCapes()
{
    static Capes c;
    if (!c.carpeta.empty()) return c;
    SENSE_MISSATGES = getenv("KX_BENCH_MISSATGES") ? 0 : 1;
    c.carpeta = fs::temp_directory_path() / ("kx_rowscan_pol_bench_" + std::to_string(getpid()));
    fs::create_directories(c.carpeta);
    const auto grans = Anells(100000, 8, 4, 16, true);
    const auto zones = Anells(10000, 8, 10, 40, true);
    // Open lines: 125,000 of 8 vertices give the 1,000,000 sampled vertices.
    const auto linies = Anells(125000, 8, 2, 10, false);
    // The pairs hold pointers, which avoids copying the large ring lists into the initializer
    // list.
    for (const auto &[nom, anells] : {std::pair{std::string("pol"), &grans}, std::pair{std::string("zon"), &zones}})
    {
        const std::string arc = KxRutaAWindows((c.carpeta / (nom + ".arc")).string());
        EscriuArcs(arc, *anells);
        EscriuDoc(c.carpeta / (nom + ".dva"));
        EscriuPoligons(KxRutaAWindows((c.carpeta / (nom + ".pol")).string()), *anells);
        EscriuDoc(c.carpeta / (nom + ".dvp"), nom + ".arc");
        std::ofstream(c.carpeta / (nom + "P.rel"))
            << "[VERSIO]\r\nVersMetaDades=4\r\n[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=" << nom << ".arc\r\n";
        EscriuShape(c.carpeta / nom, *anells);
    }
    EscriuArcs(KxRutaAWindows((c.carpeta / "lin.arc").string()), linies);
    EscriuDoc(c.carpeta / "lin.dva");
    // The value raster of the zonal statistics, for numpy.
    std::vector<uint8_t> fila(COSTAT);
    // Raw bytes, row after row and with no header, 100,000,000 in all, which is the layout that
    // np.fromfile expects.
    FILE *f = fopen((c.carpeta / "val.bin").c_str(), "wb");
    for (int32_t r = 0; r < COSTAT; r++)
    {
        for (int32_t k = 0; k < COSTAT; k++)
            fila[k] = Valor(k, r);
        fwrite(fila.data(), 1, fila.size(), f);
    }
    fclose(f);
    // Each cell becomes the key zone * 256 + value: zone 3 with value 5 gives 773, which the
    // reshape puts at row 3, column 5. Widening to int64 comes first because the product does not
    // fit in 16 bits. The minlength covers the largest possible key, 10000 * 256 + 255, so the
    // reshape works even if the last zones are empty. Row 0, the cells outside the zones, is left
    // out of the sum.
    std::ofstream(c.carpeta / "zonal.py")
        << "import numpy as np, sys\n"
           "n = " << COSTAT << "\n"
           "z = np.fromfile(sys.argv[1], dtype=np.uint16).astype(np.int64)\n"
           "v = np.fromfile(sys.argv[2], dtype=np.uint8)\n"
           "c = np.bincount(z * 256 + v, minlength=10001 * 256).reshape(10001, 256)\n"
           "print(int(c[1:].sum()))\n";
    return c;
}

DOC_RASTER Malla(const char *tipus)
{
    DOC_RASTER d{};
    d.columns = d.rows = COSTAT;
    d.max_X = d.max_Y = COSTAT;
    d.cell_X = d.cell_Y = 1;
    strcpy(d.data_type, tipus);
    return d;
}

// One scan of the layer: burning kinds write their rows to a file; reading kinds get the value raster.
void Escaneja(const char *capa, int32_t operacio, uint32_t flags, benchmark::State &state)
{
    const Capes &c = DonaCapes();
    CONTEXT_TIRAFILA ctx;
    InicialitzaTiraFila(&ctx);
    DOC_RASTER d = Malla("byte");
    const std::string nom = KxRutaAWindows((c.carpeta / capa).string());
    if (ObreVectorTiraFilaAmbDocRaster(&ctx, nom.c_str(), &d))
    {
        TancaVectorTiraFila(&ctx);
        return state.SkipWithError("opening");
    }
    ctx.operacio = operacio;
    ctx.flags = flags;
    ctx.valor_constant = 1;
    std::vector<double> fila(COSTAT);
    // The context keeps a bare pointer to this buffer, through which rows go in and out, so the
    // vector must outlive the scan and must not be resized.
    ctx.fila = fila.data();
    if (ExecutaTiraFila(&ctx))
    {
        AlliberaTiraFila(&ctx);
        TancaVectorTiraFila(&ctx);
        return state.SkipWithError("set-up");
    }
    const bool lectura = EsOperacioLecturaTiraFila(operacio);
    FILE *f = lectura ? nullptr : fopen((c.carpeta / "out.img").c_str(), "wb");
    uint64_t celles = 0;
    for (int32_t r = 0; r < COSTAT; r++)
    {
        // Reading kinds need the cell values before the call. Burning kinds start from nodata, so
        // that cells no polygon touched can be told apart afterwards.
        if (lectura)
            for (int32_t k = 0; k < COSTAT; k++)
                fila[k] = Valor(k, r);
        else
            std::fill(fila.begin(), fila.end(), ValorNoDadaRaster);
        if (PreparaFilaTiraFila(&ctx, r))
        {
            state.SkipWithError("row");
            break;
        }
        if (!lectura)
        {
            // Untouched cells become 0, the background that gdal_rasterize leaves in a new file.
            for (double &v : fila)
                if (v == ValorNoDadaRaster) v = 0;
            EscriuFilaIMGDouble(f, fila.data(), 0, COSTAT, 1, 0);
        }
    }
    // The totals are read through the context, so this must come before AlliberaTiraFila. An
    // object without an accumulator is skipped by the test on k.
    if (operacio == TIRAFILA_ZONAL_POLIGONS)
        for (uint32_t i = 0; i < ctx.n_objectes; i++)
        {
            const CLASSE_TIRAFILA *k = static_cast<const CLASSE_TIRAFILA *>(ctx.objectes[i].acumulador);
            for (uint32_t j = 0; k && j < ctx.objectes[i].n_celles; j++)
                celles += k[j].n;
        }
    state.counters["cells"] = static_cast<double>(celles);
    if (f) fclose(f);
    AlliberaTiraFila(&ctx);
    TancaVectorTiraFila(&ctx);
}

bool HiHa(const char *ordre)
{
    return system((std::string("command -v ") + ordre + " >/dev/null 2>&1").c_str()) == 0;
}

// Times the command by wall clock, from the start of the shell to its exit, and reports it through
// SetIterationTime. The benchmarks that use it must therefore be registered with UseManualTime.
void Ordre(benchmark::State &state, const std::string &ordre)
{
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        if (system(ordre.c_str()) != 0) state.SkipWithError("command failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}

// The extent and the size in pixels are both COSTAT, which gives the one-unit cells of Malla. ENVI
// keeps its header in a separate file, so numpy can read the output as bare cells.
std::string Rasteritza(const Capes &c, const std::string &capa, const std::string &opcions, const char *tipus,
                       const char *sortida)
{
    const std::string n = std::to_string(COSTAT);
    return "gdal_rasterize -q " + opcions + " -te 0 0 " + n + " " + n + " -ts " + n + " " + n + " -ot " + tipus +
           " -of ENVI " + (c.carpeta / capa).string() + ".shp " + (c.carpeta / sortida).string();
}

void TiraFilaPoligons(benchmark::State &state)
{
    for (auto _ : state)
        Escaneja("pol.pol", TIRAFILA_POLIGONS, TF_SOBREESCRIU | TF_VALOR_CONSTANT, state);
}
void GdalPoligons(benchmark::State &state)
{
    if (!HiHa("gdal_rasterize")) return state.SkipWithError("gdal_rasterize is not installed");
    // DonaCapes runs while the arguments are evaluated, so building the layers stays outside the
    // time that Ordre measures.
    Ordre(state, Rasteritza(DonaCapes(), "pol", "-burn 1", "Byte", "gdal.bin"));
}
void TiraFilaZonal(benchmark::State &state)
{
    for (auto _ : state)
        Escaneja("zon.pol", TIRAFILA_ZONAL_POLIGONS, TF_10000, state);
}
void GdalNumpyZonal(benchmark::State &state)
{
    if (!HiHa("gdal_rasterize")) return state.SkipWithError("gdal_rasterize is not installed");
    const Capes &c = DonaCapes();
    // The && runs numpy only if the rasterizing succeeded, and the measured time covers both.
    // UInt16 holds the IDs up to 10000 and matches the dtype that zonal.py reads.
    Ordre(state, Rasteritza(c, "zon", "-a ID -init 0", "UInt16", "zones.bin") + " && /usr/bin/python3 " +
                     (c.carpeta / "zonal.py").string() + " " + (c.carpeta / "zones.bin").string() + " " +
                     (c.carpeta / "val.bin").string() + " >/dev/null");
}
void TiraFilaVertexs(benchmark::State &state)
{
    for (auto _ : state)
        Escaneja("lin.arc", TIRAFILA_MOSTRES_VERTEXS, TF_20000, state);
}
} // namespace

BENCHMARK(TiraFilaPoligons)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(GdalPoligons)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(TiraFilaZonal)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(GdalNumpyZonal)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(TiraFilaVertexs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

KX_BENCHMARK_MAIN()

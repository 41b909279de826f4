// The SDE point import through the tests' stand-in client library: a generated layer of points
// with five attributes of mixed types (integer, text, double, small integer, date) imported by
// ImportaPuntsSDE into a ".pnt" with "T.dbf" and "T.rel"; against shapelib writing the same
// points and attributes as a shapefile (SHPWriteObject, DBFWrite...Attribute). Sizes: 250,000
// and 1,000,000 points. The same for areas: ImportaArcsPoligonsSDE into a ".pol" over its ".arc"
// with "P.dbf", against shapelib writing the same polygons (one ring of 32 vertices, a hole in
// every tenth) and attributes; 25,000 and 100,000 polygons. And a raster: ImportaRasterSDE of
// one 8-bit band of 2048 x 2048 and 8192 x 8192 cells served as tiles of 256 x 256 with masks
// (every pixel valid but the first of each tile), against numpy assembling the same tiles,
// masking and writing the raw rows (bench/sde_raster_bench.py).
#include "general/library_state.h"
#include "general/messages.h"
#include "general/strings.h"
#include "rel/layer_descriptor_sde.h"
#include "sde/sde_connection.h"
#include "sde/sde_layer_link.h"
#include "sde/sde_library.h"
#include "sde/sde_arc_import.h"
#include "sde/sde_point_import.h"
#include "sde/sde_raster_import.h"
#include "win32/paths.h"
#include "standin/sde_standin.h"
#include "startup/library_registrations.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The path is made absolute before its conversion. Callers that take c_str() of the result may use
// it only within the same expression, because the string is a temporary.
std::string W(const fs::path &p)
{
    return KxRutaAWindows(fs::absolute(p).string());
}

// The process number separates simultaneous runs. The path is fixed at the first call, so main
// removes the same folder that the benchmarks filled.
fs::path Carpeta()
{
    static fs::path c = fs::temp_directory_path() / ("kx_sde_bench_" + std::to_string(getpid()));
    return c;
}

// Puts a carriage return before each newline, so callers write plain "\n". Binary mode keeps the
// stream from translating line ends itself.
void EscriuText(const fs::path &p, const std::string &s)
{
    std::ofstream f(p, std::ios::binary);
    for (char c : s)
    {
        if (c == '\n') f << '\r';
        f << c;
    }
}

template <typename F> F Control(const char *nom)
{
    static void *h = nullptr;
    if (!h)
    {
        const std::string carpeta = KX_SDE_STANDIN_DIR;
        const fs::perms altres = fs::perms::group_write | fs::perms::others_write;
        // Only the write bits of group and others are removed, and the remaining permissions stay
        // as they were. This is done before the folder is handed to the SDE code and before the
        // library is loaded.
        fs::permissions(carpeta, altres, fs::perm_options::remove);
        for (const fs::directory_entry &e : fs::directory_iterator(carpeta))
            if (e.is_regular_file()) fs::permissions(e.path(), altres, fs::perm_options::remove);
        EstableixCarpetaBibliotequesSDE(carpeta.c_str());
        h = dlopen((carpeta + "/libsde.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) abort();
    }
    return reinterpret_cast<F>(dlsym(h, nom));
}

// The message tables and the suite's data folder, once.
void IniciaMissatges()
{
    static bool fet = false;
    if (fet) return;
    fet = true;
    fs::create_directories(Carpeta());
    const std::string programa = W(fs::path(KX_SOURCE_DIR) / "data" / "kx_test.exe");
    IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2 | 8);
    // The old string is released with free and the new one comes from strdup, so the global keeps
    // owning a block from malloc.
    free(DIRECTORI_PROGRAMA);
    DIRECTORI_PROGRAMA = strdup(W(fs::path(KX_SOURCE_DIR) / "data").c_str());
}

// The server's layer of n points (or areas) and its link in a folder of its own.
fs::path Prepara(int64_t n, bool arees = false)
{
    IniciaMissatges();
    // Joined by appending: GCC 12 at -O3 takes a literal put before a temporary string for an
    // overlapping copy.
    const fs::path d = Carpeta() / std::string(arees ? "a" : "n").append(std::to_string(n));
    fs::create_directories(d);
    // The reset comes first so that the layer of an earlier size does not remain beside the new
    // one. The credentials must agree with those written to con.sds below.
    Control<PFN_sdestub_reset>("sdestub_reset")();
    Control<PFN_sdestub_set_credentials>("sdestub_set_credentials")("gis", "5151", "db", "user", "");
    // The extent grows with n, a thousand shapes to a row: 250,000 points take 1000 by 251 units.
    // Areas are spaced ten times wider, so 100,000 of them take 10000 by 1010.
    Control<PFN_sdestub_add_layer>("sdestub_add_layer")(
        3, "GIS.GEN", "SHAPE", arees ? SE_AREA_TYPE_MASK : SE_POINT_TYPE_MASK, 0, 0, arees ? 10000 : 1000,
        static_cast<double>(n / 1000 + 1) * (arees ? 10 : 1), 0, 0);
    Control<PFN_sdestub_generate_attributes>("sdestub_generate_attributes")("GIS.GEN");
    if (arees)
        Control<PFN_sdestub_generate_polygons>("sdestub_generate_polygons")("GIS.GEN", "SHAPE",
                                                                            static_cast<int32_t>(n));
    else
        Control<PFN_sdestub_generate_layer>("sdestub_generate_layer")("GIS.GEN", "SHAPE",
                                                                      static_cast<int32_t>(n));
    EscriuText(d / "con.sds",
               "[SDE]\nServidor=gis\nInstancia=5151\nDatabase=db\nUsuari=user\nDesarContrasenya=0\n");
    // The link names con.sds without a path, so both files go into the same folder. Its Taula must
    // be the name under which the layer was added above.
    EscriuText(d / "gen.rel",
               "[VERSIO]\nVers=4\nSubVers=3\n[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n"
               "[TAULA_PRINCIPAL]\nvia=SDE\nNomFitxer=con.sds\nTaula=GIS.GEN\n");
    return d;
}

void BM_ImportaPuntsSDE(benchmark::State &state)
{
    const int64_t n = state.range(0);
    // The layer is generated before the loop, so its cost stays out of the measured time.
    const fs::path d = Prepara(n);
    for (auto _ : state)
    {
        CAPA_SDE capa;
        if (ObreCapaSDE(W(d / "gen.rel").c_str(), nullptr, 0, &capa) != 0)
        {
            state.SkipWithError("the layer did not open");
            break;
        }
        // The output name is set after ObreCapaSDE, which is given the descriptor uninitialised.
        CopiaCadenaLimitada(capa.NomFitxerSortida, W(d / "pts.pnt").c_str(), sizeof capa.NomFitxerSortida);
        const int r =
            ImportaPuntsSDE(&capa, 0, "plane", nullptr, 0, 0, 0, nullptr, nullptr, nullptr, 0, nullptr);
        // The connection goes back to the pool before the layer is closed, and the result is
        // tested only afterwards, so a failed import releases both as well.
        if (capa.Connexio.Connexio) AlliberaConnexioPoolSDE(&capa.Connexio);
        TancaCapaSDE(&capa);
        if (r != 0) state.SkipWithError("the import failed");
    }
    // The pool is closed once, after the loop, and this is also reached when the opening fails and
    // the loop breaks.
    TancaPoolConnexionsSDE();
    state.counters["points"] = static_cast<double>(n);
}

void BM_ShapelibPunts(benchmark::State &state)
{
    const int64_t n = state.range(0);
    const fs::path d = Carpeta() / ("shp" + std::to_string(n));
    fs::create_directories(d);
    for (auto _ : state)
    {
        SHPHandle shp = SHPCreate((d / "pts").c_str(), SHPT_POINT);
        DBFHandle dbf = DBFCreate((d / "pts").c_str());
        // The order of these calls fixes the field numbers 0 to 5 used in the writes below, so a
        // field added in the middle shifts those after it.
        DBFAddField(dbf, "ID_GRAFIC", FTInteger, 20, 0);
        DBFAddField(dbf, "ID", FTInteger, 10, 0);
        DBFAddField(dbf, "NAME", FTString, 12, 0);
        DBFAddField(dbf, "VAL", FTDouble, 15, 3);
        DBFAddField(dbf, "CLS", FTInteger, 4, 0);
        DBFAddField(dbf, "BUILT", FTString, 23, 0);
        for (int64_t i = 1; i <= n; i++)
        {
            // Points fill a grid a thousand wide: i = 1234 gives x = 234 and y = 1.
            const double x = static_cast<double>(i % 1000), y = static_cast<double>(i / 1000);
            SHPObject *o = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
            const int k = SHPWriteObject(shp, -1, o);
            SHPDestroyObject(o);
            const std::string nom = std::string("P").append(std::to_string(i % 1000));
            // ID_GRAFIC counts from 0 and ID from 1.
            DBFWriteIntegerAttribute(dbf, k, 0, static_cast<int>(i - 1));
            DBFWriteIntegerAttribute(dbf, k, 1, static_cast<int>(i));
            DBFWriteStringAttribute(dbf, k, 2, nom.c_str());
            DBFWriteDoubleAttribute(dbf, k, 3, static_cast<double>(i) * 0.5);
            DBFWriteIntegerAttribute(dbf, k, 4, static_cast<int>(i % 7));
            // The text has 23 characters, exactly the width of the BUILT field.
            DBFWriteStringAttribute(dbf, k, 5, "01-01-2020 00:00:00.000");
        }
        // Closing belongs to the measured work, because shapelib completes the headers and writes
        // pending records at that point.
        DBFClose(dbf);
        SHPClose(shp);
    }
    state.counters["points"] = static_cast<double>(n);
}

void BM_ImportaPoligonsSDE(benchmark::State &state)
{
    const int64_t n = state.range(0);
    const fs::path d = Prepara(n, true);
    // Replaces the link written by Prepara with one that adds AssociatRel=ID. It has to be in
    // place before the loop opens the layer.
    EscriuText(d / "gen.rel",
               "[VERSIO]\nVers=4\nSubVers=3\n[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n"
               "[TAULA_PRINCIPAL]\nvia=SDE\nNomFitxer=con.sds\nTaula=GIS.GEN\nAssociatRel=ID\n");
    for (auto _ : state)
    {
        CAPA_SDE capa;
        if (ObreCapaSDE(W(d / "gen.rel").c_str(), nullptr, 0, &capa) != 0)
        {
            state.SkipWithError("the layer did not open");
            break;
        }
        CopiaCadenaLimitada(capa.NomFitxerSortida, W(d / "pol.pol").c_str(), sizeof capa.NomFitxerSortida);
        capa.ReservaEspaiPol = capa.ReservaEspaiArc = 1;
        const int r = ImportaArcsPoligonsSDE(&capa, 0, 1, "plane", 0, nullptr, 0, 0, 0, nullptr, nullptr,
                                             nullptr, 0, nullptr);
        if (capa.Connexio.Connexio) AlliberaConnexioPoolSDE(&capa.Connexio);
        TancaCapaSDE(&capa);
        if (r != 0) state.SkipWithError("the import failed");
    }
    TancaPoolConnexionsSDE();
    state.counters["polygons"] = static_cast<double>(n);
}

void BM_ShapelibPoligons(benchmark::State &state)
{
    const int64_t n = state.range(0);
    const fs::path d = Carpeta() / ("shpa" + std::to_string(n));
    fs::create_directories(d);
    const double pi = 3.14159265358979323846;
    for (auto _ : state)
    {
        SHPHandle shp = SHPCreate((d / "pol").c_str(), SHPT_POLYGON);
        DBFHandle dbf = DBFCreate((d / "pol").c_str());
        DBFAddField(dbf, "ID_GRAFIC", FTInteger, 10, 0);
        DBFAddField(dbf, "AREA", FTDouble, 20, 6);
        DBFAddField(dbf, "ID", FTInteger, 10, 0);
        DBFAddField(dbf, "NAME", FTString, 12, 0);
        DBFAddField(dbf, "VAL", FTDouble, 15, 3);
        DBFAddField(dbf, "CLS", FTInteger, 4, 0);
        DBFAddField(dbf, "BUILT", FTString, 23, 0);
        // Declared outside the loop over polygons: clear keeps the capacity, so the vectors stop
        // allocating after the first few shapes.
        std::vector<double> x, y;
        for (int64_t i = 1; i <= n; i++)
        {
            // Centres are 10 units apart and the radius is 4, so neighbouring polygons never
            // touch: i = 12345 gives the centre (3450, 120).
            const double cx = 10.0 * static_cast<double>(i % 1000), cy = 10.0 * static_cast<double>(i / 1000);
            x.clear();
            y.clear();
            for (int k = 0; k <= 32; k++)
            {
                // The negative angle makes the outer ring clockwise, as shapefiles require. Taking
                // k % 32 gives point 32 the angle of point 0, so the ring closes on identical
                // coordinates, which the sine of a full turn would not guarantee.
                const double a = -2 * pi * (k % 32) / 32;
                x.push_back(cx + 4 * cos(a));
                y.push_back(cy + 4 * sin(a));
            }
            // The second part starts after the 33 points of the outer ring. With parts = 1 that
            // entry is not used.
            int inicis[2] = {0, 33}, parts = 1;
            if (i % 10 == 0)
            {
                parts = 2;
                // A square of 2 by 2 units, anticlockwise as a hole must be and well inside the
                // ring of radius 4. Its five points bring the shape to 38.
                for (const auto &p : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}})
                {
                    x.push_back(cx + p.first);
                    y.push_back(cy + p.second);
                }
            }
            SHPObject *o = SHPCreateObject(SHPT_POLYGON, -1, parts, inicis, nullptr,
                                           static_cast<int>(x.size()), x.data(), y.data(), nullptr, nullptr);
            const int k = SHPWriteObject(shp, -1, o);
            SHPDestroyObject(o);
            const std::string nom = std::string("P").append(std::to_string(i % 1000));
            DBFWriteIntegerAttribute(dbf, k, 0, static_cast<int>(i));
            // A constant instead of a computed area: the ring alone covers about 49.94 units, and
            // the hole is not subtracted.
            DBFWriteDoubleAttribute(dbf, k, 1, 50.0);
            DBFWriteIntegerAttribute(dbf, k, 2, static_cast<int>(i));
            DBFWriteStringAttribute(dbf, k, 3, nom.c_str());
            DBFWriteDoubleAttribute(dbf, k, 4, static_cast<double>(i) * 0.5);
            DBFWriteIntegerAttribute(dbf, k, 5, static_cast<int>(i % 7));
            DBFWriteStringAttribute(dbf, k, 6, "01-01-2020 00:00:00.000");
        }
        DBFClose(dbf);
        SHPClose(shp);
    }
    state.counters["polygons"] = static_cast<double>(n);
}
// A raster of one 8-bit band of n x n cells in tiles of 256 x 256, every tile with a mask.
void BM_ImportaRasterSDE(benchmark::State &state)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    IniciaMissatges();
    const fs::path d = Carpeta() / std::string("r").append(std::to_string(n));
    fs::create_directories(d);
    // The calls build a chain and each refers to the one before: column 7 holds raster 3, which
    // holds band 30, which gets the mask. RasterId in r.rel must name the same raster 3.
    Control<PFN_sdestub_reset>("sdestub_reset")();
    Control<PFN_sdestub_set_credentials>("sdestub_set_credentials")("gis", "5151", "db", "user", "");
    Control<PFN_sdestub_add_raster_column>("sdestub_add_raster_column")(7, "GIS.ORTO", "RASTER", "");
    Control<PFN_sdestub_set_raster_column_srid>("sdestub_set_raster_column_srid")(7, 25831);
    Control<PFN_sdestub_add_raster>("sdestub_add_raster")(7, 3, "bench");
    // The envelope spans n - 1 units, the distance between the first and last cell centres when
    // cells are one unit wide: 0 to 2047 for 2048 cells.
    const SE_ENVELOPE e{0, 0, static_cast<double>(n - 1), static_cast<double>(n - 1)};
    // Both sizes are multiples of 256, so there are no partial tiles: 64 tiles for 2048 cells a
    // side and 1024 for 8192.
    Control<PFN_sdestub_add_band>("sdestub_add_band")(3, 30, 1, "b", SE_PIXEL_TYPE_8BIT_U, n, n, 256, 256, 0, &e, 0,
                                                      0, 0);
    Control<PFN_sdestub_set_band_mask>("sdestub_set_band_mask")(30, 1);
    EscriuText(d / "con.sds", "[SDE]\nServidor=gis\nInstancia=5151\nDatabase=db\nUsuari=user\nDesarContrasenya=0\n");
    EscriuText(d / "r.rel", "[VERSIO]\nVers=4\nSubVers=3\n[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n"
                            "[ATTRIBUTE_DATA]\nvia=SDE\nNomFitxer=con.sds\nTaula=GIS.ORTO\nRasterId=3\n");
    for (auto _ : state)
    {
        CAPA_SDE capa;
        if (ObreCapaSDE(W(d / "r.rel").c_str(), nullptr, 0, &capa) != 0)
        {
            state.SkipWithError("the layer did not open");
            break;
        }
        CopiaCadenaLimitada(capa.NomFitxerSortida, W(d / "orto.img").c_str(), sizeof capa.NomFitxerSortida);
        const int r = ImportaRasterSDE(&capa, nullptr, nullptr, nullptr, 0);
        if (capa.Connexio.Connexio) AlliberaConnexioPoolSDE(&capa.Connexio);
        TancaCapaSDE(&capa);
        if (r != 0) state.SkipWithError("the import failed");
    }
    TancaPoolConnexionsSDE();
    // The cast applies before the product, which is therefore computed in double. In int32_t it
    // would overflow from n = 46341.
    state.counters["cells"] = static_cast<double>(n) * n;
}
} // namespace

// One iteration per size: each case imports or writes its data once, so the figure is a single run
// and not an average.
BENCHMARK(BM_ImportaRasterSDE)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportaPoligonsSDE)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShapelibPoligons)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportaPuntsSDE)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShapelibPunts)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Written out instead of using the library's macro, because the registrations must precede the
// benchmarks and the folder must be removed after them.
int main(int argc, char **argv)
{
    KxRegistraOperacionsBiblioteca();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // The overload with an error code does not throw on a file system error, so a folder that
    // cannot be removed does not change the exit status.
    fs::remove_all(Carpeta(), ec);
    return 0;
}

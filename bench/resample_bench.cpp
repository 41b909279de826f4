// Band resampling of a square float IMG (8192 x 8192 unless told otherwise), one run per process,
// so that whole commands can be timed side by side with gdalwarp on the same raw data:
//
//   resample_bench prepara DIR [COSTAT]   writes DIR/font.img and its ENVI header DIR/font.hdr
//   resample_bench graella fina|zona [COSTAT]
//                                         prints the output grid as gdalwarp's -te and -ts
//   resample_bench fina|zona near|bilinear|cubic DIR [PAS]
//                                         resamples DIR/font.img (its side taken from its size)
//                                         into DIR/sortida.img
//
// "fina": onto a grid of cells of 0.8 times the source's over the source extent (a finer grid
// whose centres are shifted against the source's), by the linear mapping. "zona": from UTM zone
// 30 into zone 31 (ETRS89), 10 m cells over the transformed extent, with a control grid every
// PAS cells (default 16). The source lies on 10 m cells from (700000, 4950000), next to the zone
// edge.
#include "general/library_state.h"
#include "img/band_resampling.h"
#include "img/img_rows.h"
#include "refsys/refsys_object.h"
#include "refsys/refsys_tables.h"
#include "refsys/transformations.h"
#include "startup/library_registrations.h"
#include "win32/paths.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The side of the source in cells.
int32_t COSTAT = 8192;
constexpr double MIN_X = 700000, MIN_Y = 4950000, CELLA = 10;

std::string Windows(const fs::path &p)
{
    return KxRutaAWindows(fs::absolute(p).string());
}

int Prepara(const fs::path &carpeta)
{
    fs::create_directories(carpeta);
    FILE *f = fopen((carpeta / "font.img").c_str(), "wb");
    if (!f) return 1;
    std::vector<float> fila(COSTAT);
    uint32_t llavor = 12345;
    for (int32_t r = 0; r < COSTAT; r++)
    {
        for (int32_t c = 0; c < COSTAT; c++)
        {
            llavor = llavor * 1664525u + 1013904223u;
            fila[c] = static_cast<float>(1000.0 + 300.0 * std::sin(c * 0.003) * std::cos(r * 0.002) +
                                         (llavor >> 24) * 0.1);
        }
        if (fwrite(fila.data(), sizeof(float), COSTAT, f) != static_cast<size_t>(COSTAT)) return 1;
    }
    fclose(f);
    std::ofstream h(carpeta / "font.hdr");
    h << "ENVI\nsamples = " << COSTAT << "\nlines = " << COSTAT
      << "\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\ndata type = 4\ninterleave = bsq\n"
         "byte order = 0\nmap info = {UTM, 1, 1, "
      << MIN_X << ", " << MIN_Y + COSTAT * CELLA << ", " << CELLA << ", " << CELLA
      << ", 30, North, WGS-84}\ncoordinate system string = {PROJCS[\"ETRS89 / UTM zone 30N\","
         "GEOGCS[\"ETRS89\",DATUM[\"European_Terrestrial_Reference_System_1989\",SPHEROID[\"GRS 1980\","
         "6378137,298.257222101]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],"
         "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"latitude_of_origin\",0],PARAMETER["
         "\"central_meridian\",-3],PARAMETER[\"scale_factor\",0.9996],PARAMETER[\"false_easting\",500000],"
         "PARAMETER[\"false_northing\",0],UNIT[\"metre\",1]]}\n";
    return h ? 0 : 1;
}

struct GRAELLA
{
    double min_x, max_x, min_y, max_y, cella;
    int32_t columnes, files;
};

// The output grid of each case, fitted as the resampling fits it.
GRAELLA Graella(bool zona, const TRANSFORMACIO_SR *t)
{
    GRAELLA g{MIN_X, MIN_X + COSTAT * CELLA, MIN_Y, MIN_Y + COSTAT * CELLA, zona ? CELLA : CELLA * 4 / 5, 0,
              0};
    if (zona)
    {
        ENVOLUPANT env = {g.min_x, g.max_x, g.min_y, g.max_y};
        TransformaEnvolupantSistRef(t, &env, TRANSF_PUNT_DIRECTA);
        g.min_x = std::floor(env.MinX / CELLA) * CELLA;
        g.max_y = std::ceil(env.MaxY / CELLA) * CELLA;
        g.max_x = std::ceil(env.MaxX / CELLA) * CELLA;
        g.min_y = std::floor(env.MinY / CELLA) * CELLA;
    }
    g.columnes = static_cast<int32_t>(std::llround((g.max_x - g.min_x) / g.cella));
    g.files = static_cast<int32_t>(std::llround((g.max_y - g.min_y) / g.cella));
    return g;
}

struct SISTEMES
{
    SISTEMA_REFERENCIA *z30 = nullptr, *z31 = nullptr;
    TRANSFORMACIO_SR *t = nullptr;
    ~SISTEMES()
    {
        AlliberaTransformacioSistRef(t);
        AlliberaSistemaReferencia(z30);
        AlliberaSistemaReferencia(z31);
    }
};

bool CreaSistemes(SISTEMES *s)
{
    DIRECTORI_PROGRAMA = strdup(KxRutaAWindows(KX_SOURCE_DIR "/data").c_str());
    s->z30 = CreaSistemaReferencia("UTM-30N-ETRS89", nullptr, nullptr, 1);
    s->z31 = CreaSistemaReferencia("UTM-31N-ETRS89", nullptr, nullptr, 1);
    if (!s->z30 || !s->z31) return false;
    s->t = CreaTransformacioSistRef(s->z30, s->z31, TRANSF_SR_DIRECTA | TRANSF_SR_INVERSA);
    return s->t != nullptr;
}

int Us()
{
    fprintf(stderr, "use: resample_bench prepara DIR [COSTAT] | graella fina|zona [COSTAT] | fina|zona "
                    "near|bilinear|cubic DIR [PAS]\n");
    return 2;
}
} // namespace

// The side given as an argument (0 when it is not a side).
int32_t Costat(const char *text)
{
    const long c = strtol(text, nullptr, 10);
    return c >= 16 && c <= 32768 ? static_cast<int32_t>(c) : 0;
}

int main(int argc, char **argv)
{
    KxRegistraOperacionsBiblioteca();
    if (argc < 3) return Us();
    const bool prepara = strcmp(argv[1], "prepara") == 0, graella = strcmp(argv[1], "graella") == 0;
    if ((prepara || graella) && argc == 4 && (COSTAT = Costat(argv[3])) == 0) return Us();
    if (prepara) return Prepara(argv[2]);
    if (!graella)
    {
        if (argc < 4) return Us();
        // The side of the prepared source, from its size.
        std::error_code ec;
        const uintmax_t bytes = fs::file_size(fs::path(argv[3]) / "font.img", ec);
        if (ec) return Us();
        COSTAT = static_cast<int32_t>(std::llround(std::sqrt(static_cast<double>(bytes / 4))));
    }
    const bool zona = strcmp(argv[graella ? 2 : 1], "zona") == 0;
    SISTEMES s;
    if (zona && !CreaSistemes(&s)) return 1;
    const GRAELLA g = Graella(zona, s.t);
    if (graella)
    {
        printf("-te %.3f %.3f %.3f %.3f -ts %d %d\n", g.min_x, g.min_y, g.max_x, g.max_y, g.columnes, g.files);
        return 0;
    }
    if (argc < 4) return Us();
    int32_t metode = strcmp(argv[2], "near") == 0 ? 0 : strcmp(argv[2], "bilinear") == 0 ? 1 : 2;
    const fs::path carpeta = argv[3];
    const uint32_t pas = argc > 4 ? static_cast<uint32_t>(atoi(argv[4])) : 16;
    uint8_t te_nodata = 0;
    double nodata = 0;
    return RemostrejaBanda(Windows(carpeta / "font.img").c_str(), MIN_X, MIN_X + COSTAT * CELLA, MIN_Y,
                           MIN_Y + COSTAT * CELLA, CELLA, CELLA, COSTAT, COSTAT, COSTAT * 4, 4, 4, 0, 0,
                           Windows(carpeta / "sortida.img").c_str(), g.min_x, g.max_x, g.min_y, g.max_y, g.cella,
                           g.cella, 0, 0, g.columnes * 4, 4, &te_nodata, &nodata, zona ? s.t : nullptr, pas, 75,
                           metode, 0);
}

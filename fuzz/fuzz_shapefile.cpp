// A shapefile as a user hands it over: the input is the lengths of the ".shp", ".shx" and ".dbf"
// (three u32, little-endian), those files, and the rest the ".prj", written beside each other and
// imported into the layer of its shape type. Besides the sanitizers: a failed import leaves no
// file under the result's name.
#include "fuzz_support.h"

#include "general/ini_cache.h"
#include "shp/shapefile_import.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{
uint32_t U32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    ReiniciaCacheINI();
    if (mida < 12) return 0;
    uint64_t n[3] = {U32(dades), U32(dades + 4), U32(dades + 8)};
    if (n[0] + n[1] + n[2] > mida - 12) return 0;
    const std::string carpeta = kxfuzz::CarpetaNeta("shp");
    const uint8_t *p = dades + 12;
    const char *ext[3] = {".shp", ".shx", ".dbf"};
    for (int i = 0; i < 3; i++)
    {
        if (!kxfuzz::EscriuFitxer(carpeta + "/capa" + ext[i], p, n[i])) return 0;
        p += n[i];
    }
    if (!kxfuzz::EscriuFitxer(carpeta + "/capa.prj", p, mida - static_cast<size_t>(p - dades))) return 0;

    std::string shp = kxfuzz::Windows(carpeta + "/capa"), res = kxfuzz::Windows(carpeta + "/res");
    CAPA_SHAPEFILE capa{};
    capa.nom_shapefile = shp.data();
    capa.nom_resultat = strdup(res.c_str());
    capa.escala = 1.0;
    int r = ConverteixShapefileATopologia(&capa, dades[0] & 1, dades[4] & 1, nullptr);
    free(capa.nom_resultat);
    if (r != 0)
        for (const auto &e : std::filesystem::directory_iterator(carpeta))
            KX_FUZZ_COMPROVA(e.path().filename().string().rfind("res", 0) != 0);
    return 0;
}

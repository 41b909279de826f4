// OGC Styled Layer Descriptor files as a user hands them over beside a shapefile: the input (after
// its first byte, which picks the kind of the new layer: points, arcs or polygons) is the style
// document of the shapefile "capa", imported into the symbolisation of the new layer: the keys
// of its ".rel" and the small classification tables beside it. Besides the sanitizers: nothing is
// written outside the layer's folder, and the ".rel" written can be read back by the INI layer.
#include "fuzz_support.h"

#include "docrel/sld_import.h"
#include "general/ini.h"
#include "general/ini_cache.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    ReiniciaCacheINI();
    if (mida < 1) return 0;
    static const char *const kExtensions[] = {".pnt", ".arc", ".pol"};
    static const char kLletres[] = {'T', 'A', 'P'};
    const int tipus = dades[0] % 3;
    const std::string carpeta = kxfuzz::CarpetaNeta("sld");
    const std::string sld = carpeta + "/capa.sld";
    if (!kxfuzz::EscriuFitxer(sld, dades + 1, mida - 1)) return 0;
    const std::string capa = carpeta + "/sortida/capa";
    kxfuzz::CarpetaNeta("sld/sortida");
    const std::string fora = kxfuzz::InstantaniaCarpeta(kxfuzz::Carpeta(), "sld");

    const std::string nom_sld = kxfuzz::Windows(sld), nom_shp = kxfuzz::Windows(carpeta + "/capa"),
                      nom_capa = kxfuzz::Windows(capa);
    CONVERSIO_SHP c{kExtensions[tipus], nom_shp.c_str(), nom_capa.c_str(), nom_sld.c_str()};
    ImportaEstilSLD(&c);
    // Everything written went beside the layer: the rest of the private folder is untouched.
    KX_FUZZ_COMPROVA(kxfuzz::InstantaniaCarpeta(kxfuzz::Carpeta(), "sld") == fora);
    ReiniciaCacheINI();
    const std::string rel = kxfuzz::Windows(capa + kLletres[tipus] + ".rel");
    std::vector<char> buffer(1 << 14);
    LlegeixCadenaINI(nullptr, nullptr, "", buffer.data(), buffer.size(), rel.c_str());
    ReiniciaCacheINI();
    return 0;
}

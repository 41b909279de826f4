// A ".prj" as a user hands it over: the input is the file, whose reference system is recognised.
#include "fuzz_support.h"

#include "shp/shapefile_prj.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    const std::string carpeta = kxfuzz::CarpetaNeta("prj");
    const std::string prj = carpeta + "/a.prj";
    if (!kxfuzz::EscriuFitxer(prj, dades, mida)) return 0;
    char id[MIDA_ID_SIST_REF_PRJ];
    if (DonaSistRefDePrj(kxfuzz::Windows(prj).c_str(), id)) KX_FUZZ_COMPROVA(strlen(id) < sizeof id);
    char valor[64];
    CercaParametrePrj(kxfuzz::Windows(prj).c_str(), "central_meridian", valor, sizeof valor);
    KX_FUZZ_COMPROVA(strlen(valor) < sizeof valor);
    return 0;
}

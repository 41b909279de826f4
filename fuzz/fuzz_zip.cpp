// ".kxzx" (zip) packages as a user hands them over: listed, then unpacked into a fresh target
// folder, with and without the package parts (chosen by the parity of the input's size). Nothing
// may change outside the target folder.
#include "fuzz_support.h"

#include "kxz/directory.h"
#include "kxz/kxz.h"
#include "kxz/unzip.h"

#include <unzip.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    ReiniciaEstatKXZ();
    const std::string carpeta = kxfuzz::CarpetaNeta("zip");
    const std::string paquet = carpeta + "/p.kxzx";
    if (!kxfuzz::EscriuFitxer(paquet, dades, mida)) return 0;
    const std::string nom = kxfuzz::Windows(paquet);
    const std::string desti = kxfuzz::CarpetaNeta("zip/desti");
    const std::string abans = kxfuzz::InstantaniaCarpeta(kxfuzz::Carpeta(), "zip/desti");

    unzFile zip = ObrePaquetZipKXZ(nom.c_str());
    if (zip)
    {
        int32_t mapa = -1;
        uint32_t capes = 0;
        DIRECTORI_KXZ *d =
            LlegeixDirectoriZip(zip, nom.c_str(), kxfuzz::Windows(desti).c_str(), &mapa, &capes);
        AlliberaDirectoriKXZ(d);
        unzClose(zip);
    }
    DIRECTORI_KXZ *d = DescomprimeixPaquetZip(kxfuzz::Windows(desti).c_str(), nom.c_str(), mida & 1u, nullptr,
                                              nullptr, nullptr, nullptr);
    AlliberaDirectoriKXZ(d);
    KX_FUZZ_COMPROVA(kxfuzz::InstantaniaCarpeta(kxfuzz::Carpeta(), "zip/desti") == abans);
    return 0;
}

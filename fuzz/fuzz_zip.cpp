// ".kxzx" (zip) packages as a user hands them over: listed, then unpacked with and without the
// package parts (chosen by the parity of the input's size) into a fresh target folder that holds
// links of every kind (kxfuzz::CarpetaAmbEnllacos), given in Windows form or as a POSIX path (the
// next bit of the size), and whose folder "x" becomes a link out of it once the first member is
// done. Nothing may change outside the target folder, the files' modes and the links' texts
// included.
#include "fuzz_support.h"

#include "kxz/directory.h"
#include "kxz/kxz.h"
#include "kxz/unzip.h"

#include <unzip.h>

#include <cstring>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    ReiniciaEstatKXZ();
    const std::string carpeta = kxfuzz::CarpetaNeta("zip");
    const std::string paquet = carpeta + "/p.kxzx";
    if (!kxfuzz::EscriuFitxer(paquet, dades, mida)) return 0;
    const std::string nom = kxfuzz::Windows(paquet);
    const std::string desti = kxfuzz::CarpetaAmbEnllacos("zip/desti");
    const std::string forma = (mida & 2u) ? desti : kxfuzz::Windows(desti);
    const std::string abans = kxfuzz::InstantaniaAmbModes(kxfuzz::Carpeta(), "zip/desti");

    unzFile zip = ObrePaquetZipKXZ(nom.c_str());
    if (zip)
    {
        int32_t mapa = -1;
        uint32_t capes = 0;
        DIRECTORI_KXZ *d = LlegeixDirectoriZip(zip, nom.c_str(), forma.c_str(), &mapa, &capes);
        AlliberaDirectoriKXZ(d);
        unzClose(zip);
    }
    kxfuzz::CANVI_CARPETA canvi{desti + "/x", desti + "_fora"};
    DIRECTORI_KXZ *d = DescomprimeixPaquetZip(forma.c_str(), nom.c_str(), mida & 1u, &canvi, kxfuzz::CanviaCarpetaEnAcabarMembre,
                                              nullptr, nullptr);
    AlliberaDirectoriKXZ(d);
    KX_FUZZ_COMPROVA(kxfuzz::InstantaniaAmbModes(kxfuzz::Carpeta(), "zip/desti") == abans);
    return 0;
}

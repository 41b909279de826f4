// KXZ packages as a user hands them over: unpacked in every path mode into a fresh target folder
// that holds links of every kind (to its own folders, to itself, out of it, one beside a folder of
// its name but for its case: kxfuzz::CarpetaAmbEnllacos), given in Windows form or as a POSIX
// path, and whose folder "x" becomes a link out of it once the first member is done (a second
// process writing into the target). After each unpacking nothing may have changed outside the
// target folder: the rest of the private folder (the folder the links lead to, drive C:, the UNC
// root, the current folder, the temporary folder, the registry) is compared with what it held
// before, the files' modes and the links' texts included.
#include "fuzz_support.h"

#include "kxz/directory.h"
#include "kxz/kxz.h"
#include "kxz/unpack.h"

#include <cstring>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    ReiniciaEstatKXZ();
    const std::string carpeta = kxfuzz::CarpetaNeta("kxz");
    const std::string paquet = carpeta + "/p.kxz";
    if (!kxfuzz::EscriuFitxer(paquet, dades, mida)) return 0;
    for (uint8_t mode = MODE_CAMI_SEGUR; mode <= MODE_CAMI_FIX; mode++)
    {
        const std::string desti = kxfuzz::CarpetaAmbEnllacos("kxz/desti");
        const bool posix = ((mode + mida) & 1) != 0;
        const std::string abans = kxfuzz::InstantaniaAmbModes(kxfuzz::Carpeta(), "kxz/desti");
        kxfuzz::CANVI_CARPETA canvi{desti + "/x", desti + "_fora"};
        DIRECTORI_KXZ *d = DescomprimeixPaquet(posix ? desti.c_str() : kxfuzz::Windows(desti).c_str(),
                                               kxfuzz::Windows(paquet).c_str(), mode, 0, &canvi,
                                               kxfuzz::CanviaCarpetaEnAcabarMembre, nullptr, nullptr, nullptr, nullptr);
        AlliberaDirectoriKXZ(d);
        KX_FUZZ_COMPROVA(kxfuzz::InstantaniaAmbModes(kxfuzz::Carpeta(), "kxz/desti") == abans);
    }
    return 0;
}

// KXZ packages as a user hands them over: unpacked into a fresh target folder in every path mode.
// After each unpacking nothing may have changed outside the target folder: the rest of the
// private folder (drive C:, the UNC root, the current folder, the temporary folder, the
// registry) is compared with what it held before.
#include "fuzz_support.h"

#include "kxz/directory.h"
#include "kxz/kxz.h"
#include "kxz/unpack.h"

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
        const std::string desti = kxfuzz::CarpetaNeta("kxz/desti");
        const std::string abans = kxfuzz::InstantaniaCarpeta(kxfuzz::Carpeta(), "kxz/desti");
        DIRECTORI_KXZ *d =
            DescomprimeixPaquet(kxfuzz::Windows(desti).c_str(), kxfuzz::Windows(paquet).c_str(), mode, 0,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        AlliberaDirectoriKXZ(d);
        KX_FUZZ_COMPROVA(kxfuzz::InstantaniaCarpeta(kxfuzz::Carpeta(), "kxz/desti") == abans);
    }
    return 0;
}

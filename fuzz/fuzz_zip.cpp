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

namespace
{
// Replaces the target's folder "x" by a link out of the target at the end of the first member.
struct CANVI
{
    std::string carpeta, cap_a;
    bool fet = false;
};

int CanviaCarpeta(const char *text, uint32_t, uint32_t, void *dades)
{
    CANVI *c = static_cast<CANVI *>(dades);
    if (c->fet || !text || strcmp(text, "*") != 0) return 0;
    c->fet = true;
    std::error_code ec;
    std::filesystem::rename(c->carpeta, c->carpeta + ".apartada", ec);
    std::filesystem::create_directory_symlink(c->cap_a, c->carpeta, ec);
    return 0;
}
} // namespace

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
    CANVI canvi{desti + "/x", desti + "_fora"};
    DIRECTORI_KXZ *d = DescomprimeixPaquetZip(forma.c_str(), nom.c_str(), mida & 1u, &canvi, CanviaCarpeta,
                                              nullptr, nullptr);
    AlliberaDirectoriKXZ(d);
    KX_FUZZ_COMPROVA(kxfuzz::InstantaniaAmbModes(kxfuzz::Carpeta(), "zip/desti") == abans);
    return 0;
}

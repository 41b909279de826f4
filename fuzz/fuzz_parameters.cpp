// The suite's parameter file "KeraXon.par" as a user hands it over: every part of the settings read
// into the record, which is then copied and released. Besides the sanitizers: every text of the
// record ends inside its buffer, the favourite-collection folders are all there, and the copy is
// the same as the record it was made from.
#include "fuzz_support.h"

#include "general/ini_cache.h"
#include "settings/parameter_file.h"
#include "general/windows_wrappers.h"

#include <cstring>
#include <string>

namespace
{
template <size_t N> bool Acabat(const char (&text)[N])
{
    return memchr(text, '\0', N) != nullptr;
}

void ComprovaRecord(const PARAMETRES_GENERALS &p)
{
    KX_FUZZ_COMPROVA(Acabat(p.PaginaHTM_AlternativaPresentacio));
    KX_FUZZ_COMPROVA(Acabat(p.PlantillaVerticUsuari) && Acabat(p.PlantillaHoritzUsuari));
    KX_FUZZ_COMPROVA(Acabat(p.cfg_corporativa) && Acabat(p.msg_queixa_grup) && Acabat(p.info_grup));
    KX_FUZZ_COMPROVA(Acabat(p.path_log) && Acabat(p.RefSystem) && Acabat(p.RefUnits));
    KX_FUZZ_COMPROVA(Acabat(p.RefSystemScreen) && Acabat(p.RefUnitsScreen));
    KX_FUZZ_COMPROVA(Acabat(p.unitat_longitud) && Acabat(p.unitat_area));
    KX_FUZZ_COMPROVA(Acabat(p.LastBatName) && Acabat(p.LastPSName));
    KX_FUZZ_COMPROVA(Acabat(p.PlantillaObligatoriUsu) && Acabat(p.IdiomaMostrar));
    for (uint32_t i = 0; i < p.nCollecDir; i++)
        KX_FUZZ_COMPROVA(p.CollecDir && p.CollecDir[i]);
}

bool Iguals(const char *a, const char *b)
{
    return (!a && !b) || (a && b && strcmp(a, b) == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    ReiniciaCacheINI();
    const std::string carpeta = kxfuzz::CarpetaNeta("parameters");
    const std::string cami = carpeta + "/KeraXon.par";
    if (!kxfuzz::EscriuFitxer(cami, dades, mida)) return 0;
    const std::string nom = kxfuzz::Windows(cami);

    for (int part : {PART_PARAMETRES_TOTS, PART_PARAMETRES_LAST_BAT, PART_PARAMETRES_COLLECCIONS,
                     PART_PARAMETRES_LAST_PS})
    {
        PARAMETRES_GENERALS p{};
        if (IniciaParametresGenerals(&p) != 1) continue;
        LlegeixFitxerParametres(nom.c_str(), &p, part, static_cast<uint8_t>(part & 1), VERSIO_WIN7);
        ComprovaRecord(p);
        PARAMETRES_GENERALS copia{};
        if (CopiaParametresGenerals(&p, &copia) == 0)
        {
            KX_FUZZ_COMPROVA(copia.nCollecDir == p.nCollecDir);
            for (uint32_t i = 0; i < p.nCollecDir; i++)
                KX_FUZZ_COMPROVA(Iguals(copia.CollecDir[i], p.CollecDir[i]));
            KX_FUZZ_COMPROVA(Iguals(copia.ImgDir, p.ImgDir) && Iguals(copia.PalDir, p.PalDir));
            KX_FUZZ_COMPROVA(strcmp(copia.RefSystem, p.RefSystem) == 0);
            AlliberaParametresGenerals(&copia);
        }
        AlliberaParametresGenerals(&p);
    }
    ReiniciaParametresGenerals();
    ReiniciaCacheINI();
    return 0;
}

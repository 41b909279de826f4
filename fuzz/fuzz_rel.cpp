// ".rel" metadata files as a user hands them over: the input (after its first byte, which picks the
// kind of layer the name stands for: points, arcs, polygons, raster or table) is read section by
// section into a metadata record, without and with its tables and parents; a record read whole is
// written to another folder and read again. Besides the sanitizers: what was written from a
// usable record is read again as usable. (A record read without its tables is not written back:
// it lacks what the writer needs of a raster's bands.)
#include "fuzz_support.h"

#include "general/ini_cache.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    ReiniciaCacheINI();
    if (mida < 1) return 0;
    static const char *const kNoms[] = {"capaT.rel", "capaA.rel", "capaP.rel", "capaI.rel", "taula.rel"};
    const char *fitxer = kNoms[dades[0] % 5];
    const std::string carpeta = kxfuzz::CarpetaNeta("rel");
    const std::string cami = carpeta + "/" + fitxer;
    if (!kxfuzz::EscriuFitxer(cami, dades + 1, mida - 1)) return 0;
    const std::string nom = kxfuzz::Windows(cami);

    for (uint32_t flags : {uint32_t{LLEGEIX_MD_SENSE_TAULES | LLEGEIX_MD_SENSE_PARES}, uint32_t{0}})
    {
        METADADES_CAPA *md = nullptr;
        const uint32_t llegit = LlegeixMetaDades(nom.c_str(), &md, nullptr, flags);
        if (md && !(llegit & MD_LLEGIDA_NO_USABLE) && flags == 0)
        {
            const std::string desti = kxfuzz::CarpetaNeta("rel_copia") + "/" + fitxer;
            const std::string nom_desti = kxfuzz::Windows(desti);
            const uint32_t desat = DesaMetaDades(nom_desti.c_str(), md, nullptr, nullptr, DESA_MD_NOMES_REL4);
            if (desat == 0)
            {
                METADADES_CAPA *altra = nullptr;
                const uint32_t rellegit = LlegeixMetaDades(nom_desti.c_str(), &altra, nullptr, flags);
                KX_FUZZ_COMPROVA(!(rellegit & MD_LLEGIDA_NO_USABLE));
                AlliberaMetaDades(altra);
            }
        }
        AlliberaMetaDades(md);
        ReiniciaCacheINI();
    }
    return 0;
}

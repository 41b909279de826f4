// NLAPS headers imported into band 0 of a fixed record, by the tables and by the header's gains.
// Besides the sanitizers: the texts the import wrote end inside their fields.
#include "fuzz_support.h"

#include "formats/landsat_metadata.h"
#include "img/image_metadata.h"
#include "img/raster_bands.h"
#include "rel/metadata_record.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    const std::string carpeta = kxfuzz::CarpetaNeta("nlaps");
    const std::string cami = carpeta + "/header.txt";
    if (!kxfuzz::EscriuFitxer(cami, dades, mida)) return 0;
    const std::string capcalera = kxfuzz::Windows(cami),
                      imatge = kxfuzz::Windows(carpeta + "/LT5198031_B3.tif");
    for (int calibratge : {0, 1})
    {
        METADADES_CAPA *md = CreaMDImatge(1, nullptr, nullptr, 1, imatge.c_str(), 4, 4, 1, 15, nullptr);
        if (!md) return 0;
        int r = OmpleMDDesDeCapcaleraNLAPS(imatge.c_str(), capcalera.c_str(), md, 0, calibratge, "B");
        KX_FUZZ_COMPROVA(r == 0 || r == 1);
        if (const PLATAFORMA_INSTRUMENT *p = md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument)
            KX_FUZZ_COMPROVA(strnlen(p->RowNumber, sizeof p->RowNumber) < sizeof p->RowNumber &&
                             strnlen(p->MissionName, sizeof p->MissionName) < sizeof p->MissionName);
        KX_FUZZ_COMPROVA(
            strnlen(md->Identificacio.DatasetTitle[0], sizeof md->Identificacio.DatasetTitle[0]) <
            sizeof md->Identificacio.DatasetTitle[0]);
        AlliberaMetaDades(md);
    }
    return 0;
}

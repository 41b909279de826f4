// SPOT DIMAP documents imported into a fixed three-band record, as the lookup beside an image
// hands a ".dim" over. Besides the sanitizers: the import gives 0 or 1, a finished import is the
// last process of the lineage, and every text it wrote ends inside its field.
#include "fuzz_support.h"

#include "docrel/process_registration.h"
#include "formats/spot_dimap.h"
#include "img/image_metadata.h"
#include "img/raster_bands.h"
#include "rel/metadata_record.h"

#include <cstdio>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    const std::string carpeta = kxfuzz::CarpetaNeta("dimap");
    const std::string cami = carpeta + "/scene.dim";
    if (!kxfuzz::EscriuFitxer(cami, dades, mida)) return 0;
    const std::string windows = kxfuzz::Windows(cami);
    const std::string imatge = kxfuzz::Windows(carpeta + "/scene.tif");

    ReiniciaImportacioSpot();
    ReiniciaRegistreProces();
    METADADES_CAPA *md = CreaMDImatge(1, nullptr, nullptr, 3, imatge.c_str(), 20, 10, 1, 15, nullptr);
    if (!md) return 0;
    auto *bandes = static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
    for (uint32_t i = 0; i < bandes->n_bandes; i++)
        snprintf(bandes->bandes[i].descriptor[0], sizeof bandes->bandes[i].descriptor[0], "Canal %u", i + 1);

    int r = CercaMetadadesDimTIFF(md, imatge.c_str(), windows.c_str());
    KX_FUZZ_COMPROVA(r == 0);
    KX_FUZZ_COMPROVA(strnlen(md->Ambit.CentreEscenaNominal, sizeof md->Ambit.CentreEscenaNominal) <
                     sizeof md->Ambit.CentreEscenaNominal);
    KX_FUZZ_COMPROVA(strnlen(md->Identificacio.DatasetTitle[0], sizeof md->Identificacio.DatasetTitle[0]) <
                     sizeof md->Identificacio.DatasetTitle[0]);
    for (uint32_t i = 0; i < bandes->n_bandes; i++)
        KX_FUZZ_COMPROVA(strnlen(bandes->bandes[i].descriptor[0], sizeof bandes->bandes[i].descriptor[0]) <
                         sizeof bandes->bandes[i].descriptor[0]);
    if (const PLATAFORMA_INSTRUMENT *p = md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument)
        KX_FUZZ_COMPROVA(strnlen(p->PathNumber, sizeof p->PathNumber) < sizeof p->PathNumber &&
                         strnlen(p->MissionName, sizeof p->MissionName) < sizeof p->MissionName);
    const NIVELL_LLINATGE &n = md->Qualitat.llinatge.nivell;
    const bool acabat = n.nProcessos > 0 && n.proces[n.nProcessos - 1].history &&
                        strncmp(n.proces[n.nProcessos - 1].history, "OmpleMDDesDeXMLSpot(", 20) == 0;
    // The title replaces the image's name only when the import finished.
    KX_FUZZ_COMPROVA(!acabat || strncmp(md->Identificacio.DatasetTitle[0], "scene", 6) != 0);
    AlliberaMetaDades(md);
    ReiniciaImportacioSpot();
    return 0;
}

// Landsat MTL files imported into band 0 of a fixed two-band record (tables, then the file's
// limits), with a time file beside them, and listed as a product's band files. Besides the
// sanitizers: the texts the import wrote end inside their fields, and the band-file list stays
// within its folder and its fifty entries.
#include "fuzz_support.h"

#include "formats/landsat_metadata.h"
#include "img/image_metadata.h"
#include "img/raster_bands.h"
#include "rel/metadata_record.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    const std::string carpeta = kxfuzz::CarpetaNeta("landsat_mtl");
    const std::string cami = carpeta + "/scene_MTL.txt";
    if (!kxfuzz::EscriuFitxer(cami, dades, mida)) return 0;
    kxfuzz::EscriuFitxer(carpeta + "/scene_time.txt", std::string("start_time = \"2000:265:09:43:12.1\n"));
    const std::string mtl = kxfuzz::Windows(cami), hores = kxfuzz::Windows(carpeta + "/scene_time.txt");
    const std::string imatge = kxfuzz::Windows(carpeta + "/LE07_L1TP_181068_20000921_20170209_01_T1_B10.TIF");

    for (int calibratge : {1, 0})
    {
        METADADES_CAPA *md = CreaMDImatge(1, nullptr, nullptr, 2, imatge.c_str(), 4, 4, 1, 15, nullptr);
        if (!md) return 0;
        int r = OmpleMDDesDeMTLLandsat(imatge.c_str(), mtl.c_str(), md, calibratge ? hores.c_str() : nullptr,
                                       0, calibratge, "B");
        KX_FUZZ_COMPROVA(r == 0 || r == 1);
        auto *b = &static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula)->bandes[0];
        KX_FUZZ_COMPROVA(strnlen(b->descriptor[0], sizeof b->descriptor[0]) < sizeof b->descriptor[0]);
        if (const PLATAFORMA_INSTRUMENT *p = md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument)
            KX_FUZZ_COMPROVA(strnlen(p->PathNumber, sizeof p->PathNumber) < sizeof p->PathNumber &&
                             strnlen(p->MissionName, sizeof p->MissionName) < sizeof p->MissionName);
        AlliberaMetaDades(md);
    }

    uint32_t trobats = 0, n = 0, sensor = 0;
    FITXER_BANDA_LANDSAT *f = DonaFitxersBandesLandsat(imatge.c_str(), mtl.c_str(), &trobats, &n, &sensor);
    KX_FUZZ_COMPROVA(n <= MAX_FITXERS_BANDES_LANDSAT && trobats <= n);
    const std::string dins = kxfuzz::Windows(carpeta) + "\\";
    for (uint32_t i = 0; f && i < n; i++)
        KX_FUZZ_COMPROVA(f[i].cami && strncmp(f[i].cami, dins.c_str(), dins.size()) == 0 &&
                         !strchr(f[i].cami + dins.size(), '\\') && !strchr(f[i].cami + dins.size(), '/'));
    AlliberaFitxersBandesLandsat(f, n);
    return 0;
}

// TIFF and BigTIFF files as a user hands them over: the header reader, its release, and the
// import of the file into a raster record. Every allocation is bounded by the input's size.
#include "fuzz_support.h"

#include "formats/tiff_metadata.h"
#include "formats/tiff_reader.h"
#include "img/raster_bands.h"
#include "rel/metadata_record.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    const std::string carpeta = kxfuzz::CarpetaNeta("tiff_header");
    const std::string cami = carpeta + "/imatge.tif";
    if (!kxfuzz::EscriuFitxer(cami, dades, mida)) return 0;
    const std::string windows = kxfuzz::Windows(cami);

    DESCRIPCIO_TIFF d{};
    const int16_t r = ReadImageFileHeader(windows.c_str(), &d);
    KX_FUZZ_COMPROVA(r <= 0);
    // Lists hold what their counts say and lie within the file.
    KX_FUZZ_COMPROVA(!d.BitsPerSample || d.BitsPerSampleCount <= mida);
    KX_FUZZ_COMPROVA(!d.StripOffsets || d.StripOffsetsCount <= mida);
    KX_FUZZ_COMPROVA(d.ColorCount <= 65536);
    FreeImageFileHeader(&d);
    FreeImageFileHeader(&d);
    KX_FUZZ_COMPROVA(!d.BitsPerSample && !d.NoData && !d.ImageDescription && !d.ColorMapRed);

    METADADES_CAPA *md = nullptr;
    if (LlegeixMDImatgeTIFF(windows.c_str(), &md) == 0)
    {
        KX_FUZZ_COMPROVA(md != nullptr);
        // The georeference is made of numbers: never a NaN or an infinity.
        const CONJUNT_BANDES *c = md && md->TaulaBD.tipus == TAULA_BD_BANDES
                                      ? static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula)
                                      : nullptr;
        if (c && c->n_bandes)
        {
            const ENVOLUPANT &e = c->bandes[0].ambit.EXTENT;
            KX_FUZZ_COMPROVA(std::isfinite(e.MinX) && std::isfinite(e.MaxX) && std::isfinite(e.MinY) &&
                             std::isfinite(e.MaxY));
        }
    }
    AlliberaMetaDades(md);
    return 0;
}

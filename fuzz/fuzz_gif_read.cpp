// GIF files as a user hands them over: the size facts, the raster record, every row through the
// row reader (interlaced images held whole), and a colour correspondence onto a fixed palette.
// Images of any declared size are opened; every row is read up to a million pixels, the first rows
// beyond (kxfuzz::FilesALlegir). Besides the sanitizers: a read gives the rows asked or fails,
// and mapped rows hold only indices of the target palette.
#include "fuzz_support.h"

#include "formats/gif_access.h"
#include "rel/metadata_record.h"

#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    const std::string carpeta = kxfuzz::CarpetaNeta("gif_read");
    const std::string cami = carpeta + "/imatge.gif";
    if (!kxfuzz::EscriuFitxer(cami, dades, mida)) return 0;
    const std::string windows = kxfuzz::Windows(cami);

    uint32_t columnes = 0, files = 0, bandes = 0;
    double dx = -1, dy = -1;
    if (DonaMidaImatgeGIF(windows.c_str(), &columnes, &files, &bandes, &dx, &dy) != 0) return 0;
    KX_FUZZ_COMPROVA(bandes == 1 && dx == 0 && dy == 0 && columnes > 0 && files > 0);
    METADADES_CAPA *md = nullptr;
    if (LlegeixMDImatgeGIF(windows.c_str(), &md) == 0) KX_FUZZ_COMPROVA(md != nullptr);
    AlliberaMetaDades(md);
    const uint32_t a_llegir = kxfuzz::FilesALlegir(columnes, files);

    for (int mapat = 0; mapat < 2; mapat++)
    {
        FILE *f = fopen(cami.c_str(), "rb");
        if (!f) return 0;
        // The size comes from the header alone; the reader may still refuse an interlaced image
        // larger than its data can encode.
        LECTOR_GIF *l = ObreLecturaGIF(f, windows.c_str());
        if (l)
        {
            KX_FUZZ_COMPROVA(l->info.image_width == columnes && l->info.image_height == files);
            JSAMPLE r[3] = {0, 255, 9}, g[3] = {0, 255, 80}, b[3] = {0, 255, 200};
            JSAMPLE *desti[3] = {r, g, b};
            if (mapat) KX_FUZZ_COMPROVA(CreaCorrespondenciaColors(l, desti, 3, 1, 2) == 0);
            std::vector<JSAMPLE> fila(columnes);
            JSAMPLE *p[1] = {fila.data()};
            for (uint32_t y = 0; y < a_llegir && LlegeixFilaGIF(l, p) == 0; y++)
                if (mapat)
                    for (JSAMPLE v : fila)
                        KX_FUZZ_COMPROVA(v < 3);
            TancaLecturaGIF(l);
        }
        fclose(f);
    }
    return 0;
}

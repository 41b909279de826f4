// PNG files as a user hands them over: the size facts, the raster record, and every row through
// the row reader (interlaced images read whole). Images of any declared size are opened; every
// row is read up to a million pixels, the first rows beyond (kxfuzz::FilesALlegir). Besides the
// sanitizers: a read either delivers the rows asked or fails, and the next-row counter never
// passes the height.
#include "fuzz_support.h"

#include "formats/png_metadata.h"
#include "formats/png_rows.h"
#include "rel/metadata_record.h"

#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    const std::string carpeta = kxfuzz::CarpetaNeta("png_read");
    const std::string cami = carpeta + "/imatge.png";
    if (!kxfuzz::EscriuFitxer(cami, dades, mida)) return 0;
    const std::string windows = kxfuzz::Windows(cami);

    uint32_t columnes = 0, files = 0, bandes = 0;
    double dx = 0, dy = 0;
    if (DonaMidaImatgePNG(windows.c_str(), &columnes, &files, &bandes, &dx, &dy) != 0) return 0;
    KX_FUZZ_COMPROVA(bandes == 4 && dx >= 0 && dy >= 0);
    METADADES_CAPA *md = nullptr;
    if (LlegeixMDImatgePNG(windows.c_str(), &md) == 0) KX_FUZZ_COMPROVA(md != nullptr);
    AlliberaMetaDades(md);

    FILE *f = fopen(cami.c_str(), "rb");
    if (!f) return 0;
    LECTOR_PNG *l = ObreLecturaPNG(f, windows.c_str());
    KX_FUZZ_COMPROVA(l != nullptr);
    if (l && IniciaLecturaPNG(l) == 0)
    {
        std::vector<png_byte> fila(png_get_rowbytes(l->png, l->info));
        KX_FUZZ_COMPROVA(fila.size() == static_cast<size_t>(l->amplada) * (l->tipus_color & 2 ? 4 : 2));
        const uint32_t a_llegir = kxfuzz::FilesALlegir(l->amplada, l->alcada);
        uint32_t llegides = 0;
        while (llegides < a_llegir && LlegeixFilaPNG(l, fila.data()) == 0)
            llegides++;
        KX_FUZZ_COMPROVA(l->fila_seguent == llegides && l->fila_seguent <= l->alcada);
        // Past the end (or after a failure) nothing more is read.
        if (llegides < a_llegir || a_llegir == l->alcada)
            KX_FUZZ_COMPROVA(LlegeixFilaPNG(l, fila.data()) == 1);
    }
    AlliberaLecturaPNG(l);
    fclose(f);
    return 0;
}

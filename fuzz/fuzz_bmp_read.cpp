// BMP files as a user hands them over to the conversions: rows through the BMP row reader, which
// holds the whole image; images of any declared size are opened, every row read up to a million
// pixels, the first rows beyond (kxfuzz::FilesALlegir). Besides the sanitizers: a read gives the
// rows asked or fails, and nothing is read past the end.
#include "fuzz_support.h"

#include "formats/bmp_access.h"

#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    const std::string carpeta = kxfuzz::CarpetaNeta("bmp_read");
    const std::string cami = carpeta + "/imatge.bmp";
    if (!kxfuzz::EscriuFitxer(cami, dades, mida)) return 0;
    const std::string windows = kxfuzz::Windows(cami);
    FILE *f = fopen(cami.c_str(), "rb");
    if (!f) return 0;
    LECTOR_BMP *l = ObreLecturaBMP(f, windows.c_str());
    if (l)
    {
        const uint32_t w = l->info.image_width, h = l->info.image_height;
        KX_FUZZ_COMPROVA(w > 0 && h > 0);
        std::vector<uint8_t> p0(w), p1(w), p2(w);
        uint8_t *plans[3] = {p0.data(), p1.data(), p2.data()};
        uint32_t y = 0;
        const uint32_t a_llegir = kxfuzz::FilesALlegir(w, h);
        while (y < a_llegir && LlegeixFilaBMP(l, plans) == 0)
            y++;
        KX_FUZZ_COMPROVA(l->info.next_scanline == y);
        TancaLecturaBMP(l);
    }
    fclose(f);
    return 0;
}

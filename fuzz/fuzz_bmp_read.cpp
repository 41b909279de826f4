// BMP files as a user hands them over to the conversions: every row through the BMP row reader
// (the whole image is held, so only up to a million pixels). Besides the sanitizers: a read
// gives every row or fails, and nothing is read past the end.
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
    // Sizes are read from the header first: huge images would only measure the store.
    if (mida >= 26)
    {
        const uint64_t w = dades[18] | dades[19] << 8 | dades[20] << 16 | static_cast<uint64_t>(dades[21]) << 24;
        const uint64_t h = dades[22] | dades[23] << 8 | dades[24] << 16 | static_cast<uint64_t>(dades[25]) << 24;
        const uint64_t ha = h & 0x80000000u ? 0x100000000u - h : h;
        if ((w & 0xFFFFFFFFu) * ha > (1u << 20) && dades[14] != 12) return 0;
    }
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
        while (y < h && LlegeixFilaBMP(l, plans) == 0)
            y++;
        KX_FUZZ_COMPROVA(l->info.next_scanline == y);
        TancaLecturaBMP(l);
    }
    fclose(f);
    return 0;
}

// ".bmp" files as a user hands them over: the header alone, the file into a packed DIB, a device
// bitmap made from the file (colour table, stored and run-length coded rows decoded by the
// Windows layer), the conversions of the DIB to 24 bits with a crop and an enlargement, and the
// DIB written back. Besides the sanitizers: a DIB the reader accepts is written back whole and
// read again to the same bytes (the size field of uncompressed rows giving their byte count; a
// header of 16 to 39 bytes becoming the 40-byte one).
#include "fuzz_support.h"

#include "general/memory_blocks.h"
#include "img/dib_layout.h"
#include "img/dib_transforms.h"
#include "win32/dib_bitmaps.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    const std::string carpeta = kxfuzz::CarpetaNeta("bmp");
    const std::string cami = carpeta + "/imatge.bmp";
    if (!kxfuzz::EscriuFitxer(cami, dades, mida)) return 0;
    const std::string nom = kxfuzz::Windows(cami);

    uint32_t columnes = 0, files = 0;
    double rx = 0, ry = 0;
    // Run-length rows let a few bytes describe an image of any size, and its bitmap and 24-bit
    // copy take memory and time in proportion: they are made only for images of up to a million
    // pixels, which reach every branch while each input stays quick.
    const bool petita = LlegeixCapcaleraBMP(nom.c_str(), &columnes, &files, &rx, &ry) == 0 &&
                        static_cast<uint64_t>(columnes) * files <= (1u << 20);
    if (petita)
        if (HBITMAP h = CreaBitmapDesDeBMP(nullptr, nom.c_str(), GMEM_MOVEABLE)) DeleteObject(h);

    void *dib = LlegeixFitxerBMPaDIB(nom.c_str(), GMEM_MOVEABLE);
    if (!dib) return 0;
    // Within the block the reader made, the header's promises hold.
    KX_FUZZ_COMPROVA(DIBCoherent(dib, MidaBlocDIB(dib)));
    if (void *d24 = petita ? ConverteixDIBa24Bits(dib, GMEM_MOVEABLE) : nullptr)
    {
        if (void *tros = RetallaDIB24(d24, GMEM_MOVEABLE, 1, 5, 0, 3)) AlliberaGlobal(tros);
        if (void *gran = AmpliaDIB24(d24, GMEM_MOVEABLE, 2)) AlliberaGlobal(gran);
        AlliberaGlobal(d24);
    }
    const std::string copia = carpeta + "/copia.bmp";
    if (EscriuDIBaBMP(kxfuzz::Windows(copia).c_str(), dib) == 0)
    {
        void *altra = LlegeixFitxerBMPaDIB(kxfuzz::Windows(copia).c_str(), GMEM_MOVEABLE);
        KX_FUZZ_COMPROVA(altra != nullptr);
        if (altra)
        {
            const uint64_t a = MidaBlocDIB(dib), b = MidaBlocDIB(altra);
            const uint32_t h = LlegeixDWordDIB(dib, 0);
            if (h != 12 && h < 40)
            {
                // A short header is written as the information header: its whole fields up to
                // the compression, its colour count, then the same table and rows.
                const uint8_t *o = static_cast<const uint8_t *>(dib),
                              *l = static_cast<const uint8_t *>(altra);
                const size_t camps = h / 4 * 4 < 20 ? h / 4 * 4 : 20;
                KX_FUZZ_COMPROVA(LlegeixDWordDIB(altra, 0) == 40);
                KX_FUZZ_COMPROVA(memcmp(o + 4, l + 4, camps - 4) == 0);
                KX_FUZZ_COMPROVA(KxCompressioDIB(altra) == KxCompressioDIB(dib));
                KX_FUZZ_COMPROVA(NombreColorsPaletaDIB(altra) == NombreColorsPaletaDIB(dib));
                const uint64_t resta = a - h < b - 40 ? a - h : b - 40;
                KX_FUZZ_COMPROVA(memcmp(o + h, l + 40, static_cast<size_t>(resta)) == 0);
            }
            else
            {
                // The copy holds what the header and table declare, and the pixel rows as
                // written; the size field of uncompressed rows is their byte count (or stays 0).
                const uint64_t n = a < b ? a : b;
                const size_t comparats = static_cast<size_t>(n < 40 ? n : 40);
                std::string original(static_cast<const char *>(dib), comparats);
                std::string llegit(static_cast<const char *>(altra), comparats);
                if (comparats >= 24 && h != 12 && KxCompressioDIB(dib) == BI_RGB)
                {
                    const uint32_t camp = LlegeixDWordDIB(altra, 20);
                    KX_FUZZ_COMPROVA(camp == 0 ? LlegeixDWordDIB(dib, 20) == 0 : camp == BytesPixelsDIB(dib));
                    original.replace(20, 4, 4, '\0');
                    llegit.replace(20, 4, 4, '\0');
                }
                KX_FUZZ_COMPROVA(original == llegit);
            }
            AlliberaGlobal(altra);
        }
    }
    AlliberaGlobal(dib);
    return 0;
}

// ".bmp" files as a user hands them over: the header alone, the file into a packed DIB, a device
// bitmap made from the file (colour table, stored and run-length coded rows decoded by the
// Windows layer), the conversions of the DIB to 24 bits with a crop and an enlargement, and the
// DIB written back. Besides the sanitizers: the colour count and compression of a DIB come from
// its header's own bytes; a DIB the reader accepts is written back whole and read again to the
// same bytes (the size field giving the byte count of the rows written, uncompressed rows all
// of them; a header of 16 to 39 bytes becoming the 40-byte one), and the copy makes the same
// bitmap and the same 24-bit conversion as the original.
#include "fuzz_support.h"

#include "general/memory_blocks.h"
#include "img/dib_layout.h"
#include "img/dib_transforms.h"
#include "win32/dib_bitmaps.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
struct BITMAP_FET
{
    bool fet = false;
    int amplada = 0, alcada = 0;
    std::vector<COLORREF> pixels;
};

BITMAP_FET Bitmap(const std::string &nom)
{
    BITMAP_FET b;
    if (HBITMAP h = CreaBitmapDesDeBMP(nullptr, nom.c_str(), GMEM_MOVEABLE))
    {
        b.fet = KxPixelsBitmap(h, &b.amplada, &b.alcada, &b.pixels);
        DeleteObject(h);
    }
    return b;
}

// Rows that lie one after another (uncompressed, or 1-bit rows marked run-length).
bool FilesGuardades(const void *dib)
{
    const uint32_t c = KxCompressioDIB(dib);
    return LlegeixDWordDIB(dib, 0) == 12 || c == BI_RGB || (c == BI_RLE8 && LlegeixWordDIB(dib, 14) == 1);
}

// The size field of the copy `altra` (of `mida` bytes) written from `dib`: the byte count of the
// rows it holds, or 0 where the uncompressed original had 0.
void ComprovaCampMida(const void *dib, const void *altra, uint64_t mida)
{
    const uint32_t camp = LlegeixDWordDIB(altra, 20);
    if (FilesGuardades(dib))
        KX_FUZZ_COMPROVA(camp == 0 ? LlegeixDWordDIB(dib, 0) < 24 || LlegeixDWordDIB(dib, 20) == 0
                                   : camp == BytesPixelsDIB(dib));
    else
        KX_FUZZ_COMPROVA(camp == mida - LlegeixDWordDIB(altra, 0) - MidaPaletaDIB(altra));
}

// The copy read back holds the original's header (a short one as the information header), table
// and rows, and its size field says what it holds.
void ComprovaCopia(const void *dib, const void *altra)
{
    const uint64_t a = MidaBlocDIB(dib), b = MidaBlocDIB(altra);
    const uint32_t h = LlegeixDWordDIB(dib, 0);
    const uint8_t *o = static_cast<const uint8_t *>(dib), *l = static_cast<const uint8_t *>(altra);
    if (h != 12 && h < 40)
    {
        // A short header is written as the information header: its whole fields up to the
        // compression, its colour count, then the same table and rows.
        const size_t camps = h / 4 * 4 < 20 ? h / 4 * 4 : 20;
        KX_FUZZ_COMPROVA(LlegeixDWordDIB(altra, 0) == 40);
        KX_FUZZ_COMPROVA(memcmp(o + 4, l + 4, camps - 4) == 0);
        KX_FUZZ_COMPROVA(KxCompressioDIB(altra) == KxCompressioDIB(dib));
        KX_FUZZ_COMPROVA(NombreColorsPaletaDIB(altra) == NombreColorsPaletaDIB(dib));
        ComprovaCampMida(dib, altra, b);
        const uint64_t resta = a - h < b - 40 ? a - h : b - 40;
        KX_FUZZ_COMPROVA(memcmp(o + h, l + 40, static_cast<size_t>(resta)) == 0);
        return;
    }
    // The copy holds what the header and table declare, and the pixel rows as written.
    const uint64_t n = a < b ? a : b;
    const size_t comparats = static_cast<size_t>(n < 40 ? n : 40);
    std::string original(static_cast<const char *>(dib), comparats);
    std::string llegit(static_cast<const char *>(altra), comparats);
    if (comparats >= 24 && h != 12)
    {
        ComprovaCampMida(dib, altra, b);
        original.replace(20, 4, 4, '\0');
        llegit.replace(20, 4, 4, '\0');
    }
    KX_FUZZ_COMPROVA(original == llegit);
}
} // namespace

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
    const BITMAP_FET bitmap = petita ? Bitmap(nom) : BITMAP_FET{};

    void *dib = LlegeixFitxerBMPaDIB(nom.c_str(), GMEM_MOVEABLE);
    if (!dib) return 0;
    // Within the block the reader made, the header's promises hold.
    KX_FUZZ_COMPROVA(DIBCoherent(dib, MidaBlocDIB(dib)));
    const uint32_t h = LlegeixDWordDIB(dib, 0);
    if (h >= 16 && h < 40)
    {
        // The colour count and the compression come from the header's own bytes: the same with
        // nothing after it.
        uint8_t sola[40] = {};
        memcpy(sola, dib, h);
        KX_FUZZ_COMPROVA(KxColorsTaulaDIB(sola) == KxColorsTaulaDIB(dib));
        KX_FUZZ_COMPROVA(KxCompressioDIB(sola) == KxCompressioDIB(dib));
    }
    void *d24 = petita ? ConverteixDIBa24Bits(dib, GMEM_MOVEABLE) : nullptr;
    if (d24)
    {
        if (void *tros = RetallaDIB24(d24, GMEM_MOVEABLE, 1, 5, 0, 3)) AlliberaGlobal(tros);
        if (void *gran = AmpliaDIB24(d24, GMEM_MOVEABLE, 2)) AlliberaGlobal(gran);
    }
    const std::string copia = carpeta + "/copia.bmp";
    if (EscriuDIBaBMP(kxfuzz::Windows(copia).c_str(), dib) == 0)
    {
        void *altra = LlegeixFitxerBMPaDIB(kxfuzz::Windows(copia).c_str(), GMEM_MOVEABLE);
        KX_FUZZ_COMPROVA(altra != nullptr);
        if (altra)
        {
            ComprovaCopia(dib, altra);
            // The copy is the same image to both decoders.
            if (d24)
            {
                void *altra24 = ConverteixDIBa24Bits(altra, GMEM_MOVEABLE);
                KX_FUZZ_COMPROVA(altra24 != nullptr);
                if (altra24)
                {
                    KX_FUZZ_COMPROVA(MidaBlocDIB(altra24) == MidaBlocDIB(d24));
                    KX_FUZZ_COMPROVA(memcmp(altra24, d24, static_cast<size_t>(MidaBlocDIB(d24))) == 0);
                    AlliberaGlobal(altra24);
                }
            }
            if (bitmap.fet)
            {
                const BITMAP_FET altre = Bitmap(kxfuzz::Windows(copia));
                KX_FUZZ_COMPROVA(altre.fet);
                KX_FUZZ_COMPROVA(altre.amplada == bitmap.amplada && altre.alcada == bitmap.alcada);
                KX_FUZZ_COMPROVA(altre.pixels == bitmap.pixels);
            }
            AlliberaGlobal(altra);
        }
    }
    if (d24) AlliberaGlobal(d24);
    AlliberaGlobal(dib);
    return 0;
}

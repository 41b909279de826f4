/*
 * Loads a ".bmp" into one locked global block, derives a logical palette from it and paints it in
 * answer to WM_PAINT. CarregaDIB strips the file header and hands out a block only after
 * EsDIBComplet has matched its size against its own header; the small accessors then read fields
 * at fixed offsets without checking bounds, so they rely on that test. CreaPaletaDIB writes into
 * PaletaPortada and PintaPortada reads it together with DIBPortada, so both globals must be filled
 * before the window paints for the image to appear in its colours.
 */
#include "inst_kxr/splash.h"

#include "general/message_boxes.h"
#include "general/windows_wrappers.h"
#include "win32/dib_bitmaps.h"
#include "win32/files.h"
#include "win32/global_memory.h"
#include "win32/handles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

LOGPALETTE *PaletaPortada = nullptr;
uint8_t *DIBPortada = nullptr;

namespace
{
const uint32_t kMidaCapcaleraCore = 12;
const uint32_t kMidaCapcaleraFitxer = 14;
const DWORD kTrosLectura = 32768;

uint32_t U16(const uint8_t *p)
{
    return p[0] | (p[1] << 8);
}

uint32_t U32(const uint8_t *p)
{
    // The top byte is widened to unsigned before its shift: 0x80 << 24 does not fit a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool EsCapcaleraCore(const uint8_t *dib)
{
    return MidaCapcaleraDIB(dib) == kMidaCapcaleraCore;
}

// Entries of the colour table as BitsDIB lays it out. Above 8 bits per pixel a DIB has no table
// unless its colours-used field gives one.
uint32_t EntradesTaulaColors(const uint8_t *dib)
{
    const uint32_t bits = BitsPerPixelDIB(dib);
    const uint32_t implicites = bits <= 8 ? 1u << bits : 0;
    if (EsCapcaleraCore(dib)) return implicites;
    // The colours-used field fills bytes 32 to 35, so a header shorter than 36 bytes does not have
    // it.
    const uint32_t usats = MidaCapcaleraDIB(dib) >= 36 ? U32(dib + 32) : 0;
    return usats ? usats : implicites;
}

uint32_t MidaEntradaTaulaColors(const uint8_t *dib)
{
    return EsCapcaleraCore(dib) ? 3 : 4;
}

// The painter reads the whole colour table and every row of pixels that the header announces:
// a DIB whose block is shorter than that is refused.
bool EsDIBComplet(const uint8_t *dib, uint32_t mida)
{
    const uint64_t capcalera = MidaCapcaleraDIB(dib);
    // Outside the 12-byte header the bit count sits at offset 14, so at least 16 header bytes are
    // needed before it is read.
    if (capcalera > mida || (!EsCapcaleraCore(dib) && capcalera < 16)) return false;
    // CreaPaletaDIB reads up to 256 entries counted by NColorsDIB, which can exceed the table that
    // BitsDIB skips; the larger count is the one that must fit.
    const uint64_t entrades =
        std::max<uint64_t>(EntradesTaulaColors(dib), std::min<uint32_t>(NColorsDIB(dib), 256));
    const uint64_t inici_pixels = capcalera + entrades * MidaEntradaTaulaColors(dib);
    if (inici_pixels > mida) return false;
    uint64_t amplada, alcada, compressio = BI_RGB;
    if (EsCapcaleraCore(dib))
    {
        amplada = U16(dib + 4);
        alcada = U16(dib + 6);
    }
    else
    {
        const int32_t a = static_cast<int32_t>(U32(dib + 4)), h = static_cast<int32_t>(U32(dib + 8));
        amplada = a < 0 ? 0 : static_cast<uint64_t>(a);
        // A negative height marks rows stored top-down. It is negated in 64 bits because
        // -2147483648 has no positive 32-bit counterpart.
        alcada = h < 0 ? -static_cast<int64_t>(h) : h;
        compressio = KxCompressioDIB(dib);
    }
    // Run-length data has no size computable from the dimensions, so the header's image size is
    // taken. Other rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, which gives 271
    // / 32 * 4 = 32 bytes.
    uint64_t pixels;
    if (compressio == BI_RLE8 || compressio == BI_RLE4)
        pixels = capcalera >= 24 ? U32(dib + 20) : 0;
    else
        pixels = (amplada * BitsPerPixelDIB(dib) + 31) / 32 * 4 * alcada;
    return inici_pixels + pixels <= mida;
}
} // namespace

uint32_t MidaCapcaleraDIB(const uint8_t *dib)
{
    return U32(dib);
}

uint32_t AmpladaDIB(const uint8_t *dib)
{
    return U16(dib + 4);
}

uint32_t AlcadaDIB(const uint8_t *dib)
{
    return EsCapcaleraCore(dib) ? U16(dib + 6) : U16(dib + 8);
}

uint32_t BitsPerPixelDIB(const uint8_t *dib)
{
    return EsCapcaleraCore(dib) ? U16(dib + 10) : U16(dib + 14);
}

uint32_t NColorsDIB(const uint8_t *dib)
{
    const uint32_t capcalera = MidaCapcaleraDIB(dib);
    if (!EsCapcaleraCore(dib) && capcalera >= 36)
    {
        const uint32_t usats = U32(dib + 32);
        const uint32_t importants = capcalera >= 40 ? U32(dib + 36) : 0;
        // An important-colours count above the used count wins here, unlike in
        // EntradesTaulaColors; when both are 0 the bit depth decides, 16 entries for 4 bits.
        const uint32_t n = std::max(usats, importants);
        if (n != 0) return n;
    }
    const uint32_t bits = BitsPerPixelDIB(dib);
    return bits <= 8 ? 1u << bits : 0;
}

uint8_t *BitsDIB(uint8_t *dib)
{
    // With a 40-byte header, 8 bits and no explicit count, the pixels start at 40 + 256 * 4 =
    // 1064.
    return dib + MidaCapcaleraDIB(dib) + EntradesTaulaColors(dib) * MidaEntradaTaulaColors(dib);
}

void AlliberaDIB(uint8_t *dib)
{
    if (!dib) return;
    // Only the locked pointer is kept by callers, so the handle is recovered from it. DIBPortada
    // is not cleared here.
    HGLOBAL bloc = GlobalHandle(dib);
    if (!bloc) return;
    GlobalUnlock(bloc);
    GlobalFree(bloc);
}

uint8_t *CarregaDIB(const char *cami)
{
    HANDLE f = ObreFitxerWin32(cami, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return nullptr;
    uint8_t capcalera[kMidaCapcaleraFitxer];
    DWORD llegits = 0;
    // ReadFile also succeeds at the end of the file with fewer bytes, hence the test of the count.
    if (!ReadFile(f, capcalera, sizeof capcalera, &llegits, nullptr) || llegits != sizeof capcalera ||
        capcalera[0] != 'B' || capcalera[1] != 'M')
    {
        CloseHandle(f);
        return nullptr;
    }
    // A file size that cannot even hold the smallest header is not a bitmap.
    const uint32_t mida_fitxer = U32(capcalera + 2);
    if (mida_fitxer < kMidaCapcaleraFitxer + kMidaCapcaleraCore)
    {
        CloseHandle(f);
        return nullptr;
    }
    const DWORD mida = mida_fitxer - kMidaCapcaleraFitxer;
    HGLOBAL bloc = GlobalAlloc(GMEM_MOVEABLE, mida);
    uint8_t *dib = bloc ? static_cast<uint8_t *>(GlobalLock(bloc)) : nullptr;
    if (!dib)
    {
        if (bloc) GlobalFree(bloc);
        CloseHandle(f);
        char text[128];
        snprintf(text, sizeof text, "There is no memory to load the BMP (%lu bytes)",
                 static_cast<unsigned long>(mida));
        MessageBox(nullptr, text, "Error message", MB_OK);
        return nullptr;
    }
    // Reads in pieces: 70000 bytes take 32768, 32768 and 4464. A file shorter than its header
    // claims fails here and its block is released.
    for (DWORD fet = 0; fet < mida;)
    {
        const DWORD tros = std::min(kTrosLectura, mida - fet);
        if (!ReadFile(f, dib + fet, tros, &llegits, nullptr) || llegits != tros)
        {
            CloseHandle(f);
            AlliberaDIB(dib);
            return nullptr;
        }
        fet += tros;
    }
    CloseHandle(f);
    const uint32_t capcalera_dib = MidaCapcaleraDIB(dib);
    if ((capcalera_dib != kMidaCapcaleraCore && capcalera_dib < 16) || !EsDIBComplet(dib, mida))
    {
        AlliberaDIB(dib);
        return nullptr;
    }
    return dib;
}

uint8_t *CreaPaletaDIB(uint8_t *dib)
{
    // PaletaPortada must already point to MIDA_PALETA_PORTADA bytes; while it is null nothing is
    // filled.
    if (!PaletaPortada) return dib;
    if (!dib)
    {
        for (int i = 0; i < 256; ++i)
        {
            const BYTE v = static_cast<BYTE>(i);
            PaletaPortada->palPalEntry[i] = {v, v, v, 0};
        }
        PaletaPortada->palNumEntries = 256;
        return nullptr;
    }
    if (BitsPerPixelDIB(dib) == 24) return dib;
    // The cap keeps the loop within the 256 entries of the palette. An image without colours
    // leaves the count at 0, and PintaPortada then selects no palette.
    const uint32_t n = std::min<uint32_t>(NColorsDIB(dib), 256);
    const uint8_t *taula = dib + MidaCapcaleraDIB(dib);
    const uint32_t pas = MidaEntradaTaulaColors(dib);
    for (uint32_t i = 0; i < n; ++i)
    {
        // Table entries are stored blue, green, red, while PALETTEENTRY starts with red.
        const uint8_t *e = taula + pas * i;
        PaletaPortada->palPalEntry[i] = {e[2], e[1], e[0], 0};
    }
    PaletaPortada->palNumEntries = static_cast<WORD>(n);
    return dib;
}

LRESULT PintaPortada(HWND finestra)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(finestra, &ps);
    // Even with nothing to draw, BeginPaint and EndPaint must run: they validate the window, which
    // would otherwise keep receiving WM_PAINT.
    if (!DIBPortada)
    {
        EndPaint(finestra, &ps);
        return 0;
    }
    HPALETTE paleta = nullptr, anterior = nullptr;
    if (PaletaPortada && PaletaPortada->palNumEntries > 0)
    {
        paleta = CreatePalette(PaletaPortada);
        anterior = paleta ? SelectPalette(dc, paleta, FALSE) : nullptr;
        if (!anterior) MostraError("Error 1 selecting palette.");
        RealizePalette(dc);
    }
    SetStretchBltMode(dc, COLORONCOLOR);
    SetDIBitsToDevice(dc, 0, 0, AmpladaDIB(DIBPortada), AlcadaDIB(DIBPortada), 0, 0, 0, AlcadaDIB(DIBPortada),
                      BitsDIB(DIBPortada), reinterpret_cast<const BITMAPINFO *>(DIBPortada), DIB_RGB_COLORS);
    // The previous palette goes back first, since a palette should not be deleted while a device
    // context has it selected.
    if (anterior && !SelectPalette(dc, anterior, FALSE))
    {
        MostraError("Error 2 selecting palette.");
        EndPaint(finestra, &ps);
        DeleteObject(paleta);
        return 0;
    }
    if (paleta) DeleteObject(paleta);
    EndPaint(finestra, &ps);
    return 0;
}

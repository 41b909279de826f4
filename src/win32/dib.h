// Device-independent bitmaps: reading the pixels of a packed DIB (information header, colour
// table, pixels, run-length encoded or not) and writing a window's pixels as a .bmp file.
// Private to the layer.
//
//   - LectorDib: the pixels of a packed DIB
//   - KxEscriuBmp: a 24-bit .bmp file
#pragma once

#include "win32/windows.h"

#include <cstdint>
#include <vector>

class LectorDib
{
  public:
    // Takes the header and the pixels; a DIB_PAL_COLORS table indexes `paleta`. Only the rows
    // [linia_inicial, linia_inicial + linies) are in `bits`. False for a DIB it cannot read.
    bool Prepara(const BITMAPINFO *info, const void *bits, UINT us_color,
                 const std::vector<PALETTEENTRY> *paleta, UINT linia_inicial, UINT linies);
    int Amplada() const { return amplada_; }
    int Alcada() const { return alcada_; }
    bool Invertit() const { return invertit_; }
    // Pixel at column x of the row counted from the bottom (bottom-up) or the top (top-down).
    bool Pixel(int x, int fila, COLORREF &c) const;

  private:
    static DWORD Llegeix32(const BYTE *p);
    static WORD Llegeix16(const BYTE *p);
    static BYTE Mascara(uint32_t v, uint32_t m);
    bool Index(unsigned i, COLORREF &c) const;
    // Run-length data has no fixed row size: it is expanded to one index a pixel first. The
    // encoded size is not given here, so the decoder stops at the end-of-bitmap code.
    bool DescomprimeixRle();

    int amplada_ = 0, alcada_ = 0, bits_ = 0, mida_entrada_ = 4;
    bool invertit_ = false;
    DWORD compressio_ = BI_RGB;
    uint32_t mascares_[3] = {0x7C00, 0x03E0, 0x001F};
    std::vector<COLORREF> colors_;
    const BYTE *pixels_ = nullptr;
    int pas_ = 0, primera_ = 0, linies_ = 0;
    std::vector<BYTE> rle_;
};

// Writes `pixels` (`amplada` x `alcada`, top row first) as a bottom-up 24-bit .bmp file at the
// POSIX path; false when it cannot be written whole.
bool KxEscriuBmp(const char *posix, int amplada, int alcada, const std::vector<COLORREF> &pixels);

// Device bitmaps made from DIBs: each handle holds its own copy of the pixels, so the DIB may be
// released at once. The handles are GDI objects: DeleteObject releases them.
#pragma once

#include "win32/windows.h"

#include <cstdint>
#include <vector>

#ifndef CBM_INIT
#define CBM_INIT 0x04L
#endif

// Entries of the colour table of a packed DIB header, the one rule of every reader and writer of
// DIBs whatever the header's length: an information header of 36 bytes or more has the larger of
// its colours-used field and the smaller of 2^bits and its important-colours field; when that is
// 0, the header shorter or a core header (12 bytes), 2^bits entries (none for 24 bits, nor from
// 32 bits up). The header's first 40 bytes (12 for a core header) must be readable.
uint64_t KxColorsTaulaDIB(const void *capcalera);

// The compression of a packed DIB header, the one rule of every reader of DIBs: the field at
// offset 16 of an information header of 20 bytes or more; a core header (12 bytes) and a shorter
// header have none, and their rows are stored uncompressed (BI_RGB): what lies at offset 16 of
// such a header is its colour table. The header's first 20 bytes (4 for a shorter one) must be
// readable.
uint32_t KxCompressioDIB(const void *capcalera);

// A bitmap of the header's size; with CBM_INIT its pixels are taken from `bits` as described by
// `info` (colours as RGB values or palette indices). Null for a header it cannot read.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER *header, DWORD init, const void *bits,
                       const BITMAPINFO *info, UINT usage);

// Test support: the size and pixels (top row first) of a bitmap; false when the handle is not one.
bool KxPixelsBitmap(HBITMAP bitmap, int *amplada, int *alcada, std::vector<COLORREF> *pixels);

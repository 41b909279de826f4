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
// DIBs whatever the header's length: the larger of the colours-used field (bytes 32-35, read
// from a header of 36 bytes or more) and the smaller of 2^bits and the important-colours field
// (bytes 36-39, read from a header of 40 bytes or more); a field past the header's end counts as
// 0, since those bytes are its colour table. When that is 0, or for a core header (12 bytes),
// 2^bits entries (none for 24 bits, nor from 32 bits up). Of a core header or one of 16 bytes or
// more, only the header's own bytes are read (at most its first 40).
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

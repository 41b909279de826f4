// Device bitmaps made from DIBs: each handle holds its own copy of the pixels, so the DIB may be
// released at once. The handles are GDI objects: DeleteObject releases them.
#pragma once

#include "win32/windows.h"

#include <vector>

#ifndef CBM_INIT
#define CBM_INIT 0x04L
#endif

// A bitmap of the header's size; with CBM_INIT its pixels are taken from `bits` as described by
// `info` (colours as RGB values or palette indices). Null for a header it cannot read.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER *header, DWORD init, const void *bits,
                       const BITMAPINFO *info, UINT usage);

// Test support: the size and pixels (top row first) of a bitmap; false when the handle is not one.
bool KxPixelsBitmap(HBITMAP bitmap, int *amplada, int *alcada, std::vector<COLORREF> *pixels);

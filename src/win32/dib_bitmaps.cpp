/*
 * Makes GDI bitmaps out of DIBs and reads their pixels back. A bitmap is built as a local object,
 * decoded through LectorDib or left black, and only when complete does it enter the shared table
 * of E() under a new handle. The state's mutex guards the table and the handle counter, so
 * decoding runs without it.
 */
#include "win32/dib_bitmaps.h"

#include "win32/dib.h"
#include "win32/windows_state.h"

using namespace kx_finestres;

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER *header, DWORD init, const void *bits,
                       const BITMAPINFO *info, UINT usage)
{
    (void)dc;
    if (!header) return nullptr;
    ObjGdi o;
    // KxPixelsBitmap accepts only objects with this type.
    o.tipus = 4;
    LectorDib lector;
    if (init & CBM_INIT)
    {
        // From here the size comes from `info`, not from `header`.
        if (!info || !bits) return nullptr;
        // The palette indices of DIB_PAL_COLORS refer to the DC's palette, which a memory copy
        // does not keep: they are read against no palette (black).
        if (!lector.Prepara(info, bits, usage, nullptr, 0, 0x7FFFFFFF)) return nullptr;
        o.amplada = lector.Amplada();
        o.alcada = lector.Alcada();
        o.pixels.assign(static_cast<size_t>(o.amplada) * static_cast<size_t>(o.alcada), RGB(0, 0, 0));
        // For a bottom-up DIB of 3 rows, y = 0 reads stored row 2.
        for (int y = 0; y < o.alcada; ++y)
        {
            // Stored rows count from the bottom unless the DIB is top-down.
            int fila = lector.Invertit() ? y : o.alcada - 1 - y;
            for (int x = 0; x < o.amplada; ++x)
            {
                COLORREF c;
                if (lector.Pixel(x, fila, c)) o.pixels[static_cast<size_t>(y) * o.amplada + x] = c;
            }
        }
    }
    else
    {
        const BYTE *p = reinterpret_cast<const BYTE *>(header);
        DWORD mida = p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24;
        if (mida == 12)
        {
            const BITMAPCOREHEADER *c = reinterpret_cast<const BITMAPCOREHEADER *>(header);
            o.amplada = c->bcWidth;
            o.alcada = c->bcHeight;
        }
        else
        {
            o.amplada = header->biWidth;
            o.alcada = header->biHeight < 0 ? -header->biHeight : header->biHeight;
        }
        // Checked before the casts below, which would turn a negative size into a huge one.
        if (o.amplada <= 0 || o.alcada <= 0) return nullptr;
        o.pixels.assign(static_cast<size_t>(o.amplada) * static_cast<size_t>(o.alcada), RGB(0, 0, 0));
    }
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    HGDIOBJ h = reinterpret_cast<HGDIOBJ>(E().seguent_gdi);
    E().seguent_gdi += 4;
    E().gdi[h] = std::move(o);
    return h;
}

bool KxPixelsBitmap(HBITMAP bitmap, int *amplada, int *alcada, std::vector<COLORREF> *pixels)
{
    // Held until the pixels are copied, so the entry cannot change meanwhile under this lock.
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    auto it = E().gdi.find(bitmap);
    if (it == E().gdi.end() || it->second.tipus != 4) return false;
    if (amplada) *amplada = it->second.amplada;
    if (alcada) *alcada = it->second.alcada;
    if (pixels) *pixels = it->second.pixels;
    return true;
}

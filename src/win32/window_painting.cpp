// Drawing: invalid regions and painting, device contexts, the display, GDI objects and
// palettes, pixels and device-independent bitmaps drawn into a top-level window's bitmap,
// cursors and icons.
//
//   - the display, system colours, stock objects and invalidation
//   - drawing into the top-level bitmap: a DC's place in it
//   - painting: invalid regions, device contexts, objects, palettes, pixels, DIBs, cursors
//   - support: the bitmap of a window for the tests, the display's settings
//
// The packed DIB format itself is read in dib.cpp.

#include "win32/windows_state.h"

#include "win32/codepages.h"
#include "win32/dib.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace kx_finestres;

namespace
{
HGDIOBJ NouGdi(const ObjGdi &o);
void CreaStock();
} // namespace

// ================= the display, colours, stock objects, invalidation =================

namespace kx_finestres
{
void LlegeixPantalla()
{
    if (E().pantalla_llegida) return;
    E().pantalla_llegida = true;
    E().pantalla = Pantalla();
    const char *e = getenv("KX_DISPLAY");
    if (!e || !*e) return;
    if (strcmp(e, "none") == 0)
    {
        E().pantalla.hi_es = false;
        return;
    }
    int w = 0, h = 0, b = 32, d = 96;
    if (sscanf(e, "%dx%d", &w, &h) == 2 && w > 0 && h > 0)
    {
        E().pantalla.amplada = w;
        E().pantalla.alcada = h;
    }
    const char *x = strchr(e, 'x');
    if (x && (x = strchr(x + 1, 'x')) && sscanf(x + 1, "%d", &b) == 1 && b > 0) E().pantalla.bits = b;
    const char *a = strchr(e, '@');
    if (a && sscanf(a + 1, "%d", &d) == 1 && d > 0) E().pantalla.ppp = d;
}

DWORD ColorSistema(int index)
{
    switch (index)
    {
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
        return RGB(0, 0, 0);
    case COLOR_BTNFACE:
        return RGB(212, 208, 200);
    default:
        return RGB(192, 192, 192);
    }
}

// A brush given as a handle or as a system colour index plus one.
bool ColorPinzell(HBRUSH b, COLORREF &c)
{
    uintptr_t v = reinterpret_cast<uintptr_t>(b);
    if (v > 0 && v <= 31)
    {
        c = ColorSistema(static_cast<int>(v - 1));
        return true;
    }
    auto it = E().gdi.find(b);
    if (it == E().gdi.end() || it->second.tipus != 1 || it->second.nul) return false;
    c = it->second.color;
    return true;
}

void Invalida(Finestra &f, const RECT *r, bool esborra)
{
    int w, h;
    MidaClient(f, w, h);
    RECT nou = r ? *r : RECT{0, 0, w, h};
    nou.left = std::max<LONG>(nou.left, 0);
    nou.top = std::max<LONG>(nou.top, 0);
    nou.right = std::min<LONG>(nou.right, w);
    nou.bottom = std::min<LONG>(nou.bottom, h);
    if (nou.left >= nou.right || nou.top >= nou.bottom) return;
    if (f.invalida)
    {
        f.invalid.left = std::min(f.invalid.left, nou.left);
        f.invalid.top = std::min(f.invalid.top, nou.top);
        f.invalid.right = std::max(f.invalid.right, nou.right);
        f.invalid.bottom = std::max(f.invalid.bottom, nou.bottom);
    }
    else
        f.invalid = nou;
    f.invalida = true;
    f.esborra = f.esborra || esborra;
    E().cv.notify_all();
}
} // namespace kx_finestres

namespace
{
HGDIOBJ NouGdi(const ObjGdi &o)
{
    HGDIOBJ h = reinterpret_cast<HGDIOBJ>(E().seguent_gdi);
    E().seguent_gdi += 4;
    E().gdi[h] = o;
    return h;
}

void CreaStock()
{
    if (E().stock[0]) return;
    const COLORREF grisos[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                               RGB(0, 0, 0)};
    for (int i = 0; i < 20; ++i)
    {
        ObjGdi o;
        o.stock = true;
        if (i <= BLACK_BRUSH)
        {
            o.tipus = 1;
            o.color = grisos[i];
        }
        else if (i == NULL_BRUSH)
        {
            o.tipus = 1;
            o.nul = true;
        }
        else if (i == DEFAULT_PALETTE)
        {
            o.tipus = 2;
            const BYTE p[20][3] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                   {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                                   {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164},
                                   {128, 128, 128}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
            for (auto &c : p)
                o.paleta.push_back({c[0], c[1], c[2], 0});
        }
        else
            o.tipus = 3;
        E().stock[i] = NouGdi(o);
    }
}

// ================= drawing into the top-level bitmap =================

struct Superficie
{
    std::shared_ptr<Finestra> arrel;
    int ox = 0, oy = 0;    // DC origin in the bitmap
    RECT clip{0, 0, 0, 0}; // in bitmap coordinates
};

bool SuperficieDe(HDC dc, Superficie &s)
{
    auto it = E().dcs.find(dc);
    if (it == E().dcs.end() || !it->second.finestra) return false;
    auto f = F(it->second.finestra);
    if (!f) return false;
    s.arrel = Arrel(f);
    if (!s.arrel || s.arrel->bitmap.empty()) return false;
    POINT oa = OrigenClient(*s.arrel);
    POINT of = OrigenClient(*f);
    s.ox = of.x - oa.x;
    s.oy = of.y - oa.y;
    int w, h;
    MidaClient(*f, w, h);
    s.clip = {std::max(0, s.ox), std::max(0, s.oy), std::min(s.arrel->bw, s.ox + w),
              std::min(s.arrel->bh, s.oy + h)};
    // Clip to every ancestor's client area as well.
    for (auto p = f; p && p != s.arrel && p->pare;)
    {
        p = F(p->pare);
        if (!p || p == s.arrel) break;
        POINT o = OrigenClient(*p);
        int pw, ph;
        MidaClient(*p, pw, ph);
        s.clip.left = std::max<LONG>(s.clip.left, o.x - oa.x);
        s.clip.top = std::max<LONG>(s.clip.top, o.y - oa.y);
        s.clip.right = std::min<LONG>(s.clip.right, o.x - oa.x + pw);
        s.clip.bottom = std::min<LONG>(s.clip.bottom, o.y - oa.y + ph);
    }
    return true;
}

inline void Pinta(Superficie &s, int x, int y, COLORREF c)
{
    int bx = x + s.ox, by = y + s.oy;
    if (bx < s.clip.left || bx >= s.clip.right || by < s.clip.top || by >= s.clip.bottom) return;
    s.arrel->bitmap[static_cast<size_t>(by) * s.arrel->bw + bx] = c & 0xFFFFFF;
}

const std::vector<PALETTEENTRY> *PaletaDc(HDC dc)
{
    auto it = E().dcs.find(dc);
    if (it == E().dcs.end()) return nullptr;
    auto p = E().gdi.find(it->second.paleta ? it->second.paleta : E().stock[DEFAULT_PALETTE]);
    return p == E().gdi.end() ? nullptr : &p->second.paleta;
}
} // namespace

namespace kx_finestres
{
void OmpleRect(HDC dc, const RECT &r, COLORREF c)
{
    Superficie s;
    if (!SuperficieDe(dc, s)) return;
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x)
            Pinta(s, x, y, c);
}
} // namespace kx_finestres

// ================= painting =================

BOOL InvalidateRect(HWND window, const RECT *rect, BOOL erase)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    if (!window)
    {
        for (auto &w : E().finestres)
            Invalida(*w.second, nullptr, erase);
        return TRUE;
    }
    auto f = F(window);
    if (!f) return FALSE;
    Invalida(*f, rect, erase);
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT *)
{
    auto f = F(window);
    if (!f) return FALSE;
    f->invalida = false;
    f->esborra = false;
    return TRUE;
}

BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL)
{
    auto f = F(window);
    if (!f || !f->invalida)
    {
        if (rect) *rect = {0, 0, 0, 0};
        return FALSE;
    }
    if (rect) *rect = f->invalid;
    return TRUE;
}

BOOL UpdateWindow(HWND window)
{
    auto f = F(window);
    if (!f) return FALSE;
    if (f->invalida && VisibleDeVeritat(*f)) SendMessage(window, WM_PAINT, 0, 0);
    return TRUE;
}

HDC GetDC(HWND window)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    CreaStock();
    Dc d;
    if (window)
    {
        if (!F(window)) return nullptr;
        d.finestra = window;
    }
    else
    {
        LlegeixPantalla();
        if (!E().pantalla.hi_es) return nullptr;
        d.pantalla = true;
    }
    HDC h = reinterpret_cast<HDC>(E().seguent_gdi);
    E().seguent_gdi += 4;
    E().dcs[h] = d;
    return h;
}

int ReleaseDC(HWND, HDC dc)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    return E().dcs.erase(dc) ? 1 : 0;
}

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint)
{
    auto f = F(window);
    if (!f || !paint) return nullptr;
    *paint = PAINTSTRUCT{};
    int w, h;
    MidaClient(*f, w, h);
    paint->rcPaint = f->invalida ? f->invalid : RECT{0, 0, 0, 0};
    bool esborra = f->esborra;
    f->invalida = false;
    f->esborra = false;
    paint->hdc = GetDC(window);
    paint->fErase = FALSE;
    if (esborra)
        paint->fErase =
            SendMessage(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) ? FALSE : TRUE;
    return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT *paint)
{
    if (!paint) return FALSE;
    ReleaseDC(window, paint->hdc);
    return TRUE;
}

HDC CreateDC(LPCSTR driver, LPCSTR, LPCSTR, const void *)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    LlegeixPantalla();
    if (!driver || !KxIgualsSenseCas1252(driver, "DISPLAY") || !E().pantalla.hi_es) return nullptr;
    return GetDC(nullptr);
}

HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR output, const void *init)
{
    return CreateDC(driver, device, output, init);
}

BOOL DeleteDC(HDC dc)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    return E().dcs.erase(dc) ? TRUE : FALSE;
}

int GetDeviceCaps(HDC dc, int index)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    if (!E().dcs.count(dc)) return 0;
    LlegeixPantalla();
    const Pantalla &p = E().pantalla;
    switch (index)
    {
    case DRIVERVERSION:
        return 0x400;
    case TECHNOLOGY:
        return DT_RASDISPLAY;
    case HORZSIZE:
        return static_cast<int>(p.amplada * 254L / (p.ppp * 10L));
    case VERTSIZE:
        return static_cast<int>(p.alcada * 254L / (p.ppp * 10L));
    case HORZRES:
        return p.amplada;
    case VERTRES:
        return p.alcada;
    case BITSPIXEL:
        return p.bits;
    case PLANES:
        return 1;
    case NUMCOLORS:
        return p.bits <= 8 ? 1 << p.bits : -1;
    case RASTERCAPS:
        return p.bits <= 8 ? RC_PALETTE : 0;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return p.ppp;
    case SIZEPALETTE:
        return p.bits <= 8 ? 1 << p.bits : 0;
    default:
        return 0;
    }
}

int GetSystemMetrics(int index)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    LlegeixPantalla();
    switch (index)
    {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
        return E().pantalla.amplada;
    case SM_CYSCREEN:
        return E().pantalla.alcada;
    case SM_CYFULLSCREEN:
        return E().pantalla.alcada - 19;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return 16;
    case SM_CYCAPTION:
    case SM_CYMENU:
        return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    default:
        return 0;
    }
}

HGDIOBJ GetStockObject(int object)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    CreaStock();
    if (object < 0 || object >= 20) return nullptr;
    return E().stock[object];
}

HBRUSH CreateSolidBrush(COLORREF colour)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    ObjGdi o;
    o.tipus = 1;
    o.color = colour & 0xFFFFFF;
    return NouGdi(o);
}

HBRUSH GetSysColorBrush(int index)
{
    // The brush that a system colour index plus one stands for, as class brushes use it.
    return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(index + 1));
}

DWORD GetSysColor(int index)
{
    return ColorSistema(index);
}

BOOL DeleteObject(HGDIOBJ object)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    auto it = E().gdi.find(object);
    if (it == E().gdi.end()) return FALSE;
    if (it->second.stock) return TRUE;
    E().gdi.erase(it);
    return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    auto d = E().dcs.find(dc);
    auto o = E().gdi.find(object);
    if (d == E().dcs.end() || o == E().gdi.end()) return nullptr;
    CreaStock();
    if (o->second.tipus == 1)
    {
        HGDIOBJ abans = d->second.pinzell ? d->second.pinzell : E().stock[WHITE_BRUSH];
        d->second.pinzell = object;
        return abans;
    }
    // Fonts, pens and bitmaps are kept but draw nothing here.
    HGDIOBJ abans = d->second.altre ? d->second.altre : E().stock[13];
    d->second.altre = object;
    return abans;
}

int FillRect(HDC dc, const RECT *rect, HBRUSH brush)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    COLORREF c;
    if (!rect || !E().dcs.count(dc) || !ColorPinzell(brush, c)) return 0;
    OmpleRect(dc, *rect, c);
    return 1;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    Superficie s;
    if (!SuperficieDe(dc, s)) return static_cast<COLORREF>(-1);
    int bx = x + s.ox, by = y + s.oy;
    if (bx < s.clip.left || bx >= s.clip.right || by < s.clip.top || by >= s.clip.bottom)
        return static_cast<COLORREF>(-1);
    Pinta(s, x, y, colour);
    return colour & 0xFFFFFF;
}

COLORREF GetPixel(HDC dc, int x, int y)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    Superficie s;
    if (!SuperficieDe(dc, s)) return CLR_INVALID;
    int bx = x + s.ox, by = y + s.oy;
    if (bx < s.clip.left || bx >= s.clip.right || by < s.clip.top || by >= s.clip.bottom) return CLR_INVALID;
    return s.arrel->bitmap[static_cast<size_t>(by) * s.arrel->bw + bx];
}

HPALETTE CreatePalette(const LOGPALETTE *palette)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    if (!palette || palette->palVersion != 0x300 || palette->palNumEntries == 0) return nullptr;
    ObjGdi o;
    o.tipus = 2;
    o.paleta.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return NouGdi(o);
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    CreaStock();
    auto d = E().dcs.find(dc);
    auto p = E().gdi.find(palette);
    if (d == E().dcs.end() || p == E().gdi.end() || p->second.tipus != 2) return nullptr;
    HPALETTE abans = d->second.paleta ? d->second.paleta : E().stock[DEFAULT_PALETTE];
    d->second.paleta = palette;
    return abans;
}

UINT RealizePalette(HDC dc)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    auto d = E().dcs.find(dc);
    if (d == E().dcs.end()) return GDI_ERROR;
    LlegeixPantalla();
    if (E().pantalla.bits > 8) return 0; // a true-colour display maps no palette entries
    const std::vector<PALETTEENTRY> *p = PaletaDc(dc);
    return p ? static_cast<UINT>(p->size()) : 0;
}

int SetStretchBltMode(HDC dc, int mode)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    auto d = E().dcs.find(dc);
    if (d == E().dcs.end() || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    int abans = d->second.mode_stretch;
    d->second.mode_stretch = mode;
    return abans;
}

int SetDIBitsToDevice(HDC dc, int x_dest, int y_dest, DWORD width, DWORD height, int x_src, int y_src,
                      UINT start_scan, UINT lines, const void *bits, const BITMAPINFO *info, UINT colour_use)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    if (!E().dcs.count(dc)) return 0;
    LectorDib dib;
    if (!dib.Prepara(info, bits, colour_use, PaletaDc(dc), start_scan, lines)) return 0;
    Superficie s;
    if (!SuperficieDe(dc, s)) return static_cast<int>(lines); // a display context: nothing to keep
    for (DWORD j = 0; j < height; ++j)
        for (DWORD i = 0; i < width; ++i)
        {
            int fila =
                dib.Invertit() ? y_src + static_cast<int>(j) : y_src + static_cast<int>(height - 1 - j);
            COLORREF c;
            if (dib.Pixel(x_src + static_cast<int>(i), fila, c))
                Pinta(s, x_dest + static_cast<int>(i), y_dest + static_cast<int>(j), c);
        }
    return static_cast<int>(lines);
}

int StretchDIBits(HDC dc, int x_dest, int y_dest, int width_dest, int height_dest, int x_src, int y_src,
                  int width_src, int height_src, const void *bits, const BITMAPINFO *info, UINT colour_use,
                  DWORD rop)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    if (!E().dcs.count(dc) || rop != SRCCOPY || width_src <= 0 || height_src <= 0) return 0;
    LectorDib dib;
    if (!dib.Prepara(info, bits, colour_use, PaletaDc(dc), 0, 0x7FFFFFFF)) return 0;
    Superficie s;
    if (!SuperficieDe(dc, s)) return dib.Alcada();
    int aw = std::abs(width_dest), ah = std::abs(height_dest);
    for (int j = 0; j < ah; ++j)
        for (int i = 0; i < aw; ++i)
        {
            int si = x_src + static_cast<int>(static_cast<long long>(i) * width_src / aw);
            int sj = static_cast<int>(static_cast<long long>(j) * height_src / ah);
            if (width_dest < 0) si = x_src + width_src - 1 - (si - x_src);
            if (height_dest < 0) sj = height_src - 1 - sj;
            // Source rows count from the bottom of a bottom-up DIB.
            int fila = dib.Invertit() ? y_src + sj : y_src + (height_src - 1 - sj);
            COLORREF c;
            if (dib.Pixel(si, fila, c))
                Pinta(s, x_dest + (width_dest < 0 ? -i : i), y_dest + (height_dest < 0 ? -j : j), c);
        }
    return dib.Alcada();
}

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name)
{
    // Only the system's cursors exist; programs here carry no resources.
    if (instance || !IS_INTRESOURCE(name)) return nullptr;
    return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0x30000) + reinterpret_cast<uintptr_t>(name));
}

HICON LoadIcon(HINSTANCE instance, LPCSTR name)
{
    if (instance || !IS_INTRESOURCE(name)) return nullptr;
    return reinterpret_cast<HICON>(static_cast<uintptr_t>(0x40000) + reinterpret_cast<uintptr_t>(name));
}

HCURSOR SetCursor(HCURSOR cursor)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    HCURSOR abans = E().cursor;
    E().cursor = cursor;
    return abans;
}

// ================= support =================

bool KxBitmapFinestra(HWND window, int &width, int &height, std::vector<COLORREF> &pixels)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    auto f = Arrel(F(window));
    if (!f || f->bitmap.empty()) return false;
    width = f->bw;
    height = f->bh;
    pixels = f->bitmap;
    return true;
}

bool KxDesaBitmapFinestra(HWND window, const char *posix_path)
{
    int w, h;
    std::vector<COLORREF> px;
    if (!posix_path || !KxBitmapFinestra(window, w, h, px)) return false;
    return KxEscriuBmp(posix_path, w, h, px);
}

void KxFixaPantalla(int width, int height, int bits_per_pixel, int dpi)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    E().pantalla_llegida = true;
    E().pantalla.hi_es = bits_per_pixel > 0;
    E().pantalla.amplada = width;
    E().pantalla.alcada = height;
    E().pantalla.bits = bits_per_pixel;
    E().pantalla.ppp = dpi > 0 ? dpi : 96;
}

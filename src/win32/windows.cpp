#include "win32/windows.h"

#include "win32/codepages.h"
#include "win32/gdi_text.h"

#include "win32/global_memory.h"
#include "win32/system_info.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace
{
// ---- state ----

struct Classe
{
    std::string nom;
    WNDPROC proc = nullptr;
    UINT estil = 0;
    int extra_finestra = 0;
    HINSTANCE instancia = nullptr;
    HICON icona = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH fons = nullptr;
    ATOM atom = 0;
};

struct Finestra
{
    HWND h = nullptr;
    std::string classe;
    WNDPROC proc = nullptr;
    std::string text;
    DWORD estil = 0, estil_ex = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    HWND pare = nullptr, propietari = nullptr;
    LONG_PTR id = 0;
    HMENU menu = nullptr; // the menu bar of a top-level window
    HINSTANCE instancia = nullptr;
    LONG_PTR usuari = 0;
    std::vector<BYTE> extra;
    HBRUSH fons = nullptr;
    HFONT font = nullptr;
    bool invalida = false, esborra = false;
    RECT invalid{0, 0, 0, 0};
    std::vector<HWND> filles;
    int bw = 0, bh = 0;
    std::vector<COLORREF> bitmap; // top-level windows: the client area
    void *privat = nullptr;
};

struct ObjGdi
{
    int tipus = 0; // 1 brush, 2 palette, 3 other stock object
    COLORREF color = 0;
    bool nul = false;
    bool stock = false;
    std::vector<PALETTEENTRY> paleta;
};

struct Dc
{
    HWND finestra = nullptr;
    bool pantalla = false; // a display context without a window
    HPALETTE paleta = nullptr;
    HGDIOBJ pinzell = nullptr;
    HGDIOBJ altre = nullptr;
    int mode_stretch = BLACKONWHITE;
};

struct ItemMenu
{
    UINT tipus = MFT_STRING;
    UINT estat = 0;
    UINT id = 0;
    HMENU submenu = nullptr;
    std::string text;
    bool te_text = false;
    UINT_PTR dades = 0;
};

struct Menu
{
    bool emergent = false;
    std::vector<ItemMenu> items;
};

struct Pantalla
{
    bool hi_es = true;
    int amplada = 1024, alcada = 768, bits = 32, ppp = 96;
};

std::recursive_mutex g_mutex;
std::condition_variable_any g_cv;
std::vector<Classe> g_classes;
ATOM g_seguent_atom = 0xC000;
bool g_classes_sistema = false;
std::map<HWND, std::shared_ptr<Finestra>> g_finestres;
std::vector<HWND> g_ordre; // creation order
uintptr_t g_seguent_hwnd = 0x10010;
std::deque<MSG> g_cua;
bool g_quit = false;
int g_codi_quit = 0;
HWND g_activa = nullptr, g_focus = nullptr;
std::map<HGDIOBJ, ObjGdi> g_gdi;
std::map<HDC, Dc> g_dcs;
uintptr_t g_seguent_gdi = 0x20010;
HGDIOBJ g_stock[20] = {};
std::map<HMENU, Menu> g_menus;
std::map<std::string, UINT> g_missatges_registrats;
bool g_porta_oberta = false;
std::map<UINT, HANDLE> g_portaretalls;
HCURSOR g_cursor = nullptr;
Pantalla g_pantalla;
bool g_pantalla_llegida = false;
const auto g_inici = std::chrono::steady_clock::now();

const HWND kEscriptori = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10004));
const DWORD kFil = 1;

DWORD Temps()
{
    return static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_inici)
            .count());
}

std::shared_ptr<Finestra> F(HWND h)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    auto it = g_finestres.find(h);
    return it == g_finestres.end() ? nullptr : it->second;
}

void LlegeixPantalla()
{
    if (g_pantalla_llegida) return;
    g_pantalla_llegida = true;
    g_pantalla = Pantalla();
    const char *e = getenv("KX_DISPLAY");
    if (!e || !*e) return;
    if (strcmp(e, "none") == 0)
    {
        g_pantalla.hi_es = false;
        return;
    }
    int w = 0, h = 0, b = 32, d = 96;
    if (sscanf(e, "%dx%d", &w, &h) == 2 && w > 0 && h > 0)
    {
        g_pantalla.amplada = w;
        g_pantalla.alcada = h;
    }
    const char *x = strchr(e, 'x');
    if (x && (x = strchr(x + 1, 'x')) && sscanf(x + 1, "%d", &b) == 1 && b > 0) g_pantalla.bits = b;
    const char *a = strchr(e, '@');
    if (a && sscanf(a + 1, "%d", &d) == 1 && d > 0) g_pantalla.ppp = d;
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

HGDIOBJ NouGdi(const ObjGdi &o)
{
    HGDIOBJ h = reinterpret_cast<HGDIOBJ>(g_seguent_gdi);
    g_seguent_gdi += 4;
    g_gdi[h] = o;
    return h;
}

void CreaStock()
{
    if (g_stock[0]) return;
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
        g_stock[i] = NouGdi(o);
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
    auto it = g_gdi.find(b);
    if (it == g_gdi.end() || it->second.tipus != 1 || it->second.nul) return false;
    c = it->second.color;
    return true;
}

// ---- geometry ----

void Marges(DWORD estil, DWORD estil_ex, bool amb_menu, RECT &m)
{
    int vora = 0;
    if (estil & WS_THICKFRAME)
        vora = 4;
    else if ((estil & WS_DLGFRAME) || (estil_ex & WS_EX_DLGMODALFRAME))
        vora = 3;
    else if (estil & WS_BORDER)
        vora = 1;
    if (estil_ex & WS_EX_CLIENTEDGE) vora += 2;
    m = {vora, vora, vora, vora};
    if ((estil & WS_CAPTION) == WS_CAPTION) m.top += 19;
    if (amb_menu) m.top += 19;
}

RECT MargesDe(const Finestra &f)
{
    RECT m;
    Marges(f.estil, f.estil_ex, f.menu != nullptr && !(f.estil & WS_CHILD), m);
    return m;
}

// Top-left corner of the window's client area in screen coordinates.
POINT OrigenClient(const Finestra &f);

POINT OrigenFinestra(const Finestra &f)
{
    POINT p{f.x, f.y};
    if (f.pare)
        if (auto pare = F(f.pare))
        {
            POINT o = OrigenClient(*pare);
            p.x += o.x;
            p.y += o.y;
        }
    return p;
}

POINT OrigenClient(const Finestra &f)
{
    POINT p = OrigenFinestra(f);
    RECT m = MargesDe(f);
    return {p.x + m.left, p.y + m.top};
}

void MidaClient(const Finestra &f, int &w, int &h)
{
    RECT m = MargesDe(f);
    w = std::max(0, static_cast<int>(f.cx - m.left - m.right));
    h = std::max(0, static_cast<int>(f.cy - m.top - m.bottom));
}

std::shared_ptr<Finestra> Arrel(std::shared_ptr<Finestra> f)
{
    while (f && (f->estil & WS_CHILD) && f->pare)
    {
        auto p = F(f->pare);
        if (!p) break;
        f = p;
    }
    return f;
}

void AjustaBitmap(Finestra &f)
{
    if ((f.estil & WS_CHILD) && f.pare) return;
    int w, h;
    MidaClient(f, w, h);
    if (w == f.bw && h == f.bh) return;
    std::vector<COLORREF> nou(static_cast<size_t>(w) * h, RGB(255, 255, 255));
    for (int y = 0; y < std::min(h, f.bh); ++y)
        for (int x = 0; x < std::min(w, f.bw); ++x)
            nou[static_cast<size_t>(y) * w + x] = f.bitmap[static_cast<size_t>(y) * f.bw + x];
    f.bitmap.swap(nou);
    f.bw = w;
    f.bh = h;
}

bool VisibleDeVeritat(const Finestra &f)
{
    const Finestra *p = &f;
    std::shared_ptr<Finestra> guard;
    while (p)
    {
        if (!(p->estil & WS_VISIBLE)) return false;
        if (!(p->estil & WS_CHILD) || !p->pare) return true;
        guard = F(p->pare);
        p = guard.get();
    }
    return true;
}

bool EsDescendent(HWND pare, HWND h)
{
    auto f = F(h);
    while (f && (f->estil & WS_CHILD) && f->pare)
    {
        if (f->pare == pare) return true;
        f = F(f->pare);
    }
    return false;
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
    g_cv.notify_all();
}

// ---- drawing into the top-level bitmap ----

struct Superficie
{
    std::shared_ptr<Finestra> arrel;
    int ox = 0, oy = 0;    // DC origin in the bitmap
    RECT clip{0, 0, 0, 0}; // in bitmap coordinates
};

bool SuperficieDe(HDC dc, Superficie &s)
{
    auto it = g_dcs.find(dc);
    if (it == g_dcs.end() || !it->second.finestra) return false;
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

void OmpleRect(HDC dc, const RECT &r, COLORREF c)
{
    Superficie s;
    if (!SuperficieDe(dc, s)) return;
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x)
            Pinta(s, x, y, c);
}

// Reading the pixels of a packed DIB.
class LectorDib
{
  public:
    bool Prepara(const BITMAPINFO *info, const void *bits, UINT us_color,
                 const std::vector<PALETTEENTRY> *paleta, UINT linia_inicial, UINT linies)
    {
        if (!info || !bits) return false;
        const BYTE *cap = reinterpret_cast<const BYTE *>(info);
        DWORD mida = Llegeix32(cap);
        const BYTE *taula;
        int n_taula;
        if (mida == 12)
        {
            amplada_ = Llegeix16(cap + 4);
            alcada_ = Llegeix16(cap + 6);
            bits_ = Llegeix16(cap + 10);
            compressio_ = BI_RGB;
            taula = cap + 12;
            n_taula = bits_ <= 8 ? 1 << bits_ : 0;
            mida_entrada_ = 3;
        }
        else if (mida >= 16)
        {
            amplada_ = static_cast<int32_t>(Llegeix32(cap + 4));
            int32_t a = static_cast<int32_t>(Llegeix32(cap + 8));
            invertit_ = a < 0;
            alcada_ = a < 0 ? -a : a;
            bits_ = Llegeix16(cap + 14);
            compressio_ = mida >= 20 ? Llegeix32(cap + 16) : BI_RGB;
            DWORD usats = mida >= 36 ? Llegeix32(cap + 32) : 0;
            n_taula = bits_ <= 8 ? (usats ? static_cast<int>(usats) : 1 << bits_) : static_cast<int>(usats);
            taula = cap + mida;
            mida_entrada_ = 4;
            if (compressio_ == BI_BITFIELDS)
            {
                // The three masks follow a plain information header; larger headers hold them.
                const BYTE *m = mida >= 52 ? cap + 40 : cap + mida;
                mascares_[0] = Llegeix32(m);
                mascares_[1] = Llegeix32(m + 4);
                mascares_[2] = Llegeix32(m + 8);
                if (mida < 52) taula += 12;
            }
        }
        else
            return false;
        if (amplada_ <= 0 || alcada_ <= 0) return false;
        if (bits_ != 1 && bits_ != 4 && bits_ != 8 && bits_ != 16 && bits_ != 24 && bits_ != 32) return false;
        if (compressio_ == BI_BITFIELDS && bits_ != 16 && bits_ != 32) return false;
        if ((compressio_ == BI_RLE8 && bits_ != 8) || (compressio_ == BI_RLE4 && bits_ != 4)) return false;
        if (compressio_ > BI_BITFIELDS) return false;
        if (n_taula > 256) n_taula = 256;
        for (int i = 0; i < n_taula && bits_ <= 8; ++i)
        {
            if (us_color == DIB_PAL_COLORS)
            {
                WORD idx = Llegeix16(taula + 2 * i);
                PALETTEENTRY e{0, 0, 0, 0};
                if (paleta && idx < paleta->size()) e = (*paleta)[idx];
                colors_.push_back(RGB(e.peRed, e.peGreen, e.peBlue));
            }
            else
            {
                const BYTE *e = taula + mida_entrada_ * i;
                colors_.push_back(RGB(e[2], e[1], e[0]));
            }
        }
        pixels_ = static_cast<const BYTE *>(bits);
        pas_ = ((amplada_ * bits_ + 31) / 32) * 4;
        primera_ = static_cast<int>(linia_inicial);
        linies_ = static_cast<int>(linies);
        if (compressio_ == BI_RLE8 || compressio_ == BI_RLE4) return DescomprimeixRle();
        return true;
    }
    int Amplada() const { return amplada_; }
    int Alcada() const { return alcada_; }
    bool Invertit() const { return invertit_; }
    // Pixel at column x of the row counted from the bottom (bottom-up) or the top (top-down).
    bool Pixel(int x, int fila, COLORREF &c) const
    {
        if (x < 0 || x >= amplada_ || fila < primera_ || fila >= primera_ + linies_ || fila >= alcada_)
            return false;
        int r = fila - primera_;
        if (!rle_.empty())
        {
            unsigned idx = rle_[static_cast<size_t>(r) * amplada_ + x];
            c = idx < colors_.size() ? colors_[idx] : 0;
            return true;
        }
        const BYTE *p = pixels_ + static_cast<size_t>(r) * pas_;
        switch (bits_)
        {
        case 1:
            return Index((p[x >> 3] >> (7 - (x & 7))) & 1, c);
        case 4:
            return Index((p[x >> 1] >> ((x & 1) ? 0 : 4)) & 15, c);
        case 8:
            return Index(p[x], c);
        case 16:
        {
            unsigned v = p[2 * x] | (p[2 * x + 1] << 8);
            if (compressio_ == BI_BITFIELDS)
                c = RGB(Mascara(v, mascares_[0]), Mascara(v, mascares_[1]), Mascara(v, mascares_[2]));
            else
                c = RGB(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
            return true;
        }
        case 24:
            c = RGB(p[3 * x + 2], p[3 * x + 1], p[3 * x]);
            return true;
        default:
        {
            uint32_t v = Llegeix32(p + 4 * x);
            if (compressio_ == BI_BITFIELDS)
                c = RGB(Mascara(v, mascares_[0]), Mascara(v, mascares_[1]), Mascara(v, mascares_[2]));
            else
                c = RGB(p[4 * x + 2], p[4 * x + 1], p[4 * x]);
            return true;
        }
        }
    }

  private:
    static DWORD Llegeix32(const BYTE *p)
    {
        return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
    }
    static WORD Llegeix16(const BYTE *p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
    static BYTE Mascara(uint32_t v, uint32_t m)
    {
        if (!m) return 0;
        int des = 0;
        while (!((m >> des) & 1))
            ++des;
        uint32_t max = m >> des;
        return static_cast<BYTE>(((v & m) >> des) * 255 / max);
    }
    bool Index(unsigned i, COLORREF &c) const
    {
        c = i < colors_.size() ? colors_[i] : 0;
        return true;
    }
    // Run-length data has no fixed row size: it is expanded to one index a pixel first. The
    // encoded size is not given here, so the decoder stops at the end-of-bitmap code.
    bool DescomprimeixRle()
    {
        rle_.assign(static_cast<size_t>(amplada_) * alcada_, 0);
        int x = 0, y = 0;
        const BYTE *p = pixels_;
        const size_t limit = static_cast<size_t>(amplada_ + 4) * alcada_ * 4 + 1024;
        size_t i = 0;
        auto posa = [&](int xx, int yy, unsigned v)
        {
            if (xx >= 0 && xx < amplada_ && yy >= 0 && yy < alcada_)
                rle_[static_cast<size_t>(yy) * amplada_ + xx] = static_cast<BYTE>(v);
        };
        while (i + 1 < limit)
        {
            BYTE n = p[i], v = p[i + 1];
            i += 2;
            if (n)
            {
                for (int k = 0; k < n; ++k, ++x)
                    posa(x, y, bits_ == 8 ? v : (k & 1 ? v & 15 : v >> 4));
                continue;
            }
            if (v == 0)
            {
                x = 0;
                ++y;
            }
            else if (v == 1)
                break;
            else if (v == 2)
            {
                x += p[i];
                y += p[i + 1];
                i += 2;
            }
            else
            {
                for (int k = 0; k < v; ++k, ++x)
                    posa(x, y, bits_ == 8 ? p[i + k] : (k & 1 ? p[i + k / 2] & 15 : p[i + k / 2] >> 4));
                size_t bytes = bits_ == 8 ? v : (v + 1) / 2;
                i += (bytes + 1) & ~static_cast<size_t>(1);
            }
        }
        primera_ = 0;
        linies_ = alcada_;
        return true;
    }

    int amplada_ = 0, alcada_ = 0, bits_ = 0, mida_entrada_ = 4;
    bool invertit_ = false;
    DWORD compressio_ = BI_RGB;
    uint32_t mascares_[3] = {0x7C00, 0x03E0, 0x001F};
    std::vector<COLORREF> colors_;
    const BYTE *pixels_ = nullptr;
    int pas_ = 0, primera_ = 0, linies_ = 0;
    std::vector<BYTE> rle_;
};

const std::vector<PALETTEENTRY> *PaletaDc(HDC dc)
{
    auto it = g_dcs.find(dc);
    if (it == g_dcs.end()) return nullptr;
    auto p = g_gdi.find(it->second.paleta ? it->second.paleta : g_stock[DEFAULT_PALETTE]);
    return p == g_gdi.end() ? nullptr : &p->second.paleta;
}

// ---- windows ----

Classe *CercaClasse(LPCSTR nom)
{
    if (!nom) return nullptr;
    if (IS_INTRESOURCE(nom))
    {
        ATOM a = static_cast<ATOM>(reinterpret_cast<uintptr_t>(nom));
        if (a == 0x8002) return CercaClasse("#32770"); // the dialog class, WC_DIALOG
        for (Classe &c : g_classes)
            if (c.atom == a) return &c;
        return nullptr;
    }
    for (Classe &c : g_classes)
        if (KxIgualsSenseCas1252(c.nom, nom)) return &c;
    return nullptr;
}

void TreuDeLaCua(HWND h)
{
    // Posted messages of a destroyed window stay queued, as on Windows; DispatchMessage drops them.
    (void)h;
}

void Destrueix(HWND h)
{
    auto f = F(h);
    if (!f) return;
    // Owned windows go first.
    std::vector<HWND> propis;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        for (HWND o : g_ordre)
            if (auto fo = F(o))
                if (fo->propietari == h && !(fo->estil & WS_CHILD)) propis.push_back(o);
    }
    for (HWND o : propis)
        Destrueix(o);
    SendMessage(h, WM_DESTROY, 0, 0);
    std::vector<HWND> filles;
    if ((f = F(h))) filles = f->filles;
    for (HWND c : filles)
        Destrueix(c);
    SendMessage(h, WM_NCDESTROY, 0, 0);
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    f = F(h);
    if (!f) return;
    if (f->pare)
        if (auto p = F(f->pare))
            p->filles.erase(std::remove(p->filles.begin(), p->filles.end(), h), p->filles.end());
    if (g_focus == h) g_focus = nullptr;
    if (g_activa == h) g_activa = f->propietari && F(f->propietari) ? f->propietari : nullptr;
    g_finestres.erase(h);
    g_ordre.erase(std::remove(g_ordre.begin(), g_ordre.end(), h), g_ordre.end());
    TreuDeLaCua(h);
}

bool Coincideix(const MSG &m, HWND filtre, UINT primer, UINT darrer)
{
    if ((primer || darrer) && (m.message < primer || m.message > darrer)) return false;
    if (!filtre) return true;
    if (filtre == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return m.hwnd == nullptr;
    return m.hwnd == filtre || (m.hwnd && EsDescendent(filtre, m.hwnd));
}

bool RangInclou(UINT primer, UINT darrer, UINT m)
{
    return (!primer && !darrer) || (m >= primer && m <= darrer);
}

// ---- menus ----

Menu *M(HMENU h)
{
    auto it = g_menus.find(h);
    return it == g_menus.end() ? nullptr : &it->second;
}

ItemMenu *ItemDe(HMENU h, UINT item, bool per_posicio, HMENU *on = nullptr, size_t *pos = nullptr)
{
    Menu *m = M(h);
    if (!m) return nullptr;
    if (per_posicio)
    {
        if (item >= m->items.size()) return nullptr;
        if (on) *on = h;
        if (pos) *pos = item;
        return &m->items[item];
    }
    for (size_t i = 0; i < m->items.size(); ++i)
    {
        ItemMenu &it = m->items[i];
        if (!it.submenu && it.id == item)
        {
            if (on) *on = h;
            if (pos) *pos = i;
            return &it;
        }
        if (it.submenu)
            if (ItemMenu *r = ItemDe(it.submenu, item, false, on, pos)) return r;
    }
    return nullptr;
}

HMENU NouMenu(bool emergent)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    HMENU h = reinterpret_cast<HMENU>(g_seguent_gdi);
    g_seguent_gdi += 4;
    g_menus[h].emergent = emergent;
    return h;
}

void EscriuLE(FILE *f, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        fputc(static_cast<int>((v >> (8 * i)) & 0xFF), f);
}
} // namespace

// ================= classes and windows =================

ATOM RegisterClass(const WNDCLASS *wc)
{
    if (!wc) return 0;
    WNDCLASSEX ex{};
    ex.cbSize = sizeof ex;
    ex.style = wc->style;
    ex.lpfnWndProc = wc->lpfnWndProc;
    ex.cbClsExtra = wc->cbClsExtra;
    ex.cbWndExtra = wc->cbWndExtra;
    ex.hInstance = wc->hInstance;
    ex.hIcon = wc->hIcon;
    ex.hCursor = wc->hCursor;
    ex.hbrBackground = wc->hbrBackground;
    ex.lpszMenuName = wc->lpszMenuName;
    ex.lpszClassName = wc->lpszClassName;
    return RegisterClassEx(&ex);
}

ATOM RegisterClassEx(const WNDCLASSEX *wc)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !*wc->lpszClassName ||
        !wc->lpfnWndProc || wc->cbWndExtra < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (CercaClasse(wc->lpszClassName))
    {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    Classe c;
    c.nom = wc->lpszClassName;
    c.proc = wc->lpfnWndProc;
    c.estil = wc->style;
    c.extra_finestra = wc->cbWndExtra;
    c.instancia = wc->hInstance;
    c.icona = wc->hIcon;
    c.cursor = wc->hCursor;
    c.fons = wc->hbrBackground;
    c.atom = g_seguent_atom++;
    g_classes.push_back(c);
    return c.atom;
}

BOOL UnregisterClass(LPCSTR name, HINSTANCE)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Classe *c = CercaClasse(name);
    if (!c)
    {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    for (auto &w : g_finestres)
        if (w.second->classe == c->nom) return FALSE; // windows of the class still exist
    g_classes.erase(g_classes.begin() + (c - g_classes.data()));
    return TRUE;
}

BOOL GetClassInfo(HINSTANCE, LPCSTR name, WNDCLASS *wc)
{
    KxRegistraClassesSistema();
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Classe *c = CercaClasse(name);
    if (!c || !wc)
    {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *wc = WNDCLASS{};
    wc->style = c->estil;
    wc->lpfnWndProc = c->proc;
    wc->cbWndExtra = c->extra_finestra;
    wc->hInstance = c->instancia;
    wc->hIcon = c->icona;
    wc->hCursor = c->cursor;
    wc->hbrBackground = c->fons;
    wc->lpszClassName = c->nom.c_str();
    return TRUE;
}

HWND CreateWindowEx(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, void *param)
{
    KxRegistraClassesSistema();
    auto f = std::make_shared<Finestra>();
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        Classe *c = CercaClasse(class_name);
        if (!c)
        {
            SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
            return nullptr;
        }
        std::shared_ptr<Finestra> pare = parent ? F(parent) : nullptr;
        if (parent && parent != HWND_MESSAGE && !pare)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if ((style & WS_CHILD) && !pare)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE); // a child needs its parent
            return nullptr;
        }
        f->h = reinterpret_cast<HWND>(g_seguent_hwnd);
        g_seguent_hwnd += 16;
        f->classe = c->nom;
        f->proc = c->proc;
        f->estil = style;
        f->estil_ex = ex_style;
        f->fons = c->fons;
        f->instancia = instance;
        f->extra.assign(static_cast<size_t>(c->extra_finestra), 0);
        if (style & WS_CHILD)
        {
            f->pare = parent;
            f->id = static_cast<LONG_PTR>(reinterpret_cast<uintptr_t>(menu));
        }
        else
        {
            f->propietari = pare ? Arrel(pare)->h : nullptr;
            f->menu = menu;
        }
        LlegeixPantalla();
        bool defecte_x = x == CW_USEDEFAULT, defecte_w = width == CW_USEDEFAULT;
        f->x = defecte_x ? 0 : x;
        f->y = defecte_x ? 0 : y;
        f->cx = defecte_w ? g_pantalla.amplada * 3 / 4 : width;
        f->cy = defecte_w ? g_pantalla.alcada * 3 / 4 : height;
        if (f->cx < 0) f->cx = 0;
        if (f->cy < 0) f->cy = 0;
        g_finestres[f->h] = f;
        g_ordre.push_back(f->h);
        if (pare && (style & WS_CHILD)) pare->filles.push_back(f->h);
        AjustaBitmap(*f);
    }
    HWND h = f->h;
    CREATESTRUCT cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cy = f->cy;
    cs.cx = f->cx;
    cs.y = f->y;
    cs.x = f->x;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = title;
    cs.lpszClass = class_name;
    cs.dwExStyle = ex_style;
    if (!SendMessage(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)))
    {
        Destrueix(h);
        return nullptr;
    }
    if (!IsWindow(h)) return nullptr;
    if (SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1)
    {
        Destrueix(h);
        return nullptr;
    }
    if (!(f = F(h))) return nullptr;
    int cw, ch;
    MidaClient(*f, cw, ch);
    SendMessage(h, WM_SIZE, 0, MAKELPARAM(cw, ch));
    SendMessage(h, WM_MOVE, 0, MAKELPARAM(f->x, f->y));
    if ((f = F(h)) && (f->estil & WS_VISIBLE))
    {
        f->estil &= ~WS_VISIBLE;
        ShowWindow(h, SW_SHOW);
    }
    return IsWindow(h) ? h : nullptr;
}

BOOL DestroyWindow(HWND window)
{
    if (!F(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Destrueix(window);
    return TRUE;
}

BOOL IsWindow(HWND window)
{
    return F(window) != nullptr;
}

LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return proc ? proc(window, message, wparam, lparam) : 0;
}

LRESULT DefWindowProc(HWND h, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto f = F(h);
    if (!f) return 0;
    switch (message)
    {
    case WM_NCCREATE:
    {
        auto *cs = reinterpret_cast<const CREATESTRUCT *>(lparam);
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) f->text = cs->lpszName;
        return TRUE;
    }
    case WM_SETTEXT:
        f->text = lparam ? reinterpret_cast<const char *>(lparam) : "";
        return TRUE;
    case WM_GETTEXT:
    {
        char *buf = reinterpret_cast<char *>(lparam);
        if (!buf || wparam == 0) return 0;
        size_t n = std::min(f->text.size(), static_cast<size_t>(wparam - 1));
        memcpy(buf, f->text.data(), n);
        buf[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(f->text.size());
    case WM_CLOSE:
        DestroyWindow(h);
        return 0;
    case WM_SYSCOMMAND:
        if ((wparam & 0xFFF0) == SC_CLOSE) SendMessage(h, WM_CLOSE, 0, 0);
        return 0;
    case WM_PAINT:
    {
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
    {
        COLORREF c;
        if (!ColorPinzell(f->fons, c)) return 0;
        int w, hh;
        MidaClient(*f, w, hh);
        OmpleRect(reinterpret_cast<HDC>(wparam), RECT{0, 0, w, hh}, c);
        return 1;
    }
    case WM_SETFONT:
        f->font = reinterpret_cast<HFONT>(wparam);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(f->font);
    case WM_MOUSEACTIVATE:
        return 1;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    default:
        return 0;
    }
}

int GetClassName(HWND window, LPSTR buffer, int size)
{
    auto f = F(window);
    if (!f || !buffer || size <= 0)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    size_t n = std::min(f->classe.size(), static_cast<size_t>(size - 1));
    memcpy(buffer, f->classe.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

HWND FindWindow(LPCSTR class_name, LPCSTR title)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    for (HWND h : g_ordre)
    {
        auto f = F(h);
        if (!f || (f->estil & WS_CHILD)) continue;
        if (class_name && !IS_INTRESOURCE(class_name) && !KxIgualsSenseCas1252(f->classe, class_name))
            continue;
        if (title && f->text != title) continue;
        return h;
    }
    return nullptr;
}

HWND GetParent(HWND window)
{
    auto f = F(window);
    if (!f) return nullptr;
    return (f->estil & WS_CHILD) ? f->pare : f->propietari;
}

HWND GetWindow(HWND window, UINT relation)
{
    auto f = F(window);
    if (!f) return nullptr;
    if (relation == GW_OWNER) return (f->estil & WS_CHILD) ? nullptr : f->propietari;
    if (relation == GW_CHILD) return f->filles.empty() ? nullptr : f->filles.front();
    std::vector<HWND> germans;
    if ((f->estil & WS_CHILD) && f->pare)
    {
        if (auto p = F(f->pare)) germans = p->filles;
    }
    else
        for (HWND h : g_ordre)
            if (auto g = F(h))
                if (!(g->estil & WS_CHILD)) germans.push_back(h);
    auto it = std::find(germans.begin(), germans.end(), window);
    if (it == germans.end()) return nullptr;
    switch (relation)
    {
    case GW_HWNDFIRST:
        return germans.front();
    case GW_HWNDLAST:
        return germans.back();
    case GW_HWNDNEXT:
        return it + 1 == germans.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
        return it == germans.begin() ? nullptr : *(it - 1);
    default:
        return nullptr;
    }
}

BOOL IsChild(HWND parent, HWND window)
{
    return EsDescendent(parent, window);
}

HWND GetDesktopWindow()
{
    return kEscriptori;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lparam)
{
    auto f = F(parent);
    if (!f || !proc) return FALSE;
    std::vector<HWND> filles = f->filles;
    for (HWND c : filles)
    {
        if (!IsWindow(c)) continue;
        if (!proc(c, lparam)) return FALSE;
        if (!EnumChildWindows(c, proc, lparam) && F(c) && !F(c)->filles.empty()) return FALSE;
    }
    return TRUE;
}

BOOL EnumThreadWindows(DWORD thread, WNDENUMPROC proc, LPARAM lparam)
{
    if (!proc || thread != kFil) return FALSE;
    std::vector<HWND> arrels;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        for (HWND h : g_ordre)
            if (auto f = F(h))
                if (!(f->estil & WS_CHILD)) arrels.push_back(h);
    }
    for (HWND h : arrels)
        if (IsWindow(h) && !proc(h, lparam)) return FALSE;
    return TRUE;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD *process)
{
    if (!IsWindow(window)) return 0;
    if (process) *process = GetCurrentProcessId();
    return kFil;
}

LONG_PTR GetWindowLongPtr(HWND window, int index)
{
    auto f = F(window);
    if (!f)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index)
    {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(f->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(f->instancia);
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(GetParent(window));
    case GWL_STYLE:
        return static_cast<LONG_PTR>(static_cast<LONG>(f->estil));
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(static_cast<LONG>(f->estil_ex));
    case GWLP_USERDATA:
        return f->usuari;
    case GWLP_ID:
        return f->id;
    default:
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= f->extra.size())
        {
            LONG_PTR v;
            memcpy(&v, f->extra.data() + index, sizeof v);
            return v;
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}

LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value)
{
    auto f = F(window);
    if (!f)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    SetLastError(0);
    LONG_PTR abans = GetWindowLongPtr(window, index);
    switch (index)
    {
    case GWLP_WNDPROC:
        f->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_HINSTANCE:
        f->instancia = reinterpret_cast<HINSTANCE>(value);
        break;
    case GWLP_HWNDPARENT:
        if (!(f->estil & WS_CHILD)) f->propietari = reinterpret_cast<HWND>(value);
        break;
    case GWL_STYLE:
    {
        bool visible = f->estil & WS_VISIBLE;
        f->estil = static_cast<DWORD>(value);
        AjustaBitmap(*f);
        if (visible != static_cast<bool>(f->estil & WS_VISIBLE) && (f->estil & WS_VISIBLE))
            Invalida(*f, nullptr, true);
        break;
    }
    case GWL_EXSTYLE:
        f->estil_ex = static_cast<DWORD>(value);
        break;
    case GWLP_USERDATA:
        f->usuari = value;
        break;
    case GWLP_ID:
        f->id = value;
        break;
    default:
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= f->extra.size())
            memcpy(f->extra.data() + index, &value, sizeof value);
        else
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    }
    return abans;
}

LONG GetWindowLong(HWND window, int index)
{
    auto f = F(window);
    if (f && index >= 0)
    {
        if (static_cast<size_t>(index) + sizeof(LONG) > f->extra.size())
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        LONG v;
        memcpy(&v, f->extra.data() + index, sizeof v);
        return v;
    }
    return static_cast<LONG>(GetWindowLongPtr(window, index));
}

LONG SetWindowLong(HWND window, int index, LONG value)
{
    auto f = F(window);
    if (f && index >= 0)
    {
        if (static_cast<size_t>(index) + sizeof(LONG) > f->extra.size())
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        LONG v;
        memcpy(&v, f->extra.data() + index, sizeof v);
        memcpy(f->extra.data() + index, &value, sizeof value);
        return v;
    }
    if (index == GWL_STYLE || index == GWL_EXSTYLE)
        return static_cast<LONG>(
            SetWindowLongPtr(window, index, static_cast<LONG_PTR>(static_cast<DWORD>(value))));
    return static_cast<LONG>(SetWindowLongPtr(window, index, value));
}

int GetDlgCtrlID(HWND window)
{
    auto f = F(window);
    return f && (f->estil & WS_CHILD) ? static_cast<int>(f->id) : 0;
}

// ================= text, state and place =================

BOOL SetWindowText(HWND window, LPCSTR text)
{
    if (!IsWindow(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) != 0;
}

int GetWindowText(HWND window, LPSTR buffer, int size)
{
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    if (!IsWindow(window)) return 0;
    return static_cast<int>(
        SendMessage(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND window)
{
    return IsWindow(window) ? static_cast<int>(SendMessage(window, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

BOOL ShowWindow(HWND window, int command)
{
    auto f = F(window);
    if (!f) return FALSE;
    bool abans = f->estil & WS_VISIBLE;
    bool mostra = command != SW_HIDE;
    if (mostra != abans)
    {
        SendMessage(window, WM_SHOWWINDOW, mostra, 0);
        if (!(f = F(window))) return abans;
        if (mostra)
        {
            f->estil |= WS_VISIBLE;
            Invalida(*f, nullptr, true);
            for (HWND c : f->filles)
                if (auto fc = F(c))
                    if (fc->estil & WS_VISIBLE) Invalida(*fc, nullptr, true);
        }
        else
        {
            f->estil &= ~WS_VISIBLE;
            f->invalida = false;
            if (g_focus == window || EsDescendent(window, g_focus)) g_focus = nullptr;
            if ((f->estil & WS_CHILD) && f->pare)
                if (auto p = F(f->pare)) Invalida(*p, nullptr, true); // what was beneath shows again
        }
    }
    bool activa = command == SW_SHOWNORMAL || command == SW_SHOW || command == SW_SHOWMAXIMIZED ||
                  command == SW_RESTORE || command == SW_SHOWDEFAULT;
    if (mostra && activa && !(f->estil & WS_CHILD)) SetActiveWindow(window);
    return abans;
}

BOOL IsWindowVisible(HWND window)
{
    auto f = F(window);
    return f && VisibleDeVeritat(*f);
}

BOOL EnableWindow(HWND window, BOOL enable)
{
    auto f = F(window);
    if (!f) return FALSE;
    bool estava_inhabilitada = f->estil & WS_DISABLED;
    if (static_cast<bool>(enable) == estava_inhabilitada)
    {
        if (enable)
            f->estil &= ~WS_DISABLED;
        else
        {
            f->estil |= WS_DISABLED;
            if (g_focus == window) g_focus = nullptr;
        }
        Invalida(*f, nullptr, true);
        SendMessage(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
    }
    return estava_inhabilitada ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window)
{
    auto f = F(window);
    return f && !(f->estil & WS_DISABLED);
}

HWND SetFocus(HWND window)
{
    HWND abans = g_focus;
    if (window && !IsWindow(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (window == abans) return abans;
    if (window && !IsWindowEnabled(window)) return nullptr;
    if (abans && IsWindow(abans)) SendMessage(abans, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    g_focus = window;
    if (window)
    {
        auto arrel = Arrel(F(window));
        if (arrel && g_activa != arrel->h) g_activa = arrel->h;
        SendMessage(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(abans), 0);
    }
    return abans;
}

HWND GetFocus()
{
    return g_focus;
}

HWND GetActiveWindow()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return g_activa;
}

HWND SetActiveWindow(HWND window)
{
    HWND abans;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        if (window && !F(window))
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        abans = g_activa;
        if (window == abans) return abans;
        g_activa = window;
    }
    if (abans && IsWindow(abans))
        SendMessage(abans, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(window));
    if (window) SendMessage(window, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(abans));
    return abans;
}

HWND GetForegroundWindow()
{
    return GetActiveWindow();
}

BOOL SetForegroundWindow(HWND window)
{
    if (!IsWindow(window)) return FALSE;
    SetActiveWindow(window);
    return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect)
{
    auto f = F(window);
    if (!f || !rect) return FALSE;
    POINT o = OrigenFinestra(*f);
    *rect = {o.x, o.y, o.x + f->cx, o.y + f->cy};
    return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect)
{
    auto f = F(window);
    if (!f || !rect) return FALSE;
    int w, h;
    MidaClient(*f, w, h);
    *rect = {0, 0, w, h};
    return TRUE;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int cx, int cy, UINT flags)
{
    auto f = F(window);
    if (!f) return FALSE;
    bool mou = !(flags & SWP_NOMOVE) && (x != f->x || y != f->y);
    bool mida = !(flags & SWP_NOSIZE) && (cx != f->cx || cy != f->cy);
    if (mou)
    {
        f->x = x;
        f->y = y;
    }
    if (mida)
    {
        f->cx = std::max(0, cx);
        f->cy = std::max(0, cy);
        AjustaBitmap(*f);
    }
    if ((mou || mida) && !(flags & SWP_NOREDRAW))
    {
        Invalida(*f, nullptr, true);
        if ((f->estil & WS_CHILD) && f->pare)
            if (auto p = F(f->pare)) Invalida(*p, nullptr, true);
    }
    if (mida)
    {
        int w, h;
        MidaClient(*f, w, h);
        SendMessage(window, WM_SIZE, 0, MAKELPARAM(w, h));
    }
    if (mou && IsWindow(window)) SendMessage(window, WM_MOVE, 0, MAKELPARAM(x, y));
    if (flags & SWP_SHOWWINDOW) ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint)
{
    return SetWindowPos(window, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL ScreenToClient(HWND window, LPPOINT point)
{
    auto f = F(window);
    if (!f || !point) return FALSE;
    POINT o = OrigenClient(*f);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

BOOL ClientToScreen(HWND window, LPPOINT point)
{
    auto f = F(window);
    if (!f || !point) return FALSE;
    POINT o = OrigenClient(*f);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count)
{
    POINT a{0, 0}, b{0, 0};
    if (from && from != kEscriptori)
    {
        auto f = F(from);
        if (!f) return 0;
        a = OrigenClient(*f);
    }
    if (to && to != kEscriptori)
    {
        auto f = F(to);
        if (!f) return 0;
        b = OrigenClient(*f);
    }
    LONG dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; i < count; ++i)
    {
        points[i].x += dx;
        points[i].y += dy;
    }
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD ex_style)
{
    if (!rect) return FALSE;
    RECT m;
    Marges(style, ex_style, menu, m);
    rect->left -= m.left;
    rect->top -= m.top;
    rect->right += m.right;
    rect->bottom += m.bottom;
    return TRUE;
}

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom)
{
    if (!rect) return FALSE;
    *rect = {left, top, right, bottom};
    return TRUE;
}

BOOL InflateRect(LPRECT rect, int dx, int dy)
{
    if (!rect) return FALSE;
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy)
{
    if (!rect) return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL IsRectEmpty(const RECT *rect)
{
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

// ================= messages =================

BOOL PostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (window == HWND_BROADCAST)
    {
        for (HWND h : g_ordre)
            if (auto f = F(h))
                if (!(f->estil & WS_CHILD)) g_cua.push_back({h, message, wparam, lparam, Temps(), {0, 0}});
        g_cv.notify_all();
        return TRUE;
    }
    if (window && !F(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    g_cua.push_back({window, message, wparam, lparam, Temps(), {0, 0}});
    g_cv.notify_all();
    return TRUE;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (window == HWND_BROADCAST)
    {
        std::vector<HWND> arrels;
        {
            std::lock_guard<std::recursive_mutex> lock(g_mutex);
            for (HWND h : g_ordre)
                if (auto f = F(h))
                    if (!(f->estil & WS_CHILD)) arrels.push_back(h);
        }
        for (HWND h : arrels)
            if (IsWindow(h)) SendMessage(h, message, wparam, lparam);
        return 0;
    }
    auto f = F(window);
    if (!f)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    WNDPROC proc = f->proc;
    return CallWindowProc(proc, window, message, wparam, lparam);
}

BOOL PeekMessage(LPMSG msg, HWND window, UINT first, UINT last, UINT remove)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!msg) return FALSE;
    for (auto it = g_cua.begin(); it != g_cua.end(); ++it)
        if (Coincideix(*it, window, first, last))
        {
            *msg = *it;
            if (remove & PM_REMOVE) g_cua.erase(it);
            return TRUE;
        }
    bool fil = !window || window == reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
    if (g_quit && fil && RangInclou(first, last, WM_QUIT))
    {
        *msg = {nullptr, WM_QUIT, static_cast<WPARAM>(g_codi_quit), 0, Temps(), {0, 0}};
        if (remove & PM_REMOVE) g_quit = false;
        return TRUE;
    }
    if (RangInclou(first, last, WM_PAINT) && window != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
        for (HWND h : g_ordre)
        {
            auto f = F(h);
            if (!f || !f->invalida || !VisibleDeVeritat(*f)) continue;
            if (window && h != window && !EsDescendent(window, h)) continue;
            *msg = {h, WM_PAINT, 0, 0, Temps(), {0, 0}};
            return TRUE;
        }
    return FALSE;
}

BOOL GetMessage(LPMSG msg, HWND window, UINT first, UINT last)
{
    if (!msg) return -1;
    std::unique_lock<std::recursive_mutex> lock(g_mutex);
    if (window && window != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) && !F(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    // Another thread may post; a program with only this thread waits for nothing else here.
    while (!PeekMessage(msg, window, first, last, PM_REMOVE))
        g_cv.wait(lock);
    return msg->message != WM_QUIT;
}

BOOL TranslateMessage(const MSG *msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    WPARAM k = msg->wParam;
    char c = 0;
    if ((k >= '0' && k <= '9') || (k >= 'A' && k <= 'Z'))
        c = static_cast<char>(k >= 'A' ? k + ('a' - 'A') : k);
    else if (k == VK_SPACE || k == VK_RETURN || k == VK_ESCAPE || k == VK_BACK || k == VK_TAB)
        c = static_cast<char>(k);
    if (c)
        PostMessage(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, static_cast<WPARAM>(c),
                    msg->lParam);
    return TRUE;
}

LRESULT DispatchMessage(const MSG *msg)
{
    if (!msg || !msg->hwnd) return 0;
    if (!IsWindow(msg->hwnd)) return 0; // the window is gone: the message is dropped
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exit_code)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_quit = true;
    g_codi_quit = exit_code;
    g_cv.notify_all();
}

UINT RegisterWindowMessage(LPCSTR name)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!name || !*name)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string clau;
    for (const char *p = name; *p; ++p)
        clau += static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(*p)));
    auto it = g_missatges_registrats.find(clau);
    if (it != g_missatges_registrats.end()) return it->second;
    UINT n = 0xC000 + static_cast<UINT>(g_missatges_registrats.size());
    g_missatges_registrats[clau] = n;
    return n;
}

// ================= painting =================

BOOL InvalidateRect(HWND window, const RECT *rect, BOOL erase)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!window)
    {
        for (auto &w : g_finestres)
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
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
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
        if (!g_pantalla.hi_es) return nullptr;
        d.pantalla = true;
    }
    HDC h = reinterpret_cast<HDC>(g_seguent_gdi);
    g_seguent_gdi += 4;
    g_dcs[h] = d;
    return h;
}

int ReleaseDC(HWND, HDC dc)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return g_dcs.erase(dc) ? 1 : 0;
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
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    LlegeixPantalla();
    if (!driver || !KxIgualsSenseCas1252(driver, "DISPLAY") || !g_pantalla.hi_es) return nullptr;
    return GetDC(nullptr);
}

HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR output, const void *init)
{
    return CreateDC(driver, device, output, init);
}

BOOL DeleteDC(HDC dc)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return g_dcs.erase(dc) ? TRUE : FALSE;
}

int GetDeviceCaps(HDC dc, int index)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_dcs.count(dc)) return 0;
    LlegeixPantalla();
    const Pantalla &p = g_pantalla;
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
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    LlegeixPantalla();
    switch (index)
    {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
        return g_pantalla.amplada;
    case SM_CYSCREEN:
        return g_pantalla.alcada;
    case SM_CYFULLSCREEN:
        return g_pantalla.alcada - 19;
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
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    CreaStock();
    if (object < 0 || object >= 20) return nullptr;
    return g_stock[object];
}

HBRUSH CreateSolidBrush(COLORREF colour)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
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
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    auto it = g_gdi.find(object);
    if (it == g_gdi.end()) return FALSE;
    if (it->second.stock) return TRUE;
    g_gdi.erase(it);
    return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    auto d = g_dcs.find(dc);
    auto o = g_gdi.find(object);
    if (d == g_dcs.end() || o == g_gdi.end()) return nullptr;
    CreaStock();
    if (o->second.tipus == 1)
    {
        HGDIOBJ abans = d->second.pinzell ? d->second.pinzell : g_stock[WHITE_BRUSH];
        d->second.pinzell = object;
        return abans;
    }
    // Fonts, pens and bitmaps are kept but draw nothing here.
    HGDIOBJ abans = d->second.altre ? d->second.altre : g_stock[13];
    d->second.altre = object;
    return abans;
}

int FillRect(HDC dc, const RECT *rect, HBRUSH brush)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    COLORREF c;
    if (!rect || !g_dcs.count(dc) || !ColorPinzell(brush, c)) return 0;
    OmpleRect(dc, *rect, c);
    return 1;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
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
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Superficie s;
    if (!SuperficieDe(dc, s)) return CLR_INVALID;
    int bx = x + s.ox, by = y + s.oy;
    if (bx < s.clip.left || bx >= s.clip.right || by < s.clip.top || by >= s.clip.bottom) return CLR_INVALID;
    return s.arrel->bitmap[static_cast<size_t>(by) * s.arrel->bw + bx];
}

HPALETTE CreatePalette(const LOGPALETTE *palette)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!palette || palette->palVersion != 0x300 || palette->palNumEntries == 0) return nullptr;
    ObjGdi o;
    o.tipus = 2;
    o.paleta.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return NouGdi(o);
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    CreaStock();
    auto d = g_dcs.find(dc);
    auto p = g_gdi.find(palette);
    if (d == g_dcs.end() || p == g_gdi.end() || p->second.tipus != 2) return nullptr;
    HPALETTE abans = d->second.paleta ? d->second.paleta : g_stock[DEFAULT_PALETTE];
    d->second.paleta = palette;
    return abans;
}

UINT RealizePalette(HDC dc)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    auto d = g_dcs.find(dc);
    if (d == g_dcs.end()) return GDI_ERROR;
    LlegeixPantalla();
    if (g_pantalla.bits > 8) return 0; // a true-colour display maps no palette entries
    const std::vector<PALETTEENTRY> *p = PaletaDc(dc);
    return p ? static_cast<UINT>(p->size()) : 0;
}

int SetStretchBltMode(HDC dc, int mode)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    auto d = g_dcs.find(dc);
    if (d == g_dcs.end() || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    int abans = d->second.mode_stretch;
    d->second.mode_stretch = mode;
    return abans;
}

int SetDIBitsToDevice(HDC dc, int x_dest, int y_dest, DWORD width, DWORD height, int x_src, int y_src,
                      UINT start_scan, UINT lines, const void *bits, const BITMAPINFO *info, UINT colour_use)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_dcs.count(dc)) return 0;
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
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_dcs.count(dc) || rop != SRCCOPY || width_src <= 0 || height_src <= 0) return 0;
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
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    HCURSOR abans = g_cursor;
    g_cursor = cursor;
    return abans;
}

// ================= menus =================

HMENU CreateMenu()
{
    return NouMenu(false);
}
HMENU CreatePopupMenu()
{
    return NouMenu(true);
}

BOOL DestroyMenu(HMENU menu)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Menu *m = M(menu);
    if (!m)
    {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    std::vector<HMENU> subs;
    for (auto &it : m->items)
        if (it.submenu) subs.push_back(it.submenu);
    g_menus.erase(menu);
    for (HMENU s : subs)
        DestroyMenu(s);
    return TRUE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Menu *m = M(menu);
    if (!m)
    {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    ItemMenu it;
    it.tipus = flags & (MF_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW);
    it.estat = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    if (flags & MF_POPUP)
    {
        if (!M(reinterpret_cast<HMENU>(id))) return FALSE;
        it.submenu = reinterpret_cast<HMENU>(id);
        it.id = static_cast<UINT>(-1);
    }
    else
        it.id = static_cast<UINT>(id);
    if (!(it.tipus & (MF_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW)) && text)
    {
        it.text = text;
        it.te_text = true;
    }
    m->items.push_back(it);
    return TRUE;
}

BOOL InsertMenuItem(HMENU menu, UINT item, BOOL by_position, LPCMENUITEMINFO info)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Menu *m = M(menu);
    if (!m || !info)
    {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    size_t pos = m->items.size();
    if (by_position)
        pos = std::min<size_t>(item, m->items.size());
    else
    {
        HMENU on;
        size_t p;
        if (ItemDe(menu, item, false, &on, &p) && on == menu) pos = p;
    }
    ItemMenu it;
    m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(pos), it);
    if (!SetMenuItemInfo(menu, static_cast<UINT>(pos), TRUE, info))
    {
        m = M(menu);
        m->items.erase(m->items.begin() + static_cast<std::ptrdiff_t>(pos));
        return FALSE;
    }
    return TRUE;
}

int GetMenuItemCount(HMENU menu)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Menu *m = M(menu);
    if (!m)
    {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return -1;
    }
    return static_cast<int>(m->items.size());
}

BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL by_position, LPMENUITEMINFO info)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    ItemMenu *it = ItemDe(menu, item, by_position);
    if (!it || !info || info->cbSize != sizeof(MENUITEMINFO))
    {
        SetLastError(it ? ERROR_INVALID_PARAMETER : ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    UINT mask = info->fMask;
    if (mask & MIIM_STATE) info->fState = it->estat;
    if (mask & MIIM_ID) info->wID = it->id;
    if (mask & MIIM_SUBMENU) info->hSubMenu = it->submenu;
    if (mask & MIIM_DATA) info->dwItemData = it->dades;
    if (mask & (MIIM_TYPE | MIIM_FTYPE)) info->fType = it->tipus;
    if (mask & (MIIM_TYPE | MIIM_STRING))
    {
        bool text = !(it->tipus & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW)) && it->te_text;
        if (!text)
            info->cch = 0;
        else if (info->dwTypeData && info->cch > 0)
        {
            size_t n = std::min(it->text.size(), static_cast<size_t>(info->cch - 1));
            memcpy(info->dwTypeData, it->text.data(), n);
            info->dwTypeData[n] = '\0';
            info->cch = static_cast<UINT>(n);
        }
        else
            info->cch = static_cast<UINT>(it->text.size());
    }
    return TRUE;
}

BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL by_position, LPCMENUITEMINFO info)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    ItemMenu *it = ItemDe(menu, item, by_position);
    if (!it || !info || info->cbSize != sizeof(MENUITEMINFO))
    {
        SetLastError(it ? ERROR_INVALID_PARAMETER : ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    UINT mask = info->fMask;
    if ((mask & MIIM_SUBMENU) && info->hSubMenu && !M(info->hSubMenu)) return FALSE;
    if (mask & MIIM_STATE) it->estat = info->fState;
    if (mask & MIIM_ID) it->id = info->wID;
    if (mask & MIIM_SUBMENU) it->submenu = info->hSubMenu;
    if (mask & MIIM_DATA) it->dades = info->dwItemData;
    if (mask & (MIIM_TYPE | MIIM_FTYPE)) it->tipus = info->fType;
    bool text_tipus = (mask & MIIM_TYPE) && !(info->fType & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW));
    if ((mask & MIIM_STRING) || text_tipus)
    {
        it->te_text = info->dwTypeData != nullptr;
        it->text = info->dwTypeData ? info->dwTypeData : "";
    }
    else if (mask & MIIM_TYPE)
    {
        it->te_text = false;
        it->text.clear();
    }
    return TRUE;
}

HMENU GetSubMenu(HMENU menu, int position)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (position < 0) return nullptr;
    ItemMenu *it = ItemDe(menu, static_cast<UINT>(position), true);
    return it ? it->submenu : nullptr;
}

UINT GetMenuItemID(HMENU menu, int position)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (position < 0) return static_cast<UINT>(-1);
    ItemMenu *it = ItemDe(menu, static_cast<UINT>(position), true);
    return !it || it->submenu ? static_cast<UINT>(-1) : it->id;
}

int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    ItemMenu *it = ItemDe(menu, item, (flags & MF_BYPOSITION) != 0);
    if (!it) return 0;
    if (!buffer || size <= 0) return static_cast<int>(it->text.size());
    size_t n = std::min(it->text.size(), static_cast<size_t>(size - 1));
    memcpy(buffer, it->text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    ItemMenu *it = ItemDe(menu, item, (check & MF_BYPOSITION) != 0);
    if (!it) return static_cast<DWORD>(-1);
    DWORD abans = it->estat & MF_CHECKED;
    it->estat = (it->estat & ~MF_CHECKED) | (check & MF_CHECKED);
    return abans;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    ItemMenu *it = ItemDe(menu, item, (enable & MF_BYPOSITION) != 0);
    if (!it) return -1;
    BOOL abans = static_cast<BOOL>(it->estat & (MF_GRAYED | MF_DISABLED));
    it->estat = (it->estat & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return abans;
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    HMENU on;
    size_t pos;
    ItemMenu *it = ItemDe(menu, item, (flags & MF_BYPOSITION) != 0, &on, &pos);
    if (!it) return FALSE;
    HMENU sub = it->submenu;
    M(on)->items.erase(M(on)->items.begin() + static_cast<std::ptrdiff_t>(pos));
    if (sub) DestroyMenu(sub);
    return TRUE;
}

HMENU GetMenu(HWND window)
{
    auto f = F(window);
    return f && !(f->estil & WS_CHILD) ? f->menu : nullptr;
}

BOOL SetMenu(HWND window, HMENU menu)
{
    auto f = F(window);
    if (!f || (f->estil & WS_CHILD) || (menu && !M(menu))) return FALSE;
    f->menu = menu;
    AjustaBitmap(*f);
    return TRUE;
}

BOOL DrawMenuBar(HWND window)
{
    return IsWindow(window);
}

// ================= clipboard =================

BOOL OpenClipboard(HWND)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (g_porta_oberta) return FALSE;
    g_porta_oberta = true;
    return TRUE;
}

BOOL CloseClipboard()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_porta_oberta)
    {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    g_porta_oberta = false;
    return TRUE;
}

BOOL EmptyClipboard()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_porta_oberta)
    {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    for (auto &d : g_portaretalls)
        GlobalFree(d.second);
    g_portaretalls.clear();
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_porta_oberta)
    {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    auto it = g_portaretalls.find(format);
    if (it != g_portaretalls.end() && it->second != data) GlobalFree(it->second);
    g_portaretalls[format] = data;
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_porta_oberta)
    {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    auto it = g_portaretalls.find(format);
    return it == g_portaretalls.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return g_portaretalls.count(format) ? TRUE : FALSE;
}

// ================= mouse and common controls =================

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track)
{
    if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT) || !IsWindow(track->hwndTrack))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((track->dwFlags & TME_LEAVE) && !(track->dwFlags & TME_CANCEL))
        PostMessage(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
    return TRUE;
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *init)
{
    if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    KxRegistraClassesSistema();
    return TRUE;
}

void InitCommonControls()
{
    KxRegistraClassesSistema();
}

void DisableProcessWindowsGhosting()
{
    // Windows that stop answering are never replaced by ghost windows here.
}

// ================= support =================

bool KxBitmapFinestra(HWND window, int &width, int &height, std::vector<COLORREF> &pixels)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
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
    FILE *f = fopen(posix_path, "wb");
    if (!f) return false;
    uint32_t pas = static_cast<uint32_t>((w * 3 + 3) & ~3);
    uint32_t imatge = pas * static_cast<uint32_t>(h);
    fputc('B', f);
    fputc('M', f);
    EscriuLE(f, 14 + 40 + imatge, 4);
    EscriuLE(f, 0, 4);
    EscriuLE(f, 14 + 40, 4);
    EscriuLE(f, 40, 4);
    EscriuLE(f, static_cast<uint32_t>(w), 4);
    EscriuLE(f, static_cast<uint32_t>(h), 4);
    EscriuLE(f, 1, 2);
    EscriuLE(f, 24, 2);
    EscriuLE(f, BI_RGB, 4);
    EscriuLE(f, imatge, 4);
    EscriuLE(f, 3780, 4); // 96 dpi
    EscriuLE(f, 3780, 4);
    EscriuLE(f, 0, 4);
    EscriuLE(f, 0, 4);
    for (int y = h - 1; y >= 0; --y)
    {
        for (int x = 0; x < w; ++x)
        {
            COLORREF c = px[static_cast<size_t>(y) * w + x];
            fputc(GetBValue(c), f);
            fputc(GetGValue(c), f);
            fputc(GetRValue(c), f);
        }
        for (uint32_t k = static_cast<uint32_t>(w) * 3; k < pas; ++k)
            fputc(0, f);
    }
    bool ok = !ferror(f);
    return fclose(f) == 0 && ok;
}

void KxFixaPantalla(int width, int height, int bits_per_pixel, int dpi)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_pantalla_llegida = true;
    g_pantalla.hi_es = bits_per_pixel > 0;
    g_pantalla.amplada = width;
    g_pantalla.alcada = height;
    g_pantalla.bits = bits_per_pixel;
    g_pantalla.ppp = dpi > 0 ? dpi : 96;
}

void KxReiniciaFinestres()
{
    KxReiniciaTextDC();
    std::vector<HWND> arrels;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        for (HWND h : g_ordre)
            if (auto f = F(h))
                if (!(f->estil & WS_CHILD)) arrels.push_back(h);
    }
    for (HWND h : arrels)
        if (IsWindow(h)) Destrueix(h);
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_finestres.clear();
    g_ordre.clear();
    g_classes.clear();
    g_classes_sistema = false;
    g_cua.clear();
    g_quit = false;
    g_codi_quit = 0;
    g_activa = nullptr;
    g_focus = nullptr;
    g_dcs.clear();
    g_gdi.clear();
    for (auto &s : g_stock)
        s = nullptr;
    g_menus.clear();
    g_missatges_registrats.clear();
    g_porta_oberta = true;
    EmptyClipboard();
    g_porta_oberta = false;
    g_cursor = nullptr;
    g_pantalla_llegida = false;
}

void *KxDadesPrivadesFinestra(HWND window)
{
    auto f = F(window);
    return f ? f->privat : nullptr;
}

void KxPosaDadesPrivadesFinestra(HWND window, void *data)
{
    if (auto f = F(window)) f->privat = data;
}

const std::string *KxTextFinestra(HWND window)
{
    auto f = F(window);
    return f ? &f->text : nullptr;
}

bool KxMarcaClassesSistema()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (g_classes_sistema) return false;
    g_classes_sistema = true;
    return true;
}

// The state shared by the units of windows, messages, drawing, menus and the clipboard
// (private to the layer).
//
//   - the records: classes, windows, GDI objects, device contexts, menus, the display
//   - the state: one record of everything, behind one lock
//   - what the units share: finding windows, their geometry, invalidation, classes, destruction
#pragma once

#include "win32/windows.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kx_finestres
{
// ---- the records ----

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
    int tipus = 0; // 1 brush, 2 palette, 3 other stock object, 4 bitmap
    COLORREF color = 0;
    bool nul = false;
    bool stock = false;
    std::vector<PALETTEENTRY> paleta;
    // A bitmap's own copy of its pixels, top row first.
    int amplada = 0, alcada = 0;
    std::vector<COLORREF> pixels;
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

// ---- the state ----

struct EstatFinestres
{
    std::recursive_mutex mutex;
    // Woken when a message is posted, a quit requested or a window becomes invalid.
    std::condition_variable_any cv;

    // Classes and windows.
    std::vector<Classe> classes;
    ATOM seguent_atom = 0xC000;
    bool classes_sistema = false;
    std::map<HWND, std::shared_ptr<Finestra>> finestres;
    std::vector<HWND> ordre; // creation order
    uintptr_t seguent_hwnd = 0x10010;
    HWND activa = nullptr, focus = nullptr;

    // The message queue.
    std::deque<MSG> cua;
    bool quit = false;
    int codi_quit = 0;
    std::map<std::string, UINT> missatges_registrats;

    // Drawing; menus take their handles from the same counter as GDI objects.
    std::map<HGDIOBJ, ObjGdi> gdi;
    std::map<HDC, Dc> dcs;
    uintptr_t seguent_gdi = 0x20010;
    HGDIOBJ stock[20] = {};
    HCURSOR cursor = nullptr;
    Pantalla pantalla;
    bool pantalla_llegida = false;

    // Menus.
    std::map<HMENU, Menu> menus;

    // The clipboard.
    bool porta_oberta = false;
    std::map<UINT, HANDLE> portaretalls;
};

EstatFinestres &E();

const HWND kEscriptori = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10004));
const DWORD kFil = 1;

// ---- what the units share ----

// Windows (windows.cpp).
std::shared_ptr<Finestra> F(HWND h);
// The windows that are no one's child, in creation order.
std::vector<HWND> FinestresArrel();
// The top-level window a child belongs to.
std::shared_ptr<Finestra> Arrel(std::shared_ptr<Finestra> f);
// Visible together with every parent.
bool VisibleDeVeritat(const Finestra &f);
bool EsDescendent(HWND pare, HWND h);
Classe *CercaClasse(LPCSTR nom);
void Destrueix(HWND h);

// Geometry (window_place.cpp).
void Marges(DWORD estil, DWORD estil_ex, bool amb_menu, RECT &m);
RECT MargesDe(const Finestra &f);
POINT OrigenFinestra(const Finestra &f);
// Top-left corner of the window's client area in screen coordinates.
POINT OrigenClient(const Finestra &f);
void MidaClient(const Finestra &f, int &w, int &h);
// A top-level window's bitmap follows the size of its client area.
void AjustaBitmap(Finestra &f);

// Drawing (window_painting.cpp).
void LlegeixPantalla();
DWORD ColorSistema(int index);
// A brush given as a handle or as a system colour index plus one.
bool ColorPinzell(HBRUSH b, COLORREF &c);
void Invalida(Finestra &f, const RECT *r, bool esborra);
void OmpleRect(HDC dc, const RECT &r, COLORREF c);
} // namespace kx_finestres

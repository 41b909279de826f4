// Window classes and windows: their records, creation and destruction, the default window
// procedure, relations between windows and the values kept with them.
//
//   - the state and the window tree
//   - classes and windows
//   - common controls
//   - support: private data, texts, system classes and the reset of the tests
//
// Text, visibility, focus and place are in window_place.cpp; the message queue in
// window_messages.cpp; drawing in window_painting.cpp; menus in window_menus.cpp; the clipboard
// in clipboard.cpp.

#include "win32/windows_state.h"

#include "win32/codepages.h"
#include "win32/gdi_text.h"
#include "win32/system_info.h"

#include <algorithm>
#include <cstring>

using namespace kx_finestres;

// ================= the state and the window tree =================

namespace
{
// Built with the program's other static objects, as every other state of the layer.
kx_finestres::EstatFinestres g_estat;
} // namespace

namespace kx_finestres
{
EstatFinestres &E()
{
    return g_estat;
}

// Returns a copy of the handles, so callers can run handlers or destroy windows while walking it.
// F locks the mutex again on the same thread, which works because it is recursive.
std::vector<HWND> FinestresArrel()
{
    std::vector<HWND> arrels;
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    for (HWND h : E().ordre)
        if (auto f = F(h))
            if (!(f->estil & WS_CHILD)) arrels.push_back(h);
    return arrels;
}

// Turns a handle into its record, or null once the window is gone. The shared pointer keeps the
// record alive after Destrueix has removed it from the map, so code that has sent a message must
// call F again to learn whether the window still exists.
std::shared_ptr<Finestra> F(HWND h)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    auto it = E().finestres.find(h);
    return it == E().finestres.end() ? nullptr : it->second;
}

std::shared_ptr<Finestra> Arrel(std::shared_ptr<Finestra> f)
{
    // If a parent's record is missing, the climb ends at the last window found; a null argument
    // comes back as null.
    while (f && (f->estil & WS_CHILD) && f->pare)
    {
        auto p = F(f->pare);
        if (!p) break;
        f = p;
    }
    return f;
}

bool VisibleDeVeritat(const Finestra &f)
{
    const Finestra *p = &f;
    // Holds the parent's record while the raw pointer `p` uses it; without it the record could be
    // freed during the climb.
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
    // Climbs from `h` towards the top, so a window is not its own descendant, and owned top-level
    // windows do not count as descendants.
    auto f = F(h);
    while (f && (f->estil & WS_CHILD) && f->pare)
    {
        if (f->pare == pare) return true;
        f = F(f->pare);
    }
    return false;
}

// The pointer refers to an element of E().classes. Registering or removing a class may move the
// elements, so use it under the lock and do not keep it.
Classe *CercaClasse(LPCSTR nom)
{
    if (!nom) return nullptr;
    // A class may be given by its atom, packed into the pointer value; it must be recognised
    // before the argument is read as a string.
    if (IS_INTRESOURCE(nom))
    {
        ATOM a = static_cast<ATOM>(reinterpret_cast<uintptr_t>(nom));
        if (a == 0x8002) return CercaClasse("#32770"); // the dialog class, WC_DIALOG
        for (Classe &c : E().classes)
            if (c.atom == a) return &c;
        return nullptr;
    }
    for (Classe &c : E().classes)
        if (KxIgualsSenseCas1252(c.nom, nom)) return &c;
    return nullptr;
}

void TreuDeLaCua(HWND h)
{
    // Posted messages of a destroyed window stay queued, as on Windows; DispatchMessage drops them.
    (void)h;
}

// The order is owned windows, WM_DESTROY, children, WM_NCDESTROY, then the records. So a window's
// children still exist while it handles WM_DESTROY and are gone by WM_NCDESTROY, and its own
// record can be looked up in both.
void Destrueix(HWND h)
{
    auto f = F(h);
    if (!f) return;
    // Owned windows go first.
    std::vector<HWND> propis;
    {
        // The owned windows are collected first and destroyed after the lock is released, because
        // each destruction removes entries from E().ordre.
        std::lock_guard<std::recursive_mutex> lock(E().mutex);
        for (HWND o : E().ordre)
            if (auto fo = F(o))
                if (fo->propietari == h && !(fo->estil & WS_CHILD)) propis.push_back(o);
    }
    for (HWND o : propis)
        Destrueix(o);
    SendMessage(h, WM_DESTROY, 0, 0);
    std::vector<HWND> filles;
    // The list is copied because each child erases itself from its parent's `filles` while being
    // destroyed.
    if ((f = F(h))) filles = f->filles;
    for (HWND c : filles)
        Destrueix(c);
    SendMessage(h, WM_NCDESTROY, 0, 0);
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    // A handler may have destroyed this window already through a nested call; then nothing is left
    // to remove.
    f = F(h);
    if (!f) return;
    if (f->pare)
        if (auto p = F(f->pare))
            p->filles.erase(std::remove(p->filles.begin(), p->filles.end(), h), p->filles.end());
    if (E().focus == h) E().focus = nullptr;
    // Activation passes to the owner if it still exists, otherwise to no window. The field is just
    // assigned, so no WM_ACTIVATE is sent.
    if (E().activa == h) E().activa = f->propietari && F(f->propietari) ? f->propietari : nullptr;
    E().finestres.erase(h);
    E().ordre.erase(std::remove(E().ordre.begin(), E().ordre.end(), h), E().ordre.end());
    TreuDeLaCua(h);
}
} // namespace kx_finestres

// ================= classes and windows =================

ATOM RegisterClass(const WNDCLASS *wc)
{
    if (!wc) return 0;
    // Zeroed first, so that fields WNDCLASS lacks, such as the small icon, reach RegisterClassEx
    // as null.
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
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    // The null test comes first because the others read through `wc`. An atom is refused as a
    // name, since it is not a string that could be stored.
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
    c.atom = E().seguent_atom++;
    E().classes.push_back(c);
    return c.atom;
}

BOOL UnregisterClass(LPCSTR name, HINSTANCE)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    Classe *c = CercaClasse(name);
    if (!c)
    {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // An exact comparison is enough here, because each window took its class name from the class
    // record itself.
    for (auto &w : E().finestres)
        if (w.second->classe == c->nom) return FALSE; // windows of the class still exist
    // The pointer from CercaClasse becomes an index by subtracting the start of the vector. The
    // erase shifts the later classes, so pointers to them stop being valid.
    E().classes.erase(E().classes.begin() + (c - E().classes.data()));
    return TRUE;
}

BOOL GetClassInfo(HINSTANCE, LPCSTR name, WNDCLASS *wc)
{
    // Done before the lookup, so that the system classes can be found even if no window has been
    // created yet.
    KxRegistraClassesSistema();
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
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
    // This points into the class record and is not a copy; it holds until the class list changes.
    wc->lpszClassName = c->nom.c_str();
    return TRUE;
}

HWND CreateWindowEx(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, void *param)
{
    KxRegistraClassesSistema();
    auto f = std::make_shared<Finestra>();
    {
        std::lock_guard<std::recursive_mutex> lock(E().mutex);
        Classe *c = CercaClasse(class_name);
        if (!c)
        {
            SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
            return nullptr;
        }
        std::shared_ptr<Finestra> pare = parent ? F(parent) : nullptr;
        // HWND_MESSAGE is accepted without a record and leaves the window without an owner. With
        // WS_CHILD it still fails in the next test, because a child needs a real parent.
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
        f->h = reinterpret_cast<HWND>(E().seguent_hwnd);
        E().seguent_hwnd += 16;
        f->classe = c->nom;
        f->proc = c->proc;
        f->estil = style;
        f->estil_ex = ex_style;
        f->fons = c->fons;
        f->instancia = instance;
        f->extra.assign(static_cast<size_t>(c->extra_finestra), 0);
        // The `menu` argument has two meanings: for a child it carries the control's identifier,
        // for other windows the menu.
        if (style & WS_CHILD)
        {
            f->pare = parent;
            f->id = static_cast<LONG_PTR>(reinterpret_cast<uintptr_t>(menu));
        }
        else
        {
            // The owner is the top-level ancestor of the given parent, so passing a child control
            // makes its root window the owner.
            f->propietari = pare ? Arrel(pare)->h : nullptr;
            f->menu = menu;
        }
        LlegeixPantalla();
        // CW_USEDEFAULT in x decides both coordinates and in width both sizes; y and height are
        // then ignored. On a 1920x1080 screen the default size is 1440x810.
        bool defecte_x = x == CW_USEDEFAULT, defecte_w = width == CW_USEDEFAULT;
        f->x = defecte_x ? 0 : x;
        f->y = defecte_x ? 0 : y;
        f->cx = defecte_w ? E().pantalla.amplada * 3 / 4 : width;
        f->cy = defecte_w ? E().pantalla.alcada * 3 / 4 : height;
        if (f->cx < 0) f->cx = 0;
        if (f->cy < 0) f->cy = 0;
        // The record must be in the map before the first message, since F and IsWindow look there
        // and handlers already receive this handle.
        E().finestres[f->h] = f;
        E().ordre.push_back(f->h);
        if (pare && (style & WS_CHILD)) pare->filles.push_back(f->h);
        AjustaBitmap(*f);
    }
    HWND h = f->h;
    CREATESTRUCT cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    // The handlers get the resolved size and position, not CW_USEDEFAULT or negative sizes.
    cs.cy = f->cy;
    cs.cx = f->cx;
    cs.y = f->y;
    cs.x = f->x;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = title;
    cs.lpszClass = class_name;
    cs.dwExStyle = ex_style;
    // Zero cancels the creation. DefWindowProc answers TRUE and stores the title here, so a
    // procedure that does not forward WM_NCCREATE must do both itself.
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
        // ShowWindow acts on a change of visibility, so the bit is cleared first; otherwise it
        // would send no WM_SHOWWINDOW and invalidate nothing.
        f->estil &= ~WS_VISIBLE;
        ShowWindow(h, SW_SHOW);
    }
    // Any of the last messages may have destroyed the window, so its existence is checked once
    // more.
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
        // The title may be a resource number instead of a pointer to text, and must not be read as
        // a string then.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) f->text = cs->lpszName;
        return TRUE;
    }
    case WM_SETTEXT:
        f->text = lparam ? reinterpret_cast<const char *>(lparam) : "";
        return TRUE;
    case WM_GETTEXT:
    {
        char *buf = reinterpret_cast<char *>(lparam);
        // A zero size must leave here, because `wparam - 1` below would wrap to a huge number. The
        // size includes the terminator: "Hello" with size 4 copies "Hel" and returns 3.
        if (!buf || wparam == 0) return 0;
        size_t n = std::min(f->text.size(), static_cast<size_t>(wparam - 1));
        memcpy(buf, f->text.data(), n);
        buf[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(f->text.size());
    case WM_CLOSE:
        // Closing means destroying by default; a procedure that wants to keep its window open must
        // not forward WM_CLOSE.
        DestroyWindow(h);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of the command are used by the system on Windows, so they are masked
        // off before comparing.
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
        // Without a colour for the class background nothing is painted, and 0 reports that the
        // background was not erased.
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
    // One byte is kept for the terminator: "#32770" with size 4 gives "#32" and returns 3.
    size_t n = std::min(f->classe.size(), static_cast<size_t>(size - 1));
    memcpy(buffer, f->classe.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

HWND FindWindow(LPCSTR class_name, LPCSTR title)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    for (HWND h : E().ordre)
    {
        auto f = F(h);
        if (!f || (f->estil & WS_CHILD)) continue;
        // A null class or title matches every window; the first top-level match in E().ordre wins.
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
    // Siblings are the parent's children for a child, and the other top-level windows otherwise.
    // If the parent's record is gone the list stays empty and the search below returns null.
    std::vector<HWND> germans;
    if ((f->estil & WS_CHILD) && f->pare)
    {
        if (auto p = F(f->pare)) germans = p->filles;
    }
    else
        for (HWND h : E().ordre)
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
    // Walks a copy, because the callback may create or destroy children; IsWindow then skips those
    // already gone.
    std::vector<HWND> filles = f->filles;
    for (HWND c : filles)
    {
        if (!IsWindow(c)) continue;
        if (!proc(c, lparam)) return FALSE;
        // FALSE from the nested call has two causes. If the callback destroyed `c`, F(c) is null
        // and the walk goes on; if `c` still has children, the callback asked to stop, and that is
        // passed up.
        if (!EnumChildWindows(c, proc, lparam) && F(c) && !F(c)->filles.empty()) return FALSE;
    }
    return TRUE;
}

BOOL EnumThreadWindows(DWORD thread, WNDENUMPROC proc, LPARAM lparam)
{
    if (!proc || thread != kFil) return FALSE;
    std::vector<HWND> arrels = FinestresArrel();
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
        // Non-negative indexes are byte offsets into the extra bytes, and the whole value must
        // fit. With 8 extra bytes and an 8-byte LONG_PTR, index 0 passes and index 4 fails, as 4 +
        // 8 = 12.
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= f->extra.size())
        {
            LONG_PTR v;
            // Copied with memcpy because the offset need not be aligned for a LONG_PTR.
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
    // The previous value may itself be 0, so the error is cleared first; a caller tells failure
    // apart by a non-zero GetLastError.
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
        // Changes the owner of a top-level window; for a child the call leaves the parent as it
        // is.
        if (!(f->estil & WS_CHILD)) f->propietari = reinterpret_cast<HWND>(value);
        break;
    case GWL_STYLE:
    {
        bool visible = f->estil & WS_VISIBLE;
        f->estil = static_cast<DWORD>(value);
        // The frame depends on the style, so the client size, and with it the bitmap, may change
        // although the window's size does not.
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

// A LONG of a window's extra bytes, replaced by `nou` when given; 0 with the error set past their end.
static LONG LongExtra(Finestra &f, int index, const LONG *nou)
{
    // Both callers check that the index is not negative. That is required: -4 converted to size_t
    // plus 4 wraps to 0 and would pass this test.
    if (static_cast<size_t>(index) + sizeof(LONG) > f.extra.size())
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LONG v;
    memcpy(&v, f.extra.data() + index, sizeof v);
    if (nou) memcpy(f.extra.data() + index, nou, sizeof *nou);
    return v;
}

LONG GetWindowLong(HWND window, int index)
{
    auto f = F(window);
    // Extra bytes are read as a LONG here, not through the pointer-sized version, so 8 extra bytes
    // can hold two separate LONGs at 0 and 4.
    if (f && index >= 0) return LongExtra(*f, index, nullptr);
    return static_cast<LONG>(GetWindowLongPtr(window, index));
}

LONG SetWindowLong(HWND window, int index, LONG value)
{
    auto f = F(window);
    if (f && index >= 0) return LongExtra(*f, index, &value);
    if (index == GWL_STYLE || index == GWL_EXSTYLE)
        return static_cast<LONG>(
            SetWindowLongPtr(window, index, static_cast<LONG_PTR>(static_cast<DWORD>(value))));
    return static_cast<LONG>(SetWindowLongPtr(window, index, value));
}

int GetDlgCtrlID(HWND window)
{
    auto f = F(window);
    // Only a child has an identifier; for other windows that creation argument was a menu.
    return f && (f->estil & WS_CHILD) ? static_cast<int>(f->id) : 0;
}

// ================= common controls =================

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *init)
{
    // A wrong structure size is refused. The requested set of classes is not consulted: all are
    // registered together.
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

void KxReiniciaFinestres()
{
    KxReiniciaTextDC();
    // Windows are destroyed before any state is cleared, because their handlers still run and need
    // it.
    std::vector<HWND> arrels = FinestresArrel();
    for (HWND h : arrels)
        if (IsWindow(h)) Destrueix(h);
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    E().finestres.clear();
    E().ordre.clear();
    E().classes.clear();
    // Lowered together with the emptied class list, so that the system classes are registered
    // again on next use. The counters for handles and atoms are not reset, so new ones continue
    // after the old.
    E().classes_sistema = false;
    E().cua.clear();
    E().quit = false;
    E().codi_quit = 0;
    E().activa = nullptr;
    E().focus = nullptr;
    E().dcs.clear();
    E().gdi.clear();
    for (auto &s : E().stock)
        s = nullptr;
    E().menus.clear();
    E().missatges_registrats.clear();
    // On Windows the clipboard must be open to be emptied, so the flag is raised just for this
    // call.
    E().porta_oberta = true;
    EmptyClipboard();
    E().porta_oberta = false;
    E().cursor = nullptr;
    E().pantalla_llegida = false;
}

void *KxDadesPrivadesFinestra(HWND window)
{
    auto f = F(window);
    return f ? f->privat : nullptr;
}

void KxPosaDadesPrivadesFinestra(HWND window, void *data)
{
    // Just the pointer is stored, and Destrueix makes no call to free it; whoever sets it must
    // release the data.
    if (auto f = F(window)) f->privat = data;
}

const std::string *KxTextFinestra(HWND window)
{
    auto f = F(window);
    // Points at the text inside the window's record, so it must not be kept after the window is
    // destroyed. Null means no such window, while an empty title gives an empty string.
    return f ? &f->text : nullptr;
}

bool KxMarcaClassesSistema()
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    // Test and set under one lock: the first caller gets true, later ones false until
    // KxReiniciaFinestres lowers the flag.
    if (E().classes_sistema) return false;
    E().classes_sistema = true;
    return true;
}

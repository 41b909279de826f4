// Windows' text, visibility, enabling, focus and activation, place and size, and the rectangle
// helpers.
//
//   - geometry: frames, origins, client sizes and the bitmap that follows them
//   - text, state and place
//   - rectangles

#include "win32/windows_state.h"

#include <algorithm>

using namespace kx_finestres;

namespace kx_finestres
{
// ================= geometry =================

void Marges(DWORD estil, DWORD estil_ex, bool amb_menu, RECT &m)
{
    // The first matching style sets the thickness; the widths are not summed. WS_CAPTION contains
    // the WS_DLGFRAME bit, so a captioned window without WS_THICKFRAME gets 3.
    int vora = 0;
    if (estil & WS_THICKFRAME)
        vora = 4;
    else if ((estil & WS_DLGFRAME) || (estil_ex & WS_EX_DLGMODALFRAME))
        vora = 3;
    else if (estil & WS_BORDER)
        vora = 1;
    if (estil_ex & WS_EX_CLIENTEDGE) vora += 2;
    m = {vora, vora, vora, vora};
    // WS_CAPTION is two bits, so the whole mask is compared; WS_BORDER alone adds no title height.
    // Caption, thick frame and menu together give left 4, top 4 + 19 + 19 = 42, right 4, bottom 4.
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

// Climbs the parents by mutual recursion with OrigenClient, since x and y are relative to the
// parent's client area. A child at (10, 20) in a captioned, thick-framed window at (100, 100)
// without a menu lands at (100 + 4 + 10, 100 + 23 + 20) = (114, 143). If the parent's record is
// gone, x and y are taken as they are.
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
    // A window smaller than its own frame has an empty client area, not a negative one: height 20
    // with margins 23 and 4 gives -7, stored as 0. AjustaBitmap relies on this when it computes
    // the buffer size.
    w = std::max(0, static_cast<int>(f.cx - m.left - m.right));
    h = std::max(0, static_cast<int>(f.cy - m.top - m.bottom));
}

void AjustaBitmap(Finestra &f)
{
    // Child windows with a parent leave here, so this function gives them no pixels of their own.
    if ((f.estil & WS_CHILD) && f.pare) return;
    int w, h;
    MidaClient(f, w, h);
    if (w == f.bw && h == f.bh) return;
    std::vector<COLORREF> nou(static_cast<size_t>(w) * h, RGB(255, 255, 255));
    // Pixels are copied one by one because the row length changes with the width. Going from
    // 100x50 to 80x60 keeps the common 80x50 and leaves the ten new rows white.
    for (int y = 0; y < std::min(h, f.bh); ++y)
        for (int x = 0; x < std::min(w, f.bw); ++x)
            nou[static_cast<size_t>(y) * w + x] = f.bitmap[static_cast<size_t>(y) * f.bw + x];
    f.bitmap.swap(nou);
    f.bw = w;
    f.bh = h;
}
} // namespace kx_finestres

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
    // Terminated before the handle is checked, so the caller reads an empty string even when the
    // window does not exist.
    buffer[0] = '\0';
    if (!IsWindow(window)) return 0;
    return static_cast<int>(
        SendMessage(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND window)
{
    return IsWindow(window) ? static_cast<int>(SendMessage(window, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

// Returns whether the window was visible before, not whether the call succeeded.
BOOL ShowWindow(HWND window, int command)
{
    auto f = F(window);
    if (!f) return FALSE;
    bool abans = f->estil & WS_VISIBLE;
    bool mostra = command != SW_HIDE;
    if (mostra != abans)
    {
        SendMessage(window, WM_SHOWWINDOW, mostra, 0);
        // The WM_SHOWWINDOW handler runs before the style bit changes and may destroy the window,
        // so the record is looked up again.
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
            // Focus may not stay inside a hidden window, so it is dropped when it is on this
            // window or on a descendant.
            if (E().focus == window || EsDescendent(window, E().focus)) E().focus = nullptr;
            if ((f->estil & WS_CHILD) && f->pare)
                if (auto p = F(f->pare)) Invalida(*p, nullptr, true); // what was beneath shows again
        }
    }
    bool activa = command == SW_SHOWNORMAL || command == SW_SHOW || command == SW_SHOWMAXIMIZED ||
                  command == SW_RESTORE || command == SW_SHOWDEFAULT;
    // Outside the change test: showing an already visible top-level window still activates it.
    // Commands such as SW_SHOWNA do not.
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
    // Equality means a real change: enabling a disabled window or disabling an enabled one.
    // Enabling an enabled window compares true with false, so nothing is sent and FALSE is
    // returned.
    if (static_cast<bool>(enable) == estava_inhabilitada)
    {
        if (enable)
            f->estil &= ~WS_DISABLED;
        else
        {
            f->estil |= WS_DISABLED;
            if (E().focus == window) E().focus = nullptr;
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
    HWND abans = E().focus;
    if (window && !IsWindow(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (window == abans) return abans;
    if (window && !IsWindowEnabled(window)) return nullptr;
    // The old window is told while E().focus still names it; the new one gets WM_SETFOCUS after
    // the field has changed, so GetFocus answers differently in the two handlers.
    if (abans && IsWindow(abans)) SendMessage(abans, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    E().focus = window;
    if (window)
    {
        auto arrel = Arrel(F(window));
        // The top-level ancestor becomes active by plain assignment; no WM_ACTIVATE is sent from
        // here.
        if (arrel && E().activa != arrel->h) E().activa = arrel->h;
        SendMessage(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(abans), 0);
    }
    return abans;
}

HWND GetFocus()
{
    return E().focus;
}

HWND GetActiveWindow()
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    return E().activa;
}

HWND SetActiveWindow(HWND window)
{
    HWND abans;
    {
        // The lock covers just the exchange of E().activa. It is released before the messages, so
        // the handlers run without this hold on it and already see the new active window.
        std::lock_guard<std::recursive_mutex> lock(E().mutex);
        if (window && !F(window))
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        abans = E().activa;
        if (window == abans) return abans;
        E().activa = window;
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
    // Unchanged coordinates count as no move or resize, so a repeated call sends no WM_MOVE or
    // WM_SIZE and repaints nothing.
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
        // The bitmap must follow the new size before WM_SIZE goes out, because that handler may
        // draw.
        AjustaBitmap(*f);
    }
    if ((mou || mida) && !(flags & SWP_NOREDRAW))
    {
        Invalida(*f, nullptr, true);
        // Moving or shrinking a child uncovers part of its parent, which has to repaint too.
        if ((f->estil & WS_CHILD) && f->pare)
            if (auto p = F(f->pare)) Invalida(*p, nullptr, true);
    }
    if (mida)
    {
        int w, h;
        MidaClient(*f, w, h);
        SendMessage(window, WM_SIZE, 0, MAKELPARAM(w, h));
    }
    // The WM_SIZE handler may have destroyed the window; `f` keeps the record alive but does not
    // prove that the window still exists.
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
    // A null handle or the desktop stands for screen coordinates, whose origin stays (0, 0).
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
    // The shift is packed as two 16-bit halves, so a dx of -3 travels as 0xFFFD. A return of 0 can
    // mean a missing window or simply no shift.
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD ex_style)
{
    if (!rect) return FALSE;
    RECT m;
    // The reverse of MidaClient: a 200x100 client rectangle at (0, 0) with caption and thick frame
    // but no menu becomes (-4, -23, 204, 104).
    Marges(style, ex_style, menu, m);
    rect->left -= m.left;
    rect->top -= m.top;
    rect->right += m.right;
    rect->bottom += m.bottom;
    return TRUE;
}

// ================= rectangles =================

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom)
{
    if (!rect) return FALSE;
    *rect = {left, top, right, bottom};
    return TRUE;
}

BOOL InflateRect(LPRECT rect, int dx, int dy)
{
    if (!rect) return FALSE;
    // Both sides move, so the width changes by twice dx. Negative values shrink without a limit:
    // left 10 and right 20 with dx -6 become 16 and 14, which IsRectEmpty reports as empty.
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
    // Right and bottom are exclusive, so equal edges already mean empty; a null pointer counts as
    // empty too.
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

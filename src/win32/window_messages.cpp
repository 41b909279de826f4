// The message queue of the program's one thread: posting, sending, peeking and waiting,
// translation of keys, the quit request, registered messages and mouse tracking.
//
//   - matching a message with a filter
//   - messages
//   - mouse tracking

#include "win32/windows_state.h"

#include "win32/codepages.h"

#include <chrono>

using namespace kx_finestres;

namespace
{
const auto kInici = std::chrono::steady_clock::now();

DWORD Temps()
{
    return static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - kInici)
            .count());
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
} // namespace

// ================= messages =================

BOOL PostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    if (window == HWND_BROADCAST)
    {
        for (HWND h : E().ordre)
            if (auto f = F(h))
                if (!(f->estil & WS_CHILD)) E().cua.push_back({h, message, wparam, lparam, Temps(), {0, 0}});
        E().cv.notify_all();
        return TRUE;
    }
    if (window && !F(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    E().cua.push_back({window, message, wparam, lparam, Temps(), {0, 0}});
    E().cv.notify_all();
    return TRUE;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (window == HWND_BROADCAST)
    {
        std::vector<HWND> arrels = FinestresArrel();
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
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    if (!msg) return FALSE;
    for (auto it = E().cua.begin(); it != E().cua.end(); ++it)
        if (Coincideix(*it, window, first, last))
        {
            *msg = *it;
            if (remove & PM_REMOVE) E().cua.erase(it);
            return TRUE;
        }
    bool fil = !window || window == reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
    if (E().quit && fil && RangInclou(first, last, WM_QUIT))
    {
        *msg = {nullptr, WM_QUIT, static_cast<WPARAM>(E().codi_quit), 0, Temps(), {0, 0}};
        if (remove & PM_REMOVE) E().quit = false;
        return TRUE;
    }
    if (RangInclou(first, last, WM_PAINT) && window != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
        for (HWND h : E().ordre)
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
    std::unique_lock<std::recursive_mutex> lock(E().mutex);
    if (window && window != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) && !F(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    // Another thread may post; a program with only this thread waits for nothing else here.
    while (!PeekMessage(msg, window, first, last, PM_REMOVE))
        E().cv.wait(lock);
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
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    E().quit = true;
    E().codi_quit = exit_code;
    E().cv.notify_all();
}

UINT RegisterWindowMessage(LPCSTR name)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    if (!name || !*name)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string clau;
    for (const char *p = name; *p; ++p)
        clau += static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(*p)));
    auto it = E().missatges_registrats.find(clau);
    if (it != E().missatges_registrats.end()) return it->second;
    UINT n = 0xC000 + static_cast<UINT>(E().missatges_registrats.size());
    E().missatges_registrats[clau] = n;
    return n;
}

// ================= mouse tracking =================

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

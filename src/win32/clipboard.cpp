// The clipboard: global memory blocks kept by format while the program runs.
//
//   - opening and closing
//   - data

#include "win32/windows_state.h"

#include "win32/global_memory.h"

using namespace kx_finestres;

// ================= clipboard =================

// Whether the clipboard is open, as the calls on its contents need; ERROR_CLIPBOARD_NOT_OPEN if not.
static bool PortaOberta()
{
    // Takes no lock itself: each caller already holds E().mutex, so the answer stays true for the
    // rest of that call.
    if (E().porta_oberta) return true;
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
}

BOOL OpenClipboard(HWND)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    // No owner is kept, so a second open fails, even from the same caller, until CloseClipboard
    // runs.
    if (E().porta_oberta) return FALSE;
    E().porta_oberta = true;
    return TRUE;
}

BOOL CloseClipboard()
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    if (!PortaOberta()) return FALSE;
    E().porta_oberta = false;
    return TRUE;
}

BOOL EmptyClipboard()
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    if (!PortaOberta()) return FALSE;
    // The table holds plain handles; clearing it without these frees would leak the blocks.
    for (auto &d : E().portaretalls)
        GlobalFree(d.second);
    E().portaretalls.clear();
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    if (!PortaOberta()) return nullptr;
    auto it = E().portaretalls.find(format);
    // Setting the handle already stored must not free it, or the table would keep a dead block.
    if (it != E().portaretalls.end() && it->second != data) GlobalFree(it->second);
    E().portaretalls[format] = data;
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    if (!PortaOberta()) return nullptr;
    auto it = E().portaretalls.find(format);
    // The handle also stays in the table, which frees it on replacement or emptying, so a caller
    // must not free it.
    return it == E().portaretalls.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    // Unlike the calls above, this one works with the clipboard closed.
    return E().portaretalls.count(format) ? TRUE : FALSE;
}

// Menus: menu bars and pop-up menus, their items and the menu bar of a window.
//
//   - finding items
//   - menus

#include "win32/windows_state.h"

#include <algorithm>
#include <cstring>

using namespace kx_finestres;

namespace
{
Menu *M(HMENU h)
{
    auto it = E().menus.find(h);
    return it == E().menus.end() ? nullptr : &it->second;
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
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    HMENU h = reinterpret_cast<HMENU>(E().seguent_gdi);
    E().seguent_gdi += 4;
    E().menus[h].emergent = emergent;
    return h;
}
} // namespace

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
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    Menu *m = M(menu);
    if (!m)
    {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    std::vector<HMENU> subs;
    for (auto &it : m->items)
        if (it.submenu) subs.push_back(it.submenu);
    E().menus.erase(menu);
    for (HMENU s : subs)
        DestroyMenu(s);
    return TRUE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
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
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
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
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    Menu *m = M(menu);
    if (!m)
    {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return -1;
    }
    return static_cast<int>(m->items.size());
}

// The item a call with a MENUITEMINFO names; null, with the error set, when it or the record is wrong.
static ItemMenu *ItemPerInfo(HMENU menu, UINT item, BOOL by_position, const MENUITEMINFO *info)
{
    ItemMenu *it = ItemDe(menu, item, by_position);
    if (it && info && info->cbSize == sizeof(MENUITEMINFO)) return it;
    SetLastError(it ? ERROR_INVALID_PARAMETER : ERROR_INVALID_MENU_HANDLE);
    return nullptr;
}

BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL by_position, LPMENUITEMINFO info)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    ItemMenu *it = ItemPerInfo(menu, item, by_position, info);
    if (!it) return FALSE;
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
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    ItemMenu *it = ItemPerInfo(menu, item, by_position, info);
    if (!it) return FALSE;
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
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    if (position < 0) return nullptr;
    ItemMenu *it = ItemDe(menu, static_cast<UINT>(position), true);
    return it ? it->submenu : nullptr;
}

UINT GetMenuItemID(HMENU menu, int position)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    if (position < 0) return static_cast<UINT>(-1);
    ItemMenu *it = ItemDe(menu, static_cast<UINT>(position), true);
    return !it || it->submenu ? static_cast<UINT>(-1) : it->id;
}

int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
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
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    ItemMenu *it = ItemDe(menu, item, (check & MF_BYPOSITION) != 0);
    if (!it) return static_cast<DWORD>(-1);
    DWORD abans = it->estat & MF_CHECKED;
    it->estat = (it->estat & ~MF_CHECKED) | (check & MF_CHECKED);
    return abans;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
    ItemMenu *it = ItemDe(menu, item, (enable & MF_BYPOSITION) != 0);
    if (!it) return -1;
    BOOL abans = static_cast<BOOL>(it->estat & (MF_GRAYED | MF_DISABLED));
    it->estat = (it->estat & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return abans;
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags)
{
    std::lock_guard<std::recursive_mutex> lock(E().mutex);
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

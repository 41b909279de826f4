/*
 * Turns the older call's packed arguments into a MENUITEMINFO and hands it to InsertMenuItem. The
 * target menu and index are settled first: a position keeps the menu given, while a command is
 * sought depth first and may lead into a submenu. A bad menu or submenu handle ends the call
 * before anything is inserted.
 */
#include "win32/menu_insert.h"

#include "win32/errors.h"

namespace
{
// The menu (itself or one of its submenus) and the position of the item with command `id`.
bool CercaOrdre(HMENU menu, UINT id, HMENU &on, int &posicio)
{
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i)
    {
        // An item that opens a submenu is searched inside but not compared itself, so only a
        // command can match.
        if (HMENU sub = GetSubMenu(menu, i))
        {
            if (CercaOrdre(sub, id, on, posicio)) return true;
            continue;
        }
        if (GetMenuItemID(menu, i) == id)
        {
            on = menu;
            posicio = i;
            return true;
        }
    }
    return false;
}
} // namespace

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text)
{
    int n = GetMenuItemCount(menu);
    if (n < 0) return FALSE;
    HMENU on = menu;
    UINT lloc = static_cast<UINT>(n);
    if (flags & MF_BYPOSITION)
        lloc = position;
    else
    {
        int trobat;
        if (CercaOrdre(menu, position, on, trobat)) lloc = static_cast<UINT>(trobat);
    }

    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID;
    info.fType = flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW);
    info.fState = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    if (flags & MF_POPUP)
    {
        info.fMask |= MIIM_SUBMENU;
        info.hSubMenu = reinterpret_cast<HMENU>(id);
        info.wID = static_cast<UINT>(-1);
        if (GetMenuItemCount(info.hSubMenu) < 0) return FALSE;
    }
    else
        info.wID = static_cast<UINT>(id);
    // What `text` points to for a bitmap or owner-drawn item need not be a string, so it is not
    // passed as one.
    if (!(info.fType & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text)
    {
        info.fMask |= MIIM_STRING;
        info.dwTypeData = const_cast<LPSTR>(text);
    }
    // TRUE reads `lloc` as an index, which it is by now even when the caller gave a command.
    return InsertMenuItem(on, lloc, TRUE, &info);
}

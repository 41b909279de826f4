// Insertion of menu items by the older call, beside AppendMenu and InsertMenuItem.
#pragma once

#include "win32/windows.h"

#ifndef MF_BITMAP
#define MF_BITMAP 0x00000004u
#endif
#ifndef MF_OWNERDRAW
#define MF_OWNERDRAW 0x00000100u
#endif

// Inserts an item made from `flags`, `id` and `text` as AppendMenu makes it, before the item at
// `position` (MF_BYPOSITION; a position past the end appends) or before the item whose command
// is `position` (MF_BYCOMMAND, looked for in the submenus too, where the item then goes; when
// there is none the item is appended to `menu`).
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text);

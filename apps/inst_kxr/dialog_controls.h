// Showing and enabling a control of a dialog by its id; a control the dialog lacks is passed over.
#pragma once

#include "win32/windows.h"

inline void Mostra(HWND dialeg, int id, bool visible)
{
    if (HWND c = GetDlgItem(dialeg, id)) ShowWindow(c, visible ? SW_SHOW : SW_HIDE);
}

inline void Habilita(HWND dialeg, int id, bool habilitat)
{
    if (HWND c = GetDlgItem(dialeg, id)) EnableWindow(c, habilitat ? TRUE : FALSE);
}

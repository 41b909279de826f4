// The window that owns the boxes of the table operations.
#pragma once

#include "win32/ui.h"

HWND PropietariMissatgesDBF();

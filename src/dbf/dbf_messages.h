// Messages shown by the table operations: the window that owns their boxes, a message with one
// text argument and the report of an internal fault with the line and module where it happened.
#pragma once

#include "win32/ui.h"

#include <cstdint>

HWND PropietariMissatgesDBF();

// Message `numero`, whose text takes one string argument, filled with `s` and shown as an error.
void MostraErrorAmbTextDBF(uint16_t numero, const char *s);

// Message 256 for a block of `bytes` that could not be had.
void MostraSenseMemoriaBytesDBF(uint64_t bytes);

// Message 486 for line `linia` of module `modul`.
void MostraErrorInternDBF(long linia, const char *modul);

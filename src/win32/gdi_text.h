// Text on device contexts.
//
// One font serves every device context: a built-in fixed-pitch bitmap font of Windows-1252 whose
// cells are 6 pixels wide and 13 high (10 above the baseline), the size that the dialog base
// units stand for. Fonts selected into a context do not change it. Characters that the font has
// no glyph for (control characters, a few rare symbols) are drawn as an empty box. Text is drawn
// into the bitmap of the context's window (win32/windows.h); a display context without a window
// keeps nothing, and the calls succeed as they would on a screen.
#pragma once

#include "win32/windows.h"

// Background modes.
#define TRANSPARENT 1
#define OPAQUE 2

// DrawText formats.
#define DT_TOP 0x00000000u
#define DT_LEFT 0x00000000u
#define DT_CENTER 0x00000001u
#define DT_RIGHT 0x00000002u
#define DT_VCENTER 0x00000004u
#define DT_BOTTOM 0x00000008u
#define DT_WORDBREAK 0x00000010u
#define DT_SINGLELINE 0x00000020u
#define DT_EXPANDTABS 0x00000040u
#define DT_TABSTOP 0x00000080u
#define DT_NOCLIP 0x00000100u
#define DT_EXTERNALLEADING 0x00000200u
#define DT_CALCRECT 0x00000400u
#define DT_NOPREFIX 0x00000800u
#define DT_INTERNAL 0x00001000u
#define DT_EDITCONTROL 0x00002000u
#define DT_PATH_ELLIPSIS 0x00004000u
#define DT_END_ELLIPSIS 0x00008000u
#define DT_MODIFYSTRING 0x00010000u
#define DT_RTLREADING 0x00020000u
#define DT_WORD_ELLIPSIS 0x00040000u
#define DT_NOFULLWIDTHCHARBREAK 0x00080000u
#define DT_HIDEPREFIX 0x00100000u
#define DT_PREFIXONLY 0x00200000u

// Size of a character cell of the built-in font.
#define KX_AMPLADA_LLETRA 6
#define KX_ALCADA_LLETRA 13
#define KX_ASCENDENT_LLETRA 10

// Colours and background mode of a context's text: black on white, opaque, until changed.
// Each returns the previous value; CLR_INVALID (colours) or 0 (mode) for a bad context or mode.
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF SetBkColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);

// Draws `count` characters (-1: up to the NUL) of `text` in `rect` as `format` says, and returns
// the height of the text (the offset from rect->top to the bottom of the text with DT_VCENTER or
// DT_BOTTOM), 0 on failure. Served: the horizontal alignments, DT_VCENTER and DT_BOTTOM on a
// single line, DT_SINGLELINE (else CR, LF and CR LF end lines), DT_WORDBREAK, DT_EXPANDTABS (a
// stop every 8 characters), DT_NOCLIP (else nothing is drawn outside the rectangle), DT_CALCRECT
// (the rectangle is made to bound the text, nothing drawn), the '&' prefix (the next character
// underlined, "&&" one '&') with DT_NOPREFIX and DT_HIDEPREFIX, DT_END_ELLIPSIS and
// DT_PATH_ELLIPSIS on the lines that do not fit (the caller's text is never changed).
// DT_TABSTOP, DT_EXTERNALLEADING, DT_INTERNAL, DT_EDITCONTROL, DT_MODIFYSTRING, DT_RTLREADING,
// DT_WORD_ELLIPSIS, DT_NOFULLWIDTHCHARBREAK and DT_PREFIXONLY change nothing here.
int DrawText(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format);
// Draws `count` characters at (x, y), the top left corner of the first cell.
BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int count);
// Width and height of `count` characters.
BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int count, SIZE *size);

// Forgets the text state of every context (tests).
void KxReiniciaTextDC();

// Conversions between the system's ANSI code page (Windows-1252), UTF-8, UTF-16 ("wide") texts
// and COM strings, and numbers in the system's regional form.
#pragma once

#include "win32/bstr.h"
#include "win32/codepages.h"
#include "win32/number_format.h"

#include <cstddef>

// Flags of ConverteixWideAANSI.
#define WIDE_A_ANSI_BUFFER_PETIT 1 // a too small out buffer gives 2 without a message
#define WIDE_A_ANSI_SILENCIOS 2    // failures give 1 without a message

// Wide double-NUL list in a new locked global block (AlliberaGlobal); null after a message.
WCHAR *ConverteixLlistaDobleNulAWide(const char *llista);

int MultiByteAWide(const char *text, WCHAR *wide, int n);
int WideAMultiByte(const WCHAR *wide, char *sortida, int n);
// Both return the bytes written with the NUL; when the text cannot be converted it is copied
// unconverted (cut to size - 1) and its length returned.
int ConverteixANSIaUTF8(const char *text, char *sortida, size_t mida);
int ConverteixUTF8aANSI(const char *text, char *sortida, size_t mida);
// Grows the heap buffer to 4 * length + 1 bytes when smaller, then converts into it. 0 done,
// 1 out of memory (message 264).
int ConverteixUTF8Buffer(char **buffer, size_t *mida, const char *text);
// Locked global blocks (AlliberaGlobal) holding the text as UTF-16; null after a message.
WCHAR *ConverteixAWideGlobal(const char *text, size_t n);
WCHAR *ConverteixAWide(const char *text);
// A new COM string (SysFreeString), or null.
BSTR ConverteixABSTR(const char *text);
// Bytes of the ANSI form with the NUL; 0 after showing the system's error text.
size_t MidaWideAANSI(const WCHAR *wide);
// 0 done; 1 failed (shown unless WIDE_A_ANSI_SILENCIOS); 2 out too small with
// WIDE_A_ANSI_BUFFER_PETIT. The out text always ends within its size.
int ConverteixWideAANSI(const WCHAR *wide, char *sortida, size_t mida, int flags);
// Zero-filled locked global block (AlliberaGlobal) holding the ANSI form; null after a message.
char *ConverteixWideAANSIGlobal(const WCHAR *wide);
// The number text in the regional form of the system default locale or of `format`. 0 done;
// 1 after a message, with the text copied unformatted.
int FormataNombreRegional(const char *numero, char *sortida, size_t mida, const NUMBERFMT *format);

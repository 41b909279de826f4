// Code-page conversions between single-byte or UTF-8 texts and UTF-16 ("wide") texts, with
// Windows' names and results. The system's ANSI code page (CP_ACP) is Windows-1252.
#pragma once

#include "win32/types.h"

#include <string>

typedef char16_t WCHAR;
typedef WCHAR *LPWSTR;
typedef const WCHAR *LPCWSTR;

#define CP_ACP 0
#define CP_UTF8 65001
#define CP_WINDOWS_1252 1252

#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87L
#endif
#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#endif

// Flag of MultiByteToWideChar: fail on a malformed UTF-8 sequence instead of putting U+FFFD.
#define MB_ERR_INVALID_CHARS 0x00000008u

// Converts `longitud` bytes (-1: up to the NUL, which is converted too) of `text`. With `n` 0,
// returns the wide characters needed; else the characters written, or 0 with
// ERROR_INSUFFICIENT_BUFFER when they do not fit (what fitted has been written).
int MultiByteToWideChar(UINT pagina, DWORD flags, LPCSTR text, int longitud, LPWSTR wide, int n);
// The reverse. A character that the code page lacks becomes the default character ('?', or the
// first byte of `per_defecte`) and sets *usat; a lone surrogate becomes U+FFFD in UTF-8.
int WideCharToMultiByte(UINT pagina, DWORD flags, LPCWSTR wide, int longitud, LPSTR sortida, int n,
                        LPCSTR per_defecte, BOOL *usat);

// Unicode code point of a Windows-1252 byte; -1 for the five bytes without a character (0x81,
// 0x8D, 0x8F, 0x90, 0x9D), which each conversion treats in its own way.
int KxPuntCodi1252(unsigned char c);

// Decodes the UTF-8 sequence at `p` (`n` bytes there) into `*c`: its length, or 0 when the byte
// at `p` begins no well-formed sequence (an overlong form, a surrogate, a value beyond U+10FFFF, a
// continuation byte missing or a byte that is no lead), so that a caller replaces that one byte.
size_t KxDescodificaUtf8(const unsigned char *p, size_t n, char32_t *c);

// Windows-1252 case folding and ordering of names as the Windows file system, the registry and
// window classes see them: the one comparison of names without regard to case.
unsigned char KxMajuscula1252(unsigned char c);
bool KxIgualsSenseCas1252(const std::string &a, const std::string &b);
// <0, 0, >0 comparing upper-cased names by their Unicode code points (directory order).
int KxComparaNomsWindows(const std::string &a, const std::string &b);

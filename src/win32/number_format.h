// GetNumberFormatA: a number text in the regional form of a locale or of a given format.
#pragma once

#include "win32/types.h"

typedef DWORD LCID;

#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_SYSTEM_DEFAULT 0x0800u
#define LOCALE_NOUSEROVERRIDE 0x80000000u

#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87L
#endif
#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif

struct NUMBERFMTA
{
    UINT NumDigits;
    UINT LeadingZero;
    UINT Grouping; // 0 none, 3 thousands, 32 a group of 3 then groups of 2, 30 only the first 3
    LPSTR lpDecimalSep;
    LPSTR lpThousandSep;
    UINT NegativeOrder; // 0 (1.1), 1 -1.1, 2 - 1.1, 3 1.1-, 4 1.1 -
};
typedef NUMBERFMTA NUMBERFMT;

// The value is an optional '-', digits and at most one '.'. Returns the characters written with
// the NUL (with `n` 0: needed), or 0 with the last error set. The default locales of this system
// are English (United States): 2 decimals, '.', groups of three with ',', "-1.1".
int GetNumberFormatA(LCID locale, DWORD flags, LPCSTR valor, const NUMBERFMTA *format, LPSTR sortida,
                     int n);

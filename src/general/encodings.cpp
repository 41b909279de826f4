/*
 * Converts texts by way of UTF-16: the ANSI and UTF-8 pair shares one helper that widens with one
 * code page and narrows with the other, while the remaining conversions need a single step.
 * Results go into a buffer the caller sizes or into a new global block, handed out already locked
 * as a plain pointer. The functions that return such blocks show a message before giving null when
 * memory or the conversion fails. Number formatting stands apart and falls back to the plain text.
 */
#include "general/encodings.h"

#include "general/charsets.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "general/text_lists.h"
#include "general/windows_wrappers.h"
#include "win32/errors.h"
#include "win32/global_memory.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define MIDA_TEXT_ERROR_SISTEMA 512

namespace
{

// A movable block has no address until it is locked, so the lock is taken here and the caller
// holds only the pointer. If locking fails the handle is freed at once, since nobody else will
// ever know it.
void *AssignaGlobalBloquejat(size_t bytes, UINT flags)
{
    HGLOBAL h = GlobalAlloc(flags, bytes);
    if (!h) return nullptr;
    void *p = GlobalLock(h);
    if (!p) GlobalFree(h);
    return p;
}

int MidaInt(size_t mida)
{
    // A plain cast of a size above INT_MAX could come out negative, which is no valid buffer size.
    return mida > INT_MAX ? INT_MAX : (int)mida;
}

int CopiaSenseConvertir(const char *text, char *sortida, size_t mida)
{
    CopiaCadenaLimitada(sortida, text, mida);
    return mida ? (int)strlen(sortida) : 0;
}

// text -> wide with one code page -> out with another; the fallbacks of both public conversions.
int Reconverteix(const char *text, UINT de, UINT a, char *sortida, size_t mida)
{
    if (!text || !sortida || mida == 0) return 0;
    size_t n = strlen(text) + 1;
    // One unit per source byte is enough: in UTF-8 a 2-byte character gives 1 unit and a 4-byte
    // one gives 2.
    WCHAR *wide = (WCHAR *)malloc(2 * n);
    if (!wide) return CopiaSenseConvertir(text, sortida, mida);
    if (MultiByteToWideChar(de, 0, text, -1, wide, MidaInt(n)) == 0)
    {
        free(wide);
        return CopiaSenseConvertir(text, sortida, mida);
    }
    // Length -1 converts the NUL too, so r counts it: "abc" gives 4. A result that does not fit
    // gives 0.
    int r = WideCharToMultiByte(a, 0, wide, -1, sortida, MidaInt(mida), nullptr, nullptr);
    free(wide);
    // A result that does not fit is cut, never left without its NUL.
    if (r == 0) sortida[mida - 1] = '\0';
    return r;
}

} // namespace

WCHAR *ConverteixLlistaDobleNulAWide(const char *llista)
{
    if (!llista) return nullptr;
    size_t mida = DonaMidaLlistaDobleNul(llista);
    WCHAR *wide = (WCHAR *)AssignaGlobalBloquejat(2 * mida, GMEM_MOVEABLE);
    if (!wide)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    WCHAR *w = wide;
    // Each call stores the NUL and counts it in n, so w lands on the next free unit. For "a" and
    // "bc" it moves by 2 and then 3, and the closing NUL goes to index 5.
    for (const char *p = llista; *p; p += strlen(p) + 1)
    {
        int n = MultiByteToWideChar(CP_ACP, 0, p, -1, w, MidaInt(mida - (size_t)(w - wide)));
        if (n == 0)
        {
            // The error code is read before the block is freed, because freeing could replace it.
            MostraErrorSistema(GetLastError());
            AlliberaGlobal(wide);
            return nullptr;
        }
        w += n;
    }
    *w = 0;
    return wide;
}

int MultiByteAWide(const char *text, WCHAR *wide, int n)
{
    return MultiByteToWideChar(CP_ACP, 0, text, -1, wide, n);
}

int WideAMultiByte(const WCHAR *wide, char *sortida, int n)
{
    return WideCharToMultiByte(CP_ACP, 0, wide, -1, sortida, n, nullptr, nullptr);
}

int ConverteixANSIaUTF8(const char *text, char *sortida, size_t mida)
{
    return Reconverteix(text, CP_ACP, CP_UTF8, sortida, mida);
}

int ConverteixUTF8aANSI(const char *text, char *sortida, size_t mida)
{
    // The bytes are tested in order and the test stops at the first mismatch, so a shorter text is
    // never read past its NUL.
    if (text && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB &&
        (unsigned char)text[2] == 0xBF)
        text += 3;
    return Reconverteix(text, CP_UTF8, CP_ACP, sortida, mida);
}

int ConverteixUTF8Buffer(char **buffer, size_t *mida, const char *text)
{
    if (!buffer || !mida || !text) return 1;
    size_t cal = 4 * strlen(text) + 1;
    if (!*buffer || *mida < cal)
    {
        // A null buffer makes realloc allocate a new one. On failure the old buffer and its size
        // stay valid and still belong to the caller.
        char *nou = (char *)realloc(*buffer, cal);
        if (!nou)
        {
            MostraSenseMemoria();
            return 1;
        }
        *buffer = nou;
        *mida = cal;
    }
    ConverteixANSIaUTF8(text, *buffer, *mida);
    return 0;
}

// `n` is the room in UTF-16 units, NUL included; the text is read up to its own NUL whatever `n`
// says, and too little room ends in the error message.
WCHAR *ConverteixAWideGlobal(const char *text, size_t n)
{
    if (!text) return nullptr;
    WCHAR *wide = (WCHAR *)AssignaGlobalBloquejat(n * sizeof(WCHAR), GMEM_MOVEABLE);
    if (!wide)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide, MidaInt(n)) == 0)
    {
        MostraErrorSistema(GetLastError());
        AlliberaGlobal(wide);
        return nullptr;
    }
    return wide;
}

WCHAR *ConverteixAWide(const char *text)
{
    if (!text) return nullptr;
    return ConverteixAWideGlobal(text, strlen(text) + 1);
}

BSTR ConverteixABSTR(const char *text)
{
    WCHAR *wide = ConverteixAWide(text);
    if (!wide) return nullptr;
    // SysAllocString makes its own copy, so the intermediate block can go straight away.
    BSTR b = SysAllocString(wide);
    AlliberaGlobal(wide);
    return b;
}

size_t MidaWideAANSI(const WCHAR *wide)
{
    int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n == 0) MostraErrorSistema(GetLastError());
    return (size_t)n;
}

int ConverteixWideAANSI(const WCHAR *wide, char *sortida, size_t mida, int flags)
{
    if (!sortida || mida == 0) return 1;
    *sortida = '\0';
    if (WideCharToMultiByte(CP_ACP, 0, wide, -1, sortida, MidaInt(mida), nullptr, nullptr) != 0) return 0;
    // A failed call may leave no NUL behind, so the last byte is forced to one before any return.
    sortida[mida - 1] = '\0';
    if ((flags & WIDE_A_ANSI_BUFFER_PETIT) && GetLastError() == ERROR_INSUFFICIENT_BUFFER) return 2;
    if (!(flags & WIDE_A_ANSI_SILENCIOS)) MostraErrorSistema(GetLastError());
    return 1;
}

char *ConverteixWideAANSIGlobal(const WCHAR *wide)
{
    size_t mida = MidaWideAANSI(wide);
    if (mida == 0) return nullptr;
    char *text = (char *)AssignaGlobalBloquejat(mida, GHND);
    if (!text)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    if (ConverteixWideAANSI(wide, text, mida, 0) != 0)
    {
        AlliberaGlobal(text);
        return nullptr;
    }
    return text;
}

int FormataNombreRegional(const char *numero, char *sortida, size_t mida, const NUMBERFMT *format)
{
    if (!numero || !sortida) return 1;
    if (GetNumberFormatA(LOCALE_SYSTEM_DEFAULT, 0, numero, format, sortida, MidaInt(mida)) != 0) return 0;
    // Kept in a variable because FormatMessage can set a new error code.
    DWORD error = GetLastError();
    char descripcio[MIDA_TEXT_ERROR_SISTEMA];
    if (FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error, 0, descripcio, sizeof(descripcio),
                      nullptr) != 0)
        MostraErrorFormat("Error GetNumberFormat(%s) : %s", numero, descripcio);
    else
        MostraErrorFormat("Error GetNumberFormat(%s)", numero);
    CopiaCadenaLimitada(sortida, numero, mida);
    return 1;
}

#include "win32/bstr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// The block is the 4-byte length, the characters and a wide NUL; the string points past the
// length. The block starts 8 bytes before the string so the characters stay well aligned.
#define CAPCALERA_BSTR 8

BSTR SysAllocStringLen(const WCHAR *text, UINT n)
{
    if (n > (UINT32_MAX - CAPCALERA_BSTR - sizeof(WCHAR)) / sizeof(WCHAR))
        return nullptr;
    size_t bytes = (size_t)n * sizeof(WCHAR);
    unsigned char *bloc = (unsigned char *)calloc(1, CAPCALERA_BSTR + bytes + sizeof(WCHAR));
    if (!bloc)
        return nullptr;
    uint32_t llargada = (uint32_t)bytes;
    memcpy(bloc + CAPCALERA_BSTR - 4, &llargada, 4);
    BSTR s = (BSTR)(bloc + CAPCALERA_BSTR);
    if (text)
        memcpy(s, text, bytes);
    return s;
}

BSTR SysAllocString(const WCHAR *text)
{
    if (!text)
        return nullptr;
    UINT n = 0;
    while (text[n])
        n++;
    return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR text)
{
    if (text)
        free((unsigned char *)text - CAPCALERA_BSTR);
}

UINT SysStringLen(BSTR text)
{
    if (!text)
        return 0;
    uint32_t llargada;
    memcpy(&llargada, (unsigned char *)text - 4, 4);
    return llargada / sizeof(WCHAR);
}

/*
 * Converts text between Windows-1252 or UTF-8 and UTF-16, and folds and orders Windows-1252 names.
 * Both conversion calls check their arguments, build the whole result in a local string and hand
 * it to Resultat, which measures or copies it. The byte table for 0x80-0x9F serves both directions
 * and also the name ordering. Nothing here keeps state between calls; failures are reported
 * through the last error and a result of 0.
 */
#include "win32/codepages.h"

#include "win32/errors.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <string>

namespace
{

// Windows-1252 bytes 0x80-0x9F; 0 where the byte has no character.
const char16_t WINDOWS_1252_80[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The wide character of a byte: the bytes without a character map to the C1 controls of the
// same value, as Windows does.
char16_t Ample1252(unsigned char c)
{
    // Byte 0x80 gives U+20AC, while 0x81 gives -1 and so becomes U+0081.
    int p = KxPuntCodi1252(c);
    return static_cast<char16_t>(p < 0 ? c : p);
}

bool PaginaAnsi(UINT pagina)
{
    return pagina == CP_ACP || pagina == CP_WINDOWS_1252;
}

int Byte1252(char32_t c)
{
    // Outside 0x80-0x9F a byte and its code point have the same value, so only those 32 bytes need
    // a search. The search goes through Ample1252, so U+0081 returns to byte 0x81 and such bytes
    // survive a round trip.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return (int)c;
    for (int i = 0x80; i < 0xA0; i++)
        if (Ample1252(static_cast<unsigned char>(i)) == c) return i;
    return -1;
}

int Resultat(const std::u16string &u, LPWSTR wide, int n)
{
    // A size query: the output pointer may be null here and is not touched. No NUL is added in any
    // case; one is counted only if the converted text included it.
    if (n == 0) return (int)u.size();
    if ((size_t)n < u.size())
    {
        for (int i = 0; i < n; i++)
            wide[i] = u[(size_t)i];
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    for (size_t i = 0; i < u.size(); i++)
        wide[i] = u[i];
    return (int)u.size();
}

int Resultat(const std::string &s, LPSTR sortida, int n)
{
    if (n == 0) return (int)s.size();
    if ((size_t)n < s.size())
    {
        for (int i = 0; i < n; i++)
            sortida[i] = s[(size_t)i];
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    for (size_t i = 0; i < s.size(); i++)
        sortida[i] = s[i];
    return (int)s.size();
}

// The lead byte carries the top bits and each following byte six more: U+20AC becomes E2 82 AC.
// The caller has already replaced lone surrogates, so none is encoded here.
void PosaUTF8(std::string &s, char32_t c)
{
    if (c < 0x80)
        s += (char)c;
    else if (c < 0x800)
    {
        s += (char)(0xC0 | (c >> 6));
        s += (char)(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        s += (char)(0xE0 | (c >> 12));
        s += (char)(0x80 | ((c >> 6) & 0x3F));
        s += (char)(0x80 | (c & 0x3F));
    }
    else
    {
        s += (char)(0xF0 | (c >> 18));
        s += (char)(0x80 | ((c >> 12) & 0x3F));
        s += (char)(0x80 | ((c >> 6) & 0x3F));
        s += (char)(0x80 | (c & 0x3F));
    }
}

} // namespace

int KxPuntCodi1252(unsigned char c)
{
    if (c < 0x80 || c >= 0xA0) return c;
    // A 0 in the table marks a byte without a character, which must not be mistaken for U+0000.
    char16_t p = WINDOWS_1252_80[c - 0x80];
    return p ? p : -1;
}

// Needs `n` to be at least 1, since the first byte is read unchecked. After a result of 0, `*c`
// may be unset or half built and must not be used.
size_t KxDescodificaUtf8(const unsigned char *p, size_t n, char32_t *c)
{
    unsigned char b = p[0];
    size_t llarg;
    char32_t minim;
    if (b < 0x80)
    {
        *c = b;
        return 1;
    }
    if ((b & 0xE0) == 0xC0)
    {
        llarg = 2;
        *c = b & 0x1F;
        minim = 0x80;
    }
    else if ((b & 0xF0) == 0xE0)
    {
        llarg = 3;
        *c = b & 0x0F;
        minim = 0x800;
    }
    else if ((b & 0xF8) == 0xF0)
    {
        llarg = 4;
        *c = b & 0x07;
        minim = 0x10000;
    }
    else
        return 0;
    // Must come before the loop, which would otherwise read past the end of a sequence cut short.
    if (llarg > n) return 0;
    for (size_t i = 1; i < llarg; i++)
    {
        if ((p[i] & 0xC0) != 0x80) return 0;
        *c = (*c << 6) | (p[i] & 0x3F);
    }
    // `minim` refuses overlong forms: C0 80 decodes to 0, below 0x80. ED A0 80 decodes to 0xD800
    // and is refused as a surrogate.
    if (*c < minim || *c > 0x10FFFF || (*c >= 0xD800 && *c <= 0xDFFF)) return 0;
    return llarg;
}

unsigned char KxMajuscula1252(unsigned char c)
{
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    // 0xF7 is the division sign; subtracting 32 would turn it into 0xD7, the multiplication sign.
    // 0xFF is left out because its capital is at 0x9F.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
    if (c == 0x9A) return 0x8A; // š
    if (c == 0x9C) return 0x8C; // œ
    if (c == 0x9E) return 0x8E; // ž
    if (c == 0xFF) return 0x9F; // ÿ
    return c;
}

bool KxIgualsSenseCas1252(const std::string &a, const std::string &b)
{
    // Folding maps one byte to one byte, so names of different lengths can't be equal.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (KxMajuscula1252(static_cast<unsigned char>(a[i])) !=
            KxMajuscula1252(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int KxComparaNomsWindows(const std::string &a, const std::string &b)
{
    auto punt = [](unsigned char c) -> unsigned
    {
        // Code points order differently from bytes: 0x8A (U+0160) sorts after 0xC0 (U+00C0). Bytes
        // without a character count as 0xFFFD and sort after the rest.
        int p = KxPuntCodi1252(KxMajuscula1252(c));
        return p < 0 ? 0xFFFD : static_cast<unsigned>(p);
    };
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        unsigned x = punt(static_cast<unsigned char>(a[i])), y = punt(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // When one name is the beginning of the other, the shorter goes first.
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int MultiByteToWideChar(UINT pagina, DWORD flags, LPCSTR text, int longitud, LPWSTR wide, int n)
try
{
    if (!text || longitud == 0 || longitud < -1 || n < 0 || (n > 0 && !wide) ||
        (!PaginaAnsi(pagina) && pagina != CP_UTF8))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t bytes = 0;
    // The increment also counts the NUL, so the output ends with one; with an explicit length it
    // has one only if the input range does.
    if (longitud == -1)
        while (text[bytes++])
            ;
    else
        bytes = (size_t)longitud;
    const unsigned char *p = (const unsigned char *)text;
    std::u16string u;
    // Enough for any input: no byte yields more than one unit, and a four-byte sequence yields
    // two.
    u.reserve(bytes);
    if (PaginaAnsi(pagina))
    {
        for (size_t i = 0; i < bytes; i++)
            u += Ample1252(p[i]);
    }
    else
    {
        for (size_t i = 0; i < bytes;)
        {
            char32_t c;
            size_t llarg = KxDescodificaUtf8(p + i, bytes - i, &c);
            if (llarg == 0)
            {
                if (flags & MB_ERR_INVALID_CHARS)
                {
                    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                    return 0;
                }
                u += (char16_t)0xFFFD;
                // Only the bad byte is skipped and decoding resumes at the next: E2 82 41 gives
                // U+FFFD, U+FFFD and 'A'.
                i++;
                continue;
            }
            i += llarg;
            if (c >= 0x10000)
            {
                // U+1F600 leaves 0xF600, which splits into D83D and DE00.
                c -= 0x10000;
                u += (char16_t)(0xD800 | (c >> 10));
                u += (char16_t)(0xDC00 | (c & 0x3FF));
            }
            else
                u += (char16_t)c;
        }
    }
    return Resultat(u, wide, n);
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(0);
}

int WideCharToMultiByte(UINT pagina, DWORD flags, LPCWSTR wide, int longitud, LPSTR sortida, int n,
                        LPCSTR per_defecte, BOOL *usat)
try
{
    (void)flags;
    // Cleared before the checks, so it holds a value even when the call fails.
    if (usat) *usat = FALSE;
    if (!wide || longitud == 0 || longitud < -1 || n < 0 || (n > 0 && !sortida) ||
        (!PaginaAnsi(pagina) && pagina != CP_UTF8) || (pagina == CP_UTF8 && (per_defecte || usat)))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t caracters = 0;
    if (longitud == -1)
        while (wide[caracters++])
            ;
    else
        caracters = (size_t)longitud;
    std::string s;
    s.reserve(caracters);
    // A null or empty default text falls back to '?'.
    char defecte = per_defecte && *per_defecte ? *per_defecte : '?';
    for (size_t i = 0; i < caracters; i++)
    {
        char32_t c = wide[i];
        // The bound on i + 1 keeps a high surrogate at the end from reading past the text. D83D
        // DE00 joins into U+1F600, and the extra step skips the low half.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < caracters && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            i++;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (pagina == CP_UTF8)
        {
            PosaUTF8(s, c);
            continue;
        }
        // A lone surrogate arrives here as U+FFFD, which Windows-1252 lacks, so it too becomes the
        // default character.
        int b = Byte1252(c);
        if (b < 0)
        {
            if (usat) *usat = TRUE;
            s += defecte;
        }
        else
            s += (char)b;
    }
    return Resultat(s, sortida, n);
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(0);
}

/*
 * Fills printf-style directives from an array of typed arguments, so a text read at run time
 * cannot make it read an argument that was not given. FormataTextArguments walks the format, takes
 * arguments in order and rebuilds each numeric or text directive with a length that fits the value
 * it passes. The Valor functions convert an argument to the kind the directive asks for, and
 * AfegeixFormat leaves the printing to snprintf. DonaTextMissatge supplies the message texts that
 * FormataMissatge passes through this path.
 */
#include "general/message_format.h"

#include "general/message_loader.h"
#include "general/messages.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// printf into a string of the size it needs.
template <typename T> void AfegeixFormat(std::string &sortida, const std::string &directiva, T valor)
{
    // The directive must match T exactly, since snprintf cannot check it; callers build it with
    // PRId64, 'L' or the like. A result of 127 characters fits here, while one of 128 is printed
    // again into `gran`.
    char petit[128];
    int n = snprintf(petit, sizeof petit, directiva.c_str(), valor);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof petit)
    {
        sortida.append(petit, static_cast<size_t>(n));
        return;
    }
    std::vector<char> gran(static_cast<size_t>(n) + 1);
    snprintf(gran.data(), gran.size(), directiva.c_str(), valor);
    sortida.append(gran.data(), static_cast<size_t>(n));
}

// The value of a signed argument seen as unsigned of its own width, as printf does.
uint64_t ValorNatural(const ARGUMENT_MISSATGE &a)
{
    // Text and pointer arguments fall through to 0.
    if (a.tipus == ARGUMENT_MISSATGE::NATURAL) return a.u;
    if (a.tipus == ARGUMENT_MISSATGE::ENTER)
    {
        uint64_t u = static_cast<uint64_t>(a.i);
        // Cuts the sign extension down to the argument's width: a 4-byte -1 becomes 4294967295.
        // Eight bytes skip the mask, because shifting a 64-bit value by 64 is undefined.
        if (a.mida < 8) u &= (uint64_t{1} << (8 * a.mida)) - 1;
        return u;
    }
    // Goes through int64_t because converting a negative real straight to unsigned is undefined;
    // -1.5 becomes -1 and then wraps.
    if (a.tipus == ARGUMENT_MISSATGE::REAL) return static_cast<uint64_t>(static_cast<int64_t>(a.d));
    return 0;
}

// The signed counterpart of ValorNatural: a 4-byte 4294967295 becomes -1, and a real loses its
// fraction.
int64_t ValorEnter(const ARGUMENT_MISSATGE &a)
{
    if (a.tipus == ARGUMENT_MISSATGE::ENTER) return a.i;
    if (a.tipus == ARGUMENT_MISSATGE::NATURAL)
    {
        // An unsigned argument under %d prints as the signed value of its own width.
        if (a.mida == 4) return static_cast<int32_t>(static_cast<uint32_t>(a.u));
        // ArgumentMissatge stores at least sizeof(int), so these narrow widths arise from
        // arguments filled in by hand.
        if (a.mida == 2) return static_cast<int16_t>(static_cast<uint16_t>(a.u));
        if (a.mida == 1) return static_cast<int8_t>(static_cast<uint8_t>(a.u));
        return static_cast<int64_t>(a.u);
    }
    if (a.tipus == ARGUMENT_MISSATGE::REAL) return static_cast<int64_t>(a.d);
    return 0;
}

// Lets an integer fill a real directive, so 3 under %.2f prints as 3.00.
long double ValorReal(const ARGUMENT_MISSATGE &a)
{
    if (a.tipus == ARGUMENT_MISSATGE::REAL) return a.d;
    if (a.tipus == ARGUMENT_MISSATGE::ENTER) return static_cast<long double>(a.i);
    if (a.tipus == ARGUMENT_MISSATGE::NATURAL) return static_cast<long double>(a.u);
    return 0.0L;
}

// A directive whose argument is a text: the argument's text, or the number it holds printed in
// its natural form, so that a mismatched table text still shows the value.
void AfegeixText(std::string &sortida, const std::string &marges, const ARGUMENT_MISSATGE *a)
{
    // A missing argument or a pointer leaves this empty.
    std::string text;
    if (!a) text.clear();
    else if (a->tipus == ARGUMENT_MISSATGE::TEXT) text = a->s ? a->s : "";
    else if (a->tipus == ARGUMENT_MISSATGE::ENTER) text = std::to_string(a->i);
    else if (a->tipus == ARGUMENT_MISSATGE::NATURAL) text = std::to_string(a->u);
    else if (a->tipus == ARGUMENT_MISSATGE::REAL)
    {
        char b[64];
        snprintf(b, sizeof b, "%Lg", a->d);
        text = b;
    }
    // Width and precision apply to a number's digits too, since by now it is a text.
    AfegeixFormat(sortida, "%" + marges + "s", text.c_str());
}
} // namespace

// Arguments beyond the last directive are ignored, and a null format gives an empty string.
std::string FormataTextArguments(const char *format, const ARGUMENT_MISSATGE *arguments, size_t n)
{
    std::string sortida;
    if (!format) return sortida;
    size_t seguent = 0;
    // Gives null once the arguments run out; the cases below then use zero, an empty text or a
    // null pointer.
    auto pren = [&]() -> const ARGUMENT_MISSATGE * { return seguent < n ? &arguments[seguent++] : nullptr; };

    for (const char *c = format; *c;)
    {
        if (*c != '%')
        {
            // Copies plain text in one run up to the next '%' or the end.
            const char *fi = strchr(c, '%');
            size_t len = fi ? static_cast<size_t>(fi - c) : strlen(c);
            sortida.append(c, len);
            c += len;
            continue;
        }
        // Remembers where the directive starts, so an unknown or unfinished one can be copied as
        // written.
        const char *inici = c++;
        if (*c == '%')
        {
            sortida += '%';
            ++c;
            continue;
        }
        // Flags, width and precision are kept; a '*' takes its value from the arguments.
        std::string marges;
        while (*c && strchr("-+ #0'", *c)) marges += *c++;
        // Reads one number, written as digits or taken through '*', and is used for the width and
        // then the precision. With no digits it adds nothing.
        auto llegeix_nombre = [&]() {
            if (*c == '*')
            {
                const ARGUMENT_MISSATGE *a = pren();
                // A '*' takes its argument before the value does, as in printf. A width of -5 is
                // added as "-5", which reads as the minus flag and a width of 5.
                int64_t v = a ? ValorEnter(*a) : 0;
                if (v > 4096) v = 4096;
                if (v < -4096) v = -4096;
                marges += std::to_string(v);
                ++c;
                return;
            }
            const char *d = c;
            while (*c >= '0' && *c <= '9') ++c;
            // A width or precision beyond any sensible text is held to 4096.
            std::string digits(d, static_cast<size_t>(c - d));
            if (digits.size() > 4) digits = "4096";
            marges += digits;
        };
        llegeix_nombre();
        if (*c == '.')
        {
            marges += *c++;
            llegeix_nombre();
        }
        // Length modifiers say nothing here: each argument carries its own type.
        bool curt = false, molt_curt = false;
        for (;;)
        {
            if (*c == 'h')
            {
                // A second 'h' means char size; `curt` stays set too, so the cases below test
                // molt_curt first.
                if (curt) molt_curt = true;
                curt = true;
                ++c;
            }
            else if (*c == 'l' || *c == 'L' || *c == 'q' || *c == 'j' || *c == 'z' || *c == 't')
                ++c;
            else if (*c == 'I')
            {
                ++c;
                // Skips the digits of I64 and I32 so they are not taken for the conversion; in %Iu
                // the 'I' alone is passed over.
                if ((c[0] == '6' && c[1] == '4') || (c[0] == '3' && c[1] == '2')) c += 2;
            }
            else
                break;
        }
        char conversio = *c;
        if (!conversio)
        {
            // A lone '%' at the end is shown as it stands.
            sortida.append(inici);
            break;
        }
        // Moves past the conversion letter, so the default case copies it with the rest.
        ++c;
        switch (conversio)
        {
        case 'd':
        case 'i':
        {
            const ARGUMENT_MISSATGE *a = pren();
            // A text under a numeric directive is shown whole, without the width or precision.
            if (a && a->tipus == ARGUMENT_MISSATGE::TEXT)
            {
                AfegeixText(sortida, "", a);
                break;
            }
            int64_t v = a ? ValorEnter(*a) : 0;
            // The value is cut as printf would: 70000 under %hd prints 4464, and 200 under %hhd
            // prints -56.
            if (molt_curt) v = static_cast<signed char>(v);
            else if (curt) v = static_cast<short>(v);
            // The value is 64 bits wide by now, so PRId64 replaces whatever length the text asked
            // for.
            AfegeixFormat(sortida, "%" + marges + PRId64, v);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        {
            const ARGUMENT_MISSATGE *a = pren();
            if (a && a->tipus == ARGUMENT_MISSATGE::TEXT)
            {
                AfegeixText(sortida, "", a);
                break;
            }
            uint64_t v = a ? ValorNatural(*a) : 0;
            if (molt_curt) v = static_cast<unsigned char>(v);
            else if (curt) v = static_cast<unsigned short>(v);
            // Each letter needs its own 64-bit form; a 4-byte -1 under %x prints ffffffff.
            const char *forma = conversio == 'u' ? PRIu64 : conversio == 'x' ? PRIx64 : conversio == 'X' ? PRIX64 : PRIo64;
            AfegeixFormat(sortida, "%" + marges + forma, v);
            break;
        }
        case 'c':
        {
            const ARGUMENT_MISSATGE *a = pren();
            if (a && a->tipus == ARGUMENT_MISSATGE::TEXT)
            {
                AfegeixText(sortida, marges, a);
                break;
            }
            // Keeps the low byte, so 321 prints as 'A' (65).
            int v = a ? static_cast<unsigned char>(ValorEnter(*a)) : 0;
            // A zero or missing character adds nothing, which keeps a null byte out of the result.
            if (v == 0) break;
            AfegeixFormat(sortida, "%" + marges + "c", v);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
        {
            const ARGUMENT_MISSATGE *a = pren();
            if (a && a->tipus == ARGUMENT_MISSATGE::TEXT)
            {
                AfegeixText(sortida, "", a);
                break;
            }
            // ValorReal gives a long double, so 'L' is required whatever length the text had.
            AfegeixFormat(sortida, "%" + marges + 'L' + conversio, a ? ValorReal(*a) : 0.0L);
            break;
        }
        case 's':
        case 'S':
            AfegeixText(sortida, marges, pren());
            break;
        case 'p':
        {
            const ARGUMENT_MISSATGE *a = pren();
            // Flags and width are dropped, and an argument that is not a pointer prints as a null
            // one.
            AfegeixFormat(sortida, std::string("%p"), a && a->tipus == ARGUMENT_MISSATGE::PUNTER ? a->p : nullptr);
            break;
        }
        case 'n':
            // The argument is still taken, so the directives after it keep their own.
            pren(); // never written through
            break;
        // No argument is taken for the unknown letter itself, though a '*' before it has used one.
        default:
            // Not a directive: the text stands as written.
            sortida.append(inici, static_cast<size_t>(c - inici));
            break;
        }
    }
    return sortida;
}

std::string DonaTextMissatge(uint16_t numero)
{
    // One byte beyond the longest text leaves room for the terminator; being local, the buffer is
    // not shared between threads.
    char text[MAX_TEXT_MISSATGE + 1];
    return stbEnBuffer(text, numero, 3);
}

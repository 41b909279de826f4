/*
 * Checks the conversions between Windows-1252, UTF-8 and UTF-16, and the regional number format,
 * against fixed results and against Python's own codecs. The Python tests exchange hex text, so no
 * terminal or locale encoding can alter the bytes compared. The other tests fix the return values,
 * the cut at the end of a small buffer and the message boxes expected on failure. Recorded boxes
 * add up within a test, so the recorder is emptied before a later failure is compared.
 */
#include "general/encodings.h"

#include "general/memory_blocks.h"
#include "general/python_codecs.h"
#include "general/text_support.h"
#include "win32/errors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

class Codificacions : public TextAmbMissatges
{
  protected:
    // The system's text of an error code, as the boxes show it.
    static std::string TextSistema(DWORD codi)
    {
        // FormatMessage returns 0 on failure, and then b is not read, since nothing has filled it.
        char b[512];
        return FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, codi, 0, b, sizeof(b), nullptr) ? b : "";
    }
};

// Gives two lowercase digits per byte: C3 A9 becomes "c3a9". The loop variable is unsigned because
// a negative char would index before the digit table.
std::string Hex(const std::string &s)
{
    static const char *xifres = "0123456789abcdef";
    std::string h;
    for (unsigned char c : s)
    {
        h += xifres[c >> 4];
        h += xifres[c & 15];
    }
    return h;
}

// Every Windows-1252 byte to UTF-8, as Python's codec does; the five bytes that the code page
// leaves undefined become the C1 control of the same value, as Windows does.
TEST_F(Codificacions, AnsiAUtf8SegonsPython)
{
    // Python prints one line of hex for each byte. Byte 0 is left out because it would end the C
    // string.
    std::string python = ExecutaPython(
        "for b in range(1, 256):\n"
        "    try:\n"
        "        c = bytes([b]).decode('cp1252')\n"
        "    except UnicodeDecodeError:\n"
        "        c = chr(b)\n"
        "    print(c.encode('utf-8').hex())\n");
    ASSERT_FALSE(python.empty()) << "/usr/bin/python3 must be installed";
    std::vector<std::string> esperat;
    // Each pass takes the text from i up to the newline at j; the loop ends when no newline is
    // left.
    for (size_t i = 0, j; (j = python.find('\n', i)) != std::string::npos; i = j + 1)
        esperat.push_back(python.substr(i, j - i));
    ASSERT_EQ(esperat.size(), 255u);
    for (int b = 1; b < 256; b++)
    {
        char text[2] = {(char)b, 0};
        // Room enough: a Windows-1252 character takes at most three bytes in UTF-8, plus the NUL.
        char utf8[8];
        int n = ConverteixANSIaUTF8(text, utf8, sizeof(utf8));
        EXPECT_EQ(Hex(utf8), esperat[(size_t)b - 1]) << "byte " << b;
        EXPECT_EQ(n, (int)strlen(utf8) + 1);
        char tornada[4];
        // The way back must give one character and its NUL, hence 2, whatever the length of the
        // UTF-8 form.
        EXPECT_EQ(ConverteixUTF8aANSI(utf8, tornada, sizeof(tornada)), 2);
        EXPECT_EQ((unsigned char)tornada[0], b);
    }
}

// UTF-8 from many scripts to Windows-1252: what the code page lacks becomes '?'.
TEST_F(Codificacions, Utf8AAnsiSegonsPython)
{
    // The doubled backslashes leave the escapes for Python to read. With errors='replace' Python
    // writes '?' for a letter such as U+0100, so a conversion to a similar plain letter would fail
    // here. U+1F600 must also give a single '?', although it takes two units in UTF-16.
    std::string script =
        "import sys\n"
        "t = ''.join(chr(c) for c in list(range(0x20, 0x7f)) + list(range(0xa0, 0x300)))\n"
        "t += '\\u20ac\\u2018\\u2019\\u201c\\u201d\\u2014\\u0152\\u017d \\u4e2d\\u6587 \\u0391\\u03b2 \\U0001F600 \\u0416'\n"
        "print(t.encode('utf-8').hex())\n"
        "print(t.encode('cp1252', errors='replace').hex())\n";
    std::string python = ExecutaPython(script);
    size_t salt = python.find('\n');
    ASSERT_NE(salt, std::string::npos) << "/usr/bin/python3 must be installed";
    std::string utf8_hex = python.substr(0, salt);
    // The second line runs from salt + 1 to the next newline. With "41\n41\n", salt is 2 and the
    // next newline is at 5, so the length is 5 - 2 - 1 = 2.
    std::string ansi_hex = python.substr(salt + 1, python.find('\n', salt + 1) - salt - 1);
    std::string utf8;
    for (size_t i = 0; i + 1 < utf8_hex.size(); i += 2)
        utf8 += (char)strtol(utf8_hex.substr(i, 2).c_str(), nullptr, 16);
    // No character takes more bytes in Windows-1252 than in UTF-8, so the input size plus a NUL is
    // enough.
    std::vector<char> ansi(utf8.size() + 1);
    int n = ConverteixUTF8aANSI(utf8.c_str(), ansi.data(), ansi.size());
    EXPECT_EQ(Hex(ansi.data()), ansi_hex);
    EXPECT_EQ(n, (int)strlen(ansi.data()) + 1);
}

TEST_F(Codificacions, SignaturaUtf8IErrors)
{
    char a[16], b[16];
    // The signature is a separate literal because c, a and f are hex digits and would be read as
    // part of the \xBF escape.
    ConverteixUTF8aANSI("\xEF\xBB\xBF" "caf\xC3\xA9", a, sizeof(a));
    ConverteixUTF8aANSI("caf\xC3\xA9", b, sizeof(b));
    EXPECT_STREQ(a, "caf\xE9");
    EXPECT_STREQ(b, "caf\xE9");
    char u[8];
    EXPECT_EQ(ConverteixANSIaUTF8("\xE9", u, sizeof(u)), 3);
    EXPECT_STREQ(u, "\xC3\xA9");
    // A malformed sequence is one unknown character.
    ConverteixUTF8aANSI("a\xC3(b\xFF", a, sizeof(a));
    EXPECT_STREQ(a, "a?(b?");
    // A result that does not fit is cut inside the buffer.
    char petit[6];
    memset(petit, 'z', sizeof(petit));
    // Four letters of two bytes and the NUL need 9 bytes and only 4 are offered: the result is 0,
    // the NUL goes in the last byte offered and the next one keeps its 'z'.
    EXPECT_EQ(ConverteixANSIaUTF8("\xE9\xE9\xE9\xE9", petit, 4), 0);
    EXPECT_EQ(petit[3], '\0');
    EXPECT_EQ(petit[4], 'z');
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(Codificacions, BufferUtf8Creix)
{
    char *buffer = nullptr;
    size_t mida = 0;
    // The input is Windows-1252, not UTF-8. The result takes 6 bytes (2 + 3 + NUL) but the size
    // reported is 9, so it tells the capacity of the buffer and not the length of the text.
    EXPECT_EQ(ConverteixUTF8Buffer(&buffer, &mida, "\xE0\x80"), 0);
    EXPECT_EQ(mida, 9u);
    EXPECT_STREQ(buffer, "\xC3\xA0\xE2\x82\xAC");
    char *mateix = buffer;
    EXPECT_EQ(ConverteixUTF8Buffer(&buffer, &mida, "ab"), 0);
    EXPECT_EQ(buffer, mateix); // big enough: not reallocated
    EXPECT_STREQ(buffer, "ab");
    free(buffer);
}

TEST_F(Codificacions, TextsWide)
{
    WCHAR w[8];
    EXPECT_EQ(MultiByteAWide("a\xE9\x80", w, 8), 4);
    EXPECT_EQ(std::u16string(w), u"a\u00E9\u20AC");
    char t[8];
    EXPECT_EQ(WideAMultiByte(u"x\u00F1\u4E2D", t, 8), 4);
    EXPECT_STREQ(t, "x\xF1?");
    // A null buffer of size 0 asks for the size needed, NUL included.
    EXPECT_EQ(MultiByteAWide("abc", nullptr, 0), 4);
    EXPECT_EQ(MultiByteAWide("abc", w, 2), 0);
    // Read straight after the failed call, before another call can replace the last error.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);

    WCHAR *g = ConverteixAWide("Catal\xE0");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(std::u16string(g), u"Catal\u00E0");
    EXPECT_EQ(AlliberaGlobal(g), nullptr);
    g = ConverteixAWideGlobal("ab", 10);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(std::u16string(g), u"ab");
    AlliberaGlobal(g);
    EXPECT_TRUE(Caixes().empty());

    // Two wide characters cannot hold "abc" and its NUL: the system's text is shown.
    EXPECT_EQ(ConverteixAWideGlobal("abc", 2), nullptr);
    EXPECT_EQ(Caixes(), std::vector<std::string>{TextSistema(ERROR_INSUFFICIENT_BUFFER)});
    // The failed conversion must not leave its block behind either.
    EXPECT_EQ(KxNombreBlocsGlobals(), 0u);

    KxGravadoraBuida();
    // The text and its NUL need 7 wide characters, over the limit of 4, so the allocation fails.
    KxFixaLimitMemoriaGlobal(4);
    EXPECT_EQ(ConverteixAWide("abcdef"), nullptr);
    EXPECT_EQ(Caixes(), std::vector<std::string>{"Out of memory"});
}

TEST_F(Codificacions, Bstr)
{
    BSTR b = ConverteixABSTR("n\xFA" "vol");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 5u);
    EXPECT_EQ(std::u16string(b), u"n\u00FAvol");
    SysFreeString(b);
    EXPECT_EQ(KxNombreBlocsGlobals(), 0u); // the work block is released
    // Null stays null, while an empty text gives a real BSTR of length 0.
    EXPECT_EQ(ConverteixABSTR(nullptr), nullptr);
    b = ConverteixABSTR("");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 0u);
    SysFreeString(b);
    SysFreeString(nullptr);
}

TEST_F(Codificacions, WideAAnsi)
{
    EXPECT_EQ(MidaWideAANSI(u"abc"), 4u);
    char out[16];
    EXPECT_EQ(ConverteixWideAANSI(u"M\u00E0\u4E2D", out, sizeof(out), 0), 0);
    EXPECT_STREQ(out, "M\xE0?");

    // A 2-byte buffer for a 5-character text.
    char petit[2 + 4];
    memset(petit, 'z', sizeof(petit));
    EXPECT_EQ(ConverteixWideAANSI(u"abcde", petit, 2, WIDE_A_ANSI_BUFFER_PETIT), 2);
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(petit[1], '\0');
    EXPECT_EQ(petit[2], 'z');
    // The same overflow gives 2 with WIDE_A_ANSI_BUFFER_PETIT and 1 with WIDE_A_ANSI_SILENCIOS,
    // both without a box. Flags 0 also give 1 but show the box, so that call goes last.
    EXPECT_EQ(ConverteixWideAANSI(u"abcde", petit, 2, WIDE_A_ANSI_SILENCIOS), 1);
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(ConverteixWideAANSI(u"abcde", petit, 2, 0), 1);
    EXPECT_EQ(Caixes(), std::vector<std::string>{TextSistema(ERROR_INSUFFICIENT_BUFFER)});

    char *g = ConverteixWideAANSIGlobal(u"\u00C0rea");
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g, "\xC0rea");
    AlliberaGlobal(g);
}

TEST_F(Codificacions, NombreRegional)
{
    char out[32];
    EXPECT_EQ(FormataNombreRegional("1234567.891", out, sizeof(out), nullptr), 0);
    EXPECT_STREQ(out, "1,234,567.89");
    EXPECT_EQ(FormataNombreRegional("-0.005", out, sizeof(out), nullptr), 0);
    EXPECT_STREQ(out, "-0.01");
    // Rounding to two decimals carries into a new thousand, so the digits must be grouped after
    // rounding.
    EXPECT_EQ(FormataNombreRegional("999.999", out, sizeof(out), nullptr), 0);
    EXPECT_STREQ(out, "1,000.00");

    char coma[] = ",", punt[] = ".";
    // Three decimals, no leading zero, groups of three, comma as decimal mark, and negative order
    // 0, which means parentheses. The missing leading zero turns 0.25 into ",250".
    NUMBERFMT f = {3, 0, 3, coma, punt, 0};
    EXPECT_EQ(FormataNombreRegional("-1234567.5", out, sizeof(out), &f), 0);
    EXPECT_STREQ(out, "(1.234.567,500)");
    EXPECT_EQ(FormataNombreRegional("0.25", out, sizeof(out), &f), 0);
    EXPECT_STREQ(out, ",250");
    // Grouping 32 makes the last group of three digits and the rest of two.
    NUMBERFMT indi = {0, 1, 32, punt, coma, 1};
    EXPECT_EQ(FormataNombreRegional("123456789", out, sizeof(out), &indi), 0);
    EXPECT_STREQ(out, "12,34,56,789");
    EXPECT_TRUE(Caixes().empty());

    EXPECT_EQ(FormataNombreRegional("12a", out, sizeof(out), nullptr), 1);
    EXPECT_STREQ(out, "12a");
    EXPECT_EQ(Caixes(), std::vector<std::string>{"Error GetNumberFormat(12a) : " +
                                                 TextSistema(ERROR_INVALID_PARAMETER)});
    KxGravadoraBuida();
    // "123,456.00" does not fit in 4 bytes, so the unformatted input is copied instead, cut to
    // three characters and the NUL.
    char curt[4];
    EXPECT_EQ(FormataNombreRegional("123456", curt, sizeof(curt), nullptr), 1);
    EXPECT_STREQ(curt, "123");
    EXPECT_EQ(Caixes(), std::vector<std::string>{"Error GetNumberFormat(123456) : " +
                                                 TextSistema(ERROR_INSUFFICIENT_BUFFER)});
    KxGravadoraBuida();
    // Null arguments give 1 like the other failures, but no box.
    EXPECT_EQ(FormataNombreRegional(nullptr, out, sizeof(out), nullptr), 1);
    EXPECT_EQ(FormataNombreRegional("1", nullptr, 0, nullptr), 1);
    EXPECT_TRUE(Caixes().empty());
}

} // namespace
